#pragma once

#include "ui/X11Connection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tallowmere
{

//==============================================================================
/** Gives the editor's text fields the keyboard in hosts that embed the window as an X11
    child and keep the X input focus on a window of their own (Ardour's GTK socket, for one).

    In such a host the framework cannot focus a clicked field: its focus request finds the
    window unfocused and gives up, so the field never sees a key. When a field is clicked
    into while the window lacks the X focus, this takes the focus for the window, remembering
    the host's focus window, and then hands the field its keyboard focus. When editing ends
    (Return, Escape, a click elsewhere, the field closing) the X focus goes back to the host's
    window, so the host's own shortcuts work again whenever no field is being typed into. When
    that window is the host's top-level, its client is also offered the focus, as a window
    manager would, so that it lands where the host itself would put it.

    Inside a plug-in wrapper the window takes key events only while a field of it is being
    edited, or while it holds the X focus and no host window is known to hand the focus to.
    At all other times the keys typed over it go on to the host's windows, which matters when
    the host's X focus is on a window that holds ours (Ardour's plug-in top-level): the X
    server would otherwise give every key typed over the editor to the editor.

    Hosts that give the window the X focus themselves, or that forward keys, see no change
    while a field is edited. Elsewhere than on X11 it does nothing.

    Message thread only. Watches every window of the plug-in's framework instance, so that
    the editor's dialogs are covered too.
*/
class HostKeyboardFocus : private juce::MouseListener,
                          private juce::FocusChangeListener,
                          private juce::TextEditor::Listener,
                          private juce::Timer
{
public:
    explicit HostKeyboardFocus (juce::Component& editor);
    ~HostKeyboardFocus() override;

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component* focused) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void timerCallback() override;

    bool isOurs (const juce::Component&) const;
    void claimKeyboardFor (juce::TextEditor&);
    void rememberHostFocus (juce::Component&);
    void endEditing (juce::TextEditor&);
    /** Gives the X focus back to the host's window if holder's window has it. */
    void handFocusBack (juce::Component* holder);
    void watchField (juce::TextEditor*);
    void routeKeys();
    bool isEditingInEditorWindow() const;

    struct PeerWatcher;

    juce::Component& editor;
    const bool embedded;
    std::unique_ptr<X11Connection> x;
    std::unique_ptr<PeerWatcher> peerWatcher;
    juce::Component::SafePointer<juce::TextEditor> pendingField, watchedField;
    juce::Component::SafePointer<juce::Component> focusOwner;
    unsigned long hostFocusWindow = 0;
    int claimTicksLeft = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostKeyboardFocus)
};

} // namespace tallowmere
