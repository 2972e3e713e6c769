// The activity line of indexing, archiving and analysis: when it is due, what it says and in
// which order, and where it goes.

#include "uc_test_library.h"

#include <usercontent/sv_uc_utils.h>

#include <vector>

namespace
{
/** Metrics on a clock the test moves, with the lines they write collected. */
struct MetricsOnTestClock
{
    // The sink takes the lines in place of the usage log. It captures this, so the object has to
    // stay where it was made.
    MetricsOnTestClock()
    {
        metrics.setLineSink ([this] (const juce::String& line) { lines.add (line); });
    }

    // Declared before the metrics, whose clock reads it through this; it therefore has its value
    // before the metrics can ask for the time.
    juce::int64 nowMs = 1700000000000;
    UcMetrics metrics{[this] { return nowMs; }};
    juce::StringArray lines;
    user_content::UiStats stats;
};

/** The keys of a line in their order, and its values by key. */
struct ParsedLine
{
    explicit ParsedLine (const juce::String& line)
    {
        // Tokens are split at commas, so every token after the first starts with a space, which
        // trim() removes from the key. "a=1, b=2" gives the keys a and b with the values 1 and 2.
        for (const auto& pair : juce::StringArray::fromTokens (line, ",", ""))
        {
            const auto key = pair.trim().upToFirstOccurrenceOf ("=", false, false);
            // The array keeps the order and would show a key printed twice, whereas the pair array
            // would just keep the later value.
            keys.add (key);
            values.set (key, pair.fromFirstOccurrenceOf ("=", false, false));
        }
    }

