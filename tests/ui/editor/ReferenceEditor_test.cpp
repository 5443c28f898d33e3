/*
 * Checks how the reference editor is built and how it behaves. This covers its opening size and
 * resize limits, the parent of every control, which skin each subtree uses, and key texts,
 * tooltips, colours and combo items. It also covers the gain slider's range and text parsing,
 * header double-clicks, image sharing between editors, and closing with menus or settings open.
 * ReferenceEditorTest owns a temporary presets folder, a processor and the editor built on them.
 * HostWindow puts the editor on the desktop inside a RoutingWindow and sends mouse events through
 * its peer with advancing timestamps, so hit-testing and click counting work as they do in a host.
 */
#include "ui/editor/ReferenceEditor.h"

#include "support/MessageLoop.h"
#include "support/RoutingPeer.h"
#include "support/TempFolder.h"
#include "ui/skins/Palette.h"

#include <gtest/gtest.h>

#include <optional>
#include <type_traits>
#include <vector>

namespace tallowmere::test
{

// Button already is a SettableTooltipClient; a second such base would make the cog's
// tooltip ambiguous to the tooltip window.
static_assert (std::is_convertible_v<SettingsCog*, juce::SettableTooltipClient*>);
// is_convertible is false for an ambiguous base, so this fails if the cog reaches TooltipClient by
// two paths.
static_assert (std::is_convertible_v<SettingsCog*, juce::TooltipClient*>);

namespace
{
    // The processor outlives each editor built from it, and TearDown releases the editor first.
    struct ReferenceEditorTest : ::testing::Test
    {
        TempFolder presets;
        ReferenceProcessor processor;
        std::unique_ptr<ReferenceEditor> editor;

        // No size is set here, so the editor opens at whatever size the processor has stored.
        ReferenceEditor& open()
        {
            editor = std::make_unique<ReferenceEditor> (processor, presets.get());
            return *editor;
        }

        void TearDown() override { editor.reset(); }
    };

    // Keeps the parent's own child order, so comparing vectors checks order as well as membership.
    std::vector<juce::Component*> childrenOf (juce::Component& parent)
    {
        std::vector<juce::Component*> children;
        for (auto* c : parent.getChildren())
            children.push_back (c);
        return children;
    }

    // Returns the first visible child named 'menu', or nullptr. A popup only appears here when its
    // skin's menu parent is this component.
    juce::Component* openMenuIn (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (child->getName() == "menu" && child->isVisible())
                return child;

        return nullptr;
    }

    /** The editor inside a stand-in for the host's window, so that it really shows. */
    struct HostWindow
    {
        // addToDesktop gives the window a peer with no style flags. The editor then really shows,
        // and events can be sent through that peer.
        explicit HostWindow (juce::Component& editorToShow) : editor (editorToShow)
        {
            window.setSize (editor.getWidth(), editor.getHeight());
            window.addAndMakeVisible (editor);
            window.addToDesktop (0);
            window.setVisible (true);
        }

        // Takes the window off the desktop and detaches the editor without deleting it, since the
        // fixture owns the editor. The host must therefore go before the editor does.
        ~HostWindow()
        {
            window.removeFromDesktop();
            window.removeChildComponent (&editor);
        }

        // Sends one event at position, in window coordinates. down holds the left button, so down
        // then up is a click, and two downs at different places are a drag.
        void mouse (juce::Point<float> position, bool down)
        {
            window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                                juce::ModifierKeys (down ? juce::ModifierKeys::leftButtonModifier : 0),
                                                juce::MouseInputSource::defaultPressure,
                                                juce::MouseInputSource::defaultOrientation, time);
            // Events are 50 ms apart unless a test sets time, so each release comes 50 ms after
            // its press.
            time += 50;
        }

        juce::Component& editor;
        RoutingWindow window;
        // Event time in ms. Tests that count clicks set it from the current clock.
        juce::int64 time = 1000;
    };

    /** The slider's value box, as the user types into it. */
    juce::Label* valueBoxOf (juce::Slider& slider)
    {
        // Takes the first Label child, or nullptr when the slider shows no text box.
        for (auto* c : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (c))
                return label;

        return nullptr;
    }
}

