/*
    Adding 10,000 library items to a collection in the background, as "Add to collection" does for
    a selected folder: the browser's collections helper walks the folder on the operation's
    worker, performs an undoable addition for every 51 items there, and enters them in the undo
    history on the message thread once the walk has ended.

    Timed: the whole addition, from the start to the report in the status strip, and the longest
    time the message thread was held at once meanwhile (one turn of its loop), to be read against
    a 16.7 ms frame. The store, the library and the sync queue are on temporary databases, the
    web service switched off; each run adds to a new, empty collection.
*/

#include "bench_private_folder.h"

#include "../tests/common/sv_recording_status.h"

#include <api/sv_api.h>
#include <browser/sv_items_background_operation.h>
#include <browser/sv_system_context.h>
#include <collections/sv_collections.h>
#include <collections_views/sv_collections_utils.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_undo_manager_thread.h>
#include <database/z_sqlite.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_notify.h>
#include <foundation/sv_thread_pool.h>
#include <svsdk/sv_tag_manager.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue.h>
#include <sync/sv_account_information.h>
#include <ui/sv_app_status.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace
{
constexpr int itemCount = 10000;

juce::File benchFolder;

/** The client of the sync queue, switched off: queued actions stay in server_queue.db. */
class SwitchedOffApi : public SonivaultApi
{
public:
    using SonivaultApi::SonivaultApi;
    bool isApiEnabled() override { return false; }
};

/** Answers every question with its first button ("Yes" to "Lots of items selected"), later on
    the message thread as the real windows do; shows nothing.
*/
class AgreeingNotify : public SvNotify
{
public:
    AgreeingNotify() { SvNotify::setInstance (this); }
    ~AgreeingNotify() override { SvNotify::setInstance (nullptr); }

    void notify (int, int, const juce::String&, const juce::String&, int) override {}
    void askOkCancel (int, const juce::String&, const juce::String&, ResultCallback onResult) override
    {
        answer (onResult);
    }
    void askYesNo (int, const juce::String&, const juce::String&, ResultCallback onResult) override
    {
        answer (onResult);
    }
    SvAlertWindowHandle* askWithButtons (int, const juce::String&, const juce::String&, const juce::String&,
                                         const juce::String&, const juce::String&, int,
                                         ResultCallback onResult, int) override
    {
        answer (onResult);
        return nullptr;
    }
    void askTwoButtons (const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                        ResultCallback onResult) override
    {
        answer (onResult);
    }

private:
    static void answer (ResultCallback onResult)
    {
        juce::MessageManager::callAsync (
            [onResult]
            {
                if (onResult != nullptr)
                    onResult (SvNotify::firstButton);
            });
    }
};

/** The services of the browser that the helper uses, over temporary databases. */
struct Services
{
    struct NoTagService : public svsdk::TagManagerApiInterface
    {
        bool isTagServiceReady() override { return true; }
        int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
    };

    Services()
    {
        undoThread->setDatabase (&library);
        folder = makeFolderOfFiles();

        ServerQueue::Setup setup;
        setup.api = &queueApi;
        setup.localDatabase = &library;
        setup.diskQueue = std::make_unique<ServerDiskQueue> (
            &library, benchFolder.getChildFile ("server_queue.db"), nullptr, nullptr);
        setup.errorLogFolder = benchFolder.getChildFile ("ServerQueueLogs");
        setup.timing.disabledWaitMs = 60000;
        queue = std::make_unique<ServerQueue> (std::move (setup));

        operations =
            std::make_unique<SvItemsBackgroundOperationManager> (library, browserComponent, undoManager);
        browserComponent.setSize (800, 600);

        context.apiClient = &api;
        context.appStatus = &appStatus;
        context.serverQueue = queue.get();
        context.messageManager = &bus;
        context.localDatabase = &library;
        context.undoManager = &undoManager;
        context.threadPool = &pool;
        context.collections = collections.get();
        context.itemOperations = operations.get();
        context.sampleBrowser = &browserComponent;
        utils = std::make_unique<SvCollectionsUtils> (context, [] { return nullptr; });
    }

    ~Services()
    {
        utils.reset();
        undoManager.clearUndoHistory();
        pool.removeAllJobsAndShutdown();
        operations.reset();
        queue.reset();
        undoThread->setDatabase (nullptr);
    }

    /** One folder below the root holding itemCount files of the catalogue (not the user's own). */
    CloudItem makeFolderOfFiles()
    {
        auto& db = library.getDb();
        auto* insert =
            db.prepare ("insert into CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) "
                        "values (?, 120, ?, ?, ?, ?)");
        const auto synced = (juce::int64)CloudItemFlags::mask (CloudItemFlags::SYNCED);
        const juce::Uuid folderUuid;

        const auto add =
            [&] (const juce::String& name, const juce::Uuid& parent, const juce::Uuid& uuid, bool isFolder)
        {
            StatementResetter resetter (insert);
            insert->bindText (1, name);
            insert->bindUuid (2, parent);
            insert->bindUuid (3, uuid);
            insert->bindInt (4, isFolder ? 1 : 0);
            insert->bindInt64 (5, synced);
            insert->step();
        };

        db.execOnMgmntConnection ("BEGIN");
        add ("Ten thousand hits", SpecialUuids::rootItem, folderUuid, true);

        for (int i = 0; i < itemCount; ++i)
            add ("Hit " + juce::String (i) + ".wav", folderUuid, juce::Uuid(), false);

        db.execOnMgmntConnection ("COMMIT");
        return CloudItem::forUuid (library, folderUuid);
    }

    SimpleMessageManager bus;
    svtest::RecordingStatus status;
    SonivaultApi api{status};
    SwitchedOffApi queueApi{status};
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
    std::unique_ptr<SvCollections> collections = std::make_unique<SvCollections> (
        benchFolder.getChildFile ("localCollections.db"), bus, tags, library, api, account, false);
    SvUndoManagerThread::Reference undoThread;
    juce::UndoManager undoManager;
    SvThreadPool pool{2};
    SvAppStatus appStatus{bus};
    AgreeingNotify notices;
    juce::Component browserComponent;
    std::unique_ptr<ServerQueue> queue;
    std::unique_ptr<SvItemsBackgroundOperationManager> operations;
    SystemContext context;
    std::unique_ptr<SvCollectionsUtils> utils;
    CloudItem folder;
};

std::unique_ptr<Services> services;

void addTenThousandItemsInTheBackground (benchmark::State& state)
{
    if (services == nullptr)
        services = std::make_unique<Services>();

    auto& s = *services;

    // The status strip's first text loads its fonts, once per run of the program: not part of
    // an addition.
    s.utils->getStatusMessage()->setText ("warming up");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    double longestStallMs = 0.0;
    juce::int64 collectionItems = 0;
    const auto expectedText = s.folder.getName() + " was added to ";

    for (auto _ : state)
    {
        const juce::Uuid collection;

        if (!s.collections->createCollection (collection))
        {
            state.SkipWithError ("the collection could not be made");
            return;
        }

        const auto row = *s.collections->getCollectionRow (collection);
        s.utils->getStatusMessage()->setText ({});

        const auto start = std::chrono::steady_clock::now();
        s.utils->addOrRemoveItems ({s.folder}, row, true);

        // The report in the status strip is the last thing the addition does.
        while (!s.utils->getStatusMessage()->getText().startsWith (expectedText))
        {
            const auto turnStart = std::chrono::steady_clock::now();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            const auto turnMs =
                std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - turnStart)
                    .count();
            // One turn waits at least 1 ms for messages; what goes beyond it held the thread.
            longestStallMs = std::max (longestStallMs, turnMs - 1.0);
        }

        state.SetIterationTime (
            std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());

        state.PauseTiming();
        SvCollections::CollectionDatabaseLease lease (*s.collections, collection);
        // Its rows less its own root.
        collectionItems = lease.getDatabase() != nullptr ? lease.getDatabase()->getItemCount() - 1 : -1;
        lease.release();
        s.undoManager.clearUndoHistory();
        state.ResumeTiming();
    }

    state.counters["items"] = (double)itemCount;
    state.counters["batches"] = (double)((itemCount + SvCollectionsUtils::maxPendingItems) /
                                         (SvCollectionsUtils::maxPendingItems + 1));
    state.counters["collection_items"] = (double)collectionItems;
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["stall_per_frame"] = longestStallMs / 16.7;
}
} // namespace

BENCHMARK (addTenThousandItemsInTheBackground)
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime();

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault_collections_views_bench", benchFolder,
                                            [] { services.reset(); });
}
