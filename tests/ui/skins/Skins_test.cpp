/*
 * Tests how the three skins paint keys, combo boxes, labels, value boxes, scroll bars and popup
 * menus, and where those menus open. There are two ways to render a component. `snapshot` gives a
 * plain image for pixel checks. `record` paints through a `PaintRecorder`, which keeps each drawn
 * string with its height, colour and left edge so fonts can be checked exactly. The
 * `MenuParentTest` fixture builds a small editor with an overlay and points each skin's
 * `menuParent` and `overlayMenuParent` at them. The `ComboBoxTextTest` fixture and the snapshot
 * test use a full `ReferenceEditor` backed by a temporary presets folder.
 */
#include "support/PaintRecorder.h"
#include "support/Snapshots.h"
#include "support/TempFolder.h"
#include "ui/editor/ReferenceEditor.h"
#include "ui/skins/SettingsSkin.h"

#include <gtest/gtest.h>

namespace tallowmere
{
namespace
{

//==============================================================================
juce::Image snapshot (juce::Component& component)
{
    // The image covers only the local bounds, so the pixel coordinates used in the tests are
    // relative to the component's top-left corner.
    return component.createComponentSnapshot (component.getLocalBounds(), false);
}

// Returns true when every pixel has zero alpha; an image with no width or height also counts as
// blank because the loops never run.
bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

/** A component painted, with everything in it, through a recorder. */
struct Recording
{
    // The pixels the recorder paints into, sized to the component and cleared to transparent
    // before painting.
    juce::Image image;
    // Held by pointer so the `Recording` can be returned by value, while the recorder keeps
    // working on the image it was given.
    std::unique_ptr<test::PaintRecorder> recorder;

    // Lets a test write `recording->findText (...)` as though the `Recording` were the recorder.
    const test::PaintRecorder* operator->() const { return recorder.get(); }
};

Recording record (juce::Component& component)
{
    // The third `Image` argument clears the image, so anything the component leaves unpainted
    // reads as alpha 0.
    Recording result { juce::Image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true), {} };
    // The recorder is created after `result` exists so that it is handed `result.image` itself
    // rather than a temporary.
    result.recorder = std::make_unique<test::PaintRecorder> (result.image);
    juce::Graphics g (*result.recorder);
    // `paintEntireComponent` paints the component and all its children, so text drawn by a child
    // is recorded too, such as a combo box's label.
    component.paintEntireComponent (g, false);
    return result;
}

// Each ARGB channel may differ by up to `tolerance` levels out of 255. This suits pixels that come
// out of blending, where an exact match would be brittle. A failure prints both colours.
void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toString() << " vs " << expected.toString();
}

//==============================================================================
TEST (PremiumSkin, SpriteKeysAreLeftForTheArtworkLayer)
{
    PremiumSkin skin;
    juce::TextButton key ("A  MIX");
    key.setLookAndFeel (&skin);
    key.setBounds (0, 0, 100, 34);
    key.setToggleState (true, juce::dontSendNotification);
    // With `approvedSprite` set, the test expects the skin to paint nothing at all for the key,
    // even while it is toggled on. Removing the property must bring back a visible drawing.
    key.getProperties().set ("approvedSprite", true);

    EXPECT_TRUE (isBlank (snapshot (key)));

    key.getProperties().remove ("approvedSprite");
    EXPECT_FALSE (isBlank (snapshot (key)));
    key.setLookAndFeel (nullptr);
}

