/*
 * Checks MeterEngine's loudness and true-peak readings against the EBU test signals, each case run
 * at 48 kHz and at 44.1 kHz. Each parameterised case builds a per-frame signal function: a stepped
 * 1 kHz sine for loudness, or a short-period tone with faded ends for true peak. SignalFeeder
 * calls that function frame by frame, copies each sample into both channels of one block, and
 * pushes the same block as mix and reference. Reading waits for the meter's worker to catch up
 * before fetching a snapshot, and every expectation is checked on both sides. Tracked cases also
 * read the meter at fixed steps while the signal is still being fed.
 */
#include "engine/MeterEngine.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

// EBU Tech 3341 and 3342 test signals, synthesized and fed through pushBlock in 512-frame
// blocks exactly as the audio thread feeds the meter, on both sides at once.

namespace
{

using namespace tallowmere;

// Every block has this size except the last one before a target frame, which is cut short.
constexpr int blockSize = 512;
// Loudness readings must land within 0.1 of the expected value; loudness range gets a wider window
// of 1.0.
constexpr double loudnessTolerance = 0.1;
constexpr double rangeTolerance = 1.0;

/** Pushes a signal given per frame to both sides, and reads the meter when asked. */
class SignalFeeder
{
public:
    // prepare runs in the constructor so the meter has a rate before the first pushBlock. The
    // signal is called with absolute frame numbers counted from 0.
    SignalFeeder (double sampleRate, std::function<float (juce::int64)> signalToUse)
        : rate (sampleRate), signal (std::move (signalToUse))
    {
        meter.prepare (rate);
    }

    void pushUntil (juce::int64 endFrame)
    {
        // Feeds from the current frame up to, but not including, endFrame. Calling again with an
        // endFrame already reached pushes nothing, so repeated calls resume where the last one
        // stopped.
        while (frame < endFrame)
        {
            // The last block is shortened to reach endFrame exactly: with 100 frames left, n =
            // 100. The buffer stays 512 frames long and only its first n frames are read.
            const int n = (int) std::min<juce::int64> (blockSize, endFrame - frame);

            for (int i = 0; i < n; ++i)
            {
                const auto sample = signal (frame + i);
                block.setSample (0, i, sample);
                block.setSample (1, i, sample);
            }

            // The same buffer goes in as mix and reference, and neither side is reset. The last
            // argument asks pushBlock to wait for FIFO room rather than drop a block.
            meter.pushBlock (block, block, n, false, false, true);
            frame += n;
        }
    }

    MeterSnapshot read()
    {
        // Waiting lets the worker drain everything pushed so far. A timeout is recorded as a
        // failure, but the current results are still returned.
        EXPECT_TRUE (meter.waitUntilProcessed (tallowmere::test::hangGuardMs));
        return meter.getResults();
    }

    // Rounds to the nearest frame; for example, 20.1 s at 44100 Hz gives 886410 frames.
    juce::int64 frameAt (double seconds) const { return std::llround (seconds * rate); }

    const double rate;

private:
    std::function<float (juce::int64)> signal;
    MeterEngine meter;
    juce::AudioBuffer<float> block { 2, blockSize };
    // Absolute index of the next frame to push; it is also the phase origin for the signal.
    juce::int64 frame = 0;
};

template <typename Case>
std::string caseName (const testing::TestParamInfo<std::tuple<Case, double>>& info)
{
    // Produces names such as Tech3341_1_48000, so the two rates of one case can be told apart.
    return std::string (std::get<0> (info.param).name) + "_" + std::to_string ((int) std::get<1> (info.param));
}

//==============================================================================
struct Segment
{
    double seconds;
    double dBFS;     // peak level of a 1 kHz sine, both channels
};

// Which reading, if any, a case samples repeatedly while feeding.
enum class Tracked { none, momentary, shortTerm };

struct LoudnessCase
{
    const char* name;
    std::vector<Segment> segments;
    // Expected final readings; an empty optional skips that check.
    std::optional<double> momentary, shortTerm, integrated, range;

