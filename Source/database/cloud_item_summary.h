#pragma once

#include "cloud_item.h"

#include <juce_core/juce_core.h>

#include <unordered_map>
#include <vector>

class TagLineage;

//==============================================================================
/**
    What a result cell or tile shows of one item, read at once by CloudItem::getSummary() so that
    painting never goes back to the database. The measured values are the item's fast attribute
    values narrowed to floats (0 when the item has none); a default summary is the null item's.
*/
struct CloudItemSummary
{
    juce::Uuid uuid = juce::Uuid::null();
    float fileDuration = 0.0f;     // fast attribute 2, seconds
    float rhythmicDensity = 0.0f;  // fast attribute 21
    float spectralCentroid = 0.0f; // fast attribute 15
    juce::String name;             // the stored name

    /** The item's folder path (CloudItem::getFolderPath()) cut before its last "/", so the path
        of the folder holding the item; the whole path when it holds no "/".
    */
    juce::String folder;

    bool hasOneShotTag = false; // the item carries the one-shot tag
    float tempo = 0.0f;         // the "bpm" attribute

    /** The item's tags that are the genre category or lie below it, in the order of its tag
        list; tags the catalogue does not know are left out.
    */
    std::vector<juce::Uuid> genreTags;

    float oneShotAttackTime = 0.0f; // fast attribute 7
    float oneShotDecayTime = 0.0f;  // fast attribute 8

    /** The musical key (0 to 11) of the first of the item's tags that names one; -1 when none
        does.
    */
    int tagNumber = -1;
};

//==============================================================================
/**
    Orders items by the tags they carry of one tag category (instruments, genres...): an item's
    key is the sorted list of the catalogue's sort positions of those tags
    (CloudItem::getTagSortOrders()), and keys compare element by element.

    Keys are computed once per item and kept for the object's life, which is one sort or one
    tree: an item whose tags change meanwhile keeps its old place until a new object is made.
    Not thread safe: one sort uses it from one thread at a time.
*/
class TagCategorySortKey
{
public:
    /** A key for the category's tags; the catalogue must outlive the object. */
    TagCategorySortKey (const juce::Uuid& category, const TagLineage& catalogue);

    /** The item's key, computed on first use and kept for the object's life. */
    const std::vector<int>& getKey (const CloudItem& item);

    /** -1, 0 or 1 as a's key is smaller than, equal to or larger than b's: at the first position
        where they differ the smaller value comes first; when one key is the start of the other,
        the shorter comes first. Items without tags of the category come after all others.
    */
    int compare (const CloudItem& a, const CloudItem& b);

private:
    /** Mixes the uuid's 16 bytes (h = 101 * h + byte): item uuids are random, so a simple mix
        spreads them well.
    */
    struct UuidBytesHash
    {
        size_t operator() (const juce::Uuid& uuid) const noexcept;
    };

    const juce::Uuid category;
    const TagLineage& catalogue;
    std::unordered_map<juce::Uuid, std::vector<int>, UuidBytesHash> keys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagCategorySortKey)
};
