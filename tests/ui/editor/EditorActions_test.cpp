/*
 * Drives the plug-in editor the way a user would: clicking keys, dropping files, typing into
 * labels and answering file dialogs. After each action it checks the processor's parameters, the
 * slot records and the editor's status text. SetUp puts a failing "which" at the front of PATH
 * before the fixture is built, so the framework uses its own FileChooserDialogBox; answerChooser
 * then fills that dialog in and closes it through the modal component manager. Most tests walk a
 * table of cases, reset what each case depends on at the top of the loop, and label failures with
 * SCOPED_TRACE.
 */
#include "support/EditorFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tallowmere
{
namespace
{

using test::HostRecorder;
using test::pumpMessages;

/** These tests answer the framework's own file dialog, so the desktop's choosers must not be
    found: the framework looks for them with "which", and this one finds nothing.
*/
void hideNativeChoosers()
{
    // The static initialiser makes the PATH change happen once per process, however many tests
    // call this; the bool is kept only to make the lambda run.
    [[maybe_unused]] static const bool hidden = []
    {
        // The folder is static so that it outlives the lambda; a TempFolder deletes its folder on
        // destruction, which would remove the script while PATH still names its folder.
        static const test::TempFolder tools;
        const auto which = tools.getFile ("which");
        which.replaceWithText ("#!/bin/sh\nexit 1\n", false, false, "\n");
        which.setExecutePermission (true);
        // Prepending puts the fake which ahead of any real one, and keeping the old PATH after it
        // leaves every other tool reachable.
        const auto path = tools.get().getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {});
        return setenv ("PATH", path.toRawUTF8(), 1) == 0;
    }();
}

// Searches depth first: a child is tested, then its own subtree, before the next sibling. It
// returns the first match in that order, or nullptr when no descendant has the type.
template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;

        if (auto* found = findChild<Type> (*child))
            return found;
    }

    return nullptr;
}

// Looks only at the modal component at index 0, and gives nullptr both when nothing is modal and
// when that component is of another type.
template <typename Type>
Type* modalWindow()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    return modal.getNumModalComponents() > 0 ? dynamic_cast<Type*> (modal.getModalComponent (0)) : nullptr;
}

struct EditorActionsTest : test::EditorFixture
{
    void SetUp() override
    {
        // PATH is changed before the fixture's SetUp, so everything the fixture creates already
        // sees the fake which.
        hideNativeChoosers();
        EditorFixture::SetUp();
    }

    void typeInto (juce::Label& label, const juce::String& text)
    {
        label.showEditor();
        // A failed ASSERT here leaves only this helper, not the test that called it.
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->setText (text, false);
        // hideEditor(false) keeps the typed text rather than discarding it, so the label commits
        // it as it does after a real edit.
        label.hideEditor (false);
    }

    /** Answers the open file dialog with a file (or cancels it with an empty File). */
    void answerChooser (const juce::File& choice)
    {
        auto* dialog = modalWindow<juce::FileChooserDialogBox>();
        ASSERT_NE (dialog, nullptr);

        // An empty File means cancel: the browser is left untouched and the dialog exits with 0.
        if (choice != juce::File())
        {
            auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
            ASSERT_NE (browser, nullptr);
            // Rooting the browser at the file's folder and then naming the file makes the file the
            // dialog's result when it exits with 1.
            browser->setRoot (choice.getParentDirectory());
            browser->setFileName (choice.getFileName());
        }

        dialog->exitModalState (choice != juce::File() ? 1 : 0);
        // Pumping delivers the dialog's result to the editor before the caller reads the
        // processor.
        pumpMessages();
    }
};

