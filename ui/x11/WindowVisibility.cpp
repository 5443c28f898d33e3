// The framework's X11 declarations are public only on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/x11/WindowVisibility.h"

#include "ui/x11/ContainedXErrors.h"

namespace tallowmere
{

bool isOnScreen (const juce::Component& component)
{
    if (! component.isShowing())
        return false;

   #if JUCE_LINUX || JUCE_BSD
    auto* peer = component.getPeer();
    const auto window = (::Window) (peer != nullptr ? peer->getNativeHandle() : nullptr);
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    // A peer that is no X window (a test's stand-in) is shown whenever its component is.
    if (window == 0 || display == nullptr)
        return true;

    // The host can destroy its window, and ours with it, at any time.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    Status found = 0;

    if (! ContainedXErrors::trap (display, [&] { found = juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes); })
        || found == 0)
        return true;

    return attributes.map_state == IsViewable;
   #else
    return true;
   #endif
}

} // namespace tallowmere
