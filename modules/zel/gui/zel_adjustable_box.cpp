/*
 * Turns dragging, wheel turns, Alt+click and typed text into one rounded and clamped number, shows
 * it and reports its changes. These inputs, as well as outside changes to the shared juce::Value,
 * end in setValue(), which stores the number, redraws and hands over to notifyListeners(). The
 * number is held twice: currentValue is what gestures and paint() work from, while value is the
 * copy other objects can share. Drags and wheel turns do their arithmetic on a position from 0 to
 * 1, converted by valueToProportion() and proportionToValue(). A gesture lasts as long as the
 * DragNotification held in dragNotification, and typing lasts as long as the TextEditor held in
 * editor.
 */
#include "zel_adjustable_box.h"

#include <cmath>

namespace zel
{

namespace
{
// The number shown for a value: rounded to a whole number below one decimal place. Infinities and
// NaN (a box with an unbounded range) are written as such instead of being converted to an int.
juce::String formatBoxNumber (double x, int decimalPlaces)
{
    if (decimalPlaces >= 1)
        return juce::String (x, decimalPlaces);

    // Rounds halves away from zero, so 2.5 gives "3". The bound keeps the number well inside the
    // range of juce::int64, outside which the cast would be undefined; larger and non-finite
    // numbers take the line below.
    if (std::isfinite (x) && std::abs (x) < 9.0e15)
        return juce::String ((juce::int64)std::round (x));

    return juce::String (x);
}
} // namespace

//==============================================================================
struct AdjustableBox::DragNotification
{
    explicit DragNotification (AdjustableBox& b) : box (b)
    {
        box.startedDragging();
        juce::Component::BailOutChecker checker (&box);
        // A listener may delete the box from its callback; the checker then stops the loop before
        // it touches the dead listener list.
        box.listeners.callChecked (checker, [this] (Listener& l) { l.adjustableBoxDragStarted (&box); });
    }

    ~DragNotification()
    {
        box.stoppedDragging();
        // Cleared between the hook and the listeners: stoppedDragging() still sees thumb 0 after a
        // drag, whereas adjustableBoxDragEnded() already reads -1.
        box.draggedThumb = -1;
        juce::Component::BailOutChecker checker (&box);
        box.listeners.callChecked (checker, [this] (Listener& l) { l.adjustableBoxDragEnded (&box); });
    }

    AdjustableBox& box;

