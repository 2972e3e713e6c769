/*
 * Checks what named debug loggers and scoped timers write, by reading the written files back.
 * There are two places to look: a channel file for each logger name, which depends on the
 * debug_logging option, and the usage-event log in a temporary folder, which gets errors, warnings
 * and posted records either way. A logger reads the option when it is made, so the tests set it
 * first. The usage-event log is flushed before each reading.
 */
#include <common/sv_test_support.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_file_logger.h>
#include <foundation/z_scoped_log_timer.h>
#include <sv_build_info.h>

#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

namespace
{
/** A usage-event log in a temporary folder and the debug_logging option set per test. */
class NamedLoggerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Ends the usage-event log first, while its temporary folder still exists.
        manager.reset();
        // The option and the channel file lie outside the temporary folder and would outlast the
        // test. A file left behind would break the tests that expect none, and the banner checks
        // that expect to find it new.
        zel::getAppOptions()->setValue (SettingsKeys::debug_logging, false);
        SvDebugLogger::getChannelFile ("Backup Manager").deleteFile();
        svtest::pumpMessagesFor (10);
    }

    void setDebugLogging (bool on) { zel::getAppOptions()->setValue (SettingsKeys::debug_logging, on); }

    /** The usage-event log's lines whose message field begins with the given text. */
    juce::StringArray appLogLinesFor (const juce::String& messageStart)
    {
        // Entries may still be waiting to be written, and without the flush a line could be
        // missing from the file.
        SvAnalyticsManager::flushPendingEntries (20000);
        juce::StringArray found;

        // Compares only the beginning of the message, so "backup" would also find "backup_done". A
        // line without a message field gives an empty text and is passed over.
        for (auto& line : svtest::readLines (folder / "app.log"))
            if (line.fromFirstOccurrenceOf ("message=", false, false).startsWith (messageStart))
                found.add (line);

        return found;
    }

    /** A channel file's lines without their time stamps. */
    static juce::StringArray channelTexts (const juce::File& file)
    {
        juce::StringArray texts;

        // Cuts up to the first blank only, so the three blanks inside a formatted record are kept.
        for (auto& line : svtest::readLines (file))
            texts.add (line.fromFirstOccurrenceOf (" ", false, false));

        return texts;
    }

    // Declared before the manager, whose initialiser uses it; members are destroyed in reverse
    // order, so the folder also outlives the manager.
    svtest::TempFolder folder;
    svtest::RecordingNotify notifications;
    std::unique_ptr<SvAnalyticsManager> manager =
        std::make_unique<SvAnalyticsManager> (folder.get(), "Sonivault");
};
} // namespace

TEST_F (NamedLoggerTest, WithDebugLoggingOffNoChannelFileIsWrittenButErrorsStillReachTheLog)
{
    setDebugLogging (false);
    SvDebugLogger logger ("Backup Manager");

    logger.log ("a plain line");
    logger.logError ("The backup could not be written.");
    logger.logWarning ("The backup is slow.");

    EXPECT_FALSE (SvDebugLogger::getChannelFile ("Backup Manager").exists());

    auto errors = appLogLinesFor ("The backup could not");
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].contains (";; criticality=ERROR;; "));
    EXPECT_EQ (appLogLinesFor ("The backup is slow.").size(), 1);
    EXPECT_TRUE (appLogLinesFor ("The backup is slow.")[0].contains (";; criticality=WARNING;; "));
    EXPECT_TRUE (appLogLinesFor ("a plain line").isEmpty());

    // The error is also shown to the user, and that goes through the message queue, so the loop
    // has to run before the recorder holds it.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !notifications.shown.empty(); }));
    EXPECT_EQ (notifications.shown[0].title, "Message");
    EXPECT_EQ (notifications.shown[0].message, "The backup could not be written.");
}

TEST_F (NamedLoggerTest, WithDebugLoggingOnTheChannelStartsWithTheBannerAndKeepsEveryLine)
{
    setDebugLogging (true);
    SvDebugLogger logger ("Backup Manager");
    // The blank in the logger's name is dropped from the file name.
    const auto file = zel::getUserAppDataFolder().getChildFile ("BackupManager.log");

    logger.log ("plain");
    logger.logWarning ("careful");
    logger.logEvent (LogEvent ({}, Criticality::info, "backup", __FILE__, __LINE__).withDuration (12));

    // Comparing the whole list shows that the banner comes once, at the top, and that each call
    // adds exactly one line.
    EXPECT_EQ (
        channelTexts (file),
        juce::StringArray ({"------------- Debug logging enabled START -------------- " SONIVAULT_BUILD_TAG,
                            "plain", "careful", "backup   ;; duration_ms=12"}));

    // logEvent writes to the channel only.
    EXPECT_TRUE (appLogLinesFor ("backup").isEmpty());
}

