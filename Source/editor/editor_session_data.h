#pragma once

#include "editor_track_data.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <optional>

//==============================================================================
/** The type and property names of the session's state tree. */
namespace EditorSessionIds
{
inline const juce::Identifier session{"editorSession"};
inline const juce::Identifier tempo{"tempo"};
inline const juce::Identifier key{"key"};
inline const juce::Identifier mode{"mode"};
inline const juce::Identifier displayedTracks{"displayedTracks"};

/** The records of the items the tracks use, as CloudItemLiteDb keeps them. */
inline const juce::Identifier itemRecords{"cloud_item_lite_db"};
} // namespace EditorSessionIds

//==============================================================================
/**
    What a stored session holds (a session file, a workspace's session), read from its tree
    without a session: the values the session takes over, within the ranges it accepts, and each
    track's record. EditorSession::loadFromTree() applies one; the reading is apart from the
    session so that it can be tried on damaged files without the session's audio and library.

    A plain value type; the trees it holds are its own copies. Message thread, like value trees.
*/
struct EditorSessionData
{
    //==============================================================================
    /** The number of tracks a session has, whatever its file holds. */
    static constexpr int numTracks = 8;

    /** The tempi a file may set, in beats per minute; others leave the tempo as it was. */
    static constexpr double minimumTempo = 10.0;
    static constexpr double maximumTempo = 999.0;

    //==============================================================================
    /** Reads any tree as a session's state; the caller checks the tree's type.

        Child i after the item records is track i's element; tracks beyond numTracks are not
        read, and a child that is no "editorTrack" leaves its track without a record.
    */
    static EditorSessionData read (const juce::ValueTree& tree);

    //==============================================================================
    /** The key name of a pitch class 0 to 11 ("C", "C#", ... "B"); empty for any other value. */
    static juce::String getKeyName (int keyIndex);

    /** The pitch class of a key name: the sharp names, the flat names "Db", "Eb", "Gb", "Ab",
        "Bb" and "B#", "Fb", "E#", "Cb"; case-sensitive; -1 for anything else.
    */
    static int parseKeyName (const juce::String& name);

    /** The pitch class of a stored key: a key name, or a whole number (also as text) from 0 to
        127 taken modulo 12; -1 for anything else.
    */
    static int readKey (const juce::var& value);

    /** An integer key: -1 when the value taken as unsigned exceeds 127, else the value mod 12. */
    static int keyFromInteger (juce::int64 value);

    //==============================================================================
    /** The item records' tree (a copy); invalid when the tree has none. */
    juce::ValueTree itemRecords;

    /** Each track's record; none where the tree's element is missing or no track. */
    std::array<std::optional<EditorTrackData>, numTracks> tracks;

    /** The tempo, when the tree gives one as a number (or its text) within the range. */
    std::optional<double> tempo;

    /** The key (-1 for none, as readKey() reads it), when the tree has a "key". */
    std::optional<int> key;

    /** The stored mode, as it was written, when the tree has one. */
    std::optional<juce::var> mode;

    /** The displayed tracks, when the tree gives them as text (see DisplayedTrackList). */
    std::optional<juce::Array<int>> displayedTracks;
};
