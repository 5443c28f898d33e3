#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tallowmere
{

//==============================================================================
// The editor palette.
extern const juce::Colour editorPanel;
extern const juce::Colour editorLine;
extern const juce::Colour editorText;
extern const juce::Colour editorMutedText;
extern const juce::Colour editorAccent;
extern const juce::Colour editorTrack;
/** The vertical gradient behind the spectrum and meter views. */
extern const juce::Colour viewBackgroundTop;
extern const juce::Colour viewBackgroundBottom;

/** The editor's common key colours: panel background, a green-tinted on state and
    light texts.
*/
void styleTextButton (juce::TextButton&);

//==============================================================================
/** Draws an image stretched into dest with its corners kept at a fixed size: sourceCorner
    image pixels become destCorner window pixels (both reduced to fit), the edges stretch
    along one axis and the centre along both, in nine integer blits.
*/
void drawNineSlice (juce::Graphics&, const juce::Image&, juce::Rectangle<float> dest,
                    int sourceCorner, float destCorner);

/** Whether a component carries a drawing-variant property ("textOnly", "approvedSprite"...) set to true. */
bool propertyIsTrue (const juce::Component&, const juce::Identifier& name);

/** Strokes the line through the points in order, left open (a chevron, a tick). */
void strokeOpenPath (juce::Graphics&, std::initializer_list<juce::Point<float>> points, float thickness);

} // namespace tallowmere
