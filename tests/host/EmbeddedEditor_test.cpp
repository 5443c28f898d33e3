#include "host/EmbeddedEditorFixture.h"

namespace tallowmere::test::embedded
{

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
    // keyboard when clicked into; a field of that editor's dialog is typed into, and the
    // dialog closes.
    hover (spectrum[0], spectrum[1]);
    pause();
    const auto secondSocket = openSecondEditor();
    ASSERT_NE (secondSocket, 0u);
    clickHost (secondSocket);
    const auto dialog = openSectionDialog (secondSocket);
    ASSERT_NE (dialog, 0u);
    // Its first field, the section's name, 169 px above its bottom edge.
    click (sizeOf (dialog).x / 2, sizeOf (dialog).y - 169, 1, dialog);
    type ("ab");
    ASSERT_TRUE (enterAndCancel (dialog));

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

} // namespace tallowmere::test::embedded
