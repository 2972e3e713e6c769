/*
 * Draws and handles the controls of an equaliser editor: rotary knobs with their value texts, a
 * row for each band, and the popup that changes a band's filter type. The widgets keep no copy of
 * the band state: they read it from the effect's stored values or the editor's data when they
 * paint. The popup acts on whichever band the editor has selected, so the band must be selected
 * before it opens. A band's type is stored as a position from 0 to 1 in quarter steps, one for
 * each of five types. Switching a band and choosing a type each begin an undo transaction before
 * they write.
 */
#include "eq_controls.h"

#include <ui/sv_fonts.h>
#include <zel/zel_asset_drawables.h>

#include <cmath>

namespace
{
const juce::String eqAssetFolder{"editor_effects/eq"};

/** The icons of the band types, in type index order. */
const char* const eqTypeIconFiles[] = {"bell.svg", "low-shelf.svg", "high-shelf.svg", "high-pass.svg", "low-pass.svg"};

/** The controls' face: "Montserrat" Bold, given to the font directly because the embedded face
    is not known to the system by name.
*/
juce::Font eqControlFont (float height)
{
    // A font made from a typeface starts with a default height, so the wanted one is set on it.
    if (auto face = findEmbeddedTypeface (juce::Font ("Montserrat", "Bold", height)))
        return juce::Font (face).withHeight (height);

    return juce::Font ("Montserrat", "Bold", height);
}

/** Draws a copy of a black icon recoloured, fitted and centred in the area. */
void drawEqIcon (juce::Graphics& g, const juce::Drawable* icon, juce::Colour colour, juce::Rectangle<float> area)
{
    // Callers pass whatever the asset loader returned; a missing icon simply leaves its place
    // empty.
    if (icon == nullptr)
        return;

    // replaceColour() changes the drawable itself. Recolouring the original would leave no black
    // in it for the next call to replace, so each paint works on a copy.
    auto copy = icon->createCopy();
    copy->replaceColour (juce::Colours::black, colour);
    copy->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}

/** The type index of a stored type position, as the band row reads it (Bell outside 0..4). */
int eqStoredTypeIndex (EffectSelectionValue& type)
{
    // Positions are index times 0.25, so 0.75 gives 3 and 1.0 gives 4. The cast cuts off the
    // fraction: 0.3 becomes 1.2 and then 1.
    const auto index = (int)((double)type.getValueObject().getValue() * 4.0);
    return index >= 0 && index <= 4 ? index : 0;
}

juce::Colour eqWithSaturationAndBrightness (juce::Colour colour, float saturationFactor, float brightnessFactor)
{
    // Factors above 1 are allowed, since both results are capped at 1.
    colour = colour.withSaturation (juce::jmin (1.0f, colour.getSaturation() * saturationFactor));
    return colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * brightnessFactor));
}

void eqKnobArc (juce::Graphics& g, juce::Rectangle<float> r, float from, float to)
{
    // The stroke is 3 wide and centred on the path, so the radius is 1.5 short of the edge. In a
    // 40-pixel square the radius is 18.5 and the stroke ends exactly at 20.
    const auto radius = r.getWidth() / 2.0f - 1.5f;
    juce::Path arc;
    arc.addCentredArc (r.getCentreX(), r.getCentreY(), radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

void eqKnobDisc (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour top, juce::Colour bottom, float scale,
                 bool shadow)
{
    // The inset shrinks the disc around its centre: a width of 28 at scale 0.7 gives an inset of
    // 4.2 and a disc 19.6 across. Both sides come from the width, so the disc stays round even
    // when the area is not square.
    const auto inset = (1.0f - scale) * r.getWidth() / 2.0f;
    const juce::Rectangle<float> disc (r.getX() + inset, r.getY() + inset,
                                       juce::jmax (0.0f, r.getWidth() - 2.0f * inset),
                                       juce::jmax (0.0f, r.getWidth() - 2.0f * inset));

    if (shadow)
    {
        // The shadow is the disc moved down by 30 percent of its height, fading from dark in its
        // centre to clear at its edge. It is filled first so that the disc covers its upper part.
        const auto shadowArea = disc.translated (0.0f, disc.getHeight() * 0.3f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.9f), shadowArea.getCentre(),
                                                 juce::Colours::transparentBlack,
                                                 {shadowArea.getRight(), shadowArea.getCentreY()}, true));
        g.fillEllipse (shadowArea);
    }

    if (top == bottom)
        g.setColour (top);
    else
        g.setGradientFill (juce::ColourGradient::vertical (top, disc.getY(), bottom, disc.getBottom()));

    g.fillEllipse (disc);
}
} // namespace

