/*
 * Copies opaque images that are already in device pixels straight into a software renderer's image
 * when the context allows it, and fills an image with a vertical gradient. copyTargetOf accepts
 * only the framework's own software renderer with no rotation or shear, equal axis scales, a
 * whole-pixel translation, a rectangle-list clip, full opacity and an ARGB or RGB image.
 * drawOpaqueImage then copies rows within each clip rectangle, converting between ARGB and RGB
 * where needed; in every other case it draws the image through the context.
 */
#include "ui/render/OpaqueImage.h"

#include "ui/render/SoftwareRendererState.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

namespace tallowmere
{

namespace
{
    using SavedState = SoftwareRendererState::SavedState;

    // Each pointer steps by its own stride, so the two formats may differ in bytes per pixel; the
    // destination type's set converts each pixel.
    template <typename DestPixel, typename SourcePixel>
    void copyPixels (juce::uint8* dest, const juce::uint8* source, int count, int destStride, int sourceStride)
    {
        for (int i = 0; i < count; ++i, dest += destStride, source += sourceStride)
            reinterpret_cast<DestPixel*> (dest)->set (*reinterpret_cast<const SourcePixel*> (source));
    }

    // Reads the source at the destination position less offset: with an offset of (10, 20),
    // destination (10, 20) takes source (0, 0). When the formats match, the row is a single
    // memcpy.
    void copyRow (const juce::Image::BitmapData& dest, const juce::Image::BitmapData& source,
                  int x, int y, int width, juce::Point<int> offset)
    {
        auto* to = dest.getPixelPointer (x, y);
        const auto* from = source.getPixelPointer (x - offset.x, y - offset.y);

        if (dest.pixelFormat == source.pixelFormat)
            std::memcpy (to, from, (size_t) (width * dest.pixelStride));
        else if (dest.pixelFormat == juce::Image::ARGB)
            copyPixels<juce::PixelARGB, juce::PixelRGB> (to, from, width, dest.pixelStride, source.pixelStride);
        else
            copyPixels<juce::PixelRGB, juce::PixelARGB> (to, from, width, dest.pixelStride, source.pixelStride);
    }

    // Within 1.0e-4 of an integer, so a translation of 12.00005 counts as 12 and is rounded later.
    bool isWholePixel (float value)
    {
        return std::abs (value - std::round (value)) < 1.0e-4f;
    }

    struct CopyTarget
    {
        SavedState* state = nullptr;
        juce::Point<int> offset;
    };

    /** The software renderer's state when its transform is the display scale with a
        whole-pixel translation, its clip a list of rectangles and its opacity full.
    */
    CopyTarget copyTargetOf (juce::Graphics& g)
    {
        // Only the framework's own renderer: a context derived from it may want to see every call.
        auto& context = g.getInternalContext();

        if (typeid (context) != typeid (juce::LowLevelGraphicsSoftwareRenderer))
            return {};

        auto* renderer = static_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context);

        auto& state = SoftwareRendererState::of (*renderer);
        const auto transform = state.transform.getTransform();
        const auto scale = transform.mat00;
        const auto format = state.image.getFormat();

        // A null clip passes here, and drawOpaqueImage then draws nothing.
        if (state.clip != nullptr && dynamic_cast<SavedState::RectangleListRegionType*> (state.clip.get()) == nullptr)
            return {};

        // The scale's size is not checked, because the image is taken as already in device pixels.
        if (state.fillType.getOpacity() < 1.0f || transform.mat01 != 0.0f || transform.mat10 != 0.0f || scale <= 0.0f
            || std::abs (transform.mat11 - scale) > 1.0e-5f * scale
            || ! isWholePixel (transform.mat02) || ! isWholePixel (transform.mat12)
            || ! (format == juce::Image::ARGB || format == juce::Image::RGB))
            return {};

        return { &state, { juce::roundToInt (transform.mat02), juce::roundToInt (transform.mat12) } };
    }
}

bool copiesOpaqueImages (juce::Graphics& g)
{
    return copyTargetOf (g).state != nullptr;
}

void drawOpaqueImage (juce::Graphics& g, const juce::Image& deviceImage)
{
    const auto target = copyTargetOf (g);
    const auto format = deviceImage.getFormat();

    if (target.state == nullptr || ! (format == juce::Image::ARGB || format == juce::Image::RGB))
    {
        // Drawn at the inverse of the physical pixel scale, so that each image pixel lands on one
        // device pixel.
        g.drawImageTransformed (deviceImage, juce::AffineTransform::scale (1.0f / g.getInternalContext().getPhysicalPixelScaleFactor()));
        return;
    }

    auto& state = *target.state;

    if (state.clip == nullptr)
        return;

    const auto& clip = static_cast<SavedState::RectangleListRegionType&> (*state.clip).clip;
    const auto area = (deviceImage.getBounds() + target.offset).getIntersection (state.image.getBounds());
    juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData source (deviceImage, juce::Image::BitmapData::readOnly);

    for (auto r : clip)
    {
        // Where a rectangle misses the area, the intersection has no rows, so nothing is copied.
        r = r.getIntersection (area);

        for (int y = r.getY(); y < r.getBottom(); ++y)
            copyRow (dest, source, r.getX(), y, r.getWidth(), target.offset);
    }
}

void fillWithVerticalGradient (juce::Image& deviceImage, float scale, juce::Colour top, juce::Colour bottom, float height)
{
    const auto width = deviceImage.getWidth(), rows = deviceImage.getHeight();
    juce::Image column (deviceImage.getFormat(), 1, rows, true);

    {
        juce::Graphics g (column);
        // The height is in logical units: with a scale of 2 and a height of 100, the gradient
        // spans 200 rows.
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, height, false));
        g.fillAll();
    }

    // The inner scope has already ended the Graphics before the column's pixels are read.
    const juce::Image::BitmapData source (column, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dest (deviceImage, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < rows; ++y)
    {
        const auto* from = source.getPixelPointer (0, y);
        auto* to = dest.getPixelPointer (0, y);

        // Both images share a format, so each pixel of a row is one stride's bytes copied from the
        // column's pixel for that row.
        for (int x = 0; x < width; ++x, to += dest.pixelStride)
            std::memcpy (to, from, (size_t) dest.pixelStride);
    }
}

} // namespace tallowmere
