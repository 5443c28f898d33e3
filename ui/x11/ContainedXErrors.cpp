/*
 * On Linux and BSD, keeps Xlib errors on chosen connections from reaching the process's error
 * handler. It does this by installing dropError as the wire-to-error hook for every error code.
 * Xlib is loaded at run time, so the code does nothing when libX11 is absent. trap marks one
 * display as watched, runs the request, syncs so its errors arrive, then restores the previous
 * watched display and flag, so trap calls can nest. On other platforms, each call only runs the
 * request.
 */
#include "ui/x11/ContainedXErrors.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
 // The framework's own X connection.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #include <juce_gui_basics/juce_gui_basics.h>
#endif

#include <atomic>

namespace tallowmere
{

#if JUCE_LINUX || JUCE_BSD

namespace
{
    // The connection whose requests are being trapped, and whether one of them failed.
    std::atomic<Display*> trappedDisplay { nullptr };
    std::atomic<bool> trappedRequestFailed { false };

    // Returning False drops every error; the failure flag is only raised for the display currently
    // inside trap.
    Bool dropError (Display* display, XErrorEvent*, void*)
    {
        if (display == trappedDisplay.load())
            trappedRequestFailed = true;

        return False;
    }

    struct Xlib
    {
        using WireToError = Bool (*) (Display*, XErrorEvent*, void*);
        using SetWireToError = WireToError (*) (Display*, int, WireToError);
        using Sync = int (*) (Display*, Bool);

        Xlib()
        {
            // Loaded once by its soname; if either symbol is missing, isLoaded is false and every
            // call falls back to no containment.
            if (library.open ("libX11.so.6"))
            {
                setWireToError = (SetWireToError) library.getFunction ("XESetWireToError");
                sync = (Sync) library.getFunction ("XSync");
            }
        }

        bool isLoaded() const { return setWireToError != nullptr && sync != nullptr; }

        static Xlib& get()
        {
            static Xlib xlib;
            return xlib;
        }

        juce::DynamicLibrary library;
        SetWireToError setWireToError = nullptr;
        Sync sync = nullptr;
    };
}

void ContainedXErrors::containOn (void* display)
{
    auto& xlib = Xlib::get();

    if (display == nullptr || ! xlib.isLoaded())
        return;

    // Every error code: the core protocol's and those of the extensions the framework uses.
    if (xlib.setWireToError ((Display*) display, 1, dropError) == dropError)
        return;

    // Code 1's previous hook was not dropError, so this display is new; a repeated call stops at
    // that check.
    for (int code = 2; code < 256; ++code)
        xlib.setWireToError ((Display*) display, code, dropError);
}

void ContainedXErrors::containOnFrameworkConnection()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    // Called before containOn, so the framework's own error-watching probe still sees its errors.
    windowSystem->canUseARGBImages();
    containOn (display);
}

bool ContainedXErrors::trap (void* display, const std::function<void()>& request)
{
    auto& xlib = Xlib::get();

    if (display == nullptr || ! xlib.isLoaded())
    {
        // Without Xlib, failures cannot be seen, so the request is reported as succeeding.
        request();
        return true;
    }

    containOn (display);

    // The outer display and flag are saved, so a trap inside a request leaves the outer trap's
    // state intact.
    auto* const outerDisplay = trappedDisplay.exchange ((Display*) display);
    const auto outerFailed = trappedRequestFailed.exchange (false);

    request();
    // XSync waits for the server's replies, so any error from the request has set the flag before
    // it is read; False keeps queued events.
    xlib.sync ((Display*) display, False);

    const auto failed = trappedRequestFailed.exchange (outerFailed);
    trappedDisplay = outerDisplay;
    return ! failed;
}

#else

void ContainedXErrors::containOn (void*) {}
void ContainedXErrors::containOnFrameworkConnection() {}
bool ContainedXErrors::trap (void*, const std::function<void()>& request) { request(); return true; }

#endif

} // namespace tallowmere
