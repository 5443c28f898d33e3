// Counts heap traffic and mutex locks on the thread that runs processBlock. This binary
// replaces the global allocation functions and interposes pthread_mutex_lock, so it must
// stay a test file of its own.

#include "support/AudioFiles.h"
#include "support/ProcessorAccess.h"
#include "support/ScriptedPlayHead.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <new>
#include <random>
#include <set>

//==============================================================================
namespace
{
    // Thread-local, so only the thread inside countOnThisThread counts. Allocations and locks on
    // the loader or any other thread leave the totals alone.
    thread_local bool counting = false;
    // Atomics, because the hooks below run on whichever thread calls them, though only the
    // counting thread ever adds to them.
    std::atomic<int> heapCalls { 0 };
    std::atomic<int> lockCalls { 0 };

    constexpr int maxRecordedMutexes = 64;
    // A fixed array, so recording a mutex inside the lock hook never allocates. Locks past the
    // 64th still add to lockCalls, but their mutexes are not kept.
    pthread_mutex_t* recordedMutexes[maxRecordedMutexes] {};
    std::atomic<int> recordedCount { 0 };

    // Called first by every allocation and release hook. It only reads the flag and bumps an
    // atomic, so it cannot itself allocate or lock.
    void noteHeapCall() noexcept
    {
        if (counting)
            heapCalls.fetch_add (1);
    }

    using MutexLockFunction = int (*) (pthread_mutex_t*);
    // Resolved on the first lock call and kept for every later one.
    std::atomic<MutexLockFunction> realMutexLock { nullptr };
}

