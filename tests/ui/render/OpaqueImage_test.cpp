/*
 * Checks that drawOpaqueImage, fillWithVerticalGradient and the editor's cached backgrounds give
 * pixel-for-pixel the same result as the framework's own drawing. Each test draws the same content
 * twice into equal images. One pass goes through the code under test and the other through the
 * framework, either a plain Graphics call or a FrameworkDrawing context. differingPixels then
 * returns the bounding box of every differing pixel, so an empty rectangle is a pass. The image
 * cases vary scale, origin, clip, opacity and pixel formats, and the editor cases change
 * parameters and window size between paints so that a stale cache shows.
 */
#include "ui/render/OpaqueImage.h"

#include "support/EditorFixture.h"
#include "support/FrameworkDrawing.h"
#include "support/ScriptedPlayHead.h"

#include <gtest/gtest.h>

namespace tallowmere::test
{
namespace
{
    // Returns the smallest rectangle holding every pixel whose colour differs, or an empty
    // rectangle when none do. It loops over a's size, so both images are expected to share it. For
    // example, differences at (2, 3) and (5, 1) give the rectangle (2, 1, 4, 3).
    juce::Rectangle<int> differingPixels (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
        juce::Rectangle<int> differing;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (first.getPixelColour (x, y) != second.getPixelColour (x, y))
                    differing = differing.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : differing.getUnion ({ x, y, 1, 1 });

        return differing;
    }

    /** Opaque, with a different colour in every pixel, so a misplaced row or column shows. */
    juce::Image opaquePattern (juce::Image::PixelFormat format, int width, int height)
    {
        juce::Image image (format, width, height, false);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 5), (juce::uint8) (x + y)));

        return image;
    }

    /** A target that already holds something, so pixels left undrawn show too. */
    juce::Image target (juce::Image::PixelFormat format)
    {
        // At 90 × 70 the target is larger than the 40 × 30 image at scale 1, so most cases leave
        // target pixels around the image undrawn.
        juce::Image image (format, 90, 70, false);
        image.clear (image.getBounds(), juce::Colour (0x80402010));
        return image;
    }
}

//==============================================================================
TEST (OpaqueImage, DrawsWhatTheFrameworkDrawsIntoEveryKindOfContext)
{
    // One drawing situation: display scale, origin in logical units, whether a rectangle is cut
    // out of the clip, and the context opacity.
    struct Case
    {
        const char* name;
        float scale;
        juce::Point<int> origin;
        bool excludeARectangle;
        float opacity;
    };

    const Case cases[] {
        { "at the origin", 1.0f, {}, false, 1.0f },
        { "moved", 1.0f, { 13, 7 }, false, 1.0f },
        { "moved past the target's edge", 1.0f, { 60, 50 }, false, 1.0f },
        { "moved before the target's origin", 1.0f, { -9, -4 }, false, 1.0f },
        { "clipped to a list of rectangles", 1.0f, { 5, 3 }, true, 1.0f },
        { "at display scale 2", 2.0f, { 3, 2 }, true, 1.0f },
        { "at display scale 1.5 on a whole pixel", 1.5f, { 2, 4 }, false, 1.0f },
        { "at display scale 1.5 between pixels", 1.5f, { 3, 1 }, false, 1.0f },
        { "half transparent", 1.0f, { 4, 4 }, false, 0.5f },
    };

    for (const auto& c : cases)
    {
        for (auto targetFormat : { juce::Image::ARGB, juce::Image::RGB })
        {
            for (auto imageFormat : { juce::Image::ARGB, juce::Image::RGB })
            {
                SCOPED_TRACE (juce::String (c.name) + (targetFormat == juce::Image::ARGB ? ", ARGB target" : ", RGB target")
                              + (imageFormat == juce::Image::ARGB ? ", ARGB image" : ", RGB image"));
                // The image is sized in device pixels, 40 × 30 times the scale (60 × 45 at 1.5),
                // so the framework's 1 / scale transform below maps each image pixel onto one
                // target pixel.
                const auto image = opaquePattern (imageFormat, juce::roundToInt (40 * c.scale), juce::roundToInt (30 * c.scale));
                auto copied = target (targetFormat), blended = target (targetFormat);

                const auto draw = [&] (juce::Image& into, bool byTheFramework)
                {
                    juce::Graphics g (into);
                    g.addTransform (juce::AffineTransform::scale (c.scale));
                    // The origin is applied after the scale, so {3, 1} at 1.5 lands at (4.5, 1.5)
                    // device pixels, between pixels, while {2, 4} lands on the whole pixel (3, 6).
                    g.setOrigin (c.origin);

                    if (c.excludeARectangle)
                        g.excludeClipRegion ({ 10, 8, 12, 9 });

                    g.setOpacity (c.opacity);

                    if (byTheFramework)
                        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / c.scale));
                    else
                        drawOpaqueImage (g, image);
                };

                // Both targets start identical, so any differing pixel comes from the drawing path
                // alone.
                draw (copied, false);
                draw (blended, true);
                EXPECT_TRUE (differingPixels (copied, blended).isEmpty()) << differingPixels (copied, blended).toString();
            }
        }
    }

    // copiesOpaqueImages is true for a plain software context at full opacity, false once that
    // context's opacity drops to 0.5, and false for a context built on FrameworkDrawing.
    juce::Image plain (juce::Image::ARGB, 4, 4, false);
    juce::Graphics g (plain);
    EXPECT_TRUE (copiesOpaqueImages (g));
    g.setOpacity (0.5f);
    EXPECT_FALSE (copiesOpaqueImages (g));

    FrameworkDrawing derived (plain);
    juce::Graphics derivedContext (derived);
    EXPECT_FALSE (copiesOpaqueImages (derivedContext));
}

