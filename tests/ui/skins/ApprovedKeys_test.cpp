/*
 * Tests the approved-key artwork. findApprovedKey and markApprovedSprite decide which buttons get
 * artwork, paintApprovedKey draws a marked button from sprite sheets through an
 * ApprovedKeyArtwork, and featherImageEdges softens the cropped rows that get cached. KeyArtTest
 * holds one button in a parent component together with the images and crop cache the artwork works
 * on. It paints through KeyArtRecorder, which logs each image blit with its destination and
 * opacity so tests can check sizes, positions, cache keys and opacity. The last tests check
 * ApprovedKeyLayer and write whole-editor snapshots at several sizes and scales.
 */
#include "support/PaintRecorder.h"
#include "support/Snapshots.h"
#include "support/TempFolder.h"
#include "ui/editor/ReferenceEditor.h"
#include "ui/skins/ApprovedKeys.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace tallowmere
{
namespace
{

//==============================================================================
/** The paint recorder, also keeping every image blit with its destination and opacity. */
class KeyArtRecorder  : public test::PaintRecorder
{
public:
    // One drawImage call: the image, where its bounds land after the transform, and the fill
    // opacity at that moment.
    struct Blit
    {
        juce::Image image;
        juce::Rectangle<float> dest;
        float opacity;
    };

    using test::PaintRecorder::PaintRecorder;

    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        // dest maps the image's bounds through the whole transform, so a 114 × 44 image drawn at
        // scale 0.9 records as 102.6 × 39.6. The base call keeps the recorder's own records.
        blits.push_back ({ image, image.getBounds().toFloat().transformedBy (t), stack->fillType.getOpacity() });
        test::PaintRecorder::drawImage (image, t);
    }

    std::vector<Blit> blits;
};

juce::Image loadImage (const void* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// Compares each edge within 0.001, which allows for float products such as 114 × 0.9.
void expectRectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-3f);
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-3f);
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-3f);
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-3f);
}

// Checks sizes first, then every pixel's colour, stopping at the first difference.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

//==============================================================================
/** A stand-in for the editor: a parent of the given size holding one key, and the artwork
    store with the embedded sheets.
*/
class KeyArtTest  : public ::testing::Test
{
protected:
    KeyArtTest()
    {
        // At this size paints go through the crop cache; DesignSizeBlitsTheSheetUnfeathered
        // resizes to 1600 × 860, where nothing is cached.
        editor.setSize (1200, 700);
        editor.addAndMakeVisible (button);
    }

    // Sets the caption, bounds and toggle state without notification, then marks the button so
    // paintApprovedKey will consider it.
    void placeKey (const juce::String& caption, juce::Rectangle<int> bounds, bool on = false)
    {
        button.setButtonText (caption);
        button.setBounds (bounds);
        button.setToggleState (on, juce::dontSendNotification);
        markApprovedSprite (button);
    }

    // Paints only the one key into a fresh cleared target of parent size times scale, with the
    // scale as the context transform. The recorder is returned so that its blits and texts can be
    // read.
    std::unique_ptr<KeyArtRecorder> paint (float scale = 1.0f)
    {
        target = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * scale),
                              juce::roundToInt ((float) editor.getHeight() * scale), true);
        auto recorder = std::make_unique<KeyArtRecorder> (target);
        juce::Graphics g (*recorder);
        g.addTransform (juce::AffineTransform::scale (scale));
        paintApprovedKey (artwork, g, button);
        return recorder;
    }

    // The crop cache the artwork writes into; tests read and clear it directly.
    std::map<int, juce::Image> keyArtCache;
    // These start invalid; the retina tests show the artwork filling the double-density sheets
    // only when a paint needs them.
    juce::Image presetWellArt, compactKeyArt, defaultsSheetRetina, alternatesSheetRetina, headersSheetRetina;
    const juce::Image blankKeyArt = loadImage (BinaryData::buttonblankcontext_png, BinaryData::buttonblankcontext_pngSize);
    const juce::Image defaultsSheet = loadImage (BinaryData::buttondefaults_png, BinaryData::buttondefaults_pngSize);
    const juce::Image alternatesSheet = loadImage (BinaryData::buttonalternates_png, BinaryData::buttonalternates_pngSize);
    const juce::Image headersSheet = loadImage (BinaryData::buttonheaders_png, BinaryData::buttonheaders_pngSize);

    // Declared after every image it is given, so those are initialised first. The tests read the
    // cache and retina sheets back from these fixture members after painting.
    ApprovedKeyArtwork artwork { keyArtCache, presetWellArt, compactKeyArt,
                                 defaultsSheetRetina, alternatesSheetRetina, headersSheetRetina,
                                 blankKeyArt, defaultsSheet, alternatesSheet, headersSheet };

    juce::Component editor;
    juce::TextButton button;
    juce::Image target;
};

