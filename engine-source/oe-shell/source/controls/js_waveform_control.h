#pragma once

#include <controls/control_component.h>
#include <controls/js_waveform_model.h>
#include <controls/waveform_geometry.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/**
    The component of the waveform control: draws the model's columns as filled rectangles (with a
    plain colour or a gradient from the centre line outwards) or as one stroked path, the optional
    centre line, the dragzone's overlay and the handle pictures of the dragzone and the markers,
    and shows the model's unavailable text while it has no value. Dragging a handle moves that
    edge, dragging the dragzone's body pans it; the model stores the new edges and reports them to
    the script.

    It is a label (the unavailable text is the label's text, drawn last with the model's font and
    alignment). Each mouse drag reaches the control twice, as a component and through its click
    handler; the drag step runs once per event, so each event reports at most one position per
    region. A release ends the drags and posts no "mouseUp" or "click". In the play edition the
    control has no click handler at all: presses, enters and exits post nothing either.

    Message thread only.
*/
class JSWaveformControl : public ControlPattern::ControlComponent<JSWaveformModel, juce::Label>,
                          public JSWaveformModel::Listener
{
public:
    JSWaveformControl (JSWaveformModel& modelToShow, UiAssets* assetsToUse);
    ~JSWaveformControl() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    //==============================================================================
    using juce::Label::valueChanged;
    void valueChanged() override;
    void dragzonePositionChanged() override;
    void markersPositionChanged() override;
    void appearanceChanged() override;

    void retinaChanged() override;
    void fontChanged (UiAssets* assetsToUse, const FontValues& values) override;
    void marginChanged (const Margins& margins) override;

    /** The drag states, for the tests: which part of each region a drag holds. */
    const WaveformGeometry::DragState& getDragzoneDrag() const noexcept { return dragzoneDrag; }
    const WaveformGeometry::DragState& getMarkersDrag() const noexcept { return markersDrag; }

private:
    using FontListener = HasFont<JSWaveformModel>::Listener;

    /** The handle pictures of one region. */
    struct Handles
    {
        EnhancedDrawable* left = nullptr;
        EnhancedDrawable* right = nullptr;
    };

    void detachClickHandler();
    bool isOnScreen (int64_t x, int spacing) const;
    void reloadHandleImages();
    void showUnavailableTextIfEmpty();
    void paintRectangles (juce::Graphics& g, const JSWaveformModel::Snapshot& shown, int spacing, int half,
                          double centreY) const;
    void paintPath (juce::Graphics& g, const JSWaveformModel::Snapshot& shown, int spacing, int half,
                    double centreY) const;
    void paintHandles (juce::Graphics& g, const JSWaveformModel::Region& region,
                       const Handles& handles) const;

    /** False for the second hearing of one mouse event (same kind, time, source, place). */
    bool firstHearing (bool isDrag, const juce::MouseEvent& event);

    bool gradientOn = false;
    juce::Colour waveformColour, gradientCentreColour, gradientEndColour, horizontalAxisColour;
    juce::Colour dragzoneBackgroundColour, dragzoneOverlayColour, markersBackgroundColour;
    Handles dragzoneHandles, markersHandles;

    WaveformGeometry::DragState dragzoneDrag, markersDrag;

    struct HeardEvent
    {
        bool isDrag = false;
        juce::int64 time = -1;
        int source = -1;
        juce::Point<float> position;
        const juce::Component* component = nullptr;
    } lastHeard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSWaveformControl)
};
