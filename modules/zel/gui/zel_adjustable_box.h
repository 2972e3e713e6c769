#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zel
{

//==============================================================================
/**
    A small numeric value box: shows a value as text and lets the user change it by dragging in
    any direction, by the mouse wheel, by Alt+click (back to a reset value) and by typing after a
    double click.

    Dragging right or up raises the value; the pointer is hidden and not stopped by the screen
    edge while dragging, and comes back to the centre of the box afterwards. Ctrl held at
    mouse-down makes the drag five times finer. The value is rounded to a multiple of an
    interval, clamped to a range and mapped to the pointer travel with a skew, like
    juce::Slider's.

    The value lives in a juce::Value that other objects may share (getValueObject()). Message
    thread only.
*/
class AdjustableBox : public juce::TextEditor::Listener,
                      public juce::AsyncUpdater,
                      public juce::Value::Listener,
                      public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    /** Makes a box for the range 0 to 1 with no interval, a linear mapping, two decimal places,
        a drag sensitivity of 250 pixels and Alt+click, wheel and double-click editing on.

        @param name   also the name of the text editor shown while typing
        @param withValueLabel  true to show the value in a child juce::Label (which can then be
                               styled through its colours) instead of painting it
    */
    explicit AdjustableBox (const juce::String& name = {}, bool withValueLabel = false);

    /** Ends an open drag, telling the listeners, and cancels a pending notification. */
    ~AdjustableBox() override;

    //==============================================================================
    /** When set, turns values into text instead of the built-in formatting. */
    std::function<juce::String (double)> textFromValue;

    /** When set, turns typed text into a value instead of the built-in parsing. The result is
        still rounded and clamped.
    */
    std::function<double (const juce::String&)> valueFromText;

    //==============================================================================
    /** Rounds the value to the interval, clamps it to the range and stores it.

        Nothing happens when the result equals the current value. Otherwise valueChangedHook()
        runs and the listeners are told, at once for sendNotificationSync, on the next message
        for the other sending types; dontSendNotification tells nobody.
    */
    void setValue (double newValue, juce::NotificationType notification = juce::sendNotificationAsync);

    /** Returns the value held in the juce::Value. */
    double getValue() const;

    /** The juce::Value that holds the value. Make it refer to another Value to share it; a
        change from outside is taken over (rounded and clamped) without notifying listeners.
    */
    juce::Value& getValueObject() noexcept { return value; }

    /** Applies the interval rounding and the clamping of setValue() without storing anything. */
    double constrainValue (double x) const;

    //==============================================================================
    /** Sets the range and the step (0 or less: no rounding to a step) and constrains the current
        value to them without notifying listeners.
    */
    void setRange (double newMinimum, double newMaximum, double newInterval = 0.0);

    /** The lowest value; also the value of an empty range. */
    double getMinimum() const noexcept { return minimum; }

    /** The highest value. */
    double getMaximum() const noexcept { return maximum; }

    /** The step values are rounded to, or 0 or less for none. */
    double getInterval() const noexcept { return interval; }

    /** Sets the exponent of the mapping between value and pointer travel: 1 is linear, below 1
        gives more travel to the low end of the range.
    */
    void setSkewFactor (double newSkew);

    /** The exponent of the mapping; 1 is linear. */
    double getSkewFactor() const noexcept { return skewFactor; }

    /** The position of a value within the range after the skew, 0 to 1 for values in range.
        0 for an empty range.
    */
    double valueToProportion (double v) const;

    /** The value at a position 0 to 1 of the range, the inverse of valueToProportion(). */
    double proportionToValue (double proportion) const;

    //==============================================================================
    /** Sets the text appended to the number and stripped again before typed text is read. */
    void setTextSuffix (const juce::String& newSuffix);

    /** The text appended to the number. */
    juce::String getTextSuffix() const { return textSuffix; }

    /** Digits shown after the point; below 1 the value is shown as a rounded integer. */
    void setDecimalPlaces (int newDecimalPlaces);

    /** Digits shown after the point; below 1 whole numbers. */
    int getDecimalPlaces() const noexcept { return decimalPlaces; }

    /** Shows the value as a percentage of the range, and "OFF" at the range start when
        offWhenAtZero is set. Typed text is then read as a percentage.
    */
    void setShowAsPercentage (bool shouldShowAsPercentage, bool offWhenAtZero = false);

    /** Sets the value that Alt+click restores. A value outside the range disables the reset:
        Alt+click then starts a drag like a plain click.
    */
    void setResetValue (double newResetValue) noexcept { resetValue = newResetValue; }

    /** Turns the Alt+click reset on or off (on by default). */
    void setResetOnAltClick (bool shouldReset) noexcept { resetOnAltClick = shouldReset; }

    /** Sets the pointer travel, in pixels, that sweeps the whole range. */
    void setDragSensitivity (double pixelsForFullRange) noexcept { dragSensitivity = pixelsForFullRange; }

    /** When set, listeners hear nothing during a drag and once at mouse-up if the value changed. */
    void setNotifyOnRelease (bool shouldNotifyOnRelease) noexcept { notifyOnRelease = shouldNotifyOnRelease; }

    /** Turns the wheel on or off; when off, wheel events go to the parent. */
    void setWheelEnabled (bool shouldUseWheel) noexcept { wheelEnabled = shouldUseWheel; }

    /** Turns typing after a double click on or off (showEditor() works either way). */
    void setEditOnDoubleClick (bool shouldEdit) noexcept { editOnDoubleClick = shouldEdit; }

    /** Sets the font of the text editor, which is also the font the default paint() uses. */
    void setEditorFont (const juce::Font& newFont);

    /** True between mouse-down and mouse-up of a drag gesture. */
    bool isDragging() const noexcept { return dragging; }

    /** 0 during a drag, -1 outside one (as juce::Slider's thumb being dragged). */
    int getThumbBeingDragged() const noexcept { return draggedThumb; }

    /** The open text editor, or null when the user is not typing. */
    juce::TextEditor* getCurrentEditor() const noexcept { return editor.get(); }

    //==============================================================================
    /** Opens a text editor over the box holding the value, all text selected, and makes the box
        modal until the edit ends: Return or a click elsewhere commits, Escape cancels. Does
        nothing while an editor is open.
    */
    void showEditor();

    //==============================================================================
    /** Turns a value into the text shown: textFromValue when set, else a percentage ("OFF" at
        the range start when asked) or the number followed by the suffix.
    */
    virtual juce::String getTextFromValue (double v);

    /** Reads typed text: valueFromText when set, else a percentage of the range or the leading
        number after dropping the suffix and leading plus signs. Text without a number gives 0.
    */
    virtual double getValueFromText (const juce::String& text);

    /** Called when a drag or a wheel gesture starts, before the listeners hear of it. */
    virtual void startedDragging() {}

    /** Called when a drag or a wheel gesture ends, before the listeners hear of it. */
    virtual void stoppedDragging() {}

    /** Called for every notified change, before the listeners are told. */
    virtual void valueChangedHook() {}

    /** Lets a subclass snap a value chosen by the pointer (dragMode 1) or the wheel (0) to
        values of its own. Returns the value unchanged by default.
    */
    virtual double snapValue (double attemptedValue, int dragMode);

    //==============================================================================
    /** Receives the box's changes and drag gestures. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The value changed through the box (not when set with dontSendNotification). */
        virtual void adjustableBoxValueChanged (AdjustableBox* box) = 0;

        /** A drag or wheel gesture started. */
        virtual void adjustableBoxDragStarted (AdjustableBox*) {}

        /** A drag or wheel gesture ended. */
        virtual void adjustableBoxDragEnded (AdjustableBox*) {}
    };

    /** Adds a listener; the most recently added is told first. */
    void addListener (Listener* listener);

    /** Removes a listener; safe to call from within a callback. */
    void removeListener (Listener* listener);

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void mouseDown (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent&) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDoubleClick (const juce::MouseEvent&) override;
    /** @internal */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    /** @internal */
    void modifierKeysChanged (const juce::ModifierKeys&) override;
    /** @internal */
    void inputAttemptWhenModal() override;
    /** @internal */
    void textEditorTextChanged (juce::TextEditor&) override;
    /** @internal */
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    /** @internal */
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    /** @internal */
    void textEditorFocusLost (juce::TextEditor&) override;
    /** @internal */
    void handleAsyncUpdate() override;
    /** @internal */
    void valueChanged (juce::Value&) override;

