#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <bitset>
#include <map>
#include <memory>
#include <vector>

namespace tallowmere
{

//==============================================================================
/** The characters a font face holds outlines for, read from its character map. */
class GlyphCoverage
{
public:
    GlyphCoverage() = default;

    /** The coverage of the face in a font file's bytes, or of a face of a font file. */
    static GlyphCoverage ofFontData (const void* data, size_t size);
    static GlyphCoverage ofFontFile (const juce::String& path, int faceIndex);

    bool covers (juce::juce_wchar c) const noexcept
    {
        if ((juce::uint32) c < basicPlaneSize)
            return basicPlane->test ((size_t) c);

        return std::binary_search (beyondBasicPlane.begin(), beyondBasicPlane.end(), c);
    }

    bool coversAll (const juce::String& text) const noexcept;

private:
    template <typename Reader>
    static GlyphCoverage fromReader (bool opened, const Reader&);

    static constexpr juce::uint32 basicPlaneSize = 0x10000;
    std::shared_ptr<std::bitset<basicPlaneSize>> basicPlane = std::make_shared<std::bitset<basicPlaneSize>>();
    std::vector<juce::juce_wchar> beyondBasicPlane;
};

//==============================================================================
/** An embedded face that draws the characters it lacks with system faces that have them.

    The framework on Linux draws a character missing from a face as that face's empty box,
    so a file name in a script the embedded faces don't cover would be unreadable. Each
    missing character is looked up once through the system's font configuration; the face
    found is loaded once and kept. Metrics and every covered character stay the embedded
    face's own, so Latin text draws exactly as before.

    Glyph numbers of the framework's FreeType faces are the characters themselves, which is
    what lets one glyph number be routed to the face that holds it.
*/
class FallbackTypeface : public juce::Typeface
{
public:
    FallbackTypeface (juce::Typeface::Ptr embedded, GlyphCoverage embeddedCoverage);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String&) override;
    void getGlyphPositions (const juce::String&, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path&) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform&, float fontHeight) override;

    /** The face that draws a character: the embedded one when it holds it, else a system
        face that does, else the embedded one (its box).
    */
    juce::Typeface& faceFor (juce::juce_wchar);

private:
    struct SystemFace
    {
        juce::Typeface::Ptr typeface;
        GlyphCoverage coverage;
    };

    juce::Typeface* findSystemFaceFor (juce::juce_wchar);
    juce::Typeface* loadSystemFaceFor (juce::juce_wchar);

    juce::Typeface::Ptr embedded;
    GlyphCoverage embeddedCoverage;

    juce::CriticalSection lookupLock;
    std::vector<SystemFace> systemFaces;
    std::map<juce::juce_wchar, juce::Typeface*> faceOfCharacter;
};

} // namespace tallowmere