    JUCE_DECLARE_NON_COPYABLE (DragNotification)
};

//==============================================================================
AdjustableBox::AdjustableBox (const juce::String& name, bool withValueLabel) : juce::Component (name)
{
    value = currentValue;
    value.addListener (this);

    if (withValueLabel)
    {
        // A virtual call from a constructor reaches this class's own version, and textFromValue is
        // still empty here, so the label starts with the built-in text "0.00". Other formatting
        // shows from the next updateLabelText() that follows; assigning textFromValue does not
        // trigger one.
        valueLabel = std::make_unique<juce::Label> (name, getTextFromValue (currentValue));
        valueLabel->setJustificationType (juce::Justification::centred);
        valueLabel->setInterceptsMouseClicks (false, false); // every gesture belongs to the box
        addAndMakeVisible (*valueLabel);
    }
}

AdjustableBox::~AdjustableBox()
{
    cancelPendingUpdate();
    // Sends the end of a gesture that is still open while the listener list exists. A subclass is
    // already destroyed at this point, so its override of stoppedDragging() is not reached from
    // here.
    dragNotification.reset();
    value.removeListener (this);
}

//==============================================================================
void AdjustableBox::setValue (double newValue, juce::NotificationType notification)
{
    const auto x = constrainValue (newValue);

    if (x == currentValue)
        return;

    if (valueLabel != nullptr)
        valueLabel->hideEditor (true);

    // Stored before the juce::Value is written. That write comes back later as valueChanged(),
    // which calls setValue() again, finds the number equal to currentValue and returns, so the two
    // do not chase each other.
    currentValue = x;

    // When the change came from the juce::Value itself the number often matches already and no
    // write is needed. If rounding or clamping altered it, the corrected number is written back
    // for everyone sharing the Value.
    if (static_cast<double> (value.getValue()) != x)
        value = x;

    updateLabelText();
    repaint();
    notifyListeners (notification);
}

double AdjustableBox::getValue() const
{
    return value.getValue();
}

double AdjustableBox::constrainValue (double x) const
{
    // Steps are counted from minimum, not from zero. In the range 1 to 10 with interval 4, 6 gives
    // floor (1.25 + 0.5) = 1 step, so 5.
    if (interval > 0.0)
        x = std::floor ((x - minimum) / interval + 0.5) * interval + minimum;

    if (x <= minimum || minimum >= maximum)
        return minimum;

    // Clamping comes after rounding because rounding can overshoot. In the range 0 to 10 with
    // interval 4, 10 becomes floor (2.5 + 0.5) * 4 = 12 and is brought back to 10, which is then a
    // valid value although it is no multiple of 4.
    return juce::jmin (x, maximum);
}

void AdjustableBox::notifyListeners (juce::NotificationType notification)
{
    if (notification == juce::dontSendNotification)
        return;

    valueChangedHook();

    if (notification == juce::sendNotificationSync)
    {
        // A synchronous change replaces a notification still waiting from an earlier asynchronous
        // one, so listeners are not told a second time about the same state.
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        // Several changes made before the message arrives merge into one callback, in which
        // listeners read the latest value.
        triggerAsyncUpdate();
    }
}

void AdjustableBox::setRange (double newMinimum, double newMaximum, double newInterval)
{
    minimum = newMinimum;
    maximum = newMaximum;
    interval = newInterval;
    setValue (currentValue, juce::dontSendNotification);
    // setValue() returns early when the number itself stays the same, yet a percentage text
    // depends on the range: 0.5 reads "50%" in 0 to 1 but "25%" in 0 to 2.
    updateLabelText();
    repaint();
}

void AdjustableBox::setSkewFactor (double newSkew)
{
    // proportionToValue() divides by the skew, so zero is not allowed. Changing the skew leaves
    // the value alone and only alters how far the pointer travels for it.
    jassert (newSkew > 0.0);
    skewFactor = newSkew;
}

double AdjustableBox::valueToProportion (double v) const
{
    if (maximum <= minimum)
        return 0.0;

    const auto proportion = (v - minimum) / (maximum - minimum);
    // With skew 0.5 and the range 0 to 100, the value 25 lies at 0.25 ^ 0.5 = 0.5, so the lowest
    // quarter of the range takes half the travel.
    return skewFactor == 1.0 ? proportion : std::pow (proportion, skewFactor);
}

double AdjustableBox::proportionToValue (double proportion) const
{
    // Undoes the power above: position 0.5 with skew 0.5 gives exp (log (0.5) / 0.5) = 0.25.
    // Position 0 bypasses the logarithm and yields the minimum.
    const auto q =
        (skewFactor != 1.0 && proportion > 0.0) ? std::exp (std::log (proportion) / skewFactor) : proportion;
    return minimum + (maximum - minimum) * q;
}

//==============================================================================
void AdjustableBox::setTextSuffix (const juce::String& newSuffix)
{
    textSuffix = newSuffix;
    updateLabelText();
    repaint();
}

void AdjustableBox::setDecimalPlaces (int newDecimalPlaces)
{
    decimalPlaces = newDecimalPlaces;
    updateLabelText();
    repaint();
}

void AdjustableBox::setShowAsPercentage (bool shouldShowAsPercentage, bool offWhenAtZero)
{
    showAsPercentage = shouldShowAsPercentage;
    offAtZero = offWhenAtZero;
    updateLabelText();
    repaint();
}

void AdjustableBox::setEditorFont (const juce::Font& newFont)
{
    editorFont = newFont;

    if (valueLabel != nullptr)
        valueLabel->setFont (newFont);

    repaint();
}

void AdjustableBox::updateLabelText()
{
    if (valueLabel == nullptr)
        return;

    const auto text = getTextFromValue (getValue());

    if (valueLabel->getText() != text)
        valueLabel->setText (text, juce::dontSendNotification);
}

//==============================================================================
juce::String AdjustableBox::getTextFromValue (double v)
{
    if (textFromValue)
        return textFromValue (v);

    if (showAsPercentage)
    {
        const auto p = (v - minimum) / (maximum - minimum);

        // The test is on the exact position, not on the rounded percentage: 0.001 in the range 0
        // to 1 shows "0%", and only the range start itself shows "OFF".
        if (p != 0.0 || !offAtZero)
            return formatBoxNumber (std::trunc (p * 100.0 + 0.5), 0) + "%";

        return "OFF";
    }

    return formatBoxNumber (v, decimalPlaces) + textSuffix;
}

double AdjustableBox::getValueFromText (const juce::String& text)
{
    if (valueFromText)
        return valueFromText (text);

    auto t = text.trim();

    // Reads back what getTextFromValue() shows: "50%" in the range 0 to 2 gives 1, because number
    // parsing stops at the percent sign, and "OFF" parses as 0 and gives the minimum.
    if (showAsPercentage)
        return minimum + (maximum - minimum) * t.getDoubleValue() * 0.01;

    // The suffix goes first, then the plus signs, which the character set below does not contain
    // and which would leave an empty number. With the suffix " dB", "+6 dB" becomes "+6" and then
    // "6".
    if (textSuffix.isNotEmpty() && t.endsWith (textSuffix))
        t = t.dropLastCharacters (textSuffix.length());

    while (t.startsWithChar ('+'))
        t = t.substring (1);

    return t.initialSectionContainingOnly ("0123456789.,-").getDoubleValue();
}

double AdjustableBox::snapValue (double attemptedValue, int)
{
    return attemptedValue;
}

//==============================================================================
void AdjustableBox::addListener (Listener* listener)
{
    listeners.add (listener);
}

void AdjustableBox::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void AdjustableBox::handleAsyncUpdate()
{
    cancelPendingUpdate();
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [this] (Listener& l) { l.adjustableBoxValueChanged (this); });
}