TEST (PremiumSkin, PresetStepDrawsOnlyAnArrowInItsDirection)
{
    PremiumSkin skin;
    juce::TextButton step;
    step.setLookAndFeel (&skin);
    step.setBounds (0, 0, 30, 30);

    // The arrow's apex sits at (cx + 2d, cy); its two ends at cx - 2d.
    for (auto d : { -1, 0, 1 })
    {
        SCOPED_TRACE (d);
        // The button is 30 px square, so its centre is (15, 15). For d = 1 the apex (17, 15) and
        // the upper end (13, 11) must be painted, while (12, 15) and (18, 11) must stay clear, so
        // the arrow points right. d = -1 mirrors this, and d = 0 only checks the centre column.
        step.getProperties().set ("presetStep", d);
        const auto image = snapshot (step);

        // The corner is expected to be transparent, which means no background or frame is drawn
        // around the arrow.
        EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
        EXPECT_GT (image.getPixelAt (15 + 2 * d, 15).getAlpha(), 0);
        EXPECT_GT (image.getPixelAt (15 - 2 * d, 11).getAlpha(), 0);

        if (d != 0)
        {
            EXPECT_EQ (image.getPixelAt (15 - 3 * d, 15).getAlpha(), 0);
            EXPECT_EQ (image.getPixelAt (15 + 3 * d, 11).getAlpha(), 0);
        }
    }

    step.setLookAndFeel (nullptr);
}

TEST (PremiumSkin, KeyAndComboFontsSwitchAt34Pixels)
{
    PremiumSkin skin;
    juce::TextButton key ("Reset meters");
    key.setLookAndFeel (&skin);
    key.getProperties().set ("mainKey", true);
    juce::ComboBox box;
    box.setLookAndFeel (&skin);
    box.addItem ("Stereo", 1);
    box.setSelectedId (1, juce::dontSendNotification);

    // 33 px is the last height that uses the smaller fonts: a 13 px key font and a 10.5 px combo
    // font. At 34 px they become 14 and 15.
    const struct { int height; float keyFont, comboFont; } cases[] {
        { 33, 13.0f, 10.5f },
        { 34, 14.0f, 15.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        key.setBounds (0, 0, 160, c.height);
        const auto keyPaint = record (key);
        // The caption was set as "Reset meters" but is looked up in capitals, so the skin is
        // expected to draw main-key text uppercased.
        const auto* text = keyPaint->findText ("RESET METERS");
        ASSERT_NE (text, nullptr);
        EXPECT_FLOAT_EQ (text->height, c.keyFont);

        box.setBounds (0, 0, 200, c.height);
        // The font the skin reports and the height of the label text actually painted must agree
        // at each size.
        EXPECT_FLOAT_EQ (skin.getComboBoxFont (box).getHeight(), c.comboFont);
        const auto boxPaint = record (box);
        const auto* label = boxPaint->findText ("Stereo");
        ASSERT_NE (label, nullptr);
        EXPECT_FLOAT_EQ (label->height, c.comboFont);
    }

    // The key still has the 34 px bounds from the last case, so a 10 px font here shows that
    // `graphSegment` overrides the height rule.
    key.getProperties().set ("graphSegment", true);
    const auto segmentPaint = record (key);
    ASSERT_NE (segmentPaint->findText ("RESET METERS"), nullptr);
    EXPECT_FLOAT_EQ (segmentPaint->findText ("RESET METERS")->height, 10.0f);

    key.setLookAndFeel (nullptr);
    box.setLookAndFeel (nullptr);
}

TEST (PresetSkin, ApprovedWellCentresItsCaptionInFigtree14)
{
    PresetSkin skin;
    juce::ComboBox selector;
    selector.setLookAndFeel (&skin);
    selector.getProperties().set ("approvedWell", true);
    selector.setBounds (0, 0, 260, 30);
    selector.addItem ("Mastering", 1);
    selector.setSelectedId (1, juce::dontSendNotification);

    // Child 0 is the combo box's own caption label, which the skin positions and styles.
    const auto* label = dynamic_cast<juce::Label*> (selector.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    // For a 260 x 30 box, the label is inset 18 px on the left and on the right (18 + 224 = 242)
    // and 2 px at the top and bottom.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (18, 2, 224, 26));
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 14.0f);

    selector.getProperties().remove ("approvedWell");
    selector.getProperties().set ("presetWell", true);
    // Changing the bounds makes the box lay its label out again with `presetWell` in effect. The
    // left inset becomes 12 px and the label ends at x = 206, leaving 94 px on the right of the
    // 300 px box.
    selector.setBounds (0, 0, 300, 40);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (12, 2, 194, 36));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 15.0f);

    selector.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (SettingsSkin, DisabledPrimaryButtonFadesBackgroundAndText)
{
    SettingsSkin skin;
    juce::TextButton save ("Save");
    save.setLookAndFeel (&skin);
    save.getProperties().set ("settingsPrimary", true);
    save.setBounds (0, 0, 120, 34);

    // When disabled, the fill alpha is scaled by 0.35 and the text alpha by 0.4; when enabled both
    // stay unchanged.
    const struct { bool enabled; float fill, text; } cases[] {
        { true,  1.0f,  1.0f },
        { false, 0.35f, 0.4f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.enabled);
        save.setEnabled (c.enabled);
        const auto recording = record (save);

        // (4, 17) sits on the button's vertical middle near its left edge, inside the fill. It is
        // compared with a tolerance, whereas the recorded text colour below must match exactly.
        expectColourNear (recording.image.getPixelAt (4, 17), juce::Colour (0xffa4cbd5).withMultipliedAlpha (c.fill));
        const auto* text = recording->findText ("Save");
        ASSERT_NE (text, nullptr);
        EXPECT_EQ (text->colour, juce::Colour (0xff142126).withMultipliedAlpha (c.text));
        EXPECT_FLOAT_EQ (text->height, 14.0f);
    }

    save.setLookAndFeel (nullptr);
}

