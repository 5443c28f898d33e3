/*
 * Loads the built VST3 bundle through the host helpers and checks what a host sees of it: its
 * identity and shipped licence texts, its stereo buses, its parameter order and defaults,
 * bit-exact pass-through of the mix, and state that carries over to a second instance. The
 * reference cases edit saved state. They pull the plug-in's XML document out of the host's state
 * blob, point the Reference element with index 0 at a temporary audio file, wrap the document back
 * in and restore it. They then play silence under a playing transport until the reference is
 * heard. The truncation case runs in a child process because an unguarded bus error would end the
 * whole test binary.
 */
#include "PluginHost.h"
#include "support/ChildVerdict.h"
#include "support/Waiting.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace
{

const juce::File bundleFile { juce::String (TALLOWMERE_BUNDLE_PATH) };

// Records a non-fatal failure with the loader's error text when loading fails, but still returns
// the null pointer, so every caller follows with its own ASSERT_NE to stop the test.
std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512,
                                                 juce::PluginDescription* description = nullptr)
{
    juce::String error;
    // The optional description is filled in by the loader, which is how the identity test reads
    // name, vendor and category.
    auto plugin = tallowmere::host::loadPlugin (bundleFile, sampleRate, blockSize, error, description);
    EXPECT_NE (plugin, nullptr) << error.toStdString();
    return plugin;
}

/** What the host should see of each parameter: its ID, name and default, normalised. */
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float normalisedDefault;
};

// Maps a plain value into 0..1 and then raises it to skew, giving the normalised default the host
// reports. For example, skewed (2, -24, 24, 1) gives 26 / 48 ≈ 0.542, and skewed (-62.4, -120,
// -12, 1) gives 57.6 / 108 ≈ 0.533. A value outside the range gives a negative base, which turns
// into NaN for a fractional skew.
float skewed (float value, float minimum, float maximum, float skew)
{
    return std::pow ((value - minimum) / (maximum - minimum), skew);
}

// Index 0 is the A/B switch that the reference tests turn on, and indices 9 and 15 are checked by
// name-free index in the state test, so inserting a row shifts those tests too.
const ExpectedParameter expectedParameters[] {
    { "ab", "Reference B", 0.0f },
    { "slot", "Reference", 0.0f },
    { "mode", "Playback", 1.0f },
    { "play", "Reference playback", 0.0f },
    { "band", "Solo band", 1.0f },
    { "filter", "Frequency solo", 0.0f },
    { "low", "Solo low", skewed (20, 10, 22000, 0.3f) },
    { "high", "Solo high", skewed (20000, 20, 23900, 0.3f) },
    { "slope", "Filter slope", 1.0f },
    { "monitor", "Listen", 0.0f },
    { "view", "Spectrum", 0.0f },
    { "msSource", "Mid side source", 0.0f },
    { "average", "Spectrum 20 dB fall time", skewed (0.05f, 0.005f, 3, 1) },
    { "freeze", "Freeze spectrum", 0.0f },
    { "hold", "Peak hold", 0.0f },
    { "floor", "Spectrum floor", skewed (-62.4f, -120, -12, 1) },
    { "fftOrder", "FFT resolution", 0.5f },
    { "overlap", "FFT overlap percent", skewed (50, 0, 87.5f, 1) },
    { "smoothing", "Spectrum smoothing octaves", 0.0f },
    { "ceiling", "Spectrum ceiling", skewed (2, -24, 24, 1) },
    { "freqLo", "Spectrum start Hz", skewed (20, 10, 10000, 0.3f) },
    { "freqHi", "Spectrum end Hz", skewed (20000, 100, 24000, 0.3f) },
    { "displaySlope", "Spectrum tilt dB per octave", 0.5f },
    { "fillOpacity", "Spectrum fill opacity", 0.4f },
};

//==============================================================================
TEST (PluginBundle, IdentityAsAHostSeesIt)
{
    juce::PluginDescription description;
    // The same 48 kHz, 512-sample setup as the default, spelled out only so the description
    // pointer can be passed.
    auto plugin = load (48000.0, 512, &description);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (description.name, "Tallowmere Reference");
    EXPECT_EQ (description.manufacturerName, "Tallowmere");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx|Analyzer");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (plugin->getName(), "Tallowmere Reference");
    // The plug-in reports a 60-second tail, and the tolerance only absorbs conversion rounding.
    EXPECT_NEAR (plugin->getTailLengthSeconds(), 60.0, 1.0e-6);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());

    // The SDK version string is stored in the factory's class records.
    const auto module = bundleFile.getChildFile ("Contents/x86_64-linux/Tallowmere Reference.so");
    // The version text is checked in the raw bytes of the shared object because the host-side
    // description does not expose the SDK version. The second search makes sure no older SDK
    // string is linked in alongside.
    juce::MemoryBlock binary;
    ASSERT_TRUE (module.loadFileAsData (binary));
    const std::string_view bytes (static_cast<const char*> (binary.getData()), binary.getSize());
    EXPECT_NE (bytes.find ("VST 3.8.1"), std::string_view::npos);
    EXPECT_EQ (bytes.find ("VST 3.7"), std::string_view::npos);
}

