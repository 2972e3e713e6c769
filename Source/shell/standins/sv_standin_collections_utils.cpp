#include "sv_standin_collections_utils.h"

#include <foundation/sv_log_event.h>

namespace
{
void logCollectionEditMissing (const char* what, const juce::Uuid& collection, size_t numItems)
{
    SV_LOG_EVENT ({}, Criticality::info, juce::String (what) + " not available")
        .withUuid (collection)
        .withUserActionCount ((int)numItems)
        .post();
}
} // namespace

void StandinCollectionsUtils::addCloudItemLiteToCollection (const SvCollectionRow& collection,
                                                            const std::vector<CloudItemLite>& items)
{
    logCollectionEditMissing ("adding to a collection", collection.id, items.size());
}

void StandinCollectionsUtils::addSelectionToCollection (const SvCollectionRow& collection, bool)
{
    logCollectionEditMissing ("adding the selection to a collection", collection.id, 0);
}

void StandinCollectionsUtils::addToLastCollection (const std::vector<CloudItemLite>& items)
{
    logCollectionEditMissing ("adding to the last collection", juce::Uuid::null(), items.size());
}

void StandinCollectionsUtils::addToNewCollection (const std::vector<CloudItemLite>& items)
{
    logCollectionEditMissing ("adding to a new collection", juce::Uuid::null(), items.size());
}

void StandinCollectionsUtils::removeFromCollection (const SvCollectionRow& collection,
                                                    const std::vector<CloudItem>& items)
{
    logCollectionEditMissing ("removing from a collection", collection.id, items.size());
}
