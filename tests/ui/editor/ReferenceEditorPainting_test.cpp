/*
 * Tests how the reference editor draws. They cover drawNineSlice's geometry, the texts of the gain
 * and host-rate readouts, and how the editor's own painted surface changes with window size,
 * simple view, status text and host rate. The nine-slice tests draw a three-by-three colour image,
 * so each piece has a colour of its own, onto a transparent canvas and sample single pixels.
 * EditorPaintingTest opens an editor at a chosen stored size and paints only the editor's own
 * surface, which tests compare region by region. ImageRecorder logs where each image lands, so a
 * test can find the logo by its pixel data and read its place and size.
 */
#include "ui/editor/ReferenceEditor.h"

#include "resources/FallbackTypeface.h"
#include "support/EditorFixture.h"
#include "support/PaintRecorder.h"
#include "support/Snapshots.h"
#include "support/TempFolder.h"
#include "ui/skins/Palette.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <tuple>

namespace tallowmere::test
{

namespace
{
    // Nine opaque colours, one for each piece of a nine-slice. Each has full alpha, so a pixel
    // that still reads alpha 0 after drawing was never painted, which the edge checks rely on.
    const juce::Colour red { 0xffff0000 }, green { 0xff00ff00 }, blue { 0xff0000ff },
                       cyan { 0xff00ffff }, magenta { 0xffff00ff }, yellow { 0xffffff00 },
                       white { 0xffffffff }, grey { 0xff808080 }, orange { 0xffff8000 };

    /** An image of three columns and three rows of flat colours, split at `edge` pixels from
        each side, so every piece of a nine-slice has a colour of its own.
    */
    juce::Image nineColourImage (int size, int edge)
    {
        // Row-major, so the four corners come out red, blue, white and orange, and the middle is
        // magenta.
        const juce::Colour colours[3][3] { { red, green, blue }, { cyan, magenta, yellow }, { white, grey, orange } };
        juce::Image image (juce::Image::ARGB, size, size, true);
        // Band boundaries on both axes. With size 40 and edge 15 the bands are 0–15, 15–25 and
        // 25–40, leaving a 10 px middle.
        const int splits[] { 0, edge, size - edge, size };

        juce::Graphics g (image);
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 3; ++column)
            {
                g.setColour (colours[row][column]);
                // Each cell runs from its own boundary to the next on both axes, so the nine fills
                // tile the image with no gaps.
                g.fillRect (splits[column], splits[row], splits[column + 1] - splits[column], splits[row + 1] - splits[row]);
            }
        }

        return image;
    }

    // Draws source through drawNineSlice onto a transparent canvas, 120 x 80 unless given, and
    // returns the canvas for sampling. Any pixel the drawing did not reach keeps alpha 0.
    juce::Image drawn (const juce::Image& source, juce::Rectangle<float> dest, int sourceCorner, float destCorner,
                       int width = 120, int height = 80)
    {
        juce::Image canvas (juce::Image::ARGB, width, height, true);
        juce::Graphics g (canvas);
        drawNineSlice (g, source, dest, sourceCorner, destCorner);
        return canvas;
    }

    // True when every pixel has alpha 0. The whole image is scanned, and an image with no pixels
    // also counts as empty.
    bool isEmpty (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }

    // True when the two images match pixel for pixel in region, colour and alpha alike. Both
    // images must cover the region, and an empty region always matches.
    bool sameRegion (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region)
    {
        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    // The processor and presets folder outlive each editor built on them, and TearDown releases
    // the editor first.
    struct EditorPaintingTest : ::testing::Test
    {
        TempFolder presets;
        ReferenceProcessor processor;
        std::unique_ptr<ReferenceEditor> editor;

        // Stores the size on the processor before constructing, because the editor opens at the
        // processor's stored size. A second call replaces any earlier editor.
        ReferenceEditor& open (int width = 1600, int height = 820)
        {
            processor.editorWidth = width;
            processor.editorHeight = height;
            editor = std::make_unique<ReferenceEditor> (processor, presets.get());
            return *editor;
        }

        /** The editor's own surface, without its children. */
        juce::Image surface()
        {
            // Calls paint rather than paintEntireComponent, so only what the editor draws itself,
            // at its current size, reaches the image.
            juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            juce::Graphics g (image);
            editor->paint (g);
            return image;
        }

        juce::Rectangle<int> readoutLine() const
        {
            // The strip the readouts and the status share: from x 80, 690 px wide and 24 px high,
            // starting 4 px below the waveform, so it moves with the layout.
            return { 80, editor->referenceWaveform.getBottom() + 4, 690, 24 };
        }

        void TearDown() override { editor.reset(); }
    };

    /** Records where each image is drawn, besides drawing it. */
    struct ImageRecorder : PaintRecorder
    {
        using PaintRecorder::PaintRecorder;

        // The pixel-data address identifies an image however many Image handles share it. The
        // transform is the one it was drawn with.
        struct Placement
        {
            const juce::uint8* pixels;
            juce::AffineTransform transform;
        };

        std::vector<Placement> images;

        // Logs the placement and then passes the call on, so the image is still drawn and
        // recorded.
        void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
        {
            const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
            images.push_back ({ data.data, t });
            PaintRecorder::drawImage (image, t);
        }
    };
}

