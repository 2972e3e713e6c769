/*
    The collections store over 1,000 collections: reading every row (the favourites sidebar does
    it on the message thread for each collection message) against the same SELECT through the
    sqlite3 library, and the leases of a collection's item database, on an open database and on
    one that each lease opens and the sweep closes again. Then the favourites sidebar's
    collections list itself over 500 collections: one reload with 20 cards on screen.
*/

#include "bench_private_folder.h"

#include "../tests/common/sv_recording_status.h"

#include <api/product_information_database.h>
#include <api/sv_api.h>
#include <browser/sv_system_context.h>
#include <collections/sv_collections.h>
#include <collections_views/sv_collection_cards.h>
#include <collections_views/sv_favourites_sidebar.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/z_sqlite.h>
#include <foundation/sv_message_manager.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <svsdk/sv_tag_manager.h>
#include <sync/sv_account_information.h>
#include <ui/sv_fonts.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace
{
constexpr int collectionCount = 1000;

juce::File benchFolder;

const char* const selectAllRows =
    " SELECT id, versionNumber, name, description, author, authorImageUrl, imageUrl, tags, keywords, "
    "userImage, shared, owned, favourited, position, userFavouritesList, forceRefresh from collection where "
    "deleted = 0";

/** A collection as the synchronisation leaves it: every text column filled, a cover name, three
    tags and two keywords.
*/
SvCollectionRow makeRow (int index)
{
    juce::Random random (index);
    SvCollectionRow row;
    row.id = juce::Uuid();
    row.versionNumber = 3 + index % 7;
    row.name = "Collection " + juce::String (index);
    row.description = "Drums, basses and keys gathered for track " + juce::String (index);
    row.author = index % 3 == 0 ? "someone_else" : "bench_user";
    row.authorImageUrl = "https://images.example.com/authors/" + juce::String (index % 50) + ".png";
    row.owned = index % 3 != 0;
    row.favourited = index % 3 == 0;
    row.shared = index % 3;
    row.position = index;
    row.tags = {juce::Uuid(), juce::Uuid(), juce::Uuid()};
    row.keywords = juce::StringArray ("dusty", "warm");
    juce::String coverName;

    for (int i = 0; i < 4; ++i)
        coverName << juce::String::toHexString (random.nextInt64()).paddedLeft ('0', 16);

    row.imageUrl.set (coverName);
    return row;
}

/** The store with the services it is made with, all offline, over "localCollections.db". */
struct Store
{
    struct NoTagService : public svsdk::TagManagerApiInterface
    {
        bool isTagServiceReady() override { return true; }
        int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
    };

    /** @param name  the collections database's file in the benchmark's folder */
    explicit Store (int count = collectionCount, const juce::String& name = "localCollections.db")
        : databaseName (name)
    {
        for (int i = 0; i < count; ++i)
            collections->storeRow (makeRow (i));

        firstId = collections->getAllCollectionRows().front().id;
    }

    juce::File getDatabaseFile() const { return benchFolder.getChildFile (databaseName); }

    const juce::String databaseName;
    SimpleMessageManager bus;
    svtest::RecordingStatus status;
    SonivaultApi api{status};
    NoTagService tagService;
    svsdk::TagManager tags{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    CloudItemNotifier notifier;
    LocalSampleDatabase library{benchFolder.getChildFile ("local.db"),
                                benchFolder.getChildFile ("child_info_cache.db"),
                                nullptr,
                                true,
                                &bus,
                                &notifier};
    SvAccountInformation account{api, bus};
    // Without its worker: the worker would compare every leased collection with the library
    // beside the benchmark, and the tag update below is timed on the benchmark's own thread.
    std::unique_ptr<SvCollections> collections =
        std::make_unique<SvCollections> (getDatabaseFile(), bus, tags, library, api, account, false);
    juce::Uuid firstId;
};

std::unique_ptr<Store> store;

Store& getStore()
{
    if (store == nullptr)
        store = std::make_unique<Store>();

    return *store;
}

void BM_GetAllCollectionRows (benchmark::State& state)
{
    auto& collections = *getStore().collections;
    size_t rows = 0;

    for (auto _ : state)
    {
        auto all = collections.getAllCollectionRows();
        rows = all.size();
        benchmark::DoNotOptimize (all.data());
    }

    state.counters["rows"] = (double)rows;
}

/** The same SELECT, prepared once, each column read as sqlite3 hands it out, on a connection of
    one thread as the store's are (no mutex of its own). */
void BM_PlainSqliteSelect (benchmark::State& state)
{
    const auto file = getStore().getDatabaseFile();
    sqlite3* handle = nullptr;
    sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                     nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2 (handle, selectAllRows, -1, &select, nullptr);
    int rows = 0;

    for (auto _ : state)
    {
        rows = 0;
        juce::int64 sum = 0;

        while (sqlite3_step (select) == SQLITE_ROW)
        {
            for (int column = 0; column < sqlite3_column_count (select); ++column)
            {
                if (sqlite3_column_type (select, column) == SQLITE_INTEGER)
                {
                    sum += sqlite3_column_int64 (select, column);
                }
                else
                {
                    benchmark::DoNotOptimize (sqlite3_column_blob (select, column));
                    sum += sqlite3_column_bytes (select, column);
                }
            }

            ++rows;
        }

        sqlite3_reset (select);
        benchmark::DoNotOptimize (sum);
    }

    state.counters["rows"] = rows;
    sqlite3_finalize (select);
    sqlite3_close (handle);
}

/** A lease on a database that another lease keeps open: the everyday case. */
void BM_LeaseOnAnOpenDatabase (benchmark::State& state)
{
    auto& s = getStore();
    const SvCollections::CollectionDatabaseLease held (*s.collections, s.firstId);

    for (auto _ : state)
    {
        SvCollections::CollectionDatabaseLease lease (*s.collections, s.firstId);
        benchmark::DoNotOptimize (lease.getDatabase());
    }

    state.SetItemsProcessed (state.iterations());
}

/** A lease that opens the collection's file, given back and swept closed again. */
void BM_LeaseOpeningTheDatabase (benchmark::State& state)
{
    auto& s = getStore();
    auto& collections = *s.collections;

    for (auto _ : state)
    {
        {
            SvCollections::CollectionDatabaseLease lease (collections, s.firstId);
            benchmark::DoNotOptimize (lease.getDatabase());
        }

        collections.timerCallback (SvCollections::sweepTimerId);
    }

    state.SetItemsProcessed (state.iterations());
}

//==============================================================================
/** Runs the message loop until everything posted so far has been delivered. */
void deliverPendingMessages()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });

    while (!*delivered)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