//==============================================================================
TEST (ApprovedKeyTable, CaptionsMatchUpperCasedWithoutSpaces)
{
    // Captions match after upper-casing and dropping spaces only. Other characters count, so
    // "A-MIX" finds nothing, and neither does an unlisted or empty caption.
    const struct { const char* caption; const char* key; } cases[] {
        { "A  MIX",           "AMIX" },
        { "Match ref to mix", "MATCHREFTOMIX" },
        { "Safe compare",     "SAFECOMPARE" },
        { "Reset meters",     "RESETMETERS" },
        { "REF 2",            "REF2" },
        { "Presence",         "PRESENCE" },
        { "Pres",             "PRES" },
        { "Loop",             nullptr },
        { "A-MIX",            nullptr },
        { "",                 nullptr },
    };

    for (auto& c : cases)
    {
        const auto* entry = findApprovedKey (c.caption);

        if (c.key == nullptr)
        {
            EXPECT_EQ (entry, nullptr) << c.caption;
            continue;
        }

        ASSERT_NE (entry, nullptr) << c.caption;
        EXPECT_STREQ (entry->key, c.key);
    }
}

TEST (ApprovedKeyTable, MarksOnlyKeysThatAreNeitherGraphSegmentsNorPlainText)
{
    juce::TextButton mix ("A  MIX"), loop ("Loop"), stereo ("Stereo"), simple ("Simple");
    // A graphSegment or textOnly property excludes a button even when its caption is in the table.
    // Only a marked button gets approvedSprite set.
    stereo.getProperties().set ("graphSegment", true);
    simple.getProperties().set ("textOnly", true);

    EXPECT_TRUE (markApprovedSprite (mix));
    EXPECT_TRUE ((bool) mix.getProperties()["approvedSprite"]);
    EXPECT_FALSE (markApprovedSprite (loop));
    EXPECT_FALSE (markApprovedSprite (stereo));
    EXPECT_FALSE (markApprovedSprite (simple));
    EXPECT_FALSE (stereo.getProperties().contains ("approvedSprite"));

    // A later pass follows the caption and the properties.
    mix.setButtonText ("Mix loading");
    EXPECT_FALSE (markApprovedSprite (mix));
    EXPECT_FALSE (mix.getProperties().contains ("approvedSprite"));

    // With textOnly gone, nothing else excludes "Simple", whose caption is in the table.
    simple.getProperties().remove ("textOnly");
    EXPECT_TRUE (markApprovedSprite (simple));
}