TEST (SettingsSkin, NavigationButtonHasNoBackgroundUnlessOnOrHovered)
{
    SettingsSkin skin;
    juce::TextButton nav ("Metering");
    nav.setLookAndFeel (&skin);
    nav.getProperties().set ("settingsNav", true);
    nav.setBounds (0, 0, 160, 36);

    // The corner pixel stays transparent while the button is off and not hovered, so no background
    // is drawn.
    EXPECT_EQ (snapshot (nav).getPixelAt (5, 5).getAlpha(), 0);
    const auto navPaint = record (nav);
    const auto* text = navPaint->findText ("Metering");
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->colour, juce::Colour (0xff9aadb1));
    // The caption is laid out left-aligned about 16 px from the edge, rather than centred.
    EXPECT_NEAR (text->left, 16.0f, 1.0f);

    nav.setToggleState (true, juce::dontSendNotification);
    // Once toggled on, the same corner pixel takes the selected background colour.
    expectColourNear (snapshot (nav).getPixelAt (5, 5), juce::Colour (0xff29373c));

    nav.setLookAndFeel (nullptr);
}

TEST (SettingsSkin, ScrollBarsDrawOnlyAThinThumb)
{
    SettingsSkin skin;
    juce::Image image (juce::Image::ARGB, 200, 10, true);
    juce::ScrollBar bar (false);

    {
        juce::Graphics g (image);
        // This draws a horizontal bar 200 x 10 whose thumb starts at 40 and is 60 long, so it
        // spans x 40 to 100, with no hover and no press.
        skin.drawScrollbar (g, bar, 0, 0, 200, 10, false, 40, 60, false, false);
    }

    for (int y = 0; y < 10; ++y)
    {
        SCOPED_TRACE (y);
        // Column 20 lies before the thumb and must be empty in every row.
        EXPECT_EQ (image.getPixelAt (20, y).getAlpha(), 0);                    // no track
        // Column 70 lies inside the thumb. Only rows 3 to 6 may be painted, a 4 px strip with 3 px
        // left clear above and below in the 10 px bar.
        EXPECT_EQ (image.getPixelAt (70, y).getAlpha() > 0, y >= 3 && y < 7);  // 4 px, centred
    }

    expectColourNear (image.getPixelAt (70, 5), juce::Colour (0xff6d858e).withAlpha (0.5f));
}

