// Keeping the product catalogue in step: the archive import, the change lists and the stored
// update time, against a scripted client and, end to end, against the stand-in service.

#include "api_test_helpers.h"
#include "common/sv_message_pump.h"
#include "common/sv_recording_status.h"
#include "fake_generic_api.h"

#include <api/product_information_database.h>
#include <foundation/sv_message_manager.h>

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace
{
using Ids = std::vector<int>;

/** A product record as the service writes it, with the children given after the id. */
juce::String productXml (int id, const juce::String& children = {})
{
    // The caller's children come last, so a test can add "<deleted>true</deleted>" to an otherwise
    // ordinary record. The cloud_shop value is what a product's "enabled" column is filled from.
    return "<product><id>" + juce::String (id) + "</id><title>Product " + juce::String (id) + "</title>" +
           "<genres><genre>House</genre></genres><content_types><type>Loops</type></content_types>" +
           "<cloud_shop>true</cloud_shop>" + children + "</product>";
}

// Gives a complete document. Tests that need a damaged one cut this text or put their own
// "<products>" around productXml.
juce::String archiveXml (const Ids& ids)
{
    juce::String xml ("<?xml version=\"1.0\"?>\n<products>\n");

    for (auto id : ids)
        xml << productXml (id) << "\n";

    return xml + "</products>\n";
}

/** Creates or empties the file and writes the text through that one open. The database's own
    thread may be cleaning the folder at the same moment: a writer that first asks whether the
    file exists, or writes a file beside it and renames it over (as juce::File::replaceWithText
    does), fails when the file it meant is deleted in between. */
bool writeInOneOpen (const juce::File& file, const char* text)
{
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a write that fails only at that point still shows in the
    // fail() below.
    out.close();
    return !out.fail();
}

// Returns a complete gzip file in memory, header and trailer included, which the tests then serve
// whole or cut short.
juce::MemoryBlock gzip (const juce::String& text)
{
    juce::MemoryBlock block;
    {
        // The inner scope matters: the compressor writes its last data and the trailer when
        // destroyed, and the memory stream then trims the block to the bytes written. Returning
        // the block while either was alive would give an unfinished archive.
        juce::MemoryOutputStream out (block, false);
        juce::GZIPCompressorOutputStream zipped (out, 6, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        zipped << text;
    }
    return block;
}

// The checksum covers the compressed bytes, not the XML inside, and comes out in lower-case hex.
juce::String md5Of (const juce::MemoryBlock& block)
{
    return juce::MD5 (block).toHexString();
}

/** The catalogue requests answered from a script; the rest of the client is not asked. */
class ScriptedCatalogueApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    /** Serves this archive with its correct checksum. */
    void serve (const juce::String& xml)
    {
        // Sets only the bytes and their checksum. The scripted outcomes stay as they were, so a
        // test may fail a download that has a good archive behind it.
        archive = gzip (xml);
        checksum = md5Of (archive);
    }

    int getProductsArchiveMd5 (juce::String* md5) override
    {
        // The text is handed over whatever the outcome. A script that wants "no checksum came"
        // must therefore empty the checksum as well as set a failing outcome.
        ++checksumRequests;
        *md5 = checksum;
        return checksumOutcome;
    }

    // Notes the target, writes the archive if the script says success, then runs the hook while
    // the caller is still waiting for its download. The file is thus complete on disk when the
    // hook looks at it.
    int downloadProductsArchive (const juce::File& target) override
    {
        downloadTargets.add (target);

        if (downloadOutcome == ServerOutcome::success)
            target.replaceWithData (archive.getData(), archive.getSize());

        // Runs after a failed download as well; in that case nothing has been written here.
        if (duringDownload)
            duringDownload (target);

        return downloadOutcome;
    }

    // Hands over the records in list order before it returns the outcome. A failing outcome
    // therefore means "broke off after these records", not "sent nothing". A callback that returns
    // false ends the list at that record.
    int getCloudProductsSince (juce::int64 since,
                               std::function<bool (const juce::XmlElement&)> onProduct) override
    {
        // Noted before the first record, so a request that is cancelled straight away still counts
        // as asked.
        changesAskedSince.push_back (since);

        for (auto& record : changeRecords)
            if (auto xml = juce::parseXML (record))
                if (!onProduct (*xml))
                    return ServerOutcome::cancelled;

        return changesOutcome;
    }

    juce::String checksum;
    int checksumOutcome = ServerOutcome::success;
    // The raw bytes to be written to the target. Scripts may set them without serve() to send
    // something cut short or not compressed at all.
    juce::MemoryBlock archive;
    int downloadOutcome = ServerOutcome::success;
    // Empty unless a test sets it. A hook that captures a test's locals has to be removed before
    // those locals go out of scope.
    std::function<void (const juce::File&)> duringDownload;
    // One XML document per entry. An entry that does not parse is passed over without reaching the
    // callback.
    juce::StringArray changeRecords;
    int changesOutcome = ServerOutcome::success;

    int checksumRequests = 0;
    // Kept after the call so that a test can check where the download went and that it has been
    // deleted since.
    juce::Array<juce::File> downloadTargets;
    std::vector<juce::int64> changesAskedSince;
};

// Counts the notifications and remembers whether they all came on the message thread. The members
// are atomic because a wrong call would arrive on the updating thread while the test reads them.
struct ProductUpdateRecordingListener : public ProductInformationDatabase::Listener
{
    void productInformationUpdated() override
    {
        ++calls;
        // Once false it stays false: a single call from another thread is not hidden by later
        // correct ones.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }

    std::atomic<int> calls{0};
    std::atomic<bool> onMessageThread{true};
};

/** Forgets what an earlier test's catalogue stored: its products, checksum, time and downloads. */
void startAfresh (ProductInformationDatabase& database)
{
    // Each step removes something that would change what the next update does. A time of 0 makes
    // it consider the archive, and a checksum left behind could make it skip the download as
    // unchanged.
    StatementResetter statement (database.getDatabase().prepare ("delete from products"));
    EXPECT_TRUE (statement->step());
    database.getChecksumFile().deleteFile();
    database.writeUpdateTimestamp (0);
    ProductInformationDatabase::getTemporaryFolder().deleteRecursively();
}

class ProductInformationUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Created before the assertion, so TearDown finds a database to work on even when SetUp
        // stops at the next line.
        database = std::make_unique<ProductInformationDatabase> (api, bus);
        ASSERT_TRUE (database->isOpen());
        startAfresh (*database);
        // Added after the reset, so the listener counts only what the test itself causes.
        database->addListener (&listener);
    }

    // The listener is taken off while the database still exists. Messages left in the queue are
    // delivered after the database has gone but before the fixture's members do, so none spills
    // into the next test.
    void TearDown() override
    {
        database->removeListener (&listener);
        database.reset();
        svtest::deliverPendingMessages();
    }

    /** Empties the table and stores these products as the catalogue of an earlier update. */
    void storeProducts (const Ids& ids)
    {
        // Rows go in through storeProductRecord, so they look like those of a real update. The
        // checksum file and the stored time are not touched; tests that depend on them set them
        // separately.
        execute ("delete from products");

        for (auto id : ids)
            database->storeProductRecord (*juce::parseXML (productXml (id)));
    }

    void execute (const char* sql)
    {
        StatementResetter statement (database->getDatabase().prepare (sql));
        // A failure here leaves only this helper. The calling test is marked as failed but goes
        // on.
        ASSERT_TRUE (statement->step()) << sql;
    }

    // Sorted by id, so the tests compare which products are stored and not the order in which they
    // arrived.
    Ids storedIds()
    {
        Ids ids;
        StatementResetter statement (database->getDatabase().prepare ("select id from products order by id"));

        // step() also succeeds when there are no more rows, so done has to be checked before a
        // column is read.
        while (statement->step() && !statement->done)
            ids.push_back (statement->getInt (0));

        return ids;
    }

    // Gives an empty string for a product that is not stored, which the import cases use to see
    // that product 1 has gone.
    juce::String title (int id) { return ProductInfo (id, *database).getProductTitle(); }

    // The order of the members matters. The client is built from the status, and the database,
    // declared last, is destroyed first, while the client, bus and listener it was given still
    // exist.
    svtest::RecordingStatus status;
    ScriptedCatalogueApi api{status, nullptr};
    SimpleMessageManager bus;
    ProductUpdateRecordingListener listener;
    std::unique_ptr<ProductInformationDatabase> database;
};

