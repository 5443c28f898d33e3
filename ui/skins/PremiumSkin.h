#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tallowmere
{

//==============================================================================
/** The main window's look: keys and combo boxes on the approved key art, and popup menus that
    open as child components inside the plug-in window rather than as desktop windows.
*/
class PremiumSkin  : public juce::LookAndFeel_V4
{
public:
    PremiumSkin();
    ~PremiumSkin() override;

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getPopupMenuFont() override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
    void preparePopupMenuWindow (juce::Component&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    /** The placeholder sits where the label draws a chosen item; the framework would draw
        it at the label's size but from the box's top left corner.
    */
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;

    juce::Label* createSliderTextBox (juce::Slider&) override;

    //==============================================================================
    /** Where popup menus open; not owned. */
    juce::Component* menuParent = nullptr;
    /** The preferred menu parent while it is visible (the settings overlay); not owned. */
    juce::Component* overlayMenuParent = nullptr;
    juce::Image keyBackgroundArt;
    /** Told of each popup menu's window as it opens, before it is shown. */
    std::function<void (juce::Component& menuWindow)> onMenuWindow;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PremiumSkin)
};

} // namespace tallowmere
