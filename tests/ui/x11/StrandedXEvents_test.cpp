#include <gtest/gtest.h>

// The test strands an event through the framework's own X connection. The X headers' macros
// would break gtest's, so they come after it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/MessageLoop.h"
#include "ui/x11/StrandedXEvents.h"

namespace tallowmere
{
namespace
{

struct ClickedWindow : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }
    int downs = 0, ups = 0;
};

/** A click on the window, sent through the framework's connection and read back into Xlib's
    queue by a round trip, as the framework's own requests that wait for a reply read it: the
    connection then has nothing left to read, so no poll reports it.
*/
void strandClick (juce::Component& window)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto handle = (::Window) window.getPeer()->getNativeHandle();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x11 = juce::X11Symbols::getInstance();

    for (const auto type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = handle;
        event.xbutton.root = x11->xRootWindow (display, x11->xDefaultScreen (display));
        event.xbutton.x = event.xbutton.y = 10;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        x11->xSendEvent (display, handle, False, NoEventMask, &event);
    }

    x11->xSync (display, False);
}

int queuedEvents()
{
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (juce::XWindowSystem::getInstance()->getDisplay(), QueuedAlready);
}

//==============================================================================
TEST (StrandedXEvents, EventsReadIntoTheQueueByAnotherRequestAreDispatched)
{
    ClickedWindow window;
    window.setBounds (40, 40, 300, 200);
    window.addToDesktop (0);
    window.setVisible (true);
    test::pumpMessages();

    strandClick (window);
    ASSERT_GE (queuedEvents(), 2) << "the click is in Xlib's queue";
    ASSERT_EQ (window.downs, 0);

    dispatchStrandedXEvents();
    EXPECT_EQ (window.downs, 1);
    EXPECT_EQ (window.ups, 1);
    EXPECT_EQ (queuedEvents(), 0);

    dispatchStrandedXEvents();
    EXPECT_EQ (window.downs, 1) << "nothing queued, nothing dispatched";

    window.removeFromDesktop();
    test::pumpMessages();
}

} // namespace
} // namespace tallowmere
