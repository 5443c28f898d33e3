/*
 * Checks the skin's embedded PNG images twice: first the raw header bytes of each file, then the
 * alpha of decoded pixels in the regions the editor draws. Every decode goes through
 * juce::ImageCache, which caches each image under its data pointer, and isDecoded probes that
 * cache to learn whether a resource has been decoded. translucentPixels and maxAlphaOfRow count
 * alpha conditions over regions. The sprite test derives each row's crop from approvedKeyTable's
 * centre and width. The last test paints a ReferenceEditor and checks which images that painting
 * left decoded.
 */
#include "ui/editor/ReferenceEditor.h"
#include "ui/skins/ApprovedKeys.h"

#include "support/TempFolder.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace tallowmere::test
{

namespace
{
    // One embedded image. The data and size come from BinaryData, and width and height are what
    // decoding must produce.
    struct Resource
    {
        const char* name;
        const char* data;
        int size;
        int width;
        int height;
    };

    // Each retina sheet is exactly twice its standard sheet in both directions (280 x 1056 against
    // 560 x 2112). The sprite test requires a sheet's height to be 44 pixels per approved key,
    // times the scale, so 1056 holds 24 rows.
    const std::vector<Resource> images {
        { "panel-approved",              BinaryData::panelapproved_png,          BinaryData::panelapproved_pngSize,          3200, 1720 },
        { "panel-wide-approved",         BinaryData::panelwideapproved_png,      BinaryData::panelwideapproved_pngSize,      3600,  880 },
        { "button-approved",             BinaryData::buttonapproved_png,         BinaryData::buttonapproved_pngSize,          477,   99 },
        { "button-defaults",             BinaryData::buttondefaults_png,         BinaryData::buttondefaults_pngSize,          280, 1056 },
        { "button-alternates",           BinaryData::buttonalternates_png,       BinaryData::buttonalternates_pngSize,        280, 1056 },
        { "button-headers",              BinaryData::buttonheaders_png,          BinaryData::buttonheaders_pngSize,           280, 1056 },
        { "button-blank-context",        BinaryData::buttonblankcontext_png,     BinaryData::buttonblankcontext_pngSize,      280,   88 },
        { "button-defaults-retina",      BinaryData::buttondefaultsretina_png,   BinaryData::buttondefaultsretina_pngSize,    560, 2112 },
        { "button-alternates-retina",    BinaryData::buttonalternatesretina_png, BinaryData::buttonalternatesretina_pngSize,  560, 2112 },
        { "button-headers-retina",       BinaryData::buttonheadersretina_png,    BinaryData::buttonheadersretina_pngSize,     560, 2112 },
        { "brand-approved",              BinaryData::brandapproved_png,          BinaryData::brandapproved_pngSize,           381,  117 },
        { "glass-rim-approved",          BinaryData::glassrimapproved_png,       BinaryData::glassrimapproved_pngSize,       3036, 1028 },
        { "well-approved",               BinaryData::wellapproved_png,           BinaryData::wellapproved_pngSize,           1936,  200 },
    };

    // Goes through the cache, so the image stays cached after this returns, which is what
    // isDecoded later observes.
    juce::Image decode (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

    // getFromMemory stores an image under its data pointer's value, so this finds a resource only
    // while the cache still holds it; getFromHashCode does not decode anything itself.
    bool isDecoded (const char* data) { return juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) data).isValid(); }

    int alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha(); }

    /** Pixels of `area` whose alpha is below 255, leaving out `corner` x `corner` squares at
        the four corners, where a key's rounding may start.
    */
    int translucentPixels (const juce::Image& image, juce::Rectangle<int> area, int corner)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                // A pixel is skipped only when it lies in both a corner column band and a corner
                // row band, so the edge strips between corners are still counted. With area 10 x
                // 10 and corner 4, (2, 5) counts and (2, 2) is skipped; with corner 0 every pixel
                // counts.
                const auto inCornerX = x < area.getX() + corner || x >= area.getRight() - corner;
                const auto inCornerY = y < area.getY() + corner || y >= area.getBottom() - corner;

                if (! (inCornerX && inCornerY) && alphaAt (image, x, y) < 255)
                    ++count;
            }

        return count;
    }

    // Scans the full image width; a result of 0 means the whole row is fully transparent.
    int maxAlphaOfRow (const juce::Image& image, int y)
    {
        int maximum = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            maximum = juce::jmax (maximum, alphaAt (image, x, y));
        return maximum;
    }
}

