/*
 * Feeds fuzz inputs, chosen by name, to one processor that lives for the whole run, and writes the
 * seed corpora that the fuzzers start from. The first call builds the shared Environment. It
 * points HOME at a temporary folder, writes the fixture files, prepares the processor and stores
 * its default state. State and preset inputs restore that default state first. Reference inputs
 * load into slot 0 and clear it again afterwards. Every input then goes through checkAndPlay,
 * which waits for the loader to go idle, checks each slot and plays a few blocks. The result is an
 * empty string when nothing broke, or a description of what did.
 */
#include "FuzzInputs.h"

#include "support/AudioFiles.h"
#include "support/ProcessorAccess.h"
#include "support/ScriptedPlayHead.h"
#include "support/SlotState.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace tallowmere::fuzz
{
namespace
{
using Access = ReferenceProcessorTestAccess;

// 44.1 kHz WAV and AIFF inputs play from their memory map, every other rate is decoded.
constexpr double hostRate = 44100.0;
constexpr int blockSize = 512;

// The order here sets the order of getInputNames. Each extension also names an input with its dot
// dropped: ".flac" gives "reference-flac".
const char* const referenceExtensions[] { ".wav", ".aiff", ".flac", ".ogg", ".mp3", ".m4a" };

/** The audio files that the seed state documents name. They live at a fixed place, so that
    a saved input names the same files in every run, and are written once, through a rename,
    because fuzzers running side by side share them.
*/
juce::File getFixture (double sampleRate)
{
    // The rate is rounded into the name: 44100 gives reference44100.wav and 48000 gives
    // reference48000.wav.
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getChildFile ("tallowmere-fuzz-fixtures")
               .getChildFile ("reference" + juce::String (juce::roundToInt (sampleRate)) + ".wav");
}

bool writeFixtures()
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        const auto file = getFixture (rate);

        // A fixture that is already there is kept, so each file is written at most once across
        // runs.
        if (file.existsAsFile())
            continue;

        file.getParentDirectory().createDirectory();
        // The unique name keeps fuzzers from writing the same temporary file, and because it sits
        // in the same folder the move is a rename.
        const auto temporary = file.getSiblingFile (juce::Uuid().toString() + file.getFileName());

        // The fixture holds rate / 10 frames, which is 4410 frames (0.1 s) at 44.1 kHz. If the
        // move fails but the file now exists, another fuzzer won the race, and that still counts
        // as success.
        if (! test::writeAudioFile (temporary, rate, 2, (juce::int64) rate / 10, test::sine (440.0, rate, 0.5f))
            || ! (temporary.moveFileTo (file) || file.existsAsFile()))
            return false;
    }

    return true;
}

/** Polls more often than test::waitUntil: every input waits here, and fuzzing lives on speed. */
bool waitForIdleLoader (ReferenceProcessor& processor)
{
    auto& pool = Access::loaderPool (processor);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (test::hangGuardMs);

    // The pool is checked before the deadline, so an idle loader returns true at once.
    while (pool.getNumJobs() > 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }

    return true;
}

//==============================================================================
/** One processor for the whole run: building one per input would spend the time on
    allocating its buffers and starting its threads.
*/
struct Environment
{
    Environment()
    {
        // Presets and the references folder live under HOME; keep them out of the user's.
        setenv ("HOME", home.get().getFullPathName().toRawUTF8(), 1);
        // When this is false, feedInput refuses every input and writeSeedCorpora fails.
        fixturesWritten = writeFixtures();
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (hostRate, blockSize);

        // The jumps between the played passages would each restart the meter's loudness
        // states, which costs more than the rest of an input; the meter is not what is fuzzed.
        processor.resetOnSeek = false;
        // The state is taken after prepareToPlay and resetOnSeek, so resetToDefaultState brings
        // back this exact configuration.
        processor.getStateInformation (defaultState);
    }

    ~Environment()
    {
        // playHead is declared after processor, so it is destroyed first; detaching it here keeps
        // the processor from holding a dangling play head while it is torn down.
        processor.setPlayHead (nullptr);
    }

