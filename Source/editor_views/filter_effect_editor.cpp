/*
 * Builds the filter effect's editor: a cutoff knob, a mode selector and two smaller knobs laid out
 * over a background picture. The knobs work directly on the effect's values through juce::Value
 * and begin an undo transaction when a gesture starts. Modulation is display only:
 * showModulatedValue() hands a computed position to the cutoff knob, which keeps it beside the
 * real value and draws an arc between the two until clearModulatedValue() hides it.
 */
#include "filter_effect_editor.h"

#include <editor/effect_modulation.h>
#include <zel/zel_asset_drawables.h>
#include <zel/zel_data_folders.h>

namespace
{
const juce::String filterAssetFolder{"editor_effects/filter"};

juce::String getFilmStripPath()
{
    return zel::getAssetFile (filterAssetFolder, "Knob_Analog_2x.png").getFullPathName();
}

/** The strip's frames are as tall as it is wide, at twice the size they show. */
int getFilmStripFrameSize()
{
    // A strip 96 pixels wide gives 48 points, which FilmStripSlider doubles back to a 96-pixel
    // frame. A strip that fails to load has width 0, so the frame size is 0 and no frame is drawn.
    return loadEffectSkinImage (getFilmStripPath()).getWidth() / 2;
}
} // namespace

//==============================================================================
MainFilterCutSlider::StartSlider::StartSlider (EffectValue* value, juce::Colour colour, juce::UndoManager* undoManagerToUse)
    : FilmStripSlider ("cutoff", value, getFilmStripPath(), getFilmStripFrameSize(), undoManagerToUse), arcColour (colour)
{
    // Replaces the continuous range set by the base constructor with steps of 0.01, so a drag to
    // 0.237 lands on 0.24.
    setRange (0.0, 1.0, 0.01);
}

// Turns a position from 0 to 1 into radians clockwise from straight up: 0 gives 1.25 pi (lower
// left), 0.5 gives 2 pi (straight up) and 1 gives 2.75 pi (lower right), a sweep of 270 degrees.
float MainFilterCutSlider::StartSlider::getAngleFor (double position)
{
    return juce::MathConstants<float>::pi * (1.25f + 1.5f * (float) position);
}

void MainFilterCutSlider::StartSlider::paint (juce::Graphics& g)
{
    FilmStripSlider::paint (g);

    if (! showModulation)
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    juce::Path arc;
    // The arc runs from the knob's own position to the modulated one: 0.5 and 0.75 give 2 pi to
    // 2.375 pi, and a lower modulated position makes it run anticlockwise. Taking 9.8 off the
    // diameter leaves the outer edge of the 4-pixel stroke 2.9 pixels inside the bounds, and jmax
    // keeps the radii of a tiny knob from going negative.
    arc.addCentredArc (w / 2.0f, h / 2.0f, juce::jmax (w - 9.8f, 0.0f) / 2.0f, juce::jmax (h - 9.8f, 0.0f) / 2.0f,
                       0.0f, getAngleFor (valueToProportionOfLength (getValue())), getAngleFor (modulatedValue), true);
    g.setColour (arcColour);
    g.strokePath (arc, juce::PathStrokeType (4.0f));
}

MainFilterCutSlider::MainFilterCutSlider (EffectValue* value, juce::Colour arcColour, juce::UndoManager* undoManager)
    : slider (value, arcColour, undoManager)
{
    addAndMakeVisible (slider);
}

MainFilterCutSlider::~MainFilterCutSlider() = default;

// Returns true when the display changed. An unchanged position skips the repaint, but only while
// the arc is showing, so the first call after clearModulatedValue() draws it again even for the
// same position.
bool MainFilterCutSlider::setModulatedValue (float normalisedPosition)
{
    if (slider.showModulation && slider.modulatedValue == normalisedPosition)
        return false;

    slider.modulatedValue = normalisedPosition;
    slider.showModulation = true;
    slider.repaint();
    return true;
}

void MainFilterCutSlider::clearModulatedValue()
{
    if (! slider.showModulation)
        return;

    // The old position stays stored; this flag alone decides whether paint() uses it.
    slider.showModulation = false;
    slider.repaint();
}

void MainFilterCutSlider::resized()
{
    slider.setBounds (getLocalBounds().withTrimmedLeft (41).withTrimmedRight (41).withTrimmedTop (26).withTrimmedBottom (31));
}

//==============================================================================
AnalogueStyleKnob::StartSlider::StartSlider (EffectValue* value, juce::UndoManager* undoManagerToUse)
    : effectValue (value), undoManager (undoManagerToUse)
{
    setRange (0.0, 1.0, 0.01);

    // From here on the slider and the effect share one value, so a change made elsewhere, such as
    // an undo, also moves the knob.
    if (effectValue != nullptr)
        getValueObject().referTo (effectValue->getValueObject());

    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
}