//==============================================================================
TEST_F (ProductInformationUpdateTest, ArchiveImportReplacesTheCatalogueOnlyWhenItIsWhole)
{
    // Takes off the closing tag and adds a record that ends in the middle of its title. Products 1
    // and 2 before it are whole, so they are read and stored before the break is noticed.
    const auto cut = archiveXml ({1, 2}).upToLastOccurrenceOf ("</products>", false, false) +
                     "<product><id>9</id><title>Cut off";
    // The description alone has 1,100,000 characters, which takes the element past the size the
    // import accepts.
    const auto huge = "<product><id>6</id><description>" + juce::String::repeatedString ("x", 1100000) +
                      "</description></product>";

    // Two results are checked separately: which ids remain, and whether product 1 was rewritten. A
    // failed import removes nothing, yet may already have updated the records it read.
    struct Case
    {
        const char* name;
        juce::String xml;
        bool imported;
        Ids idsAfter;
        const char* titleOfFirst; // "old" while the archive has not reached it
    };

    // In the third case the attribute quote of product 2 is left open and the next record has no
    // id, so only 4 counts as offered. Products 1, 2, 3 and 5 are removed although 2 was
    // mentioned, and the title of 1 reads as empty.
    const Case cases[] = {
        {"three of five: the other two are removed", archiveXml ({1, 2, 3}), true, {1, 2, 3}, "Product 1"},
        {"a deleted element is neither stored nor kept",
         "<products>" + productXml (1) + productXml (2, "<deleted>true</deleted>") + "</products>",
         true,
         {1},
         "Product 1"},
        {"elements that do not parse or have no id are skipped",
         "<products><product><id>2</id><title lang=\"en>broken</title></product><product><title>no "
         "id</title></product>" +
             productXml (4) + "</products>",
         true,
         {4},
         ""},
        {"a product added by the archive",
         archiveXml ({1, 2, 3, 4, 5, 7}),
         true,
         {1, 2, 3, 4, 5, 7},
         "Product 1"},
        {"cut inside an element: nothing removed", cut, false, {1, 2, 3, 4, 5}, "Product 1"},
        {"an element over the size limit: nothing removed",
         archiveXml ({1}) + huge + productXml (2),
         false,
         {1, 2, 3, 4, 5},
         "Product 1"},
        {"no product at all: nothing removed", "<products></products>", false, {1, 2, 3, 4, 5}, "old"},
        {"empty stream", {}, false, {1, 2, 3, 4, 5}, "old"},
    };

    for (auto& c : cases)
    {
        storeProducts ({1, 2, 3, 4, 5});
        // Every title starts as "old", so a later "Product 1" can only have come from the stream.
        execute ("update products set title = 'old'");

        // The stream reads the string's own memory without copying it, so the text must outlive
        // the stream.
        juce::MemoryInputStream stream (c.xml.toRawUTF8(), c.xml.getNumBytesAsUTF8(), false);
        EXPECT_EQ (database->updateDatabaseFromZipStream (stream), c.imported) << c.name;
        EXPECT_EQ (storedIds(), c.idsAfter) << c.name;
        EXPECT_EQ (title (1), c.titleOfFirst) << c.name; // what was read before a break stays stored
    }

    // A record whose bytes are not UTF-8 (as the fuzzer found) is skipped as one that does not parse.
    storeProducts ({1, 2, 3, 4, 5});
    // Joined as std::string so that the bytes 0xff 0x0f reach the parser unchanged; a juce::String
    // is meant to hold valid text only.
    const auto bytes = "<products>" + productXml (1).toStdString() + "<product><id>2</id><title>\xff\x0f</title></product>" +
                       productXml (3).toStdString() + "</products>";
    juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
    EXPECT_TRUE (database->updateDatabaseFromZipStream (stream));
    // The skipped record does not count as offered, so product 2 is removed along with 4 and 5,
    // while the import as a whole succeeds.
    EXPECT_EQ (storedIds(), (Ids{1, 3}));
}

