#include "ui/x11/HostKeyboardFocus.h"

#include "ui/x11/WindowKeyEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace tallowmere
{

namespace
{
    juce::TextEditor* asField (juce::Component* c)
    {
        auto* textEditor = dynamic_cast<juce::TextEditor*> (c);
        return textEditor != nullptr && ! textEditor->isReadOnly() ? textEditor : nullptr;
    }

    /** The field that a click landed in or has just opened: a text editor, or the one that an
        editable label (a slider's value box among them) opens.
    */
    juce::TextEditor* fieldAt (juce::Component* clicked)
    {
        for (auto* c = clicked; c != nullptr; c = c->getParentComponent())
        {
            if (auto* textEditor = dynamic_cast<juce::TextEditor*> (c))
                return asField (textEditor);

            if (auto* label = dynamic_cast<juce::Label*> (c))
                return label->getCurrentTextEditor();
        }

        return nullptr;
    }

    bool isWithin (const juce::Component& outer, const juce::Component& inner)
    {
        return &outer == &inner || outer.isParentOf (&inner);
    }

    /** How long a clicked field waits for the window to receive the focus it asked for. */
    constexpr int claimTickMs = 20, claimTicks = 25;
}

//==============================================================================
/** Sets the key events of each window that the editor is put into. */
struct HostKeyboardFocus::PeerWatcher final : public juce::ComponentMovementWatcher
{
    PeerWatcher (juce::Component& editorToWatch, HostKeyboardFocus& ownerToTell)
        : juce::ComponentMovementWatcher (&editorToWatch), owner (ownerToTell) {}

    void componentPeerChanged() override { owner.routeKeys(); }

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool, bool) override {}
    void componentVisibilityChanged() override {}

    HostKeyboardFocus& owner;
};