//==============================================================================
TEST (DrawNineSlice, CornersKeepTheirSizeAndTheRestStretches)
{
    // 40 px source with 15 px corners into 100 x 60 with 27 px corners (0.45 x 60).
    const auto image = drawn (nineColourImage (40, 15), { 10.0f, 10.0f, 100.0f, 60.0f }, 15, 28.0f);

    // Destination corners span x 10–37 and 83–110, and y 10–37 and 43–70. So x 35/38 and 81/84 sit
    // either side of the vertical seams, and rows 12, 40 and 68 fall in the top, middle and bottom
    // bands.
    const struct { int x, y; juce::Colour colour; } samples[] {
        { 12, 12, red }, { 35, 12, red }, { 38, 12, green }, { 60, 12, green }, { 81, 12, green }, { 84, 12, blue },
        { 108, 12, blue }, { 12, 40, cyan }, { 60, 40, magenta }, { 108, 40, yellow },
        { 12, 68, white }, { 60, 68, grey }, { 108, 68, orange } };

    for (const auto& s : samples)
        EXPECT_EQ (image.getPixelAt (s.x, s.y), s.colour) << s.x << ", " << s.y;

    // Just outside the destination. x 9 is left of it, and x 110 and y 70 are its right and bottom
    // edges, which are exclusive.
    EXPECT_EQ (image.getPixelAt (9, 40).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (110, 40).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (60, 70).getAlpha(), 0);
}

TEST (DrawNineSlice, CornersShrinkToFitSmallRectanglesAndSmallImages)
{
    // A 30 x 30 image caps a source corner of 56 at 15, which leaves no middle to stretch;
    // a 20 x 10 rectangle caps the destination corner of 28 at 4.5. The edges at 4.5, 15.5
    // and 5.5 are truncated, so the corners cover four pixels each.
    const auto image = drawn (nineColourImage (30, 15), { 0.0f, 0.0f, 20.0f, 10.0f }, 56, 28.0f, 20, 10);

    // Corners cover x 0–3 and 15–18 and y 0–3 and 5–8. The edges 15.5 and 5.5 truncate to 15 and
    // 5, so each corner keeps four pixels.
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            EXPECT_EQ (image.getPixelAt (x, y), red) << x << ", " << y;
            EXPECT_EQ (image.getPixelAt (15 + x, y), blue) << x << ", " << y;
            EXPECT_EQ (image.getPixelAt (x, 5 + y), white) << x << ", " << y;
            EXPECT_EQ (image.getPixelAt (15 + x, 5 + y), orange) << x << ", " << y;
        }
    }

    // Row 4 lies between the top and bottom corners. With the source corner at half the image
    // there is no source middle, so nothing is drawn there.
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ (image.getPixelAt (x, 4).getAlpha(), 0) << x;

    // Columns 4 and 14 bound the empty middle. Column 19 lies past the right corners, whose 4.5 px
    // width also truncates to four.
    for (int y = 0; y < 10; ++y)
    {
        EXPECT_EQ (image.getPixelAt (4, y).getAlpha(), 0) << y;
        EXPECT_EQ (image.getPixelAt (14, y).getAlpha(), 0) << y;
        EXPECT_EQ (image.getPixelAt (19, y).getAlpha(), 0) << y;
    }
}

