#include "engine/ReferenceProcessor.h"

namespace tallowmere
{

namespace
{
    float linearGainOf (const std::atomic<float>& decibels)
    {
        return juce::Decibels::decibelsToGain (decibels.load(), -100.0f);
    }

    // Reads one frame of a mapped file; a mono file is heard on both sides.
    void readMappedFrame (const juce::MemoryMappedAudioFormatReader& reader, juce::int64 index,
                          int numChannels, float& left, float& right)
    {
        float frame[2] {};
        reader.getSample (index, frame);
        left = frame[0];
        right = numChannels == 1 ? frame[0] : frame[1];
    }
}

//==============================================================================
float ReferenceProcessor::rawParameter (const char* parameterId) const
{
    return parameters.getRawParameterValue (parameterId)->load();
}

void ReferenceProcessor::selectReference (AudioBlock& block)
{
    const auto slot = juce::jlimit (0, numSlots - 1, (int) rawParameter ("slot"));
    auto selected = slotReferences[(size_t) slot].load();

    if (slot == activeSlot && selected == playingReference)
        return;

    // Never swap what is being heard: fade to A first and try again next block.
    if (crossfadeSmoother.getCurrentValue() > 0.0f)
    {
        block.switchPending = true;
        return;
    }

    if (selected != playingReference)
    {
        referenceGainSmoother.setCurrentAndTargetValue (selected != nullptr ? linearGainOf (selected->gainDb) : 1.0f);

        if (activeSlot < 0)
            mixGainSmoother.setCurrentAndTargetValue (selected != nullptr ? linearGainOf (selected->mixGainDb) : 1.0f);

        block.replaced = true;
    }

    playingReference = std::move (selected);
    activeSlot = slot;
}

void ReferenceProcessor::readPlayHead (AudioBlock& block)
{
    block.offline = isNonRealtime();

    auto* transport = getPlayHead();

    if (transport == nullptr)
        return;

    if (const auto position = transport->getPosition())
    {
        block.playing = position->getIsPlaying();

        if (const auto seconds = position->getTimeInSeconds())
            block.hostTime = *seconds;
        else if (const auto samples = position->getTimeInSamples())
            block.hostTime = (double) *samples / currentSampleRate;
    }
}

//==============================================================================
void ReferenceProcessor::renderReference (AudioBlock& block)
{
    auto* reference = block.reference.get();

    if (reference == nullptr)
    {
        referencePositionSeconds.store (0.0);
        return;
    }

    // Host time alone places the reference; a seek request is consumed so that it cannot
    // act later by surprise.
    reference->pendingSeek.exchange (-1.0);

    const auto sr = reference->sampleRate;
    const auto regionStart = reference->regionStart.load() * sr;
    const auto regionEnd = reference->regionEnd.load() * sr;
    const auto regionLength = regionEnd - regionStart;
    const bool looping = reference->loop.load() && regionEnd > regionStart + 1.0;
    const auto offset = reference->offset.load();

    auto position = juce::jmax (block.hostTime - offset, 0.0) * sr;

    if (looping && position >= regionStart)
        position = regionStart + std::fmod (position - regionStart, regionLength);

    const auto* mapped = reference->mappedReader.get();
    const auto& decoded = reference->decoded;
    const auto numChannels = reference->numChannels;

    auto length = reference->lengthSamples;

    if (mapped == nullptr)
        length = juce::jmin (length, (juce::int64) decoded.getNumSamples());

    const auto lengthFrames = (double) length;
    position = juce::jlimit (0.0, lengthFrames, position);

    const bool canRender = mapped != nullptr ? numChannels >= 1 && mapped->numChannels <= 2
                                             : decoded.getNumChannels() > 0;

    if (block.playing && block.hostTime >= offset && canRender)
    {
        const auto step = sr / currentSampleRate;
        auto* outLeft = referenceScratch.getWritePointer (0);
        auto* outRight = referenceScratch.getWritePointer (1);
        const auto* decodedLeft = mapped == nullptr ? decoded.getReadPointer (0) : nullptr;
        const auto* decodedRight = mapped == nullptr ? decoded.getReadPointer (juce::jmin (1, decoded.getNumChannels() - 1)) : nullptr;

        for (int i = 0; i < block.n; ++i)
        {
            if (looping && position >= regionEnd)
                position = regionStart + std::fmod (position - regionStart, regionLength);

            if (position >= lengthFrames)
                continue;

            const auto index = (juce::int64) position;
            const auto frac = (float) (position - (double) index);
            const bool interpolate = frac > 0.0f && index + 1 < length;
            float left, right;

            if (mapped != nullptr)
            {
                readMappedFrame (*mapped, index, numChannels, left, right);

                if (interpolate)
                {
                    float nextLeft, nextRight;
                    readMappedFrame (*mapped, index + 1, numChannels, nextLeft, nextRight);
                    left += (nextLeft - left) * frac;
                    right += (nextRight - right) * frac;
                }
            }
            else
            {
                left = decodedLeft[index];
                right = decodedRight[index];

                if (interpolate)
                {
                    left += (decodedLeft[index + 1] - left) * frac;
                    right += (decodedRight[index + 1] - right) * frac;
                }
            }

            outLeft[i] = left;
            outRight[i] = right;
            position += step;
        }
    }

    reference->position = position;
    referencePositionSeconds.store (juce::jmin (position / sr, reference->lengthSeconds));
}

//==============================================================================
void ReferenceProcessor::pushToMeter (AudioBlock& block)
{
    const auto fs = currentSampleRate;
    block.jump = std::abs (block.hostTime - expectedHostTime) > juce::jmax (2.0 * block.n / fs, 0.02);

    if (! block.playing && ! block.offline)
    {
        // A locate while stopped becomes a meter reset once playback resumes.
        if (block.jump)
            pendingResync = true;

        // A reference taken over while nothing is pushed still resets side B at the next push.
        if (block.replaced)
            lastMeterSlot = -1;
    }
    else
    {
        // Both sides go to the meter before any gain or listening filter.
        const bool resetMix = resetOnSeek.load() && (pendingResync || block.jump);
        const bool resetReference = resetMix || activeSlot != lastMeterSlot || block.replaced;

        meterEngine.pushBlock (block.buffer, referenceScratch, block.n, resetMix, resetReference, block.offline);

        pendingResync = false;
        lastMeterSlot = activeSlot;
        expectedHostTime = block.hostTime + block.n / fs;
    }

    if (wasPlaying && ! block.playing)
        meterEngine.publishRequests.fetch_add (1);

    wasPlaying = block.playing;
}

} // namespace tallowmere
