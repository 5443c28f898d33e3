/*
 * Draws the key artwork into images: a sheet with one row per keyArtTable entry, a large plain key
 * face for nine-slicing, and an image of two recessed wells. drawKeySheet walks the table and
 * clips each row to its own band. In each row it draws the face, then the accent bar if the row is
 * lit, then the caption. The helpers take a pixel scale `s` that multiplies every design-pixel
 * length, so one drawing routine serves every scale. Every image ends with addGrain under a fixed
 * seed, so repeated renders give the same pixels.
 */
#include "resources/artwork/Artwork.h"
#include "resources/artwork/KeyTable.h"
#include "resources/artwork/Surface.h"
#include "resources/Fonts.h"

#include <cmath>

namespace tallowmere::artwork
{

namespace
{
    // Options for drawKeyFace; the defaults give an unlit, unringed face with a drop shadow.
    struct KeyLook
    {
        bool lit = false;
        bool engaged = false;       // the header keys' state: lit and ringed
        // Drives the lit tint, the glow and the engaged ring; drawKeySheet replaces it with the
        // key's own accent.
        juce::Colour accent = colours::keyOnText;
        // Cleared for the nine-slice face and the well image, where the key sits on a slot rather
        // than on the panel.
        bool dropShadow = true;
    };

    //==============================================================================
    /** A raised key face in `body` (image pixels), drawn for pixel scale `s`. */
    void drawKeyFace (juce::Graphics& g, juce::Rectangle<float> body, float s, const KeyLook& look)
    {
        // The inner face uses corner − 1·s, so its curve stays concentric with the outline ring
        // that is one pixel wider.
        const auto corner = 4.0f * s;

        // Two layers: a wide faint one spreading 2.5·s and dropped 1.5·s, then a tighter, darker
        // one; at s = 2 the outer layer reaches 5 pixels out and 3 pixels down.
        if (look.dropShadow)
        {
            g.setColour (juce::Colours::black.withAlpha (0.16f));
            g.fillRoundedRectangle (body.expanded (2.5f * s).translated (0.0f, 1.5f * s), corner + 2.5f * s);
            g.setColour (juce::Colours::black.withAlpha (0.28f));
            g.fillRoundedRectangle (body.expanded (1.0f * s).translated (0.0f, 1.0f * s), corner + 1.0f * s);
        }

        // Filled over the whole body; the face is drawn 1·s inside it, so a one-pixel dark ring is
        // left around the key.
        g.setColour (colours::outline);
        g.fillRoundedRectangle (body, corner);

        auto face = body.reduced (1.0f * s);
        // When lit, the top colour takes 16% of the accent and is brightened by 0.08, while the
        // bottom takes only 9.6% (0.16 × 0.6), so the tint is strongest at the top.
        const auto tint = look.lit ? 0.16f : 0.0f;
        g.setGradientFill (verticalGradient (face, colours::keyTop.interpolatedWith (look.accent, tint).brighter (look.lit ? 0.08f : 0.0f),
                                             colours::keyBottom.interpolatedWith (look.accent, tint * 0.6f)));
        g.fillRoundedRectangle (face, corner - 1.0f * s);

        if (look.lit)
        {
            // Light rising from the bar under the caption.
            juce::Graphics::ScopedSaveState state (g);
            // The glow is clipped to the rounded face so it cannot spill onto the outline or the
            // shadow; the saved state restores the clip when the block ends.
            juce::Path clip;
            clip.addRoundedRectangle (face, corner - 1.0f * s);
            g.reduceClipRegion (clip);
            // Centred 4·s above the face's bottom, which is 5·s above the body's bottom, inside
            // the accent bar's band from 7·s to 4·s above it.
            addGlow (g, { face.getCentreX(), face.getBottom() - 4.0f * s },
                     face.getWidth() * 0.55f, face.getHeight() * 0.8f, look.accent.withAlpha (0.26f));
        }

        // Bevel: a lit top edge and a darker lower lip, both fading out at the sides.
        auto bevel = [&] (float y, juce::Colour colour)
        {
            // Transparent at both ends and solid from 18% to 82% of the width, so each bevel line
            // fades out towards the rounded corners.
            juce::ColourGradient line (colour.withAlpha (0.0f), face.getX(), y, colour.withAlpha (0.0f), face.getRight(), y, false);
            line.addColour (0.18, colour);
            line.addColour (0.82, colour);
            g.setGradientFill (line);
            // Inset by half a corner on each side and 1·s tall.
            g.fillRect (face.getX() + corner * 0.5f, y, face.getWidth() - corner, 1.0f * s);
        };
        bevel (face.getY(), juce::Colours::white.withAlpha (look.lit ? 0.17f : 0.11f));
        // Starts 1·s above the face's bottom so the dark lip lies inside the face, not on the
        // outline.
        bevel (face.getBottom() - 1.0f * s, juce::Colours::black.withAlpha (0.30f));

        // Only header keys are engaged: a 1·s ring in the accent at 55% alpha, inset half a pixel
        // so the stroke stays within the face.
        if (look.engaged)
        {
            g.setColour (look.accent.withAlpha (0.55f));
            g.drawRoundedRectangle (face.reduced (0.5f * s), corner - 1.5f * s, 1.0f * s);
        }
    }

