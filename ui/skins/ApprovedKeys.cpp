/*
 * Paints the design's pre-rendered key artwork for buttons whose captions name a table entry.
 * markApprovedSprite tags a button, and paintApprovedKey and approvedKeyArea act only on visible,
 * tagged buttons whose caption still matches. Painting picks a sheet from the entry and toggle
 * state and crops the entry's row. At the design size it draws the crop straight; at any other
 * size it stretches a feathered copy, cached in the artwork store, into place. A compact well
 * replaces the sprite when the button is too narrow.
 */
#include "ui/skins/ApprovedKeys.h"

#include "resources/Fonts.h"
#include "ui/skins/Palette.h"

#include <BinaryData.h>

#include <cmath>
#include <cstring>

namespace tallowmere
{

// An entry's index is its row in every sprite sheet, so the order must match the sheets. FIT and
// RESTORE share a position but use different sheets, and PRESENCE and PRES share a position but
// have their own rows.
const std::array<ApprovedKey, 24> approvedKeyTable {{
    { "AMIX",          365.0f,      61.0f,  100.0f,   1 },
    { "BREFERENCE",    489.0f,      61.0f,  138.0f,   0 },
    { "SAVE",          926.0f,      61.0f,  62.0f,    0 },
    { "STEREO",        1055.0f,     61.0f,  76.0f,    1 },
    { "MONO",          1147.0f,     61.0f,  76.0f,    0 },
    { "SIDES",         1239.0f,     61.0f,  76.0f,    0 },
    { "SIMPLE",        1368.0f,     61.0f,  92.0f,    0 },
    { "FIT",           1461.0f,     61.0f,  70.0f,    0 },
    { "RESTORE",       1461.0f,     61.0f,  70.0f,    0 },
    { "FULL",          123.285f,    645.0f, 154.57f,  1 },
    { "SUB",           305.52335f,  645.0f, 154.57f,  0 },
    { "BASS",          487.76166f,  645.0f, 154.57f,  0 },
    { "LOWMID",        670.0f,      645.0f, 154.57f,  0 },
    { "MID",           852.23834f,  645.0f, 154.57f,  0 },
    { "PRESENCE",      1034.4767f,  645.0f, 154.57f,  0 },
    { "PRES",          1034.4767f,  645.0f, 154.57f,  0 },
    { "AIR",           1216.715f,   645.0f, 154.57f,  0 },
    { "RESETMETERS",   1424.0f,     645.0f, 140.0f,   0 },
    { "REF1",          94.0f,       704.0f, 64.0f,    1 },
    { "REF2",          170.0f,      704.0f, 64.0f,    0 },
    { "REF3",          246.0f,      704.0f, 64.0f,    0 },
    { "LOAD",          1067.0f,     730.0f, 70.0f,    0 },
    { "MATCHREFTOMIX", 1243.25f,    730.0f, 209.0f,   1 },
    { "SAFECOMPARE",   1453.0f,     730.0f, 137.0f,   0 },
}};

namespace
{
    enum SheetIndex { defaultsSheetIndex = 0, alternatesSheetIndex = 1, headersSheetIndex = 2 };

    // A sprite row is rowHeight pixels tall in the 1x sheets and twice that in the 2x sheets.
    constexpr int rowHeight = 44;
    constexpr int designWidth = 1600;
    constexpr int designHeight = 860;

    bool isKey (const ApprovedKey& entry, const char* name)
    {
        return std::strcmp (entry.key, name) == 0;
    }

    // SIMPLE switches between the alternates and headers sheets with its state, and FIT and
    // RESTORE have one sheet whatever the state. Every other key uses defaults when the state
    // equals defaultOn, else alternates; STEREO (defaultOn 1) switched off uses alternates.
    int sheetFor (const ApprovedKey& entry, int state)
    {
        if (isKey (entry, "SIMPLE"))
            return state == 0 ? alternatesSheetIndex : headersSheetIndex;

        if (isKey (entry, "FIT"))
            return alternatesSheetIndex;

        if (isKey (entry, "RESTORE"))
            return headersSheetIndex;

        return state == entry.defaultOn ? defaultsSheetIndex : alternatesSheetIndex;
    }

    // The struct is const but its members are references, so these assignments write the caller's
    // images.
    void loadRetinaSheets (const ApprovedKeyArtwork& artwork)
    {
        artwork.defaultsSheetRetina = juce::ImageCache::getFromMemory (BinaryData::buttondefaultsretina_png,
                                                                       BinaryData::buttondefaultsretina_pngSize);
        artwork.alternatesSheetRetina = juce::ImageCache::getFromMemory (BinaryData::buttonalternatesretina_png,
                                                                         BinaryData::buttonalternatesretina_pngSize);
        artwork.headersSheetRetina = juce::ImageCache::getFromMemory (BinaryData::buttonheadersretina_png,
                                                                      BinaryData::buttonheadersretina_pngSize);
    }

