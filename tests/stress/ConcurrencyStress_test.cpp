// Plays the host's audio thread against the message thread's slot, state, preset and meter
// operations on one processor, with random timing, then checks what must hold afterwards.
// Now and then the message thread waits for a load to land and the audio thread plays it,
// so that references are played, replaced and retired on any machine, however loaded.
// tools/run-gates.sh runs this binary under ThreadSanitizer as well as in the other trees.
//
// Heap traffic on the thread inside processBlock is counted: through the sanitizer's allocator
// hooks in sanitized builds, else by replacing the global operator new and delete, so this
// stays a test file of its own.

#include "support/AudioFiles.h"
#include "support/Loading.h"
#include "support/ScriptedPlayHead.h"
#include "support/SlotState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <random>
#include <thread>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define TALLOWMERE_SANITIZER_HEAP 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define TALLOWMERE_SANITIZER_HEAP 1
 #endif
#endif

#if TALLOWMERE_SANITIZER_HEAP
 #include <sanitizer/allocator_interface.h>
#endif

//==============================================================================
namespace
{
    thread_local bool insideProcessBlock = false;
    std::atomic<int> audioThreadAllocations { 0 };
    std::atomic<int> audioThreadFrees { 0 };

    void noteAllocation() noexcept
    {
        if (insideProcessBlock)
            audioThreadAllocations.fetch_add (1);
    }

    void noteFree (const volatile void* pointer) noexcept
    {
        if (pointer != nullptr && insideProcessBlock)
            audioThreadFrees.fetch_add (1);
    }
}

#if TALLOWMERE_SANITIZER_HEAP
// The sanitizers own operator new and delete, so their hooks see every allocation instead.
[[maybe_unused]] static const int heapHooksInstalled = __sanitizer_install_malloc_and_free_hooks (
    [] (const volatile void*, size_t) { noteAllocation(); },
    [] (const volatile void* pointer) { noteFree (pointer); });
#else
namespace
{
    void* allocate (std::size_t size)
    {
        noteAllocation();

        if (auto* pointer = std::malloc (size == 0 ? 1 : size))
            return pointer;

        throw std::bad_alloc();
    }

    void release (void* pointer) noexcept
    {
        noteFree (pointer);
        std::free (pointer);
    }
}

void* operator new (std::size_t size)                        { return allocate (size); }
void* operator new[] (std::size_t size)                      { return allocate (size); }
// <new> declares the sized forms only where sized deallocation is on.
#ifndef __cpp_sized_deallocation
void operator delete (void*, std::size_t) noexcept;
void operator delete[] (void*, std::size_t) noexcept;
#endif

