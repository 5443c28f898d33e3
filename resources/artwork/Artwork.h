#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace tallowmere::artwork
{

//==============================================================================
/** One embedded image: the file name the build embeds it under, its pixel size and the
    function that draws it. Every drawing is deterministic.
*/
struct ArtworkImage
{
    const char* fileName;
    int width;
    int height;
    std::function<juce::Image()> draw;
};

/** The thirteen images, in the order the editor's resource table lists them. */
const std::vector<ArtworkImage>& catalogue();

//==============================================================================
juce::Image drawPanel (int width, int height);
juce::Image drawGlassRim();
juce::Image drawWell();
juce::Image drawBrand();
juce::Image drawKeyBackground();
juce::Image drawBlankKeyContext();

enum class Sheet { defaults, alternates, headers };

/** A sprite sheet of the 24 keys, one 44-pixel row per key (88 at scale 2). */
juce::Image drawKeySheet (Sheet sheet, int scale);

/** Every image of the folder scaled into one labelled overview. */
juce::Image drawContactSheet (const juce::File& folder);

} // namespace tallowmere::artwork
