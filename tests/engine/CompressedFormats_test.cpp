/*
 * Tests the readers that registerCompressedFormats adds, and the processor's loader, on files made
 * by the ffmpeg command line from a WAV of 0.25 s of silence then a 1 kHz tone. CompressedFile
 * runs per codec: it checks the reported length, where the tone starts, its level and frequency,
 * and that random reads match one sequential read. DamagedFile truncates or scrambles files and
 * expects the reader either to refuse them or to return finite samples. The remaining tests cover
 * a missing FFmpeg library, files without audio, stream ownership, decoding at the host rate and
 * the loader's refusal messages.
 */
#include "engine/CompressedFormats.h"
#include "engine/FFmpegLibrary.h"
#include "support/AudioFiles.h"
#include "support/Loading.h"
#include "support/ProcessorAccess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tallowmere;
using tallowmere::test::TempFolder;

namespace
{

constexpr double sourceRate = 48000.0;
constexpr juce::int64 sourceFrames = 144000;  // 3 s
constexpr juce::int64 onsetFrame = 12000;     // 0.25 s of silence, then the tone
constexpr double toneHz = 1000.0;
constexpr float toneAmplitude = 0.5f;         // -6 dBFS

/** Silence, then a 1 kHz tone: the onset shows where frame 0 lies, the tone the level. */
bool writeSource (const juce::File& file)
{
    const auto tone = tallowmere::test::sine (toneHz, sourceRate, toneAmplitude);
    return tallowmere::test::writeAudioFile (file, sourceRate, 2, sourceFrames,
                                             [&] (int channel, juce::int64 frame)
                                             {
                                                 // The tone function is called with the frame counted
                                                 // from the onset, so the tone starts at its own
                                                 // frame 0 there.
                                                 return frame < onsetFrame ? 0.0f : tone (channel, frame - onsetFrame);
                                             });
}

bool runFfmpeg (const juce::StringArray& arguments)
{
    // -y overwrites the output, -nostdin keeps ffmpeg from waiting on input, and "-loglevel error"
    // limits its messages.
    juce::StringArray command { "ffmpeg", "-y", "-nostdin", "-loglevel", "error" };
    command.addArray (arguments);

    juce::ChildProcess process;
    // Fails if ffmpeg cannot start, is still running after hangGuardMs, or exits with a non-zero
    // code.
    return process.start (command, juce::ChildProcess::wantStdErr)
        && process.waitForProcessToFinish (tallowmere::test::hangGuardMs)
        && process.getExitCode() == 0;
}

bool encode (const juce::File& source, const juce::File& target, const juce::StringArray& codecArguments)
{
    juce::StringArray arguments { "-i", source.getFullPathName() };
    arguments.addArray (codecArguments);
    arguments.add (target.getFullPathName());
    // An empty output file also counts as a failure.
    return runFfmpeg (arguments) && target.getSize() > 0;
}

struct Formats
{
    // Basic formats first, then the compressed ones, in the same manager.
    Formats()
    {
        manager.registerBasicFormats();
        registerCompressedFormats (manager);
    }

    std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
    {
        // Null when no registered format accepts the file.
        return std::unique_ptr<juce::AudioFormatReader> (manager.createReaderFor (file));
    }

    juce::AudioFormatManager manager;
};

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

// Looks only at channel 0; −1 means no sample exceeded the threshold.
juce::int64 firstFrameAbove (const juce::AudioBuffer<float>& buffer, float threshold)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i)) > threshold)
            return i;

    return -1;
}

