/*
 * Drives the analytics manager and the file logger, and judges them by the files they leave in a
 * temporary folder. A test starts a manager, posts records, then destroys or flushes the manager
 * before reading, because entries are queued and a writer thread puts them on disk. The text of
 * app.log is split at CR LF, matched against one pattern and turned into LogLine values, with the
 * machine's own start records dropped. The rotation tests also follow app_working.log, while the
 * SimpleFileLogger tests use the logger directly. The subscription level outlives a manager, so
 * the fixture sets it back after a test.
 */
#include <common/sv_test_support.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_simple_file_logger.h>

#include <zel/zel_problem_reporter.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <thread>

namespace
{
// The offset group is non-capturing on purpose. The patterns below embed this text and count their
// groups by number, so a capturing group here would shift every index after it.
const std::string isoTime = R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(?:Z|[+-]\d{2}:\d{2}))";

/** One line of app.log taken apart. */
struct LogLine
{
    // The order matches the capture groups in parseLogText, which fills this struct by position.
    // Moving a field here without moving its group would swap values without a compile error,
    // since all are strings.
    juce::String writeTime, timestamp, criticality, userData, appVersion, subscription, message;
};

/** Splits a log at CR LF. A line end of any other kind, or a last line without one, fails the
    test: the log's readers split on CR LF alone.
*/
juce::StringArray splitCrLfLines (const juce::String& text)
{
    juce::StringArray lines;

    for (int start = 0; start < text.length();)
    {
        // For "a\r\nb\r\n" the first pass finds end = 1, adds "a" and moves start to 3. The second
        // finds end = 4, adds "b" and moves start to 6, the length, so a final CR LF adds no empty
        // line.
        const auto end = text.indexOf (start, "\r\n");

        if (end < 0)
        {
            ADD_FAILURE() << "last line has no CR LF: " << text.substring (start);
            lines.add (text.substring (start));
            break;
        }

        const auto line = text.substring (start, end);

        // The text up to the first CR LF pair can hold no complete pair, so a CR or LF found here
        // stands alone. "a\nb\r\n" is reported this way instead of being counted as two lines.
        if (line.containsAnyOf ("\r\n"))
            ADD_FAILURE() << "stray line-end character in: " << line;

        lines.add (line);
        start = end + 2;
    }

    return lines;
}

// Tells the records a manager writes at its start from those a test posts. A test that posts its
// own message beginning with "system_" loses that line and sees a wrong count, except for
// "system_type" with a value other than the one below.
bool isSystemInfoRecord (const juce::String& message)
{
    // Tests post "system_type" records of their own, with other values.
    if (message.startsWith ("system_type"))
        return message == "system_type;; additional_data=Linux (Desktop)";

    return message.startsWith ("system_") || message.startsWith ("sv_git_version_string");
}

// A line that does not match fails the test and is also left out of the result, so the positions
// of later lines shift. Look at the "malformed log line" failure before any mismatch that follows
// it.
std::vector<LogLine> parseLogText (const juce::String& logText)
{
    // Built once, as compiling a regex is slow. The lazy userData and appVersion groups end at the
    // next field's label, while the last group is greedy: in "message=commandManager;;
    // value=kComponentDebugger" everything after "message=" belongs to the message, separators
    // included.
    static const std::regex pattern ("^(" + isoTime + ") timestamp=(" + isoTime +
                                     ")"
                                     ";; criticality=([A-Z]*)"
                                     ";; userData=(.*?)"
                                     ";; appVersion=(.*?)"
                                     ";; subscription=(-?[0-9]+)"
                                     ";; message=(.*)$");
    std::vector<LogLine> result;

    for (const auto& line : splitCrLfLines (logText))
    {
        // The match results point into this string, so it has to be a named variable that lives as
        // long as m.
        const auto text = line.toStdString();
        std::smatch m;

        if (!std::regex_match (text, m, pattern))
        {
            ADD_FAILURE() << "malformed log line: " << text;
            continue;
        }

        // toStdString gives UTF-8 bytes, so they are turned back as UTF-8 to keep characters
        // outside ASCII intact.
        auto field = [&m] (int i) { return juce::String::fromUTF8 (m[(size_t)i].str().c_str()); };
        LogLine parsed{field (1), field (2), field (3), field (4), field (5), field (6), field (7)};

        // Every start records the machine's characteristics; the tests here look at what follows.
        if (!isSystemInfoRecord (parsed.message))
            result.push_back (parsed);
    }

    return result;
}

