// The usage statistics reporter: when a report is due by the marker file, what the marker holds
// afterwards, the figures the report carries, and that a report leaves no connection behind and
// comes at most once per run.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_stats_reporter.h>
#include <foundation/z_crash_submitter.h>

#include <gtest/gtest.h>

namespace
{
constexpr juce::uint64 userContentFlag = 256, statsCloudStorageFlag = 32768, syncedFlag = 1;

class DatabaseStatsReporterTest : public ::testing::Test
{
protected:
    void SetUp() override { marker.deleteRecursively(); }
    void TearDown() override { marker.deleteRecursively(); }

    /** A file row below the root with a file size; answers its row id. */
    juce::int64 addFile (juce::uint64 flags, juce::int64 fileSize, bool isDirectory = false)
    {
        auto& db = library.getDb();
        svtest::insertLibraryRow (db, juce::Uuid(), SpecialUuids::rootItem, "item", isDirectory, flags);
        const auto rowId = db.lastInsertRowId();
        library.setAttributeValue (rowId, "file_size", fileSize);
        return rowId;
    }

    /** Leaves a marker with the text, last written the given number of days ago. */
    void makeMarker (const juce::String& text, double daysAgo)
    {
        ASSERT_TRUE (marker.replaceWithText (text));
        ASSERT_TRUE (marker.setLastModificationTime (juce::Time::getCurrentTime() -
                                                     juce::RelativeTime::days (daysAgo)));
    }

    /** Runs one tick as the timer would, and waits for a report it started to be posted. */
    void tick (DatabaseStatsReporter& reporter)
    {
        reporter.timerCallback();
        ASSERT_TRUE (reporter.waitForThreadToExit (20000));
    }

    /** The reports written to the usage-event log so far; ends the log. */
    juce::StringArray takeReports()
    {
        analytics.reset();
        svtest::deliverPendingMessages();

        juce::StringArray reports;

        for (auto& line : svtest::readLines (logFolder / "app.log"))
            if (line.contains ("message=DB Usage Stats"))
                reports.add (line);

        return reports;
    }

    svtest::TempFolder folder, logFolder;
    const juce::File libraryFile = folder / "local.db";
    const juce::File marker = DatabaseStatsReporter::getMarkerFile();
    std::unique_ptr<SvAnalyticsManager> analytics =
        std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    CloudItemNotifier notifier;
    LocalSampleDatabase library{libraryFile, folder / "child_info_cache.db", nullptr, false, nullptr,
                                &notifier};
};
} // namespace

//==============================================================================
TEST_F (DatabaseStatsReporterTest, FirstReportCarriesTheLibrarysFiguresAndStartsTheMarker)
{
    addFile (0, 1000);
    addFile (syncedFlag, 1000);
    addFile (syncedFlag, 1000, true); // a folder counts nowhere
    addFile (userContentFlag, 100);
    addFile (userContentFlag | syncedFlag, 50);
    addFile (userContentFlag, 0, true);
    const auto cloudFile = addFile (statsCloudStorageFlag, 7);
    const auto favourite = addFile (userContentFlag, 0);
    library.setAttributeValue (favourite, "favourite_added_date", juce::Time::currentTimeMillis());
    library.setAttributeValue (cloudFile, "pinned", 1);

    DatabaseStatsReporter reporter (&library);
    EXPECT_TRUE (reporter.isTimerRunning());
    tick (reporter);

    EXPECT_FALSE (reporter.isTimerRunning());
    EXPECT_EQ (marker.loadFileAsString(), "1");

    const auto reports = takeReports();
    ASSERT_EQ (reports.size(), 1);
    EXPECT_TRUE (reports[0].contains ("criticality=INFO")) << reports[0];
    EXPECT_TRUE (reports[0].contains ("DB Usage Stats;; array_data_quillhaven_bought_items=2;; "
                                      "array_data_user_content_count=3;; array_data_user_content_size=150;; "
                                      "array_data_cloud_storage_count=1;; array_data_cloud_storage_size=7;; "
                                      "array_data_favorite_item_count=1;; array_data_pinned_item_count=1"))
        << reports[0];
    EXPECT_TRUE (reports[0].contains ("user_action_count=1")) << reports[0];
}

TEST_F (DatabaseStatsReporterTest, TheMarkersAgeDecidesAndItsTextCountsTheReports)
{
    const struct
    {
        const char* label;
        const char* text;
        double daysAgo;
        const char* expectedCount; // nullptr: no report
    } cases[] = {
        {"four days old", "3", 4.0, nullptr},
        {"six days old", "7", 6.0, "8"},
        {"six days old, text not a number", "seven", 6.0, "1"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        (logFolder / "app.log").deleteFile();

        if (analytics == nullptr)
            analytics = std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");

        makeMarker (c.text, c.daysAgo);

        DatabaseStatsReporter reporter (&library);
        tick (reporter);
        EXPECT_FALSE (reporter.isTimerRunning());

        const auto reports = takeReports();

        if (c.expectedCount == nullptr)
        {
            EXPECT_EQ (reports.size(), 0);
            EXPECT_EQ (marker.loadFileAsString(), c.text);
            EXPECT_LT ((juce::Time::getCurrentTime() - marker.getLastModificationTime()).inDays(), 4.01);
        }
        else
        {
            ASSERT_EQ (reports.size(), 1);
            EXPECT_TRUE (reports[0].contains (juce::String ("user_action_count=") + c.expectedCount))
                << reports[0];
            EXPECT_TRUE (
                reports[0].contains ("array_data_user_content_count=0;; array_data_user_content_size=0"))
                << "an empty library: " << reports[0];
            EXPECT_EQ (marker.loadFileAsString(), c.expectedCount);
            EXPECT_LT ((juce::Time::getCurrentTime() - marker.getLastModificationTime()).inDays(), 1.0);
        }
    }
}

TEST_F (DatabaseStatsReporterTest, AMarkerThatCannotBeWrittenStillGivesOneReportPerRun)
{
    ASSERT_TRUE (marker.createDirectory()); // nothing can write a file there

    DatabaseStatsReporter reporter (&library);
    tick (reporter);

    EXPECT_FALSE (reporter.isTimerRunning()) << "no report at every later tick";
    EXPECT_EQ (takeReports().size(), 1);
}

TEST_F (DatabaseStatsReporterTest, TheReportLeavesNoConnectionOpen)
{
    addFile (userContentFlag, 10);

    // The folder-count worker opens a connection of its own for its first count and keeps it:
    // counted before the report, it does not pass for one the report left.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return library.getChildInfo().isReady(); }));
    const auto connectionsBefore = library.getDb().countConnections();

    DatabaseStatsReporter reporter (&library);
    tick (reporter);

    ASSERT_EQ (takeReports().size(), 1);
    EXPECT_EQ (library.getDb().countConnections(), connectionsBefore);
}