//==============================================================================
juce::String formatDecibels (float decibels)
{
    // The NaN test is needed because every comparison with NaN is false, which would let it
    // through to the number format. Otherwise one decimal is shown: -6.02 becomes "-6.0dB".
    if (std::isnan (decibels) || decibels <= -96.0f)
        return "-inf";

    return juce::String (decibels, 1) + "dB";
}

juce::String formatFrequency (float hertz)
{
    // The decimals shrink as the value grows, which keeps the text short: 5 gives "5.00Hz", 80
    // gives "80.0Hz", 440 gives "440Hz" and 2500 gives "2.50kHz". NaN is caught here so that it
    // never reaches roundToInt().
    if (std::isnan (hertz) || hertz < 10.0f)
        return juce::String (hertz, 2) + "Hz";

    if (hertz < 100.0f)
        return juce::String (hertz, 1) + "Hz";

    if (hertz < 1000.0f)
        return juce::String (juce::roundToInt (hertz)) + "Hz";

    return juce::String (hertz * 0.001f, 2) + "kHz";
}

//==============================================================================
void EqSlider::RotatedDrawableLaf::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                     float sliderPos, float startAngle, float endAngle,
                                                     juce::Slider& slider)
{
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat();
    // Maps the position linearly onto the angle range. From 1.2 pi to 2.8 pi, a position of 0.5
    // gives 2 pi, and the pointer stands straight up.
    const auto angle = startAngle + sliderPos * (endAngle - startAngle);
    // With a second position the coloured arc ends there while the pointer stays at the slider's
    // own position, so one knob can show two values.
    const auto valueEnd = hasSecondPosition ? startAngle + secondPosition * (endAngle - startAngle) : angle;
    const auto cx = (float)x + (float)width / 2.0f;
    const auto cy = (float)y + (float)height / 2.0f;
    // The 6 pixels around the inner area hold the 3-pixel arc and a gap of 3 between it and the
    // knob body.
    const juce::Rectangle<float> inner ((float)x + 6.0f, (float)y + 6.0f, (float)juce::jmax (0, width - 12),
                                        (float)juce::jmax (0, height - 12));

    g.setColour (juce::Colour (0xff555555).withAlpha (0.3f));
    eqKnobArc (g, bounds, startAngle, endAngle);

    // The direct parent is asked too, so the knob turns grey when the component holding it is
    // disabled.
    const auto enabled =
        slider.isEnabled() && (slider.getParentComponent() == nullptr || slider.getParentComponent()->isEnabled());
    const auto track = slider.findColour (juce::Slider::trackColourId);
    auto fill = eqWithSaturationAndBrightness (slider.findColour (juce::Slider::rotarySliderFillColourId), 0.83f, 0.83f);

    // A disabled knob loses most of its colour and half its brightness, and the value arc below is
    // left out; only the grey ring remains.
    if (!enabled)
        fill = eqWithSaturationAndBrightness (fill, 0.1f, 0.5f);

    if (enabled)
    {
        g.setColour (track);
        eqKnobArc (g, bounds, startAngle, valueEnd);
    }

    // Painted from back to front: a black rim at full size, the shaded body at 95 percent and the
    // coloured cap at 70 percent. Another order would hide the smaller discs.
    eqKnobDisc (g, inner, juce::Colours::black, juce::Colours::black, 1.0f, false);
    eqKnobDisc (g, inner, juce::Colour (0xff6a6a6a), juce::Colours::black, 0.95f, true);
    eqKnobDisc (g, inner, fill, fill.withBrightness (fill.getBrightness() * 0.8f), 0.7f, false);

    // The pointer lies in the ring between cap and body edge. For an inner width of 44 it runs
    // from 15.6 to 20 from the centre, while the cap ends at 15.4 and the body at 20.9.
    const auto r = 0.45454544f * inner.getWidth();
    const auto r2 = r - 0.1f * inner.getWidth();
    // Angle 0 points up and grows clockwise, as in addCentredArc(), so the pointer and the arcs
    // agree.
    auto at = [cx, cy] (float a, float radius) { return juce::Point<float> (cx + std::sin (a) * radius, cy - std::cos (a) * radius); };

    juce::Path pointer;
    // The pointer spans 0.14 radians to each side of the angle, about 16 degrees in total.
    pointer.startNewSubPath (at (angle + 0.14f, r));
    pointer.lineTo (at (angle - 0.14f, r));
    pointer.lineTo (at (angle - 0.14f, r2));
    pointer.lineTo (at (angle + 0.14f, r2));
    pointer.closeSubPath();

    g.setGradientFill (juce::ColourGradient::vertical (fill, inner.getY(), fill.withBrightness (fill.getBrightness() * 0.8f),
                                                       inner.getBottom()));
    g.fillPath (pointer);
}

