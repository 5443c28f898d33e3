/*
 * A skin for the settings page, built on PresetSkin, that draws buttons, fields and controls as
 * flat rounded shapes chosen by the flags "settingsClose", "settingsNav", "settingsPrimary" and
 * "settingsValue" in each component's property set. Text editors, value labels and combo boxes
 * share one fill colour. Slider text boxes come from the inherited factory and are flagged
 * "settingsValue", so drawLabel paints them as fields. Editable labels are painted the same way,
 * and all other labels keep the inherited drawing.
 */
#include "ui/skins/SettingsSkin.h"

#include "resources/Fonts.h"
#include "ui/skins/Palette.h"

namespace tallowmere
{

namespace
{
    juce::Rectangle<float> insetShape (int width, int height)
    {
        return { 1.0f, 1.0f, (float) juce::jmax (0, width - 2), (float) juce::jmax (0, height - 2) };
    }

    juce::Rectangle<float> halfPixelInset (int width, int height)
    {
        // A half-pixel inset puts a 1 px stroke on pixel centres: at 100 by 30 the shape is 0.5,
        // 0.5, 99 by 29, so the stroke covers x 0 to 100.
        return { 0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1) };
    }

    const juce::Colour fieldColour (0xff10191c);
    const juce::Colour fieldOutlineColour (0xff344248);
    const juce::Colour valueTextColour (0xffd6e0dd);
}

//==============================================================================
SettingsSkin::SettingsSkin()
{
    setColour (juce::TextEditor::backgroundColourId,     juce::Colour (0xff10191c));
    setColour (juce::TextEditor::textColourId,           juce::Colour (0xffd9e2df));
    setColour (juce::TextEditor::outlineColourId,        juce::Colour (0xff354348));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff769ca7));
}

SettingsSkin::~SettingsSkin() = default;

//==============================================================================
void SettingsSkin::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                  bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                  bool isMouseOver, bool)
{
    // Only a 4 px thumb is drawn, centred across the bar, with no track; in a vertical bar 12 px
    // wide at x 0 it spans x 4 to 8.
    const auto thumb = isScrollbarVertical
                         ? juce::Rectangle<float> ((float) x + (float) width * 0.5f - 2.0f, (float) thumbStartPosition,
                                                   4.0f, (float) thumbSize)
                         : juce::Rectangle<float> ((float) thumbStartPosition, (float) y + (float) height * 0.5f - 2.0f,
                                                   (float) thumbSize, 4.0f);

    // Hover raises the thumb's alpha from 0.5 to 0.85.
    g.setColour (juce::Colour (0xff6d858e).withAlpha (isMouseOver ? 0.85f : 0.5f));
    g.fillRoundedRectangle (thumb, 2.0f);
}

//==============================================================================
void SettingsSkin::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto on = button.getToggleState();
    juce::Colour colour;

    // Close buttons show a background only while hovered, and nav buttons only while on or
    // hovered; otherwise nothing is painted behind their text.
    if (propertyIsTrue (button, "settingsClose"))
    {
        if (! shouldDrawButtonAsHighlighted)
            return;

        colour = juce::Colour (0xff29363b);
    }
    else if (propertyIsTrue (button, "settingsNav"))
    {
        if (! on && ! shouldDrawButtonAsHighlighted)
            return;

        colour = juce::Colour (on ? 0xff29373c : 0xff1d282d);
    }
    else
    {
        // Primary buttons change only with press and hover; others check pressed first, then on,
        // then hover, so a pressed toggled button shows the pressed colour.
        if (propertyIsTrue (button, "settingsPrimary"))
            colour = juce::Colour (shouldDrawButtonAsDown ? 0xff86adb7
                                                          : (shouldDrawButtonAsHighlighted ? 0xffbedce3 : 0xffa4cbd5));
        else
            colour = juce::Colour (shouldDrawButtonAsDown ? 0xff26343a
                                                          : (on ? 0xff304850
                                                                : (shouldDrawButtonAsHighlighted ? 0xff34454b : 0xff263238)));

        // Only this branch dims disabled buttons; close and nav buttons are not dimmed.
        colour = colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.35f);
    }

    g.setColour (colour);
    g.fillRoundedRectangle (insetShape (button.getWidth(), button.getHeight()), 5.0f);
}