    /** The lit key's bar: 3 pixels high from 7 above the body's bottom edge, a little over
        half the key wide. Compact keys borrow FULL's bar, the 78 x 3 pixels at (44, 427).
    */
    void drawAccentBar (juce::Graphics& g, juce::Rectangle<float> body, float s, juce::Colour accent)
    {
        // Works in design pixels so that floor and ceil snap the bar's ends to whole design pixels
        // before scaling back. For example, a body 100 wide centred at 60 with s = 1 gives a
        // quarter of 25, left = floor(33.5) = 33 and right = ceil(86.5) = 87, so the bar is 54
        // wide.
        const auto centre = body.getCentreX() / s;
        const auto quarter = body.getWidth() / s * 0.25f;
        const auto left = std::floor (centre - quarter - 1.5f) * s;
        const auto right = std::ceil (centre + quarter + 1.5f) * s;
        const auto top = body.getBottom() - 7.0f * s;
        const juce::Rectangle<float> bar (left, top, right - left, 3.0f * s);

        g.setColour (accent.withAlpha (0.22f));
        // A soft halo 2·s wider and 1.5·s taller on each side at 22% alpha goes under the solid
        // bar.
        g.fillRoundedRectangle (bar.expanded (2.0f * s, 1.5f * s), 2.5f * s);
        g.setColour (accent);
        g.fillRect (bar);
    }

    // Draws the caption twice: a black copy at 55% alpha shifted 1·s down as a shadow, then the
    // caption colour on top.
    void drawCaption (juce::Graphics& g, juce::Rectangle<float> body, float s, const juce::String& caption, juce::Colour colour)
    {
        const auto font = figtreeFont (12.0f * s).withExtraKerningFactor (0.09f);
        // Leaves 5·s at the bottom for the accent bar, 1·s at the top and 5·s on each side.
        auto area = body.withTrimmedBottom (5.0f * s).withTrimmedTop (1.0f * s).reduced (5.0f * s, 0.0f);

        g.setFont (font);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        // drawFittedText takes an integer rectangle. With one line and a minimum scale of 0.9, a
        // long caption is squeezed to as little as 90% width before it is shortened.
        g.drawFittedText (caption, area.translated (0.0f, 1.0f * s).toNearestInt(), juce::Justification::centred, 1, 0.9f);
        g.setColour (colour);
        g.drawFittedText (caption, area.toNearestInt(), juce::Justification::centred, 1, 0.9f);
    }

    //==============================================================================
    /** A recessed slot: the editor draws compact keys and the preset name inside it. */
    void drawWellSlot (juce::Graphics& g, juce::Rectangle<float> slot, float corner, bool glass)
    {
        // Lower lip catching the light, then the dark cut into the panel.
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        // One pixel larger and shifted one pixel down, so that only its lower edge shows below the
        // dark slot drawn next. The well works in image pixels and has no scale parameter.
        g.fillRoundedRectangle (slot.expanded (1.0f).translated (0.0f, 1.0f), corner + 1.0f);
        g.setColour (colours::outline);
        g.fillRoundedRectangle (slot, corner);

        // Leaves a one-pixel outline ring around a dark vertical gradient.
        auto inside = slot.reduced (1.0f);
        g.setGradientFill (verticalGradient (inside, juce::Colour (0xff0a1113), juce::Colour (0xff131d21)));
        g.fillRoundedRectangle (inside, corner - 1.0f);

        // The clip confines the inner shadow and the sheen to the rounded inside; it is restored
        // when the function returns.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (inside, corner - 1.0f);
        g.reduceClipRegion (clip);

        // Inner shadow from the top edge.
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.45f), inside.getY(),
                                                           juce::Colours::transparentBlack, inside.getY() + 7.0f));
        // The shadow fades from 45% black at the top edge to clear over 7 pixels.
        g.fillRect (inside);

        if (glass)
        {
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.045f), inside.getY() + 1.0f,
                                                               juce::Colours::transparentWhite, inside.getCentreY()));
            g.fillRect (inside.reduced (3.0f, 1.0f).withHeight (inside.getHeight() * 0.5f));
            g.setColour (colours::keyOnText.withAlpha (0.07f));
            g.drawHorizontalLine ((int) inside.getBottom() - 2, inside.getX() + corner, inside.getRight() - corner);
        }
    }
}

