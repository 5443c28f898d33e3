// A reference loaded the way a user loads one: a click on the window's Load key in the
// installed bundle, answered in the desktop's file chooser, then heard as side B through
// processBlock. The click travels as an X event to the plug-in's own window; the chooser is
// a stand-in for zenity that prints the chosen file.

#include "PluginHost.h"
#include "support/AudioFiles.h"
#include "support/FakeZenity.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace
{

using tallowmere::test::pumpUntil;

const juce::File bundleFile { juce::String (TALLOWMERE_BUNDLE_PATH) };

/** The few Xlib calls the test makes, taken from the library the framework loads too. */
struct X11
{
    juce::DynamicLibrary library { "libX11.so.6" };
    decltype (&XOpenDisplay) openDisplay = (decltype (&XOpenDisplay)) library.getFunction ("XOpenDisplay");
    decltype (&XCloseDisplay) closeDisplay = (decltype (&XCloseDisplay)) library.getFunction ("XCloseDisplay");
    decltype (&XQueryTree) queryTree = (decltype (&XQueryTree)) library.getFunction ("XQueryTree");
    decltype (&XGetWindowAttributes) attributes = (decltype (&XGetWindowAttributes)) library.getFunction ("XGetWindowAttributes");
    decltype (&XSendEvent) sendEvent = (decltype (&XSendEvent)) library.getFunction ("XSendEvent");
    decltype (&XFlush) flush = (decltype (&XFlush)) library.getFunction ("XFlush");
    decltype (&XFree) free = (decltype (&XFree)) library.getFunction ("XFree");
    Display* display = openDisplay != nullptr ? openDisplay (nullptr) : nullptr;

    ~X11()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    /** The deepest window under root with the given size: the plug-in's own window. */
    Window findWindow (Window root, int width, int height)
    {
        Window parent = 0, rootReturn = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;

        if (queryTree (display, root, &rootReturn, &parent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count && found == 0; ++i)
                found = findWindow (children[i], width, height);

            if (children != nullptr)
                free (children);
        }

        XWindowAttributes a {};

        if (found == 0 && attributes (display, root, &a) != 0 && a.width == width && a.height == height)
            found = root;

        return found;
    }

    void click (Window window, int x, int y)
    {
        for (const auto type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = window;
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.button = Button1;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.same_screen = True;
            event.xbutton.time = CurrentTime;
            sendEvent (display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
            flush (display);
        }
    }
};

/** A transport that plays from 0 and moves on by each block. */
struct PlayingTransport : juce::AudioPlayHead
{
    double seconds = 0.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSeconds (seconds);
        info.setTimeInSamples ((juce::int64) (seconds * 48000.0));
        return info;
    }
};

//==============================================================================
TEST (EditorLoad, ReferenceChosenThroughTheLoadKeyIsHeardAsB)
{
    const tallowmere::test::FakeZenity zenity;
    tallowmere::test::TempFolder folder;
    const auto song = folder.getFile ("Song.wav");
    ASSERT_TRUE (tallowmere::test::writeAudioFile (song, 48000.0, 2, 48000 * 10, tallowmere::test::sine (440.0, 48000.0, 0.5f)));

    juce::String error;
    auto plugin = tallowmere::host::loadPlugin (bundleFile, 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    PlayingTransport transport;
    plugin->setPlayHead (&transport);
    plugin->prepareToPlay (48000.0, 512);

    X11 x11;
    ASSERT_NE (x11.display, nullptr);

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 1600, 820));

        juce::Component window;
        window.setBounds (40, 40, 1600, 820);
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);
        window.addAndMakeVisible (*editor);

        Window pluginWindow = 0;
        ASSERT_TRUE (pumpUntil ([&]
        {
            pluginWindow = x11.findWindow ((Window) (juce::pointer_sized_uint) window.getWindowHandle(), 1600, 820);
            return pluginWindow != 0 && pluginWindow != (Window) (juce::pointer_sized_uint) window.getWindowHandle();
        }));

        // The Load key of a 1600 x 820 window sits right of the waveform, at (1031, 706, 70, 31).
        x11.click (pluginWindow, 1066, 721);
        ASSERT_TRUE (pumpUntil ([&] { return zenity.launched(); })) << "the Load key opened no chooser";

        zenity.choose (song);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;

        auto* listenToB = plugin->getParameters()[0];
        ASSERT_EQ (listenToB->getName (64), "Reference B");
        listenToB->setValueNotifyingHost (1.0f);

        // B is heard once the chosen file has loaded: the mix is silent, the reference is not.
        ASSERT_TRUE (pumpUntil ([&]
        {
            block.clear();
            plugin->processBlock (block, midi);
            transport.seconds += 512.0 / 48000.0;
            return block.getRMSLevel (0, 0, 512) > 0.3f && block.getRMSLevel (1, 0, 512) > 0.3f;
        })) << "side B stayed silent";

        window.removeChildComponent (editor.get());
    }

    pumpUntil ([] { return true; });
    plugin->releaseResources();
}

} // namespace
