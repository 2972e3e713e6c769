// What undoable edits and analysis requests cost.
//
// The library (made once, in a file of its own) holds one folder of 10,000 user-content files,
// each with a small file on disk, so that every item passes the re-analysis file check.
//
// markForKeyAnalysis: SvAnalysisRequest::applyTo over the 10,000 items in one transaction, as the
//   background operation runs a request over a selection (the items are loaded untimed, as the
//   selection already holds them).
// plainSqlUpdate: the same flag change as one UPDATE statement through the sqlite3 library, with
//   no file check, no tag service and no change notices: the floor for the flag writes alone.
// undoHandOver: the time the calling thread (the message thread in the application) is blocked
//   by an undo handed to the undo thread whose work writes one row; undoWorkInline: the same work
//   run on the calling thread inside a transaction. The difference is what the hand-over adds.
// undoFolderRename, undoFolderMove: the time the calling thread is blocked by undoing the rename
//   of the folder of 10,000 files, and its move into another folder (each edit is performed again,
//   untimed, before every undo).

#include "bench_private_folder.h"

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_analysis_request.h>
#include <database/sv_analysis_tag_service_interface.h>
#include <database/sv_undoable_action.h>
#include <sync/sv_undoable_db_actions.h>

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <vector>

namespace
{
constexpr int numFiles = 10000;
constexpr juce::uint64 userContentFlag = (juce::uint64)1 << CloudItemFlags::USER_CONTENT;

class NoTagService : public AnalysisTagServiceInterface
{
public:
    void applyItemTypeTags (const CloudItem&) override {}
    void removeKeyAnalysisTags (const CloudItem&) override {}
    void removeClassifierTags (const CloudItem&) override {}
};

/** Writes one row's name: the smallest undo work that reaches the database. */
class RenameRow : public SvUndoableAction
{
public:
    RenameRow (LocalSampleDatabase& databaseToUse, juce::Uuid itemToRename)
        : database (databaseToUse), item (itemToRename)
    {
    }

    bool perform() override { return write(); }
    bool undoOnUndoThread() override { return write(); }

    bool write()
    {
        auto* statement = database.getDb().prepare ("update CLOUDITEMS set name=? where itemuuid=?");
        StatementResetter resetter (statement);
        statement->bindText (1, "renamed " + juce::String (++count) + ".wav");
        statement->bindUuid (2, item);
        return statement->step();
    }

private:
    LocalSampleDatabase& database;
    const juce::Uuid item;
    int count = 0;
};

struct BenchLibrary
{
    explicit BenchLibrary (const juce::File& benchDataFolder)
        : file (benchDataFolder.getChildFile ("local.db")),
          db (file, benchDataFolder.getChildFile ("child_info_cache.db"), nullptr, true, nullptr, &notifier)
    {
        zel::getAppOptions()->setValue (SettingsKeys::libraryLocation,
                                        benchDataFolder.getChildFile ("Library").getFullPathName());
    }

