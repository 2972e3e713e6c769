#pragma once

// What the editor's fuzz targets promise of every track record they read.

#include "sv_fuzz_input.h"

#include <editor/editor_track_data.h>

namespace fuzzinput
{
/** Each section is the track's own detached copy of its type, present but for "effects". */
inline void requireTrackRecord (const EditorTrackData& track)
{
    for (const auto& type : EditorTrackData::sectionTypes)
    {
        const auto section = track.getSection (type);

        if (type == EditorTrackIds::effects && !section.isValid())
            continue;

        require (section.hasType (type));
        require (!section.getParent().isValid());
    }
}

/** Two records of the same stored track say the same. */
inline void requireSameTrackRecord (const EditorTrackData& a, const EditorTrackData& b)
{
    require (a.sourceUuid == b.sourceUuid);
    require (a.mute == b.mute);
    require (a.modifiedSinceClear == b.modifiedSinceClear);

    for (const auto& type : EditorTrackData::sectionTypes)
        require (a.getSection (type).isEquivalentTo (b.getSection (type)));
}
} // namespace fuzzinput