// A file that does not exist loads as an empty string and gives no lines and no failure. The user
// data test relies on this when no rotation took place.
std::vector<LogLine> parseLogLines (const juce::File& file)
{
    return parseLogText (file.loadFileAsString());
}

class AnalyticsManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Anything an earlier test left in the queue would otherwise land in this recorder.
        svtest::deliverPendingMessages();
        notifications.shown.clear();
    }

    // The manager goes first, so that whatever its shutdown still queues is delivered while this
    // test's recorder exists. The level is static and would otherwise show up in the next test's
    // lines, which expect 0.
    void TearDown() override
    {
        manager.reset();
        SvAnalyticsManager::setSubscriptionLevel (0);
        svtest::deliverPendingMessages();
    }

    // Call stop() before starting again: the new manager is built before the assignment destroys
    // the old one, so two would exist for a moment.
    void start() { manager = std::make_unique<SvAnalyticsManager> (folder.get(), "Sonivault"); }

    /** Destroying the manager is what guarantees every queued entry is on disk. */
    void stop() { manager.reset(); }

    juce::File appLog() const { return folder / "app.log"; }

    svtest::TempFolder folder;
    svtest::RecordingNotify notifications;
    // Declared last and therefore destroyed first, while the folder it writes to and the recorder
    // still exist.
    std::unique_ptr<SvAnalyticsManager> manager;
};
} // namespace

//==============================================================================
TEST_F (AnalyticsManagerTest, EveryLineHasTheWriteTimeThenTheSixFieldsInOrder)
{
    const auto before = juce::Time::getCurrentTime();
    start();

    // Levels 0 and 9 have no name, yet their lines must still be written, with an empty
    // criticality field. The pattern's [A-Z]* lets that field be empty.
    const struct
    {
        int level;
        const char* criticality;
    } cases[] = {
        {Criticality::error, "ERROR"},
        {Criticality::warning, "WARNING"},
        {Criticality::info, "INFO"},
        {Criticality::analytics, "ANALYTICS"},
        {0, ""},
        {9, ""},
    };

    for (const auto& c : cases)
    {
        AnalyticsEntry entry;
        entry.criticality = c.level;
        entry.text = "level " + juce::String (c.level);
        SvAnalyticsManager::enqueue (entry);
    }

    stop();
    const auto after = juce::Time::getCurrentTime();

    // Lines end with CR LF only; splitting checks that as it goes.
    const auto lines = parseLogLines (appLog());
    // The loop below indexes cases by line number, so a wrong count has to end the test here.
    ASSERT_EQ (lines.size(), std::size (cases));

    // The times are local with their offset, so they must read back as the real moment.
    const auto earliest = before - juce::RelativeTime::seconds (1);
    const auto latest = after + juce::RelativeTime::seconds (1);

    for (size_t i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE (cases[i].level);
        const auto& l = lines[i];

        EXPECT_EQ (l.message, "level " + juce::String (cases[i].level));
        EXPECT_EQ (l.criticality, cases[i].criticality);
        EXPECT_EQ (l.userData, "");
        EXPECT_EQ (l.appVersion, "7.2.5");
        EXPECT_EQ (l.subscription, "0");

        for (const auto& t : {l.writeTime, l.timestamp})
        {
            // A text that cannot be parsed yields the epoch, which lies before the earliest
            // allowed moment, so the range check catches that too.
            const auto parsed = juce::Time::fromISO8601 (t);
            EXPECT_TRUE (parsed >= earliest && parsed <= latest) << t;
        }
    }
}