/** Counts the transactions the calling thread's connection of a database begins. */
class BeginCounter
{
public:
    explicit BeginCounter (SqliteDB& db) : handle (db.getConnection()->getHandle())
    {
        sqlite3_trace_v2 (handle, SQLITE_TRACE_STMT, &BeginCounter::traced, this);
    }

    ~BeginCounter() { sqlite3_trace_v2 (handle, 0, nullptr, nullptr); }

    juce::int64 begun = 0;

private:
    static int traced (unsigned, void* context, void* statement, void*)
    {
        if (juce::String (sqlite3_sql (static_cast<sqlite3_stmt*> (statement)))
                .startsWith ("BEGIN TRANSACTION"))
            ++static_cast<BeginCounter*> (context)->begun;

        return 0;
    }

    sqlite3* handle;
};

constexpr int taggedItemCount = 10000;
const juce::Uuid kickTag{"2a000000-0000-4000-8000-000000000001"};
const juce::Uuid snareTag{"2a000000-0000-4000-8000-000000000002"};

/**
    A collection of 10,000 of the library's items, whose copies lack one of the library's two
    tags: each item is one change of the tag update.
*/
struct TaggedCollection
{
    explicit TaggedCollection (Store& s) : store (s)
    {
        store.collections->storeRow (
            [this]
            {
                SvCollectionRow row;
                row.id = collectionId;
                row.versionNumber = 1;
                row.owned = true;
                row.name = "Bench tags";
                return row;
            }());

        lease = std::make_unique<SvCollections::CollectionDatabaseLease> (*store.collections, collectionId);

        CloudItemData folder;
        folder.uuid = juce::Uuid();
        folder.isDirectory = true;
        folder.name = "Drums";
        std::vector<CloudItemData> inLibrary{folder}, inCollection{folder};

        for (int i = 0; i < taggedItemCount; ++i)
        {
            CloudItemData file;
            file.uuid = juce::Uuid();
            file.parentUuid = folder.uuid;
            file.name = "kick " + juce::String (i) + ".wav";
            file.tagUuids = {kickTag};
            file.audioAttributes["tone"] = 0.5;
            inCollection.push_back (file);
            file.tagUuids.push_back (snareTag);
            inLibrary.push_back (file);
            items.push_back (file.uuid);
        }

        store.library.updateOrAddCloudItemsFromServer (inLibrary, nullptr, nullptr);
        lease->getDatabase()->updateOrAddCloudItemsFromServer (inCollection, nullptr, nullptr);
    }

    /** Takes the library's second tag off every copy again, in one transaction. */
    void makeCopiesDiffer()
    {
        auto& collection = *lease->getDatabase();
        ScopedTransaction transaction (collection.getDb());

        for (const auto& item : items)
            CloudItem::forUuid (collection, item).removeTag (snareTag);
    }

    Store& store;
    const juce::Uuid collectionId;
    std::unique_ptr<SvCollections::CollectionDatabaseLease> lease;
    std::vector<juce::Uuid> items;
};

