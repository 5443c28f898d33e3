/*
 * Exercises the settings overlay on two levels. A standalone fixture puts the overlay over four
 * plain pages in a window and checks its layout at several sizes, page selection, and which clicks
 * close it, beside tests for the scrollable page surface and the cog icon. A second fixture builds
 * a real editor in a desktop window and delivers keys and wheel events through that window's peer.
 * It checks focus, Escape handling, wheel scrolling, the layout of the References, Metering and
 * Presets pages, and a snapshot of each page.
 */
#include "ui/views/SettingsOverlay.h"

#include "support/MessageLoop.h"
#include "support/RoutingPeer.h"
#include "support/Snapshots.h"
#include "support/TempFolder.h"
#include "ui/editor/ReferenceEditor.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace tallowmere::test
{

namespace
{
    using Bounds = juce::Rectangle<int>;

    /** An overlay over four plain pages, inside a parent the size of an editor. */
    struct StandaloneOverlay
    {
        // Declared before the overlay, which takes them in its initializer, so they are built
        // before it and destroyed after it.
        std::array<juce::Component, 4> pages;
        RoutingWindow window;
        SettingsOverlay overlay { pages[0], pages[1], pages[2], pages[3] };
        // Counts calls to the overlay's onLayout hook.
        int layouts = 0;

        StandaloneOverlay (int width, int height)
        {
            // Set before anything is sized, so the layout caused by setBounds below is counted.
            overlay.onLayout = [this] { ++layouts; };
            // Added hidden; the overlay is shown only once it has its bounds.
            window.addChildComponent (overlay);
            window.setSize (width, height);
            // The overlay fills the window from (0, 0), so overlay and window coordinates coincide
            // and click positions can be given in either.
            overlay.setBounds (window.getLocalBounds());
            overlay.setVisible (true);
        }

        // Builds a left-button press at (x, y) and hands it straight to the overlay's mouseDown,
        // with no hit-testing by a peer, so the position is read in the overlay's own coordinates.
        void click (float x, float y)
        {
            const juce::Point<float> position (x, y);
            const auto now = juce::Time::getCurrentTime();
            // The overlay is both the event's component and its originator, with a click count of
            // 1 and no prior drag.
            const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position,
                                          juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                          &overlay, &overlay, now, position, now, 1, false);
            overlay.mouseDown (event);
        }
    };
}

