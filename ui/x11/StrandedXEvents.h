#pragma once

namespace tallowmere
{

/** Hands the framework the X events that its connection has read but not yet handled.

    In a plug-in the framework handles its X events when the host reports the connection
    readable. Its own requests that wait for a reply (the pointer's position, polled every
    100 ms while a global mouse listener is registered; the input focus; a paint's completion)
    also read whatever events have just arrived into Xlib's queue, where no poll sees them: a
    click waits there until the next event reaches the window, and keys typed meanwhile go to
    the host. Called on every tick of the editor, so no event waits longer than a tick.

    Message thread only. Elsewhere than on X11 it does nothing.
*/
void dispatchStrandedXEvents();

} // namespace tallowmere
