/*
 * Keeps a list of value ranges keyed by attribute id and converts it to and from a value tree.
 * Lookups are linear scans, and setFilter() is the one place that adds or changes entries, which
 * is what holds the list to one entry per id. The tree names attributes by identifier text instead
 * of row id, so loadFrom() maps each text back through the attribute table and passes the range to
 * setFilter(), where the same rules apply again.
 */
#include "sv_audio_attribute_filter.h"

#include "sv_ids.h"

#include <database/sv_audio_attribute_table.h>

#include <algorithm>

namespace svsdk
{

namespace
{
/** The row id whose identifier reads as the text, or -1. Compares texts rather than making an
    identifier from a saved name, which would add every unknown name to the global string pool.
*/
int findIdOfIdentifierText (const juce::String& text)
{
    for (const auto& row : audioAttributeTable())
        if (row.identifier.toString() == text)
            return row.id;

    return -1;
}
} // namespace

//==============================================================================
bool AudioAttributeFilter::setFilter (int attributeId, float start, float end)
{
    // Clamped before the comparison below, so that a repeated (5, 2) is compared as (5, 5) with
    // the stored (5, 5) and reports no change.
    end = std::max (start, end);

    for (auto& attrib : attributes)
    {
        if (attrib.attributeId == attributeId)
        {
            if (attrib.start == start && attrib.end == end)
                return false;

            attrib.start = start;
            attrib.end = end;
            return true;
        }
    }

    attributes.push_back ({attributeId, start, end});
    return true;
}

bool AudioAttributeFilter::removeFilter (int attributeId)
{
    const auto sizeBefore = attributes.size();

    // remove_if moves the kept entries forward in their old order, and erase then cuts off the
    // leftover tail.
    attributes.erase (std::remove_if (attributes.begin(), attributes.end(),
                                      [attributeId] (const Attrib& a)
                                      { return a.attributeId == attributeId; }),
                      attributes.end());

    return attributes.size() != sizeBefore;
}

std::pair<float, float> AudioAttributeFilter::getRange (int attributeId) const
{
    for (const auto& attrib : attributes)
        if (attrib.attributeId == attributeId)
            return {attrib.start, attrib.end};

    // (0, 0) can also be a stored range, so only hasFilter() tells the two cases apart.
    return {0.0f, 0.0f};
}

bool AudioAttributeFilter::hasFilter (int attributeId) const
{
    return std::any_of (attributes.begin(), attributes.end(),
                        [attributeId] (const Attrib& a) { return a.attributeId == attributeId; });
}

void AudioAttributeFilter::clear()
{
    attributes.clear();
}

//==============================================================================
juce::ValueTree AudioAttributeFilter::toValueTree() const
{
    juce::ValueTree tree (Ids::audioAttributeFilter);

    for (const auto& attrib : attributes)
    {
        // An entry whose id has no row cannot be named in the tree; setFilter() does not check ids,
        // so such an entry is dropped here rather than saved under an empty name.
        const auto* row = findAudioAttribute (attrib.attributeId);

        if (row == nullptr)
        {
            jassertfalse;
            continue;
        }

        juce::ValueTree child (Ids::attrib);
        child.setProperty (Ids::name, row->identifier.toString(), nullptr);
        // A float widens to double without loss, so the narrowing in loadFrom() gives back the
        // same value.
        child.setProperty (Ids::start, (double)attrib.start, nullptr);
        child.setProperty (Ids::end, (double)attrib.end, nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

void AudioAttributeFilter::loadFrom (const juce::ValueTree& tree)
{
    // Cleared first, so a tree without children leaves an empty list, not the old entries.
    clear();

    for (const auto& child : tree)
    {
        const auto id = findIdOfIdentifierText (child.getProperty (Ids::name).toString());

        if (id < 0)
            continue;

        // Two children with the same name leave one entry, at the first one's place with the last
        // one's range. A start of 3 with no end reads as (3, 0) and is stored as (3, 3).
        setFilter (id, (float)(double)child.getProperty (Ids::start, 0.0),
                   (float)(double)child.getProperty (Ids::end, 0.0));
    }
}

//==============================================================================
bool attributeFiltersEqual (const AudioAttributeFilter& a, const AudioAttributeFilter& b)
{
    if (a.size() != b.size())
        return false;

    const auto byId = [] (const AudioAttributeFilter::Attrib& x, const AudioAttributeFilter::Attrib& y)
    { return x.attributeId < y.attributeId; };

    // These are copies, so sorting leaves both filters' own order alone. Ids are unique within a
    // list, so sorting by id gives equal lists the same sequence.
    auto sortedA = a.getAttributes();
    auto sortedB = b.getAttributes();
    std::sort (sortedA.begin(), sortedA.end(), byId);
    std::sort (sortedB.begin(), sortedB.end(), byId);

    return sortedA == sortedB;
}

} // namespace svsdk
