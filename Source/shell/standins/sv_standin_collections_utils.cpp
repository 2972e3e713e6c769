/*
 * Turns each collection edit the browser asks for into one info log entry and leaves the
 * collections as they were. The methods all end in one local helper, which takes a phrase, a
 * collection id and an item count. No state is kept between calls, so they can come in any order.
 * The void methods give the caller no sign that nothing happened; the null id from
 * createNewCollection is the one result handed back.
 */
#include "sv_standin_collections_utils.h"

#include <foundation/sv_log_event.h>

namespace
{
// The phrase must read well before " not available": "sharing a collection" is logged as "sharing
// a collection not available". A null id marks an edit that names no existing collection.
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

// The selected items are not passed in, so their number is unknown here and 0 is logged.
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

// The add flag picks the wording only: three items with add false give "removing from a collection
// not available" and a count of 3.
void StandinCollectionsUtils::addOrRemoveItems (const std::vector<CloudItem>& items,
                                                const SvCollectionRow& collection, bool add)
{
    logCollectionEditMissing (add ? "adding to a collection" : "removing from a collection", collection.id,
                              items.size());
}

// The count is fixed at 1 because one item comes in; the item itself and the direction are not
// logged.
void StandinCollectionsUtils::setFavourite (const CloudItem&, bool)
{
    logCollectionEditMissing ("marking a favourite", juce::Uuid::null(), 1);
}

juce::Uuid StandinCollectionsUtils::createNewCollection()
{
    logCollectionEditMissing ("creating a collection", juce::Uuid::null(), 0);
    // The null id says that no collection was made, so a caller has to test it before using it as
    // one.
    return juce::Uuid::null();
}

void StandinCollectionsUtils::confirmAndDeleteCollection (const juce::Uuid& collection)
{
    logCollectionEditMissing ("deleting a collection", collection, 0);
}

void StandinCollectionsUtils::setFollowing (const juce::Uuid& collection, bool)
{
    logCollectionEditMissing ("following a collection", collection, 0);
}

void StandinCollectionsUtils::toggleShared (const juce::Uuid& collection)
{
    logCollectionEditMissing ("sharing a collection", collection, 0);
}

void StandinCollectionsUtils::copySharingLink (const juce::Uuid& collection)
{
    logCollectionEditMissing ("copying a collection's link", collection, 0);
}

void StandinCollectionsUtils::showEditDialog (const juce::Uuid& collection, int)
{
    logCollectionEditMissing ("editing a collection", collection, 0);
}

// Of all the edited values only the collection's id reaches the log.
void StandinCollectionsUtils::saveCollectionEdits (const juce::Uuid& collection, const juce::String&,
                                                   const juce::String&, const juce::Array<juce::Uuid>&,
                                                   const juce::String&, bool)
{
    logCollectionEditMissing ("saving a collection", collection, 0);
}

void StandinCollectionsUtils::generateCoverImage (const juce::Uuid& collection)
{
    logCollectionEditMissing ("making a collection's cover", collection, 0);
}