//==============================================================================
TEST_F (ReferenceEditorTest, OpensAtTheStoredSizeWithinTheResizeLimits)
{
    // With nothing stored the editor opens at 1600 x 820, and unfittedSize holds the same size.
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 1600);
    EXPECT_EQ (e.getHeight(), 820);
    EXPECT_EQ (e.unfittedSize.width, 1600);
    EXPECT_EQ (e.unfittedSize.height, 820);
    EXPECT_TRUE (e.isResizable());
    EXPECT_TRUE (e.layoutReady);

    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // Resize limits: 800 to 4000 px wide and 300 to 2200 px high.
    EXPECT_EQ (constrainer->getMinimumWidth(), 800);
    EXPECT_EQ (constrainer->getMinimumHeight(), 300);
    EXPECT_EQ (constrainer->getMaximumWidth(), 4000);
    EXPECT_EQ (constrainer->getMaximumHeight(), 2200);

    const auto children = childrenOf (e);
    EXPECT_TRUE (std::any_of (children.begin(), children.end(),
                              [] (auto* c) { return dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr; }));

    // After the processor's stored size changes, reopening uses that size, placed at the origin.
    editor.reset();
    processor.editorWidth = 1111;
    processor.editorHeight = 666;
    EXPECT_EQ (open().getBounds(), juce::Rectangle<int> (0, 0, 1111, 666));
}

TEST_F (ReferenceEditorTest, PresetsFolderDefaultsToTheProcessors)
{
    EXPECT_EQ (open().presetsFolder, presets.get());

    // An empty folder falls back to the processor's preset folder.
    editor = std::make_unique<ReferenceEditor> (processor, juce::File());
    EXPECT_EQ (editor->presetsFolder, ReferenceProcessor::getPresetFolder());
}

TEST_F (ReferenceEditorTest, ComponentTree)
{
    auto& e = open();

    std::vector<juce::Component*> mainWindow {
        &e.slotRows[0].slotButton, &e.slotRows[1].slotButton, &e.slotRows[2].slotButton,
        &e.saveButton, &e.fitButton, &e.safeComparisonButton, &e.matchButton, &e.presetSelector };
    for (auto& button : e.bandButtons)
        mainWindow.push_back (&button);
    for (auto* c : std::initializer_list<juce::Component*> {
             &e.statusLabel, &e.spectrumView, &e.meterView, &e.referenceWaveform, &e.simpleButton,
             &e.resetMetersButton, &e.loadButton, &e.mixButton, &e.referenceButton, &e.stereoButton,
             &e.monoButton, &e.sidesButton, &e.previousPresetButton, &e.nextPresetButton,
             &e.graphButtons[0], &e.graphButtons[1], &e.settingsCog, e.settingsOverlay.get(), &e.approvedKeyLayer })
        mainWindow.push_back (c);

    for (auto* c : mainWindow)
        EXPECT_EQ (c->getParentComponent(), &e) << c->getName();

    // The settings overlay exists from the start but is hidden. The tooltip window is a child of
    // the editor and stays above its siblings.
    EXPECT_FALSE (e.settingsOverlay->isVisible());
    EXPECT_EQ (e.tooltipWindow.getParentComponent(), &e);
    EXPECT_TRUE (e.tooltipWindow.isAlwaysOnTop());

    // The overlay links the four pages the editor owns.
    EXPECT_EQ (e.analyzerPanel.getParentComponent(), e.settingsOverlay.get());
    EXPECT_EQ (e.referencesPage.getParentComponent(), e.settingsOverlay.get());
    EXPECT_EQ (e.meteringPage.getParentComponent(), e.settingsOverlay.get());
    EXPECT_EQ (e.presetsPage.getParentComponent(), e.settingsOverlay.get());
    // The References page shows its content through a viewport.
    EXPECT_EQ (e.referencesViewport.getParentComponent(), &e.referencesPage);
    EXPECT_EQ (e.referencesViewport.getViewedComponent(), &e.referencesContent);

    // The exact child order: the page keys and labels, then the section buttons, each row's load,
    // keep and remove buttons, the name labels, the headers, and the monitor box last.
    std::vector<juce::Component*> references {
        &e.safeCompareButton, &e.matchRefToMixButton, &e.referencesTitle, &e.referenceGainSlider,
        &e.clearMatchButton, &e.offsetButton, &e.loopButton, &e.slopeBox, &e.bandLowLabel, &e.bandHighLabel,
        &e.editSectionButton, &e.setInButton, &e.setOutButton };
    for (auto& button : e.sectionButtons)
        references.push_back (&button);
    for (auto& row : e.slotRows)
        for (auto* button : { &row.slotLoadButton, &row.slotKeepButton, &row.slotRemoveButton })
            references.push_back (button);
    for (auto& label : e.slotNameLabels)
        references.push_back (&label);
    for (auto& label : e.sectionHeaders)
        references.push_back (&label);
    references.push_back (&e.monitorBox);
    EXPECT_EQ (childrenOf (e.referencesContent), references);

    // The Metering and Presets pages hold their controls in a content component, in this order.
    EXPECT_EQ (childrenOf (e.meteringPage.content),
               (std::vector<juce::Component*> { &e.meteringNote, &e.meterSourceBox, &e.resetOnSeekToggle,
                                                &e.meteringResetButton, &e.detailedReadingsButton }));
    EXPECT_EQ (childrenOf (e.presetsPage.content),
               (std::vector<juce::Component*> { &e.collectionsTitle, &e.collectionsNote, &e.savedCollectionCaption,
                                                &e.presetNameCaption, &e.collectionsBox, &e.presetNameEditor,
                                                &e.savePresetButton, &e.presetMessage }));

    // The spectrum keys live on the Analyzer page, not on the editor or the References page.
    for (auto* button : { &e.freezeButton, &e.holdButton, &e.resetSpectrumButton })
    {
        ASSERT_NE (button->getParentComponent(), nullptr);
        EXPECT_TRUE (e.analyzerPanel.isParentOf (button));
    }

    // Both flags start true, so the checks show that the call set them.
    bool clicksOnWave = true, clicksOnChildren = true;
    e.referenceWaveform.getInterceptsMouseClicks (clicksOnWave, clicksOnChildren);
    // The waveform takes no clicks for itself or its children, so presses go to whatever lies
    // under it.
    EXPECT_FALSE (clicksOnWave);
    EXPECT_FALSE (clicksOnChildren);
}

