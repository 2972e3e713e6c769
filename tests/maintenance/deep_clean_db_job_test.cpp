// The deep clean of a library database: VACUUM on a pool thread, then the truncating
// checkpoint on the message thread, which runs whether or not VACUUM worked. Each failure is
// logged once with the exact text.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <database/z_sqlite.h>
#include <foundation/sv_thread_pool.h>
#include <foundation/z_crash_submitter.h>
#include <maintenance/sv_deep_clean_db_job.h>

#include <gtest/gtest.h>

namespace deepcleantest
{
class DeepCleanDbJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (db.open (dbFile.getFullPathName(), 1).wasOk());
        ASSERT_TRUE (db.execOnMgmntConnection ("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('a'), ('b');")
                         .wasOk());
        ASSERT_GT (walFile().getSize(), 0) << "the rows must still be in the log";
    }

    juce::File walFile() const { return dbFile.getSiblingFile (dbFile.getFileName() + "-wal"); }

    void runJob()
    {
        pool.addJob (std::make_unique<DeepCleanDbJob> (pool, &owner, db));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !pool.hasJobsForOwner (&owner); }));
    }

    /** Lines of the usage-event log holding the text, everything queued so far written first. */
    juce::StringArray logLinesWith (const juce::String& text)
    {
        return svtest::usageLogLinesWith (logFolder.get(), text);
    }

    svtest::TempFolder folder, logFolder;
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};
    svtest::RecordingNotify notify; // errors would show as dialogs
    const juce::File dbFile = folder / "local.db";
    SqliteDB db;
    SvThreadPool pool{1};
    juce::Component owner;
};

TEST_F (DeepCleanDbJobTest, AVacuumErrorIsLoggedOnceAndTheCheckpointStillRuns)
{
    const struct
    {
        const char* label;
        const char* before;   // run on the management connection first; "" nothing
        bool vacuumFails;     // logged with SQLite's text
        bool checkpointFails; // the warning logged; otherwise the log file is emptied
    } cases[] = {
        {"nothing in the way", "", false, false},
        // VACUUM refuses inside a transaction; the checkpoint only minds one that has read.
        {"an open transaction", "BEGIN", true, false},
        {"an open transaction that has read", "BEGIN; SELECT count(*) FROM t;", true, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ASSERT_TRUE (db.execOnMgmntConnection ("INSERT INTO t VALUES ('c')").wasOk());
        ASSERT_GT (walFile().getSize(), 0);

        if (juce::String (c.before).isNotEmpty())
        {
            ASSERT_TRUE (db.execOnMgmntConnection (c.before).wasOk());
        }

        const auto errorsBefore = logLinesWith ("Could not Vacuum Db on demand.").size();
        const auto warningsBefore = logLinesWith ("Did not manage a checkpoint after 5000 ms.").size();

        runJob();

        const auto errors = logLinesWith ("Could not Vacuum Db on demand.");
        ASSERT_EQ (errors.size() - errorsBefore, c.vacuumFails ? 1 : 0);

        if (c.vacuumFails)
        {
            EXPECT_TRUE (errors[errors.size() - 1].contains (
                ";; additional_data=error code 1 VACUUM : cannot VACUUM from within a transaction"))
                << errors[errors.size() - 1];
        }

        EXPECT_EQ (logLinesWith ("Did not manage a checkpoint after 5000 ms.").size() - warningsBefore,
                   c.checkpointFails ? 1 : 0);

        if (!c.checkpointFails)
        {
            EXPECT_EQ (walFile().getSize(), 0) << "a truncating checkpoint empties the log file";
        }

        if (juce::String (c.before).isNotEmpty())
        {
            ASSERT_TRUE (db.execOnMgmntConnection ("ROLLBACK").wasOk());
        }
    }
}
} // namespace deepcleantest
