/*
 * Checks sample-rate conversion, both through ReferenceProcessor loads at a host rate that differs
 * from the file's and by calling Resampler directly. Spectrum windows 32768 frames of one channel
 * with a four-term Blackman-Harris window, runs a magnitude FFT, and measures a tone's level and
 * frequency from its main lobe and the loudest bin left outside given tones. loadAt sets the host
 * rate, loads into slot 0, waits, and returns the published reference. The tests cover level,
 * frequency and images when upsampling, aliasing when downsampling, alignment of frame zero,
 * independence from block sizes, and one very steep ratio converted in a single call.
 */
#include "engine/ReferenceProcessor.h"
#include "engine/Resampler.h"
#include "support/AudioFiles.h"
#include "support/Loading.h"
#include "support/ProcessorAccess.h"
#include "support/TempFolder.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace tallowmere;

namespace
{
    // Order 15 gives 32768 points; at 48 kHz the bins are about 1.46 Hz apart.
    constexpr int fftOrder = 15;
    constexpr int fftSize = 1 << fftOrder;

    /** Magnitudes of a Blackman-Harris windowed FFT of one channel from `start`. */
    struct Spectrum
    {
        Spectrum (const float* samples, double rate) : sampleRate (rate)
        {
            // JUCE's frequency-only transform works in place on a buffer twice the FFT size; the
            // upper half starts at zero.
            std::vector<float> data (2 * fftSize, 0.0f);

            for (int n = 0; n < fftSize; ++n)
            {
                const auto x = juce::MathConstants<double>::twoPi * n / fftSize;
                const auto w = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
                // The plain window sum scales one bin to a tone's peak; the sum of squares scales
                // summed power.
                windowSum += w;
                windowSquareSum += w * w;
                data[(size_t) n] = (float) (w * samples[n]);
            }

            juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (data.data());
            // Keeps bins 0 to N/2, 16385 magnitudes from DC up to Nyquist.
            magnitudes.assign (data.begin(), data.begin() + fftSize / 2 + 1);
        }

        // For example, 1000 Hz at 48000 Hz falls at 1000 * 32768 / 48000 ≈ 682.7.
        double binOf (double hz) const { return hz * fftSize / sampleRate; }

        /** Amplitude of a tone from the power in its main lobe, so that it does not depend on
            where the tone falls between bins. */
        double toneAmplitude (double hz) const
        {
            double power = 0.0;
            forLobe (hz, [&] (int, double m) { power += m * m; });
            // A positive-frequency lobe holds about A² N Σw² / 4 of power, so this solves for the
            // amplitude A.
            return std::sqrt (4.0 * power / (fftSize * windowSquareSum));
        }

        double toneFrequency (double hz) const
        {
            double power = 0.0, weighted = 0.0;
            forLobe (hz, [&] (int k, double m) { power += m * m; weighted += k * m * m; });
            // The power-weighted mean bin, converted to Hz as bin * rate / N, lands between bins.
            return weighted / power * sampleRate / fftSize;
        }

        /** Loudest bin, as a sine level in dBFS, away from the given tones. */
        double worstOtherDb (std::initializer_list<double> tones) const
        {
            double worst = 0.0;

            for (int k = 0; k < (int) magnitudes.size(); ++k)
            {
                auto nearTone = false;
                for (auto hz : tones)
                    nearTone = nearTone || std::abs (k - binOf (hz)) <= 12.0;

                if (! nearTone)
                    worst = std::max (worst, 2.0 * magnitudes[(size_t) k] / windowSum);
            }

            // The -300 dB floor is returned when every remaining bin is zero.
            return juce::Decibels::gainToDecibels (worst, -300.0);
        }

        template <typename Fn>
        void forLobe (double hz, Fn&& fn) const
        {
            // Visits the 13 bins centred on the tone's nearest bin, so the tone must lie at least
            // 6 bins from DC and from Nyquist.
            const auto centre = (int) std::lround (binOf (hz));

            for (int k = centre - 6; k <= centre + 6; ++k)
                fn (k, (double) magnitudes[(size_t) k]);
        }

        double sampleRate;
        double windowSum = 0.0, windowSquareSum = 0.0;
        std::vector<float> magnitudes;
    };

