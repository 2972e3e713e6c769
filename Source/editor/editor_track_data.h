#pragma once

#include "region_ids.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <optional>

//==============================================================================
/** The value-tree types and properties of a track's state. */
namespace EditorTrackIds
{
inline const juce::Identifier editorTrack{"editorTrack"};
inline const juce::Identifier sourceUuid{"sourceUuid"};
inline const juce::Identifier mute{"mute"};
inline const juce::Identifier modifiedSinceClear{"modifiedSinceClear"};
inline const juce::Identifier loopMarkers{"loopMarkers"};
inline const juce::Identifier start{"start"};
inline const juce::Identifier end{"end"};
inline const juce::Identifier offset{"offset"};
inline const juce::Identifier volume{"volume"};
inline const juce::Identifier value{"value"};
inline const juce::Identifier transpose{"transpose"};
inline const juce::Identifier keyLock{"keyLock"};
inline const juce::Identifier tempo{"tempo"};
inline const juce::Identifier multiplier{"multiplier"};
inline const juce::Identifier effects{"effects"};
inline const juce::Identifier legacyPreset{"preset"};
} // namespace EditorTrackIds

//==============================================================================
/**
    What a stored track holds (a session file's track element or a track preset), read from its
    tree without a track: the values the track takes over and detached copies of the sections it
    adopts. EditorTrack::loadFromTree() applies one; the reading is apart from the track so that it
    can be tried on damaged files without the track's audio.

    A plain value type; the trees it holds are its own copies. Message thread, like value trees.
*/
struct EditorTrackData
{
    //==============================================================================
    /** Reads any tree as a track's state: properties and sections it lacks read as absent (an
        empty section, no item, not muted). The caller checks the tree's type. As a preset, the
        regions lose the items they name: a preset takes the item of the track it is loaded into.
    */
    static EditorTrackData read (const juce::ValueTree& tree, bool asPreset);

    /** Reads a track preset's tree: an "editorTrack" as read() does for a preset, or an old
        "preset" tree converted first (see convertLegacyPreset()); nothing for any other tree.
    */
    static std::optional<EditorTrackData> readPreset (const juce::ValueTree& tree);

    /** The track tree of an old preset: its sequence, its loop markers ("offset", "start",
        "end" on the root) in a "loopMarkers" section, and empty volume, transpose and effects.
    */
    static juce::ValueTree convertLegacyPreset (const juce::ValueTree& legacy);

    /** The uuid a tree names in "sourceUuid": null when it names none or the text is no uuid. */
    static juce::Uuid readSourceUuid (const juce::ValueTree& tree);

    //==============================================================================
    /** The sections a track's state holds, in the order the track adopts them. */
    static inline const std::array<juce::Identifier, 6> sectionTypes{
        EditorTrackIds::volume, EditorTrackIds::transpose, EditorTrackIds::tempo,
        RegionIds::sequence,    EditorTrackIds::effects,   EditorTrackIds::loopMarkers};

    /** The stored section of a type in sectionTypes: a copy of the first child of that type, or
        an empty tree of the type when there was none, except for "effects", which is invalid
        when the track had none (a track without an effect list loads as one without one).
        The result shares the record's tree: what is changed through it changes the record.
    */
    juce::ValueTree getSection (const juce::Identifier& type) const;

    //==============================================================================
    /** The item the track plays: null for none. */
    juce::Uuid sourceUuid;

    bool mute = false;

    /** False only when the tree says "modifiedSinceClear" is false: a track still as its item's
        default content made it.
    */
    bool modifiedSinceClear = true;

    /** The sections, in the order of sectionTypes. */
    std::array<juce::ValueTree, 6> sections;
};
