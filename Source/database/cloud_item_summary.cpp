// The summary of an item that result cells and tiles show, and the order of items by the tags of
// one tag category.

#include "cloud_item_summary.h"

#include "local_sample_database.h"
#include "local_sample_database_schema.h"
#include "sv_child_info_cache.h"
#include "sv_database_ids.h"
#include "sv_tag_lineage.h"

#include <algorithm>
#include <limits>

namespace
{
/** The key of an item without tags of the category: larger than every sort position, so such
    items sort last.
*/
constexpr int noCategoryTag = std::numeric_limits<int>::max();

bool isTagInCategory (const juce::Uuid& tag, const juce::Uuid& category, const TagLineage& catalogue)
{
    return tag == category || (catalogue.containsTag (tag) && catalogue.isTagOrDescendantOf (tag, category));
}
} // namespace

//==============================================================================
CloudItemSummary CloudItem::getSummary (const TagLineage& catalogue) const
{
    CloudItemSummary summary;

    if (object == nullptr)
        return summary;

    const auto values = getFastAttributes();
    summary.uuid = getUuid();
    summary.fileDuration = (float)values[2];
    summary.rhythmicDensity = (float)values[21];
    summary.spectralCentroid = (float)values[15];
    summary.oneShotAttackTime = (float)values[7];
    summary.oneShotDecayTime = (float)values[8];
    summary.name = getName();
    summary.tempo = getAttribute (DatabaseIds::bpm).getFloatValue();

    const auto path = getFolderPath();
    summary.folder = path.containsChar ('/') ? path.upToLastOccurrenceOf ("/", false, false) : path;

    const auto tags = getTagUuids();

    for (const auto& tag : tags)
        if (isTagInCategory (tag, SpecialUuids::genreCategory, catalogue))
            summary.genreTags.push_back (tag);

    summary.hasOneShotTag = std::find (tags.begin(), tags.end(), SpecialUuids::oneShot) != tags.end();
    summary.tagNumber = catalogue.getKeyOfTags (tags);
    return summary;
}

std::vector<int> CloudItem::getTagSortOrders (const juce::Uuid& category, const TagLineage& catalogue) const
{
    std::vector<juce::Uuid> candidates;
    auto* database = getDatabase();

    // A folder is placed by the tags of what lies below it, which the count cache already holds.
    if (isDirectory() && database != nullptr)
    {
        for (const auto& entry : database->getChildInfo().getTagCountMapForChildren (*this))
            candidates.push_back (entry.first);
    }
    else
    {
        candidates = getTagUuids();
    }

    return getTagSortOrdersOf (candidates, category, catalogue);
}

std::vector<int> CloudItem::getTagSortOrdersOf (const std::vector<juce::Uuid>& candidates, const juce::Uuid& category,
                                                const TagLineage& catalogue)
{
    std::vector<int> sortOrders;

    for (const auto& tag : candidates)
        if (isTagInCategory (tag, category, catalogue))
            sortOrders.push_back (catalogue.getTagSortOrder (tag));

    std::sort (sortOrders.begin(), sortOrders.end());

    if (sortOrders.empty())
        sortOrders.push_back (noCategoryTag);

    return sortOrders;
}

//==============================================================================
size_t TagCategorySortKey::UuidBytesHash::operator() (const juce::Uuid& uuid) const noexcept
{
    size_t h = 0;

    for (size_t i = 0; i < 16; ++i)
        h = 101 * h + uuid.getRawData()[i];

    return h;
}

TagCategorySortKey::TagCategorySortKey (const juce::Uuid& categoryToUse, const TagLineage& catalogueToUse)
    : category (categoryToUse), catalogue (catalogueToUse)
{
}

const std::vector<int>& TagCategorySortKey::getKey (const CloudItem& item)
{
    const auto [entry, inserted] = keys.try_emplace (item.getUuid());

    if (inserted)
        entry->second = item.getTagSortOrders (category, catalogue);

    return entry->second;
}

int TagCategorySortKey::compare (const CloudItem& a, const CloudItem& b)
{
    // Nodes of the map stay where they are as it grows, so the first key outlives the second
    // look-up; a sort compares often, and copying both keys each time would dominate it.
    const auto& keyA = getKey (a);
    const auto& keyB = getKey (b);

    if (std::lexicographical_compare (keyA.begin(), keyA.end(), keyB.begin(), keyB.end()))
        return -1;

    if (std::lexicographical_compare (keyB.begin(), keyB.end(), keyA.begin(), keyA.end()))
        return 1;

    return 0;
}
