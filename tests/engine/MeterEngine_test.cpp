/*
 * Exercises the handoff between the thread that calls MeterEngine's pushBlock and the engine's
 * worker. It covers what pushBlock stores, counts or drops, and how per-block reset flags and
 * resetGeneration bumps clear each side. It also covers when readings appear and how the history
 * ring is published and thinned. Feeder mimics processBlock: it pushes 512-frame blocks with
 * continuously numbered frames and applies requested resets only to the first block of a call, and
 * settle waits for the worker before fetching results. MeterEngineTestAccess reads the engine's
 * internal atomic counters, which the tests use to confirm that rejected calls leave no trace.
 */
#include "engine/MeterEngine.h"
#include "support/AudioFiles.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tallowmere
{

// Reads the engine's internal atomic counters for the tests' checks.
struct MeterEngineTestAccess
{
    static int droppedBlocks (const MeterEngine& m)           { return m.droppedBlocks.load(); }
    static juce::int64 pushedFrames (const MeterEngine& m)    { return m.pushedFrames.load(); }
    static juce::int64 processedFrames (const MeterEngine& m) { return m.processedFrames.load(); }
};

} // namespace tallowmere

namespace
{

using namespace tallowmere;
using Access = MeterEngineTestAccess;
using test::SampleFunction;

// The value the engine reports for a reading with no signal; tests compare against it exactly.
constexpr double minusInf = MeterResults::minusInfinity;
// Non-finite samples, used to check that blocks containing them are rejected.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

const SampleFunction silence = [] (int, juce::int64) { return 0.0f; };

SampleFunction tone (double dBFS, double rate)
{
    // With a floor of -1000 dB, only levels at or below -1000 map to a gain of zero.
    return test::sine (1000.0, rate, (float) juce::Decibels::decibelsToGain (dBFS, -1000.0), 0.0);
}

/** Feeds a meter the way processBlock does: 512-frame blocks, frames numbered continuously. */
struct Feeder
{
    explicit Feeder (MeterEngine& m, double sampleRate) : meter (m), rate (sampleRate) {}

    juce::int64 framesOf (double seconds) const { return std::llround (seconds * rate); }

    void push (double seconds, const SampleFunction& mixSignal, const SampleFunction& referenceSignal,
               bool resetMix = false, bool resetReference = false)
    {
        // Frames come from the rounded total; for example, 100000.0 / 48000.0 seconds gives
        // exactly 100000 frames.
        const auto frames = framesOf (seconds);

        for (juce::int64 done = 0; done < frames;)
        {
            // Same shortening rule as before: a final partial block carries the remainder.
            const int n = (int) std::min<juce::int64> (blockSize, frames - done);

            for (int channel = 0; channel < 2; ++channel)
            {
                for (int i = 0; i < n; ++i)
                {
                    // Signals receive the channel and the absolute frame, so stereo differences
                    // and phase continuity across calls come from the signal itself.
                    mix.setSample (channel, i, mixSignal (channel, frame + i));
                    reference.setSample (channel, i, referenceSignal (channel, frame + i));
                }
            }

            // Reset flags ride only on the first block of this call, so a reset falls at the
            // call's first frame. Waiting for space is always on here.
            meter.pushBlock (mix, reference, n, resetMix && done == 0, resetReference && done == 0, true);
            done += n;
            frame += n;
        }
    }

    /** Pushes the same pre-filled block many times: cheap enough for hours of audio. */
    void pushRepeated (const juce::AudioBuffer<float>& mixBlock, const juce::AudioBuffer<float>& referenceBlock,
                       juce::int64 count, bool waitForSpace)
    {
        // The same buffers are pushed count times, with the block length taken from the mix
        // buffer.
        for (juce::int64 i = 0; i < count; ++i)
            meter.pushBlock (mixBlock, referenceBlock, mixBlock.getNumSamples(), false, false, waitForSpace);

        // Advanced in one step, so later push calls continue numbering from the right frame.
        frame += count * mixBlock.getNumSamples();
    }

