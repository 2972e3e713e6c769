/*
 * Turns a stored value tree into a plain record that shares no nodes with it. Presets enter
 * through readPreset(), which picks by root type and converts the old layout first, so both
 * layouts end in read(). The sections array runs parallel to sectionTypes, and getSection() relies
 * on that shared index.
 */
#include "editor_track_data.h"

EditorTrackData EditorTrackData::read (const juce::ValueTree& tree, bool asPreset)
{
    EditorTrackData data;
    data.sourceUuid = readSourceUuid (tree);
    data.mute = tree.getProperty (EditorTrackIds::mute, false);
    // A missing flag counts as modified, whereas a missing mute reads as false.
    data.modifiedSinceClear = !tree.hasProperty (EditorTrackIds::modifiedSinceClear) ||
                              (bool)tree.getProperty (EditorTrackIds::modifiedSinceClear);

    for (size_t i = 0; i < sectionTypes.size(); ++i)
    {
        const auto& type = sectionTypes[i];
        const auto stored = tree.getChildWithName (type);

        if (stored.isValid())
            data.sections[i] = stored.createCopy();
        else if (type != EditorTrackIds::effects)
            data.sections[i] = juce::ValueTree (type);
    }

    // The section and the loop variable are handles on the copied nodes, so the removal reaches
    // the record but not the caller's tree.
    if (asPreset)
        for (auto region : data.getSection (RegionIds::sequence))
            region.removeProperty (AudioRegionIds::sourceUuid, nullptr);

    return data;
}

std::optional<EditorTrackData> EditorTrackData::readPreset (const juce::ValueTree& tree)
{
    if (tree.hasType (EditorTrackIds::legacyPreset))
        return read (convertLegacyPreset (tree), true);

    if (tree.hasType (EditorTrackIds::editorTrack))
        return read (tree, true);

    return std::nullopt;
}

juce::ValueTree EditorTrackData::convertLegacyPreset (const juce::ValueTree& legacy)
{
    juce::ValueTree converted (EditorTrackIds::editorTrack);

    if (const auto oldSequence = legacy.getChildWithName (RegionIds::sequence); oldSequence.isValid())
        converted.appendChild (oldSequence.createCopy(), nullptr);

    juce::ValueTree markers (EditorTrackIds::loopMarkers);

    // A marker the root lacks stays absent: a root with only "end" = 8 gives a section with just
    // that property.
    for (const auto* id : {&EditorTrackIds::offset, &EditorTrackIds::start, &EditorTrackIds::end})
        if (legacy.hasProperty (*id))
            markers.setProperty (*id, legacy.getProperty (*id), nullptr);

    converted.appendChild (markers, nullptr);
    converted.appendChild (juce::ValueTree (EditorTrackIds::volume), nullptr);
    converted.appendChild (juce::ValueTree (EditorTrackIds::transpose), nullptr);
    // Needed because read() leaves a missing effects section invalid; a missing tempo it fills in
    // itself.
    converted.appendChild (juce::ValueTree (EditorTrackIds::effects), nullptr);
    return converted;
}

juce::Uuid EditorTrackData::readSourceUuid (const juce::ValueTree& tree)
{
    const auto text = tree.getProperty (EditorTrackIds::sourceUuid).toString();
    return text.isEmpty() ? juce::Uuid::null() : juce::Uuid (text);
}

juce::ValueTree EditorTrackData::getSection (const juce::Identifier& type) const
{
    for (size_t i = 0; i < sectionTypes.size(); ++i)
        if (sectionTypes[i] == type)
            return sections[i];

    // Debug builds assert here; release builds return an invalid tree.
    jassertfalse; // not one of sectionTypes
    return {};
}
