// The background downloader against the stand-in web service: files, local-file states, log
// records and statuses, with the service's faults, cancelling during a stall and shutting down
// with items waiting.

#include <api/api_test_helpers.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/z_sqlite.h>
#include <sync/server_queue_actions.h>
#include <sync/z_threaded_downloader.h>

#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace svapitest;

namespace threadeddownloadtest
{
// Items of the stand-in's store catalogue: their demos can be claimed and then downloaded.
const juce::Uuid storeItem1 (juce::String ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e01"));
const juce::Uuid storeItem2 (juce::String ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e02"));
const juce::Uuid storeItem3 (juce::String ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e03"));

// Lower-case dashed form, shared by the API calls, the fault routes and the texts looked for in
// the log, so one spelling matches in each of them.
juce::String text (const juce::Uuid& uuid)
{
    return uuid.toDashedString().toLowerCase();
}

/** The statuses the downloader told, per item, in order. */
struct RecordingListener : public ZThreadedDownloader::Listener
{
    struct Report
    {
        int status;
        double progress;
    };

    // The map has no lock. It is filled here on the message thread, which the check holds to, so
    // reports arrive while a test pumps messages and not during its own statements.
    void threadedDownloaderStatusChanged (const juce::Uuid& item, int status, double progress) override
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        reports[item].push_back ({status, progress});
    }

    /** The last status told for the item; 0 when none was. */
    int lastStatus (const juce::Uuid& item) const
    {
        // Uses find instead of operator[], so asking about an item adds no empty entry to the map.
        // One test waits on the number of entries.
        const auto found = reports.find (item);
        return found == reports.end() || found->second.empty() ? 0 : found->second.back().status;
    }

    // Statuses 3 (finished) and 4 (failed) are final; 1 and 2 are sent during a transfer, and 0
    // means nothing was told yet. An ended item may therefore have failed, so callers check
    // lastStatus as well.
    bool hasEnded (const juce::Uuid& item) const { return lastStatus (item) >= 3; }

    std::map<juce::Uuid, std::vector<Report>> reports;
};

// Gives each test three claimed demos with rows in a library of its own. The downloader is not
// made in SetUp: tests call start() themselves, after setting a fault or login state that must be
// in place before the first item.
class ThreadedDownloaderTest : public SignedInWithEventsTest
{
protected:
    void SetUp() override
    {
        SignedInWithEventsTest::SetUp();

        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the setup would go on without a signed-in client.
        if (HasFatalFailure())
            return;

        ASSERT_TRUE (db.isReady());

        // Files have their place on disk inside a folder below the root, as catalogue items do.
        svtest::insertLibraryRow (db.getDb(), demoPack, SpecialUuids::rootItem, "Demo pack", true);

        for (auto& item : {storeItem1, storeItem2, storeItem3})
        {
            // The demo is claimed first, because the service has to hand out a download address
            // for it later.
            ASSERT_EQ (api().addDemo (text (item)), ServerOutcome::success);
            // toString() gives 32 hex digits without dashes, so substring (30) keeps the last two:
            // the first item is named "demo 01.wav". The names differ, so the three files do not
            // collide in the shared folder.
            svtest::insertLibraryRow (db.getDb(), item, demoPack,
                                      "demo " + item.toString().substring (30) + ".wav", false);
        }
    }

    void TearDown() override
    {
        // The downloader works with api() on its own thread, so it is ended before the base
        // fixture takes down its part.
        downloader.reset();
        SignedInWithEventsTest::TearDown();
    }

    CloudItem item (const juce::Uuid& uuid) { return CloudItem::forUuid (db, uuid); }

    /** The stand-in's path of an item's file (its download address without the signed query). */
    juce::String filePathOf (const juce::Uuid& uuid)
    {
        // Cuts the service's base off the front and the query off the end: base +
        // "/a/b?expires=1&signature=00" becomes "/a/b", the form in which faults are set. An
        // address without the base would give an empty string.
        juce::String address;
        EXPECT_EQ (api().getDownloadUrl (text (uuid), address), ServerOutcome::success);
        return address.fromFirstOccurrenceOf (client.server.apiBase(), false, false)
            .upToFirstOccurrenceOf ("?", false, false);
    }

    juce::String itemRoute (const juce::Uuid& uuid) { return "/api/cloud_items/" + text (uuid) + ".xml"; }

    void start()
    {
        // The listener is added before any item can be, so no status is missed.
        downloader = std::make_unique<ZThreadedDownloader> (api(), db, bus);
        downloader->addListener (&listener);
    }

    // Pumps messages instead of sleeping, since the statuses are delivered on this thread and a
    // blocked one would never see them. It is true once each listed item has a final status,
    // success or failure.
    bool pumpUntilEnded (std::initializer_list<juce::Uuid> items, int limitMs = 20000)
    {
        return svtest::pumpMessagesUntil (
            [&]
            {
                for (auto& uuid : items)
                    if (!listener.hasEnded (uuid))
                        return false;

                return true;
            },
            limitMs);
    }

    // Counts over the whole log of the test, not since the last call. A test that expects the same
    // warning repeatedly has to compare with a count taken before.
    int warningsContaining (const juce::String& part)
    {
        int count = 0;

        for (const auto& line : events())
            if (line.startsWith ("WARNING") && line.contains (part))
                ++count;

        return count;
    }

    // The order of these members matters, as they are destroyed in reverse. The folder outlives
    // the option that points to it, the notifier outlives the database that holds its address, and
    // the listener outlives the downloader that reports to it.
    svtest::TempFolder libraryFolder;
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    SimpleMessageManager bus;
    // Declared before the handler that appends to it, so it exists for as long as the handler can
    // be called.
    std::vector<juce::Uuid> announced;
    SimpleHandler<ServerQueueItemDownloaded> onDownloaded{bus, [this] (const juce::Uuid& uuid)
                                                          { announced.push_back (uuid); }};
    RecordingListener listener;
    std::unique_ptr<ZThreadedDownloader> downloader;
    // A default-made juce::Uuid is a new random one, not the null id, so this names a folder of
    // its own in each test.
    const juce::Uuid demoPack;
};

//==============================================================================
TEST_F (ThreadedDownloaderTest, ItemsAreDownloadedInTurnIntoTheLibraryAndAnnounced)
{
    start();
    EXPECT_FALSE (downloader->addItem ({})) << "the null item";
    // juce::Uuid() is a fresh random id here, so no row can have it. Both refusals show in the
    // return value, and neither item reaches the queue.
    EXPECT_FALSE (downloader->addItem (CloudItem::forUuid (db, juce::Uuid()))) << "no row";

    ASSERT_TRUE (downloader->addItem (item (storeItem1)));
    ASSERT_TRUE (downloader->addItem (item (storeItem2)));
    ASSERT_TRUE (pumpUntilEnded ({storeItem1, storeItem2}));

    for (auto& uuid : {storeItem1, storeItem2})
    {
        SCOPED_TRACE (text (uuid));
        const auto file = item (uuid).getFile();
        EXPECT_TRUE (file.isAChildOf (libraryFolder.get()));
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_GT (file.getSize(), 0);
        // Local file state 1 means the file is here; the other tests meet 2 while a transfer runs
        // and 0 when there is no file.
        EXPECT_EQ (item (uuid).getLocalFileState(), 1);

        const auto& reports = listener.reports[uuid];
        ASSERT_FALSE (reports.empty());
        EXPECT_EQ (reports.back().status, ZThreadedDownloader::statusFinished);
        EXPECT_EQ (reports.back().progress, 1.0);

        // Stops before the last report, which was checked above. Those before it must be progress
        // reports: 1 without a known length, 2 with a fraction.
        for (size_t i = 0; i + 1 < reports.size(); ++i)
        {
            EXPECT_TRUE (reports[i].status == 1 || reports[i].status == 2) << reports[i].status;
            EXPECT_TRUE (reports[i].progress >= 0.0 && reports[i].progress <= 1.0) << reports[i].progress;
        }
    }

    // The announcements may come after the final statuses, so pumping goes on for them. The result
    // of the wait needs no check: a missing one fails the comparison below, which also proves the
    // order.
    svtest::pumpMessagesUntil ([this] { return announced.size() == 2; });
    EXPECT_EQ (announced, (std::vector<juce::Uuid>{storeItem1, storeItem2}));
}

TEST_F (ThreadedDownloaderTest, EveryFailureEndsWithStatusFourAndTheStateReadFromDisk)
{
    // Asked for before the first fault is set, because two of the cases replace the answer of the
    // item's route, which carries the download address.
    const auto filePath = filePathOf (storeItem1);

    struct Case
    {
        const char* name;
        juce::String fault;
        int status;
        // Null in this field or the next means that the case makes no claim about that log.
        const char* warning;
        const char* apiLogLine;
    };

    // The first four cases fail and leave no file. The last is the counterexample: an empty body
    // is a complete transfer, so it ends with status 3, an empty file on disk and state 1. In the
    // stale link, &amp; is XML escaping and is read back as a plain &.
    const Case cases[] = {
        {"stale link",
         statusFault (itemRoute (storeItem1), 200,
                      "<cloud_item><download>" + client.server.apiBase() + filePath +
                          "?expires=1&amp;signature=00</download></cloud_item>"),
         4, "NonThreadedDownloadTask: api error for ", nullptr},
        {"file not found", statusFault (filePath, 404, "gone"), 4, "NonThreadedDownloadTask: api error for ",
         nullptr},
        {"body cut short", faultJson (filePath, R"("kind":"truncate","bytes":10)"), 4,
         "NonThreadedDownloadTask: api error for ", nullptr},
        {"address not a web address",
         statusFault (itemRoute (storeItem1), 200,
                      "<cloud_item><download>/etc/passwd</download></cloud_item>"),
         4, nullptr, "ERR: non-url format URL returned /etc/passwd"},
        {"empty body", statusFault (filePath, 200, ""), 3, nullptr, nullptr},
    };

    start();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears what the previous case left. An old file would spoil the existence check, and an
        // old final status would let pumpUntilEnded return at once.
        item (storeItem1).getFile().deleteFile();
        listener.reports.clear();
        client.server.setFault (c.fault);
        const NewLogLines log (api());
        // Three cases share one warning text, so the count goes from 0 to 1, 1 to 2 and 2 to 3
        // over the loop. The difference is what belongs to this case.
        const auto warningsBefore = c.warning != nullptr ? warningsContaining (c.warning) : 0;

        ASSERT_TRUE (downloader->addItem (item (storeItem1)));
        ASSERT_TRUE (pumpUntilEnded ({storeItem1}));

        EXPECT_EQ (listener.lastStatus (storeItem1), c.status);
        // The final report carries 1.0 after a failure too, so progress alone does not tell
        // whether the file arrived.
        EXPECT_EQ (listener.reports[storeItem1].back().progress, 1.0);
        EXPECT_EQ (item (storeItem1).getFile().existsAsFile(), c.status == 3);
        EXPECT_EQ (item (storeItem1).getLocalFileState(), c.status == 3 ? 1 : 0)
            << "a failed download must not stay marked as downloading";

        if (c.warning != nullptr)
        {
            EXPECT_EQ (warningsContaining (c.warning), warningsBefore + 1);
        }

        if (c.apiLogLine != nullptr)
        {
            EXPECT_TRUE (log.contains (c.apiLogLine)) << log.get().joinIntoString ("\n");
        }
    }

    for (const auto& line : events())
        EXPECT_FALSE (line.contains ("signature=0")) << "the signed query stays out of the log: " << line;
}

TEST_F (ThreadedDownloaderTest, AnItemSentWithoutALengthReportsStatusOneThenFinishes)
{
    start();

    // Sent as usual first: the length is announced, and the bytes are what the other transfer
    // must bring too.
    ASSERT_TRUE (downloader->addItem (item (storeItem1)));
    ASSERT_TRUE (pumpUntilEnded ({storeItem1}));
    ASSERT_EQ (listener.lastStatus (storeItem1), ZThreadedDownloader::statusFinished);

    for (const auto& report : listener.reports[storeItem1])
        EXPECT_NE (report.status, ZThreadedDownloader::statusNoLength);

    // The downloader posts the announcement after the final status: it is awaited here, or,
    // arriving after the lists are emptied, it would pass for the second transfer's.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !announced.empty(); }));
    ASSERT_EQ (announced, std::vector<juce::Uuid>{storeItem1});

    juce::MemoryBlock expected;
    ASSERT_TRUE (item (storeItem1).getFile().loadFileAsData (expected));
    ASSERT_GT (expected.getSize(), 1000u) << "long enough to arrive in several chunks";
    // With the first copy gone, the bytes read at the end can only come from the second transfer.
    ASSERT_TRUE (item (storeItem1).getFile().deleteFile());
    listener.reports.clear();
    announced.clear();

    client.server.setFault (faultJson (filePathOf (storeItem1), R"("kind":"chunked")"));
    ASSERT_TRUE (downloader->addItem (item (storeItem1)));
    ASSERT_TRUE (pumpUntilEnded ({storeItem1}));

    // No length, so no fraction is ever worked out: status 1 carries the starting 0.
    const auto& reports = listener.reports[storeItem1];
    // At least one report must precede the final one, or the loop below would pass without
    // checking anything.
    ASSERT_GE (reports.size(), 2u);

    for (size_t i = 0; i + 1 < reports.size(); ++i)
    {
        EXPECT_EQ (reports[i].status, ZThreadedDownloader::statusNoLength) << i;
        EXPECT_EQ (reports[i].progress, 0.0) << i;
    }

    EXPECT_EQ (reports.back().status, ZThreadedDownloader::statusFinished);
    EXPECT_EQ (reports.back().progress, 1.0);

    juce::MemoryBlock written;
    ASSERT_TRUE (item (storeItem1).getFile().loadFileAsData (written));
    EXPECT_EQ (written, expected);
    EXPECT_EQ (item (storeItem1).getLocalFileState(), 1);

    svtest::pumpMessagesUntil ([this] { return !announced.empty(); });
    EXPECT_EQ (announced, std::vector<juce::Uuid>{storeItem1});
}

TEST_F (ThreadedDownloaderTest, AnItemWhoseFoldersLeadOutOfTheLibraryIsNotFetched)
{
    // Folder names come from the service; two ".." below a pack would point above the library.
    const juce::Uuid pack, up1, up2, escaping;
    svtest::insertLibraryRow (db.getDb(), pack, SpecialUuids::rootItem, "Pack", true);
    svtest::insertLibraryRow (db.getDb(), up1, pack, "..", true);
    svtest::insertLibraryRow (db.getDb(), up2, up1, "..", true);
    svtest::insertLibraryRow (db.getDb(), escaping, up2, "escape.wav", false);

    // The path would be Pack/../../escape.wav: the first ".." leads back to the library folder,
    // the second to its parent. getFile answers such a path with an empty File.
    EXPECT_EQ (item (escaping).getFile(), juce::File());
    const auto before = client.server.requestCount();

    start();
    // addItem still accepts the item, since it has a row. The refusal comes later, as a failed
    // status from the downloader.
    ASSERT_TRUE (downloader->addItem (item (escaping)));
    ASSERT_TRUE (pumpUntilEnded ({escaping}));

    EXPECT_EQ (listener.lastStatus (escaping), ZThreadedDownloader::statusFailed);
    EXPECT_EQ (item (escaping).getLocalFileState(), 0);
    // An unchanged request count shows that the place on disk is settled before the service is
    // asked for an address.
    EXPECT_EQ (client.server.requestCount(), before);
    EXPECT_EQ (
        warningsContaining ("NonThreadedDownloadTask: no place inside the library for " + text (escaping)),
        1);
    EXPECT_FALSE (libraryFolder.get().getParentDirectory().getChildFile ("escape.wav").exists());
}

TEST_F (ThreadedDownloaderTest, CancelAllEndsAStalledTransferAndDropsTheWaitingItems)
{
    client.server.setFault (faultJson (filePathOf (storeItem1), R"("kind":"stall","ms":15000)"));
    start();

    ASSERT_TRUE (downloader->addItem (item (storeItem1)));
    ASSERT_TRUE (downloader->addItem (item (storeItem2)));
    // State 2 shows that the first item is being worked on. Cancelled earlier, it could still be
    // among the waiting items and be dropped without the failed status expected below.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return item (storeItem1).getLocalFileState() == 2; }));
    svtest::pumpMessagesFor (300); // into the stalled file request

    downloader->cancelAll();
    // Queued right after the cancel, while the stalled transfer may still be ending, to show that
    // a cancel covers earlier items and does not swallow later ones.
    ASSERT_TRUE (downloader->addItem (item (storeItem3)));

    // The stall lasts 15 s: the cancel must not wait for it.
    ASSERT_TRUE (pumpUntilEnded ({storeItem1}, 10000));
    EXPECT_EQ (listener.lastStatus (storeItem1), ZThreadedDownloader::statusFailed);
    EXPECT_EQ (item (storeItem1).getLocalFileState(), 0);
    EXPECT_FALSE (item (storeItem1).getFile().exists());

    // Added after the cancel, so downloaded; the one waiting before it is dropped without status.
    ASSERT_TRUE (pumpUntilEnded ({storeItem3}));
    EXPECT_EQ (listener.lastStatus (storeItem3), ZThreadedDownloader::statusFinished);
    // Checked after the third item has finished. Items run in the order they were added, so the
    // second would have reported by now if it had been kept.
    EXPECT_EQ (listener.lastStatus (storeItem2), 0);
    EXPECT_EQ (item (storeItem2).getLocalFileState(), 0);

    EXPECT_EQ (warningsContaining ("ZThreadedDownloader: aborted"), 1);
}

TEST_F (ThreadedDownloaderTest, ShuttingDownDuringAStallReleasesTheItemsThatNeverRan)
{
    // Longer than the 20 s the stop waits before it ends the process.
    client.server.setFault (faultJson (filePathOf (storeItem1), R"("kind":"stall","ms":25000)"));
    start();

    ASSERT_TRUE (downloader->addItem (item (storeItem1)));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return item (storeItem1).getLocalFileState() == 2; }));
    svtest::pumpMessagesFor (300);

    // The thread is busy: the handed-over items pile up, 1023 of them fit.
    const auto waiting = item (storeItem2);

    for (int i = 0; i < 1023; ++i)
        ASSERT_TRUE (downloader->addItem (waiting)) << i;

    // The 1024th waiting item is refused by the return value; addItem does not block until there
    // is room.
    EXPECT_FALSE (downloader->addItem (waiting));
    // Each queued copy shares the same object as `waiting`, so the use count shows how many the
    // queue holds: 1023 copies and the one here.
    EXPECT_GT (waiting.getObject().use_count(), 1000);

    // Destroying the downloader ends its thread in the middle of the stall. The running item must
    // go back from state 2 to 0, and the queued copies must let go of their object.
    downloader.reset();

    EXPECT_EQ (waiting.getObject().use_count(), 1) << "queued items that never ran are released";
    EXPECT_EQ (item (storeItem1).getLocalFileState(), 0);
    // Delivers what was posted before the shutdown, so that a status for the second item would be
    // seen here.
    svtest::deliverPendingMessages();
    EXPECT_EQ (listener.lastStatus (storeItem2), 0);
}