//==============================================================================
TEST (SettingsOverlay, PanelNavigationCloseButtonAndPagesFollowTheWindowSize)
{
    // A window size and the bounds expected at that size for the panel, the close button, the
    // first two navigation buttons and every page.
    struct Case
    {
        int width, height;
        Bounds panel, close, firstNav, secondNav, page;
    };

    // Each layout keeps fixed offsets from the panel: at 800 x 300 the panel is inset 18 and 16
    // (800 - 36 = 764), the close button ends 20 short of the panel's right edge (782 - 20 - 42 =
    // 720), and the page starts 30 right of the navigation column (34 + 118 + 30 = 182) and ends
    // 12 short of the panel's right edge (782 - 182 - 12 = 588).
    const Case cases[] {
        { 800, 300, { 18, 16, 764, 268 }, { 720, 30, 42, 32 }, { 34, 94, 118, 38 }, { 34, 134, 118, 38 }, { 182, 94, 588, 180 } },
        { 1600, 820, { 260, 30, 1080, 760 }, { 1278, 44, 42, 32 }, { 276, 108, 142, 38 }, { 276, 158, 142, 38 }, { 448, 108, 880, 672 } },
        // Just below the panel width that widens the navigation column.
        { 885, 430, { 18, 16, 849, 398 }, { 805, 30, 42, 32 }, { 34, 94, 118, 38 }, { 34, 134, 118, 38 }, { 182, 94, 673, 310 } },
        { 886, 432, { 18, 16, 850, 400 }, { 806, 30, 42, 32 }, { 34, 94, 142, 38 }, { 34, 144, 142, 38 }, { 206, 94, 650, 312 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // A fresh fixture per size, so each layout comes from construction rather than from a
        // resize.
        StandaloneOverlay fixture (c.width, c.height);
        auto& overlay = fixture.overlay;

        EXPECT_EQ (overlay.panelBounds, c.panel);
        EXPECT_EQ (overlay.closeButton.getBounds(), c.close);
        EXPECT_EQ (overlay.navButtons[0].getBounds(), c.firstNav);
        EXPECT_EQ (overlay.navButtons[1].getBounds(), c.secondNav);
        // The fourth button keeps the step between the first two: at 800 x 300 it sits at 94 + 3 *
        // 40 = 214, and once the panel is 850 wide the buttons are 142 wide and the step is 50.
        EXPECT_EQ (overlay.navButtons[3].getY(), c.firstNav.getY() + 3 * (c.secondNav.getY() - c.firstNav.getY()));

        // All four pages share one bounds, whichever is visible.
        for (auto& page : fixture.pages)
            EXPECT_EQ (page.getBounds(), c.page);

        // At least one layout must have run; the exact count is not fixed.
        EXPECT_GE (fixture.layouts, 1);
    }
}

TEST (SettingsOverlay, ConstructionLinksThePagesAndShowsTheFirst)
{
    StandaloneOverlay fixture (800, 300);
    auto& overlay = fixture.overlay;

    EXPECT_EQ (overlay.getName(), "Reference settings window");
    EXPECT_TRUE (overlay.getWantsKeyboardFocus());
    EXPECT_TRUE (overlay.panelBounds.getWidth() > 0);

    const char* texts[] { "Analyzer", "References", "Metering", "Presets" };
    for (int i = 0; i < 4; ++i)
    {
        // Every page becomes a child of the overlay, but only page 0 is visible and only its
        // button is toggled on.
        EXPECT_EQ (fixture.pages[(size_t) i].getParentComponent(), &overlay);
        EXPECT_EQ (fixture.pages[(size_t) i].isVisible(), i == 0);
        EXPECT_EQ (overlay.navButtons[(size_t) i].getButtonText(), texts[i]);
        EXPECT_TRUE (overlay.navButtons[(size_t) i].getProperties()["settingsNav"]);
        EXPECT_EQ (overlay.navButtons[(size_t) i].getToggleState(), i == 0);
    }

    EXPECT_EQ (overlay.currentPage, 0);
    EXPECT_EQ (overlay.closeButton.getButtonText(), "x");
    EXPECT_TRUE (overlay.closeButton.getProperties()["settingsClose"]);
    EXPECT_EQ (overlay.closeButton.getTooltip(), "Close settings");
}

TEST (SettingsOverlay, SelectPageClampsAndMarksOneNavigationButton)
{
    StandaloneOverlay fixture (1600, 820);
    auto& overlay = fixture.overlay;

    // Pairs of requested and shown page: out-of-range requests clamp to the ends, 7 to 3 and -2 to
    // 0. Each case starts from the page the previous one left, so the checks see a real change.
    const std::pair<int, int> cases[] { { 2, 2 }, { 7, 3 }, { -2, 0 }, { 1, 1 }, { 3, 3 }, { 0, 0 } };

    for (const auto& [requested, shown] : cases)
    {
        SCOPED_TRACE (requested);
        overlay.selectPage (requested);
        EXPECT_EQ (overlay.currentPage, shown);

        // Exactly one page is visible and exactly one button toggled, both at the shown index.
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (fixture.pages[(size_t) i].isVisible(), i == shown);
            EXPECT_EQ (overlay.navButtons[(size_t) i].getToggleState(), i == shown);
        }
    }

    // A navigation button's click handler selects its page as selectPage would.
    overlay.navButtons[2].onClick();
    EXPECT_EQ (overlay.currentPage, 2);
    EXPECT_TRUE (fixture.pages[2].isVisible());

    // Closing keeps the page for the next opening.
    overlay.closeButton.onClick();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.currentPage, 2);
}

