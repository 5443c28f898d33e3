// The framework's X11 declarations are public only on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/x11/WindowKeyEvents.h"

#include "ui/x11/ContainedXErrors.h"

namespace tallowmere
{

void setTakesKeyEvents (juce::ComponentPeer& peer, bool shouldTakeKeys)
{
   #if JUCE_LINUX || JUCE_BSD
    const auto window = (::Window) peer.getNativeHandle();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (window == 0 || display == nullptr)
        return;

    // The mask is the framework connection's own: the events it selected are what it reads.
    const auto& xlib = *juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    Status found = 0;

    if (! ContainedXErrors::trap (display, [&] { found = xlib.xGetWindowAttributes (display, window, &attributes); }) || found == 0)
        return;

    constexpr long keyEvents = KeyPressMask | KeyReleaseMask;
    const auto mask = shouldTakeKeys ? (attributes.your_event_mask | keyEvents)
                                     : (attributes.your_event_mask & ~keyEvents);

    if (mask != attributes.your_event_mask)
        ContainedXErrors::trap (display, [&] { xlib.xSelectInput (display, window, mask); });
   #else
    juce::ignoreUnused (peer, shouldTakeKeys);
   #endif
}

} // namespace tallowmere
