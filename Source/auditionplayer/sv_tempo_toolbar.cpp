/*
 * Shows the audition tempo in an adjustable box, with a tempo lock and double and half speed
 * buttons, and passes the user's changes on. Tempo and lock changes go to AuditionPlayerTempo,
 * whose callbacks refresh the box and padlock; speed clicks go to the followed track as a
 * multiplier, and the track's callbacks set the buttons again. Showing a value can raise the same
 * callbacks as a user's action, so shownTempo, dragging and handlingSpeedClick tell the two apart.
 * The constructor shows the initial state before it listens to the buttons and the box.
 */
#include "sv_tempo_toolbar.h"

#include <audition/sv_audition_player_ui_state.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_icon_glyphs.h>

#include <cmath>

namespace
{
constexpr double tempoToolbarBoxStep = 0.01;
constexpr int tempoToolbarWidestBox = 65;
constexpr float tempoToolbarLitContrast = 0.2f;
constexpr juce::juce_wchar tempoToolbarPadlockGlyph = 0xF023;
constexpr float tempoToolbarPadlockSide = 12.0f;
constexpr float tempoToolbarUnlockedShade = 0.8333f;

/** Whether a speed button lights for a track's tempo multiplier. */
bool tempoToolbarDoubleSpeedFor (double multiplier)
{
    return multiplier >= 2.0;
}

// Zero and negative multipliers light neither button, and neither does anything between 0.5 and
// 2.0, such as 1.0 or 1.5.
bool tempoToolbarHalfSpeedFor (double multiplier)
{
    return multiplier > 0.0 && multiplier <= 0.5;
}
} // namespace

//==============================================================================
AuditionBpmToolbar::SpeedButton::SpeedButton (bool isDoubleSpeed)
    : juce::Button ({}), doubleSpeed (isDoubleSpeed)
{
    // The button flips its own state before listeners hear of the click, so buttonClicked() reads
    // the new state, not the old one.
    setClickingTogglesState (true);
}

juce::String AuditionBpmToolbar::SpeedButton::getSymbolText() const
{
    return juce::String::charToString (doubleSpeed ? (juce::juce_wchar)0x00D7 : (juce::juce_wchar)0x00F7) +
           "2";
}

void AuditionBpmToolbar::SpeedButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                   bool)
{
    g.fillAll (SvColours::editorToolbarBg.contrasting (shouldDrawButtonAsHighlighted ? tempoToolbarLitContrast
                                                                                     : 0.0f));

    const auto lit = isToolbarComponentLit (*this);
    g.setColour (SvColours::editorToolbarFg.withMultipliedAlpha (getToggleState() ? 1.0f : 0.3f));
    g.setFont (lit ? 16.0f : 15.0f);
    // The text area reaches 4 pixels past each edge so that the two characters are not squeezed in
    // a small button; painting is still clipped to the button.
    g.drawText (getSymbolText(), getLocalBounds().expanded (4), juce::Justification::centred, false);
}

//==============================================================================
AuditionBpmToolbar::BpmAdjustableBox::BpmAdjustableBox (AuditionBpmToolbar& toolbar) : owner (toolbar)
{
    scrollWheelEnabled = true;
    editableOnDoubleClick = true;
    pixelsForFullDragExtent = 4080.0;
}

juce::String AuditionBpmToolbar::BpmAdjustableBox::getTextFromValue (double value)
{
    const auto decimals = getNumDecimalPlacesToDisplay();

    if (decimals <= 0)
        return ZAdjustableBox::getTextFromValue (value);

    // The constrained value carries binary noise (120.48 is 120.48000000000002), so "whole"
    // means whole to well below the last decimal shown.
    int places = 0;

    for (; places < decimals; ++places)
    {
        const auto scaled = value * std::pow (10.0, places);

        if (std::abs (scaled - std::round (scaled)) < 1.0e-6)
            break;
    }

    return (places == 0 ? juce::String (juce::roundToInt (value)) : juce::String (value, places)) +
           getTextValueSuffix();
}

double AuditionBpmToolbar::BpmAdjustableBox::getValueFromText (const juce::String& text)
{
    // Text without a digit, empty text included, keeps the current value, so a mistyped entry does
    // not change the tempo.
    if (!text.containsAnyOf ("0123456789"))
        return getValue();

    return ZAdjustableBox::getValueFromText (text);
}

