#include "support/EditorFixture.h"
#include "support/MessageLoop.h"
#include "support/PaintRecorder.h"
#include "support/ScriptedPlayHead.h"
#include "support/XWindows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tallowmere
{

/** Reads the view's spectra and intake. */
struct SpectrumViewTestAccess
{
    static const std::vector<float>& levels (const SpectrumView& v) { return v.traceDb; }
    static const std::vector<float>& peaks (const SpectrumView& v)  { return v.peakDb; }
    static int filledSamples (const SpectrumView& v)                { return v.filledSamples; }
};

namespace test
{
namespace
{
    using Access = SpectrumViewTestAccess;

    constexpr double rate = 48000.0;
    constexpr int toneBin = 170;   // of 8192 points at 48 kHz
    constexpr double toneHz = toneBin * rate / 8192.0;

    /** How many bins of the traces hold another value than before. */
    int binsChanged (const std::vector<float>& now, const std::vector<float>& before)
    {
        auto changed = 0;

        for (size_t i = 0; i < now.size(); ++i)
            changed += now[i] != before[i] ? 1 : 0;

        return changed;
    }

    //==============================================================================
    /** An editor in a host's window over a prepared processor, fed block by block while its
        timer ticks at the pace it asks for: 25 Hz while shown, twice a second while paused.
    */
    struct SpectrumPauseTest : EditorFixture
    {
        juce::Component hostWindow;
        ScriptedPlayHead playHead;
        juce::MidiBuffer midi;
        juce::int64 frame = 0;

        void SetUp() override
        {
            EditorFixture::SetUp();
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (rate, 512);

            hostWindow.setBounds (40, 40, editor->getWidth(), editor->getHeight());
            hostWindow.addToDesktop (0);
            hostWindow.setVisible (true);
            editor->addToDesktop (0, hostWindow.getPeer()->getNativeHandle());
            editor->setVisible (true);
            pumpMessages();

            // Running, so that the ticks can follow its interval; its own callbacks never come,
            // as the tests do not run the message loop.
            editor->startTimerHz (25);
            tick();
        }

        void TearDown() override
        {
            editor->stopTimer();
            editor->removeFromDesktop();
            hostWindow.removeFromDesktop();
            processor.setPlayHead (nullptr);
            EditorFixture::TearDown();
        }

        /** Plays a tone of the given amplitude (0: silence) as the mix, advancing the host's
            time while it plays, with a tick whenever the timer's interval has passed, unless
            the message thread is stalled.
        */
        void play (double seconds, float amplitude, bool ticking = true)
        {
            juce::AudioBuffer<float> block (2, 480);
            auto sinceTick = 0;

            for (auto left = (juce::int64) (seconds * rate); left > 0; left -= block.getNumSamples())
            {
                for (int i = 0; i < block.getNumSamples(); ++i)
                {
                    const auto s = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * toneHz
                                                                 * (double) (frame + i) / rate);
                    block.setSample (0, i, s);
                    block.setSample (1, i, s);
                }

                processor.processBlock (block, midi);
                frame += block.getNumSamples();

                if (playHead.playing)
                    playHead.timeSeconds += block.getNumSamples() / rate;

                sinceTick += block.getNumSamples();

                if (ticking && sinceTick >= editor->getTimerInterval() * (int) rate / 1000)
                {
                    tick();
                    sinceTick = 0;
                }
            }
        }

        SpectrumView& view() { return editor->spectrumView; }

        float levelAtTone() { return Access::levels (view())[toneBin]; }
        float peakAtTone()  { return Access::peaks (view())[toneBin]; }
    };
}

//==============================================================================
TEST_F (SpectrumPauseTest, FreezeAndHoldKeepTheirLevelsAcrossThreeSecondsUnmapped)
{
    struct Case { const char* name; bool freeze; bool hostPlays; };

    // While the window is away the host plays a tone 20 dB quieter, or sends silence.
    for (const auto c : { Case { "freeze, host playing", true, true }, Case { "freeze, host stopped", true, false },
                          Case { "hold, host playing", false, true }, Case { "hold, host stopped", false, false } })
    {
        SCOPED_TRACE (c.name);
        set ("freeze", 0.0f);
        set ("hold", 1.0f);
        editor->spectrumView.reset();
        playHead.playing = true;
        play (1.0, 0.5f);
        ASSERT_NEAR (levelAtTone(), -6.02f, 0.05f);

        if (c.freeze)
        {
            set ("freeze", 1.0f);
            play (0.2, 0.5f);
        }

        playHead.playing = c.hostPlays;
        const auto quieter = c.hostPlays ? 0.05f : 0.0f;
        setMappedThroughX (hostWindow, false);

        for (int ticks = 0; editor->getTimerInterval() == 40; ++ticks)
        {
            ASSERT_LT (ticks, 10) << "the editor pauses";
            play (0.04, quieter);
        }

        const auto levelsBefore = Access::levels (view());
        const auto peaksBefore = Access::peaks (view());
        const auto overflowsBefore = processor.analyzerOverflowCount.load();
        play (3.0, quieter);
        ASSERT_EQ (editor->getTimerInterval(), 500) << "the editor stayed paused";
        ASSERT_GT (processor.analyzerOverflowCount.load(), overflowsBefore) << "the analyzer's queue overflowed";

        setMappedThroughX (hostWindow, true);
        tick();
        ASSERT_EQ (editor->getTimerInterval(), 40) << "the editor resumed";

        // What was drawn stays, without the notice of an empty view, and the intake starts
        // again from an empty ring.
        EXPECT_EQ (binsChanged (Access::levels (view()), levelsBefore), 0);
        EXPECT_EQ (binsChanged (Access::peaks (view()), peaksBefore), 0);
        EXPECT_EQ (Access::filledSamples (view()), 0);

        {
            juce::Image image (juce::Image::ARGB, view().getWidth(), view().getHeight(), true);
            PaintRecorder recorder (image);
            juce::Graphics g (recorder);
            view().paintEntireComponent (g, false);
            EXPECT_EQ (recorder.findText ("Play your mix or a reference"), nullptr);
        }

        play (1.0, quieter);

        if (c.freeze)
        {
            EXPECT_EQ (binsChanged (Access::levels (view()), levelsBefore), 0);
            EXPECT_EQ (binsChanged (Access::peaks (view()), peaksBefore), 0);
            continue;
        }

        // The analysis went on with what came after the window's return; the peaks held on.
        EXPECT_EQ (peakAtTone(), peaksBefore[toneBin]);

        if (c.hostPlays)
            EXPECT_NEAR (levelAtTone(), -26.02f, 0.05f);
        else
            EXPECT_EQ (levelAtTone(), -120.0f);

        for (size_t i = 0; i < peaksBefore.size(); ++i)
            ASSERT_GE (Access::peaks (view())[i], peaksBefore[i]) << "bin " << i % SpectrumView::maximumBins;
    }
}

TEST_F (SpectrumPauseTest, AnOverflowWhileShownStartsTheSpectraAgain)
{
    // The message thread stalls for a second with the window on screen: samples were lost
    // that the view should have taken, so even frozen spectra start again.
    playHead.playing = true;
    play (1.0, 0.5f);
    set ("freeze", 1.0f);
    set ("hold", 1.0f);
    const auto overflowsBefore = processor.analyzerOverflowCount.load();
    play (1.0, 0.5f, false);
    ASSERT_GT (processor.analyzerOverflowCount.load(), overflowsBefore);

    tick();
    EXPECT_EQ (editor->getTimerInterval(), 40);
    EXPECT_EQ (levelAtTone(), -120.0f);
    EXPECT_EQ (peakAtTone(), -120.0f);
}

} // namespace test
} // namespace tallowmere
