#pragma once

#include "ui/skins/PremiumSkin.h"

namespace tallowmere
{

//==============================================================================
/** The preset selector's look: a bare well with a centred caption and a tall, dark menu. */
class PresetSkin  : public PremiumSkin
{
public:
    PresetSkin();
    ~PresetSkin() override;

    //==============================================================================
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area,
                                       bool isHighlighted, const juce::PopupMenu::Item&,
                                       const juce::PopupMenu::Options&) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName,
                                                const juce::PopupMenu::Options&) override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                               int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight,
                                               const juce::PopupMenu::Options&) override;
    /** The framework measures section headers through getIdealPopupMenuItemSizeWithOptions
        with a standard height of -1, which routes here.
    */
    void getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& sectionName,
                                                        int& idealWidth, int& idealHeight,
                                                        const juce::PopupMenu::Options&);
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;

    /** Draws nothing: the framework frames menus that open inside a component with this,
        over the menu background's own 1 px border. Nothing else in the plug-in uses it.
    */
    void drawResizableFrame (juce::Graphics&, int width, int height, const juce::BorderSize<int>&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSkin)
};

} // namespace tallowmere