void SettingsSkin::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto w = button.getWidth(), h = button.getHeight();

    if (propertyIsTrue (button, "settingsClose"))
    {
        const auto centre = button.getLocalBounds().toFloat().getCentre();
        g.setColour (juce::Colour (shouldDrawButtonAsHighlighted ? 0xffe0e8e5 : 0xff8e9fa3));
        g.drawLine (centre.x - 4.0f, centre.y - 4.0f, centre.x + 4.0f, centre.y + 4.0f, 1.25f);
        g.drawLine (centre.x + 4.0f, centre.y - 4.0f, centre.x - 4.0f, centre.y + 4.0f, 1.25f);
        return;
    }

    const auto on = button.getToggleState();
    const auto nav = propertyIsTrue (button, "settingsNav");
    // Primary text takes one fixed colour whatever the toggle; nav text uses its own colour until
    // selected; other buttons switch between the on and off colours.
    const auto colour = propertyIsTrue (button, "settingsPrimary") ? juce::Colour (0xff142126)
                      : (nav && ! on)                                ? juce::Colour (0xff9aadb1)
                      : juce::Colour (on ? 0xffaed8e3 : 0xffdce5e2);

    g.setColour (colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.4f));
    g.setFont (figtreeFont (14.0f));

    // Nav labels are left-aligned with 16 px margins; other buttons centre their text within 12 px
    // margins.
    if (nav)
        g.drawFittedText (button.getButtonText(), 16, 4, juce::jmax (0, w - 32), juce::jmax (0, h - 8),
                          juce::Justification::centredLeft, 1, 0.9f);
    else
        g.drawFittedText (button.getButtonText(), 12, 4, juce::jmax (0, w - 24), juce::jmax (0, h - 8),
                          juce::Justification::centred, 1, 0.9f);
}

void SettingsSkin::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto w = button.getWidth(), h = button.getHeight();
    // The 16 px box sits 4 px from the left and is centred vertically: at h 24, t is 4 and the box
    // spans y 4 to 20.
    const auto t = (float) (h - 16) * 0.5f;
    const juce::Rectangle<float> box (4.0f, t, 16.0f, 16.0f);
    const auto on = button.getToggleState();

    g.setColour (juce::Colour (on ? 0xff759ca7 : 0xff10191c));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (juce::Colour (shouldDrawButtonAsHighlighted ? 0xff85a8b1 : 0xff4b626a));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);

    if (on)
    {
        g.setColour (juce::Colour (0xff132126));
        // The tick stays inside the box, within x 8 to 16.
        strokeOpenPath (g, { { 8.0f, t + 8.0f }, { 11.0f, t + 11.0f }, { 16.0f, t + 5.0f } }, 1.6f);
    }

    g.setColour (juce::Colour (0xffc2cfce));
    g.setFont (figtreeFont (14.0f));
    g.drawFittedText (button.getButtonText(), 30, 0, juce::jmax (0, w - 30), h, juce::Justification::centredLeft, 1);
}

//==============================================================================
void SettingsSkin::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (fieldColour);
    g.fillRoundedRectangle (halfPixelInset (width, height), 5.0f);
}

void SettingsSkin::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Focus held by a child also counts, so the outline takes the focus colour while any part of
    // the editor is focused.
    g.setColour (juce::Colour (editor.hasKeyboardFocus (true) ? 0xff7299a5 : 0xff344248));
    g.drawRoundedRectangle (halfPixelInset (width, height), 5.0f, 1.0f);
}

//==============================================================================
void SettingsSkin::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                       const juce::PopupMenu::Options&)
{
    // A flat fill and a single 1 px border replace PresetSkin's gradient and double outline for
    // menus shown with this skin.
    g.fillAll (juce::Colour (0xff172126));
    g.setColour (juce::Colour (0xff34454b));
    g.drawRect (0, 0, width, height, 1);
}

