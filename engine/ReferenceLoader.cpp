/*
 * Loads audio files into reference slots on a loader thread and reports slots whose file has gone
 * missing or changed on disk. runLoadJob opens a reader and rejects headers outside the readable
 * limits. It then either memory-maps the file, when its rate matches the host and it has at most
 * two channels, or decodes it into a two-channel buffer at the host rate, resampling if needed. It
 * also takes a waveform overview and a whole-file true peak. Every write to the shared slot record
 * happens under slotLock and only while the job's generation is still the slot's current one, so a
 * newer load or a relink silently discards older results.
 */
#include "engine/ReferenceProcessor.h"

#include "engine/LoudnessLibrary.h"
#include "engine/Resampler.h"

#include <array>
#include <cmath>
#include <limits>
#include <new>

namespace tallowmere
{

juce::String formatSampleRate (double hz)
{
    auto text = juce::String (hz / 1000.0, 2);

    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return text + " kHz";
}

namespace
{
    const juce::String unsupportedText  { "Unsupported audio. Choose another file." };
    const juce::String missingText      { "Missing file. Click Relink." };
    const juce::String memoryText       { "Not enough memory to load this reference." };
    const juce::String headroomText     { "Could not analyse reference headroom." };
    const juce::String changedText      { "The reference file changed on disk. Load it again." };

    constexpr int blockFrames = 4096;
    constexpr int waveformWindow = 256;
    // Twelve minutes, the limit quoted by tooLongText; it applies only to the decoded path, since
    // a mapped file is never decoded into memory.
    constexpr double maxDecodedSeconds = 720.0;

    // The framework's WAV and AIFF readers loop forever on frames wider than their 5760-byte
    // read buffer, and a header can claim any channel count and sample width. No reference has
    // more channels or wider samples than these, which keep every frame within 2 KB.
    constexpr unsigned int maxFileChannels = 256;
    constexpr unsigned int maxBitsPerSample = 64;

    // All four limits must hold; a header with zero channels, a non-finite or non-positive rate,
    // or a negative length is refused before any buffer is sized from it.
    bool isReadable (const juce::AudioFormatReader& reader)
    {
        return reader.numChannels >= 1 && reader.numChannels <= maxFileChannels
            && reader.bitsPerSample <= maxBitsPerSample
            && std::isfinite (reader.sampleRate) && reader.sampleRate > 0.0
            && reader.lengthInSamples >= 0;
    }

    /** What would load instead of a file too long to decode: a WAV at the host's rate. */
    juce::String tooLongText (double hostRate)
    {
        const auto rate = formatSampleRate (hostRate);
        // Rates whose spoken form starts with a vowel sound (8, 11 and 18 kHz, and rates beginning
        // with those digits) take "an".
        const auto article = rate.startsWith ("8") || rate.startsWith ("11") || rate.startsWith ("18") ? "an " : "a ";
        return juce::String ("Compressed references are limited to 12 minutes. Use ") + article + rate + " WAV for longer files.";
    }

    //==============================================================================
    /** Peaks of 256-frame windows at evenly spaced positions: cheap, and enough for an overview. */
    std::vector<float> readWaveform (juce::AudioFormatReader& reader, juce::int64 lengthSamples)
    {
        // Each point i reads from frame i / waveformPoints × length, so the points span the whole
        // file whatever its length.
        std::vector<float> points ((size_t) SlotInfo::waveformPoints);
        juce::AudioBuffer<float> window (2, waveformWindow);

        for (int i = 0; i < SlotInfo::waveformPoints; ++i)
        {
            const auto start = (juce::int64) ((double) i / SlotInfo::waveformPoints * (double) lengthSamples);
            window.clear();
            // Both channel flags are true, so a mono file fills both rows of the window and the
            // magnitude covers both.
            reader.read (&window, 0, waveformWindow, start, true, true);
            // getMagnitude over the whole window takes the largest absolute sample of either
            // channel; the 0.001 floor keeps every point above zero, including silent stretches.
            points[(size_t) i] = juce::jmax (0.001f, window.getMagnitude (0, waveformWindow));
        }

        return points;
    }

