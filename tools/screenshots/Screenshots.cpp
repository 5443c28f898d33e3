// Renders the plug-in window with the framework's component snapshot, the way it paints
// on screen, at the sizes where its layout changes most, and in the simple view. Each window
// is shown while playing: a reference written by the tool is loaded into slot 1 and B is
// selected, and a seeded mix and the reference run through processBlock under a playing
// transport, with the editor's timer ticked after each 25 Hz tick's worth of audio, until
// the meter, both spectrum traces and the waveform's play position have something to show.
//
// usage: tallowmere-screenshots <output folder> [<copy of the 1600 x 820 window for the README>]

#include "engine/ReferenceProcessor.h"
#include "tests/support/ScriptedPlayHead.h"
#include "tests/support/TempFolder.h"
#include "ui/editor/ReferenceEditor.h"

#include <array>
#include <cmath>
#include <iostream>
#include <vector>

namespace
{
    struct Shot
    {
        const char* name;
        int width, height;
        bool simple;
    };

    const Shot shots[] {
        { "editor-1600x820", 1600, 820, false },
        { "editor-1000x600", 1000, 600, false },
        { "editor-800x300", 800, 300, false },
        { "editor-2800x1000", 2800, 1000, false },
        { "editor-simple-1600x820", 1600, 820, true },
    };

    constexpr double sampleRate = 48000.0;
    constexpr int hostBlock = 480;
    constexpr int blocksPerTick = 4;            // 1920 frames: one tick of the editor's 25 Hz timer
    constexpr double referenceSeconds = 20.0;
    constexpr double playedSeconds = 8.0;       // enough for short-term and integrated readings
    constexpr int meterTimeoutMs = 60 * 1000;   // a hang guard only
    constexpr int loadTimeoutMs = 60 * 1000;

    //==============================================================================
    /** A seeded stereo signal with some musical shape: noise held to a band by one-pole
        filters, a few sine partials, and a beat that swells and decays over a slower phrase.
    */
    class MusicalSignal
    {
    public:
        struct Partial { double hz; float gain; };

        struct Recipe
        {
            juce::int64 seed;
            double lowHz, highHz;
            float noiseGain;
            std::vector<Partial> partials;
            double beatSeconds, phraseSeconds;
            float width;   // the share of each channel's noise that is its own
        };

