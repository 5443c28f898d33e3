#pragma once

#include "engine/ReferenceTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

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

    /** Replaces the shown record, taking over its waveform points, and repaints. */
    void setSlotInfo (SlotInfo info);

    /** Repaints when what the well shows has changed since the last refresh: the record's
        drawn fields (after the timer's partial updates), or the play position as far as it
        moves the time text, the played columns or the play head.
    */
    void refresh();

private:
    juce::Image wellImage;
    ReferenceProcessor& processor;

public:
    /** The slot being shown; the timer refreshes its section, loop and message fields
        in place between full replacements.
    */
    SlotInfo shownSlot;

private:
    /** Everything that paint draws apart from the frame and the record's waveform points. */
    struct DrawnState
    {
        juce::String path, positionText;
        bool loading = false;
        double lengthSeconds = 0.0, regionStart = 0.0, regionEnd = 0.0;
        int sectionIndex = -1, playedColumns = 0, playHeadX = 0;
        juce::Rectangle<int> bounds;

        bool operator== (const DrawnState&) const = default;
    };

    DrawnState drawnState() const;
    juce::Rectangle<float> peakArea() const;
    std::pair<double, double> shownRegion() const;

    void drawFrame (juce::Graphics&);

    DrawnState shownState;

    // The stretched well artwork, redrawn only when the size or the display scale changes:
    // stretching the full-size artwork costs far more than everything else in a paint.
    juce::Image frameCache;
    float frameCacheScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceWaveform)
};

} // namespace tallowmere