    MeterSnapshot settle()
    {
        // Fails the test if the worker has not drained the queue within the hang guard, then
        // returns whatever has been published.
        EXPECT_TRUE (meter.waitUntilProcessed (test::hangGuardMs));
        return meter.getResults();
    }

    static constexpr int blockSize = 512;
    MeterEngine& meter;
    double rate;
    juce::int64 frame = 0;
    // Scratch buffers reused for every block, two channels of the full block size.
    juce::AudioBuffer<float> mix { 2, blockSize }, reference { 2, blockSize };
};

/** A block of exactly ten periods of a sine, so that repeating it stays continuous. */
juce::AudioBuffer<float> periodicBlock (float amplitude, int length = 480)
{
    // Ten periods across length frames: 480 frames at 48 kHz and 400 frames at 8 kHz both give 1
    // kHz, and the last sample leads smoothly back into the first.
    juce::AudioBuffer<float> block (2, length);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            block.setSample (channel, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * i * 10.0 / length));

    return block;
}

void expectSameResults (const MeterResults& a, const MeterResults& b)
{
    // Exact equality, because two engines fed the same audio must agree bit for bit except where
    // noted below.
    EXPECT_EQ (a.integratedLufs, b.integratedLufs);
    EXPECT_EQ (a.shortTermLufs, b.shortTermLufs);
    EXPECT_EQ (a.momentaryLufs, b.momentaryLufs);
    EXPECT_EQ (a.truePeakDbtp, b.truePeakDbtp);
    EXPECT_EQ (a.samplePeakDbfs, b.samplePeakDbfs);
    EXPECT_EQ (a.maxShortTermLufs, b.maxShortTermLufs);
    EXPECT_EQ (a.maxMomentaryLufs, b.maxMomentaryLufs);
    EXPECT_EQ (a.recentTruePeakDbtp, b.recentTruePeakDbtp);
    EXPECT_EQ (a.correlationValid, b.correlationValid);
    EXPECT_EQ (a.loudnessRangeLu, b.loudnessRangeLu);
    // The last interval's RMS and correlation have been seen to differ in the last bits
    // between two engines fed the same audio on a loaded machine.
    EXPECT_NEAR (a.rmsDbfs, b.rmsDbfs, 1.0e-9);
    EXPECT_NEAR (a.correlation, b.correlation, 1.0e-12);
    EXPECT_EQ (a.seconds, b.seconds);
}

//==============================================================================
TEST (MeterEngine, PushBeforePrepareStoresAndCountsNothing)
{
    MeterEngine meter;
    Feeder feeder (meter, 48000.0);
    // The reference carries NaN, which would get a prepared block dropped, yet before prepare
    // nothing is counted at all.
    feeder.push (1.0, tone (-20, 48000.0), [] (int, juce::int64) { return nan; });

    EXPECT_FALSE (meter.isThreadRunning());
    EXPECT_EQ (Access::pushedFrames (meter), 0);
    EXPECT_EQ (Access::droppedBlocks (meter), 0);
    // With no worker running, waiting gives up after 20 ms and returns false.
    EXPECT_FALSE (meter.waitUntilProcessed (20));

    // Once prepared, the earlier second of audio must leave no trace: no elapsed time and no peak.
    meter.prepare (48000.0);
    const auto snapshot = feeder.settle();
    EXPECT_TRUE (snapshot.ok);
    EXPECT_EQ (snapshot.mix.seconds, 0.0);
    EXPECT_EQ (snapshot.mix.samplePeakDbfs, minusInf);
}