protected:
    /** Makes the text editor for showEditor(): named like the box, in the editor font. */
    virtual std::unique_ptr<juce::TextEditor> createEditorComponent();

private:
    //==============================================================================
    /** Sends the drag start when made and the drag end when deleted, so that every start is
        matched by exactly one end.
    */
    struct DragNotification;

    juce::ListenerList<Listener> listeners;
    juce::Value value;
    double currentValue = 0.0;
    double minimum = 0.0, maximum = 1.0, interval = 0.0;
    double resetValue = 0.0;
    double skewFactor = 1.0;
    double valueOnMouseDown = 0.0;
    juce::Point<float> mouseDownPosition, lastDragPosition;
    int draggedThumb = -1;
    int lastHeight = 0;
    juce::Time lastWheelTime;
    std::unique_ptr<DragNotification> dragNotification;
    juce::String textSuffix;
    int decimalPlaces = 2;
    bool resetOnAltClick = true;
    bool notifyOnRelease = false;
    bool dragging = false;
    bool wheelEnabled = true;
    bool fineMode = false;
    juce::Font editorFont{14.0f};
    std::unique_ptr<juce::Label> valueLabel;
    std::unique_ptr<juce::TextEditor> editor;
    double dragSensitivity = 250.0;
    bool showAsPercentage = false;
    bool offAtZero = false;
    bool editOnDoubleClick = true;

    void updateLabelText();
    void notifyListeners (juce::NotificationType notification);
    void restorePointer();
    void commitEditor();
    void closeEditor();
    bool keyboardFocusHasLeft() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdjustableBox)
};

} // namespace zel
