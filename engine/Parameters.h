/*
 * Declares the layout factory and the three helpers that add float, bool and choice parameters
 * under a shared version hint.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tallowmere
{

/** The 24 host parameters, in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Skew shapes how the control's travel maps onto minimum to maximum.
void addFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                        const juce::String& id, const juce::String& name,
                        float minimum, float maximum, float defaultValue, float skew);

void addBoolParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                       const juce::String& id, const juce::String& name, bool defaultValue);

// defaultIndex is a position in choices, and the choice index is the parameter's raw value.
void addChoiceParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                         const juce::String& id, const juce::String& name,
                         const juce::StringArray& choices, int defaultIndex);

} // namespace tallowmere