//==============================================================================
TEST (Artwork, everyImageDecodesToItsSizeAsEightBitRgbaWithoutInterlace)
{
    for (const auto& resource : images)
    {
        SCOPED_TRACE (resource.name);
        const auto* bytes = reinterpret_cast<const juce::uint8*> (resource.data);
        // 33 bytes is the 8-byte PNG signature plus the 25-byte IHDR chunk: length 4, type 4, data
        // 13, CRC 4. The header reads below need all of them.
        ASSERT_GT (resource.size, 33);

        const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        EXPECT_EQ (std::memcmp (bytes, signature, sizeof (signature)), 0);
        // The IHDR type follows the signature and the chunk's 4-byte length, hence offset 12.
        EXPECT_EQ (std::memcmp (bytes + 12, "IHDR", 4), 0);
        // IHDR data starts at 16: width at 16, height at 20, bit depth at 24, colour type at 25,
        // compression 26, filter 27, interlace 28.
        EXPECT_EQ (bytes[24], 8) << "bit depth";
        EXPECT_EQ (bytes[25], 6) << "colour type (RGBA)";
        EXPECT_EQ (bytes[28], 0) << "interlace method";

        const auto image = decode (resource.data, resource.size);
        EXPECT_EQ (image.getWidth(), resource.width);
        EXPECT_EQ (image.getHeight(), resource.height);
        // JUCE decodes images that carry alpha into ARGB.
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    }
}

TEST (Artwork, panelsAreOpaqueAndTheGlassRimIsClearInside)
{
    for (const auto* data : { BinaryData::panelapproved_png, BinaryData::panelwideapproved_png })
    {
        // The size is chosen by comparing the loop's pointer with panelapproved_png.
        const auto panel = decode (data, data == BinaryData::panelapproved_png ? BinaryData::panelapproved_pngSize
                                                                                 : BinaryData::panelwideapproved_pngSize);
        EXPECT_EQ (translucentPixels (panel, panel.getBounds(), 0), 0);
    }

    // Everything within the 24-pixel corners that the frame is nine-sliced with is clear;
    // the rim itself, 9 pixels wide, is solid around the whole edge.
    const auto rim = decode (BinaryData::glassrimapproved_png, BinaryData::glassrimapproved_pngSize);
    // Shrinks by 24 on each side, so the 3036 x 1028 rim leaves a 2988 x 980 interior to check.
    const auto inside = rim.getBounds().reduced (24);
    int visibleInside = 0;

    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            visibleInside += alphaAt (rim, x, y) > 0 ? 1 : 0;

    EXPECT_EQ (visibleInside, 0);
    // Each probe sits 4 pixels in from the middle of one side, well inside the 9-pixel rim. width
    // - 5 is the fifth column from the right.
    EXPECT_EQ (alphaAt (rim, rim.getWidth() / 2, 4), 255);
    EXPECT_EQ (alphaAt (rim, rim.getWidth() / 2, rim.getHeight() - 5), 255);
    EXPECT_EQ (alphaAt (rim, 4, rim.getHeight() / 2), 255);
    EXPECT_EQ (alphaAt (rim, rim.getWidth() - 5, rim.getHeight() / 2), 255);

    const auto well = decode (BinaryData::wellapproved_png, BinaryData::wellapproved_pngSize);
    // Only the 20-pixel margin may be translucent; the 1936 x 200 well leaves 1896 x 160 that must
    // be opaque.
    EXPECT_EQ (translucentPixels (well, well.getBounds().reduced (20), 0), 0);
}

