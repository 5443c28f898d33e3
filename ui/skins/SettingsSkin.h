/*
 * Declares a skin derived from PresetSkin that replaces the JUCE LookAndFeel hooks called when
 * scroll bars, text and toggle buttons, text editors, popup menus, combo boxes, labels and linear
 * sliders paint themselves. Any component given this skin draws through these overrides instead of
 * the base class's. The class declares no state of its own. JUCE calls each method with the
 * component and its current state, such as the hover and pressed flags, and the class cannot be
 * copied.
 */
#pragma once

#include "ui/skins/PresetSkin.h"

namespace tallowmere
{

//==============================================================================
/** The settings window's look: flat rounded controls, thin scroll thumbs and Figtree labels. */
class SettingsSkin  : public PresetSkin
{
public:
    SettingsSkin();
    ~SettingsSkin() override;

    //==============================================================================
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    // JUCE passes the button's current background colour with the hover and pressed flags; the
    // text and toggle drawers below get the same two flags.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // A TextEditor fills its background first and draws the outline over its content afterwards.
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    // A ComboBox reads this font and this label placement when it lays out the text it shows.
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    // Slider calls this to build the label of its value box and keeps the label returned.
    juce::Label* createSliderTextBox (juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsSkin)
};

} // namespace tallowmere