//==============================================================================
TEST_F (EditorActionsTest, DroppedFilesFillSlotsFromTheirZone)
{
    const juce::StringArray files { writeSine ("a.wav", 0.1).getFullPathName(), writeSine ("b.wav", 0.1).getFullPathName(),
                                    writeSine ("c.wav", 0.1).getFullPathName(), writeSine ("d.wav", 0.1).getFullPathName(),
                                    writeSine ("e.wav", 0.1).getFullPathName() };

    // fileInSlot[s] is the index into files expected in slot s, or -1 when slot s must stay empty.
    struct Case { int x, y, count; std::array<int, 3> fileInSlot; };   // -1: slot left empty
    // Within y 42 to 90, x picks the first slot (left 0, middle 1, right 2) and later files wrap
    // round the three slots. At y 41 or 91 the drop starts from the selected slot, 1, whatever x
    // is. Files past the third are ignored. In the first case, files 0, 1 and 2 go to slots 1, 2
    // and 0, so fileInSlot reads {2, 0, 1}.
    const Case cases[] {
        { 800, 60, 5, { 2, 0, 1 } },      // middle zone: slots 1, 2, 0; the last two files ignored
        { 0, 42, 1, { 0, -1, -1 } },
        { 1600, 90, 1, { -1, -1, 0 } },
        { 1599, 50, 2, { 1, -1, 0 } },
        { -20, 60, 1, { 0, -1, -1 } },
        { 800, 91, 2, { -1, 0, 1 } },     // below the band: from the current slot, 1
        { 800, 41, 1, { -1, 0, -1 } },
    };

    // The x positions in the cases assume this 1600-pixel width, with 1599 and 1600 at the right
    // edge.
    editor->setSize (1600, 820);
    // Selecting slot 1 gives the drops outside the band a start slot other than 0, and the check
    // after each drop shows that dropping never changes the selection.
    set ("slot", 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));

        // Each case starts from three empty slots with a 4 s offset. Afterwards, an offset of 0
        // marks a slot that took a new file, and 4 marks a slot that was left alone.
        for (int slot = 0; slot < 3; ++slot)
        {
            processor.clearReference (slot);
            processor.setOffset (slot, 4.0);
        }

        juce::StringArray dropped;

        for (int i = 0; i < c.count; ++i)
            dropped.add (files[i]);

        editor->filesDropped (dropped, c.x, c.y);

        for (int slot = 0; slot < 3; ++slot)
        {
            const auto info = processor.getSlotInfo (slot);
            const auto expected = c.fileInSlot[(size_t) slot];
            EXPECT_EQ (info.path, expected < 0 ? juce::String() : files[expected]) << "slot " << slot;
            EXPECT_EQ (info.offsetSeconds, expected < 0 ? 4.0 : 0.0) << "a new file resets its slot";
        }

        EXPECT_EQ (value ("slot"), 1.0f);
    }

    // Waits until each slot's load has ended, so no load started by the last drop is still running
    // when the test ends.
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE (test::waitUntilLoaded (processor, slot));
}