TEST_F (ProductInformationUpdateTest, RecordFieldsAreStoredByKind)
{
    // One record with a trap for each kind of field: a tag differing only in case ahead of the
    // real title, markup inside the title, "True" with a capital, a label id that is not a number,
    // and white space between the genres.
    database->storeProductRecord (*juce::parseXML (
        "<product><id>7</id><TITLE>Other case</TITLE><title>Deep "
        "<b>Bass</b></title><cloud_shop>True</cloud_shop><label_id>abc</label_id>"
        "<free>true</free><genres>\n  <genre>House</genre>\n  <genre>Techno</genre>\n</genres>"
        "<cover>https://dev.example.com/7.png</cover><released_at>2019-06-21T10:20:30Z</released_at></"
        "product>"));
    database->storeProductRecord (*juce::parseXML ("<product><id>8</id><label_id>42</label_id></product>"));
    database->storeProductRecord (*juce::parseXML ("<product><id>9</id></product>"));

    // Taken before product 7 is stored again further down. The new title is read through the same
    // object, so ProductInfo has to look the value up when asked.
    const ProductInfo seven (7, *database), eight (8, *database), nine (9, *database);

    EXPECT_EQ (seven.getProductTitle(), "Deep Bass"); // the first child of that exact name, all its text
    EXPECT_EQ (seven.getProductInt ("enabled"), 0);   // only "true" exactly is true
    EXPECT_EQ (seven.getProductInt ("free"), 1);
    // Text that is not a number gives 0, while a missing element gives -1, so callers can tell the
    // two apart.
    EXPECT_EQ (seven.getLabelId(), 0); // not a number
    EXPECT_EQ (nine.getLabelId(), -1); // missing
    EXPECT_EQ (eight.getLabelId(), 42);
    EXPECT_EQ (seven.getCoverImageUrl(), "https://dev.example.com/7.png");
    EXPECT_EQ (seven.getProductString ("releasedAt"), "2019-06-21T10:20:30Z");
    // The list is stored as XML text without the line breaks and indentation it arrived with.
    EXPECT_EQ (seven.getProductString ("genres"),
               "<genres><genre>House</genre><genre>Techno</genre></genres>");
    EXPECT_EQ (seven.getProductStringList ("genres"), (juce::StringArray{"House", "Techno"}));

    // A missing XML child is stored as NULL, not as an empty list that would read as valid.
    StatementResetter statement (database->getDatabase().prepare (
        "select genres is null, contentTypes is null from products where id = 9"));
    ASSERT_TRUE (statement->step() && !statement->done);
    EXPECT_EQ (statement->getInt (0), 1);
    EXPECT_EQ (statement->getInt (1), 1);

    // A record stored again replaces its row.
    database->storeProductRecord (*juce::parseXML ("<product><id>7</id><title>Renamed</title></product>"));
    EXPECT_EQ (seven.getProductTitle(), "Renamed");
    EXPECT_EQ (storedIds(), (Ids{7, 8, 9}));
}

