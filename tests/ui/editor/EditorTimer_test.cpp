/*
 * Checks what one timer tick of the editor shows from the processor's state: slot rows during and
 * after a load, which status message wins and when it expires or hides, and controls that follow
 * parameters without sending anything to the host. It also covers band and section keys, the
 * waveform after a reload of the same path, and controls the user is still editing. Loads are
 * published under the processor's slot lock, so the tests hold that lock to keep a load running
 * while they tick. The last test checks that the timer slows from 40 ms to 500 ms while the host's
 * X window is unmapped and speeds up again when it is mapped.
 */
#include "support/EditorFixture.h"
#include "support/MessageLoop.h"
#include "support/ProcessorAccess.h"
#include "support/XWindows.h"

#include <gtest/gtest.h>

namespace tallowmere
{
namespace
{

using test::HostRecorder;

using EditorTimerTest = test::EditorFixture;

//==============================================================================
TEST_F (EditorTimerTest, SlotRowsShowTheLoadAndItsEnd)
{
    const auto kick = writeSine ("Kick.wav", 0.5);

    {
        // Holding the slot lock keeps the job from publishing, so the tick sees the load running.
        const juce::ScopedLock hold (ReferenceProcessorTestAccess::slotLock (processor));
        // The load starts but cannot finish while the lock is held, so the tick below sees slot 1
        // as loading.
        processor.loadReference (1, kick, false);
        tick();

        auto& key = editor->slotRows[1].slotButton;
        // Slot index 1 is shown as REF 2, and " ..." is added to the caption while loading.
        EXPECT_EQ (key.getButtonText(), "REF 2 ...");
        EXPECT_EQ (editor->slotNameLabels[1].getText(), "Ref 2 / Kick");
        EXPECT_FALSE (key.getProperties()["approvedSprite"]) << "no key artwork names a loading caption";
        // Keep copy stays disabled until there is a loaded file to copy, but Remove can already
        // cancel the slot.
        EXPECT_FALSE (editor->slotRows[1].slotKeepButton.isEnabled());
        EXPECT_TRUE (editor->slotRows[1].slotRemoveButton.isEnabled());
    }

    // Leaving the block released the lock, so the load can now publish.
    ASSERT_TRUE (test::waitUntilLoaded (processor, 1));
    tick();

    auto& row = editor->slotRows[1];
    EXPECT_EQ (row.slotButton.getButtonText(), "REF 2");
    EXPECT_TRUE (row.slotButton.getProperties()["approvedSprite"]);
    EXPECT_EQ (row.slotButton.getTooltip(), kick.getFullPathName());
    EXPECT_EQ (row.slotLoadButton.getButtonText(), "Load");
    EXPECT_EQ (row.slotKeepButton.getButtonText(), "Keep copy");
    EXPECT_EQ (row.slotRemoveButton.getButtonText(), "Remove");
    EXPECT_TRUE (row.slotKeepButton.isEnabled());
    EXPECT_EQ (editor->slotNameLabels[0].getText(), "Ref 1 / No reference loaded");
    EXPECT_FALSE (editor->slotRows[0].slotRemoveButton.isEnabled());
    // Slot 0 is lit because the slot parameter still selects it, not slot 1, which was loaded.
    EXPECT_TRUE (editor->slotRows[0].slotButton.getToggleState());
    EXPECT_FALSE (row.slotButton.getToggleState());
}

TEST_F (EditorTimerTest, FailedLoadOffersRelinkAndOwnsTheStatusLine)
{
    processor.loadReference (0, folder.getFile ("Gone.wav"), false);
    ASSERT_TRUE (test::waitUntilLoaded (processor, 0));
    // Listening to B and a pending status are both set, so the check below shows that the selected
    // slot's failure outranks them.
    set ("ab", 1.0f);
    editor->showStatus ("Preset loaded.");
    tick();

    auto& row = editor->slotRows[0];
    EXPECT_EQ (row.slotLoadButton.getButtonText(), "Relink");
    EXPECT_EQ (row.slotButton.getTooltip(), "Missing file. Click Relink.");
    EXPECT_FALSE (row.slotKeepButton.isEnabled());
    EXPECT_EQ (editor->statusLabel.getText(), "Missing file. Click Relink.");
    EXPECT_TRUE (editor->statusLabel.isVisible());
}

TEST_F (EditorTimerTest, StatusLinePrecedenceAndVisibility)
{
    struct Case
    {
        bool listenToB;
        const char* pending;
        int height;
        bool simple;
        const char* expectedText;   // nullptr: hidden
    };

    // From the cases: listening to B with no reference outranks a pending status, an empty status
    // hides the line, a window height under 480 hides it, and simple view hides it even when a
    // message exists.
    const Case cases[] {
        { true,  "Preset loaded.", 820, false, "Load a reference to hear B." },
        { false, "Preset loaded.", 820, false, "Preset loaded." },
        { false, "",               820, false, nullptr },
        { true,  "",               820, false, "Load a reference to hear B." },
        { false, "Preset loaded.", 479, false, nullptr },
        { false, "Preset loaded.", 480, false, "Preset loaded." },
        { true,  "Preset loaded.", 820, true,  nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.listenToB ? "B, " : "A, ") + c.pending + ", " + juce::String (c.height)
                      + (c.simple ? ", simple" : ""));

        processor.simpleView = c.simple;
        editor->setSize (1600, c.height);
        set ("ab", c.listenToB ? 1.0f : 0.0f);
        // The status is cleared on each pass so a message from an earlier case cannot decide this
        // one.
        editor->statusText.clear();

        if (juce::String (c.pending).isNotEmpty())
            editor->showStatus (c.pending);

        tick();

        if (c.expectedText == nullptr)
        {
            EXPECT_FALSE (editor->statusLabel.isVisible());
        }
        else
        {
            EXPECT_TRUE (editor->statusLabel.isVisible());
            EXPECT_EQ (editor->statusLabel.getText(), c.expectedText);
        }
    }
}

TEST_F (EditorTimerTest, MatchOutcomeBecomesATimedStatus)
{
    processor.setMixGainDb (0, -2.0f);
    processor.setReferenceGainDb (0, -4.5f);

    const std::pair<MatchStatus, const char*> cases[] {
        { matched, "Matched for listening: Mix -2.0 dB / Ref -4.5 dB" },
        { limitedByHeadroom, "Reference headroom limit: Ref -4.5 dB. Enable Safe comparison and Match for equal loudness." },
        { notEnoughAudio, "Play both sources for 3 seconds, then Match. Silent audio cannot be matched." },
    };

    for (const auto& [status, text] : cases)
    {
        SCOPED_TRACE (text);
        editor->statusText.clear();
        // The tick turns the processor's match outcome into a status and sets it back to noResult,
        // so the same outcome is not shown twice.
        processor.matchStatus = status;
        tick();

        EXPECT_EQ (editor->statusText, text);
        EXPECT_EQ (editor->statusLabel.getText(), text);
        EXPECT_TRUE (editor->statusLabel.isVisible());
        EXPECT_EQ (processor.matchStatus.load(), noResult);

        // The expiry is in seconds on the high-resolution millisecond counter; a status lasts
        // about 6 seconds, and the 1 second tolerance allows for slow test runs.
        const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
        EXPECT_NEAR (editor->statusExpiry - now, 6.0, 1.0);
    }

    // Once the message has lived its time the line goes and the readouts take its place.
    editor->statusExpiry = juce::Time::getMillisecondCounterHiRes() * 0.001 - 0.001;
    tick();
    EXPECT_TRUE (editor->statusText.isEmpty());
    // An expiry of 0 means no timed message is pending.
    EXPECT_EQ (editor->statusExpiry, 0.0);
    EXPECT_FALSE (editor->statusLabel.isVisible());

    processor.matchStatus = noResult;
    // noResult adds no message, so the line stays empty.
    tick();
    EXPECT_TRUE (editor->statusText.isEmpty());
}

TEST_F (EditorTimerTest, LoadingMessageLivesWhileTheSelectedSlotLoads)
{
    const auto kick = writeSine ("Kick.wav", 0.5);

    {
        const juce::ScopedLock hold (ReferenceProcessorTestAccess::slotLock (processor));
        processor.loadReference (0, kick, false);
        editor->showStatus ("Loading Kick.wav");
        // Two ticks show the loading message is not dropped while the selected slot is still
        // loading.
        tick();
        tick();
        EXPECT_EQ (editor->statusText, "Loading Kick.wav");
        EXPECT_EQ (editor->statusLabel.getText(), "Loading Kick.wav");
        EXPECT_TRUE (editor->statusLabel.isVisible());
    }

    ASSERT_TRUE (test::waitUntilLoaded (processor, 0));
    tick();
    // Once the load has published, the loading message ends without waiting for its expiry.
    EXPECT_TRUE (editor->statusText.isEmpty());
    EXPECT_FALSE (editor->statusLabel.isVisible());
}

TEST_F (EditorTimerTest, LoadingMessageEndsWithTheLoad)
{
    editor->showStatus ("Loading Kick.wav...");
    const auto expiry = editor->statusExpiry;
    tick();
    // Slot 0 is not loading, so the loading message is cleared on the first tick. The expiry is
    // left as it was.
    EXPECT_TRUE (editor->statusText.isEmpty()) << "the selected slot is not loading";
    EXPECT_EQ (editor->statusExpiry, expiry);

    editor->showStatus ("Loaded elsewhere");
    tick();
    // A message not about loading survives the tick, so only loading messages end with the load.
    EXPECT_EQ (editor->statusText, "Loaded elsewhere");
}

TEST_F (EditorTimerTest, ControlsFollowTheProcessorWithoutRunningActions)
{
    set ("monitor", 1.0f);
    set ("slope", 0.0f);
    set ("freeze", 1.0f);
    set ("view", 1.0f);
    set ("band", 2.0f);
    set ("filter", 1.0f);
    set ("low", 250.0f);
    set ("high", 1234.5f);
    processor.safeComparison = true;
    processor.resetOnSeek = false;
    processor.setReferenceGainDb (0, -7.5f);

    HostRecorder host;
    processor.addListener (&host);
    // The listener sees only this one tick, so any gesture, parameter or state notification it
    // counts came from the editor syncing its controls.
    tick();
    processor.removeListener (&host);

    EXPECT_EQ (host.gestures, 0);
    EXPECT_EQ (host.parameterChanges, 0);
    EXPECT_EQ (host.stateChanges, 0);
    EXPECT_EQ (processor.getReferenceGainDb (0), -7.5f);

    // Combo ids are one-based: monitor value 1 selects id 2, which is the mono key.
    EXPECT_EQ (editor->monitorBox.getSelectedId(), 2);
    EXPECT_FALSE (editor->stereoButton.getToggleState());
    EXPECT_TRUE (editor->monoButton.getToggleState());
    EXPECT_FALSE (editor->sidesButton.getToggleState());
    EXPECT_EQ (editor->slopeBox.getSelectedId(), 1);
    EXPECT_TRUE (editor->freezeButton.getToggleState());
    EXPECT_FALSE (editor->holdButton.getToggleState());
    EXPECT_FALSE (editor->graphButtons[0].getToggleState());
    EXPECT_TRUE (editor->graphButtons[1].getToggleState());
    EXPECT_TRUE (editor->safeComparisonButton.getToggleState());
    EXPECT_TRUE (editor->safeCompareButton.getToggleState());
    EXPECT_FALSE (editor->resetOnSeekToggle.getToggleState());
    EXPECT_EQ (editor->referenceGainSlider.getValue(), -7.5);
    EXPECT_EQ (editor->bandLowLabel.getText(), formatFrequency (250.0f));
    // 1234.5 Hz is shown in kilohertz with two decimals.
    EXPECT_EQ (editor->bandHighLabel.getText(), "1.23k");
    EXPECT_EQ (editor->meterSourceBox.getSelectedId(), 1);
    EXPECT_TRUE (editor->mixButton.getToggleState());
    EXPECT_FALSE (editor->referenceButton.getToggleState());
}

TEST_F (EditorTimerTest, BandKeysShowTheSoloedBand)
{
    struct Case { float band, filter; int lit; };   // lit: index of the only lit key, -1 none
    // Filter 1 lights the key of the band value for bands 0 to 5, and band 6 then lights none.
    // Filter 0 lights key 6 whatever the band, so { 3, 0 } lights 6.
    const Case cases[] { { 2, 1, 2 }, { 0, 1, 0 }, { 5, 1, 5 }, { 6, 1, -1 }, { 6, 0, 6 }, { 3, 0, 6 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.band) + " " + juce::String (c.filter));
        set ("band", c.band);
        set ("filter", c.filter);
        tick();

        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (editor->bandButtons[(size_t) i].getToggleState(), i == c.lit) << "key " << i;
    }
}

