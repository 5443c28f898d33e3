#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace tallowmere
{

//==============================================================================
/** A plain page background for the settings window. */
class SettingsSurface : public juce::Component
{
public:
    SettingsSurface() = default;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsSurface)
};

//==============================================================================
/** A settings page whose content scrolls; the editor adds the page's controls to content. */
class ScrollableSettingsSurface : public juce::Component
{
public:
    ScrollableSettingsSurface();
    ~ScrollableSettingsSurface() override;

    void resized() override;

    juce::Viewport viewport;
    SettingsSurface content;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollableSettingsSurface)
};

//==============================================================================
/** The settings window drawn inside the plug-in window: a veil over the whole editor and
    a centred panel with navigation, a title, a close button and one of four pages.

    The pages belong to the editor; the overlay only links them into its tree.
*/
class SettingsOverlay : public juce::Component
{
public:
    static constexpr int numPages = 4;

    SettingsOverlay (juce::Component& analyzerPage,
                     juce::Component& referencesPage,
                     juce::Component& meteringPage,
                     juce::Component& presetsPage);
    ~SettingsOverlay() override;

    /** Shows one page (the index is clamped to the four pages) and marks its navigation button. */
    void selectPage (int index);

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void focusLost (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;

    //==============================================================================
    /** Called at the end of every layout, so the owner can lay out the pages' controls. */
    std::function<void()> onLayout;

    std::array<juce::Component*, numPages> pages;
    std::array<juce::TextButton, numPages> navButtons;
    juce::TextButton closeButton;
    juce::Rectangle<int> panelBounds;
    int currentPage = 0;

private:
    int navigationWidth() const noexcept;
    void close();

    /** The window's own focus was given away to nothing (to the host's window, say). */
    bool ownFocusGivenAway = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsOverlay)
};

//==============================================================================
/** The gear button of the main window. Button already carries a settable tooltip. */
class SettingsCog : public juce::Button
{
public:
    explicit SettingsCog (const juce::String& name = "Settings");

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsCog)
};

} // namespace tallowmere
