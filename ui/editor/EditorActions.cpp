/*
 * Handlers for the editor's keys, boxes and labels, each turning a user action into processor
 * parameter writes or calls, or into a change of the editor's own views. Parameters are set by
 * name through the processor, and toggles read the current value first and write its opposite.
 * Settings held in the processor's flags rather than parameters (safe comparison, simple view,
 * reset on seek) are written directly and followed by a note to the host so that they are saved.
 */
#include "ui/editor/ReferenceEditor.h"

#include "ui/views/TypedNumbers.h"

namespace tallowmere
{

namespace
{
    constexpr int fullBandKey = 6;
    constexpr int presetsPageIndex = 3;
}

//==============================================================================
// Main window

void ReferenceEditor::slotKeyClicked (int slot)
{
    // A filled slot becomes the selected one, while an empty one opens the chooser for that slot
    // instead of being selected.
    if (referenceProcessor.getSlotInfo (slot).path.isNotEmpty())
        referenceProcessor.setParameterValue ("slot", (float) slot);
    else
        openReferenceChooser (slot, false);
}

void ReferenceEditor::loadKeyClicked()
{
    const auto slot = currentSlot();
    openReferenceChooser (slot, referenceProcessor.getSlotInfo (slot).message.isNotEmpty());
}

void ReferenceEditor::listenToSide (int side)
{
    referenceProcessor.setParameterValue ("ab", (float) side);
    refreshAbButtons();
}

void ReferenceEditor::monitorKeyClicked (int mode)
{
    // Mono and Sides toggle back to Stereo when they are already on.
    const auto active = mode != 0 && parameterValue ("monitor") == (float) mode;
    // Mode 2 clicked while the parameter is 2 writes 0, and clicked while it is 1 writes 2; mode 0
    // always writes 0.
    referenceProcessor.setParameterValue ("monitor", active ? 0.0f : (float) mode);
}

void ReferenceEditor::requestMatch()
{
    referenceProcessor.matchRequested.exchange (true);
}

void ReferenceEditor::toggleSafeComparison()
{
    auto& flag = referenceProcessor.safeComparison;
    flag.exchange (! flag.load());
    notifyHostOfStateChange();
    showStatus ("Match mode changed. Press Match to apply it.");
}

void ReferenceEditor::resetMeters()
{
    // The reset is signalled by bumping a shared counter rather than clearing values here, and the
    // view is then refreshed at once.
    referenceProcessor.meterEngine.resetGeneration.fetch_add (1);
    meterView.update();
}

void ReferenceEditor::toggleSimpleView()
{
    auto& flag = referenceProcessor.simpleView;
    flag.exchange (! flag.load());
    notifyHostOfStateChange();
    // The simple view changes the layout, so the bounds are redone before the repaint.
    resized();
    repaint();
}

void ReferenceEditor::openPresetsFromSaveKey()
{
    openSettings (presetsPageIndex);

    const auto shown = presetSelector.getText();
    // The name box is filled only when the selector shows a saved preset's name; any other text
    // leaves it empty.
    presetNameEditor.setText (collectionNames.contains (shown) ? shown : juce::String(), false);
}

void ReferenceEditor::selectGraphView (int view)
{
    referenceProcessor.setParameterValue ("view", (float) view);
    spectrumView.reset();
}

void ReferenceEditor::loadSelectedCollection()
{
    const auto id = presetSelector.getSelectedId();

    // Ids are 1-based positions in collectionNames, so 0 (nothing selected) or an id beyond the
    // list does nothing.
    if (id < 1 || id > collectionNames.size())
        return;

    const auto file = presetsFolder.getChildFile (collectionNames[id - 1] + ".xml");
    juce::String message;

    if (referenceProcessor.loadPreset (file, message))
    {
        // Mirrors the selection on the presets page without notifying its listeners.
        collectionsBox.setSelectedId (id, juce::dontSendNotification);
        showStatus ("Preset loaded.");
    }
    else
    {
        showStatus (message);
    }
}

void ReferenceEditor::stepPreset (int direction)
{
    const auto n = collectionNames.size();

    if (n == 0)
        return;

    const auto i = collectionNames.indexOf (presetSelector.getText());
    // With n = 4, stepping -1 from index 0 gives ((-1 % 4) + 4) % 4 = 3, wrapping to the last, and
    // stepping +1 from 3 gives 0. A name not in the list starts from the last when going back or
    // from the first when going forward.
    const auto target = i < 0 ? (direction < 0 ? n - 1 : 0)
                              : ((i + direction) % n + n) % n;

    // Selector ids are index + 1, and the synchronous notification lets its listener act before
    // this returns.
    presetSelector.setSelectedId (target + 1, juce::sendNotificationSync);
}

void ReferenceEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    // The band near the top of the window is split into one zone per slot.
    const auto first = (y >= 42 && y <= 90)
                           ? juce::jlimit (0, ReferenceProcessor::numSlots - 1, (x * 3) / juce::jmax (1, getWidth()))
                           : currentSlot();

