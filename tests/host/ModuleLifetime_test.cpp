#include "support/AudioFiles.h"
#include "support/BusErrors.h"
#include "support/ChildVerdict.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <public.sdk/source/common/memorystream.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

// A host that unloads the bundle's module with dlclose and may load it again, as DAWs do when
// they rescan or close a project. Once the plug-in has guarded a mapped reference, its SIGBUS
// handler is in the process for good, and so a handler installed after it may chain to it at
// any later time: the code it chains to must still be there. Each case is a child process,
// since it ends in a real bus error or lives through one.

namespace
{

using namespace Steinberg;

const juce::File bundleFile { juce::String (TALLOWMERE_BUNDLE_PATH) };
const auto moduleFile = bundleFile.getChildFile ("Contents/x86_64-linux")
                            .getChildFile (bundleFile.getFileNameWithoutExtension() + ".so");

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int referenceFrames = 96000;

/** The bundle's module, loaded as a Linux VST3 host loads it and unloaded when it goes. */
class Module
{
public:
    Module()
    {
        handle = dlopen (moduleFile.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        const auto entry = (bool (*) (void*)) dlsym (handle, "ModuleEntry");
        exit = (bool (*)()) dlsym (handle, "ModuleExit");
        const auto getFactory = (IPluginFactory* (*)()) dlsym (handle, "GetPluginFactory");

        if (entry != nullptr && exit != nullptr && getFactory != nullptr && entry (handle))
            factory = getFactory();
    }

    ~Module()
    {
        if (factory != nullptr)
        {
            factory->release();
            exit();
        }

        if (handle != nullptr)
            dlclose (handle);
    }

    IPluginFactory* factory = nullptr;

private:
    void* handle = nullptr;
    bool (*exit)() = nullptr;
};

/** Loads and unloads the module as a host does, without guarding a file, and asks the loader
    whether it is still there. A GCC build holds GNU-unique symbols, which the loader never
    unloads; a build without them must leave the process.
*/
bool moduleLeavesTheProcessWhenUnloaded()
{
    {
        const Module module;
        EXPECT_NE (module.factory, nullptr) << "the module did not load";
    }

    auto* const stillLoaded = dlopen (moduleFile.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);

    if (stillLoaded != nullptr)
        dlclose (stillLoaded);

    return stillLoaded == nullptr;
}

//==============================================================================
/** The plug-in's processing component in a module of its own, active at 48 kHz, with the
    host's transport playing. The module is unloaded after the instance goes.
*/
class Plugin
{
public:
    Plugin()
    {
        auto* const factory = module.factory;

        for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            PClassInfo info {};

            if (factory->getClassInfo (i, &info) == kResultOk && juce::String (info.category) == kVstAudioEffectClass)
                factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &component);
        }