//==============================================================================
TEST_F (KeyArtTest, NarrowKeysGetTheCompactWellOthersTheSpriteScaledToFit)
{
    // An empty rectangle marks the cases that expect the compact well instead of a single sprite
    // blit.
    const auto compact = juce::Rectangle<float>();
    const struct { const char* caption; juce::Rectangle<int> bounds; juce::Rectangle<float> sprite; } cases[] {
        // Wider than 0.75 x the design width; scaled by width / design width only below width - 2.
        { "A  MIX",           { 300, 40, 64, 34 },  compact },
        { "A  MIX",           { 300, 40, 90, 34 },  { 300.0f + 45.0f - 0.5f * 114.0f * 0.9f, 40.0f - 6.5f * 0.9f, 114.0f * 0.9f, 44.0f * 0.9f } },
        { "A  MIX",           { 300, 40, 98, 34 },  { 293.0f, 33.0f, 114.0f, 44.0f } },
        { "A  MIX",           { 300, 40, 100, 34 }, { 293.0f, 33.0f, 114.0f, 44.0f } },
        { "REF 1",            { 80, 500, 47, 40 },  compact },
        { "REF 1",            { 80, 500, 49, 40 },  { 80.0f + 24.5f - 0.5f * 78.0f * 49.0f / 64.0f, 500.0f - 6.5f * 49.0f / 64.0f,
                                                      78.0f * 49.0f / 64.0f, 44.0f * 49.0f / 64.0f } },
        { "REF 1",            { 80, 500, 64, 49 },  { 73.0f, 493.0f, 78.0f, 44.0f } },
        { "Save",             { 600, 40, 62, 34 },  { 593.0f, 33.0f, 76.0f, 44.0f } },
        { "Match ref to mix", { 700, 600, 209, 30 }, { 692.0f, 593.0f, 224.0f, 44.0f } },
    };

    // For example, "A  MIX" at 90 wide scales by 90 / 100 = 0.9, so the 114 × 44 sprite becomes
    // 102.6 × 39.6, centred at x = 300 + 45 − 51.3. At 98, within 2 of 100, it stays full size; at
    // 64, below 75, the key gets the compact well.
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.caption) + " " + c.bounds.toString());
        placeKey (c.caption, c.bounds);
        const auto recorder = paint();

        if (c.sprite.isEmpty())
        {
            // Nine blits of the well, then the caption in Figtree 10.5, upper case with its spaces.
            ASSERT_EQ (recorder->blits.size(), 9u);
            // The union of all nine destinations is the well's outer box.
            auto well = recorder->blits.front().dest;

            for (auto& blit : recorder->blits)
                well = well.getUnion (blit.dest);

            // (bx - 6, by - 6.5, bw + 12, bh + 13), its edges truncated by the integer blits.
            const auto b = c.bounds.toFloat();
            expectRectNear (well, { b.getX() - 6.0f, b.getY() - 7.0f, b.getWidth() + 12.0f, b.getHeight() + 13.0f });
            const auto* caption = recorder->findText (juce::String (c.caption).toUpperCase());
            ASSERT_NE (caption, nullptr) << recorder->allTexts().joinIntoString ("|");
            EXPECT_FLOAT_EQ (caption->height, 10.5f);
        }
        else
        {
            ASSERT_EQ (recorder->blits.size(), 1u);
            expectRectNear (recorder->blits[0].dest, c.sprite);
            // The sprite path draws no separate caption text.
            EXPECT_TRUE (recorder->texts.empty());
        }
    }
}

TEST_F (KeyArtTest, CompactKeyThatIsOnShowsTheAccentBarAndItsOnColour)
{
    // Distinct on and off colours show which one the caption used.
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffa4d5e5));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffbac5c1));
    // At 63 wide, below 0.75 × 100, this key takes the compact path.
    placeKey ("A  MIX", { 301, 40, 63, 33 }, true);

    const auto recorder = paint();

    // Nine well blits, with the accent bar as the last blit.
    ASSERT_EQ (recorder->blits.size(), 10u);
    const auto& bar = recorder->blits.back();
    EXPECT_EQ (bar.image.getWidth(), 78);
    EXPECT_EQ (bar.image.getHeight(), 3);
    // The bar's x is truncated to a whole pixel: 31.5 + 301 − 15.75 = 316.75 becomes 316, and the
    // 78 × 3 image is drawn 31 wide.
    expectRectNear (bar.dest, { (float) (int) (31.5f + 301.0f - 15.75f), 67.0f, 31.0f, 3.0f });
    ASSERT_NE (recorder->findText ("A  MIX"), nullptr);
    EXPECT_EQ (recorder->findText ("A  MIX")->colour, juce::Colour (0xffa4d5e5));
}

