/*
 * Builds and tears down the plugin editor. The constructor loads the key and panel artwork and
 * sizes the window from the processor's stored size. It then builds the main window controls,
 * moves many of them onto the settings pages, creates the settings overlay, marks the key artwork
 * and wires every control to its action before starting the 25 Hz timer. Controls are styled while
 * they are children of the editor and are then re-added to a page, which takes them out of the
 * main window. The destructor undoes this in a fixed order: dialogs, timer and menus first, then
 * listeners and look-and-feel links, before the overlay and skins go away.
 */
#include "ui/editor/ReferenceEditor.h"

#include "resources/Fonts.h"
#include "ui/editor/EditorDialog.h"
#include "ui/skins/Palette.h"
#include "ui/views/TypedNumbers.h"

#include <BinaryData.h>

#include <cmath>

namespace tallowmere
{

namespace
{
    juce::Image loadImage (const void* data, int size)
    {
        // ImageCache keeps decoded images, so loading the same embedded data again returns the
        // cached image.
        return juce::ImageCache::getFromMemory (data, size);
    }

    void applyComboColours (juce::ComboBox& box)
    {
        box.setColour (juce::ComboBox::backgroundColourId, editorPanel);
        box.setColour (juce::ComboBox::textColourId, juce::Colour (0xffbac5c1));
        box.setColour (juce::ComboBox::outlineColourId, editorLine);
    }

    void setLabel (juce::Label& label, const juce::String& text, juce::Colour colour)
    {
        label.setText (text, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, colour);
    }

    // The button is styled once here; a later addAndMakeVisible elsewhere can still move it to
    // another parent.
    void addStyled (juce::Component& parent, juce::TextButton& button)
    {
        styleTextButton (button);
        parent.addAndMakeVisible (button);
    }

