/*
 * Paints the tape stop's panel from two pictures, one still and one turned with the brake time.
 * The editor hands the indicator to its knob, the knob hands it to its own look, and JUCE calls
 * that look's drawRotarySlider() when the knob is painted. A picture that is null leaves only its
 * own part undrawn.
 */
#include "vinyl_stop_editor.h"

#include <zel/zel_asset_drawables.h>

namespace
{
const juce::String vinylStopAssetFolder{"editor_effects/vinyl_stop"};
}

//==============================================================================
SkinnedSimpleSlider::RotatedDrawableLaf::RotatedDrawableLaf (std::unique_ptr<juce::Drawable> indicatorToUse)
    : indicator (std::move (indicatorToUse))
{
}

SkinnedSimpleSlider::RotatedDrawableLaf::~RotatedDrawableLaf() = default;

void SkinnedSimpleSlider::RotatedDrawableLaf::drawRotarySlider (juce::Graphics& g, int x, int y, int width,
                                                                int height, float sliderPos, float startAngle,
                                                                float endAngle, juce::Slider&)
{
    if (indicator == nullptr)
        return;

    const juce::Rectangle<float> area ((float)x, (float)y, (float)width, (float)height);
    // In radians, clockwise: a start of 4, an end of 8 and a position of 0.25 give 5.
    const auto angle = startAngle + sliderPos * (endAngle - startAngle);
    const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                         .getTransformToFit (indicator->getDrawableBounds(), area);
    // The fit comes first because it brings the picture into the knob's coordinates, in which the
    // centre of the turn is given.
    indicator->draw (g, 1.0f, fit.rotated (angle, area.getCentreX(), area.getCentreY()));
}

//==============================================================================
SkinnedSimpleSlider::SkinnedSimpleSlider (EffectValue& value, std::unique_ptr<juce::Drawable> indicator,
                                          juce::UndoManager* undoManagerToUse)
    : EffectValueKnob (value, undoManagerToUse), knobLook (std::move (indicator))
{
    setLookAndFeel (&knobLook);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    if (value.hasDefaultValue())
        setDoubleClickReturnValue (true, value.getDefaultValue());
}

SkinnedSimpleSlider::~SkinnedSimpleSlider()
{
    // knobLook is a member and is destroyed before the base slider, which must not still refer to
    // it then.
    setLookAndFeel (nullptr);
}

//==============================================================================
VinylStopEditor::VinylStopEditor (VinylStopEffect& effectToEdit)
    : brakeTimeKnob (effectToEdit.brakeTime, zel::loadAssetDrawable (vinylStopAssetFolder, "indicator2x.png"),
                     effectToEdit.getUndoManager())
{
    addAndMakeVisible (brakeTimeKnob);
    background = zel::loadAssetDrawable (vinylStopAssetFolder, "background2x.png");
}

VinylStopEditor::~VinylStopEditor() = default;

void VinylStopEditor::paint (juce::Graphics& g)
{
    if (background != nullptr)
        background->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void VinylStopEditor::resized()
{
    // Fixed pixels, not scaled with the panel: at the preferred width of 288 the knob's centre,
    // 100 + 44 = 144, is the middle.
    brakeTimeKnob.setBounds (100, 65, 88, 88);
}