//==============================================================================
HostKeyboardFocus::HostKeyboardFocus (juce::Component& editorToServe)
    : editor (editorToServe),
      // A plug-in wrapper always puts the window inside one of the host's.
      embedded (juce::PluginHostType::getPluginLoadedAs() != juce::AudioProcessor::wrapperType_Undefined),
      x (std::make_unique<X11Connection>())
{
    if (! embedded || ! x->isOpen())
        return;

    peerWatcher = std::make_unique<PeerWatcher> (editor, *this);
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

HostKeyboardFocus::~HostKeyboardFocus()
{
    stopTimer();
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    if (auto* field = editedField.getComponent())
        field->removeListener (this);

    if (auto* menu = openMenu.getComponent())
        menu->removeComponentListener (this);

    openMenu = nullptr;

    // The windows go right after this: the host must not lose its keys with them.
    handFocusBack (editor.getPeer());

    for (auto& dialog : dialogs)
    {
        if (dialog != nullptr)
        {
            handFocusBack (dialog->getPeer());
            dialog->removeComponentListener (this);
        }
    }
}

void HostKeyboardFocus::watchDialog (juce::Component& dialog)
{
    std::erase_if (dialogs, [] (const auto& d) { return d == nullptr; });
    dialogs.emplace_back (&dialog);
    dialog.addComponentListener (this);
}

void HostKeyboardFocus::watchMenu (juce::Component& menuWindow)
{
    if (! embedded || ! x->isOpen())
        return;

    if (auto* previous = openMenu.getComponent())
        previous->removeComponentListener (this);

    openMenu = &menuWindow;
    menuWindow.addComponentListener (this);

    auto* peer = menuWindow.getPeer();

    if (peer == nullptr)
        return;

    rememberHostFocus();

    // The framework's own focus request is what tells it that the process is in front. Ours
    // follows it whatever became of it: it comes after the host's answer to any offer made
    // just before, which the framework's request might not.
    peer->grabFocus();
    x->focus ((unsigned long) peer->getNativeHandle());

    routeKeys();
}

bool HostKeyboardFocus::isMenuOpen() const
{
    // From its creation, before it is first shown, until it is hidden or deleted.
    return openMenu != nullptr;
}

void HostKeyboardFocus::menuClosed()
{
    auto* menu = openMenu.getComponent();
    openMenu = nullptr;

    if (menu == nullptr)
        return;

    menu->removeComponentListener (this);

    if (editedField == nullptr)
        handFocusBack (menu->getPeer() != nullptr ? menu->getPeer() : editor.getPeer());

    routeKeys();
}

//==============================================================================
bool HostKeyboardFocus::isOurs (const juce::Component& component) const
{
    return isWithin (editor, component) || isInOurDialog (component);
}

bool HostKeyboardFocus::isInOurDialog (const juce::Component& component) const
{
    return std::any_of (dialogs.begin(), dialogs.end(),
                        [&component] (const auto& d) { return d != nullptr && isWithin (*d, component); });
}

bool HostKeyboardFocus::isFrameworkWindow (unsigned long window) const
{
    std::vector<unsigned long> ours;

    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (const auto handle = (unsigned long) juce::ComponentPeer::getPeer (i)->getNativeHandle(); handle != 0)
            ours.push_back (handle);

    if (ours.empty())
        return false;

    const auto chain = x->windowAndAncestors (window);
    return std::find_first_of (chain.begin(), chain.end(), ours.begin(), ours.end()) != chain.end();
}

//==============================================================================
void HostKeyboardFocus::mouseEnter (const juce::MouseEvent& event)
{
    // Always before a click: the last moment the host surely still has its focus window.
    if (isOurs (*event.originalComponent))
        rememberHostFocus();
}

void HostKeyboardFocus::mouseDown (const juce::MouseEvent& event)
{
    // A click anywhere but into the field being edited ends its edit.
    if (editedField != nullptr && isOurs (*event.originalComponent) && fieldAt (event.originalComponent) != editedField)
        endEditing();
}

void HostKeyboardFocus::mouseUp (const juce::MouseEvent& event)
{
    // Only once the click is over: an editable label opens its field then, and a text editor
    // focused then selects its text as one focused by the click itself would.
    if (isOurs (*event.originalComponent))
        if (auto* field = fieldAt (event.originalComponent))
            startEditing (*field);
}

void HostKeyboardFocus::mouseDoubleClick (const juce::MouseEvent& event)
{
    mouseUp (event);
}

void HostKeyboardFocus::rememberHostFocus()
{
    const auto focused = x->focusWindow();

    if (focused == 0 || focused == 1 || isFrameworkWindow (focused))
        return;

    const auto wasKnown = hostFocusWindow != 0;
    hostFocusWindow = focused;

    if (! wasKnown)
        routeKeys();
}

void HostKeyboardFocus::startEditing (juce::TextEditor& field)
{
    if (editedField == &field)
        return;

    // Moving from one field to another: the new one takes the focus over.
    if (auto* previous = editedField.getComponent())
    {
        previous->removeListener (this);
        previous->setWantsKeyboardFocus (false);
    }

    editedField = &field;
    field.addListener (this);
    field.setWantsKeyboardFocus (true);
    claimKeyboardFor (field);
}

void HostKeyboardFocus::claimKeyboardFor (juce::TextEditor& field)
{
    auto* peer = field.getPeer();

    if (peer == nullptr)
        return;

    rememberHostFocus();

    // Even when the window has the focus already (the framework takes it for a click on a
    // component that wants the keyboard), an offer to the host just before could take it away.
    x->focus ((unsigned long) peer->getNativeHandle());
    field.grabKeyboardFocus();
    routeKeys();

    if (field.hasKeyboardFocus (true))
    {
        stopTimer();
        pendingField = nullptr;
        return;
    }

    // The host may move the focus only after its own handling of the click.
    pendingField = &field;
    claimTicksLeft = claimTicks;
    startTimer (claimTickMs);
}

void HostKeyboardFocus::timerCallback()
{
    auto* field = pendingField.getComponent();

    if (field == nullptr || field != editedField.getComponent() || ! field->isShowing()
        || field->hasKeyboardFocus (true) || --claimTicksLeft < 0)
    {
        stopTimer();
        pendingField = nullptr;

        // A field that never got the keyboard is not being edited.
        if (field != nullptr && field == editedField.getComponent() && ! field->hasKeyboardFocus (true))
            endEditing();

        routeKeys();
        return;
    }

    if (auto* peer = field->getPeer())
    {
        if (! peer->isFocused())
            x->focus ((unsigned long) peer->getNativeHandle());

        field->grabKeyboardFocus();
    }
}

void HostKeyboardFocus::endEditing()
{
    auto* field = editedField.getComponent();
    editedField = nullptr;

    if (field == nullptr)
        return;

    field->removeListener (this);
    field->setWantsKeyboardFocus (false);

    if (field->hasKeyboardFocus (true))
        field->giveAwayKeyboardFocus();

    handFocusBack (field->getPeer());
    routeKeys();
}

//==============================================================================
void HostKeyboardFocus::globalFocusChanged (juce::Component* focused)
{
    if (auto* field = editedField.getComponent(); field != nullptr && ! field->hasKeyboardFocus (true))
    {
        // When the window gains the X focus, the framework gives the keyboard back to the
        // component that last had it, even over a field that has just taken it. A click would
        // have ended the edit first, so nothing else of ours took the focus on purpose.
        if (focused != nullptr && isOurs (*focused) && field->isShowing())
        {
            field->grabKeyboardFocus();
            routeKeys();
            return;
        }

        // The host took the focus, or the field closed.
        endEditing();
    }

    if (focused == nullptr)
    {
        handFocusBack (editor.getPeer());
    }
    else if (focused != editedField.getComponent() && isWithin (editor, *focused))
    {
        // A field given the focus by anything but a click on it (the framework restoring the
        // last focused component, a page's first field) does not keep it.
        if (auto* field = asField (focused))
        {
            field->setWantsKeyboardFocus (false);
            field->giveAwayKeyboardFocus();
        }

        handFocusBack (focused->getPeer());
    }

    routeKeys();
}

void HostKeyboardFocus::textEditorReturnKeyPressed (juce::TextEditor& field)
{
    // A dialog's Save and Cancel keys act when the key comes up again, so its window keeps the
    // keyboard until then; the dialog closes on it, and its closing gives the keyboard back.
    if (&field == editedField.getComponent() && ! isInOurDialog (field))
        endEditing();
}

void HostKeyboardFocus::textEditorEscapeKeyPressed (juce::TextEditor& field)
{
    textEditorReturnKeyPressed (field);
}

void HostKeyboardFocus::componentVisibilityChanged (juce::Component& window)
{
    if (window.isVisible())
        return;

    if (&window == openMenu.getComponent())
        menuClosed();
    else
        dialogClosed (window);
}

void HostKeyboardFocus::componentBeingDeleted (juce::Component& window)
{
    if (&window == openMenu.getComponent())
    {
        menuClosed();
        return;
    }

    dialogClosed (window);
    window.removeComponentListener (this);
}

void HostKeyboardFocus::dialogClosed (juce::Component& dialog)
{
    if (auto* field = editedField.getComponent(); field != nullptr && isWithin (dialog, *field))
        endEditing();
    else
        handFocusBack (dialog.getPeer());
}

void HostKeyboardFocus::handFocusBack (juce::ComponentPeer* peer)
{
    // An open menu needs the focus; it is handed back when the menu goes.
    if (peer == nullptr || hostFocusWindow == 0 || isMenuOpen())
        return;

    const auto window = (unsigned long) peer->getNativeHandle();

    if (window == 0 || ! x->contains (window, x->focusWindow()))
        return;

    // A component left focused would get the keyboard back from the framework when the
    // window next gains the focus.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && isWithin (peer->getComponent(), *focused))
        focused->giveAwayKeyboardFocus();

    if (! x->focus (hostFocusWindow))
    {
        hostFocusWindow = 0;
        routeKeys();
        return;
    }

    // The host's top-level itself is rarely where its keys are read: GTK reads them on a
    // focus window of its own, which it focuses when offered the focus.
    x->offerFocus (hostFocusWindow);
}

bool HostKeyboardFocus::isEditingInEditorWindow() const
{
    auto* field = editedField.getComponent();
    return field != nullptr && field->getPeer() == editor.getPeer() && field->hasKeyboardFocus (true);
}

void HostKeyboardFocus::routeKeys()
{
    auto* peer = editor.getPeer();

    if (peer == nullptr || ! x->isOpen())
        return;

    // Without a host window to hand the focus to, the host gave the focus to us: keep its keys.
    setTakesKeyEvents (*peer, isEditingInEditorWindow() || isMenuOpen() || (hostFocusWindow == 0 && peer->isFocused()));
}

} // namespace tallowmere
