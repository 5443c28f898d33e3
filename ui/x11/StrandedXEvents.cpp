#include "ui/x11/StrandedXEvents.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
 // The framework's own X connection and its table of Xlib functions.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #include <juce_gui_basics/juce_gui_basics.h>
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace tallowmere
{

void dispatchStrandedXEvents()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    const auto& xlib = *juce::X11Symbols::getInstance();
    int queued = 0;

    {
        // Only what is already queued: this reads nothing from the connection.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = xlib.xEventsQueued (display, QueuedAlready);
    }

    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (xlib.xConnectionNumber (display));
   #endif
}

} // namespace tallowmere
