/*
 * Exercises the background reference loader through a processor whose host rate is set before each
 * load. WAV and AIFF files at the host rate with one or two channels are memory-mapped, and their
 * frames are read wherever the audio starts in the file. Other files are decoded into a stereo
 * buffer at the host rate, within a twelve-minute limit and the memory available. Failed loads
 * report a status but keep the slot's path, length and waveform. LoaderHold fixes the load order
 * by occupying the loader thread until it is released. AIFF files are written byte by byte here so
 * that sample width, compression and data offset can be chosen freely.
 */
#include "engine/ReferenceProcessor.h"
#include "support/AudioFiles.h"
#include "support/Loading.h"
#include "support/ProcessorAccess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace tallowmere;

namespace
{
    using Access = ReferenceProcessorTestAccess;

    // Status texts are compared exactly, so any change to the wording must be made here too.
    const juce::String unsupportedText { "Unsupported audio. Choose another file." };
    const juce::String missingText { "Missing file. Click Relink." };
    const juce::String headroomText { "Could not analyse reference headroom." };

    // The slot's published reference, read atomically. It is null while nothing is published.
    ReferencePtr published (ReferenceProcessor& p, int slot) { return Access::slotReferences (p)[(size_t) slot].load(); }

    /** Distinct tone per channel, so that the channels a load keeps can be told apart. */
    float channelTone (int channel, juce::int64 frame)
    {
        // Channel 0 advances 0.01 rad per frame and channel 1 advances 0.02. For example, frame
        // 100 gives 0.25·sin 1 ≈ 0.210 and 0.25·sin 2 ≈ 0.227.
        return 0.25f * (float) std::sin (0.01 * (channel + 1) * (double) frame);
    }

    /** Two minutes of 8 kHz silence: small on disk, slow enough to decode for a 48 kHz host. */
    juce::File writeLongFile (const test::TempFolder& folder)
    {
        // 120 × 8000 = 960,000 frames of mono 16-bit FLAC.
        const auto file = folder.getFile ("long.flac");
        test::writeAudioFile (file, 8000.0, 1, 120 * 8000, [] (int, juce::int64) { return 0.0f; }, 16);
        return file;
    }

    /** Keeps the loader thread in a job of its own until released, so that the jobs queued
        meanwhile wait behind it however fast or slow the machine is.
    */
    struct LoaderHold
    {
        explicit LoaderHold (ReferenceProcessor& p)
        {
            // The job captures its own share of the event, so the event lives until the job
            // returns even if the hold goes first.
            Access::loaderPool (p).addJob ([event = released] { event->wait(); });
        }

        ~LoaderHold() { release(); }
        void release() { released->signal(); }

        // Manual reset, so once signalled the event stays signalled and calling release twice does
        // no harm.
        std::shared_ptr<juce::WaitableEvent> released = std::make_shared<juce::WaitableEvent> (true);
    };

