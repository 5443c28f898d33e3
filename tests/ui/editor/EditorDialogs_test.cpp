/*
 * Drives the editor's dialogs the way a user and host would, then checks what reaches the
 * processor. The fake zenity records each chooser launch and hands back an answer. Alert windows
 * are found through the modal component manager. Keys go in through the window peer and button
 * clicks through the button, each followed by pumping the message loop so the asynchronous
 * callbacks run before the test looks. The tests cover the chooser's arguments and a late answer,
 * how the section and offset dialogs read typed numbers, modal state shared by two editor
 * instances in one process, dialogs closing with their editor, and preset naming, replacing and
 * listing.
 */
#include "support/EditorFixture.h"
#include "support/FakeZenity.h"

#include <gtest/gtest.h>

namespace tallowmere
{
namespace
{

using test::pumpMessages;
using test::pumpUntil;

/** One for the process: the search path keeps the first. */
test::FakeZenity& fakeZenity()
{
    // A function-local static is built on the first call and lives until the process ends, so
    // every test shares it; SetUp resets it rather than making a new one.
    static test::FakeZenity zenity;
    return zenity;
}

juce::AlertWindow* openDialog()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    // Index 0 of the modal manager is the topmost, most recently shown component, so with two
    // dialogs open this returns the newer one; it gives null when nothing is modal or the top
    // component is not an AlertWindow.
    return modal.getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (0)) : nullptr;
}

juce::Button* buttonNamed (juce::Component& window, const juce::String& text)
{
    // Only direct children are searched and the first button whose text matches wins; an
    // AlertWindow adds its buttons as direct children.
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;

    return nullptr;
}

/** A key as the host delivers it: through the window's peer to the focused component. */
void pressKey (juce::Component& window, int keyCode)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // Going through the peer lets the key reach whichever component has focus, as a host's key
    // event would, rather than calling the dialog's key handler directly.
    peer->handleKeyPress (juce::KeyPress (keyCode));
    // The dialog closes from a posted callback, so without this pump the window would still be
    // modal when the test checks.
    pumpMessages();
}

void clickButton (juce::Component& window, const juce::String& text)
{
    auto* button = buttonNamed (window, text);
    ASSERT_NE (button, nullptr) << text;
    // triggerClick only posts the click; the pump below is what delivers it and any exit callback
    // it causes.
    button->triggerClick();
    pumpMessages();
}

struct EditorDialogsTest : test::EditorFixture
{
    void SetUp() override
    {
        // Reset comes before the fixture builds the editor, so no launch or answer left by an
        // earlier test is seen by this test's editor.
        fakeZenity().reset();
        EditorFixture::SetUp();
    }

    void typePresetName (const juce::String& name)
    {
        // Passing true sends the change notification, which the replace confirmation test needs:
        // editing the name must end a pending confirmation.
        editor->presetNameEditor.setText (name, true);
        pumpMessages();
    }
};

//==============================================================================
TEST_F (EditorDialogsTest, NativeChooserFiltersBothCasesAndLoadsTheAnswer)
{
    const auto song = writeSine ("SONG.WAV", 0.5);
    // Selecting slot 2 first makes the main load button target that slot rather than slot 0.
    processor.setParameterValue ("slot", 2.0f);

    click (editor->loadButton);
    // Blocks until the editor has launched the chooser and returns the command-line arguments it
    // was given.
    const auto arguments = fakeZenity().waitForLaunch();

    EXPECT_TRUE (arguments.contains ("--file-selection"));
    EXPECT_TRUE (arguments.contains ("--title=Choose reference"));
    juce::String filterArgument;

    // If more than one filter argument were passed, the last one is kept and checked.
    for (const auto& argument : arguments)
        if (argument.startsWith ("--file-filter="))
            filterArgument = argument;

    // Everything after the first "=" is split on spaces, so the filter's label and separator
    // become tokens too; the check only needs each pattern, lower and upper case, to be one of
    // them.
    for (const auto* pattern : { "*.wav", "*.WAV", "*.aif", "*.AIF", "*.aiff", "*.AIFF",
                                 "*.flac", "*.FLAC", "*.mp3", "*.MP3", "*.m4a", "*.M4A" })
        EXPECT_TRUE (juce::StringArray::fromTokens (filterArgument.fromFirstOccurrenceOf ("=", false, false), " ", {})
                         .contains (pattern)) << pattern;

    fakeZenity().choose (song);
    // The answer arrives on another path from the chooser, so the test pumps until the slot takes
    // a path instead of checking at once.
    ASSERT_TRUE (pumpUntil ([this] { return processor.getSlotInfo (2).path.isNotEmpty(); }));

    EXPECT_EQ (processor.getSlotInfo (2).path, song.getFullPathName());
    EXPECT_EQ (value ("slot"), 2.0f);
    // The status is set when the load starts, before the file has been read.
    EXPECT_EQ (editor->statusText, "Loading SONG.WAV...");
    ASSERT_TRUE (test::waitUntilLoaded (processor, 2));
    EXPECT_TRUE (processor.getSlotInfo (2).message.isEmpty()) << "an upper-case extension is read like any other";
}