    // Checked at every step of feeding from trackFrom seconds on.
    Tracked tracked = Tracked::none;
    double trackFrom = 0.0;
    // trackStep is the spacing in seconds between checks, and trackValue is the reading expected
    // at each of them.
    double trackStep = 0.0;
    double trackValue = 0.0;
};

// Concatenates the pattern the given number of times; repeat (5, {1.34 s, 1.66 s}) gives ten
// segments lasting 15 s in total.
std::vector<Segment> repeat (int times, std::vector<Segment> pattern)
{
    std::vector<Segment> segments;

    for (int i = 0; i < times; ++i)
        segments.insert (segments.end(), pattern.begin(), pattern.end());

    return segments;
}

// After the segments come, in order, momentary, short-term, integrated and range, then the four
// tracking fields. Tech3341_12 alternates 0.18 s at -20 and 0.22 s at -30 for 10 s, and checks
// momentary loudness every 0.05 s from 1 s on.
const LoudnessCase loudnessCases[] {
    { "Tech3341_1", { { 20, -23 } }, -23.0, -23.0, -23.0, {} },
    { "Tech3341_2", { { 20, -33 } }, -33.0, -33.0, -33.0, {} },
    { "Tech3341_3", { { 10, -36 }, { 60, -23 }, { 10, -36 } }, {}, {}, -23.0, {} },
    { "Tech3341_4", { { 10, -72 }, { 10, -36 }, { 60, -23 }, { 10, -36 }, { 10, -72 } }, {}, {}, -23.0, {} },
    { "Tech3341_5", { { 20, -26 }, { 20.1, -20 }, { 20, -26 } }, {}, {}, -23.0, {} },
    { "Tech3341_9", repeat (5, { { 1.34, -20 }, { 1.66, -30 } }), {}, {}, {}, {}, Tracked::shortTerm, 3.0, 0.1, -23.0 },
    { "Tech3341_12", repeat (25, { { 0.18, -20 }, { 0.22, -30 } }), {}, {}, {}, {}, Tracked::momentary, 1.0, 0.05, -23.0 },
    { "Tech3342_1", { { 20, -20 }, { 20, -30 } }, {}, {}, {}, 10.0 },
    { "Tech3342_2", { { 20, -20 }, { 20, -15 } }, {}, {}, {}, 5.0 },
    { "Tech3342_3", { { 20, -40 }, { 20, -20 } }, {}, {}, {}, 20.0 },
    { "Tech3342_4", { { 20, -50 }, { 20, -35 }, { 20, -20 }, { 20, -35 }, { 20, -50 } }, {}, {}, {}, 15.0 },
};

/** A phase-continuous 1 kHz sine whose level changes at the segment boundaries. */
std::function<float (juce::int64)> segmentedSine (const std::vector<Segment>& segments, double rate)
{
    // End frames are cumulative and each is rounded once, so rounding does not build up across
    // segments. The amplitude comes from dBFS; for example, -23 dBFS gives about 0.0708.
    std::vector<std::pair<juce::int64, float>> ends;     // end frame, amplitude
    double elapsed = 0.0;

    for (const auto& segment : segments)
    {
        elapsed += segment.seconds;
        ends.emplace_back (std::llround (elapsed * rate), (float) std::pow (10.0, segment.dBFS / 20.0));
    }

    return [ends, rate] (juce::int64 frame)
    {
        float amplitude = 0.0f;

        // Linear search for the first segment that has not yet ended. Frames past the last end
        // find none and stay silent at amplitude 0.
        for (const auto& [end, level] : ends)
        {
            if (frame < end)
            {
                amplitude = level;
                break;
            }
        }

        // Phase comes from the absolute frame rather than from the segment, so level changes never
        // break the waveform.
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) frame / rate);
    };
}

// Sum of the segment lengths, used both as the feeding target and as the expected elapsed seconds.
double totalSeconds (const std::vector<Segment>& segments)
{
    double total = 0.0;

    for (const auto& segment : segments)
        total += segment.seconds;

    return total;
}

void expectOnBothSides (const MeterSnapshot& snapshot, double MeterResults::* field, std::optional<double> expected,
                        double tolerance, const char* what)
{
    // Cases leave readings they do not check empty, and nothing is tested for those.
    if (! expected)
        return;

    EXPECT_NEAR (snapshot.mix.*field, *expected, tolerance) << what << " (mix)";
    EXPECT_NEAR (snapshot.reference.*field, *expected, tolerance) << what << " (reference)";
}

class MeterLoudness : public testing::TestWithParam<std::tuple<LoudnessCase, double>> {};

