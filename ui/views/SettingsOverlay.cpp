/*
 * Draws the settings window as a 62% black veil over the whole component with a centred rounded
 * panel holding a navigation column, a title, a close button and the selected one of four pages
 * that other code owns. The constructor wires each navigation button to selectPage and the close
 * button to close. resized computes panelBounds, and navigationWidth, paint and mouseDown all read
 * it, so the layout must run before painting or clicks mean anything. A click on the veil or an
 * unmodified Escape hides the overlay, and a deferred focus grab brings the keyboard back here
 * after a child's text box lets it go, so Escape still reaches it. The file also holds a flat page
 * background, a scrolling wrapper around it and a gear button drawn from a path.
 */
#include "ui/views/SettingsOverlay.h"

#include "resources/Fonts.h"

#include <cmath>
#include <utility>

namespace tallowmere
{

namespace
{
    const juce::Colour pageBackground { 0xff171f22 };
    const juce::Colour navigationBackground { 0xff131b1e };
    const juce::Colour panelLine { 0xff344247 };
    const juce::Colour titleText { 0xffd6e1de };
    const juce::Colour cogColour { 0xffc1cfcb };

    // Kept in the constructor's argument order, so pageNames[i], navButtons[i] and pages[i] all
    // describe the same page.
    const char* const pageNames[SettingsOverlay::numPages] { "Analyzer", "References", "Metering", "Presets" };
}

//==============================================================================
void SettingsSurface::paint (juce::Graphics& g)
{
    g.fillAll (pageBackground);
}

//==============================================================================
ScrollableSettingsSurface::ScrollableSettingsSurface()
{
    addAndMakeVisible (viewport);
    // Passing false keeps the viewport from deleting content, which is a member of this object.
    viewport.setViewedComponent (&content, false);
}

ScrollableSettingsSurface::~ScrollableSettingsSurface()
{
    // Members are destroyed in reverse order, so content goes before viewport; detaching it first
    // keeps the viewport from pointing at a destroyed component.
    viewport.setViewedComponent (nullptr, false);
}

void ScrollableSettingsSurface::resized()
{
    viewport.setBounds (getLocalBounds());
    // The content is 18 pixels narrower than the viewport, but never under 340, and always 420
    // high. A 500-wide viewport gives 482; a 300-wide one gives 340 and scrolls sideways.
    content.setSize (juce::jmax (340, viewport.getWidth() - 18), 420);
}

//==============================================================================
SettingsOverlay::SettingsOverlay (juce::Component& analyzerPage,
                                  juce::Component& referencesPage,
                                  juce::Component& meteringPage,
                                  juce::Component& presetsPage)
    : pages { &analyzerPage, &referencesPage, &meteringPage, &presetsPage }
{
    setName ("Reference settings window");
    setWantsKeyboardFocus (true);

    for (int i = 0; i < numPages; ++i)
    {
        auto& button = navButtons[(size_t) i];
        button.getProperties().set ("settingsNav", true);
        button.setButtonText (pageNames[i]);
        addAndMakeVisible (button);
        // i is captured by value, so each button selects its own page.
        button.onClick = [this, i] { selectPage (i); };

        // The page is added hidden and is not owned here; selectPage reveals exactly one.
        addChildComponent (pages[(size_t) i]);
    }

    closeButton.setButtonText ("x");
    closeButton.getProperties().set ("settingsClose", true);
    addAndMakeVisible (closeButton);
    closeButton.setTooltip ("Close settings");
    closeButton.onClick = [this] { close(); };

    // From construction on, exactly one page is visible and its button is toggled.
    selectPage (0);
}

SettingsOverlay::~SettingsOverlay() = default;

void SettingsOverlay::selectPage (int index)
{
    // Out-of-range indices are clamped: 7 shows the last page and -1 shows the first.
    index = juce::jlimit (0, numPages - 1, index);
    currentPage = index;

    for (int i = 0; i < numPages; ++i)
    {
        pages[(size_t) i]->setVisible (i == index);
        // dontSendNotification updates the toggle look without calling the button's listeners.
        navButtons[(size_t) i].setToggleState (i == index, juce::dontSendNotification);
    }

    repaint();
}

void SettingsOverlay::close()
{
    // Popup menus opened from a page, such as a combo box list, would otherwise stay on screen
    // after the overlay hides.
    juce::PopupMenu::dismissAllActiveMenus();
    setVisible (false);
}

int SettingsOverlay::navigationWidth() const noexcept
{
    // Panels at least 850 wide get a 168-pixel navigation column, narrower ones 144. resized sets
    // panelBounds before it reads this.
    return panelBounds.getWidth() >= 850 ? 168 : 144;
}

//==============================================================================
void SettingsOverlay::mouseDown (const juce::MouseEvent& event)
{
    // Clicks consumed by the panel's children never reach here, so only clicks on the veil close
    // the window.
    if (! panelBounds.contains (event.position.toInt()))
        close();
}

void SettingsOverlay::paint (juce::Graphics& g)
{
    const auto x = (float) panelBounds.getX();
    const auto y = (float) panelBounds.getY();
    const auto pw = (float) panelBounds.getWidth();
    const auto ph = (float) panelBounds.getHeight();
    const auto nw = (float) navigationWidth();

    g.fillAll (juce::Colours::black.withAlpha (0.62f));

    const auto panel = panelBounds.toFloat();
    g.setColour (pageBackground);
    g.fillRoundedRectangle (panel, 8.0f);

    {
        // The clip to the rounded panel lasts only for this block, so the navigation strip keeps
        // the panel's bottom-left corner rounded.
        juce::Graphics::ScopedSaveState clip (g);
        juce::Path rounded;
        rounded.addRoundedRectangle (panel, 8.0f);
        g.reduceClipRegion (rounded);
        g.setColour (navigationBackground);
        // The strip starts just below the 66-pixel header line; jmax keeps its height at zero on
        // panels shorter than 67.
        g.fillRect (juce::Rectangle<float> (x, y + 67.0f, nw, juce::jmax (0.0f, ph - 67.0f)));
    }

    g.setColour (panelLine.withAlpha (0.65f));
    // The half-pixel inset centres the one-pixel stroke on pixel rows, so the border stays inside
    // the panel's fill.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, pw - 1.0f), juce::jmax (0.0f, ph - 1.0f), 8.0f, 1.0f);
    g.drawHorizontalLine ((int) y + 66, x + 20.0f, x + pw - 20.0f);
    // The divider sits at the column's right edge, running from the first navigation button's top
    // to 20 pixels above the panel's bottom.
    g.drawVerticalLine ((int) (x + nw), y + 78.0f, y + ph - 20.0f);

    g.setColour (titleText);
    g.setFont (figtreeFont (14.0f));
    g.drawText ("Settings",
                juce::Rectangle<int> (panelBounds.getX() + 26, panelBounds.getY(), juce::jmax (0, panelBounds.getWidth() - 26), 66),
                juce::Justification::centredLeft, true);
}

bool SettingsOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Escape held with Shift, Ctrl or Alt returns false, so other handlers can still use that
    // combination.
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        setVisible (false);
        return true;
    }

    return false;
}