//==============================================================================
TEST_F (ProductInformationUpdateTest, StoredTimeDecidesBetweenArchiveChangeListAndNothing)
{
    // Times are in seconds. A week is 7 * 24 * 3600 = 604800, and a first update asks for changes
    // that far back.
    constexpr juce::int64 now = 1800000000;
    constexpr juce::int64 week = 604800;

    struct Case
    {
        const char* name;
        juce::int64 stored, serverTime;
        bool checksumAsStored;
        int downloadOutcome, changesOutcome;
        // expected:
        int downloads;
        std::vector<juce::int64> changesSince;
        // A time behind serverTime means that the next update has work left to do.
        juce::int64 storedAfter;
        bool notified;
    };

    // The limit is 1800 seconds and includes its end: a time stored at now - 1800 leads to a
    // request, one at now - 1799 does not. When the archive succeeds but the change list fails,
    // the stored time becomes 1800000000 - 604800 = 1799395200, so the next attempt needs only the
    // changes and not the archive again.
    const Case cases[] = {
        {"first update: archive, then the last week's changes",
         0,
         now,
         false,
         0,
         0,
         1,
         {now - week},
         now,
         true},
        {"30 minutes passed: changes since then", now - 1800, now, false, 0, 0, 0, {now - 1800}, now, true},
        {"less than 30 minutes: nothing", now - 1799, now, false, 0, 0, 0, {}, now - 1799, false},
        {"stored time ahead of the server: nothing", now + 10, now, false, 0, 0, 0, {}, now + 10, false},
        {"no server time: nothing", 0, -1, false, 0, 0, 0, {}, 0, false},
        {"archive fails: tried again next time", 0, now, false, ServerOutcome::failed, 0, 1, {}, 0, false},
        {"archive imported, change list fails",
         0,
         now,
         false,
         0,
         ServerOutcome::failed,
         1,
         {now - week},
         now - week,
         false},
        {"change list fails: asked again next time",
         now - 4000,
         now,
         false,
         0,
         ServerOutcome::noConnection,
         0,
         {now - 4000},
         now - 4000,
         false},
        {"reset with an unchanged archive: no download", 0, now, true, 0, 0, 0, {now - week}, now, true},
    };

    for (auto& c : cases)
    {
        // The table lacks product 3 and the archive has it, so its presence afterwards shows that
        // the archive was imported.
        storeProducts ({1, 2});
        api.serve (archiveXml ({1, 2, 3}));
        api.downloadOutcome = c.downloadOutcome;
        api.changesOutcome = c.changesOutcome;
        // With no records in the list, the cases that expect a notification show that a completed
        // update is announced even if it changed no product.
        api.changeRecords = {};
        api.downloadTargets.clear();
        api.changesAskedSince.clear();
        listener.calls = 0;

        database->getChecksumFile().deleteFile();

        // Storing the served checksum stands for an archive imported earlier, which is what makes
        // the download unnecessary in the last case.
        if (c.checksumAsStored)
            database->getChecksumFile().replaceWithText (api.checksum);

        database->writeUpdateTimestamp (c.stored);
        database->updateDatabaseFromRecordBasedApi (c.serverTime);
        // Notifications are queued, so they have to be delivered before the calls are counted.
        // This also keeps them from being counted in the next case.
        svtest::deliverPendingMessages();

        EXPECT_EQ (api.downloadTargets.size(), c.downloads) << c.name;
        EXPECT_EQ (api.changesAskedSince, c.changesSince) << c.name;
        EXPECT_EQ (database->readUpdateTimestamp(), c.storedAfter) << c.name;
        EXPECT_EQ (listener.calls.load(), c.notified ? 1 : 0) << c.name;

        // One download request is not enough, since the failing case makes one too and must leave
        // the products and the checksum file alone.
        const bool archiveImported = c.downloads == 1 && c.downloadOutcome == ServerOutcome::success;
        EXPECT_EQ (storedIds(), (archiveImported ? Ids{1, 2, 3} : Ids{1, 2})) << c.name;
        // The file is there either because this import wrote it or because the case put it there
        // beforehand.
        EXPECT_EQ (database->getChecksumFile().existsAsFile(), archiveImported || c.checksumAsStored)
            << c.name;
    }
}

