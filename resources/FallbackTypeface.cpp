/*
 * Gives the framework a typeface that draws with an embedded face and borrows glyphs from
 * installed system faces for characters the embedded face lacks. GlyphCoverage reads a face's
 * Unicode character map through its own FreeType library, into a bit set for code points below
 * basicPlaneSize and a sorted list for the rest. faceFor resolves each character in three steps:
 * the embedded coverage first, then a per-character cache under lookupLock, then a fontconfig
 * query for the best-ranked scalable sans-serif face holding it, loaded through the framework.
 * Text fully covered by the embedded face goes straight to that face; other text is laid out as
 * runs of one face each, joined end to end.
 */
#include "resources/FallbackTypeface.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <optional>

namespace tallowmere
{

namespace
{
    /** A FreeType face of its own, opened only to read the character map. */
    class CharacterMapReader
    {
    public:
        // A failed init leaves library null, which makes both open calls fail.
        CharacterMapReader()
        {
            if (FT_Init_FreeType (&library) != 0)
                library = nullptr;
        }

        ~CharacterMapReader()
        {
            // The face is released before the library it was created from.
            if (face != nullptr)
                FT_Done_Face (face);

            if (library != nullptr)
                FT_Done_FreeType (library);
        }

        bool openData (const void* data, size_t size)
        {
            // FreeType reads the font from the given memory in place, so the data must outlive the
            // reader. The call fails when no Unicode character map can be selected.
            return library != nullptr
                && FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0
                && selectUnicode();
        }

        bool openFile (const juce::String& path, int faceIndex)
        {
            return library != nullptr
                && FT_New_Face (library, path.toRawUTF8(), faceIndex, &face) == 0
                && selectUnicode();
        }

        template <typename Visit>
        void forEachCharacter (Visit&& visit) const
        {
            FT_UInt glyph = 0;

            // FreeType marks the end of the map with glyph 0, so the loop stops there.
            for (auto c = FT_Get_First_Char (face, &glyph); glyph != 0; c = FT_Get_Next_Char (face, c, &glyph))
                visit ((juce::juce_wchar) c);
        }

    private:
        bool selectUnicode() { return FT_Select_Charmap (face, FT_ENCODING_UNICODE) == 0; }

        FT_Library library = nullptr;
        FT_Face face = nullptr;

        JUCE_DECLARE_NON_COPYABLE (CharacterMapReader)
    };

    /** Where a system face lives that the font configuration offers for a character. */
    struct SystemFaceFile
    {
        juce::String path;
        int faceIndex = 0;
        juce::String family, style;
    };

    juce::String patternString (FcPattern* pattern, const char* object)
    {
        FcChar8* value = nullptr;
        // Gives an empty string when the pattern has no value for object.
        return FcPatternGetString (pattern, object, 0, &value) == FcResultMatch
                   ? juce::String::fromUTF8 (reinterpret_cast<const char*> (value))
                   : juce::String();
    }

    /** The best scalable sans-serif face that holds the character, as the system's font
        configuration ranks them; none when no installed face does.
    */
    std::optional<SystemFaceFile> findSystemFaceFile (juce::juce_wchar c)
    {
        // If fontconfig cannot initialise, there is no system fallback.
        if (FcInit() == FcFalse)
            return {};

        // Asks for scalable sans-serif faces holding c. The two substitution calls then add the
        // system configuration and defaults before sorting.
        auto* pattern = FcNameParse (reinterpret_cast<const FcChar8*> ("sans-serif:scalable=true"));
        auto* characters = FcCharSetCreate();
        FcCharSetAddChar (characters, (FcChar32) c);
        FcPatternAddCharSet (pattern, FC_CHARSET, characters);
        // The pattern holds its own copy of the set, so the local one can go.
        FcCharSetDestroy (characters);
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        FcResult result = FcResultNoMatch;
        // With trimming off, every candidate comes back ranked. The loop takes the first one that
        // really holds c, is an outline face and names a file.
        auto* sorted = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result);
        FcPatternDestroy (pattern);

        std::optional<SystemFaceFile> found;

        for (int i = 0; sorted != nullptr && i < sorted->nfont && ! found; ++i)
        {
            auto* font = sorted->fonts[i];
            FcCharSet* fontCharacters = nullptr;
            FcBool outline = FcFalse;
            int index = 0;

            if (FcPatternGetCharSet (font, FC_CHARSET, 0, &fontCharacters) != FcResultMatch
                || FcCharSetHasChar (fontCharacters, (FcChar32) c) == FcFalse
                || FcPatternGetBool (font, FC_OUTLINE, 0, &outline) != FcResultMatch || outline == FcFalse)
                continue;

            // The index stays 0 when the face gives none.
            FcPatternGetInteger (font, FC_INDEX, 0, &index);
            const auto path = patternString (font, FC_FILE);

            if (path.isNotEmpty())
                found = SystemFaceFile { path, index, patternString (font, FC_FAMILY), patternString (font, FC_STYLE) };
        }

        if (sorted != nullptr)
            FcFontSetDestroy (sorted);

        return found;
    }

    /** The framework's typeface for a face of a font file. The framework knows the faces in
        the system's font folders by family and style; a file elsewhere is read into memory,
        which the framework can do for the first face of a file only.
    */
    juce::Typeface::Ptr loadTypeface (const SystemFaceFile& file)
    {
        // The framework's own system typeface is used only when it resolves to exactly this family
        // and style; a substituted face is not accepted.
        if (auto known = juce::Typeface::createSystemTypefaceFor (juce::Font (file.family, file.style, 10.0f));
            known != nullptr && known->getName() == file.family && known->getStyle() == file.style)
            return known;

        juce::MemoryBlock data;

        // Only the first face of a file can be loaded from memory, so a later face in a collection
        // gives null.
        if (file.faceIndex == 0 && juce::File (file.path).loadFileAsData (data))
            return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

        return nullptr;
    }
}

