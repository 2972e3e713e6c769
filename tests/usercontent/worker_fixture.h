#pragma once

// The worker with everything it works on: a main library in memory holding one user-content root
// whose folder is a real temporary folder, an archive on disk, the queue and the scanner. The
// worker is made but not started; tests that need its loop start it.

#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_archive_database.h>
#include <database/sv_database_ids.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_file_logger.h>
#include <usercontent/sv_uc_worker.h>
#include <zel/zel_app_options.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace workertest
{
/** What a finished analysis leaves of an item's flags: every analysis request cleared. Stands in
    for the pool's result processing in the fake pools of the tests.
*/
inline void clearAnalysisRequests (LocalSampleDatabase& database, const juce::Uuid& uuid)
{
    auto* statement =
        database.getDb().prepare ("update CLOUDITEMS set syncFlag = syncFlag & ~? where itemuuid = ?");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, (juce::int64)CloudItemFlags::analysisMask());
    statement->bindUuid (2, uuid);
    statement->step();
}

//==============================================================================
/** Keeps every line written to the channel; onLine (when set) sees each as it comes, on the
    writing thread.
*/
class WorkerLogRecorder : public SvLogger
{
public:
    void log (const juce::String& text) override { add (text); }
    void logWarning (const juce::String& text) override { add (text); }
    void logError (const juce::String& text) override { add (text); }
    void logEvent (const LogEvent& event) override { add (event.message); }

    juce::StringArray getLines() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return lines;
    }

    /** The lines that contain the text. */
    juce::StringArray linesContaining (const juce::String& text) const
    {
        juce::StringArray found;

        for (auto& line : getLines())
            if (line.contains (text))
                found.add (line);

        return found;
    }

    std::function<void (const juce::String&)> onLine;

private:
    void add (const juce::String& text)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            lines.add (text);
        }

        if (onLine != nullptr)
            onLine (text);
    }

    mutable std::mutex lock;
    juce::StringArray lines;
};

//==============================================================================
/**
    Watches a connection's writes through SQLite's hooks: the CLOUDITEMS rows deleted, in order,
    and the number of CLOUDITEMS rows updated by each committed transaction. An in-memory library
    serves every thread on one connection, so the worker's writes pass here too.
*/
class LibraryWriteRecorder
{
public:
    explicit LibraryWriteRecorder (sqlite3* connectionToWatch) : connection (connectionToWatch)
    {
        sqlite3_update_hook (connection, &LibraryWriteRecorder::rowChanged, this);
        sqlite3_commit_hook (connection, &LibraryWriteRecorder::committing, this);
    }

    ~LibraryWriteRecorder()
    {
        sqlite3_update_hook (connection, nullptr, nullptr);
        sqlite3_commit_hook (connection, nullptr, nullptr);
    }

    std::vector<juce::int64> getDeletedRows() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return deletedRows;
    }

    /** For each commit that updated CLOUDITEMS rows, how many. */
    std::vector<int> getUpdatesPerCommit() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return updatesPerCommit;
    }

private:
    static void rowChanged (void* context, int operation, const char*, const char* table, sqlite3_int64 rowId)
    {
        auto& self = *static_cast<LibraryWriteRecorder*> (context);

        if (juce::String (table).compareIgnoreCase ("CLOUDITEMS") != 0)
            return;

        const std::lock_guard<std::mutex> guard (self.lock);

        if (operation == SQLITE_DELETE)
            self.deletedRows.push_back ((juce::int64)rowId);
        else if (operation == SQLITE_UPDATE)
            ++self.updatesInTransaction;
    }

    static int committing (void* context)
    {
        auto& self = *static_cast<LibraryWriteRecorder*> (context);
        const std::lock_guard<std::mutex> guard (self.lock);

        if (self.updatesInTransaction > 0)
            self.updatesPerCommit.push_back (self.updatesInTransaction);

        self.updatesInTransaction = 0;
        return 0;
    }

    sqlite3* connection;
    mutable std::mutex lock;
    std::vector<juce::int64> deletedRows;
    std::vector<int> updatesPerCommit;
    int updatesInTransaction = 0;
};

