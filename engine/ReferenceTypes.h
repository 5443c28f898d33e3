#pragma once

#include "engine/MappedFileGuard.h"
#include "engine/MappedFrames.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace tallowmere
{

//==============================================================================
/** A named passage of a reference, in seconds from the start of the file. */
struct ReferenceSection
{
    static constexpr int maxNameLength = 32;

    juce::String name;
    double start = 0.0;
    double end = 0.0;
};

//==============================================================================
/** Copy of one slot's editable record, as the editor and the state see it. */
struct SlotInfo
{
    static constexpr int numSections = 5;
    static constexpr int waveformPoints = 512;

    juce::String path;
    juce::String message;
    double lengthSeconds = 0.0;
    double offsetSeconds = 0.0;
    int sectionIndex = -1;
    bool loop = false;
    bool loading = false;
    std::array<ReferenceSection, numSections> sections;
    std::vector<float> waveform;
};

//==============================================================================
/** The audio of one loaded file. Built by the loader, then shared read-only with
    the audio thread; the few values the user may change while it plays are atomics.
*/
struct LoadedReference
{
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mappedReader;
    std::optional<MappedFrames> mappedFrames;      // how the audio thread reads mappedReader's frames
    std::unique_ptr<MappedFileGuard> mapGuard;     // declared after the reader: goes before it unmaps
    juce::AudioBuffer<float> decoded;

    std::atomic<double> pendingSeek { -1.0 };
    std::atomic<double> regionStart { 0.0 };
    std::atomic<double> regionEnd { 0.0 };
    std::atomic<double> offset { 0.0 };
    std::atomic<bool> loop { false };
    std::atomic<float> gainDb { 0.0f };
    std::atomic<float> mixGainDb { 0.0f };

    double truePeakDb = -std::numeric_limits<double>::infinity();
    double lengthSeconds = 0.0;
    double sampleRate = 48000.0;
    double position = 0.0;          // frames of the stored audio; audio thread only
    juce::int64 lengthSamples = 0;
    int numChannels = 2;
};

using ReferencePtr = std::shared_ptr<LoadedReference>;

//==============================================================================
enum MatchStatus : int
{
    noResult = 0,
    matched = 1,
    notEnoughAudio = 2,
    limitedByHeadroom = 3
};

} // namespace tallowmere
