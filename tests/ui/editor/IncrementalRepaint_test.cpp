/*
 * Checks that the editor's partial repaints keep a window's kept image identical to a fresh full
 * paint. The fixture puts the editor in a window whose peer records the areas it is asked to
 * repaint. paintRequestedAreas paints only those areas into the kept screen image, and
 * screenShowsAFullRepaint compares that image pixel by pixel with fullRepaint. play feeds sine or
 * silence through the processor and moves the scripted transport. Each test repeats a state
 * change, a tick, a paint of the requested areas and a comparison.
 */
#include "support/EditorFixture.h"
#include "support/RoutingPeer.h"
#include "support/ScriptedPlayHead.h"

#include <gtest/gtest.h>

#include <functional>

namespace tallowmere
{
namespace
{

//==============================================================================
/** An editor in a window whose peer keeps the areas asked to be repainted. The test paints
    only those areas into a kept image, as the window does on screen, and compares that
    image with a full repaint.
*/
struct IncrementalRepaintTest : test::EditorFixture
{
    test::RoutingWindow window;
    test::RoutingPeer* peer = nullptr;
    test::ScriptedPlayHead playHead;
    juce::MidiBuffer midi;
    juce::Image screen;
    // Counts the samples written so far. The tone is indexed by it, so the sine runs on without a
    // jump from one block, and from one call of play, to the next.
    juce::int64 frame = 0;

    static constexpr double fs = 48000.0;

    void SetUp() override
    {
        test::EditorFixture::SetUp();
        processor.setPlayHead (&playHead);
        processor.setNonRealtime (true);   // the meter feed waits instead of dropping blocks
        // The processor is prepared before any block reaches it, and 512 matches the block size
        // that play uses.
        processor.prepareToPlay (fs, 512);

        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        // Adding the window to the desktop creates its peer; without one, getPeer returns null and
        // the assertion below stops the test.
        window.addToDesktop (0);
        window.setVisible (true);
        peer = dynamic_cast<test::RoutingPeer*> (window.getPeer());
        ASSERT_NE (peer, nullptr);

        // One tick settles the editor's first state. The screen then starts as a full repaint, and
        // the requests made so far are dropped because they are already painted.
        tick();
        screen = fullRepaint();
        peer->repainted.clear();
    }

    void TearDown() override
    {
        // The window is a member and outlives TearDown, so it leaves the desktop and lets go of
        // the editor before the fixture's own teardown runs.
        window.removeFromDesktop();
        window.removeChildComponent (editor.get());
        processor.releaseResources();
        test::EditorFixture::TearDown();
    }

    juce::Image fullRepaint()
    {
        // A cleared ARGB image the size of the window, painted whole; every check compares against
        // it.
        juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
        juce::Graphics g (image);
        window.paintEntireComponent (g, true);
        return image;
    }

    /** What the window does with the areas it was asked to repaint. */
    void paintRequestedAreas()
    {
        if (! peer->repainted.isEmpty())
        {
            // The renderer clips to the recorded rectangles, so pixels outside them keep what the
            // kept image already held, as a window's unexposed areas do. Any area the editor
            // failed to request therefore stays stale and shows up in the comparison.
            juce::LowLevelGraphicsSoftwareRenderer renderer (screen, {}, peer->repainted);
            juce::Graphics g (renderer);
            window.paintEntireComponent (g, true);
        }

        peer->repainted.clear();
    }