TEST (DrawNineSlice, DrawsNothingWithoutAnImageOrAnArea)
{
    // Each empty case changes one argument of a call that the last check shows does draw: a null
    // image, zero width, zero height, then negative width.
    const auto source = nineColourImage (40, 15);
    EXPECT_TRUE (isEmpty (drawn ({}, { 10.0f, 10.0f, 100.0f, 60.0f }, 15, 12.0f)));
    EXPECT_TRUE (isEmpty (drawn (source, { 10.0f, 10.0f, 0.0f, 60.0f }, 15, 12.0f)));
    EXPECT_TRUE (isEmpty (drawn (source, { 10.0f, 10.0f, 100.0f, 0.0f }, 15, 12.0f)));
    EXPECT_TRUE (isEmpty (drawn (source, { 10.0f, 10.0f, -5.0f, 60.0f }, 15, 12.0f)));
    EXPECT_FALSE (isEmpty (drawn (source, { 10.0f, 10.0f, 100.0f, 60.0f }, 15, 12.0f)));
}

//==============================================================================
TEST (GainReadouts, Texts)
{
    // One decimal after two spaces, so -45.04 rounds to -45.0.
    EXPECT_EQ (referenceGainReadout (-4.5f), "REFERENCE  -4.5 dB");
    EXPECT_EQ (referenceGainReadout (0.0f), "REFERENCE  0.0 dB");
    EXPECT_EQ (referenceGainReadout (-45.04f), "REFERENCE  -45.0 dB");

    // Values that round to 0.0 at one decimal, such as -0.004, read as unchanged. Otherwise one
    // decimal, so -12.26 becomes -12.3.
    EXPECT_EQ (mixGainReadout (0.0f), "MIX UNCHANGED");
    EXPECT_EQ (mixGainReadout (-0.004f), "MIX UNCHANGED");
    EXPECT_EQ (mixGainReadout (-0.5f), "MIX  -0.5 dB");
    EXPECT_EQ (mixGainReadout (-12.26f), "MIX  -12.3 dB");

    // Rates are shown in kHz without trailing zeros: 48000 gives 48, 44100 gives 44.1 and 22050
    // gives 22.05.
    const std::pair<double, const char*> rates[] {
        { 44100.0, "HOST SYNC  /  44.1 kHz" }, { 48000.0, "HOST SYNC  /  48 kHz" },
        { 96000.0, "HOST SYNC  /  96 kHz" }, { 88200.0, "HOST SYNC  /  88.2 kHz" },
        { 22050.0, "HOST SYNC  /  22.05 kHz" }, { 192000.0, "HOST SYNC  /  192 kHz" } };

    for (const auto& [rate, text] : rates)
        EXPECT_EQ (hostSyncReadout (rate), text) << rate;
}

TEST_F (EditorPaintingTest, ReadoutsShareTheLineWithTheStatus)
{
    open();
    // surface leaves out child components, so these comparisons only see whether the editor itself
    // paints readouts on the line.
    const auto withReadouts = surface();

    editor->statusText = "Preset loaded.";
    const auto withStatus = surface();
    EXPECT_FALSE (sameRegion (withReadouts, withStatus, readoutLine()));

    editor->statusText.clear();
    // Setting 'ab' to 1 with no reference loaded leaves the line as it was under a status, with no
    // readouts, even though the status is now cleared.
    processor.setParameterValue ("ab", 1.0f);
    const auto listeningToAnEmptySlot = surface();
    EXPECT_TRUE (sameRegion (withStatus, listeningToAnEmptySlot, readoutLine()));

    processor.setParameterValue ("ab", 0.0f);
    // Back on 'ab' 0 with no status, the readouts return exactly as first painted.
    EXPECT_TRUE (sameRegion (withReadouts, surface(), readoutLine()));
}

