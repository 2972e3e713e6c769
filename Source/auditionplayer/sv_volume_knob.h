#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The audition volume: a horizontal bar whose value is the linear playback gain, from 0 to 2,
    which also shows the level of what is playing as a meter behind its thumb.

    The gain is skewed by 0.5, so the middle of the bar is gain 0.5 and unity gain sits at
    0.7071 of the length; a double-click, or a click with Alt held, returns it to 1.0. Listeners
    hear value changes as ordinary juce::Slider notifications.

    The meter holds a peak handed in by raisePeak() and, every 50 ms, shows it when it is above
    the shown level less 0.04, else lets the shown level fall by 0.04. While the mouse is over
    the control the gain is printed in decibels.

    Colours are read from the colour table each time the control paints. Message thread only.
*/
class VolumeKnob : public juce::Slider, public juce::Timer
{
public:
    /** Makes the control with its range, skew and start value of 1.0 (set without notifying
        anyone: there are no listeners yet), and starts the 50 ms meter timer.
    */
    explicit VolumeKnob (const juce::String& name);

    ~VolumeKnob() override;

    //==============================================================================
    /**
        Raises the pending peak to the level when the level is larger. The next meter tick takes
        the pending peak (and clears it) when it is above the decayed level.

        A level that is not a number is kept too and shows the meter at the end of the range, so
        a broken signal is seen rather than hidden.
    */
    void raisePeak (float level);

    /** The peak waiting for the next meter tick; 0 once a tick has taken it. */
    float getPendingPeak() const noexcept { return peak; }

    /** The linear gain the meter shows, 0 to 10. */
    float getDisplayedLevel() const noexcept { return displayedLevel; }

    /** The shown level as a proportion of the bar's length, with the bar's skew (0 to 1). */
    float getLevelProportion() const noexcept { return levelProportion; }

    /** True while the mouse is over the control: only then is the decibel text drawn. */
    bool isHovering() const noexcept { return hover; }

    //==============================================================================
    /**
        The gain as the control prints it: 20 log10 (gain) rounded to two significant digits,
        never below -96 (a gain of 0 or less, or not a number, gives -96), with
        max (0, 2 - ceil (log10 |dB|)) decimals and " dB" after it; unity gives "0.0 dB".
    */
    static juce::String gainToDecibelText (double gain);

    //==============================================================================
    /** One meter step (the timer calls it every 50 ms). */
    void timerCallback() override;

    /** @internal */
    void mouseEnter (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent& e) override;

    //==============================================================================
    /** Draws the control: background, meter bar (red beyond unity), thumb and, while hovering,
        the decibel text. The slider area is the whole component.
    */
    class VolumeKnobLAF : public juce::LookAndFeel_V3
    {
    public:
        VolumeKnobLAF() = default;

        void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                               juce::Slider& slider) override;

        juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeKnobLAF)
    };

private:
    //==============================================================================
    VolumeKnobLAF lookAndFeel;
    float levelProportion = 0.0f;
    bool hover = false;
    float displayedLevel = 0.0f;
    float peak = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeKnob)
};