TEST (SettingsSkin, LabelsAreFigtree14AndValueBoxesAreFields)
{
    SettingsSkin skin;
    juce::Label caption ({}, "Meter source");
    caption.setLookAndFeel (&skin);
    // The label asks for 22 px, but the recorded text must come out at 14 px, so the skin's font
    // wins over the label's own.
    caption.setFont (juce::Font (22.0f));
    caption.setBounds (0, 0, 200, 30);

    const auto captionPaint = record (caption);
    const auto* text = captionPaint->findText ("Meter source");
    ASSERT_NE (text, nullptr);
    EXPECT_FLOAT_EQ (text->height, 14.0f);
    EXPECT_EQ (snapshot (caption).getPixelAt (2, 15).getAlpha(), 0);

    juce::Slider slider;
    slider.setLookAndFeel (&skin);
    slider.setBounds (0, 0, 300, 30);
    // The caller owns the returned label, hence the `unique_ptr`. The skin is expected to tag it
    // with `settingsValue` and give it the light text colour.
    std::unique_ptr<juce::Label> valueBox (skin.createSliderTextBox (slider));
    EXPECT_TRUE ((bool) valueBox->getProperties()["settingsValue"]);
    EXPECT_EQ (valueBox->findColour (juce::Label::textColourId), juce::Colour (0xffd6e0dd));

    // The value box is not a child of the slider here, so the skin is set on it directly before it
    // is painted as a dark field.
    valueBox->setLookAndFeel (&skin);
    valueBox->setText ("-3.0 dB", juce::dontSendNotification);
    valueBox->setBounds (0, 0, 80, 24);
    expectColourNear (snapshot (*valueBox).getPixelAt (4, 12), juce::Colour (0xff10191c));

    valueBox->setLookAndFeel (nullptr);
    slider.setLookAndFeel (nullptr);
    caption.setLookAndFeel (nullptr);
}

//==============================================================================
/** The editor's arrangement of skins and menu parents in miniature: a window with a main
    combo box and a preset selector, and an overlay with a settings combo box.
*/
class MenuParentTest  : public ::testing::Test
{
protected:
    // Premium and preset menus are parented to the editor until `showOverlay` redirects them. The
    // settings skin uses the overlay for both its parents throughout.
    MenuParentTest()
    {
        premiumSkin.menuParent = &editor;
        presetSkin.menuParent = &editor;
        editor.setLookAndFeel (&premiumSkin);
        editor.setSize (1200, 700);

        // Each box gets twenty items, so its menu is long enough to need scrolling in a short
        // window.
        for (auto* box : { &mainBox, &presetSelector, &settingsBox })
            for (int i = 1; i <= 20; ++i)
                box->addItem ("Item " + juce::String (i), i);

        mainBox.setBounds (40, 40, 200, 34);
        presetSelector.setBounds (400, 40, 260, 34);
        // `mainBox` inherits `premiumSkin` from the editor and `settingsBox` inherits
        // `settingsSkin` from the overlay. Only `presetSelector` sets its skin itself.
        presetSelector.setLookAndFeel (&presetSkin);
        editor.addAndMakeVisible (mainBox);
        editor.addAndMakeVisible (presetSelector);

        overlay.setBounds (editor.getLocalBounds());
        overlay.addAndMakeVisible (settingsBox);
        settingsBox.setBounds (100, 100, 240, 34);
        // The overlay covers the whole editor but is added hidden, so it hosts nothing until
        // `showOverlay (true)`.
        editor.addChildComponent (overlay);
        overlay.setLookAndFeel (&settingsSkin);
        settingsSkin.menuParent = &overlay;
        settingsSkin.overlayMenuParent = &overlay;
    }

    ~MenuParentTest() override
    {
        // Open menus are dismissed before the skins are detached from the components.
        juce::PopupMenu::dismissAllActiveMenus();
        presetSelector.setLookAndFeel (nullptr);
        overlay.setLookAndFeel (nullptr);
        editor.setLookAndFeel (nullptr);
    }

    // Only direct children are searched. The first visible child named "menu" is returned, or null
    // if there is none.
    static juce::Component* openMenuIn (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (child->getName() == "menu" && child->isVisible())
                return child;

        return nullptr;
    }

    void showOverlay (bool shown)
    {
        overlay.setVisible (shown);
        // Only the premium and preset skins are redirected here; the settings skin's overlay
        // parent was fixed in the constructor.
        premiumSkin.overlayMenuParent = shown ? &overlay : nullptr;
        presetSkin.overlayMenuParent = shown ? &overlay : nullptr;
    }

    PremiumSkin premiumSkin;
    PresetSkin presetSkin;
    SettingsSkin settingsSkin;
    juce::Component editor, overlay;
    juce::ComboBox mainBox, presetSelector, settingsBox;
};

