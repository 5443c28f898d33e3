/*
 * Draws keys and combo boxes over keyBackgroundArt through drawNineSlice, with variants picked by
 * flags in each component's property set that both button methods consult. Popup menus go to
 * overlayMenuParent while it is visible, otherwise to menuParent, and onMenuWindow sees each menu
 * window before it is shown. Slider value boxes are replaced by SliderValueBox, styled from the
 * box the framework would have made.
 */
#include "ui/skins/PremiumSkin.h"

#include "resources/Fonts.h"
#include "ui/skins/Palette.h"

#include <BinaryData.h>

namespace tallowmere
{

namespace
{
    /** A slider's value box that passes the wheel on to its slider, as any component does; the
        slider turns with it or, with its wheel turned off, hands it on to the page that scrolls.
        The framework's own box swallows it.
    */
    class SliderValueBox : public juce::Label
    {
    public:
        // The slider speaks for its value, as it does with the framework's box.
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
        {
            return createIgnoredAccessibilityHandler (*this);
        }
    };
}

//==============================================================================
PremiumSkin::PremiumSkin()
    : keyBackgroundArt (juce::ImageCache::getFromMemory (BinaryData::buttonapproved_png,
                                                         BinaryData::buttonapproved_pngSize))
{
    // Colours set here reach every combo box, menu and text editor that uses this skin and has no
    // colour of its own.
    setColour (juce::ComboBox::backgroundColourId,    juce::Colour (0xff20282b));
    setColour (juce::ComboBox::textColourId,          juce::Colour (0xffc5cfcb));
    setColour (juce::ComboBox::outlineColourId,       juce::Colour (0xff647174));
    setColour (juce::PopupMenu::backgroundColourId,   juce::Colour (0xff151f23));
    setColour (juce::PopupMenu::textColourId,         juce::Colour (0xffc5cfcb));
    setColour (juce::TextEditor::backgroundColourId,  juce::Colour (0xff10191c));
    setColour (juce::TextEditor::textColourId,        juce::Colour (0xffd2dcd6));
}

PremiumSkin::~PremiumSkin() = default;

//==============================================================================
void PremiumSkin::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // These variants paint their own background or none; "presetStep" is tested by presence
    // because its value is a direction, not a flag.
    if (propertyIsTrue (button, "approvedSprite")
        || button.getProperties().contains ("presetStep")
        || propertyIsTrue (button, "textOnly"))
        return;

    const auto bounds = button.getLocalBounds().toFloat();

    if (propertyIsTrue (button, "graphSegment"))
    {
        g.setColour (juce::Colour (button.getToggleState() ? 0xff3a4a50 : 0xff253338));
        g.fillRect (bounds);
        return;
    }

    // Source corners of 18 px are drawn 6 px wide, whatever the key's size.
    drawNineSlice (g, keyBackgroundArt, bounds, 18, 6.0f);

    const auto w = bounds.getWidth(), h = bounds.getHeight();
    // Hover and press shading sit 3 px inside the edge; jmax stops the size going negative on keys
    // under 6 px. Pressed wins over hovered.
    const juce::Rectangle<float> inner (3.0f, 3.0f, juce::jmax (0.0f, w - 6.0f), juce::jmax (0.0f, h - 6.0f));

    if (shouldDrawButtonAsDown)
    {
        g.setColour (juce::Colours::black.withAlpha (0.13f));
        g.fillRoundedRectangle (inner, 2.0f);
    }
    else if (shouldDrawButtonAsHighlighted)
    {
        g.setColour (juce::Colours::white.withAlpha (0.035f));
        g.fillRoundedRectangle (inner, 2.0f);
    }

    // A toggled key gets a 1 px bar over the middle half of its width, 5 px above the bottom: on
    // an 80 by 30 key it spans x 20 to 60 at y 25.
    if (button.getToggleState())
    {
        g.setColour (button.findColour (juce::TextButton::textColourOnId).withAlpha (0.85f));
        g.fillRect (juce::Rectangle<float> (0.25f * w, h - 5.0f, 0.5f * w, 1.0f));
    }
}

