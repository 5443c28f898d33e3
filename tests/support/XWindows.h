#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tallowmere::test
{

/** Maps or unmaps a desktop window through X11 itself, behind the framework's back, as a
    host hides or shows its own window; returns once the X server has done it.
*/
void setMappedThroughX (juce::Component& window, bool mapped);

/** Stands in, while it lives, for the X error handler that a host installs (GTK's ends the
    process on any error): counts the X errors that reach it.
*/
class HostXErrorHandler
{
public:
    HostXErrorHandler();
    ~HostXErrorHandler();

    int errorsSeen() const;

private:
    JUCE_DECLARE_NON_COPYABLE (HostXErrorHandler)
};

} // namespace tallowmere::test