void AdjustableBox::valueChanged (juce::Value&)
{
    // An outside change runs through the same rounding and clamping as any other, without
    // valueChangedHook() or listener calls.
    setValue (value.getValue(), juce::dontSendNotification);
}

//==============================================================================
void AdjustableBox::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff808080));
    g.drawRect (getLocalBounds());

    if (valueLabel == nullptr)
    {
        g.setColour (juce::Colours::black);
        g.setFont (editorFont);
        g.drawText (getTextFromValue (currentValue), getLocalBounds(), juce::Justification::centred, false);
    }
}

void AdjustableBox::resized()
{
    lastHeight = getHeight();

    if (valueLabel != nullptr)
        valueLabel->setBounds (getLocalBounds());

    if (editor != nullptr)
        editor->setBounds (getLocalBounds());
}

//==============================================================================
void AdjustableBox::mouseDown (const juce::MouseEvent& e)
{
    mouseDownPosition = lastDragPosition = e.position;
    // Closes a gesture left over from an earlier press before a new one can open, even if the box
    // has been disabled since.
    dragNotification.reset();

    if (!isEnabled())
        return;

    // Sampled once per press, so pressing or releasing Ctrl during the drag does not make the
    // value jump.
    fineMode = e.mods.isCtrlDown();

    // Alt must be the only modifier: Alt+Ctrl starts a fine drag instead. After a reset dragging
    // stays false, so mouseDrag() ignores the rest of this press.
    if (resetOnAltClick && resetValue >= minimum && resetValue <= maximum &&
        e.mods.withoutMouseButtons() == juce::ModifierKeys (juce::ModifierKeys::altModifier))
    {
        setValue (resetValue, juce::sendNotificationAsync);
        return;
    }

    if (minimum >= maximum)
        return;

    dragging = true;

    if (valueLabel != nullptr)
        valueLabel->hideEditor (true);

    // Thumb and starting value are set before the DragNotification is made, since its constructor
    // already calls the listeners, who may ask for them.
    draggedThumb = 0;
    valueOnMouseDown = currentValue;
    e.source.enableUnboundedMouseMovement (true);
    dragNotification = std::make_unique<DragNotification> (*this);
    mouseDrag (e);
}

