// Cost of a whole load job, from loadReference until the reference is published: opening,
// the overview waveform, mapping or decoding (with resampling when the host runs at another
// rate), and the true-peak scan. A second group measures the memory that a decoded reference
// takes while it loads and once it is held.

#include "engine/ReferenceProcessor.h"
#include "support/AudioFiles.h"
#include "support/ProcessorAccess.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <map>

using namespace tallowmere;

namespace
{
    constexpr double fileRate = 48000.0;
    constexpr int blockSize = 512;

    enum Fixture { wav4Minutes, flac4Minutes, flac12Minutes };

    struct FixtureFile
    {
        const char* name;
        double seconds;
    };

    constexpr FixtureFile fixtureFiles[] = { { "reference-4min.wav",   240.0 },
                                             { "reference-4min.flac",  240.0 },
                                             { "reference-12min.flac", 720.0 } };

    /** A tone with a little noise on top: dense enough that the FLAC encoder cannot shrink it
        to nothing, so decoding does the work a real master would ask of it.
    */
    float fixtureSample (int channel, juce::int64 frame)
    {
        auto x = (juce::uint32) frame * 2654435761u + (juce::uint32) channel * 40503u;
        x ^= x >> 15;
        x *= 2246822519u;
        x ^= x >> 13;
        const auto noise = (float) x / 4294967296.0f - 0.5f;
        const auto tone = std::sin (juce::MathConstants<double>::twoPi * (220.0 + 110.0 * channel) * (double) frame / fileRate);
        return 0.4f * (float) tone + 0.1f * noise;
    }

    /** Writes each fixture on first use and keeps it for the rest of the process. */
    const juce::File& fixture (Fixture which)
    {
        static test::TempFolder folder;
        static std::map<Fixture, juce::File> written;

        if (auto found = written.find (which); found != written.end())
            return found->second;

        const auto& spec = fixtureFiles[which];
        const auto file = folder.getFile (spec.name);

        if (! test::writeAudioFile (file, fileRate, 2, (juce::int64) (spec.seconds * fileRate), fixtureSample))
            file.deleteFile();

        return written.emplace (which, file).first->second;
    }

    ReferencePtr published (ReferenceProcessor& processor)
    {
        return ReferenceProcessorTestAccess::slotReferences (processor)[0].load();
    }

    /** Starts a load into slot 0 and polls the slot's record until the job has finished. */
    bool loadAndWait (ReferenceProcessor& processor, const juce::File& file)
    {
        processor.loadReference (0, file, false);

        for (auto waited = 0; waited < 600000; ++waited)
        {
            if (! processor.getSlotInfo (0).loading)
                return true;

            juce::Thread::sleep (1);
        }

        return false;
    }

    /** Empties slot 0 and frees its audio: the first clear retires the reference into the release
        pool, the second publication finds it held by the pool alone and destroys it.
    */
    void freeSlot (ReferenceProcessor& processor)
    {
        processor.clearReference (0);
        processor.clearReference (0);
    }

    const char* checkLoaded (ReferenceProcessor& processor, bool expectMapped)
    {
        const auto reference = published (processor);

        if (reference == nullptr)
            return "the load published no reference";

        if ((reference->mappedReader != nullptr) != expectMapped)
            return expectMapped ? "expected a mapped reference, got a decoded one"
                                : "expected a decoded reference, got a mapped one";

        return nullptr;
    }

    //==============================================================================
    /** Arguments: fixture, host rate in Hz, 1 when the file should end up mapped. */
    void loadJob (benchmark::State& state)
    {
        const auto& file = fixture ((Fixture) state.range (0));
        const auto hostRate = (double) state.range (1);
        const auto expectMapped = state.range (2) != 0;

        if (! file.existsAsFile())
        {
            state.SkipWithError ("could not write the fixture");
            return;
        }

        ReferenceProcessor processor;
        processor.prepareToPlay (hostRate, blockSize);

        for (auto _ : state)
        {
            if (! loadAndWait (processor, file))
            {
                state.SkipWithError ("the load did not finish");
                break;
            }

            state.PauseTiming();
            const auto* error = checkLoaded (processor, expectMapped);
            freeSlot (processor);
            state.ResumeTiming();

            if (error != nullptr)
            {
                state.SkipWithError (error);
                break;
            }
        }

        processor.releaseResources();

        const auto frames = (double) state.iterations() * fixtureFiles[state.range (0)].seconds * fileRate;
        state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["x_realtime"] = benchmark::Counter (frames / fileRate, benchmark::Counter::kIsRate);
    }

    BENCHMARK (loadJob)
        ->ArgNames ({ "file", "host", "mapped" })
        ->Args ({ wav4Minutes, 48000, 1 })
        ->Args ({ wav4Minutes, 44100, 0 })
        ->Args ({ flac4Minutes, 48000, 0 })
        ->Unit (benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime (1.0);

    //==============================================================================
    /** Reads one "VmXXX:  1234 kB" line of /proc/self/status, in bytes; -1 when absent. */
    double statusBytes (const char* field)
    {
        const auto status = juce::File ("/proc/self/status").loadFileAsString();
        const auto line = status.fromFirstOccurrenceOf (juce::String (field) + ":", false, false).upToFirstOccurrenceOf ("\n", false, false);
        return line.isEmpty() ? -1.0 : line.trim().getLargeIntValue() * 1024.0;
    }

    /** Lowers the process's peak resident size to its current size (Linux 4.0 and later). */
    bool resetPeakResident()
    {
        std::ofstream clearRefs ("/proc/self/clear_refs");
        clearRefs << "5";
        clearRefs.flush();
        return clearRefs.good();
    }

    /** Resident-set growth of loading a decoded reference: the peak during the job and what
        stays resident while the slot holds it. Arguments: fixture.
    */
    void decodedMemory (benchmark::State& state)
    {
        const auto& file = fixture ((Fixture) state.range (0));

        if (! file.existsAsFile())
        {
            state.SkipWithError ("could not write the fixture");
            return;
        }

        ReferenceProcessor processor;
        processor.prepareToPlay (fileRate, blockSize);
        double peakGrowth = 0.0, heldGrowth = 0.0;

        for (auto _ : state)
        {
            if (! resetPeakResident())
            {
                state.SkipWithError ("cannot reset the peak resident size (/proc/self/clear_refs)");
                break;
            }

            const auto before = statusBytes ("VmRSS");

            if (! loadAndWait (processor, file))
            {
                state.SkipWithError ("the load did not finish");
                break;
            }

            peakGrowth = statusBytes ("VmHWM") - before;
            heldGrowth = statusBytes ("VmRSS") - before;

            state.PauseTiming();
            const auto* error = checkLoaded (processor, false);
            freeSlot (processor);
            state.ResumeTiming();

            if (error != nullptr)
            {
                state.SkipWithError (error);
                break;
            }
        }

        processor.releaseResources();

        state.counters["peak_bytes"] = peakGrowth;
        state.counters["held_bytes"] = heldGrowth;
        state.counters["decoded_bytes"] = 2.0 * sizeof (float) * fixtureFiles[state.range (0)].seconds * fileRate;
    }

    BENCHMARK (decodedMemory)
        ->ArgNames ({ "file" })
        ->Arg (flac4Minutes)
        ->Arg (flac12Minutes)
        ->Unit (benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations (1);
}