    juce::StringArray keys;
    juce::StringPairArray values{true};
};

//==============================================================================
TEST (UcMetrics, TheLineIsDueOnlyAfterMoreThanEightHours)
{
    MetricsOnTestClock m;
    m.metrics.filesAdded = 3;

    // 28800000 ms is 8 x 60 x 60 x 1000, exactly eight hours, and the limit itself does not count
    // as due.
    m.nowMs += 28800000;
    m.metrics.report (false, m.stats);
    EXPECT_TRUE (m.lines.isEmpty()) << "exactly eight hours is not more than eight hours";
    EXPECT_EQ (m.metrics.filesAdded, 3) << "a report that is not due leaves the counters alone";

    m.nowMs += 1;
    m.metrics.report (false, m.stats);
    ASSERT_EQ (m.lines.size(), 1);

    const ParsedLine line (m.lines[0]);
    // The window is the real time since the last line, 28800000 + 1 ms, not the nominal eight
    // hours.
    EXPECT_EQ (line.values["metric_activity_window"], "28800001");
    EXPECT_EQ (line.values["sonivault_closing_now"], "false");
    EXPECT_EQ (line.values["files_added"], "3");

    EXPECT_EQ (m.metrics.filesAdded, 0) << "a written line starts a new window";
    EXPECT_EQ (m.metrics.windowStart, m.nowMs);

    // Exactly eight hours after the new start is again not enough, which shows that the limit is
    // measured from the written line and not from construction.
    m.nowMs += 28800000;
    m.metrics.report (false, m.stats);
    EXPECT_EQ (m.lines.size(), 1) << "the window was restarted by the line";
}

TEST (UcMetrics, TheClosingLineCarriesEveryCountInItsFixedPlace)
{
    MetricsOnTestClock m;
    m.stats.totalFilesKnown = 120000;
    m.stats.totalFilesAwaitingAnalysis = 17;

    // Each counter gets its own value, so a key printed with another counter's value shows.
    std::atomic<juce::int64>* counters[] = {
        &m.metrics.millisSpentIndexing,   &m.metrics.directoriesIndexed, &m.metrics.directoriesAdded,
        &m.metrics.filesIndexed,          &m.metrics.filesAdded,         &m.metrics.millisSpentArchiving,
        &m.metrics.directoriesArchived,   &m.metrics.filesArchived,      &m.metrics.millisSpentAnalysing,
        &m.metrics.bytesHashed,           &m.metrics.bytesDeepTagged,    &m.metrics.filesAnalysed,
        &m.metrics.filesHashed,           &m.metrics.filesDeepTagged,    &m.metrics.itemsDeferred,
        &m.metrics.filesTaggedFromArchive};

    juce::int64 value = 1;

    // The values are powers of 7: 7, 49, 343 and so on. The sixteenth is about 3.3 x 10^13, which
    // fits easily in 64 bits.
    for (auto* counter : counters)
        *counter = (value *= 7);

    m.metrics.bytesHashed = 5000000000; // beyond 32 bits
    m.metrics.itemsDeferred = -2;       // signed

    std::vector<juce::int64> written;

    // The values are read back after the two overrides above, so the comparison with the line
    // includes them.
    for (auto* counter : counters)
        written.push_back (counter->load());

    // The window is just 1.5 s long; the closing flag makes the line due regardless of the eight
    // hours.
    m.nowMs += 1500;
    m.metrics.report (true, m.stats);
    ASSERT_EQ (m.lines.size(), 1);

    const ParsedLine line (m.lines[0]);
    EXPECT_TRUE (m.lines[0].startsWith ("total_files_known=120000, total_files_awaiting_analysis=17, "));

    const juce::StringArray expectedKeys{"total_files_known",
                                         "total_files_awaiting_analysis",
                                         "metric_activity_window",
                                         "sonivault_closing_now",
                                         "millis_spent_indexing",
                                         "directories_indexed",
                                         "directories_added",
                                         "files_indexed",
                                         "files_added",
                                         "millis_spent_archiving",
                                         "directories_archived",
                                         "files_archived",
                                         "millis_spent_analysing",
                                         "bytes_hashed",
                                         "bytes_deep_tagged",
                                         "files_analysed",
                                         "files_hashed",
                                         "files_deep_tagged",
                                         "items_deferred",
                                         "files_tagged_from_archive"};
    // Four general keys come first and the 16 counters after them, 20 in all. This must be an
    // assertion that ends the test, as the loop below relies on the offset of 4.
    ASSERT_EQ (line.keys, expectedKeys);

    EXPECT_EQ (line.values["metric_activity_window"], "1500");
    EXPECT_EQ (line.values["sonivault_closing_now"], "true");

    // The counters are listed in the order of the keys from the fifth on.
    for (size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ (line.values[expectedKeys[(int)i + 4]], juce::String (written[i]))
            << expectedKeys[(int)i + 4];

    EXPECT_EQ (line.values["bytes_hashed"], "5000000000");
    EXPECT_EQ (line.values["items_deferred"], "-2");

    // Every counter is reset by the written line, including the negative one.
    for (auto* counter : counters)
        EXPECT_EQ (counter->load(), 0);
}

TEST (UcMetrics, TheLineGoesToTheUsageLogAsInformation)
{
    juce::int64 nowMs = 1000;
    UcMetrics metrics ([&nowMs] { return nowMs; });
    user_content::UiStats stats;
    metrics.filesIndexed = 9;

    // Without a usage-event log nothing is written, but the window still restarts.
    nowMs = 2000;
    // No sink is set in this test, so the line takes its normal way to the usage log. The counter
    // is lost here although nothing was recorded.
    metrics.report (true, stats);
    EXPECT_EQ (metrics.filesIndexed, 0);
    EXPECT_EQ (metrics.windowStart, 2000);

    uctest::UsageLogCapture usageLog;
    metrics.filesIndexed = 4;
    // The window restarted at 2000, so the line must report 2250 - 2000 = 250 ms and not the time
    // since 1000.
    nowMs = 2250;
    metrics.report (true, stats);

    const auto entries = usageLog.finishAndFind ("message=total_files_known=");
    ASSERT_EQ (entries.size(), 1);
    EXPECT_TRUE (entries[0].contains (";; criticality=INFO;; ")) << entries[0];

    const auto message = uctest::UsageLogCapture::messageOf (entries[0]);
    EXPECT_TRUE (message.startsWith ("total_files_known=0, total_files_awaiting_analysis=0, "
                                     "metric_activity_window=250, sonivault_closing_now=true, "))
        << message;
    // The value 4 shows that the 9 from the report without a log was not carried over.
    EXPECT_TRUE (message.contains (", files_indexed=4, ")) << message;
}
} // namespace