TEST (MeterEngine, NonFiniteSampleDropsTheBlockAndItsResets)
{
    // Each case places one non-finite value on a different side, channel and position, including
    // the first and the last frame of a block.
    const struct { bool inReference; int channel; int frame; float value; } cases[] {
        { true, 1, 0, nan },
        { true, 1, 511, inf },
        { false, 0, 200, -inf },
        { false, 1, 17, nan },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "reference " << c.inReference << " channel " << c.channel << " value " << c.value);
        MeterEngine meter;
        meter.prepare (48000.0);
        Feeder feeder (meter, 48000.0);
        feeder.push (1.0, tone (-20, 48000.0), tone (-20, 48000.0));

        juce::AudioBuffer<float> good (2, 512), bad (2, 512);
        good.clear();
        bad.clear();
        bad.setSample (c.channel, c.frame, c.value);
        // Both reset flags are set on the poisoned block, so its rejection also shows that the
        // resets are discarded along with it.
        meter.pushBlock (c.inReference ? good : bad, c.inReference ? bad : good, 512, true, true, true);

        // Elapsed time afterwards is 1.0 + 0.5 s; the dropped block's 512 frames count for
        // nothing.
        feeder.push (0.5, tone (-20, 48000.0), tone (-20, 48000.0));
        auto snapshot = feeder.settle();
        // One drop is counted, and ok turns false.
        EXPECT_EQ (Access::droppedBlocks (meter), 1);
        EXPECT_FALSE (snapshot.ok);
        EXPECT_DOUBLE_EQ (snapshot.mix.seconds, 1.5);        // the lost resets never happened
        EXPECT_DOUBLE_EQ (snapshot.reference.seconds, 1.5);

        // Bumping resetGeneration clears both sides and restores ok; only the 0.5 s pushed after
        // the bump counts.
        meter.resetGeneration.fetch_add (1);
        feeder.push (0.5, tone (-20, 48000.0), tone (-20, 48000.0));
        snapshot = feeder.settle();
        EXPECT_TRUE (snapshot.ok);
        EXPECT_DOUBLE_EQ (snapshot.mix.seconds, 0.5);
    }
}

TEST (MeterEngine, ResetGenerationSkipsFramesQueuedBeforeIt)
{
    MeterEngine meter;
    meter.prepare (48000.0);
    Feeder feeder (meter, 48000.0);

    // Pushes 100000 frames so that part of them may still be queued at the bump; queued is only
    // reported, never asserted.
    feeder.push (100000.0 / 48000.0, tone (-6, 48000.0), tone (-6, 48000.0));
    const auto queued = Access::pushedFrames (meter) - Access::processedFrames (meter);
    // Frames pushed before the bump must not reach the new readings, whether or not the worker had
    // already processed them.
    meter.resetGeneration.fetch_add (1);
    feeder.push (1.0, tone (-33, 48000.0), tone (-33, 48000.0));

    SCOPED_TRACE (testing::Message() << queued << " frames were still queued at the reset");
    const auto snapshot = feeder.settle();

    for (const auto* side : { &snapshot.mix, &snapshot.reference })
    {
        // Only the -33 dB second survives; neither the -6 dB peak nor its loudness leaks in.
        EXPECT_DOUBLE_EQ (side->seconds, 1.0);
        EXPECT_NEAR (side->integratedLufs, -33.0, 0.1);
        EXPECT_NEAR (side->samplePeakDbfs, -33.0, 0.01);
        EXPECT_NEAR (side->maxMomentaryLufs, -33.0, 0.1);
    }
}

