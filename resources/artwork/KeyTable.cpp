/*
 * Holds the 24 keys' captions, positions, default states and colours, and derives from them where
 * each key sits in its sprite row and whether a given sheet shows that row switched on.
 */
#include "resources/artwork/KeyTable.h"

#include "resources/artwork/Surface.h"

#include <cmath>
#include <cstring>

namespace tallowmere::artwork
{

namespace
{
    using namespace colours;

    // Caption colours for keys without an accent of their own: plainOff when unlit, plainOn when
    // lit.
    const juce::Colour plainOff { keyOffText };
    const juce::Colour plainOn  { 0xffe4f3f6 };
}

// The positions are single-precision constants: the editor's crop arithmetic uses the same values.
const std::array<KeyArt, 24> keyArtTable {{
    { "AMIX",          "A  MIX",           365.0f,      61.0f, 100.0f,   1, mixAccent,       mixAccent,       mixAccent.brighter (0.25f) },
    { "BREFERENCE",    "B  REFERENCE",     489.0f,      61.0f, 138.0f,   0, referenceAccent, referenceAccent, referenceAccent.brighter (0.2f) },
    { "SAVE",          "SAVE",             926.0f,      61.0f,  62.0f,   0, keyOnText,       plainOff,        plainOn },
    { "STEREO",        "STEREO",           1055.0f,     61.0f,  76.0f,   1, keyOnText,       plainOff,        plainOn },
    { "MONO",          "MONO",             1147.0f,     61.0f,  76.0f,   0, midAccent,       midAccent,       midAccent.brighter (0.25f) },
    { "SIDES",         "SIDES",            1239.0f,     61.0f,  76.0f,   0, sideAccent,      sideAccent,      sideAccent.brighter (0.2f) },
    { "SIMPLE",        "SIMPLE",           1368.0f,     61.0f,  92.0f,   0, keyOnText,       plainOff,        plainOn },
    { "FIT",           "FIT",              1461.0f,     61.0f,  70.0f,   0, keyOnText,       plainOff,        plainOn },
    { "RESTORE",       "RESTORE",          1461.0f,     61.0f,  70.0f,   0, keyOnText,       plainOff,        plainOn },
    { "FULL",          "FULL",             123.285f,    645.0f, 154.57f, 1, keyOnText,       plainOff,        plainOn },
    { "SUB",           "SUB",              305.52335f,  645.0f, 154.57f, 0, keyOnText,       plainOff,        plainOn },
    { "BASS",          "BASS",             487.76166f,  645.0f, 154.57f, 0, keyOnText,       plainOff,        plainOn },
    { "LOWMID",        "LOW MID",          670.0f,      645.0f, 154.57f, 0, keyOnText,       plainOff,        plainOn },
    { "MID",           "MID",              852.23834f,  645.0f, 154.57f, 0, keyOnText,       plainOff,        plainOn },
    { "PRESENCE",      "PRESENCE",         1034.4767f,  645.0f, 154.57f, 0, keyOnText,       plainOff,        plainOn },
    { "PRES",          "PRES",             1034.4767f,  645.0f, 154.57f, 0, keyOnText,       plainOff,        plainOn },
    { "AIR",           "AIR",              1216.715f,   645.0f, 154.57f, 0, keyOnText,       plainOff,        plainOn },
    { "RESETMETERS",   "RESET METERS",     1424.0f,     645.0f, 140.0f,  0, keyOnText,       plainOff,        plainOn },
    { "REF1",          "REF 1",            94.0f,       704.0f,  64.0f,  1, referenceAccent, plainOff,        referenceAccent.brighter (0.2f) },
    { "REF2",          "REF 2",            170.0f,      704.0f,  64.0f,  0, referenceAccent, plainOff,        referenceAccent.brighter (0.2f) },
    { "REF3",          "REF 3",            246.0f,      704.0f,  64.0f,  0, referenceAccent, plainOff,        referenceAccent.brighter (0.2f) },
    { "LOAD",          "LOAD",             1067.0f,     730.0f,  70.0f,  0, keyOnText,       plainOff,        plainOn },
    { "MATCHREFTOMIX", "MATCH REF TO MIX", 1243.25f,    730.0f, 209.0f,  1, referenceAccent, plainOff,        referenceAccent.brighter (0.2f) },
    { "SAFECOMPARE",   "SAFE COMPARE",     1453.0f,     730.0f, 137.0f,  0, keyOnText,       plainOff,        plainOn },
}};

SpriteGeometry spriteGeometry (const KeyArt& key)
{
    // The key's left edge in design pixels; the crop starts 7 pixels further left.
    const auto left = key.centreX - 0.5f * key.width;
    // Flooring the start and ceiling the end round the crop outwards. E.g. SUB: left = 305.52335 -
    // 77.285 = 228.238, x0 = 221, x1 = ceil (389.808) = 390, so the crop is 169 wide.
    const auto x0 = (int) std::floor (left - 7.0f);
    const auto x1 = (int) std::ceil (key.centreX + 0.5f * key.width + 7.0f);

    // At 1600 x 860 the editor puts the crop round (left) - x0 pixels left of the button.
    const auto bodyX = (int) std::lround (left) - x0;
    // The body, at x 7 and 155 wide for SUB, sits 7 pixels down and is 31 high, leaving 6 of the
    // row's 44 below it; its width is the key's width rounded up.
    return { x0, x1 - x0, { bodyX, keyTopInRow, (int) std::ceil (key.width), keyHeight } };
}

bool rowIsLit (Sheet sheet, const KeyArt& key)
{
    // Compares names by content, since two equal strings need not share an address.
    const auto is = [&key] (const char* name) { return std::strcmp (key.key, name) == 0; };

    switch (sheet)
    {
        case Sheet::headers:    return true;
        // Lit only for keys that start switched on, e.g. A MIX, STEREO, FULL, REF 1 and MATCH REF
        // TO MIX.
        case Sheet::defaults:   return key.defaultOn == 1;
        // The opposite state: keys that start off are lit and those that start on are not, except
        // SIMPLE and FIT, which stay unlit here.
        case Sheet::alternates: return ! (is ("SIMPLE") || is ("FIT")) && key.defaultOn == 0;
    }

    // Reached only for a value outside the three enumerators.
    return false;
}

} // namespace tallowmere::artwork