TEST_P (MeterLoudness, MatchesPublishedReadings)
{
    const auto& [c, rate] = GetParam();
    SignalFeeder feeder (rate, segmentedSine (c.segments, rate));
    const auto length = totalSeconds (c.segments);

    if (c.tracked != Tracked::none)
    {
        // A member pointer picks the tracked reading, so one loop serves both kinds of case.
        const auto field = c.tracked == Tracked::momentary ? &MeterResults::momentaryLufs : &MeterResults::shortTermLufs;

        // The 1e-9 slack keeps the last step when step * trackStep overshoots length through
        // rounding, as 200 * 0.05 can against 10 s.
        for (int step = 1; step * c.trackStep <= length + 1e-9; ++step)
        {
            const auto seconds = step * c.trackStep;
            feeder.pushUntil (feeder.frameAt (seconds));

            // Steps before trackFrom still feed audio but are not checked.
            if (seconds >= c.trackFrom - 1e-9)
                expectOnBothSides (feeder.read(), field, c.trackValue, loudnessTolerance,
                                   (juce::String ("at ") + juce::String (seconds, 2) + " s").toRawUTF8());
        }
    }

    // In tracked cases feeding has already reached length, so this pushes nothing; otherwise it
    // feeds the whole signal.
    feeder.pushUntil (feeder.frameAt (length));
    const auto snapshot = feeder.read();

    // Elapsed time must match the signal length to within one frame.
    EXPECT_NEAR (snapshot.mix.seconds, length, 1.0 / rate);
    expectOnBothSides (snapshot, &MeterResults::momentaryLufs, c.momentary, loudnessTolerance, "momentary");
    expectOnBothSides (snapshot, &MeterResults::shortTermLufs, c.shortTerm, loudnessTolerance, "short-term");
    expectOnBothSides (snapshot, &MeterResults::integratedLufs, c.integrated, loudnessTolerance, "integrated");
    expectOnBothSides (snapshot, &MeterResults::loudnessRangeLu, c.range, rangeTolerance, "loudness range");
}

INSTANTIATE_TEST_SUITE_P (Ebu, MeterLoudness,
                          testing::Combine (testing::ValuesIn (loudnessCases), testing::Values (48000.0, 44100.0)),
                          caseName<LoudnessCase>);

//==============================================================================
struct TruePeakCase
{
    const char* name;
    int periodInSamples;     // fs/4, fs/6, fs/8
    // Added to the sine's phase at frame 0, which moves where the samples fall relative to the
    // waveform's peaks.
    double phaseDegrees;
    double amplitude;
    double expectedDbtp;
};

// The last case scales the tone to 1.41, above full scale, and expects +3 dBTP.
const TruePeakCase truePeakCases[] {
    { "Tech3341_15", 4, 0.0, 0.5, -6.0 },
    { "Tech3341_16", 4, 45.0, 0.5, -6.0 },
    { "Tech3341_17", 6, 60.0, 0.5, -6.0 },
    { "Tech3341_18", 8, 67.5, 0.5, -6.0 },
    { "Tech3341_19", 4, 45.0, 1.41, 3.0 },
};

/** One second of the tone with 20 ms raised-cosine fades: an abrupt start makes the
    oversampling filter ring above the tone's true peak.
*/
std::function<float (juce::int64)> fadedTone (const TruePeakCase& c, double rate)
{
    // One second of frames, rounded. The fade is 960 frames at 48 kHz and 882 frames at 44.1 kHz.
    const auto length = std::llround (rate);
    const auto fade = std::llround (0.02 * rate);

    return [=] (juce::int64 frame)
    {
        // Distance to the nearer end, so both fades share one formula. The feeder stops at length,
        // which keeps edge non-negative.
        const auto edge = std::min (frame, length - 1 - frame);
        // Raised cosine rising from 0 at the first and last frame to 1 at fade frames in; for
        // example, edge = fade / 2 gives a gain of 0.5.
        const auto gain = edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) edge / (double) fade);
        // Phase makes one full turn every periodInSamples frames, whatever the sample rate.
        const auto phase = juce::MathConstants<double>::twoPi * (double) frame / c.periodInSamples
                         + juce::degreesToRadians (c.phaseDegrees);
        return (float) (gain * c.amplitude * std::sin (phase));
    };
}

class MeterTruePeak : public testing::TestWithParam<std::tuple<TruePeakCase, double>> {};

TEST_P (MeterTruePeak, IsWithinTolerance)
{
    const auto& [c, rate] = GetParam();
    SignalFeeder feeder (rate, fadedTone (c, rate));
    // Feeds exactly the tone's length, including the closing fade.
    feeder.pushUntil (feeder.frameAt (1.0));
    const auto snapshot = feeder.read();

    for (const auto* side : { &snapshot.mix, &snapshot.reference })
    {
        // The window is asymmetric: a reading may fall up to 0.4 below the expected value but only
        // 0.2 above it.
        EXPECT_GE (side->truePeakDbtp, c.expectedDbtp - 0.4);
        EXPECT_LE (side->truePeakDbtp, c.expectedDbtp + 0.2);
        // True peak may never read below the sample peak.
        EXPECT_GE (side->truePeakDbtp, side->samplePeakDbfs);
    }
}

INSTANTIATE_TEST_SUITE_P (Ebu, MeterTruePeak,
                          testing::Combine (testing::ValuesIn (truePeakCases), testing::Values (48000.0, 44100.0)),
                          caseName<TruePeakCase>);

} // namespace
