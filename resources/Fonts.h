#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tallowmere
{

//==============================================================================
/** The two embedded faces, each made into a typeface once per process on first use
    (thread-safe) and kept until the module unloads. Characters a face lacks are drawn
    with a system face that has them (FallbackTypeface).
*/
juce::Typeface::Ptr figtreeTypeface();
juce::Typeface::Ptr manropeTypeface();

/** Figtree Regular at the given height (font height units), with 2.5 % of the height
    added between glyphs. Every control text uses it.
*/
juce::Font figtreeFont (float height);

/** Manrope Medium, `size` x 1.38 high, no extra kerning: titles, captions and readouts. */
juce::Font manropeFont (float size);

} // namespace tallowmere