TEST_F (NamedLoggerTest, TheOptionIsReadWhenTheLoggerIsMade)
{
    setDebugLogging (false);
    SvDebugLogger quiet ("Backup Manager");
    // Comes too late for the logger above, which keeps the setting it was made with.
    setDebugLogging (true);

    quiet.log ("not written");
    EXPECT_FALSE (SvDebugLogger::getChannelFile ("Backup Manager").exists());
}

TEST_F (NamedLoggerTest, LogToWritesTheChannelAndPostsTheRecord)
{
    setDebugLogging (true);
    SvDebugLogger logger ("Backup Manager");

    // logTo() does two things: it writes the formatted record to the channel and posts it to the
    // usage-event log. The logger's own logEvent() does only the first.
    LogEvent ({}, Criticality::info, "backup_done", __FILE__, __LINE__)
        .withAdditionalData ("3 files")
        .logTo (logger);

    EXPECT_TRUE (channelTexts (SvDebugLogger::getChannelFile ("Backup Manager"))
                     .contains ("backup_done   ;; additional_data=3 files"));
    EXPECT_EQ (appLogLinesFor ("backup_done").size(), 1);
}

//==============================================================================
TEST_F (NamedLoggerTest, ScopedTimersRecordSlowAndFailedRunsOnly)
{
    {
        // The limit lies far above the time this scope takes, so leaving it records nothing.
        ScopedLogTimer quick ("quick_operation", 1000000);
    }

    {
        // With a limit of 0, the pause of 5 ms is enough to count as slow.
        ScopedLogTimer slow ("slow_operation", 0);
        slow.data.set ("status", "ok");
        juce::Thread::sleep (5);
    }

    {
        // A failure is recorded however short the run was. The record carries the reason given to
        // fail() as additional data and leaves out the pairs set in data.
        ScopedLogTimer failing ("failing_operation", 1000000);
        failing.data.set ("status", "ignored for failures");
        failing.fail ("server said no");
    }

    EXPECT_TRUE (appLogLinesFor ("quick_operation").isEmpty());

    auto slow = appLogLinesFor ("slow_operation");
    ASSERT_EQ (slow.size(), 1);
    EXPECT_TRUE (slow[0].contains ("message=slow_operation completed;; duration_ms=")) << slow[0];
    EXPECT_TRUE (slow[0].endsWith (";; array_data_status=ok")) << slow[0];
    // getIntValue() reads the leading digits and stops at the ";;" that follows, so the rest of
    // the line does no harm.
    EXPECT_GE (slow[0].fromFirstOccurrenceOf ("duration_ms=", false, false).getIntValue(), 5);
    EXPECT_TRUE (slow[0].contains (";; criticality=INFO;; "));

    auto failed = appLogLinesFor ("failing_operation");
    ASSERT_EQ (failed.size(), 1);
    EXPECT_TRUE (failed[0].contains ("message=failing_operation failed;; duration_ms=")) << failed[0];
    EXPECT_TRUE (failed[0].endsWith (";; additional_data=server said no")) << failed[0];
    EXPECT_FALSE (failed[0].contains ("array_data_"));
}

TEST_F (NamedLoggerTest, AScopedTimerRecordsOnceWhenAnExceptionLeavesItsScope)
{
    setDebugLogging (true);
    SvDebugLogger logger ("Backup Manager");

    try
    {
        // The exception destroys the timer before the catch block runs, and that is when it
        // records. The logger is made outside the try block because the timer still writes to it
        // at that moment.
        ScopedLogTimer timer ("interrupted_operation", 1000000, &logger);
        timer.fail ("thrown");
        throw std::runtime_error ("stop");
    }
    catch (const std::runtime_error&)
    {
    }

    EXPECT_EQ (appLogLinesFor ("interrupted_operation failed").size(), 1);

    auto channel = channelTexts (SvDebugLogger::getChannelFile ("Backup Manager"));
    // The banner and one record: fail() and the end of the scope together write a single line.
    ASSERT_EQ (channel.size(), 2);
    EXPECT_TRUE (channel[1].startsWith ("interrupted_operation failed   ;; duration_ms=")) << channel[1];
}
