#include "host/EmbeddedEditorFixture.h"

namespace tallowmere::test::embedded
{

namespace
{
    /** What the plug-in saved of its first slot: the offset and the first section's name. */
    struct FirstSlot
    {
        double offset = -1.0;
        juce::String introName;
    };

    FirstSlot firstSlotOf (const juce::XmlElement* state)
    {
        auto* reference = state != nullptr ? state->getChildByName ("Reference") : nullptr;
        auto* section = reference != nullptr ? reference->getChildByName ("Section") : nullptr;

        if (reference == nullptr || section == nullptr)
            return {};

        return { reference->getDoubleAttribute ("offset"), section->getStringAttribute ("name") };
    }

    /** The window on top of all the others that the screen shows. */
    ::Window topmostWindow (Display* display)
    {
        ::Window root = 0, parent = 0, *children = nullptr, top = 0;
        unsigned int count = 0;
        XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count);

        for (unsigned int i = count; i > 0 && top == 0; --i)
        {
            XWindowAttributes attributes {};

            if (XGetWindowAttributes (display, children[i - 1], &attributes) != 0 && attributes.map_state == IsViewable)
                top = children[i - 1];
        }

        if (children != nullptr)
            XFree (children);

        return top;
    }

    int distance (juce::Point<int> a, juce::Point<int> b)
    {
        return juce::roundToInt (a.getDistanceFrom (b));
    }
}

//==============================================================================
TEST_F (EmbeddedEditor, KeysGoToTheHostWhileNoFieldIsEdited)
{
    EXPECT_TRUE (hostGetsTheNextKey()) << "before any click";

    click (spectrum[0], spectrum[1]);
    EXPECT_TRUE (hostGetsTheNextKey()) << "after a click on the spectrum";

    click (saveKey[0], saveKey[1]);
    EXPECT_TRUE (hostGetsTheNextKey()) << "after a click on a key";
}

TEST_F (EmbeddedEditor, APresetNameTypedIntoTheFieldSavesThePreset)
{
    click (saveKey[0], saveKey[1]);
    // The keyboard goes back to the host after a click on a key; wait for that before the field.
    ASSERT_TRUE (hostGetsTheNextKey());
    hostKeys.clear();
    clickField (presetNameField[0], presetNameField[1]);
    type ("bright mix");
    press (XK_Return);

    EXPECT_TRUE (runUntil ([] { return presetsFolder().getChildFile ("bright mix.xml").existsAsFile(); }, 10 * 1000));
    EXPECT_EQ (hostKeys, "") << "the host saw typed keys";
    EXPECT_TRUE (hostGetsTheNextKey()) << "Return ends the editing";
}

TEST_F (EmbeddedEditor, BandEdgesTakeTypedEditingKeysAndEscapeCancels)
{
    click (saveKey[0], saveKey[1]);
    click (referencesPageButton[0], referencesPageButton[1]);
    ASSERT_TRUE (hostGetsTheNextKey());

    // "207", Backspace, Left, "5": 250 Hz.
    clickField (bandLowField[0], bandLowField[1], 2);
    type ("207");
    press (XK_BackSpace);
    press (XK_Left);
    type ("5");
    press (XK_Return);

    ASSERT_TRUE (runUntil ([this] { return lastEditOf ("Solo low").has_value(); }, 10 * 1000));
    EXPECT_NEAR (*lastEditOf ("Solo low"), 250.0, 0.5);
    EXPECT_TRUE (hostGetsTheNextKey()) << "Return ends the editing";

    clickField (bandHighField[0], bandHighField[1], 2);
    hostKeys.clear();
    type ("999");
    press (XK_Escape);

    EXPECT_EQ (hostKeys, "") << "the host saw typed keys";
    EXPECT_TRUE (hostGetsTheNextKey()) << "Escape ends the editing";
    EXPECT_NE (lastEditOf ("Solo high").value_or (20000.0), 999.0);
}

TEST_F (EmbeddedEditor, FitMakesTheHostsWholeWindowFitTheScreen)
{
    const auto expected = screenLessFrame();
    click (fitKey[0], fitKey[1]);

    ASSERT_TRUE (runUntil ([this] { return viewSize().x != 1600; }, 10 * 1000));
    EXPECT_EQ (viewSize().toString(), expected.toString());

    // The Restore key is where the fitted layout puts it once the plug-in's window has its size.
    // One click: a click that the framework's connection read while it waited for a reply
    // (the resize brings many) must still be handled.
    ASSERT_TRUE (runUntil ([this] { return pluginWindowHasTheViewsWidth(); }, 10 * 1000));
    click (viewSize().x - fitKeyFromTheRight, fitKey[1]);

    ASSERT_TRUE (runUntil ([this] { return viewSize().x == 1600; }, 10 * 1000));
    EXPECT_EQ (viewSize().toString(), "1600, 820");
}

