// A loop editor track preset as the program loads it: its bytes decoded as a file's text is,
// through the bounded reader into the record the track applies, an old "preset" tree converted
// first. The record holds every section the track adopts, its regions name no item (a preset
// takes the item of the track it is loaded into), and a track tree made of the record reads as
// the same record. (The track itself is not built: it loads audio.)

#include "editor_track_checks.h"

#include <foundation/sv_bounded_xml_reader.h>

using fuzzinput::require;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    juce::MemoryInputStream input (data, size, false);
    const auto tree = readBoundedXmlValueTree (input.readEntireStreamAsString());
    const auto record = EditorTrackData::readPreset (tree);

    require (record.has_value() ==
             (tree.hasType (EditorTrackIds::editorTrack) || tree.hasType (EditorTrackIds::legacyPreset)));

    if (!record.has_value())
        return 0;

    fuzzinput::requireTrackRecord (*record);

    for (const auto& region : record->getSection (RegionIds::sequence))
        require (!region.hasProperty (AudioRegionIds::sourceUuid));

    // An old preset always had an effect list, if an empty one.
    if (tree.hasType (EditorTrackIds::legacyPreset))
        require (record->getSection (EditorTrackIds::effects).isValid());

    juce::ValueTree written (EditorTrackIds::editorTrack);

    if (!record->sourceUuid.isNull())
        written.setProperty (EditorTrackIds::sourceUuid, record->sourceUuid.toDashedString(), nullptr);

    written.setProperty (EditorTrackIds::mute, record->mute, nullptr);
    written.setProperty (EditorTrackIds::modifiedSinceClear, record->modifiedSinceClear, nullptr);

    for (const auto& type : EditorTrackData::sectionTypes)
        if (const auto section = record->getSection (type); section.isValid())
            written.appendChild (section.createCopy(), nullptr);

    const auto reread = EditorTrackData::readPreset (readBoundedXmlValueTree (written.toXmlString()));
    require (reread.has_value());
    fuzzinput::requireSameTrackRecord (*reread, *record);
    return 0;
}