//==============================================================================
void SettingsSkin::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto shape = halfPixelInset (width, height);
    g.setColour (fieldColour);
    g.fillRoundedRectangle (shape, 5.0f);

    // The outline changes colour on focus or hover, including over child components such as the
    // box's label.
    const auto active = box.hasKeyboardFocus (true) || box.isMouseOver (true);
    g.setColour (juce::Colour (active ? 0xff688b96 : 0xff344248));
    g.drawRoundedRectangle (shape, 5.0f, 1.0f);

    const auto w = (float) width, h = (float) height;
    g.setColour (juce::Colour (0xff8b9fa5));
    strokeOpenPath (g, { { w - 22.0f, 0.45f * h }, { w - 18.0f, 0.56f * h }, { w - 14.0f, 0.45f * h } }, 1.2f);
}

juce::Font SettingsSkin::getComboBoxFont (juce::ComboBox&)
{
    return figtreeFont (14.0f);
}

void SettingsSkin::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label runs from x 12 to width - 32, 10 px short of the arrow at width - 22: in a 200 px
    // box it ends at 168 and the arrow starts at 178.
    label.setBounds (12, 2, box.getWidth() - 44, box.getHeight() - 4);
    label.setFont (figtreeFont (14.0f));
}

//==============================================================================
void SettingsSkin::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto editable = label.isEditableOnSingleClick() || label.isEditableOnDoubleClick();

    // Labels that are neither flagged nor editable keep the inherited drawing; only
    // "settingsValue" and editable labels are drawn as fields.
    if (! propertyIsTrue (label, "settingsValue") && ! editable)
    {
        PresetSkin::drawLabel (g, label);
        return;
    }

    const auto w = label.getWidth(), h = label.getHeight();
    const auto shape = halfPixelInset (w, h);
    g.setColour (fieldColour);
    g.fillRoundedRectangle (shape, 5.0f);
    g.setColour (fieldOutlineColour);
    g.drawRoundedRectangle (shape, 5.0f, 1.0f);

    // While editing, the label's own text editor shows the text, so only the field is painted
    // behind it.
    if (label.isBeingEdited())
        return;

    g.setColour (valueTextColour);
    g.setFont (figtreeFont (14.0f));
    g.drawText (label.getText(), 8, 2, juce::jmax (0, w - 16), juce::jmax (0, h - 4), label.getJustificationType(), true);
}

juce::Font SettingsSkin::getLabelFont (juce::Label&)
{
    // Unlike PremiumSkin, every label gets 14 pt, whatever font is set on it.
    return figtreeFont (14.0f);
}

//==============================================================================
void SettingsSkin::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                     float sliderPos, float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto left = (float) x;
    const auto cy = (float) y + (float) height * 0.5f;

    g.setColour (juce::Colour (0xff2b3a40));
    // A 2 px track runs the full width at the vertical centre. The filled part goes from x to
    // sliderPos, with jmax keeping its width from going negative, and an 8 px knob is centred on
    // sliderPos.
    g.fillRoundedRectangle (left, cy - 1.0f, (float) width, 2.0f, 1.0f);

    g.setColour (juce::Colour (slider.isEnabled() ? 0xff72949e : 0xff46575e));
    g.fillRoundedRectangle (left, cy - 1.0f, juce::jmax (0.0f, sliderPos - left), 2.0f, 1.0f);

    g.setColour (juce::Colour (0xffb0ced6));
    g.fillEllipse (sliderPos - 4.0f, cy - 4.0f, 8.0f, 8.0f);
}

juce::Label* SettingsSkin::createSliderTextBox (juce::Slider& slider)
{
    // The inherited box is PremiumSkin's SliderValueBox. The flag routes it to the field drawing
    // in drawLabel, and the text colour replaces the one copied from the framework's box.
    auto* textBox = PresetSkin::createSliderTextBox (slider);
    textBox->getProperties().set ("settingsValue", true);
    textBox->setColour (juce::Label::textColourId, valueTextColour);
    return textBox;
}

} // namespace tallowmere
