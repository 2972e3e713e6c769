#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    A filled, rounded call-to-action button ("BUY ALL") with a bold label centred on it.

    Its colours are fixed when it is made, unlike most of the application's colours: the owner
    picks them from the colour table at that moment.
*/
class ActionButton : public juce::Button
{
public:
    /** A button with an empty name; the label is what it shows. */
    ActionButton (const juce::String& label, juce::Colour backgroundColour, juce::Colour textColour);
    ~ActionButton() override;

    /** The label given at construction. */
    const juce::String& getLabel() const noexcept { return label; }

    /** Fills the rounded background (contrasted a little while hovered) and draws the label in
        the default face, 16 pixels, bold. Pressing does not change the look.
    */
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

private:
    const juce::String label;
    const juce::Colour backgroundColour, textColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionButton)
};

//==============================================================================
/**
    An ActionButton that shows it is busy: while disabled it draws a second label beside a
    turning ring instead of its label.

    A click disables it, so a second click cannot start the same work twice. Whoever started the
    work enables it again (setEnabled (true)) once that work is done, whatever the outcome;
    a button that nobody enables stays busy. A disabled parent makes it look busy too.
*/
class ActionButtonWithSpinner : public juce::Button, public juce::Timer
{
public:
    /** A button with an empty name; starts the ring's 30 ms timer at once. */
    ActionButtonWithSpinner (const juce::String& label, const juce::String& busyLabel,
                             juce::Colour backgroundColour, juce::Colour textColour);
    ~ActionButtonWithSpinner() override;

    /** The period of the timer that turns the ring. */
    static constexpr int tickIntervalMs = 30;

    /** How far the ring turns on every tick, in radians. */
    static constexpr float angleStep = 0.1f;

    //==============================================================================
    /** The ring's current angle in radians: 0 at construction, one step more per tick. */
    float getAngle() const noexcept { return angle; }

    /** The label given at construction. */
    const juce::String& getLabel() const noexcept { return label; }

    /** The label shown while busy. */
    const juce::String& getBusyLabel() const noexcept { return busyLabel; }

    /** Whether the ring is showing: the button or one of its parents is disabled. */
    bool isBusy() const { return !isEnabled(); }

    //==============================================================================
    /** Draws the background, then the label, or while busy the busy label and the ring centred
        together.
    */
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

    /** Draws the ring, turned by the current angle, filling the 16 x 16 box at (x, y) with a
        gradient from a brighter to a darker shade of the background colour.
    */
    void paintSpinner (juce::Graphics& g, int x, int y, int width, int height);

    /** Moves the ring on by one step and repaints. Called by the timer. */
    void timerCallback() override;

protected:
    using juce::Button::clicked;

    /** Disables the button (it shows busy) and restarts the timer. */
    void clicked() override;

private:
    //==============================================================================
    float angle = 0.0f;
    const juce::String label, busyLabel;
    const juce::Colour backgroundColour, textColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionButtonWithSpinner)
};