TEST (MeterEngine, ReferenceResetFallsAtItsBlockAndSparesMixAndHistory)
{
    constexpr double rate = 48000.0;
    MeterEngine meter;
    meter.prepare (rate);
    Feeder feeder (meter, rate);

    // Both blocks go in before the meter can have measured the first: the tags alone place the reset.
    feeder.push (4.0, tone (-23, rate), tone (-20, rate));
    // The reference reset flag rides on the first block of the second four seconds, at frame
    // 192000.
    feeder.push (4.0, tone (-23, rate), tone (-30, rate), false, true);
    const auto snapshot = feeder.settle();

    // The mix keeps all 8 s, while the reference restarts at 4 s and sees only the -30 dB tone.
    EXPECT_DOUBLE_EQ (snapshot.mix.seconds, 8.0);
    EXPECT_NEAR (snapshot.mix.integratedLufs, -23.0, 0.1);
    EXPECT_DOUBLE_EQ (snapshot.reference.seconds, 4.0);
    EXPECT_NEAR (snapshot.reference.integratedLufs, -30.0, 0.1);
    EXPECT_NEAR (snapshot.reference.samplePeakDbfs, -30.0, 0.01);

    // One history point every 0.1 s over 8 s gives 80 points, the first at 0.1 s.
    const auto history = meter.getHistory (1200);
    ASSERT_EQ (history.size(), 80u);
    EXPECT_DOUBLE_EQ (history.front().seconds, 0.1);

    for (const auto& entry : history)
    {
        SCOPED_TRACE (entry.seconds);
        const auto frame = std::llround (entry.seconds * rate);

        // The mix short-term reading stays at -23 from 3 s on, straight across the reference
        // reset.
        if (frame >= 3 * 48000)
        {
            EXPECT_NEAR (entry.mixShortTermLufs, -23.0, 0.1);
        }

        // The old side-B state measures up to the reset frame, the new one needs 3 s of its own.
        if (frame >= 3 * 48000 && frame <= 4 * 48000)
        {
            EXPECT_NEAR (entry.referenceShortTermLufs, -20.0, 0.1);
        }
        else if (frame > 4 * 48000 && frame < 7 * 48000)
        {
            // Points in this gap must read exactly the engine's minus-infinity value.
            EXPECT_EQ (entry.referenceShortTermLufs, minusInf);
        }
        else if (frame >= 7 * 48000)
        {
            EXPECT_NEAR (entry.referenceShortTermLufs, -30.0, 0.1);
        }
    }
}

TEST (MeterEngine, MixResetEmptiesHistoryButSparesReference)
{
    MeterEngine meter;
    meter.prepare (48000.0);
    Feeder feeder (meter, 48000.0);
    feeder.push (4.0, tone (-23, 48000.0), tone (-23, 48000.0));
    // A mix reset at 4 s restarts the mix alone; the reference keeps counting to 6 s.
    feeder.push (2.0, tone (-23, 48000.0), tone (-23, 48000.0), true, false);
    const auto snapshot = feeder.settle();

    EXPECT_DOUBLE_EQ (snapshot.mix.seconds, 2.0);
    EXPECT_DOUBLE_EQ (snapshot.reference.seconds, 6.0);

    const auto history = meter.getHistory (1200);
    // History restarts with the mix: 20 points from 0.1 to 2.0 s cover only the 2 s after the
    // reset.
    ASSERT_EQ (history.size(), 20u);
    EXPECT_DOUBLE_EQ (history.front().seconds, 0.1);
    EXPECT_DOUBLE_EQ (history.back().seconds, 2.0);
}

TEST (MeterEngine, ReadingsFillInAsAudioAccumulates)
{
    MeterEngine meter;
    meter.prepare (48000.0);
    Feeder feeder (meter, 48000.0);

    // Targets are cumulative. Momentary and integrated readings become finite between 0.35 and
    // 0.45 s, and short-term readings between 2.95 and 3.05 s.
    const struct { double untilSeconds; bool momentary; bool shortTerm; } steps[] {
        { 0.05, false, false },
        { 0.35, false, false },
        { 0.45, true, false },
        { 2.95, true, false },
        { 3.05, true, true },
    };

    double pushed = 0.0;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.untilSeconds);
        // Pushes only the difference from the previous target, keeping frame numbering continuous.
        feeder.push (step.untilSeconds - pushed, tone (-23, 48000.0), tone (-23, 48000.0));
        pushed = step.untilSeconds;
        const auto r = feeder.settle().mix;

        EXPECT_NEAR (r.seconds, step.untilSeconds, 1e-9);
        EXPECT_NEAR (r.samplePeakDbfs, -23.0, 0.01);
        EXPECT_NEAR (r.truePeakDbtp, -23.0, 0.1);
        EXPECT_EQ (std::isfinite (r.momentaryLufs), step.momentary);
        EXPECT_EQ (std::isfinite (r.integratedLufs), step.momentary);
        EXPECT_EQ (std::isfinite (r.maxMomentaryLufs), step.momentary);
        EXPECT_EQ (std::isfinite (r.shortTermLufs), step.shortTerm);
        EXPECT_EQ (std::isfinite (r.maxShortTermLufs), step.shortTerm);

        if (! step.shortTerm)
        {
            // Loudness range reads exactly 0 while no short-term value exists yet.
            EXPECT_EQ (r.loudnessRangeLu, 0.0);
        }
    }
}

