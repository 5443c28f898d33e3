/*
 * Runs the editor's periodic refresh. A 25 Hz timer calls timerCallback, which first checks
 * whether the window is really on screen. If it is not, the timer drops to a slow watch; once the
 * window is back, it restores the rate and refreshes everything. Otherwise pollProcessor copies
 * parameters and slot state into the controls, then repaintChangedKeys and repaintChangedSurface
 * compare snapshots from the previous tick (shownKeys, shownSurface, the waveform's shownSlot) and
 * repaint only what differs. A status line set by showStatus expires after six seconds, and
 * stranded X events are dispatched at the end of every shown tick.
 */
#include "ui/editor/ReferenceEditor.h"

#include "ui/skins/Palette.h"
#include "ui/x11/StrandedXEvents.h"
#include "ui/x11/WindowVisibility.h"

namespace tallowmere
{

namespace
{
    // How long a message from showStatus stays before pollProcessor clears it.
    constexpr double statusLifetimeSeconds = 6.0;
    constexpr int pollingRateHz = 25;
    /** While hidden, the timer only looks this often whether the window is back. */
    constexpr int hiddenWatchMs = 500;
    /** Whether the X server shows the window takes two round trips to ask, so while shown
        it is asked every this many ticks; a window that the host unmaps or minimises pauses
        the editor within that time.
    */
    constexpr int ticksPerScreenCheck = 5;

    // True only if the component and each of its ancestors are visible. It is cheap, so it is
    // tried before asking the X server.
    bool isVisibleAllTheWayUp (const juce::Component& component)
    {
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
            if (! c->isVisible())
                return false;

        return true;
    }

    double nowSeconds()
    {
        // Only differences and comparisons of these values are used, so the counter's starting
        // point does not matter.
        return juce::Time::getMillisecondCounterHiRes() * 0.001;
    }

    void showFrequency (juce::Label& label, float hz)
    {
        // A label the user is typing into is left alone, so the tick does not overwrite the entry.
        if (! label.isBeingEdited())
            label.setText (formatFrequency (hz), juce::dontSendNotification);
    }