TEST_F (MenuParentTest, MenusOpenInTheOverlayWhileItIsShownElseInTheEditor)
{
    mainBox.showPopup();
    EXPECT_NE (openMenuIn (editor), nullptr);
    EXPECT_EQ (openMenuIn (overlay), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();

    // While the overlay is shown, all three boxes must open their menus in it, including the two
    // whose skins normally use the editor.
    showOverlay (true);

    for (auto* box : { &mainBox, &presetSelector, &settingsBox })
    {
        box->showPopup();
        EXPECT_EQ (openMenuIn (editor), nullptr);
        EXPECT_NE (openMenuIn (overlay), nullptr);
        juce::PopupMenu::dismissAllActiveMenus();
    }

    showOverlay (false);
    presetSelector.showPopup();
    EXPECT_NE (openMenuIn (editor), nullptr);
}

TEST_F (MenuParentTest, PresetMenuInAShortWindowScrollsToEveryItem)
{
    // At 300 px tall the editor cannot fit twenty 42 px rows, so the menu has to fit inside the
    // editor and scroll.
    editor.setSize (800, 300);
    // Id 12 is the child at index 11, which must be scrolled into view when the menu opens.
    presetSelector.setSelectedId (12, juce::dontSendNotification);
    presetSelector.showPopup();

    auto* menu = openMenuIn (editor);
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (editor.getLocalBounds().contains (menu->getBounds())) << menu->getBounds().toString();
    EXPECT_GE (menu->getWidth(), 320);

    const auto itemNamed = [menu] (int index) { return menu->getChildComponent (index); };
    ASSERT_EQ (menu->getNumChildComponents(), 20);
    EXPECT_EQ (itemNamed (0)->getHeight(), 42);

    const auto shows = [menu] (juce::Component* item)
    {
        // An item counts as shown when its centre lies inside the menu's bounds.
        return menu->getLocalBounds().contains (item->getBounds().getCentre());
    };

    // The selected item is scrolled into view; the wheel reaches the last and the first.
    EXPECT_TRUE (shows (itemNamed (11)));

    const auto scroll = [menu] (float deltaY)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        // A synthetic event at the menu's centre, with the menu as both the event component and
        // the originator, so `mouseWheelMove` treats it as a wheel turn over the menu.
        const juce::MouseEvent event (source, menu->getLocalBounds().getCentre().toFloat(), {}, 0.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f, menu, menu, juce::Time::getCurrentTime(), {},
                                      juce::Time::getCurrentTime(), 0, false);
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = deltaY;

        // Ten wheel steps in one direction are expected to be enough to reach either end of the
        // list.
        for (int i = 0; i < 10; ++i)
            menu->mouseWheelMove (event, wheel);
    };

    // A negative `deltaY` scrolls towards the end of the list. The last item must come into view
    // and the first must leave it.
    scroll (-1.0f);
    EXPECT_TRUE (shows (itemNamed (19)));
    EXPECT_FALSE (shows (itemNamed (0)));

    scroll (1.0f);
    EXPECT_TRUE (shows (itemNamed (0)));
}