TEST_F (ReferenceEditorTest, SkinsBySubtree)
{
    auto& e = open();
    // Three skins by subtree: premiumSkin for the editor and its keys, presetSkin for the preset
    // selector, and settingsSkin for the overlay and the controls on its pages.
    EXPECT_EQ (&e.getLookAndFeel(), &e.premiumSkin);
    EXPECT_EQ (&e.loadButton.getLookAndFeel(), &e.premiumSkin);
    EXPECT_EQ (&e.presetSelector.getLookAndFeel(), &e.presetSkin);
    EXPECT_EQ (&e.collectionsBox.getLookAndFeel(), &e.settingsSkin);
    EXPECT_EQ (&e.settingsOverlay->getLookAndFeel(), &e.settingsSkin);
    EXPECT_EQ (&e.clearMatchButton.getLookAndFeel(), &e.settingsSkin);

    // A skin's menu parent is where its popups are placed: the editor for the first two skins and
    // the overlay for the settings skin. openMenuIn relies on this.
    EXPECT_EQ (e.premiumSkin.menuParent, &e);
    EXPECT_EQ (e.presetSkin.menuParent, &e);
    EXPECT_EQ (e.settingsSkin.menuParent, e.settingsOverlay.get());
    EXPECT_EQ (e.settingsSkin.overlayMenuParent, e.settingsOverlay.get());
}