TEST_F (EditorPaintingTest, ReadoutsFollowTheHostRate)
{
    open();
    processor.prepareToPlay (48000.0, 512);
    const auto at48 = surface();

    processor.prepareToPlay (44100.0, 512);
    const auto at44 = surface();

    // The host-rate readout spans x 550–770. The strip from x 80 to 466 holds the other readouts,
    // which must not change with the rate.
    const juce::Rectangle<int> rateReadout { 550, readoutLine().getY(), 220, 24 };
    EXPECT_FALSE (sameRegion (at48, at44, rateReadout));
    EXPECT_TRUE (sameRegion (at48, at44, rateReadout.withX (80).withWidth (386)));
    processor.releaseResources();
}

TEST_F (EditorPaintingTest, NoReadoutsInShortOrSimpleWindows)
{
    // 480 is the shortest height that shows readouts. There a status changes the line; at 479 it
    // changes nothing, because no readouts are painted.
    open (1600, 480);
    const auto tall = surface();
    editor->statusText = "x";
    EXPECT_FALSE (sameRegion (tall, surface(), readoutLine()));

    editor->statusText.clear();
    editor->setSize (1600, 479);
    const auto shortWindow = surface();
    editor->statusText = "x";
    EXPECT_TRUE (sameRegion (shortWindow, surface(), readoutLine()));

    editor->statusText.clear();
    processor.simpleView = true;
    // In simple view even the full 820 height shows no readouts. A fixed strip at y 777 is
    // compared, not one placed from the waveform.
    editor->setSize (1600, 820);
    const auto simple = surface();
    editor->statusText = "x";
    EXPECT_TRUE (sameRegion (simple, surface(), { 80, 777, 690, 24 }));
}

TEST_F (EditorPaintingTest, WidePanelBeyondTwoPointSevenFiveTimesTheHeight)
{
    // Paints art nine-sliced over the dark fill with a 56 px source corner and a 28 px destination
    // corner. This is the reference the editor's background must match in the strip.
    const auto backgroundStrip = [] (const juce::Image& art, int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff0b1012));
        drawNineSlice (g, art, { 0.0f, 0.0f, (float) width, (float) height }, 56, 28.0f);
        return image;
    };

    // 2800 x 1000 is 2.8 times as wide as high and takes the wide panel. 2750 is exactly 2.75
    // times and keeps the standard one, so only a ratio above 2.75 switches.
    for (const auto& [width, expectWide] : { std::pair { 2800, true }, std::pair { 2750, false } })
    {
        open (width, 1000);
        const auto standard = backgroundStrip (editor->backgroundArt, width, 1000);
        const auto wide = backgroundStrip (juce::ImageCache::getFromMemory (BinaryData::panelwideapproved_png,
                                                                            BinaryData::panelwideapproved_pngSize),
                                           width, 1000);
        // Below the logo and the header keys, above the spectrum frame.
        const juce::Rectangle<int> strip { 1200, 2, 400, 8 };
        // The two arts must differ in the strip, or the check below could not tell which one was
        // painted.
        ASSERT_FALSE (sameRegion (standard, wide, strip));

        const auto painted = surface();
        EXPECT_TRUE (sameRegion (painted, expectWide ? wide : standard, strip)) << width;
        editor.reset();
    }
}

TEST_F (EditorPaintingTest, SurfaceFollowsTheWindowShape)
{
    // Builds a new editor on the same processor at the given size and paints its surface. This is
    // the baseline a resized editor must match.
    const auto freshSurface = [this] (int width, int height)
    {
        ReferenceEditor fresh (processor, presets.get());
        fresh.setSize (width, height);
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        fresh.paint (g);
        return image;
    };

    open (1600, 820);
    // Painted once at the opening size, so whatever a first paint prepares exists before the
    // resizing starts.
    surface();

    for (const auto& [width, height, simple] : { std::tuple { 1000, 600, false }, std::tuple { 1000, 600, true },
                                                 std::tuple { 2800, 1000, false }, std::tuple { 1600, 820, false } })
    {
        processor.simpleView = simple;
        editor->setSize (width, height);
        // The first two cases share a size and differ only in view, so setSize alone would not lay
        // out again. resized is called explicitly.
        editor->resized();
        const auto painted = surface();
        // The whole window must match, so no art from an earlier size or mode may linger.
        EXPECT_TRUE (sameRegion (painted, freshSurface (width, height), { 0, 0, width, height }))
            << width << " x " << height << (simple ? " simple" : "");
    }
}