//==============================================================================
template <typename Reader>
GlyphCoverage GlyphCoverage::fromReader (bool opened, const Reader& reader)
{
    GlyphCoverage coverage;

    // A face that failed to open gives empty coverage.
    if (opened)
        reader.forEachCharacter ([&] (juce::juce_wchar c)
        {
            // Code points below basicPlaneSize set a bit; the rest are gathered in a list that is
            // sorted once the walk ends.
            if ((juce::uint32) c < basicPlaneSize)
                coverage.basicPlane->set ((size_t) c);
            else
                coverage.beyondBasicPlane.push_back (c);
        });

    std::sort (coverage.beyondBasicPlane.begin(), coverage.beyondBasicPlane.end());
    return coverage;
}

GlyphCoverage GlyphCoverage::ofFontData (const void* data, size_t size)
{
    CharacterMapReader reader;
    const auto opened = reader.openData (data, size);
    return fromReader (opened, reader);
}

GlyphCoverage GlyphCoverage::ofFontFile (const juce::String& path, int faceIndex)
{
    CharacterMapReader reader;
    const auto opened = reader.openFile (path, faceIndex);
    return fromReader (opened, reader);
}

bool GlyphCoverage::coversAll (const juce::String& text) const noexcept
{
    // Walks the text code point by code point, so empty text counts as covered.
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        if (! covers (t.getAndAdvance()))
            return false;

    return true;
}

//==============================================================================
FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr face, GlyphCoverage coverage)
    : juce::Typeface (face->getName(), face->getStyle()),
      embedded (std::move (face)),
      embeddedCoverage (std::move (coverage))
{
}

float FallbackTypeface::getAscent() const { return embedded->getAscent(); }
float FallbackTypeface::getDescent() const { return embedded->getDescent(); }
float FallbackTypeface::getHeightToPointsFactor() const { return embedded->getHeightToPointsFactor(); }

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    // When every character is in the embedded face, that face measures the text. Otherwise the
    // width is the final offset of the mixed-face layout.
    if (embeddedCoverage.coversAll (text))
        return embedded->getStringWidth (text);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    return offsets.getLast();
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    if (embeddedCoverage.coversAll (text))
    {
        embedded->getGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    // Runs of characters drawn by one face, so kerning inside each run is kept.
    xOffsets.add (0.0f);
    // x is where the current run starts. Each run's offsets are shifted by x, and the run's final
    // offset advances it. Example: if the first run ends at 12 and the next run's first glyph ends
    // at 5, that glyph's offset becomes 17.
    auto x = 0.0f;

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        auto& face = faceFor (*t);
        auto runEnd = t;

        // A run grows while each character resolves to the same face object. faceFor may load a
        // system face partway through this scan.
        while (! runEnd.isEmpty() && &faceFor (*runEnd) == &face)
            ++runEnd;

        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        face.getGlyphPositions (juce::String (t, runEnd), runGlyphs, runOffsets);

        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (runGlyphs[i]);
            // runOffsets begins with the run's 0, so entry i + 1 is where glyph i ends.
            xOffsets.add (x + runOffsets[i + 1]);
        }

        x += runOffsets.getLast();
        t = runEnd;
    }
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    // The glyph number is taken as a character code to choose the face.
    return faceFor ((juce::juce_wchar) glyphNumber).getOutlineForGlyph (glyphNumber, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    return faceFor ((juce::juce_wchar) glyphNumber).getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
}

//==============================================================================
juce::Typeface& FallbackTypeface::faceFor (juce::juce_wchar c)
{
    // Embedded coverage is checked without the lock. Any other character goes through the cache,
    // where a null entry marks a character no system face could supply; such characters draw with
    // the embedded face.
    if (embeddedCoverage.covers (c))
        return *embedded;

    const juce::ScopedLock lock (lookupLock);

    if (auto known = faceOfCharacter.find (c); known != faceOfCharacter.end())
        return known->second != nullptr ? *known->second : *embedded;

    auto* face = findSystemFaceFor (c);
    // Misses are cached as null too, so fontconfig is not asked twice for the same character.
    faceOfCharacter.emplace (c, face);
    return face != nullptr ? *face : *embedded;
}

juce::Typeface* FallbackTypeface::findSystemFaceFor (juce::juce_wchar c)
{
    // A face loaded earlier for another character is reused when its coverage holds c, which
    // avoids a fontconfig query.
    for (auto& face : systemFaces)
        if (face.coverage.covers (c))
            return face.typeface.get();

    return loadSystemFaceFor (c);
}

juce::Typeface* FallbackTypeface::loadSystemFaceFor (juce::juce_wchar c)
{
    const auto file = findSystemFaceFile (c);

    if (! file)
        return nullptr;

    auto typeface = loadTypeface (*file);

    if (typeface == nullptr)
        return nullptr;

    // Coverage is read from the file itself. The face is kept even when that coverage lacks c;
    // null is then returned and c falls back to the embedded face.
    systemFaces.push_back ({ typeface, GlyphCoverage::ofFontFile (file->path, file->faceIndex) });
    return systemFaces.back().coverage.covers (c) ? typeface.get() : nullptr;
}

} // namespace tallowmere
