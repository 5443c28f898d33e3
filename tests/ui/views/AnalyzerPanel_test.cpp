/*
 * Drives an AnalyzerPanel built over a live ReferenceProcessor and checks it from both sides. The
 * fixture finds each row's control by its parameter id, reads plain values straight from the
 * processor's parameter tree, and types into slider value boxes the way a user would. The tests
 * cover captions and bindings, how values are shown and parsed in the page's units, preset
 * selection and the host gestures it starts, layout at several page widths, and moving the
 * spectrum buttons onto the page. Rows are found by position, so rowIds must list ids in the same
 * order as the panel's rowControls.
 */
#include "ui/views/AnalyzerPanel.h"

#include "engine/ReferenceProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace tallowmere::test
{

namespace
{
    using Bounds = juce::Rectangle<int>;

    // Parameter ids in the panel's row order. rowOf turns an id into the index used for rowLabels
    // and rowControls, so this list and the panel must agree position by position.
    const char* const rowIds[] { "view", "msSource", "fftOrder", "overlap", "average", "smoothing",
                                 "freqLo", "freqHi", "floor", "ceiling", "displaySlope", "fillOpacity" };

    /** Counts change gestures per parameter index, one per host-visible edit. */
    struct GestureCounter : juce::AudioProcessorListener
    {
        // Begin count per parameter index. operator[] starts an unseen index at zero, so a test
        // can read the count for a parameter that never fired.
        std::map<int, int> begun;

        // Value changes and other processor changes are ignored; only gesture begins are counted.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begun[index]; }
    };

    // Each test gets a fresh processor and a panel bound to it. The panel is declared after the
    // processor, so it is built from an already constructed processor.
    struct AnalyzerPanelTest : ::testing::Test
    {
        ReferenceProcessor processor;
        AnalyzerPanel panel { processor };

        // Linear search through rowIds. An unknown id gives -1, which the callers cast to size_t,
        // so at() throws std::out_of_range instead of reading past the end.
        int rowOf (const juce::String& id) const
        {
            for (int i = 0; i < (int) std::size (rowIds); ++i)
                if (id == rowIds[i])
                    return i;

            return -1;
        }

        juce::Slider& slider (const juce::String& id)
        {
            // dynamic_cast yields null when the row holds another control type, e.g. slider
            // ("view") on a combo-box row, and the expectation below names the id.
            auto* s = dynamic_cast<juce::Slider*> (panel.rowControls.at ((size_t) rowOf (id)).get());
            EXPECT_NE (s, nullptr) << id;
            return *s;
        }

        juce::ComboBox& box (const juce::String& id)
        {
            auto* b = dynamic_cast<juce::ComboBox*> (panel.rowControls.at ((size_t) rowOf (id)).get());
            EXPECT_NE (b, nullptr) << id;
            return *b;
        }

        // Returns the slider's first Label child, which is its value text box. A slider built
        // without a text box has no such child, and this throws.
        static juce::Label& valueBox (juce::Slider& s)
        {
            for (auto* child : s.getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    return *label;

            throw std::runtime_error ("slider without a text box");
        }

        float value (const char* id) const
        {
            // The parameter tree's raw atomic holds the plain value, e.g. 62.5 for overlap, not a
            // 0..1 fraction.
            return processor.parameters.getRawParameterValue (id)->load();
        }

        /** Types into the slider's value box and commits it as Return would. */
        void type (const juce::String& id, const juce::String& text)
        {
            auto& label = valueBox (slider (id));
            // Opening the editor, setting its text without a change notification and then hiding
            // it commits the text through the label. ASSERT_NE returns early if no editor opened.
            label.showEditor();
            auto* editor = label.getCurrentTextEditor();
            ASSERT_NE (editor, nullptr);
            editor->setText (text, false);
            // Passing false keeps the edited text, so the label takes it and the slider parses it.
            label.hideEditor (false);
        }
    };
}

//==============================================================================
TEST_F (AnalyzerPanelTest, RowsAreCaptionedInOrderAndBoundToTheirParameters)
{
    // Expected captions, matching rowIds position for position.
    const char* captions[] { "Display channels", "Mid/Side source", "FFT resolution", "Overlap (%)", "Averaging (ms)",
                             "Smoothing (octaves)", "Frequency start (Hz)", "Frequency end (Hz)", "Display floor (dB)",
                             "Display ceiling (dB)", "Tilt (dB / octave)", "Fill opacity" };

    ASSERT_EQ (panel.rowLabels.size(), 12u);
    ASSERT_EQ (panel.rowControls.size(), 12u);
    // There are three combo rows (view, msSource, fftOrder) and nine slider rows, so each of the
    // twelve rows has exactly one attachment.
    EXPECT_EQ (panel.comboAttachments.size(), 3u);
    EXPECT_EQ (panel.sliderAttachments.size(), 9u);

    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ (panel.rowLabels[i]->getText(), captions[i]);
        EXPECT_EQ (panel.rowLabels[i]->findColour (juce::Label::textColourId), juce::Colour (0xffc8d3d0));
        // Labels and controls live inside the content component, not on the panel itself.
        EXPECT_EQ (panel.rowLabels[i]->getParentComponent(), &panel.content);
        EXPECT_EQ (panel.rowControls[i]->getParentComponent(), &panel.content);
    }

    // fftOrder offers five sizes, with the largest as its last item (index 4).
    EXPECT_EQ (box ("fftOrder").getNumItems(), 5);
    EXPECT_EQ (box ("fftOrder").getItemText (4), "32768");
    EXPECT_EQ (box ("view").getItemText (2), "All four");
    EXPECT_EQ (box ("msSource").getItemText (1), "Reference");

    // Both directions of a combo-box binding.
    processor.setParameterValue ("fftOrder", 3.0f);
    // Combo ids are the choice index plus one. Value 3 selects id 4, and selecting id 3 on view
    // stores 2.
    EXPECT_EQ (box ("fftOrder").getSelectedId(), 4);
    box ("view").setSelectedId (3, juce::sendNotificationSync);
    EXPECT_NEAR (value ("view"), 2.0f, 1.0e-6f);

    // Only some sliders carry tooltips; floor's is empty.
    EXPECT_EQ (slider ("average").getTooltip(), "Time for the averaged spectrum to fall by 20 dB.");
    EXPECT_EQ (slider ("smoothing").getTooltip(), "0 turns frequency smoothing off.");
    EXPECT_EQ (slider ("floor").getTooltip(), "");
    EXPECT_EQ (slider ("overlap").getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (slider ("overlap").getTextBoxWidth(), 104);
    EXPECT_EQ (slider ("overlap").getTextBoxHeight(), 34);
    EXPECT_TRUE (slider ("overlap").isTextBoxEditable());

    EXPECT_EQ (panel.presetBox.getTextWhenNothingSelected(), "Analyzer presets");
    EXPECT_EQ (panel.presetBox.getItemText (1), "Detailed Bass");
    // The note is two lines joined by a newline.
    EXPECT_EQ (panel.noteLabel.getText(),
               "Hann window / Real-time averaging\nDisplay settings do not change your audio or loudness readings.");
}

TEST_F (AnalyzerPanelTest, ValueBoxesShowThePageUnits)
{
    struct Case
    {
        const char* id;
        float value;
        const char* shown;
    };

    // Each case sets a plain value and expects the box to show it in page units and precision.
    // Averaging is stored in seconds but shown in milliseconds (0.1234 gives "123.4"). Smoothing
    // keeps three decimals and fill opacity two, while levels and overlap keep one. Frequencies
    // drop trailing zeros (20 gives "20", 123.456 stays).
    const Case cases[] {
        { "smoothing", 0.5f, "0.500" },
        { "fillOpacity", 0.4f, "0.40" },
        { "floor", -62.4f, "-62.4" },
        { "freqHi", 20000.0f, "20000" },
        { "freqLo", 20.0f, "20" },
        { "freqLo", 123.456f, "123.456" },
        { "average", 0.05f, "50" },
        { "average", 0.1234f, "123.4" },
        { "average", 3.0f, "3000" },
        { "overlap", 50.0f, "50.0" },
        { "ceiling", 2.0f, "2.0" },
        { "displaySlope", -1.3f, "-1.3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        // The test expects the attachment to update the box before the next line reads it.
        processor.setParameterValue (c.id, c.value);
        EXPECT_EQ (valueBox (slider (c.id)).getText(), c.shown);
    }
}

TEST_F (AnalyzerPanelTest, TypedValuesUseThePageUnitsAndTextWithoutANumberKeepsTheValue)
{
    struct Case
    {
        const char* id;
        float before;
        const char* typed;
        float after;
        const char* shown;
    };

    // "before" seeds the parameter and "typed" goes into the box; "after" is the expected plain
    // value and "shown" is the box text afterwards. Averaging is typed in ms ("250" gives 0.25 s),
    // and a k or kHz suffix multiplies frequencies by 1000. Out-of-range numbers clamp (overlap
    // "200" gives 87.5, freqHi "30k" gives 24000). Text with no finite number, like "inf",
    // "1e999", ",5" or "k", leaves the value as it was.
    const Case cases[] {
        { "average", 0.05f, "250", 0.25f, "250" },
        { "average", 0.05f, " 80 ms", 0.08f, "80" },
        { "overlap", 50.0f, "62.5", 62.5f, "62.5" },
        { "overlap", 50.0f, "abc", 50.0f, "50.0" },   // "abc" would otherwise read as 0
        { "overlap", 50.0f, "nan", 50.0f, "50.0" },   // and "nan" would reach the parameter
        { "overlap", 50.0f, "", 50.0f, "50.0" },
        { "overlap", 50.0f, "-", 50.0f, "50.0" },
        { "average", 0.05f, "inf", 0.05f, "50" },
        { "floor", -62.4f, "1e999", -62.4f, "-62.4" },
        { "overlap", 50.0f, "-.5e1", 0.0f, "0.0" },   // clamped to the range
        { "overlap", 50.0f, "200", 87.5f, "87.5" },
        { "floor", -62.4f, "-70", -70.0f, "-70.0" },
        { "fillOpacity", 0.4f, ".25", 0.25f, "0.25" },
        { "overlap", 50.0f, "62,5", 62.5f, "62.5" },   // a comma between digits is a decimal comma
        { "average", 0.05f, "62,5 ms", 0.0625f, "62.5" },
        { "fillOpacity", 0.4f, "0,25", 0.25f, "0.25" },
        { "overlap", 50.0f, ",5", 50.0f, "50.0" },
        // Frequencies as the editor writes them elsewhere.
        { "freqHi", 5000.0f, "20k", 20000.0f, "20000" },
        { "freqLo", 20.0f, "1.5K", 1500.0f, "1500" },
        { "freqLo", 20.0f, "1,5k", 1500.0f, "1500" },
        { "freqHi", 5000.0f, "12,5 kHz", 12500.0f, "12500" },
        { "freqHi", 5000.0f, "12.5 kHz", 12500.0f, "12500" },
        { "freqHi", 5000.0f, "30k", 24000.0f, "24000" },
        { "freqLo", 20.0f, "250", 250.0f, "250" },
        { "freqLo", 20.0f, "k", 20.0f, "20" },
        { "freqLo", 20.0f, "nan", 20.0f, "20" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " \"" + c.typed + "\"");
        // Resetting the start value keeps each case independent of the one before.
        processor.setParameterValue (c.id, c.before);
        type (c.id, c.typed);
        // The tolerance is relative plus a small absolute term, so 0.0625 s and 24000 Hz are both
        // compared at a sensible scale.
        EXPECT_NEAR (value (c.id), c.after, std::abs (c.after) * 1.0e-5f + 1.0e-5f);
        EXPECT_EQ (valueBox (slider (c.id)).getText(), c.shown);
    }
}

TEST_F (AnalyzerPanelTest, ChoosingAnAnalyzerPresetAppliesItOnce)
{
    // Listening to the processor shows how many gestures each preset change starts.
    GestureCounter gestures;
    processor.addListener (&gestures);
    // Gesture counts are keyed by the parameter's index, not its id.
    const auto overlapIndex = processor.parameters.getParameter ("overlap")->getParameterIndex();

    // Item 3 sets overlap to 75, floor to -72 and fftOrder to its first choice, and it starts
    // exactly one gesture for overlap.
    panel.presetBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (gestures.begun[overlapIndex], 1);
    EXPECT_NEAR (value ("overlap"), 75.0f, 1.0e-4f);
    EXPECT_EQ (valueBox (slider ("overlap")).getText(), "75.0");
    EXPECT_EQ (valueBox (slider ("floor")).getText(), "-72.0");
    EXPECT_EQ (box ("fftOrder").getSelectedId(), 1);

    // The same item again does nothing; the box does not follow later parameter changes.
    panel.presetBox.setSelectedId (3, juce::sendNotificationSync);
    processor.setParameterValue ("overlap", 10.0f);
    // Across the repeated selection and the direct set of overlap to 10, only one more gesture
    // begins.
    EXPECT_EQ (gestures.begun[overlapIndex], 2);
    // The box keeps item 3 although overlap no longer matches that preset.
    EXPECT_EQ (panel.presetBox.getSelectedId(), 3);

    // Item 2 sets freqHi to 500 Hz and averaging to 300 ms.
    panel.presetBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_NEAR (value ("freqHi"), 500.0f, 1.0e-3f);
    EXPECT_EQ (valueBox (slider ("freqHi")).getText(), "500");
    EXPECT_EQ (valueBox (slider ("average")).getText(), "300");

    // The counter is a local, so it must leave the listener list before it goes out of scope while
    // the processor lives on.
    processor.removeListener (&gestures);
}

TEST_F (AnalyzerPanelTest, LayoutFollowsThePageWidth)
{
    struct Case
    {
        int pageWidth;
        int contentWidth, captionColumn;
    };

    // 880 is the page width in a 1600 x 820 window, 588 in an 800 x 300 one.
    const Case cases[] { { 880, 862, 270 }, { 588, 570, 250 }, { 632, 614, 270 }, { 631, 613, 269 }, { 357, 340, 149 }, { 200, 340, 149 } };

    juce::TextButton freeze ("Freeze"), hold ("Hold"), reset ("Reset spectrum");
    // Adopting the buttons before the loop lets each setSize place them in the bottom strip.
    panel.adoptSpectrumButtons (&freeze, &hold, &reset);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pageWidth);
        // A height of 672 is less than the 816 px content height.
        panel.setSize (c.pageWidth, 672);
        const auto a = c.contentWidth;
        const auto cw = c.captionColumn;

        EXPECT_EQ (panel.viewport.getBounds(), Bounds (0, 0, c.pageWidth, 672));
        EXPECT_EQ (panel.content.getBounds(), Bounds (0, 0, a, 816));
        EXPECT_EQ (panel.presetBox.getBounds(), Bounds (8, 4, a - 16, 36));
        EXPECT_EQ (panel.noteLabel.getBounds(), Bounds (8, 54, a - 16, 52));
        // Rows step 52 px from y 126, so row 11 sits at 126 + 11 * 52 = 698. Captions are inset 8
        // px and stop 16 px short of the control column.
        EXPECT_EQ (panel.rowLabels[0]->getBounds(), Bounds (8, 126, cw - 16, 36));
        EXPECT_EQ (panel.rowControls[0]->getBounds(), Bounds (cw, 126, a - cw - 8, 36));
        EXPECT_EQ (panel.rowLabels[11]->getBounds(), Bounds (8, 698, cw - 16, 36));
        EXPECT_EQ (panel.rowControls[11]->getBounds(), Bounds (cw, 698, a - cw - 8, 36));

        // Three buttons share the width less 40 px of margins and gaps. For content 862, bw = 274,
        // which puts them at x 8, 294 and 580 with 12 px gaps and 8 px margins.
        const auto bw = (a - 40) / 3;
        EXPECT_EQ (freeze.getBounds(), Bounds (8, 758, bw, 34));
        EXPECT_EQ (hold.getBounds(), Bounds (bw + 20, 758, bw, 34));
        EXPECT_EQ (reset.getBounds(), Bounds (2 * bw + 32, 758, bw, 34));
    }
}

TEST_F (AnalyzerPanelTest, AdoptedButtonsMoveOntoThePageAndNullOnesAreSkipped)
{
    // The buttons start on another parent, which shows that adoption moves them rather than
    // sharing them.
    juce::Component previousParent;
    juce::TextButton freeze ("Freeze"), reset ("Reset spectrum");
    previousParent.addAndMakeVisible (freeze);
    previousParent.addAndMakeVisible (reset);

    panel.setSize (880, 672);
    // The null hold button is skipped and holdButton stays null, while freeze and reset still take
    // their slots.
    panel.adoptSpectrumButtons (&freeze, nullptr, &reset);

    EXPECT_EQ (freeze.getParentComponent(), &panel.content);
    EXPECT_EQ (reset.getParentComponent(), &panel.content);
    // Adding each button to the content removes it from its earlier parent, which leaves that
    // parent empty.
    EXPECT_EQ (previousParent.getNumChildComponents(), 0);
    EXPECT_EQ (panel.holdButton, nullptr);
    // Freeze ends up second from last among the content's children, just before reset, in the
    // order they were passed.
    EXPECT_EQ (panel.content.getIndexOfChildComponent (&freeze), panel.content.getNumChildComponents() - 2);
    EXPECT_EQ (freeze.getBounds(), Bounds (8, 758, 274, 34));
    // The three-slot layout holds with hold missing: reset keeps x 580 at page width 880.
    EXPECT_EQ (reset.getBounds(), Bounds (580, 758, 274, 34));
}

} // namespace tallowmere::test