    ReferencePtr loadAt (ReferenceProcessor& p, const juce::File& file, double hostRate)
    {
        // Stored before the load, so the file is converted to this rate.
        p.hostSampleRate.store (hostRate);
        p.loadReference (0, file, false);
        // EXPECT rather than ASSERT, so the helper still returns the slot's pointer, possibly
        // null, for the caller to check.
        EXPECT_TRUE (test::waitForLoads (p));
        EXPECT_EQ (p.getSlotInfo (0).message, juce::String());
        return ReferenceProcessorTestAccess::slotReferences (p)[0].load();
    }

    // db (0.5) is about -6.02 dB, the level of each test tone.
    double db (double gain) { return 20.0 * std::log10 (gain); }
}

//==============================================================================
TEST (Resampler, UpsampledTonesKeepLevelAndFrequencyWithoutImages)
{
    test::TempFolder folder;
    const auto file = folder.getFile ("tones.wav");
    const auto tone1 = test::sine (1000.0, 44100.0, 0.5f);
    const auto tone2 = test::sine (15000.0, 44100.0, 0.5f);
    ASSERT_TRUE (test::writeAudioFile (file, 44100.0, 2, 3 * 44100,
                                       [&] (int c, juce::int64 n) { return tone1 (c, n) + tone2 (c, n); }));

    ReferenceProcessor processor;
    const auto reference = loadAt (processor, file, 48000.0);
    ASSERT_NE (reference, nullptr);
    // With different rates the reference has no mapped reader; its audio comes from the decoded
    // buffer read below.
    ASSERT_EQ (reference->mappedReader, nullptr);
    // 3 s at 48 kHz is exactly 144000 frames.
    ASSERT_EQ (reference->lengthSamples, 3 * 48000);

    for (int channel = 0; channel < 2; ++channel)
    {
        // Analysis starts one second in and spans 32768 frames, which end well inside the 144000.
        const Spectrum spectrum (reference->decoded.getReadPointer (channel, 48000), 48000.0);

        for (auto hz : { 1000.0, 15000.0 })
        {
            EXPECT_NEAR (db (spectrum.toneAmplitude (hz)), db (0.5), 0.1) << hz << " Hz";
            EXPECT_NEAR (spectrum.toneFrequency (hz), hz, 0.05) << hz << " Hz";
        }

        // Anything else, such as images of the 15 kHz tone, must sit more than 90 dB below full
        // scale.
        EXPECT_LT (spectrum.worstOtherDb ({ 1000.0, 15000.0 }), -90.0);
    }

    // The tail is flushed out of the filter: the last frames carry the signal.
    const auto lastFrames = reference->decoded.getMagnitude (0, reference->decoded.getNumSamples() - 32, 32);
    // Without flushing, these last frames would hold little or none of the tone.
    EXPECT_GT (lastFrames, 0.3f);
}

TEST (Resampler, DownsampledFileLeavesNoAlias)
{
    test::TempFolder folder;
    const auto file = folder.getFile ("ultrasonic.wav");
    const auto audible = test::sine (1000.0, 96000.0, 0.5f);
    // 30 kHz lies above 22050 Hz, half of 44100; left unfiltered it would fold to 44100 - 30000 =
    // 14100 Hz.
    const auto ultrasonic = test::sine (30000.0, 96000.0, 0.5f);
    ASSERT_TRUE (test::writeAudioFile (file, 96000.0, 2, 2 * 96000,
                                       [&] (int c, juce::int64 n) { return audible (c, n) + ultrasonic (c, n); }));

    ReferenceProcessor processor;
    const auto reference = loadAt (processor, file, 44100.0);
    ASSERT_NE (reference, nullptr);
    ASSERT_EQ (reference->lengthSamples, 2 * 44100);

    // Frames 30000 to 62768 lie inside the 88200 frames of output.
    const Spectrum spectrum (reference->decoded.getReadPointer (0, 30000), 44100.0);
    EXPECT_NEAR (db (spectrum.toneAmplitude (1000.0)), db (0.5), 0.1);
    EXPECT_LT (spectrum.worstOtherDb ({ 1000.0 }), -90.0);
}

