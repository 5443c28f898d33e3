/*
 * Lays out every catalogue image found in a folder on one dark sheet, each in a labelled,
 * checkered cell. A first pass flows the cells into rows and records where they go, which fixes
 * the sheet's height; a second pass paints them.
 */
#include "resources/artwork/Artwork.h"
#include "resources/artwork/Surface.h"
#include "resources/Fonts.h"

namespace tallowmere::artwork
{

juce::Image drawContactSheet (const juce::File& folder)
{
    // Every image at most 1:1, the big ones scaled into a 1180 x 1060 box, flowed into rows.
    constexpr int sheetWidth = 2440, margin = 40, gap = 40, labelHeight = 34;
    constexpr float boxWidth = 1180.0f, boxHeight = 1060.0f;

    struct Placed { juce::String label; juce::Image image; juce::Rectangle<int> area; };
    std::vector<Placed> placed;
    int x = margin, y = margin, rowHeight = 0;

    for (const auto& entry : catalogue())
    {
        auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile (entry.fileName));
        // A missing or unreadable file loads as an invalid 0 x 0 image; clamping to 1 keeps the
        // divisions below finite.
        const auto w = juce::jmax (1, image.getWidth()), h = juce::jmax (1, image.getHeight());
        // E.g. the 3200 x 1720 panel: min (1, 0.369, 0.616) gives a 1180 x 634 cell.
        const auto scale = juce::jmin (1.0f, boxWidth / (float) w, boxHeight / (float) h);
        const auto cellWidth = juce::roundToInt ((float) w * scale), cellHeight = juce::roundToInt ((float) h * scale);

        // Wrap when the cell would pass x 2400, but never on an empty row, so a cell wider than
        // the sheet still gets placed. The second panel (1180 wide) would start at x 1260, so it
        // wraps, moving y to 40 + 634 + 34 + 40 = 748.
        if (x + cellWidth > sheetWidth - margin && x > margin)
        {
            x = margin;
            y += rowHeight + labelHeight + gap;
            rowHeight = 0;
        }

        const auto label = juce::String (entry.fileName) + "  " + juce::String (image.getWidth()) + " x " + juce::String (image.getHeight())
                           + (image.isValid() ? juce::String() : juce::String ("  (missing)"));
        placed.push_back ({ label, image, { x, y, cellWidth, cellHeight } });
        // Advance at least 300 so a narrow image's label has room.
        x += juce::jmax (cellWidth, 300) + gap;
        rowHeight = juce::jmax (rowHeight, cellHeight);
    }

    auto sheet = juce::Image (juce::Image::ARGB, sheetWidth, y + rowHeight + labelHeight + margin, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff2b2d2e));

    for (const auto& item : placed)
    {
        // A checkerboard under each image shows its transparent parts.
        for (int cy = 0; cy < item.area.getHeight(); cy += 16)
            for (int cx = 0; cx < item.area.getWidth(); cx += 16)
            {
                g.setColour (((cx + cy) / 16) % 2 == 0 ? juce::Colour (0xff3a3c3d) : juce::Colour (0xff323435));
                // Tiles at the right and bottom edges are cut to the cell.
                g.fillRect (juce::Rectangle<int> (item.area.getX() + cx, item.area.getY() + cy, 16, 16).getIntersection (item.area));
            }

        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (item.image, item.area.toFloat(), juce::RectanglePlacement::stretchToFit);
        g.setColour (juce::Colour (0xffdfe5e3));
        g.setFont (figtreeFont (20.0f));
        g.drawText (item.label, item.area.getX(), item.area.getBottom() + 6, 1100, 24, juce::Justification::centredLeft);
    }

    return sheet;
}

} // namespace tallowmere::artwork