    /** Two frames of 48 kHz AIFF silence with any channel count and sample width. */
    bool writeAiff (const juce::File& file, int channels, int bitsPerSample)
    {
        constexpr int frames = 2;
        const auto dataBytes = frames * channels * bitsPerSample / 8;
        juce::MemoryOutputStream out;
        out.write ("FORM", 4);
        // FORM size is 4 for the type, 26 for COMM with its header, 16 for the SSND header, offset
        // and block size, plus the data. For example, 2 channels of 26384-bit samples give 13192
        // data bytes.
        out.writeIntBigEndian (4 + 26 + 16 + dataBytes);
        out.write ("AIFFCOMM", 8);
        out.writeIntBigEndian (18);
        out.writeShortBigEndian ((short) channels);
        out.writeIntBigEndian (frames);
        out.writeShortBigEndian ((short) bitsPerSample);
        // The COMM rate is AIFF's ten-byte extended-precision field, written as fixed bytes.
        const unsigned char rate48k[] { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
        out.write (rate48k, sizeof (rate48k));
        out.write ("SSND", 4);
        out.writeIntBigEndian (8 + dataBytes);
        // Offset and block size are both zero, so the audio follows the SSND header directly.
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
        out.writeRepeatedByte (0, (size_t) dataBytes);
        return file.replaceWithData (out.getData(), out.getDataSize());
    }

    /** channelTone in an AIFF (or an AIFF-C with the given compression type: "sowt" for
        little-endian integers, "fl32" for floats) whose audio the sound-data offset moves by
        shift bytes.
    */
    bool writeToneAiff (const juce::File& file, int bits, const char* compression, int frames, int shift)
    {
        const auto bytesPerSample = bits / 8;
        juce::MemoryOutputStream audio;

        for (int i = 0; i < frames; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto value = channelTone (ch, i);
                juce::uint32 word = 0;

                if (compression != nullptr && std::strcmp (compression, "fl32") == 0)
                    std::memcpy (&word, &value, 4);
                else
                    word = (juce::uint32) (juce::int32) std::lround (value * (bits == 32 ? 2147483647.0 : (double) ((1 << (bits - 1)) - 1)));

                const auto little = compression != nullptr && std::strcmp (compression, "sowt") == 0;

                // Written big-endian unless the type is sowt, float words included. At 24 bits
                // only the word's low three bytes are written.
                for (int b = 0; b < bytesPerSample; ++b)
                    audio.writeByte ((char) (word >> (8 * (little ? b : bytesPerSample - 1 - b))));
            }
        }

        juce::MemoryOutputStream comm;
        comm.writeShortBigEndian (2);
        comm.writeIntBigEndian (frames);
        comm.writeShortBigEndian ((short) bits);
        const unsigned char rate48k[] { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
        comm.write (rate48k, sizeof (rate48k));

        if (compression != nullptr)
        {
            comm.write (compression, 4);
            comm.writeShort (0);        // an empty name, padded to an even length
        }

        juce::MemoryOutputStream out;
        // For example, 16-bit stereo over 4800 frames is 19200 audio bytes. With shift 1,
        // ssndBytes is 19209, which is odd, so a pad byte follows and the FORM size counts it.
        const auto ssndBytes = 8 + shift + (int) audio.getDataSize();
        out.write ("FORM", 4);
        out.writeIntBigEndian (4 + 8 + (int) comm.getDataSize() + 8 + ssndBytes + (ssndBytes & 1));
        out.write (compression != nullptr ? "AIFC" : "AIFF", 4);
        out.write ("COMM", 4);
        out.writeIntBigEndian ((int) comm.getDataSize());
        out << comm.getMemoryBlock();
        out.write ("SSND", 4);
        out.writeIntBigEndian (ssndBytes);
        // The offset field tells readers to skip shift bytes, and exactly that many zero bytes
        // precede the samples.
        out.writeIntBigEndian (shift);
        out.writeIntBigEndian (0);
        out.writeRepeatedByte (0, (size_t) shift);
        out << audio.getMemoryBlock();

        if ((ssndBytes & 1) != 0)
            out.writeByte (0);

        return file.replaceWithData (out.getData(), out.getDataSize());
    }

    struct LoaderFixture : public ::testing::Test
    {
        ReferencePtr loadAt (const juce::File& file, double hostRate, int slot = 0)
        {
            // The host rate is stored before the load is queued, since it decides whether the file
            // is mapped and at what rate it is decoded.
            processor.hostSampleRate.store (hostRate);
            processor.loadReference (slot, file, false);
            EXPECT_TRUE (test::waitUntilLoaded (processor, slot));
            return published (processor, slot);
        }

        test::TempFolder folder;
        ReferenceProcessor processor;
    };
}

//==============================================================================
TEST_F (LoaderFixture, MapsFilesAtTheHostRateAndDecodesTheRest)
{
    struct Case
    {
        const char* name;
        double fileRate;
        int fileChannels;
        double hostRate;
        bool mapped;
        int numChannels;
    };

    // Only WAV or AIFF at the host rate with one or two channels is mapped. A mono file decoded
    // for another rate and a six-channel file both come out with two channels.
    const Case cases[] {
        { "stereo48.wav",  48000.0, 2, 48000.0, true,  2 },
        { "stereo48.aiff", 48000.0, 2, 48000.0, true,  2 },
        { "mono48.wav",    48000.0, 1, 48000.0, true,  1 },
        { "stereo48b.wav", 48000.0, 2, 44100.0, false, 2 },
        { "mono48b.wav",   48000.0, 1, 44100.0, false, 2 },
        { "six48.wav",     48000.0, 6, 48000.0, false, 2 },
        { "stereo48.flac", 48000.0, 2, 48000.0, false, 2 },
        { "mono44.flac",   44100.0, 1, 48000.0, false, 2 },
        { "stereo48.ogg",  48000.0, 2, 48000.0, false, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getFile (c.name);
        // fileRate frames, so each file lasts exactly one second.
        ASSERT_TRUE (test::writeAudioFile (file, c.fileRate, c.fileChannels, (juce::int64) c.fileRate, channelTone, 16));

        const auto reference = loadAt (file, c.hostRate);
        ASSERT_NE (reference, nullptr) << processor.getSlotInfo (0).message;

        const auto info = processor.getSlotInfo (0);
        EXPECT_TRUE (info.message.isEmpty());
        EXPECT_DOUBLE_EQ (info.lengthSeconds, 1.0);
        EXPECT_DOUBLE_EQ (reference->lengthSeconds, 1.0);
        EXPECT_EQ (info.waveform.size(), 512u);
        EXPECT_EQ (reference->mappedReader != nullptr, c.mapped);
        EXPECT_EQ (reference->numChannels, c.numChannels);
        EXPECT_DOUBLE_EQ (reference->regionEnd.load(), 1.0);

        // A mapped file keeps its own rate, while a decoded one is stored at the host rate. For
        // example, the 48 kHz file for a 44.1 kHz host holds 44100 samples.
        const auto storedRate = c.mapped ? c.fileRate : c.hostRate;
        EXPECT_DOUBLE_EQ (reference->sampleRate, storedRate);
        EXPECT_EQ (reference->lengthSamples, (juce::int64) std::ceil (storedRate));

        if (c.mapped)
        {
            EXPECT_EQ (reference->decoded.getNumSamples(), 0);
            EXPECT_EQ ((int) reference->mappedReader->numChannels, c.fileChannels);
            continue;
        }

        ASSERT_EQ (reference->decoded.getNumChannels(), 2);
        ASSERT_EQ (reference->decoded.getNumSamples(), (int) reference->lengthSamples);

        const auto& decoded = reference->decoded;
        const auto original = test::readAudioFile (file);

        // A mono file's single channel is copied into both decoded channels.
        if (c.fileChannels == 1)
        {
            for (int i = 0; i < decoded.getNumSamples(); ++i)
                ASSERT_EQ (decoded.getSample (0, i), decoded.getSample (1, i)) << i;
        }

        // Lossless files decoded at their own rate are copied sample for sample.
        if (c.fileRate == c.hostRate && ! file.hasFileExtension ("ogg"))
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < decoded.getNumSamples(); ++i)
                    ASSERT_EQ (decoded.getSample (ch, i), original.getSample (ch, i)) << ch << ", " << i;
        }
    }
}

