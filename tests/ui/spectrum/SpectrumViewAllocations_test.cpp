// Counts the heap calls that painting the spectrum view makes on the painting thread; its own
// binary, because it replaces the global allocation functions (which is why the sanitizer
// builds, whose allocator those replacements bypass, do not run it).

#include "ui/spectrum/SpectrumView.h"

#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <new>

// The C library's own allocation entry points, which the replacement operators below call
// directly.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
    // Both are thread_local, so only heap calls made on the thread that sets `counting` are
    // tallied; the same operators serving other threads go uncounted.
    thread_local bool counting = false;
    thread_local int heapCalls = 0;

    // An alignment of 0 means the plain forms and goes to malloc, while any other value goes to
    // memalign. A zero-byte request is raised to one byte so it still yields a distinct non-null
    // pointer, and a failed allocation throws std::bad_alloc as the throwing forms of new must.
    void* allocate (std::size_t size, std::size_t alignment = 0)
    {
        if (counting)
            ++heapCalls;

        if (auto* pointer = alignment == 0 ? __libc_malloc (size == 0 ? 1 : size) : __libc_memalign (alignment, size == 0 ? 1 : size))
            return pointer;

        throw std::bad_alloc();
    }
}

// Each plain and aligned, single and array form of new passes through `allocate`, so every one of
// them is counted.
void* operator new (std::size_t size)                       { return allocate (size); }
void* operator new[] (std::size_t size)                     { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a)   { return allocate (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocate (size, (std::size_t) a); }
// <new> declares the sized forms only where sized deallocation is on.
#ifndef __cpp_sized_deallocation
void operator delete (void*, std::size_t) noexcept;
void operator delete[] (void*, std::size_t) noexcept;
void operator delete (void*, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void*, std::size_t, std::align_val_t) noexcept;
#endif

// Every delete form releases with the C library's free, whether the block came from malloc or
// memalign; the size and alignment arguments are ignored.
void operator delete (void* p) noexcept                     { __libc_free (p); }
void operator delete[] (void* p) noexcept                   { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept        { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept      { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept   { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept   { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }

namespace tallowmere::test
{
namespace
{
    struct SpectrumViewAllocationTest : ProcessorFixture
    {
        // One block reused by every call to `play`, so feeding audio does not allocate a buffer
        // per block.
        juce::AudioBuffer<float> block { 2, 512 };
        // The fixed seed gives the same noise on every run.
        juce::Random random { 3 };

        /** Noise on the mix, a block's worth of it. */
        void play (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block.getNumSamples(); ++i)
                        block.setSample (ch, i, 0.3f * (random.nextFloat() - 0.5f));

                processor.processBlock (block, midi);
            }
        }
    };
}

TEST_F (SpectrumViewAllocationTest, PaintingAtASettledSizeAllocatesNothing)
{
    set ("hold", 1.0f);
    set ("filter", 1.0f);

    for (auto scale : { 1.0f, 2.0f })
    {
        for (auto view : { 0.0f, 1.0f, 2.0f })
        {
            for (auto smoothing : { 0.0f, 0.33f })
            {
                SCOPED_TRACE (juce::String ("view ") + juce::String (view) + ", smoothing " + juce::String (smoothing)
                              + " at " + juce::String (scale));
                set ("view", view);
                set ("smoothing", smoothing);
                // A fresh view for each combination, so its buffers are first sized under that
                // combination's view mode, smoothing and scale.
                SpectrumView spectrum (processor);
                spectrum.setSize (1100, 500);
                juce::Image image (juce::Image::ARGB, juce::roundToInt (1100 * scale), juce::roundToInt (500 * scale), true);

                // Counting is switched on only around `paint`, so building the Graphics context
                // and its transform is not tallied.
                const auto paint = [&]
                {
                    juce::Graphics g (image);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    counting = true;
                    spectrum.paint (g);
                    counting = false;
                };

                // The first paint after a full analysis window sizes the buffers.
                play (20);
                spectrum.update();
                paint();

                for (int tick = 0; tick < 10; ++tick)
                {
                    play (4);
                    spectrum.update();
                    // Reset just before the counted paint, so only that paint's heap calls reach
                    // the check.
                    heapCalls = 0;
                    paint();
                    EXPECT_EQ (heapCalls, 0) << "tick " << tick;
                }
            }
        }
    }
}

} // namespace tallowmere::test