    bool fill()
    {
        if (!db.isReady())
            return false;

        auto* insert = db.getDb().prepare (
            "insert into CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) "
            "values (?, 0, ?, ?, ?, ?)");
        const auto add = [&] (const juce::String& name, const juce::Uuid& parentUuid, const juce::Uuid& uuid,
                              bool isFolder, juce::uint64 flags)
        {
            StatementResetter resetter (insert);
            insert->bindText (1, name);
            insert->bindUuid (2, parentUuid);
            insert->bindUuid (3, uuid);
            insert->bindInt (4, isFolder ? 1 : 0);
            insert->bindInt64 (5, (juce::int64)flags);
            return insert->step();
        };

        auto filled = true;

        {
            const ScopedTransaction transaction (db.getDb());
            filled = add ("Loops", SpecialUuids::rootItem, folder, true, 0) &&
                     add ("Archive", SpecialUuids::rootItem, archive, true, 0);

            for (int i = 0; i < numFiles && filled; ++i)
            {
                const juce::Uuid uuid;
                filled = add ("loop " + juce::String (i).paddedLeft ('0', 5) + ".wav", folder, uuid, false,
                              userContentFlag);
                uuids.push_back (uuid);
            }
        }

        // The library location reaches the folder path cache through the message loop.
        for (int i = 0; i < 500 && CloudItem::forUuid (db, uuids.front()).getFile() == juce::File(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        for (auto& uuid : uuids)
        {
            const auto onDisk = CloudItem::forUuid (db, uuid).getFile();
            filled = filled && onDisk.getParentDirectory().createDirectory() && onDisk.replaceWithText ("a");
        }

        return filled && CloudItem::forUuid (db, archive).getFile().createDirectory().wasOk();
    }

    /** Puts every file's flag word back to user content only, outside the timing. */
    void resetFlags()
    {
        db.getDb().execOnMgmntConnection ("update CLOUDITEMS set syncFlag=" + juce::String (userContentFlag) +
                                          " where isDirectory=0");
    }

    const juce::File file;
    CloudItemNotifier notifier;
    LocalSampleDatabase db;
    const juce::Uuid folder, archive;
    std::vector<juce::Uuid> uuids;
};

std::unique_ptr<BenchLibrary> library;
juce::File benchFolder;

bool prepareLibrary (benchmark::State& state)
{
    if (library == nullptr)
    {
        library = std::make_unique<BenchLibrary> (benchFolder);

        if (!library->fill())
        {
            library.reset();
            state.SkipWithError ("could not build the library");
            return false;
        }
    }

    return true;
}

//==============================================================================
void markForKeyAnalysis (benchmark::State& state)
{
    if (!prepareLibrary (state))
        return;

    NoTagService tags;
    const auto request = SvAnalysisRequest::key (false);

    for (auto _ : state)
    {
        state.PauseTiming();
        library->resetFlags();
        std::vector<CloudItem> items;

        for (auto& uuid : library->uuids)
            items.push_back (CloudItem::forUuid (library->db, uuid));

        state.ResumeTiming();

        const ScopedTransaction transaction (library->db.getDb());

        for (auto& item : items)
            benchmark::DoNotOptimize (request.applyTo (item, tags));
    }

    state.counters["items"] = numFiles;
}

void plainSqlUpdate (benchmark::State& state)
{
    if (!prepareLibrary (state))
        return;

    sqlite3* handle = nullptr;

    if (sqlite3_open (library->file.getFullPathName().toRawUTF8(), &handle) != SQLITE_OK)
    {
        state.SkipWithError ("could not open the library with sqlite3");
        sqlite3_close (handle);
        return;
    }

    const auto request = SvAnalysisRequest::key (false);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2 (handle, "update CLOUDITEMS set syncFlag = (syncFlag & ~?) | ? where parentuuid = ?",
                        -1, &update, nullptr);
    const auto folderBytes = library->folder;

    for (auto _ : state)
    {
        state.PauseTiming();
        library->resetFlags();
        state.ResumeTiming();

        sqlite3_bind_int64 (update, 1, (sqlite3_int64)request.getBitsToClear());
        sqlite3_bind_int64 (update, 2, (sqlite3_int64)request.getBitsToSet());
        sqlite3_bind_blob (update, 3, folderBytes.getRawData(), 16, SQLITE_STATIC);

        if (sqlite3_step (update) != SQLITE_DONE)
            state.SkipWithError (sqlite3_errmsg (handle));

        sqlite3_reset (update);
    }

    sqlite3_finalize (update);
    sqlite3_close (handle);
    state.counters["items"] = numFiles;
}

//==============================================================================
void undoHandOver (benchmark::State& state)
{
    if (!prepareLibrary (state))
        return;

    RenameRow action (library->db, library->uuids.front());
    action.perform();
    SvUndoManagerThread::getInstance()->setDatabase (&library->db);

    for (auto _ : state)
        if (!action.undo())
            state.SkipWithError ("the undo failed");

    SvUndoManagerThread::getInstance()->setDatabase (nullptr);
}

void undoWorkInline (benchmark::State& state)
{
    if (!prepareLibrary (state))
        return;

    RenameRow action (library->db, library->uuids.front());

    for (auto _ : state)
    {
        const ScopedTransaction transaction (library->db.getDb());
        benchmark::DoNotOptimize (action.undoOnUndoThread());
    }
}

/** Times only the undos of an edit of the folder of 10,000 files, run through the undo thread. */
void undoFolderEdit (benchmark::State& state, SvUndoableAction& edit)
{
    SvUndoManagerThread::getInstance()->setDatabase (&library->db);

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto performed = edit.perform();
        state.ResumeTiming();

        if (!performed || !edit.undo())
            state.SkipWithError ("the edit or its undo failed");
    }

    SvUndoManagerThread::getInstance()->setDatabase (nullptr);
    state.counters["items"] = numFiles;
}

void undoFolderRename (benchmark::State& state)
{
    if (!prepareLibrary (state))
        return;

    UndoableRenameCloudItem rename (CloudItem::forUuid (library->db, library->folder), "Loops renamed",
                                    nullptr);
    undoFolderEdit (state, rename);
}

void undoFolderMove (benchmark::State& state)
{
    if (!prepareLibrary (state))
        return;

    UndoableMoveCloudItem move (CloudItem::forUuid (library->db, library->folder),
                                CloudItem::forUuid (library->db, library->archive), nullptr);
    undoFolderEdit (state, move);
}
} // namespace

BENCHMARK (markForKeyAnalysis)->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (plainSqlUpdate)->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (undoHandOver)->Iterations (2000)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (undoWorkInline)->Iterations (2000)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (undoFolderRename)->Iterations (200)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (undoFolderMove)->Iterations (200)->Unit (benchmark::kMicrosecond)->UseRealTime();

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault_undo_bench", benchFolder,
                                            [] { library.reset(); });
}