TEST_F (EditorPaintingTest, PresetWellIsFeatheredExceptAtTheDesignSize)
{
    // At 1600 x 860, off the design size, no well art is built.
    open (1600, 860);
    surface();
    EXPECT_FALSE (editor->presetWellArt.isValid());

    // At the 1600 x 820 design size the well art is built, 260 x 44, with a transparent top-left
    // pixel.
    editor->setSize (1600, 820);
    surface();
    ASSERT_TRUE (editor->presetWellArt.isValid());
    EXPECT_EQ (editor->presetWellArt.getWidth(), 260);
    EXPECT_EQ (editor->presetWellArt.getHeight(), 44);
    EXPECT_EQ (editor->presetWellArt.getPixelAt (0, 0).getAlpha(), 0);

    // The pixel pointer is unchanged after another paint, so the art is built once and kept while
    // the size holds.
    const auto* built = editor->presetWellArt.getPixelData();
    surface();
    EXPECT_EQ (editor->presetWellArt.getPixelData(), built);
}

//==============================================================================
TEST_F (EditorPaintingTest, LogoScaleAndPositionAndTheSimpleTitleFollowTheWidth)
{
    struct Case { int width, height; float x, y, scale; };

    // Below 1000 px wide the logo sits at x 30 and 0.58 scale. From 1000 to 1449 it sits at x 54
    // and 0.82, and from 1450 at full scale. A height of 479 moves it from y 31.5 up to 10.
    const Case cases[] {
        { 999, 820, 30.0f, 31.5f, 0.58f }, { 1000, 820, 54.0f, 31.5f, 0.82f }, { 1449, 820, 54.0f, 31.5f, 0.82f },
        { 1450, 820, 54.0f, 31.5f, 1.0f }, { 999, 479, 30.0f, 10.0f, 0.58f }, { 1600, 479, 54.0f, 10.0f, 1.0f } };

    for (const auto& c : cases)
    {
        const auto size = juce::String (c.width) + " x " + juce::String (c.height);
        auto& e = open (c.width, c.height);
        // The logo's pixel pointer, taken before painting, picks the logo out of the images the
        // recorder logs.
        const juce::Image::BitmapData logoPixels (e.logoArt, juce::Image::BitmapData::readOnly);
        juce::Image image (juce::Image::ARGB, c.width, c.height, true);
        ImageRecorder painted (image);
        {
            juce::Graphics g (painted);
            // Only the surface art is painted, with the processor's current simple-view flag.
            e.paintSurfaceArt (g, processor.simpleView.load(), false);
        }

        const auto logo = std::find_if (painted.images.begin(), painted.images.end(),
                                        [&] (auto& placed) { return placed.pixels == logoPixels.data; });
        ASSERT_NE (logo, painted.images.end()) << size;
        // The logo's corners in its own pixels, 381 x 117. Mapping them through the recorded
        // transform gives where it was drawn and how large.
        auto topLeft = juce::Point<float>(), bottomRight = juce::Point<float> (381.0f, 117.0f);
        logo->transform.transformPoint (topLeft.x, topLeft.y);
        logo->transform.transformPoint (bottomRight.x, bottomRight.y);
        EXPECT_NEAR (topLeft.x, c.x, 0.01f) << size;
        EXPECT_NEAR (topLeft.y, c.y, 0.01f) << size;
        // Drawn at half its pixel size times the scale, so at 0.82 the logo comes out 156.21 x
        // 47.97.
        EXPECT_NEAR (bottomRight.x - topLeft.x, 0.5f * 381.0f * c.scale, 0.01f) << size;
        EXPECT_NEAR (bottomRight.y - topLeft.y, 0.5f * 117.0f * c.scale, 0.01f) << size;
        // There is no text title whenever the view is not simple.
        EXPECT_EQ (painted.findText ("TALLOWMERE / REFERENCE"), nullptr) << size;
        editor.reset();
    }

    processor.simpleView = true;

    // In simple view a text title replaces the logo. It starts at x 34 below 1000 px and at x 54
    // from there, with its baseline between 21 and 39.
    for (const auto& [width, x] : { std::pair { 999, 34.0f }, std::pair { 1000, 54.0f }, std::pair { 1600, 54.0f } })
    {
        auto& e = open (width, 600);
        juce::Image image (juce::Image::ARGB, width, 600, true);
        ImageRecorder painted (image);
        {
            juce::Graphics g (painted);
            e.paintSurfaceArt (g, processor.simpleView.load(), false);
        }

        const auto* title = painted.findText ("TALLOWMERE / REFERENCE");
        ASSERT_NE (title, nullptr) << width << ": " << painted.allTexts().joinIntoString ("|");
        EXPECT_NEAR (title->left, x, 1.0f) << width;
        EXPECT_GT (title->baseline, 21.0f) << width;
        EXPECT_LT (title->baseline, 39.0f) << width;
        EXPECT_EQ (title->colour, juce::Colour (0xff8fa3a6).withAlpha (0.65f));

        const juce::Image::BitmapData logoPixels (e.logoArt, juce::Image::BitmapData::readOnly);
        EXPECT_TRUE (std::none_of (painted.images.begin(), painted.images.end(),
                                   [&] (auto& placed) { return placed.pixels == logoPixels.data; })) << width;
        editor.reset();
    }
}

