/*
 * Lets the user transpose the followed track, lock it to the session's key, and choose that key
 * and its mode. Control changes go to the track or the session; update() reads both back into the
 * controls without notifications, so a refresh does not count as user input. The pitch box is the
 * delicate part: switching the lock off resets the track's transposition, so the handlers save the
 * box's value before that and write it again afterwards. While a drag runs, the dragging flag
 * keeps update() away from the box, and the track receives the final value when the drag ends.
 */
#include "sv_key_toolbar.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_icon_glyphs.h>

#include <cmath>

namespace
{
constexpr float keyToolbarLitContrast = 0.2f;
constexpr juce::juce_wchar keyToolbarUpDownGlyph = 0xF07D;
constexpr int keyToolbarGlyphStrip = 10;

const char* const keyToolbarSharpNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const char* const keyToolbarFlatNames[] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
const char* const keyToolbarPreferredNames[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};

juce::String keyToolbarModeText (int mode)
{
    switch (mode)
    {
    case 0:
        return "Major";
    case 1:
        return "Minor";
    default:
        return "-";
    }
}
} // namespace

// Puts the preferred spelling first and adds the other one where the two differ: 3 gives "Eb |
// D#", 1 gives "C# | Db" and 0 just "C". An index outside 0 to 11 gives an empty string.
juce::String keyMenuItemText (int keyIndex)
{
    if (keyIndex < 0 || keyIndex > 11)
        return {};

    const juce::String preferred (keyToolbarPreferredNames[keyIndex]);
    const juce::String sharp (keyToolbarSharpNames[keyIndex]);
    const juce::String flat (keyToolbarFlatNames[keyIndex]);

    if (preferred != sharp)
        return preferred + " | " + sharp;

    if (preferred != flat)
        return preferred + " | " + flat;

    return preferred;
}

//==============================================================================
AuditionKeyToolbar::PitchAdjustableBox::PitchAdjustableBox (AuditionKeyToolbar& toolbar) : owner (toolbar)
{
    pixelsForFullDragExtent = 600.0;
    scrollWheelEnabled = true;
    editableOnDoubleClick = true;
    setRange (-maximumTranspose, maximumTranspose, 1.0);
    setValue (0.0, juce::dontSendNotification);
    setDoubleClickReturnValue (0.0);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setRepaintsOnMouseActivity (true);
    setTooltip ("Pitch.  Drag up and down to adjust the pitch.  Ctrl-click to jump by an octave.");
}

juce::String AuditionKeyToolbar::PitchAdjustableBox::getTextFromValue (double value)
{
    // Rounding comes before the sign is chosen, so -0.3 reads "0" and not "-0".
    const auto semitones = juce::roundToInt (value);

    if (semitones == 0)
        return "0";

    return (semitones > 0 ? "+" : "-") + juce::String (std::abs (semitones));
}

double AuditionKeyToolbar::PitchAdjustableBox::snapValue (double attemptedValue, DragMode)
{
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return std::round (attemptedValue);
}

void AuditionKeyToolbar::PitchAdjustableBox::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isCtrlDown())
    {
        // The base class does not see this press, so the drag and release that belong to it are
        // held back as well, until mouseUp() clears the flag.
        ignoreGesture = true;
        owner.jumpOctave();
        return;
    }

    ZAdjustableBox::mouseDown (e);
}

void AuditionKeyToolbar::PitchAdjustableBox::mouseDrag (const juce::MouseEvent& e)
{
    if (!ignoreGesture)
        ZAdjustableBox::mouseDrag (e);
}

void AuditionKeyToolbar::PitchAdjustableBox::mouseUp (const juce::MouseEvent& e)
{
    if (!ignoreGesture)
        ZAdjustableBox::mouseUp (e);

    ignoreGesture = false;
}

void AuditionKeyToolbar::PitchAdjustableBox::mouseDoubleClick (const juce::MouseEvent& e)
{
    // JUCE sends the double-click after the second mouseUp(), when ignoreGesture is already
    // cleared, so the key itself is tested. Both presses have jumped by then, and the base class's
    // double-click action must not follow.
    if (!e.mods.isCtrlDown())
        ZAdjustableBox::mouseDoubleClick (e);
}

void AuditionKeyToolbar::PitchAdjustableBox::mouseEnter (const juce::MouseEvent& e)
{
    ZAdjustableBox::mouseEnter (e);
    // paint() draws the glyph just while the mouse is over the box, so entering and leaving both
    // need a redraw.
    repaint();
}

