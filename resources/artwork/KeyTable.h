#pragma once

#include "resources/artwork/Artwork.h"

#include <array>

namespace tallowmere::artwork
{

//==============================================================================
/** A key of the 1600 x 860 design as its sprite shows it. The index in keyArtTable is
    the key's row in every sprite sheet; position and width are those the editor crops
    the rows with.
*/
struct KeyArt
{
    const char* key;
    const char* caption;
    float centreX;
    float centreY;
    float width;
    int defaultOn;
    juce::Colour accent;       // the bar and glow of the lit key
    juce::Colour captionOff;
    juce::Colour captionOn;
};

extern const std::array<KeyArt, 24> keyArtTable;

constexpr int sheetRowHeight = 44;
constexpr int keyTopInRow = 7;
constexpr int keyHeight = 31;
constexpr int sheetWidth = 280;

/** Where a key lands in its row at 1x: the editor crops [cropX, cropX + cropWidth) of the
    row (the key's left edge less 7 pixels, rounded out) and draws that crop so the key's
    rounded left edge meets the button; the body is the button's rectangle in the row.
*/
struct SpriteGeometry
{
    int cropX;
    int cropWidth;
    juce::Rectangle<int> body;
};

SpriteGeometry spriteGeometry (const KeyArt& key);

/** Whether a sheet's row shows its key switched on (the headers sheet: engaged). */
bool rowIsLit (Sheet sheet, const KeyArt& key);

} // namespace tallowmere::artwork