juce::String AuditionBpmToolbar::BpmAdjustableBox::getTooltip()
{
    return owner.getTooltip();
}

void AuditionBpmToolbar::BpmAdjustableBox::mouseDown (const juce::MouseEvent& e)
{
    // Stored before the base class handles the event, because snapValue() reads it.
    ctrlHeld = e.mods.isCtrlDown();
    ZAdjustableBox::mouseDown (e);
}

void AuditionBpmToolbar::BpmAdjustableBox::mouseDrag (const juce::MouseEvent& e)
{
    // Read again on each drag event, so pressing or releasing Ctrl takes effect in the middle of a
    // drag.
    ctrlHeld = e.mods.isCtrlDown();
    ZAdjustableBox::mouseDrag (e);
}

double AuditionBpmToolbar::BpmAdjustableBox::snapValue (double attemptedValue, DragMode dragMode)
{
    // An absolute drag moves in whole BPM unless Ctrl is held: 123.7 becomes 124, or stays 123.7
    // with Ctrl. The start value is exempt, so pressing on 120.48 without moving does not turn it
    // into 120.
    if (dragMode == absoluteDrag && !ctrlHeld && attemptedValue != valueAtDragStart)
        return std::round (attemptedValue);

    return attemptedValue;
}

void AuditionBpmToolbar::BpmAdjustableBox::startedDragging()
{
    valueAtDragStart = getValue();
}