    /** Fills `destination` (2 channels) with the reader's first two channels at targetRate. */
    bool decodeInto (juce::AudioFormatReader& reader, double targetRate, juce::AudioBuffer<float>& destination)
    {
        const auto frames = destination.getNumSamples();
        juce::AudioBuffer<float> block (2, blockFrames);

        // Rates within 0.01 Hz count as equal and are copied block by block with no resampler,
        // reading exactly as many frames as the destination holds.
        if (std::abs (reader.sampleRate - targetRate) < 0.01)
        {
            for (int off = 0; off < frames; off += blockFrames)
            {
                const auto n = juce::jmin (blockFrames, frames - off);
                block.clear();
                reader.read (&block, 0, n, off, true, true);

                for (int c = 0; c < 2; ++c)
                    destination.copyFrom (c, off, block, c, 0, n);
            }

            return true;
        }

        // Three things end the resampling loop: input running out, the destination filling, or a
        // negative count from process, which fails the whole decode.
        Resampler resampler (reader.sampleRate, targetRate, 2);

        if (! resampler.isValid())
            return false;

        int written = 0;

        const auto outputAt = [&destination] (int frame)
        {
            return std::array<float*, 2> { destination.getWritePointer (0, frame), destination.getWritePointer (1, frame) };
        };

        for (juce::int64 off = 0; off < reader.lengthInSamples && written < frames; off += blockFrames)
        {
            const auto n = (int) juce::jmin ((juce::int64) blockFrames, reader.lengthInSamples - off);
            block.clear();
            reader.read (&block, 0, n, off, true, true);

            const auto out = outputAt (written);
            // The output pointers move to the first unwritten frame, and the space left bounds
            // what process may write, so the destination is never overrun.
            const auto done = resampler.process (block.getArrayOfReadPointers(), n, out.data(), frames - written);

            if (done < 0)
                return false;

            written += done;
        }

        // When input ran out before the destination filled, flush drains the resampler's remaining
        // output into the rest; any frames still unwritten keep the zeros that runLoadJob cleared
        // them to.
        if (written < frames)
        {
            const auto out = outputAt (written);
            return resampler.flush (out.data(), frames - written) >= 0;
        }

        return true;
    }