void AuditionKeyToolbar::PitchAdjustableBox::mouseExit (const juce::MouseEvent& e)
{
    ZAdjustableBox::mouseExit (e);
    repaint();
}

void AuditionKeyToolbar::PitchAdjustableBox::paint (juce::Graphics& g)
{
    const auto lit = isToolbarComponentLit (*this);
    g.fillAll (SvColours::editorToolbarBg.contrasting (lit ? keyToolbarLitContrast : 0.0f));
    g.setColour (SvColours::editorBpmFg);
    g.setFont (lit ? 15.0f : 14.0f);
    g.drawText (getTextFromValue (getValue()), getLocalBounds(), juce::Justification::centred, false);

    if (isMouseOver (true))
    {
        const auto strip = juce::Rectangle<int> (getWidth() - keyToolbarGlyphStrip, 0, keyToolbarGlyphStrip,
                                                 getHeight())
                               .toFloat();
        // The glyph gets the largest square that fits the strip: 10 by 10 in a box 20 high, 6 by 6
        // in one 6 high.
        const auto side = juce::jmin (strip.getWidth(), strip.getHeight());
        drawIconFontGlyphAtSize (g, (int)keyToolbarUpDownGlyph, strip.withSizeKeepingCentre (side, side),
                                 SvColours::editorBpmFg);
    }
}

//==============================================================================
AuditionKeyToolbar::AuditionKeyToolbar (EditorSession* editorSession, EditorTrack* selectedTrack,
                                        SimpleMessageManager* bus, AutoKeyHelpRequest helpRequest)
    : session (editorSession), messageBus (bus), autoKeyHelp (std::move (helpRequest)),
      transposeBox (std::make_unique<PitchAdjustableBox> (*this))
{
    setComponentID ("audition_key_toolbar");
    lockButton.setComponentID ("pitch_match");
    // The button flips its own state before buttonClicked() runs, so the handler reads the new
    // state.
    lockButton.setClickingTogglesState (true);
    transposeBox->setComponentID ("pitch_slider");
    keyButton.setComponentID ("key_box");
    modeButton.setComponentID ("mode_box");

    addAndMakeVisible (title);
    addAndMakeVisible (lockButton);
    addAndMakeVisible (*transposeBox);
    addAndMakeVisible (keyButton);
    addAndMakeVisible (modeButton);

    transposeBox->addListener (this);
    lockButton.addListener (this);
    keyButton.addListener (this);
    modeButton.addListener (this);

    // Disabled until a track is followed; setTrack() only acts on a change of track.
    setEnabled (false);
    transposeBox->setValue (0.0, juce::dontSendNotification);

    if (selectedTrack != nullptr)
        setTrack (selectedTrack);

    if (session != nullptr)
    {
        session->addListener (this);
        // JUCE ties listeners to the ValueTree object they were added to, so the tree is kept as a
        // member; a listener on a temporary would be lost with it.
        sessionState = session->getState();
        sessionState.addListener (this);
    }

    // Shows the session's key even when no track was given. If a key is already set, the help
    // callback runs while this constructor is still executing.
    update();
}

AuditionKeyToolbar::~AuditionKeyToolbar()
{
    sessionState.removeListener (this);

    if (session != nullptr)
        session->removeListener (this);

    // Calls followTrack() and not setTrack(), which would also refresh and repaint controls that
    // are about to go.
    followTrack (nullptr);
    transposeBox->removeListener (this);
}

//==============================================================================
void AuditionKeyToolbar::followTrack (EditorTrack* newTrack)
{
    followToolbarTrack (track, newTrack, *this);
}

void AuditionKeyToolbar::setTrack (EditorTrack* newTrack)
{
    // Setting the same track again does nothing; its later changes arrive through trackChanged()
    // and trackContentReplaced().
    if (newTrack == track)
        return;

    followTrack (newTrack);

    if (track == nullptr)
    {
        // Silently: a notification delivered later would reach whichever track is followed by
        // then and reset its transposition and lock.
        transposeBox->setValue (0.0, juce::dontSendNotification);
        setEnabled (false);
    }
    else
    {
        setEnabled (true);
    }

    update();
    repaint();
}

