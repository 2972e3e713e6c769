/*
 * Turns mouse drags, wheel steps, Alt+clicks and typed text into one number held in a shareable
 * juce::Value. These inputs end in setValue(), which constrains the number, stores it, repaints
 * and then notifies. Drags and wheel steps pass through a proportion of the range, so the skew
 * applies to them, and a DragNotification brackets them with start and end calls. Hooks and
 * listeners may delete the box, so code that goes on after such a call first checks a SafePointer.
 * Typing happens in a temporary TextEditor, during which the box is modal.
 */
#include "z_adjustable_box.h"

#include <foundation/sv_rounding.h>

#include <cmath>

//==============================================================================
ZAdjustableBox::DragNotification::DragNotification (ZAdjustableBox& box) : owner (&box)
{
    // The hook may delete the box; the SafePointer then reads null and the listeners are skipped.
    box.startedDragging();

    if (owner != nullptr)
        owner->callListeners (ListenerCall::dragStarted);
}

ZAdjustableBox::DragNotification::~DragNotification()
{
    if (owner == nullptr)
        return;

    owner->stoppedDragging();

    if (owner != nullptr)
        owner->callListeners (ListenerCall::dragEnded);
}

//==============================================================================
ZAdjustableBox::ZAdjustableBox()
{
    setWantsKeyboardFocus (false);
    setRepaintsOnMouseActivity (true);

    // A void var would read as 0 too, but sharing the value with another control should hand it
    // a number from the start.
    currentValue = 0.0;
    currentValue.addListener (this);
}

ZAdjustableBox::~ZAdjustableBox()
{
    currentValue.removeListener (this);
    closeEditor();
    // Ending the drag tells the listeners, so it has to come before they are cleared. From this
    // destructor stoppedDragging() runs in the base version, not in a subclass's override.
    currentDrag.reset();

    listeners.clear();
}

//==============================================================================
double ZAdjustableBox::getValue() const
{
    return (double)currentValue.getValue();
}

double ZAdjustableBox::constrainedValue (double value) const
{
    // Written as a negation so that a NaN limit also counts as an empty range.
    if (!(maximum > minimum))
        return minimum;

    // Steps count from the minimum. With a range of 0 to 10 and an interval of 4, 5 becomes 4,
    // while 10 is rounded up to 12 and clipped to 10 below, so the maximum can be reached even
    // when it is off the grid.
    if (interval > 0.0)
        value = minimum + interval * std::floor ((value - minimum) / interval + 0.5);

    return juce::jlimit (minimum, maximum, value);
}

void ZAdjustableBox::setValue (double newValue, juce::NotificationType notification)
{
    newValue = constrainedValue (newValue);

    if (newValue == lastCurrentValue)
        return;

    // Recorded before anything is written or announced, so that a call coming back with the same
    // number stops at the comparison above.
    lastCurrentValue = newValue;
    juce::Component::SafePointer<ZAdjustableBox> alive (this);

    // Writing the shared value tells its other holders; it comes back to valueChanged (Value&)
    // later, where it equals lastCurrentValue and stops.
    if ((double)currentValue.getValue() != newValue)
        currentValue = newValue;

    if (alive == nullptr)
        return;

    repaint();

    if (notification == juce::dontSendNotification)
        return;

    valueChanged();

    if (alive == nullptr)
        return;

    if (notification == juce::sendNotificationSync)
    {
        // Drops a notice still queued from an earlier asynchronous change; the listeners would
        // otherwise be called again for it.
        cancelPendingUpdate();
        callListeners (ListenerCall::valueChanged);
    }
    else
    {
        // Several changes made before the message loop runs are merged into one call, in which the
        // listeners read the latest value.
        triggerAsyncUpdate();
    }
}