/** Frequency from rising zero crossings over a steady stretch. */
double frequencyOf (const juce::AudioBuffer<float>& buffer, int channel, int start, int length, double rate)
{
    const auto* data = buffer.getReadPointer (channel, start);
    int first = -1, last = -1, crossings = 0;

    // Counts the rising crossings after the first one. For a 1 kHz tone at 48 kHz they are 48
    // frames apart, so n crossings span n × 48 frames and the result is n × 48000 / (n × 48) =
    // 1000. It returns 0 with fewer than two crossings.
    for (int i = 1; i < length; ++i)
    {
        if (data[i - 1] < 0.0f && data[i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            else
                ++crossings;

            last = i;
        }
    }

    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

struct Codec
{
    const char* name;
    const char* extension;
    juce::StringArray arguments;
    // The allowed extra frames beyond sourceFrames.
    juce::int64 lengthTolerance;  // frames the codec may add at the ends
    // The shift expected between the decoded onset and the source's onset.
    juce::int64 delay;            // frames of encoder delay left in front of the audio
    double levelToleranceDb;
};

// The expected length tolerance and delay per codec. Only ADTS keeps a priming frame in front; mp3
// may round its length up by one 1152-frame packet.
const Codec codecs[] = {
    { "aacInM4a",  ".m4a", { "-c:a", "aac", "-b:a", "192k" }, 0, 0, 0.2 },
    { "aacInMp4Faststart", ".mp4", { "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart" }, 0, 0, 0.2 },
    // ADTS does not signal the encoder delay: the priming frame stays in front.
    { "aacAdts",   ".aac", { "-c:a", "aac", "-b:a", "192k" }, 2 * 1024, 1024, 0.2 },
    { "alacInM4a", ".m4a", { "-c:a", "alac" }, 0, 0, 0.01 },
    // The LAME header's delay is skipped, but the length is the container's whole frames;
    // LAME itself lowers a 1 kHz tone by about 0.26 dB.
    { "mp3",       ".mp3", { "-c:a", "libmp3lame", "-b:a", "192k" }, 1152, 0, 0.5 },
};

// Makes gtest print the codec's name rather than its bytes.
void PrintTo (const Codec& codec, std::ostream* os) { *os << codec.name; }

class CompressedFile : public ::testing::TestWithParam<Codec>
{
protected:
    // Runs for each codec: it writes the source, then encodes it with that codec's arguments.
    void SetUp() override
    {
        ASSERT_TRUE (writeSource (source));
        ASSERT_TRUE (encode (source, encoded, GetParam().arguments)) << "ffmpeg could not encode " << GetParam().name;
    }

    TempFolder folder;
    juce::File source = folder.getFile ("source.wav");
    // The extension comes from the parameter, so the format is picked by file extension as it
    // would be for a user's file.
    juce::File encoded = folder.getFile (juce::String ("encoded") + GetParam().extension);
    Formats formats;
};

} // namespace

//==============================================================================
TEST_P (CompressedFile, DecodesTheSourceAtItsLevelFrequencyAndPosition)
{
    const auto& codec = GetParam();
    auto reader = formats.open (encoded);
    ASSERT_NE (reader, nullptr);

    EXPECT_EQ (reader->sampleRate, sourceRate);
    EXPECT_EQ (reader->numChannels, 2u);
    // The length may not fall short of the source, and may exceed it only by the codec's
    // tolerance.
    EXPECT_GE (reader->lengthInSamples, sourceFrames);
    EXPECT_LE (reader->lengthInSamples, sourceFrames + codec.lengthTolerance);

    const auto audio = readAll (*reader);
    const auto onset = firstFrameAbove (audio, 0.5f * toneAmplitude);
    const auto expectedOnset = firstFrameAbove (tallowmere::test::readAudioFile (source), 0.5f * toneAmplitude);
    // Within 2 frames of the source's onset plus the codec's delay.
    EXPECT_NEAR ((double) onset, (double) (expectedOnset + codec.delay), 2.0);

    // Frames 24000 to 120000 (0.5 s to 2.5 s) lie well inside the tone, away from the onset and
    // the end.
    const int steadyStart = 24000, steadyLength = 96000;
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto rms = audio.getRMSLevel (channel, steadyStart, steadyLength);
        // A sine of amplitude 0.5 has an RMS of 0.5 / √2 ≈ 0.354, about −9.03 dB.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (rms),
                     juce::Decibels::gainToDecibels (toneAmplitude / std::sqrt (2.0f)), codec.levelToleranceDb);
        EXPECT_NEAR (frequencyOf (audio, channel, steadyStart, steadyLength, sourceRate), toneHz, 0.5);
    }
}