    // One caption per band key, indexed like bandButtons, so bandButtons may hold no more keys
    // than this has entries. The last caption is the key that switches the band filter off.
    const char* const bandKeyTexts[] { "SUB", "BASS", "LOW MID", "MID", "PRESENCE", "AIR", "FULL" };
    const char* const sectionHeaderTexts[] { "Listening & matching", "Frequency audition", "Reference passages" };
}

//==============================================================================
ReferenceEditor::ReferenceEditor (ReferenceProcessor& owner, const juce::File& folder)
    : AudioProcessorEditor (owner),
      blankKeyArt (loadImage (BinaryData::buttonblankcontext_png, BinaryData::buttonblankcontext_pngSize)),
      defaultsSheet (loadImage (BinaryData::buttondefaults_png, BinaryData::buttondefaults_pngSize)),
      alternatesSheet (loadImage (BinaryData::buttonalternates_png, BinaryData::buttonalternates_pngSize)),
      headersSheet (loadImage (BinaryData::buttonheaders_png, BinaryData::buttonheaders_pngSize)),
      presetsFolder (folder == juce::File() ? ReferenceProcessor::getPresetFolder() : folder),
      referenceProcessor (owner),
      spectrumView (owner),
      meterView (owner),
      analyzerPanel (owner),
      referenceWaveform (owner, loadImage (BinaryData::wellapproved_png, BinaryData::wellapproved_pngSize))
{
    // Neither the waveform nor its children take clicks, so presses reach whatever lies under it.
    referenceWaveform.setInterceptsMouseClicks (false, false);

    // Menus of these skins open inside the editor; openSettings later adds the overlay as their
    // overlay parent.
    premiumSkin.menuParent = this;
    presetSkin.menuParent = this;
    setLookAndFeel (&premiumSkin);

    // Every menu window opened through any of the three skins is handed to hostKeyboardFocus to
    // watch.
    for (auto* skin : std::initializer_list<PremiumSkin*> { &premiumSkin, &presetSkin, &settingsSkin })
        skin->onMenuWindow = [this] (juce::Component& menuWindow) { hostKeyboardFocus.watchMenu (menuWindow); };

    const auto width = referenceProcessor.editorWidth.load();
    const auto height = referenceProcessor.editorHeight.load();
    setResizable (true, true);
    setResizeLimits (800, 300, 4000, 2200);
    setSize (width, height);
    // The size to return to after fitting. While fitted, the destructor saves this instead of the
    // current size.
    unfittedSize = { width, height };

    addMainWindowControls();
    buildReferencesPage();
    buildMeteringPage();
    buildPresetsPage();

    addStyled (*this, previousPresetButton);
    addStyled (*this, nextPresetButton);
    for (auto& button : graphButtons)
        addStyled (*this, button);

    addAndMakeVisible (settingsCog);

    createSettingsOverlay();

    for (auto* key : { &mixButton, &referenceButton, &stereoButton, &monoButton, &sidesButton, &simpleButton,
                       &fitButton, &saveButton, &loadButton, &matchButton, &safeComparisonButton, &resetMetersButton })
        key->getProperties().set ("mainKey", true);

    // Marking runs over direct children only, so buttons already moved onto the settings pages are
    // not marked here.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            markApprovedSprite (*button);

    // The key layer is added after every other child, overlay included, so it starts in front of
    // them. Its paint draws artwork for each direct TextButton child of the editor.
    addAndMakeVisible (approvedKeyLayer);
    approvedKeyLayer.paintCallback = [this] (juce::Graphics& g)
    {
        const auto artwork = approvedKeyArtwork();

        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                paintApprovedKey (artwork, g, *button);
    };

    installActions();
    refreshCollections();

    // Set once every child exists, just before the first tick and the first layout.
    layoutReady = true;
    startTimerHz (25);
    // An immediate tick fills the controls with the processor's state before the first layout.
    timerCallback();
    resized();
}

ReferenceEditor::~ReferenceEditor()
{
    // While the keyboard focus keeper still watches them, so that the host gets its keys back.
    EditorDialog::closeDialogsOf (*this);
    // Stopped before any member is destroyed, so no tick runs on a partly destroyed editor.
    stopTimer();
    juce::PopupMenu::dismissAllActiveMenus();

    // While fitted to the monitor, the size from before fitting is saved, so the next editor opens
    // at the user's own size.
    referenceProcessor.storeEditorSize (fitted ? unfittedSize.width : getWidth(),
                                        fitted ? unfittedSize.height : getHeight());

    if (resizableCorner != nullptr)
        resizableCorner->removeComponentListener (this);

    settingsOverlay->removeComponentListener (this);

    // Look-and-feel links and menu parents are cleared before the overlay and the skins are
    // destroyed; JUCE asserts when a LookAndFeel is deleted while still in use.
    premiumSkin.overlayMenuParent = nullptr;
    presetSkin.overlayMenuParent = nullptr;
    presetSelector.setLookAndFeel (nullptr);
    collectionsBox.setLookAndFeel (nullptr);
    settingsOverlay->setLookAndFeel (nullptr);
    settingsSkin.menuParent = nullptr;
    settingsSkin.overlayMenuParent = nullptr;

    settingsOverlay.reset();
    setLookAndFeel (nullptr);
    // The callback captures this, so it is cleared and the layer no longer calls into the editor
    // being destroyed.
    approvedKeyLayer.paintCallback = nullptr;
}

//==============================================================================
void ReferenceEditor::addMainWindowControls()
{
    // The slot keys stay in the main window. The load, keep and remove keys added here are moved
    // to the references page by buildReferencesPage.
    for (auto& row : slotRows)
    {
        for (auto* button : { &row.slotButton, &row.slotLoadButton, &row.slotKeepButton, &row.slotRemoveButton })
            addStyled (*this, *button);

        row.slotButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffa34f));
    }

    // Several of these are re-added to referencesContent in buildReferencesPage; being added here
    // first gives them the shared styling.
    for (auto* button : { &saveButton, &fitButton, &safeComparisonButton, &matchButton, &clearMatchButton,
                          &loopButton, &freezeButton, &holdButton, &resetSpectrumButton, &editSectionButton,
                          &setInButton, &setOutButton, &offsetButton })
        addStyled (*this, *button);

    fitButton.setTooltip ("Fill this monitor. Double-click the header for the same action.");
    safeComparisonButton.setTooltip ("Off: match reference to your unchanged mix, with a reference headroom guard. "
                                     "On: allow a shared listening reduction for an exact comparison. Press Match to apply.");
    matchButton.setTooltip ("Play the passage for at least 3 seconds, then match the reference to your mix. "
                            "Whole-file reference true peak guards later loud sections. "
                            "Safe comparison permits shared listening attenuation; no limiter is used.");

    for (auto* box : { &presetSelector, &monitorBox, &slopeBox })
    {
        addAndMakeVisible (*box);
        applyComboColours (*box);
    }

    presetSelector.setName ("Reference preset selector");
    presetSelector.setTextWhenNothingSelected ("Reference presets");
    // The skin places the caption by these properties when it is attached, so they come first.
    presetSelector.getProperties().set ("approvedWell", true);
    presetSelector.getProperties().set ("presetWell", true);
    presetSelector.setLookAndFeel (&presetSkin);
    presetSelector.setJustificationType (juce::Justification::centred);
    presetSelector.setEditableText (false);

    // IDs run from 1 for Stereo to 5 for Right, matching the monitor value + 1 that pollProcessor
    // selects.
    monitorBox.addItemList ({ "Stereo", "Mono / Mid", "Side", "Left", "Right" }, 1);
    monitorBox.setTooltip ("Listening mode. This changes what you hear, independently of the spectrum view.");
    slopeBox.addItemList ({ "12 dB/oct", "48 dB/oct" }, 1);

    // The engine's full gain range, so a match below -30 dB shows and survives a touch of the slider.
    referenceGainSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    referenceGainSlider.setRange (-60.0, 30.0, 0.1);
    referenceGainSlider.setTextValueSuffix (" dB ref");
    referenceGainSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 22);
    referenceGainSlider.setColour (juce::Slider::trackColourId, editorTrack);
    referenceGainSlider.valueFromTextFunction = [this] (const juce::String& text)
    {
        // Text that is not a number keeps the gain instead of reading as 0 dB.
        return parseNumberText (text).value_or (referenceGainSlider.getValue());
    };
    addAndMakeVisible (referenceGainSlider);

    for (size_t i = 0; i < bandButtons.size(); ++i)
    {
        bandButtons[i].setButtonText (bandKeyTexts[i]);
        addStyled (*this, bandButtons[i]);
    }

    for (auto* label : { &bandLowLabel, &bandHighLabel })
    {
        // Only a double-click starts editing, and losing focus keeps the typed text so that
        // onTextChange can apply it.
        label->setEditable (false, true, false);
        label->setTooltip ("Double-click and enter the boundary in Hz.");
        addAndMakeVisible (*label);
    }

    for (auto& button : sectionButtons)
        addStyled (*this, button);

    statusLabel.setColour (juce::Label::textColourId, editorMutedText);
    statusLabel.setFont (manropeFont (11.0f));
    addAndMakeVisible (statusLabel);
    addAndMakeVisible (spectrumView);
    addAndMakeVisible (meterView);

    backgroundArt = loadImage (BinaryData::panelapproved_png, BinaryData::panelapproved_pngSize);
    logoArt = loadImage (BinaryData::brandapproved_png, BinaryData::brandapproved_pngSize);
    spectrumFrameArt = loadImage (BinaryData::glassrimapproved_png, BinaryData::glassrimapproved_pngSize);

    addAndMakeVisible (referenceWaveform);

    // The viewport does not own the content, which is a member of the editor and is destroyed with
    // it.
    referencesPage.addAndMakeVisible (referencesViewport);
    referencesViewport.setViewedComponent (&referencesContent, false);
    // addAndMakeVisible removes a component from any previous parent, so these now live on the
    // references page.
    referencesContent.addAndMakeVisible (safeCompareButton);
    referencesContent.addAndMakeVisible (matchRefToMixButton);
    referencesContent.addAndMakeVisible (referencesTitle);

    for (auto* button : { &simpleButton, &resetMetersButton, &loadButton, &mixButton, &referenceButton,
                          &stereoButton, &monoButton, &sidesButton })
        addStyled (*this, *button);

    resetSpectrumButton.setButtonText ("Reset spectrum");
    matchButton.setButtonText ("Match ref to mix");
    safeComparisonButton.setButtonText ("Safe compare");

    // Each key has the same colour on and off, so its text colour stays the same whichever state
    // it is in.
    const std::pair<juce::TextButton*, juce::uint32> keyColours[] {
        { &mixButton, 0xff51baff }, { &referenceButton, 0xffffa34f }, { &monoButton, 0xff74e0af }, { &sidesButton, 0xffc29aff } };

    for (auto& [button, argb] : keyColours)
    {
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (argb));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (argb));
    }

    stereoButton.setTooltip ("Listen to the original stereo channels.");
    monoButton.setTooltip ("Hear only Mid: (L+R)/2 in both speakers.");
    sidesButton.setTooltip ("Hear only Side: (L-R)/2, opposite polarity in each speaker.");

    const std::pair<juce::TextButton*, int> presetSteps[] { { &previousPresetButton, -1 }, { &nextPresetButton, 1 } };

    for (auto& [button, direction] : presetSteps)
    {
        button->setButtonText (direction < 0 ? "Previous preset" : "Next preset");
        button->setTooltip (button->getButtonText());
        // The step direction, -1 or 1, is stored on the key as a property as well as captured by
        // its click action.
        button->getProperties().set ("presetStep", direction);
    }

    graphButtons[0].setButtonText ("STEREO");
    graphButtons[1].setButtonText ("M/S");
    for (auto& button : graphButtons)
        button.getProperties().set ("graphSegment", true);

    settingsCog.setTooltip ("Settings");
    settingsCog.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ReferenceEditor::buildReferencesPage()
{
    // Replaces the 60 by 22 text box set in addMainWindowControls with the size used on the
    // references page.
    referenceGainSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 104, 34);
    // The wheel scrolls the page: passing over the gain must not undo a match.
    referenceGainSlider.setScrollWheelEnabled (false);

    // Each of these was added to the editor earlier, so adding it here moves it onto the
    // references page.
    for (auto* child : std::initializer_list<juce::Component*> {
             &referenceGainSlider, &clearMatchButton, &offsetButton, &loopButton, &slopeBox, &bandLowLabel,
             &bandHighLabel, &editSectionButton, &setInButton, &setOutButton, &freezeButton, &holdButton,
             &resetSpectrumButton })
        referencesContent.addAndMakeVisible (child);

    for (auto& button : sectionButtons)
        referencesContent.addAndMakeVisible (button);

    for (auto& row : slotRows)
        for (auto* button : { &row.slotLoadButton, &row.slotKeepButton, &row.slotRemoveButton })
            referencesContent.addAndMakeVisible (button);

    for (auto& row : slotRows)
    {
        row.slotKeepButton.setTooltip ("Copy this reference into Music/Tallowmere References and remember that stable link.");
        row.slotRemoveButton.setTooltip ("Remove this slot. The audio file stays on disk.");
    }

    analyzerPanel.adoptSpectrumButtons (&freezeButton, &holdButton, &resetSpectrumButton);

    for (auto& label : slotNameLabels)
    {
        label.setColour (juce::Label::textColourId, editorText);
        referencesContent.addAndMakeVisible (label);
    }

    for (size_t j = 0; j < sectionHeaders.size(); ++j)
    {
        setLabel (sectionHeaders[j], sectionHeaderTexts[j], juce::Colour (0xffbacac7));
        referencesContent.addAndMakeVisible (sectionHeaders[j]);
    }

    setLabel (referencesTitle, "Reference library", editorText);
    // The monitor box also leaves the main window for the references page.
    referencesContent.addAndMakeVisible (monitorBox);
}

