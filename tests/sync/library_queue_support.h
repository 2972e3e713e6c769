#pragma once

// The sync queue as the undoable library edits use it: a real disk queue beside a library, with
// the memory queue looked at often and a disabled queue left alone for the length of a test.

#include <common/sv_test_support.h>
#include <database/local_sample_database.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue.h>

#include <memory>

namespace svsynctest
{
/** A queue of `database` keeping "server_queue.db" and its error logs in `folder`; its memory
    queue writes what it was handed within memoryQueueWaitMs.
*/
inline std::unique_ptr<ServerQueue> makeLibraryQueue (GenericApi& api, LocalSampleDatabase& database,
                                                      const juce::File& folder, int memoryQueueWaitMs = 50)
{
    ServerQueue::Setup setup;
    setup.api = &api;
    setup.localDatabase = &database;
    setup.diskQueue = std::make_unique<ServerDiskQueue> (&database, folder.getChildFile ("server_queue.db"),
                                                         nullptr, nullptr);
    setup.errorLogFolder = folder.getChildFile ("ServerQueueLogs");
    setup.timing.memoryQueueWaitMs = memoryQueueWaitMs;
    setup.timing.disabledWaitMs = 60000;
    return std::make_unique<ServerQueue> (std::move (setup));
}
} // namespace svsynctest
