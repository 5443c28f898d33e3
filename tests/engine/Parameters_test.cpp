/*
 * Checks the processor's parameter layout against a table of the 24 expected parameters, in host
 * order: IDs, names, parameter types, ranges, skews, defaults and choice lists. It also checks how
 * setParameterValue clamps and snaps values, that each change reaches the host as exactly one
 * begin, set and end sequence, and that an unknown ID produces nothing. Finally, it checks that
 * mode and play survive a state save and restore. HostRecorder logs host notifications as strings
 * so a test can compare their order.
 */
#include "engine/ReferenceProcessor.h"

#include <gtest/gtest.h>

using tallowmere::ReferenceProcessor;

namespace
{

// One row of the expected layout. The row's position in the table is the parameter's host index.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    // The kind selects which JUCE parameter class the parameter must be and which checks apply.
    enum Kind { boolean, choice, real } kind;
    // Skew is compared only for real parameters. Boolean and choice rows carry 1.
    float minimum, maximum, skew, defaultValue;
    std::vector<juce::String> choices;
};

// The order matters: the test compares entry i with host parameter i, and the gesture test relies
// on "monitor" being at index 9.
const std::vector<ExpectedParameter> expectedParameters {
    { "ab", "Reference B", ExpectedParameter::boolean, 0, 1, 1, 0, {} },
    { "slot", "Reference", ExpectedParameter::choice, 0, 2, 1, 0, { "1", "2", "3" } },
    { "mode", "Playback", ExpectedParameter::choice, 0, 2, 1, 2, { "Independent", "Follow DAW", "Sync DAW" } },
    { "play", "Reference playback", ExpectedParameter::boolean, 0, 1, 1, 0, {} },
    { "band", "Solo band", ExpectedParameter::choice, 0, 6, 1, 6, { "Sub", "Bass", "Low mid", "Mid", "Presence", "Air", "Custom" } },
    { "filter", "Frequency solo", ExpectedParameter::boolean, 0, 1, 1, 0, {} },
    { "low", "Solo low", ExpectedParameter::real, 10, 22000, 0.3f, 20, {} },
    { "high", "Solo high", ExpectedParameter::real, 20, 23900, 0.3f, 20000, {} },
    { "slope", "Filter slope", ExpectedParameter::choice, 0, 1, 1, 1, { "12 dB/oct", "48 dB/oct" } },
    { "monitor", "Listen", ExpectedParameter::choice, 0, 4, 1, 0, { "Stereo", "Mono / Mid", "Side", "Left", "Right" } },
    { "view", "Spectrum", ExpectedParameter::choice, 0, 2, 1, 0, { "Mix / Reference", "Mid / Side", "All four" } },
    { "msSource", "Mid side source", ExpectedParameter::choice, 0, 1, 1, 0, { "Mix", "Reference" } },
    { "average", "Spectrum 20 dB fall time", ExpectedParameter::real, 0.005f, 3, 1, 0.05f, {} },
    { "freeze", "Freeze spectrum", ExpectedParameter::boolean, 0, 1, 1, 0, {} },
    { "hold", "Peak hold", ExpectedParameter::boolean, 0, 1, 1, 0, {} },
    { "floor", "Spectrum floor", ExpectedParameter::real, -120, -12, 1, -62.4f, {} },
    { "fftOrder", "FFT resolution", ExpectedParameter::choice, 0, 4, 1, 2, { "2048", "4096", "8192", "16384", "32768" } },
    { "overlap", "FFT overlap percent", ExpectedParameter::real, 0, 87.5f, 1, 50, {} },
    { "smoothing", "Spectrum smoothing octaves", ExpectedParameter::real, 0, 1, 1, 0, {} },
    { "ceiling", "Spectrum ceiling", ExpectedParameter::real, -24, 24, 1, 2, {} },
    { "freqLo", "Spectrum start Hz", ExpectedParameter::real, 10, 10000, 0.3f, 20, {} },
    { "freqHi", "Spectrum end Hz", ExpectedParameter::real, 100, 24000, 0.3f, 20000, {} },
    { "displaySlope", "Spectrum tilt dB per octave", ExpectedParameter::real, -6, 6, 1, 0, {} },
    { "fillOpacity", "Spectrum fill opacity", ExpectedParameter::real, 0, 1, 1, 0.4f, {} },
};

float rawValue (ReferenceProcessor& processor, const char* id)
{
    // Reads the atomic raw value, which is in parameter units, not normalised 0 to 1.
    return processor.parameters.getRawParameterValue (id)->load();
}