    // This is declared first, so it is constructed before the other members and destroyed after
    // them.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    test::TempFolder home;
    ReferenceProcessor processor;
    test::ScriptedPlayHead playHead;
    juce::MemoryBlock defaultState;
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;
    bool fixturesWritten = false;
};

Environment& getEnvironment()
{
    // A function-local static, built on the first call; feedInput and writeSeedCorpora share it.
    static Environment environment;
    return environment;
}

//==============================================================================
juce::String checkSlots (ReferenceProcessor& processor)
{
    // While a load is still running, "loading" is a normal slot state, so the slots are only
    // judged once the loader is idle.
    if (! waitForIdleLoader (processor))
        return "the loader hangs";

    for (int slot = 0; slot < ReferenceProcessor::numSlots; ++slot)
    {
        ReferencePtr reference;
        const auto state = test::readSlotState (processor, slot, &reference);

        if (state == test::SlotState::loading || state == test::SlotState::inconsistent)
            return "slot " + juce::String (slot) + " is " + test::toString (state) + " with an idle loader";

        // An empty slot has nothing more to check.
        if (reference == nullptr)
            continue;

        const auto info = processor.getSlotInfo (slot);

        if (info.waveform.size() != (size_t) SlotInfo::waveformPoints)
            return "a loaded slot has a waveform of " + juce::String ((int) info.waveform.size()) + " points";

        // The check is written in negated form so that NaN, which fails every comparison, is
        // caught along with points below 0.001.
        for (const auto point : info.waveform)
            if (! (point >= 0.001f && std::isfinite (point)))
                return "waveform point " + juce::String (point);

        if (! (reference->sampleRate > 0.0 && std::isfinite (reference->sampleRate))
            || ! (reference->lengthSeconds >= 0.0 && std::isfinite (reference->lengthSeconds))
            || reference->lengthSamples < 0
            || reference->numChannels < 1 || reference->numChannels > 2)
            return "a loaded reference with rate " + juce::String (reference->sampleRate)
                   + ", length " + juce::String (reference->lengthSeconds) + " s, "
                   + juce::String (reference->lengthSamples) + " frames, "
                   + juce::String (reference->numChannels) + " channels";
    }

    return {};
}

/** Plays B at a few host times, with a match request and band solo on the way. */
juce::String play (Environment& environment)
{
    auto& processor = environment.processor;
    processor.setParameterValue ("ab", 1.0f);
    processor.setParameterValue ("filter", 0.0f);

    // The start times jump both forward and back (0.25 to 7.5, then 7.5 to 0.01), so the processor
    // meets seeks in both directions.
    for (const double start : { 0.0, 0.012, 0.25, 7.5, 0.01 })
    {
        environment.playHead.playing = true;
        environment.playHead.timeSeconds = start;

        // The input is a fresh sine every block, stepping 0.05 rad per frame on channel 0 and 0.06
        // on channel 1, because processBlock overwrites the buffer in place.
        for (int channel = 0; channel < 2; ++channel)
            for (int frame = 0; frame < blockSize; ++frame)
                environment.block.setSample (channel, frame, 0.25f * std::sin ((float) frame * (0.05f + (float) channel * 0.01f)));

        processor.processBlock (environment.block, environment.midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int frame = 0; frame < blockSize; ++frame)
                if (! std::isfinite (environment.block.getSample (channel, frame)))
                    return "a non-finite output sample";

        // This runs after the first block, so the first block plays without a match request or the
        // filter and the remaining four play with both.
        processor.matchRequested = true;
        processor.setParameterValue ("filter", 1.0f);
    }

    environment.playHead.playing = false;
    return {};
}

// Blocks are played only when every slot passed its check.
juce::String checkAndPlay (Environment& environment)
{
    auto problem = checkSlots (environment.processor);
    return problem.isNotEmpty() ? problem : play (environment);
}

juce::String resetToDefaultState (Environment& environment)
{
    environment.processor.setStateInformation (environment.defaultState.getData(), (int) environment.defaultState.getSize());
    // Waiting here lets the default state's own loads finish, so they cannot show up as stuck
    // loads of the next input.
    return waitForIdleLoader (environment.processor) ? juce::String() : juce::String ("the default state did not settle");
}