TEST_F (ProductInformationUpdateTest, ChangeListStoresRecordsAndDeletesAfterTheWholeList)
{
    storeProducts ({1, 2, 3});
    database->writeUpdateTimestamp (1000);
    // Covers a deletion followed by the same product again, a deletion of a product that was not
    // stored, and a record without an id. The last two must change nothing and must not stop the
    // list.
    api.changeRecords = {productXml (2, "<deleted>true</deleted>"), productXml (4),
                         productXml (99, "<deleted>true</deleted>"),
                         "<product><title>no id</title></product>", productXml (2)};

    // The stored time is not 0, so no archive is involved, and 5000 - 1000 is well over the 1800
    // seconds that must have passed.
    database->updateDatabaseFromRecordBasedApi (5000);

    // Product 2 was offered again later in the list, but its deletion is applied at the end.
    EXPECT_EQ (storedIds(), (Ids{1, 3, 4}));
    EXPECT_EQ (database->readUpdateTimestamp(), 5000);

    // Deletions read before a failure are applied too; the time stays for the next attempt.
    api.changeRecords = {productXml (3, "<deleted>true</deleted>"), productXml (5)};
    api.changesOutcome = ServerOutcome::failed;
    database->updateDatabaseFromRecordBasedApi (9000);
    // Product 5 was stored and 3 deleted although the request failed. Asking for the same period
    // again does no harm, because storing a record replaces its row.
    EXPECT_EQ (storedIds(), (Ids{1, 4, 5}));
    EXPECT_EQ (database->readUpdateTimestamp(), 5000);
}

TEST_F (ProductInformationUpdateTest, AStoppedThreadEndsTheChangeListAtTheNextRecord)
{
    database->writeUpdateTimestamp (1000);

    for (int id = 1; id <= 50; ++id)
        api.changeRecords.add (productXml (id));

    // A juce::Thread and not a std::thread, because the request to stop is a flag on the juce
    // thread that runs the update.
    struct Updater : public juce::Thread
    {
        Updater (ProductInformationDatabase& db) : juce::Thread ("catalogue updater"), database (db) {}
        void run() override
        {
            // Raised before the update begins, so the result does not depend on timing: the stop
            // is already in force when the first record arrives.
            signalThreadShouldExit();
            database.updateDatabaseFromRecordBasedApi (5000);
        }
        ProductInformationDatabase& database;
    } updater (*database);

    updater.startThread();
    ASSERT_TRUE (updater.waitForThreadToExit (20000));

    // Not even the first of the 50 records is stored, and the time stays at 1000, so a later
    // update asks for the same changes.
    EXPECT_EQ (storedIds(), Ids{});
    EXPECT_EQ (database->readUpdateTimestamp(), 1000);
    EXPECT_EQ (api.changesAskedSince.size(), 1u);
}

