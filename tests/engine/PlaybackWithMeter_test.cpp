/*
 * Plays reference audio through the processor under a scripted transport and checks what the
 * output and the loudness meter report. Host loads real files into slots at 48 kHz and advances
 * the play head only while playing. It also checks that the rendered reference sample equals host
 * time minus the slot offset. checkMeterResets runs scripted transport and source changes and
 * compares the seconds measured on each meter side against expected values. ArdourTransport and
 * measure replay a host's pre-roll and offline export block sequences to check true peak and
 * measured duration.
 */
#include "support/AudioFiles.h"
#include "support/Loading.h"
#include "support/ProcessorAccess.h"
#include "support/ProcessorFixture.h"
#include "support/ScriptedPlayHead.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

using namespace tallowmere;
using Access = ReferenceProcessorTestAccess;

namespace
{
    constexpr double hostRate = 48000.0;
    // 480 frames is 10 ms at 48 kHz, so every run lasts a whole number of these blocks.
    constexpr int meterBlock = 480;

    /** A processor at 48 kHz driven by a scripted transport, loading files as the editor does. */
    struct Host
    {
        Host()
        {
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (hostRate, 512);
        }

        bool load (int slot, const juce::File& file)
        {
            // Loading is asynchronous. Success needs both the wait to finish and the slot to
            // report no message.
            processor.loadReference (slot, file, false);
            return test::waitUntilLoaded (processor, slot) && processor.getSlotInfo (slot).message.isEmpty();
        }

        // One block of silent mix at the play head's time; the time moves on only while playing.
        juce::AudioBuffer<float> block (int n)
        {
            juce::AudioBuffer<float> buffer (2, n);
            buffer.clear();
            processor.processBlock (buffer, midi);

            // Time advances after the block, so the next block starts where this one ended. While
            // stopped, the position holds.
            if (playHead.playing)
                playHead.timeSeconds += n / hostRate;

            return buffer;
        }

        void run (bool playing, double seconds)
        {
            playHead.playing = playing;

            // The block count is seconds × 48000 / 480, rounded: 2 s gives 200 blocks.
            for (int i = 0; i < juce::roundToInt (seconds * hostRate / meterBlock); ++i)
                block (meterBlock);
        }

        void play (double seconds)   { run (true, seconds); }
        void stand (double seconds)  { run (false, seconds); }
        void locate (double seconds) { playHead.timeSeconds = seconds; }

        ReferenceProcessor processor;
        test::ScriptedPlayHead playHead;
        juce::MidiBuffer midi;
    };

    //==============================================================================
    struct ResetCase
    {
        const char* name;
        bool resetOnSeek;
        std::function<void (Host&)> script;
        double mixSeconds, referenceSeconds;
    };

    /** Plays two seconds, runs the case's script and compares what each meter side has measured
        since its last reset. A history that was not emptied with side A would run backwards.
    */
    void checkMeterResets (const std::vector<ResetCase>& cases)
    {
        test::TempFolder folder;
        // All three files hold the same 10-second 997 Hz sine, so only the source change, not the
        // content, can affect the meter.
        const auto tone = test::sine (997.0, hostRate, 0.25f);
        const char* const names[] { "first.wav", "second.wav", "replacement.wav" };

        for (auto* name : names)
            ASSERT_TRUE (test::writeAudioFile (folder.getFile (name), hostRate, 2, (juce::int64) (10 * hostRate), tone, 16));

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);

            Host host;
            ASSERT_TRUE (host.load (0, folder.getFile ("first.wav")));
            ASSERT_TRUE (host.load (1, folder.getFile ("second.wav")));
            // resetOnSeek decides whether a jump empties the meter sides. Starting at 1 s leaves
            // room to locate elsewhere.
            host.processor.resetOnSeek = c.resetOnSeek;
            host.locate (1.0);

            host.play (2.0);
            // The meter runs elsewhere, so each phase waits until it has caught up before results
            // are read.
            ASSERT_TRUE (host.processor.meterEngine.waitUntilProcessed (test::hangGuardMs));

            c.script (host);
            ASSERT_TRUE (host.processor.meterEngine.waitUntilProcessed (test::hangGuardMs));

            // The expected seconds count what each side measured since its last reset. For
            // example, a slot switch resets only the reference, leaving the mix at 2 + 1 = 3 s and
            // the reference at 1 s.
            const auto snapshot = host.processor.meterEngine.getResults();
            EXPECT_TRUE (snapshot.ok);
            EXPECT_NEAR (snapshot.mix.seconds, c.mixSeconds, 1e-9);
            EXPECT_NEAR (snapshot.reference.seconds, c.referenceSeconds, 1e-9);