TEST_F (KeyArtTest, SheetAndRowFollowTheKeyAndItsState)
{
    // Cache key: density + 2 x sheet (0 defaults, 1 alternates, 2 headers) + 8 x row.
    const struct { const char* caption; bool on; int cacheKey; } cases[] {
        { "A  MIX",           true,  0 + 8 * 0 },
        { "A  MIX",           false, 2 + 8 * 0 },
        { "Stereo",           false, 2 + 8 * 3 },
        { "Mono",             false, 0 + 8 * 4 },
        { "Simple",           false, 2 + 8 * 6 },
        { "Simple",           true,  4 + 8 * 6 },
        { "Fit",              false, 2 + 8 * 7 },
        { "Fit",              true,  2 + 8 * 7 },
        { "Restore",          false, 4 + 8 * 8 },
        { "Match ref to mix", false, 0 + 8 * 22 },
        { "Match ref to mix", true,  0 + 8 * 22 },
    };

    // Reading the keys back: "Simple" when on is 4 + 8 × 6, the headers sheet at row 6, single
    // density. "Fit" and "Match ref to mix" give one key both on and off, so their state does not
    // change the crop.
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.caption) + (c.on ? " on" : " off"));
        // Cleared each time so that the single entry left belongs to this case.
        keyArtCache.clear();
        placeKey (c.caption, { 400, 400, 240, 40 }, c.on);
        const auto recorder = paint();

        ASSERT_EQ (keyArtCache.size(), 1u);
        EXPECT_EQ (keyArtCache.begin()->first, c.cacheKey);
        ASSERT_EQ (recorder->blits.size(), 1u);
        // A shared pixel-data pointer shows that the blit draws the cached image itself.
        EXPECT_EQ (recorder->blits[0].image.getPixelData(), keyArtCache.begin()->second.getPixelData());
    }
}

TEST_F (KeyArtTest, CachedCropIsTheFeatheredRowOfTheSheet)
{
    placeKey ("Match ref to mix", { 700, 600, 209, 30 });
    paint();
    // The second paint reuses the entry rather than adding one.
    paint();

    ASSERT_EQ (keyArtCache.size(), 1u);
    const auto& cached = keyArtCache.at (8 * 22);
    // Row 22 is the 44-high band starting at y = 22 × 44 = 968, 224 wide for this caption and
    // feathered over 6 pixels.
    EXPECT_TRUE (samePixels (cached, featherImageEdges (defaultsSheet.getClippedImage ({ 0, 22 * 44, 224, 44 }), 6)));
}

TEST_F (KeyArtTest, DisplayScaleAbove125UsesTheDoubleDensitySheets)
{
    placeKey ("A  MIX", { 300, 40, 100, 34 });

    // At 1.25 the single-density sheets still serve: key 2 is density 0 on the alternates sheet at
    // row 0, its crop is 114 × 44, and no 2x sheet has been decoded.
    paint (1.25f);
    EXPECT_FALSE (defaultsSheetRetina.isValid());
    ASSERT_EQ (keyArtCache.size(), 1u);
    EXPECT_EQ (keyArtCache.begin()->first, 2);
    EXPECT_EQ (keyArtCache.begin()->second.getBounds(), juce::Rectangle<int> (114, 44));

    const auto recorder = paint (1.5f);
    // Above 1.25 all three 2x sheets become valid together; 2112 is 24 rows of 88.
    ASSERT_TRUE (defaultsSheetRetina.isValid());
    EXPECT_TRUE (alternatesSheetRetina.isValid());
    EXPECT_TRUE (headersSheetRetina.isValid());
    EXPECT_EQ (defaultsSheetRetina.getBounds(), juce::Rectangle<int> (560, 2112));

    const auto& retina = keyArtCache.at (3);
    // Key 3 is density 1 of that same alternates row. Its crop is twice the size, 228 × 88, and is
    // feathered over 12 pixels, twice the single-density radius.
    EXPECT_TRUE (samePixels (retina, featherImageEdges (alternatesSheetRetina.getClippedImage ({ 0, 0, 228, 88 }), 12)));
    ASSERT_EQ (recorder->blits.size(), 1u);
    // The destination stays in logical units, 114 × 44, whichever density is used.
    expectRectNear (recorder->blits[0].dest, { 293.0f, 33.0f, 114.0f, 44.0f });
}