TEST (PluginBundle, ShipsEachFontsLicenceUnderItsOwnCopyrightLine)
{
    const std::pair<const char*, const char*> licences[] {
        { "Figtree-OFL.txt", "Copyright 2022 The Figtree Project Authors (https://github.com/erikdkennedy/figtree)" },
        { "Manrope-OFL.txt", "Copyright 2019 The Manrope Project Authors (https://github.com/sharanda/manrope)" } };

    for (const auto& [name, copyright] : licences)
    {
        const auto text = bundleFile.getChildFile ("Contents/Resources").getChildFile (name).loadFileAsString();
        // upToFirstOccurrenceOf with both flags false returns the text before the first newline,
        // so the whole first line must match exactly.
        EXPECT_EQ (text.upToFirstOccurrenceOf ("\n", false, false), copyright) << name;
        EXPECT_TRUE (text.contains ("SIL OPEN FONT LICENSE Version 1.1 - 26 February 2007")) << name;
        EXPECT_TRUE (text.contains ("5) The Font Software, modified or unmodified, in part or in whole,")) << name;
        EXPECT_TRUE (text.contains ("THE FONT SOFTWARE IS PROVIDED \"AS IS\"")) << name;
        // These reject licence texts taken from a distribution package, which can carry packaging
        // notes or other licence terms.
        EXPECT_FALSE (text.containsIgnoreCase ("GPL")) << name;
        EXPECT_FALSE (text.contains ("debian")) << name;
    }
}

TEST (PluginBundle, StereoMixInAndMonitorOutOnly)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // Exactly one bus each way: a sidechain or extra output would make these counts fail before
    // the layout checks run.
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Mix");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Monitor");
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    const auto surround = juce::AudioChannelSet::create5point1();

    // Disabled buses are not listed: VST3 lets a host deactivate any bus, and the framework's
    // wrapper accepts that whatever the processor says (the processor's own refusal is unit-tested).
    const struct { juce::AudioChannelSet in, out; bool accepted; } cases[] {
        { stereo, stereo, true }, { mono, stereo, false }, { stereo, mono, false },
        { mono, mono, false }, { surround, stereo, false }, { stereo, surround, false },
    };

    // Only the first row is accepted. Any mono or 5.1 side on either bus must be refused, and each
    // failure message names both layouts.
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (PluginBundle, TwentyFourParametersInHostOrder)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const auto& parameters = plugin->getParameters();
    const auto expectedCount = (int) std::size (expectedParameters);

    // The framework's VST3 wrapper may add its own bypass parameter after ours.
    ASSERT_GE (parameters.size(), expectedCount);
    // Anything past our own parameters must be the wrapper's bypass, compared by pointer.
    for (int i = expectedCount; i < parameters.size(); ++i)
        EXPECT_TRUE (parameters[i] == plugin->getBypassParameter()) << parameters[i]->getName (100);

    for (int i = 0; i < expectedCount; ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* parameter = parameters[i];
        // getName (100) allows names up to 100 characters, longer than any expected, so a
        // truncated name still shows up as a mismatch.
        EXPECT_EQ (parameter->getName (100), expected.name) << expected.id;
        // Checks both the current value and the declared default, since a freshly loaded instance
        // must sit at its defaults.
        EXPECT_NEAR (parameter->getValue(), expected.normalisedDefault, 1.0e-5f) << expected.id;
        EXPECT_NEAR (parameter->getDefaultValue(), expected.normalisedDefault, 1.0e-5f) << expected.id;
        EXPECT_TRUE (parameter->isAutomatable()) << expected.id;
    }
}

