#include "host/EmbeddedEditorFixture.h"

#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <unistd.h>

namespace tallowmere::test::embedded
{
namespace
{
    //==============================================================================
    // The host's X error handler, which ends the process on an error of any connection but
    // the host's own, as GTK's ends it on any error at all.
    std::atomic<Display*> hostDisplay { nullptr }, hostsOtherDisplay { nullptr };
    std::atomic<int> hostErrors { 0 };

    int endOnAnErrorThatIsNotTheHosts (Display* display, XErrorEvent* error)
    {
        if (display == hostDisplay || display == hostsOtherDisplay)
        {
            ++hostErrors;
            return 0;
        }

        std::fprintf (stderr, "an X error of the plug-in (code %d, request %d) reached the host's handler\n",
                      error->error_code, error->request_code);
        std::fflush (stderr);
        _exit (1);
    }

    struct HostErrorHandler
    {
        explicit HostErrorHandler (Display* host)
        {
            hostDisplay = host;
            hostErrors = 0;
            previous = XSetErrorHandler (endOnAnErrorThatIsNotTheHosts);
        }

        ~HostErrorHandler() { XSetErrorHandler (previous); }

        int (*previous) (Display*, XErrorEvent*) = nullptr;
    };

    constexpr long xembedFocusIn = 4, xembedFocusOut = 5;
}

//==============================================================================
/** The host's socket tells the embedded window that the focus came and went (XEMBED), while
    the host's windows that hold the X focus are being destroyed, as a host does when one of
    its windows closes. The framework answers each message by walking up the window tree from
    the focus window, and meets windows that have gone.
*/
TEST_F (EmbeddedEditor, XEmbedFocusMessagesWhileTheFocusedWindowsGoRaiseNoErrorInTheHost)
{
    const HostErrorHandler handler (hostConnection());
    const auto plugin = pluginWindow();

    // With the pointer over the editor, every focus change of the host would reach its window
    // too, and the framework would walk the tree for each.
    hover (400, -15);
    const auto parent = hostWindow;
    std::atomic<bool> done { false };

    // A deep chain, so that the framework's walk up from the focus window takes long enough
    // for the chain to go in the middle of it.
    std::thread host ([&done, parent]
    {
        auto* connection = XOpenDisplay (nullptr);
        hostsOtherDisplay = connection;
        std::minstd_rand random (7);

        while (! done)
        {
            const auto top = XCreateSimpleWindow (connection, parent, 0, 0, 1, 1, 0, 0, 0);
            auto innermost = top;

            for (int depth = 0; depth < 25; ++depth)
            {
                innermost = XCreateSimpleWindow (connection, innermost, 0, 0, 1, 1, 0, 0, 0);
                XMapWindow (connection, innermost);
            }

            XMapWindow (connection, top);
            XSync (connection, False);
            XSetInputFocus (connection, innermost, RevertToParent, CurrentTime);
            XSync (connection, False);
            usleep ((useconds_t) (random() % 4000));
            XDestroyWindow (connection, top);
            XSync (connection, False);
            usleep (1000);
        }

        XCloseDisplay (connection);
    });

    auto* display = hostConnection();
    XEvent message {};
    message.xclient.type = ClientMessage;
    message.xclient.window = plugin;
    message.xclient.message_type = XInternAtom (display, "_XEMBED", False);
    message.xclient.format = 32;

    for (int i = 0; i < 200; ++i)
    {
        message.xclient.data.l[1] = i % 2 == 0 ? xembedFocusIn : xembedFocusOut;
        XSendEvent (display, plugin, False, NoEventMask, &message);
        XFlush (display);
        const auto until = juce::Time::getMillisecondCounter() + 5;
        runUntil ([until] { return juce::Time::getMillisecondCounter() >= until; });
    }

    done = true;
    host.join();

    EXPECT_EQ (hostErrors, 0) << "the host's own requests raised errors";

    // The host's own errors still reach its handler.
    const auto gone = XCreateSimpleWindow (display, hostWindow, 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow (display, gone);
    ::Window root = 0, parentOfGone = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree (display, gone, &root, &parentOfGone, &children, &count);
    XSync (display, False);
    EXPECT_EQ (hostErrors, 1);
}

} // namespace tallowmere::test::embedded