TEST_F (EmbeddedEditor, TwoEditorsInOneProcessHandTheKeyboardOnlyToTheHost)
{
    // The pointer passes over the first editor while the host's first window has the
    // keyboard. The second editor is in a second window of the host, which takes the
    // keyboard when clicked into; that editor's section dialog opens with the keyboard on its
    // name field, which is typed into, and Return closes the dialog.
    hover (spectrum[0], spectrum[1]);
    pause();
    const auto secondSocket = openSecondEditor();
    ASSERT_NE (secondSocket, 0u);
    clickHost (secondSocket);
    const auto dialog = openSectionDialog (secondSocket);
    ASSERT_NE (dialog, 0u);
    ASSERT_TRUE (hasTheKeyboard (dialog));
    type ("ab");
    press (XK_Return);
    ASSERT_TRUE (runUntil ([this] { return pluginTopLevel() == 0; }, 10 * 1000));
    EXPECT_EQ (firstSlotOf (pluginState (true).get()).introName, "ab") << "the name did not reach the dialog's field";

    EXPECT_TRUE (hostGetsTheNextKey()) << "after the second editor's dialog";
    EXPECT_EQ (xFocus(), secondFocusWindow) << "after the second editor's dialog";

    raiseFirstHostWindow();
    clickHost();
    click (saveKey[0], saveKey[1]);
    clickField (presetNameField[0], presetNameField[1]);
    type ("first of two");
    press (XK_Return);

    EXPECT_TRUE (runUntil ([] { return presetsFolder().getChildFile ("first of two.xml").existsAsFile(); }, 10 * 1000));
    EXPECT_TRUE (hostGetsTheNextKey()) << "after the first editor's edit";
    EXPECT_EQ (xFocus(), focusWindow) << "after the first editor's edit";
}

