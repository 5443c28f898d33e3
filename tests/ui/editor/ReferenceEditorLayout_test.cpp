/*
 * Checks the reference editor's layout: where each child sits and whether it shows at each width
 * and height breakpoint, and which texts and properties change with the view and the width. It
 * also checks how the window size is stored and fitted. The fixture writes the wanted size and
 * view into the processor before opening a fresh editor, so each case starts from a new layout.
 * child maps short keys to the editor's members, and a table of cases lists the expected
 * visibility of each child and, where given, its bounds. The size tests read what the processor
 * stores after each setSize, after Fit and Restore, and after the editor is destroyed.
 */
#include "ui/editor/ReferenceEditor.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tallowmere::test
{

namespace
{
    using Bounds = juce::Rectangle<int>;

    // The preset folder and the processor outlive each editor. A size written by one editor can
    // therefore be read after that editor is gone, or used to open the next one.
    struct EditorLayoutTest : ::testing::Test
    {
        TempFolder presets;
        ReferenceProcessor processor;
        std::unique_ptr<ReferenceEditor> editor;

        // The size and view go into the processor before construction, since the new editor reads
        // them when it is created. Any previous editor is replaced.
        ReferenceEditor& open (int width, int height, bool simple = false)
        {
            processor.editorWidth = width;
            processor.editorHeight = height;
            processor.simpleView = simple;
            editor = std::make_unique<ReferenceEditor> (processor, presets.get());
            return *editor;
        }

        // Releases the editor before the processor it was built on is destroyed.
        void TearDown() override { editor.reset(); }
    };

    // Looks the key up in a fixed table. An unknown key throws, so a misspelt expectation fails
    // the test instead of checking some other component.
    juce::Component& child (ReferenceEditor& e, const std::string& name)
    {
        // The band keys are out of index order: full is bandButtons[6], sub is bandButtons[0] and
        // air is bandButtons[5].
        const std::vector<std::pair<std::string, juce::Component*>> children {
            { "spectrum", &e.spectrumView }, { "meter", &e.meterView }, { "wave", &e.referenceWaveform },
            { "simple", &e.simpleButton }, { "fit", &e.fitButton }, { "cog", &e.settingsCog },
            { "mix", &e.mixButton }, { "reference", &e.referenceButton }, { "preset", &e.presetSelector },
            { "save", &e.saveButton }, { "previous", &e.previousPresetButton }, { "next", &e.nextPresetButton },
            { "stereo", &e.stereoButton }, { "mono", &e.monoButton }, { "sides", &e.sidesButton },
            { "graphStereo", &e.graphButtons[0] }, { "graphMs", &e.graphButtons[1] },
            { "full", &e.bandButtons[6] }, { "sub", &e.bandButtons[0] }, { "air", &e.bandButtons[5] },
            { "resetMeters", &e.resetMetersButton }, { "ref1", &e.slotRows[0].slotButton },
            { "ref2", &e.slotRows[1].slotButton }, { "ref3", &e.slotRows[2].slotButton },
            { "load", &e.loadButton }, { "match", &e.matchButton }, { "safe", &e.safeComparisonButton },
            { "status", &e.statusLabel } };

        for (auto& [key, component] : children)
            if (key == name)
                return *component;

        throw std::invalid_argument ("no child " + name);
    }

    /** A child's expected visibility and, when given, its bounds. */
    struct Expect
    {
        std::string child;
        bool visible;
        // Without bounds, only visibility is checked. A hidden child can still have its bounds
        // checked, as the status label has in the first case.
        std::optional<Bounds> bounds {};
    };

    // One window size and view, with the children to check. A case lists only the children whose
    // place or visibility its breakpoint is meant to pin. The cases come in pairs one pixel apart
    // (999 and 1000, 1099 and 1100, 1121 and 1122, 1449 and 1450, 1559 and 1560, 479 and 480) to
    // fix the exact size at which the layout changes.
    struct LayoutCase
    {
        const char* name;
        int width, height;
        bool simple;
        std::vector<Expect> expects;
    };

    // At 1600 by 820, the spectrum starts at the 46 margin and is 1248 wide, and the 260-wide
    // meter follows at 1294 and ends at 1554, 46 from the right. At 999 wide the margin is 24: 24
    // + 711 + 240 ends at 975, 24 from the edge. At 1122 wide, Load starts at 725 and Safe compare
    // ends at 939 + 137 = 1076, the right margin, a span of 351. At 1121 wide all three are
    // hidden.
    const LayoutCase layoutCases[] {
        { "1600x820 detailed", 1600, 820, false, {
              { "spectrum", true, Bounds (46, 109, 1248, 491) }, { "meter", true, Bounds (1294, 109, 260, 491) },
              { "simple", true, Bounds (1322, 46, 92, 31) }, { "fit", true, Bounds (1426, 46, 70, 31) },
              { "cog", true, Bounds (1519, 45, 32, 32) },
              { "mix", true, Bounds (315, 46, 100, 31) }, { "reference", true, Bounds (420, 46, 138, 31) },
              { "preset", true, Bounds (632, 46, 246, 31) }, { "save", true, Bounds (924, 46, 62, 31) },
              { "previous", true, Bounds (602, 47, 26, 29) }, { "next", true, Bounds (882, 47, 26, 29) },
              { "stereo", true, Bounds (1017, 46, 76, 31) }, { "mono", true, Bounds (1109, 46, 76, 31) },
              { "sides", true, Bounds (1201, 46, 76, 31) },
              { "graphStereo", true, Bounds (1150, 120, 66, 24) }, { "graphMs", true, Bounds (1216, 120, 62, 24) },
              { "full", true, Bounds (46, 617, 155, 31) }, { "sub", true, Bounds (228, 617, 155, 31) },
              { "air", true, Bounds (1139, 617, 155, 31) }, { "resetMeters", true, Bounds (1354, 617, 140, 31) },
              { "wave", true, Bounds (46, 669, 965, 104) },
              { "ref1", true, Bounds (62, 685, 64, 31) }, { "ref3", true, Bounds (214, 685, 64, 31) },
              { "load", true, Bounds (1031, 706, 70, 31) }, { "match", true, Bounds (1154, 706, 209, 31) },
              { "safe", true, Bounds (1417, 706, 137, 31) }, { "status", false, Bounds (58, 777, 1484, 24) } } },

        { "999 wide: narrow margin and header, no preset well or Save", 999, 820, false, {
              { "spectrum", true, Bounds (24, 109, 711, 491) }, { "meter", true, Bounds (735, 109, 240, 491) },
              { "mix", true, Bounds (154, 46, 64, 31) }, { "reference", true, Bounds (226, 46, 92, 31) },
              { "preset", false }, { "save", false }, { "previous", false }, { "next", false },
              { "simple", true, Bounds (743, 46, 92, 31) } } },
        { "1000 wide: wide margin, preset selector and Save", 1000, 820, false, {
              { "spectrum", true, Bounds (46, 109, 668, 491) }, { "meter", true, Bounds (714, 109, 240, 491) },
              { "mix", true, Bounds (234, 46, 90, 31) }, { "reference", true, Bounds (332, 46, 120, 31) },
              { "preset", true, Bounds (476, 46, 146, 31) }, { "save", true, Bounds (634, 46, 54, 31) },
              { "previous", false }, { "next", false }, { "full", true, Bounds (46, 617, 85, 31) } } },

        { "1099 wide: meter 240", 1099, 820, false, { { "meter", true, Bounds (813, 109, 240, 491) } } },
        { "1100 wide: meter 260", 1100, 820, false, { { "meter", true, Bounds (794, 109, 260, 491) } } },

        { "1121 wide: no room for Load, Match, Safe compare", 1121, 820, false, {
              { "load", false }, { "match", false }, { "safe", false } } },
        { "1122 wide: room exactly 351", 1122, 820, false, {
              { "wave", true, Bounds (46, 669, 659, 104) }, { "load", true, Bounds (725, 706, 70, 31) },
              { "match", true, Bounds (807, 706, 120, 31) }, { "safe", true, Bounds (939, 706, 137, 31) } } },

        { "1449 wide: selector capped at 180, no arrows", 1449, 820, false, {
              { "preset", true, Bounds (476, 46, 180, 31) }, { "save", true, Bounds (668, 46, 54, 31) },
              { "previous", false }, { "next", false } } },
        { "1450 wide: 246 wide selector with arrows", 1450, 820, false, {
              { "preset", true, Bounds (632, 46, 246, 31) }, { "save", true, Bounds (924, 46, 62, 31) },
              { "previous", true, Bounds (602, 47, 26, 29) }, { "next", true, Bounds (882, 47, 26, 29) } } },

        { "1559 wide: no monitor keys", 1559, 820, false, { { "stereo", false }, { "mono", false }, { "sides", false } } },
        { "1560 wide: monitor keys", 1560, 820, false, {
              { "stereo", true, Bounds (1017, 46, 76, 31) }, { "mono", true, Bounds (1109, 46, 76, 31) },
              { "sides", true, Bounds (1201, 46, 76, 31) } } },

        { "479 high: short window", 1600, 479, false, {
              { "spectrum", true, Bounds (46, 62, 1248, 268) }, { "meter", true, Bounds (1294, 62, 260, 361) },
              { "mix", true, Bounds (315, 14, 100, 31) }, { "cog", true, Bounds (1519, 13, 32, 32) },
              { "full", true, Bounds (46, 347, 155, 31) }, { "resetMeters", true, Bounds (1354, 435, 140, 31) },
              { "wave", true, Bounds (46, 399, 1248, 56) },
              { "ref1", true, Bounds (62, 407, 49, 31) }, { "ref2", true, Bounds (123, 407, 49, 31) },
              { "load", false }, { "match", false }, { "safe", false }, { "status", false } } },
        { "480 high", 1600, 480, false, {
              { "spectrum", true, Bounds (46, 109, 1248, 151) }, { "meter", true, Bounds (1294, 109, 260, 151) },
              { "resetMeters", true, Bounds (1354, 277, 140, 31) }, { "wave", true, Bounds (46, 329, 965, 104) },
              { "ref1", true, Bounds (62, 345, 64, 31) }, { "load", true, Bounds (1031, 366, 70, 31) } } },
        { "800x300: minimum size, spectrum area raised to 90", 800, 300, false, {
              { "spectrum", true, Bounds (24, 62, 512, 90) }, { "meter", true, Bounds (536, 62, 240, 182) },
              { "full", true, Bounds (24, 169, 62, 31) }, { "wave", true, Bounds (24, 221, 512, 56) },
              { "resetMeters", true, Bounds (586, 256, 140, 31) } } },

        { "simple view 1600x820", 1600, 820, true, {
              { "spectrum", true, Bounds (46, 58, 1248, 734) }, { "meter", true, Bounds (1294, 58, 260, 734) },
              { "simple", true, Bounds (1334, 18, 80, 24) }, { "fit", true, Bounds (1432, 18, 60, 24) },
              { "cog", true, Bounds (1520, 18, 24, 24) },
              { "mix", false }, { "reference", false }, { "preset", false }, { "save", false }, { "previous", false },
              { "next", false }, { "stereo", false }, { "mono", false }, { "sides", false }, { "wave", false },
              { "load", false }, { "match", false }, { "safe", false }, { "resetMeters", false }, { "status", false },
              { "full", false }, { "sub", false }, { "air", false }, { "ref1", false }, { "ref2", false },
              { "ref3", false }, { "graphStereo", false }, { "graphMs", false } } },
        { "simple view 999 wide", 999, 600, true, {
              { "spectrum", true, Bounds (24, 58, 711, 514) }, { "simple", true, Bounds (755, 18, 80, 24) } } },
    };
}

//==============================================================================
TEST_F (EditorLayoutTest, ChildrenAtEveryBreakpoint)
{
    // Each case opens its own editor and releases it at the end, so no layout state carries into
    // the next case.
    for (const auto& layoutCase : layoutCases)
    {
        auto& e = open (layoutCase.width, layoutCase.height, layoutCase.simple);

        for (const auto& expect : layoutCase.expects)
        {
            const auto& component = child (e, expect.child);
            // The messages name both the case and the key, because one loop covers every case.
            EXPECT_EQ (component.isVisible(), expect.visible) << layoutCase.name << ": " << expect.child;

            if (expect.bounds.has_value())
            {
                EXPECT_EQ (component.getBounds(), *expect.bounds)
                    << layoutCase.name << ": " << expect.child << " at " << component.getBounds().toString();
            }
        }

        editor.reset();
    }
}

TEST_F (EditorLayoutTest, BandKeysSpanTheSpectrumEvenly)
{
    // Runs from the minimum width of 800 up to 2800, so both margins and several key widths are
    // covered.
    for (const auto width : { 800, 1000, 1600, 2800 })
    {
        auto& e = open (width, 820);
        const auto spectrum = e.spectrumView.getBounds();
        const auto full = e.bandButtons[6].getBounds();

        // The full key starts at the spectrum's left edge, and air ends at its right edge. The key
        // width stays between 52 and 155.
        EXPECT_EQ (full.getX(), spectrum.getX()) << width;
        EXPECT_EQ (e.bandButtons[5].getRight(), spectrum.getRight()) << width;
        EXPECT_GE (full.getWidth(), 52) << width;
        EXPECT_LE (full.getWidth(), 155) << width;

        // The keys run full first, then bandButtons 0 to 5. Each starts to the right of the key
        // before it and is as wide as full.
        for (int j = 0; j < 6; ++j)
        {
            EXPECT_GT (e.bandButtons[(size_t) j].getX(), j == 0 ? full.getX() : e.bandButtons[(size_t) j - 1].getX()) << width;
            EXPECT_EQ (e.bandButtons[(size_t) j].getWidth(), full.getWidth()) << width;
        }

        editor.reset();
    }
}

TEST_F (EditorLayoutTest, TextsAndMarksFollowTheView)
{
    auto& e = open (1600, 820);
    EXPECT_EQ (e.simpleButton.getButtonText(), "Simple");
    EXPECT_EQ (e.simpleButton.getTooltip(), "Show only the spectrum and meters");
    EXPECT_FALSE (e.simpleButton.getToggleState());
    // The sprite and text-only marks are stored in the component properties. In the detailed view
    // at 1600, both header buttons use approved sprites and are not text-only.
    EXPECT_TRUE ((bool) e.simpleButton.getProperties()["approvedSprite"]);
    EXPECT_FALSE ((bool) e.fitButton.getProperties()["textOnly"]);
    EXPECT_EQ (e.bandButtons[4].getButtonText(), "PRESENCE");
    EXPECT_TRUE ((bool) e.presetSelector.getProperties()["presetWell"]);

    // Changing the processor's view and calling resized directly switches the text, the tooltip
    // and the toggle without any size change.
    processor.simpleView = true;
    e.resized();
    EXPECT_EQ (e.simpleButton.getButtonText(), "Detailed");
    EXPECT_EQ (e.simpleButton.getTooltip(), "Return to the detailed view");
    EXPECT_TRUE (e.simpleButton.getToggleState());

    // In the simple view, both header buttons become text-only header links and lose the sprite
    // property entirely rather than having it set to false.
    for (auto* button : { &e.simpleButton, &e.fitButton })
    {
        EXPECT_TRUE ((bool) button->getProperties()["textOnly"]);
        EXPECT_TRUE ((bool) button->getProperties()["headerLink"]);
        EXPECT_FALSE (button->getProperties().contains ("approvedSprite"));
    }

    processor.simpleView = false;
    // At 999 wide, the presence key is shortened to PRES and still keeps its sprite.
    e.setSize (999, 820);
    EXPECT_EQ (e.bandButtons[4].getButtonText(), "PRES");
    EXPECT_TRUE ((bool) e.bandButtons[4].getProperties()["approvedSprite"]);
    EXPECT_TRUE ((bool) e.simpleButton.getProperties()["approvedSprite"]);

    // At 1200 wide, the preset selector loses the well mark it has at 1600.
    e.setSize (1200, 820);
    EXPECT_FALSE ((bool) e.presetSelector.getProperties()["presetWell"]);
}

TEST_F (EditorLayoutTest, StatusLineOnlyInTallDetailedWindowsWithSomethingToSay)
{
    auto& e = open (1600, 820);
    // With no status text, the label stays hidden even in a tall detailed window.
    EXPECT_FALSE (e.statusLabel.isVisible());

    e.statusText = "Preset loaded.";
    e.resized();
    EXPECT_TRUE (e.statusLabel.isVisible());
    EXPECT_FALSE (e.statusLabel.getProperties().contains ("approvedSprite"));

    // 480 is the lowest height that shows the label; at 479 it is hidden.
    e.setSize (1600, 479);
    EXPECT_FALSE (e.statusLabel.isVisible());

    e.setSize (1600, 480);
    EXPECT_TRUE (e.statusLabel.isVisible());

    bool clicksOnLabel = true, clicksOnChildren = true;
    // The label does not take clicks itself, so they reach whatever lies under it.
    e.statusLabel.getInterceptsMouseClicks (clicksOnLabel, clicksOnChildren);
    EXPECT_FALSE (clicksOnLabel);
}

TEST_F (EditorLayoutTest, WidePanelDecodedOnlyBeyondTwoPointSevenFiveTimesTheHeight)
{
    // 2750 by 1000 is exactly 2.75 times the height and does not trigger decoding; 2800 is 2.8
    // times and does. Once decoded, the art stays valid when the window shrinks again.
    auto& e = open (2750, 1000);
    EXPECT_FALSE (e.wideBackgroundArt.isValid());

    e.setSize (2800, 1000);
    EXPECT_TRUE (e.wideBackgroundArt.isValid());

    e.setSize (1600, 820);
    EXPECT_TRUE (e.wideBackgroundArt.isValid());
}

TEST_F (EditorLayoutTest, OverlaysStayOnTop)
{
    auto& e = open (1600, 820);
    // Both overlays cover the editor's whole area.
    EXPECT_EQ (e.approvedKeyLayer.getBounds(), e.getLocalBounds());
    EXPECT_EQ (e.settingsOverlay->getBounds(), e.getLocalBounds());

    const auto layerIndex = e.getIndexOfChildComponent (&e.approvedKeyLayer);

    // Every child that is not always on top sits below the key layer in z-order.
    for (auto* component : e.getChildren())
    {
        if (! component->isAlwaysOnTop() && component != &e.approvedKeyLayer)
        {
            EXPECT_LT (e.getIndexOfChildComponent (component), layerIndex) << component->getName();
        }
    }

    // With settings open and the size changed, the overlay still covers the editor and stays above
    // the key layer.
    e.openSettings (1);
    e.setSize (1300, 700);
    EXPECT_EQ (e.settingsOverlay->getBounds(), e.getLocalBounds());
    EXPECT_GT (e.getIndexOfChildComponent (e.settingsOverlay.get()), e.getIndexOfChildComponent (&e.approvedKeyLayer));
}

//==============================================================================
TEST_F (EditorLayoutTest, SizeGoesToTheProcessorOnEveryLayout)
{
    // Every setSize writes the new size to the processor. Destroying the editor keeps the last
    // size written.
    auto& e = open (1600, 820);
    e.setSize (1234, 567);
    EXPECT_EQ (processor.editorWidth.load(), 1234);
    EXPECT_EQ (processor.editorHeight.load(), 567);

    e.setSize (1300, 700);
    editor.reset();
    EXPECT_EQ (processor.editorWidth.load(), 1300);
    EXPECT_EQ (processor.editorHeight.load(), 700);
}

// A host may resize the window without asking its constrainer; the size kept for the next
// window must still be one it can open at.
TEST_F (EditorLayoutTest, HostSetSizesAreKeptWithinTheLimits)
{
    // The limits are 800 to 4000 wide and 300 to 2200 high. 0 by 0 and 1 by 1 are raised to 800 by
    // 300, a width of 20000 is cut to 4000, and a height of 9000 is cut to 2200.
    const struct { int width, height, keptWidth, keptHeight; } cases[] {
        { 0, 0, 800, 300 }, { 1, 1, 800, 300 }, { 20000, 300, 4000, 300 }, { 900, 9000, 900, 2200 } };

    for (const auto& c : cases)
    {
        const auto size = juce::String (c.width) + " x " + juce::String (c.height);
        auto& e = open (1600, 820);
        e.setSize (c.width, c.height);
        EXPECT_EQ (processor.editorWidth.load(), c.keptWidth) << size;
        EXPECT_EQ (processor.editorHeight.load(), c.keptHeight) << size;

        editor.reset();
        EXPECT_EQ (processor.editorWidth.load(), c.keptWidth) << size;
        EXPECT_EQ (processor.editorHeight.load(), c.keptHeight) << size;

        // Reopening at the stored size gives exactly that size, which shows the stored value is
        // one the editor accepts.
        auto& reopened = open (processor.editorWidth.load(), processor.editorHeight.load());
        EXPECT_EQ (reopened.getLocalBounds(), Bounds (0, 0, c.keptWidth, c.keptHeight)) << size;

        // Fit and Restore from such a size keep the limits too.
        reopened.setSize (c.width, c.height);
        // Fitting after an out-of-range set size, then closing while still fitted, still stores
        // the clamped, unfitted size.
        reopened.toggleFitWithin ({ 0, 0, 1920, 1080 });
        editor.reset();
        EXPECT_EQ (processor.editorWidth.load(), c.keptWidth) << size;
        EXPECT_EQ (processor.editorHeight.load(), c.keptHeight) << size;
    }
}

TEST_F (EditorLayoutTest, FitFillsTheUserAreaAndRestoreReturns)
{
    auto& e = open (1600, 820);

    // Fit takes the user area's width and its height less 36, so 700 - 36 = 664. The stored size
    // stays the unfitted 1600 by 820.
    e.toggleFitWithin ({ 0, 0, 1200, 700 });
    EXPECT_TRUE (e.fitted);
    EXPECT_EQ (e.getWidth(), 1200);
    EXPECT_EQ (e.getHeight(), 664);
    EXPECT_EQ (e.fitButton.getButtonText(), "Restore");
    EXPECT_EQ (processor.editorWidth.load(), 1600);
    EXPECT_EQ (processor.editorHeight.load(), 820);

    // A host resize while fitted stores nothing.
    e.setSize (1250, 650);
    // A host resize while fitted leaves the stored size unchanged.
    EXPECT_EQ (processor.editorWidth.load(), 1600);
    EXPECT_EQ (processor.editorHeight.load(), 820);

    // A second toggle restores the size from before fitting, and the button reads Fit again.
    e.toggleFitWithin ({ 0, 0, 1200, 700 });
    EXPECT_FALSE (e.fitted);
    EXPECT_EQ (e.getWidth(), 1600);
    EXPECT_EQ (e.getHeight(), 820);
    EXPECT_EQ (e.fitButton.getButtonText(), "Fit");
    EXPECT_EQ (processor.editorWidth.load(), 1600);
    EXPECT_EQ (processor.editorHeight.load(), 820);
}

TEST_F (EditorLayoutTest, FitIsHeldToTheSizeLimits)
{
    // Each expected size is the user area's width, and its height less 36, held to the limits.
    // 5000 by 2964 is cut to 4000 by 2200, 700 by 164 is raised to 800 by 300, and 2560 by 1404 is
    // kept. The result sits at the origin wherever the area itself lies.
    const std::pair<Bounds, Bounds> cases[] {
        { { 0, 0, 5000, 3000 }, { 0, 0, 4000, 2200 } },
        { { 100, 50, 700, 200 }, { 0, 0, 800, 300 } },
        { { 1920, 0, 2560, 1440 }, { 0, 0, 2560, 1404 } } };

    for (const auto& [userArea, expected] : cases)
    {
        auto& e = open (1600, 820);
        e.toggleFitWithin (userArea);
        EXPECT_EQ (e.getLocalBounds(), expected) << userArea.toString();
        editor.reset();
    }
}

TEST_F (EditorLayoutTest, ClosingWhileFittedStoresTheUnfittedSize)
{
    auto& e = open (1300, 700);
    // The fit makes the editor 2560 wide, yet closing stores the 1300 by 700 it had before
    // fitting.
    e.toggleFitWithin ({ 0, 0, 2560, 1440 });
    ASSERT_EQ (e.getWidth(), 2560);

    editor.reset();
    EXPECT_EQ (processor.editorWidth.load(), 1300);
    EXPECT_EQ (processor.editorHeight.load(), 700);
}

TEST_F (EditorLayoutTest, FitUsesTheDisplayThatHoldsTheWindow)
{
    auto& e = open (1600, 820);
    // This is the display that holds the editor's screen bounds. toggleFit without an area must
    // use that display's user area, held to the same limits with 36 taken from the height.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (e.getScreenBounds(), false);
    ASSERT_NE (display, nullptr);

    e.toggleFit();
    EXPECT_TRUE (e.fitted);
    EXPECT_EQ (e.getWidth(), juce::jlimit (800, 4000, display->userArea.getWidth()));
    EXPECT_EQ (e.getHeight(), juce::jlimit (300, 2200, display->userArea.getHeight() - 36));

    e.toggleFit();
    EXPECT_FALSE (e.fitted);
    EXPECT_EQ (e.getLocalBounds(), Bounds (0, 0, 1600, 820));
}

TEST_F (EditorLayoutTest, DoubleClickInTheHeaderBandTogglesFit)
{
    // Sends a synthetic double-click with a click count of 2 at x = 700 and the given y.
    const auto doubleClickAt = [] (ReferenceEditor& e, float y)
    {
        const juce::Point<float> position { 700.0f, y };
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                                      juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                      juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                      juce::MouseInputSource::defaultTiltY, &e, &e, now, position, now, 2, false);
        e.mouseDoubleClick (event);
    };

    // The header band ends at y = 100 in the detailed view and at y = 30 in the simple one. So
    // 99.5 and 29.5 toggle Fit, 100 and 30 do not, and 5, near the top, does.
    const struct { bool simple; float y; bool fits; } cases[] {
        { false, 99.5f, true }, { false, 100.0f, false }, { false, 5.0f, true },
        { true, 29.5f, true }, { true, 30.0f, false } };

    for (const auto& c : cases)
    {
        auto& e = open (1600, 820, c.simple);
        doubleClickAt (e, c.y);
        EXPECT_EQ (e.fitted, c.fits) << (c.simple ? "simple" : "detailed") << " at y = " << c.y;
        editor.reset();
    }
}

} // namespace tallowmere::test