//==============================================================================
TEST_F (ProductInformationUpdateTest, OnlyAWholeArchiveMatchingItsChecksumIsImported)
{
    // Holds fewer products than each case starts with, so an import shows by the removal of 4 and
    // 5.
    const auto archive = archiveXml ({1, 2, 3});
    const auto truncatedBytes = [&]
    {
        auto block = gzip (archiveXml ({1, 2, 3, 4, 5, 6}));
        // Keeps the first two thirds of the compressed bytes, which breaks the data itself and not
        // just its trailer.
        block.setSize (block.getSize() * 2 / 3);
        return block;
    }();

    // Only the gzip trailer is missing: every byte of "<products>" with products 1 and 2
    // decompresses, so the cut falls exactly between two products and no element is left open.
    const auto trailerless = [&]
    {
        auto block = gzip ("<products>" + productXml (1) + productXml (2));
        // A gzip file ends with 8 bytes, the CRC-32 and the length of the text. Without them, only
        // the missing end of the stream and the missing closing tag tell that something was lost.
        block.setSize (block.getSize() - 8);
        return block;
    }();

    struct Case
    {
        const char* name;
        // Sets up the client for one case. The scripts refer to the archives above, which live
        // until the test ends.
        std::function<void (ScriptedCatalogueApi&)> script;
        bool imported;
        bool checksumStored;
    };

    // The damaged archives come with a checksum that matches them, so it is the reading of the
    // archive that has to reject them. Where no checksum came, the import succeeds but none is
    // stored, so the next update cannot take the archive for an unchanged one.
    const Case cases[] = {
        {"matching checksum", [&] (ScriptedCatalogueApi& a) { a.serve (archive); }, true, true},
        {"checksum in capitals with a line end",
         [&] (ScriptedCatalogueApi& a)
         {
             a.serve (archive);
             a.checksum = a.checksum.toUpperCase() + "\n";
         },
         true, true},
        {"no checksum came: the complete download is imported",
         [&] (ScriptedCatalogueApi& a)
         {
             a.serve (archive);
             a.checksum = {};
             a.checksumOutcome = ServerOutcome::noConnection;
         },
         true, false},
        {"checksum of another archive",
         [&] (ScriptedCatalogueApi& a)
         {
             a.serve (archive);
             a.checksum = md5Of (gzip (archiveXml ({1})));
         },
         false, false},
        {"short archive whose checksum matches what arrived",
         [&] (ScriptedCatalogueApi& a)
         {
             a.archive = truncatedBytes;
             a.checksum = md5Of (truncatedBytes);
         },
         false, false},
        {"archive cut between two products",
         [&] (ScriptedCatalogueApi& a)
         {
             a.archive = trailerless;
             a.checksum = md5Of (trailerless);
         },
         false, false},
        {"not gzip at all",
         [&] (ScriptedCatalogueApi& a)
         {
             a.archive.replaceAll (archive.toRawUTF8(), archive.getNumBytesAsUTF8());
             a.checksum = md5Of (a.archive);
         },
         false, false},
        {"download failed",
         [&] (ScriptedCatalogueApi& a)
         {
             a.serve (archive);
             a.downloadOutcome = ServerOutcome::failed;
         },
         false, false},
    };

    for (auto& c : cases)
    {
        storeProducts ({1, 2, 3, 4, 5});
        database->getChecksumFile().deleteFile();
        // An earlier script may have left a failing outcome behind. The archive and checksum need
        // no reset, as every script sets both.
        api.checksumOutcome = ServerOutcome::success;
        api.downloadOutcome = ServerOutcome::success;
        api.downloadTargets.clear();
        c.script (api);

        EXPECT_EQ (database->updateDatabaseFromPidZip(), c.imported) << c.name;
        EXPECT_EQ (storedIds(), (c.imported ? Ids{1, 2, 3} : Ids{1, 2, 3, 4, 5})) << c.name;
        EXPECT_EQ (database->getChecksumFile().existsAsFile(), c.checksumStored) << c.name;

        if (c.checksumStored)
        {
            // The checksum is stored as it was received, capitals included; only a line end is
            // written as "\r\n". The comparison with the service's text must therefore allow for
            // both.
            EXPECT_EQ (database->getChecksumFile().loadFileAsString(), api.checksum.replace ("\n", "\r\n"))
                << c.name;
        }

        // The download went to the application's own folder and is gone again.
        ASSERT_EQ (api.downloadTargets.size(), 1) << c.name;
        EXPECT_EQ (api.downloadTargets[0].getParentDirectory(),
                   ProductInformationDatabase::getTemporaryFolder())
            << c.name;
        EXPECT_FALSE (api.downloadTargets[0].exists()) << c.name;
    }

    // The stored checksum now names the current archive: it is not downloaded again.
    api.checksumOutcome = ServerOutcome::success;
    // The last case above left the download failing.
    api.downloadOutcome = ServerOutcome::success;
    api.serve (archive);
    // This call downloads and stores the checksum, as the failed case before it left none. The
    // second call then finds it unchanged and reports success without a download.
    ASSERT_TRUE (database->updateDatabaseFromPidZip());
    api.downloadTargets.clear();
    EXPECT_TRUE (database->updateDatabaseFromPidZip());
    EXPECT_EQ (api.downloadTargets.size(), 0);
}

//==============================================================================
TEST_F (ProductInformationUpdateTest, ForceRefreshMessageMakesTheNextUpdateStartOver)
{
    api.serve (archiveXml ({1, 2}));
    database->writeUpdateTimestamp (0);
    database->updateDatabaseFromRecordBasedApi (2000000);
    ASSERT_EQ (database->readUpdateTimestamp(), 2000000);

    bus.post<ProductInformationDatabase::ForgetUpdateTime>();
    // The posted message takes effect only when the queue is run, so the test pumps until the
    // stored time reads 0.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return database->readUpdateTimestamp() == 0; }));

    // The archive has not changed: only the last week's changes are asked for.
    api.downloadTargets.clear();
    api.changesAskedSince.clear();
    // Only 100 seconds after the previous update, which would normally be too soon for a request.
    // That one is made shows that the reset worked; it asks for changes since 2000100 - 604800 =
    // 1395300.
    database->updateDatabaseFromRecordBasedApi (2000100);
    EXPECT_EQ (api.downloadTargets.size(), 0);
    EXPECT_EQ (api.changesAskedSince, (std::vector<juce::int64>{2000100 - 604800}));
    EXPECT_EQ (database->readUpdateTimestamp(), 2000100);
}

