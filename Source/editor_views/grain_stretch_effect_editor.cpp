#include "grain_stretch_effect_editor.h"

#include <editor/effect_modulation.h>
#include <zel/zel_asset_drawables.h>

#include <cmath>

namespace
{
const juce::String grainAssetFolder{"editor_effects/grainstretch"};

juce::Rectangle<float> grainInsetClipped (juce::Rectangle<int> r, int inset)
{
    return juce::Rectangle<int> (r.getX() + inset, r.getY() + inset, juce::jmax (0, r.getWidth() - 2 * inset),
                                 juce::jmax (0, r.getHeight() - 2 * inset))
        .toFloat();
}

void grainDrawFitted (juce::Graphics& g, const juce::Drawable* drawable, juce::Rectangle<float> area)
{
    if (drawable != nullptr)
        drawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}
} // namespace

//==============================================================================
GrainStretchSpeedKnob::GrainStretchSpeedKnob (EffectValue& value, juce::UndoManager* undoManagerToUse)
    : effectValue (value), undoManager (undoManagerToUse)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setRange (0.0, 1.0, 0.0);
    getValueObject().referTo (effectValue.getValueObject());
    knobImage = zel::loadAssetDrawable (grainAssetFolder, "knob.png");
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    watchedValue.referTo (effectValue.getValueObject());
    watchedValue.addListener (this);
}

GrainStretchSpeedKnob::~GrainStretchSpeedKnob()
{
    watchedValue.removeListener (this);
}

juce::String GrainStretchSpeedKnob::getSpeedText (double position)
{
    if (position * 100.0 >= 99.9)
        return "freeze";

    return juce::String (std::pow (32.0, position), 1) + "X";
}

float GrainStretchSpeedKnob::getAngleFor (double position)
{
    return (float)(1.25 * juce::MathConstants<double>::pi + 1.5 * juce::MathConstants<double>::pi * position);
}

bool GrainStretchSpeedKnob::setModulatedValue (float normalisedPosition)
{
    if (showModulation && modulatedPosition == normalisedPosition)
        return false;

    modulatedPosition = normalisedPosition;
    showModulation = true;
    repaint();
    return true;
}

void GrainStretchSpeedKnob::clearModulatedValue()
{
    if (!showModulation)
        return;

    showModulation = false;
    repaint();
}

void GrainStretchSpeedKnob::paint (juce::Graphics& g)
{
    const auto v = getValue();
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto angle = getAngleFor (v);

    grainDrawFitted (g, knobImage.get(), getLocalBounds().toFloat());

    if (showModulation)
    {
        juce::Path arc;
        arc.addCentredArc (w / 2.0f, h / 2.0f, juce::jmax (w - 9.8f, 0.0f) / 2.0f,
                           juce::jmax (h - 9.8f, 0.0f) / 2.0f, 0.0f, angle, getAngleFor (modulatedPosition),
                           true);
        g.setColour (arcColour);
        g.strokePath (arc, juce::PathStrokeType (4.0f));
    }

    // The ring: lit segments up to the value, coloured from teal at the start to red at the end.
    constexpr int segments = 61;
    const auto pi = juce::MathConstants<float>::pi;

    for (int k = 0; k < segments; ++k)
    {
        const auto share = ((float)k + 0.5f) / (float)segments;
        juce::Path segment;
        segment.addPieSegment (3.0f, 3.0f, w - 6.0f, h - 6.0f, 1.5f * pi * share + 3.9115403f,
                               1.5f * pi * share + 3.9424412f, 0.92f);
        g.setColour (v < share
                         ? juce::Colour (0xff191c21)
                         : juce::Colour (0xff3dc1d6).interpolatedWith (juce::Colour (0xffef3804), share));
        g.fillPath (segment);
    }

    juce::Path pointer;
    pointer.addTriangle (0.0f, -5.0f, -5.0f, 5.0f, 5.0f, 5.0f);
    g.setColour (juce::Colour (0xffbfd4d4));
    g.fillPath (
        pointer,
        juce::AffineTransform::translation (0.0f, -53.0f).rotated (angle).translated (w / 2.0f, h / 2.0f));

    g.setColour (juce::Colour (0xff808080));
    g.setFont (14.0f);
    g.drawText (getSpeedText (v), getLocalBounds(), juce::Justification::centred, true);
}

void GrainStretchSpeedKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    if (!isEnabled())
        return;

    const ScopedDragNotification gesture (*this);
    setValue (effectValue.hasDefaultValue() ? effectValue.getDefaultValue() : getMinimum(),
              juce::sendNotificationSync);
}

void GrainStretchSpeedKnob::startedDragging()
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("turn knob");
}

void GrainStretchSpeedKnob::valueChanged (juce::Value&)
{
    repaint();
}

//==============================================================================
GrainFreqKnob::RotatedDrawableLaf::RotatedDrawableLaf (juce::Colour colour) : arcColour (colour)
{
    indicatorImage = zel::loadAssetDrawable ("editor_effects/delay", "small_indicator2x.png");
    knobImage = zel::loadAssetDrawable (grainAssetFolder, "small-knob-bg.png");
}

