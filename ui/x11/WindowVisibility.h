#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tallowmere
{

/** True when the component can be seen: it is showing (visible up to a desktop window that
    is not minimised) and, on X11, its window is viewable. A host that hides its plug-in window
    unmaps a window above ours, which the framework does not report.
*/
bool isOnScreen (const juce::Component&);

} // namespace tallowmere