void PremiumSkin::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                  bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (propertyIsTrue (button, "approvedSprite"))
        return;

    if (propertyIsTrue (button, "headerLink"))
    {
        const auto alpha = shouldDrawButtonAsDown ? 0.95f : (shouldDrawButtonAsHighlighted ? 0.85f : 0.55f);
        g.setColour (juce::Colour (0xffb8c8c7).withAlpha (alpha));
        g.setFont (figtreeFont (11.0f));
        g.drawText (button.getButtonText().toUpperCase(), button.getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    if (button.getProperties().contains ("presetStep"))
    {
        // The value sets direction and width: 1 gives x at cx-2, cx+2, cx-2, a chevron pointing
        // right, and -1 mirrors it to point left. No text is drawn.
        const auto d = (float) static_cast<int> (button.getProperties()["presetStep"]);
        const auto centre = button.getLocalBounds().toFloat().getCentre();
        const auto cx = centre.x, cy = centre.y;

        g.setColour (juce::Colour (0xffa5b6b7).withAlpha (button.isEnabled() ? 0.8f : 0.25f));
        strokeOpenPath (g, { { cx - 2.0f * d, cy - 4.0f }, { cx + 2.0f * d, cy }, { cx - 2.0f * d, cy + 4.0f } }, 1.4f);
        return;
    }

    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour (button.findColour (colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.4f));

    const auto w = button.getWidth(), h = button.getHeight();
    // Graph segments take 10 pt; other keys take 13 pt below 34 px tall and 14 pt from 34 px up.
    g.setFont (figtreeFont (propertyIsTrue (button, "graphSegment") ? 10.0f : (h < 34 ? 13.0f : 14.0f)));

    const auto text = propertyIsTrue (button, "mainKey") ? button.getButtonText().toUpperCase() : button.getButtonText();
    // Text keeps 7 px clear at the sides and 3 px above and below, stays on one line, and squeezes
    // to 90 % width before it is truncated.
    g.drawFittedText (text, 7, 3, juce::jmax (0, w - 14), juce::jmax (0, h - 6), juce::Justification::centred, 1, 0.9f);
}

//==============================================================================
juce::Font PremiumSkin::getPopupMenuFont()
{
    return figtreeFont (15.0f);
}

juce::Component* PremiumSkin::getParentComponentForMenuOptions (const juce::PopupMenu::Options&)
{
    // With the overlay hidden, menuParent is returned; it is null until set, and a null parent
    // makes the framework open the menu as a desktop window.
    if (overlayMenuParent != nullptr && overlayMenuParent->isVisible())
        return overlayMenuParent;

    return menuParent;
}

void PremiumSkin::preparePopupMenuWindow (juce::Component& menuWindow)
{
    if (onMenuWindow)
        onMenuWindow (menuWindow);
}

//==============================================================================
void PremiumSkin::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto w = (float) width, h = (float) height;

    if (! propertyIsTrue (box, "approvedWell"))
        drawNineSlice (g, keyBackgroundArt, { 0.0f, 0.0f, w, h }, 18, 6.0f);

    // Preset wells set the arrow 82 px from the right edge, others 16 px; in a 200 px preset well
    // it spans x 114 to 122, from 44 % to 58 % of the height.
    const auto x = propertyIsTrue (box, "presetWell") ? w - 82.0f : w - 16.0f;
    g.setColour (juce::Colour (0xffa6b8ba));
    strokeOpenPath (g, { { x - 4.0f, 0.44f * h }, { x, 0.58f * h }, { x + 4.0f, 0.44f * h } }, 1.2f);
}

juce::Font PremiumSkin::getComboBoxFont (juce::ComboBox& box)
{
    return figtreeFont (box.getHeight() >= 34 ? 15.0f : 10.5f);
}

void PremiumSkin::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label stops short of the arrow: in a 200 px preset well it is 94 px wide and ends at x
    // 106; in other boxes it is 160 px wide and ends at 172, before the arrow at 180.
    const auto narrowing = propertyIsTrue (box, "presetWell") ? 106 : 40;
    label.setBounds (12, 2, box.getWidth() - narrowing, box.getHeight() - 4);
    label.setFont (getComboBoxFont (box));
}

void PremiumSkin::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    juce::Graphics::ScopedSaveState state (g);
    // The saved state undoes the origin shift once the base class has drawn.
    g.setOrigin (label.getPosition());
    LookAndFeel_V4::drawComboBoxTextWhenNothingSelected (g, box, label);
}

//==============================================================================
juce::Font PremiumSkin::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

juce::Label* PremiumSkin::createSliderTextBox (juce::Slider& slider)
{
    // The framework's box gives the colours and alignment that it takes from the slider.
    const std::unique_ptr<juce::Label> frameworkBox (LookAndFeel_V4::createSliderTextBox (slider));

    auto* textBox = new SliderValueBox();
    frameworkBox->copyAllExplicitColoursTo (*textBox);
    textBox->setJustificationType (frameworkBox->getJustificationType());
    textBox->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    textBox->setFont (figtreeFont (15.0f));
    return textBox;
}

} // namespace tallowmere