/** The worker's comparison of a 10,000-item collection with the library, every item changed. */
void BM_TagUpdateOf10kItemCollection (benchmark::State& state)
{
    auto& s = getStore();
    TaggedCollection tagged (s);
    juce::int64 transactions = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        tagged.makeCopiesDiffer();
        deliverPendingMessages();
        state.ResumeTiming();

        BeginCounter counter (tagged.lease->getDatabase()->getDb());
        s.collections->collectionTagUpdateTask (tagged.collectionId);
        transactions = counter.begun;
    }

    deliverPendingMessages();
    state.SetItemsProcessed (state.iterations() * taggedItemCount);
    state.counters["transactions"] = (double)transactions;

    tagged.lease.reset();
    s.collections->deleteCollection (tagged.collectionId);
}

//==============================================================================
constexpr int serverRowCount = 1000;

/** The service's 1,000 changed collections, applied through the store; each run a new version of
    the same collections, so that every row is an update of the one the run before stored.
*/
void BM_ApplyServerChanges (benchmark::State& state)
{
    auto& s = getStore();
    std::vector<SvCollectionRow> rows;

    for (int i = 0; i < serverRowCount; ++i)
        rows.push_back (makeRow (collectionCount + i));

    for (auto _ : state)
    {
        for (auto& row : rows)
            ++row.versionNumber;

        std::vector<juce::Uuid> changed;
        int changeCount = 0;
        s.collections->applyServerChanges (rows, changed, changeCount);

        // The rows' messages and the announcement are the message thread's, not the sync's.
        state.PauseTiming();
        s.collections->timerCallback (SvCollections::announceTimerId);
        deliverPendingMessages();
        state.ResumeTiming();
    }

    state.SetItemsProcessed (state.iterations() * serverRowCount);

    // The other benchmarks read the store's first 1,000 collections only.
    for (auto& row : rows)
    {
        ++row.versionNumber;
        row.deleted = true;
    }

    std::vector<juce::Uuid> changed;
    int changeCount = 0;
    s.collections->applyServerChanges (rows, changed, changeCount);
    s.collections->timerCallback (SvCollections::announceTimerId);
    deliverPendingMessages();
}