TEST_F (EditorActionsTest, ChosenFileLoadsAndRelinkKeepsTheSlotsSettings)
{
    // The upper-case name lets the status check show that the file name appears exactly as
    // written.
    const auto song = writeSine ("SONG.WAV", 0.5);

    // Slot 1 lost its file: its key offers Relink, and relinking keeps what was set up.
    processor.loadReference (1, folder.getFile ("Lost.wav"), false);
    // Lost.wav was never written, so this load ends without a file; a slot in that state offers
    // Relink on its key.
    ASSERT_TRUE (test::waitUntilLoaded (processor, 1));
    processor.setOffset (1, 3.5);
    processor.setLoop (1, true);
    processor.setReferenceGainDb (1, -6.0f);
    tick();

    click (editor->slotRows[1].slotLoadButton);
    auto* dialog = modalWindow<juce::FileChooserDialogBox>();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Relink reference");
    // The dialog's title differs between relinking and choosing, which tells the two paths apart.
    answerChooser (song);

    auto info = processor.getSlotInfo (1);
    EXPECT_EQ (info.path, song.getFullPathName());
    EXPECT_EQ (info.offsetSeconds, 3.5);
    EXPECT_TRUE (info.loop);
    EXPECT_EQ (processor.getReferenceGainDb (1), -6.0f);
    EXPECT_EQ (value ("slot"), 1.0f);
    EXPECT_EQ (editor->statusText, "Loading SONG.WAV...");
    ASSERT_TRUE (test::waitUntilLoaded (processor, 1));
    tick();
    EXPECT_TRUE (editor->statusText.isEmpty()) << "the load it announced has ended";

    // The main Load key with a loaded slot chooses a new file, which resets the slot.
    click (editor->loadButton);
    dialog = modalWindow<juce::FileChooserDialogBox>();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Choose reference");
    // Choosing a new file through the main Load key resets the slot's offset, loop and gain,
    // unlike the relink above.
    answerChooser (writeSine ("Other.wav", 0.5));

    info = processor.getSlotInfo (1);
    EXPECT_EQ (info.path, folder.getFile ("Other.wav").getFullPathName());
    EXPECT_EQ (info.offsetSeconds, 0.0);
    EXPECT_FALSE (info.loop);
    ASSERT_TRUE (test::waitUntilLoaded (processor, 1));
    EXPECT_EQ (processor.getReferenceGainDb (1), 0.0f);

    // An empty slot's key opens the chooser; cancelling changes nothing.
    click (editor->slotRows[2].slotButton);
    ASSERT_NE (modalWindow<juce::FileChooserDialogBox>(), nullptr);
    // The status is cleared first so that the empty check below shows cancelling wrote nothing.
    editor->statusText.clear();
    answerChooser ({});
    EXPECT_TRUE (processor.getSlotInfo (2).path.isEmpty());
    EXPECT_EQ (value ("slot"), 1.0f);
    EXPECT_TRUE (editor->statusText.isEmpty());

    // A loaded slot's key only selects it.
    click (editor->slotRows[1].slotButton);
    // Moving the selection away before the second click lets that click show it selects slot 1
    // again without opening a dialog.
    set ("slot", 0.0f);
    click (editor->slotRows[1].slotButton);
    EXPECT_EQ (value ("slot"), 1.0f);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (EditorActionsTest, BandKeysSoloAndFullTurnsTheSoloOff)
{
    // Band 6 is the full-range key in these tests; custom edges here show that the sub key
    // overwrites both edges with its own 20 to 60 Hz.
    set ("band", 6.0f);
    set ("low", 123.0f);
    set ("high", 4567.0f);

    auto& sub = editor->bandButtons[0];
    click (sub);
    EXPECT_EQ (value ("band"), 0.0f);
    EXPECT_FLOAT_EQ (value ("low"), 20.0f);
    EXPECT_FLOAT_EQ (value ("high"), 60.0f);
    EXPECT_EQ (value ("filter"), 1.0f);

    click (sub);
    EXPECT_EQ (value ("filter"), 0.0f) << "the soloed band's key turns the solo off";
    click (sub);
    EXPECT_EQ (value ("filter"), 1.0f);

    // setBandRange stores edges for band 3, and clicking band 3 copies them into the low and high
    // parameters.
    processor.setBandRange (3, 900.0f, 2000.0f);
    click (editor->bandButtons[3]);
    EXPECT_EQ (value ("band"), 3.0f);
    EXPECT_FLOAT_EQ (value ("low"), 900.0f);
    EXPECT_FLOAT_EQ (value ("high"), 2000.0f);
    EXPECT_EQ (value ("filter"), 1.0f);

    // The full-range key turns the filter off but leaves band, low and high as they were.
    click (editor->bandButtons[6]);
    EXPECT_EQ (value ("filter"), 0.0f);
    EXPECT_EQ (value ("band"), 3.0f);
    EXPECT_FLOAT_EQ (value ("low"), 900.0f);
    EXPECT_FLOAT_EQ (value ("high"), 2000.0f);
}

TEST_F (EditorActionsTest, TypedBandEdges)
{
    struct Case { bool high; const char* text; float low, highValue, filter; };
    // Low starts at 100, high at 1000 and filter at 0. Low "2.5K" gives 2500, which is not below
    // 1000, so high is pushed to 2501. High "50" gives 101, one above the low edge. "30k" is
    // clamped to 23900, and low "-3" to 10. Text not read as a finite number leaves every value
    // unchanged and the filter off, so only an accepted entry turns the solo on.
    const Case cases[] {
        { true,  "2.5k",  100.0f, 2500.0f,  1.0f },
        { true,  " 2.5k", 100.0f, 2500.0f,  1.0f },
        { false, "5",     10.0f,  1000.0f,  1.0f },
        { false, "2.5K",  2500.0f, 2501.0f, 1.0f },   // either case of k multiplies
        { true,  "12.5 kHz", 100.0f, 12500.0f, 1.0f },
        { true,  "1,5k",  100.0f, 1500.0f,  1.0f },   // a comma between digits is a decimal comma
        { false, "62,5",  62.5f,  1000.0f,  1.0f },
        { true,  "2, 5k", 100.0f, 2000.0f,  1.0f },   // but not one before a space
        { true,  ",5k",   100.0f, 1000.0f,  0.0f },
        { true,  "50",    100.0f, 101.0f,   1.0f },
        { true,  "30k",   100.0f, 23900.0f, 1.0f },
        { false, "2000",  2000.0f, 2001.0f, 1.0f },   // the high edge keeps above the low one
        { false, "-3",    10.0f,  1000.0f,  1.0f },
        { true,  "nan",   100.0f, 1000.0f,  0.0f },   // not a finite number: nothing changes
        { false, "inf",   100.0f, 1000.0f,  0.0f },
        { false, "1e999", 100.0f, 1000.0f,  0.0f },
        { true,  "1e306k", 100.0f, 1000.0f, 0.0f },   // finite until the k multiplies it
        { true,  "abc",   100.0f, 1000.0f,  0.0f },
        { false, "k",     100.0f, 1000.0f,  0.0f },
        { true,  "",      100.0f, 1000.0f,  0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.high ? "high " : "low ") + c.text);
        // Every case starts from the same band, edges and filter state, so no case depends on the
        // one before it.
        set ("band", 6.0f);
        set ("filter", 0.0f);
        set ("low", 100.0f);
        set ("high", 1000.0f);
        tick();

        typeInto (c.high ? editor->bandHighLabel : editor->bandLowLabel, c.text);

        // Skewed parameters hold their values to within float rounding of the skew.
        EXPECT_NEAR (value ("low"), c.low, c.low * 1.0e-6f);
        EXPECT_NEAR (value ("high"), c.highValue, c.highValue * 1.0e-6f);
        EXPECT_EQ (value ("filter"), c.filter);
    }
}