TEST_P (CompressedFile, RandomReadsMatchASequentialRead)
{
    auto reader = formats.open (encoded);
    ASSERT_NE (reader, nullptr);
    const auto sequential = readAll (*reader);
    const auto length = reader->lengthInSamples;

    // Backwards and forwards, short and long jumps, packet boundaries and their middles, the end.
    const juce::int64 starts[] = { length - 700, 0, 1, 1023, 1024, 1537, 70001, 50000, 50001, 100000,
                                   length / 2, 3000, length - 1, 0 };
    const int blockLength = 2500;
    juce::AudioBuffer<float> block (2, blockLength);

    for (const auto start : starts)
    {
        block.clear();
        reader->read (&block, 0, blockLength, start, true, true);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < blockLength; ++i)
            {
                const auto frame = start + i;
                // Frames past the end must read as zero.
                const auto expected = frame < length ? sequential.getSample (channel, (int) frame) : 0.0f;
                ASSERT_NEAR (block.getSample (channel, i), expected, 1.0e-4f)
                    << "start " << start << ", frame " << frame << ", channel " << channel;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Codecs, CompressedFile, ::testing::ValuesIn (codecs),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
namespace
{

enum class Expect { refused, loads, refusedOrLoads };

struct DamagedCase
{
    const char* name;
    const char* extension;
    juce::StringArray arguments;          // empty: the file is made by `damage` alone
    std::function<void (juce::MemoryBlock&)> damage;
    Expect expect;
};

// Cuts the file at half its bytes.
void keepFirstHalf (juce::MemoryBlock& data) { data.setSize (data.getSize() / 2); }

void scrambleMiddle (juce::MemoryBlock& data)
{
    juce::Random random (1234);
    auto* bytes = static_cast<juce::uint8*> (data.getData());

    // Overwrites the bytes from 30% to 40% of the file with seeded random values; for a 10
    // 000-byte file that is bytes 3000 to 3999.
    for (auto i = data.getSize() * 3 / 10; i < data.getSize() * 4 / 10; ++i)
        bytes[i] = (juce::uint8) random.nextInt (256);
}

// Each case names how the file is made and damaged, and whether it must be refused, must load, or
// may do either.
const DamagedCase damagedCases[] = {
    // The index sits at the end, so half a file has none.
    { "truncatedM4a", ".m4a", { "-c:a", "aac" }, keepFirstHalf, Expect::refusedOrLoads },
    { "truncatedFaststartMp4", ".mp4", { "-c:a", "aac", "-movflags", "+faststart" }, keepFirstHalf, Expect::loads },
    { "truncatedAdts", ".aac", { "-c:a", "aac" }, keepFirstHalf, Expect::loads },
    { "truncatedMp3", ".mp3", { "-c:a", "libmp3lame" }, keepFirstHalf, Expect::loads },
    { "scrambledFaststartMp4", ".mp4", { "-c:a", "aac", "-movflags", "+faststart" }, scrambleMiddle, Expect::refusedOrLoads },
    { "scrambledAdts", ".aac", { "-c:a", "aac" }, scrambleMiddle, Expect::refusedOrLoads },
    { "scrambledMp3", ".mp3", { "-c:a", "libmp3lame" }, scrambleMiddle, Expect::refusedOrLoads },
    { "emptyM4a", ".m4a", {}, [] (juce::MemoryBlock& data) { data.setSize (0); }, Expect::refused },
    { "textRenamedM4a", ".m4a", {},
      [] (juce::MemoryBlock& data) { data.replaceAll ("Not audio at all, just some words.\n", 35); }, Expect::refused },
};

// False as soon as any sample is NaN or infinite.
bool isFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;

    return true;
}

void PrintTo (const DamagedCase& damaged, std::ostream* os) { *os << damaged.name; }

class DamagedFile : public ::testing::TestWithParam<DamagedCase> {};

} // namespace

TEST_P (DamagedFile, FailsCleanlyOrLoadsWhatDecodes)
{
    const auto& damaged = GetParam();
    TempFolder folder;
    const auto file = folder.getFile (juce::String ("damaged") + damaged.extension);
    juce::MemoryBlock data;

    // Cases with codec arguments start from an encoded tone; the others start from an empty block
    // that `damage` fills.
    if (! damaged.arguments.isEmpty())
    {
        const auto source = folder.getFile ("source.wav");
        ASSERT_TRUE (writeSource (source));
        ASSERT_TRUE (encode (source, file, damaged.arguments));
        ASSERT_TRUE (file.loadFileAsData (data));
    }

    damaged.damage (data);
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));

    Formats formats;
    auto reader = formats.open (file);

    // refused requires a null reader and loads requires a reader; refusedOrLoads accepts either,
    // and only goes on when a reader was made.
    if (damaged.expect == Expect::refused)
    {
        EXPECT_EQ (reader, nullptr);
    }
    else if (damaged.expect == Expect::loads)
    {
        ASSERT_NE (reader, nullptr);
    }

    if (reader == nullptr)
        return;

    // Every read ends, gives finite samples, and the start still holds the tone.
    const auto audio = readAll (*reader);
    EXPECT_TRUE (isFinite (audio));

    juce::AudioBuffer<float> block (2, 4096);
    // Reads near the end, at the start, at a third, and 5000 frames past the end.
    for (const auto start : { reader->lengthInSamples - 100, (juce::int64) 0, reader->lengthInSamples / 3,
                              reader->lengthInSamples + 5000 })
    {
        reader->read (&block, 0, block.getNumSamples(), start, true, true);
        EXPECT_TRUE (isFinite (block));
    }

    if (damaged.expect == Expect::loads)
    {
        // Frames 20000 to 40000 (0.42 s to 0.83 s) fall inside the first half, so even a truncated
        // file must keep the tone's RMS of about 0.354 there.
        EXPECT_NEAR (audio.getRMSLevel (0, 20000, 20000), toneAmplitude / std::sqrt (2.0f), 0.05f);
    }
}