//==============================================================================
struct NonLatinNames : EditorFixture {};

// The embedded faces have no Japanese glyphs; a reference named in Japanese must still read
// as its name on the References page and in the waveform, and the Latin part stays in the
// embedded face.
TEST_F (NonLatinNames, AJapaneseFileNameIsDrawnWithASystemFaceThatHasItsGlyphs)
{
    // The file name given as UTF-8 bytes.
    const juce::String name (juce::CharPointer_UTF8 ("\xe5\xa4\x9c\xe6\x98\x8e\xe3\x81\x91\xe3\x81\xae"
                                                     "\xe3\x83\xaa\xe3\x83\x95\xe3\x82\xa1\xe3\x83\xac\xe3\x83\xb3\xe3\x82\xb9"));
    loadAndWait (0, writeSine (name + ".wav", 1.0));
    tick();

    auto& label = editor->slotNameLabels[0];
    ASSERT_EQ (label.getText(), "Ref 1 / " + name);
    // Grown to at least 600 x 44 and never shrunk, so the snapshot has room for the whole text.
    label.setSize (juce::jmax (label.getWidth(), 600), juce::jmax (label.getHeight(), 44));

    // Paints the component with its children through a PaintRecorder, writes the image as a named
    // snapshot, and returns the recorder for its text queries.
    const auto paint = [] (juce::Component& component, const char* snapshotName)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        auto painted = std::make_unique<PaintRecorder> (image);
        {
            juce::Graphics g (*painted);
            component.paintEntireComponent (g, false);
        }
        writeSnapshot (image, snapshotName);
        return painted;
    };

    for (auto* component : { (juce::Component*) &label, (juce::Component*) &editor->referenceWaveform })
    {
        const auto painted = paint (*component, component == &label ? "References_japanese_name.png"
                                                                     : "ReferenceWaveform_japanese_name.png");
        // The label draws the name after its 'Ref 1 / ' prefix, while the waveform draws the name
        // alone.
        const auto* text = painted->findText (component == &label ? label.getText() : name);
        ASSERT_NE (text, nullptr) << painted->allTexts().joinIntoString ("|");

        // The recorded text must carry a FallbackTypeface, whose faceFor gives the face used for a
        // character.
        auto* typeface = dynamic_cast<FallbackTypeface*> (text->typeface.get());
        ASSERT_NE (typeface, nullptr);

        // Every character of the name maps to a face other than the typeface's own.
        for (auto c : name)
            EXPECT_NE (typeface->faceFor (c).getName(), typeface->getName()) << (int) c;

        // Each character of the prefix maps to the typeface's own face.
        for (auto c : juce::String ("Ref 1 /"))
            EXPECT_EQ (typeface->faceFor (c).getName(), typeface->getName()) << "Latin stays embedded";
    }
}

} // namespace tallowmere::test
