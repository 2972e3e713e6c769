// How long a backup of a big library takes, how big its archive is, and how quickly a backup
// gives up when the application quits.
//
// The library (made once, in a file of its own) holds 100,000 files in 100 folders of 1000,
// laid out like library_bench's.
//
// backUpLibrary: one whole backup per iteration (the dump of the library, its ZIP archive, the
//   turn of the history); reports "archive_MB" and "dump_MB".
// stopDuringBackup/<ms>: a backup is started and, <ms> milliseconds later, the manager is
//   stopped as at quit; the time measured is from the stop request to the end of the backup
//   thread.

#include "bench_private_folder.h"

#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/z_backup_agent.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace
{
constexpr int folders = 100;
constexpr int filesPerFolder = 1000;
constexpr juce::int64 threeDaysMs = 3 * 86400 * 1000LL;

juce::File benchFolder;

/** A library of 100,000 files, registered with a backup manager whose clock the bench moves. */
struct BenchLibrary
{
    BenchLibrary()
    {
        BackupManager::Options options;
        options.clock = [this]
        { return juce::Time (juce::Time::currentTimeMillis() + clockOffsetMs.load()); };
        manager = std::make_unique<BackupManager> (benchFolder.getChildFile ("backups"), options);

        database = std::make_unique<LocalSampleDatabase> (benchFolder.getChildFile ("local.db"),
                                                          benchFolder.getChildFile ("child_info"),
                                                          manager.get(), true, nullptr, &notifier);

        for (int waited = 0; !database->isReady() && waited < 60000; waited += 10)
            juce::Thread::sleep (10);

        ok = database->isReady() && fill() && manager->getItems().size() == 1;
    }

    ~BenchLibrary()
    {
        database.reset();
        manager.reset();
    }

    bool fill()
    {
        auto& db = database->getDb();

        for (int f = 0; f < folders; ++f)
        {
            ScopedTransaction transaction (db);
            const juce::Uuid folder;

            if (!insert (folder, SpecialUuids::rootItem, "Folder " + juce::String (f), true))
                return false;

            for (int i = 0; i < filesPerFolder; ++i)
                if (!insert (juce::Uuid(), folder, "sample " + juce::String (i).paddedLeft ('0', 4) + ".wav",
                             false))
                    return false;
        }

        return true;
    }

    bool insert (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name, bool isDirectory)
    {
        auto* statement = database->getDb().prepare (
            "insert into CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) "
            "values (?, NULL, ?, ?, ?, 256)");
        StatementResetter resetter (statement);
        statement->bindText (1, name);
        statement->bindUuid (2, parent);
        statement->bindUuid (3, uuid);
        statement->bindInt (4, isDirectory ? 1 : 0);
        return statement->step();
    }

    std::atomic<juce::int64> clockOffsetMs{0};
    std::unique_ptr<BackupManager> manager;
    CloudItemNotifier notifier;
    std::unique_ptr<LocalSampleDatabase> database;
    bool ok = false;
};

std::unique_ptr<BenchLibrary> library;

BenchLibrary* getLibrary (benchmark::State& state)
{
    if (library == nullptr)
        library = std::make_unique<BenchLibrary>();

    if (!library->ok)
    {
        state.SkipWithError ("the library could not be built");
        return nullptr;
    }

    return library.get();
}

void backUpLibrary (benchmark::State& state)
{
    auto* lib = getLibrary (state);

    if (lib == nullptr)
        return;

    const auto archive = lib->manager->getBackupFile ("local");
    const auto dumpFile = benchFolder.getChildFile ("local.dump");
    juce::int64 dumpBytes = 0;

    for (auto _ : state)
    {
        lib->clockOffsetMs += threeDaysMs;
        lib->manager->timerCallback();

        // The dump is deleted once compressed: its size is read while the archive is written.
        while (!lib->manager->waitForRunToEnd (1))
            dumpBytes = juce::jmax (dumpBytes, dumpFile.getSize());

        if (!archive.existsAsFile())
        {
            state.SkipWithError ("no archive was written");
            return;
        }
    }

    state.counters["archive_MB"] = (double)archive.getSize() / 1.0e6;
    state.counters["dump_MB"] = (double)dumpBytes / 1.0e6;
}

void stopDuringBackup (benchmark::State& state)
{
    auto* lib = getLibrary (state);

    if (lib == nullptr)
        return;

    // A manager of its own per iteration, backing up the library's item as the application's does.
    const auto description = lib->manager->getItems()[0]->getDescription();
    const auto folder = benchFolder.getChildFile ("stopped");

    for (auto _ : state)
    {
        state.PauseTiming();
        folder.deleteRecursively();
        auto manager = std::make_unique<BackupManager> (folder);
        auto item = std::make_unique<BackupItem> (description, *manager);
        manager->timerCallback();
        juce::Thread::sleep ((int)state.range (0));
        state.ResumeTiming();

        manager->stopBackups();

        state.PauseTiming();
        item.reset();
        manager.reset();
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK (backUpLibrary)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
BENCHMARK (stopDuringBackup)
    ->Arg (50)
    ->Arg (300)
    ->Arg (1000)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (5);

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault_backup_bench", benchFolder,
                                            [] { library.reset(); });
}