    // Files beyond numSlots are ignored, and the rest fill consecutive slots from the chosen one,
    // wrapping: if numSlots is 3, two files dropped into zone 2 load into slots 2 and 0.
    for (int i = 0; i < juce::jmin (files.size(), ReferenceProcessor::numSlots); ++i)
        referenceProcessor.loadReference ((first + i) % ReferenceProcessor::numSlots, juce::File (files[i]), false);
}

void ReferenceEditor::selectBand (int index)
{
    // The full-band key only turns the band filter off, leaving the stored band and its edges as
    // they were.
    if (index == fullBandKey)
    {
        referenceProcessor.setParameterValue ("filter", 0.0f);
        return;
    }

    const auto [low, high] = referenceProcessor.getBandRange (index);
    const auto previous = (int) parameterValue ("band");

    referenceProcessor.setParameterValue ("band", (float) index);
    referenceProcessor.setParameterValue ("low", low);
    referenceProcessor.setParameterValue ("high", high);

    // Clicking the band that is already selected and filtered turns the filter off; any other
    // click selects that band and turns the filter on.
    const auto soloedAlready = index == previous && parameterValue ("filter") > 0.5f;
    referenceProcessor.setParameterValue ("filter", soloedAlready ? 0.0f : 1.0f);
}

//==============================================================================
// References page

void ReferenceEditor::slotLoadKeyClicked (int slot)
{
    openReferenceChooser (slot, referenceProcessor.getSlotInfo (slot).message.isNotEmpty());
}

void ReferenceEditor::keepCopyOfSlot (int slot)
{
    juce::String message;

    if (referenceProcessor.copyReferenceToLibrary (slot, message))
        showStatus ("Copied to Tallowmere References.");
    else
        showStatus (message);
}

void ReferenceEditor::removeSlot (int slot)
{
    referenceProcessor.clearReference (slot);
}

void ReferenceEditor::referenceGainChanged()
{
    // The gain goes to whichever slot is current when the slider moves.
    referenceProcessor.setReferenceGainDb (currentSlot(), (float) referenceGainSlider.getValue());
}

void ReferenceEditor::clearMatch()
{
    referenceProcessor.resetGains();
    showStatus ("Matching cleared. Original monitoring levels restored.");
}

void ReferenceEditor::toggleLoop()
{
    const auto slot = currentSlot();
    referenceProcessor.setLoop (slot, ! referenceProcessor.getSlotInfo (slot).loop);
}

void ReferenceEditor::monitorBoxChanged()
{
    // Box ids start at 1 and parameter values at 0, so id 1 writes 0; the same holds for the slope
    // box.
    referenceProcessor.setParameterValue ("monitor", (float) (monitorBox.getSelectedId() - 1));
}

void ReferenceEditor::slopeBoxChanged()
{
    referenceProcessor.setParameterValue ("slope", (float) (slopeBox.getSelectedId() - 1));
}