void ReferenceEditor::buildMeteringPage()
{
    auto& content = meteringPage.content;

    setLabel (meteringNote, "Meters read the original audio before Match and listening filters.", editorText);
    content.addAndMakeVisible (meteringNote);

    // IDs 1 and 2, matching the meterSource + 1 that pollProcessor selects.
    meterSourceBox.addItemList ({ "Mix A", "Reference B" }, 1);
    content.addAndMakeVisible (meterSourceBox);

    resetOnSeekToggle.setColour (juce::ToggleButton::textColourId, editorText);
    content.addAndMakeVisible (resetOnSeekToggle);

    for (auto* button : { &meteringResetButton, &detailedReadingsButton })
        addStyled (content, *button);
}

void ReferenceEditor::buildPresetsPage()
{
    auto& content = presetsPage.content;
    const juce::Colour captionColour (0xff9eafb0);

    setLabel (collectionsTitle, "Reference collections", editorText);
    setLabel (collectionsNote, "Save up to 3 linked references with your comparison settings.", captionColour);
    setLabel (savedCollectionCaption, "SAVED COLLECTION", captionColour);
    setLabel (presetNameCaption, "PRESET NAME", captionColour);

    for (auto* label : { &collectionsTitle, &collectionsNote, &savedCollectionCaption, &presetNameCaption })
        content.addAndMakeVisible (label);

    collectionsBox.setName ("Saved reference collections");
    collectionsBox.setTextWhenNothingSelected ("Choose a saved collection");
    collectionsBox.setLookAndFeel (&settingsSkin);
    content.addAndMakeVisible (collectionsBox);

    presetNameEditor.setTextToShowWhenEmpty ("Preset name", juce::Colour (0xff809496));
    presetNameEditor.setFont (figtreeFont (14.0f));
    presetNameEditor.setIndents (12, 8);
    // Focusing the editor selects its text, so typing replaces the previous name.
    presetNameEditor.setSelectAllWhenFocused (true);
    content.addAndMakeVisible (presetNameEditor);

    savePresetButton.getProperties().set ("settingsPrimary", true);
    addStyled (content, savePresetButton);

    presetMessage.setColour (juce::Label::textColourId, juce::Colour (0xffa4d5e5));
    content.addAndMakeVisible (presetMessage);
}

