#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace svsdk
{
class TagTree;

//==============================================================================
/*
    The key vocabulary. A key index is 0 to 11, the semitones above C; -1 means no key.
    A scale is 0 major, 1 minor, 2 no scale.
*/

/** The key of a MIDI note: note mod 12 for notes 0 to 127, -1 for anything else (negative notes
    included).
*/
int keyFromMidiNote (int note) noexcept;

/** The MIDI note of a key in the octave above middle C: key + 60. No key (-1) gives 60, so a
    caller always gets a playable note.
*/
int keyToMidiNote (int key) noexcept;

/** The major key that shares its notes with the given minor key (A minor gives C, 9 gives 0).
    No key (any negative value) gives -1.
*/
int relativeMajorKey (int key) noexcept;

/** The minor key that shares its notes with the given major key (C major gives A, 0 gives 9).
    No key (any negative value) gives -1.
*/
int relativeMinorKey (int key) noexcept;

/** The key that names the same notes in the target scale: a major key asked for as minor gives its
    relative minor, a minor key asked for as major gives its relative major; every other pairing
    (same scale, no scale, no key) returns the key unchanged.
*/
int convertKeyToScale (int targetScale, int key, int scale) noexcept;

/** The shortest signed step in semitones from one key to another, -6 to +5 (a tritone counts as
    -6). 0 when either key is -1.
*/
int keyDistance (int fromKey, int toKey) noexcept;

/** The sharp name of a key ("C", "C#" ... "B"); empty for -1 (and any other negative value).
    Keys above 11 wrap round.
*/
juce::String keyName (int key);

/** The name shown in key selectors: the usual name, followed by " | " and its enharmonic twin
    where there is one ("C# | Db", "Eb | D#"); empty for -1 (and any other negative value). Keys
    above 11 wrap round.
*/
juce::String keyDisplayName (int key);

/** The key named by a sharp name, a flat name or one of B#, Fb, E#, Cb; compared exactly, so
    "db" gives -1. -1 when the name names no key.
*/
int keyFromName (const juce::String& name);

/** "Major" gives 0, "Minor" 1, anything else 2 (compared exactly). */
int scaleFromName (const juce::String& text);

/** 0 gives "Major", 1 "Minor", 2 "-"; other values give empty text. */
juce::String scaleName (int scale);

//==============================================================================
/**
    Which tags of the catalogue name a musical key or a scale, so that an item's key and scale can
    be read from its tags and the tag for a key found again.

    The catalogue owns one and rebuilds it after every update, from the children of the "KEY" tag
    in its tree; until the first rebuild it knows no key. Every operation takes the table's own
    lock, so it may be called from any thread, also while holding the tree's lock: rebuild() reads
    the tree before it takes the table's lock, never inside it.
*/
class KeyTagTable
{
public:
    /** The table reads the given tree, which must outlive it. */
    explicit KeyTagTable (const TagTree& tree);

    //==============================================================================
    /** Reads the key tags again: the children of the "KEY" tag, in catalogue order, each mapped to
        the key its name names (children whose names name no key are left out), and the major and
        minor scale tags. Called by the catalogue after each of its updates, on the message thread.
    */
    void rebuild();

    //==============================================================================
    /** The key of the first given tag that is a key tag, in the given order; -1 when none is. */
    int getKeyOfTags (const std::vector<juce::Uuid>& tags) const;

    /** The key a key tag names, or -1 for any other tag. */
    int getKeyOfTag (const juce::Uuid& tag) const;

    /** The scale (0 major, 1 minor) of the first given tag that is a scale tag; 2 when none is. */
    int getScaleOfTags (const std::vector<juce::Uuid>& tags) const;

    /** 0 for the major scale tag, 1 for the minor scale tag, 2 for any other tag. */
    int getScaleOfTag (const juce::Uuid& tag) const;

    /** The first key tag, in catalogue order, that names the key. When there is none (no such
        key, or the catalogue is still empty) the result is a new random uuid that names no tag:
        check it with the catalogue before showing it.
    */
    juce::Uuid getKeyTag (int key) const;

    /** The children of the "KEY" tag as of the last rebuild, in catalogue order, including those
        whose names name no key.
    */
    std::vector<juce::Uuid> getKeyTags() const;

private:
    const TagTree& tree;
    juce::CriticalSection lock;
    std::vector<juce::Uuid> keyTags;
    std::vector<std::pair<juce::Uuid, int>> keyOfTag;
    std::vector<std::pair<juce::Uuid, int>> scaleOfTag;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyTagTable)
};

} // namespace svsdk
