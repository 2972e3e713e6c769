// The browser's library maintenance commands in the running application, against its real
// library and server queue: resync requests, download cancelling, the WAL checkpoint, the deep
// clean and the clearing of the caches.

#include "sample_browser_fixture.h"

#include <api/product_information_database.h>
#include <common/sv_scoped_app_option.h>
#include <database/cloud_item_notifier.h>
#include <foundation/sv_thread_pool.h>
#include <foundation/z_crash_submitter.h>
#include <sync/server_queue.h>
#include <sync/server_queue_actions.h>
#include <sync/sv_preview_agent.h>
#include <sync/sv_waveform_preview_cache.h>
#include <ui/sv_remote_image.h>

namespace samplebrowsertest
{
namespace
{
/** Remembers whether its item was reported changed. */
struct MaintenanceItemWatcher : public CloudItemListener
{
    void cloudItemChanged (int) override { told = true; }
    bool told = false;
};

/** Writes a file (and the folders above it) so that a cache folder has something to lose. */
void writeMaintenanceFile (const juce::File& file)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText ("cached"));
}
} // namespace

class MaintenanceCommandsTest : public SampleBrowserTest
{
protected:
    void invoke (juce::CommandID id) { ASSERT_TRUE (content->getCommandManager().invokeDirectly (id, false)); }

    ServerQueue& queue() { return *content->getServices().serverQueue; }

    juce::StringArray logLinesWith (const juce::String& text)
    {
        return svtest::usageLogLinesWith (logFolder.get(), text);
    }

    int countRows (SqliteDB& db, const juce::String& table)
    {
        int rows = -1;
        EXPECT_TRUE (db.execOnMgmntConnection ("select count(*) from " + table,
                                               [&] (int, char** values, char**)
                                               {
                                                   rows = juce::String (values[0]).getIntValue();
                                                   return true;
                                               })
                         .wasOk());
        return rows;
    }

    svtest::TempFolder logFolder;
    std::unique_ptr<SvAnalyticsManager> analytics =
        std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    svtest::RecordingNotify notifications;
};

//==============================================================================
TEST_F (MaintenanceCommandsTest, TwoResyncRequestsBeforeTheProcessorComesRoundGiveOneResync)
{
    // A resync removes the cloud-storage folder and starts the catalogue over, which then asks
    // for the archive's checksum: each resync shows as one removal and one checksum request.
    const std::string checksumPath = "/cloud/products.xml.gz.md5";
    addRootFolder ("Cloud storage", cloudStorage);
    ASSERT_FALSE (database->findCloudStorageFolder().isNull());

    // The first sync of the session asks for the checksum too; it may still be running when the
    // browser is up, so the requests are counted only once it has finished. The processor then
    // sleeps until it is woken, and both requests below reach it before it comes round.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return queue().getLastLibraryTimestamp() != 0; }));
    service.forgetRequests();

    invoke (103);
    invoke (103);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return database->findCloudStorageFolder().isNull(); }));

    // The steps that follow are plain syncs: the second request was served by the first resync.
    const auto later = addRootFolder ("Cloud storage again", cloudStorage);
    int synced = 0;
    SimpleHandlerNoContent<CloudItemInboundSynchroniser::UserContentSynced> seen (content->getMessageBus(),
                                                                                  [&] { ++synced; });

    for (int step = 0; step < 2; ++step)
    {
        const auto before = synced;
        queue().wakeInboundProcessor();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return synced > before; }));
    }

    EXPECT_EQ (database->findCloudStorageFolder(), later.getUuid());
    EXPECT_EQ (service.countRequests (checksumPath), 1);
    EXPECT_EQ (logLinesWith ("commandManager;; value=resync").size(), 2);
}

TEST_F (MaintenanceCommandsTest, CancellingDownloadsRemovesOnlyDownloadRowsAndTellsWatchedItems)
{
    // With sync off the processors leave the rows alone, so what goes is what the cancel took.
    const svtest::ScopedAppOption noSync ("disable_sync", true);

    const auto item = addRootFolder ("Pack", 0);
    std::vector<std::unique_ptr<ServerQueueAction>> actions;
    actions.push_back (std::make_unique<ServerQueueActionDownloadItem> (item.getUuid(), database, nullptr));
    actions.push_back (std::make_unique<ServerQueueActionClaimContent> (juce::Uuid()));

    svsdk::SvTag tag;
    tag.uuid = juce::Uuid();
    tag.name = "Kept";
    actions.push_back (std::make_unique<ServerQueueActionCreateTag> (tag));
    actions.push_back (std::make_unique<ServerQueueActionRemoveItem> (juce::Uuid(), database));
    queue().addActions (std::move (actions));

    auto& disk = queue().getDiskQueue();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return disk.count (ServerQueuePriority::downloads) == 2; }));
    ASSERT_EQ (disk.count (ServerQueuePriority::catalogue), 1);
    ASSERT_EQ (disk.count (ServerQueuePriority::items), 1);

    // An item nobody changed: only the cancel's own notice can reach it.
    MaintenanceItemWatcher watcher;
    watcher.setItemUuid (juce::Uuid());
    database->getNotifier()->addItemListener (watcher);

    invoke (5003);
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return disk.count (ServerQueuePriority::downloads) == 0 && watcher.told; }));

    EXPECT_EQ (disk.count (ServerQueuePriority::catalogue), 1);
    EXPECT_EQ (disk.count (ServerQueuePriority::items), 1);
    EXPECT_TRUE (logLinesWith ("unexpected error cancelling download").isEmpty())
        << "both download rows undid their traces";

    // The test program's later tests share this account's queue: the kept rows would go to the
    // service there, for items it does not know.
    for (auto priority : {ServerQueuePriority::catalogue, ServerQueuePriority::items})
        while (disk.count (priority) > 0)
            disk.removeFirst (priority);
}