void GrainFreqKnob::RotatedDrawableLaf::drawRotarySlider (juce::Graphics& g, int x, int y, int width,
                                                          int height, float position, float rotaryStart,
                                                          float rotaryEnd, juce::Slider&)
{
    const juce::Rectangle<int> knob (x, y, width, height);
    const auto angle = rotaryStart + position * (rotaryEnd - rotaryStart);
    const auto arcEnd = hasSecondPosition ? rotaryStart + secondPosition * (rotaryEnd - rotaryStart) : angle;

    grainDrawFitted (g, knobImage.get(), knob.toFloat());

    const auto arcArea = grainInsetClipped (knob, 5);
    juce::Path arc;
    arc.addCentredArc (arcArea.getCentreX(), arcArea.getCentreY(), arcArea.getWidth() / 2.0f,
                       arcArea.getHeight() / 2.0f, 0.0f, angle, arcEnd, true);
    g.setColour (arcColour);
    g.strokePath (arc,
                  juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (indicatorImage != nullptr)
    {
        const auto area = grainInsetClipped (knob, 10);
        const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                   .getTransformToFit (indicatorImage->getDrawableBounds(), area)
                                   .rotated (angle, area.getCentreX(), area.getCentreY());
        indicatorImage->draw (g, 1.0f, transform);
    }
}

GrainFreqKnob::GrainFreqKnob (EffectValue& value, juce::Colour arcColour, juce::UndoManager* undoManagerToUse)
    : look (arcColour), undoManager (undoManagerToUse)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setLookAndFeel (&look);
    setRotaryParameters (startAngle, endAngle, true);
    setRange (0.0, 1.0, 0.0);
    getValueObject().referTo (value.getValueObject());
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
}

GrainFreqKnob::~GrainFreqKnob()
{
    setLookAndFeel (nullptr);
}

void GrainFreqKnob::startedDragging()
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("turn knob");
}

//==============================================================================
SmoothButton::SmoothButton (EffectToggleValue& value, juce::UndoManager* undoManagerToUse)
    : juce::Button ("Smooth"), undoManager (undoManagerToUse)
{
    JUCE_ASSERT_MESSAGE_THREAD
    boundValue.referTo (value.getValueObject());
    boundValue.addListener (this);
    setToggleState ((bool)boundValue.getValue(), juce::dontSendNotification);
    hardImage = zel::loadAssetDrawable (grainAssetFolder, "switch-hard.png");
    softImage = zel::loadAssetDrawable (grainAssetFolder, "switch-soft.png");
}

SmoothButton::~SmoothButton()
{
    boundValue.removeListener (this);
}

void SmoothButton::paintButton (juce::Graphics& g, bool, bool)
{
    grainDrawFitted (g, getImage (getToggleState()), getLocalBounds().toFloat());
}

void SmoothButton::clicked()
{
    // The stored value decides, so that switch and value agree even when they had drifted apart.
    const auto shouldBeOn = !(bool)boundValue.getValue();

    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("switch button");

    boundValue.setValue (shouldBeOn);
    setToggleState (shouldBeOn, juce::dontSendNotification);
}

void SmoothButton::valueChanged (juce::Value&)
{
    setToggleState ((bool)boundValue.getValue(), juce::dontSendNotification);
}

//==============================================================================
GrainStretchEffect::Editor::Editor (GrainStretchEffect& effectToEdit)
    : effect (&effectToEdit), speedKnob (effectToEdit.stretch, effectToEdit.getUndoManager()),
      frequencyKnob (effectToEdit.grainFreq, juce::Colour (0xffff0000), effectToEdit.getUndoManager()),
      hardButton (effectToEdit.grainHard, effectToEdit.getUndoManager())
{
    JUCE_ASSERT_MESSAGE_THREAD
    setSize (364, 215);
    background = zel::loadAssetDrawable (grainAssetFolder, "background.png");

    addAndMakeVisible (speedKnob);
    addAndMakeVisible (frequencyKnob);
    addAndMakeVisible (hardButton);
}

GrainStretchEffect::Editor::~Editor() = default;

int GrainStretchEffect::Editor::getPreferredWidth() const
{
    return 364;
}

void GrainStretchEffect::Editor::showModulatedValue (double regionLength, double position,
                                                     const EffectModulationList& modulations)
{
    if (const auto* point = modulations.getEntry (0))
        speedKnob.setModulatedValue (effect->stretch.getModulatedValue (regionLength, position, *point));
    else
        speedKnob.clearModulatedValue();

    auto& look = frequencyKnob.getKnobLook();

    if (const auto* point = modulations.getEntry (1))
    {
        const auto p = effect->grainFreq.getModulatedValue (regionLength, position, *point);

        if (!look.hasSecondPosition || look.secondPosition != p)
        {
            look.secondPosition = p;
            look.hasSecondPosition = true;
            frequencyKnob.repaint();
        }
    }
    else if (look.hasSecondPosition)
    {
        look.hasSecondPosition = false;
        frequencyKnob.repaint();
    }
}

void GrainStretchEffect::Editor::clearModulatedValue()
{
    speedKnob.clearModulatedValue();
    frequencyKnob.getKnobLook().hasSecondPosition = false;
}

void GrainStretchEffect::Editor::paint (juce::Graphics& g)
{
    grainDrawFitted (g, background.get(), getLocalBounds().toFloat());
}

void GrainStretchEffect::Editor::resized()
{
    speedKnob.setBounds (107, 38, 152, 152);
    frequencyKnob.setBounds (285, 83, 54, 54);
    hardButton.setBounds (10, 99, 88, 23);
}