// Copies the track's and the session's state into the controls. Without a track the box and the
// lock state stay as they are; without a session the key and mode texts do.
void AuditionKeyToolbar::update()
{
    if (track != nullptr)
    {
        // During a drag the box holds what the user is choosing; the track gets it at the end.
        if (!dragging)
            transposeBox->setValue (track->getTranspose(), juce::dontSendNotification);

        lockButton.setToggleState (track->isKeyLocked(), juce::dontSendNotification);
    }

    if (session == nullptr)
        return;

    const auto key = session->getKey();
    const auto mode = session->getMode();

    if (key != -1)
    {
        // The double modulo brings a key outside 0 to 11 into the table, negative ones too: 14
        // gives 2, "D", and -3 gives 9, "A". The button uses sharp names, so key 3 reads "D#" here
        // but "Eb | D#" in the menu.
        keyButton.setButtonText (keyToolbarSharpNames[((key % 12) + 12) % 12]);
        modeButton.setButtonText (keyToolbarModeText (mode));

        // The flag is set before the call, so an update() caused by the callback does not ask
        // again.
        if (!helpRequested)
        {
            helpRequested = true;

            if (autoKeyHelp != nullptr)
                autoKeyHelp (*this);
        }
    }
    else
    {
        keyButton.setButtonText ("-");
        modeButton.setButtonText ("-");
    }

    // There is nothing to lock to without a key, and -1 stands for none.
    lockButton.setEnabled (key != -1);
}

// Goes up an octave, or wraps down when that would pass 12. From 0 repeated jumps give 12, -12 and
// 0 again; from 5 the sum 17 is too high, so the result is -7, and the next jump returns to 5.
int AuditionKeyToolbar::getOctaveJumpTarget (int semitones)
{
    auto target = semitones + 12;

    if (target > 23)
        target = semitones - 24;
    else if (target > 12)
        target = semitones - 12;

    return target;
}

void AuditionKeyToolbar::jumpOctave()
{
    const auto target = getOctaveJumpTarget (juce::roundToInt (transposeBox->getValue()));
    // Set silently, so the track gets the target once, from the call below, and not through
    // adjustableBoxValueChanged() as well.
    transposeBox->setValue (target, juce::dontSendNotification);

    if (track != nullptr)
        track->setTranspose (target, true);
}

//==============================================================================
juce::PopupMenu AuditionKeyToolbar::makeKeyMenu()
{
    juce::PopupMenu menu;

    // Ids start at 1 because a dismissed menu reports 0; handleKeyMenuResult() takes the 1 off
    // again.
    for (int key = 0; key < 12; ++key)
        menu.addItem (key + 1, keyMenuItemText (key));

    return menu;
}

juce::PopupMenu AuditionKeyToolbar::makeModeMenu()
{
    // The ids follow the menu's order, not the session's mode values; handleModeMenuResult()
    // translates them.
    juce::PopupMenu menu;
    menu.addItem (1, "Minor");
    menu.addItem (2, "Major");
    menu.addItem (3, "-");
    return menu;
}

void AuditionKeyToolbar::showKeyMenu()
{
    // A choice could not be stored without a session, so no menu opens.
    if (session == nullptr)
        return;

    juce::Component::SafePointer<AuditionKeyToolbar> safeThis (this);
    makeKeyMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&keyButton),
                                 [safeThis] (int result)
                                 {
                                     if (safeThis != nullptr)
                                         safeThis->handleKeyMenuResult (result);
                                 });
}

void AuditionKeyToolbar::showModeMenu()
{
    if (session == nullptr)
        return;

    juce::Component::SafePointer<AuditionKeyToolbar> safeThis (this);
    makeModeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&modeButton),
                                  [safeThis] (int result)
                                  {
                                      if (safeThis != nullptr)
                                          safeThis->handleModeMenuResult (result);
                                  });
}

void AuditionKeyToolbar::handleKeyMenuResult (int result)
{
    const auto chosen = session != nullptr && result >= 1 && result <= 12;

    if (chosen)
    {
        session->setKey ((result - 1) % 12);
        // Enables the lock button now that a key is set; JUCE ignores a triggered click on a
        // disabled button.
        update();

        // Choosing a key also locks the track to it. The click is delivered later and runs through
        // buttonClicked() like a real one. A lock that is already on is left alone, since a click
        // would switch it off.
        if (!lockButton.getToggleState())
            lockButton.triggerClick();

        if (messageBus != nullptr)
            messageBus->post<UiEventMessage> (juce::String ("keySelected"));
    }

    // The toggle state tells whether the last menu ended in a choice, so dismissing the menu turns
    // it off even when a key is set.
    keyButton.setToggleState (chosen, juce::dontSendNotification);
    repaint();
}