TEST_F (EditorActionsTest, EditingOneBandEdgeLeavesTheOtherWhereItWas)
{
    set ("band", 2.0f);
    set ("low", 250.0f);
    set ("high", 1234.5f);
    tick();
    // The label rounds to three significant figures, so the test can tell whether typing the other
    // edge writes back the shown 1230 or keeps 1234.5.
    ASSERT_EQ (editor->bandHighLabel.getText(), "1.23k");

    typeInto (editor->bandLowLabel, "300");

    EXPECT_FLOAT_EQ (value ("low"), 300.0f);
    EXPECT_FLOAT_EQ (value ("high"), 1234.5f) << "not the 1230 Hz its label shows";
    EXPECT_FLOAT_EQ (processor.getBandRange (2).first, 300.0f);
    EXPECT_FLOAT_EQ (processor.getBandRange (2).second, 1234.5f);
}

TEST_F (EditorActionsTest, TypedBandEdgeAppliesWhileTheHostMovesTheOtherEdge)
{
    struct Case { bool typeHigh; const char* text; const char* automated; float automatedValue; float low, high; };
    const Case cases[] {
        { true,  "5k",  "low",  200.0f, 200.0f, 5000.0f },
        { false, "300", "high", 3000.0f, 300.0f, 3000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        set ("band", 2.0f);
        set ("low", 100.0f);
        set ("high", 1000.0f);
        tick();

        // Automation moves the other edge after the last tick, so its label is stale.
        set (c.automated, c.automatedValue);
        // Typing must use the parameter's current value for the other edge, not the stale label.
        typeInto (c.typeHigh ? editor->bandHighLabel : editor->bandLowLabel, c.text);

        EXPECT_NEAR (value ("low"), c.low, c.low * 1.0e-6f);
        EXPECT_NEAR (value ("high"), c.high, c.high * 1.0e-6f);
        EXPECT_NEAR (processor.getBandRange (2).first, c.low, c.low * 1.0e-6f);
        EXPECT_NEAR (processor.getBandRange (2).second, c.high, c.high * 1.0e-6f);
    }
}

TEST_F (EditorActionsTest, MonitorKeys)
{
    struct Case { float before; int key; float after; };
    // Keys index 0 stereo, 1 mono and 2 sides. A key whose mode is already on returns the monitor
    // to 0; any other key sets its own mode, so from 3 the sides key gives 2. The stereo key gives
    // 0 from every mode.
    const Case cases[] { { 0, 1, 1 }, { 1, 1, 0 }, { 3, 2, 2 }, { 2, 2, 0 }, { 2, 1, 1 }, { 4, 0, 0 }, { 1, 0, 0 } };
    juce::TextButton* keys[] { &editor->stereoButton, &editor->monoButton, &editor->sidesButton };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.before) + " key " + juce::String (c.key));
        set ("monitor", c.before);
        click (*keys[c.key]);
        EXPECT_EQ (value ("monitor"), c.after);
    }

    // Box ids start at 1, so monitor id 4 is value 3 and slope id 1 is value 0.
    editor->monitorBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (value ("monitor"), 3.0f);
    editor->slopeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (value ("slope"), 0.0f);
}

