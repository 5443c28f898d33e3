#include "host/EmbeddedEditorFixture.h"

#include <ostream>
#include <string>

namespace tallowmere::test::embedded
{

//==============================================================================
/** Where the host keeps its X focus: on its 1 x 1 focus window, as GTK does; or on its own
    top-level, which holds the editor's window, so that the X server gives every key typed
    over the editor to the editor's window unless that window lets it pass. Such a host moves
    the focus to its focus window when offered it, or keeps it on its top-level as Ardour has
    been seen to do.
*/
struct HostFocus
{
    const char* name;
    bool startsOnTopLevel, takesOffersOnTopLevel;
};

void PrintTo (const HostFocus& focus, std::ostream* os) { *os << focus.name; }

class EachHostFocus : public EmbeddedEditor, public ::testing::WithParamInterface<HostFocus>
{
protected:
    void SetUp() override
    {
        startsFocusedOnTopLevel = GetParam().startsOnTopLevel;
        takesOffersOnTopLevel = GetParam().takesOffersOnTopLevel;
        EmbeddedEditor::SetUp();
    }

    /** The framework's list takes a click on an item only once it has been open for 250 ms;
        a user's hand is never faster.
    */
    void waitForTheListToTakeClicks()
    {
        pause();
        pause();
    }

    /** Types a name into the preset name field and leaves the field by a click. */
    void typePresetNameAndClick (const juce::String& name, const int* place)
    {
        clickField (presetNameField[0], presetNameField[1]);
        type (name);
        click (place[0], place[1]);
    }
};

INSTANTIATE_TEST_SUITE_P (Hosts, EachHostFocus,
                          ::testing::Values (HostFocus { "OnItsFocusWindow", false, false },
                                             HostFocus { "OnItsTopLevelOfferedToItsFocusWindow", true, false },
                                             HostFocus { "OnItsTopLevel", true, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_P (EachHostFocus, KeysTypedOverTheEditorReachTheHost)
{
    hover (spectrum[0], spectrum[1]);
    EXPECT_TRUE (hostGetsTheNextKey()) << "before any click";

    click (spectrum[0], spectrum[1]);
    EXPECT_TRUE (hostGetsTheNextKey()) << "after a click on the spectrum";

    click (saveKey[0], saveKey[1]);
    EXPECT_TRUE (hostGetsTheNextKey()) << "after a click on a key";
}

TEST_P (EachHostFocus, TheHostGetsTheKeyboardBackWhenAnEditEnds)
{
    click (saveKey[0], saveKey[1]);
    ASSERT_TRUE (hostGetsTheNextKey());

    hostKeys.clear();
    clickField (presetNameField[0], presetNameField[1]);
    type ("top mix");
    press (XK_Return);

    EXPECT_TRUE (runUntil ([] { return presetsFolder().getChildFile ("top mix.xml").existsAsFile(); }, 10 * 1000));
    EXPECT_EQ (hostKeys, "") << "the host saw typed keys";
    EXPECT_TRUE (hostGetsTheNextKey()) << "after Return";
    EXPECT_EQ (xFocus(), windowTheHostFocusesItself()) << "after Return";

    clickField (presetNameField[0], presetNameField[1]);
    hostKeys.clear();
    type ("zz");
    press (XK_Escape);

    EXPECT_EQ (hostKeys, "") << "the host saw typed keys";
    EXPECT_TRUE (hostGetsTheNextKey()) << "after Escape";
    EXPECT_EQ (xFocus(), windowTheHostFocusesItself()) << "after Escape";
    EXPECT_EQ (offersWithoutTime, 0);
}

TEST_P (EachHostFocus, AClickAnywhereElseOnTheSettingsWindowEndsAnEdit)
{
    const std::pair<const char*, const int*> places[] {
        { "an empty part of the page", presetsPageSpace },
        { "the menu column", settingsMenuColumn },
        { "the title", settingsTitle },
    };

    click (saveKey[0], saveKey[1]);

    for (const auto& [where, place] : places)
    {
        SCOPED_TRACE (where);
        const auto name = juce::String ("mix after ") + where;
        typePresetNameAndClick (name, place);

        EXPECT_TRUE (hostGetsTheNextKey());
        EXPECT_EQ (xFocus(), windowTheHostFocusesItself());
        EXPECT_TRUE (presetNameHolds (name));
    }
}

TEST_P (EachHostFocus, AnEditLeftForTheHostIsNotTakenUpAgainByAClickElsewhere)
{
    struct Case
    {
        const char* name;
        std::vector<const int*> clicks;
        bool leavesThePresetsPageShown;
    };

    const Case cases[] {
        { "a click on an empty part of the Presets page", { presetsPageSpace }, true },
        { "the Presets page left and shown again", { analyzerPageButton, presetsPageButton }, true },
        { "a click on the spectrum", { settingsVeil, spectrum }, false },
        { "a click on a key", { settingsVeil, mixKey }, false },
    };

    click (saveKey[0], saveKey[1]);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto name = juce::String ("take ") + juce::String ((int) (&c - cases));
        clickField (presetNameField[0], presetNameField[1]);
        type (name);
        clickHost();
        ASSERT_TRUE (hostGetsTheNextKey()) << "after the click into the host";

        for (const auto* place : c.clicks)
            click (place[0], place[1]);

        EXPECT_TRUE (hostGetsTheNextKey());

        if (! c.leavesThePresetsPageShown)
            click (settingsKey[0], settingsKey[1]);

        click (presetsPageButton[0], presetsPageButton[1]);
        EXPECT_TRUE (hostGetsTheNextKey()) << "after the Presets page was shown";
        EXPECT_TRUE (presetNameHolds (name));
    }
}

TEST_P (EachHostFocus, TheHostGetsTheNextKeyWhenTheEditorClosesDuringAnEdit)
{
    struct Case
    {
        const char* name;
        std::function<void()> close;
    };

    // The view's removal last: the editor is gone after it.
    const Case cases[] {
        { "the settings window closed by its key", [this] { click (settingsCloseKey[0], settingsCloseKey[1]); } },
        { "the view removed by the host", [this] { view->removed(); attached = false; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        click (saveKey[0], saveKey[1]);
        clickField (presetNameField[0], presetNameField[1]);
        type ("closing");
        c.close();

        EXPECT_TRUE (hostGetsTheNextKey());
        EXPECT_EQ (xFocus(), windowTheHostFocusesItself());
    }
}

TEST_P (EachHostFocus, ADialogEnteredWhileTheEditorsWindowHasTheFocusClosesWithTheKeyboardGivenToTheHost)
{
    const auto dialog = openSectionDialog();
    ASSERT_NE (dialog, 0u);
    focusPluginWindow();
    ASSERT_TRUE (enterAndCancel (dialog));

    EXPECT_TRUE (hostGetsTheNextKey());
    EXPECT_EQ (xFocus(), windowTheHostFocusesItself());
}

TEST_P (EachHostFocus, AComboBoxOpensItsListOnAClickAndTakesTheClickedItem)
{
    struct Case
    {
        const char* parameter;
        const int* box;
        int itemBelowTheBox;
        Vst::ParamValue chosen;
    };

    // "Left" is the fourth of the five monitor modes, "12 dB/oct" the first of two slopes.
    const Case cases[] {
        { "Listen", monitorBox, 4, 0.75 },
        { "Filter slope", slopeBox, 1, 0.0 },
    };

    click (saveKey[0], saveKey[1]);
    click (referencesPageButton[0], referencesPageButton[1]);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter);
        pause();
        click (c.box[0], c.box[1]);
        waitForTheListToTakeClicks();
        click (c.box[0] + 80, c.box[1] + 4 + c.itemBelowTheBox * menuItemHeight);

        EXPECT_TRUE (runUntil ([&] { return lastEditValueOf (c.parameter) == c.chosen; }, 3 * 1000))
            << "the item was not chosen";
        EXPECT_TRUE (hostGetsTheNextKey()) << "after the list closed";
    }
}

TEST_P (EachHostFocus, APresetIsLoadedFromTheHeadersListAfterTheSettingsWereClosed)
{
    const auto savePreset = [this] (const juce::String& name)
    {
        click (presetsPageButton[0], presetsPageButton[1]);
        clickField (presetNameField[0], presetNameField[1]);
        type (name);
        press (XK_Return);
        return runUntil ([&name] { return presetsFolder().getChildFile (name + ".xml").existsAsFile(); }, 5 * 1000);
    };

    click (saveKey[0], saveKey[1]);
    ASSERT_TRUE (savePreset ("alpha"));

    click (referencesPageButton[0], referencesPageButton[1]);
    click (monitorBox[0], monitorBox[1]);
    waitForTheListToTakeClicks();
    click (monitorBox[0] + 80, monitorBox[1] + 4 + 4 * menuItemHeight);
    ASSERT_TRUE (runUntil ([this] { return lastEditValueOf ("Listen") == 0.75; }, 3 * 1000)) << "Left was not chosen";
    ASSERT_TRUE (savePreset ("beta")) << "a name typed after a list was used";

    click (settingsCloseKey[0], settingsCloseKey[1]);
    pause();
    click (presetSelector[0], presetSelector[1]);
    waitForTheListToTakeClicks();
    click (firstPresetInTheList[0], firstPresetInTheList[1]);

    EXPECT_TRUE (runUntil ([this] { return lastEditValueOf ("Listen") == 0.0; }, 3 * 1000)) << "\"alpha\" was not loaded";
    EXPECT_TRUE (hostGetsTheNextKey()) << "after the list closed";
}

TEST_P (EachHostFocus, AFieldClickedAfterOrdinaryUseKeepsTheKeyboardWhenThePluginIsSlowToHearOfIt)
{
    struct Case
    {
        const char* name;
        std::function<bool()> use;
    };

    const Case cases[] {
        { "a dialog opened and cancelled", [this] { const auto dialog = openSectionDialog(); return dialog != 0 && enterAndCancel (dialog); } },
        { "the file chooser opened and closed", [this]
          {
              click (saveKey[0], saveKey[1]);
              click (referencesPageButton[0], referencesPageButton[1]);
              const auto before = pluginTopLevels();
              click (firstSlotLoadKey[0], firstSlotLoadKey[1]);
              const auto chooser = newPluginTopLevel (before);
              const auto size = sizeOf (chooser);
              // Its Cancel key, left of Open in the bottom right corner.
              click (size.x - 130, size.y - 24, 1, chooser);
              return chooser != 0 && runUntil ([this, &before] { return pluginTopLevels() == before; }, 10 * 1000);
          } },
        { "the view removed and attached again", [this] { return reattachView(); } },
        { "the plug-in's window hidden and shown again, as Ardour closes and reopens it", [this]
          {
              showEditorWindow (false);
              // Long enough for the editor to see that it is hidden.
              for (int i = 0; i < 4; ++i)
                  pause();
              showEditorWindow (true);
              pause();
              return true;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.use());

        for (const int heldMs : { 20, 100 })
        {
            const auto name = juce::String ("after ") + juce::String ((int) (&c - cases)) + " " + juce::String (heldMs);

            // The Save key opens the settings on the Presets page; when they are open it lies
            // under their title.
            click (saveKey[0], saveKey[1]);
            click (presetsPageButton[0], presetsPageButton[1]);
            pause();
            pause();
            hostKeys.clear();
            holdPluginMessagesFor (heldMs);
            clickField (presetNameField[0], presetNameField[1]);
            type (name);
            press (XK_Return);

            EXPECT_TRUE (runUntil ([&name] { return presetsFolder().getChildFile (name + ".xml").existsAsFile(); }, 5 * 1000))
                << "messages held for " << heldMs << " ms: the field did not get the name; the host saw \"" << hostKeys << "\"";
            EXPECT_TRUE (hostGetsTheNextKey()) << "after Return";
        }
    }
}

TEST_P (EachHostFocus, AFieldKeepsTheKeyboardWhenTheWindowLostItWhileAKeyHeldTheFocus)
{
    click (saveKey[0], saveKey[1]);
    pause();

    // A click on a key gives it the framework's focus; the host takes the X focus back before
    // the plug-in hears of that, as when a file chooser or the host's own window opens. The
    // framework then remembers the key as the one to give the keyboard back to.
    holdPluginMessagesFor (500);
    click (presetsPageButton[0], presetsPageButton[1]);
    clickHost();
    pause();
    pause();

    for (const auto* name : { "after a key", "once more" })
    {
        SCOPED_TRACE (name);
        hostKeys.clear();
        clickField (presetNameField[0], presetNameField[1]);
        type (name);
        press (XK_Return);

        EXPECT_TRUE (runUntil ([name] { return presetsFolder().getChildFile (juce::String (name) + ".xml").existsAsFile(); }, 5 * 1000))
            << "the field did not get the name; the host saw \"" << hostKeys << "\"";
        EXPECT_TRUE (hostGetsTheNextKey()) << "after Return";
    }
}

} // namespace tallowmere::test::embedded