    /** Whole-file true peak in dBTP, minus infinity for silence; false when it cannot be measured
        or when `isCurrent` turns false (then `stale` is set).
    */
    template <typename ReadBlock, typename IsCurrent>
    bool measureTruePeak (double sampleRate, juce::int64 lengthSamples, ReadBlock&& readBlock,
                          IsCurrent&& isCurrent, double& truePeakDb, bool& stale)
    {
        // The state is created for two channels in true-peak mode, and every exit after this point
        // reaches destroyLoudnessState.
        auto* state = createLoudnessState (2, (unsigned long) sampleRate, EBUR128_MODE_TRUE_PEAK);

        if (state == nullptr)
            return false;

        juce::AudioBuffer<float> block (2, blockFrames);
        std::vector<float> interleaved ((size_t) blockFrames * 2);
        auto ok = true;

        for (juce::int64 off = 0; off < lengthSamples && ok; off += blockFrames)
        {
            // Checked before every block, so a long measurement stops within one block of a newer
            // load or relink taking the slot; the stale flag tells the caller to stay silent.
            if (! isCurrent())
            {
                stale = true;
                ok = false;
                break;
            }

            const auto n = (int) juce::jmin ((juce::int64) blockFrames, lengthSamples - off);
            block.clear();

            if (! readBlock (block, off, n))
            {
                ok = false;
                break;
            }

            const auto* left = block.getReadPointer (0);
            const auto* right = block.getReadPointer (1);

            for (int i = 0; i < n; ++i)
            {
                interleaved[(size_t) (2 * i)] = left[i];
                interleaved[(size_t) (2 * i + 1)] = right[i];

                // A single NaN or infinity anywhere in a block fails the measurement, and that
                // block is never passed to the meter.
                if (! std::isfinite (left[i]) || ! std::isfinite (right[i]))
                    ok = false;
            }

            if (ok)
                ok = ebur128_add_frames_float (state, interleaved.data(), (size_t) n) == 0;
        }

        if (ok)
        {
            // Zeros flush the oversampling filter, so a peak in the last frames is seen.
            std::fill (interleaved.begin(), interleaved.begin() + 64, 0.0f);
            // 32 stereo frames, taken from the 64 floats just zeroed.
            const auto flushed = ebur128_add_frames_float (state, interleaved.data(), 32) == 0;

            double peak = 0.0;

            for (unsigned int c = 0; c < 2; ++c)
            {
                double channelPeak = 0.0;

                // A channel whose query fails is left out, not treated as an error; a peak of 0.5
                // becomes about −6.02 dBTP, and a peak of 0 becomes minus infinity.
                if (ebur128_true_peak (state, c, &channelPeak) == 0)
                    peak = juce::jmax (peak, channelPeak);
            }

            truePeakDb = peak > 0.0 ? 20.0 * std::log10 (peak) : -std::numeric_limits<double>::infinity();
            ok = flushed;
        }

        destroyLoudnessState (state);
        return ok;
    }
}

//==============================================================================
/** A reference whose saved path cannot name a file here: shown as missing, kept for a relink. */
void ReferenceProcessor::markReferenceMissing (int slot, const juce::String& path)
{
    const auto index = (size_t) slot;
    // Bumping the generation first makes any job still running for this slot stop counting as
    // current, so it cannot overwrite this record afterwards.
    ++loadGeneration[index];

    const juce::ScopedLock sl (slotLock);
    auto& info = slotInfos[index];
    info.path = path;
    info.message = missingText;
    info.loading = false;
    publishReference (slot, nullptr);
}

void ReferenceProcessor::reportChangedReferences()
{
    for (size_t index = 0; index < (size_t) numSlots; ++index)
    {
        // Loaded without slotLock first, so the timer takes the lock only for a slot whose mapped
        // file actually reports a change.
        const auto reference = slotReferences[index].load();

        if (reference == nullptr || reference->mapGuard == nullptr || ! reference->mapGuard->fileChanged())
            continue;

        // A load in progress owns the record; its result replaces this reference anyway.
        const juce::ScopedLock sl (slotLock);
        auto& info = slotInfos[index];

        // The pointer is compared again under the lock, because the slot may have been replaced or
        // started reloading since the first read.
        if (slotReferences[index].load() == reference && ! info.loading)
            info.message = changedText;
    }
}

void ReferenceProcessor::runLoadJob (int slot, juce::File file, juce::int64 generation)
{
    const auto index = (size_t) slot;
    // Captures the generation the job was started with; any later bump for the slot makes every
    // check below false.
    const auto isCurrent = [this, index, generation] { return loadGeneration[index].load() == generation; };

    // A failure reaches the slot only while the job is current; otherwise it is dropped, and
    // whatever the newer job publishes stands.
    const auto fail = [&] (const juce::String& text)
    {
        const juce::ScopedLock sl (slotLock);

        if (! isCurrent())
            return;

        auto& info = slotInfos[index];
        info.loading = false;
        info.message = text;
        publishReference (slot, nullptr);
    };

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

    if (reader == nullptr)
    {
        // With no reader at all, a file that exists is reported as unsupported and one that does
        // not is reported as missing.
        fail (file.existsAsFile() ? unsupportedText : missingText);
        return;
    }

    if (! isReadable (*reader))
    {
        fail (unsupportedText);
        return;
    }

    auto reference = std::make_shared<LoadedReference>();
    reference->sampleRate = reader->sampleRate;
    reference->lengthSamples = reader->lengthInSamples;
    // Files with more than two channels are played from their first two.
    reference->numChannels = juce::jmin ((int) reader->numChannels, 2);

    // Mapping needs the host rate and at most two channels; every other file takes the decode path
    // below.
    if (std::abs (reader->sampleRate - hostSampleRate.load()) < 0.01 && reader->numChannels <= 2)
    {
        if (auto* format = formatManager.findFormatForFileExtension (file.getFileExtension()))
        {
            reference->mappedReader.reset (format->createMemoryMappedReader (file));

            // Another program may truncate the file while it is mapped: it is only read
            // through the map while a guard answers such reads with silence.
            if (reference->mappedReader != nullptr && reference->mappedReader->mapEntireFile())
                reference->mappedFrames = MappedFrames::of (*reference->mappedReader);

            if (reference->mappedFrames.has_value())
                reference->mapGuard = MappedFileGuard::watch (*reference->mappedReader);

            // Without a guard the mapped reader and frames are dropped, so a file is read through
            // its map only under a guard.
            if (reference->mapGuard == nullptr)
            {
                reference->mappedFrames.reset();
                reference->mappedReader.reset();
            }
        }
    }

    // A file cut short (a bounce that was interrupted or overwritten) holds fewer frames than
    // its header says; it plays what it holds.
    if (reference->mappedReader != nullptr)
        reference->lengthSamples = juce::jmin (reference->lengthSamples, reference->mappedReader->getMappedSection().getEnd());

    // Taken from the possibly shortened length, so the decode size and the region bounds both
    // follow the frames actually present.
    reference->lengthSeconds = (double) reference->lengthSamples / reader->sampleRate;

    auto waveform = readWaveform (*reader, reference->lengthSamples);

    if (reference->mappedReader == nullptr)
    {
        const auto targetRate = hostSampleRate.load();
        // Rounded up: a 10 s file at a 48 kHz host gives 480000 frames whatever the file's own
        // rate.
        const auto frames = (juce::int64) std::ceil (targetRate * reference->lengthSeconds);

        if ((double) frames > targetRate * maxDecodedSeconds)
        {
            fail (tooLongText (targetRate));
            return;
        }

        // A long file at a high rate can take more memory than the host has left.
        try
        {
            // Both allocation and clearing sit inside the try, so a request larger than the memory
            // left becomes the memory message instead of ending the job.
            reference->decoded.setSize (2, (int) frames);
            reference->decoded.clear();

            if (! decodeInto (*reader, targetRate, reference->decoded))
            {
                fail (unsupportedText);
                return;
            }
        }
        catch (const std::bad_alloc&)
        {
            fail (memoryText);
            return;
        }

        // From here on the reference describes the decoded buffer, not the file: host rate, two
        // channels and the resampled length.
        reference->sampleRate = targetRate;
        reference->lengthSamples = frames;
        reference->numChannels = 2;
    }

    // The reader is closed here; the true peak below reads only from the map or from the decoded
    // buffer.
    reader.reset();

    const auto readBlock = [&reference] (juce::AudioBuffer<float>& block, juce::int64 off, int n)
    {
        if (auto* mapped = reference->mappedReader.get())
        {
            // Some mapped layouts can be read by the mapped reader directly; the others go through
            // mappedFrames' own read.
            if (reference->mappedFrames->readsInPlace())
                return mapped->read (&block, 0, n, off, true, true);

            reference->mappedFrames->read (block, off, n);
            return true;
        }

        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, reference->decoded, c, (int) off, n);

        return true;
    };