INSTANTIATE_TEST_SUITE_P (Files, DamagedFile, ::testing::ValuesIn (damagedCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (CompressedFormats, WithoutFFmpegCompressedFilesAreRefusedAndTheRestLoads)
{
    // A library name that cannot be found gives no library, while the default names open one.
    EXPECT_EQ (FFmpegLibrary::open ({ "libavutil-missing.so.0" }), nullptr);
    EXPECT_NE (FFmpegLibrary::open (FFmpegLibrary::defaultLibraryNames()), nullptr);

    TempFolder folder;
    const auto mp3 = folder.getFile ("tone.mp3");
    const auto wav = folder.getFile ("tone.wav");
    ASSERT_TRUE (runFfmpeg ({ "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=1",
                              "-c:a", "libmp3lame", mp3.getFullPathName() }));
    ASSERT_TRUE (writeSource (wav));

    ReferenceProcessor processor;
    auto& formats = ReferenceProcessorTestAccess::formatManager (processor);
    formats.clearFormats();
    formats.registerBasicFormats();
    // The provider returns no library, so the compressed formats have nothing to decode with.
    registerCompressedFormats (formats, [] () -> const FFmpegLibrary* { return nullptr; });

    processor.loadReference (0, mp3, false);
    processor.loadReference (1, wav, false);
    ASSERT_TRUE (test::waitUntilLoaded (processor, 0));
    ASSERT_TRUE (test::waitUntilLoaded (processor, 1));

    // The mp3 slot must show the unsupported message and hold no reference, while the WAV in slot
    // 1 loads with no message.
    EXPECT_EQ (processor.getSlotInfo (0).message, "Unsupported audio. Choose another file.");
    EXPECT_EQ (ReferenceProcessorTestAccess::slotReferences (processor)[0].load(), nullptr);
    EXPECT_EQ (processor.getSlotInfo (1).message, juce::String());
    EXPECT_NE (ReferenceProcessorTestAccess::slotReferences (processor)[1].load(), nullptr);
}

TEST (CompressedFormats, RefusesAnMpeg4FileWithoutAudio)
{
    TempFolder folder;
    const auto file = folder.getFile ("video.m4a");
    ASSERT_TRUE (runFfmpeg ({ "-f", "lavfi", "-i", "color=c=black:s=16x16:d=1", "-c:v", "mpeg4",
                              "-f", "mp4", file.getFullPathName() }));

    Formats formats;
    // A file with only a video stream gives no reader.
    EXPECT_EQ (formats.open (file), nullptr);
}

//==============================================================================
namespace
{

/** Tells whether whoever owns it has deleted it. */
class WatchedStream : public juce::MemoryInputStream
{
public:
    // Reads `source` without copying it (the false argument), so the block must outlive the
    // stream.
    WatchedStream (const juce::MemoryBlock& source, bool& deletedFlag)
        : MemoryInputStream (source, false), deleted (deletedFlag) {}

    ~WatchedStream() override { deleted = true; }

private:
    bool& deleted;
};

} // namespace

TEST (CompressedFormats, ReaderOwnsItsStreamOnlyOnceOpened)
{
    TempFolder folder;
    const auto source = folder.getFile ("source.wav");
    const auto encoded = folder.getFile ("tone.m4a");
    ASSERT_TRUE (writeSource (source));
    ASSERT_TRUE (encode (source, encoded, { "-c:a", "aac" }));

    juce::MemoryBlock valid, garbage;
    ASSERT_TRUE (encoded.loadFileAsData (valid));
    // A zero-filled block the same size as the valid file.
    garbage.setSize (valid.getSize(), true);

    Formats formats;
    // One format serves .m4a, .aac and .mp4.
    auto* format = formats.manager.findFormatForFileExtension (".m4a");
    ASSERT_NE (format, nullptr);
    EXPECT_EQ (format, formats.manager.findFormatForFileExtension (".aac"));
    EXPECT_EQ (format, formats.manager.findFormatForFileExtension (".mp4"));
    EXPECT_NE (formats.manager.findFormatForFileExtension (".mp3"), nullptr);
    // The compressed format offers no memory-mapped reader.
    EXPECT_EQ (std::unique_ptr<juce::MemoryMappedAudioFormatReader> (format->createMemoryMappedReader (encoded)), nullptr);

    for (const bool deleteIfFails : { false, true })
    {
        bool deleted = false;
        auto* stream = new WatchedStream (garbage, deleted);
        // On failure the format deletes the stream only when deleteIfFails is set; otherwise the
        // caller still owns it and deletes it below.
        EXPECT_EQ (format->createReaderFor (stream, deleteIfFails), nullptr);
        EXPECT_EQ (deleted, deleteIfFails);

        if (! deleted)
            delete stream;

        deleted = false;
        // On success the reader owns the stream whatever the flag, and deletes it when the reader
        // is destroyed.
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (new WatchedStream (valid, deleted), deleteIfFails));
        ASSERT_NE (reader, nullptr);
        EXPECT_FALSE (deleted);
        reader.reset();
        EXPECT_TRUE (deleted);
    }
}

//==============================================================================
TEST (CompressedFormats, LoaderDecodesCompressedFilesToTheHostRate)
{
    TempFolder folder;
    const auto source = folder.getFile ("source.wav");
    ASSERT_TRUE (writeSource (source));

    struct Case { const char* file; juce::StringArray arguments; double hostRate; double levelToleranceDb; };
    const Case cases[] = {
        { "tone.m4a", { "-c:a", "aac", "-b:a", "192k" }, 44100.0, 0.2 },
        { "tone.mp3", { "-c:a", "libmp3lame", "-b:a", "192k" }, 44100.0, 0.5 },
        { "tone.m4a", { "-c:a", "aac", "-b:a", "192k" }, 48000.0, 0.2 }, // same rate: still decoded, never mapped
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.file) + " at " + juce::String (c.hostRate));
        const auto file = folder.getFile (c.file);
        ASSERT_TRUE (encode (source, file, c.arguments));

        ReferenceProcessor processor;
        // The host rate must be set before loading, since the loader decodes to that rate.
        processor.hostSampleRate.store (c.hostRate);
        processor.loadReference (0, file, false);
        ASSERT_TRUE (test::waitUntilLoaded (processor, 0));
        EXPECT_EQ (processor.getSlotInfo (0).message, juce::String());

        const auto reference = ReferenceProcessorTestAccess::slotReferences (processor)[0].load();
        ASSERT_NE (reference, nullptr);
        // No mapped reader: even at the source's own rate of 48 kHz, the file is decoded into
        // memory.
        EXPECT_EQ (reference->mappedReader, nullptr);
        EXPECT_EQ (reference->sampleRate, c.hostRate);
        EXPECT_NEAR (reference->lengthSeconds, 3.0, 0.05);
        // The length in samples is the length in seconds times the host rate, rounded up.
        EXPECT_EQ (reference->lengthSamples, (juce::int64) std::ceil (reference->lengthSeconds * c.hostRate));

        // From 0.5 s to 2.5 s at the host rate, inside the tone.
        const auto steadyStart = (int) (0.5 * c.hostRate), steadyLength = (int) (2.0 * c.hostRate);
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_NEAR (juce::Decibels::gainToDecibels (reference->decoded.getRMSLevel (channel, steadyStart, steadyLength)),
                         juce::Decibels::gainToDecibels (toneAmplitude / std::sqrt (2.0f)), c.levelToleranceDb);
            EXPECT_NEAR (frequencyOf (reference->decoded, channel, steadyStart, steadyLength, c.hostRate), toneHz, 0.5);
        }
    }
}

