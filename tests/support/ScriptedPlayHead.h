#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tallowmere::test
{

/** A play head whose transport the test sets before each block. */
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    bool playing = false;
    double timeSeconds = 0.0;
    juce::Optional<int64_t> timeSamples;   // given to the processor only when set
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSeconds (timeSeconds);
        info.setTimeInSamples (timeSamples);
        return info;
    }
};

} // namespace tallowmere::test
