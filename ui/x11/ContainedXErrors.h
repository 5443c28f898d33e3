#pragma once

#include <functional>

namespace tallowmere
{

//==============================================================================
/** Keeps the X errors of this module's own X connections, the framework's and those of
    `X11Connection`, from the process's error handler.

    Inside a plug-in that handler is the host's, and GTK's ends the process on any error. The
    framework installs none there, yet makes requests about windows that the host can destroy
    at any moment: it answers an XEMBED focus message by walking up the tree from the focus
    window, say. Xlib converts each error of a connection through a hook of that connection
    (XESetWireToError) before any handler sees it; a hook that refuses the conversion drops the
    error. So the errors of a contained connection go nowhere, while the host's connections,
    its handler and GTK's own error traps stay exactly as they were: nothing process-wide is
    changed, and nothing is left behind when this module is unloaded, since its connections
    close first.

    Elsewhere than on X11 it does nothing. Message thread only.
*/
class ContainedXErrors
{
public:
    /** Drops every error of display from now on. Calling it again changes nothing. */
    static void containOn (void* display);

    /** Contains the framework's connection, when it has one. The framework once probes shared
        memory by watching for an error through a handler of its own: that probe runs first.
    */
    static void containOnFrameworkConnection();

    /** Runs request, whose Xlib calls go to display, and waits for their replies: false when
        one of them failed. The display is contained first. Without Xlib it only runs request.
    */
    static bool trap (void* display, const std::function<void()>& request);

private:
    ContainedXErrors() = delete;
};

} // namespace tallowmere
