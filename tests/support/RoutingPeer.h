#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tallowmere::test
{

/** A window peer that only routes events, standing in for the host's native window, so that
    keys and mouse events reach components through the framework without a window manager.
    It keeps the areas that its components asked to repaint, for a test to paint them.
*/
struct RoutingPeer final : juce::ComponentPeer
{
    using juce::ComponentPeer::ComponentPeer;
    using juce::ComponentPeer::localToGlobal;
    using juce::ComponentPeer::globalToLocal;

    void* getNativeHandle() const override { return nativeHandle; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>& area) override { repainted.add (area); }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

    juce::Rectangle<int> bounds;
    juce::RectangleList<int> repainted;
    /** None, unless a test gives the peer a native window. */
    void* nativeHandle = nullptr;
};

/** A top-level component whose desktop peer is a RoutingPeer. */
struct RoutingWindow : juce::Component
{
    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new RoutingPeer (*this, styleFlags); }
};

} // namespace tallowmere::test