TEST_F (EditorDialogsTest, SavedWindowsPathAsksForARelink)
{
    // A state saved on another system names a file that is no place here.
    auto state = processor.createStateXml();
    // A Windows drive path cannot be found on this system, so the load ends in a failure that the
    // editor reports.
    state->getChildByName ("Reference")->setAttribute ("path", "C:\\Music\\Song.wav");
    ASSERT_TRUE (processor.applyStateXml (*state));
    ASSERT_TRUE (test::waitUntilLoaded (processor, 0));
    // The slot row and status line are refreshed by the timer, so one tick is needed to see the
    // failure.
    tick();

    EXPECT_EQ (editor->slotRows[0].slotLoadButton.getButtonText(), "Relink");
    EXPECT_EQ (editor->statusLabel.getText(), "Missing file. Click Relink.");

    click (editor->slotRows[0].slotLoadButton);
    // The Relink title tells the user the chooser is replacing a missing file, not loading a new
    // one.
    EXPECT_TRUE (fakeZenity().waitForLaunch().contains ("--title=Relink reference"));

    const auto song = writeSine ("Song.wav", 0.5);
    fakeZenity().choose (song);
    // Success is judged by the slot taking the newly written file's full path.
    ASSERT_TRUE (pumpUntil ([this] { return processor.getSlotInfo (0).path == folder.getFile ("Song.wav").getFullPathName(); }));
    ASSERT_TRUE (test::waitUntilLoaded (processor, 0));
    EXPECT_TRUE (processor.getSlotInfo (0).message.isEmpty());
}

TEST_F (EditorDialogsTest, ChooserAnsweredAfterTheEditorIsGone)
{
    click (editor->slotRows[1].slotButton);
    fakeZenity().waitForLaunch();

    // The editor is destroyed while the chooser is still open, so its answer has no editor to go
    // to.
    editor.reset();
    fakeZenity().choose (writeSine ("Late.wav", 0.2));
    pumpMessages();

    // Both the empty path and the unchanged slot parameter show that the late answer was dropped
    // rather than applied to slot 1.
    EXPECT_TRUE (processor.getSlotInfo (1).path.isEmpty());
    EXPECT_EQ (value ("slot"), 0.0f);
}