TEST_F (AnalyticsManagerTest, SubscriptionLevelIsWrittenWithLaterLines)
{
    start();
    SV_LOG_EVENT ({}, Criticality::info, "before").post();
    // Puts the first line on disk before the level changes. It must then carry 0, whether a line
    // takes its level when it is posted or when it is written.
    ASSERT_TRUE (SvAnalyticsManager::flushPendingEntries (20000));

    SvAnalyticsManager::setSubscriptionLevel (3);
    SV_LOG_EVENT ({}, Criticality::info, "after").post();
    stop();

    const auto lines = parseLogLines (appLog());
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[0].subscription, "0");
    EXPECT_EQ (lines[1].subscription, "3");
}

TEST_F (AnalyticsManagerTest, EachKindOfRecordWritesItsMessageField)
{
    start();

    // The messages are compared whole, so an extra, lost or reordered property fails. Line feeds
    // are dropped without a space in their place, which is why "first line\nsecond line\n" becomes
    // "first linesecond line". One withUrl call yields three properties: url, url_domain and
    // url_sub_path.
    const struct
    {
        const char* name;
        std::function<void()> post;
        const char* criticality;
        const char* message;
    } cases[] = {
        {"record with additional data",
         [] {
             SV_LOG_EVENT ({}, Criticality::info, "system_type")
                 .withAdditionalData ("Windows (Desktop)")
                 .post();
         },
         "INFO", "system_type;; additional_data=Windows (Desktop)"},
        {"analytics value",
         [] { logAnalyticsValue (__FILE__, __LINE__, "commandManager", "kComponentDebugger"); }, "ANALYTICS",
         "commandManager;; value=kComponentDebugger"},
        {"event text with line feeds",
         [] { logAnalyticsEvent (__FILE__, __LINE__, Criticality::warning, "first line\nsecond line\n"); },
         "WARNING", "first linesecond line"},
        {"error record: the user text is not logged, the properties are",
         []
         {
             SV_LOG_EVENT ("The download failed.", Criticality::error, "download_failed")
                 .withHttpErrorCode (503)
                 .post();
         },
         "ERROR", "download_failed;; http_error_code=503"},
        {"several properties keep their order",
         []
         {
             SV_LOG_EVENT ({}, Criticality::info, "page_download completed")
                 .withUrl ("https://example.com/a")
                 .withDuration (120)
                 .post();
         },
         "INFO",
         "page_download completed;; url=https://example.com/a;; url_domain=example.com;; url_sub_path=a;; "
         "duration_ms=120"},
        {"level 0", [] { SV_LOG_EVENT ({}, 0, "level_zero").post(); }, "", "level_zero"},
    };

    // Everything is posted from this one thread, so line i belongs to case i.
    for (const auto& c : cases)
        c.post();

    stop();

    const auto lines = parseLogLines (appLog());
    ASSERT_EQ (lines.size(), std::size (cases));

    for (size_t i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        EXPECT_EQ (lines[i].criticality, cases[i].criticality);
        EXPECT_EQ (lines[i].message, cases[i].message);
    }
}

TEST_F (AnalyticsManagerTest, LevelFiveAndEmptyTextsWriteNoLine)
{
    start();

    SV_LOG_EVENT ({}, Criticality::none, "not_recorded").post();
    SV_LOG_EVENT ({}, Criticality::info, {}).post();
    // Nothing but line feeds: once they are dropped the text is empty, and an empty text gets no
    // line.
    logAnalyticsEvent (__FILE__, __LINE__, Criticality::info, "\n\n");

    AnalyticsEntry empty;
    empty.criticality = Criticality::warning;
    SvAnalyticsManager::enqueue (empty);

    // Posted last to show that the log was working. Without it, a logger that wrote nothing at all
    // would come close to passing.
    SV_LOG_EVENT ({}, Criticality::info, "kept").post();
    stop();

    const auto lines = parseLogLines (appLog());
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].message, "kept");
}

