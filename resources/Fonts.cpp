/*
 * Turns the two embedded font files into typefaces once each, wrapping each in FallbackTypeface
 * with the coverage read from the same bytes, and builds sized Fonts from them. When a file cannot
 * be made into a typeface, the Font falls back to the framework's default face at the same height
 * and kerning.
 */
#include "resources/Fonts.h"

#include "resources/FallbackTypeface.h"

#include <BinaryData.h>

namespace tallowmere
{

static juce::Typeface::Ptr embeddedTypeface (const char* data, int size)
{
    auto face = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

    // A null here propagates: the accessor's static then stays null for the process, and fontFrom
    // takes its default-face branch on every call.
    if (face == nullptr)
        return nullptr;

    return new FallbackTypeface (face, GlyphCoverage::ofFontData (data, (size_t) size));
}

juce::Typeface::Ptr figtreeTypeface()
{
    static const juce::Typeface::Ptr typeface = embeddedTypeface (BinaryData::FigtreeRegular_ttf,
                                                                  BinaryData::FigtreeRegular_ttfSize);
    return typeface;
}

juce::Typeface::Ptr manropeTypeface()
{
    static const juce::Typeface::Ptr typeface = embeddedTypeface (BinaryData::ManropeMedium_ttf,
                                                                  BinaryData::ManropeMedium_ttfSize);
    return typeface;
}

//==============================================================================
// A Font built from a typeface takes the typeface's name and style; the height is set
// afterwards because that constructor starts at the framework's default height.
static juce::Font fontFrom (juce::Typeface::Ptr typeface, float height, float extraKerning)
{
    if (typeface == nullptr)
        return juce::Font (height).withExtraKerningFactor (extraKerning);

    juce::Font font (typeface);
    font.setHeight (height);
    font.setExtraKerningFactor (extraKerning);
    return font;
}

juce::Font figtreeFont (float height)
{
    return fontFrom (figtreeTypeface(), height, 0.025f);
}

juce::Font manropeFont (float size)
{
    // Example: manropeFont (14) is 19.32 units high.
    return fontFrom (manropeTypeface(), size * 1.38f, 0.0f);
}

} // namespace tallowmere
