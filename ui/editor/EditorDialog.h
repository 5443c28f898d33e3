#pragma once

#include "ui/x11/X11Connection.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tallowmere
{

//==============================================================================
/** A dialog window that belongs to one editor: it opens over that editor, blocks only that
    editor while it is open, and does not outlive it.

    The framework's modal state is one for the whole module, which every plug-in instance in
    a host shares: a plain modal window would block the editors of all instances, and a click
    into any of them would bring every open dialog to the front and give the topmost one the
    keyboard. Here an editor is blocked only by a dialog of its own, whichever dialog is the
    topmost modal one, and a click on a blocked editor raises that editor's dialog alone,
    leaving the keyboard where it is.

    A dialog whose editor's window the host hides or unmaps closes as if cancelled; an
    editor being deleted closes its dialogs at once (closeDialogsOf), so none is left on
    screen holding the keyboard, or running code of a module that the host may unload next.

    Message thread only.
*/
class EditorDialog final : public juce::AlertWindow,
                           private juce::Timer
{
public:
    EditorDialog (const juce::String& title, const juce::String& message, juce::Component& editor);

    /** Shows the dialog and enters the modal state; callback gets its result, 0 when it was
        cancelled or closed with its editor. The modal manager deletes both afterwards.
    */
    void open (juce::ModalComponentManager::Callback* callback);

    /** Deletes every open dialog of editor, unanswered. */
    static void closeDialogsOf (juce::Component& editor);

    bool canModalEventBeSentToComponent (const juce::Component*) override;
    void inputAttemptWhenModal() override;

private:
    void timerCallback() override;

    /** Brings the window over the others without the framework's request to activate it, which
        a window manager answers by giving the window the keyboard.
    */
    void raise();

    /** The open dialog whose editor holds component, if any. */
    static EditorDialog* dialogBlocking (const juce::Component&);
    bool belongsToEditorOf (const juce::Component&) const;

    juce::Component::SafePointer<juce::Component> editor;
    X11Connection windowSystem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorDialog)
};

} // namespace tallowmere
