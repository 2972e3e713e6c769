#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>

/**
    The on-screen keyboard's geometry, hit testing, velocities and key colours as plain functions,
    apart from any component, so that the keyboard control only wires them to painting and the
    mouse.

    The keys lie on a regular grid of one slot per semitone, each slot the key width plus the
    spacing wide, starting half a spacing in from the left. Black keys fill the upper part of
    their own slot; white keys fill the upper part of theirs and widen below the black keys, so
    that their lower parts share the octave as a piano's do: three over the five semitones from C
    to E, four over the seven from F to B.
*/
namespace MidiKeyboardLayout
{
/** The measures the keyboard model holds, as the layout reads them. Nothing is range-checked:
    the functions below cope with any values a description or script gives. */
struct Measures
{
    float keyWidth = 12.0f;
    int spacing = 1;
    int whiteHeight = 0;
    int blackHeight = 0;
    int cornerRadius = 0;
    int lowKey = 0;
    /** Exclusive: the keys from lowKey up to but not including highKey are drawn and played. */
    int highKey = 128;
};

/** True for the notes whose position in the octave is C#, D#, F#, G# or A# (any note number,
    negative ones too). */
bool isBlackKey (int64_t note) noexcept;

/** Where the lower part of the white key at position k of the octave (C = 0 … B = 11) ends, in
    slots from the octave's start; black positions give their own slot's end. */
double lowerPartEnd (int positionInOctave) noexcept;

/** The step from one note's slot to the next: key width + spacing. */
float slotStep (const Measures& measures) noexcept;

//==============================================================================
/** One key as the keyboard draws it. */
struct Key
{
    int64_t note = 0;
    bool black = false;
    juce::Path outline;
};

/**
    Builds the keys' outlines in ascending note order. A white key's lower part begins where the
    previous white key's ended, so the outlines are made one after the other:

        for (KeyWalker walker (measures, width); walker.next (key);) draw (key);

    The walk stops at the high key, and also once the slots lie beyond the visible width (or,
    when the slot step is not positive and every slot piles up at the left, after one full MIDI
    range): a script may give any range, and painting must end.
*/
class KeyWalker
{
public:
    KeyWalker (const Measures& measures, float visibleWidth) noexcept;

    /** Fills key with the next key's outline; false when there is none left. */
    bool next (Key& key);

private:
    Measures measures;
    float visibleWidth;
    float step;
    int64_t note;
    int64_t walked = 0;
    /** The left end of the current note's slot. */
    float slotLeft;
    /** The left end of the next white key's lower part. */
    int lowerLeft;
};

//==============================================================================
/** The key a press lands on. */
struct Press
{
    int64_t note = 0;
    bool black = false;
};

/**
    The key under the point (x, y), relative to the keyboard: the note of the slot under x, or,
    below the black key height on a black key's slot, the white neighbour on the side of the
    left white key's lower right edge the point lies. Nothing when that key lies outside the
    keyboard's range or outside the MIDI notes 0 … 127 (a note must fit the UI note slot's 8
    bits), or when the slot step is not positive.
*/
std::optional<Press> keyAt (const Measures& measures, int x, int y) noexcept;

/** The velocity of a press at height y on a key of that height: 127 at the top falling to 1 at
    the bottom (127 − y × 126 / height in whole numbers, held within 1 … 127). A key of no
    height (0 or less, as with the default heights on a control of no height) has no velocity:
    0, a press that plays nothing. */
int velocityAt (int y, int keyHeight) noexcept;

/** The velocity of a press on that key of the measures (the black or the white height). */
int velocityOf (const Measures& measures, const Press& press, int y) noexcept;

/** The UI note slot's word: note × 256 + velocity (velocity 0: the note's release). */
uint32_t noteWord (int64_t note, int velocity) noexcept;

//==============================================================================
/** The colour of a key colour index, as the instrument's scripts number them; nothing for the
    indices that show the keyboard's own colours (16, 18 and above). Index 17 (black, inactive)
    shows a light grey on white keys. */
std::optional<juce::Colour> keyColourOfIndex (int index, bool whiteKey) noexcept;

/** A key colour marked as active (its note held or selected): a bright colour darker, any other
    lighter; alpha kept. */
juce::Colour markedActive (juce::Colour colour) noexcept;

/**
    The fill of a key: its state colour (pressed, hover or normal) with the instrument's key
    colour applied. keyColour is the instrument's per-note key colour word (its low five bits
    the index), or nothing when the key colours do not apply (the keyboard disabled, the key
    colours switched off, no key state, a note outside 0 … 127). A black key shows the key
    colour mixed 60 % towards its state colour.
*/
juce::Colour keyFill (juce::Colour stateColour, bool black, std::optional<uint32_t> keyColour,
                      bool active) noexcept;
} // namespace MidiKeyboardLayout