TEST_F (ProductInformationUpdateTest, ListenersHearOfUpdatesOnTheMessageThreadOnly)
{
    database->writeUpdateTimestamp (1000);
    api.changeRecords = {productXml (1)};

    std::thread worker ([this] { database->updateDatabaseFromRecordBasedApi (5000); });
    // The update has finished by now, so a count of 0 below means the call is waiting in the queue
    // and not that the worker was slow.
    worker.join();

    EXPECT_EQ (listener.calls.load(), 0); // queued for the message thread, not called on the worker
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return listener.calls.load() == 1; }));
    EXPECT_TRUE (listener.onMessageThread.load());

    // A database destroyed before the message thread ran the call takes the call with it.
    database->writeUpdateTimestamp (1000);
    database->updateDatabaseFromRecordBasedApi (5000);
    database->removeListener (&listener);
    database.reset();
    svtest::deliverPendingMessages();
    EXPECT_EQ (listener.calls.load(), 1);
    // TearDown uses the database without checking for null, so the test has to leave one in place.
    database = std::make_unique<ProductInformationDatabase> (api, bus);
}

TEST_F (ProductInformationUpdateTest, AwaitedProductsAreAnnouncedAfterTheNextArchive)
{
    int announcements = 0;
    SimpleHandlerNoContent<ProductInformationDatabase::AwaitedProductsArrived> handler (bus, [&]
                                                                                        { ++announcements; });

    // Each import offers the same two products, so what differs between the calls is only whether
    // an id is awaited.
    const auto import = [this]
    {
        const auto xml = archiveXml ({1, 2});
        juce::MemoryInputStream stream (xml.toRawUTF8(), xml.getNumBytesAsUTF8(), false);
        EXPECT_TRUE (database->updateDatabaseFromZipStream (stream));
        svtest::deliverPendingMessages();
    };

    import();
    // Nothing was awaited yet, so the arrival of product 2 is not announced.
    EXPECT_EQ (announcements, 0);

    database->addAwaitedProductId (2);
    import();
    EXPECT_EQ (announcements, 1);

    import(); // the awaited ids were cleared
    EXPECT_EQ (announcements, 1);
}

//==============================================================================
TEST_F (ProductInformationUpdateTest, CleaningDeletesOnlyTheUpdatesOwnDownloads)
{
    const auto folder = ProductInformationDatabase::getTemporaryFolder();
    ASSERT_TRUE (folder.createDirectory());

    // The second name has the form juce gives the hidden file it writes beside temp_1a2b.pid while
    // replacing its contents; an interrupted write can leave one behind.
    const juce::File ownDownloads[] = {folder.getChildFile ("temp_1a2b.pid"),
                                       folder.getChildFile (".temp_1a2b_temp3c.pid")};
    // Each file misses the rule in one way: another extension, a folder further down, or the right
    // extension outside the update's folder.
    const juce::File othersFiles[] = {folder.getChildFile ("notes.txt"),
                                      folder.getChildFile ("keep/inner.pid"),
                                      juce::File::getSpecialLocation (juce::File::tempDirectory)
                                          .getNonexistentChildFile ("another_program", ".pid")};

    for (auto& file : ownDownloads)
        ASSERT_TRUE (writeInOneOpen (file, "left over"));

    for (auto& file : othersFiles)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText ("not ours"));
    }

    // The database's own thread may be cleaning at this moment; its round may miss these files.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return database->cleanTemporaryFiles(); }));

    for (auto& file : ownDownloads)
        EXPECT_FALSE (file.exists()) << file.getFileName();

    for (auto& file : othersFiles)
    {
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        // One of these lies in the system's temporary folder, where nothing else in this test
        // would remove it.
        file.deleteFile();
    }
}

TEST_F (ProductInformationUpdateTest, CleaningLeavesADownloadInUseAlone)
{
    // Another database shares the folder: a second copy of the program, say, starting up and
    // cleaning while this one downloads.
    ProductInformationDatabase other (api, bus);
    ASSERT_TRUE (other.isOpen());

    // Both must hold back: the database that is downloading, which could know of its own download,
    // and the other one, which has to learn of it in some shared way.
    for (auto* cleaning : {database.get(), &other})
    {
        SCOPED_TRACE (cleaning == &other ? "another database cleans" : "the downloading database cleans");
        // Removes the checksum stored by the first round; otherwise the second would find the
        // archive unchanged and download nothing.
        startAfresh (*database);
        api.serve (archiveXml ({1, 2}));
        // Both start with the wrong answer, so the test fails if the hook does not run.
        bool cleaned = true, survived = false;

        api.duringDownload = [cleaning, &cleaned, &survived] (const juce::File& target)
        {
            // The hourly cleaning runs on the database's own thread, whenever it is due.
            std::thread cleaner ([cleaning, &cleaned] { cleaned = cleaning->cleanTemporaryFiles(); });
            // Waiting here makes the cleaning attempt finish while the download is still open, and
            // before the file is looked for.
            cleaner.join();
            survived = target.existsAsFile();
        };

        EXPECT_TRUE (database->updateDatabaseFromPidZip());
        EXPECT_FALSE (cleaned);
        EXPECT_TRUE (survived);
        EXPECT_EQ (storedIds(), (Ids{1, 2}));

        // Once the download is done, the same cleaning runs.
        EXPECT_TRUE (svtest::pumpMessagesUntil ([cleaning] { return cleaning->cleanTemporaryFiles(); }));
    }

    // The last hook refers to variables of a loop round that has ended.
    api.duringDownload = nullptr;
}