TEST (OpaqueImage, VerticalGradientRowsAreTheFrameworksFill)
{
    const juce::Colour top { 0xff0d1518 }, bottom { 0xffa0c9d2 };

    for (auto scale : { 1.0f, 2.0f, 1.25f })
    {
        for (auto height : { 1, 7, 820 })
        {
            SCOPED_TRACE (juce::String (height) + " high at " + juce::String (scale));
            // Device-pixel size: at scale 1.25 a height of 7 gives 9 rows (8.75 rounded), and the
            // width is 41 (41.25 rounded).
            const auto width = juce::roundToInt (33 * scale), rows = juce::roundToInt ((float) height * scale);
            // filled starts uncleared while expected starts cleared, so a match needs
            // fillWithVerticalGradient to write every pixel.
            juce::Image filled (juce::Image::ARGB, width, rows, false), expected (juce::Image::ARGB, width, rows, true);
            fillWithVerticalGradient (filled, scale, top, bottom, (float) height);

            juce::Graphics g (expected);
            g.addTransform (juce::AffineTransform::scale (scale));
            // The gradient runs in logical units from y 0 to height, and the scale transform
            // stretches it over the device rows.
            g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float) height, false));
            g.fillAll();

            EXPECT_TRUE (differingPixels (filled, expected).isEmpty()) << differingPixels (filled, expected).toString();
        }
    }
}

//==============================================================================
/** The editor's cached backgrounds (the window's surface, the spectrum's gradient, grid,
    labels, band shading and legends, the meter's gradient) against everything drawn by the
    framework on the spot, with both sides' spectra live.
*/
struct CachedBackgroundTest : EditorFixture
{
    ScriptedPlayHead playHead;

    void SetUp() override
    {
        EditorFixture::SetUp();
        processor.setPlayHead (&playHead);
        processor.setNonRealtime (true);
        processor.prepareToPlay (48000.0, 512);
        playHead.playing = true;

        juce::Random random (7);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        // Sixty blocks of 512 samples, 0.64 s at 48 kHz, of noise plus a slow sine. The play head
        // advances by one block length after each block.
        for (int block = 0; block < 60; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f) + 0.3f * std::sin (0.05f * (float) (block * 512 + i)));

            processor.processBlock (buffer, midi);
            playHead.timeSeconds += 512.0 / 48000.0;

            // Ticks on blocks 0, 4, …, 56, fifteen times during the feed.
            if (block % 4 == 0)
                tick();
        }

        // Waits up to hangGuardMs for the meter engine, then ticks once more after it has
        // finished.
        ASSERT_TRUE (processor.meterEngine.waitUntilProcessed (hangGuardMs));
        tick();
    }

    void TearDown() override
    {
        processor.releaseResources();
        EditorFixture::TearDown();
    }

    // Paints the whole editor into a cleared image of the editor's size times scale. Both contexts
    // wrap the same image, but only the one chosen by byTheFramework is drawn through.
    juce::Image paint (float scale, bool byTheFramework)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editor->getWidth() * scale),
                           juce::roundToInt ((float) editor->getHeight() * scale), true);
        FrameworkDrawing framework (image);
        juce::LowLevelGraphicsSoftwareRenderer cached (image);
        // The cast gives both branches of the conditional one type, so either context can back the
        // Graphics.
        juce::Graphics g (byTheFramework ? static_cast<juce::LowLevelGraphicsContext&> (framework) : cached);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor->paintEntireComponent (g, true);
        return image;
    }
};

TEST_F (CachedBackgroundTest, EveryViewPaintsWhatTheFrameworkDrawsOnTheSpot)
{
    // Each case changes one thing that the cached spectrum background shows from the case
    // before, at the same size and scale, so a background kept when it should have been
    // drawn again shows.
    struct Case
    {
        const char* name;
        float view, filter, source, floor;
        int width, height;
    };

    const Case cases[] {
        { "spectrum view 0", 0.0f, 0.0f, 0.0f, -90.0f, 1600, 820 },
        { "the band solo on", 0.0f, 1.0f, 0.0f, -90.0f, 1600, 820 },
        { "view 1", 1.0f, 1.0f, 0.0f, -90.0f, 1600, 820 },
        { "view 1 of the reference", 1.0f, 1.0f, 1.0f, -90.0f, 1600, 820 },
        { "view 2", 2.0f, 1.0f, 1.0f, -90.0f, 1600, 820 },
        { "a higher floor", 2.0f, 1.0f, 1.0f, -60.0f, 1600, 820 },
        { "a small window", 2.0f, 1.0f, 1.0f, -60.0f, 800, 300 },
    };

    for (auto scale : { 1.0f, 2.0f })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (scale));
            // Every parameter is set in each case, so a case differs from the one before only
            // where its values do.
            set ("view", c.view);
            set ("filter", c.filter);
            set ("msSource", c.source);
            set ("floor", c.floor);
            editor->setSize (c.width, c.height);
            tick();

            // The first paint may build the cached background and the second can reuse it, so both
            // are compared with the framework's picture.
            const auto first = paint (scale, false);
            const auto again = paint (scale, false);
            const auto expected = paint (scale, true);
            EXPECT_TRUE (differingPixels (first, expected).isEmpty()) << differingPixels (first, expected).toString();
            EXPECT_TRUE (differingPixels (again, expected).isEmpty()) << differingPixels (again, expected).toString();
        }
    }
}

} // namespace tallowmere::test