TEST_F (EditorDialogsTest, SectionDialogShowsTheSectionsTimes)
{
    // An end of 0 leaves the dialog to propose one. Every case fits start plus 10 seconds cut to
    // the file's length: 0 on 180 s gives 10.000, 0 on 4 s gives 4.000, 175 on 180 s gives
    // 180.000, and no file gives 0.000.
    struct Case { const char* file; double seconds; double start, end; const char* shownStart; const char* shownEnd; };
    const Case cases[] {
        { "Long.wav", 180.0, 0.0, 0.0, "0.000", "10.000" },
        { "Short.wav", 4.0, 0.0, 0.0, "0.000", "4.000" },
        { nullptr, 0.0, 0.0, 0.0, "0.000", "0.000" },
        { "Long.wav", 180.0, 30.0, 45.5, "30.000", "45.500" },
        { "Long.wav", 180.0, 175.0, 0.0, "175.000", "180.000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.file) + " " + juce::String (c.start));

        if (c.file != nullptr)
            loadAndWait (0, folder.getFile (c.file).existsAsFile() ? folder.getFile (c.file) : writeSine (c.file, c.seconds, 1));
        else
            processor.clearReference (0);

        // Section index 0 is the one named Intro; the dialog must show this name and these times.
        processor.setSection (0, 0, c.start, c.end, "Intro");
        processor.selectSection (0, 0);

        click (editor->editSectionButton);
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "Reference section");
        EXPECT_EQ (dialog->getTextEditorContents ("name"), "Intro");
        EXPECT_EQ (dialog->getTextEditorContents ("start"), c.shownStart);
        EXPECT_EQ (dialog->getTextEditorContents ("end"), c.shownEnd);

        // Escape closes the dialog without saving, which leaves the next case with no modal
        // window.
        pressKey (*dialog, juce::KeyPress::escapeKey);
        EXPECT_EQ (openDialog(), nullptr);
    }

    // With no section selected, the edit button opens nothing and asks the user to pick one of the
    // five named sections.
    processor.selectSection (0, -1);
    click (editor->editSectionButton);
    EXPECT_EQ (openDialog(), nullptr);
    EXPECT_EQ (editor->statusText, "Select Intro, Tension, Build, Climax or Ending to edit it.");
}

TEST_F (EditorDialogsTest, SectionDialogStoresAndSelectsTheSection)
{
    loadAndWait (1, writeSine ("Song.wav", 60.0, 1));
    processor.setParameterValue ("slot", 1.0f);

    // The stored values show how typed text is read: an unreadable number becomes 0, times are
    // clamped to the 60 s file, an end before the start takes the start, and a comma is read as a
    // decimal point.
    struct Case { const char* start; const char* end; const char* name; bool returnKey; double storedStart, storedEnd; };
    const Case cases[] {
        { "30", "45", "Drop", true, 30.0, 45.0 },
        { "50", "20", "Late", false, 50.0, 50.0 },        // an end before the start becomes the start
        { "abc", "12.5", "Words", true, 0.0, 12.5 },      // no number reads as 0
        { "-5", "90", "Wide", true, 0.0, 60.0 },          // clamped to the file
        { "1,5", "12,25", "Comma", true, 1.5, 12.25 },    // a decimal comma
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case edits section 3 of slot 1, so the checks below also show that saving selects
        // the edited section.
        processor.selectSection (1, 3);

        click (editor->editSectionButton);
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        processor.setParameterValue ("slot", 0.0f);   // the dialog keeps the slot it opened for

        // The setText calls do not notify, which is fine here because the dialog reads its fields
        // only when Save or Return is pressed.
        dialog->getTextEditor ("start")->setText (c.start);
        dialog->getTextEditor ("end")->setText (c.end);
        dialog->getTextEditor ("name")->setText (c.name);

        if (c.returnKey)
            pressKey (*dialog, juce::KeyPress::returnKey);
        else
            clickButton (*dialog, "Save");

        // The dialog closes asynchronously after Save or Return, so the test waits for it before
        // reading the slot.
        ASSERT_TRUE (pumpUntil ([] { return openDialog() == nullptr; }));

        const auto info = processor.getSlotInfo (1);
        EXPECT_EQ (info.sectionIndex, 3);
        EXPECT_EQ (info.sections[3].name, c.name);
        EXPECT_NEAR (info.sections[3].start, c.storedStart, 1.0e-9);
        EXPECT_NEAR (info.sections[3].end, c.storedEnd, 1.0e-9);
        // The slot is put back so the next case's dialog again opens for slot 1.
        processor.setParameterValue ("slot", 1.0f);
    }

    // Cancel leaves the section as it was.
    processor.selectSection (1, 0);
    click (editor->editSectionButton);
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Changed");
    clickButton (*dialog, "Cancel");
    // Intro is the default name of section 0, so an unchanged name shows Cancel stored nothing.
    EXPECT_EQ (processor.getSlotInfo (1).sections[0].name, "Intro");
}

