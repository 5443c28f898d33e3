#pragma once

#include "engine/ReferenceTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tallowmere
{

class ReferenceProcessor;

/** Minutes and seconds as "mm:ss" (minutes grow past two digits); "--:--" for a time
    that is not finite.
*/
juce::String formatTime (double seconds);

/** A reference's file name without its extension. A path that is not absolute on this
    system (a state saved on Windows) is split by hand: the framework's File would resolve
    it against the working folder.
*/
juce::String referenceName (const juce::String& path);

//==============================================================================
/** The well that shows the selected reference: its name, position and length, a peak
    overview coloured by play progress, the play head and the selected section.

    It reads only the play position from the processor; the editor's timer hands it the
    slot record. Clicks pass through it to whatever lies below.
*/
class ReferenceWaveform : public juce::Component
{
public:
    ReferenceWaveform (ReferenceProcessor&, juce::Image well);
    ~ReferenceWaveform() override;

    void paint (juce::Graphics&) override;

    /** Replaces the shown record, taking over its waveform points. */
    void setSlotInfo (SlotInfo info);

private:
    juce::Image wellImage;
    ReferenceProcessor& processor;

public:
    /** The slot being shown; the timer refreshes its section, loop and message fields
        in place between full replacements.
    */
    SlotInfo shownSlot;

private:
    void drawFrame (juce::Graphics&);

    // The stretched well artwork, redrawn only when the size or the display scale changes:
    // stretching the full-size artwork costs far more than everything else in a paint.
    juce::Image frameCache;
    float frameCacheScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceWaveform)
};

} // namespace tallowmere