TEST_F (EditorActionsTest, SetInAndSetOutAtThePlayPosition)
{
    loadAndWait (0, writeSine ("Long.wav", 12.0));

    // No section is selected yet, so the key only reports why it did nothing.
    click (editor->setInButton);
    EXPECT_EQ (editor->statusText, "Select a named section first.");

    struct Case { bool in; double start, end, position, expectedStart, expectedEnd; };
    // Set In at 10 on a 0 to 5 section moves the start to 10 and, with the end now behind it, sets
    // the end 1 s later at 11; at 11.5 that end is clamped to the 12 s length. Set Out at 3,
    // before the start at 4, puts the end 0.01 s after the start; at 20 the end is clamped to 12.
    const Case cases[] {
        { true,  0.0, 5.0, 10.0, 10.0, 11.0 },
        { true,  0.0, 5.0, 2.0,  2.0,  5.0 },
        { true,  0.0, 5.0, 11.5, 11.5, 12.0 },   // the end is clamped to the length
        { false, 4.0, 8.0, 3.0,  4.0,  4.01 },
        { false, 4.0, 8.0, 9.0,  4.0,  9.0 },
        { false, 4.0, 8.0, 20.0, 4.0,  12.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.in ? "in at " : "out at ") + juce::String (c.position));
        // Each case rewrites section 2, so the cases do not build on each other.
        processor.setSection (0, 2, c.start, c.end, "Build");
        processor.selectSection (0, 2);
        // The in and out keys read the play position from referencePositionSeconds, which is set
        // directly here.
        processor.referencePositionSeconds = c.position;

        click (c.in ? editor->setInButton : editor->setOutButton);

        const auto section = processor.getSlotInfo (0).sections[2];
        EXPECT_NEAR (section.start, c.expectedStart, 1.0e-9);
        EXPECT_NEAR (section.end, c.expectedEnd, 1.0e-9);
        EXPECT_EQ (section.name, "Build");
    }
}

