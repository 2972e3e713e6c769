/*
 * Draws a large rotary knob on a skinned panel and ties it to the effect's pan value. The inner
 * slider shares the value's underlying source, so a drag writes straight to the effect, while a
 * second juce::Value on that source asks for a repaint when the value changes. Modulation takes a
 * separate path: the panel gets the modulated position from the effect and passes it to the
 * wrapper, which stores it in the slider for painting and leaves the slider's value alone.
 */
#include "panner_effect_editor.h"

#include <editor/effect_modulation.h>
#include <zel/zel_asset_drawables.h>

namespace
{
const juce::String pannerAssetFolder{"editor_effects/panner"};
constexpr float pannerKnobSize = 156.0f;
} // namespace

//==============================================================================
PannerSlider::StartSlider::StartSlider (EffectValue& value, juce::Colour colourToUse,
                                        juce::UndoManager* undoManagerToUse)
    : effectValue (value), undoManager (undoManagerToUse), colour (colourToUse)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setRange (0.0, 1.0, 0.0);
    // From here on the slider and the effect value are one and the same source, so neither has to
    // be copied to the other.
    getValueObject().referTo (effectValue.getValueObject());
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    pointerImage = zel::loadAssetDrawable (pannerAssetFolder, "pointer2x.png");
    knobImage = zel::loadAssetDrawable (pannerAssetFolder, "knob2x.png");
    watchedValue.referTo (effectValue.getValueObject());
    watchedValue.addListener (this);
}

PannerSlider::StartSlider::~StartSlider()
{
    watchedValue.removeListener (this);
}

float PannerSlider::StartSlider::getAngleFor (double position)
{
    // The sweep is 270 degrees with its gap at the bottom. Position 0.5 gives 1.25 pi + 0.75 pi =
    // 2 pi, which points straight up; 0 gives 225 degrees and 1 gives 495, the same direction as
    // 135.
    return (float)(1.25 * juce::MathConstants<double>::pi + 1.5 * juce::MathConstants<double>::pi * position);
}

void PannerSlider::StartSlider::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto angle = getAngleFor (getValue());
    const juce::Rectangle<float> square ((w - pannerKnobSize) / 2.0f, (h - pannerKnobSize) / 2.0f,
                                         pannerKnobSize, pannerKnobSize);

    if (showModulation)
    {
        juce::Path arc;
        // The centre works out to w / 2, h / 2. A radius of 50.5 with a stroke 12 wide covers 44.5
        // to 56.5, which is where the 113 comes from. The arc may run either way, depending on
        // which side of the value the modulated position lies.
        arc.addCentredArc ((w - 113.0f) / 2.0f + 56.5f, (h - 113.0f) / 2.0f + 56.5f, 50.5f, 50.5f, 0.0f,
                           getAngleFor (modulatedPosition), angle, true);
        g.setColour (juce::Colour (0xff6aa0b9).withAlpha ((juce::uint8)178));
        g.strokePath (arc, juce::PathStrokeType (12.0f));
    }

    // Painted after the arc and before the pointer, so the face covers the arc wherever its
    // picture is opaque.
    if (knobImage != nullptr)
        knobImage->drawWithin (g, square, juce::RectanglePlacement::centred, 1.0f);

    if (pointerImage != nullptr)
    {
        // 33 + 90 / 2 = 78, half of the 156 square, so the pointer's area shares its centre with
        // the face and turns in place.
        const juce::Rectangle<float> pointerArea (square.getX() + 33.0f, square.getY() + 33.0f, 90.0f, 90.0f);
        const auto bounds = pointerImage->getDrawableBounds();
        // An empty drawable has no size to scale from, so it gets the identity instead of a fit.
        auto transform = bounds.isEmpty() ? juce::AffineTransform()
                                          : juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                                .getTransformToFit (bounds, pointerArea);
        // The rotation comes after the fit because its pivot is given in the component's
        // coordinates, not in the picture's.
        transform = transform.rotated (angle, square.getCentreX(), square.getCentreY());
        pointerImage->draw (g, 1.0f, transform);
    }
}

void PannerSlider::StartSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (!isEnabled() || !effectValue.hasDefaultValue())
        return;

    // The scoped notification calls startedDragging(), which opens a new undo transaction before
    // setValue() runs. The reset is therefore undone as a step of its own.
    const ScopedDragNotification gesture (*this);
    setValue (effectValue.getDefaultValue(), juce::sendNotificationSync);
}

void PannerSlider::StartSlider::startedDragging()
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("turn knob");
}

void PannerSlider::StartSlider::valueChanged (juce::Value&)
{
    repaint();
}

//==============================================================================
PannerSlider::PannerSlider (EffectValue& value, juce::Colour colour, juce::UndoManager* undoManager)
    : slider (value, colour, undoManager)
{
    addAndMakeVisible (slider);
}

PannerSlider::~PannerSlider() = default;

bool PannerSlider::setModulatedValue (float normalisedPosition)
{
    // The flag is tested as well as the position: after the arc was hidden, the same position must
    // still bring it back.
    if (slider.showModulation && slider.modulatedPosition == normalisedPosition)
        return false;

    slider.modulatedPosition = normalisedPosition;
    slider.showModulation = true;
    slider.repaint();
    return true;
}

void PannerSlider::clearModulatedValue()
{
    if (!slider.showModulation)
        return;

    slider.showModulation = false;
    slider.repaint();
}

void PannerSlider::resized()
{
    // In the panel this component is 156 by 173, so the slider becomes 156 by 156 and the lowest
    // 17 pixels stay free.
    slider.setBounds (0, 0, getWidth(), juce::jmin (getHeight(), (int)pannerKnobSize));
}

//==============================================================================
PannerEffect::Editor::Editor (PannerEffect& effectToEdit)
    : effect (&effectToEdit),
      panKnob (effectToEdit.pan, juce::Colour (0xff5ae7df), effectToEdit.getUndoManager())
{
    JUCE_ASSERT_MESSAGE_THREAD
    setSize (288, 215);
    addAndMakeVisible (panKnob);
    // Replaces the continuous range set by the slider's own constructor with steps of 0.01, so a
    // drag to 0.377 lands on 0.38.
    panKnob.getSlider().setRange (0.0, 1.0, 0.01);
    panKnob.getSlider().setSkewFactor (1.0);
    background = zel::loadAssetDrawable (pannerAssetFolder, "background2x.png");
}

PannerEffect::Editor::~Editor() = default;

int PannerEffect::Editor::getPreferredWidth() const
{
    return 288;
}

void PannerEffect::Editor::showModulatedValue (double regionLength, double position,
                                               const EffectModulationList& modulations)
{
    // Entry 0 alone drives the knob. When there is none, the arc from an earlier call must be
    // removed, or it would stay at its last position.
    if (const auto* point = modulations.getEntry (0))
        panKnob.setModulatedValue (effect->pan.getModulatedValue (regionLength, position, *point));
    else
        panKnob.clearModulatedValue();
}

void PannerEffect::Editor::clearModulatedValue()
{
    panKnob.clearModulatedValue();
}

void PannerEffect::Editor::paint (juce::Graphics& g)
{
    if (background != nullptr)
        background->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void PannerEffect::Editor::resized()
{
    panKnob.setBounds (65, 31, 156, 173);
}