TEST_F (EditorTimerTest, SectionKeysShowTheSelectedSlotsSections)
{
    loadAndWait (0, writeSine ("Song.wav", 8.0));
    processor.setSection (0, 1, 1.5, 3.25, "Verse");
    processor.selectSection (0, 1);
    tick();

    // Key 0 is the full track and keys 1 to 5 are sections 0 to 4, so section 1, Verse, is key 2.
    EXPECT_EQ (editor->sectionButtons[0].getButtonText(), "Full track");
    EXPECT_EQ (editor->sectionButtons[0].getTooltip(), "Use the full reference");
    EXPECT_EQ (editor->sectionButtons[1].getButtonText(), "Intro");
    // Tooltips give the section's times in seconds with two decimals; an unset Intro shows 0.00 -
    // 0.00.
    EXPECT_EQ (editor->sectionButtons[1].getTooltip(), "0.00 - 0.00 seconds");
    EXPECT_EQ (editor->sectionButtons[2].getButtonText(), "Verse");
    EXPECT_EQ (editor->sectionButtons[2].getTooltip(), "1.50 - 3.25 seconds");
    EXPECT_EQ (editor->sectionButtons[5].getButtonText(), "Ending");

    for (size_t i = 0; i < editor->sectionButtons.size(); ++i)
        EXPECT_EQ (editor->sectionButtons[i].getToggleState(), i == 2) << "key " << i;

    // With no section selected, the Full track key lights, and the waveform view receives section
    // -1 together with the loop flag.
    processor.selectSection (0, -1);
    processor.setLoop (0, true);
    tick();
    EXPECT_TRUE (editor->sectionButtons[0].getToggleState());
    EXPECT_TRUE (editor->loopButton.getToggleState());
    EXPECT_EQ (editor->referenceWaveform.shownSlot.sectionIndex, -1);
    EXPECT_TRUE (editor->referenceWaveform.shownSlot.loop);
}

