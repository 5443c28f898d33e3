#include "engine/ReferenceProcessor.h"

namespace tallowmere
{

namespace
{
    constexpr int maximumReadFrames = 8192;
}

//==============================================================================
// Audio thread: the only writer.
void ReferenceProcessor::writeAnalyzer (const AudioBlock& block)
{
    int start1, size1, start2, size2;
    analyzerFifo.prepareToWrite (block.n, start1, size1, start2, size2);

    writeAnalyzerBlock (block, start1, size1, 0);
    writeAnalyzerBlock (block, start2, size2, size1);
    analyzerFifo.finishedWrite (size1 + size2);

    // The tail that did not fit is dropped; the count tells the reader there is a gap.
    if (size1 + size2 < block.n)
        analyzerOverflowCount.fetch_add (1);
}

void ReferenceProcessor::writeAnalyzerBlock (const AudioBlock& block, int start, int count, int sourceOffset)
{
    if (count <= 0)
        return;

    const auto* mixLeft = block.buffer.getReadPointer (0, sourceOffset);
    const auto* mixRight = block.buffer.getReadPointer (1, sourceOffset);
    const auto* refLeft = referenceScratch.getReadPointer (0, sourceOffset);
    const auto* refRight = referenceScratch.getReadPointer (1, sourceOffset);

    analyzerStorage.copyFrom (0, start, mixLeft, count, block.mixGain);
    analyzerStorage.copyFrom (1, start, mixRight, count, block.mixGain);
    analyzerStorage.copyFrom (2, start, refLeft, count, block.referenceGain);
    analyzerStorage.copyFrom (3, start, refRight, count, block.referenceGain);
}

//==============================================================================
// Message thread: the only reader.
bool ReferenceProcessor::readAnalyzerBlock (juce::AudioBuffer<float>& destination)
{
    const auto count = juce::jmin (analyzerFifo.getNumReady(), maximumReadFrames);

    if (count <= 0)
        return false;

    destination.setSize (4, count, false, false, true);

    int start1, size1, start2, size2;
    analyzerFifo.prepareToRead (count, start1, size1, start2, size2);

    // Raw pointers only: the buffer overload of copyFrom reads the storage's clear flag,
    // which the audio thread writes with every block.
    for (int channel = 0; channel < 4; ++channel)
    {
        if (size1 > 0)
            destination.copyFrom (channel, 0, analyzerStorage.getReadPointer (channel, start1), size1);

        if (size2 > 0)
            destination.copyFrom (channel, size1, analyzerStorage.getReadPointer (channel, start2), size2);
    }

    analyzerFifo.finishedRead (size1 + size2);
    return true;
}

} // namespace tallowmere