TEST (PluginBundle, PassesTheMixThroughAtEveryRateAndBlockSize)
{
    // Each rate is prepared once with the largest block, so every smaller block in the list must
    // also pass. The trailing 7-sample block follows the 70000-sample one to catch state left over
    // from a large block.
    for (const auto sampleRate : { 44100.0, 96000.0 })
    {
        // The same block size is passed to the loader, the play config and prepareToPlay so the
        // wrapper has room for the 70000-sample block.
        constexpr int largestBlock = 70000;
        auto plugin = load (sampleRate, largestBlock);
        ASSERT_NE (plugin, nullptr);
        plugin->setPlayConfigDetails (2, 2, sampleRate, largestBlock);
        plugin->prepareToPlay (sampleRate, largestBlock);

        juce::MidiBuffer midi;
        juce::int64 frame = 0;

        // frame runs on across blocks, so the test signal stays continuous from one block to the
        // next rather than restarting at phase 0.
        for (const auto blockSize : { 1, 64, 512, 4096, largestBlock, 7 })
        {
            juce::AudioBuffer<float> buffer (2, blockSize), input (2, blockSize);

            for (int i = 0; i < blockSize; ++i, ++frame)
            {
                const auto t = (double) frame / sampleRate;
                // Different frequencies and levels on the two channels make swapped or summed
                // channels show up as a mismatch.
                input.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * t));
                input.setSample (1, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 211.0 * t));
            }

            buffer.makeCopyOf (input);
            plugin->processBlock (buffer, midi);

            // Exact equality, not a tolerance: the mix must come out untouched, so any gain,
            // smoothing or dither fails at the first differing sample.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i))
                        << "rate " << sampleRate << " block " << blockSize << " channel " << c << " frame " << i;
        }

        plugin->releaseResources();
    }
}

TEST (PluginBundle, StateRestoresInASecondInstance)
{
    // Indices into expectedParameters: 0 ab, 2 mode, 6 low, 9 monitor, 15 floor, 16 fftOrder.
    constexpr int changed[] { 0, 2, 6, 9, 15, 16 };
    juce::MemoryBlock state;
    std::vector<float> values;

    {
        auto first = load();
        ASSERT_NE (first, nullptr);
        first->prepareToPlay (48000.0, 512);

        for (const auto index : changed)
        {
            auto* parameter = first->getParameters()[index];
            parameter->beginChangeGesture();
            // floor gets 0.25 so that one parameter is restored to a value other than a range end.
            // The others go to 1.0, the top of their range.
            parameter->setValueNotifyingHost (index == 15 ? 0.25f : 1.0f);
            parameter->endChangeGesture();
        }

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        // One block is processed before reading values back, so any value the processor adjusts
        // while running is what gets saved and compared.
        first->processBlock (buffer, midi);

        // values holds every parameter, including a wrapper bypass if present, but only the first
        // expectedParameters entries are compared below, so indices stay aligned.
        for (auto* parameter : first->getParameters())
            values.push_back (parameter->getValue());

        first->getStateInformation (state);
        first->releaseResources();
    }

    ASSERT_GT (state.getSize(), 0u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    // A fresh instance, not the one that saved, so the values can only come from the state blob.
    second->setStateInformation (state.getData(), (int) state.getSize());

    for (int i = 0; i < (int) std::size (expectedParameters); ++i)
        EXPECT_NEAR (second->getParameters()[i]->getValue(), values[(size_t) i], 1.0e-5f) << expectedParameters[i].id;

    EXPECT_NEAR (second->getParameters()[15]->getValue(), 0.25f, 1.0e-5f);
    EXPECT_EQ (second->getParameters()[9]->getValue(), 1.0f);
}

//==============================================================================
/** A transport that plays from time 0, advanced by the test after every block. */
struct PlayingTransport : juce::AudioPlayHead
{
    // Advanced by the caller after each block. The seconds value assumes 48 kHz whatever rate the
    // instance runs at.
    juce::int64 timeInSamples = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (timeInSamples);
        info.setTimeInSeconds ((double) timeInSamples / 48000.0);
        return info;
    }
};

// Returns the first Reference child whose index attribute is 0, or nullptr when there is none. A
// missing index counts as -1, so such elements never match.
juce::XmlElement* firstReference (juce::XmlElement& document)
{
    for (auto* child : document.getChildWithTagNameIterator ("Reference"))
        if (child->getIntAttribute ("index", -1) == 0)
            return child;

    return nullptr;
}

// Expects the host state to parse as XML with an IComponent child whose text is the base64 of the
// component's own state. That text is replaced with the edited document, encoded the same way, and
// the whole host XML is then encoded again.
juce::MemoryBlock replaceDocumentInHostState (const juce::MemoryBlock& hostState, const juce::XmlElement& document)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (document, component);
    host->getChildByName ("IComponent")->deleteAllTextElements();
    host->getChildByName ("IComponent")->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*host, result);
    return result;
}