TEST_F (AnalyticsManagerTest, DestructionWritesEverythingQueuedJustBefore)
{
    start();

    constexpr int numThreads = 4;
    constexpr int perThread = 500;
    std::vector<std::thread> workers;

    for (int t = 0; t < numThreads; ++t)
        workers.emplace_back (
            [t]
            {
                for (int i = 0; i < perThread; ++i)
                    logAnalyticsValue (__FILE__, __LINE__, "thread" + juce::String (t), juce::String (i));
            });

    for (int i = 0; i < perThread; ++i)
        SV_LOG_EVENT ({}, Criticality::info, "main " + juce::String (i)).post();

    // All posts must have returned before the manager is destroyed, since entries posted without a
    // manager are discarded.
    for (auto& w : workers)
        w.join();

    stop();

    const auto lines = parseLogLines (appLog());
    // Four workers and the main thread post 500 records each, 2500 in all.
    ASSERT_EQ (lines.size(), (size_t)((numThreads + 1) * perThread));

    // Each thread's records come out in the order it posted them.
    std::vector<int> next (numThreads, 0);
    int nextMain = 0;

    for (const auto& l : lines)
    {
        if (l.message.startsWith ("main "))
        {
            EXPECT_EQ (l.message, "main " + juce::String (nextMain++));
            continue;
        }

        // For "thread2;; value=17" the rest is "2;; value=17", and getIntValue stops after the
        // digits, giving 2. A message without "thread" gives 0 and is caught by the comparison
        // with the full expected text below.
        const auto t = l.message.fromFirstOccurrenceOf ("thread", false, false).getIntValue();
        // Guards the index into next, so it has to be an ASSERT.
        ASSERT_TRUE (juce::isPositiveAndBelow (t, numThreads)) << l.message;
        EXPECT_EQ (l.message, "thread" + juce::String (t) + ";; value=" + juce::String (next[(size_t)t]++));
    }

    EXPECT_EQ (nextMain, perThread);

    for (auto n : next)
        EXPECT_EQ (n, perThread);
}

TEST_F (AnalyticsManagerTest, FlushWritesQueuedEntriesBeforeReturning)
{
    start();
    SV_LOG_EVENT ({}, Criticality::info, "flushed").post();

    ASSERT_TRUE (SvAnalyticsManager::flushPendingEntries (20000));

    // The manager is still running here, so the line can be in the file only because the flush
    // waited for it.
    const auto lines = parseLogLines (appLog());
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].message, "flushed");
}

TEST_F (AnalyticsManagerTest, UserDataIsWrittenWithLaterLinesAndReadBackAtTheNextStart)
{
    start();
    SV_LOG_EVENT ({}, Criticality::info, "anonymous").post();
    ASSERT_TRUE (SvAnalyticsManager::flushPendingEntries (20000));

    SvAnalyticsManager::setUserData ("someone");
    // Read without a flush: the cache file has to be written by the time setUserData returns.
    EXPECT_EQ ((folder / "analytics.cache").loadFileAsString(), "someone");

    SV_LOG_EVENT ({}, Criticality::info, "signed in").post();
    stop();

    // No setUserData call follows in this second run, so the name in its line has to come from
    // what the first run left behind.
    start();
    SV_LOG_EVENT ({}, Criticality::info, "next start").post();
    stop();

    // The first run's log may have been rotated away at the second start.
    auto lines = parseLogLines (folder / "app_working.log");
    for (auto& line : parseLogLines (appLog()))
        lines.push_back (line);

    // The working log was read first because it holds the older lines. With or without a rotation,
    // the three lines therefore come in the order they were posted.
    ASSERT_EQ (lines.size(), 3u);
    EXPECT_EQ (lines[0].userData, "");
    EXPECT_EQ (lines[1].userData, "someone");
    EXPECT_EQ (lines[2].message, "next start");
    EXPECT_EQ (lines[2].userData, "someone");
}

