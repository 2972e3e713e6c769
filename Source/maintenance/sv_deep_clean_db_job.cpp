/*
 * Rebuilds the database file with VACUUM on a pool thread, then checkpoints on the message thread,
 * logging a failure of either step.
 */
#include "sv_deep_clean_db_job.h"

#include <foundation/sv_log_event.h>

namespace
{
constexpr const char* deepCleanLogSource = "sample_browser";
}

DeepCleanDbJob::DeepCleanDbJob (SvThreadPool& poolToUse, juce::Component* ownerToUse, SqliteDB& databaseToClean)
    : SvThreadPool::Job<juce::Component> (poolToUse, ownerToUse, "DeepCleanDbJob"), database (databaseToClean)
{
}

juce::ThreadPoolJob::JobStatus DeepCleanDbJob::run()
{
    // Whatever this pool thread opened on the database is closed when the job leaves.
    const ConnectionRetirer retirer (database);

    // A failure is only logged and does not cut the job short, so the checkpoint step does not
    // depend on this result.
    const auto result = database.execOnMgmntConnection ("VACUUM");

    if (result.failed())
        LogEvent ({}, Criticality::error, "Could not Vacuum Db on demand.", deepCleanLogSource, __LINE__)
            .withAdditionalData (result.getErrorMessage())
            .post();

    // Returned after a failed VACUUM too: the pool is not asked to run the job again.
    return jobHasFinished;
}

void DeepCleanDbJob::finished (juce::Component&)
{
    // The checkpoint may block this thread while it waits for transactions to end.
    JUCE_ASSERT_MESSAGE_THREAD

    // SqliteDB::checkpoint() waits checkpointWaitMs at most for running transactions.
    if (!database.checkpoint (true))
        LogEvent ({}, Criticality::warning,
                  "Did not manage a checkpoint after " + juce::String (checkpointWaitMs) + " ms.",
                  deepCleanLogSource, __LINE__)
            .post();
}