TEST_F (LoaderFixture, AudioAtAnyByteOfTheFileStaysMappedAndPlaysTheSameSamples)
{
    // Each case twice, its audio at a byte that suits its samples and at one that does not;
    // both must be mapped and give the same frames. An AIFF's audio is moved by its
    // sound-data offset, a WAV's by a two-byte chunk before it.
    struct Case { const char* name; int bits; const char* compression; int alignedShift, unalignedShift; };

    // A plain AIFF's audio starts at byte 54 plus the shift (12 for FORM, 26 for COMM, 16 for the
    // SSND header). So shift 2 puts 32-bit samples on byte 56, a multiple of four. An AIFF-C's
    // longer COMM starts them at byte 60 plus the shift.
    const Case cases[] {
        { "int16.aiff",  16, nullptr, 2, 1 },
        { "int24.aiff",  24, nullptr, 2, 1 },
        { "int32.aiff",  32, nullptr, 2, 0 },      // the usual layout puts 32-bit samples two bytes off
        { "sowt16.aiff", 16, "sowt",  0, 1 },
        { "sowt32.aiff", 32, "sowt",  0, 2 },
        { "fl32.aiff",   32, "fl32",  0, 2 },
        { "float32.wav", 32, nullptr, 0, 1 },
        { "int16.wav",   16, nullptr, 0, 1 },      // a two-byte chunk keeps 16-bit samples aligned
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Frames read from the aligned file go in index 0 and those from the shifted file in index
        // 1, compared at the end.
        std::vector<std::vector<float>> frames[2];

        for (const auto shifted : { false, true })
        {
            const auto file = folder.getFile (juce::String (shifted ? "off-" : "") + c.name);

            if (file.hasFileExtension ("wav"))
            {
                ASSERT_TRUE (test::writeAudioFile (file, 48000.0, 2, 4800, channelTone, c.bits));

                if (shifted)
                {
                    ASSERT_TRUE (test::padWavBeforeData (file));
                }
            }
            else
            {
                ASSERT_TRUE (writeToneAiff (file, c.bits, c.compression, 4800, shifted ? c.unalignedShift : c.alignedShift));
            }

            const auto reference = loadAt (file, 48000.0);
            ASSERT_NE (reference, nullptr) << processor.getSlotInfo (0).message;
            ASSERT_NE (reference->mappedReader, nullptr);
            ASSERT_EQ (reference->lengthSamples, 4800);
            // Only the shifted 24-bit files and the shifted 16-bit WAV still read in place. Every
            // other shifted file is read by copying frames out.
            EXPECT_EQ (reference->mappedFrames->readsInPlace(), ! shifted || c.bits == 24 || (c.bits == 16 && file.hasFileExtension ("wav")));

            const auto original = test::readAudioFile (file);
            ASSERT_EQ (original.getNumSamples(), 4800);

            for (juce::int64 i = 0; i < 4800; ++i)
            {
                float frame[2] {};
                reference->mappedFrames->readFrame (i, frame);
                frames[shifted ? 1 : 0].push_back ({ frame[0], frame[1] });

                // Against the framework's stream reading, whose integer conversion differs in the last bits.
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_NEAR (frame[ch], original.getSample (ch, (int) i), 1.0e-6f) << ch << ", " << i;
            }

            // Filled with ones first, so a zero proves that reading one frame past the end wrote
            // silence.
            float past[2] { 1.0f, 1.0f };
            reference->mappedFrames->readFrame (4800, past);
            EXPECT_EQ (past[0], 0.0f);
        }

        EXPECT_TRUE (frames[0] == frames[1]) << "the same samples wherever the audio sits";
    }
}

