/*
 * Lays out three image knobs on a skinned panel, each sharing its source with one value of the
 * reverb, so turning a knob edits the effect directly. Each slider owns its look, and the look
 * also holds the modulated position: the slider stores it there and repaints, and the drawing code
 * reads it back to decide where the arc ends. The pointer keeps showing the set value meanwhile.
 * Modulation reaches the size and mix knobs; the tone knob takes no part in it.
 */
#include "reverb_effect_editor.h"

#include <editor/effect_modulation.h>
#include <zel/zel_asset_drawables.h>

namespace
{
const juce::String reverbAssetFolder{"editor_effects/reverb"};

// Width and height stop at 0 for a rectangle smaller than twice the inset, while the corner still
// moves: 30 wide with an inset of 19 gives width 0, not -8.
juce::Rectangle<int> reverbInsetClipped (juce::Rectangle<int> r, int inset)
{
    return {r.getX() + inset, r.getY() + inset, juce::jmax (0, r.getWidth() - 2 * inset),
            juce::jmax (0, r.getHeight() - 2 * inset)};
}
} // namespace

//==============================================================================
ReverbEditor::ReverbSlider::RotatedDrawableLaf::RotatedDrawableLaf (bool big)
    : ImageKnob::RotatedDrawableLaf (big, juce::Colour (0xffffc53a), reverbAssetFolder)
{
}

juce::Rectangle<int> ReverbEditor::ReverbSlider::RotatedDrawableLaf::getArcArea (juce::Rectangle<int> knob,
                                                                                 bool big)
{
    // With the sizes set in resized(), the big knob's 153 leaves an arc area of 115 and a small
    // knob's 82 leaves 62.
    return reverbInsetClipped (knob, big ? 19 : 10);
}

juce::Rectangle<int>
ReverbEditor::ReverbSlider::RotatedDrawableLaf::getIndicatorArea (juce::Rectangle<int> knob, bool big)
{
    return reverbInsetClipped (knob, big ? 30 : 15);
}

void ReverbEditor::ReverbSlider::RotatedDrawableLaf::drawRotarySlider (juce::Graphics& g, int x, int y,
                                                                       int width, int height, float position,
                                                                       float startAngle, float endAngle,
                                                                       juce::Slider&)
{
    const juce::Rectangle<int> knob (x, y, width, height);
    // Position runs from 0 to 1 over the sweep, so 0.25 lies a quarter of the way from the start
    // angle to the end angle.
    const auto angle = startAngle + position * (endAngle - startAngle);
    // Only the arc follows the modulation. With a value of 0.5 and a second position of 0.8, the
    // arc fills 80 percent of the sweep while the pointer stays in the middle.
    const auto arcEnd = hasSecondPosition ? startAngle + secondPosition * (endAngle - startAngle) : angle;
    drawArcFaceAndPointer (g, knob, getArcArea (knob, isBig), getIndicatorArea (knob, isBig), startAngle, arcEnd,
                           angle);
}

//==============================================================================
ReverbEditor::ReverbSlider::ReverbSlider (EffectValue& value, bool big, juce::UndoManager* undoManagerToUse)
    : look (big), undoManager (undoManagerToUse)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setLookAndFeel (&look);
    setRange (0.0, 1.0, 0.0);
    // Joins the slider to the effect's own source, so a change made on either side, such as an
    // undo, is seen by the other.
    getValueObject().referTo (value.getValueObject());
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
}

ReverbEditor::ReverbSlider::~ReverbSlider()
{
    // The slider must let go of its look before the look goes.
    setLookAndFeel (nullptr);
}

void ReverbEditor::ReverbSlider::setModulatedValue (float normalisedPosition)
{
    // An unchanged position costs no repaint during playback. The flag is part of the test because
    // clearModulatedValue() leaves the old position in place, and that position must be shown
    // again if it comes back.
    if (look.hasSecondPosition && look.secondPosition == normalisedPosition)
        return;

    look.secondPosition = normalisedPosition;
    look.hasSecondPosition = true;
    repaint();
}

void ReverbEditor::ReverbSlider::startedDragging()
{
    // Called once as a gesture begins, so all the changes of one drag fall into a single undo
    // step. Without an undo manager the knob still works.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("turn knob");
}

//==============================================================================
ReverbEditor::ReverbEditor (ReverbEffect& effectToEdit)
    : effect (&effectToEdit), toneKnob (effectToEdit.tone, false, effectToEdit.getUndoManager()),
      sizeKnob (effectToEdit.size, true, effectToEdit.getUndoManager()),
      mixKnob (effectToEdit.mix, false, effectToEdit.getUndoManager())
{
    JUCE_ASSERT_MESSAGE_THREAD
    setSize (338, 215);

    // The order decides which knob lies on top where their bounds overlap: size above tone, and
    // mix above size.
    for (auto* knob : {&toneKnob, &sizeKnob, &mixKnob})
        addAndMakeVisible (knob);

    background = zel::loadAssetDrawable (reverbAssetFolder, "background2x.png");
}

ReverbEditor::~ReverbEditor() = default;

int ReverbEditor::getPreferredWidth() const
{
    return 338;
}

void ReverbEditor::showModulatedValue (double regionLength, double position,
                                       const EffectModulationList& modulations)
{
    // The order matters, as the pairs are matched with the modulation entries by position: size
    // with the first, mix with the second.
    const std::pair<EffectValue*, ReverbSlider*> shown[] = {{&effect->size, &sizeKnob},
                                                            {&effect->mix, &mixKnob}};

    showModulatedKnobValues (shown, regionLength, position, modulations);
}

void ReverbEditor::clearModulatedValue()
{
    // The flags are reset directly in the looks, and nothing here asks for a repaint, so the last
    // arc can stay on screen until the knobs are next drawn.
    sizeKnob.getKnobLook().hasSecondPosition = false;
    mixKnob.getKnobLook().hasSecondPosition = false;
}

void ReverbEditor::paint (juce::Graphics& g)
{
    if (background != nullptr)
        background->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void ReverbEditor::resized()
{
    // The size knob spans x 92 to 245, so it overlaps the tone knob, which ends at 97, by 5 pixels
    // and the mix knob, which starts at 241, by 4. The outer knobs each keep 15 pixels to the
    // panel's edge, which depends on the width of 338.
    sizeKnob.setBounds (92, 34, 153, 153);
    toneKnob.setBounds (15, 90, 82, 82);
    mixKnob.setBounds (241, 90, 82, 82);
}