void ReferenceEditor::applyBandEdgeText (BandEdge edited)
{
    // Only the edited label is read: the other one shows its parameter rounded ("1.23k" for
    // 1234.5 Hz) or, while the host automates it, a value one tick old.
    const auto& label = edited == BandEdge::low ? bandLowLabel : bandHighLabel;
    // Text that doesn't start like a number is ignored, leaving both parameters unchanged.
    const auto typed = parseFrequencyText (label.getText());

    if (! typed)
        return;

    auto a = parameterValue ("low"), b = parameterValue ("high");

    if (edited == BandEdge::low)
        a = (float) *typed;
    else
        b = (float) *typed;

    // Low is held within 10 to 22000 Hz, and high is kept at least 1 Hz above low and at most
    // 23900 Hz. Typing 5 for low gives 10, and typing 500 for high while low is 800 gives 801.
    const auto newLow = a < 10.0f ? 10.0f : juce::jmin (a, 22000.0f);
    const auto newHigh = b < newLow + 1.0f ? newLow + 1.0f : juce::jmin (b, 23900.0f);

    referenceProcessor.setParameterValue ("low", newLow);
    referenceProcessor.setParameterValue ("high", newHigh);
    // The current band's stored range follows the edit, and the band filter is then turned on.
    referenceProcessor.setBandRange ((int) parameterValue ("band"), newLow, newHigh);
    referenceProcessor.setParameterValue ("filter", 1.0f);
}

void ReferenceEditor::sectionKeyClicked (int key)
{
    const auto slot = currentSlot();
    const auto info = referenceProcessor.getSlotInfo (slot);
    const auto section = key - 1;

    // Key 0 maps to section -1, which the check below skips.
    referenceProcessor.selectSection (slot, section);

    // A passage that was never set opens its dialog at once.
    if (section >= 0 && info.sections[(size_t) section].start >= info.sections[(size_t) section].end)
        editSection();
}

void ReferenceEditor::setSectionEdgeAtPlayhead (bool start)
{
    const auto slot = currentSlot();
    const auto info = referenceProcessor.getSlotInfo (slot);
    const auto i = info.sectionIndex;

    // A negative sectionIndex means no section is selected.
    if (i < 0)
    {
        showStatus ("Select a named section first.");
        return;
    }

    const auto p = referenceProcessor.referencePositionSeconds.load();
    const auto& section = info.sections[(size_t) i];

    if (start)
        referenceProcessor.setSection (slot, i, p, juce::jmax (p + 1.0, section.end), section.name);
    else
        referenceProcessor.setSection (slot, i, section.start, juce::jmax (p, section.start + 0.01), section.name);
}

//==============================================================================
// Spectrum keys

void ReferenceEditor::toggleFreeze()
{
    // On/off parameters count as on above 0.5 and are toggled by writing the opposite extreme.
    referenceProcessor.setParameterValue ("freeze", parameterValue ("freeze") > 0.5f ? 0.0f : 1.0f);
}

void ReferenceEditor::toggleHold()
{
    referenceProcessor.setParameterValue ("hold", parameterValue ("hold") > 0.5f ? 0.0f : 1.0f);
}

void ReferenceEditor::resetSpectrum()
{
    spectrumView.reset();
}

//==============================================================================
// Metering page

void ReferenceEditor::meterSourceChanged()
{
    // Box id 1 selects side 0 and id 2 selects side 1; any other id is clamped into that range.
    const auto side = juce::jlimit (0, 1, meterSourceBox.getSelectedId() - 1);
    meterView.meterSource = side;
    meterView.sourceButton.setButtonText (side == 1 ? "REFERENCE B" : "MIX A");
    meterView.update();
}

void ReferenceEditor::resetOnSeekClicked()
{
    referenceProcessor.resetOnSeek.store (resetOnSeekToggle.getToggleState());
    notifyHostOfStateChange();
}

void ReferenceEditor::toggleDetailedReadings()
{
    meterView.detailed = ! meterView.detailed;
    // Detailed readings change the meter layout, so it is laid out again before it updates.
    meterView.resized();
    meterView.update();
}

//==============================================================================
// Presets page

void ReferenceEditor::collectionsBoxChanged()
{
    const auto id = collectionsBox.getSelectedId();

    // Ids match the preset selector's, so a choice here goes through the selector's own
    // notification.
    if (id <= 0 || id > collectionNames.size())
        return;

    presetSelector.setSelectedId (id, juce::sendNotificationSync);
}

void ReferenceEditor::presetNameEdited()
{
    // Editing the name drops any pending replacement and restores the save button's label, so a
    // replace that was prompted for the old name no longer applies.
    pendingReplaceName.clear();
    savePresetButton.setButtonText ("Save preset");
    presetMessage.setText ({}, juce::dontSendNotification);
}

} // namespace tallowmere
