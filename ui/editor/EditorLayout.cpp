/*
 * Places the editor's children on every resize and handles Fit and Restore. resized derives
 * margins and the spectrum area from width, height and the simple-view flag, hides the
 * detailed-only controls in simple view, then layoutHeader and layoutDetailedView set fixed pixel
 * positions chosen by width breakpoints (1000, 1450, 1560) and a short-window mode below 480 px
 * height. Fit sizes the editor to the display's user area minus the window frame; the size stored
 * with the processor is the unfitted one. A double click in the header band toggles Fit, once for
 * each pair of quick presses.
 */
#include "ui/editor/ReferenceEditor.h"
#include "ui/x11/X11Connection.h"

#include "resources/Fonts.h"

#include <BinaryData.h>

#include <cmath>

namespace tallowmere
{

//==============================================================================
void ReferenceEditor::resized()
{
    const auto width = getWidth(), height = getHeight();
    const auto simple = referenceProcessor.simpleView.load();
    // The margin is 46 px from 1000 px wide and 24 px below.
    const auto margin = width >= 1000 ? 46 : 24;

    // Sizes are stored only after layoutReady is set and while not fitted, so a fitted size is not
    // kept as the user's size.
    if (layoutReady && ! fitted)
        referenceProcessor.storeEditorSize (width, height);

    // The wide artwork is loaded on first need, once the window is over 2.75 times as wide as tall
    // (1600 by 500 gives 3.2), and kept afterwards.
    if ((double) width > 2.75 * (double) height && ! wideBackgroundArt.isValid())
        wideBackgroundArt = juce::ImageCache::getFromMemory (BinaryData::panelwideapproved_png,
                                                             BinaryData::panelwideapproved_pngSize);

    const auto areaTop = simple ? 58 : (height < 480 ? 62 : 109);
    const auto bottomReserve = simple ? 28 : (height < 480 ? 149 : 220);
    // Worked example, detailed view at 1600 by 860: top 109, reserve 220, area {46, 109, 1508,
    // 531}. At 400 px high the top is 62 and the reserve 149, giving 189 px; the height never
    // drops below 90.
    spectrumArea = { margin, areaTop, width - 2 * margin, juce::jmax (90, height - bottomReserve - areaTop) };

    const auto meterWidth = width >= 1100 ? 260 : 240;
    // The meter takes the right end of the area; the spectrum gets what is left, never less than
    // zero.
    meterView.setBounds (spectrumArea.getRight() - meterWidth, spectrumArea.getY(), meterWidth, spectrumArea.getHeight());
    spectrumView.setBounds (spectrumArea.getX(), spectrumArea.getY(),
                            juce::jmax (0, spectrumArea.getWidth() - meterWidth), spectrumArea.getHeight());

    const auto headerTop = simple ? 18 : (height < 480 ? 14 : 46);
    layoutHeader (width - margin, headerTop, simple);

    // In simple view only the header keys, spectrum and meter remain; these are shown again
    // whenever the detailed view returns.
    for (auto* child : std::initializer_list<juce::Component*> {
             &mixButton, &referenceButton, &presetSelector, &saveButton, &previousPresetButton, &nextPresetButton,
             &stereoButton, &monoButton, &sidesButton, &referenceWaveform, &loadButton, &matchButton,
             &safeComparisonButton, &resetMetersButton, &statusLabel })
        child->setVisible (! simple);

    for (auto& button : bandButtons)
        button.setVisible (! simple);

    for (auto& row : slotRows)
        row.slotButton.setVisible (! simple);

    for (auto& button : graphButtons)
        button.setVisible (! simple);

    if (! simple)
        layoutDetailedView (margin, headerTop);

    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            markApprovedSprite (*button);

    // The key layer covers the whole editor above the other children; the settings overlay is put
    // above it only while visible.
    approvedKeyLayer.setBounds (getLocalBounds());
    approvedKeyLayer.toFront (false);

    if (settingsOverlay != nullptr)
    {
        settingsOverlay->setBounds (getLocalBounds());

        if (settingsOverlay->isVisible())
            settingsOverlay->toFront (false);
    }
}

void ReferenceEditor::layoutHeader (int right, int top, bool simple)
{
    simpleButton.setButtonText (simple ? "Detailed" : "Simple");
    simpleButton.setTooltip (simple ? "Return to the detailed view" : "Show only the spectrum and meters");
    simpleButton.setToggleState (simple, juce::dontSendNotification);

    for (auto* button : std::initializer_list<juce::Button*> { &simpleButton, &fitButton, &settingsCog })
        button->setVisible (true);

    // The simple view draws these two as text links; the properties record that for whatever
    // paints them.
    for (auto* button : { &simpleButton, &fitButton })
    {
        button->getProperties().set ("textOnly", simple);
        button->getProperties().set ("headerLink", simple);
    }

    // Header keys are placed from the right edge, so they follow the window's width.
    if (simple)
    {
        simpleButton.setBounds (right - 220, top, 80, 24);
        fitButton.setBounds (right - 122, top, 60, 24);
        settingsCog.setBounds (right - 34, top, 24, 24);
    }
    else
    {
        simpleButton.setBounds (right - 232, top, 92, 31);
        fitButton.setBounds (right - 128, top, 70, 31);
        settingsCog.setBounds (right - 35, top - 1, 32, 32);
    }
}

void ReferenceEditor::layoutDetailedView (int margin, int top)
{
    const auto width = getWidth(), height = getHeight();
    const auto shortWindow = height < 480;

    // Header row: three tables by width.
    int presetX = 0, presetWidth = 0;

    if (width >= 1450)
    {
        mixButton.setBounds (315, top, 100, 31);
        referenceButton.setBounds (420, top, 138, 31);
        presetX = 632;
        presetWidth = 246;
        saveButton.setBounds (924, top, 62, 31);
    }
    else if (width >= 1000)
    {
        mixButton.setBounds (234, top, 90, 31);
        referenceButton.setBounds (332, top, 120, 31);
        presetX = 476;
        // Between 1000 and 1450 the selector grows with width: 1100 gives 120, 1000 gives 146 with
        // Save at 634, and 1200 or more gives 180.
        presetWidth = juce::jlimit (120, 180, width - 854);
        saveButton.setBounds (488 + presetWidth, top, 54, 31);
    }
    else
    {
        mixButton.setBounds (154, top, 64, 31);
        referenceButton.setBounds (226, top, 92, 31);
        presetX = 334;
        presetWidth = 120;
        // Below 1000 px the selector and Save are hidden; presetX and presetWidth still place the
        // arrows, which stay hidden with the selector.
        presetSelector.setVisible (false);
        saveButton.setVisible (false);
    }

    // Only the widest table gives 220 px or more (246), so the well flag and the arrows appear
    // only from 1450 px wide.
    const auto wideSelector = presetWidth >= 220;
    presetSelector.getProperties().set ("presetWell", wideSelector);
    presetSelector.setBounds (presetX, top, presetWidth, 31);

    const auto arrowsShown = presetSelector.isVisible() && wideSelector;
    previousPresetButton.setVisible (arrowsShown);
    nextPresetButton.setVisible (arrowsShown);
    previousPresetButton.setBounds (presetX - 30, top + 1, 26, 29);
    nextPresetButton.setBounds (presetX + presetWidth + 4, top + 1, 26, 29);
    previousPresetButton.toFront (false);
    nextPresetButton.toFront (false);

    const auto monitorKeysShown = width >= 1560;
    // The monitor keys appear from 1560 px; x steps by 92 whether shown or not: 1017, 1109, 1201.
    int monitorX = 1017;

    for (auto* button : { &stereoButton, &monoButton, &sidesButton })
    {
        button->setVisible (monitorKeysShown);

        if (monitorKeysShown)
            button->setBounds (monitorX, top, 76, 31);

        monitorX += 92;
    }

    // Spectrum keys in the spectrum view's top-right corner.
    const auto spectrum = spectrumView.getBounds();
    graphButtons[0].setBounds (spectrum.getRight() - 144, spectrumArea.getY() + 11, 66, 24);
    graphButtons[1].setBounds (spectrum.getRight() - 78, spectrumArea.getY() + 11, 62, 24);
    for (auto& button : graphButtons)
        button.toFront (false);

    // Band keys: FULL flush left, AIR flush with the spectrum's right edge, evenly spaced.
    bandButtons[4].setButtonText (width < 1000 ? "PRES" : "PRESENCE");

    const auto bandTop = spectrumArea.getBottom() + 17;
    // Worked example: a 1248 px spectrum gives (1248 - 72) / 7 = 168, capped at 155; narrow
    // windows keep 52 px.
    const auto keyWidth = juce::jlimit (52, 155, (spectrum.getWidth() - 72) / 7);
    // FULL is bandButtons[6] at the margin; the loop places indices 0 to 5 at sixths of the
    // remaining width, so index 5 ends at the spectrum's right edge. With 1248 and 155 the step is
    // about 182 px.
    bandButtons[6].setBounds (margin, bandTop, keyWidth, 31);

    for (int j = 0; j < 6; ++j)
    {
        const auto offset = (float) ((j + 1) * (spectrum.getWidth() - keyWidth)) / 6.0f;
        bandButtons[(size_t) j].setBounds (margin + (int) std::floor (offset + 0.5f), bandTop, keyWidth, 31);
    }

    const auto meter = meterView.getBounds();
    resetMetersButton.setBounds (meter.getX() + meter.getWidth() / 2 - 70, bandTop, 140, 31);

    // The reference well with the slot keys inside its top-left corner.
    referenceWaveform.setBounds (margin, bandTop + 52,
                                 juce::jmax (340, juce::roundToInt (0.64 * spectrumArea.getWidth())),
                                 shortWindow ? 56 : 104);
    const auto wave = referenceWaveform.getBounds();

    const auto slotKeyWidth = shortWindow ? 49 : 64;

    for (int i = 0; i < ReferenceProcessor::numSlots; ++i)
    {
        auto& key = slotRows[(size_t) i].slotButton;
        // Slot keys sit 12 px apart inside the well, smaller and higher in a short window.
        key.setBounds (margin + 16 + i * (slotKeyWidth + 12), wave.getY() + (shortWindow ? 8 : 16), slotKeyWidth, 31);
        key.toFront (false);
    }

    // Load, Match and Safe compare share the room right of the well.
    const auto keysLeft = wave.getRight() + 20;
    const auto room = spectrumArea.getRight() - keysLeft;

    // Worked example at 1600 px: keysLeft 1031, room 523, Match 209 wide, centred 53 px after Load
    // in the gap before Safe compare. 351 is the least room that leaves Match 120 px beside Load
    // (70) and Safe compare (137).
    if (room < 351)
    {
        loadButton.setVisible (false);
        matchButton.setVisible (false);
        safeComparisonButton.setVisible (false);
    }
    else
    {
        const auto keysTop = wave.getY() + wave.getHeight() / 2 - 15;
        const auto matchWidth = juce::jmin (room - 231, 209);
        loadButton.setBounds (keysLeft, keysTop, 70, 31);
        matchButton.setBounds (keysLeft + 70 + (room - matchWidth - 207) / 2, keysTop, matchWidth, 31);
        safeComparisonButton.setBounds (spectrumArea.getRight() - 137, keysTop, 137, 31);
    }

    statusLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    statusLabel.setBounds (margin + 12, wave.getBottom() + 4, spectrumArea.getWidth() - 24, 24);
    statusLabel.setFont (manropeFont (12.0f));
    statusLabel.setInterceptsMouseClicks (false, false);

    const auto selected = referenceProcessor.getSlotInfo ((int) parameterValue ("slot"));
    // The status row shows only when the window is tall enough and there is a status or a slot
    // message.
    statusLabel.setVisible (! shortWindow && (statusText.isNotEmpty() || selected.message.isNotEmpty()));

    if (shortWindow)
    {
        // A short window stretches the meter down to 56 px above the bottom, moves its reset key
        // below it, widens the well to the spectrum and hides the three keys beside it whatever
        // room is left.
        meterView.setBounds (meter.withHeight (juce::jmax (0, height - spectrumArea.getY() - 56)));
        resetMetersButton.setBounds (meter.getX() + meter.getWidth() / 2 - 70, height - 44, 140, 31);
        referenceWaveform.setBounds (wave.withWidth (spectrum.getWidth()));
        loadButton.setVisible (false);
        matchButton.setVisible (false);
        safeComparisonButton.setVisible (false);
    }
}

//==============================================================================
void ReferenceEditor::toggleFit()
{
    // The display under most of the editor; without one only the current size is remembered.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds(), false);

    if (display == nullptr)
    {
        if (! fitted)
            unfittedSize = { getWidth(), getHeight() };

        return;
    }

    toggleFitWithin (display->userArea, sizeAroundEditor());
}

std::optional<juce::Point<int>> ReferenceEditor::sizeAroundEditor()
{
    auto* peer = getPeer();

    if (peer == nullptr)
        return std::nullopt;

    // No frame size when the editor has no window or none is found; Fit then uses its fallback.
    const auto aroundWindow = X11Connection().sizeAroundInTopLevel ((unsigned long) peer->getNativeHandle());

    if (! aroundWindow)
        return std::nullopt;

    // The window may hold more than the editor (a plug-in wrapper's own component).
    return *aroundWindow + juce::Point<int> (peer->getBounds().getWidth() - getWidth(), peer->getBounds().getHeight() - getHeight());
}

void ReferenceEditor::toggleFitWithin (juce::Rectangle<int> userArea, std::optional<juce::Point<int>> sizeAround)
{
    // Taken only when not fitted, so the size before the first Fit survives Restore.
    if (! fitted)
        unfittedSize = { getWidth(), getHeight() };

    Size target;

    if (! fitted)
    {
        boundsBeforeFit = getBounds();
        // Without a known frame, 36 px are left for a title bar.
        const auto around = sizeAround.value_or (juce::Point<int> (0, 36));
        // Worked example: a 1920 by 1050 user area with the 36 px fallback fits to 1920 by 1014;
        // limits are 800 to 4000 wide and 300 to 2200 high.
        target = { juce::jlimit (800, 4000, userArea.getWidth() - around.x), juce::jlimit (300, 2200, userArea.getHeight() - around.y) };
    }
    else
    {
        // Restore goes back to the size held before Fit.
        target = { boundsBeforeFit.getWidth(), boundsBeforeFit.getHeight() };
    }

    // The layout pass this runs still sees the old fitted flag, so a Fit stores the fitted
    // size here; the exchange below puts the unfitted size back.
    setSize (target.width, target.height);
    fitted = ! fitted;

    // After a Fit the unfitted size is stored, after a Restore the size just set.
    referenceProcessor.storeEditorSize (fitted ? unfittedSize.width : getWidth(),
                                        fitted ? unfittedSize.height : getHeight());

    fitButton.setButtonText (fitted ? "Restore" : "Fit");
}

void ReferenceEditor::mouseDown (const juce::MouseEvent& event)
{
    // The framework counts a quick run of presses on beyond two (three of them may span twice
    // its double-click time) and reports every press of it from the second on as a double
    // click; only every second press of the run ends one.
    pressesInClickRun = event.getNumberOfClicks() > 1 ? pressesInClickRun + 1 : 1;
}

void ReferenceEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    // A run of quick presses toggles on the second, fourth and so on: the third press reports
    // three clicks with pressesInClickRun 3, odd, and is ignored.
    if (event.getNumberOfClicks() > 2 && pressesInClickRun % 2 != 0)
        return;

    // The header band is the top 30 px in simple view, 100 px otherwise.
    const auto headerBand = referenceProcessor.simpleView.load() ? 30.0f : 100.0f;

    if (event.position.y < headerBand)
        toggleFit();
}

} // namespace tallowmere