TEST_F (AnalyticsManagerTest, ProblemReportsAreLoggedAsWarningsAndShownWithTheirTitle)
{
    start();

    zel::ProblemReporter::report ("Settings not saved", "Could not write /data/settings.xml: disk full");
    stop();
    // The manager is already gone, so a notification that was still queued has to be shown without
    // it.
    svtest::deliverPendingMessages();

    const auto lines = parseLogLines (appLog());
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].criticality, "WARNING");
    EXPECT_EQ (lines[0].message,
               "Settings not saved;; additional_data=Could not write /data/settings.xml: disk full");

    ASSERT_EQ (notifications.shown.size(), 1u);
    EXPECT_EQ (notifications.shown[0].title, "Settings not saved");
    EXPECT_EQ (notifications.shown[0].message, "Could not write /data/settings.xml: disk full");

    // Once the manager is gone, its sink must no longer receive reports.
    notifications.shown.clear();
    zel::ProblemReporter::report ("Folder missing", "Could not create /data/cache");
    // Runs the queue before the check below, as a late notification would otherwise go unnoticed.
    svtest::deliverPendingMessages();

    EXPECT_TRUE (notifications.shown.empty());
    EXPECT_EQ (parseLogLines (appLog()).size(), 1u);
}

TEST_F (AnalyticsManagerTest, WithoutAManagerEntryPointsDoNothing)
{
    AnalyticsEntry entry;
    entry.criticality = Criticality::info;
    entry.text = "orphan entry";

    SvAnalyticsManager::enqueue (entry);
    SvAnalyticsManager::submitLogEvent (__FILE__, __LINE__, Criticality::info, "orphan event", {});
    SvAnalyticsManager::setUserData ("ghost");
    logAnalyticsValue (__FILE__, __LINE__, "orphan", "value");
    SV_LOG_EVENT ({}, Criticality::warning, "orphan record").post();
    EXPECT_FALSE (SvAnalyticsManager::flushPendingEntries (100));

    // Nothing may have been kept aside for a manager made later.
    start();
    SV_LOG_EVENT ({}, Criticality::info, "first with manager").post();
    stop();

    const auto lines = parseLogLines (appLog());
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].message, "first with manager");
    // The name "ghost" would appear here, or in the cache file checked next, had setUserData kept
    // it.
    EXPECT_EQ (lines[0].userData, "");
    EXPECT_FALSE ((folder / "analytics.cache").exists());
}

//==============================================================================
namespace
{
/** A file of exactly the given size made of short lines. */
juce::MemoryBlock makeLogContent (size_t size)
{
    juce::MemoryBlock data (size);

    // Lines are 64 bytes long, 63 letters and a lone line feed, so 1024 bytes make exactly 16
    // lines. As the line ends are not CR LF, this content must be cut away before the rest of a
    // log goes to parseLogText.
    for (size_t i = 0; i < size; ++i)
        data[i] = (i % 64 == 63) ? '\n' : (char)('a' + (int)(i % 26));

    return data;
}

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

class AnalyticsRotationTest : public AnalyticsManagerTest
{
protected:
    juce::File workingLog() const { return folder / "app_working.log"; }
};
} // namespace

