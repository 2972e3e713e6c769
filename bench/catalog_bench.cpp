/*
    The store search over the product catalogue: getProductIdsForQuery on 20,000 products against
    the same statement written by hand on the sqlite3 library, to show what the catalogue's own
    layers (the per-thread connection, the statement cache, the query's criteria) cost.
*/

#include "bench_private_folder.h"

#include "../tests/api/fake_generic_api.h"
#include "../tests/common/sv_recording_status.h"

#include <api/product_information_database.h>
#include <foundation/sv_message_manager.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace
{
constexpr int productCount = 20000;

juce::File benchFolder;

/** The catalogue, filled once: every fourth title holds the word "Bass", every tenth product is
    not offered.
*/
struct Catalogue
{
    // All rows go in under one transaction, so filling the table costs a single commit instead of
    // 20,000. Each row is reset after its step because SQLite refuses new bindings on a statement
    // that is still active.
    Catalogue()
    {
        auto& db = products.getDatabase();
        db.beginTransaction();
        auto* insert =
            db.prepare ("insert or replace into products (id, title, maingenre, labelname, enabled) "
                        "values (?, ?, ?, ?, ?)");
        const char* words[] = {"Bass", "Drums", "Keys", "Vocals"};

        for (int id = 1; id <= productCount; ++id)
        {
            insert->bindInt64 (1, id);
            // The remainder picks the word: id 4 gives words[0], so "Deep Bass Volume 4", and id 5
            // gives "Deep Drums Volume 5". That makes 5,000 Bass titles. Ids divisible by 20 are
            // both Bass and disabled, which leaves 4,000 enabled matches for the search.
            insert->bindText (2, "Deep " + juce::String (words[id % 4]) + " Volume " + juce::String (id));
            insert->bindText (3, "House");
            insert->bindText (4, "Label " + juce::String (id % 50));
            insert->bindInt64 (5, id % 10 == 0 ? 0 : 1);
            insert->step();
            insert->reset();
        }

        db.endTransaction();
    }

    // Declaration order matters: api is built from status, and products from api and bus.
    // Destruction runs in reverse, so the database goes first.
    svtest::RecordingStatus status;
    FakeGenericApi api{status, nullptr};
    SimpleMessageManager bus;
    ProductInformationDatabase products{api, bus};
};

std::unique_ptr<Catalogue> catalogue;

Catalogue& getCatalogue()
{
    if (catalogue == nullptr)
        catalogue = std::make_unique<Catalogue>();

    return *catalogue;
}

// Reports itself ready but leaves the tag document pointer untouched, so the tag manager gets no
// tags from it.
struct NoTagService : public svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

void BM_ProductIdsForQuery (benchmark::State& state)
{
    auto& c = getCatalogue();
    NoTagService service;
    svsdk::TagManager tags (service, juce::File(), [] (const juce::String&, const juce::Uuid&) {});
    svsdk::SearchQuery query (nullptr, &tags);
    query.setProperty ("string", "Bass");
    size_t found = 0;

    for (auto _ : state)
        found = c.products.getProductIdsForQuery (tags, query).size();

    state.counters["ids"] = (double)found;
}

// Searches the catalogue's own file through a separate read-only connection. Asking for the
// fixture first fills that file even when this benchmark runs alone. The "ids" counter can be
// compared with the other run's.
void BM_HandWrittenSql (benchmark::State& state)
{
    const auto file = getCatalogue().products.getDatabaseFile();
    sqlite3* handle = nullptr;
    sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    // Two patterns find "Bass" at the start of a word: "Bass%" at the start of the title, "%
    // Bass%" after a space. "Deep Bass Volume 4" matches through the second.
    sqlite3_prepare_v2 (
        handle,
        "select id from products where (title like ? or title like ?) and enabled = 1 order by id desc", -1,
        &statement, nullptr);
    size_t found = 0;

    for (auto _ : state)
    {
        std::vector<int> ids;
        sqlite3_bind_text (statement, 1, "Bass%", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text (statement, 2, "% Bass%", -1, SQLITE_TRANSIENT);

        while (sqlite3_step (statement) == SQLITE_ROW)
            ids.push_back (sqlite3_column_int (statement, 0));

        // Without the reset, the next iteration's binds would fail on the finished statement.
        sqlite3_reset (statement);
        found = ids.size();
    }

    state.counters["ids"] = (double)found;
    // The statement must go before the connection, as sqlite3_close refuses to close while one is
    // outstanding.
    sqlite3_finalize (statement);
    sqlite3_close (handle);
}
} // namespace

BENCHMARK (BM_ProductIdsForQuery)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_HandWrittenSql)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault_catalog_bench", benchFolder,
                                            [] { catalogue.reset(); });
}