TEST_F (MenuParentTest, MenusAre42PixelRowsInsideOnlyTheSkinsBorder)
{
    struct Case { juce::ComboBox* box; int width; juce::Colour border; bool inOverlay; };
    // The 146 px case checks the 320 px minimum width and the 400 px case checks that a wider box
    // widens the menu. The last case checks the settings skin's border colour inside the overlay.
    const Case cases[] {
        { &presetSelector, 146, juce::Colour (0xff77878a), false },
        { &presetSelector, 400, juce::Colour (0xff77878a), false },
        { &settingsBox,    240, juce::Colour (0xff34454b), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.box->getName() + " " + juce::String (c.width));
        showOverlay (c.inOverlay);

        auto& box = *c.box;
        box.clear (juce::dontSendNotification);
        // The section heading becomes a child row too, so with two items the menu has three
        // children.
        box.addSectionHeading ("Reference collections");
        box.addItem ("Mastering references", 1);
        box.addItem ("Vocal ballads", 2);
        box.setSelectedId (2, juce::dontSendNotification);
        box.setSize (c.width, 34);
        box.showPopup();

        auto* menu = openMenuIn (c.inOverlay ? overlay : editor);
        ASSERT_NE (menu, nullptr);
        ASSERT_EQ (menu->getNumChildComponents(), 3);

        // Borders of 8 px; the header and the items 42 px high, the items max (320, w) wide.
        EXPECT_EQ (menu->getWidth(), juce::jmax (320, c.width) + 16);
        EXPECT_EQ (menu->getChildComponent (0)->getHeight(), 42);
        // 8 + 126 + 8 = 142 px for three rows.
        EXPECT_EQ (menu->getHeight(), 8 + 3 * 42 + 8);

        // Nothing of the framework's frame over the 1 px border, nor a line through the
        // highlighted item (the selected one, below the header and the first item).
        const auto image = menu->createComponentSnapshot (menu->getLocalBounds(), false);
        const auto middle = menu->getHeight() / 2;
        // 8 + 2 * 42 + 21 = 113, the middle of the third row, which holds the selected "Vocal
        // ballads".
        const auto highlightedRow = 8 + 2 * 42 + 21;
        EXPECT_EQ (image.getPixelAt (0, middle), c.border);
        EXPECT_EQ (image.getPixelAt (menu->getWidth() - 1, middle), c.border);
        // Columns 7 and w - 8 lie one pixel into each 8 px margin. The highlight colour must be
        // there, not a frame or separator line.
        EXPECT_EQ (image.getPixelAt (7, highlightedRow), juce::Colour (0xff34464b));
        EXPECT_EQ (image.getPixelAt (menu->getWidth() - 8, highlightedRow), juce::Colour (0xff34464b));

        juce::PopupMenu::dismissAllActiveMenus();
    }
}

//==============================================================================
TEST (PopupMenuSnapshot, PresetMenuInsideTheMainWindowAndASettingsMenuInsideTheOverlay)
{
    test::TempFolder presets;
    ReferenceProcessor processor;
    ReferenceEditor editor (processor, presets.get());

    // The real editor's selector is refilled with a heading, a separator and a disabled item, so
    // the written image shows each kind of row.
    auto& selector = editor.presetSelector;
    selector.clear (juce::dontSendNotification);
    selector.addSectionHeading ("Saved collections");
    selector.addItem ("Mastering references", 1);
    selector.addItem ("Vocal ballads", 2);
    selector.addSeparator();
    selector.addItem ("Club mixes", 3);
    selector.setItemEnabled (3, false);
    selector.setSelectedId (2, juce::dontSendNotification);
    selector.showPopup();

    const auto menuIn = [] (juce::Component& parent) -> juce::Component*
    {
        for (auto* child : parent.getChildren())
            if (child->getName() == "menu" && child->isVisible())
                return child;

        return nullptr;
    };

    ASSERT_NE (menuIn (editor), nullptr);
    // `writeSnapshot` saves the whole editor, menu included, to a PNG for visual inspection;
    // nothing in that image is asserted.
    test::writeSnapshot (editor.createComponentSnapshot (editor.getLocalBounds()), "popup-menu-preset.png");
    juce::PopupMenu::dismissAllActiveMenus();

    // Opening the settings overlay must make the settings box's menu open in the overlay and not
    // directly in the editor.
    editor.openSettings (2);
    ASSERT_TRUE (editor.settingsOverlay->isVisible());

    editor.meterSourceBox.showPopup();
    EXPECT_EQ (menuIn (editor), nullptr);
    ASSERT_NE (menuIn (*editor.settingsOverlay), nullptr);
    test::writeSnapshot (editor.createComponentSnapshot (editor.getLocalBounds()), "popup-menu-settings.png");
    juce::PopupMenu::dismissAllActiveMenus();
}

//==============================================================================
/** The smallest rectangle holding every pixel in which two same-sized images differ. */
juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
{
    // Starts empty. The first differing pixel sets a 1 x 1 area and each later one is joined in by
    // union. Differences at (3, 4) and (10, 6) give x 3, y 4, width 8, height 3. Only `a`'s size
    // is scanned, and identical images give an empty area.
    juce::Rectangle<int> area;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });

    return area;
}