TEST_F (EditorTimerTest, ReloadOfTheSamePathHandsTheWaveformOver)
{
    const auto file = writeSine ("Song.wav", 1.0);
    loadAndWait (0, file);
    tick();
    EXPECT_NEAR (editor->referenceWaveform.shownSlot.lengthSeconds, 1.0, 1.0e-6);
    const auto before = editor->referenceWaveform.shownSlot.waveform;
    ASSERT_FALSE (before.empty());

    // Same path, both loads ended between two ticks: only the length and the points differ.
    ASSERT_TRUE (test::writeAudioFile (file, 48000.0, 2, 96000, [] (int, juce::int64 i) { return i < 48000 ? 0.9f : 0.1f; }));
    processor.loadReference (0, file, true);
    ASSERT_TRUE (test::waitUntilLoaded (processor, 0));
    tick();

    const auto& shown = editor->referenceWaveform.shownSlot;
    EXPECT_NEAR (shown.lengthSeconds, 2.0, 1.0e-6);
    // The shown waveform must equal the processor's new one and differ from the old, so the tick
    // compares more than the path before handing the slot over.
    EXPECT_EQ (shown.waveform, processor.getSlotInfo (0).waveform);
    EXPECT_NE (shown.waveform, before);
}

TEST_F (EditorTimerTest, TypedBandEdgeSurvivesTicks)
{
    editor->bandLowLabel.showEditor();
    auto* typing = editor->bandLowLabel.getCurrentTextEditor();
    ASSERT_NE (typing, nullptr);
    // Setting the text without notification keeps 12 in the open editor only, without committing
    // it.
    typing->setText ("12", false);

    set ("low", 300.0f);
    tick();
    ASSERT_NE (editor->bandLowLabel.getCurrentTextEditor(), nullptr);
    // While the label's editor is open, the tick leaves the typed text alone, but the other edge
    // label still updates.
    EXPECT_EQ (editor->bandLowLabel.getCurrentTextEditor()->getText(), "12");
    EXPECT_EQ (editor->bandHighLabel.getText(), formatFrequency (20000.0f));

    // True discards the typed text, so the next tick shows the parameter's 300 Hz.
    editor->bandLowLabel.hideEditor (true);
    tick();
    EXPECT_EQ (editor->bandLowLabel.getText(), formatFrequency (300.0f));
}

