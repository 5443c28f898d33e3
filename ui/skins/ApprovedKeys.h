#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>

namespace tallowmere
{

//==============================================================================
/** One key of the 1600 x 860 design whose pre-rendered artwork sits in the sprite sheets.
    The record's index in approvedKeyTable is its row in every sheet.
*/
struct ApprovedKey
{
    const char* key;     // the caption, upper-cased with spaces removed
    float centreX;
    float centreY;
    float width;
    int defaultOn;       // the toggle state in which the defaults sheet's row applies
};

extern const std::array<ApprovedKey, 24> approvedKeyTable;

/** The entry whose key equals the caption upper-cased with its spaces removed, or nullptr. */
const ApprovedKey* findApprovedKey (const juce::String& caption);

/** Sets the "approvedSprite" property when the button's caption names a key and the button
    is neither a graph segment nor a plain-text key; removes it otherwise. Returns the mark.
*/
bool markApprovedSprite (juce::TextButton& button);

//==============================================================================
/** The editor's artwork store, viewed by reference: decoded sheets, lazily decoded 2x sheets
    and the feathered crops built on first use.
*/
struct ApprovedKeyArtwork
{
    std::map<int, juce::Image>& keyArtCache;
    juce::Image& presetWellArt;
    juce::Image& compactKeyArt;
    juce::Image& defaultsSheetRetina;
    juce::Image& alternatesSheetRetina;
    juce::Image& headersSheetRetina;
    const juce::Image& blankKeyArt;
    const juce::Image& defaultsSheet;
    const juce::Image& alternatesSheet;
    const juce::Image& headersSheet;
};

/** Paints a marked key's sprite (or, when the button is too narrow, a compact well with its
    caption) at the button's bounds in its parent. g must cover the parent from its origin.
*/
void paintApprovedKey (const ApprovedKeyArtwork& artwork, juce::Graphics& g, juce::TextButton& button);

/** Where in the button's parent paintApprovedKey may draw for the button as it is now (a
    little more, never less); empty when it draws nothing for it.
*/
juce::Rectangle<int> approvedKeyArea (const juce::TextButton& button);

/** A copy of source whose alpha fades to zero over the outer `ringWidth` pixels (smoothstep). */
juce::Image featherImageEdges (const juce::Image& source, int ringWidth);

//==============================================================================
/** A transparent, click-through layer over the whole editor that paints the key artwork. */
class ApprovedKeyLayer  : public juce::Component
{
public:
    ApprovedKeyLayer();
    ~ApprovedKeyLayer() override;

    void paint (juce::Graphics&) override;

    std::function<void (juce::Graphics&)> paintCallback;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApprovedKeyLayer)
};

} // namespace tallowmere