//==============================================================================
juce::Image drawKeySheet (Sheet sheet, int scale)
{
    // One image holds every table row stacked vertically: sheetWidth × scale wide and
    // sheetRowHeight × rows × scale tall.
    const auto s = (float) scale;
    auto image = makeImage (sheetWidth * scale, sheetRowHeight * (int) keyArtTable.size() * scale);
    juce::Graphics g (image);

    for (size_t row = 0; row < keyArtTable.size(); ++row)
    {
        const auto& key = keyArtTable[row];
        const auto geometry = spriteGeometry (key);
        const auto rowTop = (float) (row * sheetRowHeight) * s;

        juce::Graphics::ScopedSaveState state (g);
        // Clipping each row to its band keeps shadows, halos and glows from bleeding into the
        // neighbouring rows.
        g.reduceClipRegion (0, (int) rowTop, sheetWidth * scale, sheetRowHeight * scale);

        // The sprite body is in design pixels within its row; it is offset down by the row's top,
        // then scaled to image pixels.
        const auto body = geometry.body.toFloat().translated (0.0f, (float) (row * sheetRowHeight)) * s;
        KeyLook look;
        look.lit = rowIsLit (sheet, key);
        // Only the headers sheet rings its keys; whether a row is lit depends on both the sheet
        // and the key.
        look.engaged = sheet == Sheet::headers;
        look.accent = key.accent;

        drawKeyFace (g, body, s, look);

        if (look.lit)
            drawAccentBar (g, body, s, key.accent);

        // Lit rows use the key's on colour; unlit rows use its off colour at 90% of that colour's
        // alpha.
        drawCaption (g, body, s, key.caption, look.lit ? key.captionOn : key.captionOff.withMultipliedAlpha (0.9f));
    }

    // The seed combines the sheet and the scale, so each pair of sheet and scale below 16 gets its
    // own grain pattern.
    addGrain (image, 1.6f, 0x5eed0000u + (juce::uint32) sheet * 16u + (juce::uint32) scale);
    return image;
}

juce::Image drawKeyBackground()
{
    // A face at three times a key's size, for nine-slicing with 18-pixel corners.
    auto image = makeImage (477, 99);
    juce::Graphics g (image);
    KeyLook look;
    look.dropShadow = false;
    // At s = 3 the 475 × 97.5 body sits one pixel in from each side of the 477 × 99 image, with no
    // shadow to crop.
    drawKeyFace (g, { 1.0f, 0.5f, 475.0f, 97.5f }, 3.0f, look);
    addGrain (image, 1.6f, 0x6b657900u);
    return image;
}

juce::Image drawBlankKeyContext()
{
    // Two rows, each 44 pixels tall.
    auto image = makeImage (280, 88);
    juce::Graphics g (image);

    // Row 0: the compact key's well, cropped 167 x 44 from (0, 0); the key fills (6, 6.5, 155, 31).
    drawWellSlot (g, { 4.0f, 4.5f, 159.0f, 35.0f }, 7.0f, false);
    KeyLook look;
    look.dropShadow = false;
    // The key face is drawn at scale 1 inside the well, without a drop shadow.
    drawKeyFace (g, { 6.5f, 7.0f, 154.0f, 30.0f }, 1.0f, look);

    // Row 1: the preset selector's window, cropped 260 x 44 from (0, 44); the box fills (7, 51, 246, 31).
    drawWellSlot (g, { 5.0f, 49.0f, 250.0f, 35.0f }, 7.0f, true);

    // A fixed seed, so the grain is the same on every render.
    addGrain (image, 1.6f, 0xb1a4c000u);
    return image;
}

} // namespace tallowmere::artwork