TEST_F (LoaderFixture, DecodingIsLimitedToTwelveMinutesAtTheHostRate)
{
    struct Case { juce::int64 frames; bool loads; };

    // 720 × 8000 frames is exactly twelve minutes at 8 kHz and loads; one frame more is refused.
    // The FLAC is decoded even though the host rate matches.
    for (const auto c : { Case { 720 * 8000, true }, Case { 720 * 8000 + 1, false } })
    {
        SCOPED_TRACE (c.frames);
        const auto file = folder.getFile ("twelve.flac");
        ASSERT_TRUE (test::writeAudioFile (file, 8000.0, 1, c.frames, [] (int, juce::int64) { return 0.0f; }, 16));

        const auto reference = loadAt (file, 8000.0);
        const auto info = processor.getSlotInfo (0);

        EXPECT_EQ (reference != nullptr, c.loads);
        EXPECT_EQ (info.message, c.loads ? juce::String()
                                         : "Compressed references are limited to 12 minutes. Use an 8 kHz WAV for longer files.");

        if (reference != nullptr)
        {
            EXPECT_EQ (reference->lengthSamples, 720 * 8000);
        }
    }
}

TEST_F (LoaderFixture, TheTwelveMinuteLimitNamesTheWavThatWouldLoad)
{
    // Any file at another rate is decoded, a WAV included: what plays unlimited is a WAV at the host's rate.
    const auto file = folder.getFile ("thirteen.wav");
    // 780 × 8000 frames is thirteen minutes. Each host rate below differs from the file's 8 kHz,
    // so the WAV is decoded, and the advice names a WAV at the host's rate, with "an" before 88.2.
    ASSERT_TRUE (test::writeAudioFile (file, 8000.0, 1, 780 * 8000, [] (int, juce::int64) { return 0.0f; }, 16));

    const std::pair<double, const char*> cases[] {
        { 44100.0, "Use a 44.1 kHz WAV for longer files." },
        { 96000.0, "Use a 96 kHz WAV for longer files." },
        { 88200.0, "Use an 88.2 kHz WAV for longer files." },
    };

    for (const auto& [hostRate, advice] : cases)
    {
        SCOPED_TRACE (hostRate);
        EXPECT_EQ (loadAt (file, hostRate), nullptr);
        EXPECT_EQ (processor.getSlotInfo (0).message, "Compressed references are limited to 12 minutes. " + juce::String (advice));
    }
}