TEST (SettingsOverlay, ClicksInsideThePanelKeepItOpenAndClicksOnTheVeilClose)
{
    // Panel at (18, 16), 764 x 268: the left and top edges belong to it, x = 782 and y = 284 do not.
    struct Case
    {
        // Press position in overlay coordinates, and whether the overlay is still visible after
        // it.
        float x, y;
        bool staysOpen;
    };

    // (2, 2) lies on the veil in the 18 by 16 inset around the panel; 17 and 15 are one pixel
    // outside its left and top edges.
    const Case cases[] {
        { 18.0f, 100.0f, true },
        { 100.0f, 16.0f, true },
        { 781.0f, 283.0f, true },
        { 781.9f, 283.9f, true }, // positions are truncated, not rounded
        { 400.0f, 150.0f, true },
        { 782.0f, 100.0f, false },
        { 100.0f, 284.0f, false },
        { 17.0f, 100.0f, false },
        { 100.0f, 15.0f, false },
        { 2.0f, 2.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        // A fresh overlay for each click, since a click on the veil leaves the previous one
        // hidden.
        StandaloneOverlay fixture (800, 300);
        fixture.click (c.x, c.y);
        EXPECT_EQ (fixture.overlay.isVisible(), c.staysOpen);
    }
}

TEST (SettingsOverlay, ScrollablePageKeepsItsContentAtLeast340Wide)
{
    // Page width and expected content width: content is the page width less 18 but never below
    // 340, so 358 gives 340 and 359 gives 341, while 300 and 357 both give 340.
    const std::pair<int, int> widths[] { { 300, 340 }, { 357, 340 }, { 358, 340 }, { 359, 341 }, { 880, 862 } };

    for (const auto& [pageWidth, contentWidth] : widths)
    {
        SCOPED_TRACE (pageWidth);
        ScrollableSettingsSurface page;
        page.setSize (pageWidth, 300);
        // The viewport fills the page, and the content is 420 high at every width tried.
        EXPECT_EQ (page.viewport.getBounds(), Bounds (0, 0, pageWidth, 300));
        EXPECT_EQ (page.viewport.getViewedComponent(), &page.content);
        EXPECT_EQ (page.content.getWidth(), contentWidth);
        EXPECT_EQ (page.content.getHeight(), 420);
    }
}

TEST (SettingsCog, DrawsEightTeethAroundAHole)
{
    SettingsCog cog;
    EXPECT_EQ (cog.getName(), "Settings");
    cog.setSize (100, 100);

    // Snapshot with a transparent background, so alpha alone shows where the cog was painted.
    const auto image = cog.createComponentSnapshot (cog.getLocalBounds(), true, 1.0f);
    // Reads the alpha at a polar position around the centre (50, 50) of the 100 x 100 image,
    // rounded to the nearest pixel; angles are in degrees, with 0 pointing right.
    const auto alphaAt = [&image] (float angleDegrees, float distance)
    {
        const auto angle = juce::degreesToRadians (angleDegrees);
        return image.getPixelAt (juce::roundToInt (50.0f + std::cos (angle) * distance),
                                 juce::roundToInt (50.0f + std::sin (angle) * distance)).getAlpha();
    };

    // Outer radius 32, tooth root 25.3, hole radius 11.8; each tooth spans -11.25 to 5.625 degrees.
    for (int tooth = 0; tooth < 8; ++tooth)
    {
        // Midpoint of each tooth's span, (-11.25 + 5.625) / 2 = -2.8125, repeated every 45 degrees
        // for the eight teeth.
        const auto centre = (float) tooth * 45.0f - 2.8125f;
        SCOPED_TRACE (centre);
        // Radius 29 lies between root 25.3 and tip 32, so it hits the tooth, painted at about half
        // alpha; 22.5 degrees on is 19.6875, past the tooth's end and before the next tooth starts
        // at 33.75, so that spot is empty; radius 19 lies in the solid ring between hole and root
        // and is painted at every angle.
        EXPECT_NEAR (alphaAt (centre, 29.0f), 128, 3);
        EXPECT_EQ (alphaAt (centre + 22.5f, 29.0f), 0);
        EXPECT_NEAR (alphaAt (centre + 22.5f, 19.0f), 128, 3);
    }

    // The centre and radius 8 fall in the 11.8 hole, radius 36 outside the 32 tip, so all three
    // are empty.
    EXPECT_EQ (alphaAt (0.0f, 0.0f), 0);
    EXPECT_EQ (alphaAt (90.0f, 8.0f), 0);
    EXPECT_EQ (alphaAt (0.0f, 36.0f), 0);
}

//==============================================================================
namespace
{
    /** A real editor in a host window whose peer routes keys, with presets in a fresh folder. */
    struct SettingsPagesTest : ::testing::Test
    {
        TempFolder presets;
        // Outlives the editor, which is built from it in SetUp and destroyed in TearDown.
        ReferenceProcessor processor;
        RoutingWindow host;
        std::unique_ptr<ReferenceEditor> editor;

        void SetUp() override
        {
            editor = std::make_unique<ReferenceEditor> (processor, presets.get());
            host.addAndMakeVisible (*editor);
            // Gives the host a peer; key presses and wheel events in these tests go through it.
            host.addToDesktop (0);
            host.setVisible (true);
        }

        void TearDown() override
        {
            // The peer goes first, then the editor, while the host is still alive.
            host.removeFromDesktop();
            editor.reset();
        }

        // Assumes the editor made an overlay; the first page test asserts that it did.
        SettingsOverlay& overlay() { return *editor->settingsOverlay; }

        // Editor and host take the same size before openSettings, so the overlay, which fills the
        // editor, lays out at that size.
        void open (int width, int height, int page)
        {
            editor->setSize (width, height);
            host.setSize (width, height);
            editor->openSettings (page);
        }

        // Records a failure when the host has no peer.
        juce::ComponentPeer& peer()
        {
            auto* p = host.getPeer();
            EXPECT_NE (p, nullptr);
            return *p;
        }

        /** Keys as the host's window delivers them: to the focused component, or to the
            window itself when nothing has the focus.
        */
        bool press (const juce::KeyPress& key)
        {
            // The result says whether any component used the key; pumping lets work posted by the
            // key run before the caller checks.
            const auto used = peer().handleKeyPress (key);
            pumpMessages();
            return used;
        }

        // Each character goes as a key with no modifiers, the character serving as both code and
        // text; whether it was used is ignored.
        void type (const juce::String& text)
        {
            for (auto character : text)
                press (juce::KeyPress ((int) character, {}, character));
        }

        // Row controls are held as plain components; a row that is not a slider fails the check.
        juce::Slider& analyzerSlider (int row)
        {
            auto* slider = dynamic_cast<juce::Slider*> (editor->analyzerPanel.rowControls.at ((size_t) row).get());
            EXPECT_NE (slider, nullptr);
            return *slider;
        }

        // The parameter's current value, read through the atomic the processor's parameter tree
        // exposes.
        float value (const char* id) const { return processor.parameters.getRawParameterValue (id)->load(); }
    };
}

TEST_F (SettingsPagesTest, OpeningShowsThePageInFrontWithFocusAndMenusInside)
{
    ASSERT_NE (editor->settingsOverlay, nullptr);
    EXPECT_FALSE (overlay().isVisible());
    // Until opened, the overlay exists hidden as a child of the editor.
    EXPECT_EQ (overlay().getParentComponent(), editor.get());

    open (1600, 820, 2);
    EXPECT_TRUE (overlay().isVisible());
    EXPECT_EQ (overlay().currentPage, 2);
    // It covers the whole editor, and the panel lands where the standalone 1600 x 820 case put it.
    EXPECT_EQ (overlay().getBounds(), editor->getLocalBounds());
    EXPECT_EQ (overlay().panelBounds, Bounds (260, 30, 1080, 760));
    // Opening gives the overlay the keyboard focus, and both skins open their pop-up menus inside
    // it.
    EXPECT_TRUE (overlay().hasKeyboardFocus (false));
    EXPECT_EQ (editor->premiumSkin.overlayMenuParent, &overlay());
    EXPECT_EQ (editor->presetSkin.overlayMenuParent, &overlay());

    // In front of every sibling that can be in front of it, the key-artwork layer included.
    const auto index = editor->getIndexOfChildComponent (&overlay());
    EXPECT_GT (index, editor->getIndexOfChildComponent (&editor->approvedKeyLayer));

    // Escape from the host's window closes it; the page survives, the cog opens the Analyzer page.
    auto* peer = host.getPeer();
    ASSERT_NE (peer, nullptr);
    // True means the key was used.
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (overlay().isVisible());
    EXPECT_EQ (overlay().currentPage, 2);

    // The cog opens at the Analyzer page even though page 2 was the last shown.
    editor->settingsCog.onClick();
    EXPECT_TRUE (overlay().isVisible());
    EXPECT_EQ (overlay().currentPage, 0);
    EXPECT_TRUE (editor->analyzerPanel.isVisible());
}

TEST_F (SettingsPagesTest, EscapeWithoutModifiersClosesWithTheFocusWhereOpeningLeftIt)
{
    // Opening leaves the focus on the overlay itself; no field holds it here.
    open (1600, 820, 0);

    // Escape with any modifier, a plain letter and Return all go unused and leave the overlay
    // open.
    for (const auto& key : { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0),
                             juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0),
                             juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0),
                             juce::KeyPress ('a', {}, 'a'),
                             juce::KeyPress (juce::KeyPress::returnKey) })
    {
        SCOPED_TRACE (key.getTextDescription());
        EXPECT_FALSE (press (key));
        EXPECT_TRUE (overlay().isVisible());
    }

    // Only an unmodified Escape is used, and it closes the overlay.
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (overlay().isVisible());
}

