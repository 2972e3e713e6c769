#pragma once

#include "editor_effect_component.h"

#include <editor/eq_effect.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class EqEffectEditor;
class EqSlider;

//==============================================================================
/**
    The equaliser editor's picture of its bands: the values last read from the effect, in the
    units the graph draws with. The editor refills it after every change of the effect; no
    gesture writes it to change the sound.

    Message thread only; the listener list has its own lock.
*/
class EqData
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A value of band bandNumber (1..4) changed. */
        virtual void bandChanged (int bandNumber) = 0;
    };

    /** One band as last read from the effect. */
    struct Band
    {
        Band (EqData& ownerData, int number) : bandNumber (number), owner (&ownerData) {}

        int bandNumber = 1;
        EqData* owner = nullptr;
        juce::Colour colour{0xff379d8f};
        float q = 0.1f;
        float gain = 1.1f; ///< linear factor; 0 stands for minus infinity
        float frequency = 1000.0f;
        juce::String type{"Bell"};
        bool on = true;
        bool cut = false; ///< true exactly for "LowCut" and "HighCut"

        /** Tells the owner's listeners that this band changed. */
        void notifyChanged();
    };

    explicit EqData (int numBands = EqEffect::numBands);

    float outputGain = 1.0f; ///< dB
    std::vector<Band> bands;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Calls bandChanged on every listener, from the most recently added to the first. */
    void callBandChanged (int bandNumber);

private:
    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqData)
};

//==============================================================================
/**
    The frequency response graph of the equaliser editor: a logarithmic frequency axis from 20 Hz
    to 20 kHz, a linear gain axis from -36 to +36 dB (cut bands place their point by Q on a linear
    axis from 0.1 to 6.0 instead), the grid, the combined response curve, the scale labels and one
    draggable point per band.

    While a point moves the curve is computed at every fourth pixel; 500 ms after the last move it
    is drawn once more at full resolution. Message thread only.
*/
class EqEditorGraph : public juce::Component, private juce::MultiTimer, public EqData::Listener
{
public:
    /** One band's draggable point. A left-button drag moves the band's frequency and its gain
        (a cut band's Q) as one undo step; a wheel move changes a non-cut band's Q, one step each.
    */
    class EqPoint : public juce::Component
    {
    public:
        EqPoint (EqData::Band& band, EqEditorGraph& graph);
        ~EqPoint() override;

        void paint (juce::Graphics& g) override;
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

        /** True when this point's band is the editor's selected band. */
        bool isSelected() const;

        /** The band's magnitude at count graph columns, step pixels apart. */
        std::vector<double> computeResponse (int count, int step) const;

        EqData::Band& getBand() const noexcept { return band; }

    private:
        EqData::Band& band;
        EqEditorGraph& graph;
        juce::ComponentDragger dragger;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqPoint)
    };

    EqEditorGraph (juce::Colour curveColour, EqData& data, EqEffectEditor& editor);
    ~EqEditorGraph() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback (int timerId) override;
    void bandChanged (int bandNumber) override;

    /** Places a point by its band's values and switches the curve to the coarse step. */
    void positionPoint (EqPoint& point);

    /** Makes every point visible and repaints it (a point of a band that is off then hides). */
    void refreshPoints();

    /** Recomputes the curve at the current step. */
    void updateResponseCurve();

    //==============================================================================
    float frequencyToX (float frequency) const;
    float xToFrequency (float x) const;
    float gainToY (float decibels) const;
    float yToGain (float y) const;
    float qToY (float q) const;
    float yToQ (float y) const;

    /** The y of a linear magnitude on the gain axis; a magnitude of 0 (or a value that has no
        finite place) lies on the bottom edge.
    */
    float magnitudeToY (double magnitude) const;

    /** A gain factor in dB, not below -100; 0 and below count as -100 dB. */
    static float gainFactorToDecibels (float factor);

    juce::ComponentBoundsConstrainer* getConstrainer() noexcept { return &constrainer; }

    EqPoint& getPoint (int index) const { return *points[index]; }
    int getNumPoints() const noexcept { return points.size(); }
    const juce::Path& getCurve() const noexcept { return curve; }
    int getCurveStep() const noexcept { return curveStep; }
    bool isFineRedrawPending() const { return isTimerRunning (fineRedrawTimerId); }
    EqEffectEditor& getEditor() const noexcept { return editor; }

    static constexpr int pointSize = 25;
    static constexpr int fineRedrawTimerId = 2;
    static constexpr int coarseStep = 4;