    const juce::Image& sheetImage (const ApprovedKeyArtwork& artwork, int sheet, bool retina)
    {
        switch (sheet)
        {
            case alternatesSheetIndex: return retina ? artwork.alternatesSheetRetina : artwork.alternatesSheet;
            case headersSheetIndex:    return retina ? artwork.headersSheetRetina : artwork.headersSheet;
            default:                   return retina ? artwork.defaultsSheetRetina : artwork.defaultsSheet;
        }
    }

    void paintCompactKey (const ApprovedKeyArtwork& artwork, juce::Graphics& g, juce::TextButton& button)
    {
        const auto bounds = button.getBounds();
        const auto bx = (float) bounds.getX(), by = (float) bounds.getY();
        const auto bw = (float) bounds.getWidth(), bh = (float) bounds.getHeight();

        // The well is built once from a fixed crop of the blank key art and then reused; without
        // blank art it stays invalid.
        if (! artwork.compactKeyArt.isValid() && artwork.blankKeyArt.isValid())
            artwork.compactKeyArt = featherImageEdges (artwork.blankKeyArt.getClippedImage ({ 0, 0, 167, 44 }), 6);

        drawNineSlice (g, artwork.compactKeyArt,
                       { bx - 6.0f, by - 6.5f, juce::jmax (0.0f, bw + 12.0f), juce::jmax (0.0f, bh + 13.0f) },
                       13, 13.0f);

        const auto on = button.getToggleState();
        g.setColour (button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
        g.setFont (figtreeFont (10.5f));
        g.drawFittedText (button.getButtonText().toUpperCase(),
                          bounds.getX() + 5, bounds.getY() + 3,
                          juce::jmax (0, bounds.getWidth() - 10), juce::jmax (0, bounds.getHeight() - 6),
                          juce::Justification::centred, 1, 0.9f);

        // The on-marker is half the button wide, centred, 3 pixels tall and 6 pixels above the
        // bottom edge.
        if (on)
            g.drawImage (artwork.defaultsSheet,
                         (int) (bw * 0.5f + bx - bw * 0.25f), (int) (by + bh - 6.0f), (int) (bw * 0.5f), 3,
                         44, 427, 78, 3);
    }
}

//==============================================================================
const ApprovedKey* findApprovedKey (const juce::String& caption)
{
    // "Match Ref To Mix" becomes MATCHREFTOMIX; the keys are all distinct, so at most one entry
    // matches.
    const auto key = caption.toUpperCase().removeCharacters (" ");

    for (auto& entry : approvedKeyTable)
        if (key == entry.key)
            return &entry;

    return nullptr;
}

bool markApprovedSprite (juce::TextButton& button)
{
    // Graph segments and text-only keys keep their own look even when their captions match. The
    // property is removed then, so a stale mark does not survive.
    const auto marked = findApprovedKey (button.getButtonText()) != nullptr
                          && ! propertyIsTrue (button, "graphSegment")
                          && ! propertyIsTrue (button, "textOnly");

    if (marked)
        button.getProperties().set ("approvedSprite", true);
    else
        button.getProperties().remove ("approvedSprite");

    return marked;
}

//==============================================================================
void paintApprovedKey (const ApprovedKeyArtwork& artwork, juce::Graphics& g, juce::TextButton& button)
{
    const auto* entry = findApprovedKey (button.getButtonText());

    // The table match and the mark are both required, so a button renamed after marking is
    // skipped.
    if (entry == nullptr || ! button.isVisible() || ! propertyIsTrue (button, "approvedSprite"))
        return;

    const auto bounds = button.getBounds();
    const auto bx = (float) bounds.getX(), by = (float) bounds.getY();
    const auto bw = (float) bounds.getWidth();

    // Below three quarters of the design width the sprite would shrink too far; for AMIX (width
    // 100) the compact well takes over under 75 pixels.
    if (entry->width * 0.75f > bw)
    {
        paintCompactKey (artwork, g, button);
        return;
    }

    const auto row = (int) (entry - approvedKeyTable.data());
    // MATCHREFTOMIX is always painted in its "on" state, whatever its toggle.
    const auto state = isKey (*entry, "MATCHREFTOMIX") ? 1 : (button.getToggleState() ? 1 : 0);

    // Above a 1.25 physical scale the 2x sheets are used, and f doubles every crop coordinate.
    const auto retina = g.getInternalContext().getPhysicalPixelScaleFactor() > 1.25f;
    const auto f = retina ? 2 : 1;

    if (retina && ! artwork.defaultsSheetRetina.isValid())
        loadRetinaSheets (artwork);

    const auto sheet = sheetFor (*entry, state);
    const auto& sheetArt = sheetImage (artwork, sheet, retina);

    // The crop starts at the sheet's left edge and spans the key's width plus at least 7 pixels
    // each side, rounded out. For AMIX: left 315, x0 = 308, x1 = 422, so cropWidth is 114.
    const auto left = entry->centreX - 0.5f * entry->width;
    const auto x0 = (int) std::floor (left - 7.0f);
    const auto x1 = (int) std::ceil (entry->centreX + 0.5f * entry->width + 7.0f);
    const auto cropWidth = x1 - x0;
    const juce::Rectangle<int> crop (0, f * row * rowHeight, f * cropWidth, f * rowHeight);

    // The sprite scales down only when the button is more than 2 pixels narrower than the entry.
    // When scaled, it is centred on the button. When unscaled, AMIX lands at bx - 315 + 308 = bx -
    // 7 and by - 46 + 39 = by - 7.
    const auto c = entry->width - 2.0f > bw ? bw / entry->width : 1.0f;
    juce::Rectangle<float> dest;

    if (c < 1.0f)
        dest = { bw * 0.5f + bx - 0.5f * (float) cropWidth * c, by - 6.5f * c,
                 (float) cropWidth * c, (float) rowHeight * c };
    else
        dest = { bx - std::round (left) + (float) x0,
                 by - std::round (entry->centreY - 15.5f) + (float) ((int) entry->centreY - 22),
                 (float) cropWidth, (float) rowHeight };

    // The opacity is reset to 1 at the end, so later drawing into g is unaffected.
    g.setOpacity (! button.isEnabled() ? 0.45f : (button.isDown() ? 0.9f : 1.0f));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto* editor = button.getParentComponent();

    // At any size other than the design size, the sheet must be valid or nothing is drawn.
    if (editor != nullptr && editor->getWidth() == designWidth && editor->getHeight() == designHeight)
    {
        g.drawImage (sheetArt, (int) dest.getX(), (int) dest.getY(), (int) dest.getWidth(), (int) dest.getHeight(),
                     crop.getX(), crop.getY(), crop.getWidth(), crop.getHeight());
    }
    else if (sheetArt.isValid())
    {
        // Sheet is below 3, so retina + 2 * sheet stays below 8 and each row's keys stay apart.
        // Row 3, alternates, retina gives 1 + 2 + 24 = 27.
        auto& cached = artwork.keyArtCache[(retina ? 1 : 0) + 2 * sheet + 8 * row];

        if (! cached.isValid())
            cached = featherImageEdges (sheetArt.getClippedImage (crop), 6 * f);

        g.drawImage (cached, dest, juce::RectanglePlacement::stretchToFit, false);
    }

    g.setOpacity (1.0f);
}

juce::Rectangle<int> approvedKeyArea (const juce::TextButton& button)
{
    const auto* entry = findApprovedKey (button.getButtonText());

    if (entry == nullptr || ! button.isVisible() || ! propertyIsTrue (button, "approvedSprite"))
        return {};

    // The unscaled sprite starts 7 to 8 pixels left of and 7 above the key and is its crop
    // (the entry's width and 7 to 8 pixels each side) wide; the scaled sprite and the compact
    // well stay within 8 pixels around the key. Two more pixels cover the smoothed edges.
    const auto bounds = button.getBounds();
    const juce::Rectangle<int> sprite (bounds.getX() - 10, bounds.getY() - 10,
                                       (int) std::ceil (entry->width) + 36, rowHeight + 20);
    return bounds.expanded (10).getUnion (sprite);
}

//==============================================================================
juce::Image featherImageEdges (const juce::Image& source, int ringWidth)
{
    if (! source.isValid())
        return {};

    // When the source is already ARGB the conversion can share its pixels. The copy keeps the
    // feathering out of the source.
    auto result = source.convertedToFormat (juce::Image::ARGB);

    if (result.getPixelData() == source.getPixelData())
        result = result.createCopy();

    const auto width = result.getWidth(), height = result.getHeight();
    const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // d is the distance to the nearest edge. With ringWidth 6, d = 3 gives t = 0.5 and
            // factor 0.5, and d = 0 leaves the outer ring fully transparent.
            const auto d = juce::jmin (x, width - 1 - x, juce::jmin (y, height - 1 - y));

            if (d >= ringWidth)
                continue;

            const auto t = (float) d / (float) ringWidth;
            const auto factor = t * t * (3.0f - 2.0f * t);

            // The pixels are premultiplied, so every component scales with the alpha.
            auto& pixel = *reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            const auto scaled = [factor] (juce::uint8 v) { return (juce::uint8) juce::roundToInt ((float) v * factor); };
            pixel.setARGB (scaled (pixel.getAlpha()), scaled (pixel.getRed()),
                           scaled (pixel.getGreen()), scaled (pixel.getBlue()));
        }
    }

    return result;
}

//==============================================================================
ApprovedKeyLayer::ApprovedKeyLayer()
    : juce::Component ("Approved control artwork")
{
    // The layer takes no clicks, so the buttons beneath still receive them.
    setInterceptsMouseClicks (false, false);
}

ApprovedKeyLayer::~ApprovedKeyLayer()
{
    // The callback and whatever it holds are released before the Component base destructor runs.
    paintCallback = nullptr;
}

void ApprovedKeyLayer::paint (juce::Graphics& g)
{
    if (paintCallback)
        paintCallback (g);
}

} // namespace tallowmere
