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
    void readMappedFrame (const MappedFrames& frames, juce::int64 index, int numChannels, float& left, float& right)
    {
        float frame[2] {};
        frames.readFrame (index, frame);
        left = frame[0];
        right = numChannels == 1 ? frame[0] : frame[1];
    }

    // Converting seconds to frames leaves rounding noise; a position that close to a whole frame
    // is that frame, so a reference at the host's rate plays its samples unchanged.
    double snapToWholeFrame (double frames)
    {
        const auto whole = std::round (frames);
        return std::abs (frames - whole) < 1.0e-5 ? whole : frames;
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

        const auto seconds = position->getTimeInSeconds();
        const auto samples = position->getTimeInSamples();

        if (seconds)
            block.hostTime = *seconds;
        else if (samples)
            block.hostTime = (double) *samples / currentSampleRate;

        // The sample count places frames exactly; seconds carry the rounding of a division.
        block.hostFrame = samples ? (double) *samples : block.hostTime * currentSampleRate;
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
    const auto step = sr / currentSampleRate;
    auto regionStart = reference->regionStart.load() * sr;
    auto regionEnd = reference->regionEnd.load() * sr;

    // At the host's rate the loop's edges are whole frames, so wraps land on file frames too.
    if (step == 1.0)
    {
        regionStart = std::round (regionStart);
        regionEnd = std::round (regionEnd);
    }

    const auto regionLength = regionEnd - regionStart;
    const bool looping = reference->loop.load() && regionEnd > regionStart + 1.0;
    const auto offsetFrames = reference->offset.load() * currentSampleRate;

    // B starts at the exact frame of this block where host time reaches the offset.
    const auto framesUntilOffset = snapToWholeFrame (offsetFrames - block.hostFrame);
    const int firstFrame = framesUntilOffset <= 0.0 ? 0 : (int) juce::jmin ((double) block.n, std::ceil (framesUntilOffset));

    auto position = snapToWholeFrame (juce::jmax (block.hostFrame + firstFrame - offsetFrames, 0.0) * step);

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

    if (block.playing && firstFrame < block.n && canRender)
    {
        auto* outLeft = referenceScratch.getWritePointer (0);
        auto* outRight = referenceScratch.getWritePointer (1);
        const auto* decodedLeft = mapped == nullptr ? decoded.getReadPointer (0) : nullptr;
        const auto* decodedRight = mapped == nullptr ? decoded.getReadPointer (juce::jmin (1, decoded.getNumChannels() - 1)) : nullptr;

        for (int i = firstFrame; i < block.n; ++i)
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
                readMappedFrame (*reference->mappedFrames, index, numChannels, left, right);

                if (interpolate)
                {
                    float nextLeft, nextRight;
                    readMappedFrame (*reference->mappedFrames, index + 1, numChannels, nextLeft, nextRight);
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

    // A host that pre-rolls for latency plays a block at a position it then plays again: Ardour
    // resumes with the last block before the stop, and at 0, below which its pre-roll cannot go,
    // gives two blocks at 0. B follows the position, so the meter would measure those frames
    // twice with a jump between them that never plays. An offline render is measured whole,
    // as it comes: nothing of B is heard there.
    const bool replay = block.playing && ! block.offline && ! block.jump
                     && block.hostFrame <= lastPushedHostFrame + 0.5;

    if (! block.playing && ! block.offline)
    {
        // A locate while stopped becomes a meter reset once playback resumes.
        if (block.jump)
            pendingResync = true;

        // A reference taken over while nothing is pushed still resets side B at the next push.
        if (block.replaced)
            lastMeterSlot = -1;
    }
    else if (replay && ! referenceResetAtLastPush)
    {
        // The meter already holds these frames on both sides.
        if (block.replaced)
            lastMeterSlot = -1;
    }
    else
    {
        // Both sides go to the meter before any gain or listening filter. A replay of the one
        // block that B has been measured from, a pre-roll, starts B again with the replay; the
        // mix that played through both goes on.
        const bool resetMix = resetOnSeek.load() && (pendingResync || block.jump);
        const bool resetReference = resetMix || replay || activeSlot != lastMeterSlot || block.replaced;

        meterEngine.pushBlock (block.buffer, referenceScratch, block.n, resetMix, resetReference, block.offline);

        pendingResync = false;
        lastMeterSlot = activeSlot;
        expectedHostTime = block.hostTime + block.n / fs;
        lastPushedHostFrame = block.hostFrame;
        referenceResetAtLastPush = resetReference;
    }

    if (wasPlaying && ! block.playing)
        meterEngine.publishRequests.fetch_add (1);

    wasPlaying = block.playing;
}

} // namespace tallowmere
