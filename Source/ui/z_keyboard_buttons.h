#pragma once

#include "sv_control_listeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    A one-octave piano keyboard of twelve buttons that shows and picks musical keys. It plays no
    sound.

    Each key is off (0), selected (1) or partly selected (2). A click toggles the key (off or
    partly selected becomes selected, selected becomes off) and tells the listeners which note
    was clicked; the owner decides what that means and may set other states afterwards.
    Message thread only, except addListener() and removeListener(), which lock the list.
*/
class ZKeyboardButtons : public juce::Component, public juce::Button::Listener
{
public:
    class KeyButton;

    /** Makes the twelve keys, lowest note first.

        @param keyColours  four colours, not copied, read whenever a key paints: black-key body,
                           white-key body, overlay of a partly selected key, overlay of a selected
                           key. They must outlive the keyboard; change them and repaint to restyle.
    */
    explicit ZKeyboardButtons (const juce::Colour* keyColours);
    ~ZKeyboardButtons() override;

    //==============================================================================
    /** Sets a key's state (0, 1 or 2) and repaints it. A note outside the keyboard is ignored,
        and so is a state the key already has.
    */
    void setKeyState (int note, int state);

    /** A key's state; 0 for a note outside the keyboard. */
    int getKeyState (int note) const;

    /** The key of a note, or null for a note outside the keyboard. */
    KeyButton* getKeyButton (int note) const;

    /** Turns every key off. */
    void clearAllKeys();

    /** The lowest note whose key is not off, or -1 when all are off. */
    int getSelectedNote() const;

    /** Always 12. */
    int getNumKeys() const noexcept { return keys.size(); }

    /** The note of the first key (0 is C); key i has this note + i. */
    int getLowestNote() const noexcept { return lowestNote; }

    /** Whether a note is a black key: C#, D#, F#, G# or A# in any octave. */
    static bool isBlackKey (int note) noexcept;

    //==============================================================================
    /** Receives the notes the user clicks, on the message thread, the most recently added
        listener first. A listener that deletes the keyboard stops the others from being called.
    */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A key was clicked; its state has already toggled. */
        virtual void keyboardButtonClicked (int note) = 0;
    };

    /** Adds a listener; one already present is not added twice. Any thread. */
    void addListener (Listener* listener);

    /** Removes a listener; do so before deleting a listener the keyboard outlives. Any thread. */
    void removeListener (Listener* listener);

    //==============================================================================
    /**
        One key: a button named "MidiKeyboardButton" that never takes keyboard focus.

        The keyboard lays the keys out; a key only knows its note, its state and whether it is at
        one end of the keyboard, where its outer corners are rounded.
    */
    class KeyButton : public juce::Button
    {
    public:
        /** Where a key sits: the two ends round their outer corners. */
        enum Position
        {
            inner = 0,
            leftmost = 1,
            rightmost = 2
        };

        /** A key for a note, off, at no end. */
        KeyButton (const juce::Colour* keyColours, int noteNumber);
        ~KeyButton() override;

        /** 0 off, 1 selected, 2 partly selected. */
        int getState() const noexcept { return state; }

        /** Sets the state and repaints, even when it is unchanged. */
        void setState (int newState);

        /** The note the key plays. */
        int getNote() const noexcept { return note; }

        /** Whether the key is a black one. */
        bool isBlack() const noexcept { return black; }

        /** Which end of the keyboard the key is at, if any. */
        int getPosition() const noexcept { return position; }

        /** Marks the key as being at an end of the keyboard (or not). */
        void setPosition (int newPosition) noexcept { position = newPosition; }

        /** Draws the body (brighter while the mouse is over it), then the state's overlay. */
        void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

    protected:
        using juce::Button::clicked;

        /** Toggles the state; the keyboard then hears of the click. */
        void clicked() override;

    private:
        const juce::Colour* colours;
        int state = 0;
        int note;
        bool black;
        int position = inner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyButton)
    };

    //==============================================================================
    /** Draws nothing: the keys cover the keyboard. */
    void paint (juce::Graphics&) override;

    /** Lays out seven equal white keys from the left, the black keys over them. */
    void resized() override;

    /** @internal */
    void buttonClicked (juce::Button*) override;

private:
    //==============================================================================
    SvControlListeners<Listener> listeners;
    juce::OwnedArray<KeyButton> keys;
    int lowestNote = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZKeyboardButtons)
};