/** Plays silence as the mix with "ab" on, a block a millisecond, until the reference is heard:
    its load in the background takes as long as the machine needs. Returns the output's peak
    over the last block.
*/
float playUntilReferenceIsHeard (juce::AudioPluginInstance& plugin)
{
    // Installed only for this call and detached before returning, so the stack-local transport
    // never outlives its use.
    PlayingTransport transport;
    plugin.setPlayHead (&transport);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    // Whether waitUntil succeeded is not returned. On a time-out the last block's peak comes back,
    // and the caller's expectation on it reports the failure.
    tallowmere::test::waitUntil ([&]
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
        // Wraps at 48000 samples, so playback loops within the first second of the two-second
        // reference and never runs off its end.
        transport.timeInSamples = (transport.timeInSamples + 512) % 48000;
        // Reads only channel 0 of the block. For example, a 0.5 sine played at -6 dB gives about
        // 0.5 × 0.501 ≈ 0.25, which clears the 0.2 threshold.
        peak = buffer.getMagnitude (0, 512);
        return peak >= 0.2f;
    });

    plugin.setPlayHead (nullptr);
    return peak;
}

/** Two seconds of a 441 Hz sine at half scale: a 48 kHz WAV, which the plug-in plays from a map. */
void writeSineReference (const juce::File& file)
{
    juce::AudioBuffer<float> sine (2, 96000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / 48000.0));

    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    // 24-bit stereo at 48 kHz. Once createWriterFor succeeds, the writer owns the stream, so the
    // stream is released only after that check. If creation fails, the unique_ptr still deletes
    // it.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    // The writer's destructor at scope end finishes the WAV header, so the file is complete only
    // after this function returns.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (sine, 0, sine.getNumSamples()));
}

TEST (PluginBundle, SavedReferencesReloadInAnotherInstance)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tallowmere-host-state", {}, false);
    ASSERT_TRUE (folder.createDirectory());
    const auto referenceFile = folder.getChildFile ("Reference song.wav");

    writeSineReference (referenceFile);

    juce::MemoryBlock savedByFirst;
    {
        auto first = load();
        ASSERT_NE (first, nullptr);
        first->prepareToPlay (48000.0, 512);
        auto* abSwitch = first->getParameters()[0];
        // Turning on ab makes the monitor output play the reference instead of the mix. Without
        // it, the silent mix would never reach the threshold.
        abSwitch->setValueNotifyingHost (1.0f);

        juce::MemoryBlock hostState;
        first->getStateInformation (hostState);
        auto document = tallowmere::host::stateDocumentIn (hostState);
        ASSERT_NE (document, nullptr);
        ASSERT_TRUE (document->hasTagName ("TallowmereReference"));

        auto* slot = firstReference (*document);
        ASSERT_NE (slot, nullptr);
        slot->setAttribute ("path", referenceFile.getFullPathName());
        // -6 dB on the 0.5 sine gives the 0.25 peak expected below. mixGain is set to 0 so that a
        // stored mix gain cannot change the level heard.
        slot->setAttribute ("gain", -6.0);
        slot->setAttribute ("mixGain", 0.0);
        const auto edited = replaceDocumentInHostState (hostState, *document);
        first->setStateInformation (edited.getData(), (int) edited.getSize());

        EXPECT_NEAR (playUntilReferenceIsHeard (*first), 0.25f, 0.01f);
        // Saved after playback, so the state must still hold the slot's path and gain once the
        // file has been loaded.
        first->getStateInformation (savedByFirst);
        first->releaseResources();
    }

    auto restored = tallowmere::host::stateDocumentIn (savedByFirst);
    ASSERT_NE (restored, nullptr);
    ASSERT_NE (firstReference (*restored), nullptr);
    EXPECT_EQ (firstReference (*restored)->getStringAttribute ("path"), referenceFile.getFullPathName());
    EXPECT_EQ (firstReference (*restored)->getDoubleAttribute ("gain"), -6.0);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->prepareToPlay (48000.0, 512);
    // Restored from the first instance's own saved state, not an edited one, so the reference must
    // reload from the stored path alone.
    second->setStateInformation (savedByFirst.getData(), (int) savedByFirst.getSize());

    // The reference plays again, at the restored gain of -6 dB.
    EXPECT_NEAR (playUntilReferenceIsHeard (*second), 0.25f, 0.01f);
    second->releaseResources();
    second.reset();
    folder.deleteRecursively();
}

