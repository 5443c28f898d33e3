/*
 * Opens the editor's reference file chooser and its two number-entry dialogs, and keeps the lists
 * of saved presets. Each dialog is made with new and handed to EditorDialog::open together with a
 * callback object; the modal manager deletes both when the dialog ends. The callback holds safe
 * pointers to the editor and the dialog, and forwards the answer to applySectionDialog or
 * applyOffsetDialog with the slot and section captured at opening. Saving a preset asks for a
 * second click before it overwrites a file, then rebuilds both lists through refreshCollections,
 * whose item ids are 1-based positions in collectionNames.
 */
#include "ui/editor/ReferenceEditor.h"

#include "ui/editor/EditorDialog.h"
#include "ui/views/TypedNumbers.h"

#include <algorithm>
#include <cmath>

namespace tallowmere
{

namespace
{
    /** Lower and upper case: zenity's filters and Linux file systems are case-sensitive,
        so "SONG.WAV" needs a pattern of its own. The framework's own dialog ignores case.
    */
    const juce::String referenceFilePatterns { "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.m4a;"
                                               "*.WAV;*.AIF;*.AIFF;*.FLAC;*.MP3;*.M4A" };

    // Item id of the disabled placeholder. Real collections get their 1-based position in
    // collectionNames as id, so this one stays apart from them while fewer than 90000 files are
    // listed.
    constexpr int noCollectionsItemId = 90000;

    //==============================================================================
    /** The answer of an editor's dialog, dropped once the editor or the dialog is gone. */
    class EditorDialogCallback : public juce::ModalComponentManager::Callback
    {
    public:
        EditorDialogCallback (ReferenceEditor& owner, EditorDialog& dialog)
            : editor (&owner), window (&dialog)
        {
        }

        // Runs after the modal state has ended, when either the editor or the dialog may already
        // have been deleted (an editor closing, or closeDialogsOf); if either is gone, the answer
        // is dropped, since there is no text to read or no editor to give it to.
        void modalStateFinished (int result) override
        {
            auto* owner = editor.getComponent();
            auto* dialog = window.getComponent();

            if (owner != nullptr && dialog != nullptr)
                apply (*owner, *dialog, result);
        }

    protected:
        // Subclasses pass the result to the editor together with whatever they captured when the
        // dialog opened.
        virtual void apply (ReferenceEditor&, juce::AlertWindow&, int result) = 0;

    private:
        juce::Component::SafePointer<ReferenceEditor> editor;
        juce::Component::SafePointer<EditorDialog> window;
    };
}

//==============================================================================
struct ReferenceEditor::SectionDialogCallback : public EditorDialogCallback
{
    SectionDialogCallback (ReferenceEditor& owner, EditorDialog& dialog, int slotIndex, int sectionIndex)
        : EditorDialogCallback (owner, dialog), slot (slotIndex), section (sectionIndex)
    {
    }

    void apply (ReferenceEditor& owner, juce::AlertWindow& dialog, int result) override
    {
        owner.applySectionDialog (dialog, slot, section, result);
    }

    // Captured at opening, so a Save changes the section that was shown even if the current slot
    // or section changed while the dialog was open.
    const int slot, section;
};

struct ReferenceEditor::OffsetDialogCallback : public EditorDialogCallback
{
    OffsetDialogCallback (ReferenceEditor& owner, EditorDialog& dialog, int slotIndex)
        : EditorDialogCallback (owner, dialog), slot (slotIndex)
    {
    }

    void apply (ReferenceEditor& owner, juce::AlertWindow& dialog, int result) override
    {
        owner.applyOffsetDialog (dialog, slot, result);
    }

