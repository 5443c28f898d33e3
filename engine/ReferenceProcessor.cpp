/*
 * Sets up the plugin's audio processor: a stereo-in, stereo-out bus layout, the parameter tree,
 * the audio formats, default section names and band ranges, and a timer that runs
 * reportChangedReferences four times a second. prepareToPlay resets playback, smoothing, meter and
 * filter state for the new rate and block size. processBlock then passes one AudioBlock through a
 * fixed sequence of stages, ending with the output. Host state goes through createStateXml and
 * applyStateXml in binary form. The destructor stops the timer, then every load job and the loader
 * thread, before the slots and their references are released.
 */
#include "engine/ReferenceProcessor.h"

#include "engine/CompressedFormats.h"
#include "engine/Parameters.h"
#include "engine/XmlInput.h"
#include "ui/editor/ReferenceEditor.h"

namespace tallowmere
{

namespace
{
    const juce::String pluginName { "Tallowmere Reference" };

    // One name for each of the SlotInfo::numSections sections, copied into every slot by the
    // constructor.
    const char* const defaultSectionNames[SlotInfo::numSections] { "Intro", "Tension", "Build", "Climax", "Ending" };

    constexpr std::array<std::pair<float, float>, ReferenceProcessor::numBands> defaultBandRanges {{
        { 20.0f, 60.0f }, { 60.0f, 250.0f }, { 250.0f, 800.0f },
        { 800.0f, 2500.0f }, { 2500.0f, 6000.0f }, { 6000.0f, 20000.0f } }};
}

//==============================================================================
ReferenceProcessor::ReferenceProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Mix", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Monitor", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Controls", createParameterLayout()),
      bandRanges (defaultBandRanges)
{
    analyzerStorage.setSize (4, analyzerCapacity);
    analyzerStorage.clear();

    formatManager.registerBasicFormats();
    registerCompressedFormats (formatManager);

    for (auto& info : slotInfos)
        for (int i = 0; i < SlotInfo::numSections; ++i)
            info.sections[(size_t) i].name = defaultSectionNames[i];

    // Also while no editor is open: the message must be there when one opens.
    startTimer (250);
}

ReferenceProcessor::~ReferenceProcessor()
{
    stopTimer();

    // A running load job touches the slots and the format manager: it must end before any
    // member goes. Its reference is still owned by the slot or the pool, never by the job alone.
    loaderPool.removeAllJobs (true, -1);
    stopLoaderThread();

    // The references held by the slots and by playback are dropped first; the release pool,
    // cleared under the lock, goes last.
    for (auto& reference : slotReferences)
        reference.store (nullptr);

    playingReference.reset();

    const juce::ScopedLock sl (slotLock);
    releasePool.clear();
}

void ReferenceProcessor::stopLoaderThread()
{
    // The pool's destructor gives its idle thread 500 ms to notice that it should exit and
    // then kills it, which on a loaded machine can take the host down with it. Find the thread
    // through a job of its own and let it end in its own time first.
    std::atomic<juce::Thread*> poolThread { nullptr };
    // The job below runs on the pool's own thread, so the thread it reports is the one that has to
    // be stopped.
    juce::WaitableEvent found;

    loaderPool.addJob ([&poolThread, &found]
    {
        poolThread = juce::Thread::getCurrentThread();
        found.signal();
    });

    // Both waits have no timeout: the job must start before its thread is known, and that thread
    // then exits when it is ready.
    found.wait (-1);
    poolThread.load()->stopThread (-1);
}

//==============================================================================
const juce::String ReferenceProcessor::getName() const         { return pluginName; }
double ReferenceProcessor::getTailLengthSeconds() const         { return 60.0; }
bool ReferenceProcessor::acceptsMidi() const                    { return false; }
bool ReferenceProcessor::producesMidi() const                   { return false; }
bool ReferenceProcessor::hasEditor() const                      { return true; }
int ReferenceProcessor::getNumPrograms()                        { return 1; }
int ReferenceProcessor::getCurrentProgram()                     { return 0; }
void ReferenceProcessor::setCurrentProgram (int)                {}
const juce::String ReferenceProcessor::getProgramName (int)     { return {}; }
void ReferenceProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* ReferenceProcessor::createEditor()
{
    return new ReferenceEditor (*this, {});
}

bool ReferenceProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto stereo = juce::AudioChannelSet::stereo();
    // Only stereo in and stereo out are accepted, matching the buses the constructor declares.
    return layouts.getMainInputChannelSet() == stereo && layouts.getMainOutputChannelSet() == stereo;
}

void ReferenceProcessor::timerCallback()
{
    reportChangedReferences();
}