void SettingsOverlay::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The panel leaves 18 pixels on each side and 16 above and below, up to 1080 by 760. A 1200 by
    // 900 window gives pw 1080, ph 760, x 60 and y 70.
    const auto pw = juce::jmin (w - 36, 1080);
    const auto ph = juce::jmin (h - 32, 760);
    const auto x = w / 2 - pw / 2;
    const auto y = h / 2 - ph / 2;
    panelBounds = { x, y, pw, ph };

    const auto nw = navigationWidth();
    // The button is 42 by 32, with its right edge 20 pixels inside the panel.
    closeButton.setBounds (x + pw - 62, y + 14, 42, 32);

    // On panels under 400 high, the 38-pixel buttons go 40 apart instead of 50, so all four end at
    // y + 236.
    const auto step = ph < 400 ? 40 : 50;
    for (int i = 0; i < numPages; ++i)
        navButtons[(size_t) i].setBounds (x + 16, y + 78 + i * step, nw - 26, 38);

    // The page starts 20 pixels right of the column, level with the first button. With pw 1080, nw
    // 168 and ph 760 it is 880 by 672, ending 12 pixels inside the right edge and 10 above the
    // bottom.
    const juce::Rectangle<int> pageArea (x + nw + 20, y + 78,
                                         juce::jmax (0, juce::jmax (0, pw - nw - 8) - 24),
                                         juce::jmax (0, juce::jmax (0, ph - 68) - 20));
    // Hidden pages get the same bounds too, so switching pages needs no new layout.
    for (auto* page : pages)
        page->setBounds (pageArea);

    // This runs after the pages have their bounds, so the callback can size controls within them.
    if (onLayout != nullptr)
        onLayout();
}

