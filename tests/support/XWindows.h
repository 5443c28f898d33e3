#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tallowmere::test
{

/** Maps or unmaps a desktop window through X11 itself, behind the framework's back, as a
    host hides or shows its own window; returns once the X server has done it.
*/
void setMappedThroughX (juce::Component& window, bool mapped);

} // namespace tallowmere::test
