/*
 * A PremiumSkin for the preset selector: combo boxes flagged "approvedWell" get a bare arrow and a
 * centred 14 pt caption, and other boxes fall through to PremiumSkin. Its popup menus take a fixed
 * geometry from the constants below, which are shared by the sizing calls, the border size and
 * getOptionsForComboBoxPopupMenu. Section header sizes pass through the item-size call and are
 * scaled down to offset the framework's enlargement.
 */
#include "ui/skins/PresetSkin.h"

#include "resources/Fonts.h"
#include "ui/skins/Palette.h"

namespace tallowmere
{

namespace
{
    // Items are 304 px wide and 42 px tall and separators 12 px tall, with an 8 px border round
    // the menu.
    constexpr int menuWidth = 304;
    constexpr int menuItemHeight = 42;
    constexpr int menuSeparatorHeight = 12;
    constexpr int menuBorder = 8;
    const juce::Colour menuRuleColour (0xff3b4c50);

    bool isApprovedWell (const juce::ComboBox& box)
    {
        return propertyIsTrue (box, "approvedWell");
    }
}

//==============================================================================
PresetSkin::PresetSkin() = default;
PresetSkin::~PresetSkin() = default;

//==============================================================================
void PresetSkin::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                     const juce::PopupMenu::Options&)
{
    // The gradient runs from the menu's top edge to its bottom, whatever its height.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff202a2d), 0.0f, 0.0f,
                                             juce::Colour (0xff131d20), 0.0f, (float) height, false));
    g.fillRect (0, 0, width, height);

    // Two nested 1 px outlines: the outer one on the edge and the inner one a pixel in.
    g.setColour (juce::Colour (0xff77878a));
    g.drawRect (0, 0, width, height, 1);
    g.setColour (juce::Colour (0xff0a1114));
    g.drawRect (1, 1, width - 2, height - 2, 1);
}

void PresetSkin::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                               bool isHighlighted, const juce::PopupMenu::Item& item,
                                               const juce::PopupMenu::Options&)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (item.isSeparator)
    {
        g.setColour (menuRuleColour);
        g.drawHorizontalLine (y + h / 2, (float) (x + 18), (float) (x + w - 18));
        return;
    }

    // Disabled items never highlight; the highlight sits 5 px in at the sides and 2 px at the top
    // and bottom.
    if (isHighlighted && item.isEnabled)
    {
        g.setColour (juce::Colour (0xff34464b));
        g.fillRoundedRectangle ((float) (x + 5), (float) (y + 2),
                                (float) juce::jmax (0, w - 10), (float) juce::jmax (0, h - 4), 3.0f);
    }

    if (item.isTicked)
    {
        g.setColour (juce::Colour (0xffa4d5e5));
        // The tick is a 4 px dot centred at x + 20 and at the item's vertical middle.
        g.fillEllipse ((float) (x + 18), (float) y + (float) h * 0.5f - 2.0f, 4.0f, 4.0f);
    }

    g.setColour (juce::Colour (item.isTicked ? 0xffb1deeb : 0xffc5cfcb).withMultipliedAlpha (item.isEnabled ? 1.0f : 0.4f));
    g.setFont (figtreeFont (15.0f));
    // The text box is inset 30 px on both sides, so centred text clears the tick dot and stays
    // centred in the item.
    g.drawFittedText (item.text, x + 30, y + 4, juce::jmax (0, w - 60), juce::jmax (0, h - 8),
                      juce::Justification::centred, 1, 0.9f);
}

void PresetSkin::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                        const juce::String& sectionName,
                                                        const juce::PopupMenu::Options&)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour (juce::Colour (0xff91a6a9));
    g.setFont (manropeFont (10.5f));
    // Header text fills all but the bottom 7 px, and the rule lies 4 px above the bottom: at y +
    // 38 in a 42 px header.
    g.drawText (sectionName.toUpperCase(), x, y, w, juce::jmax (0, h - 7), juce::Justification::centred, true);

    g.setColour (menuRuleColour);
    g.drawHorizontalLine (y + h - 4, (float) (x + 18), (float) (x + w - 18));
}

void PresetSkin::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                                       int standardMenuItemHeight,
                                                       int& idealWidth, int& idealHeight,
                                                       const juce::PopupMenu::Options& options)
{
    if (standardMenuItemHeight < 0)
    {
        // The framework enlarges what a section header asks for by half its height and a
        // quarter of its width; ask for the share that comes out at the header's size.
        getIdealPopupMenuSectionHeaderSizeWithOptions (text, idealWidth, idealHeight, options);
        // From 304 by 42 this asks for 243 by 28, which 1.25 and 1.5 bring back to 303.75 by 42.
        idealWidth = idealWidth * 4 / 5;
        idealHeight = idealHeight * 2 / 3;
        return;
    }

    // Ordinary items ignore their text and the standard height and always get the fixed sizes.
    idealWidth = menuWidth;
    idealHeight = isSeparator ? menuSeparatorHeight : menuItemHeight;
}

void PresetSkin::getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String&, int& idealWidth, int& idealHeight,
                                                                const juce::PopupMenu::Options&)
{
    idealWidth = menuWidth;
    idealHeight = menuItemHeight;
}

int PresetSkin::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&)
{
    // The same border is added to the combo menu's minimum width below.
    return menuBorder;
}

void PresetSkin::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&)
{
}

//==============================================================================
void PresetSkin::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                               int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    if (! isApprovedWell (box))
    {
        PremiumSkin::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
        return;
    }

    // The arrow is 8 px wide, ending 12 px from the right edge, and runs from 44 % to 57 % of the
    // height: in a 240 by 40 box it spans x 220 to 228 and y 17.6 to 22.8.
    const auto w = (float) width, h = (float) height;
    juce::Path arrow;
    arrow.startNewSubPath (w - 20.0f, 0.44f * h);
    arrow.lineTo (w - 16.0f, 0.57f * h);
    arrow.lineTo (w - 12.0f, 0.44f * h);

    g.setColour (juce::Colour (0xff9aafb1));
    g.strokePath (arrow, juce::PathStrokeType (1.1f));
}

juce::Font PresetSkin::getComboBoxFont (juce::ComboBox& box)
{
    return isApprovedWell (box) ? figtreeFont (14.0f) : PremiumSkin::getComboBoxFont (box);
}

void PresetSkin::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    if (! isApprovedWell (box))
    {
        PremiumSkin::positionComboBoxText (box, label);
        return;
    }

    // Equal 18 px insets keep the centred caption at the middle of the box.
    label.setBounds (18, 2, box.getWidth() - 36, box.getHeight() - 4);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (figtreeFont (14.0f));
}

// The current item is both kept in view and selected, so the menu opens on it. For a 280 px box
// the minimum is 320 + 16 = 336 px. Items use the same 42 px height that the size calls report.
juce::PopupMenu::Options PresetSkin::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label&)
{
    // The framework applies the minimum to the whole menu, borders included, so they are
    // added here to give the items max (320, w).
    return juce::PopupMenu::Options().withTargetComponent (&box)
                                     .withItemThatMustBeVisible (box.getSelectedId())
                                     .withInitiallySelectedItem (box.getSelectedId())
                                     .withMinimumWidth (juce::jmax (320, box.getWidth()) + 2 * menuBorder)
                                     .withMaximumNumColumns (1)
                                     .withStandardItemHeight (menuItemHeight);
}

} // namespace tallowmere
