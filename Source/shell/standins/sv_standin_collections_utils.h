#pragma once

#include <api/sv_collection_row.h>
#include <browser/sv_browser_actions.h>
#include <database/cloud_item.h>

#include <vector>

//==============================================================================
/**
    Stand-in for the browser's collections helper: the collections store makes no edits yet, so
    every operation logs that it is not available and changes nothing. The browser owns it.
    Message thread only.
    Its room: Source/collections.
*/
class StandinCollectionsUtils : public CollectionsUtils
{
public:
    StandinCollectionsUtils() = default;

    void addCloudItemLiteToCollection (const SvCollectionRow& collection,
                                       const std::vector<CloudItemLite>& items) override;
    void addSelectionToCollection (const SvCollectionRow& collection, bool remember) override;
    void addToLastCollection (const std::vector<CloudItemLite>& items) override;
    void addToNewCollection (const std::vector<CloudItemLite>& items) override;

    /** Takes the items out of the user's own collection. */
    void removeFromCollection (const SvCollectionRow& collection, const std::vector<CloudItem>& items);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandinCollectionsUtils)
};
