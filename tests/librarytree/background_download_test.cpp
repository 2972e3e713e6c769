// Queuing many files for download in the background on a temporary library whose sync queue
// stores its actions: how the files are cut into download actions by count and by size, which
// files are skipped, and what a second run over the same files finds.

#include <common/sv_test_support.h>

#include <browser/sv_items_background_operation.h>
#include <browser/sv_system_context.h>
#include <database/sv_undo_manager_thread.h>
#include <librarytree/sv_background_download.h>
#include <sync/server_queue_actions.h>

#include "../sync/undoable_edit_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace backgrounddownloadtest
{
constexpr int downloadManyType = 11;

/** The number of items an action's stored text lists. */
int countQueuedItems (const juce::String& storedText)
{
    int count = 0;

    // Each search starts one character after the last hit, and indexOf() returns -1 when none is
    // left. The count is right as long as an action's text holds the key "uuid_item" once per
    // item.
    for (auto index = storedText.indexOf ("uuid_item"); index >= 0;
         index = storedText.indexOf (index + 1, "uuid_item"))
        ++count;

    return count;
}

class BackgroundDownloadTest : public svsynctest::UndoableEditFixture
{
protected:
    void SetUp() override
    {
        UndoableEditFixture::SetUp();
        // The base class makes the queue. Stopping here keeps the test from using a null pointer
        // below.
        ASSERT_NE (queue, nullptr);
        db.setServerQueue (queue.get());
        parent.setSize (800, 600);
        // The context holds plain pointers to fixture members and owns none of them.
        services.localDatabase = &db;
        services.serverQueue = queue.get();
        services.messageManager = &bus;
        services.itemOperations = &operations;
        notify.nextAnswer = true; // "Yes" to "Lots of items selected"
    }

    void TearDown() override
    {
        // A walk may still be running on the worker and using the database, so it has to end
        // before the queue is detached and the base class tears down.
        svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); });
        db.setServerQueue (nullptr);
        UndoableEditFixture::TearDown();
    }

    /** A file below the library root of that "file_size". */
    CloudItem addSizedFile (const juce::String& name, juce::int64 bytes)
    {
        const auto item = addItem (name, 0);
        EXPECT_TRUE (item.setAttribute ("file_size", juce::String (bytes)));
        return item;
    }

    std::vector<CloudItem> addSmallFiles (int count)
    {
        // At 1000 bytes each, a handful of these stays far below the size limit, so all of them
        // fit into one action.
        std::vector<CloudItem> items;

        for (int i = 0; i < count; ++i)
            items.push_back (addSizedFile ("small " + juce::String (i) + ".wav", 1000));

        return items;
    }

    /** Runs the batcher over the items and waits for its walk to end. */
    void download (BackgroundDownloadBatcher& batcher, const std::vector<CloudItem>& items)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test's own
        // checks still run afterwards.
        ASSERT_TRUE (batcher.startItemsBackgroundOperationForList (items));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); }));
    }

    /** Waits until the queue has stored that many download actions, then gives their item
        counts, oldest first.
    */
    std::vector<int> queuedBatches (int expectedActions)
    {
        auto& disk = queue->getDiskQueue();
        // Actions reach the disk queue some time after the walk has ended, hence the wait. It
        // accepts more than expected, and surplus actions then show up in the returned counts.
        // With 0 expected it does not wait at all.
        EXPECT_TRUE (svtest::pumpMessagesUntil (
            [&] { return disk.count (ServerQueuePriority::downloads) >= expectedActions; }));

        std::vector<int> counts;
        auto* select = disk.getDb().prepare ("select type, change from priorityqueue where priority = ? order by id");
        StatementResetter resetter (select);
        select->bindInt (1, ServerQueuePriority::downloads);

        // A successful step() does not yet mean there is a row; done marks the end of the results.
        while (select->step() && !select->done)
        {
            EXPECT_EQ (select->getInt (0), downloadManyType);
            counts.push_back (countQueuedItems (select->getText (1)));
        }

        return counts;
    }

    // Reads the item again, because the state is written by the walk after the test got its copy.
    int stateOf (const CloudItem& item) { return reload (item).getLocalFileState(); }

    svtest::RecordingNotify notify;
    juce::Component parent;
    SvItemsBackgroundOperationManager operations{db, parent, undoManager};
    SimpleMessageManager bus;
    SystemContext services;
};

