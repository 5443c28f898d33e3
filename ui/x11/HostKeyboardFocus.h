#pragma once

#include "ui/x11/X11Connection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tallowmere
{

//==============================================================================
/** Gives the editor's text fields the keyboard in hosts that embed the window as an X11
    child and keep the X input focus on a window of their own (Ardour's GTK socket, for one),
    and gives it back to the host whenever no field is being typed into.

    In such a host the framework cannot focus a clicked field: its focus request finds the
    window unfocused and gives up, so the field never sees a key. When a field is clicked
    into while the window lacks the X focus, this takes the focus for the window, remembering
    the host's focus window, and then hands the field its keyboard focus. When that window is
    the host's top-level, its client is also offered the focus, as a window manager would, so
    that it lands where the host itself would put it.

    Inside a plug-in wrapper one rule holds for every field of the editor's window: an edit
    starts only by a click on the field, and ends on Return, on Escape, on a click anywhere
    else in the editor or its dialogs, or when the host takes the focus. The field then stops
    wanting the keyboard until it is clicked again: the framework would otherwise hand it
    back whenever the window regains the X focus, or to the first field of a page that opens.
    The X focus goes back to the host's window as soon as an edit ends, and before the editor's
    window or one of its dialogs goes away, so that the host never loses its keys.

    The window takes key events only while a field of it is being edited, or while it holds
    the X focus and no host window is known to hand the focus to. At all other times the keys
    typed over it go on to the host's windows, which matters when the host's X focus is on a
    window that holds ours (Ardour's plug-in top-level): the X server would otherwise give
    every key typed over the editor to the editor.

    Hosts that give the window the X focus themselves, or that forward keys, see no change
    while a field is edited. Outside a plug-in wrapper, and elsewhere than on X11, it does
    nothing.

    Message thread only. The framework's listeners see the windows of every plug-in instance
    in the process; this acts only for the editor it serves and the dialogs handed to it.
*/
class HostKeyboardFocus : private juce::MouseListener,
                          private juce::FocusChangeListener,
                          private juce::TextEditor::Listener,
                          private juce::ComponentListener,
                          private juce::Timer
{
public:
    explicit HostKeyboardFocus (juce::Component& editor);
    ~HostKeyboardFocus() override;

    /** A dialog window of the editor: its fields and its closing are looked after too. */
    void watchDialog (juce::Component& dialog);

    /** A popup menu of the editor's, just opened. The framework closes its menus at once
        unless it sees the process focused: the window holds the X focus while the menu is
        open, and the host gets it back when the menu goes.
    */
    void watchMenu (juce::Component& menuWindow);

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component* focused) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void timerCallback() override;

    bool isOurs (const juce::Component&) const;
    bool isInOurDialog (const juce::Component&) const;
    /** A window of a plug-in window or dialog in this process, of any instance. */
    bool isFrameworkWindow (unsigned long window) const;
    void startEditing (juce::TextEditor&);
    void claimKeyboardFor (juce::TextEditor&);
    void rememberHostFocus();
    void endEditing();
    /** Gives the X focus back to the host's window if the peer's window has it. */
    void handFocusBack (juce::ComponentPeer*);
    void routeKeys();
    bool isEditingInEditorWindow() const;
    bool isMenuOpen() const;
    void menuClosed();
    void dialogClosed (juce::Component& dialog);

    struct PeerWatcher;

    juce::Component& editor;
    const bool embedded;
    std::unique_ptr<X11Connection> x;
    std::unique_ptr<PeerWatcher> peerWatcher;
    std::vector<juce::Component::SafePointer<juce::Component>> dialogs;
    juce::Component::SafePointer<juce::TextEditor> pendingField, editedField;
    juce::Component::SafePointer<juce::Component> openMenu;
    unsigned long hostFocusWindow = 0;
    int claimTicksLeft = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostKeyboardFocus)
};

} // namespace tallowmere
