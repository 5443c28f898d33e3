#pragma once

#include "engine/MeterEngine.h"
#include "ui/render/OpaqueImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <variant>
#include <vector>

namespace tallowmere
{

class ReferenceProcessor;

//==============================================================================
// The meter palette.
extern const juce::Colour meterText;
extern const juce::Colour meterMutedText;
extern const juce::Colour meterAccent;
extern const juce::Colour meterAlert;

/** "--" when the value is not finite, "<-120" below -120 dB, else the value with the
    given number of decimals.
*/
juce::String formatMeterValue (double value, int decimals);

//==============================================================================
/** The loudness panel: the readings of the mix (A) or the reference (B) as the meter
    engine measures them before any gain, with level bars, correlation, a status line
    and, in detailed mode, the short-term loudness history.

    The owner calls update() on every tick of its timer; all of it runs on the message
    thread.
*/
class MeterView : public juce::Component
{
public:
    explicit MeterView (ReferenceProcessor&);
    ~MeterView() override;

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Refreshes the header, the readings, the toggle and (detailed, with room for it)
        the history copy, and repaints when what the panel draws has changed.
    */
    void update();

private:
    ReferenceProcessor& processor;

public:
    /** 0 shows the mix (A), 1 the reference (B). */
    int meterSource = 0;
    bool detailed = false;

private:
    MeterSnapshot snapshot;
    std::vector<LoudnessHistoryEntry> historyCopy;
    // The source and mode that the last update repainted for.
    int shownSource = -1;
    bool shownDetailed = false;

public:
    juce::TextButton sourceButton { "MIX A" };
    juce::Label headerLabel;
    juce::ToggleButton seekToggle { "Reset on seek" };

private:
    void switchSource();
    void seekToggled();
    void drawReading (juce::Graphics&, int row, const juce::String& title, double value,
                      const juce::String& unit);

    /** The gradient and the edge line. */
    void paintBackground (juce::Graphics&);

    CachedGradientBackground<std::monostate> background;

    // Set by paint for drawReading.
    juce::Rectangle<int> readingsArea;
    float rowHeight = 0.0f;
    int shownRows = 0;

    friend struct MeterViewTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterView)
};

} // namespace tallowmere