EqSlider::EqSlider (EffectValue& value, juce::UndoManager* undoManagerToUse)
    : EffectValueKnob (value, undoManagerToUse)
{
    // The knob shows no number itself; a KnobValueDisplay can follow it and paint the text.
    setTextBoxStyle (juce::Slider::NoTextBox, false, 50, 16);
    setLookAndFeel (&knobLook);
}

EqSlider::~EqSlider()
{
    // knobLook is a member and is destroyed before the Slider base. The base must not be left
    // pointing at it, so the link is cut first.
    setLookAndFeel (nullptr);
}

//==============================================================================
EqEffectEditor::BandControl::BandControl (EqEffectEditor& owner, int index) : bandIndex (index), editor (owner)
{
    selectionButton = std::make_unique<BandSelectionAndInfoButton> (*this);
    typeSelector = std::make_unique<FilterTypeSelector> (*this);
    onOffButton = std::make_unique<BandOnOffButton> (*this);

    // The order sets who gets a click: the on/off button lies on top of the selection button's
    // corner, so it has to be added after it.
    addAndMakeVisible (*selectionButton);
    addAndMakeVisible (*typeSelector);
    addAndMakeVisible (*onOffButton);
}

EqEffectEditor::BandControl::~BandControl() = default;

bool EqEffectEditor::BandControl::isBandOn() const
{
    // Reads the editor's data, which decides the row's colours, while getStoredEnabled() reads the
    // effect's own value. setStoredEnabled() writes both so that they agree.
    return editor.getData().bands[(size_t)bandIndex].on;
}

bool EqEffectEditor::BandControl::getStoredEnabled() const
{
    return (bool)editor.getEffect().getBandEnabled (bandIndex).getValueObject().getValue();
}

void EqEffectEditor::BandControl::setStoredEnabled (bool shouldBeOn)
{
    // The stored value and the editor's data are both written before the graph refreshes its
    // points and the row repaints, so neither is drawn from the old state. No transaction begins
    // here; that is left to the caller.
    editor.getEffect().getBandEnabled (bandIndex).getValueObject().setValue (shouldBeOn);
    editor.getData().bands[(size_t)bandIndex].on = shouldBeOn;
    editor.getGraph().refreshPoints();
    editor.getGraph().repaint();
    repaint();
}

void EqEffectEditor::BandControl::resized()
{
    // The two parts add up to a row 53 wide. The 13 pixels of the type selector must match the
    // split at w - 13 in paint(), or the clickable area and the drawn strip drift apart.
    selectionButton->setBounds (0, 0, 40, getHeight());
    typeSelector->setBounds (40, 0, 13, getHeight());
    onOffButton->setBounds (2, 2, 18, 10);
}