            const auto history = host.processor.meterEngine.getHistory (1 << 20);
            ASSERT_FALSE (history.empty());
            // The history must end no later than the mix's measured time and must never step
            // backwards, which it would if it were not emptied along with side A.
            EXPECT_LE (history.back().seconds, c.mixSeconds + 1e-9);

            for (size_t i = 1; i < history.size(); ++i)
                ASSERT_GE (history[i].seconds, history[i - 1].seconds) << "entry " << i;
        }
    }

    //==============================================================================
    /** One block as a host hands it over: the transport's state, the position it labels the
        block with, and where on the timeline the mix it carries lies.
    */
    struct HostBlock
    {
        // Sentinel for mixFrame meaning the block carries silence.
        static constexpr juce::int64 beforeTheStart = -1;

        bool playing;
        // label is the position the host reports for the block. mixFrame is where the carried
        // audio really lies on the timeline, and the two can differ.
        juce::int64 label;
        juce::int64 mixFrame;
        int frames = 1024;
    };

    /** Ardour 7's transport with a route latency of one block: standing, it gives the position
        it will start from; it starts with a pre-roll block labelled one block earlier, which at
        the session's start cannot go below 0, and then plays on from the start position. The
        mix that a block carries is the timeline at its true position: nothing before the
        session's start, the same frames again when a pre-roll covers the last block before a stop.
    */
    struct ArdourTransport
    {
        static constexpr int blockFrames = 1024;

        void locate (juce::int64 frame) { position = frame; }

        void stand (int count)
        {
            for (int i = 0; i < count; ++i)
                blocks.push_back ({ false, position, HostBlock::beforeTheStart });
        }

        void start()
        {
            // Example: from position 0, the pre-roll is labelled 0 but carries silence. From 96000
            // it is labelled 94976 and carries frames 94976 onward.
            const auto preRoll = position - blockFrames;
            // The pre-roll label is clamped at 0, so a start at the session's beginning labels
            // both the pre-roll and the first played block 0.
            blocks.push_back ({ true, juce::jmax (preRoll, (juce::int64) 0), preRoll < 0 ? HostBlock::beforeTheStart : preRoll });
        }

        void play (int count)
        {
            // Each played block is labelled with its true position and carries the mix from that
            // position. After a stop, position already points past the last played block.
            for (int i = 0; i < count; ++i, position += blockFrames)
                blocks.push_back ({ true, position, position });
        }

        std::vector<HostBlock> blocks;
        juce::int64 position = 0;
    };

    // A 1 kHz sine whose true peak is its sample peak, -12 dBTP: the reference, and the mix.
    float tone (int channel, juce::int64 frame)
    {
        // 1000 Hz at 48 kHz gives 48 samples per cycle, so sampled peaks land on the crests. The
        // static is built once and shared by reference and mix.
        static const auto sine = test::sine (1000.0, hostRate, juce::Decibels::decibelsToGain (-12.0f));
        return sine (channel, frame);
    }

    /** Plays the blocks through a processor whose reference is the tone and returns what the
        meter measured.
    */
    MeterSnapshot measure (const std::vector<HostBlock>& blocks, bool offline)
    {
        ReferenceProcessor processor;
        test::ScriptedPlayHead playHead;
        juce::MidiBuffer midi;
        processor.setPlayHead (&playHead);
        // setNonRealtime selects the offline render behaviour checked by the export test.
        processor.setNonRealtime (offline);
        processor.prepareToPlay (hostRate, ArdourTransport::blockFrames);
        // Four seconds of the tone as the reference in slot 0 covers every position the scripts
        // reach.
        Access::publish (processor, 0, test::makeDecodedReference (hostRate, (int) (4 * hostRate), tone));

        for (const auto& block : blocks)
        {
            playHead.playing = block.playing;
            // The label goes out as both samples and seconds.
            playHead.timeSamples = block.label;
            playHead.timeSeconds = (double) block.label / hostRate;

            juce::AudioBuffer<float> buffer (2, block.frames);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < block.frames; ++i)
                    buffer.setSample (channel, i, block.mixFrame == HostBlock::beforeTheStart ? 0.0f : tone (channel, block.mixFrame + i));

            processor.processBlock (buffer, midi);
        }

        EXPECT_TRUE (processor.meterEngine.waitUntilProcessed (test::hangGuardMs));
        return processor.meterEngine.getResults();
    }
}