/** Records the gestures and values that reach the host. */
struct HostRecorder : juce::AudioProcessorListener
{
    // Each event is logged as "begin i", "set i value" or "end i", in the order the host would
    // receive it.
    juce::StringArray events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.add ("set " + juce::String (index) + " " + juce::String (value));
    }
    // Other processor changes are not part of what is recorded.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.add ("begin " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.add ("end " + juce::String (index));
    }
};

TEST (Parameters, HostSeesTheTwentyFourParametersInOrder)
{
    ReferenceProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), (int) expectedParameters.size());

    for (size_t i = 0; i < expectedParameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getParameterID(), expected.id);
        // The length limit of 100 is larger than any expected name, so the full name is compared.
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        // The default is checked on the raw value, in parameter units.
        EXPECT_FLOAT_EQ (rawValue (processor, expected.id), expected.defaultValue);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, expected.minimum);
        EXPECT_EQ (range.end, expected.maximum);

        switch (expected.kind)
        {
            case ExpectedParameter::boolean:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr);
                break;

            case ExpectedParameter::choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
                ASSERT_NE (choice, nullptr);
                // Choice labels must match exactly and in order, since the choice index is the
                // stored value.
                EXPECT_EQ (choice->choices, juce::StringArray (expected.choices.data(), (int) expected.choices.size()));
                break;
            }

            case ExpectedParameter::real:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr);
                // Real parameters must be continuous (interval 0) and use a one-sided skew.
                EXPECT_EQ (range.interval, 0.0f);
                EXPECT_FLOAT_EQ (range.skew, expected.skew);
                EXPECT_FALSE (range.symmetricSkew);
                break;
        }
    }
}

TEST (Parameters, LinearDefaultsAreExactSinglePrecisionValues)
{
    ReferenceProcessor processor;
    // The comparison is exact rather than within a tolerance, so these defaults must come back as
    // the exact float literals.
    EXPECT_EQ (rawValue (processor, "floor"), -62.4f);
    EXPECT_EQ (rawValue (processor, "fillOpacity"), 0.4f);
}

TEST (Parameters, SetParameterValueClampsAndSnapsToTheRange)
{
    // Each case uses a fresh processor. Values above the range clamp to the end (slot 5 to 2,
    // freqHi 50000 to 24000), values below clamp to the start (low 5 to 10, monitor -3 to 0), and
    // choices snap to the nearest index (slot 1.4 to 1).
    const struct { const char* id; float value; float expected; } cases[] {
        { "slot", 2, 2 },
        { "slot", 5, 2 },
        { "slot", 1.4f, 1 },
        { "low", 5, 10 },
        { "freqHi", 50000, 24000 },
        { "floor", -30, -30 },
        { "ab", 1, 1 },
        { "monitor", -3, 0 },
    };

    for (const auto& c : cases)
    {
        ReferenceProcessor processor;
        processor.setParameterValue (c.id, c.value);
        EXPECT_FLOAT_EQ (rawValue (processor, c.id), c.expected) << c.id << " <- " << c.value;
    }

    ReferenceProcessor processor;
    processor.setParameterValue ("slot", 2);
    // On slot's 0 to 2 range, a raw value of 2 normalises to 1.0.
    EXPECT_EQ (processor.parameters.getParameter ("slot")->getValue(), 1.0f);
}

TEST (Parameters, EveryChangeIsOneCompleteGesture)
{
    ReferenceProcessor processor;
    HostRecorder host;
    processor.addListener (&host);

    processor.setParameterValue ("monitor", 2);
    processor.setParameterValue ("noSuchParameter", 1);
    processor.removeListener (&host);

    // Exactly three events are expected: the unknown ID must not start a gesture or send a value.
    ASSERT_EQ (host.events.size(), 3);
    // Index 9 is "monitor" in the expected table.
    EXPECT_EQ (host.events[0], "begin 9");
    EXPECT_TRUE (host.events[1].startsWith ("set 9 "));
    EXPECT_EQ (host.events[2], "end 9");
    EXPECT_FLOAT_EQ (rawValue (processor, "monitor"), 2);
}

TEST (Parameters, ModeAndPlaySurviveAStateRoundTrip)
{
    juce::MemoryBlock state;
    {
        ReferenceProcessor processor;
        // Both values differ from their defaults (mode 2, play 0), so reading them back proves
        // that the state carried them.
        processor.setParameterValue ("mode", 0);
        processor.setParameterValue ("play", 1);
        processor.getStateInformation (state);
    }

    ReferenceProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (rawValue (restored, "mode"), 0);
    EXPECT_EQ (rawValue (restored, "play"), 1);
}

} // namespace