TEST_F (SettingsPagesTest, EscapeClosesAfterATypedValueOrTheFieldsOwnEscape)
{
    const juce::KeyPress escape (juce::KeyPress::escapeKey), returnKey (juce::KeyPress::returnKey);

    struct Case
    {
        const char* name;
        int page;
        // Puts the focus somewhere in the page before the Escape presses begin.
        std::function<void (SettingsPagesTest&)> leaveTheFocus;
        // Escapes that must be used without closing before the one that does close.
        int escapesThatStayOpen;
    };

    const Case cases[] {
        { "row value committed with Return", 0, [&] (SettingsPagesTest& t)
          {
              t.analyzerSlider (4).showTextBox();
              t.type ("250");
              t.press (returnKey);
              // The typed 250 lands as 0.25 in the parameter.
              EXPECT_NEAR (t.value ("average"), 0.25f, 1.0e-5f);
          }, 0 },
        { "row edit ended with Escape", 0, [&] (SettingsPagesTest& t)
          {
              t.analyzerSlider (3).showTextBox();
              t.type ("10");
              // This Escape is used by the text box: the overlay stays open and the typed 10 is
              // dropped, leaving overlap at 50.
              EXPECT_TRUE (t.press (escape));
              EXPECT_TRUE (t.overlay().isVisible());
              EXPECT_NEAR (t.value ("overlap"), 50.0f, 1.0e-4f);
          }, 0 },
        { "band edge committed with Return", 1, [&] (SettingsPagesTest& t)
          {
              t.editor->bandLowLabel.showEditor();
              t.type ("300");
              t.press (returnKey);
              EXPECT_NEAR (t.value ("low"), 300.0f, 1.0e-3f);
          }, 0 },
        { "preset name being typed", 3, [&] (SettingsPagesTest& t)
          {
              t.editor->presetNameEditor.grabKeyboardFocus();
              t.type ("Rough mix");
          }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reopened for each case, since the previous one ended closed.
        open (1600, 820, c.page);
        c.leaveTheFocus (*this);

        for (int i = 0; i < c.escapesThatStayOpen; ++i)
        {
            EXPECT_TRUE (press (escape));
            EXPECT_TRUE (overlay().isVisible());
        }

        EXPECT_TRUE (press (escape));
        EXPECT_FALSE (overlay().isVisible());
    }

    EXPECT_EQ (editor->presetNameEditor.getText(), "Rough mix") << "Escape ends the typing, not the text";
}

TEST_F (SettingsPagesTest, TheWheelOverASettingsSliderOrItsValueBoxScrollsThePage)
{
    struct Case
    {
        juce::String name;
        int page;
        juce::Slider* slider;
        juce::Viewport* viewport;
    };

    // The reference gain slider, plus every analyzer row that turns out to be a slider.
    std::vector<Case> cases { { "reference gain", 1, &editor->referenceGainSlider, &editor->referencesViewport } };

    auto& rows = editor->analyzerPanel.rowControls;
    for (size_t row = 0; row < rows.size(); ++row)
        if (auto* slider = dynamic_cast<juce::Slider*> (rows[row].get()))
            cases.push_back ({ "analyzer row " + juce::String (row), 0, slider, &editor->analyzerPanel.viewport });

    // Nine analyzer rows are sliders, giving ten cases with the gain slider.
    ASSERT_EQ (cases.size(), 10u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        open (1600, 820, c.page);
        auto& viewport = *c.viewport;
        // Asking for the content's full height clamps to the bottom, so an upward notch has room
        // to move the view.
        viewport.setViewPosition (0, viewport.getViewedComponent()->getHeight());
        auto& slider = *c.slider;
        const auto value = slider.getValue();

        juce::Component* valueBox = nullptr;
        // The slider's value box is taken as its last Label child.
        for (auto* child : slider.getChildren())
            if (dynamic_cast<juce::Label*> (child) != nullptr)
                valueBox = child;

        ASSERT_NE (valueBox, nullptr);

        // A notch up over the value box, then one over the track, wherever the first has
        // moved the slider to.
        const auto start = juce::Time::currentTimeMillis();

        for (int notch = 0; notch < 2; ++notch)
        {
            // Notch 0 goes over the value box's centre, notch 1 over the track a third of the way
            // along, so both parts are covered.
            auto& target = notch == 0 ? *valueBox : static_cast<juce::Component&> (slider);
            const auto x = notch == 0 ? valueBox->getWidth() / 2 : slider.getWidth() / 3;
            const auto at = host.getLocalPoint (&target, juce::Point<int> (x, target.getHeight() / 2)).toFloat();
            // Hit-testing from the host must reach the intended component, or the wheel event
            // would land elsewhere.
            ASSERT_EQ (host.getComponentAt (at.toInt()), &target) << "notch " << notch;

            const auto scrolled = viewport.getViewPositionY();
            // The notches are stamped 100 ms apart; a positive deltaY of 0.25 is one notch up and
            // must lower the view position.
            peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, start + 100 * notch,
                                     { 0.0f, 0.25f, false, false, false });
            EXPECT_LT (viewport.getViewPositionY(), scrolled) << (notch == 0 ? "over the value box" : "over the track");
        }

        // The value is unchanged, so neither notch moved the slider.
        EXPECT_EQ (slider.getValue(), value);
    }
}

