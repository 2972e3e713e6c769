#pragma once

#include <controls/control_component.h>
#include <controls/js_knob_model.h>

#include <ui/ui_assets.h>

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The component of a knob or slider: a juce::Slider that draws its model (JSKnobModel) and
    turns the user's drags, wheel turns and clicks into value changes and script events.

    It draws, over the model's background, the first of: the thumb image at the value's place on
    the slider bounds; the image rotated between the two angles; the filmstrip frame of the
    value; the toolkit's own slider (rotary for a knob, linear for a slider, for which the
    component is its own look and feel so that the slider bounds hold). An inverted model runs
    backwards in all of them, dragging included.

    A user's change is written through the model (JSKnobModel::setValue with write-through) once
    per change; a drag of a knob bound to a parameter the host sees is wrapped in the host's
    change gesture. Changes that come from the model (the binding, the script) are shown without
    coming back as user changes.

    The component sizes itself from its filmstrip frame while the model's width or height is 0,
    and loads its pictures again when the display's scale changes. Message thread only.
*/
class JSKnobControl : public ControlPattern::ControlComponent<JSKnobModel, juce::Slider>,
                      public juce::LookAndFeel_V2,
                      public JSKnobModel::Listener,
                      private juce::Slider::Listener
{
public:
    /** Attaches to the model (bounds, background, clicks, MIDI learn, the knob's notifications)
        and shows it; assets may be null (no pictures then). */
    JSKnobControl (JSKnobModel& modelToShow, UiAssets* assetsToUse);

    /** Clears every link the model holds to the control before anything of it goes. */
    ~JSKnobControl() override;

    //==============================================================================
    void knobValueChanged() override;
    void knobSettingsChanged() override;
    void knobImagesChanged() override;
    void retinaChanged() override;

    /** Applies the model's bounds, then the size of a filmstrip frame where the model's width or
        height is 0. */
    void boundsChanged (int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight) override;
    void applyBounds (juce::Rectangle<int> bounds);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

    //==============================================================================
    /** What the component drew from, for tests: null when it has none of that kind. */
    const EnhancedImage* getFilmstripImage() const noexcept { return filmstripImage; }
    const EnhancedDrawable* getRotatedImage() const noexcept { return rotatedImage; }
    const EnhancedDrawable* getThumbImage() const noexcept { return thumbImage; }

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    void loadFilmstrip();
    void loadThumb();

    /** The parameter id the value is bound to, or -1. */
    int32_t boundParameterId() const;

    JSKnobModel& knobModel;
    /** Belong to the asset caches. */
    EnhancedImage* filmstripImage = nullptr;
    EnhancedDrawable* rotatedImage = nullptr;
    EnhancedDrawable* thumbImage = nullptr;
    /** The id whose gesture a drag began, so that the same one ends it. */
    int32_t gestureParameterId = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSKnobControl)
};
