/*
 * Implements X11Connection on a private Xlib connection, with libX11 loaded at run time and its
 * functions resolved into the Xlib struct, which also holds the display, a lazily made clock
 * window and the time of the last focus offer. Each public method first checks isOpen, so a
 * missing library or display makes every call answer as if no window existed. Calls on windows
 * that may have gone run under ContainedXErrors::trap, and a failed call reads as a zero status or
 * a false result. focus and offerFocus share lastOfferTime, so a focus request made after an offer
 * carries a later server time. Elsewhere than on X11 the same methods are stubs with the same
 * answers.
 */
#include "ui/x11/X11Connection.h"

#include "ui/x11/ContainedXErrors.h"

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xatom.h>
 #include <X11/Xlib.h>
#endif

#include <algorithm>

namespace tallowmere
{

#if JUCE_LINUX || JUCE_BSD

// Owns the loaded library, its resolved functions and the private display; a null display marks
// the connection closed.
struct X11Connection::Xlib
{
    Xlib()
    {
        // If the library cannot be loaded, every pointer and the display stay null.
        if (! library.open ("libX11.so.6"))
            return;

        openDisplay = (OpenDisplay) library.getFunction ("XOpenDisplay");
        closeDisplay = (CloseDisplay) library.getFunction ("XCloseDisplay");
        getInputFocus = (GetInputFocus) library.getFunction ("XGetInputFocus");
        setInputFocus = (SetInputFocus) library.getFunction ("XSetInputFocus");
        queryTree = (QueryTree) library.getFunction ("XQueryTree");
        getGeometry = (GetGeometry) library.getFunction ("XGetGeometry");
        freeData = (Free) library.getFunction ("XFree");
        internAtom = (InternAtom) library.getFunction ("XInternAtom");
        getWMProtocols = (GetWMProtocols) library.getFunction ("XGetWMProtocols");
        sendEvent = (SendEvent) library.getFunction ("XSendEvent");
        createWindow = (CreateWindow) library.getFunction ("XCreateWindow");
        destroyWindow = (DestroyWindow) library.getFunction ("XDestroyWindow");
        selectInput = (SelectInput) library.getFunction ("XSelectInput");
        changeProperty = (ChangeProperty) library.getFunction ("XChangeProperty");
        windowEvent = (WindowEvent) library.getFunction ("XWindowEvent");
        raiseWindow = (RaiseWindow) library.getFunction ("XRaiseWindow");

        // The display is opened only when all sixteen functions resolved, so a partial library
        // leaves the connection closed; a null name makes XOpenDisplay use the DISPLAY environment
        // variable.
        if (openDisplay != nullptr && closeDisplay != nullptr && getInputFocus != nullptr
            && setInputFocus != nullptr && queryTree != nullptr && getGeometry != nullptr
            && freeData != nullptr
            && internAtom != nullptr && getWMProtocols != nullptr && sendEvent != nullptr
            && createWindow != nullptr && destroyWindow != nullptr && selectInput != nullptr
            && changeProperty != nullptr && windowEvent != nullptr && raiseWindow != nullptr)
            display = openDisplay (nullptr);

        ContainedXErrors::containOn (display);
    }

    ~Xlib()
    {
        if (display == nullptr)
            return;

        // The clock window exists only after serverTime has run once, and must go before its
        // display closes.
        if (clockWindow != 0)
            destroyWindow (display, clockWindow);

        closeDisplay (display);
    }

    /** The window's parent and root; false when the window has gone. */
    bool parentOf (::Window window, ::Window& parent, ::Window& root)
    {
        ::Window* children = nullptr;
        unsigned int count = 0;
        Status found = 0;

        // A window destroyed meanwhile leaves found at 0, so the caller sees false; any children
        // list returned is freed either way.
        ContainedXErrors::trap (display, [&] { found = queryTree (display, window, &root, &parent, &children, &count); });

        if (children != nullptr)
            freeData (children);

        return found != 0;
    }

    std::optional<juce::Point<int>> sizeOf (::Window window)
    {
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        Status found = 0;

        ContainedXErrors::trap (display, [&] { found = getGeometry (display, window, &root, &x, &y, &width, &height, &border, &depth); });

        if (found == 0)
            return std::nullopt;

        // The border counts on both sides: a window 300 by 200 with a border of 1 gives 302 by
        // 202.
        return juce::Point<int> { (int) (width + 2 * border), (int) (height + 2 * border) };
    }

    bool takesFocusOffers (::Window window)
    {
        Atom* protocols = nullptr;
        int count = 0;
        Status found = 0;

        ContainedXErrors::trap (display, [&] { found = getWMProtocols (display, window, &protocols, &count); });

        if (found == 0 || protocols == nullptr)
            return false;

        const auto takeFocus = internAtom (display, "WM_TAKE_FOCUS", False);
        // True only when WM_TAKE_FOCUS is among the window's WM_PROTOCOLS; the list is freed
        // before returning.
        const auto offered = std::find (protocols, protocols + count, takeFocus) != protocols + count;
        freeData (protocols);
        return offered;
    }