    ::testing::AssertionResult screenShowsAFullRepaint()
    {
        const auto full = fullRepaint();
        const juce::Image::BitmapData shown (screen, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData expected (full, juce::Image::BitmapData::readOnly);
        juce::Rectangle<int> stale;

        // Each differing pixel widens stale to the bounding box of all the differences. For
        // example, pixels at (3, 4) and (10, 2) give a box at (3, 2) that is 8 wide and 3 high,
        // and the failure message reports that box.
        for (int y = 0; y < full.getHeight(); ++y)
            for (int x = 0; x < full.getWidth(); ++x)
                if (shown.getPixelColour (x, y) != expected.getPixelColour (x, y))
                    stale = stale.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : stale.getUnion ({ x, y, 1, 1 });

        if (stale.isEmpty())
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "stale pixels within " << stale.toString();
    }

    /** Blocks of the half-scale sine (or silence) through the processor, the transport as given. */
    void play (double seconds, bool playing, float amplitude = 0.5f)
    {
        constexpr int blockSize = 512;
        // tone (ch, n) gives the sample for channel ch at frame n. An amplitude of 0.5 is half
        // scale, and 0 plays silence.
        const auto tone = test::sine (1000.0, fs, amplitude);
        juce::AudioBuffer<float> buffer (2, blockSize);
        playHead.playing = playing;

        // The block count is rounded. 0.6 seconds at 48 kHz is 28800 samples, or 56.25 blocks, so
        // 56 blocks run; 0.04 seconds is 3.75 blocks, so 4 run.
        for (int b = 0; b < juce::roundToInt (seconds * fs / blockSize); ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, tone (ch, frame + i));

            processor.processBlock (buffer, midi);
            frame += blockSize;

            // The scripted position moves only while playing, so a stopped transport keeps its
            // play position still.
            if (playing)
                playHead.timeSeconds += blockSize / fs;
        }

        // Waits, up to the hang guard, until the meter engine has taken every block, so the tick
        // that follows sees all of them.
        ASSERT_TRUE (processor.meterEngine.waitUntilProcessed (test::hangGuardMs));
    }

    static double now() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }
};

//==============================================================================
TEST_F (IncrementalRepaintTest, EveryKindOfTickLeavesWhatAFullRepaintShows)
{
    const auto song = writeSine ("Song.wav", 8.0);

    // The steps share state and run in order. The status can expire only after it has appeared, A
    // returns only after B was chosen, and the reference is removed only after it was loaded. The
    // switch to real time in the sixth step holds for every later step. Each step is judged only
    // by the areas it caused to be repainted.
    const std::pair<const char*, std::function<void()>> steps[] {
        { "a load finishing", [&] { loadAndWait (0, song); } },
        { "keys toggled by the host", [&] { set ("ab", 1.0f); set ("monitor", 1.0f); set ("band", 2.0f); set ("filter", 1.0f); } },
        { "a status appearing", [&] { processor.matchStatus = matched; } },
        { "the status expiring", [&] { editor->statusExpiry = now() - 0.001; } },
        { "meters, spectrum and play position moving", [&] { play (0.6, true); } },
        { "the spectrum alone (stopped, in real time)", [&] { processor.setNonRealtime (false); play (0.3, false, 0.1f); } },
        { "the play position alone", [&] { processor.referencePositionSeconds = 5.3; } },
        { "a section selected", [&] { processor.setSection (0, 1, 1.0, 4.0, "Verse"); processor.selectSection (0, 1); } },
        { "the gains changed elsewhere", [&] { processor.setReferenceGainDb (0, -4.5f); processor.setMixGainDb (0, -2.0f); } },
        { "the spectrum's floor and peak hold automated", [&] { set ("floor", -90.0f); set ("hold", 1.0f); } },
        { "back to A, the readouts returning", [&] { set ("ab", 0.0f); } },
        { "the reference removed", [&] { processor.clearReference (0); } },
    };

    for (const auto& [name, step] : steps)
    {
        SCOPED_TRACE (name);
        step();
        tick();
        paintRequestedAreas();
        EXPECT_TRUE (screenShowsAFullRepaint());
    }
}

TEST_F (IncrementalRepaintTest, AtRestATickRepaintsNothing)
{
    loadAndWait (0, writeSine ("Song.wav", 8.0));
    set ("ab", 1.0f);
    play (1.0, true);

    // Stopped, a host goes on sending silence in real time; the traces fall to the floor and
    // settle. Each tick takes what the analyzer queue holds.
    processor.setNonRealtime (false);
    // Forty rounds of 0.3 seconds, twelve seconds of silence in all, each with its tick and paint,
    // let the traces reach the floor before the quiet ticks are checked.
    for (int i = 0; i < 40; ++i)
    {
        play (0.3, false, 0.0f);
        tick();
        paintRequestedAreas();
    }

    // Once the traces have settled, three more ticks of silence must request no repaint at all.
    for (int i = 0; i < 3; ++i)
    {
        play (0.3, false, 0.0f);
        tick();
        EXPECT_TRUE (peer->repainted.isEmpty()) << "tick " << i << " repainted " << peer->repainted.getBounds().toString();
        paintRequestedAreas();
    }

    EXPECT_TRUE (screenShowsAFullRepaint());

    // The pointer over the still spectrum: the next tick repaints the cross and readout where
    // they were and where they are, not the traces around them.
    auto& spectrum = editor->spectrumView;
    // Sends a synthetic move to the spectrum view at p, with the view as both the event and the
    // origin component.
    const auto hover = [&] (juce::Point<float> p)
    {
        spectrum.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f,
                                              0.0f, 0.0f, &spectrum, &spectrum, juce::Time(), p, juce::Time(), 1, false));
    };

    const std::pair<const char*, std::function<void()>> pointerSteps[] {
        { "the pointer entering", [&] { hover ({ 300.0f, 150.0f }); } },
        { "the pointer moving", [&] { hover ({ 520.5f, 210.25f }); } },
        { "the pointer moving near the plot's right edge", [&] { hover ({ (float) spectrum.getWidth() - 45.0f, 80.0f }); } },
        { "the pointer leaving", [&] { spectrum.mouseExit ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                            &spectrum, &spectrum, juce::Time(), {}, juce::Time(), 1, false }); } },
    };

    const auto spectrumArea = (float) (spectrum.getWidth() * spectrum.getHeight());

    for (const auto& [name, step] : pointerSteps)
    {
        SCOPED_TRACE (name);
        step();
        // A pointer move alone requests nothing; the cross and the readout are repainted only on
        // the next tick.
        EXPECT_TRUE (peer->repainted.isEmpty()) << "the pointer alone repaints nothing before the tick";
        play (0.04, false, 0.0f);
        tick();
        ASSERT_FALSE (peer->repainted.isEmpty());
        auto repaintedArea = 0.0f;

        // Each rectangle counts only where it crosses the spectrum's horizontal span, and the
        // total must stay under a tenth of the spectrum's area.
        for (const auto& r : peer->repainted)
            repaintedArea += (float) r.getIntersection (spectrum.getBoundsInParent()).getWidth() * (float) r.getHeight();

        EXPECT_LT (repaintedArea, 0.1f * spectrumArea);
        paintRequestedAreas();
        EXPECT_TRUE (screenShowsAFullRepaint());
    }
}

