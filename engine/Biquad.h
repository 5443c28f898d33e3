#pragma once

#include <array>
#include <cstddef>

namespace tallowmere
{

/** One second-order IIR section in transposed direct form II.

    The coefficients are normalised exactly as the framework's IIR filter normalises a design
    (b0 b1 b2 a0 a1 a2, each multiplied by 1 / a0), and a sample is computed with the same
    operations in the same order, so the output equals that filter's sample for sample. It has
    no order check or coefficient indirection per sample, and the block loops below keep the
    states in registers; that is the audio thread's hottest code.
*/
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    /** A design as b0, b1, b2, a0, a1, a2; keeps the states. */
    void setCoefficients (const std::array<float, 6>& design) noexcept
    {
        const auto a0Inv = design[3] != 0.0f ? 1.0f / design[3] : 0.0f;
        b0 = design[0] * a0Inv;
        b1 = design[1] * a0Inv;
        b2 = design[2] * a0Inv;
        a1 = design[4] * a0Inv;
        a2 = design[5] * a0Inv;
    }

    void reset() noexcept { s1 = s2 = 0.0f; }

    float processSample (float x) noexcept
    {
        const auto y = (b0 * x) + s1;
        s1 = (b1 * x) - (a1 * y) + s2;
        s2 = (b2 * x) - (a2 * y);
        return y;
    }
};

/** Runs `count` samples of each channel in place through that channel's cascade of sections.
    The channels are independent, and interleaving them sample by sample lets their chains of
    dependent operations overlap; every coefficient and state is a local for the whole loop.
*/
template <std::size_t numChannels, std::size_t numSections>
inline void processCascades (Biquad* const (&sections)[numChannels][numSections],
                             float* const (&channels)[numChannels], int count) noexcept
{
    float b0[numChannels][numSections], b1[numChannels][numSections], b2[numChannels][numSections];
    float a1[numChannels][numSections], a2[numChannels][numSections];
    float s1[numChannels][numSections], s2[numChannels][numSections];

    for (std::size_t c = 0; c < numChannels; ++c)
    {
        for (std::size_t k = 0; k < numSections; ++k)
        {
            const auto& section = *sections[c][k];
            b0[c][k] = section.b0; b1[c][k] = section.b1; b2[c][k] = section.b2;
            a1[c][k] = section.a1; a2[c][k] = section.a2;
            s1[c][k] = section.s1; s2[c][k] = section.s2;
        }
    }

    for (int i = 0; i < count; ++i)
    {
        for (std::size_t c = 0; c < numChannels; ++c)
        {
            auto x = channels[c][i];

            for (std::size_t k = 0; k < numSections; ++k)
            {
                const auto y = (b0[c][k] * x) + s1[c][k];
                s1[c][k] = (b1[c][k] * x) - (a1[c][k] * y) + s2[c][k];
                s2[c][k] = (b2[c][k] * x) - (a2[c][k] * y);
                x = y;
            }

            channels[c][i] = x;
        }
    }

    for (std::size_t c = 0; c < numChannels; ++c)
    {
        for (std::size_t k = 0; k < numSections; ++k)
        {
            sections[c][k]->s1 = s1[c][k];
            sections[c][k]->s2 = s2[c][k];
        }
    }
}

} // namespace tallowmere
