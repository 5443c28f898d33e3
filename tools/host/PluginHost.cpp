/*
 * Hosts a VST3 plug-in through the framework and drives it as a DAW would: it loads the first
 * class in a bundle, reads the plug-in's own XML out of the wrapper's host state, embeds the
 * editor in a top-level HostWindow and measures CPU time while an AudioThread calls processBlock
 * in real time against a Transport play head. The message loop is run by hand through the
 * framework's Linux dispatch step, either until nothing is queued or for a fixed time. The
 * transport, audio thread and reference file exist only for the duration of measureEditorCpu.
 */
#include "PluginHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/resource.h>

#include <atomic>
#include <cmath>

namespace juce
{
    // The framework's own dispatch step on Linux; the host runs it until nothing is queued.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tallowmere::host
{

namespace
{
    // Passing true makes each step return false once the queue is empty, which ends the loop;
    // messages posted while dispatching are handled in the same call.
    void dispatchPendingMessages()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    // Reads the width and height attributes of the plug-in's state document; an absent attribute
    // reads as 0 and an absent document gives an empty rectangle.
    juce::Rectangle<int> storedWindowSize (juce::AudioPluginInstance& plugin)
    {
        if (auto document = pluginStateDocument (plugin))
            return { document->getIntAttribute ("width"), document->getIntAttribute ("height") };

        return {};
    }

    /** A top-level window that holds the plug-in's view, as a DAW's plug-in window does. */
    struct HostWindow : juce::Component
    {
        /** Shows the editor inside a top-level window of its size, as a DAW embeds it. */
        explicit HostWindow (juce::Component& editor)
        {
            // The window takes the editor's current size, placed at (40, 40) on the desktop.
            setBounds (editor.getLocalBounds().withPosition (40, 40));
            addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            setVisible (true);
            addAndMakeVisible (editor);
        }

        // Keeps the first child filling the window, so a host resize through setSize reaches the
        // editor; this is how openResizeAndCloseEditor's resize arrives at the plug-in.
        void resized() override
        {
            if (auto* content = getChildComponent (0))
                content->setBounds (getLocalBounds());
        }
    };

    //==============================================================================
    /** A transport that the audio thread advances and the plug-in reads from it. */
    struct Transport : juce::AudioPlayHead
    {
        // Atomic because the message thread sets playing while the audio thread advances samples
        // and reads both through getPosition.
        std::atomic<bool> playing { false };
        std::atomic<juce::int64> samples { 0 };
        double sampleRate = 48000.0;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing.load());
            info.setTimeInSamples (samples.load());
            // Seconds are derived from samples, e.g. 96000 samples at 48000 Hz gives 2.0 s.
            info.setTimeInSeconds ((double) samples.load() / sampleRate);
            return info;
        }
    };

    /** Calls processBlock in real time, as a host's audio thread does: a tone while the
        transport plays, silence while it is stopped.
    */
    struct AudioThread : juce::Thread
    {
        AudioThread (juce::AudioPluginInstance& p, Transport& t)
            : juce::Thread ("Host audio"), plugin (p), transport (t)
        {
        }

        void run() override
        {
            constexpr int blockSize = 512;
            const auto fs = transport.sampleRate;
            // At least two channels even when the plug-in reports fewer outputs.
            juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumOutputChannels()), blockSize);
            juce::MidiBuffer midi;
            juce::int64 frame = 0;
            auto due = juce::Time::getMillisecondCounterHiRes();