TEST (Resampler, FileTimeZeroStaysAtFrameZero)
{
    test::TempFolder folder;
    const auto file = folder.getFile ("clicks.wav");
    ASSERT_TRUE (test::writeAudioFile (file, 44100.0, 1, 2 * 44100,
                                       [] (int, juce::int64 n) { return n == 0 || n == 44100 ? 0.9f : 0.0f; }));

    ReferenceProcessor processor;
    const auto reference = loadAt (processor, file, 48000.0);
    ASSERT_NE (reference, nullptr);

    const auto loudestFrame = [&] (int from, int to)
    {
        const auto* samples = reference->decoded.getReadPointer (0);
        int best = from;
        for (int i = from; i < to; ++i)
            if (std::abs (samples[i]) > std::abs (samples[best]))
                best = i;
        return best;
    };

    EXPECT_LE (loudestFrame (0, 24000), 1);
    // The one-second click must land at 48000 ± 1, so conversion adds no delay.
    EXPECT_NEAR (loudestFrame (24000, 72000), 48000, 1);
}

TEST (Resampler, OutputDoesNotDependOnBlockSizes)
{
    // A fixed seed gives the same noise on every run.
    juce::Random random (7);
    constexpr int frames = 20000;
    juce::AudioBuffer<float> input (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            input.setSample (c, i, random.nextFloat() - 0.5f);

    const auto convert = [&] (std::initializer_list<int> blockSizes)
    {
        Resampler resampler (44100.0, 48000.0, 2);
        // Twice the input length leaves room for the ratio of about 1.088.
        juce::AudioBuffer<float> output (2, frames * 2);
        output.clear();
        int taken = 0, written = 0;
        auto sizes = std::vector<int> (blockSizes);

        for (size_t b = 0; taken < frames; ++b)
        {
            // Sizes repeat in turn; the last block is cut to what remains.
            const auto n = std::min (sizes[b % sizes.size()], frames - taken);
            const float* in[] { input.getReadPointer (0, taken), input.getReadPointer (1, taken) };
            float* out[] { output.getWritePointer (0, written), output.getWritePointer (1, written) };
            written += resampler.process (in, n, out, output.getNumSamples() - written);
            taken += n;
        }

        float* out[] { output.getWritePointer (0, written), output.getWritePointer (1, written) };
        // flush writes the frames still held inside the filter after the last input block.
        written += resampler.flush (out, output.getNumSamples() - written);
        output.setSize (2, written, true);
        return output;
    };

    const auto whole = convert ({ frames });
    const auto pieces = convert ({ 1, 4096, 37, 9000 });

    // 20000 * 48000 / 44100 ≈ 21768.7 frames.
    EXPECT_NEAR (whole.getNumSamples(), frames * 48000.0 / 44100.0, 1.0);
    ASSERT_EQ (pieces.getNumSamples(), whole.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < whole.getNumSamples(); ++i)
            ASSERT_NEAR (pieces.getSample (c, i), whole.getSample (c, i), 1.0e-6f) << c << ", " << i;
}

TEST (Resampler, SteepUpsamplingIntoOneLargeBufferKeepsLengthAndLevel)
{
    // A damaged header can claim a rate of a few hertz; the loader then asks for the whole
    // file's output in one call.
    constexpr int frames = 100;
    constexpr double sourceRate = 2.0, targetRate = 44100.0;
    // 100 * 44100 / 2 = 2205000 frames from 100 input frames.
    const auto expected = (int) (frames * targetRate / sourceRate);

    juce::AudioBuffer<float> input (2, frames);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (input.getWritePointer (c), 0.5f, frames);

    Resampler resampler (sourceRate, targetRate, 2);
    juce::AudioBuffer<float> output (2, expected + 1000);
    const float* in[] { input.getReadPointer (0), input.getReadPointer (1) };
    float* out[] { output.getWritePointer (0), output.getWritePointer (1) };

    // One call is given the whole output capacity, as the loader does.
    auto written = resampler.process (in, frames, out, output.getNumSamples());
    ASSERT_GE (written, 0);
    float* rest[] { output.getWritePointer (0, written), output.getWritePointer (1, written) };
    const auto flushed = resampler.flush (rest, output.getNumSamples() - written);
    ASSERT_GE (flushed, 0);
    written += flushed;

    EXPECT_NEAR (written, expected, 2);
    // Frames in the middle of a constant 0.5 input must come out at 0.5, within 0.001.
    EXPECT_NEAR (output.getSample (0, expected / 2), 0.5f, 1.0e-3f);
    EXPECT_NEAR (output.getSample (1, expected / 2), 0.5f, 1.0e-3f);
}