void AuditionBpmToolbar::BpmAdjustableBox::paint (juce::Graphics& g)
{
    const auto lit = isToolbarComponentLit (*this);
    g.fillAll (SvColours::editorToolbarBg.contrasting (lit ? tempoToolbarLitContrast : 0.0f));
    g.setColour (SvColours::editorBpmFg);
    g.setFont (lit ? 15.0f : 14.0f);
    g.drawText (getTextFromValue (getValue()), getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
AuditionBpmToolbar::LockButton::LockButton (AuditionBpmToolbar& toolbar) : juce::Button ({}), owner (toolbar)
{
}

juce::Colour AuditionBpmToolbar::LockButton::getGlyphColour (bool shouldDrawButtonAsHighlighted) const
{
    if (!isEnabled())
        return juce::Colours::transparentBlack;

    // The lock state is read from the tempo at each paint, not from the button's toggle state, so
    // a lock change shows only after a repaint; userTempoLockChanged() asks for one. The locked
    // colour ignores the mouse.
    if (owner.tempo.isLockedToUserTempo())
        return SvColours::accent;

    const auto labels = SvColours::editorToolbarLabels;
    // Darkens the label colour by scaling red, green and blue while alpha stays as it is: a
    // channel at 0.6 becomes about 0.5.
    auto colour = juce::Colour::fromFloatRGBA (
        labels.getFloatRed() * tempoToolbarUnlockedShade, labels.getFloatGreen() * tempoToolbarUnlockedShade,
        labels.getFloatBlue() * tempoToolbarUnlockedShade, labels.getFloatAlpha());

    if (shouldDrawButtonAsHighlighted && !colour.isTransparent())
        colour = colour.brighter (0.1f);

    return colour;
}

void AuditionBpmToolbar::LockButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    // Filled before the enabled check, so a disabled button shows plain toolbar background instead
    // of the border colour the toolbar paints beneath it.
    g.fillAll (SvColours::editorToolbarBg);

    // isEnabled() is also false while the toolbar itself is disabled.
    if (!isEnabled())
        return;

    const auto square =
        getLocalBounds().toFloat().withSizeKeepingCentre (tempoToolbarPadlockSide, tempoToolbarPadlockSide);
    drawIconFontGlyphAtSize (g, (int)tempoToolbarPadlockGlyph, square,
                             getGlyphColour (shouldDrawButtonAsHighlighted));
}

//==============================================================================
AuditionBpmToolbar::AuditionBpmToolbar (AuditionPlayerTempo& auditionTempo, juce::ValueTree controls,
                                        EditorTrack* selectedTrack)
    : uiState (std::move (controls)), tempo (auditionTempo),
      bpmBox (std::make_unique<BpmAdjustableBox> (*this))
{
    doubleButton.setTooltip ("Play at double the tempo");
    doubleButton.setComponentID ("double_speed_button");
    halfButton.setTooltip ("Play at half the tempo");
    halfButton.setComponentID ("half_speed_button");
    bpmBox->setComponentID ("bpm_box");
    lockButton.setTooltip ("Bpm lock: Prevents selecting a new sample changing the tempo.");

    // Synchronous, so that a button shows the tree's value as soon as the tree changes, even
    // when the audition tempo switches the other speed off inside the same change.
    doubleButton.getToggleStateValue().referTo (
        uiState.getPropertyAsValue (AuditionPlayerUiState::doubleSpeedToggle, nullptr, true));
    // The binding works both ways: a click writes the property, and a change of the property
    // toggles the button. With a null undo manager, these writes stay out of any undo history.
    halfButton.getToggleStateValue().referTo (
        uiState.getPropertyAsValue (AuditionPlayerUiState::halfSpeedToggle, nullptr, true));

    addAndMakeVisible (title);
    addAndMakeVisible (doubleButton);
    addAndMakeVisible (halfButton);
    addAndMakeVisible (*bpmBox);
    addAndMakeVisible (lockButton);

    tempo.addListener (this);
    followTrack (selectedTrack);
    update (juce::sendNotification);

    doubleButton.addListener (this);
    halfButton.addListener (this);
    lockButton.addListener (this);

    bpmBox->setRange (minimumTempo, maximumTempo, tempoToolbarBoxStep);
    bpmBox->addListener (this);
    // Repeated because the call inside update() ran before the box had its range and step.
    showTempo (juce::sendNotificationAsync);
}

AuditionBpmToolbar::~AuditionBpmToolbar()
{
    // The tempo and the track can outlive the toolbar, so it must detach from both or they would
    // call a destroyed listener.
    tempo.removeListener (this);
    followTrack (nullptr);
    bpmBox->removeListener (this);
}

//==============================================================================
juce::String AuditionBpmToolbar::getTooltipForSource (int source)
{
    switch (source)
    {
        case AuditionPlayerTempo::userSource:
            return "Adjust the tempo.  Your tempo is currently set manually.";
        case AuditionPlayerTempo::fileSource:
            return "The tempo.  This is currently being set automatically from the last loop you've "
                   "selected.";
        case AuditionPlayerTempo::dawSource:
            return "You are connected to a DAW.  The tempo is set automatically.";
        default:
            return {};
    }
}

juce::String AuditionBpmToolbar::getTooltip()
{
    return getTooltipForSource (tempo.getTempoSource());
}

//==============================================================================
void AuditionBpmToolbar::showTempo (juce::NotificationType notification)
{
    // Stored before the box is set, so that a change report arriving during setValue() is already
    // compared with the new tempo.
    shownTempo = tempo.getTempo();
    bpmBox->setValue (shownTempo, notification);
}

void AuditionBpmToolbar::update (juce::NotificationType notification)
{
    showTempo (notification);

    // The clicks this may send are the toolbar showing the track, not the user choosing a speed.
    const juce::ScopedValueSetter<bool> showingTrack (handlingSpeedClick, true);
    const auto multiplier = track != nullptr ? track->getTempoMultiplier() : 1.0;
    // Without a track both buttons go off. With one, a multiplier of 2.0 lights only this button,
    // 0.5 only the other, and 1.0 neither.
    doubleButton.setToggleState (track != nullptr && tempoToolbarDoubleSpeedFor (multiplier), notification);
    halfButton.setToggleState (track != nullptr && tempoToolbarHalfSpeedFor (multiplier), notification);
}

void AuditionBpmToolbar::followTrack (EditorTrack* newTrack)
{
    followToolbarTrack (track, newTrack, *this);
}

void AuditionBpmToolbar::selectedTrackChanged (EditorTrack* newTrack, juce::NotificationType notification)
{
    // The track has to be switched first, because update() reads the multiplier from the followed
    // track.
    followTrack (newTrack);
    update (notification);
}

//==============================================================================
void AuditionBpmToolbar::adjustableBoxValueChanged (ZAdjustableBox*)
{
    // The box also reports the tempo the toolbar put there; only a value the user chose becomes
    // the user tempo, or every file or DAW tempo shown would turn into a manual one.
    if (dragging || bpmBox->getValue() == shownTempo)
        return;

    tempo.setUserTempo (bpmBox->getValue());
}

void AuditionBpmToolbar::adjustableBoxDragStarted (ZAdjustableBox*)
{
    // Set before the lock changes, so that box reports caused by locking are ignored. While it is
    // set no value is passed on; the drag's result is applied once, when the drag ends.
    dragging = true;

    if (!tempo.isLockedToUserTempo())
        tempo.setLockToUserTempo (true);
}

void AuditionBpmToolbar::adjustableBoxDragEnded (ZAdjustableBox*)
{
    if (!dragging)
        return;

    dragging = false;
    const auto value = bpmBox->getValue();

    // Compares with the stored user tempo, not the shown one: with 120 stored and the box left at
    // 98, 98 becomes the user tempo even if 98 was showing before the drag.
    if ((double)uiState.getProperty (AuditionPlayerUiState::userTempo,
                                     AuditionPlayerUiState::unsetUserTempo) != value)
        tempo.setUserTempo (value);
}

void AuditionBpmToolbar::buttonClicked (juce::Button* button)
{
    if (button == &lockButton)
    {
        tempo.setLockToUserTempo (!tempo.isLockedToUserTempo());
        return;
    }

    if (handlingSpeedClick)
        return;

    // Keeps clicks raised by the changes below from coming back in here. The setter in update()
    // restores the value it found, so an update during this call leaves the flag set.
    const juce::ScopedValueSetter<bool> guard (handlingSpeedClick, true);

    if (track == nullptr)
    {
        // The clicked button has already toggled itself, so with no track to apply a speed to it
        // must be switched off again.
        doubleButton.setToggleState (false, juce::dontSendNotification);
        halfButton.setToggleState (false, juce::dontSendNotification);
        return;
    }

    // The speed just clicked wins: with half on, clicking double leaves both on for a moment, half
    // goes off, and the multiplier becomes 2.0. Clicking double again leaves both off and gives
    // 1.0.
    if (doubleButton.getToggleState() && halfButton.getToggleState())
        (button == &doubleButton ? halfButton : doubleButton)
            .setToggleState (false, juce::dontSendNotification);

    const auto multiplier = doubleButton.getToggleState() ? 2.0 : halfButton.getToggleState() ? 0.5 : 1.0;
    track->setTempoMultiplier (multiplier);
}

//==============================================================================
void AuditionBpmToolbar::tempoChanged()
{
    showTempo (juce::sendNotificationAsync);
}

void AuditionBpmToolbar::userTempoLockChanged()
{
    lockButton.repaint();
}

void AuditionBpmToolbar::trackChanged (EditorTrack&)
{
    update (juce::dontSendNotification);
}

void AuditionBpmToolbar::trackContentReplaced (EditorTrack&)
{
    update (juce::sendNotification);
}

//==============================================================================
void AuditionBpmToolbar::paint (juce::Graphics& g)
{
    // This colour stays visible as the one-pixel lines that resized() leaves between and beside
    // the children.
    g.fillAll (SvColours::editorToolbarBorders);
}

void AuditionBpmToolbar::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto inner = juce::jmax (0, w - 2);
    // One pixel short of half the height, which leaves a line between the rows. At 100 by 40 the
    // upper row covers y 0 to 18 and the lower row starts at 20.
    const auto upper = h / 2 - 1;
    const auto lowerTop = h / 2;
    const auto lower = h - h / 2;

    // The padlock is a square as high as the upper row, at its right end, and the title takes the
    // rest. The lower limit of 0 matters below a height of 2, where upper is negative.
    const auto lockSide = juce::jmax (0, juce::jmin (inner, upper));
    lockButton.setBounds (1 + inner - lockSide, 0, lockSide, juce::jmax (0, upper));
    title.setBounds (1, 0, inner - lockSide, juce::jmax (0, upper));

    // The box's column takes up to 65 pixels and the speed buttons share what remains. At a width
    // of 100 the box is 64 wide from x 1, and the buttons are 33 wide from x 66; at 67 or less the
    // buttons have no width.
    const auto boxWidth = inner < tempoToolbarWidestBox ? inner : tempoToolbarWidestBox;
    bpmBox->setBounds (1, lowerTop, juce::jmax (0, boxWidth - 1), lower);
    doubleButton.setBounds (1 + boxWidth, lowerTop, inner - boxWidth, lower / 2);
    // Takes the odd pixel: a lower row of 21 is split into 10 for double and 11 for half.
    halfButton.setBounds (1 + boxWidth, lowerTop + lower / 2, inner - boxWidth, lower - lower / 2);
}
