#include "engine/Resampler.h"

#include <soxr.h>

namespace tallowmere
{

namespace
{
    // soxr buffers all the output that one call asks for before copying it
    // out, so an unbounded request on a steep upsampling ratio grows that buffer to the
    // size of the whole file (quadratic copying as it grows). Asking in pieces keeps it small.
    constexpr int maxFramesPerCall = 16384;
}

Resampler::Resampler (double sourceRate, double targetRate, int numChannels)
    : channels (numChannels),
      inputPointers ((size_t) numChannels),
      outputPointers ((size_t) numChannels)
{
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_HQ, 0);
    soxr_error_t error = nullptr;

    converter = soxr_create (sourceRate, targetRate, (unsigned) numChannels, &error, &io, &quality, nullptr);

    if (error != nullptr && converter != nullptr)
    {
        soxr_delete (converter);
        converter = nullptr;
    }
}

Resampler::~Resampler()
{
    if (converter != nullptr)
        soxr_delete (converter);
}

bool Resampler::isValid() const noexcept
{
    return converter != nullptr;
}

int Resampler::process (const float* const* input, int numInputFrames, float* const* output, int outputCapacity)
{
    return input == nullptr ? -1 : run (input, numInputFrames, output, outputCapacity);
}

int Resampler::flush (float* const* output, int outputCapacity)
{
    return run (nullptr, 0, output, outputCapacity);
}

int Resampler::run (const float* const* input, int numInputFrames, float* const* output, int outputCapacity)
{
    if (converter == nullptr)
        return -1;

    int taken = 0, written = 0;

    // soxr may take only part of the input, or hold back output, per call: keep going
    // until the input is used up (or, for the tail, nothing more comes) or the output is full.
    while (written < outputCapacity)
    {
        for (int c = 0; c < channels; ++c)
        {
            outputPointers[c] = output[c] + written;

            if (input != nullptr)
                inputPointers[c] = input[c] + taken;
        }

        const auto request = juce::jmin (outputCapacity - written, maxFramesPerCall);
        size_t inputDone = 0, outputDone = 0;
        const auto error = soxr_process (converter,
                                         input != nullptr ? inputPointers.get() : nullptr,
                                         (size_t) (numInputFrames - taken), &inputDone,
                                         outputPointers.get(), (size_t) request, &outputDone);

        if (error != nullptr)
            return -1;

        taken += (int) inputDone;
        written += (int) outputDone;

        const auto inputUsedUp = input != nullptr && taken >= numInputFrames;

        if (inputUsedUp || (inputDone == 0 && outputDone == 0))
            break;
    }

    return written;
}

} // namespace tallowmere
