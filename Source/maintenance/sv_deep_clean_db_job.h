#pragma once

#include <database/z_sqlite.h>
#include <foundation/sv_thread_pool.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The deep clean of a library database: VACUUM on a pool thread, then, back on the message
    thread, a WAL checkpoint that truncates the log file.

    VACUUM rewrites the whole file, which can take long on a big library, so it runs off the
    message thread on the management connection. The checkpoint waits at most 5000 ms for running
    transactions; it runs whether or not VACUUM succeeded. Both failures are logged, nothing is
    shown to the user beyond what the log shows.

    @code
    pool.addJob (std::make_unique<DeepCleanDbJob> (pool, browser, library.getDb()));
    @endcode
*/
class DeepCleanDbJob : public SvThreadPool::Job<juce::Component>
{
public:
    /** @param poolToUse  the pool the job is added to
        @param ownerToUse the component the checkpoint belongs to; when it has gone by the time
                          VACUUM ends, no checkpoint is made
        @param databaseToClean  the database to clean; must outlive the job
    */
    DeepCleanDbJob (SvThreadPool& poolToUse, juce::Component* ownerToUse, SqliteDB& databaseToClean);

    /** Pool thread: VACUUM; an error is logged ("Could not Vacuum Db on demand."). */
    JobStatus run() override;

    /** Message thread: the truncating checkpoint; a failure is logged. */
    void finished (juce::Component& owner) override;

    /** The longest wait of the checkpoint for the database to be free. */
    static constexpr int checkpointWaitMs = 5000;

private:
    SqliteDB& database;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeepCleanDbJob)
};