    /** The X server's time now: that of a change to a property of a window of this
        connection, which the server reports back with its time.
    */
    Time serverTime()
    {
        if (clockWindow == 0)
        {
            // An InputOnly 1×1 window placed off screen, selecting PropertyChangeMask so that
            // changes to its properties come back as PropertyNotify events.
            clockWindow = createWindow (display, DefaultRootWindow (display), -1, -1, 1, 1, 0, CopyFromParent,
                                        InputOnly, nullptr, 0, nullptr);
            selectInput (display, clockWindow, PropertyChangeMask);
        }

        const auto property = internAtom (display, "TALLOWMERE_SERVER_TIME", False);
        // Appending zero bytes leaves the value unchanged but still makes the server send a
        // PropertyNotify stamped with its current time; XWindowEvent blocks until that event
        // arrives.
        changeProperty (display, clockWindow, property, XA_STRING, 8, PropModeAppend, nullptr, 0);

        XEvent event {};
        windowEvent (display, clockWindow, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    using OpenDisplay = Display* (*) (const char*);
    using CloseDisplay = int (*) (Display*);
    using GetInputFocus = int (*) (Display*, ::Window*, int*);
    using SetInputFocus = int (*) (Display*, ::Window, int, Time);
    using QueryTree = Status (*) (Display*, ::Window, ::Window*, ::Window*, ::Window**, unsigned int*);
    using GetGeometry = Status (*) (Display*, Drawable, ::Window*, int*, int*, unsigned int*, unsigned int*, unsigned int*, unsigned int*);
    using Free = int (*) (void*);
    using InternAtom = Atom (*) (Display*, const char*, Bool);
    using GetWMProtocols = Status (*) (Display*, ::Window, Atom**, int*);
    using SendEvent = Status (*) (Display*, ::Window, Bool, long, XEvent*);
    using CreateWindow = ::Window (*) (Display*, ::Window, int, int, unsigned int, unsigned int, unsigned int, int,
                                       unsigned int, Visual*, unsigned long, XSetWindowAttributes*);
    using DestroyWindow = int (*) (Display*, ::Window);
    using SelectInput = int (*) (Display*, ::Window, long);
    using ChangeProperty = int (*) (Display*, ::Window, Atom, Atom, int, int, const unsigned char*, int);
    using WindowEvent = int (*) (Display*, ::Window, long, XEvent*);
    using RaiseWindow = int (*) (Display*, ::Window);

    juce::DynamicLibrary library;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    GetInputFocus getInputFocus = nullptr;
    SetInputFocus setInputFocus = nullptr;
    QueryTree queryTree = nullptr;
    GetGeometry getGeometry = nullptr;
    Free freeData = nullptr;
    InternAtom internAtom = nullptr;
    GetWMProtocols getWMProtocols = nullptr;
    SendEvent sendEvent = nullptr;
    CreateWindow createWindow = nullptr;
    DestroyWindow destroyWindow = nullptr;
    SelectInput selectInput = nullptr;
    ChangeProperty changeProperty = nullptr;
    WindowEvent windowEvent = nullptr;
    RaiseWindow raiseWindow = nullptr;
    Display* display = nullptr;
    ::Window clockWindow = 0;
    // Set by offerFocus and read by focus; 0 means no offer has been made on this connection.
    Time lastOfferTime = 0;
};

X11Connection::X11Connection() : xlib (std::make_unique<Xlib>())
{
    ContainedXErrors::containOnFrameworkConnection();
}

X11Connection::~X11Connection() = default;

bool X11Connection::isOpen() const
{
    return xlib->display != nullptr;
}

unsigned long X11Connection::focusWindow() const
{
    ::Window window = 0;
    int revertTo = 0;

    // When the connection is closed the answer is 0, the same as no focus.
    if (isOpen())
        xlib->getInputFocus (xlib->display, &window, &revertTo);

    return window;
}

bool X11Connection::contains (unsigned long window, unsigned long inner) const
{
    const auto chain = windowAndAncestors (inner);
    return std::find (chain.begin(), chain.end(), window) != chain.end();
}

std::vector<unsigned long> X11Connection::windowAndAncestors (unsigned long window) const
{
    std::vector<unsigned long> chain;

    if (! isOpen())
        return chain;

    // None (0) or PointerRoot (1) gives an empty chain.
    while (window != None && window != PointerRoot)
    {
        chain.push_back (window);
        ::Window parent = 0, root = 0;

        // Stops when the window has gone, is the root, or has the root as parent, so the root
        // itself is never added: our window inside a host socket inside a host top-level yields
        // three ids.
        if (! xlib->parentOf (window, parent, root) || window == root || parent == root)
            break;

        window = parent;
    }

    return chain;
}

bool X11Connection::focus (unsigned long window)
{
    if (! isOpen())
        return false;

    auto& x = *xlib;

    // A client answers an offer with the offer's time, and the X server takes a focus request
    // unless its time is earlier than the last change. A request of ours made within the same
    // millisecond as the last offer would be undone by the answer to it, however late that
    // comes: this one waits until the server's clock has moved past the offer.
    auto time = (Time) CurrentTime;

    // Without an earlier offer CurrentTime is sent at once; otherwise the server is polled, with a
    // 1 ms sleep between polls, until its time passes the offer's, for at most 100 tries.
    if (x.lastOfferTime != 0)
        for (int tries = 0; tries < 100 && (time = x.serverTime()) <= x.lastOfferTime; ++tries)
            juce::Thread::sleep (1);

    // RevertToParent moves the focus to the parent if window later becomes unviewable; the result
    // is whether the request raised no X error.
    return ContainedXErrors::trap (x.display, [&] { x.setInputFocus (x.display, (::Window) window, RevertToParent, time); });
}

bool X11Connection::offerFocus (unsigned long window)
{
    if (! isOpen())
        return false;

    auto& x = *xlib;

    // Climbs from window toward the root and stops at the first window whose client takes focus
    // offers; the top-level is checked, the root never is.
    for (auto candidate = (::Window) window; candidate != None;)
    {
        if (x.takesFocusOffers (candidate))
        {
            // ICCCM asks for the time of the event behind the offer: none is later than now,
            // and the client's focus request with it comes after every earlier change.
            const auto time = x.serverTime();
            // Recorded before sending, so that a focus request that follows waits until the
            // server's clock has passed this offer.
            x.lastOfferTime = time;

            return ContainedXErrors::trap (x.display, [&]
            {
                XEvent event {};
                event.xclient.type = ClientMessage;
                event.xclient.window = candidate;
                event.xclient.message_type = x.internAtom (x.display, "WM_PROTOCOLS", False);
                event.xclient.format = 32;
                event.xclient.data.l[0] = (long) x.internAtom (x.display, "WM_TAKE_FOCUS", False);
                event.xclient.data.l[1] = (long) time;
                // An empty event mask sends the message only to the client that created candidate.
                x.sendEvent (x.display, candidate, False, NoEventMask, &event);
            });
        }

        ::Window parent = 0, root = 0;

        if (! x.parentOf (candidate, parent, root) || parent == root)
            return false;

        candidate = parent;
    }

    return false;
}

bool X11Connection::raise (unsigned long window)
{
    auto& x = *xlib;
    // isOpen is tested first, so a closed connection never touches the display.
    return isOpen() && ContainedXErrors::trap (x.display, [&] { x.raiseWindow (x.display, (::Window) window); });
}

std::optional<juce::Point<int>> X11Connection::sizeAroundInTopLevel (unsigned long window) const
{
    if (! isOpen())
        return std::nullopt;

    auto topLevel = (::Window) window;
    ::Window parent = 0, root = 0;

    // Climbs to the last window below the root; a window that has gone stops the climb where it
    // is.
    while (xlib->parentOf (topLevel, parent, root) && parent != root && parent != None)
        topLevel = parent;

    // A window that is already a top-level, or whose parent cannot be read, has nothing around it.
    if (topLevel == window)
        return std::nullopt;

    const auto inner = xlib->sizeOf (window), outer = xlib->sizeOf (topLevel);

    if (! inner || ! outer)
        return std::nullopt;

    // Outer size minus inner size: a frame of 810 by 640 around a window of 800 by 600 gives (10,
    // 40).
    return *outer - *inner;
}

#else

// Without X11 the struct is empty and every method gives the answer of a closed connection.
struct X11Connection::Xlib {};

X11Connection::X11Connection() : xlib (std::make_unique<Xlib>()) {}
X11Connection::~X11Connection() = default;
bool X11Connection::isOpen() const { return false; }
unsigned long X11Connection::focusWindow() const { return 0; }
bool X11Connection::contains (unsigned long, unsigned long) const { return false; }
std::vector<unsigned long> X11Connection::windowAndAncestors (unsigned long) const { return {}; }
bool X11Connection::focus (unsigned long) { return false; }
bool X11Connection::offerFocus (unsigned long) { return false; }
bool X11Connection::raise (unsigned long) { return false; }
std::optional<juce::Point<int>> X11Connection::sizeAroundInTopLevel (unsigned long) const { return std::nullopt; }

#endif

} // namespace tallowmere
