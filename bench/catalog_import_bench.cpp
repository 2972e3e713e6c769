/*
    The catalogue archive import: 20,000 products read from a gzip archive (decompressed, cut into
    product elements, each parsed and stored through the field mapping) against plain inserts of
    the same rows, already split into values, through the sqlite3 library. A third run adds what
    the full update does around the import: the MD5 of the downloaded file and the check that
    the gzip stream is whole.
*/

#include "bench_private_folder.h"

#include "../tests/api/fake_generic_api.h"
#include "../tests/common/sv_recording_status.h"

#include <api/product_information_database.h>
#include <foundation/sv_message_manager.h>

#include <juce_cryptography/juce_cryptography.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace
{
constexpr int productCount = 20000;

juce::File benchFolder;

// The record depends on the id alone, so every run imports the same data. Id 57 gives genre
// "Techno" (57 % 4 = 1) and label id 7 (57 % 50).
juce::String productRecordXml (int id)
{
    const char* genres[] = {"House", "Techno", "Hip Hop", "Ambient"};
    const juce::String genre (genres[id % 4]);
    const juce::String number (id);

    // Each name that valuesOf looks up needs an element here, even an empty one such as demo_song,
    // because the result of that lookup is dereferenced directly.
    return "<product><id>" + number + "</id><title>Deep Volume " + number + "</title>" +
           "<techspec>24-bit WAV, 44.1 kHz</techspec>" + "<cover>https://www.example.com/covers/" + number +
           ".jpg</cover><cover_big>https://www.example.com/covers/" + number + "-big.jpg</cover_big>" +
           "<banner>https://www.example.com/banners/" + number + ".jpg</banner><demo_song/>" +
           "<description>Loops and one-shots recorded for volume " + number +
           ", with drums, basses, keys and vocals.</description>" + "<short_description>Volume " + number +
           " of the series.</short_description><released_at>2021-03-04T05:06:07Z</released_at>" +
           "<label_name>Label " + juce::String (id % 50) + "</label_name><main_genre>" + genre +
           "</main_genre><genres><genre>" + genre + "</genre><genre>Electronic</genre></genres>" +
           "<content_types><content_type>loops</content_type></content_types>" +
           "<cloud_shop>true</cloud_shop><label_id>" + juce::String (id % 50) +
           "</label_id><free>false</free>" + "</product>";
}

/** The archive as the service sends it, and the same products as plain column values. */
struct Archive
{
    // Both forms come from the same record string, so the archive and the plain rows can't drift
    // apart. A field added to the record reaches the plain insert only if valuesOf and the SQL
    // there gain it too.
    Archive()
    {
        juce::MemoryOutputStream xml;
        xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<products>\n";

        for (int id = 1; id <= productCount; ++id)
        {
            const auto record = productRecordXml (id);
            xml << record << "\n";
            rows.push_back (valuesOf (*juce::parseXML (record)));
        }

        xml << "</products>\n";

        // The block is replaced, not appended to. The compressor is declared after the stream it
        // writes to, so it is destroyed first and flushes the end of the gzip data before that
        // stream trims the block to its final size. The archive is therefore complete only when
        // the constructor has returned.
        juce::MemoryOutputStream out (gzip, false);
        juce::GZIPCompressorOutputStream zipped (out, 6, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        zipped.write (xml.getData(), xml.getDataSize());
    }

    /** The seventeen values in the order of the plain insert below. */
    static std::vector<juce::String> valuesOf (const juce::XmlElement& record)
    {
        // The position in this list is the contract with BM_PlainSqliteInserts: value i is bound
        // to parameter i + 1. The names are the XML's, not the table's, so "cloud_shop" at index
        // 14 lands in the "enabled" column.
        const char* names[] = {
            "id",        "title",         "techspec",          "cover",       "cover_big",  "banner",
            "demo_song", "description",   "short_description", "released_at", "label_name", "main_genre",
            "genres",    "content_types", "cloud_shop",        "label_id",    "free"};
        std::vector<juce::String> values;

        for (auto* name : names)
        {
            auto* child = record.getChildByName (name);

            // These two hold child elements and are kept as one line of XML, such as
            // <genres><genre>House</genre><genre>Electronic</genre></genres>. Plain text would run
            // the entries together as "HouseElectronic".
            if (juce::String (name) == "genres" || juce::String (name) == "content_types")
                values.push_back (
                    child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
            else
                values.push_back (child->getAllSubText());
        }

        return values;
    }

    juce::MemoryBlock gzip;
    std::vector<std::vector<juce::String>> rows;
};

const Archive& getArchive()
{
    // Built at the first call and shared from then on by the fake service and the benchmarks.
    static const Archive archive;
    return archive;
}

/** Serves the archive and its checksum as a download would leave them. */
struct ArchiveApi : public FakeGenericApi
{
    using FakeGenericApi::FakeGenericApi;

    // The sum covers the compressed bytes, the same block that downloadProductsArchive writes, so
    // the two agree.
    int getProductsArchiveMd5 (juce::String* md5) override
    {
        *md5 = juce::MD5 (getArchive().gzip).toHexString();
        return ServerOutcome::success;
    }

    int downloadProductsArchive (const juce::File& target) override
    {
        return target.replaceWithData (getArchive().gzip.getData(), getArchive().gzip.getSize())
                   ? ServerOutcome::success
                   : ServerOutcome::rejected;
    }
};

// The members are built in this order because products takes api and bus, and api takes status.
struct Catalogue
{
    svtest::RecordingStatus status;
    ArchiveApi api{status, nullptr};
    SimpleMessageManager bus;
    ProductInformationDatabase products{api, bus};

    // Removes the rows but keeps the table, so the next import inserts new products instead of
    // replacing existing ones.
    void empty()
    {
        StatementResetter statement (products.getDatabase().prepare ("delete from products"));
        statement->step();
    }
};

std::unique_ptr<Catalogue> catalogue;

Catalogue& getCatalogue()
{
    if (catalogue == nullptr)
        catalogue = std::make_unique<Catalogue>();

    return *catalogue;
}

void BM_ArchiveImport (benchmark::State& state)
{
    auto& c = getCatalogue();
    // Fetched before the loop so that generating and compressing the records is not timed.
    const auto& archive = getArchive();
    int imported = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        c.empty();
        state.ResumeTiming();

        // Reading uses up the streams, so each iteration makes new ones. The memory stream reads
        // the shared archive without copying it, and the decompressor is told not to delete its
        // source, which lives on the stack and must outlive it.
        juce::MemoryInputStream compressed (archive.gzip, false);
        juce::GZIPDecompressorInputStream unzipped (&compressed, false,
                                                    juce::GZIPDecompressorInputStream::gzipFormat);
        imported += c.products.updateDatabaseFromZipStream (unzipped) ? 1 : 0;
    }

    // This counts the enabled products left by the last iteration, while "imports" adds up the
    // successes of all of them. An "imports" value below the iteration count means that some
    // import failed.
    state.counters["products"] = (double)c.products.getEnabledProductIds().size();
    state.counters["imports"] = imported;
}

void BM_ArchiveUpdateWithChecks (benchmark::State& state)
{
    auto& c = getCatalogue();
    int imported = 0;

    for (auto _ : state)
    {
        // The reset is not timed. Dropping the checksum file along with the rows keeps anything
        // stored by an earlier round from influencing this one.
        state.PauseTiming();
        c.empty();
        c.products.getChecksumFile().deleteFile();
        state.ResumeTiming();

        imported += c.products.updateDatabaseFromPidZip() ? 1 : 0;
    }

    state.counters["products"] = (double)c.products.getEnabledProductIds().size();
    state.counters["imports"] = imported;
}

// The baseline uses a database of its own in the bench folder, apart from the catalogue's, and
// starts from values that are already split. Its time therefore holds no decompression or XML
// parsing.
void BM_PlainSqliteInserts (benchmark::State& state)
{
    const auto& archive = getArchive();
    const auto file = benchFolder.getChildFile ("plain.db");
    sqlite3* handle = nullptr;
    sqlite3_open (file.getFullPathName().toRawUTF8(), &handle);
    // The library may call this function several times while it settles on an iteration count, and
    // the file stays between calls, hence "if not exists". The unique id is what "insert or
    // replace" acts on.
    sqlite3_exec (handle,
                  "PRAGMA journal_mode=WAL; create table if not exists products (title TEXT, id INTEGER, "
                  "techspec TEXT, description TEXT, labelname TEXT, maingenre TEXT, coverImageUrl TEXT, "
                  "bannerImageUrl TEXT, demosong TEXT, enabled INTEGER, labelid INTEGER, genres TEXT, "
                  "contentTypes TEXT, free INTEGER, shortDescription TEXT, releasedAt TEXT, coverImageBigUrl "
                  "TEXT, UNIQUE (id)); create index if not exists products_idx_id on products(id);",
                  nullptr, nullptr, nullptr);

    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2 (
        handle,
        "insert or replace into products (id,title,techspec,coverImageUrl,coverImageBigUrl,"
        "bannerImageUrl,demosong,description,shortDescription,releasedAt,labelname,maingenre,"
        "genres,contentTypes,enabled,labelid,free) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?)",
        -1, &insert, nullptr);

    // Zero-based positions in a row: id, cloud_shop, label_id and free. They must follow any
    // change to the order in valuesOf.
    constexpr int integerColumns[] = {0, 14, 15, 16};

    for (auto _ : state)
    {
        state.PauseTiming();
        sqlite3_exec (handle, "delete from products", nullptr, nullptr, nullptr);
        state.ResumeTiming();

        // One transaction holds the whole import. Without it each insert would commit by itself,
        // and the commits would dominate the time.
        sqlite3_exec (handle, "BEGIN", nullptr, nullptr, nullptr);

        for (auto& row : archive.rows)
        {
            for (int i = 0; i < (int)row.size(); ++i)
            {
                // Flags turn into 1 or 0 and the other integer columns are parsed as numbers. For
                // id 57, index 0 binds 57, index 14 "true" binds 1, index 15 "7" binds 7 and index
                // 16 "false" binds 0. SQLite numbers its parameters from 1, hence i + 1.
                if (std::find (std::begin (integerColumns), std::end (integerColumns), i) !=
                    std::end (integerColumns))
                    sqlite3_bind_int64 (insert, i + 1,
                                        i == 14 || i == 16 ? (row[(size_t)i] == "true" ? 1 : 0)
                                                           : row[(size_t)i].getLargeIntValue());
                else
                    sqlite3_bind_text (insert, i + 1, row[(size_t)i].toRawUTF8(), -1, SQLITE_TRANSIENT);
            }

            sqlite3_step (insert);
            // The statement is prepared once and reused for every row, which requires a reset
            // before the next binds.
            sqlite3_reset (insert);
        }

        sqlite3_exec (handle, "COMMIT", nullptr, nullptr, nullptr);
    }

    // This is the number of rows offered, not a count read back from the table.
    state.counters["products"] = (double)archive.rows.size();
    sqlite3_finalize (insert);
    sqlite3_close (handle);
}
} // namespace

BENCHMARK (BM_ArchiveImport)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ArchiveUpdateWithChecks)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PlainSqliteInserts)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The catalogue is a global that would otherwise live past the end of main. Releasing it here
    // closes it while the JUCE runtime and the folder still exist.
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault_catalog_import_bench", benchFolder,
                                            [] { catalogue.reset(); });
}