TEST_F (AnalyticsRotationTest, StartMovesALogOverTheThresholdUnlessTheWorkingLogIsStillThere)
{
    // Size decides strictly: 1024 bytes stay and 1025 are moved. An existing app_working.log
    // blocks the move whatever the size, since moving would overwrite a log that has not been sent
    // yet.
    const struct
    {
        const char* name;
        size_t appLogSize;
        bool workingLogExists;
        bool rotated;
    } cases[] = {
        {"at the threshold", 1024, false, false},
        {"one byte over", 1025, false, true},
        {"well over", 8000, false, true},
        {"over, previous log not sent yet", 8000, true, false},
    };

    const auto previousWorkingLog = makeLogContent (300);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one folder, so a working log left by one case would block the rotation
        // of the next.
        appLog().deleteFile();
        workingLog().deleteFile();

        const auto original = makeLogContent (c.appLogSize);
        ASSERT_TRUE (appLog().replaceWithData (original.getData(), original.getSize()));

        if (c.workingLogExists)
        {
            ASSERT_TRUE (
                workingLog().replaceWithData (previousWorkingLog.getData(), previousWorkingLog.getSize()));
        }

        start();

        // The writer thread may already have added this run's first lines to the new app.log.
        const auto startsWithOriginal = [&original] (const juce::MemoryBlock& content)
        {
            // The size is compared first, so memcmp does not read past the end of a shorter file.
            return content.getSize() >= original.getSize() &&
                   std::memcmp (content.getData(), original.getData(), original.getSize()) == 0;
        };

        if (c.rotated)
        {
            EXPECT_EQ (contentOf (workingLog()), original);
            // Holds whether the new app.log does not exist yet or already has lines, as neither
            // begins with the old content.
            EXPECT_FALSE (startsWithOriginal (contentOf (appLog())));
        }
        else
        {
            EXPECT_TRUE (startsWithOriginal (contentOf (appLog())));

            if (c.workingLogExists)
            {
                EXPECT_EQ (contentOf (workingLog()), previousWorkingLog);
            }
            else
            {
                EXPECT_FALSE (workingLog().exists());
            }
        }

        // Later lines go to app.log in either case.
        SV_LOG_EVENT ({}, Criticality::info, "after start").post();
        stop();

        auto text = appLog().loadFileAsString();

        if (!c.rotated)
        {
            const auto originalText =
                juce::String::createStringFromData (original.getData(), (int)original.getSize());
            ASSERT_TRUE (text.startsWith (originalText));
            // The original is plain ASCII, so its length in characters equals its length in bytes,
            // and what remains is exactly what this run appended.
            text = text.substring (originalText.length());
        }

        const auto lines = parseLogText (text);
        ASSERT_EQ (lines.size(), 1u);
        EXPECT_EQ (lines[0].message, "after start");
    }
}

TEST_F (AnalyticsRotationTest, RotatingWhileRunningMovesWhatWasWrittenAndKeepsLogging)
{
    start();

    for (int i = 0; i < 20; ++i)
        SV_LOG_EVENT ({}, Criticality::info, "before rotation " + juce::String (i)).post();

    // Entries still queued at the rotation would be written to the new app.log afterwards, and the
    // count of 20 in the working log would fail. Twenty lines of more than 150 characters come to
    // over 3000 bytes, well above the threshold.
    ASSERT_TRUE (SvAnalyticsManager::flushPendingEntries (20000));
    ASSERT_GT (appLog().getSize(), SvAnalyticsManager::rotationThresholdBytes);

    manager->rotateLogIfNeeded();

    const auto moved = parseLogLines (workingLog());
    ASSERT_EQ (moved.size(), 20u);
    EXPECT_EQ (moved.back().message, "before rotation 19");

    SV_LOG_EVENT ({}, Criticality::info, "after rotation").post();
    stop();

    const auto lines = parseLogLines (appLog());
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].message, "after rotation");
    // Read again after the stop, to show that neither the later line nor the shutdown touched the
    // moved log.
    EXPECT_EQ (parseLogLines (workingLog()).size(), 20u);
}

//==============================================================================
namespace
{
constexpr auto maxLogSize = (size_t)SimpleFileLogger::maxSizeBytes;
} // namespace