TEST_F (ReferenceEditorTest, MainKeysTextsNamesAndTooltips)
{
    auto& e = open();

    // A null text leaves the button text unchecked. An empty name or tooltip means the button must
    // have none.
    const struct { juce::TextButton* button; const char* text; const char* name; const char* tooltip; } keys[] {
        { &e.safeComparisonButton, "Safe compare", "Safe comparison",
          "Off: match reference to your unchanged mix, with a reference headroom guard. On: allow a shared "
          "listening reduction for an exact comparison. Press Match to apply." },
        { &e.matchButton, "Match ref to mix", "Match",
          "Play the passage for at least 3 seconds, then match the reference to your mix. Whole-file reference "
          "true peak guards later loud sections. Safe comparison permits shared listening attenuation; no limiter is used." },
        { &e.resetSpectrumButton, "Reset spectrum", "Reset", "" },
        { &e.fitButton, "Fit", "Fit", "Fill this monitor. Double-click the header for the same action." },
        { &e.mixButton, "A  MIX", "A  MIX", "" },
        { &e.referenceButton, "B  REFERENCE", "B  REFERENCE", "" },
        { &e.stereoButton, "Stereo", "Stereo", "Listen to the original stereo channels." },
        { &e.monoButton, "Mono", "Mono", "Hear only Mid: (L+R)/2 in both speakers." },
        { &e.sidesButton, "Sides", "Sides", "Hear only Side: (L-R)/2, opposite polarity in each speaker." },
        { &e.previousPresetButton, "Previous preset", "", "Previous preset" },
        { &e.nextPresetButton, "Next preset", "", "Next preset" },
        { &e.graphButtons[0], "STEREO", "", "" },
        { &e.graphButtons[1], "M/S", "", "" },
        { &e.safeCompareButton, "Safe compare", "Safe compare", "" },
        { &e.matchRefToMixButton, "Match ref to mix", "Match ref to mix", "" },
        { &e.slotRows[1].slotKeepButton, nullptr, "",
          "Copy this reference into Music/Tallowmere References and remember that stable link." },
        { &e.slotRows[2].slotRemoveButton, nullptr, "", "Remove this slot. The audio file stays on disk." },
        { &e.savePresetButton, "Save preset", "Save preset", "" },
        { &e.detailedReadingsButton, "Detailed readings", "Detailed readings", "" },
    };

    for (const auto& key : keys)
    {
        if (key.text != nullptr)
        {
            EXPECT_EQ (key.button->getButtonText(), juce::String (key.text));
        }

        EXPECT_EQ (key.button->getName(), juce::String (key.name)) << key.button->getButtonText();
        EXPECT_EQ (key.button->getTooltip(), juce::String (key.tooltip)) << key.button->getButtonText();
    }

    // One text per band key, read in the array's order for as many keys as bandButtons holds.
    const char* const bandTexts[] { "SUB", "BASS", "LOW MID", "MID", "PRESENCE", "AIR", "FULL" };
    for (size_t i = 0; i < e.bandButtons.size(); ++i)
        EXPECT_EQ (e.bandButtons[i].getButtonText(), bandTexts[i]);

    // Flags are held as component properties. A property that was never set reads as 0 or false,
    // so contains is used where absence itself is the point.
    EXPECT_EQ ((int) e.previousPresetButton.getProperties()["presetStep"], -1);
    EXPECT_EQ ((int) e.nextPresetButton.getProperties()["presetStep"], 1);
    EXPECT_TRUE ((bool) e.graphButtons[1].getProperties()["graphSegment"]);
    EXPECT_TRUE ((bool) e.savePresetButton.getProperties()["settingsPrimary"]);
    EXPECT_FALSE (e.graphButtons[0].getProperties().contains ("approvedSprite"));
    EXPECT_TRUE ((bool) e.mixButton.getProperties()["approvedSprite"]);
}

TEST_F (ReferenceEditorTest, TwelveMainKeys)
{
    auto& e = open();
    // Exactly twelve direct children carry mainKey. Both lists are sorted by address, so only
    // membership counts.
    const std::vector<juce::TextButton*> expected {
        &e.mixButton, &e.referenceButton, &e.stereoButton, &e.monoButton, &e.sidesButton, &e.simpleButton,
        &e.fitButton, &e.saveButton, &e.loadButton, &e.matchButton, &e.safeComparisonButton, &e.resetMetersButton };

    std::vector<juce::TextButton*> marked;
    for (auto* c : e.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (c); button != nullptr && (bool) button->getProperties()["mainKey"])
            marked.push_back (button);

    std::sort (marked.begin(), marked.end());
    auto sortedExpected = expected;
    std::sort (sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ (marked, sortedExpected);
}

TEST_F (ReferenceEditorTest, KeyColours)
{
    auto& e = open();
    // The shared key style: the panel background, one on-colour, and separate off and on text
    // colours.
    const auto styled = [] (juce::TextButton& b)
    {
        return b.findColour (juce::TextButton::buttonColourId) == editorPanel
            && b.findColour (juce::TextButton::buttonOnColourId) == juce::Colour (0xff27584f)
            && b.findColour (juce::TextButton::textColourOffId) == juce::Colour (0xffbac5c1)
            && b.findColour (juce::TextButton::textColourOnId) == juce::Colour (0xffa4d5e5);
    };

    for (auto* button : { &e.loadButton, &e.slotRows[0].slotLoadButton, &e.slotRows[2].slotRemoveButton, &e.freezeButton,
                          &e.bandButtons[3], &e.sectionButtons[5], &e.meteringResetButton, &e.previousPresetButton,
                          &e.graphButtons[0], &e.savePresetButton })
        EXPECT_TRUE (styled (*button)) << button->getButtonText();

    // A, B, Mono and Sides keep the panel background but use a text colour of their own, the same
    // whether on or off.
    const std::pair<juce::TextButton*, juce::uint32> ownTexts[] {
        { &e.mixButton, 0xff51baff }, { &e.referenceButton, 0xffffa34f }, { &e.monoButton, 0xff74e0af }, { &e.sidesButton, 0xffc29aff } };

    for (auto& [button, argb] : ownTexts)
    {
        EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), juce::Colour (argb));
        EXPECT_EQ (button->findColour (juce::TextButton::textColourOnId), juce::Colour (argb));
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), editorPanel);
    }

    // isColourSpecified looks only at colours set on the button itself, so these two keys take
    // their background from their skin.
    EXPECT_FALSE (e.safeCompareButton.isColourSpecified (juce::TextButton::buttonColourId));
    EXPECT_FALSE (e.matchRefToMixButton.isColourSpecified (juce::TextButton::buttonColourId));
}