TEST_F (EditorTimerTest, HeldGainSliderIsNotOverwritten)
{
    // The editor needs its own peer for the mouse events below; the guard removes it from the
    // desktop even if an assertion ends the test early.
    editor->addToDesktop (0);
    const juce::ScopeGuard removeWindow { [this] { editor->removeFromDesktop(); } };
    editor->setVisible (true);
    // The settings page holds the reference gain slider, which must be showing to receive the
    // press.
    editor->openSettings (1);

    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    auto& slider = editor->referenceGainSlider;
    ASSERT_TRUE (slider.isShowing());

    // Peer mouse events take positions in the editor's coordinates, so the slider's centre is
    // converted first.
    const auto at = editor->getLocalPoint (&slider, slider.getLocalBounds().getCentre()).toFloat();
    const auto press = [&] (juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };

    press (juce::ModifierKeys::leftButtonModifier);
    ASSERT_TRUE (slider.isMouseButtonDown (true));
    const auto held = slider.getValue();

    processor.setReferenceGainDb (0, 12.0f);
    tick();
    // While the slider is held, the tick must not overwrite the value under the user's mouse.
    EXPECT_EQ (slider.getValue(), held);

    // An event with no buttons down releases the slider, after which the next tick takes the
    // processor's value.
    press (juce::ModifierKeys());
    tick();
    EXPECT_DOUBLE_EQ (slider.getValue(), 12.0);
}

