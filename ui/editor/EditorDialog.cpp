#include "ui/editor/EditorDialog.h"

#include "ui/x11/WindowVisibility.h"

namespace tallowmere
{

namespace
{
    /** How often an open dialog looks whether the host still shows its editor's window. */
    constexpr int editorWatchMs = 100;

    bool isWithin (const juce::Component& outer, const juce::Component& inner)
    {
        return &outer == &inner || outer.isParentOf (&inner);
    }
}

//==============================================================================
EditorDialog::EditorDialog (const juce::String& title, const juce::String& message, juce::Component& editorToServe)
    : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, &editorToServe),
      editor (&editorToServe)
{
}

void EditorDialog::open (juce::ModalComponentManager::Callback* callback)
{
    // An editor that no host window shows (one being tested on its own) has nothing to watch.
    const auto watchEditor = editor != nullptr && isOnScreen (*editor);

    // The buttons are clicked, or pressed by their keys, and never hold the keyboard: the dialog
    // opens with it on its first field, whose text is selected for typing over.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->setWantsKeyboardFocus (false);

    enterModalState (true, callback, true);

    if (watchEditor)
        startTimer (editorWatchMs);
}

void EditorDialog::closeDialogsOf (juce::Component& editorBeingClosed)
{
    while (auto* dialog = dialogBlocking (editorBeingClosed))
        delete dialog;
}

//==============================================================================
bool EditorDialog::belongsToEditorOf (const juce::Component& component) const
{
    return editor != nullptr && isWithin (*editor, component);
}

EditorDialog* EditorDialog::dialogBlocking (const juce::Component& component)
{
    auto& modal = *juce::ModalComponentManager::getInstance();

    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* dialog = dynamic_cast<EditorDialog*> (modal.getModalComponent (i)); dialog != nullptr && dialog->belongsToEditorOf (component))
            return dialog;

    return nullptr;
}

bool EditorDialog::canModalEventBeSentToComponent (const juce::Component* target)
{
    // Asked of the topmost modal window only: the other editors' own dialogs block them too.
    // The window around an editor is not blocked: the framework gives that window the focus
    // on every click, and would then hand the keyboard to the topmost dialog.
    return target != nullptr && ! belongsToEditorOf (*target) && dialogBlocking (*target) == nullptr;
}

void EditorDialog::inputAttemptWhenModal()
{
    // The framework's default brings every modal window to the front and gives the topmost
    // the keyboard, which would leave the keys typed over the host's windows to a dialog.
    if (auto* clicked = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse())
        if (auto* dialog = dialogBlocking (*clicked))
            dialog->raise();
}

void EditorDialog::raise()
{
    auto* peer = getPeer();

    // Elsewhere than on X11 the framework's own raise leaves the keyboard alone.
    if (peer == nullptr || ! windowSystem.raise ((unsigned long) peer->getNativeHandle()))
        toFront (false);
}

void EditorDialog::timerCallback()
{
    if (editor == nullptr || ! isOnScreen (*editor))
    {
        stopTimer();
        exitModalState (0);
    }
}

} // namespace tallowmere