//==============================================================================
void ReferenceProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = sampleRate;
    hostSampleRate.store (sampleRate);

    // The scratch buffer holds at least 65536 frames and is resized only when its shape changes;
    // processBlock skips blocks longer than this.
    scratchCapacity = juce::jmax (maximumExpectedSamplesPerBlock, 65536);
    if (referenceScratch.getNumChannels() != 2 || referenceScratch.getNumSamples() != scratchCapacity)
        referenceScratch.setSize (2, scratchCapacity);

    meterEngine.prepare (sampleRate);

    // No reference is playing after a prepare: the slot choice, transport tracking and meter slot
    // all start over.
    playingReference.reset();
    activeSlot = -1;
    wasPlaying = pendingResync = false;
    expectedHostTime = 0.0;
    lastPushedHostFrame = std::numeric_limits<double>::lowest();
    referenceResetAtLastPush = false;
    lastMeterSlot = -1;

    // Ramp times are turned into whole samples, so 0.03 s at 48 kHz gives 1440.
    const auto rampSamples = [sampleRate] (double seconds) { return (int) std::floor (seconds * sampleRate); };
    mixGainSmoother.reset (rampSamples (0.03));
    mixGainSmoother.setCurrentAndTargetValue (1.0f);
    crossfadeSmoother.reset (rampSamples (0.02));
    crossfadeSmoother.setCurrentAndTargetValue (0.0f);
    referenceGainSmoother.reset (rampSamples (0.03));
    referenceGainSmoother.setCurrentAndTargetValue (1.0f);
    soloAmountSmoother.reset (rampSamples (0.01));
    soloAmountSmoother.setCurrentAndTargetValue (0.0f);

    analyzerFifo.reset();

    // A three-second ring: 144000 frames at 48 kHz; the jmax keeps at least one frame when the
    // rate would round to zero.
    powerRing.setSize (2, juce::jmax (1, (int) (3.0 * sampleRate)));
    powerRing.clear();
    powerRingIndex = powerRingFill = 0;
    mixPowerSum.clear();
    referencePowerSum.clear();
    mixMeanPower = referenceMeanPower = 0.0;

    soloDesignLow = soloDesignHigh = -1.0f;
    soloDesignSlope = -1;

    for (auto& channel : soloHighPass)
        for (auto& stage : channel)
            stage.reset();
    for (auto& channel : soloLowPass)
        for (auto& stage : channel)
            stage.reset();

    // The weighting is redesigned for the new rate before updateSoloFilters rebuilds the solo
    // filters.
    prepareKWeighting (sampleRate);
    updateSoloFilters();
}

void ReferenceProcessor::releaseResources()
{
    // Only the last partial interval's readings are asked for; the meter keeps running.
    meterEngine.publishRequests.fetch_add (1);
}

//==============================================================================
void ReferenceProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    // A block with fewer than two channels or longer than the scratch buffer is returned
    // unchanged, so the input passes straight through.
    if (buffer.getNumChannels() < 2 || buffer.getNumSamples() > scratchCapacity)
        return;

    AudioBlock block { buffer, buffer.getNumSamples() };

    selectReference (block);
    block.reference = playingReference;
    // Only the frames this block uses are cleared.
    referenceScratch.clear (0, block.n);
    readPlayHead (block);
    renderReference (block);
    pushToMeter (block);
    updateLoudnessWindows (block);
    serveMatchRequest (block);
    updateBlockGains (block);
    writeAnalyzer (block);
    renderOutput (block);

    // block.reference goes here; the slot or the release pool still owns the reference.
}

//==============================================================================
void ReferenceProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyXmlToBinary writes the XML in the framework's binary state wrapper, which
    // readXmlFromBinary reads back in setStateInformation.
    if (auto xml = createStateXml())
        copyXmlToBinary (*xml, destData);
}

void ReferenceProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A document that does not parse, or that applyStateXml refuses, leaves the current state as
    // it was.
    if (auto xml = readXmlFromBinary (data, sizeInBytes))
        applyStateXml (*xml);
}

void ReferenceProcessor::setParameterValue (const juce::String& parameterId, float plainValue)
{
    // An unknown ID is ignored, so preset tables may name parameters that this layout lacks.
    auto* parameter = parameters.getParameter (parameterId);

    if (parameter == nullptr)
        return;

    // The change is bracketed as a single gesture, and the plain value is converted to the
    // parameter's 0-to-1 range before the host is told.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    parameter->endChangeGesture();
}

} // namespace tallowmere

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The framework's entry point: the host takes ownership of the processor created here.
    return new tallowmere::ReferenceProcessor();
}