void SettingsOverlay::focusLost (FocusChangeType)
{
    // The flag is consumed by the next focusOfChildComponentChanged, which resets it whatever it
    // does.
    ownFocusGivenAway = getCurrentlyFocusedComponent() == nullptr;
}

void SettingsOverlay::focusOfChildComponentChanged (FocusChangeType cause)
{
    // A text box that closes (a value committed with Return) takes the focus with it and
    // leaves it on no component, so the next Escape would go to the host's window. The
    // focus comes back here once the closing is over. Left alone: the window losing the
    // focus to another application (not a direct change), this window's own focus given
    // away on purpose, which taking it back would only undo, and a window that has handed
    // its keyboard to the host's window meanwhile, which taking the focus would take away.
    const auto givenAway = std::exchange (ownFocusGivenAway, false);

    if (cause != focusChangedDirectly || givenAway || getCurrentlyFocusedComponent() != nullptr)
        return;

    // Deferred until the closing text box has finished. The SafePointer turns null if the overlay
    // is deleted before the callback runs.
    juce::MessageManager::callAsync ([overlay = SafePointer<SettingsOverlay> (this)]
    {
        if (overlay == nullptr || ! overlay->isShowing() || getCurrentlyFocusedComponent() != nullptr)
            return;

        // The overlay only grabs the keyboard while its native window has the system focus, so it
        // never pulls the focus from another application.
        if (auto* peer = overlay->getPeer(); peer != nullptr && peer->isFocused())
            overlay->grabKeyboardFocus();
    });
}

//==============================================================================
SettingsCog::SettingsCog (const juce::String& name)
    : juce::Button (name)
{
}

void SettingsCog::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto centre = bounds.getCentre();
    // The outer radius is 32% of the shorter side; a 25 by 25 button gives r = 8.
    const auto r = 0.32f * juce::jmin (bounds.getWidth(), bounds.getHeight());

    juce::Path gear;
    constexpr int vertices = 64;

    for (int i = 0; i < vertices; ++i)
    {
        const auto angle = (float) i * juce::MathConstants<float>::twoPi / (float) vertices;
        const auto phase = i % 8;
        // This makes eight teeth: in each run of eight vertices, phases 6, 7, 0 and 1 lie on the
        // tooth tips at r, and phases 2 to 5 in the gap at 0.79 r.
        const auto m = (phase <= 1 || phase >= 6) ? r : 0.79f * r;
        const juce::Point<float> vertex (centre.x + std::cos (angle) * m, centre.y + std::sin (angle) * m);

        if (i == 0)
            gear.startNewSubPath (vertex);
        else
            gear.lineTo (vertex);
    }

    gear.closeSubPath();
    // Even-odd filling makes the ellipse added next cut a hole, whatever direction it is drawn in.
    gear.setUsingNonZeroWinding (false);

    const auto holeRadius = 0.37f * r;
    gear.addEllipse (centre.x - holeRadius, centre.y - holeRadius, 2.0f * holeRadius, 2.0f * holeRadius);

    // Alpha is 0.95 when pressed, 0.85 when hovered and 0.5 otherwise.
    const auto alpha = shouldDrawButtonAsDown ? 0.95f : (shouldDrawButtonAsHighlighted ? 0.85f : 0.5f);
    g.setColour (cogColour.withAlpha (alpha));
    g.fillPath (gear);
}

} // namespace tallowmere
