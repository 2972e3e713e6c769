#pragma once

#include <controls/control_component.h>
#include <controls/js_midi_keyboard_model.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/**
    The on-screen MIDI keyboard's component: draws the keys of its model's range as
    midi_keyboard_layout.h lays them out, lights the notes the instrument holds and shows the key
    colours its scripts give, and plays the key under the mouse.

    A press or a drag plays one note at a time through the UI note slot of the plug-in's
    processor: the key under the mouse, with a velocity from 127 at the key's top to 1 at its
    bottom; moving to another key replaces the note, a place where no key plays (beyond the range,
    a key of no height) keeps the note that sounds, and the release ends it. The processor plays
    each change of the slot at its next audio block.

    A juce::Label whose text is never shown. Message thread.
*/
class JSMIDIKeyboardControl : public ControlPattern::ControlComponent<JSMIDIKeyboardModel, juce::Label>,
                              public JSMIDIKeyboardModel::Listener
{
public:
    JSMIDIKeyboardControl (JSMIDIKeyboardModel& model, UiAssets* assets);

    /** Detaches from the model first; a note the control still plays is ended. */
    ~JSMIDIKeyboardControl() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    //==============================================================================
    // JSMIDIKeyboardModel::Listener
    void refreshColours() override;
    void noteStateChanged() override;

    /** The note the mouse plays, or -1. */
    int getPlayedNote() const noexcept { return playedNote; }

private:
    void writeNoteSlot (uint32_t word);

    std::array<juce::Colour, JSMIDIKeyboardModel::numColours> colours;
    juce::Point<int> hoverPoint{-1, -1};
    int playedNote = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSMIDIKeyboardControl)
};