extern "C"
{
    // glibc's own entry points. The replacements below forward to these rather than to malloc and
    // friends, so each request is counted once and no hook calls itself.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
    void* memalign (size_t, size_t); // declared by <malloc.h>, which the test does not include

    // Each C allocation function counts once when counting is on, then forwards unchanged.
    // aligned_alloc shares the memalign entry point.
    void* malloc (size_t size)                   { noteHeapCall(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size)     { noteHeapCall(); return __libc_calloc (count, size); }
    void* realloc (void* pointer, size_t size)   { noteHeapCall(); return __libc_realloc (pointer, size); }
    void* memalign (size_t alignment, size_t size) { noteHeapCall(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) { noteHeapCall(); return __libc_memalign (alignment, size); }

    // A null result from the aligned allocator becomes ENOMEM, because posix_memalign reports
    // failure by its return value.
    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteHeapCall();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    // free(nullptr) is not counted, so releasing an empty pointer on the audio thread is not heap
    // traffic.
    void free (void* pointer)
    {
        if (pointer != nullptr)
            noteHeapCall();

        __libc_free (pointer);
    }

    // Replaces the library's lock, so every pthread mutex lock in the process passes through here.
    // RTLD_NEXT finds the next definition after this binary's, which is the real lock.
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        auto real = realMutexLock.load();

        if (real == nullptr)
        {
            real = reinterpret_cast<MutexLockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
            realMutexLock.store (real);
        }

        if (counting)
        {
            lockCalls.fetch_add (1);
            // fetch_add gives each lock its own slot. For example, the 65th lock gets index 64 and
            // is counted but not stored.
            const auto index = recordedCount.fetch_add (1);

            if (index < maxRecordedMutexes)
                recordedMutexes[index] = mutex;
        }

        return real (mutex);
    }
}

//==============================================================================
namespace
{
    // Backs the throwing forms of new. A zero-size request becomes one byte, so each call returns
    // a distinct non-null pointer. Failure throws bad_alloc.
    void* allocate (std::size_t size)
    {
        noteHeapCall();

        if (auto* pointer = __libc_malloc (size == 0 ? 1 : size))
            return pointer;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        noteHeapCall();

        if (auto* pointer = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
            return pointer;

        throw std::bad_alloc();
    }

    // Shared by every form of delete. As with free, a null pointer is released without being
    // counted.
    void release (void* pointer) noexcept
    {
        if (pointer != nullptr)
            noteHeapCall();

        __libc_free (pointer);
    }
}

// Replacing every form of new counts C++ allocations too. Calling the glibc entry points directly
// means a new is counted once here, not again in malloc.
void* operator new (std::size_t size)                                          { return allocate (size); }
void* operator new[] (std::size_t size)                                        { return allocate (size); }
// The nothrow forms count and allocate the same way but return null on failure instead of
// throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept          { noteHeapCall(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept        { noteHeapCall(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a)                      { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                    { return allocateAligned (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept   { noteHeapCall(); return __libc_memalign ((size_t) a, size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { noteHeapCall(); return __libc_memalign ((size_t) a, size == 0 ? 1 : size); }

// <new> declares the sized forms only where sized deallocation is on.
#ifndef __cpp_sized_deallocation
void operator delete (void*, std::size_t) noexcept;
void operator delete[] (void*, std::size_t) noexcept;
void operator delete (void*, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void*, std::size_t, std::align_val_t) noexcept;
#endif

// Every delete form, whether sized, aligned or nothrow, ends in release, since freeing needs
// neither size nor alignment.
void operator delete (void* p) noexcept                                        { release (p); }
void operator delete[] (void* p) noexcept                                      { release (p); }
void operator delete (void* p, std::size_t) noexcept                           { release (p); }
void operator delete[] (void* p, std::size_t) noexcept                         { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept                 { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept               { release (p); }
void operator delete (void* p, std::align_val_t) noexcept                      { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                    { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept         { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept       { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept   { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }

//==============================================================================
using namespace tallowmere;
using Access = ReferenceProcessorTestAccess;

namespace
{
    // Result of one counted run: the heap and lock totals, plus the distinct mutexes seen among
    // the first 64 locks.
    struct Counts
    {
        int heap = 0, locks = 0;
        std::set<pthread_mutex_t*> mutexes;
    };

    // Resets the totals, then sets the flag only while function runs. Anything done while the flag
    // is set is charged to function, so the resets come before it and the reads after.
    template <typename Function>
    Counts countOnThisThread (Function&& function)
    {
        heapCalls = 0;
        lockCalls = 0;
        recordedCount = 0;

        counting = true;
        function();
        // Cleared before the result is built, since inserting into the std::set allocates and
        // would otherwise be counted.
        counting = false;

        Counts counts { heapCalls.load(), lockCalls.load(), {} };

        // recordedCount can pass the array size. Capping it keeps reads inside the array: for
        // example, 70 locks read only entries 0 to 63.
        for (int i = 0; i < juce::jmin (recordedCount.load(), maxRecordedMutexes); ++i)
            counts.mutexes.insert (recordedMutexes[i]);

        return counts;
    }

    // Builds a decoded stereo reference of seeded noise at ±0.3. For example, 48000 Hz for 30 s
    // gives 1,440,000 frames per channel. Callers build it before counting, so its allocations are
    // not charged to processBlock.
    ReferencePtr makeDecoded (double sampleRate, double seconds, unsigned seed)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
        auto reference = std::make_shared<LoadedReference>();
        const auto frames = (int) (sampleRate * seconds);
        reference->decoded.setSize (2, frames);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < frames; ++i)
                reference->decoded.setSample (channel, i, noise (generator));

        reference->sampleRate = sampleRate;
        reference->lengthSamples = frames;
        reference->lengthSeconds = seconds;
        reference->regionEnd = seconds;
        reference->truePeakDb = -10.0;
        return reference;
    }

    /** Off alignment: 32-bit samples two bytes off a multiple of four, read by copying frames out. */
    ReferencePtr makeMapped (const juce::File& file, bool offAlignment = false)
    {
        std::mt19937 generator (5);
        std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
        // Twenty seconds of 48 kHz stereo noise, written at 24 bits, or at 32 bits when off
        // alignment is asked for.
        EXPECT_TRUE (test::writeAudioFile (file, 48000.0, 2, 48000 * 20,
                                           [&] (int, juce::int64) { return noise (generator); }, offAlignment ? 32 : 24));
        // The padding call runs only for the off-alignment file. For the other file the expression
        // is already true.
        EXPECT_TRUE (! offAlignment || test::padWavBeforeData (file));

        auto reference = std::make_shared<LoadedReference>();
        // The reader maps the whole file and the expectation fails the test if mapping does not
        // succeed. The 20 s lengths below match the 48000 × 20 frames written.
        reference->mappedReader.reset (juce::WavAudioFormat().createMemoryMappedReader (file));
        EXPECT_TRUE (reference->mappedReader != nullptr && reference->mappedReader->mapEntireFile());
        reference->mappedFrames = MappedFrames::of (*reference->mappedReader);
        reference->lengthSamples = reference->mappedReader->lengthInSamples;
        reference->lengthSeconds = 20.0;
        reference->regionEnd = 20.0;
        reference->truePeakDb = -10.0;
        return reference;
    }

    // Prepared at 48 kHz with 512-sample blocks. The 4096-sample buffer holds the largest block
    // any run uses, and the seeded generator makes the input repeatable.
    struct RealtimeSafetyTest : ::testing::Test
    {
        static constexpr double fs = 48000.0;
        ReferenceProcessor processor;
        test::ScriptedPlayHead playHead;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer { 2, 4096 };
        std::mt19937 generator { 11 };

        void SetUp() override
        {
            // The play head is attached before prepareToPlay and marked playing, so each run
            // starts with a moving transport unless a test stops it.
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (fs, 512);
            playHead.playing = true;
        }

        void set (const char* id, float value) { processor.setParameterValue (id, value); }

        // Runs blocks of the given sizes on this thread, counting what they do.
        Counts run (std::initializer_list<int> sizes, int repeat = 1)
        {
            // Fresh noise is written and copied before counting starts, since both the fill and
            // the copy constructor may allocate.
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (channel, i, noise (generator));

            const juce::AudioBuffer<float> source (buffer);

            return countOnThisThread ([&]
            {
                for (int r = 0; r < repeat; ++r)
                {
                    for (const int n : sizes)
                    {
                        // processBlock writes into the buffer in place, so each block first
                        // restores its n input samples from source.
                        buffer.copyFrom (0, 0, source, 0, 0, n);
                        buffer.copyFrom (1, 0, source, 1, 0, n);
                        // Wraps the buffer's channel pointers with n samples instead of copying
                        // audio, giving the processor a block of exactly the requested size.
                        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
                        processor.processBlock (block, midi);

                        // Advances the play head by the block's length only while playing. For
                        // example, 512 samples at 48 kHz move it about 10.7 ms.
                        if (playHead.playing)
                            playHead.timeSeconds += n / fs;
                    }
                }
            });
        }
    };
}

//==============================================================================
TEST_F (RealtimeSafetyTest, CountingSeesAllocationsAndLocks)
{
    const auto counts = countOnThisThread ([]
    {
        auto* leaked = new int (3);
        delete leaked;
        void* block = std::malloc (16);
        std::free (block);
        juce::CriticalSection lock;
        const juce::ScopedLock sl (lock);
    });

    // Four heap calls: the new, the delete, the malloc and the free. The scoped lock accounts for
    // the single mutex lock.
    EXPECT_EQ (counts.heap, 4);
    EXPECT_EQ (counts.locks, 1);
}

TEST_F (RealtimeSafetyTest, EveryPathRunsWithoutHeapOrLocks)
{
    test::TempFolder folder;

    const auto expectClean = [] (const Counts& counts, const char* path)
    {
        EXPECT_EQ (counts.heap, 0) << path;
        EXPECT_EQ (counts.locks, 0) << path;
    };

    // With nothing published yet, this runs blocks above, below and at the prepared size, down to
    // a single sample.
    expectClean (run ({ 512, 64, 4096, 1 }, 4), "A only");

    // Three slots: decoded at the host rate, memory-mapped at the host rate, and decoded at 44.1
    // kHz. All are built before counting.
    Access::publish (processor, 0, makeDecoded (fs, 30.0, 1));
    Access::publish (processor, 1, makeMapped (folder.getFile ("mapped.wav")));
    Access::publish (processor, 2, makeDecoded (44100.0, 30.0, 2));

    set ("ab", 1.0f);
    expectClean (run ({ 512, 1000, 64 }, 10), "B decoded");

    set ("filter", 1.0f);
    set ("slope", 0.0f);
    expectClean (run ({ 512 }, 10), "solo 12 dB/oct");
    set ("low", 300.0f);
    expectClean (run ({ 512 }, 2), "solo edge moved");
    set ("slope", 1.0f);
    expectClean (run ({ 512, 77 }, 10), "solo 48 dB/oct");

    for (int monitor = 0; monitor < 5; ++monitor)
    {
        set ("monitor", (float) monitor);
        expectClean (run ({ 512 }, 3), "monitor mode");
    }

    set ("filter", 0.0f);
    set ("monitor", 0.0f);
    set ("slot", 1.0f);
    expectClean (run ({ 512 }, 20), "switch to mapped");
    EXPECT_EQ (Access::activeSlot (processor), 1);

    // The region and loop are changed directly on the reference now playing, between runs, so the
    // looped read path runs with 512- and 333-sample blocks.
    auto mapped = Access::playingReference (processor);
    mapped->regionStart = 1.0;
    mapped->regionEnd = 1.5;
    mapped->loop = true;
    expectClean (run ({ 512, 333 }, 10), "mapped loop");

    // Replaces slot 0 with a file whose samples cannot be read in place. The check below confirms
    // the copy-out path is the one in use.
    Access::publish (processor, 0, makeMapped (folder.getFile ("unaligned.wav"), true));
    set ("slot", 0.0f);
    expectClean (run ({ 512, 333 }, 20), "switch to a mapped file off alignment");
    EXPECT_FALSE (Access::playingReference (processor)->mappedFrames->readsInPlace());

    set ("slot", 2.0f);
    // 300 blocks of 512 samples play 3.2 s at 48 kHz from the 44.1 kHz slot.
    expectClean (run ({ 512 }, 300), "switch to another rate and fill the window");

    processor.matchRequested = true;
    expectClean (run ({ 512 }), "match");
    // exchange reads the status and resets it to noResult, so the later match check starts clean.
    EXPECT_EQ (processor.matchStatus.exchange (noResult), matched);

    // The meter lock is the one lock allowed, and only while serving a safe comparison.
    const auto meterRead = countOnThisThread ([this] { processor.meterEngine.getResults(); });
    ASSERT_GT (meterRead.locks, 0);

    // With a safe comparison, the match may take the meter's locks, but only the same number on
    // the same mutexes, and still no heap calls.
    processor.safeComparison = true;
    processor.matchRequested = true;
    const auto safeMatch = run ({ 512 });
    EXPECT_EQ (processor.matchStatus.exchange (noResult), matched);
    EXPECT_EQ (safeMatch.heap, 0);
    EXPECT_EQ (safeMatch.locks, meterRead.locks);
    EXPECT_EQ (safeMatch.mutexes, meterRead.mutexes);

    playHead.playing = false;
    expectClean (run ({ 512 }, 3), "stopped");

    processor.setNonRealtime (true);
    expectClean (run ({ 512 }, 3), "offline");
}
