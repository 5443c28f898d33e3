/*
 * Lists every embedded image with its file name, pixel size and drawing function, built once on
 * first call and shared after.
 */
#include "resources/artwork/Artwork.h"

namespace tallowmere::artwork
{

const std::vector<ArtworkImage>& catalogue()
{
    // Each lambda defers the drawing until draw() is called, so listing the catalogue renders
    // nothing. The sizes agree with the drawers: a key sheet is 24 rows x 44 = 1056 pixels high,
    // or 2112 at scale 2, and the brand is 381 x 117.
    static const std::vector<ArtworkImage> images {
        { "panel-approved.png",              3200, 1720, [] { return drawPanel (3200, 1720); } },
        { "panel-wide-approved.png",         3600,  880, [] { return drawPanel (3600, 880); } },
        { "button-approved.png",              477,   99, [] { return drawKeyBackground(); } },
        { "button-defaults.png",              280, 1056, [] { return drawKeySheet (Sheet::defaults, 1); } },
        { "button-alternates.png",            280, 1056, [] { return drawKeySheet (Sheet::alternates, 1); } },
        { "button-headers.png",               280, 1056, [] { return drawKeySheet (Sheet::headers, 1); } },
        { "button-blank-context.png",         280,   88, [] { return drawBlankKeyContext(); } },
        { "button-defaults-retina.png",       560, 2112, [] { return drawKeySheet (Sheet::defaults, 2); } },
        { "button-alternates-retina.png",     560, 2112, [] { return drawKeySheet (Sheet::alternates, 2); } },
        { "button-headers-retina.png",        560, 2112, [] { return drawKeySheet (Sheet::headers, 2); } },
        { "brand-approved.png",               381,  117, [] { return drawBrand(); } },
        { "glass-rim-approved.png",          3036, 1028, [] { return drawGlassRim(); } },
        { "well-approved.png",               1936,  200, [] { return drawWell(); } },
    };
    return images;
}

} // namespace tallowmere::artwork
