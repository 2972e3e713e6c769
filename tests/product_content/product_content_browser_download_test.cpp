// A product's page downloading its items from the stand-in service into a database of its own:
// the list it shows once loaded, the pending selection, the instrument tag, an empty download,
// closing while the service stalls, and the page database seen from two threads.

#include "product_content_browser_test_support.h"
#include "store/store_test_support.h"

#include <database/cloud_item.h>
#include <database/library_test_rows.h>
#include <network/curl_worker_thread.h>

#include <gtest/gtest.h>

namespace contentpagedownload
{
using contentpagetest::ContentPageFixture;

constexpr int twoPackProduct = 104;   // sells two demo catalogue packs: 20 items
constexpr int instrumentProduct = 140; // the stand-in's instrument pack: 12 items

class ContentPageDownloadTest : public ContentPageFixture
{
};

TEST_F (ContentPageDownloadTest, AProductPageListsTheDownloadedItemsAndSelectsTheItemAskedFor)
{
    const juce::Uuid wanted ("5e7c0a11-0002-4000-8000-000000000003"); // of the second pack
    auto* page = openProduct (twoPackProduct);

    EXPECT_EQ (page->getSourceMode(), SvProductContentBrowser::downloadedProduct);
    EXPECT_EQ (page->getItemDisplayMode(), 3);
    EXPECT_EQ (page->getContentUuid(), juce::Uuid::null());
    EXPECT_EQ (playerClears, 1) << "the audition player offers nothing of the previous page";
    EXPECT_TRUE (page->isLoading());
    EXPECT_EQ (page->getResultsView().getNumSearchesStarted(), 0) << "nothing to search before the download";

    auto& source = page->getResultsSource();
    EXPECT_EQ (source.pageKind, PageSearchContext::packPage);
    EXPECT_EQ (source.productId, twoPackProduct);
    EXPECT_EQ (source.database, page->getDatabaseInUse());
    EXPECT_NE (source.database, &content) << "never the user's library";

    page->selectItemWhenLoaded (wanted);
    ASSERT_TRUE (waitUntilListed (*page, 20));

    EXPECT_FALSE (page->isLoading());
    EXPECT_EQ (page->getResultsView().getNumSearchesStarted(), 1);
    EXPECT_TRUE (page->getResultsView().isVisible());
    EXPECT_FALSE (page->getBanner().isVisible()) << "a product never shows the banner";
    EXPECT_EQ (page->getDatabaseInUse()->getRoot().getAttribute ("product_id"), "104");

    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [page, &wanted]
        {
            const auto selected = page->getResultsView().getSelectedItems (0);
            return selected.size() == 1 && selected.front().getUuid() == wanted;
        }));

    // The tags the content holds are what the page's search box and tag bar offer.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([page] { return !page->getTagStateCache().getAvailableTags().empty(); }));
    const auto available = page->getTagStateCache().getAvailableTags();
    EXPECT_NE (std::find (available.begin(), available.end(), juce::Uuid ("3c6dfcf5-5c1d-4672-baed-d917162af80f")),
               available.end())
        << "the first pack's genre";

    // A selection asked for after loading applies at once.
    const juce::Uuid later ("5e7c0a11-0001-4000-8000-000000000001");
    page->selectItemWhenLoaded (later);
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [page, &later]
        {
            const auto selected = page->getResultsView().getSelectedItems (0);
            return selected.size() == 1 && selected.front().getUuid() == later;
        }));

    // The result counts are the list's.
    EXPECT_EQ (page->getResultText(), page->getResultsView().getResultText());
    EXPECT_EQ (page->getForwardedSource(), &page->getResultsView());
}

TEST_F (ContentPageDownloadTest, AnInstrumentPackIncludesTheInstrumentTagInThePagesQuery)
{
    put ({instrumentProduct, "Granular Piano", {}, {}, {}, {}, 1, {}});
    put ({twoPackProduct, "Low Orbit Bass", {}, {}, {}, {}, 1, {}});
    run ("update products set contentTypes = '<content_types><content_type>Sonivault Ravu</content_type>"
         "</content_types>' where id = 140");

    auto* instrument = openProduct (instrumentProduct);
    auto* loops = openProduct (twoPackProduct);

    EXPECT_EQ (instrument->getSearchQuery().getTagState (SvProductContentBrowser::instrumentContentTag), 1);
    EXPECT_EQ (loops->getSearchQuery().getTagState (SvProductContentBrowser::instrumentContentTag), 0);

    ASSERT_TRUE (svtest::pumpMessagesUntil ([instrument] { return !instrument->isLoading(); }, 30000));
    EXPECT_EQ (instrument->getDatabaseInUse()->getItemCount(), 1 + 12);

    // The content's tags are offered as loading ends, not only once the child-info cache has
    // announced the new counts.
    const auto offered = instrument->getTagStateCache().getAvailableTags();
    EXPECT_NE (std::find (offered.begin(), offered.end(), SvProductContentBrowser::instrumentContentTag), offered.end());
}

