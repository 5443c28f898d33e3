#include "ui/HostKeyboardFocus.h"

#include "ui/WindowKeyEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tallowmere
{

namespace
{
    /** The field that a click has put into edit mode: a text editor, or the one that an
        editable label (a slider's value box among them) has just opened.
    */
    juce::TextEditor* fieldBeingEdited (juce::Component* clicked)
    {
        for (auto* c = clicked; c != nullptr; c = c->getParentComponent())
        {
            if (auto* textEditor = dynamic_cast<juce::TextEditor*> (c))
                return textEditor->isReadOnly() ? nullptr : textEditor;

            if (auto* label = dynamic_cast<juce::Label*> (c))
                return label->getCurrentTextEditor();
        }

        return nullptr;
    }

    juce::TextEditor* asField (juce::Component* c)
    {
        auto* textEditor = dynamic_cast<juce::TextEditor*> (c);
        return textEditor != nullptr && ! textEditor->isReadOnly() ? textEditor : nullptr;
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
    if (! x->isOpen())
        return;

    peerWatcher = std::make_unique<PeerWatcher> (editor, *this);
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

HostKeyboardFocus::~HostKeyboardFocus()
{
    watchField (nullptr);
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

//==============================================================================
bool HostKeyboardFocus::isOurs (const juce::Component& component) const
{
    if (&component == &editor || editor.isParentOf (&component))
        return true;

    // The editor's dialogs are modal windows of their own.
    const auto* topLevel = component.getTopLevelComponent();
    return topLevel != nullptr && topLevel->isCurrentlyModal (false);
}

void HostKeyboardFocus::mouseEnter (const juce::MouseEvent& event)
{
    // Always before a click: the last moment the host surely still has its focus window.
    if (isOurs (*event.originalComponent))
        rememberHostFocus (*event.originalComponent);
}

void HostKeyboardFocus::mouseUp (const juce::MouseEvent& event)
{
    if (isOurs (*event.originalComponent))
        if (auto* field = fieldBeingEdited (event.originalComponent))
            claimKeyboardFor (*field);
}

void HostKeyboardFocus::mouseDoubleClick (const juce::MouseEvent& event)
{
    mouseUp (event);
}

void HostKeyboardFocus::rememberHostFocus (juce::Component& component)
{
    if (auto* peer = component.getPeer())
    {
        const auto focused = x->focusWindow();

        if (focused != 0 && focused != 1 && ! x->contains ((unsigned long) peer->getNativeHandle(), focused))
        {
            const auto wasKnown = hostFocusWindow != 0;
            hostFocusWindow = focused;

            if (! wasKnown)
                routeKeys();
        }
    }
}

void HostKeyboardFocus::claimKeyboardFor (juce::TextEditor& field)
{
    if (field.hasKeyboardFocus (true))
        return;

    auto* peer = field.getPeer();

    if (peer == nullptr)
        return;

    rememberHostFocus (field);
    x->focus ((unsigned long) peer->getNativeHandle());
    field.grabKeyboardFocus();

    if (field.hasKeyboardFocus (true))
        return;

    // The host may move the focus only after its own handling of the click.
    pendingField = &field;
    claimTicksLeft = claimTicks;
    startTimer (claimTickMs);
}

void HostKeyboardFocus::timerCallback()
{
    auto* field = pendingField.getComponent();

    if (field == nullptr || ! field->isShowing() || field->hasKeyboardFocus (true) || --claimTicksLeft < 0)
    {
        stopTimer();
        pendingField = nullptr;
        return;
    }

    if (auto* peer = field->getPeer())
    {
        if (! peer->isFocused())
            x->focus ((unsigned long) peer->getNativeHandle());

        field->grabKeyboardFocus();
    }
}

//==============================================================================
void HostKeyboardFocus::globalFocusChanged (juce::Component* focused)
{
    if (auto* field = asField (focused); field != nullptr && isOurs (*field))
    {
        focusOwner = field->getTopLevelComponent();
        watchField (field);
        routeKeys();
        return;
    }

    watchField (nullptr);
    routeKeys();

    if (focused == nullptr)
    {
        handFocusBack (focusOwner.getComponent());
        handFocusBack (&editor);
    }
    else if (isOurs (*focused))
    {
        handFocusBack (focused);
    }
}

void HostKeyboardFocus::textEditorReturnKeyPressed (juce::TextEditor& field)
{
    endEditing (field);
}

void HostKeyboardFocus::textEditorEscapeKeyPressed (juce::TextEditor& field)
{
    endEditing (field);
}

void HostKeyboardFocus::endEditing (juce::TextEditor& field)
{
    // Only where this holds the focus for the host: elsewhere a field keeps it as usual.
    if (hostFocusWindow != 0 && field.hasKeyboardFocus (true))
        field.giveAwayKeyboardFocus();
}

void HostKeyboardFocus::handFocusBack (juce::Component* holder)
{
    auto* peer = holder != nullptr ? holder->getPeer() : nullptr;

    if (peer == nullptr || hostFocusWindow == 0
        || ! x->contains ((unsigned long) peer->getNativeHandle(), x->focusWindow()))
        return;

    // A component left focused would get the keyboard back from the framework when the window
    // next gains the focus, taking it from the field clicked into then. Its loss of focus
    // comes back here with nothing focused.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && peer->getComponent().isParentOf (focused))
    {
        focused->giveAwayKeyboardFocus();
        return;
    }

    const auto window = (unsigned long) peer->getNativeHandle();

    if (! x->focus (hostFocusWindow))
    {
        hostFocusWindow = 0;
        routeKeys();
        return;
    }

    // The host's top-level itself is rarely where its keys are read: GTK reads them on a
    // focus window of its own, which it focuses when offered the focus.
    if (x->contains (hostFocusWindow, window))
        x->offerFocus (hostFocusWindow);
}

bool HostKeyboardFocus::isEditingInEditorWindow() const
{
    auto* field = watchedField.getComponent();
    return field != nullptr && field->getPeer() == editor.getPeer() && field->hasKeyboardFocus (true);
}

void HostKeyboardFocus::routeKeys()
{
    auto* peer = editor.getPeer();

    if (! embedded || peer == nullptr || ! x->isOpen())
        return;

    // Without a host window to hand the focus to, the host gave the focus to us: keep its keys.
    setTakesKeyEvents (*peer, isEditingInEditorWindow() || (hostFocusWindow == 0 && peer->isFocused()));
}

void HostKeyboardFocus::watchField (juce::TextEditor* field)
{
    if (watchedField == field)
        return;

    if (auto* previous = watchedField.getComponent())
        previous->removeListener (this);

    watchedField = field;

    if (field != nullptr)
        field->addListener (this);
}

} // namespace tallowmere
