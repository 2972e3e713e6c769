/*
    The collections store over 1,000 collections: reading every row (the favourites sidebar does
    it on the message thread for each collection message) against the same SELECT through the
    sqlite3 library, and the leases of a collection's item database, on an open database and on
    one that each lease opens and the sweep closes again.
*/

#include "bench_private_folder.h"

#include "../tests/common/sv_recording_status.h"

#include <api/sv_api.h>
#include <collections/sv_collections.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/z_sqlite.h>
#include <foundation/sv_message_manager.h>
#include <svsdk/sv_tag_manager.h>
#include <sync/sv_account_information.h>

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

    Store()
    {
        for (int i = 0; i < collectionCount; ++i)
            collections->storeRow (makeRow (i));

        firstId = collections->getAllCollectionRows().front().id;
    }

    juce::File getDatabaseFile() const { return benchFolder.getChildFile ("localCollections.db"); }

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
    std::unique_ptr<SvCollections> collections =
        std::make_unique<SvCollections> (getDatabaseFile(), bus, tags, library, api, account);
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
} // namespace

BENCHMARK (BM_GetAllCollectionRows)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PlainSqliteSelect)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LeaseOnAnOpenDatabase)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_LeaseOpeningTheDatabase)->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault_collections_bench", benchFolder,
                                            [] { store.reset(); });
}