void AnalogueStyleKnob::StartSlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (juce::Colour (0xff1d1d1d));
    g.fillEllipse (0.0f, 0.0f, w, h);

    // The discs are inset by 0, 3 and 7 pixels, so the outer two remain visible as rings around
    // the cap.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5b5b5b), 0.0f, 3.0f, juce::Colour (0xff4a4a4a), 0.0f,
                                             3.0f + (h - 6.0f), false));
    g.fillEllipse (3.0f, 3.0f, w - 6.0f, h - 6.0f);

    const juce::Rectangle<float> cap (7.0f, 7.0f, w - 14.0f, h - 14.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffb0b0b0), 0.0f, 7.0f, juce::Colour (0xffdedede), 0.0f,
                                             7.0f + (h - 14.0f), false));
    g.fillEllipse (cap);

    // From straight up, clockwise.
    const auto angle = juce::MathConstants<float>::pi * (1.25f + 1.5f * (float) valueToProportionOfLength (getValue()));
    const auto centre = cap.getCentre();
    // The cosine is negated because y grows downwards: position 0.5 gives (0, -1), straight up,
    // and position 0 points to the lower left.
    const juce::Point<float> direction (std::sin (angle), -std::cos (angle));
    juce::Path pointer;
    pointer.startNewSubPath (centre + direction * 2.9f);
    // The lengths are fixed for the 44-pixel square set in AnalogueStyleKnob::resized(): the cap
    // is then 30 pixels across, so 15 reaches its rim. Another slider size needs other lengths
    // here.
    pointer.lineTo (centre + direction * 15.0f);
    g.setColour (juce::Colour (0xff1b1d22));
    g.strokePath (pointer, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void AnalogueStyleKnob::StartSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled() || effectValue == nullptr)
        return;

    // The slider limits an unset default (-1) to its minimum.
    const ScopedDragNotification gesture (*this);
    // Runs inside the drag notification, so startedDragging() has already opened a transaction and
    // one undo takes back just this reset.
    setValue (effectValue->getDefaultValue(), juce::sendNotificationSync);
}

void AnalogueStyleKnob::StartSlider::startedDragging()
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("turn knob");
}

AnalogueStyleKnob::AnalogueStyleKnob (EffectValue* value, juce::Colour, juce::UndoManager* undoManager)
    : slider (value, undoManager)
{
    addAndMakeVisible (slider);
}

AnalogueStyleKnob::~AnalogueStyleKnob() = default;

void AnalogueStyleKnob::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Keeps up to 27 pixels free at the bottom and centres the square in what remains. In the
    // editor's 49 by 71 cell this gives x = 3 and y = 0.
    slider.setBounds (3 + (juce::jmax (w - 5, 0) - 44) / 2, (h - juce::jmin (h, 27) - 44) / 2, 44, 44);
}

//==============================================================================
FilterEffect::Editor::Editor (FilterEffect& effectToEdit)
    : effect (&effectToEdit), editorColour (effectToEdit.getColour()),
      cutoffKnob (&effectToEdit.cutoff, editorColour, effectToEdit.getUndoManager()),
      modeSelector (effectToEdit.mode, editorColour, effectToEdit.getUndoManager()),
      driveKnob (&effectToEdit.drive, editorColour, effectToEdit.getUndoManager()),
      resonanceKnob (&effectToEdit.resonance, editorColour, effectToEdit.getUndoManager())
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto* child : std::initializer_list<juce::Component*>{&cutoffKnob, &modeSelector, &driveKnob, &resonanceKnob})
        addAndMakeVisible (child);

    background = zel::loadAssetDrawable (filterAssetFolder, "background2x.png");
    // Must follow the creation of the controls, because setting the size calls resized(), which
    // places them.
    setSize (388, 350);
}

FilterEffect::Editor::~Editor() = default;

int FilterEffect::Editor::getPreferredWidth() const
{
    return 388;
}

void FilterEffect::Editor::showModulatedValue (double regionLength, double position, const EffectModulationList& modulations)
{
    // Only entry 0 drives the cutoff arc. Without that entry the arc stays as it was; removing it
    // is left to clearModulatedValue().
    if (const auto* point = modulations.getEntry (0))
        cutoffKnob.setModulatedValue (effect->cutoff.getModulatedValue (regionLength, position, *point));
}

void FilterEffect::Editor::clearModulatedValue()
{
    cutoffKnob.clearModulatedValue();
}

void FilterEffect::Editor::paint (juce::Graphics& g)
{
    if (background != nullptr)
        background->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void FilterEffect::Editor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    modeSelector.setBounds (17, 76, 63, juce::jmax (h - 132, 0));
    // At 388 by 350 the knob spans x = 80 to 307, which leaves 8 pixels before the right-hand
    // knobs at 315. A narrower editor shrinks it, down to zero width.
    cutoffKnob.setBounds (80, 5, juce::jmax (0, juce::jmin (w - 80, 227)), juce::jmax (0, h - 10));
    // Both small knobs hang from the bottom right corner, so they keep their distance from each
    // other at any height: at 350 they start at y = 270 and y = 165.
    resonanceKnob.setBounds (w - 73, h - 80, 49, 71);
    driveKnob.setBounds (w - 73, h - 185, 49, 71);
}