TEST_F (KeyArtTest, OpacityFollowsEnabledAndPressed)
{
    placeKey ("Load", { 500, 500, 70, 30 });
    // The renderer keeps the opacity in eight bits.
    EXPECT_NEAR (paint()->blits.at (0).opacity, 1.0f, 1.0f / 255.0f);

    button.setState (juce::Button::buttonDown);
    EXPECT_NEAR (paint()->blits.at (0).opacity, 0.9f, 1.0f / 255.0f);

    // Disabled while still in the down state, the blit opacity drops to 0.45.
    button.setEnabled (false);
    EXPECT_NEAR (paint()->blits.at (0).opacity, 0.45f, 1.0f / 255.0f);
}

TEST_F (KeyArtTest, DesignSizeBlitsTheSheetUnfeathered)
{
    // At 1600 × 860 the key is drawn straight from the sheet: nothing is cached, and the crop is
    // not feathered.
    editor.setSize (1600, 860);
    placeKey ("A  MIX", { 315, 46, 100, 30 }, true);

    const auto recorder = paint();

    EXPECT_TRUE (keyArtCache.empty());
    ASSERT_EQ (recorder->blits.size(), 1u);
    expectRectNear (recorder->blits[0].dest, { 308.0f, 39.0f, 114.0f, 44.0f });
    EXPECT_TRUE (samePixels (recorder->blits[0].image, defaultsSheet.getClippedImage ({ 0, 0, 114, 44 })));
}

TEST_F (KeyArtTest, HiddenUnmarkedOrRenamedKeysAreNotPainted)
{
    placeKey ("REF 1", { 80, 500, 64, 40 });
    button.setVisible (false);
    // A hidden key draws nothing, yet keeps its mark.
    EXPECT_TRUE (paint()->blits.empty());
    EXPECT_TRUE ((bool) button.getProperties()["approvedSprite"]);

    button.setVisible (true);
    button.setButtonText ("REF 1 ...");
    // A caption outside the table is not drawn even though the mark remains.
    EXPECT_TRUE (paint()->blits.empty());

    button.setButtonText ("REF 1");
    button.getProperties().remove ("approvedSprite");
    EXPECT_TRUE (paint()->blits.empty());
    // None of the three paints drew anything, so nothing was cached.
    EXPECT_TRUE (keyArtCache.empty());
}

TEST_F (KeyArtTest, CacheHoldsAtMostOneCropPerDensitySheetAndRow)
{
    // Every table key, on and off, at both densities, all at one size.
    for (auto& entry : approvedKeyTable)
        for (auto on : { false, true })
            for (auto scale : { 1.0f, 2.0f })
            {
                placeKey (entry.key, { 200, 200, 240, 44 }, on);
                paint (scale);
            }

    // key % 8 below 6 covers two densities × three sheets and key / 8 below 24 covers the rows, so
    // at most 6 × 24 = 144 crops.
    EXPECT_LE (keyArtCache.size(), 144u);

    for (auto& [key, image] : keyArtCache)
    {
        EXPECT_LT (key % 8, 6) << key;
        EXPECT_LT (key / 8, 24) << key;
        // Odd keys are double density, whose rows are 88 high rather than 44.
        EXPECT_EQ (image.getHeight(), key % 2 == 1 ? 88 : 44) << key;
    }
}

//==============================================================================
TEST (FeatherImageEdges, AlphaFadesSmoothlyOverTheOuterRing)
{
    juce::Image source (juce::Image::ARGB, 10, 10, false);
    source.clear (source.getBounds(), juce::Colour (0xffc08040));

    // With radius 6, d is a pixel's distance to the nearest edge (x, y, width − 1 − x, height − 1
    // − y) and t = d / 6. The alpha factor is t²(3 − 2t), so d = 3 gives 0.25 × 2 = 0.5 and d = 4
    // gives 4/9 × 5/3 ≈ 0.741.
    const auto feathered = featherImageEdges (source, 6);

    const struct { int x, y; float factor; } cases[] {
        { 0, 0, 0.0f },         // outer ring
        { 9, 4, 0.0f },
        { 3, 5, 0.5f },         // d = 3, t = 0.5
        { 1, 5, 0.074074f },    // d = 1, t = 1/6
        { 4, 5, 0.740741f },    // d = 4, t = 2/3
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        const auto pixel = feathered.getPixelAt (c.x, c.y);
        EXPECT_NEAR (pixel.getAlpha(), 255.0f * c.factor, 1.0f);

        if (pixel.getAlpha() > 40)
        {
            EXPECT_NEAR (pixel.getRed(), 0xc0, 3);
            EXPECT_NEAR (pixel.getGreen(), 0x80, 3);
            EXPECT_NEAR (pixel.getBlue(), 0x40, 3);
        }
    }

    // The source is left unchanged; featherImageEdges returns a new image.
    EXPECT_EQ (source.getPixelAt (0, 0), juce::Colour (0xffc08040));
}