//==============================================================================
TEST_F (BackgroundDownloadTest, FilesAreCutIntoActionsByCountAndBySize)
{
    struct Case
    {
        const char* what;
        std::vector<juce::int64> sizes;
        std::vector<int> expectedBatches;
    };

    // The parentheses matter: they make 300 entries of 1000, while braces would make the two
    // entries 300 and 1000. The count limit cuts them into 128 + 128, leaving 44.
    const std::vector<juce::int64> threeHundredSmall (300, 1000);
    // The second file brings the sum to exactly the limit, which closes the action with that file
    // in it. The third file starts a new one, giving {2, 1}.
    const std::vector<juce::int64> fiftyMiBExactly{BackgroundDownloadBatcher::maxBytesPerAction - 10, 10, 10};

    const Case cases[] = {
        {"300 small files: two full batches, the rest at the end", threeHundredSmall, {128, 128, 44}},
        {"60 MB first: alone, the two small ones at the end", {60000000, 1000, 2000}, {1, 2}},
        {"50 MiB reached exactly by the second file", fiftyMiBExactly, {2, 1}},
        {"one small file", {1000}, {1}},
    };

    // The queue is not emptied between cases, so the expected total grows from 3 to 5, 7 and 8,
    // and only the last entries belong to the current case.
    int actionsSoFar = 0;
    int fileNumber = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<CloudItem> items;

        for (auto bytes : c.sizes)
            items.push_back (addSizedFile ("file " + juce::String (fileNumber++) + ".wav", bytes));

        BackgroundDownloadBatcher batcher (services);
        download (batcher, items);

        actionsSoFar += (int)c.expectedBatches.size();
        const auto batches = queuedBatches (actionsSoFar);
        ASSERT_EQ ((int)batches.size(), actionsSoFar);
        EXPECT_EQ (std::vector<int> (batches.end() - (int)c.expectedBatches.size(), batches.end()),
                   c.expectedBatches);

        // The files of the last, unfilled action are marked as well, not only those in actions
        // closed by a limit.
        for (auto& item : items)
            EXPECT_EQ (stateOf (item), ServerQueueDownloadState::queued) << item.getName();
    }
}

TEST_F (BackgroundDownloadTest, FilesOnDiskAreNotQueuedAndTheirStateSaysSo)
{
    const auto onDisk = folder / "on disk.wav";
    ASSERT_TRUE (onDisk.replaceWithText ("RIFF"));
    const auto local = addSizedFile ("local.wav", 4);
    ASSERT_TRUE (local.setAttribute ("_donorFile", onDisk.getFullPathName()));
    const auto missing = addSizedFile ("missing.wav", 1000);

    BackgroundDownloadBatcher batcher (services);
    download (batcher, {local, missing});

    EXPECT_EQ (stateOf (local), ServerQueueDownloadState::downloaded);
    EXPECT_EQ (stateOf (missing), ServerQueueDownloadState::queued);
    EXPECT_EQ (queuedBatches (1), std::vector<int>{1});
}

TEST_F (BackgroundDownloadTest, StartingTwiceQueuesEachFileOnce)
{
    const auto items = addSmallFiles (3);
    BackgroundDownloadBatcher batcher (services);

    download (batcher, items);
    EXPECT_EQ (queuedBatches (1), std::vector<int>{3});

    // Still not on disk: the second walk finds them queued and leaves them so.
    download (batcher, items);
    // The first action already satisfies queuedBatches (1), so that call would not wait for a
    // second one. Delivering the messages first gives a wrongly queued action the chance to
    // appear.
    svtest::deliverPendingMessages();
    EXPECT_EQ (queuedBatches (1), std::vector<int>{3});

    for (auto& item : items)
        EXPECT_EQ (stateOf (item), ServerQueueDownloadState::queued);
}

TEST_F (BackgroundDownloadTest, WithoutAServerQueueNothingIsMarked)
{
    const auto items = addSmallFiles (2);
    // Only the database loses its queue; services.serverQueue still points at it. Files must not
    // be marked as queued when no action can be stored for them.
    db.setServerQueue (nullptr);

    BackgroundDownloadBatcher batcher (services);
    download (batcher, items);

    for (auto& item : items)
        EXPECT_EQ (stateOf (item), ServerQueueDownloadState::none);

    EXPECT_EQ (queue->getDiskQueue().count (ServerQueuePriority::downloads), 0);
}

TEST_F (BackgroundDownloadTest, ARefusedStartQueuesNothing)
{
    const auto items = addSmallFiles (2);
    BackgroundDownloadBatcher batcher (services);

    SvItemsBackgroundOperation::Callbacks waitForever;
    // Atomic because the test's thread sets it while the worker polls it.
    std::atomic<bool> release{false};
    waitForever.perItem = [&release] (CloudItem*)
    {
        while (!release.load())
            juce::Thread::sleep (5);
    };
    ASSERT_TRUE (operations.startOperation (std::move (waitForever), 0, {items.front()}, -1));

    // The manager is still busy with the blocked operation, so it turns this start down, and that
    // must happen before any file is marked.
    EXPECT_FALSE (batcher.startItemsBackgroundOperationForList (items));
    // Has to come before the wait below, since the blocked operation cannot end until this is set.
    release = true;
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); }));

    for (auto& item : items)
        EXPECT_EQ (stateOf (item), ServerQueueDownloadState::none);
}

TEST_F (BackgroundDownloadTest, AWalkOutlivingItsBatcherLeavesNoFileMarkedWithoutAnAction)
{
    const auto items = addSmallFiles (4);

    auto batcher = std::make_unique<BackgroundDownloadBatcher> (services);
    ASSERT_TRUE (batcher->startItemsBackgroundOperationForList (items));
    batcher.reset(); // the page goes while its walk runs on the worker
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); }));

    // However far the walk had got, every file it marked is in an action.
    int marked = 0;

    // How many files get marked depends on how far the worker came before the batcher went, so any
    // number from 0 to 4 is valid.
    for (auto& item : items)
        marked += stateOf (item) == ServerQueueDownloadState::queued ? 1 : 0;

    int queued = 0;

    // Waits for an action only if a file was marked; with none marked, there may be nothing to
    // wait for.
    for (auto count : queuedBatches (marked > 0 ? 1 : 0))
        queued += count;

    EXPECT_EQ (queued, marked);
}
} // namespace backgrounddownloadtest