//==============================================================================
juce::String feedState (Environment& environment, const void* data, size_t size)
{
    // Starting from the default state makes each result depend only on its own input, not on the
    // ones fed before it.
    if (auto problem = resetToDefaultState (environment); problem.isNotEmpty())
        return problem;

    // The return of setStateInformation is not checked; the slot checks and playback decide
    // whether the input passed.
    environment.processor.setStateInformation (data, (int) size);
    return checkAndPlay (environment);
}

/** The bytes as the XML text inside the framework's binary wrapper, the way a host hands back
    a state that some other program edited.
*/
juce::String feedStateDocument (Environment& environment, const uint8_t* data, size_t size)
{
    juce::MemoryOutputStream wrapped;
    wrapped.writeInt (0x21324356);
    // The length counts the zero byte written after the data: 10 input bytes give 11.
    wrapped.writeInt ((int) size + 1);
    wrapped.write (data, size);
    wrapped.writeByte (0);
    return feedState (environment, wrapped.getData(), wrapped.getDataSize());
}

juce::String feedPreset (Environment& environment, const uint8_t* data, size_t size)
{
    if (auto problem = resetToDefaultState (environment); problem.isNotEmpty())
        return problem;

    const auto file = environment.home.getFile ("input.xml");

    // A file that cannot be written is not counted as a problem of the input.
    if (! file.replaceWithData (data, size))
        return {};

    juce::String message;

    // A loaded preset must leave the message empty. A refused one must give exactly the message
    // below; any other text is reported.
    if (environment.processor.loadPreset (file, message))
    {
        if (message.isNotEmpty())
            return "a preset that loaded set the message \"" + message + "\"";
    }
    else if (message != "This is not a Reference preset.")
    {
        return "a refused preset gave the message \"" + message + "\"";
    }

    return checkAndPlay (environment);
}

juce::String feedReference (Environment& environment, const juce::String& extension, const uint8_t* data, size_t size)
{
    auto& processor = environment.processor;
    // The extension picks the file's type, for example "input.flac".
    const auto file = environment.home.getFile ("input" + extension);

    if (! file.replaceWithData (data, size))
        return {};

    processor.setParameterValue ("slot", 0.0f);
    processor.loadReference (0, file, false);
    auto problem = checkAndPlay (environment);

    if (problem.isEmpty())
    {
        // The loader is idle after checkAndPlay, so the load must have ended as loaded or failed.
        const auto state = test::readSlotState (processor, 0);

        if (state != test::SlotState::loaded && state != test::SlotState::failed)
            problem = juce::String ("a load ended ") + test::toString (state);
    }

    if (problem.isEmpty())
    {
        // Again, looping inside a short section.
        processor.setSection (0, 0, 0.01, 0.03, "Loop");
        processor.selectSection (0, 0);
        processor.setLoop (0, true);
        problem = play (environment);
    }

    // Slot 0 is cleared even when a problem was found, so the next input starts with it empty.
    processor.clearReference (0);
    return problem;
}

//==============================================================================
void writeSeed (const juce::File& folder, const juce::String& name, const void* data, size_t size)
{
    folder.createDirectory();
    folder.getChildFile (name).replaceWithData (data, size);
}

/** States of a fresh processor and of one with two references, sections, offsets and gains. */
bool writeStateSeeds (const juce::File& root)
{
    // This is a processor of its own, never prepared; the environment's processor is left as it
    // was.
    ReferenceProcessor processor;

    for (int variant = 0; variant < 2; ++variant)
    {
        // Variant 1 reuses variant 0's processor, so state1 is the fresh state plus the loads and
        // edits below.
        if (variant == 1)
        {
            processor.loadReference (0, getFixture (44100.0), false);
            processor.loadReference (1, getFixture (48000.0), false);

            // Both loads must finish before the state is saved, or the seed could record slots
            // that are still loading.
            if (! waitForIdleLoader (processor))
                return false;

            processor.setSection (0, 1, 0.1, 0.3, "Chorus");
            processor.selectSection (0, 1);
            processor.setLoop (0, true);
            processor.setOffset (1, 2.5);
            processor.setReferenceGainDb (1, -4.5f);
            processor.setMixGainDb (0, -2.0f);
            processor.setBandRange (2, 300.0f, 900.0f);
            processor.setParameterValue ("ab", 1.0f);
            processor.setParameterValue ("filter", 1.0f);
            processor.safeComparison = true;
        }

        const auto name = "state" + juce::String (variant);

        juce::MemoryBlock binary;
        processor.getStateInformation (binary);
        // state-bytes seeds are the raw binary state; state-document seeds are the XML text that
        // feedStateDocument wraps.
        writeSeed (root.getChildFile ("state-bytes"), name, binary.getData(), binary.getSize());

        const auto text = processor.createStateXml()->toString();
        writeSeed (root.getChildFile ("state-document"), name + ".xml", text.toRawUTF8(), text.getNumBytesAsUTF8());

        juce::String message;

        if (! processor.savePreset (root.getChildFile ("preset").getChildFile (name + ".xml"), message))
            return false;
    }

    return true;
}