void operator delete (void* pointer) noexcept                { release (pointer); }
void operator delete[] (void* pointer) noexcept              { release (pointer); }
void operator delete (void* pointer, std::size_t) noexcept   { release (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { release (pointer); }
#endif

//==============================================================================
namespace tallowmere
{
namespace
{
using test::SlotState;
using test::readSlotState;
using Access = ReferenceProcessorTestAccess;

//==============================================================================
/** The host's audio thread: blocks of changing sizes, a play head that moves, jumps and stops,
    and the parameter changes and match requests a host delivers with its blocks.

    While the message thread holds it on a slot, it selects that slot, plays from a place
    inside the file and changes neither, until a block has rendered the slot's reference;
    everything else stays random.
*/
class HostAudioThread
{
public:
    HostAudioThread (ReferenceProcessor& p, double sampleRate, unsigned int seed)
        : processor (p), fs (sampleRate), random (seed)
    {
        processor.setPlayHead (&playHead);

        for (const auto* id : { "ab", "slot", "filter", "band", "monitor", "slope" })
            parameters.push_back (processor.parameters.getParameter (id));

        slotParameter = processor.parameters.getParameter ("slot");

        thread = std::thread ([this] { run(); });
    }

    ~HostAudioThread()
    {
        stop();
        processor.setPlayHead (nullptr);
    }

    void stop()
    {
        shouldStop = true;

        if (thread.joinable())
            thread.join();
    }

    /** Message thread: holds the audio thread on slot until it has played reference, which the
        caller keeps alive until release().
    */
    void holdOn (int slot, const LoadedReference* reference)
    {
        heard = false;
        heldSlot = slot;
        heldReference = reference;
        holdSerial.fetch_add (1);
    }

    void release() { heldReference = nullptr; }

    std::atomic<int> blocks { 0 }, nonFiniteSamples { 0 };
    std::atomic<bool> heard { false };

private:
    void run()
    {
        constexpr int blockSizes[] { 1, 17, 64, 256, 441, 512, 1024, 4096 };
        juce::AudioBuffer<float> storage (2, 4096);
        juce::MidiBuffer midi;
        double phase = 0.0;

        while (! shouldStop)
        {
            const int n = blockSizes[pick (std::size (blockSizes))];
            const auto serial = holdSerial.load();
            const auto* held = heldReference.load();

            if (held != nullptr && serial != startedHold)
                startHold();

            moveTransport (n, held != nullptr);
            changeControls (held != nullptr);

            for (int i = 0; i < n; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / fs)
            {
                storage.setSample (0, i, 0.5f * (float) std::sin (phase));
                storage.setSample (1, i, 0.4f * (float) std::cos (phase));
            }

            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, n);

            insideProcessBlock = true;
            processor.processBlock (block, midi);
            insideProcessBlock = false;

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (block.getSample (channel, i)))
                        nonFiniteSamples.fetch_add (1);

            if (held != nullptr && Access::playingReference (processor).get() == held
                && processor.referencePositionSeconds.load() > 0.0)
                heard = true;

            blocks.fetch_add (1);

            if (pick (8) == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (pick (1500)));
        }
    }

    void startHold()
    {
        startedHold = holdSerial.load();
        setParameter (*slotParameter, slotParameter->convertTo0to1 ((float) heldSlot.load()));
        playHead.playing = true;
        playHead.timeSeconds = (double) pick (100) / 100.0;
    }

    void moveTransport (int n, bool holding)
    {
        if (! holding && pick (300) == 0)
            playHead.playing = ! playHead.playing;

        if (! holding && pick (150) == 0)
            playHead.timeSeconds = (double) pick (3000) / 100.0;
        else if (playHead.playing)
            playHead.timeSeconds += n / fs;
    }

    void changeControls (bool holding)
    {
        if (pick (40) == 0)
        {
            auto* parameter = parameters[pick (parameters.size())];

            if (! (holding && parameter == slotParameter))
                setParameter (*parameter, (float) pick (101) / 100.0f);
        }

        if (pick (25) == 0)
            processor.matchRequested = true;

        if (pick (200) == 0)
            processor.safeComparison = ! processor.safeComparison;
    }

    static void setParameter (juce::AudioProcessorParameter& parameter, float normalised)
    {
        parameter.setValue (normalised);
        parameter.sendValueChangedMessageToListeners (parameter.getValue());
    }

    size_t pick (size_t count) { return (size_t) std::uniform_int_distribution<size_t> (0, count - 1) (random); }

    ReferenceProcessor& processor;
    const double fs;
    std::mt19937 random;
    test::ScriptedPlayHead playHead;
    std::vector<juce::AudioProcessorParameter*> parameters;
    juce::RangedAudioParameter* slotParameter = nullptr;
    std::atomic<int> heldSlot { 0 }, holdSerial { 0 };
    std::atomic<const LoadedReference*> heldReference { nullptr };
    int startedHold = 0;
    std::atomic<bool> shouldStop { false };
    std::thread thread;
};

//==============================================================================
class ConcurrencyStress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Presets and the references folder live under HOME; keep them out of the user's.
        setenv ("HOME", home.get().getFullPathName().toRawUTF8(), 1);

        using test::writeAudioFile;
        using test::sine;
        ASSERT_TRUE (writeAudioFile (folder.getFile ("a48.wav"), 48000.0, 2, 3 * 48000, sine (440, 48000, 0.5f)));
        ASSERT_TRUE (writeAudioFile (folder.getFile ("b44.wav"), 44100.0, 2, 2 * 44100, sine (330, 44100, 0.7f)));
        ASSERT_TRUE (writeAudioFile (folder.getFile ("mono.wav"), 48000.0, 1, 2 * 48000, sine (220, 48000, 0.3f)));
        ASSERT_TRUE (writeAudioFile (folder.getFile ("c.flac"), 48000.0, 2, 2 * 48000, sine (550, 48000, 0.5f), 16));
        ASSERT_TRUE (writeAudioFile (folder.getFile ("d.ogg"), 44100.0, 2, 2 * 44100, sine (660, 44100, 0.5f)));

        juce::AudioBuffer<float> withNaN (2, 4800);
        withNaN.clear();
        withNaN.setSample (1, 2400, std::numeric_limits<float>::quiet_NaN());
        ASSERT_TRUE (test::writeFloatWav (folder.getFile ("nan.wav"), 48000.0, withNaN));

        juce::MemoryBlock junk (3000);
        for (size_t i = 0; i < junk.getSize(); ++i)
            junk[i] = (char) (i * 7919 % 251);
        ASSERT_TRUE (folder.getFile ("junk.wav").replaceWithData (junk.getData(), junk.getSize()));

        for (const auto* name : { "a48.wav", "b44.wav", "mono.wav", "c.flac", "d.ogg" })
            playableFiles.push_back (folder.getFile (name));

        files = playableFiles;

        for (const auto* name : { "nan.wav", "junk.wav", "missing.wav" })
            files.push_back (folder.getFile (name));
    }

    /** One random operation of the editor or the host on the message thread. */
    void messageThreadStep (ReferenceProcessor& processor)
    {
        const int slot = (int) pick (5) - 1;    // -1 and 3 are ignored by the checked operations
        const int validSlot = (int) pick (3);
        juce::String message;

        switch (pick (19))
        {
            case 0:
            case 1:  processor.loadReference (slot, files[pick (files.size())], pick (2) == 0); break;
            case 2:  processor.clearReference (slot); break;
            case 3:  relink (processor, validSlot); break;
            case 4:  processor.selectSection (slot, (int) pick (7) - 1); break;
            case 5:  processor.setSection (slot, (int) pick (5), (double) pick (40) / 10.0, (double) pick (40) / 10.0, "Part"); break;
            case 6:  processor.setLoop (validSlot, pick (2) == 0); processor.setOffset (validSlot, (double) pick (20) - 5.0); break;
            case 7:  processor.setBandRange ((int) pick (6), (float) (20 + pick (500)), (float) (600 + pick (15000))); break;
            case 8:  processor.setReferenceGainDb (validSlot, (float) pick (90) - 60.0f);
                     processor.setMixGainDb (validSlot, -(float) pick (60)); break;
            case 9:  processor.resetGains(); break;
            case 10: processor.getStateInformation (savedStates[pick (savedStates.size())]); break;
            case 11: processor.setStateInformation (savedStates[pick (savedStates.size())].getData(),
                                                    (int) savedStates[pick (savedStates.size())].getSize()); break;
            case 12: processor.savePreset (presetFile, message); break;
            case 13: processor.loadPreset (presetFile, message); break;
            case 14: processor.meterEngine.resetGeneration.fetch_add (1); break;
            case 15: processor.meterEngine.getResults(); processor.meterEngine.getHistory (600); break;
            case 16: while (processor.readAnalyzerBlock (analyzerChunk)) {} break;
            case 17: processor.copyReferenceToLibrary (validSlot, message); break;
            case 18: processor.setParameterValue ("slot", (float) validSlot); break;
            default: break;
        }

        for (int s = 0; s < ReferenceProcessor::numSlots; ++s)
        {
            ReferencePtr published;
            const auto state = readSlotState (processor, s, &published);
            EXPECT_NE (state, SlotState::inconsistent) << "slot " << s << " in no valid state";

            if (published != nullptr)
                seenReferences.push_back (published);
        }

        if (processor.referencePositionSeconds.load() > 0.0)
            ++playingSteps;

        if (pick (4) == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (pick (3000)));
    }

    /** Loads a playable file into a slot, waits for the load to land and for the audio thread
        to play it, however long either takes; the random steps that follow then replace or
        retire a reference that the audio thread holds.
    */
    void playOneReference (ReferenceProcessor& processor, HostAudioThread& audio)
    {
        const int slot = (int) pick (ReferenceProcessor::numSlots);
        processor.loadReference (slot, playableFiles[pick (playableFiles.size())], pick (2) == 0);
        EXPECT_TRUE (test::waitForLoads (processor)) << "the loader hangs";

        ReferencePtr published;
        const auto state = readSlotState (processor, slot, &published);
        EXPECT_EQ (state, SlotState::loaded) << "slot " << slot << " is " << test::toString (state);

        if (published == nullptr)
            return;

        seenReferences.push_back (published);
        audio.holdOn (slot, published.get());
        EXPECT_TRUE (test::waitUntil ([&] { return audio.heard.load(); })) << "slot " << slot << " was never played";

        if (processor.referencePositionSeconds.load() > 0.0)
            ++playingSteps;

        audio.release();
    }

    static void relink (ReferenceProcessor& processor, int slot)
    {
        const auto path = processor.getSlotInfo (slot).path;

        if (path.isNotEmpty())
            processor.loadReference (slot, juce::File (path), true);
    }

    size_t pick (size_t count) { return (size_t) std::uniform_int_distribution<size_t> (0, count - 1) (random); }

    test::TempFolder home, folder;
    std::vector<juce::File> playableFiles, files;
    juce::File presetFile { folder.getFile ("presets/stress.xml") };
    std::vector<juce::MemoryBlock> savedStates { 3 };
    juce::AudioBuffer<float> analyzerChunk { 4, 8192 };
    std::vector<std::weak_ptr<LoadedReference>> seenReferences;
    int playingSteps = 0;
    unsigned int seed = std::random_device{}();
    std::mt19937 random { seed };
};