/** The box drawn with nothing chosen and no placeholder. */
juce::Image withoutCaption (juce::ComboBox& box)
{
    // The selection and placeholder are saved so that the box is left as it was found once the
    // bare image is taken.
    const auto selected = box.getSelectedId();
    const auto placeholder = box.getTextWhenNothingSelected();
    box.setSelectedId (0, juce::dontSendNotification);
    box.setTextWhenNothingSelected ({});
    const auto image = snapshot (box);
    box.setTextWhenNothingSelected (placeholder);
    box.setSelectedId (selected, juce::dontSendNotification);
    return image;
}

/** The main window at 1000 px, where the preset selector is a 146 px well. */
struct ComboBoxTextTest  : ::testing::Test
{
    // At 1000 px wide the preset selector is laid out at 146 px, which the long-name test asserts.
    ComboBoxTextTest() { editor.setSize (1000, 700); }

    test::TempFolder presets;
    ReferenceProcessor processor;
    // `presets` and `processor` are declared first, so they are built before the editor that is
    // constructed from them.
    ReferenceEditor editor { processor, presets.get() };
};

TEST_F (ComboBoxTextTest, PlaceholdersSitWhereTheChosenItemsDo)
{
    for (auto* box : { &editor.presetSelector, &editor.collectionsBox, &editor.analyzerPanel.presetBox })
    {
        const auto placeholder = box->getTextWhenNothingSelected();
        SCOPED_TRACE (placeholder);
        ASSERT_GT (box->getWidth(), 0);

        box->setSelectedId (0, juce::dontSendNotification);
        const auto shown = snapshot (*box);
        const auto bare = withoutCaption (*box);

        // The placeholder text is added as a real item and chosen, so the same string is drawn
        // once as a placeholder and once as a chosen item.
        box->addItem (placeholder, 9999);
        box->setSelectedId (9999, juce::dontSendNotification);
        const auto chosen = snapshot (*box);

        // Each area is the bounding box of the caption's pixels alone, found by comparing against
        // the bare box.
        const auto placeholderArea = differingArea (bare, shown);
        const auto itemArea = differingArea (bare, chosen);
        ASSERT_FALSE (placeholderArea.isEmpty());
        ASSERT_FALSE (itemArea.isEmpty());

        // The placeholder is drawn fainter, so its outermost pixels may fall a pixel short.
        EXPECT_NEAR (placeholderArea.getX(), itemArea.getX(), 1) << placeholderArea.toString() << " / " << itemArea.toString();
        EXPECT_NEAR (placeholderArea.getRight(), itemArea.getRight(), 1) << placeholderArea.toString() << " / " << itemArea.toString();
        EXPECT_NEAR (placeholderArea.getY(), itemArea.getY(), 1) << placeholderArea.toString() << " / " << itemArea.toString();
        EXPECT_NEAR (placeholderArea.getBottom(), itemArea.getBottom(), 1) << placeholderArea.toString() << " / " << itemArea.toString();
    }
}

TEST_F (ComboBoxTextTest, LongPresetNameEndsWithAnEllipsisClearOfTheArrow)
{
    auto& selector = editor.presetSelector;
    ASSERT_EQ (selector.getWidth(), 146);
    const auto bare = withoutCaption (selector);

    selector.addItem ("Mastering references for the late night session", 9999);
    selector.setSelectedId (9999, juce::dontSendNotification);

    const auto painted = record (selector);
    juce::String caption;

    // The recorded strings are joined, so the check holds whether the caption is drawn as one run
    // or several.
    for (const auto& text : painted->texts)
        caption += text.text;

    EXPECT_TRUE (caption.startsWith ("Mast")) << caption;
    EXPECT_TRUE (caption.endsWith ("...")) << caption;

    // The arrow's left end is at w - 20.
    const auto textArea = differingArea (bare, snapshot (selector));
    // The text must end at least 2 px before the arrow. For 146 px that means the text ends at or
    // before x = 124, with the arrow starting at 126.
    EXPECT_LE (textArea.getRight(), selector.getWidth() - 22) << textArea.toString();
}

} // namespace
} // namespace tallowmere
