/*
 * Checks how a log event gets its names, properties and text, and which events end up in front of
 * the user. The builder tests fill plain event objects and read their properties back, so they
 * need no message loop. The show tests post events and then run the message queue by hand, because
 * a notification is expected there and not inside the posting call. Their fixture collects the
 * notifications in a recorder that also watches the thread they arrive on.
 */
#include <common/sv_test_support.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// These tests run without a usage-event log: records only reach the user, which must work before
// the application has made its SvAnalyticsManager.

namespace
{
/** Records whether every notification arrived on the message thread. */
class ThreadCheckingNotify : public svtest::RecordingNotify
{
public:
    // The flag is only ever cleared, so a single call on a wrong thread is remembered however many
    // correct ones follow. The base call then records the notification for the tests to read.
    void notify (int kind, int mode, const juce::String& title, const juce::String& message,
                 int width) override
    {
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
            allOnMessageThread = false;

        svtest::RecordingNotify::notify (kind, mode, title, message, width);
    }

    // Atomic because a notification on a wrong thread would write it there while the test thread
    // may read it. It starts as true and stays so when nothing arrives, so a test has to check the
    // number of notifications as well.
    std::atomic<bool> allOnMessageThread{true};
};

class LogEventShowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Anything an earlier test left in the queue would otherwise land in this recorder.
        svtest::deliverPendingMessages();
        // This has to follow the delivery: cleared first, the recorder would still pick up the
        // leftovers and the test would count them as its own.
        notifications.shown.clear();
    }

    // Runs before the fixture's members are destroyed, so late notifications still find a living
    // recorder.
    void TearDown() override { svtest::deliverPendingMessages(); }

    ThreadCheckingNotify notifications;
};
} // namespace

//==============================================================================
TEST (LogEventNames, CriticalityNameCoversTheFourLevelsAndNothingElse)
{
    // The last three rows fix the answer for values that are not one of the four levels: an empty
    // string, for negative numbers too.
    const struct
    {
        int criticality;
        const char* expected;
    } cases[] = {
        {Criticality::error, "ERROR"},
        {Criticality::warning, "WARNING"},
        {Criticality::info, "INFO"},
        {Criticality::analytics, "ANALYTICS"},
        {0, ""},
        {Criticality::none, ""},
        {-1, ""},
    };

    for (const auto& c : cases)
    {
        // All rows share the same check, so the trace is what tells which row failed.
        SCOPED_TRACE (c.criticality);
        EXPECT_EQ (criticalityName (c.criticality), juce::String (c.expected));
    }
}