void AdjustableBox::mouseDrag (const juce::MouseEvent& e)
{
    if (!dragging)
        return;

    const auto dx = e.position.x - std::round (mouseDownPosition.x);
    const auto dy = e.position.y - std::round (mouseDownPosition.y);

    // Squares keep the larger movement dominant, so a slightly diagonal drag still feels
    // like one along its main direction; right and up raise the value.
    const double s = (dx > 0 ? dx * dx : -dx * dx) + (dy > 0 ? -dy * dy : dy * dy);
    const double sign = s > 0 ? 1.0 : (s < 0 ? -1.0 : 0.0);
    // Moving 30 pixels right and 40 up gives 900 + 1600 = 2500, whose root 50 over a sensitivity
    // of 250 adds 0.2 to the position; 30 right and 40 down gives 900 - 1600 = -700 and lowers it
    // by about 0.106.
    const double m = sign * std::sqrt (std::abs (s)) / (fineMode ? 5.0 * dragSensitivity : dragSensitivity);

    // Measured from the value at mouse-down, not from the last event, so rounding to the interval
    // does not swallow slow movements: they add up until the next step is reached.
    auto newValue = proportionToValue (juce::jlimit (0.0, 1.0, valueToProportion (valueOnMouseDown) + m));
    newValue = juce::jlimit (minimum, maximum, newValue);
    setValue (snapValue (newValue, 1),
              notifyOnRelease ? juce::dontSendNotification : juce::sendNotificationSync);
    lastDragPosition = e.position;
}

void AdjustableBox::mouseUp (const juce::MouseEvent&)
{
    if (isEnabled() && dragging && minimum < maximum)
    {
        dragging = false;
        restorePointer();

        // During the drag setValue() was told to notify nobody, so the hook is called here by
        // hand. The listeners' call is posted, and therefore arrives after the drag end sent
        // below.
        if (notifyOnRelease && currentValue != valueOnMouseDown)
        {
            valueChangedHook();
            triggerAsyncUpdate();
        }
    }

    // Also reached when the box was disabled or its range emptied during the drag, so the gesture
    // still ends.
    dragging = false;
    dragNotification.reset();
}

void AdjustableBox::restorePointer()
{
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isUnboundedMouseMovementEnabled())
            source.enableUnboundedMouseMovement (false);

    // The pointer was hidden wherever the drag took it; it reappears where the user looks.
    juce::Desktop::setMousePosition (getScreenBounds().getCentre());
}

void AdjustableBox::modifierKeysChanged (const juce::ModifierKeys&)
{
    // Only a pointer that was hidden for a drag is brought back; moving a visible pointer
    // whenever a modifier is pressed over the box would only get in the way.
    bool anyUnbounded = false;

    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        anyUnbounded = anyUnbounded || source.isUnboundedMouseMovementEnabled();

    if (anyUnbounded)
        restorePointer();
}

void AdjustableBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (!wheelEnabled)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    // Events with the same time stamp count as one turn. Wheel events dropped here are not passed
    // to the parent, unlike those of a box whose wheel is turned off.
    if (e.eventTime == lastWheelTime || minimum >= maximum || e.mods.isAnyMouseButtonDown())
        return;

    lastWheelTime = e.eventTime;

    if (valueLabel != nullptr)
        valueLabel->hideEditor (false);

    const auto v = currentValue;
    double w = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;

    if (wheel.isReversed)
        w = -w;

    w *= 0.15;

    const auto target = proportionToValue (juce::jlimit (0.0, 1.0, valueToProportion (v) + w));

    // At an end of the range the clamped position can lead back to the same value; returning here
    // spares listeners a drag start and end around no change.
    if (target == v)
        return;

    // A small wheel movement still moves by at least one step, or it would be rounded away.
    const auto direction = target > v ? 1.0 : -1.0;
    // With the range 0 to 1, interval 0.1 and value 0.5, a wheel delta of 0.1 aims at 0.515, which
    // would round back to 0.5; the minimum step makes it 0.6.
    const auto newValue = v + direction * juce::jmax (std::abs (target - v), interval);

    juce::Component::BailOutChecker checker (this);
    dragNotification = std::make_unique<DragNotification> (*this);

    if (checker.shouldBailOut())
        return;

    setValue (snapValue (newValue, 0), juce::sendNotificationSync);

    // If a listener deleted the box during setValue(), its destructor has already ended the
    // gesture and the member must not be touched.
    if (!checker.shouldBailOut())
        dragNotification.reset();
}

void AdjustableBox::mouseDoubleClick (const juce::MouseEvent&)
{
    if (editOnDoubleClick)
        showEditor();
}

//==============================================================================
std::unique_ptr<juce::TextEditor> AdjustableBox::createEditorComponent()
{
    auto newEditor = std::make_unique<juce::TextEditor> (getName());
    newEditor->setFont (editorFont);
    return newEditor;
}

void AdjustableBox::showEditor()
{
    if (editor != nullptr)
        return;

    editor = createEditorComponent();
    addAndMakeVisible (*editor);
    // The editor shows the full value, not the rounded display text, so nothing is lost when
    // the user just presses Return.
    editor->setText (juce::String (currentValue), false);
    editor->addListener (this);
    editor->selectAll();
    resized();
    repaint();
    // The argument keeps the box from taking the focus itself, which goes to the editor on the
    // next line.
    enterModalState (false);
    editor->grabKeyboardFocus();
}

void AdjustableBox::commitEditor()
{
    if (editor == nullptr)
        return;

    const auto text = editor->getText();
    // The listeners are told later, but valueChangedHook() runs inside setValue() and could delete
    // the box.
    juce::Component::BailOutChecker checker (this);
    setValue (getValueFromText (text), juce::sendNotificationAsync);

    if (!checker.shouldBailOut())
        closeEditor();
}

void AdjustableBox::closeEditor()
{
    exitModalState (0);

    // The editor may be the one calling us: it copes with being deleted from its own
    // listener callbacks, but not with being deleted twice.
    auto outgoing = std::move (editor);

    // By now the member is null and the box no longer listens, so a focus loss caused by deleting
    // the editor at the end of this function cannot commit the text. This matters for Escape,
    // which must leave the value as it was.
    if (outgoing != nullptr)
        outgoing->removeListener (this);

    repaint();
}

bool AdjustableBox::keyboardFocusHasLeft() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus on the box or on anything inside it, such as the editor, counts as still here. When no
    // component has the focus, focused is null and the result is true.
    return focused != this && !isParentOf (focused) && !hasKeyboardFocus (false);
}

void AdjustableBox::textEditorTextChanged (juce::TextEditor&)
{
    if (keyboardFocusHasLeft())
        commitEditor();
}

void AdjustableBox::textEditorReturnKeyPressed (juce::TextEditor&)
{
    commitEditor();
}

void AdjustableBox::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    closeEditor();
}

void AdjustableBox::textEditorFocusLost (juce::TextEditor&)
{
    if (keyboardFocusHasLeft())
        commitEditor();
}

void AdjustableBox::inputAttemptWhenModal()
{
    commitEditor();
}

} // namespace zel
