#pragma once

#include "support/AudioFiles.h"
#include "support/Loading.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"
#include "ui/editor/ReferenceEditor.h"

#include <gtest/gtest.h>

namespace tallowmere::test
{

/** Counts what the processor tells its host: parameter gestures and other state changes. */
struct HostRecorder : juce::AudioProcessorListener
{
    int gestures = 0, parameterChanges = 0, stateChanges = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++stateChanges;
    }
};

//==============================================================================
/** An editor over an idle processor, its presets in a fresh folder. The tests tick its timer
    themselves, between the steps they check, and drive clicks through the message loop.
*/
struct EditorFixture : ::testing::Test
{
    TempFolder folder;
    ReferenceProcessor processor;
    std::unique_ptr<ReferenceEditor> editor;

    juce::File presets() const { return folder.getFile ("Presets"); }

    void SetUp() override
    {
        editor = std::make_unique<ReferenceEditor> (processor, presets());
        editor->stopTimer();
    }

    void TearDown() override
    {
        editor.reset();
        pumpMessages();
    }

    void tick() { editor->timerCallback(); }
    void set (const char* id, float value) { processor.setParameterValue (id, value); }
    float value (const char* id) const { return processor.parameters.getRawParameterValue (id)->load(); }

    /** A click as the framework delivers it: posted, then dispatched. */
    void click (juce::Button& button)
    {
        button.triggerClick();
        pumpMessages();
    }

    /** A file of a 1 kHz sine at half scale, 48 kHz, in the fixture's folder. */
    juce::File writeSine (const juce::String& name, double seconds, int channels = 2)
    {
        const auto file = folder.getFile (name);
        EXPECT_TRUE (writeAudioFile (file, 48000.0, channels, (juce::int64) (seconds * 48000.0),
                                     sine (1000.0, 48000.0, 0.5f)));
        return file;
    }

    void loadAndWait (int slot, const juce::File& file)
    {
        processor.loadReference (slot, file, false);
        ASSERT_TRUE (waitUntilLoaded (processor, slot));
    }
};

} // namespace tallowmere::test
