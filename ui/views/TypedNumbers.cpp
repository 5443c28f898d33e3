/*
 * Reads numbers typed by the user and writes numbers in a locale-independent form. parseNumberText
 * first checks that the text starts like a number, then turns commas between digits into points,
 * reads the value with the framework and rejects non-finite results. parseFrequencyText builds on
 * it by scaling by 1000 when a k appears. formatNumber writes through std::to_chars into a fixed
 * buffer.
 */
#include "ui/views/TypedNumbers.h"

#include <cmath>
#include <iterator>

namespace tallowmere
{

bool startsWithNumber (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    if (*p == '.')
        ++p;

    // " -.5" and "+3" pass; ".", "-x" and "+-1" do not.
    return juce::CharacterFunctions::isDigit (*p);
}

juce::String withDecimalCommasAsPoints (const juce::String& text)
{
    juce::String result;
    juce::juce_wchar previous = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Only a comma with a digit on both sides counts: "62,5" becomes "62.5", while "62, 5" is
        // left alone.
        const auto decimalComma = c == ',' && juce::CharacterFunctions::isDigit (previous)
                               && juce::CharacterFunctions::isDigit (*p);
        result += decimalComma ? (juce::juce_wchar) '.' : c;
        previous = c;
    }

    return result;
}

std::optional<double> parseNumberText (const juce::String& text)
{
    if (! startsWithNumber (text))
        return std::nullopt;

    // The number at the start is read and the text after it is ignored, so "440 Hz" gives 440.
    const auto value = withDecimalCommasAsPoints (text).getDoubleValue();

    if (! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::optional<double> parseFrequencyText (const juce::String& text)
{
    const auto number = parseNumberText (text);

    if (! number || ! text.containsAnyOf ("kK"))
        return number;

    const auto hz = *number * 1000.0;
    // Scaling can overflow: 1e308 with a k would give infinity, which is rejected.
    return std::isfinite (hz) ? std::optional (hz) : std::nullopt;
}

juce::String formatNumber (double value, std::chars_format format, int precision)
{
    char text[64];
    const auto result = std::to_chars (std::begin (text), std::end (text), value, format, precision);
    // to_chars writes no terminator, so the length comes from result.ptr.
    return juce::String (text, (size_t) (result.ptr - text));
}

} // namespace tallowmere