bool codecLibrariesAreLoaded()
{
    // Looks for the codec library's name among the process's mapped files, so any mapping of it
    // counts, whatever the version.
    return juce::File ("/proc/self/maps").loadFileAsString().contains ("libavcodec");
}

TEST (PluginBundle, CodecLibrariesLoadOnlyWhenACompressedReferenceIsRead)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tallowmere-host-mp3", {}, false);
    ASSERT_TRUE (folder.createDirectory());
    const auto mp3 = folder.getChildFile ("Reference song.mp3");

    juce::ChildProcess encoder;
    // Needs ffmpeg with the LAME encoder on PATH. The encoder's exit code is not checked; only the
    // resulting file's existence is.
    ASSERT_TRUE (encoder.start (juce::StringArray { "ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                                    "sine=frequency=441:sample_rate=48000:duration=2", "-af", "volume=4",
                                                    "-ac", "2", "-c:a", "libmp3lame", mp3.getFullPathName() }));
    // -1 waits with no time-out.
    encoder.waitForProcessToFinish (-1);
    ASSERT_TRUE (mp3.existsAsFile());

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    // Checked after the instance is prepared, so neither loading nor preparing may pull in the
    // codec libraries.
    EXPECT_FALSE (codecLibrariesAreLoaded());

    plugin->getParameters()[0]->setValueNotifyingHost (1.0f);
    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    auto document = tallowmere::host::stateDocumentIn (hostState);
    ASSERT_NE (document, nullptr);
    auto* slot = firstReference (*document);
    ASSERT_NE (slot, nullptr);
    slot->setAttribute ("path", mp3.getFullPathName());
    const auto edited = replaceDocumentInHostState (hostState, *document);
    plugin->setStateInformation (edited.getData(), (int) edited.getSize());

    // The threshold is lower than for the WAV cases because the MP3 path's level is not fixed
    // here.
    EXPECT_GT (playUntilReferenceIsHeard (*plugin), 0.1f);
    EXPECT_TRUE (codecLibrariesAreLoaded());
    plugin->releaseResources();
    plugin.reset();
    folder.deleteRecursively();
}

//==============================================================================
/** A host playing a mapped reference while another program cuts the file, as a bounce over
    the same name does. Run in a child: without the plug-in's guard the bus error kills it.
*/
void playThroughATruncation()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tallowmere-host-truncated", {}, false);
    ASSERT_TRUE (folder.createDirectory());
    const auto referenceFile = folder.getChildFile ("Mix v1.wav");

    writeSineReference (referenceFile);

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    plugin->getParameters()[0]->setValueNotifyingHost (1.0f);

    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    auto document = tallowmere::host::stateDocumentIn (hostState);
    ASSERT_NE (document, nullptr);
    // Assumes the saved document has a slot with index 0; the other reference cases check this
    // first.
    firstReference (*document)->setAttribute ("path", referenceFile.getFullPathName());
    const auto edited = replaceDocumentInHostState (hostState, *document);
    plugin->setStateInformation (edited.getData(), (int) edited.getSize());
    EXPECT_GE (playUntilReferenceIsHeard (*plugin), 0.2f);

    // O_TRUNC cuts the file to zero length while the plug-in still has it mapped, so reading those
    // mapped pages raises SIGBUS.
    const auto fd = open (referenceFile.getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC);
    ASSERT_GE (fd, 0);
    close (fd);

    // Another second of the transport, over pages of the file that are gone.
    PlayingTransport transport;
    plugin->setPlayHead (&transport);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    for (int block = 0; block < 100; ++block)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
        transport.timeInSamples += 512;
        peak = juce::jmax (peak, buffer.getMagnitude (0, buffer.getNumSamples()));
    }

    plugin->setPlayHead (nullptr);
    // Exactly zero: after the cut, every read of the reference must come back as silence.
    EXPECT_EQ (peak, 0.0f);

    plugin->getStateInformation (hostState);
    document = tallowmere::host::stateDocumentIn (hostState);
    ASSERT_NE (document, nullptr);
    // The cut file stays in the saved state under its path rather than being dropped from the
    // slot.
    EXPECT_EQ (firstReference (*document)->getStringAttribute ("path"), referenceFile.getFullPathName());
    plugin->releaseResources();
    plugin.reset();
    folder.deleteRecursively();
}

TEST (PluginBundle, AReferenceTruncatedWhilePlayingLeavesTheHostRunningAndSilent)
{
    // The threadsafe style re-executes the test binary for the child, which avoids forking a
    // process that already has the plug-in's threads running.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (tallowmere::test::runInChild (playThroughATruncation), ::testing::ExitedWithCode (0), "");
}

} // namespace