    const int slot;
};

//==============================================================================
void ReferenceEditor::openReferenceChooser (int slot, bool relink)
{
    const auto info = referenceProcessor.getSlotInfo (slot);

    // A path saved on another system (a Windows path) is not a place here; the framework's
    // File would resolve it against the working folder.
    const auto initialFile = juce::File::isAbsolutePath (info.path) ? juce::File (info.path) : juce::File();

    // The chooser is kept as a member because launchAsync returns at once and the chooser has to
    // live until its callback runs; the true argument asks for the platform's native dialog, false
    // and nullptr leave out package browsing and a preview.
    referenceChooser = std::make_unique<juce::FileChooser> (relink ? "Relink reference" : "Choose reference",
                                                            initialFile, referenceFilePatterns, true, false, nullptr);

    referenceChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                   [safeEditor = juce::Component::SafePointer<ReferenceEditor> (this), slot, relink]
                                   (const juce::FileChooser& chooser)
                                   {
                                       // The editor can be deleted before the user answers; the
                                       // safe pointer is then null and the choice is dropped.
                                       if (auto* editor = safeEditor.getComponent())
                                           editor->loadChosenReference (chooser, slot, relink);
                                   });
}

void ReferenceEditor::loadChosenReference (const juce::FileChooser& chooser, int slot, bool relink)
{
    const auto file = chooser.getResult();

    // A cancelled chooser returns an empty File, which is no existing file, so cancelling changes
    // nothing.
    if (! file.existsAsFile())
        return;

    referenceProcessor.loadReference (slot, file, relink);
    // The loaded slot becomes the selected one.
    referenceProcessor.setParameterValue ("slot", (float) slot);
    showStatus ("Loading " + file.getFileName() + "...");
}

//==============================================================================
void ReferenceEditor::editSection()
{
    const auto slot = currentSlot();
    const auto info = referenceProcessor.getSlotInfo (slot);
    const auto index = info.sectionIndex;

    // A negative index means no section is selected.
    if (index < 0)
    {
        showStatus ("Select Intro, Tension, Build, Climax or Ending to edit it.");
        return;
    }

    const auto& section = info.sections[(size_t) index];
    // An end not after the start is shown as ten seconds past it, capped at the length: start 12,
    // end 0, length 15 shows 15.000; start 3, end 8 shows 8.000.
    const auto shownEnd = section.end > section.start ? section.end
                                                      : juce::jmin (section.start + 10.0, info.lengthSeconds);

    auto* dialog = new EditorDialog ("Reference section",
                                     "Enter times in seconds. This only changes your reference markers.", *this);
    dialog->addTextEditor ("name", section.name, "Name", false);
    dialog->addTextEditor ("start", juce::String (section.start, 3), "Start (seconds)", false);
    dialog->addTextEditor ("end", juce::String (shownEnd, 3), "End (seconds)", false);
    // Save ends the dialog with 1, Cancel and Escape with 0; 0 is also the result when the dialog
    // closes with its editor, so every non-saving way out leads to the same early return.
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    hostKeyboardFocus.watchDialog (*dialog);
    // The slot and section index are fixed here, not read again when the answer arrives.
    dialog->open (new SectionDialogCallback (*this, *dialog, slot, index));
}

void ReferenceEditor::applySectionDialog (juce::AlertWindow& window, int slot, int section, int result)
{
    if (result == 0)
        return;

    const auto name = window.getTextEditorContents ("name");
    // getDoubleValue gives 0 for text with no number, so an empty or wordy field becomes 0
    // seconds; nothing here checks that start comes before end.
    const auto end = withDecimalCommasAsPoints (window.getTextEditorContents ("end")).getDoubleValue();
    const auto start = withDecimalCommasAsPoints (window.getTextEditorContents ("start")).getDoubleValue();

    // Stored first, then selected, so the selection shows the new times and name.
    referenceProcessor.setSection (slot, section, start, end, name);
    referenceProcessor.selectSection (slot, section);
}

void ReferenceEditor::editOffset()
{
    const auto slot = currentSlot();
    const auto info = referenceProcessor.getSlotInfo (slot);

    auto* dialog = new EditorDialog ("Reference offset",
                                     "DAW time, in seconds, where this reference starts in Sync DAW mode.", *this);
    dialog->addTextEditor ("offset", juce::String (info.offsetSeconds, 3), "DAW start (seconds)", false);
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    hostKeyboardFocus.watchDialog (*dialog);
    dialog->open (new OffsetDialogCallback (*this, *dialog, slot));
}

