/*
 * Paints the spectrum view inside a full editor for every window size, level range and view mode,
 * and inspects the texts that PaintRecorder captured. Level labels are recognised by their muted
 * colour and numeric text. The test checks that the label nearest the ceiling always survives and
 * that the full set appears wherever the size has room. It also rebuilds each text's glyph
 * outlines to check that no two painted texts overlap in ink.
 */
#include "ui/spectrum/SpectrumView.h"

#include "engine/ReferenceProcessor.h"
#include "resources/Fonts.h"
#include "support/PaintRecorder.h"
#include "support/Snapshots.h"
#include "support/TempFolder.h"
#include "ui/editor/ReferenceEditor.h"
#include "ui/skins/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tallowmere::test
{
namespace
{
    // Lays the text out again in Manrope at the recorded size, which is the recorded height
    // divided by the height of a 1-unit font, and returns the bounds of the glyph outlines rather
    // than of the layout box.
    juce::Rectangle<float> inkOf (const PaintRecorder::Text& t)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (manropeFont (t.height / manropeFont (1.0f).getHeight()), t.text, t.left, t.baseline);
        juce::Path outlines;
        glyphs.createPath (outlines);
        return outlines.getBounds();
    }

    bool isLevelLabel (const PaintRecorder::Text& t)
    {
        return t.colour == editorMutedText && t.text.containsOnly ("-0123456789");
    }
}

// The spectrum view at the sizes the editor gives it, over the default, the widest and the
// narrowest level range: the level labels are thinned out where the plot is too low for all
// of them, and kept in full where there is room.
TEST (SpectrumViewLabels, NoTwoTextsOverlapAtAnyWindowSize)
{
    struct Size { int width, height; bool roomForEveryLevel; };
    const Size sizes[] { { 800, 300, false }, { 1600, 300, false }, { 800, 400, false }, { 800, 480, false },
                         { 1100, 560, true }, { 1600, 820, true }, { 2800, 1000, true }, { 4000, 2200, true } };

    struct Range { float floor, ceiling; };
    const Range ranges[] { { -62.4f, 2.0f }, { -120.0f, 24.0f }, { -30.0f, -24.0f } };

    TempFolder presets;

    for (const auto& size : sizes)
    {
        for (const auto& range : ranges)
        {
            for (const auto view : { 0.0f, 1.0f, 2.0f })
            {
                const auto name = juce::String (size.width) + "x" + juce::String (size.height) + " floor "
                                  + juce::String (range.floor) + " view " + juce::String ((int) view);
                SCOPED_TRACE (name.toStdString());

                ReferenceProcessor processor;
                processor.editorWidth = size.width;
                processor.editorHeight = size.height;
                processor.setParameterValue ("floor", range.floor);
                processor.setParameterValue ("ceiling", range.ceiling);
                processor.setParameterValue ("view", view);
                ReferenceEditor editor (processor, presets.get());
                // Stopping the timer leaves the view as the editor laid it out for this single
                // paint.
                editor.stopTimer();

                auto& spectrum = editor.spectrumView;
                juce::Image image (juce::Image::ARGB, spectrum.getWidth(), spectrum.getHeight(), true);
                PaintRecorder painted (image);
                {
                    juce::Graphics g (painted);
                    spectrum.paint (g);
                }

                if (range.floor == -62.4f && view == 2.0f)
                    writeSnapshot (image, "SpectrumView_labels_at_" + juce::String (size.width) + "x" + juce::String (size.height) + ".png");

                std::vector<int> levels;

                for (const auto& t : painted.texts)
                    if (isLevelLabel (t))
                        levels.push_back (t.text.getIntValue());

                ASSERT_FALSE (levels.empty());
                // The effective ceiling is at least 6 dB above the floor; for the range −30 to
                // −24, max(−24, −30 + 6) gives −24.
                const auto ceiling = std::max (range.ceiling, range.floor + 6.0f);
                EXPECT_GT ((float) *std::max_element (levels.begin(), levels.end()), ceiling - 24.0f)
                    << "the label nearest the ceiling is kept";

                if (size.roomForEveryLevel)
                {
                    // Steps are 24 dB when the view is less than 140 pixels taller than 101, and
                    // 12 dB otherwise. The count is the multiples of the step between floor and
                    // ceiling: for −62.4 to 2 at 12 dB, floor(2/12) − ceil(−5.2) + 1 = 0 + 5 + 1 =
                    // 6 labels.
                    const auto step = spectrum.getHeight() - 101 < 140 ? 24 : 12;
                    const auto expected = (int) (std::floor (ceiling / (float) step) - std::ceil (range.floor / (float) step)) + 1;
                    EXPECT_EQ ((int) levels.size(), expected);
                }

                // Every pair of painted texts is compared, shrunk by a quarter pixel so that ink
                // edges that merely touch do not count as overlapping.
                for (size_t i = 0; i < painted.texts.size(); ++i)
                    for (size_t j = i + 1; j < painted.texts.size(); ++j)
                        EXPECT_FALSE (inkOf (painted.texts[i]).reduced (0.25f).intersects (inkOf (painted.texts[j]).reduced (0.25f)))
                            << "\"" << painted.texts[i].text << "\" over \"" << painted.texts[j].text << "\"";
            }
        }
    }
}

} // namespace tallowmere::test
