// The framework's X11 declarations are public only on request; their macros would break the
// other headers, so this file includes nothing else.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "support/XWindows.h"

namespace tallowmere::test
{

void setMappedThroughX (juce::Component& window, bool mapped)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto handle = (::Window) window.getPeer()->getNativeHandle();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x11 = juce::X11Symbols::getInstance();

    if (mapped)
        x11->xMapWindow (display, handle);
    else
        x11->xUnmapWindow (display, handle);

    x11->xSync (display, False);
}

} // namespace tallowmere::test
