/*
 * Keeps a gain slider whose bar doubles as a level meter. Levels come in through raisePeak(),
 * which holds only the largest; each timer tick either takes that peak or lets the shown level
 * fall, then stores the level together with its place on the bar. The nested look-and-feel paints
 * from that stored place and from the slider's own value, so meter and thumb move independently
 * over one skewed scale.
 */
#include "sv_volume_knob.h"

#include <ui/sv_colour_scheme.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr float volumeKnobDecayPerTick = 0.04f;
constexpr float volumeKnobHighestLevel = 10.0f;
// Equals the upper end of the slider's range, so a NaN peak fills the whole bar and then decays
// like an ordinary level.
constexpr float volumeKnobLevelForNaN = 2.0f;
constexpr double volumeKnobQuietestDecibels = -96.0;
constexpr float volumeKnobCorner = 3.0f;
} // namespace

//==============================================================================
VolumeKnob::VolumeKnob (const juce::String& name) : juce::Slider (name)
{
    setLookAndFeel (&lookAndFeel);
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The interval of 0 makes the gain continuous, without steps.
    setRange (0.0, 2.0, 0.0);
    setSkewFactor (0.5);
    setValue (1.0, juce::dontSendNotification);

    // Alt is the single-click modifier that also returns to unity.
    setDoubleClickReturnValue (true, 1.0, juce::ModifierKeys::altModifier);
    startTimer (50);
}

VolumeKnob::~VolumeKnob()
{
    stopTimer();
    // The look-and-feel is a member and is destroyed before the Slider base, so the slider has to
    // let go of it here.
    setLookAndFeel (nullptr);
}

//==============================================================================
void VolumeKnob::raisePeak (float level)
{
    // Once the peak is NaN, comparing a number with it is false, so later levels cannot replace it
    // before a tick takes it.
    if (std::isnan (level) || level > peak)
        peak = level;
}

void VolumeKnob::timerCallback()
{
    // With 0.50 shown and a peak of 0.45 pending, this tick shows 0.46 and keeps the peak; the
    // next would fall to 0.42, so it takes 0.45 instead.
    const auto decayed = displayedLevel - volumeKnobDecayPerTick;
    auto next = decayed;

    // A comparison with NaN is false, so it is asked for explicitly: a NaN peak must reach the
    // meter rather than be decayed over.
    if (std::isnan (peak) || peak > decayed)
    {
        next = peak;
        peak = 0.0f;
    }

    // The lower limit ends the decay at silence. The upper one bounds how long a huge peak
    // lingers: from 10, a fall of 0.04 per tick lasts about 250 ticks, or 12.5 seconds.
    next = std::isnan (next) ? volumeKnobLevelForNaN : juce::jlimit (0.0f, volumeKnobHighestLevel, next);

    // In silence the level decays to -0.04, is limited back to 0 and compares equal, so an idle
    // meter causes no repaints.
    if (next != displayedLevel)
    {
        displayedLevel = next;
        levelProportion = (float)valueToProportionOfLength (next);
        repaint();
    }
}

//==============================================================================
juce::String VolumeKnob::gainToDecibelText (double gain)
{
    auto decibels = gain > 0.0 ? 20.0 * std::log10 (gain) : volumeKnobQuietestDecibels;

    // Gains below about 0.000016 fall under the floor of -96 and are raised to it.
    if (!(decibels >= volumeKnobQuietestDecibels))
        decibels = volumeKnobQuietestDecibels;

    // Unity has to leave here: the logarithm of 0 dB below would be minus infinity.
    if (decibels == 0.0)
        return "0.0 dB";

    if (!std::isfinite (decibels))
        return "inf dB";

    // Gain 0.5 is -6.0206 dB: magnitude 1, scale 10, rounded -6.0, one decimal, "-6.0 dB". Gain
    // 0.1 is -20 dB: magnitude 2, scale 1, no decimals, "-20 dB".
    const auto magnitude = std::ceil (std::log10 (std::abs (decibels)));
    const auto scale = std::pow (10.0, 2.0 - magnitude);
    const auto rounded = std::round (decibels * scale) / scale;
    const auto decimals = juce::jmax (0, 2 - (int)std::ceil (std::log10 (std::abs (rounded))));

    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, rounded);
    return juce::String (text) + " dB";
}

//==============================================================================
void VolumeKnob::mouseEnter (const juce::MouseEvent& e)
{
    hover = true;
    juce::Slider::mouseEnter (e);
}

void VolumeKnob::mouseExit (const juce::MouseEvent& e)
{
    hover = false;
    juce::Slider::mouseExit (e);
}

//==============================================================================
void VolumeKnob::VolumeKnobLAF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                  float sliderPos, float minSliderPos, float maxSliderPos,
                                                  juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only a VolumeKnob has the meter level and hover flag used below, so another slider gets the
    // stock drawing.
    auto* knob = dynamic_cast<VolumeKnob*> (&slider);

    if (knob == nullptr)
    {
        juce::LookAndFeel_V3::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                style, slider);
        return;
    }

    const auto fx = (float)x, fy = (float)y, fw = (float)width, fh = (float)height;

    g.setColour (SvColours::editorTrackControlVolumeBg);
    g.fillRoundedRectangle (fx + 1.0f, fy + 1.0f, fw - 2.0f, fh - 2.0f, volumeKnobCorner);

    // The shown level can reach 10 while the range ends at 2; the limit keeps the bar inside the
    // control.
    const auto level = juce::jlimit (0.0f, 1.0f, knob->getLevelProportion());

    if (level > 0.0f)
    {
        const juce::Rectangle<float> bar (fx, fy, fw * level, fh);
        g.setColour (SvColours::editorTrackControlMeterNormal);
        g.fillRoundedRectangle (bar, volumeKnobCorner);

        const auto unity = fx + fw * (float)knob->valueToProportionOfLength (1.0);

        if (bar.getRight() > unity)
        {
            // The whole bar is drawn again under a clip that starts at unity, so its rounded right
            // end keeps its shape. In a bar 200 wide the clip starts near x = 141. The saved state
            // ends with this block, leaving the thumb and text unclipped.
            const juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (
                juce::Rectangle<float> (unity, fy, bar.getRight() - unity, fh).toNearestInt());
            g.setColour (SvColours::editorTrackControlMeterClipping);
            g.fillRoundedRectangle (bar, volumeKnobCorner);
        }
    }

    const auto diameter = juce::jmax (fh - 2.0f, 0.0f);
    // The thumb travels the width less its own diameter, so it stays inside at both ends of the
    // range.
    const auto valueProportion = (float)knob->valueToProportionOfLength (knob->getValue());
    g.setColour (SvColours::editorTrackControlVolumeFg.withAlpha ((juce::uint8)204));
    g.fillEllipse (fx + (fw - diameter) * valueProportion, 0.0f, diameter, diameter);

    if (knob->isHovering())
    {
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (12.0f));
        g.drawText (gainToDecibelText (knob->getValue()), x + 3, y, width, height,
                    juce::Justification::centredLeft, true);
    }
}

juce::Slider::SliderLayout VolumeKnob::VolumeKnobLAF::getSliderLayout (juce::Slider& slider)
{
    // The bar and the thumb's travel use the whole control: no text box, no thumb indent.
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = slider.getLocalBounds();
    return layout;
}