void ReferenceEditor::createSettingsOverlay()
{
    settingsOverlay = std::make_unique<SettingsOverlay> (analyzerPanel, referencesPage, meteringPage, presetsPage);
    // Added hidden; it only appears through openSettings.
    addChildComponent (*settingsOverlay);
    settingsOverlay->setLookAndFeel (&settingsSkin);
    settingsSkin.menuParent = settingsOverlay.get();
    settingsSkin.overlayMenuParent = settingsOverlay.get();
    // The overlay calls this whenever it needs its pages placed again.
    settingsOverlay->onLayout = [this] { layoutSettingsPages(); };

    // These registrations drive componentVisibilityChanged for both the overlay and the resize
    // corner.
    settingsOverlay->addComponentListener (this);

    if (resizableCorner != nullptr)
        resizableCorner->addComponentListener (this);
}

void ReferenceEditor::installActions()
{
    for (int n = 0; n < ReferenceProcessor::numSlots; ++n)
    {
        auto& row = slotRows[(size_t) n];
        // Each lambda captures its row index by value, so every row acts on its own slot.
        row.slotButton.onClick = [this, n] { slotKeyClicked (n); };
        row.slotLoadButton.onClick = [this, n] { slotLoadKeyClicked (n); };
        row.slotKeepButton.onClick = [this, n] { keepCopyOfSlot (n); };
        row.slotRemoveButton.onClick = [this, n] { removeSlot (n); };
    }

    saveButton.onClick = [this] { openPresetsFromSaveKey(); };
    fitButton.onClick = [this] { toggleFit(); };
    safeComparisonButton.onClick = [this] { toggleSafeComparison(); };
    matchButton.onClick = [this] { requestMatch(); };
    presetSelector.onChange = [this] { loadSelectedCollection(); };

    for (int i = 0; i < (int) bandButtons.size(); ++i)
        bandButtons[(size_t) i].onClick = [this, i] { selectBand (i); };

    simpleButton.onClick = [this] { toggleSimpleView(); };
    resetMetersButton.onClick = [this] { resetMeters(); };
    loadButton.onClick = [this] { loadKeyClicked(); };
    mixButton.onClick = [this] { listenToSide (0); };
    referenceButton.onClick = [this] { listenToSide (1); };
    stereoButton.onClick = [this] { monitorKeyClicked (0); };
    monoButton.onClick = [this] { monitorKeyClicked (1); };
    sidesButton.onClick = [this] { monitorKeyClicked (2); };
    previousPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };

    for (int k = 0; k < (int) graphButtons.size(); ++k)
        graphButtons[(size_t) k].onClick = [this, k] { selectGraphView (k); };

    settingsCog.onClick = [this] { openSettings (0); };

    // The page keys share their actions with the main-window keys: safe comparison, match and
    // meter reset each have two ways in.
    safeCompareButton.onClick = [this] { toggleSafeComparison(); };
    matchRefToMixButton.onClick = [this] { requestMatch(); };
    referenceGainSlider.onValueChange = [this] { referenceGainChanged(); };
    clearMatchButton.onClick = [this] { clearMatch(); };
    loopButton.onClick = [this] { toggleLoop(); };
    offsetButton.onClick = [this] { editOffset(); };
    monitorBox.onChange = [this] { monitorBoxChanged(); };
    slopeBox.onChange = [this] { slopeBoxChanged(); };
    // Both boundary labels go through applyBandEdgeText, differing only in the edge.
    bandLowLabel.onTextChange = [this] { applyBandEdgeText (BandEdge::low); };
    bandHighLabel.onTextChange = [this] { applyBandEdgeText (BandEdge::high); };

    for (int k = 0; k < (int) sectionButtons.size(); ++k)
        sectionButtons[(size_t) k].onClick = [this, k] { sectionKeyClicked (k); };

    editSectionButton.onClick = [this] { editSection(); };
    setInButton.onClick = [this] { setSectionEdgeAtPlayhead (true); };
    setOutButton.onClick = [this] { setSectionEdgeAtPlayhead (false); };

    freezeButton.onClick = [this] { toggleFreeze(); };
    holdButton.onClick = [this] { toggleHold(); };
    resetSpectrumButton.onClick = [this] { resetSpectrum(); };

    meterSourceBox.onChange = [this] { meterSourceChanged(); };
    resetOnSeekToggle.onClick = [this] { resetOnSeekClicked(); };
    meteringResetButton.onClick = [this] { resetMeters(); };
    detailedReadingsButton.onClick = [this] { toggleDetailedReadings(); };

    collectionsBox.onChange = [this] { collectionsBoxChanged(); };
    presetNameEditor.onTextChange = [this] { presetNameEdited(); };
    presetNameEditor.onReturnKey = [this] { saveTypedPreset(); };
    // Escape ends the typing; the settings window keeps the focus, so the next one closes it.
    presetNameEditor.onEscapeKey = [this] { presetNameEditor.giveAwayKeyboardFocus(); };
    savePresetButton.onClick = [this] { saveTypedPreset(); };
}