//==============================================================================
TEST (PlaybackWithMeter, LoadedFilesRenderAtHostTimeMinusOffset)
{
    struct Case
    {
        const char* fileName;
        double fileRate;
        bool mapped;
        double toleranceFrames;
    };

    // The 48 kHz WAV matches the host rate and is expected to be read through a memory-mapped
    // reader. The 44.1 kHz FLAC is not, and it goes through resampling, so it gets a looser
    // tolerance of 1 frame instead of 0.1.
    const Case cases[] {
        { "ramp.wav",  48000.0, true,  0.1 },
        { "ramp.flac", 44100.0, false, 1.0 },
    };

    // Left rises with the file's own time and right holds the scale, so their ratio names the
    // reference time heard, whatever level the resampler leaves.
    constexpr double length = 6.0, offset = 1.5;
    const auto ramp = [] (double fileRate)
    {
        return [fileRate] (int channel, juce::int64 frame)
        {
            // left / right × length recovers file time. For example, at 3 s the left channel is
            // 0.4 and the right is 0.8, and 6 × 0.4 / 0.8 = 3.
            return channel == 0 ? (float) (0.8 * ((double) frame / fileRate) / length) : 0.8f;
        };
    };

    test::TempFolder folder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto file = folder.getFile (c.fileName);
        ASSERT_TRUE (test::writeAudioFile (file, c.fileRate, 2, (juce::int64) (length * c.fileRate), ramp (c.fileRate), 24));

        Host host;
        ASSERT_TRUE (host.load (0, file));
        const auto reference = Access::slotReferences (host.processor)[0].load();
        ASSERT_NE (reference, nullptr);
        EXPECT_EQ (reference->mappedReader != nullptr, c.mapped);

        // With an offset of 1.5 s and B selected, the output is the reference heard 1.5 s behind
        // host time: at host time 2.0 s the file is at 0.5 s.
        host.processor.setOffset (0, offset);
        host.processor.setParameterValue ("ab", 1.0f);
        host.playHead.playing = true;
        host.locate (2.0);

        // Runs until the crossfade to B completes (at most 100 blocks), so the output afterwards
        // contains only the reference.
        for (int i = 0; i < 100 && Access::crossfade (host.processor).getCurrentValue() < 1.0f; ++i)
            host.block (256);

        ASSERT_EQ (Access::crossfade (host.processor).getCurrentValue(), 1.0f);

        const auto check = [&] (int n)
        {
            const auto start = host.playHead.timeSeconds;
            const auto out = host.block (n);

            for (int i = 0; i < n; ++i)
            {
                // Each frame's heard time is compared in frames against host time minus offset.
                // The block sizes cover 1, odd and large sizes to test block independence.
                const auto heard = length * (double) out.getSample (0, i) / (double) out.getSample (1, i);
                const auto expected = start + i / hostRate - offset;
                ASSERT_NEAR (heard * hostRate, expected * hostRate, c.toleranceFrames) << "block of " << n << " at " << start << ", frame " << i;
            }

            // After a block, the published reference position is the end of that block minus the
            // offset.
            EXPECT_NEAR (host.processor.referencePositionSeconds.load(), start + n / hostRate - offset, 1e-9);
        };

        for (int n : { 512, 1, 333, 4096, 64 })
            check (n);

        // A jump to 5.25 s must be followed at once: 3.75 s into the file.
        host.locate (5.25);

        for (int n : { 256, 1000 })
            check (n);
    }
}

TEST (PlaybackWithMeter, JumpsResetBothSidesAndSourceChangesOnlyTheReference)
{
    // Each case lists its name, the resetOnSeek setting, the script, and the expected mix and
    // reference seconds after the first 2 s. A jump resets both sides. A slot switch or new file
    // resets only the reference. Standing adds no time in real time, but offline blocks are still
    // measured.
    checkMeterResets ({
        { "jump while playing",               true,  [] (Host& h) { h.locate (20.0); h.play (1.0); },                        1.0, 1.0 },
        { "jump while playing, no reset",     false, [] (Host& h) { h.locate (20.0); h.play (1.0); },                        3.0, 3.0 },
        { "slot switch",                      true,  [] (Host& h) { h.processor.setParameterValue ("slot", 1.0f); h.play (1.0); }, 3.0, 1.0 },
        { "new reference in the slot",        true,  [] (Host& h)
          {
              const auto file = juce::File (h.processor.getSlotInfo (0).path).getSiblingFile ("replacement.wav");
              ASSERT_TRUE (h.load (0, file));
              h.play (1.0);
          },                                                                                                                  3.0, 1.0 },
        { "slot switch while stopped",        true,  [] (Host& h)
          {
              h.stand (0.2);
              h.processor.setParameterValue ("slot", 1.0f);
              h.stand (0.2);
              h.play (1.0);
          },                                                                                                                  3.0, 1.0 },
        { "new reference while stopped",      true,  [] (Host& h)
          {
              h.stand (0.2);
              ASSERT_TRUE (h.load (0, juce::File (h.processor.getSlotInfo (0).path).getSiblingFile ("replacement.wav")));
              h.stand (0.2);
              h.play (1.0);
          },                                                                                                                  3.0, 1.0 },
        { "stopped in real time",             true,  [] (Host& h) { h.stand (1.0); },                                        2.0, 2.0 },
        { "stopped in an offline render",     true,  [] (Host& h) { h.processor.setNonRealtime (true); h.stand (1.0); },     3.0, 3.0 },
    });
}