TEST_F (MaintenanceCommandsTest, ACheckpointThatCannotFinishIsLoggedWithTheWaitLimit)
{
    const auto failure = juce::String ("Did not manage a checkpoint after 5000 ms.");
    auto& db = database->getDb();

    // The start's own readers and writers of the library (the first sync, the making of the name
    // index) finish first, and sync stays off: only the test's reader may hold the log back.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return queue().getLastLibraryTimestamp() != 0 && database->getNameIndex().isUsable(); }));
    const svtest::ScopedAppOption noSync ("disable_sync", true);

    invoke (109);
    EXPECT_TRUE (logLinesWith (failure).isEmpty()) << "a free library is checkpointed";

    // A reader holding an old snapshot keeps the newer frames in the log.
    ASSERT_TRUE (db.execOnMgmntConnection ("BEGIN; SELECT count(*) FROM CLOUDITEMS;").wasOk());
    addRootFolder ("Written after the read", 0);

    invoke (109);
    const auto lines = logLinesWith (failure);
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].containsIgnoreCase ("error")) << lines[0];

    // Once that reader is gone the log can be checkpointed again. The library's own background
    // readers (counting, indexing the new folder) hold snapshots too, and under load one of them
    // may be descheduled inside its read for longer than the wait: it is asked again until one
    // round finishes.
    ASSERT_TRUE (db.execOnMgmntConnection ("ROLLBACK").wasOk());
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            const auto failuresBefore = logLinesWith (failure).size();
            invoke (109);
            return logLinesWith (failure).size() == failuresBefore;
        },
        60000));
}

TEST_F (MaintenanceCommandsTest, ThePoolRunsADeepCleanUnlessItIsShuttingDown)
{
    // The start's own writers of the library finish first: the session's first sync, which
    // switching sync off would not stop once under way, and the making of the name index. With
    // sync off then, no other writer adds to the log after the clean.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return queue().getLastLibraryTimestamp() != 0 && database->getNameIndex().isUsable(); }));
    const svtest::ScopedAppOption noSync ("disable_sync", true);
    auto& pool = content->getThreadPool();
    ASSERT_FALSE (pool.hasJobsForOwner (browser));

    pool.isShutdown = true;
    invoke (108);
    EXPECT_FALSE (pool.hasJobsForOwner (browser)) << "no deep clean once the pool is shutting down";
    pool.isShutdown = false;

    addRootFolder ("Pack", 0);
    invoke (108);
    EXPECT_TRUE (pool.hasJobsForOwner (browser));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !pool.hasJobsForOwner (browser); }));

    EXPECT_TRUE (logLinesWith ("Could not Vacuum Db on demand.").isEmpty());
    // A truncated log holds no frame; the next transaction of any connection may write its
    // 32-byte header again.
    EXPECT_LE (juce::File (database->getDb().getPath() + "-wal").getSize(), 32)
        << "the clean ends with a truncating checkpoint";
}

TEST_F (MaintenanceCommandsTest, ClearingTheCachesEmptiesEveryCacheAndTheCatalogueStillAnswers)
{
    auto& services = content->getServices();
    auto* agent = services.previewDownloadAgent.get();
    auto* catalogue = services.productDatabase.get();
    auto* waveforms = services.waveformPreviewCache.get();
    ASSERT_NE (agent, nullptr);
    ASSERT_NE (catalogue, nullptr);
    ASSERT_NE (waveforms, nullptr);

    const juce::SharedResourcePointer<RemoteImageCache> images;
    const juce::File folders[] = {PreviewDownloadAgent::getPreviewCacheFolder(), catalogue->getCacheFolder(),
                                  images->getFolder()};

    for (auto& folder : folders)
    {
        writeMaintenanceFile (folder.getChildFile ("a.cache"));
        writeMaintenanceFile (folder.getChildFile ("inner").getChildFile ("b.cache"));
    }

    ASSERT_TRUE (waveforms->getDatabase()
                     .execOnMgmntConnection ("insert into cachedata (hash, lastTouched, data) values "
                                             "(x'0102', 1, x'00'), (x'0304', 2, x'00')")
                     .wasOk());
    // The first catalogue import removes every product the archive does not hold: the kept pack
    // goes in only once that import is done, which the stored update time tells (it is written
    // after the import; products alone can show while the update is still under way).
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return catalogue->readUpdateTimestamp() != 0 && !catalogue->getEnabledProductIds().empty(); }));

    ASSERT_TRUE (catalogue->getDatabase()
                     .execOnMgmntConnection ("insert or replace into PRODUCTS (id, title, enabled) values "
                                             "(4711, 'Kept pack', 1)")
                     .wasOk());

    const juce::int64 imageHash = 987654321;
    juce::ImageCache::addImageToCache (juce::Image (juce::Image::ARGB, 4, 4, true), imageHash);
    ASSERT_TRUE (juce::ImageCache::getFromHashCode (imageHash).isValid());

    invoke (111);

    EXPECT_FALSE (juce::ImageCache::getFromHashCode (imageHash).isValid()) << "unused images are released";

    for (auto& folder : folders)
    {
        SCOPED_TRACE (folder.getFullPathName());
        EXPECT_TRUE (folder.isDirectory());
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }

    EXPECT_EQ (countRows (waveforms->getDatabase(), "cachedata"), 0);
    EXPECT_TRUE (agent->isThreadRunning()) << "the preview agent works on afterwards";

    const auto products = catalogue->getEnabledProductIds();
    EXPECT_NE (std::find (products.begin(), products.end(), 4711), products.end());
    EXPECT_TRUE (logLinesWith ("error creating: ").isEmpty());
}
} // namespace samplebrowsertest