        if (component == nullptr || component->initialize (nullptr) != kResultOk
            || component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor) != kResultOk)
            return;

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        processor->setupProcessing (setup);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        component->setActive (true);
        processor->setProcessing (true);
    }

    ~Plugin()
    {
        if (processor != nullptr)
        {
            processor->setProcessing (false);
            component->setActive (false);
            processor->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    bool isReady() const { return processor != nullptr; }

    /** Restores the plug-in's own state with the file in its first slot and side B heard, as
        when the host opens a project.
    */
    void restoreWithReference (const juce::File& file)
    {
        Steinberg::MemoryStream saved;
        ASSERT_EQ (component->getState (&saved), kResultOk);
        auto document = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (document, nullptr);

        for (auto* reference : document->getChildWithTagNameIterator ("Reference"))
            if (reference->getIntAttribute ("index", -1) == 0)
                reference->setAttribute ("path", file.getFullPathName());

        auto* controls = document->getChildByName ("Controls");
        auto* sideB = controls != nullptr ? controls->getChildByAttribute ("id", "ab") : nullptr;
        ASSERT_NE (sideB, nullptr);
        sideB->setAttribute ("value", 1.0);

        juce::MemoryBlock edited;
        juce::AudioProcessor::copyXmlToBinary (*document, edited);
        Steinberg::MemoryStream restored (edited.getData(), (TSize) edited.getSize());
        ASSERT_EQ (component->setState (&restored), kResultOk);
    }

    /** Plays the next block of a silent mix and returns the output's peak. */
    float playBlock()
    {
        float mix[2][blockSize] {}, monitor[2][blockSize] {};
        float* mixChannels[] { mix[0], mix[1] };
        float* monitorChannels[] { monitor[0], monitor[1] };

        Vst::AudioBusBuffers input {}, output {};
        input.numChannels = output.numChannels = 2;
        input.channelBuffers32 = mixChannels;
        output.channelBuffers32 = monitorChannels;

        Vst::ProcessContext transport {};
        transport.state = Vst::ProcessContext::kPlaying;
        transport.sampleRate = sampleRate;
        transport.projectTimeSamples = timeInSamples;

        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        data.processContext = &transport;
        processor->process (data);

        timeInSamples = (timeInSamples + blockSize) % referenceFrames;
        float peak = 0.0f;

        for (const auto& channel : monitor)
            for (const auto sample : channel)
                peak = std::max (peak, std::abs (sample));

        return peak;
    }

    void rewind() { timeInSamples = 0; }

private:
    const Module module;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    juce::int64 timeInSamples = 0;
};

/** Two seconds of a 441 Hz sine at half scale: a 48 kHz WAV, which the plug-in plays from a map. */
void writeReference (const juce::File& file)
{
    ASSERT_TRUE (tallowmere::test::writeAudioFile (file, sampleRate, 2, referenceFrames,
                                                   tallowmere::test::sine (441.0, sampleRate, 0.5f)));
}

/** Loads the file into the plug-in's first slot and plays until it is heard. */
void hearReference (Plugin& plugin, const juce::File& file)
{
    ASSERT_TRUE (plugin.isReady());
    plugin.restoreWithReference (file);
    ASSERT_TRUE (tallowmere::test::waitUntil ([&] { return plugin.playBlock() >= 0.2f; }));
}

//==============================================================================
struct sigaction actionFound {};

void hostBusErrorHandler (int signalNumber, siginfo_t* info, void* context)
{
    actionFound.sa_sigaction (signalNumber, info, context);
}

/** Installs a SIGBUS handler of the host's own that chains to the plug-in's, as a crash
    reporter installed late, or another plug-in built on the same code, does.
*/
void chainAHostHandlerToThePlugins()
{
    struct sigaction action {};
    action.sa_sigaction = hostBusErrorHandler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset (&action.sa_mask);
    ASSERT_EQ (sigaction (SIGBUS, &action, &actionFound), 0);

    ASSERT_NE (actionFound.sa_flags & SA_SIGINFO, 0) << "the plug-in installed no handler of its own";
    ASSERT_NE ((void*) actionFound.sa_handler, (void*) SIG_DFL);
    ASSERT_NE ((void*) actionFound.sa_handler, (void*) SIG_IGN);
}

void unloadUnderAChainedHandler()
{
    const tallowmere::test::TempFolder folder;
    const auto referenceFile = folder.getFile ("Mix v1.wav");
    writeReference (referenceFile);

    Plugin plugin;
    hearReference (plugin, referenceFile);
    chainAHostHandlerToThePlugins();
}

void reloadAndPlayThroughATruncation()
{
    const tallowmere::test::TempFolder folder;
    const auto referenceFile = folder.getFile ("Mix v1.wav");
    writeReference (referenceFile);

    {
        Plugin loadedFirst;
        hearReference (loadedFirst, referenceFile);
    }

    Plugin plugin;
    hearReference (plugin, referenceFile);

    if (::testing::Test::HasFatalFailure())
        return;

    const auto fd = open (referenceFile.getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC);
    ASSERT_GE (fd, 0);
    close (fd);

    // A second of the transport over pages of the file that are gone.
    plugin.rewind();
    float peak = 0.0f;

    for (int block = 0; block < 100; ++block)
        peak = std::max (peak, plugin.playBlock());

    EXPECT_EQ (peak, 0.0f);
}

//==============================================================================
TEST (ModuleLifetime, AHandlerChainedToThePluginsStillEndsInTheDefaultActionOnceTheModuleIsUnloaded)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto unloadingRemovesIt = moduleLeavesTheProcessWhenUnloaded();
    ASSERT_FALSE (::testing::Test::HasFailure());

    if (! unloadingRemovesIt)
        GTEST_SKIP() << "this build's module stays in the process after dlclose (GNU-unique symbols), "
                        "so nothing here can show that the plug-in keeps it there";

    EXPECT_EXIT (tallowmere::test::runInChild ([]
    {
        tallowmere::test::endChildIfStuck();
        unloadUnderAChainedHandler();

        if (! ::testing::Test::HasFailure())
            tallowmere::test::causeBusErrorOutsideAnyGuardedMapping();
    }), ::testing::KilledBySignal (SIGBUS), "");
}

TEST (ModuleLifetime, AModuleLoadedAgainStillAnswersReadsOfATruncatedReferenceWithSilence)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (tallowmere::test::runInChild ([]
    {
        tallowmere::test::endChildIfStuck();
        reloadAndPlayThroughATruncation();
    }), ::testing::ExitedWithCode (0), "");
}

} // namespace
