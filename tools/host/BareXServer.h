#pragma once

#include <juce_core/juce_core.h>

namespace tallowmere::host
{

/** The connection that holds the atoms, open until the process ends. It is a variable the
    whole program can see, so the pointer is kept and a leak checker finds the connection.
*/
inline void* windowManagerAtomsConnection = nullptr;

/** Interns the atoms that a window manager would create, so that windows can open on a bare
    X server such as Xvfb. Call it before the framework (or a loaded plug-in) opens its display;
    without a display it does nothing.

    The framework (a host's copy and a plug-in's own) looks these atoms up without creating
    them, and on a bare X server a window's first property request with a missing atom is a
    fatal X error. They are interned through a connection kept open for the process, since an
    X server forgets its atoms when its last client leaves.
*/
inline void provideWindowManagerAtoms()
{
    static juce::DynamicLibrary x11 ("libX11.so.6");

    [[maybe_unused]] static const bool tried = []
    {
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        const auto open = (OpenDisplay) x11.getFunction ("XOpenDisplay");
        const auto intern = (InternAtom) x11.getFunction ("XInternAtom");

        if (open == nullptr || intern == nullptr)
            return false;

        windowManagerAtomsConnection = open (nullptr);

        if (windowManagerAtomsConnection == nullptr)
            return false;

        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN", "_XEMBED", "_XEMBED_INFO" })
            intern (windowManagerAtomsConnection, name, 0);

        return true;
    }();
}

/** Makes X errors non-fatal for the process, as a host does for the plug-ins it loads: the
    framework installs its own forgiving handler only in a standalone application, and Xlib's
    default one ends the process. On a display that many clients share, the framework may ask
    about a window that another client has just destroyed (the one with the input focus when
    it checks its own focus), which is no fault of the process's own.
*/
inline void tolerateXErrors()
{
    static juce::DynamicLibrary x11 ("libX11.so.6");

    [[maybe_unused]] static const bool installed = []
    {
        using ErrorHandler = int (*) (void*, void*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
        const auto setErrorHandler = (SetErrorHandler) x11.getFunction ("XSetErrorHandler");

        if (setErrorHandler == nullptr)
            return false;

        setErrorHandler ([] (void*, void*) { return 0; });
        return true;
    }();
}

} // namespace tallowmere::host