    auto stale = false;

    if (! measureTruePeak (reference->sampleRate, reference->lengthSamples, readBlock, isCurrent,
                           reference->truePeakDb, stale))
    {
        // A stale measurement returns without touching the slot; only a real failure shows the
        // headroom message.
        if (! stale)
            fail (headroomText);

        return;
    }

    const juce::ScopedLock sl (slotLock);

    // Checked again under the lock: the generation may have changed during the peak measurement.
    if (! isCurrent())
        return;

    auto& info = slotInfos[index];
    info.loading = false;
    info.lengthSeconds = reference->lengthSeconds;
    info.waveform = std::move (waveform);

    reference->offset.store (info.offsetSeconds);
    reference->loop.store (info.loop);

    const auto length = reference->lengthSeconds;

    if (info.sectionIndex < 0)
    {
        reference->regionEnd.store (length);
    }
    else
    {
        auto& section = info.sections[(size_t) info.sectionIndex];
        // The saved section is clamped to the loaded length and written back: with a 25 s file,
        // start 30 becomes 25, and an end of 20, being before that start, also becomes 25.
        const auto start = std::isnan (section.start) ? 0.0 : juce::jlimit (0.0, length, section.start);
        const auto end = (std::isnan (section.end) || section.end < start) ? start : juce::jmin (section.end, length);

        section.start = start;
        section.end = end;
        reference->regionStart.store (start);
        reference->regionEnd.store (end);
        reference->pendingSeek.store (start);
    }

    // Gains set while the file was loading are held per slot and copied in just before publishing.
    reference->gainDb.store (pendingGainDb[index].load());
    reference->mixGainDb.store (pendingMixGainDb[index].load());

    publishReference (slot, std::move (reference));
}

} // namespace tallowmere