TEST_F (ReferenceEditorTest, ComboBoxes)
{
    auto& e = open();

    // Lists items as id=text joined by commas, so ids, texts and order are all checked together.
    const auto items = [] (juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (juce::String (box.getItemId (i)) + "=" + box.getItemText (i));
        return texts.joinIntoString (",");
    };

    EXPECT_EQ (items (e.monitorBox), "1=Stereo,2=Mono / Mid,3=Side,4=Left,5=Right");
    EXPECT_EQ (items (e.slopeBox), "1=12 dB/oct,2=48 dB/oct");
    EXPECT_EQ (items (e.meterSourceBox), "1=Mix A,2=Reference B");
    EXPECT_EQ (e.monitorBox.getTooltip(), "Listening mode. This changes what you hear, independently of the spectrum view.");

    // The three main-window boxes share panel, text and outline colours.
    for (auto* box : { &e.presetSelector, &e.monitorBox, &e.slopeBox })
    {
        EXPECT_EQ (box->findColour (juce::ComboBox::backgroundColourId), editorPanel);
        EXPECT_EQ (box->findColour (juce::ComboBox::textColourId), juce::Colour (0xffbac5c1));
        EXPECT_EQ (box->findColour (juce::ComboBox::outlineColourId), editorLine);
    }

    EXPECT_EQ (e.presetSelector.getName(), "Reference preset selector");
    EXPECT_EQ (e.presetSelector.getTextWhenNothingSelected(), "Reference presets");
    EXPECT_EQ (e.presetSelector.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_FALSE (e.presetSelector.isTextEditable());
    EXPECT_TRUE ((bool) e.presetSelector.getProperties()["approvedWell"]);

    // At the default width the selector sits in its well: caption in Figtree 14, centred between the arrows.
    const auto* caption = dynamic_cast<juce::Label*> (e.presetSelector.getChildComponent (0));
    ASSERT_NE (caption, nullptr);
    EXPECT_FLOAT_EQ (caption->getFont().getHeight(), 14.0f);
    // The caption is inset 18 px at each side and 2 px top and bottom.
    EXPECT_EQ (caption->getBounds(), juce::Rectangle<int> (18, 2, e.presetSelector.getWidth() - 36, e.presetSelector.getHeight() - 4));

    EXPECT_EQ (e.collectionsBox.getName(), "Saved reference collections");
    EXPECT_EQ (e.collectionsBox.getTextWhenNothingSelected(), "Choose a saved collection");
}

TEST_F (ReferenceEditorTest, LabelsAndPresetName)
{
    auto& e = open();

    const struct { juce::Label* label; const char* text; juce::uint32 colour; } labels[] {
        { &e.referencesTitle, "Reference library", 0xffe7eeed },
        { &e.sectionHeaders[0], "Listening & matching", 0xffbacac7 },
        { &e.sectionHeaders[1], "Frequency audition", 0xffbacac7 },
        { &e.sectionHeaders[2], "Reference passages", 0xffbacac7 },
        { &e.meteringNote, "Meters read the original audio before Match and listening filters.", 0xffe7eeed },
        { &e.collectionsTitle, "Reference collections", 0xffe7eeed },
        { &e.collectionsNote, "Save up to 3 linked references with your comparison settings.", 0xff9eafb0 },
        { &e.savedCollectionCaption, "SAVED COLLECTION", 0xff9eafb0 },
        { &e.presetNameCaption, "PRESET NAME", 0xff9eafb0 },
    };

    for (const auto& l : labels)
    {
        EXPECT_EQ (l.label->getText(), juce::String (l.text));
        EXPECT_EQ (l.label->findColour (juce::Label::textColourId), juce::Colour (l.colour)) << l.text;
    }

    EXPECT_EQ (e.statusLabel.findColour (juce::Label::textColourId), editorMutedText);
    EXPECT_EQ (e.presetMessage.findColour (juce::Label::textColourId), juce::Colour (0xffa4d5e5));
    EXPECT_EQ (e.resetOnSeekToggle.getButtonText(), "Reset measurements on DAW seek or loop");
    EXPECT_EQ (e.resetOnSeekToggle.findColour (juce::ToggleButton::textColourId), editorText);

    // The band edge labels edit only on a double click. Leaving the editor keeps the typed text
    // instead of discarding it.
    for (auto* edge : { &e.bandLowLabel, &e.bandHighLabel })
    {
        EXPECT_FALSE (edge->isEditableOnSingleClick());
        EXPECT_TRUE (edge->isEditableOnDoubleClick());
        EXPECT_FALSE (edge->doesLossOfFocusDiscardChanges());
        EXPECT_EQ (edge->getTooltip(), "Double-click and enter the boundary in Hz.");
    }

    EXPECT_EQ (e.presetNameEditor.getTextToShowWhenEmpty(), "Preset name");
    EXPECT_EQ (e.presetNameEditor.getLeftIndent(), 12);
    EXPECT_EQ (e.presetNameEditor.getTopIndent(), 8);
    // No password character is set, so the name shows as typed.
    EXPECT_EQ (e.presetNameEditor.getPasswordCharacter(), 0u);
}

TEST_F (ReferenceEditorTest, SettingsCogShowsItsTooltip)
{
    auto& e = open();
    EXPECT_EQ (e.settingsCog.getName(), "Settings");

    // The tooltip window asks through this interface.
    juce::TooltipClient& client = e.settingsCog;
    EXPECT_EQ (client.getTooltip(), "Settings");
    EXPECT_EQ (e.settingsCog.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

//==============================================================================
TEST_F (ReferenceEditorTest, GainSliderCoversTheEnginesRange)
{
    auto& e = open();
    auto& slider = e.referenceGainSlider;
    // The range is -60 to 30 dB in 0.1 dB steps, with an editable value box on the right.
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (slider.getMinimum(), -60.0);
    EXPECT_EQ (slider.getMaximum(), 30.0);
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.1);
    EXPECT_EQ (slider.getTextValueSuffix(), " dB ref");
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (slider.getTextBoxWidth(), 104);
    EXPECT_EQ (slider.getTextBoxHeight(), 34);
    EXPECT_TRUE (slider.isTextBoxEditable());
    EXPECT_EQ (slider.findColour (juce::Slider::trackColourId), editorTrack);

    // A match 45 dB down shows as such and is not pulled up to a narrower range.
    slider.setValue (-45.0, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (slider.getValue(), -45.0);
}

TEST_F (ReferenceEditorTest, GainTextThatIsNotANumberKeepsTheGain)
{
    auto& e = open();
    auto& slider = e.referenceGainSlider;
    auto* valueBox = valueBoxOf (slider);
    ASSERT_NE (valueBox, nullptr);

    // Each case starts from the value the one before left, so order matters. Text that is not a
    // number, such as 'abc', '', 'dB 3', '-' or the overflowing '1e999', keeps that value. A
    // trailing suffix and leading spaces are accepted, and a comma serves as the decimal point in
    // '-1,5'. '2, 5' reads 2, and 99 and -80 clamp to 30 and -60.
    const struct { const char* typed; double expected; } cases[] {
        { "-12.5", -12.5 }, { "abc", -12.5 }, { "", -12.5 }, { "7 dB ref", 7.0 }, { "dB 3", 7.0 },
        { "  -45", -45.0 }, { "1e999", -45.0 }, { "+.5", 0.5 }, { "-", 0.5 }, { "99", 30.0 }, { "-80", -60.0 },
        { "-1,5", -1.5 }, { "2, 5", 2.0 } };

    for (const auto& c : cases)
    {
        // Opens the box's editor and sets the text without notification. hideEditor(false) then
        // commits the text rather than discarding it.
        valueBox->showEditor();
        if (auto* textEditor = valueBox->getCurrentTextEditor())
            textEditor->setText (c.typed, false);
        valueBox->hideEditor (false);
        EXPECT_NEAR (slider.getValue(), c.expected, 1.0e-9) << "typed \"" << c.typed << "\"";
    }
}

TEST_F (ReferenceEditorTest, EachDoubleClickOnTheHeaderTogglesFitOnce)
{
    // Press times in ms. The framework counts a press soon enough after the one before as a
    // further click, up to four, and reports each from the second on as a double click; after
    // 0.6 s the fourth press still counts as a third click.
    struct Case
    {
        const char* name;
        std::vector<int> presses;
        bool fitted;
    };

    // fitted is the state expected after the presses. One double click fits, two return to the
    // start, three fit again, and a triple click counts once.
    const Case cases[] {
        { "one double click", { 0, 100 }, true },
        { "two, 0.3 s apart", { 0, 100, 400, 500 }, false },
        { "two, 0.6 s apart", { 0, 100, 700, 800 }, false },
        { "three in a row", { 0, 100, 400, 500, 800, 900 }, true },
        { "a triple click", { 0, 100, 200 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& e = open();
        HostWindow host (e);
        const juce::Point<float> header { 600.0f, 20.0f };
        // The header point must land on the editor itself, not on a child, for the presses to
        // reach it.
        ASSERT_EQ (host.window.getComponentAt (header.toInt()), &e);

        // Times start from the current clock. A move with the button up puts the pointer over the
        // header before the first press, which comes 100 ms later.
        const auto start = juce::Time::currentTimeMillis();
        host.time = start;
        host.mouse (header, false);

        for (auto press : c.presses)
        {
            host.time = start + 100 + press;
            host.mouse (header, true);
            // The release comes 50 ms after its press, because mouse advances time after each
            // event.
            host.mouse (header, false);
        }

        EXPECT_EQ (e.fitted, c.fitted);
    }
}

//==============================================================================
TEST_F (ReferenceEditorTest, ImagesAreSharedBetweenEditors)
{
    auto& first = open();
    // A second editor on the same processor, alive at the same time as the first.
    ReferenceEditor second (processor, presets.get());

    for (auto [a, b] : std::initializer_list<std::pair<juce::Image*, juce::Image*>> {
             { &first.backgroundArt, &second.backgroundArt }, { &first.logoArt, &second.logoArt },
             { &first.spectrumFrameArt, &second.spectrumFrameArt }, { &first.defaultsSheet, &second.defaultsSheet },
             { &first.blankKeyArt, &second.blankKeyArt } })
    {
        ASSERT_TRUE (a->isValid());
        // The same pixel pointer means the second editor did not load a copy of its own.
        EXPECT_EQ (a->getPixelData(), b->getPixelData());
    }

    // The background art is 3200 x 1720. The retina defaults sheet and the wide background are not
    // loaded on opening.
    EXPECT_EQ (first.backgroundArt.getWidth(), 3200);
    EXPECT_EQ (first.backgroundArt.getHeight(), 1720);
    EXPECT_FALSE (first.defaultsSheetRetina.isValid());
    EXPECT_FALSE (first.wideBackgroundArt.isValid());
}

TEST_F (ReferenceEditorTest, OpensAndClosesFiftyTimes)
{
    // Counted first, so the test can show that opening and closing leaves no extra desktop
    // components.
    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();

    for (int i = 0; i < 50; ++i)
    {
        auto& e = open();
        // Closing stores the editor's last size on the processor, as the checks after reset show.
        e.setSize (900 + i * 10, 500 + i * 5);
        editor.reset();
        ASSERT_EQ (processor.editorWidth.load(), 900 + i * 10);
        ASSERT_EQ (processor.editorHeight.load(), 500 + i * 5);
    }

    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
}

TEST_F (ReferenceEditorTest, ClosingWithAMenuOpenDismissesIt)
{
    auto& e = open();
    // Two popups are opened. After the editor goes and pending messages run, no menu may remain to
    // dismiss.
    e.monitorBox.showPopup();
    e.presetSelector.showPopup();
    editor.reset();
    pumpMessages();

    // dismissAllActiveMenus returns true only when it found an active menu.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F (ReferenceEditorTest, ClosingWithASettingsMenuOpenDismissesItBeforeTheOverlayGoes)
{
    /** Notes whether the menu was still open when the overlay that holds it began to go
        (the framework would close it a moment later, as it is taken out of the overlay).
    */
    struct OverlayWatcher : juce::ComponentListener
    {
        // A safe pointer, so the check reads null once the menu component is gone.
        juce::Component::SafePointer<juce::Component> menu;
        std::optional<bool> menuOpenAsOverlayWent;

        void componentBeingDeleted (juce::Component& overlay) override
        {
            // Taken when the overlay starts to be deleted. True would mean the editor left the
            // menu open for the framework to close.
            menuOpenAsOverlayWent = menu != nullptr && menu->isCurrentlyModal (false);
            // The overlay is going, so the watcher detaches itself.
            overlay.removeComponentListener (this);
        }
    } watcher;

    auto& e = open();
    // Shows the overlay so the meter source box inside it can open its popup there.
    e.openSettings (2);
    e.meterSourceBox.showPopup();
    watcher.menu = openMenuIn (*e.settingsOverlay);
    ASSERT_NE (watcher.menu, nullptr);
    ASSERT_TRUE (watcher.menu->isCurrentlyModal (false));
    e.settingsOverlay->addComponentListener (&watcher);

    editor.reset();
    pumpMessages();

    ASSERT_TRUE (watcher.menuOpenAsOverlayWent.has_value());
    // The editor closed the menu before taking the overlay down.
    EXPECT_FALSE (*watcher.menuOpenAsOverlayWent);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F (ReferenceEditorTest, MenusCloseWhenTheWindowIsHiddenAndOnlyThen)
{
    auto& e = open();
    HostWindow host (e);
    ASSERT_TRUE (e.isShowing());

    e.presetSelector.showPopup();
    const juce::Component::SafePointer<juce::Component> menu (openMenuIn (e));
    ASSERT_NE (menu, nullptr);
    ASSERT_TRUE (menu->isCurrentlyModal (false));

    // The framework tells a window that shows again; an open menu stays.
    e.visibilityChanged();
    EXPECT_TRUE (menu != nullptr && menu->isCurrentlyModal (false));

    // Hidden by the host: the menu closes there and then.
    e.setVisible (false);
    // Right after hiding, without running messages, the menu is either gone or no longer modal.
    EXPECT_TRUE (menu == nullptr || ! menu->isCurrentlyModal (false));

    pumpMessages();
    // Once messages have run, the selector no longer reports its popup as open.
    EXPECT_FALSE (e.presetSelector.isPopupActive());
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F (ReferenceEditorTest, ResizeCornerIsNeitherDrawnNorActiveUnderTheSettings)
{
    auto& e = open();
    e.setSize (1200, 700);
    HostWindow host (e);
    auto* corner = e.resizableCorner.get();
    ASSERT_NE (corner, nullptr);
    // The corner is visible before the settings open.
    ASSERT_TRUE (corner->isVisible());

    e.openSettings (0);
    EXPECT_FALSE (corner->isVisible());

    // The host resizes the window while the settings show; the framework would bring its
    // corner back with that.
    e.setSize (1180, 690);
    host.window.setSize (1180, 690);
    EXPECT_FALSE (corner->isVisible());

    // Its square shows the veil and what lies under it, nothing of the corner's own drawing.
    const auto cornerArea = corner->getBounds();
    // Snapshots of the corner's square with and without the corner, compared pixel by pixel.
    const auto shown = e.createComponentSnapshot (cornerArea, true, 1.0f);
    const auto wasVisible = corner->isVisible();
    // The corner is hidden only for the second snapshot, then restored to its earlier state.
    corner->setVisible (false);
    const auto veilOnly = e.createComponentSnapshot (cornerArea, true, 1.0f);
    corner->setVisible (wasVisible);

    for (int y = 0; y < cornerArea.getHeight(); ++y)
        for (int x = 0; x < cornerArea.getWidth(); ++x)
            ASSERT_EQ (shown.getPixelAt (x, y), veilOnly.getPixelAt (x, y)) << x << ", " << y;

    // A drag from the corner does not resize: the press lands on the veil and closes the settings.
    const auto drag = [&host, &e]
    {
        // Starts 4 px in from the bottom-right, on the corner, and drags 200 px left and 100 px
        // up.
        const auto start = juce::Point<float> ((float) e.getWidth() - 4.0f, (float) e.getHeight() - 4.0f);
        host.mouse (start, false);
        host.mouse (start, true);
        host.mouse (start - juce::Point<float> (200.0f, 100.0f), true);
        host.mouse (start - juce::Point<float> (200.0f, 100.0f), false);
    };

    // With the settings open, the drag leaves the size at 1180 x 690 and closes the overlay.
    drag();
    EXPECT_EQ (e.getWidth(), 1180);
    EXPECT_EQ (e.getHeight(), 690);
    EXPECT_FALSE (e.settingsOverlay->isVisible());

    // With the settings closed the corner is back and resizes.
    ASSERT_TRUE (corner->isVisible());
    // Now the corner takes the drag: 1180 - 200 = 980 wide and 690 - 100 = 590 high.
    drag();
    EXPECT_EQ (e.getWidth(), 980);
    EXPECT_EQ (e.getHeight(), 590);
}

} // namespace tallowmere::test