void EqEffectEditor::BandControl::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto m = w - 13.0f;
    const auto enabled = isBandOn();

    juce::Colour leftColour, rightColour;

    if (isSelectedBand())
    {
        leftColour = juce::Colour (0xfff2a473);
        rightColour = juce::Colour (0xfff2ab7d);

        // A selected band that is off keeps its orange at half opacity, so selection and on/off
        // state can be read together.
        if (!enabled)
        {
            leftColour = leftColour.withAlpha (0.5f);
            rightColour = rightColour.withAlpha (0.5f);
        }
    }
    else
    {
        leftColour = juce::Colour (enabled ? 0xff616161 : 0xff3d3d3d);
        rightColour = juce::Colour (enabled ? 0xff6d6d6d : 0xff464646);
    }

    // Each half rounds only its outer corners, by 8 pixels, and is square at m, so the two meet
    // without a notch.
    juce::Path leftPart;
    leftPart.startNewSubPath (0.0f, 8.0f);
    leftPart.quadraticTo (0.0f, 0.0f, 8.0f, 0.0f);
    leftPart.lineTo (m, 0.0f);
    leftPart.lineTo (m, h);
    leftPart.lineTo (8.0f, h);
    leftPart.quadraticTo (0.0f, h, 0.0f, h - 8.0f);
    leftPart.closeSubPath();
    g.setColour (leftColour);
    g.fillPath (leftPart);

    juce::Path rightPart;
    rightPart.startNewSubPath (m, 0.0f);
    rightPart.lineTo (w - 8.0f, 0.0f);
    rightPart.quadraticTo (w, 0.0f, w, 8.0f);
    rightPart.lineTo (w, h - 8.0f);
    rightPart.quadraticTo (w, h, w - 8.0f, h);
    rightPart.lineTo (m, h);
    rightPart.lineTo (m, 0.0f);
    rightPart.closeSubPath();
    g.setColour (rightColour);
    g.fillPath (rightPart);

    // Drawn after the fills so that it lies over their edges. The 2-pixel stroke is centred on the
    // row's border, which puts only its inner pixel within the bounds.
    juce::Path outline;
    outline.startNewSubPath (0.0f, 8.0f);
    outline.quadraticTo (0.0f, 0.0f, 8.0f, 0.0f);
    outline.lineTo (w - 8.0f, 0.0f);
    outline.quadraticTo (w, 0.0f, w, 8.0f);
    outline.lineTo (w, h - 8.0f);
    outline.quadraticTo (w, h, w - 8.0f, h);
    outline.lineTo (8.0f, h);
    outline.quadraticTo (0.0f, h, 0.0f, h - 8.0f);
    outline.lineTo (0.0f, 8.0f);
    g.setColour (juce::Colour (enabled ? 0xff383838 : 0xff4a4a4b));
    g.strokePath (outline, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
EqEffectEditor::BandControl::BandSelectionAndInfoButton::BandSelectionAndInfoButton (BandControl& owner)
    : row (owner)
{
    // Loaded once for all five types, so a change of type only needs a repaint. The array position
    // is the type index that paint() looks up.
    for (int i = 0; i < 5; ++i)
        icons[i] = zel::loadAssetDrawable (eqAssetFolder, eqTypeIconFiles[i]);
}

EqEffectEditor::BandControl::BandSelectionAndInfoButton::~BandSelectionAndInfoButton() = default;

void EqEffectEditor::BandControl::BandSelectionAndInfoButton::paint (juce::Graphics& g)
{
    // The index is already limited to 0..4, so it can be used on the icon array directly.
    const auto typeIndex = eqStoredTypeIndex (row.getEditor().getEffect().getBandType (row.getBandIndex()));
    // Selection wins over the on/off state: a dark icon on the orange row, otherwise orange for a
    // band that is on and grey for one that is off.
    const auto colour = row.isSelectedBand() ? juce::Colour (0xff3c3c3c)
                                             : juce::Colour (row.isBandOn() ? 0xfff6a076 : 0xff616161);
    const juce::Rectangle<float> area (9.0f, 9.0f, (float)juce::jmax (0, getWidth() - 18),
                                       (float)juce::jmax (0, getHeight() - 18));
    drawEqIcon (g, icons[typeIndex].get(), colour, area);
}

void EqEffectEditor::BandControl::BandSelectionAndInfoButton::mouseDown (const juce::MouseEvent&)
{
    row.getEditor().setSelectedBand (row.getBandIndex());
}

//==============================================================================
EqEffectEditor::BandControl::FilterTypeSelector::FilterTypeSelector (BandControl& owner) : row (owner) {}

void EqEffectEditor::BandControl::FilterTypeSelector::paint (juce::Graphics& g)
{
    juce::Path triangle;
    // Fixed coordinates: the arrow is 10 wide within the 13-pixel strip and does not follow the
    // row's height.
    triangle.addTriangle (2.0f, 23.0f, 12.0f, 23.0f, 7.0f, 29.0f);
    g.setColour (juce::Colour (0xff313131));
    g.fillPath (triangle);
}

void EqEffectEditor::BandControl::FilterTypeSelector::mouseDown (const juce::MouseEvent&)
{
    auto& editor = row.getEditor();
    // Must come before the popup opens, since the popup's buttons read and change the type of the
    // selected band.
    editor.setSelectedBand (row.getBandIndex());
    editor.showFilterTypePopup (row.getBandIndex());
}

//==============================================================================
EqEffectEditor::BandControl::BandOnOffButton::BandOnOffButton (BandControl& owner)
    : onIcon (zel::loadAssetDrawable (eqAssetFolder, "toggl-on.svg")),
      offIcon (zel::loadAssetDrawable (eqAssetFolder, "toggl-off.svg")),
      row (owner)
{
}

EqEffectEditor::BandControl::BandOnOffButton::~BandOnOffButton() = default;

void EqEffectEditor::BandControl::BandOnOffButton::paint (juce::Graphics& g)
{
    // Shows the effect's stored state, not the editor's data, and draws nothing if the icon did
    // not load.
    if (auto* icon = row.getStoredEnabled() ? onIcon.get() : offIcon.get())
        icon->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void EqEffectEditor::BandControl::BandOnOffButton::mouseDown (const juce::MouseEvent&)
{
    // Begun before the value changes, so that one Undo takes back just this switch. Without an
    // undo manager the band is still switched.
    if (auto* undo = row.getEditor().getEffect().getUndoManager())
        undo->beginNewTransaction ("switch band");

    row.setStoredEnabled (!row.getStoredEnabled());
}

//==============================================================================
EqEffectEditor::FilterTypePopup::FilterTypeButton::FilterTypeButton (FilterTypePopup& owner, int index,
                                                                     const juce::String& assetFolder,
                                                                     const juce::String& iconFile)
    : popup (owner), typeIndex (index), icon (zel::loadAssetDrawable (assetFolder, iconFile))
{
}

EqEffectEditor::FilterTypePopup::FilterTypeButton::~FilterTypeButton() = default;

bool EqEffectEditor::FilterTypePopup::FilterTypeButton::isSelectedType() const
{
    auto& editor = popup.getEditor();
    const auto stored = (float)(double)editor.getEffect().getBandType (editor.getSelectedBand()).getValueObject().getValue();
    // The exact comparison works because quarter steps are exact in floating point: 0.75 times 4
    // is 3. A position between the steps, such as 0.3, marks no button, although the band row
    // would show type 1 for it.
    return stored * 4.0f == (float)typeIndex;
}

void EqEffectEditor::FilterTypePopup::FilterTypeButton::paint (juce::Graphics& g)
{
    const auto selected = isSelectedType();
    // The selected type swaps the two colours, so its icon stays readable on the orange ground.
    g.fillAll (juce::Colour (selected ? 0xffffa069 : 0xff616161));
    const juce::Rectangle<float> area (3.0f, 3.0f, (float)juce::jmax (0, getWidth() - 6),
                                       (float)juce::jmax (0, getHeight() - 6));
    drawEqIcon (g, icon.get(), juce::Colour (selected ? 0xff616161 : 0xffffa069), area);
}

void EqEffectEditor::FilterTypePopup::FilterTypeButton::mouseDown (const juce::MouseEvent&)
{
    auto& editor = popup.getEditor();

    if (auto* undo = editor.getEffect().getUndoManager())
        undo->beginNewTransaction ("change band type");

    // The inverse of eqStoredTypeIndex(): type 3 is stored as 0.75.
    editor.getEffect().getBandType (editor.getSelectedBand()).getValueObject().setValue ((double)typeIndex * 0.25);
    editor.closeFilterTypePopup(); // deletes this button: nothing may follow
}

//==============================================================================
EqEffectEditor::FilterTypePopup::FilterTypePopup (EqEffectEditor& owner) : editor (owner)
{
    // The array owns the buttons and keeps them in type order, which is also their order from top
    // to bottom.
    for (int i = 0; i < 5; ++i)
        addAndMakeVisible (buttons.add (new FilterTypeButton (*this, i, eqAssetFolder, eqTypeIconFiles[i])));

    // Modal so that a click elsewhere arrives in inputAttemptWhenModal(). The arguments mean no
    // keyboard focus, no callback and no automatic deletion, so closing stays with the editor.
    enterModalState (false, nullptr, false);
}

EqEffectEditor::FilterTypePopup::~FilterTypePopup()
{
    // The popup can be deleted while still modal, as when a type is picked. The false also counts
    // it when another modal component lies above it.
    if (isCurrentlyModal (false))
        exitModalState (0);
}

void EqEffectEditor::FilterTypePopup::resized()
{
    auto area = getLocalBounds();

    for (auto* button : buttons)
        button->setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 20)));
}

