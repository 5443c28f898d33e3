/*
 * Checks Biquad against the framework's IIR filter and the blockwise cascade routine against
 * per-sample processing, both by exact equality. The noise helper gives repeatable uniform samples
 * in [−1, 1) from a seed.
 */
#include "engine/Biquad.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

using namespace tallowmere;

namespace
{
    std::vector<float> noise (int count, juce::int64 seed)
    {
        juce::Random random (seed);
        std::vector<float> samples ((size_t) count);

        for (auto& x : samples)
            x = random.nextFloat() * 2.0f - 1.0f;

        return samples;
    }
}

// The audio path replaced the framework's filter with these sections: the output must not move.
TEST (Biquad, EqualsTheFrameworksFilterSampleForSample)
{
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    // Three designs at different rates and filter types, each as six array coefficients.
    const std::array<float, 6> designs[] {
        Design::makeHighPass (48000.0, 38.0f, 0.5f),
        Design::makeLowPass (44100.0, 19000.0f, 2.5629156f),
        Design::makeHighShelf (96000.0, 1681.0f, 0.7f, 1.58f),
    };

    for (const auto& design : designs)
    {
        juce::dsp::IIR::Filter<float> framework;
        // The framework filter takes the same six coefficients; reset clears its state before the
        // first sample.
        framework.coefficients = new juce::dsp::IIR::Coefficients<float> (design);
        framework.reset();

        Biquad section;
        section.setCoefficients (design);

        for (auto x : noise (5000, 7))
            ASSERT_EQ (section.processSample (x), framework.processSample (x));
    }
}

TEST (Biquad, CascadesOfInterleavedChannelsEqualOneSampleAtATime)
{
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    Biquad blockwise[3][2], reference[3][2];

    for (int c = 0; c < 3; ++c)
    {
        blockwise[c][0].setCoefficients (Design::makeHighPass (48000.0, 100.0f * (float) (c + 1), 0.6f));
        blockwise[c][1].setCoefficients (Design::makeLowPass (48000.0, 5000.0f, 0.9f));
        // Copying gives the reference sections the same coefficients and state.
        reference[c][0] = blockwise[c][0];
        reference[c][1] = blockwise[c][1];
    }

    std::vector<float> channels[3] { noise (1000, 1), noise (1000, 2), noise (1000, 3) };
    auto expected = channels;

    for (int c = 0; c < 3; ++c)
        for (auto& x : expected[c])
            x = reference[c][1].processSample (reference[c][0].processSample (x));

    Biquad* const sections[3][2] { { &blockwise[0][0], &blockwise[0][1] }, { &blockwise[1][0], &blockwise[1][1] },
                                   { &blockwise[2][0], &blockwise[2][1] } };

    // In uneven pieces, so states carry across calls.
    for (int start = 0; start < 1000;)
    {
        // The piece sizes run 1, 2, 4, … 256, then 211, 121 and finally 157 to reach 1000, so
        // every state is carried over calls of many lengths.
        const auto count = juce::jmin (1000 - start, 1 + start % 301);
        float* const pieces[3] { channels[0].data() + start, channels[1].data() + start, channels[2].data() + start };
        processCascades (sections, pieces, count);
        start += count;
    }

    for (int c = 0; c < 3; ++c)
        EXPECT_EQ (channels[c], expected[c]);
}
