#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

class LocalSampleDatabase;

//==============================================================================
/**
    Sends, at most once every five days, one usage record "DB Usage Stats" that describes the
    size of the user's library: catalogue, user-content and cloud-storage files with their sizes,
    and how many items are favourites or pinned.

    The timer (message thread) decides whether a report is due from the marker file
    "stats.update": its modification time is the time of the last report and its text the number
    of reports made so far. A due report counts itself in the marker and gathers the figures on
    the thread "DbStats", so that the queries never block the user interface. Whatever the
    marker says, one run of the application makes at most one report: a marker that cannot be
    written would otherwise ask for a report at every tick.

    The sample browser owns one, made with the local library when the browser is made.
*/
class DatabaseStatsReporter : public juce::Thread, public juce::Timer
{
public:
    /** Stores the library and starts the timer; the first decision comes one period later.
        @param database  the local library; must outlive the reporter
    */
    explicit DatabaseStatsReporter (LocalSampleDatabase* database);

    /** Stops a report in progress (it is then not sent), then the timer. Message thread. */
    ~DatabaseStatsReporter() override;

    //==============================================================================
    /** The tick: reports when the marker is missing or older than five days, and stops the timer
        either way, since the answer does not change during a run. Message thread.
    */
    void timerCallback() override;

    /** Gathers the figures on this thread's own connection of the library and posts the record. */
    void run() override;

    /** The marker file of the signed-in account. */
    static juce::File getMarkerFile();

    /** The number of the report being made; 0 before the first. Written by the timer before the
        thread starts, read by the thread.
    */
    int getReportNumber() const noexcept { return reportNumber; }

    static constexpr int tickIntervalMs = 20000;
    static constexpr juce::int64 minimumSecondsBetweenReports = 432000; // five days

private:
    int reportNumber = 0;
    LocalSampleDatabase* const database;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DatabaseStatsReporter)
};