TEST_F (EditorActionsTest, SectionKeysSelectAndAnEmptyOneOpensItsDialog)
{
    loadAndWait (0, writeSine ("Song.wav", 2.0));

    click (editor->sectionButtons[2]);
    // Key 2 selects section index 1; key 0 gives -1, no section, so key k selects section k - 1.
    EXPECT_EQ (processor.getSlotInfo (0).sectionIndex, 1);
    auto* dialog = modalWindow<juce::AlertWindow>();
    ASSERT_NE (dialog, nullptr) << "a section never set opens its dialog";
    EXPECT_EQ (dialog->getName(), "Reference section");
    dialog->exitModalState (0);
    pumpMessages();

    processor.setSection (0, 1, 0.5, 1.5, "Tension");
    click (editor->sectionButtons[0]);
    EXPECT_EQ (processor.getSlotInfo (0).sectionIndex, -1);
    click (editor->sectionButtons[2]);
    EXPECT_EQ (processor.getSlotInfo (0).sectionIndex, 1);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    click (editor->loopButton);
    EXPECT_TRUE (processor.getSlotInfo (0).loop);
    click (editor->loopButton);
    EXPECT_FALSE (processor.getSlotInfo (0).loop);
}

TEST_F (EditorActionsTest, FlagsAndTheirHostNotifications)
{
    HostRecorder host;
    processor.addListener (&host);

    // Two different keys write the same flag, one to true and one to false, and each write counts
    // as a host state change.
    click (editor->safeComparisonButton);
    EXPECT_TRUE (processor.safeComparison.load());
    EXPECT_EQ (editor->statusText, "Match mode changed. Press Match to apply it.");
    click (editor->safeCompareButton);
    EXPECT_FALSE (processor.safeComparison.load());
    EXPECT_EQ (host.stateChanges, 2);

    click (editor->resetOnSeekToggle);
    EXPECT_EQ (processor.resetOnSeek.load(), editor->resetOnSeekToggle.getToggleState());
    EXPECT_FALSE (processor.resetOnSeek.load());
    EXPECT_EQ (host.stateChanges, 3);

    click (editor->simpleButton);
    EXPECT_TRUE (processor.simpleView.load());
    EXPECT_EQ (editor->simpleButton.getButtonText(), "Detailed");
    EXPECT_EQ (host.stateChanges, 4);
    click (editor->simpleButton);
    EXPECT_FALSE (processor.simpleView.load());

    // Each of the two reset keys raises the meter reset generation by one.
    const auto generation = processor.meterEngine.resetGeneration.load();
    click (editor->matchButton);
    // exchange(false) checks the request and clears it, so the second check cannot pass on the
    // first click's request.
    EXPECT_TRUE (processor.matchRequested.exchange (false));
    click (editor->matchRefToMixButton);
    EXPECT_TRUE (processor.matchRequested.exchange (false));
    click (editor->resetMetersButton);
    click (editor->meteringResetButton);
    EXPECT_EQ (processor.meterEngine.resetGeneration.load(), generation + 2);

    click (editor->referenceButton);
    EXPECT_EQ (value ("ab"), 1.0f);
    EXPECT_TRUE (editor->referenceButton.getToggleState());
    EXPECT_FALSE (editor->mixButton.getToggleState());
    click (editor->mixButton);
    EXPECT_EQ (value ("ab"), 0.0f);
    EXPECT_TRUE (editor->mixButton.getToggleState());

    click (editor->graphButtons[1]);
    EXPECT_EQ (value ("view"), 1.0f);
    click (editor->freezeButton);
    click (editor->holdButton);
    EXPECT_EQ (value ("freeze"), 1.0f);
    EXPECT_EQ (value ("hold"), 1.0f);
    click (editor->freezeButton);
    EXPECT_EQ (value ("freeze"), 0.0f);

    EXPECT_EQ (host.stateChanges, 5) << "only safe comparison, simple view and reset on seek notify";
    processor.removeListener (&host);
}

