#pragma once

#include "support/TempFolder.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <utility>
#include <vector>

// Xlib's macros (None, Bool, Status...) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// A stand-in host for the built bundle, shared by the embedded editor tests: it loads the
// bundle's module itself, gives the view a frame whose run loop runs the plug-in's event
// handlers, and records the edits that the plug-in reports.

namespace tallowmere::test::embedded
{

// The VST3 interfaces are what a host is written in; the names stay inside this namespace.
using namespace Steinberg;

inline const juce::File bundleFile { juce::String (TALLOWMERE_BUNDLE_PATH) };

// The presets folder is under the user's home folder: the plug-in gets one of the test's own.
inline const tallowmere::test::TempFolder& homeFolder()
{
    static const tallowmere::test::TempFolder folder;
    return folder;
}

inline juce::File presetsFolder() { return homeFolder().getFile (".config/Tallowmere/Reference/Presets"); }

inline IPluginFactory* pluginFactory()
{
    static IPluginFactory* const factory = []() -> IPluginFactory*
    {
        setenv ("HOME", homeFolder().get().getFullPathName().toRawUTF8(), 1);

        const auto library = bundleFile.getChildFile ("Contents/x86_64-linux")
                                 .getChildFile (bundleFile.getFileNameWithoutExtension() + ".so");
        auto* module = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (module == nullptr)
            return nullptr;

        using ModuleEntry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*)();
        const auto entry = (ModuleEntry) dlsym (module, "ModuleEntry");
        const auto getFactory = (GetFactory) dlsym (module, "GetPluginFactory");

        return entry != nullptr && getFactory != nullptr && entry (module) ? getFactory() : nullptr;
    }();

    return factory;
}

//==============================================================================
/** The host's plug-in frame and its run loop: the plug-in's file descriptors are polled and
    their handlers called on this thread, as a DAW's GUI thread does.
*/
class HostFrame final : public IPlugFrame, public Linux::IRunLoop
{
public:
    std::function<void (int, int)> onResize;

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            *object = static_cast<IPlugFrame*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
            *object = static_cast<Linux::IRunLoop*> (this);
        else
            return (*object = nullptr, kNoInterface);

        return kResultOk;
    }

    // The frame outlives every view that holds it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
    {
        if (onResize)
            onResize (size->getWidth(), size->getHeight());

        return view->onSize (size);
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ handler, fd });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        std::erase_if (handlers, [handler] (const auto& h) { return h.handler == handler; });
        return kResultTrue;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        timers.push_back ({ handler, ms, juce::Time::getMillisecondCounter() + (juce::uint32) ms });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        std::erase_if (timers, [handler] (const auto& t) { return t.handler == handler; });
        return kResultTrue;
    }

    /** For the next milliseconds, runs only the handlers of connections to the X server: the
        plug-in's own messages wait, while the X server's events go on arriving, as on a host's
        GUI thread that is busy with other sources.
    */
    void holdMessagesFor (int milliseconds)
    {
        messagesHeldUntil = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    }

    /** Runs the handlers of the descriptors that are ready and the timers that are due. */
    void runOnce()
    {
        std::vector<pollfd> fds;

        for (const auto& h : handlers)
            fds.push_back ({ h.fd, POLLIN, 0 });

        const auto holding = juce::Time::getMillisecondCounter() < messagesHeldUntil;

        if (poll (fds.data(), fds.size(), 2) > 0)
        {
            // A handler may change the list while it runs.
            const auto ready = handlers;

            for (size_t i = 0; i < fds.size() && i < ready.size(); ++i)
                if ((fds[i].revents & POLLIN) != 0 && ! (holding && ! isXServerConnection (ready[i].fd)))
                    ready[i].handler->onFDIsSet (ready[i].fd);
        }

        if (holding)
            return;

        const auto now = juce::Time::getMillisecondCounter();

        for (auto timer : timers)
        {
            if (now >= timer.due)
            {
                timer.handler->onTimer();

                for (auto& t : timers)
                    if (t.handler == timer.handler)
                        t.due = now + (juce::uint32) t.interval;
            }
        }
    }

private:
    static bool isXServerConnection (int fd)
    {
        sockaddr_un address {};
        socklen_t length = sizeof (address);

        if (getpeername (fd, (sockaddr*) &address, &length) != 0 || address.sun_family != AF_UNIX)
            return false;

        // An abstract socket's name starts with a zero byte.
        const std::string_view path (address.sun_path + (address.sun_path[0] == 0 ? 1 : 0));
        return path.find (".X11-unix/") != std::string_view::npos;
    }

    struct Handler { Linux::IEventHandler* handler; int fd; };
    struct Timer { Linux::ITimerHandler* handler; Linux::TimerInterval interval; juce::uint32 due; };
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
    juce::uint32 messagesHeldUntil = 0;
};

/** Records the parameter edits that the plug-in reports, as a host's automation does. */
class EditRecorder final : public Vst::IComponentHandler
{
public:
    std::vector<std::pair<Vst::ParamID, Vst::ParamValue>> edits;

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            return (*object = this, kResultOk);

        return (*object = nullptr, kNoInterface);
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        edits.emplace_back (id, value);
        return kResultOk;
    }
};

/** Takes what the plug-in writes of its state, as a host saves it with its project. */
class StateStream final : public IBStream
{
public:
    juce::MemoryBlock data;

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            return (*object = this, kResultOk);

        return (*object = nullptr, kNoInterface);
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API read (void*, int32, int32*) override { return kNotImplemented; }
    tresult PLUGIN_API seek (int64, int32, int64*) override { return kNotImplemented; }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        data.append (buffer, (size_t) numBytes);

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* position) override
    {
        *position = (int64) data.getSize();
        return kResultOk;
    }
};

//==============================================================================
/** One instance of the plug-in: its processing component and its edit controller, connected. */
struct PluginInstance
{
    bool create (IPluginFactory& factory, Vst::IComponentHandler& handler)
    {
        for (int32 i = 0; i < factory.countClasses(); ++i)
        {
            PClassInfo info {};

            if (factory.getClassInfo (i, &info) == kResultOk && juce::String (info.category) == kVstAudioEffectClass)
                factory.createInstance (info.cid, Vst::IComponent::iid, (void**) &component);
        }

        if (component == nullptr || component->initialize (nullptr) != kResultOk)
            return false;

        TUID controllerId {};

        if (component->getControllerClassId (controllerId) != kResultOk
            || factory.createInstance (controllerId, Vst::IEditController::iid, (void**) &controller) != kResultOk)
            return false;

        controller->initialize (nullptr);
        controller->setComponentHandler (&handler);

        component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
        controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }

        return true;
    }

    /** The plug-in's state as the processing component saves it: the XML document after the
        framework's binary header (a number and the text's length); null when there is none.
    */
    std::unique_ptr<juce::XmlElement> state() const
    {
        StateStream stream;

        if (component == nullptr || component->getState (&stream) != kResultOk || stream.data.getSize() <= 8)
            return nullptr;

        const auto* text = static_cast<const char*> (stream.data.getData()) + 8;
        return juce::parseXML (juce::String::fromUTF8 (text, (int) strnlen (text, stream.data.getSize() - 8)));
    }

    void destroy()
    {
        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);

            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }

            for (auto* point : { componentPoint, controllerPoint })
                if (point != nullptr)
                    point->release();

            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }

        *this = {};
    }

    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
};

} // namespace tallowmere::test::embedded