            while (! threadShouldExit())
            {
                // Read once per block, so each block is all tone or all silence.
                const auto playing = transport.playing.load();

                for (int i = 0; i < blockSize; ++i)
                {
                    // The phase follows frame, which advances whether or not the transport plays.
                    const auto v = playing ? 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) (frame + i) / fs)
                                           : 0.0f;

                    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                        buffer.setSample (ch, i, v);
                }

                plugin.processBlock (buffer, midi);
                frame += blockSize;

                // The transport's position moves only while playing, so a stopped transport holds
                // its place.
                if (playing)
                    transport.samples += blockSize;

                // Each 512-frame block moves the deadline on by about 10.667 ms at 48 kHz; timing
                // against an absolute deadline keeps small delays from adding up. Waits of 1 ms or
                // less are skipped, so a late block is followed at once by the next.
                due += 1000.0 * blockSize / fs;
                const auto wait = due - juce::Time::getMillisecondCounterHiRes();

                if (wait > 1.0)
                    juce::Thread::wait ((int) wait);
            }
        }

        juce::AudioPluginInstance& plugin;
        Transport& transport;
    };

    // User plus system CPU time in seconds, for the whole process or for the calling thread as who
    // selects.
    double cpuSeconds (int who)
    {
        rusage usage {};
        getrusage (who, &usage);
        const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + 1.0e-6 * (double) t.tv_usec; };
        return seconds (usage.ru_utime) + seconds (usage.ru_stime);
    }

    /** Runs the message loop for the given time; the CPU used meanwhile. */
    CpuShare runMessageLoopFor (double seconds)
    {
        // Shares divide CPU seconds by wall seconds, e.g. 0.5 s of CPU over 10 s is 0.05 of a
        // core; the thread figure is the calling (message) thread's.
        const auto process = cpuSeconds (RUSAGE_SELF);
        const auto thread = cpuSeconds (RUSAGE_THREAD);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto end = start + 1000.0 * seconds;

        // Dispatching blocks until a message comes; the editor's timer sends one every tick.
        while (juce::Time::getMillisecondCounterHiRes() < end)
            juce::dispatchNextMessageOnSystemQueue (false);

        // Elapsed time is measured instead of taken from seconds, as the last dispatch can run
        // past end.
        const auto elapsed = 0.001 * (juce::Time::getMillisecondCounterHiRes() - start);
        return { (cpuSeconds (RUSAGE_SELF) - process) / elapsed, (cpuSeconds (RUSAGE_THREAD) - thread) / elapsed };
    }

    /** A 60-second stereo WAV of two tones at 48 kHz. */
    bool writeReference (const juce::File& file)
    {
        constexpr double fs = 48000.0;
        // 2,880,000 frames per channel.
        constexpr int length = 60 * 48000;
        juce::AudioBuffer<float> audio (2, length);

        for (int i = 0; i < length; ++i)
        {
            const auto t = (double) i / fs;
            const auto v = (float) (0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                                    + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * t));
            audio.setSample (0, i, v);
            audio.setSample (1, i, v);
        }

        // Deleted first because the framework's file output stream appends to an existing file.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), fs, 2, 24, {}, 0));

        if (writer == nullptr)
            return false;

        // The stream is released only once a writer exists, handing ownership to that writer.
        stream.release();
        return writer->writeFromAudioSampleBuffer (audio, 0, length);
    }

    /** Puts the reference into slot 1 and side B on, through the plug-in's state as a host
        restores it.
    */
    bool loadReferenceThroughState (juce::AudioPluginInstance& plugin, const juce::File& file)
    {
        // The wrapper's host state is XML that carries the plug-in's own state base64-encoded in
        // an IComponent element; it is decoded here as the outer document to rewrite and through
        // stateDocumentIn for the inner one.
        juce::MemoryBlock hostState;
        plugin.getStateInformation (hostState);
        auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto document = stateDocumentIn (hostState);

        if (host == nullptr || document == nullptr)
            return false;

        // Only the Reference with index 0, slot 1, gets the path; when there is none, nothing is
        // added.
        for (auto* reference : document->getChildWithTagNameIterator ("Reference"))
            if (reference->getIntAttribute ("index") == 0)
                reference->setAttribute ("path", file.getFullPathName());

        // Setting the parameter with id ab to 1.0 selects side B.
        if (auto* controls = document->getChildByName ("Controls"))
            for (auto* parameter : controls->getChildIterator())
                if (parameter->getStringAttribute ("id") == "ab")
                    parameter->setAttribute ("value", 1.0);

        juce::MemoryBlock component;
        juce::AudioProcessor::copyXmlToBinary (*document, component);
        auto* componentState = host->getChildByName ("IComponent");
        // componentState cannot be null here, since stateDocumentIn returns a document only when
        // IComponent exists; its old text is replaced by the edited inner document, encoded the
        // way it was read.
        componentState->deleteAllTextElements();
        componentState->addTextElement (component.toBase64Encoding());

        juce::MemoryBlock restored;
        juce::AudioProcessor::copyXmlToBinary (*host, restored);
        // The whole wrapper state is passed back, as a host restoring a session would pass it.
        plugin.setStateInformation (restored.getData(), (int) restored.getSize());
        return true;
    }
}

// Only the first description found is used; the format fills error when instantiation fails, and
// description is written only on success.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate,
                                                       int blockSize, juce::String& error,
                                                       juce::PluginDescription* description)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        error = "No VST3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);

    if (instance != nullptr && description != nullptr)
        *description = *found[0];

    return instance;
}

juce::String describePlugin (juce::AudioPluginInstance& plugin, const juce::PluginDescription& description)
{
    juce::StringArray lines;
    lines.add ("name: " + description.name);
    lines.add ("vendor: " + description.manufacturerName);
    lines.add ("category: " + description.category);
    lines.add ("version: " + description.version);

    // Input buses are listed before output buses, each with its default layout.
    for (const auto isInput : { true, false })
    {
        for (int i = 0; i < plugin.getBusCount (isInput); ++i)
        {
            const auto* bus = plugin.getBus (isInput, i);
            lines.add (juce::String (isInput ? "input bus: " : "output bus: ") + bus->getName()
                       + " (" + bus->getDefaultLayout().getDescription() + ")");
        }
    }

    // The framework's VST3 wrapper adds a bypass parameter of its own after the plug-in's.
    const auto& parameters = plugin.getParameters();
    // E.g. 12 parameters including the wrapper's bypass print as "parameters: 11 (and the
    // wrapper's bypass)".
    const auto hasWrapperBypass = parameters.contains (plugin.getBypassParameter());
    lines.add ("parameters: " + juce::String (parameters.size() - (hasWrapperBypass ? 1 : 0))
               + (hasWrapperBypass ? " (and the wrapper's bypass)" : ""));
    return lines.joinIntoString ("\n");
}