//==============================================================================
// At the design size the editor blits each row 7 pixels above its button and round (left)
// - x0 pixels to its left; the row's key must cover that button and stay in its own row.
TEST (Artwork, spriteRowsCoverTheirButtonsAndKeepToTheirRows)
{
    const std::vector<std::pair<const char*, std::pair<const char*, int>>> sheets {
        { "defaults",          { BinaryData::buttondefaults_png,         BinaryData::buttondefaults_pngSize } },
        { "alternates",        { BinaryData::buttonalternates_png,       BinaryData::buttonalternates_pngSize } },
        { "headers",           { BinaryData::buttonheaders_png,          BinaryData::buttonheaders_pngSize } },
        { "defaults-retina",   { BinaryData::buttondefaultsretina_png,   BinaryData::buttondefaultsretina_pngSize } },
        { "alternates-retina", { BinaryData::buttonalternatesretina_png, BinaryData::buttonalternatesretina_pngSize } },
        { "headers-retina",    { BinaryData::buttonheadersretina_png,    BinaryData::buttonheadersretina_pngSize } },
    };

    for (const auto& [name, resource] : sheets)
    {
        const auto sheet = decode (resource.first, resource.second);
        // Scale of the sheet: 1 for the 280-wide sheets, 2 for the 560-wide retina ones.
        const auto f = sheet.getWidth() / 280;
        // ASSERT stops this sheet if the row count disagrees, since every crop below is indexed by
        // key row.
        ASSERT_EQ (sheet.getHeight(), f * 44 * (int) approvedKeyTable.size());

        for (size_t row = 0; row < approvedKeyTable.size(); ++row)
        {
            const auto& key = approvedKeyTable[row];
            SCOPED_TRACE (juce::String (name) + " " + key.key);

            // Worked example: centreX 100, width 60 gives left 70, x0 = floor(63) = 63, and
            // cropWidth = ceil(137) - 63 = 74.
            const auto left = key.centreX - 0.5f * key.width;
            const auto x0 = (int) std::floor (left - 7.0f);
            const auto cropWidth = (int) std::ceil (key.centreX + 0.5f * key.width + 7.0f) - x0;
            // The crop starts at the sheet's column 0, so column 0 stands for design x = x0. The
            // row's band is f * 44 high.
            const juce::Rectangle<int> crop (0, f * (int) row * 44, f * cropWidth, f * 44);
            const auto piece = sheet.getClippedImage (crop);

            // Keys are rounded by at most 4 pixels, like the keys the skin draws.
            const juce::Rectangle<int> button ((int) std::lround (left) - x0, 7, (int) std::ceil (key.width), 31);
            // Both the rectangle and the rounding allowance are scaled by f, so a retina sheet
            // allows 8 corner pixels.
            EXPECT_EQ (translucentPixels (piece, button * f, 4 * f), 0);

            // Clear edges: the top and bottom pixel rows, and the crop's outer columns.
            EXPECT_EQ (maxAlphaOfRow (piece, 0), 0);
            // The first and last pixel rows of the crop must be empty, so a row never bleeds into
            // its neighbours.
            EXPECT_EQ (maxAlphaOfRow (piece, piece.getHeight() - 1), 0);
            // Only the middle pixel of each outer column is sampled.
            EXPECT_EQ (alphaAt (piece, 0, piece.getHeight() / 2), 0);
            EXPECT_EQ (alphaAt (piece, piece.getWidth() - 1, piece.getHeight() / 2), 0);

            // Nothing of the row lies right of its crop, where no key would ever show it.
            const auto rest = sheet.getClippedImage (crop.withLeft (crop.getRight() + 1).withRight (sheet.getWidth()));
            // Samples every third row. ASSERT ends the test at the first visible pixel.
            for (int y = 0; y < rest.getHeight(); y += 3)
                ASSERT_EQ (maxAlphaOfRow (rest, y), 0);
        }
    }
}

