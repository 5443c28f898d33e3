#pragma once

#include "engine/ReferenceProcessor.h"
#include "ui/render/OpaqueImage.h"
#include "ui/render/TraceRenderers.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace tallowmere
{

//==============================================================================
/** Frequency text for the analyzer: "1k", "1.50k", "12.35k", "2.0003k" above 1 kHz,
    "20", "12.5", "123.457" below.
*/
juce::String formatFrequency (float hz);

//==============================================================================
/** The editor's spectrum analyzer. Pulls the mix and reference samples that the audio
    thread leaves in the processor's analyzer FIFO, keeps up to four averaged spectra
    with peak hold, draws them on a logarithmic frequency axis and lets a press and drag
    choose the custom solo band.

    Analysis lives in SpectrumView.cpp; the plot's geometry and the layers under the traces
    in SpectrumViewBackground.cpp; the traces, the hover readout and the mouse in
    SpectrumViewPainting.cpp.
    Message thread only: the editor's timer calls update, its controls call reset.
*/
class SpectrumView : public juce::Component
{
public:
    explicit SpectrumView (ReferenceProcessor&);
    ~SpectrumView() override;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    //==============================================================================
    /** One timer tick: takes in new samples, analyses the frames that are due, and repaints
        when a drawn trace or anything else that the drawing reads has changed.
    */
    void update();
    /** Clears the intake and every spectrum, then repaints. */
    void reset();
    /** After the editor stopped polling for a while: drops what queued up meanwhile, overflow
        and all, and starts the intake again from an empty ring. The spectra and peaks stay as
        they are drawn, and the averaging goes on from them.
    */
    void resumeAfterPause();

    /** The frequency axis in the view's coordinates. */
    float xToFrequency (float x) const;
    float frequencyToX (float hz) const;

    //==============================================================================
    static constexpr int numChannels = 4;
    static constexpr int numTraces = 4;
    static constexpr int maximumFftSize = 32768;
    static constexpr int maximumBins = maximumFftSize / 2 + 1;
    /** At most one FIFO's worth is drained per tick, so a render faster than real time
        cannot keep the message thread in the drain loop.
    */
    static constexpr int maximumFramesPerUpdate = 32768;

private:
    //==============================================================================
    void analyse();
    void plan (int order, double sampleRate);
    /** Takes in at most maximumFramesPerUpdate frames; false when frames had to be dropped. */
    bool drainFifo();
    /** Drops at most maximumFramesPerUpdate queued frames; false when that many went, so that
        more may be queued.
    */
    bool discardQueued();
    void clearIntake();
    /** Since the last reset no frame was analysed and the ring has not filled: the view has
        nothing to show yet.
    */
    bool waitingForFirstFrame() const { return ! hasFrame && filledSamples < fftSize; }
    /** Copies up to the given number of pulled frames into the ring, stopping where a frame
        falls due, and analyses it; the number taken.
    */
    int takeIn (int firstFrame, int available);
    float parameterValue (const char* parameterId) const;

    /** The logarithmic frequency axis: lo at x = 48, hi at 48 + span. */
    struct Axis
    {
        float lo = 20.0f, hi = 20000.0f, span = 1.0f;

        float toFrequency (float x) const;
        float toX (float hz) const;
    };

    /** The plot rectangle, level range and axis of the current size and parameters. */
    struct Plot
    {
        float left = 48.0f, top = 0.0f, right = 0.0f, bottom = 0.0f, width = 0.0f, height = 0.0f;
        float floor = 0.0f, ceiling = 0.0f;
        Axis axis;

        /** A level inside the range: one that is not a number lies on the floor. */
        float clampLevel (float level) const;
        /** Clamps the level to the range first. */
        float levelToY (float level) const;
        bool contains (juce::Point<float> p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    };

    struct FrequencyLine
    {
        float hz = 0.0f;
        int x = 0;
        bool major = false;
        juce::Rectangle<int> labelBox; // empty for minor lines
    };

    /** One point of a trace: dB values with the tilt added, clamped to the plot range. */
    struct TracePoint
    {
        float x = 0.0f, level = -120.0f, peak = -120.0f;
    };

    Plot plotArea() const;
    static std::vector<int> dbGridLevels (const Plot&);
    /** Every how many dB lines a level label is drawn, so that no two labels overlap. */
    static int dbLabelStride (const Plot&);
    std::vector<FrequencyLine> frequencyLines (const Plot&) const;
    Axis frequencyAxis() const;
    /** Shortcuts over one trace's bins for the band scans of levelAt: the largest peak of
        each block of 8 bins and of 64, the same for the levels (unsmoothed) or the running sum
        of the power (smoothed). What a smoothing does not read is null.
    */
    struct BandTables
    {
        const float* levelFine = nullptr;
        const float* levelCoarse = nullptr;
        const float* peakFine = nullptr;
        const float* peakCoarse = nullptr;
        const double* powerSums = nullptr;
    };

    /** The bins that a point of the trace reads. */
    struct PointSpan
    {
        float x = 0.0f, hz = 0.0f, tilt = 0.0f;
        int firstBin = 1, lastBin = 1;
        /** Fewer than 1.5 bins under the point, unsmoothed: read between the two nearest. */
        bool interpolated = false;
    };

    PointSpan pointSpan (float hz, float x, float halfSpacing, float smoothing, const Axis&) const;
    /** Without tables the bins are scanned one by one. With meanPower given, a smoothed level is
        left out and its band's mean power written there instead (negative when the band has none).
    */
    TracePoint levelOver (int trace, const PointSpan&, float smoothing, const BandTables* tables,
                          float* meanPower = nullptr) const;
    TracePoint levelAt (int trace, float hz, float x, float halfSpacing, float smoothing, const Axis&,
                        const BandTables* tables = nullptr) const;
    BandTables prepareBandTables (int trace, float smoothing) const;
    /** Fills `points` with the trace's points; it keeps its capacity between paints. */
    void tracePoints (int trace, const Plot&, std::vector<TracePoint>& points) const;
    juce::Rectangle<float> hoverBox (const Plot&) const;
    static juce::Rectangle<float> hoverBox (const Plot&, juce::Point<float> pointer);
    /** Repaints where the cross and readout for this pointer position are drawn. */
    void repaintHover (juce::Point<float>);
    /** The colours and legend names of the traces that the view shows. */
    struct TraceLooks
    {
        int count = 2;
        std::array<juce::Colour, numTraces> colours;
        std::array<const char*, numTraces> names;
    };

    TraceLooks traceLooks() const;
    struct BackgroundShape;
    BackgroundShape backgroundShapeOf (const Plot*) const;
    /** What lies under the traces, from the image of the last paint when nothing it depends
        on has changed.
    */
    void paintBackground (juce::Graphics&, const Plot*);
    void paintBackgroundDetails (juce::Graphics&, const Plot*, const BackgroundShape&) const;
    void paintGridLabels (juce::Graphics&, const Plot&) const;
    void paintLegends (juce::Graphics&) const;
    void paintTraces (juce::Graphics&, const Plot&);

    //==============================================================================
    ReferenceProcessor& processor;

    std::unique_ptr<juce::dsp::FFT> fft;
    int plannedOrder = 0;
    int fftSize = 8192;
    int hopSize = 4096;
    int writeIndex = 0;
    int samplesSinceFrame = 0;
    double analysisRate = 48000.0;
    float windowSum = 0.0f;
    std::vector<float> window;
    juce::AudioBuffer<float> sampleRing;
    juce::AudioBuffer<float> pullBuffer;
    std::vector<float> fftWork;
    std::vector<float> traceDb, peakDb, tracePower;
    juce::int64 lastOverflowCount = 0;
    int lastView = -1, lastSource = -1;
    int filledSamples = 0;
    /** Samples since the last one that the analysis cannot take (not finite, or so large that
        a bin's power would overflow), at most fftSize: frames are analysed only at fftSize.
    */
    int cleanSamples = 0;
    bool hasFrame = false;
    /** Frames were dropped by this view itself (a capped drain); handled like a FIFO overflow. */
    bool overflowPending = false;
    float dragAnchorHz = 0.0f;
    juce::Point<float> hoverPoint { -1.0f, -1.0f }, shownHoverPoint { -1.0f, -1.0f };

    // Drawing: the renderer of the traces and its inputs, kept between paints.
    std::unique_ptr<TraceRenderer> traceRenderer = std::make_unique<ColumnTraceRenderer>();
    std::vector<TracePoint> paintPoints;
    std::vector<float> paintX, paintLevelY, paintPeakY;
    mutable std::vector<float> levelFineMaxima, levelCoarseMaxima, peakFineMaxima, peakCoarseMaxima;

    /** What the spans of the trace points depend on. */
    struct PointPlanKey
    {
        int count = 0;
        float left = 0.0f, width = 0.0f, lo = 0.0f, hi = 0.0f, span = 0.0f;
        int fftSize = 0;
        double rate = 0.0;
        float smoothing = 0.0f, slope = 0.0f;

        bool operator== (const PointPlanKey&) const = default;
    };

    mutable std::vector<PointSpan> pointPlan;
    mutable PointPlanKey pointPlanKey;
    mutable std::vector<double> powerRunningSums;
    mutable std::vector<float> pointPowers;

    /** What the background shows apart from its size. */
    struct BackgroundShape
    {
        float floor = 0.0f, ceiling = 0.0f, lo = 0.0f, hi = 0.0f;
        /** The band shading's extent; empty when the band filter is off. */
        float shadingFrom = 0.0f, shadingTo = 0.0f;
        int view = -1;
        bool mixSource = true;

        bool operator== (const BackgroundShape&) const = default;
    };

    CachedGradientBackground<BackgroundShape> background;

    /** Everything the drawing reads apart from the spectra and the hover point (which
        update repaints on its own).
    */
    struct DrawnSettings
    {
        std::array<float, 13> parameters {};
        double sampleRate = 0.0;
        int fftSize = 0;
        bool waitingForFrame = true;

        bool operator== (const DrawnSettings&) const = default;
    };

    DrawnSettings drawnSettings() const;

    DrawnSettings shownSettings;
    /** An analysed frame changed a drawn trace, or a held peak while peaks are shown. */
    bool tracesMoved = false;
    /** Every trace has fallen below the silence level: a silent frame would change nothing,
        so the silence that a stopped host sends is not analysed.
    */
    bool settledToSilence = true;

    bool ringIsSilent() const;

    /** Lets tests and benchmarks reach the analysis and drawing state. */
    friend struct SpectrumViewTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumView)
};

} // namespace tallowmere