//==============================================================================
TEST_F (EmbeddedEditor, ReturnAppliesADialogAndEscapeCancelsIt)
{
    struct Case
    {
        const char* name;
        bool offsetDialog;
        bool fieldClicked;
        KeySym key;
        const char* typed;
        double offset;
        const char* introName;
    };

    // The offset dialog last: its key is reached by scrolling the page, which moves the others.
    // The dialogs' keys act when the key comes up again, which a field clicked into must not
    // leave to the host.
    const Case cases[] {
        { "Return in the section dialog", false, false, XK_Return, "verse", 0.0, "verse" },
        { "Escape in the section dialog", false, false, XK_Escape, "chorus", 0.0, "verse" },
        { "Return in the section dialog's field clicked into", false, true, XK_Return, "bridge", 0.0, "bridge" },
        { "Return in the offset dialog", true, false, XK_Return, "12.5", 12.5, "bridge" },
        { "Escape in the offset dialog", true, false, XK_Escape, "99", 12.5, "bridge" },
        { "Return in the offset dialog's field clicked into", true, true, XK_Return, "7.25", 7.25, "bridge" },
        { "Escape in the offset dialog's field clicked into", true, true, XK_Escape, "98", 7.25, "bridge" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A dialog opens with its first field's text selected and the keyboard on it.
        const auto dialog = c.offsetDialog ? openOffsetDialog() : openSectionDialog();
        ASSERT_NE (dialog, 0u);
        ASSERT_TRUE (hasTheKeyboard (dialog));

        if (c.fieldClicked)
        {
            clickDialogField (dialog, 0, c.offsetDialog ? 1 : 3);
            press (XK_End);

            for (int i = 0; i < 8; ++i)
                press (XK_BackSpace);
        }

        type (c.typed);
        pressAndRelease (c.key);

        EXPECT_TRUE (runUntil ([this] { return pluginTopLevel() == 0; }, 5 * 1000)) << "the dialog stayed open";
        // The dialog's answer is applied once its window has gone.
        runUntil ([&] { const auto saved = firstSlotOf (pluginState().get()); return saved.offset == c.offset && saved.introName == c.introName; }, 5 * 1000);
        const auto saved = firstSlotOf (pluginState().get());
        EXPECT_EQ (saved.offset, c.offset);
        EXPECT_EQ (saved.introName, c.introName);
        EXPECT_TRUE (hostGetsTheNextKey());

        if (pluginTopLevel() != 0)
            ASSERT_TRUE (enterAndCancel (pluginTopLevel()));
    }
}

TEST_F (EmbeddedEditor, AClickOnTheEditorBehindItsDialogRaisesTheDialogAndLeavesTheKeyboardWithTheHost)
{
    const auto dialog = openSectionDialog();
    ASSERT_NE (dialog, 0u);

    struct Case
    {
        const char* name;
        std::function<void()> before;
    };

    const Case cases[] {
        { "after a click into the host", [this] { clickHost(); } },
        { "while the dialog's field is edited", [this, dialog] { clickDialogField (dialog, 0, 3); type ("x"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.before();
        raiseFirstHostWindow();
        click (spectrum[0], spectrum[1]);

        EXPECT_TRUE (hostGetsTheNextKey());
        EXPECT_EQ (pluginTopLevel(), dialog) << "the click closed the dialog";
        EXPECT_EQ (topmostWindow (hostConnection()), dialog) << "the dialog stayed behind the host's window";
    }
}

TEST_F (EmbeddedEditor, ClosingTheEditorClosesItsDialogUnansweredAndTheHostKeepsItsKeys)
{
    struct Case
    {
        const char* name;
        std::function<void()> close;
    };

    // The view's removal last: the editor is gone after it.
    const Case cases[] {
        { "the editor's window hidden by the host", [this] { showEditorWindow (false); } },
        { "the view removed by the host", [this] { view->removed(); attached = false; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto dialog = openSectionDialog();
        ASSERT_NE (dialog, 0u);
        ASSERT_TRUE (hasTheKeyboard (dialog));
        type ("gone");
        c.close();

        EXPECT_TRUE (runUntil ([this] { return pluginTopLevel() == 0; }, 5 * 1000)) << "the dialog stayed open";
        EXPECT_TRUE (hostGetsTheNextKey());
        EXPECT_EQ (firstSlotOf (pluginState().get()).introName, "Intro") << "the dialog's answer was applied";

        if (! attached)
            continue;

        // Shown again, the editor takes the first click.
        showEditorWindow (true);
        click (settingsVeil[0], settingsVeil[1]);
        const auto editsBefore = edits.edits.size();
        click (referenceKey[0], referenceKey[1]);
        EXPECT_TRUE (runUntil ([&] { return edits.edits.size() > editsBefore; }, 5 * 1000)) << "the click did not reach the editor";
    }
}

TEST_F (EmbeddedEditor, ADialogOpensOverItsEditorAndBlocksThatEditorAlone)
{
    // The second host window away from the first, so that neither editor's middle is the screen's.
    const auto secondSocket = openSecondEditor ({ 300, 200 });
    ASSERT_NE (secondSocket, 0u);
    clickHost (secondSocket);
    const auto secondDialog = openSectionDialog (secondSocket);
    ASSERT_NE (secondDialog, 0u);
    EXPECT_LE (distance (screenBounds (secondDialog).getCentre(), editorScreenBounds (secondSocket).getCentre()), 2);

    // Meanwhile the first editor takes clicks and typing.
    raiseFirstHostWindow();
    clickHost();
    click (saveKey[0], saveKey[1]);
    clickField (presetNameField[0], presetNameField[1]);
    type ("first while second asks");
    press (XK_Return);
    EXPECT_TRUE (runUntil ([] { return presetsFolder().getChildFile ("first while second asks.xml").existsAsFile(); }, 10 * 1000));
    EXPECT_TRUE (hostGetsTheNextKey());

    const auto firstDialog = openOffsetDialog();
    ASSERT_NE (firstDialog, 0u);
    EXPECT_LE (distance (screenBounds (firstDialog).getCentre(), editorScreenBounds().getCentre()), 2);

    // The first dialog is the topmost modal window now; the second editor is still blocked by
    // its own: a click on the settings window's veil would close it, then one on the B key
    // would switch the instance to its reference.
    raise (secondHostWindow);
    const auto secondEditsBefore = secondEditorEdits().edits.size();
    click (settingsVeil[0], settingsVeil[1], 1, secondSocket);
    click (referenceKey[0], referenceKey[1], 1, secondSocket);
    pause();
    EXPECT_EQ (secondEditorEdits().edits.size(), secondEditsBefore) << "the second editor took a click past its dialog";

    // Each dialog answers for its own instance.
    raise (firstDialog);
    clickDialogField (firstDialog, 0, 1);
    type ("7.5");
    press (XK_Return);
    EXPECT_TRUE (runUntil ([this, secondDialog] { return pluginTopLevels() == std::vector<::Window> { secondDialog }; }, 5 * 1000))
        << "the first dialog stayed open";
    EXPECT_EQ (firstSlotOf (pluginState().get()).offset, 7.5);
    EXPECT_EQ (firstSlotOf (pluginState (true).get()).offset, 0.0);
}

} // namespace tallowmere::test::embedded