TEST (Artwork, compactKeysFindTheirWellsAndTheAccentBar)
{
    // The 280 x 88 sheet holds two 44-high crops: the compact well on top, the preset well below.
    const auto blank = decode (BinaryData::buttonblankcontext_png, BinaryData::buttonblankcontext_pngSize);

    // The compact well: a button drawn at (bx - 6, by - 6.5, bw + 12, bh + 13) from the 167 x 44 crop.
    EXPECT_EQ (translucentPixels (blank.getClippedImage ({ 0, 0, 167, 44 }), { 6, 7, 155, 30 }, 2), 0);
    // The preset well: the selector drawn at (x - 7, y - 7, w + 14, h + 13) from the 260 x 44 crop at (0, 44).
    EXPECT_EQ (translucentPixels (blank.getClippedImage ({ 0, 44, 260, 44 }), { 7, 7, 246, 31 }, 2), 0);

    // The accent bar that compact keys borrow: FULL's bar, one solid colour over its 78 x 3 pixels.
    const auto defaults = decode (BinaryData::buttondefaults_png, BinaryData::buttondefaults_pngSize);
    // y 427 lies in the defaults sheet's tenth row (9 * 44 = 396), 31 to 33 pixels down its band.
    const auto bar = defaults.getClippedImage ({ 44, 427, 78, 3 });
    // The centre pixel of the 78 x 3 bar serves as the colour every pixel is compared with.
    const auto reference = bar.getPixelAt (39, 1);
    EXPECT_EQ (translucentPixels (bar, bar.getBounds(), 0), 0);
    // Brightness is JUCE's 0 to 1 scale, so the bar must be a light colour.
    EXPECT_GT (reference.getBrightness(), 0.6f);

    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 78; ++x)
        {
            const auto c = bar.getPixelAt (x, y);
            // Sum of absolute channel differences; a pixel off by 4 in each of red, green and blue
            // just passes at 12.
            ASSERT_LE (std::abs (c.getRed() - reference.getRed()) + std::abs (c.getGreen() - reference.getGreen())
                           + std::abs (c.getBlue() - reference.getBlue()), 12) << x << ", " << y;
        }
}

//==============================================================================
TEST (Artwork, anEditorThatNeverNeedsThemLeavesTheWidePanelAndRetinaSheetsUndecoded)
{
    // Earlier tests decoded every image. This drops cached images nothing else references, so the
    // assertion below starts from an undecoded wide panel.
    juce::ImageCache::releaseUnusedImages();
    ASSERT_FALSE (isDecoded (BinaryData::panelwideapproved_png));

    TempFolder presets;
    ReferenceProcessor processor;
    // The processor's stored editor size, set before the editor is made.
    processor.editorWidth = 1600;
    processor.editorHeight = 860;
    auto editor = std::make_unique<ReferenceEditor> (processor, presets.get());
    editor->setSize (2750, 1000);
    // Painting the snapshot makes the editor draw, and so decode, the images it uses at this size.
    editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    EXPECT_TRUE (isDecoded (BinaryData::panelapproved_png));
    EXPECT_TRUE (isDecoded (BinaryData::buttondefaults_png));
    EXPECT_FALSE (isDecoded (BinaryData::panelwideapproved_png));
    EXPECT_FALSE (isDecoded (BinaryData::buttondefaultsretina_png));
    EXPECT_FALSE (isDecoded (BinaryData::buttonalternatesretina_png));
    EXPECT_FALSE (isDecoded (BinaryData::buttonheadersretina_png));

    // The wide panel is expected to be decoded by the resize alone, with no further snapshot.
    editor->setSize (2800, 1000);
    EXPECT_TRUE (isDecoded (BinaryData::panelwideapproved_png));
}

} // namespace tallowmere::test