/** The reference: the same 1,000 rows written with one prepared INSERT OR REPLACE, 50 to a
    transaction, on a sqlite3 connection of one thread (write-ahead log, as the store's) into a
    table of the same columns; the texts are made once, outside the timing.
*/
void BM_PlainSqliteInserts (benchmark::State& state)
{
    const auto file = benchFolder.getChildFile ("plain_collections.db");
    file.deleteFile();
    sqlite3* handle = nullptr;
    sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &handle,
                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);

    // Journalled as the store's database is.
    sqlite3_exec (handle, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec (
        handle,
        "CREATE TABLE COLLECTION (id BLOB PRIMARY KEY NOT NULL, versionNumber Integer NOT NULL, "
        "deleted Integer NOT NULL, name TEXT, description TEXT, author TEXT, authorImageUrl TEXT, "
        "imageUrl TEXT, tags TEXT, keywords TEXT, userImage Integer, shared Integer, owned Integer, "
        "favourited Integer, userFavouritesList Integer, position Integer, forceRefresh Integer) "
        "WITHOUT ROWID",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2 (
        handle,
        "INSERT OR REPLACE INTO Collection (id, versionNumber, deleted, name, description, "
        "author, imageUrl, tags, keywords, userImage, shared, authorImageUrl, owned, favourited, "
        "position, userFavouritesList, forceRefresh) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?)",
        -1, &insert, nullptr);

    struct Texts
    {
        juce::String name, description, author, imageUrl, tags, keywords, authorImageUrl;
    };

    std::vector<SvCollectionRow> rows;
    std::vector<Texts> texts;

    for (int i = 0; i < serverRowCount; ++i)
    {
        rows.push_back (makeRow (collectionCount + i));
        const auto& row = rows.back();
        juce::StringArray tags;

        for (const auto& tag : row.tags)
            tags.add (tag.toString());

        texts.push_back ({row.name, row.description, row.author, row.imageUrl.get(),
                          tags.joinIntoString (";"), row.keywords.joinIntoString (";"), row.authorImageUrl});
    }

    const auto bindText = [insert] (int index, const juce::String& text)
    { sqlite3_bind_text (insert, index, text.toRawUTF8(), -1, SQLITE_TRANSIENT); };

    for (auto _ : state)
    {
        for (size_t start = 0; start < rows.size(); start += 50)
        {
            sqlite3_exec (handle, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);

            for (auto i = start; i < std::min (rows.size(), start + 50); ++i)
            {
                auto& row = rows[i];
                const auto& t = texts[i];
                ++row.versionNumber;
                sqlite3_bind_blob (insert, 1, row.id.getRawData(), 16, SQLITE_TRANSIENT);
                sqlite3_bind_int64 (insert, 2, row.versionNumber);
                sqlite3_bind_int (insert, 3, 0);
                bindText (4, t.name);
                bindText (5, t.description);
                bindText (6, t.author);
                bindText (7, t.imageUrl);
                bindText (8, t.tags);
                bindText (9, t.keywords);
                sqlite3_bind_int (insert, 10, row.userImage ? 1 : 0);
                sqlite3_bind_int64 (insert, 11, row.shared);
                bindText (12, t.authorImageUrl);
                sqlite3_bind_int (insert, 13, row.owned ? 1 : 0);
                sqlite3_bind_int (insert, 14, row.favourited ? 1 : 0);
                sqlite3_bind_int64 (insert, 15, row.position);
                sqlite3_bind_int (insert, 16, 0);
                sqlite3_bind_int (insert, 17, 0);
                sqlite3_step (insert);
                sqlite3_reset (insert);
            }

            sqlite3_exec (handle, "END TRANSACTION", nullptr, nullptr, nullptr);
        }
    }

    state.SetItemsProcessed (state.iterations() * serverRowCount);
    sqlite3_finalize (insert);
    sqlite3_close (handle);
}
//==============================================================================
constexpr int sidebarCollectionCount = 500;
constexpr int visibleCards = 20;

/**
    The collections list of the favourites sidebar over a store of 500 collections, tall enough
    for 20 cards (the create row and 19 collections), with the services a card reads: the tag
    drawing and the product catalogue that makes the covers. Message thread.
*/
struct SidebarList
{
    SidebarList()
    {
        services.collections = sidebarStore->collections.get();
        services.messageManager = &sidebarStore->bus;
        services.tagLookAndFeel = &tagDrawing;
        services.productDatabase = &products;
        view = std::make_unique<FavouriteCollectionsView> (services);
        view->setSize (300, FavouriteCollectionsView::rowHeight * visibleCards);
        deliverMessages();
    }

    ~SidebarList()
    {
        view.reset();
        deliverMessages();
    }

    void deliverMessages()
    {
        for (int i = 0; i < 4; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    /** The cards on screen. */
    int countCards() const
    {
        int cards = 0;

        for (int row = 1; row < visibleCards; ++row)
            if (dynamic_cast<CollectionView*> (view->getList().getComponentForRowNumber (row)) != nullptr)
                ++cards;

        return cards;
    }

    static std::unique_ptr<Store> makeStore()
    {
        // The other benchmarks' store goes first: the collection databases belong to one store.
        store.reset();

        for (const auto* suffix : {"", "-wal", "-shm"})
            benchFolder.getChildFile (juce::String ("sidebarCollections.db") + suffix).deleteFile();

        return std::make_unique<Store> (sidebarCollectionCount, "sidebarCollections.db");
    }

    std::unique_ptr<Store> sidebarStore = makeStore();
    // The heading faces stay loaded, as the application's look and feel keeps them.
    const juce::SharedResourcePointer<MontserratFontHolder> headingFaces;
    SvTagLookAndFeel tagDrawing{sidebarStore->tags, sidebarStore->bus};
    ProductInformationDatabase products{sidebarStore->api, sidebarStore->bus};
    SystemContext services;
    std::unique_ptr<FavouriteCollectionsView> view;
};

/** A reload for a message about another collection (54, a row changed): every row read and
    sorted, each card on screen handed its row again, none remade.
*/
void BM_FavouritesListReload (benchmark::State& state)
{
    SidebarList list;
    benchmark::DoNotOptimize (list.countCards());

    for (auto _ : state)
        list.view->reload();

    state.counters["collections"] = (double)list.view->getRows().size();
    state.counters["cards"] = (double)list.countCards();
}

/** A targeted reload (48 or 49) naming the first card: as above, and that card remakes its
    cover, texts, tag and count (its item database opened through a lease and counted).
*/
void BM_FavouritesListTargetedReload (benchmark::State& state)
{
    SidebarList list;
    const auto first = list.view->getRows().getFirst().id;

    for (auto _ : state)
        list.view->reloadFor (first);

    state.counters["collections"] = (double)list.view->getRows().size();
    state.counters["cards"] = (double)list.countCards();
}
} // namespace

BENCHMARK (BM_GetAllCollectionRows)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PlainSqliteSelect)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LeaseOnAnOpenDatabase)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_LeaseOpeningTheDatabase)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_TagUpdateOf10kItemCollection)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ApplyServerChanges)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PlainSqliteInserts)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_FavouritesListReload)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_FavouritesListTargetedReload)->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault_collections_bench", benchFolder,
                                            [] { store.reset(); });
}