//==============================================================================
class WorkerFixture : public ::testing::Test
{
protected:
    static constexpr juce::uint64 userContentFlag = (juce::uint64)1 << 8;
    static constexpr juce::uint64 deferredHashFlag = (juce::uint64)1 << 13;
    static constexpr juce::uint64 analyseHashFlag = (juce::uint64)1 << 32;
    static constexpr juce::uint64 analyseBpmNoReplaceFlag = (juce::uint64)1 << 37;
    static constexpr juce::uint64 analyseFeaturesFlag = (juce::uint64)1 << 41;

    /** Called by the scanner after every completed scan, on the worker thread. */
    struct ScanOwner : public UcIndexing::Owner
    {
        void clearCustomImageCache() override
        {
            if (onScanCompleted != nullptr)
                onScanCompleted();
        }

        std::function<void()> onScanCompleted;
    };

    WorkerFixture()
    {
        rootFolder.createDirectory();
        root = addRow ("Samples", true, userContentFlag, SpecialUuids::rootItem);
        database.setAttributeValue (rowIdOf (root), DatabaseIds::localUserContentRoot,
                                    rootFolder.getFullPathName());
        makeWorker();
    }

    ~WorkerFixture() override
    {
        workerForWakes = nullptr;
        worker.reset();
    }

    void makeWorker (UcAnalysisPoolInterface* analysisPool = nullptr)
    {
        worker = std::make_unique<UcWorkerThread> (database, archive, options, nullptr, log, queue, indexer,
                                                   analysisPool, counts, metrics);
        workerForWakes = worker.get();
    }

    /** Starts the loop and cuts its first wait short. */
    void startWorker()
    {
        worker->startThread (juce::Thread::Priority::low);
        worker->wake();
    }

    /** Pumps the message loop until the worker rests with nothing queued. */
    bool waitUntilSettled()
    {
        return svtest::pumpMessagesUntil ([this] { return worker->isSettled(); });
    }

    juce::Uuid addRow (const juce::String& name, bool isDirectory, juce::uint64 flags,
                       const juce::Uuid& parent)
    {
        juce::Uuid uuid;
        svtest::insertLibraryRow (database.getDb(), uuid, parent, name, isDirectory, flags);
        return uuid;
    }

    juce::Uuid addFolder (const juce::String& name, const juce::Uuid& parent)
    {
        return addRow (name, true, userContentFlag, parent);
    }

    juce::Uuid addFile (const juce::String& name, const juce::Uuid& parent, juce::uint64 extraFlags = 0)
    {
        return addRow (name, false, userContentFlag | extraFlags, parent);
    }

    juce::int64 rowIdOf (const juce::Uuid& uuid) { return CloudItem::forUuid (database, uuid).getRowId(); }

    CloudItem itemOf (const juce::Uuid& uuid) { return CloudItem::forUuid (database, uuid); }

    juce::uint64 flagsOf (const juce::Uuid& uuid) { return itemOf (uuid).getSyncFlag(); }

    /** Everything queued for scanning, taken out of the queue. */
    std::vector<ScanInstruction> takeQueuedScans()
    {
        std::vector<ScanInstruction> scans;

        while (auto next = queue.takeNextScanInstruction())
            scans.push_back (*next);

        return scans;
    }

    CloudItemNotifier notifier;
    LocalSampleDatabase database{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    svtest::TempFolder temp;
    const juce::File rootFolder = temp / "Samples";
    juce::Uuid root;
    ArchiveDatabase archive{temp / "archive.db"};
    zel::AppOptions& options = *zel::getAppOptions();
    SimpleMessageManager bus;
    WorkerLogRecorder log;
    user_content::UiStats counts;
    std::atomic<int> metricsClockReads{0};
    UcMetrics metrics{[this]
                      {
                          ++metricsClockReads;
                          return juce::Time::currentTimeMillis();
                      }};
    std::atomic<UcWorkerThread*> workerForWakes{nullptr};
    UserContentQueue queue{options, database,
                           [this]
                           {
                               if (auto* w = workerForWakes.load())
                                   w->wake();
                           }};
    ScanOwner scanOwner;
    UcIndexing indexer{scanOwner, database, bus, options, queue, log, metrics, counts};
    std::unique_ptr<UcWorkerThread> worker;
};
} // namespace workertest