TEST_F (EditorActionsTest, SlotGainKeepCopyAndClearMatch)
{
    set ("slot", 2.0f);
    // With slot 2 selected, the slider writes slot 2's reference gain.
    editor->referenceGainSlider.setValue (-4.2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.getReferenceGainDb (2), -4.2f);
    processor.setMixGainDb (2, -3.0f);

    click (editor->clearMatchButton);
    EXPECT_EQ (processor.getReferenceGainDb (2), 0.0f);
    EXPECT_EQ (processor.getMixGainDb (2), 0.0f);
    EXPECT_EQ (editor->statusText, "Matching cleared. Original monitoring levels restored.");

    // Slot 0 has no file; its keep key is enabled by hand to reach the message given for a missing
    // file.
    editor->slotRows[0].slotKeepButton.setEnabled (true);
    click (editor->slotRows[0].slotKeepButton);
    EXPECT_EQ (editor->statusText, "Relink the missing file first.");

    loadAndWait (1, writeSine ("Keep.wav", 0.2));
    tick();
    click (editor->slotRows[1].slotRemoveButton);
    EXPECT_TRUE (processor.getSlotInfo (1).path.isEmpty());
}

TEST_F (EditorActionsTest, MeteringPageControls)
{
    // Box id 2 is meter source 1 (reference B) and id 1 is source 0 (mix A).
    editor->meterSourceBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (editor->meterView.meterSource, 1);
    EXPECT_EQ (editor->meterView.sourceButton.getButtonText(), "REFERENCE B");
    editor->meterSourceBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (editor->meterView.meterSource, 0);
    EXPECT_EQ (editor->meterView.sourceButton.getButtonText(), "MIX A");

    const auto detailed = editor->meterView.detailed;
    click (editor->detailedReadingsButton);
    EXPECT_NE (editor->meterView.detailed, detailed);
}

TEST_F (EditorActionsTest, PresetArrowsCollectionsAndTheSaveKey)
{
    const auto presets = folder.getFile ("Presets");
    juce::String message;

    // The names are created out of order and in mixed case; the steps below show the list sorts
    // them without regard to case, as Alpha, beta, gamma.
    for (const auto* name : { "gamma", "Alpha", "beta" })
        ASSERT_TRUE (processor.savePreset (presets.getChildFile (juce::String (name) + ".xml"), message));

    editor->refreshCollections();
    auto& selector = editor->presetSelector;
    EXPECT_TRUE (editor->nextPresetButton.isEnabled());
    EXPECT_EQ (selector.getText(), "");

    struct Step { juce::Button* arrow; const char* shown; };
    const Step steps[] {
        { &editor->previousPresetButton, "gamma" },   // nothing shown: the previous arrow takes the last
        { &editor->nextPresetButton, "Alpha" },       // and both ends wrap
        { &editor->nextPresetButton, "beta" },
        { &editor->previousPresetButton, "Alpha" },
        { &editor->previousPresetButton, "gamma" },
    };

    for (const auto& step : steps)
    {
        editor->statusText.clear();
        click (*step.arrow);
        EXPECT_EQ (selector.getText(), step.shown);
        EXPECT_EQ (editor->collectionsBox.getText(), step.shown);
        EXPECT_EQ (editor->statusText, "Preset loaded.");
    }

    // The collection already shown is not loaded again.
    editor->statusText.clear();
    // Ids follow the list order Alpha 1, beta 2, gamma 3. Id 3 is gamma, already shown after the
    // steps, so selecting it loads nothing and the status stays empty.
    editor->collectionsBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (editor->statusText.isEmpty());
    editor->collectionsBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (selector.getText(), "beta");
    EXPECT_EQ (editor->statusText, "Preset loaded.");

    // A collection whose file has become unreadable reports the processor's message.
    presets.getChildFile ("Alpha.xml").replaceWithText ("not a preset");
    editor->collectionsBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (editor->statusText, "This is not a Reference preset.");

    // dontSendNotification shows beta without loading it; the save key proposes the selected
    // preset's name, and with nothing selected (id 0) the name is empty.
    selector.setSelectedId (2, juce::dontSendNotification);
    click (editor->saveButton);
    EXPECT_EQ (editor->presetNameEditor.getText(), "beta");
    EXPECT_TRUE (editor->settingsOverlay->isVisible());

    selector.setSelectedId (0, juce::dontSendNotification);
    click (editor->saveButton);
    EXPECT_EQ (editor->presetNameEditor.getText(), "");
}

} // namespace
} // namespace tallowmere
