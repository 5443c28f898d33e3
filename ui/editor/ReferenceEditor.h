#pragma once

#include "engine/ReferenceProcessor.h"
#include "ui/skins/ApprovedKeys.h"
#include "ui/skins/PremiumSkin.h"
#include "ui/skins/PresetSkin.h"
#include "ui/skins/SettingsSkin.h"
#include "ui/spectrum/SpectrumView.h"
#include "ui/views/AnalyzerPanel.h"
#include "ui/views/MeterView.h"
#include "ui/views/ReferenceWaveform.h"
#include "ui/views/SettingsOverlay.h"
#include "ui/x11/HostKeyboardFocus.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tallowmere
{

//==============================================================================
/** The plug-in window. Owns every view, page, skin, image and control of the user
    interface; polls the processor on a 25 Hz timer and writes back through parameters,
    processor operations and the processor's shared atomics.

    The implementation is split by topic: ReferenceEditor.cpp (construction, the
    component tree, destruction), EditorLayout.cpp, EditorPainting.cpp, EditorTimer.cpp,
    EditorActions.cpp, EditorDialogs.cpp and EditorSettingsPages.cpp.

    Message thread only.
*/
class ReferenceEditor : public juce::AudioProcessorEditor,
                        public juce::Timer,
                        public juce::FileDragAndDropTarget,
                        private juce::ComponentListener
{
public:
    /** An empty presetsFolder stands for the processor's own preset folder. */
    ReferenceEditor (ReferenceProcessor&, const juce::File& presetsFolder);
    ~ReferenceEditor() override;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    // Layout (EditorLayout.cpp)
    /** Fit fills the display that holds the window, with the host's window around the editor
        when it is embedded in one; a second call restores the earlier size.
    */
    void toggleFit();
    /** toggleFit against a known user area of the display; sizeAround is what the host's
        window and the window manager's frame add to the editor's width and height.
    */
    void toggleFitWithin (juce::Rectangle<int> userArea, std::optional<juce::Point<int>> sizeAround = {});
    /** What the windows around the editor add to its size, read from the X11 window tree;
        nothing when the editor's window is a top-level one or the tree cannot be read.
    */
    std::optional<juce::Point<int>> sizeAroundEditor();

    //==============================================================================
    // Timer (EditorTimer.cpp)
    void refreshAbButtons();
    void showStatus (const juce::String& text);

    //==============================================================================
    // Control actions (EditorActions.cpp); each control's closure calls one of these.
    enum class BandEdge { low, high };

    void selectBand (int index);
    /** Applies the text typed into the label of one band edge; the other edge keeps its value. */
    void applyBandEdgeText (BandEdge edited);
    void stepPreset (int direction);

    void slotKeyClicked (int slot);
    void loadKeyClicked();
    void listenToSide (int side);
    void monitorKeyClicked (int mode);
    void requestMatch();
    void toggleSafeComparison();
    void resetMeters();
    void toggleSimpleView();
    void openPresetsFromSaveKey();
    void selectGraphView (int view);
    void loadSelectedCollection();

    void slotLoadKeyClicked (int slot);
    void keepCopyOfSlot (int slot);
    void removeSlot (int slot);
    void referenceGainChanged();
    void clearMatch();
    void toggleLoop();
    void monitorBoxChanged();
    void slopeBoxChanged();
    void sectionKeyClicked (int key);
    void setSectionEdgeAtPlayhead (bool start);

    void toggleFreeze();
    void toggleHold();
    void resetSpectrum();

    void meterSourceChanged();
    void resetOnSeekClicked();
    void toggleDetailedReadings();

    void collectionsBoxChanged();
    void presetNameEdited();

    //==============================================================================
    // Dialogs and file choosing (EditorDialogs.cpp)
    void openReferenceChooser (int slot, bool relink);
    void loadChosenReference (const juce::FileChooser& chooser, int slot, bool relink);
    void editSection();
    void applySectionDialog (juce::AlertWindow& window, int slot, int section, int result);
    void editOffset();
    void applyOffsetDialog (juce::AlertWindow& window, int slot, int result);
    void saveTypedPreset();
    void refreshCollections();

    //==============================================================================
    // Settings window (EditorSettingsPages.cpp)
    void openSettings (int page);
    void layoutSettingsPages();

    //==============================================================================
    /** The "slot" parameter truncated and clamped to a slot index. */
    int currentSlot() const;
    /** A host parameter's plain value, from the parameter tree's raw atomic. */
    float parameterValue (const char* parameterId) const;
    /** Tells the host that state outside the parameters changed. */
    void notifyHostOfStateChange();
    /** The artwork store that paintApprovedKey works on. */
    ApprovedKeyArtwork approvedKeyArtwork();

    //==============================================================================
    struct SlotRow
    {
        juce::TextButton slotButton, slotLoadButton, slotKeepButton, slotRemoveButton;
    };

    struct Size
    {
        int width = 0, height = 0;
    };

    struct SectionDialogCallback;
    struct OffsetDialogCallback;

    //==============================================================================
    // Members in declaration order: built in this order, destroyed in reverse.
    std::map<int, juce::Image> keyArtCache;
    juce::Image presetWellArt, compactKeyArt;
    juce::Image defaultsSheetRetina, alternatesSheetRetina, headersSheetRetina;
    juce::Image blankKeyArt, defaultsSheet, alternatesSheet, headersSheet;
    ApprovedKeyLayer approvedKeyLayer;
    PremiumSkin premiumSkin;
    PresetSkin presetSkin;
    SettingsSkin settingsSkin;
    juce::File presetsFolder;
    ReferenceProcessor& referenceProcessor;
    SpectrumView spectrumView;
    MeterView meterView;
    AnalyzerPanel analyzerPanel;
    ReferenceWaveform referenceWaveform;
    juce::Image backgroundArt;
    juce::Image wideBackgroundArt;
    juce::Image logoArt;
    juce::Image spectrumFrameArt;
    SettingsSurface referencesPage;
    juce::Viewport referencesViewport;
    juce::Component referencesContent;
    juce::TextButton safeCompareButton { "Safe compare" };
    juce::TextButton matchRefToMixButton { "Match ref to mix" };
    juce::Label referencesTitle;
    ScrollableSettingsSurface meteringPage, presetsPage;
    SettingsCog settingsCog;
    std::unique_ptr<SettingsOverlay> settingsOverlay;
    juce::TextButton previousPresetButton, nextPresetButton;
    juce::TextButton savePresetButton { "Save preset" };
    juce::TextButton meteringResetButton { "Reset meters" };
    juce::TextButton detailedReadingsButton { "Detailed readings" };
    juce::TextEditor presetNameEditor;
    juce::Label collectionsTitle, collectionsNote, savedCollectionCaption, presetNameCaption, presetMessage, meteringNote;
    juce::String pendingReplaceName;
    juce::ToggleButton resetOnSeekToggle { "Reset measurements on DAW seek or loop" };
    juce::ComboBox meterSourceBox, collectionsBox;
    std::array<juce::TextButton, 2> graphButtons;
    juce::StringArray collectionNames;
    std::array<juce::Label, ReferenceProcessor::numSlots> slotNameLabels;
    std::array<juce::Label, 3> sectionHeaders;
    std::array<SlotRow, ReferenceProcessor::numSlots> slotRows;
    juce::Label statusLabel;
    juce::ComboBox presetSelector, monitorBox, slopeBox;
    juce::TextButton simpleButton { "Simple" };
    juce::TextButton resetMetersButton { "Reset meters" };
    juce::TextButton loadButton { "Load" };
    juce::TextButton mixButton { "A  MIX" };
    juce::TextButton referenceButton { "B  REFERENCE" };
    juce::TextButton stereoButton { "Stereo" }, monoButton { "Mono" }, sidesButton { "Sides" };
    juce::Rectangle<int> spectrumArea;
    juce::TextButton safeComparisonButton { "Safe comparison" };
    juce::TextButton saveButton { "Save" }, fitButton { "Fit" };
    juce::TextButton matchButton { "Match" };
    juce::TextButton clearMatchButton { "Clear match" }, loopButton { "Loop" }, freezeButton { "Freeze" }, holdButton { "Hold" };
    juce::TextButton resetSpectrumButton { "Reset" };
    juce::Slider referenceGainSlider;
    juce::TextButton offsetButton { "Offset" };
    juce::Label bandLowLabel, bandHighLabel;
    std::array<juce::TextButton, 7> bandButtons;
    std::array<juce::TextButton, SlotInfo::numSections + 1> sectionButtons;
    juce::TextButton editSectionButton { "Edit" }, setInButton { "Set in" }, setOutButton { "Set out" };
    std::unique_ptr<juce::FileChooser> referenceChooser;
    juce::TooltipWindow tooltipWindow { this, 600 };
    juce::Rectangle<int> boundsBeforeFit;
    Size unfittedSize;
    bool fitted = false;
    int pressesInClickRun = 0;
    bool layoutReady = false;
    juce::String statusText;
    double statusExpiry = 0.0;

    /** What the window surface's cached drawing depends on. */
    struct SurfaceShape
    {
        int width = 0, height = 0;
        float scale = 0.0f;
        bool simple = false, wide = false;
        juce::Rectangle<int> spectrumArea;
        /** Empty when no well is drawn behind the preset selector. */
        juce::Rectangle<int> presetWell;

        bool operator== (const SurfaceShape&) const = default;
    };

    /** The background, logo or title, spectrum frame and preset well, as last drawn for surfaceShape. */
    juce::Image surfaceArt;
    SurfaceShape surfaceShape;

    /** Draws what surfaceArt holds. */
    void paintSurfaceArt (juce::Graphics&, bool simple, bool wide);
    bool showsPresetWell() const;

    /** What the window's own paint draws, as the last tick found it. */
    struct DrawnSurface
    {
        int width = 0, height = 0;
        bool simple = false;
        juce::Rectangle<int> spectrumArea, presetSelector;
        bool presetWell = false;
        juce::StringArray readouts;
        juce::Rectangle<int> readoutArea;

        bool operator== (const DrawnSurface&) const = default;
    };

    /** What the key layer draws for one key, as the last tick found it. */
    struct KeyLook
    {
        const juce::TextButton* button = nullptr;
        juce::String text;
        juce::Rectangle<int> bounds;
        juce::Colour onText, offText;
        bool visible = false, sprite = false, on = false, enabled = false, down = false;
        /** Where the key's artwork is drawn; it follows from the fields above. */
        juce::Rectangle<int> area;

        bool looksTheSameAs (const KeyLook& other) const
        {
            return button == other.button && text == other.text && bounds == other.bounds
                && onText == other.onText && offText == other.offText && visible == other.visible
                && sprite == other.sprite && on == other.on && enabled == other.enabled && down == other.down;
        }
    };

    DrawnSurface shownSurface;
    std::vector<KeyLook> shownKeys;
    /** The timer only watches for the window to come back on screen. */
    bool pausedWhileHidden = false;

    /** Last, so that it stops watching the fields before they go. */
    HostKeyboardFocus hostKeyboardFocus { *this };

private:
    //==============================================================================
    // Construction steps (ReferenceEditor.cpp)
    void addMainWindowControls();
    void buildReferencesPage();
    void buildMeteringPage();
    void buildPresetsPage();
    void createSettingsOverlay();
    /** Keeps the framework's resize corner hidden while the settings window shows
        (EditorSettingsPages.cpp); it watches the overlay and the corner.
    */
    void componentVisibilityChanged (juce::Component&) override;
    void installActions();

    // Layout steps (EditorLayout.cpp)
    void layoutHeader (int right, int top, bool simple);
    void layoutDetailedView (int margin, int top);

    // Painting steps (EditorPainting.cpp)
    void paintPresetWell (juce::Graphics&);
    void paintGainReadouts (juce::Graphics&);
    /** The three readouts under the waveform, or none when they are not shown. */
    juce::StringArray gainReadoutTexts() const;
    juce::Rectangle<int> gainReadoutArea() const;

    // Incremental repaint and the pause while hidden (EditorTimer.cpp)
    void pollProcessor();
    void repaintChangedSurface();
    void repaintChangedKeys();
    /** The components' visibility at every tick, the X server's view of the window every few. */
    bool windowIsShown();
    void pauseWhileHidden();
    void resumeAfterHidden();

    int ticksSinceScreenCheck = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceEditor)
};

//==============================================================================
/** The texts of the gain readouts under the waveform. */
juce::String referenceGainReadout (float referenceGainDb);
juce::String mixGainReadout (float mixGainDb);
juce::String hostSyncReadout (double hostSampleRate);

} // namespace tallowmere