TEST (PlaybackWithMeter, LocateWhileStoppedResetsBothSidesWhenPlaybackResumes)
{
    // A locate while stopped resets both sides when play resumes. This holds even when the play
    // head returns to where it stopped, and does not happen with resetOnSeek off or without a
    // locate.
    checkMeterResets ({
        { "locate while stopped",             true,  [] (Host& h) { h.stand (0.5); h.locate (30.0); h.stand (0.5); h.play (1.0); }, 1.0, 1.0 },
        { "located away and back",            true,  [] (Host& h)
          {
              h.stand (0.2);
              const auto resumeAt = h.playHead.timeSeconds;
              h.locate (30.0);
              h.stand (0.2);
              h.locate (resumeAt);
              h.stand (0.2);
              h.play (1.0);
          },                                                                                                                  1.0, 1.0 },
        { "no locate while stopped",          true,  [] (Host& h) { h.stand (0.5); h.play (1.0); },                          3.0, 3.0 },
        { "locate while stopped, no reset",   false, [] (Host& h) { h.stand (0.5); h.locate (30.0); h.stand (0.5); h.play (1.0); }, 3.0, 3.0 },
    });
}

TEST (PlaybackWithMeter, TruePeakAcrossAHostPreRollIsThatOfWhatPlays)
{
    struct Case
    {
        const char* name;
        std::function<void (ArdourTransport&)> script;
    };

    // Each script stands for 20 blocks, starts with a pre-roll, plays 47 blocks, and in the third
    // case stops and restarts.
    const Case cases[] {
        { "start at 0",          [] (ArdourTransport& t) { t.stand (20); t.start(); t.play (47); } },
        { "start at 2 s",        [] (ArdourTransport& t) { t.locate (96000); t.stand (20); t.start(); t.play (47); } },
        { "resume after a stop", [] (ArdourTransport& t) { t.stand (20); t.start(); t.play (47); t.stand (20); t.start(); t.play (47); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        ArdourTransport transport;
        c.script (transport);
        const auto snapshot = measure (transport.blocks, false);

        // Neither the silent pre-roll nor a repeated block may raise the true peak above the
        // tone's -12 dBTP.
        EXPECT_NEAR (snapshot.reference.truePeakDbtp, -12.0, 0.05);
        EXPECT_NEAR (snapshot.mix.truePeakDbtp, -12.0, 0.05);

        // Each stretch of the timeline that played counts once on the reference's side.
        std::set<juce::int64> playedLabels;

        // Repeated labels count once. A start at 0 has 47 distinct labels, and a resume's pre-roll
        // repeats the last played block, giving 94 in total.
        for (const auto& block : transport.blocks)
            if (block.playing)
                playedLabels.insert (block.label);

        // For example, 47 labels give 47 × 1024 / 48000 ≈ 1.003 s of reference.
        EXPECT_NEAR (snapshot.reference.seconds, (double) playedLabels.size() * ArdourTransport::blockFrames / hostRate, 1e-9);
    }
}

TEST (PlaybackWithMeter, OfflineRenderIsMeasuredWholeThroughRepeatedPositions)
{
    // An export from Ardour's export window with its play head at 272: offline while standing
    // there, then the range from 0, labelled 0 three times before the labels move on.
    std::vector<HostBlock> blocks (20, { false, 272, HostBlock::beforeTheStart });
    // Running timeline frame of the rendered mix. Labels repeat, but the audio keeps moving
    // forward.
    juce::int64 mixFrame = 0;

    const auto render = [&] (juce::int64 label, int frames)
    {
        blocks.push_back ({ true, label, mixFrame, frames });
        mixFrame += frames;
    };

    // Three blocks labelled 0 (1024, 752 and 272 frames) and one labelled 272 carry 3072 mix
    // frames in total.
    for (const auto& [label, frames] : { std::pair { 0, 1024 }, { 0, 752 }, { 0, 272 }, { 272, 1024 } })
        render (label, frames);

    // The remaining blocks from 1296 to below 48000 number 46, which brings mixFrame to 50176.
    for (juce::int64 label = 1296; label < 48000; label += 1024)
        render (label, 1024);

    const auto snapshot = measure (blocks, true);
    // Offline, the 20 standing blocks count too: (20 × 1024 + 50176) / 48000 = 1.472 s, with every
    // repeated label measured.
    EXPECT_NEAR (snapshot.mix.seconds, (20.0 * 1024 + (double) mixFrame) / hostRate, 1e-9);
    EXPECT_NEAR (snapshot.mix.truePeakDbtp, -12.0, 0.05);
}