TEST_F (SettingsPagesTest, ReferencesPageNarrowsBelowItsWidthThreshold)
{
    // Editor width 933 gives a References viewport 697 wide (a = 679), 934 gives 698 (a = 680).
    struct Case
    {
        int editorWidth;
        int a;
        bool narrow;
    };

    // a is the content width, the viewport width less 18 (697 - 18 = 679); the page is narrow
    // below a = 680, so 800 gives a narrow 570 and 1600 a wide 862.
    for (const auto& c : { Case { 933, 679, true }, Case { 934, 680, false }, Case { 1600, 862, false }, Case { 800, 570, true } })
    {
        SCOPED_TRACE (c.editorWidth);
        open (c.editorWidth, 600, 1);
        const auto a = c.a;
        // b is the width of items spanning the content inside 12-pixel margins.
        const auto b = a - 24;

        EXPECT_EQ (editor->referencesViewport.getWidth(), editor->referencesPage.getWidth());
        // The narrow content is 54 taller, 874 against 820, with room for a second row of section
        // keys.
        EXPECT_EQ (editor->referencesContent.getBounds(), Bounds (0, 0, a, c.narrow ? 874 : 820));

        // Slot buttons are placed from the content's right edge: at a = 862 Remove starts at 778,
        // Keep at 682 and Load at 594.
        const std::pair<juce::Component*, Bounds> placed[] {
            { &editor->referencesTitle, { 12, 8, b, 34 } },
            { &editor->slotNameLabels[0], { 12, 58, a - 292, 44 } },
            { &editor->slotRows[2].slotLoadButton, { a - 268, 190, 78, 36 } },
            { &editor->slotRows[1].slotKeepButton, { a - 180, 126, 86, 36 } },
            { &editor->slotRows[0].slotRemoveButton, { a - 84, 62, 74, 36 } },
            { &editor->sectionHeaders[0], { 12, 264, b, 28 } },
            { &editor->monitorBox, { 12, 306, 160, 36 } },
            { &editor->referenceGainSlider, { 190, 306, a - 202, 36 } },
            { &editor->safeCompareButton, { 12, 360, 140, 36 } },
            { &editor->matchRefToMixButton, { 164, 360, 180, 36 } },
            { &editor->clearMatchButton, { 356, 360, juce::jmax (100, a - 368), 36 } },
            { &editor->sectionHeaders[1], { 12, 420, b, 28 } },
            { &editor->slopeBox, { 12, 462, 150, 36 } },
            { &editor->bandLowLabel, { 180, 462, 110, 36 } },
            { &editor->bandHighLabel, { 308, 462, 110, 36 } },
            { &editor->sectionHeaders[2], { 12, 522, b, 28 } },
        };

        for (const auto& [component, bounds] : placed)
        {
            EXPECT_EQ (component->getParentComponent(), &editor->referencesContent);
            EXPECT_EQ (component->getBounds(), bounds);
        }

        const auto columns = c.narrow ? 3 : 6;
        // Key width is the content less 30 or 60 and a further 14, split over the columns with
        // integer division: a = 862 gives (862 - 60 - 14) / 6 = 131, a = 679 gives (679 - 30 - 14)
        // / 3 = 211.
        const auto kw = (a - (c.narrow ? 30 : 60) - 14) / columns;
        // Keys fill rows left to right from (12, 564), 10 apart across and 48 apart down.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (editor->sectionButtons[(size_t) i].getBounds(),
                       Bounds (12 + (i % columns) * (kw + 10), 564 + (i / columns) * 48, kw, 36)) << i;

        // The last key sits in the second row only when narrow.
        EXPECT_EQ (editor->sectionButtons[5].getY(), c.narrow ? 612 : 564);

        // The editing row drops by one key row, 48, when narrow; the loop and offset row sits 54
        // below it.
        const auto e = c.narrow ? 668 : 620;
        EXPECT_EQ (editor->editSectionButton.getBounds(), Bounds (12, e, 100, 36));
        EXPECT_EQ (editor->setInButton.getBounds(), Bounds (124, e, 100, 36));
        EXPECT_EQ (editor->setOutButton.getBounds(), Bounds (236, e, 100, 36));
        EXPECT_EQ (editor->loopButton.getBounds(), Bounds (12, e + 54, 100, 36));
        EXPECT_EQ (editor->offsetButton.getBounds(), Bounds (124, e + 54, 140, 36));
    }
}

