/*
 * Builds the host parameter layout through three helpers that each wrap one JUCE parameter type
 * and give it the shared version hint; createParameterLayout adds the parameters in the order the
 * host sees them.
 */
#include "engine/Parameters.h"

namespace tallowmere
{

namespace
{
    // Every ParameterID here gets this same hint.
    constexpr int parameterVersionHint = 1;
}

void addFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                        const juce::String& id, const juce::String& name,
                        float minimum, float maximum, float defaultValue, float skew)
{
    // An interval of 0 makes the range continuous; a skew below 1, such as the 0.3 for
    // frequencies, gives more of the control's travel to low values.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, parameterVersionHint }, name,
        juce::NormalisableRange<float> { minimum, maximum, 0.0f, skew, false },
        defaultValue));
}

void addBoolParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                       const juce::String& id, const juce::String& name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { id, parameterVersionHint }, name, defaultValue));
}

void addChoiceParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                         const juce::String& id, const juce::String& name,
                         const juce::StringArray& choices, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { id, parameterVersionHint }, name, choices, defaultIndex));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    addBoolParameter   (layout, "ab", "Reference B", false);
    // Slot index 0 to 2; selectReference clamps it to numSlots - 1.
    addChoiceParameter (layout, "slot", "Reference", { "1", "2", "3" }, 0);
    addChoiceParameter (layout, "mode", "Playback", { "Independent", "Follow DAW", "Sync DAW" }, 2);
    addBoolParameter   (layout, "play", "Reference playback", false);
    addChoiceParameter (layout, "band", "Solo band",
                        { "Sub", "Bass", "Low mid", "Mid", "Presence", "Air", "Custom" }, 6);
    addBoolParameter   (layout, "filter", "Frequency solo", false);
    // The 10 Hz minimum matches the floor in updateSoloFilters; a high edge up to 23900 is still
    // clamped there to 0.499 of the sample rate.
    addFloatParameter  (layout, "low", "Solo low", 10.0f, 22000.0f, 20.0f, 0.3f);
    addFloatParameter  (layout, "high", "Solo high", 20.0f, 23900.0f, 20000.0f, 0.3f);
    // Index 0 runs one filter section per edge and index 1 runs all four.
    addChoiceParameter (layout, "slope", "Filter slope", { "12 dB/oct", "48 dB/oct" }, 1);
    // Choice indices match the MonitorMode enum used by renderOutput.
    addChoiceParameter (layout, "monitor", "Listen", { "Stereo", "Mono / Mid", "Side", "Left", "Right" }, 0);
    addChoiceParameter (layout, "view", "Spectrum", { "Mix / Reference", "Mid / Side", "All four" }, 0);
    addChoiceParameter (layout, "msSource", "Mid side source", { "Mix", "Reference" }, 0);
    addFloatParameter  (layout, "average", "Spectrum 20 dB fall time", 0.005f, 3.0f, 0.05f, 1.0f);
    addBoolParameter   (layout, "freeze", "Freeze spectrum", false);
    addBoolParameter   (layout, "hold", "Peak hold", false);
    addFloatParameter  (layout, "floor", "Spectrum floor", -120.0f, -12.0f, -62.4f, 1.0f);
    addChoiceParameter (layout, "fftOrder", "FFT resolution", { "2048", "4096", "8192", "16384", "32768" }, 2);
    addFloatParameter  (layout, "overlap", "FFT overlap percent", 0.0f, 87.5f, 50.0f, 1.0f);
    addFloatParameter  (layout, "smoothing", "Spectrum smoothing octaves", 0.0f, 1.0f, 0.0f, 1.0f);
    addFloatParameter  (layout, "ceiling", "Spectrum ceiling", -24.0f, 24.0f, 2.0f, 1.0f);
    addFloatParameter  (layout, "freqLo", "Spectrum start Hz", 10.0f, 10000.0f, 20.0f, 0.3f);
    addFloatParameter  (layout, "freqHi", "Spectrum end Hz", 100.0f, 24000.0f, 20000.0f, 0.3f);
    addFloatParameter  (layout, "displaySlope", "Spectrum tilt dB per octave", -6.0f, 6.0f, 0.0f, 1.0f);
    addFloatParameter  (layout, "fillOpacity", "Spectrum fill opacity", 0.0f, 1.0f, 0.4f, 1.0f);

    return layout;
}

} // namespace tallowmere
