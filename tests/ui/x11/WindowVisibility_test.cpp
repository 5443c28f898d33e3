/*
 * Checks that isOnScreen follows the X mapping of a host window embedding the view: unmapping the
 * host through X makes it false while the framework's isShowing stays true, remapping makes it
 * true again, and hiding the view itself also makes it false.
 */
#include <gtest/gtest.h>

#include "support/MessageLoop.h"
#include "support/XWindows.h"
#include "ui/x11/WindowVisibility.h"

namespace tallowmere
{
namespace
{

//==============================================================================
/** The plug-in's view in its own window inside a host's window, as a DAW embeds it. */
TEST (WindowVisibility, AHostUnmappingItsWindowHidesTheViewInside)
{
    juce::Component hostWindow, view;
    hostWindow.setBounds (40, 40, 300, 200);
    hostWindow.addToDesktop (0);
    hostWindow.setVisible (true);
    view.setBounds (0, 0, 300, 200);
    // The view gets its own window, parented to the host's native window handle.
    view.addToDesktop (0, hostWindow.getPeer()->getNativeHandle());
    view.setVisible (true);
    test::pumpMessages();

    EXPECT_TRUE (isOnScreen (view));

    test::setMappedThroughX (hostWindow, false);
    EXPECT_TRUE (view.isShowing()) << "the framework does not see the host hide its window";
    EXPECT_FALSE (isOnScreen (view));

    test::setMappedThroughX (hostWindow, true);
    EXPECT_TRUE (isOnScreen (view));

    view.setVisible (false);
    EXPECT_FALSE (isOnScreen (view));

    view.removeFromDesktop();
    hostWindow.removeFromDesktop();
    test::pumpMessages();
}

} // namespace
} // namespace tallowmere