TEST_F (EditorDialogsTest, OffsetDialogAcceptsOnlyFiniteOffsets)
{
    // The cases separate unreadable text, which is stored as 0 without a message, from text that
    // reads as a non-finite number, which is refused: the offset stays 7 and a status appears.
    // 1e999 overflows a double to infinity, so it counts as refused.
    struct Case { const char* text; double stored; bool refused; bool returnKey; };
    const Case cases[] {
        { "-2.5", -2.5, false, true },     // negative offsets are allowed
        { "12.25", 12.25, false, false },
        { "2,5", 2.5, false, true },
        { "abc", 0.0, false, false },
        { "nan", 7.0, true, true },
        { "inf", 7.0, true, false },
        { "-inf", 7.0, true, true },
        { "1e999", 7.0, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Each case starts from a known offset of 7 and an empty status, so a refusal is seen both
        // as the unchanged 7 and as a new status.
        processor.setOffset (0, 7.0);
        editor->statusText.clear();

        click (editor->offsetButton);
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "Reference offset");
        // The current offset is shown with three decimals.
        EXPECT_EQ (dialog->getTextEditorContents ("offset"), "7.000");

        dialog->getTextEditor ("offset")->setText (c.text);

        if (c.returnKey)
            pressKey (*dialog, juce::KeyPress::returnKey);
        else
            clickButton (*dialog, "Save");

        ASSERT_TRUE (pumpUntil ([] { return openDialog() == nullptr; }));

        const auto offset = processor.getSlotInfo (0).offsetSeconds;
        EXPECT_EQ (offset, c.stored);
        EXPECT_EQ (editor->statusText.isNotEmpty(), c.refused) << editor->statusText;
    }

    click (editor->offsetButton);
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("offset")->setText ("3");
    pressKey (*dialog, juce::KeyPress::escapeKey);
    EXPECT_EQ (openDialog(), nullptr);
    // Escape after typing 3 stores nothing, so the offset from the last case stays.
    EXPECT_EQ (processor.getSlotInfo (0).offsetSeconds, 7.0);
}

