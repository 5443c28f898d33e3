/*
 * A scrolling panel of analyzer settings: a preset menu, a note, rows that each pair a caption
 * label with a combo box or slider bound to a processor parameter, and three spectrum buttons
 * adopted from elsewhere. Each row adds its label and its control to two parallel vectors, which
 * resized lays out by shared index down a fixed 52 px pitch. Sliders replace the attachment's text
 * conversions with ones that show the panel's units and reject text that is not a number. The
 * adopted buttons are held as raw pointers that may be null and are placed below the last row.
 */
#include "ui/views/AnalyzerPanel.h"

#include "engine/ReferenceProcessor.h"
#include "ui/views/TypedNumbers.h"

namespace tallowmere
{

namespace
{
    const juce::Colour noteColour { 0xff9badaf };
    const juce::Colour captionColour { 0xffc8d3d0 };

    // Each row is 36 px tall with 16 px between rows. Rows start below the preset box and the
    // two-line note.
    constexpr int rowPitch = 52;
    constexpr int firstRowTop = 126;

    /** -1 for six significant digits without trailing zeros, else the number of decimals. */
    int decimalsFor (const juce::String& parameterId)
    {
        // A prefix test covers both frequency bounds.
        if (parameterId.startsWith ("freq") || parameterId.startsWith ("average"))
            return -1;

        if (parameterId == "smoothing")
            return 3;

        if (parameterId == "fillOpacity")
            return 2;

        return 1;
    }

    juce::String tooltipFor (const juce::String& parameterId)
    {
        if (parameterId == "average")
            return "Time for the averaged spectrum to fall by 20 dB.";

        if (parameterId == "smoothing")
            return "0 turns frequency smoothing off.";

        return {};
    }
}

//==============================================================================
AnalyzerPanel::AnalyzerPanel (ReferenceProcessor& processorToUse)
    : processor (processorToUse)
{
    addAndMakeVisible (viewport);
    // false leaves content owned by this panel, not by the viewport.
    viewport.setViewedComponent (&content, false);

    presetBox.addItem ("Mixing", 1);
    presetBox.addItem ("Detailed Bass", 2);
    presetBox.addItem ("Fast Transients", 3);
    presetBox.setTextWhenNothingSelected ("Analyzer presets");
    content.addAndMakeVisible (presetBox);
    // Item ids 1 to 3 become preset indices 0 to 2.
    presetBox.onChange = [this] { processor.applyAnalyzerPreset (presetBox.getSelectedId() - 1); };

    content.addAndMakeVisible (noteLabel);
    noteLabel.setText ("Hann window / Real-time averaging\nDisplay settings do not change your audio or loudness readings.",
                       juce::dontSendNotification);
    noteLabel.setColour (juce::Label::textColourId, noteColour);

    addChoiceRow ("Display channels", "view", { "Mix / Reference", "Mid / Side", "All four" });
    addChoiceRow ("Mid/Side source", "msSource", { "Mix", "Reference" });
    addChoiceRow ("FFT resolution", "fftOrder", { "2048", "4096", "8192", "16384", "32768" });
    addSliderRow ("Overlap (%)", "overlap");
    addSliderRow ("Averaging (ms)", "average");
    addSliderRow ("Smoothing (octaves)", "smoothing");
    addSliderRow ("Frequency start (Hz)", "freqLo");
    addSliderRow ("Frequency end (Hz)", "freqHi");
    addSliderRow ("Display floor (dB)", "floor");
    addSliderRow ("Display ceiling (dB)", "ceiling");
    addSliderRow ("Tilt (dB / octave)", "displaySlope");
    addSliderRow ("Fill opacity", "fillOpacity");
}

AnalyzerPanel::~AnalyzerPanel()
{
    // Detaches content from the viewport before the members are destroyed.
    viewport.setViewedComponent (nullptr, false);
}

//==============================================================================
void AnalyzerPanel::addRowLabel (const juce::String& caption)
{
    auto label = std::make_unique<juce::Label>();
    label->setText (caption, juce::dontSendNotification);
    label->setColour (juce::Label::textColourId, captionColour);
    content.addAndMakeVisible (*label);
    // Every row pushes exactly one label and then one control, keeping rowLabels[i] and
    // rowControls[i] the same row.
    rowLabels.push_back (std::move (label));
}

void AnalyzerPanel::addChoiceRow (const juce::String& caption, const juce::String& parameterId, const juce::StringArray& items)
{
    addRowLabel (caption);

    auto box = std::make_unique<juce::ComboBox>();
    // Ids start at 1 because a ComboBox reserves 0 for no selection.
    box->addItemList (items, 1);
    content.addAndMakeVisible (*box);

    comboAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (processor.parameters, parameterId, *box));
    rowControls.push_back (std::move (box));
}

