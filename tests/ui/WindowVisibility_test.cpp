#include <gtest/gtest.h>

// The test hides a window behind the framework's back, through X11 itself. The X headers'
// macros would break gtest's, so they come after it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "support/MessageLoop.h"
#include "ui/WindowVisibility.h"

namespace tallowmere
{
namespace
{

void setMapped (juce::Component& window, bool mapped)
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

//==============================================================================
/** The plug-in's view in its own window inside a host's window, as a DAW embeds it. */
TEST (WindowVisibility, AHostUnmappingItsWindowHidesTheViewInside)
{
    juce::Component hostWindow, view;
    hostWindow.setBounds (40, 40, 300, 200);
    hostWindow.addToDesktop (0);
    hostWindow.setVisible (true);
    view.setBounds (0, 0, 300, 200);
    view.addToDesktop (0, hostWindow.getPeer()->getNativeHandle());
    view.setVisible (true);
    test::pumpMessages();

    EXPECT_TRUE (isOnScreen (view));

    setMapped (hostWindow, false);
    EXPECT_TRUE (view.isShowing()) << "the framework does not see the host hide its window";
    EXPECT_FALSE (isOnScreen (view));

    setMapped (hostWindow, true);
    EXPECT_TRUE (isOnScreen (view));

    view.setVisible (false);
    EXPECT_FALSE (isOnScreen (view));

    view.removeFromDesktop();
    hostWindow.removeFromDesktop();
    test::pumpMessages();
}

} // namespace
} // namespace tallowmere
