/*
 * Shared editor colours and small drawing helpers for the skins: one text-button colouring, a test
 * of a component's boolean property that the skins use to pick a drawing variant, and a stroker
 * for open polylines such as chevrons and ticks.
 */
#include "ui/skins/Palette.h"

namespace tallowmere
{

const juce::Colour editorPanel     { 0xff192226 };
const juce::Colour editorLine      { 0xff344147 };
const juce::Colour editorText      { 0xffe7eeed };
const juce::Colour editorMutedText { 0xff95a6ac };
const juce::Colour editorAccent    { 0xff57d7c2 };
const juce::Colour editorTrack     { 0xffffad66 };
const juce::Colour viewBackgroundTop    { 0xff0d1518 };
const juce::Colour viewBackgroundBottom { 0xff10191c };

void styleTextButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, editorPanel);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff27584f));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffbac5c1));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffa4d5e5));
}

bool propertyIsTrue (const juce::Component& component, const juce::Identifier& name)
{
    // A property that was never set reads as a void var, which converts to false, so an unset
    // variant counts as off.
    return static_cast<bool> (component.getProperties()[name]);
}

void strokeOpenPath (juce::Graphics& g, std::initializer_list<juce::Point<float>> points, float thickness)
{
    juce::Path path;
    auto first = true;

    for (auto p : points)
    {
        // The first point opens the sub-path and each later point extends it; an empty list leaves
        // the path empty, so nothing is stroked.
        if (first)
            path.startNewSubPath (p);
        else
            path.lineTo (p);

        first = false;
    }

    g.strokePath (path, juce::PathStrokeType (thickness));
}

} // namespace tallowmere