private:
    void drawGrid (juce::Graphics& g) const;
    void drawScaleLabels (juce::Graphics& g) const;

    juce::Colour curveColour;
    EqData& data;
    std::vector<double> response;
    int curveStep = 1;
    juce::Path curve;
    juce::OwnedArray<EqPoint> points;
    int bandCount = 0;
    juce::ComponentBoundsConstrainer constrainer;
    EqEffectEditor& editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqEditorGraph)
};

//==============================================================================
/**
    The editor of the equaliser: the band graph with its points, the knobs of the selected band
    with their read-outs, four band rows and the output gain knob.

    It holds no parameter of its own. Every gesture writes the effect's value objects; the effect
    then tells the editor, on whatever thread made the change, and the editor refills its band
    picture from the effect asynchronously on the message thread.

    503 pixels wide; 350 high on its own, 215 in the effects dock.
*/
class EqEffectEditor : public EditorEffectComponent, private juce::AsyncUpdater, public EqEffect::EqListener
{
public:
    class BandControl;
    class FilterTypePopup;
    class KnobValueDisplay;
    class SimpleTextLabel;

    explicit EqEffectEditor (EqEffect& effect);
    ~EqEffectEditor() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** 503. */
    int getPreferredWidth() const override;

    //==============================================================================
    /** The band (0..3) whose knobs show and whose point is drawn as selected. */
    int getSelectedBand() const noexcept { return selectedBand; }

    /** Selects a band, lays the editor out again and repaints it. */
    void setSelectedBand (int bandIndex);

    /** Replaces the open type popup by a new one placed beside band row bandIndex. */
    void showFilterTypePopup (int bandIndex);

    /** Deletes the open type popup, if any. */
    void closeFilterTypePopup();

    /** Copies the effect's values into the band picture. */
    void refreshFromEffect();

    /** Only schedules a refresh; safe on any thread. */
    void eqChanged() override;

    //==============================================================================
    EqEffect& getEffect() const noexcept { return effect; }
    EqData& getData() noexcept { return data; }
    EqEditorGraph& getGraph() noexcept { return graph; }
    FilterTypePopup* getFilterTypePopup() const noexcept { return popup.get(); }
    bool isRefreshPending() const { return isUpdatePending(); }

    /** Runs a scheduled refresh now (for callers that must see the result at once). */
    void refreshNowIfPending() { handleUpdateNowIfNeeded(); }

    /** The knobs of band 0..3 and the output knob. */
    EqSlider& getFrequencyKnob (int bandIndex) const { return *frequencyKnobs[(size_t)bandIndex]; }
    EqSlider& getGainKnob (int bandIndex) const { return *gainKnobs[(size_t)bandIndex]; }
    EqSlider& getQKnob (int bandIndex) const { return *qKnobs[(size_t)bandIndex]; }
    EqSlider& getOutputKnob() const { return *outputKnob; }

    /** The read-outs under the knobs of band 0..3 and of the output knob. */
    KnobValueDisplay& getFrequencyDisplay (int bandIndex) const { return *frequencyDisplays[(size_t)bandIndex]; }
    KnobValueDisplay& getGainDisplay (int bandIndex) const { return *gainDisplays[(size_t)bandIndex]; }
    KnobValueDisplay& getQDisplay (int bandIndex) const { return *qDisplays[(size_t)bandIndex]; }
    KnobValueDisplay& getOutputDisplay() const { return *outputDisplay; }

    /** The labels "freq", "gain", "q" and the output "gain", in that order. */
    SimpleTextLabel& getLabel (int index) const { return *labels[(size_t)index]; }

    BandControl& getBandControl (int bandIndex) const { return *bandControls[(size_t)bandIndex]; }

    static constexpr int editorWidth = 503;
    static constexpr int editorHeight = 350;

private:
    void handleAsyncUpdate() override;
    void createControls();

    EqEffect& effect;
    juce::Colour effectColour;

    std::vector<std::shared_ptr<EqSlider>> frequencyKnobs, gainKnobs, qKnobs;
    std::vector<std::unique_ptr<KnobValueDisplay>> frequencyDisplays, gainDisplays, qDisplays;
    std::shared_ptr<EqSlider> outputKnob;
    std::unique_ptr<KnobValueDisplay> outputDisplay;
    std::vector<std::unique_ptr<SimpleTextLabel>> labels;
    std::vector<std::unique_ptr<BandControl>> bandControls;
    std::unique_ptr<FilterTypePopup> popup;
    EqData data;
    EqEditorGraph graph;
    int selectedBand = 0;
    std::unique_ptr<juce::Drawable> logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqEffectEditor)
};