void AuditionKeyToolbar::handleModeMenuResult (int result)
{
    const auto chosen = session != nullptr && result >= 1 && result <= 3;

    if (chosen)
    {
        // "Minor" (1) stores 1, "Major" (2) stores 0 and "-" (3) stores 2, which
        // keyToolbarModeText() shows as "-".
        session->setMode (result == 1 ? 1 : (result == 2 ? 0 : 2));
        update();
    }

    modeButton.setToggleState (chosen, juce::dontSendNotification);
    repaint();
}

//==============================================================================
void AuditionKeyToolbar::buttonClicked (juce::Button* button)
{
    if (button == &keyButton)
        showKeyMenu();
    else if (button == &modeButton)
        showModeMenu();
    else if (button == &lockButton && track != nullptr)
        track->setKeyLock (lockButton.getToggleState(), true);
}

void AuditionKeyToolbar::adjustableBoxValueChanged (ZAdjustableBox*)
{
    // Values passed through during a drag are skipped; adjustableBoxDragEnded() applies the last
    // one.
    if (dragging || track == nullptr)
        return;

    // Switching the lock off puts the track back to 0 and shows that in the box, so the value
    // the user set is read first.
    const auto wanted = transposeBox->getValue();
    track->setKeyLock (false, true);
    transposeBox->setValue (wanted, juce::dontSendNotification);
    track->setTranspose (wanted, true);
}

void AuditionKeyToolbar::adjustableBoxDragStarted (ZAdjustableBox*)
{
    // Set before the lock is released, so that an update() this causes leaves the box alone.
    dragging = true;

    if (track != nullptr)
        track->setKeyLock (false, true);
}

void AuditionKeyToolbar::adjustableBoxDragEnded (ZAdjustableBox*)
{
    if (!dragging)
        return;

    // From here update() may write to the box again, which is why the value is saved before the
    // lock call and restored after it.
    dragging = false;

    // Switching the lock off puts the track back to 0; the box keeps what the drag reached.
    const auto reached = transposeBox->getValue();

    if (track != nullptr)
        track->setKeyLock (false, true);

    transposeBox->setValue (reached, juce::dontSendNotification);

    if (track != nullptr)
        track->setTranspose (reached, true);
}

void AuditionKeyToolbar::trackChanged (EditorTrack&)
{
    update();
}

void AuditionKeyToolbar::trackContentReplaced (EditorTrack&)
{
    update();
}

void AuditionKeyToolbar::sessionContentChanged (EditorSession&)
{
    update();
}

void AuditionKeyToolbar::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // JUCE also reports changes in child trees, so a property of the same name further down is
    // filtered out.
    if (tree == sessionState && (property == EditorSessionIds::key || property == EditorSessionIds::mode))
        update();
}

//==============================================================================
void AuditionKeyToolbar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::editorToolbarBorders);
}

void AuditionKeyToolbar::resized()
{
    // The title fills the upper half and the four controls share the lower one, leaving the last
    // column free. At width 202 the controls are 40, 60, 40 and 58 wide and start at 0, 41, 102
    // and 143, so they end at 201.
    const auto w = getWidth();
    const auto h = getHeight();
    const auto w1 = juce::jmax (0, w - 1);
    const auto lowerTop = h / 2;
    const auto lower = h - h / 2;

    title.setBounds (0, 0, w1, juce::jmax (0, h / 2 - 1));

    auto x = 0;
    auto rest = w1;

    // Each control takes its share of what is left, then a 1-pixel gap when room remains.
    const auto place = [&] (juce::Component& c, int wanted)
    {
        // Clamped to what is left, so a very narrow toolbar gives zero widths and never negative
        // ones.
        const auto width = juce::jmax (0, juce::jmin (rest, wanted));
        c.setBounds (x, lowerTop, width, lower);
        x += width;
        rest -= width;

        const auto gap = juce::jmin (rest, 1);
        x += gap;
        rest -= gap;
    };

    place (*transposeBox, (int)std::floor (0.2 * w));
    place (lockButton, (int)std::floor (0.3 * w));
    place (keyButton, (int)std::floor (0.2 * w));
    // Takes whatever remains, so pixels lost to rounding down end up here.
    place (modeButton, rest);
}
