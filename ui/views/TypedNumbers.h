#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <optional>

namespace tallowmere
{

/** True when the text, after leading white space, starts with a number: an optional sign
    followed by a digit, or by a point and a digit.
*/
bool startsWithNumber (const juce::String& text);

/** The text with each comma between two digits turned into a decimal point, so that the
    framework, which reads numbers in the C locale, reads "62,5" as 62.5 whatever the locale.
*/
juce::String withDecimalCommasAsPoints (const juce::String& text);

/** A number typed by the user: the one the text starts with, where a comma between two digits
    is a decimal point whatever the locale, as on systems that write "62,5". Nothing when the
    text does not begin with a finite number ("nan", "inf", words).
*/
std::optional<double> parseNumberText (const juce::String& text);

/** A frequency typed by the user, in Hz: parseNumberText, times 1000 when the text holds
    a "k" or "K" anywhere, so the editor's own "2.5k" and "20k" read back as they show, and
    "1,5k" as 1500.
*/
std::optional<double> parseFrequencyText (const juce::String& text);

/** A number as printf writes it in the C locale, whatever locale the host has set: with
    `general` and 6, six significant digits without trailing zeros; with `fixed`, that many
    decimals.
*/
juce::String formatNumber (double value, std::chars_format format, int precision);

} // namespace tallowmere