TEST_F (EditorTimerTest, SimpleViewChangedElsewhereRunsTheLayout)
{
    processor.simpleView = true;
    // The flag is changed on the processor, so only the tick can bring the button and layout into
    // line with it.
    tick();
    EXPECT_TRUE (editor->simpleButton.getToggleState());
    EXPECT_EQ (editor->simpleButton.getButtonText(), "Detailed");
    EXPECT_FALSE (editor->loadButton.isVisible());
}

//==============================================================================
TEST_F (EditorTimerTest, PausesWithinFiveTicksOfTheHostUnmappingItsWindowAndResumesWhenMapped)
{
    juce::Component hostWindow;
    hostWindow.setBounds (40, 40, editor->getWidth(), editor->getHeight());
    hostWindow.addToDesktop (0);
    hostWindow.setVisible (true);
    // The editor becomes a child of the host window's native handle, the way a host embeds a
    // plug-in window.
    editor->addToDesktop (0, hostWindow.getPeer()->getNativeHandle());
    editor->setVisible (true);
    // 25 Hz gives the 40 ms interval checked below.
    editor->startTimerHz (25);
    test::pumpMessages();

    for (int i = 0; i < 10; ++i)
        tick();

    EXPECT_EQ (editor->getTimerInterval(), 40) << "shown: the timer runs at its rate";

    test::setMappedThroughX (hostWindow, false);
    auto ticks = 0;

    // The loop is capped at 10 ticks so a timer that never slows ends the test instead of hanging
    // it.
    while (editor->getTimerInterval() == 40 && ticks < 10)
    {
        tick();
        ++ticks;
    }

    EXPECT_LE (ticks, 5);
    EXPECT_EQ (editor->getTimerInterval(), 500) << "hidden: the timer only watches for the window's return";

    test::setMappedThroughX (hostWindow, true);
    // One tick at the slow rate is enough to see the window mapped again and restore 40 ms.
    tick();
    EXPECT_EQ (editor->getTimerInterval(), 40);

    // The timer stops and the editor leaves the desktop before its parent window does.
    editor->stopTimer();
    editor->removeFromDesktop();
    hostWindow.removeFromDesktop();
    test::pumpMessages();
}

} // namespace
} // namespace tallowmere
