// Records of products and collections for the store pages: products from the catalogue at once,
// collections from the store or, batched, from the web service.

#include "collections_test_store.h"

#include "api/fake_generic_api.h"
#include "common/sv_message_pump.h"

#include <api/product_information_database.h>
#include <collections/sv_advanced_product_database.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
/** Answers collection requests with the rows it was given and the outcome set, counting them. */
class CollectionService : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    // The call is recorded before the outcome is looked at, so a request that fails still counts.
    // Rows are appended whatever the outcome, and an id without a known row yields no row while
    // the answer can still be success; that is how an unknown collection is played.
    int getCollectionsByIds (const std::vector<juce::Uuid>& ids, std::vector<SvCollectionRow>& rows) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        requests.push_back (ids);

        for (auto& row : known)
            if (std::find (ids.begin(), ids.end(), row.id) != ids.end())
                rows.push_back (row);

        return outcome;
    }

    // Takes the lock because a test polls this while a request may be appending on another thread.
    size_t countRequests()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return requests.size();
    }

    // Guards the list of requests. The known rows are read under it too, but the tests fill them
    // without it, so they must be set before the first record is asked for.
    std::mutex lock;
    std::vector<std::vector<juce::Uuid>> requests;
    std::vector<SvCollectionRow> known;
    // Atomic because a test changes it between two requests without taking the lock.
    std::atomic<int> outcome{ServerOutcome::success};
};

// The description is derived from the name, so "First" gives "First described". The row is public
// and owned, which the field changes at the end of the file rely on to be changes.
SvCollectionRow makeRow (const juce::Uuid& id, const juce::String& name)
{
    SvCollectionRow row;
    row.id = id;
    row.name = name;
    row.description = name + " described";
    row.shared = SvCollectionRow::publicVisibility;
    row.owned = true;
    return row;
}

class AdvancedProductDatabaseTest : public ::testing::Test
{
protected:
    using Record = AdvancedProductDatabase::Record;

    // The order of the members matters: the service is built from the status, the products from
    // the service and the bus, and the database from nearly all that stands above it.
    svtest::RecordingStatus status;
    CollectionService service{status, nullptr};
    SimpleMessageManager bus;
    ProductInformationDatabase products{service, bus};
    svtest::CollectionsTestStore store;
    juce::ThreadPool pool{1};
    std::unique_ptr<AdvancedProductDatabase> database =
        std::make_unique<AdvancedProductDatabase> (pool, products, store.get(), service);

    // Ends the database while the pool, the store and the service it was built from still exist.
    void TearDown() override { database.reset(); }
};
} // namespace

TEST_F (AdvancedProductDatabaseTest, ProductRecordsComeFromTheCatalogueAtOnce)
{
    // Empties the table first, so that 12 is the only product there is and 5 is sure to be
    // missing.
    products.getDatabase().prepare ("delete from products")->step();
    auto* insert = products.getDatabase().prepare (
        "insert into products (id, title, description, maingenre, labelname, labelid, enabled) "
        "values (12, 'Bass Invaders', 'Heavy', 'Drum & Bass', 'Loop Forge', 7, 1)");
    ASSERT_TRUE (insert->step());
    insert->reset();

    // The value is read without pumping a single message, so the record has to be complete when
    // the call returns.
    const auto found = database->getRecord (ProductOrCollectionId::forProduct (12)).get();
    EXPECT_EQ (found.title, "Bass Invaders");
    EXPECT_EQ (found.description, "Heavy");
    EXPECT_EQ (found.mainGenre, "Drum & Bass");
    EXPECT_EQ (found.labelName, "Loop Forge");
    EXPECT_EQ (found.labelId, 7);
    EXPECT_EQ (found.productId, 12);

    // A product the catalogue lacks gives a record that still carries the id asked for, with its
    // title empty and its label id 0.
    const auto missing = database->getRecord (ProductOrCollectionId::forProduct (5)).get();
    EXPECT_EQ (missing.title, "");
    EXPECT_EQ (missing.labelId, 0);
    EXPECT_EQ (missing.productId, 5);

    EXPECT_EQ (service.countRequests(), 0u);
}

