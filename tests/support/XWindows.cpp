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

    // Passing False keeps queued events while the call waits for the server to process the
    // request, so the map or unmap has happened when this returns.
    x11->xSync (display, False);
}

//==============================================================================
namespace
{
    int errorsSeenByHost = 0;
    // Keeps the handler that was installed before the constructor, for the destructor to put back.
    XErrorHandler handlerBeforeHost = nullptr;

    int countError (::Display*, XErrorEvent*)
    {
        ++errorsSeenByHost;
        return 0;
    }
}

HostXErrorHandler::HostXErrorHandler()
{
    // The counter is shared by the whole file rather than held per instance, so each new handler
    // starts it from zero.
    errorsSeenByHost = 0;
    handlerBeforeHost = juce::X11Symbols::getInstance()->xSetErrorHandler (countError);
}

HostXErrorHandler::~HostXErrorHandler()
{
    juce::X11Symbols::getInstance()->xSetErrorHandler (handlerBeforeHost);
}

int HostXErrorHandler::errorsSeen() const
{
    return errorsSeenByHost;
}

} // namespace tallowmere::test