    // A change to any of these fields means the waveform record is replaced. The remaining
    // SlotInfo fields are copied in place by pollProcessor.
    bool sameRecordShape (const SlotInfo& fresh, const SlotInfo& shown)
    {
        return fresh.path == shown.path
            && fresh.loading == shown.loading
            && fresh.lengthSeconds == shown.lengthSeconds
            && fresh.waveform == shown.waveform;
    }
}

//==============================================================================
void ReferenceEditor::showStatus (const juce::String& text)
{
    // Each call restarts the six-second lifetime; an expiry of 0 means no message is timed.
    statusExpiry = nowSeconds() + statusLifetimeSeconds;
    statusText = text;
    statusLabel.setText (statusText, juce::dontSendNotification);
}

void ReferenceEditor::refreshAbButtons()
{
    // A value of "ab" above 0.5 means B, the reference, is heard; the two keys are always set
    // opposite to each other.
    const auto listeningToB = parameterValue ("ab") > 0.5f;
    mixButton.setToggleState (! listeningToB, juce::dontSendNotification);
    referenceButton.setToggleState (listeningToB, juce::dontSendNotification);
}

//==============================================================================
void ReferenceEditor::timerCallback()
{
    // The framework tells a component nothing when the window above it is unmapped or
    // minimised, so the timer asks the X server itself. An editor outside any window (being
    // built) always polls.
    if (getPeer() != nullptr && ! windowIsShown())
    {
        pauseWhileHidden();
        // A hidden tick ends here, so stranded X events are not dispatched either.
        return;
    }

    // The first shown tick after a pause resumes instead of polling, because resumeAfterHidden
    // polls by itself.
    if (pausedWhileHidden)
        resumeAfterHidden();
    else
        pollProcessor();

    dispatchStrandedXEvents();
}

bool ReferenceEditor::windowIsShown()
{
    if (! isVisibleAllTheWayUp (*this))
        return false;

    // While shown, the X server is asked on every fifth tick, which is every 200 ms at 25 Hz. The
    // counter returns true at 1 to 4, fails the test at the fifth and resets. While paused, every
    // slow tick asks, so a return is noticed within 500 ms.
    if (! pausedWhileHidden && ++ticksSinceScreenCheck < ticksPerScreenCheck)
        return true;

    ticksSinceScreenCheck = 0;
    return isOnScreen (*this);
}

void ReferenceEditor::pauseWhileHidden()
{
    // This guard stops repeated hidden ticks from restarting the slow timer each time.
    if (pausedWhileHidden)
        return;

    pausedWhileHidden = true;
    startTimer (hiddenWatchMs);
}

void ReferenceEditor::resumeAfterHidden()
{
    pausedWhileHidden = false;
    // The normal rate replaces the slow hiddenWatchMs timer.
    startTimerHz (pollingRateHz);
    // Nobody read the analyzer's queue meanwhile: the spectrum starts its intake afresh and
    // keeps what it shows.
    spectrumView.resumeAfterPause();
    // Nothing was refreshed while paused, so the state is pulled at once and the whole editor is
    // repainted.
    pollProcessor();
    repaint();
}

/** Pulls the processor's state into the controls and views, and repaints what changed:
    controls repaint themselves when their state changes; the views, the key artwork and the
    window's own readouts are compared with what they showed at the last tick.
*/
void ReferenceEditor::pollProcessor()
{
    // The key's state differs from the processor's simple view flag, so the layout and drawing are
    // redone in full.
    if (simpleButton.getToggleState() != referenceProcessor.simpleView.load())
    {
        resized();
        repaint();
    }

    // Expiry clears only statusText; the label is hidden further down when no line remains to
    // show.
    if (statusExpiry > 0.0 && nowSeconds() > statusExpiry)
    {
        statusText.clear();
        statusExpiry = 0.0;
    }

    const auto selected = currentSlot();

    for (int v = 0; v < ReferenceProcessor::numSlots; ++v)
    {
        const auto info = referenceProcessor.getSlotInfo (v);
        const auto number = juce::String (v + 1);
        auto& row = slotRows[(size_t) v];

        // Example: slot index 1 with nothing loaded reads "Ref 2 / No reference loaded".
        slotNameLabels[(size_t) v].setText ("Ref " + number + " / "
                                                + (info.path.isEmpty() ? juce::String ("No reference loaded")
                                                                       : referenceName (info.path)),
                                            juce::dontSendNotification);

        // A caption that gains or loses the loading dots names another key (or none), so the
        // artwork mark is decided again with the text.
        const auto keyText = "REF " + number + (info.loading ? " ..." : "");

        if (row.slotButton.getButtonText() != keyText)
        {
            row.slotButton.setButtonText (keyText);
            markApprovedSprite (row.slotButton);
        }

        row.slotButton.setToggleState (v == selected, juce::dontSendNotification);
        row.slotButton.setTooltip (info.message.isNotEmpty() ? info.message : info.path);

        // A non-empty slot message turns Load into Relink and disables Keep copy. Keep copy also
        // needs a path and a finished load, while Remove needs only a path.
        const auto relink = info.message.isNotEmpty();
        row.slotLoadButton.setButtonText (relink ? "Relink" : "Load");
        row.slotKeepButton.setButtonText ("Keep copy");
        row.slotRemoveButton.setButtonText ("Remove");
        row.slotKeepButton.setEnabled (info.path.isNotEmpty() && ! info.loading && ! relink);
        row.slotRemoveButton.setEnabled (info.path.isNotEmpty());
    }

    const auto info = referenceProcessor.getSlotInfo (selected);

    const auto safe = referenceProcessor.safeComparison.load();
    safeComparisonButton.setToggleState (safe, juce::dontSendNotification);
    safeCompareButton.setToggleState (safe, juce::dontSendNotification);

    refreshAbButtons();

    // Combo item IDs start at 1, so mode n is ID n + 1. Modes 3 and 4 (Left, Right) light none of
    // the three monitor keys.
    const auto monitor = (int) parameterValue ("monitor");
    monitorBox.setSelectedId (monitor + 1, juce::dontSendNotification);
    stereoButton.setToggleState (monitor == 0, juce::dontSendNotification);
    monoButton.setToggleState (monitor == 1, juce::dontSendNotification);
    sidesButton.setToggleState (monitor == 2, juce::dontSendNotification);

    slopeBox.setSelectedId ((int) parameterValue ("slope") + 1, juce::dontSendNotification);

    loopButton.setToggleState (info.loop, juce::dontSendNotification);
    freezeButton.setToggleState (parameterValue ("freeze") > 0.5f, juce::dontSendNotification);
    holdButton.setToggleState (parameterValue ("hold") > 0.5f, juce::dontSendNotification);

    const auto filter = parameterValue ("filter");
    const auto band = (int) parameterValue ("band");

    // A band key is lit only while the filter is on and its band is chosen. Index 6, the FULL key,
    // is lit while the filter is off.
    for (int i = 0; i < ReferenceProcessor::numBands; ++i)
        bandButtons[(size_t) i].setToggleState (filter > 0.5f && band == i, juce::dontSendNotification);

    bandButtons[6].setToggleState (filter < 0.5f, juce::dontSendNotification);

    // Passing true includes the slider's children, so a drag or a press in its text box is not
    // overwritten by the engine's value.
    if (! referenceGainSlider.isMouseButtonDown (true))
        referenceGainSlider.setValue (referenceProcessor.getReferenceGainDb (selected), juce::dontSendNotification);

    showFrequency (bandLowLabel, parameterValue ("low"));
    showFrequency (bandHighLabel, parameterValue ("high"));

    sectionButtons[0].setButtonText ("Full track");
    sectionButtons[0].setTooltip ("Use the full reference");

    for (size_t i = 0; i < sectionButtons.size(); ++i)
    {
        if (i > 0)
        {
            const auto& section = info.sections[i - 1];
            sectionButtons[i].setButtonText (section.name);
            sectionButtons[i].setTooltip (juce::String (section.start, 2) + " - " + juce::String (section.end, 2) + " seconds");
        }

        // Key i stands for section i - 1, so a sectionIndex of -1 lights Full track. Tooltips show
        // bounds to two decimals, e.g. "1.50 - 12.00 seconds".
        sectionButtons[i].setToggleState ((int) i - 1 == info.sectionIndex, juce::dontSendNotification);
    }

    // Exchanging consumes the result, so each match outcome shows one status message instead of
    // one per tick.
    const auto status = referenceProcessor.matchStatus.exchange (noResult);
    const auto mix = juce::String (referenceProcessor.getMixGainDb (selected), 1);
    const auto ref = juce::String (referenceProcessor.getReferenceGainDb (selected), 1);

    if (status == matched)
    {
        showStatus ("Matched for listening: Mix " + mix + " dB / Ref " + ref + " dB");
    }
    else if (status == limitedByHeadroom)
    {
        showStatus ("Reference headroom limit: Ref " + ref
                    + " dB. Enable Safe comparison and Match for equal loudness.");
    }
    else if (status == notEnoughAudio)
    {
        showStatus ("Play both sources for 3 seconds, then Match. Silent audio cannot be matched.");
        referenceProcessor.matchStatus.exchange (noResult);
    }

    // A "Loading " message is dropped once the selected slot has finished loading.
    if (! info.loading && statusText.startsWith ("Loading "))
        statusText.clear();

    const auto needsReference = parameterValue ("ab") > 0.5f && info.path.isEmpty();
    // The slot's own message comes first, then the hint for B without a reference, then the timed
    // status.
    const auto lineText = info.message.isNotEmpty() ? info.message
                        : needsReference             ? juce::String ("Load a reference to hear B.")
                                                     : statusText;

    // With nothing to show, the label keeps its old text but is hidden by the next line.
    if (lineText.isNotEmpty())
        statusLabel.setText (lineText, juce::dontSendNotification);

    // The status line appears only in the full view and when the editor is at least 480 tall.
    statusLabel.setVisible (! referenceProcessor.simpleView.load() && getHeight() >= 480 && lineText.isNotEmpty());

    meterSourceBox.setSelectedId (meterView.meterSource + 1, juce::dontSendNotification);
    resetOnSeekToggle.setToggleState (referenceProcessor.resetOnSeek.load(), juce::dontSendNotification);

    const auto view = (int) parameterValue ("view");
    graphButtons[0].setToggleState (view == 0, juce::dontSendNotification);
    graphButtons[1].setToggleState (view == 1, juce::dontSendNotification);

    repaintChangedKeys();
    spectrumView.update();
    meterView.update();

    // A reload of the same file that ends between two ticks keeps path and loading state,
    // so the length and the points decide as well.
    auto fresh = referenceProcessor.getSlotInfo (selected);
    auto& shown = referenceWaveform.shownSlot;

    // Only a change of file, load state, length or points replaces the shown record. Otherwise the
    // selection, passages, loop and message are updated in place.
    if (! sameRecordShape (fresh, shown))
    {
        referenceWaveform.setSlotInfo (std::move (fresh));
    }
    else
    {
        shown.sectionIndex = fresh.sectionIndex;
        shown.sections = fresh.sections;
        shown.loop = fresh.loop;
        shown.message = fresh.message;
    }

    referenceWaveform.refresh();

    if (settingsOverlay != nullptr && settingsOverlay->isVisible())
        settingsOverlay->toFront (false);

    repaintChangedSurface();
}

//==============================================================================
void ReferenceEditor::repaintChangedSurface()
{
    // A snapshot of everything that decides the editor's own drawing, compared with shownSurface
    // from the previous tick.
    DrawnSurface surface;
    surface.width = getWidth();
    surface.height = getHeight();
    surface.simple = referenceProcessor.simpleView.load();
    surface.spectrumArea = spectrumArea;
    surface.presetSelector = presetSelector.getBounds();
    surface.presetWell = presetSelector.isVisible() && (bool) presetSelector.getProperties()["approvedWell"];
    surface.readouts = gainReadoutTexts();
    surface.readoutArea = gainReadoutArea();

    // Any change of size, mode, spectrum area or preset selector repaints the whole editor.
    const auto sameShape = surface.width == shownSurface.width && surface.height == shownSurface.height
                        && surface.simple == shownSurface.simple && surface.spectrumArea == shownSurface.spectrumArea
                        && surface.presetSelector == shownSurface.presetSelector
                        && surface.presetWell == shownSurface.presetWell;

    if (! sameShape)
        repaint();
    else if (surface.readouts != shownSurface.readouts || surface.readoutArea != shownSurface.readoutArea)
        repaint (surface.readoutArea.getUnion (shownSurface.readoutArea));

    // Stored on every tick, so the next comparison is against what was just handled.
    shownSurface = std::move (surface);
}

void ReferenceEditor::repaintChangedKeys()
{
    static const juce::Identifier spriteProperty ("approvedSprite");
    // One look per direct TextButton child, in child order. The empty last field is the area,
    // filled in below.
    std::vector<KeyLook> looks;
    looks.reserve (shownKeys.size());

    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            looks.push_back ({ button, button->getButtonText(), button->getBounds(),
                               button->findColour (juce::TextButton::textColourOnId),
                               button->findColour (juce::TextButton::textColourOffId),
                               button->isVisible(), propertyIsTrue (*button, spriteProperty),
                               button->getToggleState(), button->isEnabled(), button->isDown(), {} });

    // The layer lies over the whole editor from its origin, so the areas are its own too.
    const auto sameKeys = looks.size() == shownKeys.size();

    // Looks are matched with the previous tick by position. An unchanged key keeps its cached
    // area, so approvedKeyArea is not called for it.
    for (size_t i = 0; i < looks.size(); ++i)
    {
        auto& look = looks[i];

        if (sameKeys && look.looksTheSameAs (shownKeys[i]))
        {
            look.area = shownKeys[i].area;
            continue;
        }

        look.area = approvedKeyArea (*look.button);

        // A changed key repaints both its old and new area, clearing where it was drawn before.
        if (sameKeys)
            approvedKeyLayer.repaint (look.area.getUnion (shownKeys[i].area));
    }

    // When the number of keys differs, positions no longer correspond, so all areas were
    // recomputed and the whole layer is repainted.
    if (! sameKeys)
        approvedKeyLayer.repaint();

    shownKeys = std::move (looks);
}

} // namespace tallowmere