TEST_F (AdvancedProductDatabaseTest, MissingCollectionsAreFetchedOnceInABatch)
{
    // A default juce::Uuid is a new random id, so these three differ.
    const juce::Uuid first, second, unknown;
    service.known = {makeRow (first, "First"), makeRow (second, "Second")};

    // Four asks for three different ids: the repeated one must share its source with the one
    // before, and the request must carry 3 ids, not 4.
    auto a = database->getRecord (ProductOrCollectionId::forCollection (first));
    auto b = database->getRecord (ProductOrCollectionId::forCollection (first));
    auto c = database->getRecord (ProductOrCollectionId::forCollection (second));
    auto d = database->getRecord (ProductOrCollectionId::forCollection (unknown));

    // No message has been pumped since the asks, so nothing can have been delivered yet.
    EXPECT_EQ (a.get(), Record()); // the default until the fetch delivers
    EXPECT_EQ (a.getSource(), b.getSource());

    // Waits for the second collection only. The checks after it pump no further, so the whole
    // batch has to arrive together.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return c.get().title == "Second"; }));
    EXPECT_EQ (a.get().title, "First");
    EXPECT_EQ (b.get().collectionId, first);
    EXPECT_EQ (d.get(), Record()); // not returned: keeps the default
    EXPECT_EQ (service.countRequests(), 1u);
    EXPECT_EQ (service.requests.front().size(), 3u);

    // Still held, so a later ask reuses what was fetched without a new request.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return pool.getNumJobs() == 0; }));
    // The pool is idle by now, so this ask cannot simply join a fetch that is still running.
    auto again = database->getRecord (ProductOrCollectionId::forCollection (second));
    EXPECT_EQ (again.get().title, "Second");
    // The condition stays false, so messages are pumped for the whole limit, which gives an
    // unwanted second request time to show up. The result is false by design and is not checked.
    svtest::pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (service.countRequests(), 1u);
}

TEST_F (AdvancedProductDatabaseTest, AFailedFetchIsAskedForAgain)
{
    const juce::Uuid id;
    service.known = {makeRow (id, "Late")};
    service.outcome = ServerOutcome::noConnection;

    auto first = database->getRecord (ProductOrCollectionId::forCollection (id));
    // Both conditions are needed: the service counts a request on entry, so the count reaches 1
    // while the job that made it is still at work.
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return service.countRequests() == 1 && pool.getNumJobs() == 0; }));
    svtest::pumpMessagesUntil ([] { return false; }, 100); // lets the agent forget the failed batch

    service.outcome = ServerOutcome::success;
    // The first value is still held here, so the entry left by the failure has not gone away by
    // itself; asking again has to start the new request.
    auto second = database->getRecord (ProductOrCollectionId::forCollection (id));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return service.countRequests() == 2; }));
}

// A content page's header shows every field of a record: a change of any one alone is a new
// value, and the lazy value that holds the record announces it.
TEST (AdvancedProductDatabaseRecord, AChangeOfAnyShownFieldAloneIsANewValueAndAnnounced)
{
    using Record = AdvancedProductDatabase::Record;
    // One base for all changes, so its random collection id is the same in every comparison.
    const auto base = Record (makeRow (juce::Uuid(), "Name"));

    // Each entry changes one field to something the base does not hold: public becomes curated,
    // owned flips from true, and the collection gets a new random id. A field added to the record
    // needs an entry here to be covered.
    const std::vector<std::pair<const char*, std::function<void (Record&)>>> changes{
        {"title", [] (Record& r) { r.title = "Other"; }},
        {"description", [] (Record& r) { r.description = "Other described"; }},
        {"main genre", [] (Record& r) { r.mainGenre = "Techno"; }},
        {"label name", [] (Record& r) { r.labelName = "Other Label"; }},
        {"visibility", [] (Record& r) { r.shared = SvCollectionRow::curatedVisibility; }},
        {"author", [] (Record& r) { r.author = "someone else"; }},
        {"author image", [] (Record& r) { r.authorImageUrl = "https://example.com/a.jpg"; }},
        {"owned", [] (Record& r) { r.owned = !r.owned; }},
        {"favourited", [] (Record& r) { r.favourited = !r.favourited; }},
        {"favourites list", [] (Record& r) { r.userFavouritesList = !r.userFavouritesList; }},
        {"label id", [] (Record& r) { r.labelId = 7; }},
        {"tags", [] (Record& r) { r.tags.push_back (juce::Uuid()); }},
        {"image", [] (Record& r) { r.imageUrl = "https://example.com/i.jpg"; }},
        {"collection", [] (Record& r) { r.collectionId = juce::Uuid(); }},
        {"product", [] (Record& r) { r.productId = 12; }},
    };

    for (const auto& [field, change] : changes)
    {
        SCOPED_TRACE (field);
        // Starts from a fresh copy, so changes do not pile up from one entry to the next.
        auto changed = base;
        change (changed);
        EXPECT_NE (changed, base);

        LazyData<Record> shown;
        // The base is set before the action is attached, so this first value is not among those
        // counted.
        shown.getSource()->setValue (base);
        int announced = 0;
        LazyDataUpdateAction onChange (shown, [&announced] { ++announced; });

        shown.getSource()->setValue (base);
        EXPECT_EQ (announced, 0) << "the same record again is no news";
        // The count is read straight after the call, with no messages pumped, so the announcement
        // has to come from within setValue.
        shown.getSource()->setValue (changed);
        EXPECT_EQ (announced, 1);
        EXPECT_EQ (shown.get(), changed);
    }
}