// The cut falls on the line end itself, which stays as the first byte kept. With maxLogSize + 1000
// bytes the tail starts at 1000, so the line end at 500 is passed over and the one at 1020 is
// used, leaving maxLogSize - 20 bytes. If the tail has no line end, the file stays whole although
// it is over the limit.
TEST (SimpleFileLoggerTest, ALargeFileIsCutAtTheFirstLineEndOfItsTail)
{
    struct LineEnd
    {
        size_t offset;
        char character;
    };

    const struct
    {
        const char* name;
        size_t size;
        std::vector<LineEnd> lineEnds;
        int keepFrom; // -1: the file stays as it is
    } cases[] = {
        // The tail of a file of maxLogSize + n bytes starts at offset n.
        {"line end inside the tail, an earlier one ignored",
         maxLogSize + 1000,
         {{500, '\n'}, {1020, '\n'}, {1300, '\n'}},
         1020},
        {"carriage return counts as a line end", maxLogSize + 1000, {{1007, '\r'}, {1008, '\n'}}, 1007},
        {"line end is the first byte of the tail", maxLogSize + 1, {{1, '\n'}}, 1},
        {"one byte over, line end just before the tail", maxLogSize + 1, {{0, '\n'}, {10, '\n'}}, 10},
        {"exactly the limit", maxLogSize, {{100, '\n'}}, -1},
        {"no line end in the tail", maxLogSize + 1000, {{10, '\n'}, {999, '\n'}}, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        svtest::TempFolder folder;
        const auto file = folder / "app.log";

        juce::MemoryBlock original (c.size);
        // The filler holds no line end, so the ones listed in the case are the only places where a
        // cut can fall.
        original.fillWith ('x');

        for (const auto& e : c.lineEnds)
            original[e.offset] = e.character;

        ASSERT_TRUE (file.replaceWithData (original.getData(), original.getSize()));

        // Constructing the logger does the cutting. Nothing is written through it, so the file
        // afterwards shows the cut alone.
        const SimpleFileLogger logger (file);

        const auto kept = contentOf (file);

        if (c.keepFrom < 0)
        {
            EXPECT_EQ (kept, original);
        }
        else
        {
            EXPECT_EQ (kept.getSize(), c.size - (size_t)c.keepFrom);
            EXPECT_LE (kept.getSize(), maxLogSize);
            EXPECT_EQ (kept, juce::MemoryBlock (original.begin() + c.keepFrom, c.size - (size_t)c.keepFrom));
        }

        // Whatever happened, no temporary copy is left behind.
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

TEST (SimpleFileLoggerTest, WritesTimedLinesAndCreatesAMissingFolder)
{
    svtest::TempFolder folder;
    const auto file = folder / "logs/nested/app.log";

    SimpleFileLogger logger (file);
    // Checked before the first write: the constructor has to create the nested folders.
    EXPECT_TRUE (file.getParentDirectory().isDirectory());

    logger.write ("first");
    // Separators and equals signs belong to the message here and must come through unchanged.
    logger.write ("second; with = signs");

    const auto lines = splitCrLfLines (file.loadFileAsString());
    ASSERT_EQ (lines.size(), 2);

    const std::regex pattern ("^" + isoTime + " (.*)$");
    std::smatch m;
    const auto first = lines[0].toStdString();
    const auto second = lines[1].toStdString();

    // m is used for both matches, so the first result has to be checked before the second match
    // replaces it.
    ASSERT_TRUE (std::regex_match (first, m, pattern)) << first;
    EXPECT_EQ (m[1].str(), "first");
    ASSERT_TRUE (std::regex_match (second, m, pattern)) << second;
    EXPECT_EQ (m[1].str(), "second; with = signs");
}

// The long run of z makes a line slow enough to write that mixed output is likely to show. Two
// mixed lines would break the pattern, the CR LF split or the count of 800. The order between
// threads is left open.
TEST (SimpleFileLoggerTest, ConcurrentWritersNeverInterleaveWithinALine)
{
    svtest::TempFolder folder;
    SimpleFileLogger logger (folder / "app.log");

    constexpr int numThreads = 4;
    constexpr int perThread = 200;
    std::vector<std::thread> writers;

    for (int t = 0; t < numThreads; ++t)
        writers.emplace_back (
            [&logger, t]
            {
                for (int i = 0; i < perThread; ++i)
                    logger.write ("writer " + juce::String (t) + " line " + juce::String (i) + " " +
                                  juce::String::repeatedString ("z", 100));
            });

    for (auto& w : writers)
        w.join();

    // The logger still exists at this point, so each write must have reached the file by the time
    // it returned.
    const auto lines = splitCrLfLines ((folder / "app.log").loadFileAsString());
    ASSERT_EQ (lines.size(), numThreads * perThread);

    const std::regex pattern ("^" + isoTime + " writer [0-9]+ line [0-9]+ z{100}$");

    for (const auto& line : lines)
        EXPECT_TRUE (std::regex_match (line.toStdString(), pattern)) << line;
}
