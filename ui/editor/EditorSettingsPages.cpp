/*
 * Opens the settings overlay on a requested page and places the controls of its three pages: the
 * scrolling references list, the metering page and the centred presets column. openSettings points
 * the skins' menus into the overlay, then shows it and lays the pages out. The overlay also calls
 * layoutSettingsPages through its onLayout hook. While the overlay is visible, the editor keeps
 * the framework's resize corner hidden, listening to both components for visibility changes.
 */
#include "ui/editor/ReferenceEditor.h"

namespace tallowmere
{

//==============================================================================
void ReferenceEditor::openSettings (int page)
{
    // Nothing happens until createSettingsOverlay has run.
    if (settingsOverlay == nullptr)
        return;

    // Menus opened from the pages must open inside the overlay, not under it.
    premiumSkin.overlayMenuParent = settingsOverlay.get();
    presetSkin.overlayMenuParent = settingsOverlay.get();

    settingsOverlay->selectPage (page);
    settingsOverlay->setVisible (true);
    // Passing true also asks for keyboard focus for the overlay.
    settingsOverlay->toFront (true);

    layoutSettingsPages();
}

void ReferenceEditor::componentVisibilityChanged (juce::Component& component)
{
    if (resizableCorner == nullptr || settingsOverlay == nullptr)
        return;

    // The framework keeps its corner above every child and shows it again after every
    // resize; over the veil it would be drawn and would resize the window under the
    // settings. When the settings close it comes back, except where the framework itself
    // hides it (full screen, kiosk mode).
    if (settingsOverlay->isVisible())
    {
        resizableCorner->setVisible (false);
    }
    else if (&component == settingsOverlay.get())
    {
        const auto* peer = getPeer();
        // With no peer the editor is not in a window yet, so the corner is simply shown.
        resizableCorner->setVisible (peer == nullptr || ! (peer->isFullScreen() || peer->isKioskMode()));
    }
}

//==============================================================================
void ReferenceEditor::layoutSettingsPages()
{
    // References page
    {
        referencesViewport.setBounds (referencesPage.getLocalBounds());

        // Content width is the viewport width less 18, never under 360, so a viewport narrower
        // than 378 scrolls sideways. Example: a viewport 700 wide gives a = 682, the wide layout
        // and content of 682 by 820.
        const auto a = juce::jmax (360, referencesViewport.getWidth() - 18);
        // Below 680 the passage keys wrap into rows of three, which moves the editing row down by
        // 48 and makes the content 54 taller.
        const auto narrow = a < 680;
        const auto b = a - 24;
        referencesContent.setSize (a, narrow ? 874 : 820);

        referencesTitle.setBounds (12, 8, b, 34);

        for (int k = 0; k < ReferenceProcessor::numSlots; ++k)
        {
            // Row k starts at 62 + 64k (62, 126, 190, ...). The three keys are right-aligned so
            // the last ends 10 short of the content edge, and the name label takes what is left.
            const auto t = 62 + 64 * k;
            auto& row = slotRows[(size_t) k];
            slotNameLabels[(size_t) k].setBounds (12, t - 4, a - 292, 44);
            row.slotLoadButton.setBounds (a - 268, t, 78, 36);
            row.slotKeepButton.setBounds (a - 180, t, 86, 36);
            row.slotRemoveButton.setBounds (a - 84, t, 74, 36);
        }

        sectionHeaders[0].setBounds (12, 264, b, 28);
        monitorBox.setBounds (12, 306, 160, 36);
        referenceGainSlider.setBounds (190, 306, a - 202, 36);
        safeCompareButton.setBounds (12, 360, 140, 36);
        matchRefToMixButton.setBounds (164, 360, 180, 36);
        clearMatchButton.setBounds (356, 360, juce::jmax (100, a - 368), 36);

        sectionHeaders[1].setBounds (12, 420, b, 28);
        slopeBox.setBounds (12, 462, 150, 36);
        bandLowLabel.setBounds (180, 462, 110, 36);
        bandHighLabel.setBounds (308, 462, 110, 36);

        sectionHeaders[2].setBounds (12, 522, b, 28);

        const auto columns = narrow ? 3 : 6;
        // Example: a = 682 gives (682 - 60 - 14) / 6 = 101 per key. A narrow a = 482 gives (482 -
        // 30 - 14) / 3 = 146, because integer division drops the remainder.
        const auto keyWidth = (a - (narrow ? 30 : 60) - 14) / columns;

        for (int i = 0; i < (int) sectionButtons.size(); ++i)
            sectionButtons[(size_t) i].setBounds (12 + (i % columns) * (keyWidth + 10), 564 + (i / columns) * 48, keyWidth, 36);

        const auto e = narrow ? 668 : 620;
        editSectionButton.setBounds (12, e, 100, 36);
        setInButton.setBounds (124, e, 100, 36);
        setOutButton.setBounds (236, e, 100, 36);
        loopButton.setBounds (12, e + 54, 100, 36);
        offsetButton.setBounds (124, e + 54, 140, 36);
    }

    // Metering page
    {
        const auto mw = meteringPage.content.getWidth();
        const auto g = mw - 24;

        meteringNote.setBounds (12, 14, g, 64);
        meterSourceBox.setBounds (12, 108, juce::jmin (g, 300), 36);
        resetOnSeekToggle.setBounds (12, 168, g, 40);
        meteringResetButton.setBounds (12, 238, 150, 36);
        detailedReadingsButton.setBounds (178, 238, juce::jmin (mw - 190, 210), 36);
    }

    // Presets page: one centred column
    {
        const auto pw = presetsPage.content.getWidth();
        // The column is at most 560 wide with at least 24 on each side. A page 800 wide gives cw =
        // 560 and m = 120; one 400 wide gives cw = 352 and m = 24.
        const auto cw = juce::jmin (pw - 48, 560);
        const auto m = (pw - cw) / 2;

        collectionsTitle.setBounds (m, 18, cw, 38);
        collectionsNote.setBounds (m, 66, cw, 48);
        savedCollectionCaption.setBounds (m, 132, cw, 22);
        collectionsBox.setBounds (m, 162, cw, 38);
        presetNameCaption.setBounds (m, 222, cw, 22);
        presetNameEditor.setBounds (m, 250, cw, 40);
        savePresetButton.setBounds (m + cw - 160, 312, 160, 36);
        presetMessage.setBounds (m, 365, cw, 50);
    }
}

} // namespace tallowmere
