#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tallowmere
{

/** Makes the peer's X window take the keys typed with the pointer over it, or let them pass.

    The X server gives a key to the window under the pointer whenever that window lies inside
    the focus window, and it goes no further once a window selects key events. So a window
    embedded in a host's window takes the host's keys while the host's top-level holds the X
    focus. Without key events selected, the keys go on up to the host's windows as if the
    window were not there. The window can be destroyed under it: its X errors are trapped.
    Elsewhere than on X11 it does nothing. Message thread only.
*/
void setTakesKeyEvents (juce::ComponentPeer&, bool shouldTakeKeys);

} // namespace tallowmere
