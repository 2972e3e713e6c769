// A collection page that lists a copy of one of the user's own files, which the library knows
// only under another uuid, hands the copy to the collections store, whose lookup then puts the
// library's row in its place.

#include "../collections/collections_test_store.h"
#include "common/sv_message_pump.h"
#include "common/sv_scoped_app_option.h"

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <foundation/sv_message_manager.h>
#include <results/sv_filter_results_view.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/tag_test_helpers.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

namespace
{
const juce::Uuid lookupFolder{"0c000000-0000-4000-8000-000000000001"};

CloudItemData makeLookupRecord (const juce::Uuid& id, bool isDirectory, const juce::String& name,
                                const juce::String& fingerprint)
{
    CloudItemData record;
    record.uuid = id;
    record.isDirectory = isDirectory;
    record.parentUuid = isDirectory ? juce::Uuid::null() : lookupFolder;
    record.name = name;

    if (!isDirectory)
    {
        record.flags = (juce::int64)CloudItemFlags::mask (CloudItemFlags::USER_CONTENT);
        record.attributes[DatabaseIds::fingerprint.toString()] = fingerprint;
    }

    return record;
}
} // namespace

TEST (ResultsCollectionLookup, AnOwnFileOfACollectionPageThatTheLibraryLacksIsLookedUpByItsFingerprint)
{
    const auto fingerprint = juce::String::repeatedString ("5e", 32);
    svtest::ScopedAppOption hiddenItems{SettingsKeys::show_hidden_items_in_library, false};

    // The store's library knows the file under its own uuid; the collection holds a copy made
    // under another one, on another computer.
    svtest::CollectionsTestStore store;
    auto& collections = store.get();
    auto& library = store.getLibrary();
    const juce::Uuid collectionId, copyId, ownId;
    store.putRow (collectionId, "Mine", 0);
    ASSERT_TRUE (
        library.updateOrAddCloudItemFromServer (makeLookupRecord (lookupFolder, true, "Mine", {}), true));
    ASSERT_TRUE (library.updateOrAddCloudItemFromServer (
        makeLookupRecord (ownId, false, "own.wav", fingerprint), true));

    SvCollections::CollectionDatabaseLease lease (collections, collectionId);
    auto* collection = lease.getDatabase();
    ASSERT_NE (collection, nullptr);
    ASSERT_TRUE (collection->applyItemRecord (makeLookupRecord (lookupFolder, true, "Mine", {}), true));
    ASSERT_TRUE (
        collection->applyItemRecord (makeLookupRecord (copyId, false, "copy.wav", fingerprint), true));

    // The view's library is another, empty one: it lacks the copy by uuid.
    SimpleMessageManager bus;
    CloudItemNotifier notifier;
    LocalSampleDatabase viewLibrary{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    svtagtest::HandMadeCatalogue catalogue;
    svsdk::SearchQuery query{nullptr, catalogue.get()};

    SystemContext services;
    services.tagManager = catalogue.get();
    services.messageManager = &bus;
    services.localDatabase = &viewLibrary;
    services.collections = &collections;

    PageSearchContext context;
    context.database = collection;
    context.query = &query;
    context.pageKind = PageSearchContext::collectionPage;
    context.collectionId = collectionId;

    {
        SvFilterResultsView::Options options;
        options.autoSearch = false;
        SvFilterResultsView view (services, context, 300, options);
        view.setSize (400, 300);
        view.runSearch (false, false, false);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !view.isSearchRunning(); }));
        ASSERT_EQ (view.getResults().size(), 1u);
    }

    collections.processFingerprintLookups();
    EXPECT_TRUE (collection->containsItem (ownId)) << "the library's row took the copy's place";
    EXPECT_FALSE (collection->containsItem (copyId));
}