        explicit MusicalSignal (Recipe r) : recipe (std::move (r)), random (recipe.seed)
        {
            highPassCoefficient = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * recipe.lowHz / sampleRate);
            lowPassCoefficient = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * recipe.highHz / sampleRate);
        }

        void render (juce::AudioBuffer<float>& buffer, int start, int count)
        {
            for (int i = start; i < start + count; ++i)
            {
                const auto t = (double) frame++ / sampleRate;
                const auto beat = std::exp (-std::fmod (t, recipe.beatSeconds) / (0.3 * recipe.beatSeconds));
                const auto phrase = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * t / recipe.phraseSeconds);
                const auto envelope = (float) (0.25 + 0.45 * phrase + 0.3 * beat);

                auto tone = 0.0;

                for (const auto& partial : recipe.partials)
                    tone += partial.gain * std::sin (2.0 * juce::MathConstants<double>::pi * partial.hz * t);

                const auto shared = random.nextFloat() - 0.5f;

                for (int channel = 0; channel < 2; ++channel)
                {
                    const auto white = (1.0f - recipe.width) * shared + recipe.width * (random.nextFloat() - 0.5f);
                    auto& state = filters[(size_t) channel];
                    state.lowPass = white + lowPassCoefficient * (state.lowPass - white);
                    state.belowBand = state.lowPass + highPassCoefficient * (state.belowBand - state.lowPass);
                    const auto band = state.lowPass - state.belowBand;

                    buffer.setSample (channel, i, envelope * (recipe.noiseGain * band + (float) tone));
                }
            }
        }

    private:
        struct FilterState { float lowPass = 0.0f, belowBand = 0.0f; };

        Recipe recipe;
        juce::Random random;
        float highPassCoefficient = 0.0f, lowPassCoefficient = 0.0f;
        std::array<FilterState, 2> filters {};
        juce::int64 frame = 0;
    };

    // The reference: darker and fuller, an A minor chord under a 120 bpm beat.
    MusicalSignal::Recipe referenceRecipe()
    {
        return { 20261215, 40.0, 8000.0, 0.95f,
                 { { 110.0, 0.16f }, { 220.0, 0.10f }, { 261.63, 0.07f }, { 329.63, 0.07f }, { 880.0, 0.03f } },
                 0.5, 4.0, 0.35f };
    }

    // The mix: brighter and quieter, a D major colour at a different tempo and phrase.
    MusicalSignal::Recipe mixRecipe()
    {
        return { 7, 150.0, 14000.0, 0.6f,
                 { { 146.83, 0.06f }, { 369.99, 0.04f }, { 587.33, 0.04f }, { 2349.3, 0.015f } },
                 0.6, 6.0, 0.6f };
    }

    //==============================================================================
    bool writeReference (const juce::File& file)
    {
        const auto frames = (int) (referenceSeconds * sampleRate);
        juce::AudioBuffer<float> audio (2, frames);
        MusicalSignal signal (referenceRecipe());
        signal.render (audio, 0, frames);

        file.deleteFile();
        auto stream = file.createOutputStream();

        if (stream == nullptr)
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release();   // the writer owns it now
        return writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }

    /** Plays the mix and the loaded reference through the processor as a host would, ticking
        the editor's timer between ticks' worth of blocks, then lets the meter thread catch up.
    */
    bool play (tallowmere::ReferenceProcessor& processor, tallowmere::ReferenceEditor& editor)
    {
        tallowmere::test::ScriptedPlayHead playHead;
        playHead.playing = true;
        playHead.timeSamples = (int64_t) 0;

        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, hostBlock);

        MusicalSignal mix (mixRecipe());
        juce::AudioBuffer<float> block (2, hostBlock);
        juce::MidiBuffer midi;
        juce::int64 frame = 0;
        const auto ticks = (int) (playedSeconds * sampleRate) / (hostBlock * blocksPerTick);

        for (int tick = 0; tick < ticks; ++tick)
        {
            for (int b = 0; b < blocksPerTick; ++b)
            {
                playHead.timeSamples = (int64_t) frame;
                playHead.timeSeconds = (double) frame / sampleRate;
                mix.render (block, 0, hostBlock);
                processor.processBlock (block, midi);
                frame += hostBlock;
            }

            editor.timerCallback();
        }

        const bool measured = processor.meterEngine.waitUntilProcessed (meterTimeoutMs);
        editor.timerCallback();
        processor.setPlayHead (nullptr);
        return measured;
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tallowmere-screenshots <output folder> [<readme image>]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1])));
    const tallowmere::test::TempFolder scratch;
    const auto referenceFile = scratch.getFile ("Reference.wav");

    if (! writeReference (referenceFile))
    {
        std::cerr << "could not write " << referenceFile.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0;

    for (const auto& shot : shots)
    {
        tallowmere::ReferenceProcessor processor;
        processor.editorWidth = shot.width;
        processor.editorHeight = shot.height;
        processor.simpleView = shot.simple;

        processor.loadReference (0, referenceFile, false);

        if (! processor.waitForLoads (loadTimeoutMs) || processor.getSlotInfo (0).lengthSeconds <= 0.0)
        {
            std::cerr << "could not load " << referenceFile.getFullPathName() << "\n";
            return 1;
        }

        processor.setParameterValue ("ab", 1.0f);

        juce::Image image;
        {
            tallowmere::ReferenceEditor editor (processor, {});
            editor.stopTimer();

            if (! play (processor, editor))
            {
                std::cerr << "the meter did not catch up with " << shot.name << "\n";
                ++failures;
            }

            image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        }

        const auto file = folder.getChildFile (juce::String (shot.name) + ".png");

        if (writePng (image, file))
        {
            std::cout << file.getFullPathName() << "\n";
        }
        else
        {
            std::cerr << "could not write " << file.getFullPathName() << "\n";
            ++failures;
        }

        if (argc > 2 && shot.width == 1600 && ! shot.simple)
        {
            const juce::File readmeImage (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[2])));

            if (! writePng (image, readmeImage))
            {
                std::cerr << "could not write " << readmeImage.getFullPathName() << "\n";
                ++failures;
            }
        }
    }

    return failures == 0 ? 0 : 1;
}
