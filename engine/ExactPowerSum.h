#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

namespace tallowmere
{

/** The exact sum of a changing set of non-negative finite floats: the powers in the loudness
    window, where a sample may be any finite value.

    A value is added as its integer mantissa into the bucket of its binary exponent, and removed
    by taking exactly that back out. A floating-point running sum loses everything small while a
    huge value is in it (1e16 + 1 - 1e16 is 0 in double precision) and drifts as values come and
    go; this one holds the window's sum without error, so a value that has left leaves no trace.
    Only reading the total rounds.
*/
class ExactPowerSum
{
public:
    void add (float value) noexcept
    {
        const auto term = split (value);
        buckets[term.bucket] += term.units;
    }

    void remove (float value) noexcept
    {
        const auto term = split (value);
        buckets[term.bucket] -= term.units;
    }

    void clear() noexcept { buckets.fill (0); }

    double total() const noexcept
    {
        // No bucket is ever negative, so nothing cancels here: the total is the exact sum to
        // within a few roundings.
        double sum = 0.0;

        for (size_t b = 0; b < numBuckets; ++b)
            sum += (double) buckets[b] * bucketUnits[b];

        return sum;
    }

private:
    // Eight exponents share a bucket: a mantissa shifted by up to 7 bits stays below 2^31, so a
    // bucket can hold 2^32 of them, far more than three seconds at any sample rate.
    static constexpr int exponentsPerBucket = 8;
    static constexpr size_t numBuckets = 256 / exponentsPerBucket;
    static constexpr int mantissaBits = 23;
    static constexpr int exponentBias = 127;

    struct Term { size_t bucket; std::int64_t units; };

    static Term split (float value) noexcept
    {
        jassert (value >= 0.0f && value <= std::numeric_limits<float>::max());

        const auto bits = std::bit_cast<std::uint32_t> (value);
        const auto exponent = (int) (bits >> mantissaBits);
        const auto fraction = (std::int64_t) (bits & ((1u << mantissaBits) - 1));

        // value = mantissa * 2^(scale - bias - mantissaBits); subnormals share the scale of the
        // smallest normal exponent, without its leading bit.
        const auto mantissa = exponent != 0 ? fraction | ((std::int64_t) 1 << mantissaBits) : fraction;
        const auto scale = juce::jmax (exponent, 1);

        return { (size_t) (scale / exponentsPerBucket), mantissa << (scale % exponentsPerBucket) };
    }

    // What one unit of each bucket is worth: 2^(exponentsPerBucket * b - bias - mantissaBits).
    static constexpr std::array<double, numBuckets> bucketUnits = []
    {
        std::array<double, numBuckets> units {};
        double unit = 1.0;

        for (int i = 0; i < exponentBias + mantissaBits; ++i)
            unit /= 2.0;

        for (auto& u : units)
        {
            u = unit;
            unit *= (double) (1 << exponentsPerBucket);
        }

        return units;
    }();

    std::array<std::int64_t, numBuckets> buckets {};
};

} // namespace tallowmere