TEST_F (ContentPageDownloadTest, ADownloadThatBringsNothingIsReportedAndStartsNoSearch)
{
    storetest::UsageLogCapture capture;
    auto* page = openProduct (999); // the service knows no such product

    // Its 404 is a failure like any other: the page asks six times, 5.5 s apart, before it
    // gives up.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([page] { return !page->isLoading(); }, 90000));
    svtest::deliverPendingMessages();

    EXPECT_EQ (page->getResultsView().getNumSearchesStarted(), 0);
    EXPECT_TRUE (page->getResultsView().getResults().empty());
    EXPECT_TRUE (page->getResultsView().isVisible()) << "no \"downloading...\" in its place";
    EXPECT_FALSE (SvProductContentBrowser::holdsItems (*page->getDatabaseInUse()));

    const auto lines = capture.finishAndFind ("Product download failed");
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].contains ("ERROR")) << lines[0];
}

TEST_F (ContentPageDownloadTest, ClosingDuringAStalledDownloadCancelsItInsteadOfWaiting)
{
    // The service holds the answer far longer than the page may take to go.
    client.server.setFault (R"({"path": "/api/products/104.xml", "kind": "stall", "ms": 120000})");

    auto* page = openProduct (twoPackProduct);

    // The page's request is in the network worker's hands, held by the service.
    auto* transfers = CurlWorkerThread::getInstanceWithoutCreating();
    ASSERT_NE (transfers, nullptr);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([transfers] { return transfers->getNumRunningConnections() > 0; }));
    EXPECT_TRUE (page->isThreadRunning());

    juce::Component::SafePointer<juce::Component> alive (page);
    stack->removeLayer (page); // handed to the garbage collector

    // Within the waiting limit, far below the stall: the transfer was cancelled.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&alive] { return alive == nullptr; }, 30000));
    EXPECT_EQ (stack->getNumLayers(), 0);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([transfers] { return transfers->getNumRunningConnections() == 0; }));
}

//==============================================================================
/** What the page relies on: a database made without a file is one database for every thread, so
    what the download's thread writes is what the message thread lists.
*/
TEST (ContentPageDatabaseTest, AnInMemoryDatabaseIsOneDatabaseForEveryThread)
{
    CloudItemNotifier notifier;
    LocalSampleDatabase page (juce::File(), juce::File(), nullptr, false, nullptr, &notifier);
    LocalSampleDatabase other (juce::File(), juce::File(), nullptr, false, nullptr, &notifier);
    const juce::Uuid written, writtenHere;

    struct Writer : public juce::Thread
    {
        Writer (LocalSampleDatabase& databaseToUse, const juce::Uuid& itemToWrite)
            : juce::Thread ("page database writer"), database (databaseToUse), item (itemToWrite)
        {
        }

        void run() override
        {
            const ConnectionRetirer retirer (database.getDb());
            ok = svtest::insertLibraryRow (database.getDb(), item, SpecialUuids::rootItem, "from a thread.wav", false);
            seenHere = database.containsItem (item);
        }

        LocalSampleDatabase& database;
        const juce::Uuid item;
        std::atomic<bool> ok{false}, seenHere{false};
    } writer (page, written);

    writer.startThread();
    ASSERT_TRUE (writer.waitForThreadToExit (20000));
    ASSERT_TRUE (writer.ok);
    EXPECT_TRUE (writer.seenHere);

    // Seen on this thread after the writer retired its connection, and not by another page's.
    EXPECT_TRUE (page.containsItem (written));
    EXPECT_EQ (page.getItemCount(), 2);
    EXPECT_FALSE (other.containsItem (written));
    EXPECT_FALSE (SvProductContentBrowser::holdsItems (other));
    EXPECT_TRUE (SvProductContentBrowser::holdsItems (page));

    // And the other way round.
    ASSERT_TRUE (svtest::insertLibraryRow (page.getDb(), writtenHere, SpecialUuids::rootItem, "here.wav", false));
    struct Reader : public juce::Thread
    {
        Reader (LocalSampleDatabase& d, const juce::Uuid& i) : juce::Thread ("page database reader"), database (d), item (i) {}
        void run() override
        {
            const ConnectionRetirer retirer (database.getDb());
            seen = database.containsItem (item);
        }
        LocalSampleDatabase& database;
        const juce::Uuid item;
        std::atomic<bool> seen{false};
    } thread (page, writtenHere);

    thread.startThread();
    ASSERT_TRUE (thread.waitForThreadToExit (20000));
    EXPECT_TRUE (thread.seen);
}
} // namespace contentpagedownload