void AnalyzerPanel::addSliderRow (const juce::String& caption, const juce::String& parameterId)
{
    addRowLabel (caption);

    auto slider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 104, 34);
    // The wheel scrolls the page; a value moved by passing over it would go unnoticed.
    slider->setScrollWheelEnabled (false);
    content.addAndMakeVisible (*slider);

    sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, parameterId, *slider));

    // The attachment installs the parameter's own conversions; the page shows its own units.
    const auto scale = parameterId == "average" ? 1000.0 : 1.0;
    const auto decimals = decimalsFor (parameterId);

    // An "average" value of 0.25 shows as "250", and a smoothing of 0.333333 shows as "0.333".
    slider->textFromValueFunction = [scale, decimals] (double value)
    {
        const auto shown = value * scale;
        return decimals < 0 ? formatNumber (shown, std::chars_format::general, 6) : juce::String (shown, decimals);
    };

    // Text that does not start with a finite number keeps the value: "abc" would otherwise
    // read as 0, and "nan" would reach the parameter. Frequencies read as the editor shows
    // them elsewhere, "20k" being 20000 Hz.
    auto* target = slider.get();
    const auto isFrequency = parameterId.startsWith ("freq");
    // Typed values are divided by the same scale, so "250" in the averaging row becomes 0.25.
    slider->valueFromTextFunction = [scale, target, isFrequency] (const juce::String& text)
    {
        const auto typed = isFrequency ? parseFrequencyText (text) : parseNumberText (text);
        return typed ? *typed / scale : target->getValue();
    };

    slider->setTooltip (tooltipFor (parameterId));
    // The new text function arrived after the attachment had already set the text, so the text is
    // refreshed here.
    slider->updateText();
    rowControls.push_back (std::move (slider));
}

//==============================================================================
void AnalyzerPanel::adoptSpectrumButtons (juce::TextButton* freeze, juce::TextButton* hold, juce::TextButton* reset)
{
    // These buttons are not owned here. A null button is skipped both here and in resized.
    freezeButton = freeze;
    holdButton = hold;
    resetSpectrumButton = reset;

    for (auto* button : { freezeButton, holdButton, resetSpectrumButton })
        if (button != nullptr)
            content.addAndMakeVisible (*button);

    resized();
}

void AnalyzerPanel::resized()
{
    viewport.setBounds (getLocalBounds());

    const auto n = (int) rowControls.size();
    // Content is at least 340 px wide and 18 px narrower than the viewport. Its height fits every
    // row plus the header and the button row.
    const auto a = juce::jmax (340, viewport.getWidth() - 18);
    content.setSize (a, n * rowPitch + 192);

    presetBox.setBounds (8, 4, a - 16, 36);
    noteLabel.setBounds (8, 54, a - 16, 52);

    // The label column takes 44% of the width, up to 270 px. At a width of 500 it is 220 px, and
    // controls fill the rest less an 8 px margin.
    const auto cw = juce::jmin (a * 44 / 100, 270);

    for (int i = 0; i < n; ++i)
    {
        const auto t = firstRowTop + rowPitch * i;
        rowLabels[(size_t) i]->setBounds (8, t, cw - 16, 36);
        rowControls[(size_t) i]->setBounds (cw, t, a - cw - 8, 36);
    }

    // The buttons share the width in thirds with 12 px gaps. With 12 rows they start at y = 758
    // and end at 792, within the 816 px content.
    const auto y = firstRowTop + rowPitch * n + 8;
    const auto bw = (a - 40) / 3;

    if (freezeButton != nullptr)
        freezeButton->setBounds (8, y, bw, 34);

    if (holdButton != nullptr)
        holdButton->setBounds (bw + 20, y, bw, 34);

    if (resetSpectrumButton != nullptr)
        resetSpectrumButton->setBounds (2 * bw + 32, y, bw, 34);
}

} // namespace tallowmere
