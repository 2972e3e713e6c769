#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <utility>
#include <vector>

namespace svsdk
{

//==============================================================================
/**
    The audio attribute filters of a search query: value ranges over rows of the audio attribute
    table (see database/sv_audio_attribute_table.h).

    Entries stay in the order they were added, with at most one entry per attribute and end >= start
    in every entry. A plain value; copy freely.
*/
class AudioAttributeFilter
{
public:
    /** One filter: attributeId is a row id of the audio attribute table. */
    struct Attrib
    {
        int attributeId;
        float start;
        float end;

        bool operator== (const Attrib& other) const noexcept
        {
            return attributeId == other.attributeId && start == other.start && end == other.end;
        }

        bool operator!= (const Attrib& other) const noexcept { return !operator== (other); }
    };

    AudioAttributeFilter() = default;

    //==============================================================================
    /** Sets the range of an attribute. An end below the start becomes the start (so (5, 2) stores
        (5, 5)). An existing entry for the attribute keeps its place in the list.
        @returns false when the attribute already had exactly this range, true otherwise.
    */
    bool setFilter (int attributeId, float start, float end);

    /** Removes the attribute's entry, keeping the order of the others.
        @returns true when there was one.
    */
    bool removeFilter (int attributeId);

    /** The (start, end) of the attribute, or (0, 0) when it has no filter. */
    std::pair<float, float> getRange (int attributeId) const;

    bool hasFilter (int attributeId) const;
    void clear();
    bool isEmpty() const noexcept { return attributes.empty(); }
    int size() const noexcept { return (int)attributes.size(); }

    /** The entries in the order they were added. */
    const std::vector<Attrib>& getAttributes() const noexcept { return attributes; }

    //==============================================================================
    /** A tree "AudioAttributeFilter" with one child "Attrib" per entry in list order, each with
        "name" (the attribute's identifier, such as "audio_peakLevel"), "start" and "end" (doubles).
    */
    juce::ValueTree toValueTree() const;

    /** Replaces the list with the entries of a tree made by toValueTree(). Children whose "name" is no
        attribute identifier are skipped; a missing "start" or "end" reads as 0. Child type names are
        ignored.
    */
    void loadFrom (const juce::ValueTree& tree);

private:
    std::vector<Attrib> attributes;

    JUCE_LEAK_DETECTOR (AudioAttributeFilter)
};

/** True when both lists hold the same entries, in whatever order. */
bool attributeFiltersEqual (const AudioAttributeFilter& a, const AudioAttributeFilter& b);

} // namespace svsdk