/** Short files of each kind that the framework writes, in a few rates, widths and layouts. */
bool writeAudioSeeds (const juce::File& root)
{
    struct Seed { const char* extension; double rate; int channels; int bits; };
    const Seed seeds[] {
        { ".wav", 44100.0, 2, 16 }, { ".wav", 48000.0, 1, 24 }, { ".wav", 44100.0, 1, 8 },
        { ".aiff", 44100.0, 2, 16 }, { ".aiff", 48000.0, 1, 24 },
        { ".flac", 44100.0, 2, 16 }, { ".flac", 48000.0, 1, 24 },
        { ".ogg", 44100.0, 2, 16 }, { ".ogg", 48000.0, 1, 16 },
    };

    // The index runs across every folder, so the files are named seed0 to seed8.
    int index = 0;

    for (const auto& seed : seeds)
    {
        const auto folder = root.getChildFile ("reference-" + juce::String (seed.extension).substring (1));
        folder.createDirectory();
        const auto file = folder.getChildFile ("seed" + juce::String (index++) + seed.extension);

        // Each seed is 0.05 s long: 2205 frames at 44.1 kHz and 2400 at 48 kHz.
        if (! test::writeAudioFile (file, seed.rate, seed.channels, (juce::int64) (seed.rate * 0.05),
                                    test::sine (440.0, seed.rate, 0.5f), seed.bits))
            return false;
    }

    // 2205 frames is 0.05 s at 44.1 kHz. The amplitude of 1.5 goes beyond full scale, which only a
    // float WAV can store.
    juce::AudioBuffer<float> loud (2, 2205);

    for (int frame = 0; frame < loud.getNumSamples(); ++frame)
        for (int channel = 0; channel < 2; ++channel)
            loud.setSample (channel, frame, 1.5f * std::sin ((float) frame * 0.3f));

    return test::writeFloatWav (root.getChildFile ("reference-wav").getChildFile ("float.wav"), 44100.0, loud);
}

} // namespace

//==============================================================================
juce::StringArray getInputNames()
{
    // Three state inputs plus one per extension give nine names.
    juce::StringArray names { "state-bytes", "state-document", "preset" };

    for (const auto* extension : referenceExtensions)
        names.add ("reference-" + juce::String (extension).substring (1));

    return names;
}

juce::String feedInput (const juce::String& inputName, const uint8_t* data, size_t size)
{
    auto& environment = getEnvironment();

    if (! environment.fixturesWritten)
        return "could not write the fixture files";

    if (inputName == "state-bytes")    return feedState (environment, data, size);
    if (inputName == "state-document") return feedStateDocument (environment, data, size);
    if (inputName == "preset")         return feedPreset (environment, data, size);

    // The name is rebuilt here the same way getInputNames builds it, so the two lists always
    // agree.
    for (const auto* extension : referenceExtensions)
        if (inputName == "reference-" + juce::String (extension).substring (1))
            return feedReference (environment, extension, data, size);

    return "unknown input " + inputName;
}

bool writeSeedCorpora (const juce::File& root)
{
    // The environment sets HOME and writes the fixtures.
    return getEnvironment().fixturesWritten && writeStateSeeds (root) && writeAudioSeeds (root);
}

} // namespace tallowmere::fuzz