// The address-space limit is set in a child process of this test binary, so that nothing
// else in the suite runs under it.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define TALLOWMERE_SANITIZED 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define TALLOWMERE_SANITIZED 1
 #endif
#endif

// Without the flag, the test starts this executable again, filtered to this suite with the flag
// set. Only that child lowers its address-space limit, so the limit never reaches the rest of the
// suite.
TEST (LoaderMemory, ADecodeThatDoesNotFitFailsTheLoadWithAStatus)
{
#if TALLOWMERE_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#else
    constexpr const char* childFlag = "TALLOWMERE_LOADER_MEMORY_CHILD";

    if (std::getenv (childFlag) == nullptr)
    {
        ::setenv (childFlag, "1", 1);
        juce::ChildProcess child;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        ASSERT_TRUE (child.start (juce::StringArray { self, "--gtest_filter=LoaderMemory.*" }));
        const auto output = child.readAllProcessOutput();
        ::unsetenv (childFlag);

        EXPECT_EQ (child.getExitCode(), 0u) << output;
        // Requiring the one-test pass line means a child that skipped or ran nothing does not
        // count as passing.
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        return;
    }

    // 700 s of 8 kHz audio decoded for a 192 kHz host needs over 1 GB.
    test::TempFolder folder;
    const auto file = folder.getFile ("long.wav");
    // 700 × 8000 = 5.6 million frames, under the twelve-minute cap of 5.76 million, so memory
    // rather than length is what fails. At 192 kHz the decode is 134.4 million stereo frames, over
    // 1 GB as 32-bit floats.
    ASSERT_TRUE (test::writeAudioFile (file, 8000.0, 1, 700 * 8000, [] (int, juce::int64) { return 0.1f; }, 16));

    ReferenceProcessor processor;
    processor.hostSampleRate.store (192000.0);

    // statm's first field is the process's total size in pages. The soft limit becomes that size
    // plus 256 MiB, which leaves room for the test but not for the decode.
    const auto addressSpace = juce::File ("/proc/self/statm").loadFileAsString().getLargeIntValue() * ::getpagesize();
    rlimit limit {};
    ASSERT_EQ (::getrlimit (RLIMIT_AS, &limit), 0);
    limit.rlim_cur = (rlim_t) addressSpace + (rlim_t) 256 * 1024 * 1024;
    ASSERT_EQ (::setrlimit (RLIMIT_AS, &limit), 0);

    processor.loadReference (0, file, false);
    ASSERT_TRUE (test::waitUntilLoaded (processor, 0));

    const auto info = processor.getSlotInfo (0);
    EXPECT_EQ (info.message, "Not enough memory to load this reference.");
    // The path is kept and nothing is published.
    EXPECT_EQ (info.path, file.getFullPathName());
    EXPECT_EQ (published (processor, 0), nullptr);
#endif
}

TEST (SampleRateText, WholeRatesHaveNoDecimals)
{
    const std::pair<double, const char*> cases[] {
        { 44100.0, "44.1 kHz" }, { 48000.0, "48 kHz" }, { 96000.0, "96 kHz" },
        { 22050.0, "22.05 kHz" }, { 88200.0, "88.2 kHz" }, { 192000.0, "192 kHz" },
    };

    // Rates are shown in kHz with trailing zeros dropped.
    for (const auto& [hz, text] : cases)
        EXPECT_EQ (formatSampleRate (hz), text);
}