TEST_F (ProductInformationUpdateTest, CacheFolderKeepsRecentFilesAndClearsOnRequest)
{
    const auto folder = database->getCacheFolder();
    ASSERT_TRUE (folder.isDirectory());

    const auto recent = folder.getChildFile ("recent.png");
    const auto old = folder.getChildFile ("old.png");
    ASSERT_TRUE (recent.replaceWithText ("r"));
    ASSERT_TRUE (old.replaceWithText ("o"));
    // At 46 days the file is past the age at which it is dropped. The test does not pin down the
    // exact limit.
    ASSERT_TRUE (old.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (46)));

    database->prepareCacheFolder();
    EXPECT_TRUE (recent.existsAsFile());
    EXPECT_FALSE (old.exists());

    // Clearing ignores age, so the file written a moment ago goes too, but the folder itself must
    // remain for later use.
    database->clearCacheFolder();
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_FALSE (recent.exists());
}

//==============================================================================
/** The update against the stand-in's catalogue archive and change list. */
class ProductInformationUpdateServiceTest : public svapitest::SignedInTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, because the client that api() returns is needed to build the
        // database.
        SignedInTest::SetUp();
        database = std::make_unique<ProductInformationDatabase> (api(), bus);
        ASSERT_TRUE (database->isOpen());
        startAfresh (*database);
    }

    void TearDown() override
    {
        // Destroyed here and not with the members, so that messages it left in the queue are
        // delivered once it is gone.
        database.reset();
        svtest::deliverPendingMessages();
    }

    // Comes highest id first, so the test compares the order as well as the contents.
    Ids enabledIds() { return database->getEnabledProductIds(); }

    SimpleMessageManager bus;
    std::unique_ptr<ProductInformationDatabase> database;
};

TEST_F (ProductInformationUpdateServiceTest, ImportsTheCatalogueAndKeepsItWhenTheArchiveIsDamaged)
{
    // The stand-in's changes are dated after 1700000000; a week before this time precedes them.
    constexpr juce::int64 serverTime = 1700000000 + 604800;

    // The stand-in's packs, highest id first, without the deleted 105.
    Ids offered;

    // Gives 145 down to 106, which is 40 products; the four added below make 44, with 105 left
    // out.
    for (int id = 145; id >= 106; --id)
        offered.push_back (id);

    offered.insert (offered.end(), {104, 103, 102, 101});

    // The stored time is 0, so this imports the archive and then asks for the changes since
    // 1700000000.
    database->updateDatabaseFromRecordBasedApi (serverTime);
    EXPECT_EQ (enabledIds(), offered);
    EXPECT_EQ (ProductInfo (101, *database).getProductTitle(), "Dusty Tape Drums");
    EXPECT_EQ (ProductInfo (101, *database).getProductStringList ("genres"), juce::StringArray{"Hip Hop"});
    EXPECT_EQ (database->readUpdateTimestamp(), serverTime);
    EXPECT_TRUE (database->getChecksumFile().existsAsFile());

    const auto damaged = [this, &offered] (const juce::String& fault)
    {
        // With the checksum of the first import still stored, an unchanged archive would count as
        // a success and the download would not be tried.
        database->getChecksumFile().deleteFile();
        server().setFault (fault);
        EXPECT_FALSE (database->updateDatabaseFromPidZip()) << fault;
        EXPECT_EQ (enabledIds(), offered) << fault;
        EXPECT_FALSE (database->getChecksumFile().existsAsFile()) << fault;
    };

    // The first fault cuts the archive itself short; the second leaves it whole but supplies the
    // checksum of something else. Both must leave the 44 products as they were and store no
    // checksum.
    damaged (svapitest::faultJson ("/cloud/products.xml.gz", R"("kind":"truncate","bytes":100)"));
    damaged (svapitest::statusFault ("/cloud/products.xml.gz.md5", 200, "0123456789abcdef0123456789abcdef"));

    // No checksum is stored at this point, so success here means that the archive was downloaded
    // and imported again after the two failures.
    EXPECT_TRUE (database->updateDatabaseFromPidZip());
    EXPECT_TRUE (database->getChecksumFile().existsAsFile());
}
} // namespace
