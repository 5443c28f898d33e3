#pragma once

#include <juce_core/juce_core.h>

struct soxr;

namespace tallowmere
{

//==============================================================================
/** Streaming sample-rate converter for whole files, on libsoxr's high-quality
    linear-phase filter.

    Output is time-aligned with the input: the filter's delay is taken out, so input
    frame 0 lands on output frame 0. Call process() for each block, then flush() once
    after the last one to receive the tail. Not for the audio thread (it allocates).
*/
class Resampler
{
public:
    Resampler (double sourceRate, double targetRate, int numChannels);
    ~Resampler();

    /** False when the converter could not be made; process() and flush() then fail. */
    bool isValid() const noexcept;

    /** Converts numInputFrames of input, writing at most outputCapacity frames.
        All input is taken unless the output runs out of room first.
        Returns the frames written, or -1 on an error.
    */
    int process (const float* const* input, int numInputFrames, float* const* output, int outputCapacity);

    /** Marks the end of the input and writes the buffered tail, up to outputCapacity frames.
        Returns the frames written, or -1 on an error.
    */
    int flush (float* const* output, int outputCapacity);

private:
    int run (const float* const* input, int numInputFrames, float* const* output, int outputCapacity);

    ::soxr* converter = nullptr;
    int channels;
    juce::HeapBlock<const float*> inputPointers;
    juce::HeapBlock<float*> outputPointers;

    JUCE_DECLARE_NON_COPYABLE (Resampler)
};

} // namespace tallowmere