// Null when the outer data is not the framework's binary XML or has no IComponent; the inner parse
// also gives null when the decoded bytes are not such XML.
std::unique_ptr<juce::XmlElement> stateDocumentIn (const juce::MemoryBlock& hostState)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return nullptr;

    juce::MemoryBlock component;
    component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

std::unique_ptr<juce::XmlElement> pluginStateDocument (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    return stateDocumentIn (hostState);
}

//==============================================================================
EditorReport openResizeAndCloseEditor (juce::AudioPluginInstance& plugin, int width, int height)
{
    EditorReport report;

    // The returned editor is owned here, so its lifetime ends at the reset below.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
    {
        report.error = "The plug-in made no editor";
        return report;
    }

    {
        HostWindow window (*editor);
        // Dispatching lets queued work from opening, and later from resizing, run before the
        // bounds are read.
        dispatchPendingMessages();
        report.opened = editor->getLocalBounds();

        window.setSize (width, height);
        dispatchPendingMessages();
        report.resized = editor->getLocalBounds();

        window.removeChildComponent (editor.get());
    }

    // The editor is destroyed and the queue drained before the state is read, so
    // storedAfterClosing reflects whatever the plug-in records on closing.
    editor.reset();
    dispatchPendingMessages();
    report.storedAfterClosing = storedWindowSize (plugin);
    return report;
}

//==============================================================================
CpuReport measureEditorCpu (juce::AudioPluginInstance& plugin, double seconds)
{
    CpuReport report;
    constexpr double fs = 48000.0;
    // The temporary file is deleted when reference leaves scope, on every return path.
    const juce::TemporaryFile reference (".wav");

    if (! writeReference (reference.getFile()))
    {
        report.error = "Could not write the reference file " + reference.getFile().getFullPathName();
        return report;
    }

    Transport transport;
    transport.sampleRate = fs;
    // The play head is set and the plug-in prepared before the audio thread starts calling
    // processBlock.
    plugin.setPlayHead (&transport);
    plugin.prepareToPlay (fs, 512);

    AudioThread audio (plugin, transport);
    audio.startThread (juce::Thread::Priority::highest);

    {
        // The host's own share: its window at the editor's size, at rest, before the editor
        // exists (the plug-in makes its editor as soon as the host asks for the view).
        juce::Component blank;
        const auto size = storedWindowSize (plugin);
        // At least 100 x 100, so an empty stored size from a missing document still opens a usable
        // window.
        blank.setSize (juce::jmax (100, size.getWidth()), juce::jmax (100, size.getHeight()));
        HostWindow window (blank);
        // The first second is a warm-up whose figures are discarded; every phase below does the
        // same.
        runMessageLoopFor (1.0);
        report.hostWindowAlone = runMessageLoopFor (seconds);
        window.removeChildComponent (&blank);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
    {
        report.error = "The plug-in made no editor";
        // The audio thread is stopped before returning, as it holds references to the plug-in and
        // the transport on this stack frame.
        audio.stopThread (5000);
        plugin.releaseResources();
        return report;
    }

    {
        HostWindow window (*editor);

        // The first paints decode and stretch the artwork; the measurement starts after them.
        runMessageLoopFor (1.0);
        report.atRest = runMessageLoopFor (seconds);

        // A failed load records the error, but measuring goes on, so the playing figures are then
        // taken without the reference.
        if (! loadReferenceThroughState (plugin, reference.getFile()))
            report.error = "The plug-in's state holds no document to load a reference into";

        // From here the audio thread sends the 440 Hz tone and advances the transport's position.
        transport.playing = true;
        runMessageLoopFor (1.0);
        report.playing = runMessageLoopFor (seconds);

        // The editor stays alive inside the hidden window for this phase.
        window.setVisible (false);
        runMessageLoopFor (1.0);
        report.hiddenWhilePlaying = runMessageLoopFor (seconds);

        window.removeChildComponent (editor.get());
    }

    // The audio thread is stopped before the editor is destroyed and resources released, so
    // processBlock no longer runs during teardown; stopThread waits up to 5000 ms.
    audio.stopThread (5000);

    editor.reset();
    dispatchPendingMessages();
    plugin.releaseResources();
    plugin.setPlayHead (nullptr);
    return report;
}

} // namespace tallowmere::host
