#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>
#include <vector>

namespace tallowmere
{

//==============================================================================
/** The few Xlib calls that the editor makes itself about the host's windows, on an X
    connection of its own, so that their replies and errors never mix with the framework's.
    Xlib is loaded at run time, as the framework loads it; without it, or elsewhere than on
    X11, nothing is open and every call answers as if no window existed.

    Windows are X window ids, as a peer's native handle gives them. Message thread only.
*/
class X11Connection
{
public:
    X11Connection();
    ~X11Connection();

    bool isOpen() const;

    /** The window with the X input focus; 0 for none, 1 for the pointer's root. */
    unsigned long focusWindow() const;

    /** True when inner is window itself or lies inside it. */
    bool contains (unsigned long window, unsigned long inner) const;

    /** window, then its parent and theirs, short of the root; empty for none or the pointer's
        root. It ends early at a window that has gone.
    */
    std::vector<unsigned long> windowAndAncestors (unsigned long window) const;

    /** Moves the X input focus to window; false when the request failed (a window that has
        gone or is not viewable). After an offer (offerFocus) the request carries a server time
        later than the offer's, so that the answer to the offer cannot undo it.
    */
    bool focus (unsigned long window);

    /** Offers the X focus to the client of window, as a window manager does: WM_TAKE_FOCUS,
        with the server's current time, goes to the first of window and its ancestors that
        takes it, whose client then focuses what it would focus itself. False when none takes
        it or the message failed.
    */
    bool offerFocus (unsigned long window);

    /** Raises window, a top-level of this process, over its siblings without activating it:
        the framework's toFront asks the window manager to activate the window, and a window
        manager then gives it the keyboard. False when the request failed.
    */
    bool raise (unsigned long window);

    /** The size of the outermost window that holds window (the window manager's frame, or the
        host's own window when there is none), minus the size of window itself; nothing when
        window is not inside another one.
    */
    std::optional<juce::Point<int>> sizeAroundInTopLevel (unsigned long window) const;

private:
    struct Xlib;
    std::unique_ptr<Xlib> xlib;

    JUCE_DECLARE_NON_COPYABLE (X11Connection)
};

} // namespace tallowmere