TEST (LogEventNames, SourceFileNameOfTakesThePartAfterTheLastSeparator)
{
    // With no forward slash in the path, the cut is made after the last back-slash. Without any
    // separator the whole text is the name, and an empty path gives an empty name.
    const struct
    {
        const char* path;
        const char* expected;
    } cases[] = {
        {"C:\\build\\sonivault\\Source\\network\\sv_download.cpp", "sv_download.cpp"},
        {"/home/builder/sonivault/Source/foundation/sv_log_event.cpp", "sv_log_event.cpp"},
        // A forward slash wins: back-slashes after it stay part of the name.
        {"D:/src/Source\\foundation\\sv_notify.cpp", "Source\\foundation\\sv_notify.cpp"},
        {"sv_utilities.cpp", "sv_utilities.cpp"},
        {"", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (sourceFileNameOf (c.path), juce::String (c.expected));
    }
}

//==============================================================================
TEST (LogEventBuilder, EachBuilderSetsItsProperty)
{
    // Given with dashes here, but the property is expected as 32 lower-case hex digits without
    // them.
    const juce::Uuid uuid ("3f2504e0-4f89-11d3-9a0c-0305e82c3301");

    const struct
    {
        const char* name;
        // Changes the event it is handed. What a builder returns is dropped, so the rows also show
        // that builders work on the event itself and not on a copy.
        std::function<void (LogEvent&)> build;
        const char* key;
        // Properties are kept as text, so numbers are compared in their written form: 1500 as
        // "1500", and an action count of 0 as "0" rather than as nothing.
        juce::String expected;
    } cases[] = {
        {"additional data", [] (LogEvent& e) { e.withAdditionalData ("Windows (Desktop)"); },
         "additional_data", "Windows (Desktop)"},
        {"filename", [] (LogEvent& e) { e.withFilename ("kick 01.wav"); }, "filename", "kick 01.wav"},
        {"uuid", [&] (LogEvent& e) { e.withUuid (uuid); }, "uuid", "3f2504e04f8911d39a0c0305e82c3301"},
        {"duration", [] (LogEvent& e) { e.withDuration (1500); }, "duration_ms", "1500"},
        {"http error", [] (LogEvent& e) { e.withHttpErrorCode (404); }, "http_error_code", "404"},
        {"action count", [] (LogEvent& e) { e.withUserActionCount (0); }, "user_action_count", "0"},
        {"source, replaced",
         [] (LogEvent& e) { e.setSourceDescription ("menu").setSourceDescription ("Launch Page"); },
         "source_description", "Launch Page"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // A new event for each row, since the check for exactly one property would fail if earlier
        // rows left theirs behind.
        LogEvent event ({}, Criticality::info, "m", __FILE__, __LINE__);
        c.build (event);

        // Shows that a builder adds nothing besides its own key, and that the second source
        // description took the place of the first.
        EXPECT_EQ (event.properties.size(), 1);
        // Reading a missing key from a StringPairArray gives an empty string, so presence is
        // checked apart from the value.
        EXPECT_TRUE (event.properties.containsKey (c.key));
        EXPECT_EQ (event.properties[c.key], c.expected);
    }
}

TEST (LogEventBuilder, ArrayDataIsPrefixedAndKeepsTheGivenOrderAfterEarlierProperties)
{
    juce::StringPairArray pairs;
    pairs.set ("a", "x");
    pairs.set ("b", "y");

    // The plain auto makes event an object of its own, so it stays valid after the temporary at
    // the start of the chain is gone.
    const auto event =
        LogEvent ({}, Criticality::info, "sync", __FILE__, __LINE__).withDuration (5).withArrayData (pairs);

    EXPECT_EQ (event.properties["array_data_a"], "x");
    EXPECT_EQ (event.properties["array_data_b"], "y");
    // The duration was set before the pairs and therefore comes first; a and b follow in the order
    // they were put into the array.
    EXPECT_EQ (event.formatProperties(), "sync   ;; duration_ms=5;; array_data_a=x;; array_data_b=y");
}

TEST (LogEventBuilder, UrlIsSplitIntoDomainAndSubPathWithItsQuery)
{
    const auto event = LogEvent ({}, Criticality::info, "page_download completed", __FILE__, __LINE__)
                           .withUrl ("https://example.com/api/items?x=1");

    EXPECT_EQ (event.properties["url"], "https://example.com/api/items?x=1");
    // The domain comes without the scheme, and the sub path below without its leading slash.
    EXPECT_EQ (event.properties["url_domain"], "example.com");
    // The query tells which page of a listing failed, so it stays part of the sub path.
    EXPECT_EQ (event.properties["url_sub_path"], "api/items?x=1");
}

TEST (LogEventBuilder, SecretsInTheQueryNeverReachTheLog)
{
    // A secret loses its value but keeps its name, so the log still shows which parameters were
    // sent. Ordinary parameters such as page stay as they are, wherever they stand in the query.
    // In the password row the fragment disappears together with the value. In the last row %74 is
    // an encoded t: the name is recognised as token but logged in the form it was written.
    const struct
    {
        const char* address;
        const char* logged;
    } cases[] = {
        {"https://example.com/a", "https://example.com/a"},
        {"https://example.com/a?page=2&keywords=kick", "https://example.com/a?page=2&keywords=kick"},
        {"https://example.com/a?access_token=abc&page=2",
         "https://example.com/a?access_token=(removed)&page=2"},
        {"https://s3.example.com/f?X-Amz-Signature=1f2e&X-Amz-Credential=me",
         "https://s3.example.com/f?X-Amz-Signature=(removed)&X-Amz-Credential=(removed)"},
        {"https://example.com/a?api_key=1&sig=2&password=p#frag",
         "https://example.com/a?api_key=(removed)&sig=(removed)&password=(removed)"},
        {"https://example.com/a?%74oken=abc", "https://example.com/a?%74oken=(removed)"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        const auto event =
            LogEvent ({}, Criticality::info, "download", __FILE__, __LINE__).withUrl (c.address);
        EXPECT_EQ (event.properties["url"], c.logged);
        // The value abc stands in the access_token and %74oken rows. There this shows that the sub
        // path, which carries the query too, is redacted like the full address.
        EXPECT_FALSE (event.properties["url_sub_path"].contains ("abc"));
    }
}

TEST (LogEventBuilder, FormatPropertiesSeparatesTheMessageWithThreeBlanks)
{
    LogEvent event ({}, Criticality::error, "x", __FILE__, __LINE__);
    // The three blanks are present even without properties. Each property brings its own leading
    // ";; ", which is why nothing has to be trimmed when there are none.
    EXPECT_EQ (event.formatProperties(), "x   ");

    event.properties.set ("a", "b");
    EXPECT_EQ (event.formatProperties(), "x   ;; a=b");
}

//==============================================================================
TEST_F (LogEventShowTest, OnlyLevelsZeroAndOneAreShownWithTheUserTextPreferred)
{
    // The level alone decides whether something is shown; a user text does not lift a warning to
    // the screen. The text only decides the wording: if it is empty, the formatted properties are
    // shown instead, here "x   ;; a=b".
    const struct
    {
        int level;
        const char* userText;
        bool shown;
        const char* expectedMessage;
    } cases[] = {
        {Criticality::error, "", true, "x   ;; a=b"},
        {Criticality::error, "The library could not open.", true, "The library could not open."},
        {0, "", true, "x   ;; a=b"},
        {Criticality::warning, "", false, ""},
        {Criticality::warning, "Not for the user.", false, ""},
        {Criticality::info, "", false, ""},
        {Criticality::analytics, "", false, ""},
        {Criticality::none, "Not for the user.", false, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.level) + " '" + c.userText + "'");
        // The recorder serves all rows, so without this the count of 1 below would include
        // notifications of earlier rows.
        notifications.shown.clear();

        LogEvent event (c.userText, c.level, "x", __FILE__, __LINE__);
        event.properties.set ("a", "b");
        event.post();

        // Showing goes through the message queue, never from inside post().
        EXPECT_TRUE (notifications.shown.empty());
        svtest::deliverPendingMessages();

        if (!c.shown)
        {
            // Checked again after the delivery, which tells "not shown" apart from "not shown
            // yet".
            EXPECT_TRUE (notifications.shown.empty());
            continue;
        }

        // ASSERT and not EXPECT, because the lines below index the first element and must not run
        // on an empty list.
        ASSERT_EQ (notifications.shown.size(), 1u);
        EXPECT_EQ (notifications.shown[0].title, "Message");
        EXPECT_EQ (notifications.shown[0].message, c.expectedMessage);
        EXPECT_EQ (notifications.shown[0].kind, 0);
        EXPECT_NE (notifications.shown[0].mode, 2);
    }
}

TEST_F (LogEventShowTest, RecordsPostedFromWorkerThreadsAreShownOnTheMessageThread)
{
    constexpr int numThreads = 4;
    std::vector<std::thread> workers;

    // Each thread posts one error, which is shown, and one info record, which is not: 4 threads
    // make 8 records but 4 notifications. The thread number is captured by value because the loop
    // variable moves on while the threads run.
    for (int t = 0; t < numThreads; ++t)
        workers.emplace_back (
            [t]
            {
                SV_LOG_EVENT ("failure " + juce::String (t), Criticality::error, "worker_failed").post();
                SV_LOG_EVENT ({}, Criticality::info, "worker_done").post();
            });

    // After the joins every post() has returned, so the delivery below has all the records to work
    // on.
    for (auto& w : workers)
        w.join();

    svtest::deliverPendingMessages();

    ASSERT_EQ (notifications.shown.size(), (size_t)numThreads);
    EXPECT_TRUE (notifications.allOnMessageThread);

    juce::StringArray messages;

    for (const auto& s : notifications.shown)
        messages.add (s.message);

    // The threads run in no fixed order, so each text is looked for anywhere in the list and not
    // at a position.
    for (int t = 0; t < numThreads; ++t)
        EXPECT_TRUE (messages.contains ("failure " + juce::String (t)));
}

TEST_F (LogEventShowTest, AnalyticsEventOfLevelOneShowsTheTextWithItsLineFeeds)
{
    logAnalyticsEvent (__FILE__, __LINE__, Criticality::error, "Could not read the index.\nPlease restart.");
    logAnalyticsEvent (__FILE__, __LINE__, Criticality::warning, "Only for the log.");
    logAnalyticsValue (__FILE__, __LINE__, "commandManager", "kComponentDebugger");
    svtest::deliverPendingMessages();

    // Three calls, one notification: the warning and the value record are not shown. The line feed
    // in the error text arrives unchanged.
    ASSERT_EQ (notifications.shown.size(), 1u);
    EXPECT_EQ (notifications.shown[0].title, "Message");
    EXPECT_EQ (notifications.shown[0].message, "Could not read the index.\nPlease restart.");
}