void ZAdjustableBox::setRange (double newMinimum, double newMaximum, double newInterval)
{
    if (newMinimum == minimum && newMaximum == maximum && newInterval == interval)
        return;

    minimum = newMinimum;
    maximum = newMaximum;
    interval = newInterval;

    // As many decimals as the interval has digits after the point, looked at to seven places.
    // An interval too fine to show in seven places rounds to no digits at all; stripping those
    // "zeros" would show whole numbers, so such an interval keeps all seven.
    numDecimalPlaces = 7;

    if (interval != 0.0)
    {
        // An interval of 0.25 gives 2500000; stripping five zeros leaves 2 decimals. An interval
        // of 1 loses seven zeros and leaves none. The rounding removes binary fraction errors that
        // would upset the test for a remainder of 0.
        auto digits = std::abs (roundHalfToEven (interval * 10000000.0));

        while (digits != 0.0 && numDecimalPlaces > 0 && std::fmod (digits, 10.0) == 0.0)
        {
            --numDecimalPlaces;
            digits /= 10.0;
        }
    }

    setValue (getValue(), juce::dontSendNotification);
}

void ZAdjustableBox::setDoubleClickReturnValue (double valueToSetOnAltClick)
{
    // Applied by Alt+click in mouseDown(), not by a double-click. The range is checked at the
    // click, so this may be called before setRange().
    doubleClickReturnValue = valueToSetOnAltClick;
    doubleClickToValue = true;
}

double ZAdjustableBox::snapValue (double attemptedValue, DragMode)
{
    return attemptedValue;
}

//==============================================================================
double ZAdjustableBox::valueToProportionOfLength (double value) const
{
    // With a range of 0 to 10 and a skew of 0.5, the value 2.5 lies at 0.25 and maps to 0.5: a
    // skew below 1 gives the low values more of the drag.
    const auto proportion = (value - minimum) / (maximum - minimum);
    return skewFactor == 1.0 ? proportion : std::pow (proportion, skewFactor);
}

double ZAdjustableBox::proportionOfLengthToValue (double proportion) const
{
    // Undoes the power: with a skew of 0.5, 0.5 goes back to 0.25. Zero is left out because its
    // logarithm is not finite; it maps to the minimum as it is.
    if (skewFactor != 1.0 && proportion > 0.0)
        proportion = std::exp (std::log (proportion) / skewFactor);

    return minimum + (maximum - minimum) * proportion;
}

//==============================================================================
juce::String ZAdjustableBox::getTextFromValue (double value)
{
    // Whole numbers need their own branch, because juce::String takes zero places to mean its
    // default format.
    if (numDecimalPlaces <= 0)
        return juce::String (roundHalfToEvenInt (value)) + textSuffix;

    return juce::String (value, numDecimalPlaces) + textSuffix;
}

double ZAdjustableBox::getValueFromText (const juce::String& text)
{
    auto t = text.trimStart();

    if (textSuffix.isNotEmpty() && t.endsWith (textSuffix))
        t = t.dropLastCharacters (textSuffix.length());

    while (t.startsWithChar ('+'))
        t = t.substring (1).trimStart();

    // Reading stops at the first other character, so "3.5 dB " gives 3.5 even when its trailing
    // blank kept the suffix from matching. An exponent is not read: "1e3" gives 1.
    return t.initialSectionContainingOnly ("0123456789.,-").getDoubleValue();
}

//==============================================================================
void ZAdjustableBox::addListener (Listener* listener)
{
    listeners.add (listener);
}

void ZAdjustableBox::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void ZAdjustableBox::callListeners (ListenerCall call)
{
    listeners.callNewestFirst (*this,
                               [this, call] (Listener& listener)
                               {
                                   switch (call)
                                   {
                                       case ListenerCall::valueChanged:
                                           listener.adjustableBoxValueChanged (this);
                                           break;
                                       case ListenerCall::dragStarted:
                                           listener.adjustableBoxDragStarted (this);
                                           break;
                                       case ListenerCall::dragEnded:
                                           listener.adjustableBoxDragEnded (this);
                                           break;
                                   }
                               });
}

void ZAdjustableBox::handleAsyncUpdate()
{
    cancelPendingUpdate();
    callListeners (ListenerCall::valueChanged);
}

void ZAdjustableBox::valueChanged (juce::Value&)
{
    // A number written by another holder is constrained too: with the box at 5 and a range of 0 to
    // 10, 12 is stored back as 10.
    setValue ((double)currentValue.getValue(), juce::dontSendNotification);
}

