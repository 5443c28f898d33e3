#pragma once

#include "host/EmbeddedHost.h"

#include <algorithm>
#include <memory>
#include <vector>

// The built bundle's view embedded the way Ardour embeds it: as the child of an X window that
// the host made, with the host's X focus on a window of its own, and keys typed through the
// X server. This process is the host: it loads the bundle's module itself and runs the
// plug-in's event handlers from its own run loop.

namespace tallowmere::test::embedded
{

// Places in the editor at its opening size of 1600 x 820, and in its settings window.
constexpr int saveKey[] { 955, 61 };
constexpr int mixKey[] { 365, 61 };
constexpr int settingsKey[] { 1535, 60 };
constexpr int spectrum[] { 500, 400 };
constexpr int fitKey[] { 1461, 60 };
constexpr int fitKeyFromTheRight = 139;
constexpr int settingsTitle[] { 700, 60 };
constexpr int settingsCloseKey[] { 1299, 60 };
constexpr int settingsVeil[] { 100, 400 };
constexpr int settingsMenuColumn[] { 347, 600 };
constexpr int analyzerPageButton[] { 347, 127 };
constexpr int referencesPageButton[] { 347, 177 };
constexpr int presetsPageButton[] { 347, 277 };
constexpr int presetsPageSpace[] { 520, 300 };
constexpr int presetNameField[] { 879, 378 };
constexpr int bandLowField[] { 683, 588 };
constexpr int bandHighField[] { 811, 588 };
constexpr int introSectionKey[] { 666, 690 };
// On the References page; the items of a box's list open below it, one under the other.
constexpr int monitorBox[] { 540, 432 };
constexpr int slopeBox[] { 535, 588 };
constexpr int menuItemHeight = 42;
// The header's preset list, and its first preset below the list's heading.
constexpr int presetSelector[] { 755, 62 };
constexpr int firstPresetInTheList[] { 800, 148 };
// The first slot's Load key on the References page.
constexpr int firstSlotLoadKey[] { 1080, 188 };
constexpr int referenceKey[] { 489, 61 };
// The References page's left margin, where the mouse wheel scrolls the page and nothing else.
constexpr int referencesPageMargin[] { 453, 400 };
// With the References page scrolled to its end.
constexpr int offsetKey[] { 642, 652 };

//==============================================================================
/** The plug-in in a host window: a top-level X window holding the socket that the view is
    attached to and a 1 x 1 focus window that holds the host's keyboard focus and reads its
    keys, as GTK's windows do.
*/
class EmbeddedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* factory = pluginFactory();
        ASSERT_NE (factory, nullptr) << "cannot load " << bundleFile.getFullPathName();

        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);

        ASSERT_TRUE (plugin.create (*factory, edits));
        view = plugin.controller->createView (Vst::ViewType::kEditor);
        ASSERT_NE (view, nullptr);

        ViewRect size;
        view->getSize (&size);

        const auto root = DefaultRootWindow (display);
        hostWindow = XCreateSimpleWindow (display, root, 0, 0, (unsigned) size.getWidth(), (unsigned) size.getHeight() + 30, 0, 0, 0);
        XSelectInput (display, hostWindow, KeyPressMask | ButtonPressMask | StructureNotifyMask);
        focusWindow = XCreateWindow (display, hostWindow, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0, nullptr);
        XSelectInput (display, focusWindow, KeyPressMask);
        socket = XCreateSimpleWindow (display, hostWindow, 0, 30, (unsigned) size.getWidth(), (unsigned) size.getHeight(), 0, 0, 0);
        // Under a window manager the host takes the focus when it is offered, onto its focus window.
        takeFocus = XInternAtom (display, "WM_TAKE_FOCUS", False);
        XSetWMProtocols (display, hostWindow, &takeFocus, 1);
        XWMHints hints {};
        hints.flags = InputHint;
        hints.input = False;
        XSetWMHints (display, hostWindow, &hints);

        XMapWindow (display, focusWindow);
        XMapWindow (display, socket);
        XMapWindow (display, hostWindow);
        ASSERT_TRUE (runUntil ([this] { return isViewable (hostWindow); }));
        XSetInputFocus (display, startsFocusedOnTopLevel ? hostWindow : focusWindow, RevertToParent, CurrentTime);

        frame.onResize = [this] (int w, int h)
        {
            XResizeWindow (display, hostWindow, (unsigned) w, (unsigned) h + 30);
            XResizeWindow (display, socket, (unsigned) w, (unsigned) h);
        };

        view->setFrame (&frame);
        ASSERT_EQ (view->attached ((void*) socket, kPlatformTypeX11EmbedWindowID), kResultTrue);
        attached = true;
        ASSERT_TRUE (runUntil ([this] { return pluginWindow() != 0 && isViewable (pluginWindow()); }));
    }

    void TearDown() override
    {
        if (view != nullptr)
        {
            if (attached)
                view->removed();

            view->setFrame (nullptr);
            view->release();
        }

        closeSecondEditor();
        plugin.destroy();

        if (display != nullptr)
        {
            XDestroyWindow (display, hostWindow);
            XCloseDisplay (display);
        }
    }

    //==============================================================================
    /** Runs the plug-in's event handlers and reads the host window's keys until condition
        holds; false after the hang guard.
    */
    template <typename Condition>
    bool runUntil (Condition&& condition, int timeoutMs = 60 * 1000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return condition();

            frame.runOnce();
            readHostEvents();
        }

        return true;
    }

    /** Moves the pointer to a point of the editor, or of another window. */
    void hover (int x, int y, ::Window window = 0)
    {
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates (display, window != 0 ? window : socket, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
    }

    /** Clicks (twice for a double click) at a point of the editor, or of another window. */
    void click (int x, int y, int clicks = 1, ::Window window = 0)
    {
        hover (x, y, window);

        for (int i = 0; i < clicks; ++i)
        {
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
        }

        settle();
        lastClickTime = juce::Time::getMillisecondCounter();
    }

    juce::uint32 lastClickTime = 0;

    /** Clicks into a field, then waits for the editor's window to take the keyboard, as a
        user would before typing. The click comes late enough not to make a double click with
        the one before it (the framework's double-click time is 400 ms).
    */
    void clickField (int x, int y, int clicks = 1)
    {
        const auto notSooner = lastClickTime + 500;
        runUntil ([notSooner] { return juce::Time::getMillisecondCounter() >= notSooner; });
        click (x, y, clicks);
        runUntil ([this] { return pluginHasFocus(); }, 10 * 1000);
    }

    void type (const juce::String& text)
    {
        for (auto character : text)
            press (character == ' ' ? XK_space : (KeySym) character);
    }

    /** A key held as a hand holds it: released only after the plug-in has handled its press,
        wherever the keyboard went meanwhile.
    */
    void pressAndRelease (KeySym key)
    {
        const auto code = XKeysymToKeycode (display, key);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        settle();
        pause();
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        settle();
    }

    void press (KeySym key)
    {
        const auto code = XKeysymToKeycode (display, key);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        settle();
    }

    /** The plug-in's X window has been given the view's width. */
    bool pluginWindowHasTheViewsWidth()
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, pluginWindow(), &attributes) != 0 && attributes.width == viewSize().x;
    }

    juce::Point<int> viewSize()
    {
        ViewRect size;
        view->getSize (&size);
        return { size.getWidth(), size.getHeight() };
    }

    /** The size of the screen less what the host's window and the window manager's frame
        add around the editor's window.
    */
    juce::Point<int> screenLessFrame()
    {
        auto topLevel = pluginWindow();
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        while (XQueryTree (display, topLevel, &root, &parent, &children, &count) != 0 && parent != root)
        {
            XFree (children);
            topLevel = parent;
        }

        XFree (children);
        XWindowAttributes outer {}, inner {};
        XGetWindowAttributes (display, topLevel, &outer);
        XGetWindowAttributes (display, pluginWindow(), &inner);
        const auto screen = DefaultScreenOfDisplay (display);
        return { WidthOfScreen (screen) - (outer.width - inner.width), HeightOfScreen (screen) - (outer.height - inner.height) };
    }

    /** The keys that reached the host's own window, in order. */
    juce::String hostKeys;

    /** A user's pause after a click, then one key: it must reach the host's window, and no
        parameter or preset of the plug-in may change.
    */
    ::testing::AssertionResult hostGetsTheNextKey()
    {
        pause();
        hostKeys.clear();
        const auto editsBefore = edits.edits.size();
        const auto presetsBefore = savedPresets();
        press (XK_h);

        if (! runUntil ([this] { return hostKeys.contains ("h"); }, 3 * 1000))
            return ::testing::AssertionFailure() << "the key did not reach the host; the X focus is on window " << xFocus();

        if (edits.edits.size() != editsBefore || savedPresets() != presetsBefore)
            return ::testing::AssertionFailure() << "the key changed a parameter or a preset";

        return ::testing::AssertionSuccess();
    }

    /** What a user leaves between a click and the next key. */
    void pause()
    {
        const auto until = juce::Time::getMillisecondCounter() + 250;
        runUntil ([until] { return juce::Time::getMillisecondCounter() >= until; });
    }

    /** Clicks into the host's own window, beside the editor's (beside that in the socket
        window, when one is given).
    */
    void clickHost (::Window inSocket = 0)
    {
        click (400, -15, 1, inSocket);
    }

    juce::StringArray savedPresets() const
    {
        juce::StringArray names;

        for (const auto& file : presetsFolder().findChildFiles (juce::File::findFiles, false, "*.xml"))
            names.add (file.getFileNameWithoutExtension());

        names.sort (false);
        return names;
    }

    /** With the Presets page shown: the preset name field holds text, as its Return saves it. */
    bool presetNameHolds (const juce::String& text)
    {
        clickField (presetNameField[0], presetNameField[1]);
        press (XK_Return);
        return runUntil ([&text] { return presetsFolder().getChildFile (text + ".xml").existsAsFile(); }, 5 * 1000);
    }

    juce::String parameterTitle (Vst::ParamID id)
    {
        for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            if (plugin.controller->getParameterInfo (i, info) == kResultOk && info.id == id)
                return juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) info.title));
        }

        return {};
    }

    double parameterShownAs (Vst::ParamID id, Vst::ParamValue value)
    {
        Vst::String128 text {};
        plugin.controller->getParamStringByValue (id, value, text);
        return juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) text)).getDoubleValue();
    }

    /** The last edit of the parameter with this title, as the host's normalised value. */
    std::optional<Vst::ParamValue> lastEditValueOf (const juce::String& title)
    {
        for (auto it = edits.edits.rbegin(); it != edits.edits.rend(); ++it)
            if (parameterTitle (it->first) == title)
                return it->second;

        return std::nullopt;
    }

    /** The last edit of the parameter with this title, shown in its own units. */
    std::optional<double> lastEditOf (const juce::String& title)
    {
        for (auto it = edits.edits.rbegin(); it != edits.edits.rend(); ++it)
            if (parameterTitle (it->first) == title)
                return parameterShownAs (it->first, it->second);

        return std::nullopt;
    }

    EditRecorder edits;

    /** Where the host puts its X focus when it opens, and where it puts it when a window
        manager or the plug-in offers it the focus (WM_TAKE_FOCUS): its 1 x 1 focus window, as
        GTK does, or its top-level, which holds the editor's window, as Ardour has been seen
        to do. Set before SetUp.
    */
    bool startsFocusedOnTopLevel = false, takesOffersOnTopLevel = false;

    ::Window xFocus()
    {
        ::Window focused = 0;
        int revertTo = 0;
        XGetInputFocus (display, &focused, &revertTo);
        return focused;
    }

    ::Window hostWindow = 0, focusWindow = 0;

    /** The focus offers (WM_TAKE_FOCUS) that came with no time of an event, as ICCCM asks. */
    int offersWithoutTime = 0;

    /** A window that the plug-in shows on the screen besides its views (a dialog); 0 for none. */
    ::Window pluginTopLevel()
    {
        const auto all = pluginTopLevels();
        return all.empty() ? 0 : all.front();
    }

    /** The windows that the plug-in shows on the screen besides its views, bottom to top. */
    std::vector<::Window> pluginTopLevels()
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<::Window> found;
        XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count);

        for (unsigned int i = 0; i < count; ++i)
            if (children[i] != hostWindow && children[i] != secondHostWindow && isViewable (children[i]))
                found.push_back (children[i]);

        if (children != nullptr)
            XFree (children);

        return found;
    }

    /** Waits for a window of the plug-in on the screen that is not one of before; 0 when none
        comes.
    */
    ::Window newPluginTopLevel (const std::vector<::Window>& before)
    {
        ::Window found = 0;
        runUntil ([&]
        {
            for (const auto window : pluginTopLevels())
                if (std::find (before.begin(), before.end(), window) == before.end())
                    found = window;

            return found != 0;
        }, 10 * 1000);

        return found;
    }

    juce::Point<int> sizeOf (::Window window)
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        return { attributes.width, attributes.height };
    }

    /** Removes the view and attaches it to the socket again, as a host closes and reopens the
        plug-in's window: the editor is made anew.
    */
    bool reattachView()
    {
        view->removed();
        attached = false;
        runUntil ([this] { return pluginWindow() == 0; }, 10 * 1000);

        if (view->attached ((void*) socket, kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return false;

        attached = true;
        return runUntil ([this] { return pluginWindow() != 0 && isViewable (pluginWindow()); }, 10 * 1000);
    }

    /** Puts the X focus on the editor's window, as a window manager leaves it while it has
        not yet focused a window just opened.
    */
    void focusPluginWindow (::Window inSocket = 0)
    {
        XSetInputFocus (display, firstChildOf (inSocket != 0 ? inSocket : socket), RevertToParent, CurrentTime);
        XSync (display, False);
    }

    ::Window windowTheHostFocusesItself() const { return takesOffersOnTopLevel ? hostWindow : focusWindow; }

    /** Opens the editor of a second instance of the plug-in in a second window of the host,
        over the first one; its socket window, or 0 when it did not open.
    */
    ::Window openSecondEditor (juce::Point<int> topLeft = {})
    {
        if (! secondPlugin.create (*pluginFactory(), secondEdits)
            || (secondView = secondPlugin.controller->createView (Vst::ViewType::kEditor)) == nullptr)
            return 0;

        const auto size = viewSize();
        secondHostWindow = XCreateSimpleWindow (display, DefaultRootWindow (display), topLeft.x, topLeft.y,
                                                (unsigned) size.x, (unsigned) size.y + 30, 0, 0, 0);
        XSelectInput (display, secondHostWindow, KeyPressMask | ButtonPressMask);
        secondFocusWindow = XCreateWindow (display, secondHostWindow, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0, nullptr);
        XSelectInput (display, secondFocusWindow, KeyPressMask);
        XMapWindow (display, secondFocusWindow);
        const auto secondSocket = XCreateSimpleWindow (display, secondHostWindow, 0, 30, (unsigned) size.x, (unsigned) size.y, 0, 0, 0);
        XMapWindow (display, secondSocket);
        XMapWindow (display, secondHostWindow);

        if (! runUntil ([&] { return isViewable (secondSocket); }, 10 * 1000))
            return 0;

        secondView->setFrame (&frame);

        if (secondView->attached ((void*) secondSocket, kPlatformTypeX11EmbedWindowID) != kResultTrue
            || ! runUntil ([&] { return firstChildOf (secondSocket) != 0 && isViewable (firstChildOf (secondSocket)); }, 10 * 1000))
            return 0;

        return secondSocket;
    }

    void closeSecondEditor()
    {
        if (secondView != nullptr)
        {
            secondView->removed();
            secondView->setFrame (nullptr);
            secondView->release();
            secondView = nullptr;
        }

        secondPlugin.destroy();

        if (secondHostWindow != 0)
            XDestroyWindow (display, std::exchange (secondHostWindow, 0));
    }

    /** Opens the section dialog from the References page of the editor in the socket window
        (the first editor's when 0); its window, or 0 when none opened.
    */
    ::Window openSectionDialog (::Window in = 0)
    {
        const auto before = pluginTopLevels();
        click (saveKey[0], saveKey[1], 1, in);
        click (referencesPageButton[0], referencesPageButton[1], 1, in);
        // A passage that was never set opens its dialog at once.
        click (introSectionKey[0], introSectionKey[1], 1, in);
        return newPluginTopLevel (before);
    }

    /** Moves the pointer into the dialog, then clicks its Cancel key, right of the middle of
        its bottom edge; false when the dialog stays open.
    */
    bool enterAndCancel (::Window dialog)
    {
        const auto size = sizeOf (dialog);
        hover (size.x / 2, size.y / 2, dialog);
        pause();
        click (size.x / 2 + 30, size.y * 95 / 100 - 14, 1, dialog);
        return runUntil ([this] { return pluginTopLevel() == 0; }, 10 * 1000);
    }

    /** Opens the offset dialog from the References page of the editor in the socket window
        (the first editor's when 0); its window, or 0 when none opened.
    */
    ::Window openOffsetDialog (::Window in = 0)
    {
        const auto before = pluginTopLevels();
        click (saveKey[0], saveKey[1], 1, in);
        click (referencesPageButton[0], referencesPageButton[1], 1, in);
        // The Offset key is below the page's fold.
        scrollDown (referencesPageMargin[0], referencesPageMargin[1], 12, in);
        click (offsetKey[0], offsetKey[1], 1, in);
        return newPluginTopLevel (before);
    }

    /** Turns the mouse wheel towards the user over a point of the editor, or of another window. */
    void scrollDown (int x, int y, int notches, ::Window window = 0)
    {
        hover (x, y, window);

        for (int i = 0; i < notches; ++i)
        {
            XTestFakeButtonEvent (display, 5, True, CurrentTime);
            XTestFakeButtonEvent (display, 5, False, CurrentTime);
            settle();
        }
    }

    /** The middle of text field index (from 0) of a dialog with count fields, as the framework
        lays its alert windows out: fields of 22 px, each under a label of 18, 50 px apart,
        then 20 px and the buttons of 40 px, whose bottom edge is at 95% of the height.
    */
    juce::Point<int> dialogField (::Window dialog, int index, int count)
    {
        const auto size = sizeOf (dialog);
        return { size.x / 2, size.y - 50 * (count - index) - 60 + 18 + 11 };
    }

    /** Clicks into field index of a dialog with count fields, then waits for the dialog's
        window to take the keyboard, as clickField does in the editor.
    */
    void clickDialogField (::Window dialog, int index, int count)
    {
        const auto notSooner = lastClickTime + 500;
        runUntil ([notSooner] { return juce::Time::getMillisecondCounter() >= notSooner; });
        const auto field = dialogField (dialog, index, count);
        click (field.x, field.y, 1, dialog);
        hasTheKeyboard (dialog);
    }

    /** Waits for a window of the plug-in to hold the X focus; false when it does not. */
    bool hasTheKeyboard (::Window window)
    {
        return runUntil ([this, window] { return xFocus() == window; }, 5 * 1000);
    }

    /** Where a window is on the screen. */
    juce::Rectangle<int> screenBounds (::Window window)
    {
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        const auto size = sizeOf (window);
        return { x, y, size.x, size.y };
    }

    /** Where the editor in the socket window (the first editor's when 0) is on the screen. */
    juce::Rectangle<int> editorScreenBounds (::Window in = 0) { return screenBounds (firstChildOf (in != 0 ? in : socket)); }

    /** Maps or unmaps the socket window that holds the first editor, as a host shows or hides
        the plug-in's window while keeping its own.
    */
    void showEditorWindow (bool shown)
    {
        if (shown)
            XMapWindow (display, socket);
        else
            XUnmapWindow (display, socket);

        XSync (display, False);
    }

    /** The state of the first instance of the plug-in, or of the second one. */
    std::unique_ptr<juce::XmlElement> pluginState (bool ofSecondInstance = false) const
    {
        return (ofSecondInstance ? secondPlugin : plugin).state();
    }

    const EditRecorder& secondEditorEdits() const { return secondEdits; }

    /** Brings a window over the others, as the user does by clicking its frame. */
    void raise (::Window window)
    {
        XRaiseWindow (display, window);
        XSync (display, False);
    }

    /** Brings the first host window back over the second. */
    void raiseFirstHostWindow()
    {
        XRaiseWindow (display, hostWindow);
        XSync (display, False);
    }

    ::Window secondHostWindow = 0, secondFocusWindow = 0;

    IPlugView* view = nullptr;
    bool attached = false;

    ::Window pluginWindow() { return firstChildOf (socket); }

    Display* hostConnection() const { return display; }

    /** Keeps the plug-in's own messages waiting for a while, as a busy host does. */
    void holdPluginMessagesFor (int milliseconds) { frame.holdMessagesFor (milliseconds); }

private:

    ::Window firstChildOf (::Window window)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree (display, window, &root, &parent, &children, &count);
        const auto first = count > 0 ? children[0] : 0;

        if (children != nullptr)
            XFree (children);

        return first;
    }

    bool pluginHasFocus()
    {
        const auto focused = xFocus();
        return focused != 0 && focused == pluginWindow();
    }

    bool isViewable (::Window window)
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    void readHostEvents()
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == ClientMessage && (Atom) event.xclient.data.l[0] == takeFocus)
            {
                offersWithoutTime += event.xclient.data.l[1] == CurrentTime ? 1 : 0;
                XSetInputFocus (display, windowTheHostFocusesItself(), RevertToParent, (Time) event.xclient.data.l[1]);
            }

            // A click into the host's window gives it the keyboard, as a toolkit's windows take it.
            if (event.type == ButtonPress)
                XSetInputFocus (display, event.xbutton.window == secondHostWindow ? secondFocusWindow : windowTheHostFocusesItself(),
                                RevertToParent, event.xbutton.time);

            if (event.type == KeyPress)
            {
                char text[8] = {};
                KeySym key = 0;

                if (XLookupString (&event.xkey, text, sizeof (text) - 1, &key, nullptr) > 0)
                    hostKeys += text;
            }
        }
    }

    // The server's events reach the plug-in in order; a short pause lets a double click
    // read as one and keeps the plug-in's view of the keys in step.
    void settle()
    {
        XFlush (display);
        const auto until = juce::Time::getMillisecondCounter() + 30;
        runUntil ([until] { return juce::Time::getMillisecondCounter() >= until; });
    }

    Display* display = nullptr;
    ::Window socket = 0;
    Atom takeFocus = 0;
    HostFrame frame;
    PluginInstance plugin, secondPlugin;
    IPlugView* secondView = nullptr;
    EditRecorder secondEdits;
};

} // namespace tallowmere::test::embedded
