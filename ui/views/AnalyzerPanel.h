#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tallowmere
{

class ReferenceProcessor;

//==============================================================================
/** The Analyzer page of the settings window: analyzer presets, a note, one row per
    spectrum display parameter bound through attachments, and the spectrum view's
    Freeze, Hold and Reset buttons, which the editor owns and hands over.
*/
class AnalyzerPanel : public juce::Component
{
public:
    explicit AnalyzerPanel (ReferenceProcessor&);
    ~AnalyzerPanel() override;

    /** Moves the editor's spectrum buttons onto this page; null pointers are skipped. */
    void adoptSpectrumButtons (juce::TextButton* freeze, juce::TextButton* hold, juce::TextButton* reset);

    void resized() override;

    //==============================================================================
    ReferenceProcessor& processor;
    juce::Viewport viewport;
    juce::Component content;
    juce::ComboBox presetBox;
    juce::Label noteLabel;
    juce::TextButton* freezeButton = nullptr;
    juce::TextButton* holdButton = nullptr;
    juce::TextButton* resetSpectrumButton = nullptr;
    std::vector<std::unique_ptr<juce::Label>> rowLabels;
    std::vector<std::unique_ptr<juce::Component>> rowControls;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;

private:
    void addRowLabel (const juce::String& caption);
    void addChoiceRow (const juce::String& caption, const juce::String& parameterId, const juce::StringArray& items);
    void addSliderRow (const juce::String& caption, const juce::String& parameterId);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyzerPanel)
};

} // namespace tallowmere
