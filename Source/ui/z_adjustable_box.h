#pragma once

#include "sv_control_listeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    A compact numeric control: a black box showing a number, changed by dragging across it or by
    the mouse wheel, returned to a preset value by Alt+click, and typed into after a double-click.

    The value model and the drag and wheel arithmetic are those of juce::Slider (range, interval,
    skew, at least one interval per wheel step); the inline editing is that of juce::Label. There
    is no track and no separate value label: the box draws its own text.

    Subclasses pick the range with setRange(), and set pixelsForFullDragExtent, textSuffix and the
    other protected options directly in their constructors. Message thread only, except
    addListener() and removeListener(), which lock the listener list.
*/
class ZAdjustableBox : public juce::TextEditor::Listener,
                       public juce::AsyncUpdater,
                       public juce::Value::Listener,
                       public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    /** How a value being set came about, for snapValue(). */
    enum DragMode
    {
        notDragging = 0,  /**< not a drag: a wheel step */
        absoluteDrag = 1, /**< a mouse drag across the box */
    };

    //==============================================================================
    /** A box with the range 0 to 10, continuous, showing 7 decimals. It does not want keyboard
        focus and repaints on mouse activity.
    */
    ZAdjustableBox();

    /** Stops listening to the value, deletes the editor and ends a drag in progress, which tells
        the listeners one last time (adjustableBoxDragEnded) that the drag is over.
    */
    ~ZAdjustableBox() override;

    //==============================================================================
    /** The current value. */
    double getValue() const;

    /** Constrains the value to the range and interval and, when that differs from the last value
        set through the box, stores it and repaints.

        Unless the notification is dontSendNotification, valueChanged() is called at once and the
        listeners are told at once (sendNotificationSync) or from the message loop (otherwise).
        A listener may delete the box; the remaining listeners are then not called.
    */
    void setValue (double newValue, juce::NotificationType notification);

    /** Sets the range and step, and re-constrains the value silently.

        The decimals shown follow the interval: as many as the interval has after the point
        (0.01 gives 2, 1 gives 0); a zero interval shows 7. A maximum that is not above the
        minimum makes every value the minimum and disables dragging and the wheel.
    */
    void setRange (double newMinimum, double newMaximum, double newInterval);

    /** The value's source, for sharing it with other controls: changes made through it reach the
        box without a notification to its listeners.
    */
    juce::Value& getValueObject() noexcept { return currentValue; }

    //==============================================================================
    /** The lower end of the range. */
    double getMinimum() const noexcept { return minimum; }

    /** The upper end of the range. */
    double getMaximum() const noexcept { return maximum; }

    /** The exponent of the value-to-proportion mapping; 1 is linear. */
    double getSkewFactor() const noexcept { return skewFactor; }

    /** Appended to the displayed value and stripped from typed text. */
    juce::String getTextValueSuffix() const { return textSuffix; }

    /** The decimals getTextFromValue() shows, derived from the interval by setRange(). */
    int getNumDecimalPlacesToDisplay() const noexcept { return numDecimalPlaces; }

    /** Makes Alt+click set this value (when it lies in the range). */
    void setDoubleClickReturnValue (double valueToSetOnAltClick);

    //==============================================================================
    /** Where a value lies in the range, from 0 to 1, raised to the skew factor. The range must not
        be empty: an empty one divides by zero.
    */
    double valueToProportionOfLength (double value) const;

    /** The value at a proportion of the range: the inverse of valueToProportionOfLength(). */
    double proportionOfLengthToValue (double proportion) const;

    //==============================================================================
    /** The box's display text for a value: rounded to the decimals shown (a whole number, halves
        to even, when there are none), followed by the suffix.
    */
    virtual juce::String getTextFromValue (double value);

    /** Reads typed text: leading blanks, a trailing suffix and leading plus signs are dropped,
        then the number at the start is read (a comma ends it, so "12,5" reads 12). Text without
        a number reads 0; the caller constrains the result to the range.
    */
    virtual double getValueFromText (const juce::String& text);

    //==============================================================================
    /** Opens the inline text editor over the box with the current value selected, and makes the
        box modal so a click elsewhere ends the edit. Nothing when an editor is open.
    */
    void showEditor();

    /** Closes the inline editor, if any, without changing the value. */
    void hideEditor();

    /** The inline editor while the user types a value, otherwise null. */
    juce::TextEditor* getCurrentTextEditor() const noexcept { return editor.get(); }

    //==============================================================================
    /**
        Receives the box's value changes and drags, on the message thread.

        Listeners are called from the most recently added to the first; one that deletes the box
        stops the others from being called.
    */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The value changed through the box (drag, wheel, Alt+click, typing or setValue()). */
        virtual void adjustableBoxValueChanged (ZAdjustableBox* box) = 0;

        /** A drag or a wheel step began. */
        virtual void adjustableBoxDragStarted (ZAdjustableBox*) {}

        /** The drag or wheel step ended. */
        virtual void adjustableBoxDragEnded (ZAdjustableBox*) {}
    };

    /** Adds a listener; one already present is not added twice. Any thread. */
    void addListener (Listener* listener);

    /** Removes a listener; a listener must be removed before it is deleted if the box outlives
        it. Any thread.
    */
    void removeListener (Listener* listener);

    //==============================================================================
    /** @internal */
    void textEditorTextChanged (juce::TextEditor&) override;
    /** @internal */
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    /** @internal */
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    /** @internal */
    void textEditorFocusLost (juce::TextEditor&) override;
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
    /** Fills the box black and draws the value's text in white, centred. */
    void paint (juce::Graphics&) override;
    /** @internal */
    void modifierKeysChanged (const juce::ModifierKeys&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void inputAttemptWhenModal() override;
    /** @internal */
    void handleAsyncUpdate() override;
    /** @internal */
    void valueChanged (juce::Value&) override;

protected:
    //==============================================================================
    /** Called when a drag or a wheel step begins, before the listeners are told. */
    virtual void startedDragging() {}

    /** Called when a drag or a wheel step ends, before the listeners are told. */
    virtual void stoppedDragging() {}

    /** Called when the value has changed, before the listeners are told. */
    virtual void valueChanged() {}

    /** Lets a subclass adjust a value that a drag or the wheel is about to set; returns it as it
        is by default. The result is still constrained to the range.
    */
    virtual double snapValue (double attemptedValue, DragMode dragMode);

    //==============================================================================
    /** Appended to the displayed value and stripped from typed text. */
    juce::String textSuffix;

    /** Whether the wheel changes the value. */
    bool scrollWheelEnabled = true;

    /** The font of the inline editor. */
    juce::Font editorFont;

    /** Pixels of drag that cover the whole range. */
    double pixelsForFullDragExtent = 4080.0;

    /** Whether a double-click opens the inline editor. */
    bool editableOnDoubleClick = true;

    /** The exponent of the value-to-proportion mapping; 1 is linear. */
    double skewFactor = 1.0;

private:
    //==============================================================================
    /** Exists while a drag or a wheel step is in progress: making it tells the box and the
        listeners that the drag began, deleting it that it ended. Safe when the box is gone.
    */
    class DragNotification
    {
    public:
        explicit DragNotification (ZAdjustableBox& box);
        ~DragNotification();

    private:
        juce::Component::SafePointer<ZAdjustableBox> owner;
        JUCE_DECLARE_NON_COPYABLE (DragNotification)
    };

    enum class ListenerCall
    {
        valueChanged,
        dragStarted,
        dragEnded
    };

    SvControlListeners<Listener> listeners;
    juce::Value currentValue;
    double lastCurrentValue = 0.0;
    double minimum = 0.0;
    double maximum = 10.0;
    double interval = 0.0;
    double doubleClickReturnValue = 0.0;
    double valueOnMouseDown = 0.0;
    juce::Time lastMouseWheelTime;
    std::unique_ptr<DragNotification> currentDrag;
    int numDecimalPlaces = 7;
    bool doubleClickToValue = false;
    bool useDragEvents = false;
    bool fineDrag = false;
    std::unique_ptr<juce::TextEditor> editor;

    //==============================================================================
    double constrainedValue (double value) const;
    void callListeners (ListenerCall call);
    void restoreMouseIfHidden();
    void commitEditorText();
    void closeEditor();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZAdjustableBox)
};