void ReferenceEditor::applyOffsetDialog (juce::AlertWindow& window, int slot, int result)
{
    if (result == 0)
        return;

    // The framework reads "nan" and "inf" as numbers; such an offset would silence B and be
    // saved with the state.
    const auto seconds = withDecimalCommasAsPoints (window.getTextEditorContents ("offset")).getDoubleValue();

    // Only nan and inf are refused; an empty field reads as 0 and sets the offset to zero.
    if (! std::isfinite (seconds))
    {
        showStatus ("Offset unchanged: enter a time in seconds.");
        return;
    }

    referenceProcessor.setOffset (slot, seconds);
}

//==============================================================================
void ReferenceEditor::saveTypedPreset()
{
    // createLegalFileName removes characters a file name cannot hold; "." and ".." survive it but
    // name folders, so they are refused with empty names.
    const auto name = juce::File::createLegalFileName (presetNameEditor.getText().trim());

    if (name.isEmpty() || name == "." || name == "..")
    {
        presetMessage.setText ("Enter a preset name.", juce::dontSendNotification);
        return;
    }

    const auto file = presetsFolder.getChildFile (name + ".xml");

    // Overwriting takes two clicks: the first on an existing name remembers it and turns the
    // button into "Replace preset"; a second click with the same name saves. Typing another
    // existing name in between asks again for that name.
    if (file.existsAsFile() && pendingReplaceName != name)
    {
        pendingReplaceName = name;
        presetMessage.setText ("A preset with this name exists. Click Replace preset to confirm.",
                               juce::dontSendNotification);
        savePresetButton.setButtonText ("Replace preset");
        return;
    }

    juce::String message;

    // On failure the pending name and button text stay, so a retry replaces without asking again.
    if (! referenceProcessor.savePreset (file, message))
    {
        presetMessage.setText (message, juce::dontSendNotification);
        return;
    }

    // Rebuilt so the new file is listed; its id is then its position plus one.
    refreshCollections();

    const auto id = collectionNames.indexOf (name) + 1;
    presetSelector.setSelectedId (id, juce::dontSendNotification);
    collectionsBox.setSelectedId (id, juce::dontSendNotification);
    pendingReplaceName.clear();
    savePresetButton.setButtonText ("Save preset");
    presetMessage.setText ("Saved. Audio files remain linked in their original locations.", juce::dontSendNotification);
}

void ReferenceEditor::refreshCollections()
{
    // The shown name is restored after the rebuild; a name no longer listed gives indexOf -1, id
    // 0, and no selection.
    const auto shown = presetSelector.getText();

    presetSelector.clear (juce::dontSendNotification);
    collectionsBox.clear (juce::dontSendNotification);
    collectionNames.clear();

    auto files = presetsFolder.findChildFiles (juce::File::findFiles, false, "*.xml", juce::File::FollowSymlinks::yes);

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        // Sorted by full path ignoring case, with a case-sensitive compare breaking ties, so
        // "mix.xml" and "Mix.xml" always come in the same order.
        const auto order = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        return order != 0 ? order < 0 : a.getFullPathName() < b.getFullPathName();
    });

    if (! files.isEmpty())
        presetSelector.addSectionHeading ("REFERENCE COLLECTIONS");

    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();

        // A file named only ".xml" has no name to list; a combo box cannot show an empty item.
        if (name.isEmpty())
            continue;

        collectionNames.add (name);
        // The id equals the new size, the same value as indexOf (name) + 1 used to select it.
        presetSelector.addItem (name, collectionNames.size());
        collectionsBox.addItem (name, collectionNames.size());
    }

    if (collectionNames.isEmpty())
    {
        // Clearing again removes the heading, which is added when files exist but all of them were
        // skipped as nameless.
        presetSelector.clear (juce::dontSendNotification);
        presetSelector.addItem ("No saved collections", noCollectionsItemId);
        presetSelector.setItemEnabled (noCollectionsItemId, false);
    }

    const auto id = collectionNames.indexOf (shown) + 1;
    presetSelector.setSelectedId (id, juce::dontSendNotification);
    collectionsBox.setSelectedId (id, juce::dontSendNotification);

    // Previous and next need at least two collections to step between.
    const auto canStep = collectionNames.size() > 1;
    previousPresetButton.setEnabled (canStep);
    nextPresetButton.setEnabled (canStep);
}

} // namespace tallowmere