TEST (MeterEngine, RmsAndCorrelationDescribeTheLastInterval)
{
    const auto sine = test::sine (1000.0, 48000.0, 0.5f);
    // RMS of a sine with amplitude 0.5, about -9.03 dBFS.
    const auto sineRms = 20.0 * std::log10 (0.5 / std::sqrt (2.0));

    // Quadrature delays the right channel by 12 frames, a quarter of the 48-frame period of 1 kHz
    // at 48 kHz, which gives zero correlation. With one channel silent, the mean power over both
    // channels halves (-3.01 dB) and correlation is flagged invalid with a value of 0.
    const struct { const char* name; SampleFunction signal; double rms; bool valid; double correlation; } cases[] {
        { "identical", sine, sineRms, true, 1.0 },
        { "inverted", [=] (int ch, juce::int64 f) { return ch == 0 ? sine (ch, f) : -sine (ch, f); }, sineRms, true, -1.0 },
        { "quadrature", [=] (int ch, juce::int64 f) { return sine (ch, f + ch * 12); }, sineRms, true, 0.0 },
        { "right silent", [=] (int ch, juce::int64 f) { return ch == 0 ? sine (ch, f) : 0.0f; }, sineRms - 3.0103, false, 0.0 },
        { "silence", silence, minusInf, false, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MeterEngine meter;
        meter.prepare (48000.0);
        Feeder feeder (meter, 48000.0);

        // Signal on the reference only, silence on the mix: the sides must not mix up.
        feeder.push (0.5, silence, c.signal);
        const auto snapshot = feeder.settle();
        const auto& r = snapshot.reference;

        // Silence must read exactly minus infinity, not a very low finite value.
        if (std::isfinite (c.rms))
            EXPECT_NEAR (r.rmsDbfs, c.rms, 1e-3);
        else
            EXPECT_EQ (r.rmsDbfs, minusInf);

        EXPECT_EQ (r.correlationValid, c.valid);
        EXPECT_NEAR (r.correlation, c.correlation, 1e-6);
        EXPECT_DOUBLE_EQ (r.seconds, 0.5);

        EXPECT_EQ (snapshot.mix.rmsDbfs, minusInf);
        EXPECT_FALSE (snapshot.mix.correlationValid);
        EXPECT_EQ (snapshot.mix.samplePeakDbfs, minusInf);
        EXPECT_EQ (snapshot.mix.truePeakDbtp, minusInf);
        EXPECT_EQ (snapshot.mix.recentTruePeakDbtp, minusInf);
        EXPECT_EQ (snapshot.mix.momentaryLufs, minusInf);

        // A publish with no new audio keeps the interval readings.
        const auto again = feeder.settle().reference;
        EXPECT_EQ (again.rmsDbfs, r.rmsDbfs);
        EXPECT_EQ (again.correlation, r.correlation);
        EXPECT_EQ (again.recentTruePeakDbtp, r.recentTruePeakDbtp);
    }
}

TEST (MeterEngine, RecentTruePeakCoversOnlyTheLastInterval)
{
    MeterEngine meter;
    meter.prepare (48000.0);
    Feeder feeder (meter, 48000.0);
    // One second at -6 dB, then one second at -26 dB.
    feeder.push (1.0, tone (-6, 48000.0), tone (-6, 48000.0));
    feeder.push (1.0, tone (-26, 48000.0), tone (-26, 48000.0));
    const auto r = feeder.settle().mix;

    // The overall true peak still holds the -6 dB second, while the recent one covers only the
    // last publish interval, inside the -26 dB second.
    EXPECT_NEAR (r.truePeakDbtp, -6.0, 0.2);
    EXPECT_NEAR (r.recentTruePeakDbtp, -26.0, 0.2);
}

TEST (MeterEngine, PublishFallsEveryTwentiethOfASecond)
{
    // Publish intervals are rate / 20 frames: 2400 at 48 kHz and 2205 at 44.1 kHz.
    const struct { double rate; int interval; } cases[] { { 48000.0, 2400 }, { 44100.0, 2205 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        MeterEngine meter;
        meter.prepare (c.rate);
        Feeder feeder (meter, c.rate);
        feeder.push (1.0, tone (-23, c.rate), silence);
        feeder.settle();

        // Every second publish adds a history point.
        const auto history = meter.getHistory (1200);
        ASSERT_EQ (history.size(), 10u);

        for (size_t k = 0; k < history.size(); ++k)
            EXPECT_EQ (history[k].seconds, (double) (2 * c.interval * (int) (k + 1)) / c.rate);
    }
}

TEST (MeterEngine, TwoPreparesInARowActAsOne)
{
    MeterEngine once, twice;
    once.prepare (48000.0);
    twice.prepare (44100.0);
    // Disturbs the counters after a prepare at another rate; the following prepare must discard
    // all of it.
    twice.resetGeneration.fetch_add (3);
    twice.publishRequests.fetch_add (5);
    twice.prepare (48000.0);

    Feeder feedOnce (once, 48000.0), feedTwice (twice, 48000.0);

    // Both engines get identical audio; -23 on the mix and -30 on the reference keep the two sides
    // distinguishable.
    for (auto* feeder : { &feedOnce, &feedTwice })
        feeder->push (3.5, tone (-23, 48000.0), tone (-30, 48000.0));

    const auto a = feedOnce.settle(), b = feedTwice.settle();
    expectSameResults (a.mix, b.mix);
    expectSameResults (a.reference, b.reference);
    EXPECT_EQ (a.ok, b.ok);

    const auto historyA = once.getHistory (1200), historyB = twice.getHistory (1200);
    ASSERT_EQ (historyA.size(), historyB.size());

    for (size_t i = 0; i < historyA.size(); ++i)
        EXPECT_EQ (historyA[i].seconds, historyB[i].seconds);
}

TEST (MeterEngine, OfflineWaitsForRoomWhileRealTimeDrops)
{
    const auto block = periodicBlock (0.25f);
    constexpr juce::int64 blocks = 2000;    // 20 s, far more than the FIFO holds

    for (const bool waitForSpace : { true, false })
    {
        SCOPED_TRACE (waitForSpace ? "offline" : "real time");
        MeterEngine meter;
        meter.prepare (48000.0);
        Feeder feeder (meter, 48000.0);
        // Pushed without pauses, so in real-time mode the pushing thread outruns the worker and
        // blocks are dropped.
        feeder.pushRepeated (block, block, blocks, waitForSpace);
        auto snapshot = feeder.settle();

        if (waitForSpace)
        {
            EXPECT_EQ (Access::droppedBlocks (meter), 0);
            EXPECT_TRUE (snapshot.ok);
            EXPECT_DOUBLE_EQ (snapshot.mix.seconds, 20.0);
            continue;
        }

        // The number of drops depends on timing, so only their presence and the lost time are
        // checked.
        EXPECT_GT (Access::droppedBlocks (meter), 0);
        EXPECT_FALSE (snapshot.ok);
        EXPECT_LT (snapshot.mix.seconds, 20.0);

        // After a generation bump ok returns, and only the 10 blocks pushed afterwards count: 4800
        // frames, or 0.1 s.
        meter.resetGeneration.fetch_add (1);
        feeder.pushRepeated (block, block, 10, false);
        snapshot = feeder.settle();
        EXPECT_TRUE (snapshot.ok);
        EXPECT_DOUBLE_EQ (snapshot.mix.seconds, 0.1);
    }
}

TEST (MeterEngine, BlocksThatCannotBeStoredNeverHang)
{
    MeterEngine meter;
    meter.prepare (48000.0);

    juce::AudioBuffer<float> stereo (2, 512), mono (1, 512), huge (2, MeterEngine::fifoFrames);
    stereo.clear();
    mono.clear();
    huge.clear();

    // Broken calls store and count nothing.
    meter.pushBlock (mono, stereo, 512, false, false, true);
    meter.pushBlock (stereo, stereo, 513, false, false, true);
    EXPECT_EQ (Access::pushedFrames (meter), 0);
    EXPECT_EQ (Access::droppedBlocks (meter), 0);

    // The FIFO holds one frame less than its size: offline, such a block is dropped rather than waited for.
    meter.pushBlock (huge, huge, MeterEngine::fifoFrames, false, false, true);
    // The oversized block is counted as a drop, and the snapshot reports not ok.
    EXPECT_EQ (Access::droppedBlocks (meter), 1);
    EXPECT_FALSE (Feeder (meter, 48000.0).settle().ok);
}

TEST (MeterEngine, HistoryDecimatesOldestFirst)
{
    MeterEngine meter;
    meter.prepare (48000.0);
    Feeder feeder (meter, 48000.0);
    // 12010 blocks of 480 frames make 120.1 s, with one point every 0.1 s.
    feeder.pushRepeated (periodicBlock (0.1f), periodicBlock (0.1f), 12010, true);   // 1201 history points
    feeder.settle();

    const struct { int maxPoints; size_t size; double first; double spacing; } cases[] {
        { 1200, 601, 0.1, 0.2 },
        { 1201, 1201, 0.1, 0.1 },
        { 5000, 1201, 0.1, 0.1 },
        { 0, 1, 0.1, 0.0 },
        { -3, 1, 0.1, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.maxPoints);
        const auto points = meter.getHistory (c.maxPoints);
        ASSERT_EQ (points.size(), c.size);

        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_NEAR (points[i].seconds, c.first + c.spacing * (double) i, 1e-9);
    }

    // After clearHistory, getHistory returns no points.
    meter.clearHistory();
    EXPECT_TRUE (meter.getHistory (1200).empty());
}

TEST (MeterEngine, HistoryKeepsTheLastHourAfterWrapping)
{
    // The ring counts publishes, not frames, so a low rate covers the hour at a fraction of the cost.
    constexpr double rate = 8000.0;
    MeterEngine meter;
    meter.prepare (rate);
    Feeder feeder (meter, rate);

    // 400 frames hold ten 1 kHz periods at 8 kHz; the reference gets silence.
    const auto block = periodicBlock (0.1f, 400);
    juce::AudioBuffer<float> quiet (2, 400);
    quiet.clear();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // 73000 blocks of 400 frames at 8 kHz make 3650 s, and waiting for space keeps every block.
    feeder.pushRepeated (block, quiet, 73000, true);    // 3650 s
    const auto snapshot = feeder.settle();
    // Records the elapsed wall time as a test property; nothing is asserted on it.
    RecordProperty ("meterMilliseconds", (int) (juce::Time::getMillisecondCounterHiRes() - start));

    EXPECT_DOUBLE_EQ (snapshot.mix.seconds, 3650.0);

    // 36500 points were made; the oldest 500 are gone.
    const auto points = meter.getHistory (1200);
    // Thinning 36000 points to 1200 keeps every thirtieth point, 3 s apart, starting from the
    // oldest at 50.1 s; the newest point at 3650 s is not among them.
    ASSERT_EQ (points.size(), 1200u);
    EXPECT_NEAR (points.front().seconds, 50.1, 1e-9);
    EXPECT_NEAR (points.back().seconds, 3647.1, 1e-9);

    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_NEAR (points[i].seconds - points[i - 1].seconds, 3.0, 1e-9);

    // Asking for the full ring returns it unthinned, ending at the final publish.
    const auto all = meter.getHistory (36000);
    ASSERT_EQ (all.size(), 36000u);
    EXPECT_NEAR (all.back().seconds, 3650.0, 1e-9);
    EXPECT_NEAR (all.back().mixShortTermLufs, -20.0, 1.0);
    // The silent reference leaves its history readings at minus infinity.
    EXPECT_EQ (all.back().referenceShortTermLufs, minusInf);
}

} // namespace