TEST_F (IncrementalRepaintTest, HiddenWindowPollsNothingAndCatchesUpBeforeItsFirstPaint)
{
    // 25 Hz is a 40 ms interval, the value the timer returns to once the window is shown again.
    editor->startTimerHz (25);
    window.setVisible (false);
    tick();
    EXPECT_EQ (editor->getTimerInterval(), 500) << "the timer only watches for the window's return";

    set ("ab", 1.0f);
    processor.matchStatus = matched;
    tick();
    // Host parameter changes made while the window is hidden are not read, and the pending match
    // status is left unconsumed.
    EXPECT_FALSE (editor->referenceButton.getToggleState());
    EXPECT_EQ (processor.matchStatus.load(), matched) << "nothing is polled while hidden";
    EXPECT_TRUE (peer->repainted.isEmpty());

    // Shown again, the window is exposed and painted before the timer runs.
    window.setVisible (true);
    // Showing the window requests its paint, and that paint brings the keys and the status text up
    // to date before any tick. The kept image is then reset to a full repaint, because the hidden
    // window's image no longer matches anything shown.
    paintRequestedAreas();
    screen = fullRepaint();
    EXPECT_TRUE (editor->referenceButton.getToggleState());
    EXPECT_TRUE (editor->statusText.startsWith ("Matched for listening"));
    EXPECT_EQ (editor->getTimerInterval(), 40);

    peer->repainted.clear();
    tick();
    paintRequestedAreas();
    EXPECT_TRUE (screenShowsAFullRepaint());

    // The editor's own visibility, as a host that hides the plug-in's view itself.
    editor->setVisible (false);
    EXPECT_EQ (editor->getTimerInterval(), 500);
    set ("ab", 0.0f);
    editor->setVisible (true);
    EXPECT_EQ (editor->getTimerInterval(), 40);
    EXPECT_TRUE (editor->mixButton.getToggleState());
}

} // namespace
} // namespace tallowmere
