#pragma once

#include <controls/control_component.h>
#include <controls/js_levelmeter_ballistics.h>
#include <controls/js_levelmeter_model.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The level meter's component: polls the model's bound levels every 20 ms while the model is
    visible and enabled and repaints when one changed or a peak marker is falling; paints the
    background, then either one frame of the filmstrip (a picture loaded and frames to cut) or
    the bars of one or two channels. It takes no mouse input itself.

    Message thread only; the poll (tick) is what the timer runs, so a test can drive it.
*/
class JSLevelmeterControl : public ControlPattern::ControlComponent<JSLevelmeterModel, juce::ImageComponent>,
                            public JSLevelmeterModel::Listener,
                            private juce::Timer
{
public:
    JSLevelmeterControl (JSLevelmeterModel& modelToShow, UiAssets* assetsToUse);
    ~JSLevelmeterControl() override;

    /** One poll of the levels. */
    void tick();

    void appearanceChanged() override;
    void retinaChanged() override;
    void paint (juce::Graphics& g) override;

    const LevelmeterBallistics& getBallistics() const noexcept { return ballistics; }
    const LevelmeterFilmstripLayout& getFilmstripLayout() const noexcept { return layout; }
    /** The frame the last paint drew, or -1. */
    int getLastFrame() const noexcept { return lastFrame; }
    juce::Colour getLevelColour() const noexcept { return levelColour; }
    juce::Colour getPeakColour() const noexcept { return peakColour; }

private:
    void timerCallback() override { tick(); }
    void loadFilmstrip();
    void updateColours();
    void resizeToFrame (const JSLevelmeterModel::Values& v);

    JSLevelmeterModel& model;
    LevelmeterBallistics ballistics;
    EnhancedImage* filmstrip = nullptr;
    LevelmeterFilmstripLayout layout;
    int lastFrame = -1;
    juce::Colour peakColour{0xffff0000};
    juce::Colour levelColour{0xff008000};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSLevelmeterControl)
};