void EqEffectEditor::FilterTypePopup::inputAttemptWhenModal()
{
    editor.closeFilterTypePopup(); // deletes this popup: nothing may follow
}

//==============================================================================
EqEffectEditor::KnobValueDisplay::KnobValueDisplay (std::shared_ptr<EqSlider> knobToFollow,
                                                    std::function<juce::String (float)> text,
                                                    std::function<float()> value, juce::Colour colour)
    : knob (std::move (knobToFollow)),
      valueFunction (std::move (value)),
      textFunction (std::move (text)),
      textColour (colour)
{
    // Both functions are called on each paint, and calling an empty std::function throws. The
    // assertion reports that in debug builds only.
    jassert (valueFunction != nullptr && textFunction != nullptr);
    // The shared pointer keeps the knob alive at least as long as this display, so the destructor
    // can still remove the listener.
    knob->addListener (this);
}

EqEffectEditor::KnobValueDisplay::~KnobValueDisplay()
{
    knob->removeListener (this);
}

juce::String EqEffectEditor::KnobValueDisplay::getText() const
{
    // The text is worked out anew on each paint from valueFunction, not from the slider's 0..1
    // position, so it can show real units such as Hz or dB.
    return textFunction (valueFunction());
}

void EqEffectEditor::KnobValueDisplay::paint (juce::Graphics& g)
{
    g.setColour (textColour);
    g.setFont (eqControlFont (12.0f));
    g.drawText (getText(), getLocalBounds(), juce::Justification::centred, true);
}

void EqEffectEditor::KnobValueDisplay::sliderValueChanged (juce::Slider*)
{
    // The slider's new value is not needed here; the repaint makes getText() fetch the current
    // one.
    repaint();
}

//==============================================================================
EqEffectEditor::SimpleTextLabel::SimpleTextLabel (const juce::String& labelText, juce::Colour labelColour)
    : text (labelText), colour (labelColour)
{
}

void EqEffectEditor::SimpleTextLabel::paint (juce::Graphics& g)
{
    g.setColour (colour);
    // The same face and size as KnobValueDisplay, so labels and values match when they sit side by
    // side.
    g.setFont (eqControlFont (12.0f));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}