TEST_F (SettingsPagesTest, MeteringAndPresetsPagesFollowTheirContentWidth)
{
    struct Case
    {
        int editorWidth, height;
        int contentWidth;
    };

    // Pages 880 and 588 wide.
    for (const auto& c : { Case { 1600, 820, 862 }, Case { 800, 300, 570 } })
    {
        SCOPED_TRACE (c.editorWidth);
        open (c.editorWidth, c.height, 2);
        // mw is the content width, 18 less than the page (880 - 18 = 862), and g the width inside
        // 12-pixel margins.
        const auto mw = c.contentWidth;
        const auto g = mw - 24;

        EXPECT_EQ (editor->meteringPage.content.getBounds(), Bounds (0, 0, mw, 420));
        EXPECT_EQ (editor->meteringNote.getBounds(), Bounds (12, 14, g, 64));
        // The source box is capped at 300 wide and the detailed readings button at 210, or at mw -
        // 190 when that is less.
        EXPECT_EQ (editor->meterSourceBox.getBounds(), Bounds (12, 108, juce::jmin (g, 300), 36));
        EXPECT_EQ (editor->resetOnSeekToggle.getBounds(), Bounds (12, 168, g, 40));
        EXPECT_EQ (editor->meteringResetButton.getBounds(), Bounds (12, 238, 150, 36));
        EXPECT_EQ (editor->detailedReadingsButton.getBounds(), Bounds (178, 238, juce::jmin (mw - 190, 210), 36));

        // Presets use a centred column at most 560 wide with at least 24 each side: mw = 862 gives
        // cw = 560, m = 151; mw = 570 gives cw = 522, m = 24.
        const auto cw = juce::jmin (mw - 48, 560);
        const auto m = (mw - cw) / 2;
        EXPECT_EQ (editor->presetsPage.content.getWidth(), mw);
        EXPECT_EQ (editor->collectionsTitle.getBounds(), Bounds (m, 18, cw, 38));
        EXPECT_EQ (editor->collectionsNote.getBounds(), Bounds (m, 66, cw, 48));
        EXPECT_EQ (editor->savedCollectionCaption.getBounds(), Bounds (m, 132, cw, 22));
        EXPECT_EQ (editor->collectionsBox.getBounds(), Bounds (m, 162, cw, 38));
        EXPECT_EQ (editor->presetNameCaption.getBounds(), Bounds (m, 222, cw, 22));
        EXPECT_EQ (editor->presetNameEditor.getBounds(), Bounds (m, 250, cw, 40));
        EXPECT_EQ (editor->savePresetButton.getBounds(), Bounds (m + cw - 160, 312, 160, 36));
        EXPECT_EQ (editor->presetMessage.getBounds(), Bounds (m, 365, cw, 50));
    }

    // The last layout in the loop is 800 x 300, so the save button starts at 24 + 522 - 160 = 386.
    EXPECT_EQ (editor->savePresetButton.getBounds(), Bounds (24 + 522 - 160, 312, 160, 36));

    // A page narrower than 358 keeps 340-wide content and scrolls sideways.
    editor->meteringPage.setSize (300, 200);
    // Lays the pages out again at the new size: 340 - 24 = 316 for the note, and jmin (340 - 190,
    // 210) = 150 for the detailed readings button.
    editor->layoutSettingsPages();
    EXPECT_EQ (editor->meteringPage.content.getWidth(), 340);
    EXPECT_EQ (editor->meteringNote.getBounds(), Bounds (12, 14, 316, 64));
    EXPECT_EQ (editor->detailedReadingsButton.getBounds(), Bounds (178, 238, 150, 36));
    // The 340-wide content exceeds the 300-wide page, so the viewport can scroll sideways.
    EXPECT_TRUE (editor->meteringPage.viewport.canScrollHorizontally());
}

TEST_F (SettingsPagesTest, SnapshotsOfEveryPage)
{
    const char* names[] { "analyzer", "references", "metering", "presets" };

    // Two sizes by four pages, eight images in all.
    for (const auto& [width, height] : { std::pair { 1600, 820 }, std::pair { 800, 300 } })
    {
        for (int page = 0; page < 4; ++page)
        {
            open (width, height, page);
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            ASSERT_EQ (image.getWidth(), width);

            // The title strip, right of the title, shows the panel colour.
            const auto panel = overlay().panelBounds;
            // Compared as native ARGB values, so all four channels must match exactly at the
            // panel's centre column, 20 below its top.
            EXPECT_EQ (image.getPixelAt (panel.getCentreX(), panel.getY() + 20).getPixelARGB().getNativeARGB(),
                       juce::Colour (0xff171f22).getPixelARGB().getNativeARGB())
                << names[page];

            // Each image is written as settings/<page>-<width>x<height>.png.
            writeSnapshot (image, "settings/" + juce::String (names[page]) + "-" + juce::String (width) + "x"
                                      + juce::String (height) + ".png");
        }
    }
}

} // namespace tallowmere::test