TEST_F (ThreadedDownloaderTest, ItemsMayBeAddedFromManyThreadsAtOnce)
{
    // Offline, so every item fails at once without a request: only the hand-over is tested.
    api().loginState = GenericApi::offline;
    start();

    // Up to 1023 hand-overs fit while the thread is busy; the producers start together.
    constexpr int numItems = 1000, numProducers = 4;
    // Each element is default-made and so gets its own random uuid; the ids are distinct without
    // further work.
    std::vector<juce::Uuid> uuids (numItems);

    {
        // One transaction covers the 1000 inserts and ends with this block, before the items are
        // looked up.
        const ScopedTransaction transaction (db.getDb());

        for (int i = 0; i < numItems; ++i)
            svtest::insertLibraryRow (db.getDb(), uuids[(size_t)i], demoPack, "x" + juce::String (i) + ".wav",
                                      false);
    }

    std::vector<CloudItem> items;

    for (auto& uuid : uuids)
        items.push_back (CloudItem::forUuid (db, uuid));

    std::atomic<int> accepted{0}, ready{0};
    std::vector<std::thread> producers;

    for (int t = 0; t < numProducers; ++t)
        producers.emplace_back (
            [&, t]
            {
                ++ready;

                // Holds each producer until the last one has started; otherwise the first could be
                // done before the others begin, and the calls would not overlap.
                while (ready.load() < numProducers)
                    std::this_thread::yield();

                // Each producer takes every fourth item from its own start: number 1 adds 1, 5, 9
                // and so on, 250 in total. The shares are disjoint, so no item is added twice by
                // the test itself.
                for (int i = t; i < numItems; i += numProducers)
                    if (downloader->addItem (items[(size_t)i]))
                        ++accepted;
            });

    for (auto& p : producers)
        p.join();

    // 1000 items stay below the 1023 that fit, so none may be refused even if the downloader takes
    // none off meanwhile.
    EXPECT_EQ (accepted.load(), numItems);
    // An item gets its entry in the map with its first report, so the sizes match once each item
    // has been heard of.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return listener.reports.size() == uuids.size(); }));

    for (auto& uuid : uuids)
    {
        ASSERT_EQ (listener.reports[uuid].size(), 1u) << "each item exactly once";
        EXPECT_EQ (listener.reports[uuid].back().status, ZThreadedDownloader::statusFailed);
    }

    api().loginState = GenericApi::loggedIn;
}
} // namespace threadeddownloadtest