TEST (FeatherImageEdges, InteriorStaysAndOpaqueImagesGainAlpha)
{
    juce::Image source (juce::Image::RGB, 20, 16, false);
    source.clear (source.getBounds(), juce::Colour (0xff203040));

    const auto feathered = featherImageEdges (source, 6);

    // An RGB source comes back with an alpha channel so its edges can fade.
    ASSERT_TRUE (feathered.hasAlphaChannel());
    // (6, 6) and (13, 9) lie at least 6 from every edge (20 − 1 − 13 = 6), so they keep full
    // alpha.
    EXPECT_EQ (feathered.getPixelAt (6, 6), juce::Colour (0xff203040));
    EXPECT_EQ (feathered.getPixelAt (13, 9), juce::Colour (0xff203040));
    // (5, 8) lies 5 from the left edge, so t = 5/6 and the factor is 25/36 × (3 − 10/6).
    EXPECT_EQ (feathered.getPixelAt (5, 8).getAlpha(), juce::roundToInt (255.0f * (25.0f / 36.0f) * (3.0f - 10.0f / 6.0f)));
    EXPECT_EQ (feathered.getPixelAt (19, 15).getAlpha(), 0);
    // An invalid source gives an invalid result.
    EXPECT_FALSE (featherImageEdges ({}, 6).isValid());
}

//==============================================================================
TEST (ApprovedKeyLayer, PassesClicksThroughAndPaintsThroughItsCallback)
{
    ApprovedKeyLayer layer;
    EXPECT_EQ (layer.getName(), "Approved control artwork");

    bool self = true, children = true;
    // Neither the layer nor its children take clicks.
    layer.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    layer.setSize (40, 30);
    // Without a callback the layer paints nothing, so the snapshot stays transparent.
    EXPECT_EQ (layer.createComponentSnapshot (layer.getLocalBounds()).getPixelAt (10, 10).getAlpha(), 0);

    int calls = 0;
    layer.paintCallback = [&] (juce::Graphics& g) { ++calls; g.fillAll (juce::Colours::red); };
    const auto snapshot = layer.createComponentSnapshot (layer.getLocalBounds());
    // One snapshot makes exactly one callback call.
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (snapshot.getPixelAt (10, 10), juce::Colours::red);
}

//==============================================================================
TEST (MainWindowSnapshot, KeysAtOneAndTwoTimesScaleAndInANarrowWindow)
{
    const struct { int width, height; float scale; const char* name; } cases[] {
        { 1600, 820, 1.0f, "main-window-1x.png" },
        { 1600, 820, 2.0f, "main-window-2x.png" },
        { 1600, 860, 1.0f, "main-window-design-size.png" },
        { 900,  460, 1.0f, "main-window-narrow.png" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a fresh preset folder and processor, and the editor takes its size from
        // editorWidth and editorHeight.
        test::TempFolder presets;
        ReferenceProcessor processor;
        processor.editorWidth = c.width;
        processor.editorHeight = c.height;
        ReferenceEditor editor (processor, presets.get());
        ASSERT_EQ (editor.getWidth(), c.width);

        // The snapshot is taken at the case's scale, so its pixel width is width × scale, for
        // example 3200 at 2.
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, c.scale);
        EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) c.width * c.scale));
        test::writeSnapshot (image, c.name);

        if (c.scale > 1.0f)
            test::writeSnapshot (image.getClippedImage ({ 560, 40, 1500, 160 }).createCopy(), "main-window-2x-keys.png");

        // The 2x sheets are decoded only for the double-density picture.
        EXPECT_EQ (editor.approvedKeyArtwork().defaultsSheetRetina.isValid(), c.scale > 1.25f);
    }
}

} // namespace
} // namespace tallowmere
