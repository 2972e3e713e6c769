// The loop editor's session file as the program opens it: its bytes decoded as a file's text is,
// through the bounded reader into the record the session applies (tempo, key, mode, displayed
// tracks, item records and each track's record). What the record holds is within the ranges the
// session accepts, and the tree written out and read again gives the same record. (The session
// itself is not built: its tracks load audio and its records ask the library.)

#include "editor_track_checks.h"

#include <editor/displayed_track_list.h>
#include <editor/editor_session_data.h>
#include <foundation/sv_bounded_xml_reader.h>

#include <cmath>

using fuzzinput::require;

namespace
{
EditorSessionData readSession (const juce::String& text, bool& isSession)
{
    const auto tree = readBoundedXmlValueTree (text);
    isSession = tree.hasType (EditorSessionIds::session);
    return isSession ? EditorSessionData::read (tree) : EditorSessionData{};
}

void requireWithinRanges (const EditorSessionData& record)
{
    if (record.tempo.has_value())
        require (*record.tempo >= EditorSessionData::minimumTempo &&
                 *record.tempo <= EditorSessionData::maximumTempo);

    if (record.key.has_value())
    {
        require (*record.key >= -1 && *record.key < 12);

        if (*record.key >= 0)
            require (EditorSessionData::parseKeyName (EditorSessionData::getKeyName (*record.key)) ==
                     *record.key);
    }

    if (record.displayedTracks.has_value())
        for (auto index : *record.displayedTracks)
            require (juce::isPositiveAndBelow (index, DisplayedTrackList::numSlots));

    require (!record.itemRecords.isValid() || record.itemRecords.hasType (EditorSessionIds::itemRecords));

    for (const auto& track : record.tracks)
        if (track.has_value())
            fuzzinput::requireTrackRecord (*track);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    juce::MemoryInputStream input (data, size, false);
    bool isSession = false;
    const auto record = readSession (input.readEntireStreamAsString(), isSession);

    if (!isSession)
        return 0;

    requireWithinRanges (record);

    // What a saved session holds: its tree, the item records after the tracks.
    juce::ValueTree saved (EditorSessionIds::session);

    if (record.tempo.has_value())
        saved.setProperty (EditorSessionIds::tempo, *record.tempo, nullptr);

    if (record.mode.has_value())
        saved.setProperty (EditorSessionIds::mode, *record.mode, nullptr);

    for (const auto& track : record.tracks)
    {
        juce::ValueTree element (EditorTrackIds::editorTrack);

        if (track.has_value())
        {
            if (!track->sourceUuid.isNull())
                element.setProperty (EditorTrackIds::sourceUuid, track->sourceUuid.toDashedString(), nullptr);

            element.setProperty (EditorTrackIds::mute, track->mute, nullptr);
            element.setProperty (EditorTrackIds::modifiedSinceClear, track->modifiedSinceClear, nullptr);

            for (const auto& type : EditorTrackData::sectionTypes)
                if (const auto section = track->getSection (type); section.isValid())
                    element.appendChild (section.createCopy(), nullptr);
        }

        saved.appendChild (element, nullptr);
    }

    if (record.itemRecords.isValid())
        saved.appendChild (record.itemRecords.createCopy(), nullptr);

    bool rereadIsSession = false;
    const auto reread = readSession (saved.toXmlString(), rereadIsSession);
    require (rereadIsSession);
    requireWithinRanges (reread);
    // Written as JUCE writes a double, which keeps 15 significant digits.
    require (reread.tempo.has_value() == record.tempo.has_value());

    if (record.tempo.has_value())
        require (std::abs (*reread.tempo - *record.tempo) <= 1.0e-12 * *record.tempo);

    require (reread.mode.has_value() == record.mode.has_value());
    require (reread.itemRecords.isEquivalentTo (record.itemRecords));

    for (size_t i = 0; i < record.tracks.size(); ++i)
    {
        require (reread.tracks[i].has_value());

        if (record.tracks[i].has_value())
            fuzzinput::requireSameTrackRecord (*reread.tracks[i], *record.tracks[i]);
    }

    return 0;
}
