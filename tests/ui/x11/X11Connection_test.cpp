/*
 * Checks that X11Connection's calls about a window id that has been destroyed report failure or
 * nothing, and that setTakesKeyEvents on a peer pointing at such an id lets no X error reach a
 * host's error handler. A live window serves as the parent for contains and, afterwards, shows
 * that the connection still answers.
 */
#include <gtest/gtest.h>

#include "support/MessageLoop.h"
#include "support/RoutingPeer.h"
#include "support/XWindows.h"
#include "ui/x11/WindowKeyEvents.h"
#include "ui/x11/X11Connection.h"

namespace tallowmere
{
namespace
{

/** The id of a window that existed and has been destroyed, as a host's window can be between
    two calls about it.
*/
unsigned long destroyedWindow()
{
    juce::Component window;
    window.setBounds (0, 0, 20, 20);
    window.addToDesktop (0);
    const auto id = (unsigned long) window.getPeer()->getNativeHandle();
    window.removeFromDesktop();
    // The id is returned only after the removal has been processed, so it names a window that no
    // longer exists.
    test::pumpMessages();
    return id;
}

TEST (X11Connection, CallsOnAWindowThatHasGoneFailWithoutAnErrorReachingTheHost)
{
    X11Connection x;
    ASSERT_TRUE (x.isOpen());

    juce::Component live;
    live.setBounds (0, 0, 20, 20);
    live.addToDesktop (0);
    const auto liveWindow = (unsigned long) live.getPeer()->getNativeHandle();
    const auto gone = destroyedWindow();

    juce::Component holder;
    test::RoutingPeer peerOfGoneWindow (holder, 0);
    peerOfGoneWindow.nativeHandle = (void*) gone;

    // The handler exists before the calls below, so errorsSeen covers every one of them.
    const test::HostXErrorHandler host;

    EXPECT_FALSE (x.contains (liveWindow, gone));
    EXPECT_FALSE (x.focus (gone));
    EXPECT_FALSE (x.offerFocus (gone));
    EXPECT_FALSE (x.sizeAroundInTopLevel (gone).has_value());
    setTakesKeyEvents (peerOfGoneWindow, true);
    setTakesKeyEvents (peerOfGoneWindow, false);

    EXPECT_EQ (host.errorsSeen(), 0);
    EXPECT_TRUE (x.contains (liveWindow, liveWindow)) << "the connection works on after the errors";

    live.removeFromDesktop();
}

} // namespace
} // namespace tallowmere