TEST_F (LoaderFixture, MeasuresTruePeakOnBothPaths)
{
    constexpr int frames = 48000;
    const auto pi = juce::MathConstants<double>::pi;

    // 12 kHz at 48 kHz gives four samples per cycle, and a π/4 phase puts every one at ±0.707. So
    // a plain sample peak reads −3.01 dB where the true peak is 0 dB.
    struct Case { const char* name; double frequency; double phase; float amplitude; double expectedDb; };
    const Case signals[] {
        { "sine997.wav",  997.0,   0.0,      1.0f, 0.0 },
        { "quarter.wav",  12000.0, pi / 4.0, 1.0f, 0.0 },   // samples at +-0.707, peaks between them
        { "silence.wav",  997.0,   0.0,      0.0f, -INFINITY },
    };

    for (const auto& s : signals)
    {
        juce::AudioBuffer<float> buffer (2, frames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, s.amplitude * (float) std::sin (2.0 * pi * s.frequency * i / 48000.0 + s.phase));

        const auto file = folder.getFile (s.name);
        ASSERT_TRUE (test::writeFloatWav (file, 48000.0, buffer));

        // 48 kHz maps the file and 44.1 kHz decodes it, so the measurement is checked on both read
        // paths.
        for (auto hostRate : { 48000.0, 44100.0 })
        {
            SCOPED_TRACE (juce::String (s.name) + " at " + juce::String (hostRate));
            const auto reference = loadAt (file, hostRate);
            ASSERT_NE (reference, nullptr) << processor.getSlotInfo (0).message;
            EXPECT_EQ (reference->mappedReader != nullptr, hostRate == 48000.0);

            if (std::isinf (s.expectedDb))
            {
                EXPECT_TRUE (std::isinf (reference->truePeakDb) && reference->truePeakDb < 0.0);
                const auto waveform = processor.getSlotInfo (0).waveform;
                // Silent audio draws its waveform at a floor of 0.001 rather than zero.
                EXPECT_EQ (waveform, std::vector<float> (512, 0.001f));
            }
            else
            {
                EXPECT_NEAR (reference->truePeakDb, s.expectedDb, 0.3);
            }
        }

        if (s.phase != 0.0)
        {
            // Confirms that the π/4 case's sample peak sits about 3 dB below the 0 dB true peak
            // expected above.
            EXPECT_NEAR (juce::Decibels::gainToDecibels (buffer.getMagnitude (0, frames)), -3.01, 0.01);
        }
    }
}

