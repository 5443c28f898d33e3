/*
 * Reads typed frequencies, accepting only text whose first non-space characters are an optional
 * sign, an optional point and then a digit, and writes doubles through std::to_chars in a chosen
 * notation and precision.
 */
#include "ui/TypedNumbers.h"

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

    return juce::CharacterFunctions::isDigit (*p);
}

std::optional<double> parseFrequencyText (const juce::String& text)
{
    if (! startsWithNumber (text))
        return std::nullopt;

    auto value = text.getDoubleValue();

    // A k anywhere in the text scales the number, so "1.5k" gives 1500.
    if (text.containsAnyOf ("kK"))
        value *= 1000.0;

    if (! std::isfinite (value))
        return std::nullopt;

    return value;
}

juce::String formatNumber (double value, std::chars_format format, int precision)
{
    char text[64];
    const auto result = std::to_chars (std::begin (text), std::end (text), value, format, precision);
    return juce::String (text, (size_t) (result.ptr - text));
}

} // namespace tallowmere