TEST (CompressedFormats, LoaderRefusesUnreadableAndOverlongCompressedFiles)
{
    TempFolder folder;
    const auto text = folder.getFile ("notes.m4a");
    const auto video = folder.getFile ("video.m4a");
    const auto thirteenMinutes = folder.getFile ("long.m4a");
    ASSERT_TRUE (text.replaceWithText ("Not audio at all."));
    ASSERT_TRUE (runFfmpeg ({ "-f", "lavfi", "-i", "color=c=black:s=16x16:d=1", "-c:v", "mpeg4",
                              "-f", "mp4", video.getFullPathName() }));
    // 780 s is 13 minutes of silent mono audio at 8 kHz and 16 kbit/s, one minute over the limit
    // in the expected message.
    ASSERT_TRUE (runFfmpeg ({ "-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "780",
                              "-c:a", "aac", "-b:a", "16k", thirteenMinutes.getFullPathName() }));

    const std::pair<juce::File, juce::String> cases[] = {
        { text, "Unsupported audio. Choose another file." },
        { video, "Unsupported audio. Choose another file." },
        { thirteenMinutes, "Compressed references are limited to 12 minutes. Use a 48 kHz WAV for longer files." },
    };

    for (const auto& [file, message] : cases)
    {
        SCOPED_TRACE (file.getFileName());
        ReferenceProcessor processor;
        processor.loadReference (0, file, false);
        ASSERT_TRUE (test::waitUntilLoaded (processor, 0));
        // Each file must be refused with its message and must leave the slot empty.
        EXPECT_EQ (processor.getSlotInfo (0).message, message);
        EXPECT_EQ (ReferenceProcessorTestAccess::slotReferences (processor)[0].load(), nullptr);
    }
}
