#include "resources/Fonts.h"

#include <BinaryData.h>

namespace tallowmere
{

juce::Typeface::Ptr figtreeTypeface()
{
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::FigtreeRegular_ttf,
                                                                                          (size_t) BinaryData::FigtreeRegular_ttfSize);
    return typeface;
}

juce::Typeface::Ptr manropeTypeface()
{
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::ManropeMedium_ttf,
                                                                                          (size_t) BinaryData::ManropeMedium_ttfSize);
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
    return fontFrom (manropeTypeface(), size * 1.38f, 0.0f);
}

} // namespace tallowmere