TEST_F (LoaderFixture, FailedLoadRemovesAudioButKeepsPathLengthAndWaveform)
{
    const auto good = folder.getFile ("good.wav");
    // 96000 frames at 48 kHz make the good file 2.0 s long, the length every failure must keep.
    ASSERT_TRUE (test::writeAudioFile (good, 48000.0, 2, 96000, channelTone, 16));

    const auto text = folder.getFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio at all"));

    juce::AudioBuffer<float> withNaN (2, 9000);
    withNaN.clear();
    // A single NaN at frame 8500 of channel 1 is enough to fail the headroom analysis.
    withNaN.setSample (1, 8500, std::numeric_limits<float>::quiet_NaN());
    const auto nanFile = folder.getFile ("nan.wav");
    ASSERT_TRUE (test::writeFloatWav (nanFile, 48000.0, withNaN));

    const auto folderPath = folder.getFile ("a folder.wav");
    ASSERT_TRUE (folderPath.createDirectory());

    // The framework's AIFF reader never returns from a frame wider than its read buffer.
    const auto wideFrames = folder.getFile ("wide-samples.aiff");
    // 2 channels of 26384-bit samples make a 6596-byte frame.
    ASSERT_TRUE (writeAiff (wideFrames, 2, 26384));

    struct Case { juce::File file; juce::String message; };
    const Case cases[] {
        { text, unsupportedText },
        { wideFrames, unsupportedText },
        { folderPath, missingText },
        { folder.getFile ("never-written.wav"), missingText },
        { nanFile, headroomText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        // Reloaded before each case, so every failure starts from a loaded slot.
        ASSERT_NE (loadAt (good, 48000.0), nullptr);
        const auto before = processor.getSlotInfo (0);

        EXPECT_EQ (loadAt (c.file, 48000.0), nullptr);

        const auto after = processor.getSlotInfo (0);
        EXPECT_EQ (after.message, c.message);
        // The failed file's path replaces the old one, while the length and waveform stay from the
        // good load.
        EXPECT_EQ (after.path, c.file.getFullPathName());
        EXPECT_FALSE (after.loading);
        EXPECT_DOUBLE_EQ (after.lengthSeconds, 2.0);
        EXPECT_EQ (after.waveform, before.waveform);
    }
}

TEST_F (LoaderFixture, FileDeletedBeforeItsJobRunsAsksForRelink)
{
    const auto file = folder.getFile ("soon-gone.wav");
    ASSERT_TRUE (test::writeAudioFile (file, 48000.0, 2, 48000, channelTone, 16));

    processor.hostSampleRate.store (48000.0);
    // The hold queues this job without running it, so the file is gone before the job opens it.
    LoaderHold hold (processor);
    processor.loadReference (0, file, false);
    ASSERT_TRUE (file.deleteFile());
    hold.release();

    ASSERT_TRUE (test::waitUntilLoaded (processor, 0));
    EXPECT_EQ (processor.getSlotInfo (0).message, missingText);
    EXPECT_EQ (processor.getSlotInfo (0).path, file.getFullPathName());
    EXPECT_EQ (published (processor, 0), nullptr);
}

TEST_F (LoaderFixture, SecondLoadInQuickSuccessionIsTheOnlyOnePublished)
{
    const auto first = writeLongFile (folder);
    const auto second = folder.getFile ("second.wav");
    ASSERT_TRUE (test::writeAudioFile (second, 48000.0, 2, 48000, channelTone, 16));

    // Polls slot 0 throughout the wait and notes any reference over 100 s, which only the first,
    // 120 s file could be.
    std::atomic<bool> done { false }, sawFirst { false };
    std::thread watcher ([&]
    {
        while (! done.load())
            if (auto r = published (processor, 0); r != nullptr && r->lengthSeconds > 100.0)
                sawFirst = true;
    });

    processor.hostSampleRate.store (48000.0);
    // Both loads are queued behind the hold, so the second is requested before the first can
    // start.
    LoaderHold hold (processor);
    processor.loadReference (0, first, false);
    processor.loadReference (0, second, false);
    hold.release();
    EXPECT_TRUE (test::waitForLoads (processor));
    done = true;
    watcher.join();

    EXPECT_FALSE (sawFirst.load());
    ASSERT_NE (published (processor, 0), nullptr);
    EXPECT_DOUBLE_EQ (published (processor, 0)->lengthSeconds, 1.0);
    EXPECT_EQ (processor.getSlotInfo (0).path, second.getFullPathName());
    EXPECT_DOUBLE_EQ (processor.getSlotInfo (0).lengthSeconds, 1.0);
}

TEST_F (LoaderFixture, ClearDuringAJobDiscardsItsResult)
{
    processor.hostSampleRate.store (48000.0);
    processor.loadReference (0, writeLongFile (folder), false);
    juce::Thread::sleep (20);

    // Clearing while the long decode runs turns loading off at once. Whatever the job produces
    // afterwards is discarded, leaving the slot empty.
    processor.clearReference (0);
    EXPECT_FALSE (processor.getSlotInfo (0).loading);

    EXPECT_TRUE (test::waitForLoads (processor));
    const auto info = processor.getSlotInfo (0);
    EXPECT_EQ (published (processor, 0), nullptr);
    EXPECT_TRUE (info.path.isEmpty());
    EXPECT_TRUE (info.message.isEmpty());
    EXPECT_DOUBLE_EQ (info.lengthSeconds, 0.0);
    EXPECT_TRUE (info.waveform.empty());
}

TEST (ReferenceLoader, DestroyingTheProcessorWaitsForARunningDecode)
{
    test::TempFolder folder;
    const auto file = writeLongFile (folder);

    auto processor = std::make_unique<ReferenceProcessor>();
    processor->hostSampleRate.store (48000.0);
    processor->loadReference (0, file, false);
    processor->loadReference (1, file, false);
    juce::Thread::sleep (20);
    // Jobs must still be queued or running when the processor is destroyed. Reaching SUCCEED shows
    // destruction returned.
    ASSERT_GT (Access::loaderPool (*processor).getNumJobs(), 0);

    processor.reset();
    SUCCEED();
}
