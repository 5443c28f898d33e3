/*
 * Records what a component paints while still rendering it normally, so tests can look drawn text
 * and rectangles up by content. drawGlyph and both fillRect overloads note each call before
 * passing it on. record maps glyphs back to characters through per-typeface tables built on first
 * use, and joins them into runs. The query methods only read texts and fills, which keep growing
 * for the recorder's life.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <map>
#include <vector>

namespace tallowmere::test
{

/** A software renderer that also keeps a list of what was drawn: each run of text with its
    colour, font height and position, and each rectangle fill with its fill type.

    Text is rebuilt from the glyphs the framework draws: glyphs on one baseline, in one colour
    and size, that follow each other closely make one text; a gap of about one space width
    becomes a space.
*/
class PaintRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct Text
    {
        juce::String text;
        juce::Colour colour;
        float height = 0.0f;
        float left = 0.0f, right = 0.0f, baseline = 0.0f;
        std::vector<int> glyphs;            // as drawn, spaces between them not included
        juce::Typeface::Ptr typeface;       // of the first glyph
    };

    struct Fill
    {
        juce::Rectangle<float> area;
        juce::FillType fill;
    };

    explicit PaintRecorder (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

    std::vector<Text> texts;
    std::vector<Fill> fills;

    //==============================================================================
    const Text* findText (const juce::String& text) const
    {
        // Returns the first run equal to text. The pointer points into texts and becomes invalid
        // when a later draw grows the vector.
        for (auto& t : texts)
            if (t.text == text)
                return &t;

        return nullptr;
    }

    int countTexts (const juce::String& text) const
    {
        int count = 0;

        for (auto& t : texts)
            count += t.text == text ? 1 : 0;

        return count;
    }

    std::vector<Fill> fillsIn (juce::Colour colour) const
    {
        std::vector<Fill> result;

        // Only solid colours match; gradient and image fills are left out.
        for (auto& f : fills)
            if (f.fill.isColour() && f.fill.colour == colour)
                result.push_back (f);

        return result;
    }

    juce::StringArray allTexts() const
    {
        juce::StringArray result;

        for (auto& t : texts)
            result.add (t.text);

        return result;
    }

    //==============================================================================
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        record (glyphNumber, t);
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        // Takes the fill type from the current saved state at the time of the call, so each record
        // carries the colour the rectangle was drawn in.
        fills.push_back ({ r.toFloat(), stack->fillType });
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
    }

    void fillRect (const juce::Rectangle<float>& r) override
    {
        fills.push_back ({ r, stack->fillType });
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }

private:
    juce::juce_wchar characterFor (const juce::Font& font, int glyphNumber)
    {
        // Tables are cached by typeface pointer, so each typeface is probed only the first time
        // one of its glyphs is drawn.
        auto& table = glyphTables[font.getTypefacePtr().get()];

        if (table.empty())
        {
            juce::String characters;

            // Probes '!' to '~' and the ellipsis. A character that shapes to exactly one glyph
            // gives one entry, and emplace keeps the first character when two share a glyph. The
            // space is absent because record rebuilds spaces from gaps.
            for (juce::juce_wchar c = 33; c < 127; ++c)
                characters += juce::String::charToString (c);

            characters += juce::String::charToString ((juce::juce_wchar) 0x2026);

            for (auto c : characters)
            {
                juce::Array<int> glyphs;
                juce::Array<float> offsets;
                font.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

                if (glyphs.size() == 1)
                    table.emplace (glyphs[0], c);
            }
        }

        if (const auto found = table.find (glyphNumber); found != table.end())
            return found->second;

        // The framework's FreeType faces number a glyph by its character.
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        // A glyph missing from the table counts as its own character code only if shaping that
        // code gives back the same single glyph; anything else is recorded as '?'.
        font.getGlyphPositions (juce::String::charToString ((juce::juce_wchar) glyphNumber), glyphs, offsets);
        return glyphs.size() == 1 && glyphs[0] == glyphNumber ? (juce::juce_wchar) glyphNumber : (juce::juce_wchar) '?';
    }

    void record (int glyphNumber, const juce::AffineTransform& t)
    {
        const auto& font = stack->font;
        const auto colour = stack->fillType.colour;
        const auto x = t.getTranslationX();
        const auto y = t.getTranslationY();
        const auto c = characterFor (font, glyphNumber);
        const auto advance = font.getStringWidthFloat (juce::String::charToString (c));
        const auto space = juce::jmax (1.0f, font.getStringWidthFloat (" "));

        if (! texts.empty())
        {
            auto& last = texts.back();
            const auto gap = x - last.right;

            // Joins a glyph only when colour, height and baseline agree (the last two within
            // 0.01), and the gap lies between half a space of overlap and three spaces. The space
            // width, at least 1, sets both limits.
            if (last.colour == colour && std::abs (last.height - font.getHeight()) < 0.01f
                && std::abs (last.baseline - y) < 0.01f && gap > -0.5f * space && gap < 3.0f * space)
            {
                // With a space width of 4, a gap of 7 rounds to two spaces and a gap of 1 to none.
                for (int i = 0; i < juce::roundToInt (gap / space); ++i)
                    last.text += " ";

                last.text += juce::String::charToString (c);
                last.right = x + advance;
                last.glyphs.push_back (glyphNumber);
                return;
            }
        }

        // Otherwise a new run starts, for example on another baseline or after a gap of three
        // spaces or more.
        texts.push_back ({ juce::String::charToString (c), colour, font.getHeight(), x, x + advance, y,
                           { glyphNumber }, font.getTypefacePtr() });
    }

    std::map<const juce::Typeface*, std::map<int, juce::juce_wchar>> glyphTables;
};

} // namespace tallowmere::test