//==============================================================================
void ZAdjustableBox::mouseDown (const juce::MouseEvent& e)
{
    useDragEvents = false;

    juce::Component::SafePointer<ZAdjustableBox> alive (this);
    // Ends a drag left over from an earlier press; this tells the listeners, hence the check that
    // follows.
    currentDrag.reset();

    if (alive == nullptr || !isEnabled())
        return;

    // Read once at the press: Ctrl pressed or released later does not change the speed of this
    // drag.
    fineDrag = e.mods.isCtrlDown();

    // Alt must be the only modifier held; Alt with Shift, for instance, starts an ordinary drag.
    if (doubleClickToValue && doubleClickReturnValue >= minimum && doubleClickReturnValue <= maximum &&
        e.mods.withoutMouseButtons() == juce::ModifierKeys (juce::ModifierKeys::altModifier))
    {
        setValue (doubleClickReturnValue, juce::sendNotificationAsync);
        return;
    }

    if (!(maximum > minimum))
        return;

    useDragEvents = true;
    // The drag is measured from this value and the press position, not from the previous event, so
    // rounding to the interval does not add up and slow movements are not lost.
    valueOnMouseDown = getValue();
    e.source.enableUnboundedMouseMovement (true, false);

    // Held in a local until the box is known to exist: the start notice may delete the box, and
    // currentDrag with it.
    auto drag = std::make_unique<DragNotification> (*this);

    if (alive == nullptr)
        return;

    currentDrag = std::move (drag);
    mouseDrag (e);
}

void ZAdjustableBox::mouseDrag (const juce::MouseEvent& e)
{
    // Only a mouse-down that may start a drag lets the value follow the mouse: not one on a
    // disabled box, nor the Alt+click that has just set the return value.
    if (!useDragEvents || !e.mouseWasDraggedSinceMouseDown() || !(maximum > minimum))
        return;

    // On a linear range of 0 to 10 starting at 5, moving 408 pixels right adds 408 / 4080 = 0.1
    // and gives 6; with Ctrl the extent is 20400 and the result 5.2.
    const auto dx = e.x - e.getMouseDownX();
    const auto dy = e.y - e.getMouseDownY();
    const auto extent = pixelsForFullDragExtent * (fineDrag ? 5.0 : 1.0);

    // Right and up both raise the value.
    const auto proportion =
        juce::jlimit (0.0, 1.0, valueToProportionOfLength (valueOnMouseDown) + (double)(dx - dy) / extent);
    const auto value = juce::jlimit (minimum, maximum, proportionOfLengthToValue (proportion));

    setValue (snapValue (value, absoluteDrag), juce::sendNotificationSync);
}

void ZAdjustableBox::mouseUp (const juce::MouseEvent&)
{
    if (isEnabled() && useDragEvents && maximum > minimum)
        restoreMouseIfHidden();

    // Comes last because the end notice may delete the box. It also runs for a box disabled during
    // the drag, so a started drag gets its end.
    currentDrag.reset();
}

void ZAdjustableBox::restoreMouseIfHidden()
{
    const auto centre =
        localPointToGlobal (juce::Point<float> ((float)getWidth() / 2.0f, (float)getHeight() / 2.0f));

    for (auto source : juce::Desktop::getInstance().getMouseSources())
    {
        // Only sources still in unbounded mode are touched, so repeated calls do not pull a normal
        // pointer to the box.
        if (source.isUnboundedMouseMovementEnabled())
        {
            source.enableUnboundedMouseMovement (false);
            source.setScreenPosition (centre);
        }
    }
}

void ZAdjustableBox::modifierKeysChanged (const juce::ModifierKeys&)
{
    // Any modifier change during a drag brings the pointer back, but the drag itself goes on.
    restoreMouseIfHidden();
}

void ZAdjustableBox::mouseDoubleClick (const juce::MouseEvent&)
{
    if (editableOnDoubleClick)
        showEditor();
}

void ZAdjustableBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A box that does not take the wheel leaves it to its parents (a viewport scrolls on). A
    // disabled box does not change its value either.
    if (!scrollWheelEnabled || !isEnabled())
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    // Some systems deliver the same wheel event twice; as every step moves by at least one
    // interval, taking both would move twice as far.
    if (e.eventTime == lastMouseWheelTime)
        return;

    lastMouseWheelTime = e.eventTime;

    if (!(maximum > minimum) || e.mods.isAnyMouseButtonDown())
        return;

    // The axis that moved further decides; sideways movement counts with its sign flipped, and a
    // reversed wheel is turned back.
    const auto amount = (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY) *
                        (wheel.isReversed ? -1.0f : 1.0f);
    const auto value = getValue();
    const auto proportion =
        juce::jlimit (0.0, 1.0, valueToProportionOfLength (value) + (double)amount * (double)0.15f);
    const auto delta = proportionOfLengthToValue (proportion) - value;

    // At an end of the range the clipped proportion gives no change, and the step passes without
    // start and end notices.
    if (delta == 0.0)
        return;

    // On a linear range of 0 to 10 with interval 1, an amount of 0.1 at value 5 gives a delta of
    // 0.15. Rounding would bring that back to 5, so the step is raised to a whole interval and
    // gives 6.
    const auto newValue = value + (delta < 0.0 ? -1.0 : 1.0) * juce::jmax (std::abs (delta), interval);

    juce::Component::SafePointer<ZAdjustableBox> alive (this);
    // Lives to the end of the method, so the listeners hear start, change and end in that order.
    const DragNotification drag (*this);

    if (alive != nullptr)
        setValue (snapValue (newValue, notDragging), juce::sendNotificationSync);
}

//==============================================================================
void ZAdjustableBox::showEditor()
{
    if (editor != nullptr)
        return;

    editor = std::make_unique<juce::TextEditor> (getName());
    editor->setFont (editorFont);
    copyAllExplicitColoursTo (*editor);
    addAndMakeVisible (*editor);

    // The plain value, without the suffix or the rounding of the display, so that an unchanged
    // edit does not cut decimals the box hides.
    editor->setText (juce::String (getValue()), false);
    editor->addListener (this);
    editor->grabKeyboardFocus();
    editor->selectAll();

    resized();
    repaint();

    // Modal without taking focus, so that a click anywhere else arrives as inputAttemptWhenModal
    // and ends the edit, while the keys still go to the editor.
    enterModalState (false);

    // Checked again because focus or modal callbacks may have closed the editor meanwhile.
    if (editor != nullptr)
        editor->grabKeyboardFocus();
}

void ZAdjustableBox::hideEditor()
{
    closeEditor();
}

void ZAdjustableBox::closeEditor()
{
    if (editor == nullptr)
        return;

    // False means that the box counts as modal even when another modal component lies above it.
    if (isCurrentlyModal (false))
        exitModalState (0);

    // The editor may be calling us from its own message handler; it checks for its deletion
    // after each listener call.
    editor.reset();
    repaint();
}

void ZAdjustableBox::commitEditorText()
{
    if (editor == nullptr)
        return;

    const auto text = editor->getText();
    juce::Component::SafePointer<ZAdjustableBox> alive (this);

    // Text without a number reads 0 and is then constrained: a range of 1 to 10 gives 1. The
    // subclass's valueChanged() hook runs inside this call and may delete the box.
    setValue (getValueFromText (text), juce::sendNotificationAsync);

    if (alive != nullptr)
        closeEditor();
}

void ZAdjustableBox::textEditorReturnKeyPressed (juce::TextEditor&)
{
    commitEditorText();
}

void ZAdjustableBox::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    closeEditor();
}

void ZAdjustableBox::textEditorTextChanged (juce::TextEditor&)
{
    // While the user types, the focus is inside the box and nothing happens; text changed from
    // elsewhere is committed at once.
    if (editor != nullptr && !hasKeyboardFocus (true) && !isCurrentlyBlockedByAnotherModalComponent())
        commitEditorText();
}

void ZAdjustableBox::textEditorFocusLost (juce::TextEditor&)
{
    // Focus lost to another modal component, such as a popup menu, keeps the edit open.
    if (editor != nullptr && !hasKeyboardFocus (true) && !isCurrentlyBlockedByAnotherModalComponent())
        commitEditorText();
}

void ZAdjustableBox::inputAttemptWhenModal()
{
    if (editor != nullptr)
        commitEditorText();
}

//==============================================================================
void ZAdjustableBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
    g.setColour (juce::Colour (0xffffffff));
    g.drawText (getTextFromValue (getValue()), getLocalBounds(), juce::Justification::centred, false);
}

void ZAdjustableBox::resized()
{
    // showEditor() also calls this directly, to give a new editor its bounds.
    if (editor != nullptr)
        editor->setBounds (0, 0, juce::jmax (0, getWidth()), juce::jmax (0, getHeight()));
}