//==============================================================================
TEST_F (ConcurrencyStress, MessageThreadOperationsInterleaveWithTheAudioThread)
{
    SCOPED_TRACE ("seed " + std::to_string (seed));

    // The counting must see heap traffic, or the checks at the end would prove nothing.
    insideProcessBlock = true;
    ::operator delete (::operator new (64));
    insideProcessBlock = false;
    ASSERT_EQ (audioThreadAllocations.exchange (0), 1);
    ASSERT_EQ (audioThreadFrees.exchange (0), 1);
    constexpr int stepsPerRate = 400;

    {
        ReferenceProcessor processor;

        for (auto& state : savedStates)
            processor.getStateInformation (state);

        // Host rates at which the 48 kHz files play from their mapping, then are decoded.
        for (const double rate : { 48000.0, 44100.0 })
        {
            SCOPED_TRACE (rate);
            processor.prepareToPlay (rate, 512);
            processor.setParameterValue ("ab", 1.0f);

            HostAudioThread audio (processor, rate, seed + (unsigned int) rate);

            for (int step = 0; step < stepsPerRate; ++step)
            {
                messageThreadStep (processor);

                if (step % 40 == 39)
                    playOneReference (processor, audio);
            }

            audio.stop();
            EXPECT_GT (audio.blocks.load(), 0);
            EXPECT_EQ (audio.nonFiniteSamples.load(), 0);
        }

        ASSERT_TRUE (test::waitForLoads (processor));

        for (int slot = 0; slot < ReferenceProcessor::numSlots; ++slot)
        {
            const auto state = readSlotState (processor, slot);
            EXPECT_TRUE (state == SlotState::empty || state == SlotState::loaded || state == SlotState::failed)
                << "slot " << slot << " is " << test::toString (state);
            EXPECT_FALSE (processor.getSlotInfo (slot).loading) << "slot " << slot;
        }
    }

    EXPECT_FALSE (seenReferences.empty()) << "no load ever completed";
    EXPECT_GT (playingSteps, 0) << "no reference was ever played";
    EXPECT_EQ (audioThreadFrees.load(), 0);
    EXPECT_EQ (audioThreadAllocations.load(), 0);

    for (const auto& reference : seenReferences)
        EXPECT_TRUE (reference.expired());
}

} // namespace
} // namespace tallowmere
