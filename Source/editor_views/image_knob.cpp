/*
 * Draws a rotary slider from two pictures and binds its value to an effect value's juce::Value.
 * The slider calls its look's drawRotarySlider() when it paints. Modulation travels beside the
 * value: setModulatedValue() and clearModulatedValue() write fields of the look that the next
 * drawing reads, so the stored value stays untouched. Gestures pass through startedDragging(),
 * which opens an undo transaction before the value changes.
 */
#include "image_knob.h"

#include <zel/zel_asset_drawables.h>

namespace
{
/** Centred and scaled to fit, keeping the proportions. */
const juce::RectanglePlacement fitCentred (juce::RectanglePlacement::centred);

// The origin moves by the full inset while the size stops at 0: a width of 40 with inset 30 gives
// max (0, 40 - 60) = 0, not a negative width.
juce::Rectangle<int> insetClipped (juce::Rectangle<int> r, int inset)
{
    return { r.getX() + inset, r.getY() + inset, juce::jmax (0, r.getWidth() - 2 * inset),
             juce::jmax (0, r.getHeight() - 2 * inset) };
}
} // namespace

//==============================================================================
ImageKnob::RotatedDrawableLaf::RotatedDrawableLaf (bool big, juce::Colour colour, const juce::String& assetFolder)
    : isBig (big), arcColour (colour)
{
    indicatorImage = zel::loadAssetDrawable (assetFolder, big ? "big_indicator2x.png" : "small_indicator2x.png");
    knobImage = zel::loadAssetDrawable (assetFolder, big ? "big_knob2x.png" : "small_knob2x.png");
}

ImageKnob::RotatedDrawableLaf::~RotatedDrawableLaf() = default;

juce::Rectangle<int> ImageKnob::RotatedDrawableLaf::getArcArea (juce::Rectangle<int> knob, bool big)
{
    return insetClipped (knob, big ? 19 : 5);
}

juce::Rectangle<int> ImageKnob::RotatedDrawableLaf::getIndicatorArea (juce::Rectangle<int> knob, bool big)
{
    return insetClipped (knob, big ? 30 : 12);
}

void ImageKnob::RotatedDrawableLaf::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                      float position, float startAngle, float endAngle,
                                                      juce::Slider&)
{
    const juce::Rectangle<int> knob (x, y, width, height);
    // With a sweep from 1 to 5 radians, position 0.25 gives angle 2 and a secondPosition of 0.75
    // ends the arc at 4. A secondPosition below the knob's position makes the arc run backwards.
    const auto angle = startAngle + position * (endAngle - startAngle);
    const auto arcEnd = hasSecondPosition ? startAngle + secondPosition * (endAngle - startAngle) : angle;

    // Without modulation the arc has no length and shows nothing.
    drawArcFaceAndPointer (g, knob, getArcArea (knob, isBig), getIndicatorArea (knob, isBig), angle, arcEnd, angle);
}

void ImageKnob::RotatedDrawableLaf::drawArcFaceAndPointer (juce::Graphics& g, juce::Rectangle<int> knob,
                                                           juce::Rectangle<int> arcAreaToUse,
                                                           juce::Rectangle<int> indicatorArea, float arcStart,
                                                           float arcEnd, float angle) const
{
    const auto arcArea = arcAreaToUse.toFloat();
    juce::Path arc;
    // Stroked before the face is drawn, so the face covers whatever part of the arc lies beneath
    // it.
    arc.addCentredArc (arcArea.getCentreX(), arcArea.getCentreY(), arcArea.getWidth() / 2.0f,
                       arcArea.getHeight() / 2.0f, 0.0f, arcStart, arcEnd, true);
    g.setColour (arcColour);
    g.strokePath (arc, juce::PathStrokeType (isBig ? 3.0f : 2.5f, juce::PathStrokeType::mitered,
                                             juce::PathStrokeType::butt));

    if (knobImage != nullptr)
        knobImage->drawWithin (g, knob.toFloat(), fitCentred, 1.0f);

    if (indicatorImage != nullptr)
    {
        const auto area = indicatorArea.toFloat();
        // Fit first, then turn: the pivot is the area's centre, which is in the coordinates of the
        // fitted picture, not of the unscaled one.
        const auto transform = fitCentred.getTransformToFit (indicatorImage->getDrawableBounds(), area)
                                   .rotated (angle, area.getCentreX(), area.getCentreY());
        indicatorImage->draw (g, 1.0f, transform);
    }
}

//==============================================================================
ImageKnob::ImageKnob (EffectValue* value, bool big, juce::Colour arcColour, const juce::String& assetFolder,
                      juce::UndoManager* undoManagerToUse)
    : look (std::make_unique<RotatedDrawableLaf> (big, arcColour, assetFolder)), effectValue (value),
      undoManager (undoManagerToUse)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (effectValue != nullptr);

    setLookAndFeel (look.get());
    setRange (0.0, 1.0, 0.0);

    // referTo() makes both objects share one source, so a turn writes the effect value and an
    // outside change moves the knob.
    if (effectValue != nullptr)
        getValueObject().referTo (effectValue->getValueObject());

    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
}

ImageKnob::~ImageKnob()
{
    // The slider must let go of its look before the look goes.
    setLookAndFeel (nullptr);
}

bool ImageKnob::setModulatedValue (float normalisedPosition)
{
    // The flag counts too: after clearModulatedValue() the same position must bring the arc back.
    if (look->hasSecondPosition && look->secondPosition == normalisedPosition)
        return false;

    look->secondPosition = normalisedPosition;
    look->hasSecondPosition = true;
    repaint();
    return true;
}

void ImageKnob::clearModulatedValue()
{
    look->hasSecondPosition = false;
}

void ImageKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled() || effectValue == nullptr || ! effectValue->hasDefaultValue())
        return;

    // The scope calls startedDragging() before setValue() runs, so the reset gets its own undo
    // step.
    const ScopedDragNotification gesture (*this);
    setValue (effectValue->getDefaultValue(), juce::sendNotificationSync);
}

void ImageKnob::startedDragging()
{
    // Called as a gesture starts, ahead of its value changes, so the steps of one drag gather in
    // one transaction.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("turn knob");
}