//==============================================================================
void ReferenceEditor::visibilityChanged()
{
    // Hiding dismisses open menus. The editor pauses only when it is in a window, like
    // timerCallback, which keeps polling while there is no peer.
    if (! isShowing())
    {
        juce::PopupMenu::dismissAllActiveMenus();

        if (getPeer() != nullptr)
            pauseWhileHidden();
    }
    else if (pausedWhileHidden)
    {
        resumeAfterHidden();
    }

    refreshAbButtons();
}

bool ReferenceEditor::isInterestedInFileDrag (const juce::StringArray&)
{
    // Any set of dragged files is accepted at this stage.
    return true;
}

//==============================================================================
int ReferenceEditor::currentSlot() const
{
    // The float is truncated, then clamped: a value past the last slot reads as the last, and a
    // negative one as the first.
    return juce::jlimit (0, ReferenceProcessor::numSlots - 1, (int) parameterValue ("slot"));
}

float ReferenceEditor::parameterValue (const char* parameterId) const
{
    // An unknown ID returns 0, so it reads as off or as the first choice.
    if (auto* value = referenceProcessor.parameters.getRawParameterValue (parameterId))
        return value->load();

    return 0.0f;
}

void ReferenceEditor::notifyHostOfStateChange()
{
    // Tells the host that state outside the parameters has changed.
    referenceProcessor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

ApprovedKeyArtwork ReferenceEditor::approvedKeyArtwork()
{
    return { keyArtCache, presetWellArt, compactKeyArt,
             defaultsSheetRetina, alternatesSheetRetina, headersSheetRetina,
             blankKeyArt, defaultsSheet, alternatesSheet, headersSheet };
}

} // namespace tallowmere