TEST_F (EditorDialogsTest, ADialogBlocksOnlyItsOwnEditor)
{
    // Two plug-in instances in one process share the framework's modal state.
    ReferenceProcessor otherProcessor;
    auto other = std::make_unique<ReferenceEditor> (otherProcessor, presets());
    // The second editor's timer is stopped so it does nothing while this test pumps messages.
    other->stopTimer();

    click (editor->offsetButton);
    auto* first = openDialog();
    ASSERT_NE (first, nullptr);
    // Only the editor that owns the dialog is blocked; the other instance keeps working although
    // the framework's modal state is shared.
    EXPECT_TRUE (editor->mixButton.isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_FALSE (other->mixButton.isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_FALSE (other->presetNameEditor.isCurrentlyBlockedByAnotherModalComponent());

    // The other instance's dialog on top of it: each editor is still blocked by its own.
    click (other->offsetButton);
    auto* second = openDialog();
    ASSERT_NE (second, nullptr);
    ASSERT_NE (second, first);
    EXPECT_TRUE (editor->mixButton.isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_TRUE (other->mixButton.isCurrentlyBlockedByAnotherModalComponent());
    // Each dialog's own text field must stay usable even when another instance's dialog is the
    // topmost modal component.
    EXPECT_FALSE (first->getTextEditor ("offset")->isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_FALSE (second->getTextEditor ("offset")->isCurrentlyBlockedByAnotherModalComponent());

    // Each answer goes to the slot of the instance that asked.
    first->getTextEditor ("offset")->setText ("4");
    clickButton (*first, "Save");
    // After the first dialog closes, the second becomes the top modal component again.
    ASSERT_TRUE (pumpUntil ([&] { return openDialog() == second; }));
    EXPECT_EQ (processor.getSlotInfo (0).offsetSeconds, 4.0);
    // The other processor keeps its default offset of 0, so the first dialog's answer went only to
    // its own instance.
    EXPECT_EQ (otherProcessor.getSlotInfo (0).offsetSeconds, 0.0);
    EXPECT_FALSE (editor->mixButton.isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_TRUE (other->mixButton.isCurrentlyBlockedByAnotherModalComponent());

    // Destroying the second editor also removes its dialog, leaving no modal component.
    other.reset();
    pumpMessages();
    EXPECT_EQ (openDialog(), nullptr);
}

TEST_F (EditorDialogsTest, DialogsCloseWithTheEditor)
{
    processor.setOffset (0, 1.0);
    click (editor->offsetButton);
    // A SafePointer becomes null when its component is deleted, which lets the test see whether
    // the dialog is gone.
    juce::Component::SafePointer<juce::Component> offsetDialog (openDialog());
    ASSERT_NE (offsetDialog, nullptr);
    dynamic_cast<juce::AlertWindow&> (*offsetDialog).getTextEditor ("offset")->setText ("5");

    editor.reset();
    // Checked before any pump, so the dialog must be deleted within the editor's destruction
    // itself, not later from a posted message.
    EXPECT_EQ (offsetDialog, nullptr) << "the window goes with the editor, before the host can unload the plug-in";
    pumpMessages();

    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // The typed 5 was never saved, so closing with the editor discards the answer.
    EXPECT_EQ (processor.getSlotInfo (0).offsetSeconds, 1.0);

    // A new editor opens its dialogs as before.
    editor = std::make_unique<ReferenceEditor> (processor, presets());
    processor.selectSection (0, 2);
    click (editor->editSectionButton);
    juce::Component::SafePointer<juce::Component> sectionDialog (openDialog());
    ASSERT_NE (sectionDialog, nullptr);
    editor.reset();
    EXPECT_EQ (sectionDialog, nullptr);
    pumpMessages();
    // Build is the default name of section 2, so the section dialog closed the same way without
    // storing anything.
    EXPECT_EQ (processor.getSlotInfo (0).sections[2].name, "Build");
}

TEST_F (EditorDialogsTest, PresetNamesAreCleanedAndTheSpecialOnesRefused)
{
    // Names are trimmed and stripped of characters a file name cannot hold. A name that ends up
    // empty, or is only "." or "..", is refused, while "..." is kept and becomes "....xml".
    struct Case { const char* typed; const char* file; };   // file nullptr: refused
    const Case cases[] {
        { "  My Mix  ", "My Mix.xml" },
        { "a/b:c", "abc.xml" },
        { "...", "....xml" },
        { ".", nullptr },
        { "..", nullptr },
        { "", nullptr },
        { "   ", nullptr },
        { "\"*?|<>", nullptr },
        { "./", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        typePresetName (c.typed);
        click (editor->savePresetButton);

        if (c.file == nullptr)
        {
            EXPECT_EQ (editor->presetMessage.getText(), "Enter a preset name.");
        }
        else
        {
            EXPECT_TRUE (presets().getChildFile (c.file).existsAsFile());
            EXPECT_EQ (editor->presetMessage.getText(), "Saved. Audio files remain linked in their original locations.");
            // The expected shown name is computed the same way the saved file's name is derived,
            // from the trimmed typed text.
            const auto name = juce::File::createLegalFileName (juce::String (c.typed).trim());
            EXPECT_EQ (editor->presetSelector.getText(), name);
            EXPECT_EQ (editor->collectionsBox.getText(), name);
        }
    }

    // Only the three accepted cases wrote files: My Mix, abc and "...".
    EXPECT_EQ (presets().findChildFiles (juce::File::findFiles, false).size(), 3);
}

TEST_F (EditorDialogsTest, ReplacingAPresetIsAskedOnce)
{
    const auto existing = presets().getChildFile ("Mix.xml");
    presets().createDirectory();
    // The preset folder must exist before the file can be written, so it is created first.
    existing.replaceWithText ("old");
    editor->refreshCollections();

    typePresetName ("Mix");
    click (editor->savePresetButton);
    // The first click on an existing name only asks: the file keeps its old text and the button
    // becomes a confirmation.
    EXPECT_EQ (existing.loadFileAsString(), "old");
    EXPECT_EQ (editor->presetMessage.getText(), "A preset with this name exists. Click Replace preset to confirm.");
    EXPECT_EQ (editor->savePresetButton.getButtonText(), "Replace preset");

    // Editing the name ends the confirmation, so the next click asks again.
    typePresetName ("Mix ");
    EXPECT_EQ (editor->savePresetButton.getButtonText(), "Save preset");
    EXPECT_TRUE (editor->presetMessage.getText().isEmpty());
    click (editor->savePresetButton);
    EXPECT_EQ (existing.loadFileAsString(), "old");
    EXPECT_EQ (editor->savePresetButton.getButtonText(), "Replace preset");

    // Return in the name box does what the button does.
    editor->presetNameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_NE (existing.loadFileAsString(), "old");
    EXPECT_EQ (editor->savePresetButton.getButtonText(), "Save preset");
    EXPECT_EQ (editor->presetMessage.getText(), "Saved. Audio files remain linked in their original locations.");
    EXPECT_EQ (editor->presetSelector.getText(), "Mix");

    juce::String message;
    // The replaced file loads as a preset, so the old text was overwritten with a full saved
    // state.
    EXPECT_TRUE (processor.loadPreset (existing, message));
}

TEST_F (EditorDialogsTest, CollectionsAreListedWithoutRegardToCase)
{
    editor->refreshCollections();
    EXPECT_EQ (editor->presetSelector.getNumItems(), 1);
    EXPECT_EQ (editor->presetSelector.getItemText (0), "No saved collections");
    // With no collections the list holds one disabled placeholder with id 90000, while the
    // collections box stays empty.
    EXPECT_EQ (editor->presetSelector.getItemId (0), 90000);
    EXPECT_FALSE (editor->presetSelector.isItemEnabled (90000));
    EXPECT_EQ (editor->collectionsBox.getNumItems(), 0);
    EXPECT_FALSE (editor->previousPresetButton.isEnabled());
    EXPECT_FALSE (editor->nextPresetButton.isEnabled());

    juce::String message;
    ASSERT_TRUE (processor.savePreset (presets().getChildFile ("beta.xml"), message));
    editor->refreshCollections();
    EXPECT_FALSE (editor->nextPresetButton.isEnabled()) << "one collection: nothing to step to";

    // Only files ending in .xml count. notes.txt and a folder named Folder.xml are left out, and
    // the names are sorted without regard to case, so Alpha comes before beta.
    for (const auto* name : { "gamma.xml", "Alpha.xml", "notes.txt" })
        presets().getChildFile (name).replaceWithText ("<x/>");
    presets().getChildFile ("Folder.xml").createDirectory();

    // Before this refresh id 1 is beta, the only entry; after it beta has id 2 but must still be
    // the one shown.
    editor->presetSelector.setSelectedId (1, juce::dontSendNotification);
    editor->refreshCollections();

    EXPECT_EQ (editor->collectionNames, juce::StringArray ({ "Alpha", "beta", "gamma" }));
    ASSERT_EQ (editor->presetSelector.getNumItems(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (editor->presetSelector.getItemText (i), editor->collectionNames[i]);
        EXPECT_EQ (editor->presetSelector.getItemId (i), i + 1);
        EXPECT_EQ (editor->collectionsBox.getItemText (i), editor->collectionNames[i]);
        EXPECT_EQ (editor->collectionsBox.getItemId (i), i + 1);
    }

    EXPECT_EQ (editor->presetSelector.getText(), "beta") << "the shown collection stays shown";
    EXPECT_EQ (editor->collectionsBox.getText(), "beta");
    EXPECT_TRUE (editor->previousPresetButton.isEnabled());
    EXPECT_TRUE (editor->nextPresetButton.isEnabled());
}

} // namespace
} // namespace tallowmere
