#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

class SvAnalyticsManager;

namespace user_content
{
//==============================================================================
/** What the user-content worker is doing; the status widgets show it. */
enum Status
{
    Idle = 0,      ///< no analysis work is left in the library
    Starting = 1,  ///< the work loop has been entered
    Scanning = 2,  ///< a queued folder scan runs
    Moving = 3,    ///< a rename or move is being applied
    Archiving = 4, ///< vanished items are being archived and removed
    Analysing = 5, ///< the analysis pool is being fed
    Paused = 6     ///< analysis is switched off (or there is no analysis pool)
};

//==============================================================================
/**
    The counts the status widgets show. One record is owned by the manager and shared with the
    scanner and the worker, which update the counts from the worker thread; other threads read
    copies. The counts are atomic so that a copy taken on the message thread never tears; the
    status text has its own lock.
*/
struct UiStats
{
    UiStats() = default;

    /** Copies the counts, then the text under both records' locks, then the rate. */
    UiStats (const UiStats& other);
    UiStats& operator= (const UiStats& other);

    std::atomic<juce::int64> totalFilesKnown{0};            ///< user-content files in the library
    std::atomic<juce::int64> totalFilesAwaitingAnalysis{0}; ///< items carrying an analysis flag
    std::atomic<juce::int64> filesSkipped{0};               ///< items the analysis set aside
    std::atomic<double> analysisRate{0.0};                  ///< items per second of the last analysis result

    /** The path of the file in hand. Any thread. */
    void setStatusText (const juce::String& text);
    juce::String getStatusText() const;

private:
    mutable juce::CriticalSection statusTextLock;
    juce::String statusText;
};

} // namespace user_content

//==============================================================================
/**
    Activity counters of indexing, archiving and analysis, turned into one usage-event line at
    most every eight hours and once more at shutdown.

    The counters are atomic: the worker thread and the analysis threads add to them while the
    worker builds the line.
*/
class UcMetrics
{
public:
    /** @param clock  milliseconds since 1970; the system clock when empty (tests give their own) */
    explicit UcMetrics (std::function<juce::int64()> clock = {});

    /** Opens a new window now and zeroes every counter. */
    void reset();

    /** Writes the line when the window has run more than 28800 s, or when closing is true, to
        the usage-event manager when one exists; then resets. Without a manager nothing is
        written but the record is still reset when the line was due.
    */
    void report (bool closing, const user_content::UiStats& stats);

    /** The line report() would write now; for the log and for tests. */
    juce::String buildLine (bool closing, const user_content::UiStats& stats) const;

    /** Where report() sends the line; the process-wide manager when not set. Tests set their own. */
    void setLineSink (std::function<void (const juce::String&)> sink);

    std::atomic<juce::int64> windowStart{0};
    std::atomic<juce::int64> millisSpentAnalysing{0};
    std::atomic<juce::int64> bytesHashed{0};
    std::atomic<juce::int64> bytesDeepTagged{0};
    std::atomic<juce::int64> filesAnalysed{0};
    std::atomic<juce::int64> itemsDeferred{0};
    std::atomic<juce::int64> millisSpentIndexing{0};
    std::atomic<juce::int64> directoriesIndexed{0};
    std::atomic<juce::int64> directoriesAdded{0};
    std::atomic<juce::int64> filesIndexed{0};
    std::atomic<juce::int64> filesAdded{0};
    std::atomic<juce::int64> millisSpentArchiving{0};
    std::atomic<juce::int64> filesArchived{0};
    std::atomic<juce::int64> directoriesArchived{0};
    std::atomic<juce::int64> filesTaggedFromArchive{0};
    std::atomic<juce::int64> filesHashed{0};
    std::atomic<juce::int64> filesDeepTagged{0};

private:
    juce::int64 now() const;

    std::function<juce::int64()> clock;
    std::function<void (const juce::String&)> lineSink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UcMetrics)
};

//==============================================================================
/** Adds the milliseconds of its own lifetime to a counter, on every way out of a scope. */
class ScopedMillisecondAccumulator
{
public:
    explicit ScopedMillisecondAccumulator (std::atomic<juce::int64>& counterToAddTo)
        : counter (counterToAddTo), start (juce::Time::getMillisecondCounterHiRes())
    {
    }

    ~ScopedMillisecondAccumulator()
    {
        counter += (juce::int64) (juce::Time::getMillisecondCounterHiRes() - start);
    }

private:
    std::atomic<juce::int64>& counter;
    const double start;

    JUCE_DECLARE_NON_COPYABLE (ScopedMillisecondAccumulator)
};
