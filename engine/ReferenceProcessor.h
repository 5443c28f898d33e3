#pragma once

#include "engine/Biquad.h"
#include "engine/ExactPowerSum.h"
#include "engine/MeterEngine.h"
#include "engine/ReferenceTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace tallowmere
{

/** A sample rate as the user reads it: "44.1 kHz", "48 kHz", "22.05 kHz". */
juce::String formatSampleRate (double hz);

//==============================================================================
/** The plug-in's processor: owns the parameters, the three reference slots and their
    loader, the audio path and the meter engine.

    Threads: the message thread runs construction, state, slot and preset operations;
    the host's audio thread runs processBlock only; the loader thread runs load jobs;
    the meter thread belongs to meterEngine.
*/
class ReferenceProcessor : public juce::AudioProcessor,
                           private juce::Timer
{
public:
    static constexpr int numSlots = 3;
    static constexpr int numBands = 6;

    ReferenceProcessor();
    ~ReferenceProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    //==============================================================================
    /** The editor's one way of changing a host parameter: one gesture per change. */
    void setParameterValue (const juce::String& parameterId, float plainValue);

    //==============================================================================
    // Reference slots (ReferenceSlots.cpp). Message thread.
    void loadReference (int slot, const juce::File& file, bool keepSettings);
    void clearReference (int slot);
    SlotInfo getSlotInfo (int slot) const;
    void selectSection (int slot, int index);
    void setSection (int slot, int section, double start, double end, juce::String name);
    void setLoop (int slot, bool loop);
    void setOffset (int slot, double seconds);
    std::pair<float, float> getBandRange (int index) const;
    void setBandRange (int index, float low, float high);
    void setReferenceGainDb (int slot, float dB);
    float getReferenceGainDb (int slot) const;
    void setMixGainDb (int slot, float dB);
    float getMixGainDb (int slot) const;
    void resetGains();
    void seekReference (double seconds);
    bool waitForLoads (int timeoutMs);

    /** A slot whose mapped file was truncated or rewritten on disk says so in its message;
        nothing else changes, so Load or Relink brings it back. Run by the processor's timer.
    */
    void reportChangedReferences();

    //==============================================================================
    // State and presets (PluginState.cpp). Message thread.
    std::unique_ptr<juce::XmlElement> createStateXml();
    bool applyStateXml (const juce::XmlElement& xml);
    bool savePreset (const juce::File& file, juce::String& message);
    bool loadPreset (const juce::File& file, juce::String& message);
    bool copyReferenceToLibrary (int slot, juce::String& message);
    void applyAnalyzerPreset (int type);
    static juce::File getPresetFolder();
    static juce::File getReferenceFolder();

    /** Keeps a window size for the next editor, held to the sizes the window may take. */
    void storeEditorSize (int width, int height);
    static constexpr int minimumEditorWidth = 800, minimumEditorHeight = 300;
    static constexpr int maximumEditorWidth = 4000, maximumEditorHeight = 2200;

    //==============================================================================
    // Analyzer FIFO (AnalyzerFifo.cpp). Message thread.
    bool readAnalyzerBlock (juce::AudioBuffer<float>& destination);

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    std::atomic<bool> safeComparison { false };
    MeterEngine meterEngine;
    std::atomic<bool> resetOnSeek { true };
    std::atomic<int> matchStatus { noResult };
    std::atomic<bool> matchRequested { false };
    std::atomic<int> editorWidth { 1600 };
    std::atomic<int> editorHeight { 820 };
    std::atomic<bool> simpleView { false };

private:
    //==============================================================================
    // Slots and loader (ReferenceSlots.cpp, ReferenceLoader.cpp)
    void stopLoaderThread();
    void pushSlotRegion (int slot);
    void publishReference (int slot, ReferencePtr reference);
    void runLoadJob (int slot, juce::File file, juce::int64 generation);
    void markReferenceMissing (int slot, const juce::String& path);
    void timerCallback() override;

    //==============================================================================
    // Audio path (Playback.cpp, LoudnessMatch.cpp, OutputPath.cpp, AnalyzerFifo.cpp)
    void prepareKWeighting (double sampleRate);
    void updateSoloFilters();

    /** What one processBlock call's stages hand on to each other. Lives on the audio
        thread's stack for one block; its shared pointer is never a reference's last owner.
    */
    struct AudioBlock
    {
        juce::AudioBuffer<float>& buffer;
        int n = 0;
        bool offline = false;
        bool playing = false;
        double hostTime = 0.0;
        double hostFrame = 0.0;      // host time in frames at the host rate, exact when the host gives samples
        bool switchPending = false;
        bool replaced = false;
        bool jump = false;
        float peakA = 0.0f;
        double blockSumA = 0.0, blockSumB = 0.0;
        float referenceGain = 1.0f, mixGain = 1.0f;
        ReferencePtr reference {};
    };

    void selectReference (AudioBlock&);
    void readPlayHead (AudioBlock&);
    void renderReference (AudioBlock&);
    void pushToMeter (AudioBlock&);
    void updateLoudnessWindows (AudioBlock&);
    void weighChunk (const float* const (&input)[4], float* powerA, float* powerB, int count);
    void resetLoudnessWindows();
    void serveMatchRequest (AudioBlock&);
    void updateBlockGains (AudioBlock&);
    void writeAnalyzer (const AudioBlock&);
    void writeAnalyzerBlock (const AudioBlock&, int start, int count, int sourceOffset);
    void renderOutput (AudioBlock&);
    void resetSoloChannel (int channel);
    void runSoloSections (const float* const (&dry)[2], float* const (&wet)[2], int count, int stages);
    float rawParameter (const char* parameterId) const;

    //==============================================================================
    // Members in construction order.
    juce::CriticalSection slotLock;
    std::array<SlotInfo, numSlots> slotInfos;
    std::array<std::pair<float, float>, numBands> bandRanges;
    std::array<std::atomic<ReferencePtr>, numSlots> slotReferences;
    ReferencePtr playingReference;
    int activeSlot = -1;
    std::array<std::atomic<juce::int64>, numSlots> loadGeneration {};
    std::array<std::atomic<float>, numSlots> pendingGainDb {};
    std::array<std::atomic<float>, numSlots> pendingMixGainDb {};

public:
    std::atomic<double> hostSampleRate { 48000.0 };

private:
    std::vector<ReferencePtr> releasePool;
    juce::ThreadPool loaderPool { 1 };
    juce::AudioFormatManager formatManager;
    juce::AudioBuffer<float> referenceScratch;

public:
    std::atomic<juce::int64> analyzerOverflowCount { 0 };

private:
    static constexpr int analyzerCapacity = 32768;
    static constexpr int soloStages = 4;
    static constexpr int chunkFrames = 256;   // the audio path's filters run this many frames at a time

    juce::AbstractFifo analyzerFifo { analyzerCapacity };
    juce::AudioBuffer<float> analyzerStorage;

    Biquad soloHighPass[2][soloStages];
    Biquad soloLowPass[2][soloStages];
    struct KWeightingPair { Biquad shelf, highPass; };
    std::array<KWeightingPair, 4> kWeightingFilters;

    juce::SmoothedValue<float> crossfadeSmoother;
    juce::SmoothedValue<float> referenceGainSmoother;
    juce::SmoothedValue<float> mixGainSmoother;
    juce::SmoothedValue<float> soloAmountSmoother;

    double currentSampleRate = 48000.0;
    int scratchCapacity = 65536;
    int soloDesignSlope = -1;
    float soloDesignLow = -1.0f;
    float soloDesignHigh = -1.0f;

    double mixMeanPower = 0.0, referenceMeanPower = 0.0;
    ExactPowerSum mixPowerSum, referencePowerSum;
    juce::AudioBuffer<float> powerRing;
    int powerRingIndex = 0, powerRingFill = 0;

public:
    std::atomic<double> referencePositionSeconds { 0.0 };

private:
    double expectedHostTime = 0.0;
    double lastPushedHostFrame = std::numeric_limits<double>::lowest();
    bool referenceResetAtLastPush = false;
    bool wasPlaying = false, pendingResync = false;
    int lastMeterSlot = -1;

    /** Lets tests inspect audio-thread and slot internals. */
    friend struct ReferenceProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceProcessor)
};

} // namespace tallowmere
