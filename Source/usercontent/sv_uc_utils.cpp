#include "sv_uc_utils.h"

#include <foundation/z_crash_submitter.h>

namespace user_content
{
UiStats::UiStats (const UiStats& other)
{
    *this = other;
}

UiStats& UiStats::operator= (const UiStats& other)
{
    if (this == &other)
        return *this;

    totalFilesKnown = other.totalFilesKnown.load();
    totalFilesAwaitingAnalysis = other.totalFilesAwaitingAnalysis.load();
    filesSkipped = other.filesSkipped.load();

    {
        // Both locks, always taken in address order, so two copies in opposite directions
        // cannot deadlock.
        auto* first = this < &other ? &statusTextLock : &other.statusTextLock;
        auto* second = this < &other ? &other.statusTextLock : &statusTextLock;
        const juce::ScopedLock firstLock (*first);
        const juce::ScopedLock secondLock (*second);
        statusText = other.statusText;
    }

    analysisRate = other.analysisRate.load();
    return *this;
}

void UiStats::setStatusText (const juce::String& text)
{
    const juce::ScopedLock sl (statusTextLock);
    statusText = text;
}

juce::String UiStats::getStatusText() const
{
    const juce::ScopedLock sl (statusTextLock);
    return statusText;
}
} // namespace user_content

//==============================================================================
UcMetrics::UcMetrics (std::function<juce::int64()> clockToUse) : clock (std::move (clockToUse))
{
    reset();
}

juce::int64 UcMetrics::now() const
{
    return clock != nullptr ? clock() : juce::Time::currentTimeMillis();
}

void UcMetrics::reset()
{
    windowStart = now();

    for (auto* counter : {&millisSpentAnalysing, &bytesHashed, &bytesDeepTagged, &filesAnalysed,
                          &itemsDeferred, &millisSpentIndexing, &directoriesIndexed, &directoriesAdded,
                          &filesIndexed, &filesAdded, &millisSpentArchiving, &filesArchived,
                          &directoriesArchived, &filesTaggedFromArchive, &filesHashed, &filesDeepTagged})
        *counter = 0;
}

void UcMetrics::setLineSink (std::function<void (const juce::String&)> sink)
{
    lineSink = std::move (sink);
}

namespace
{
/** The line for a window of the given length. The caller measures the window once, so that the
    decision to write and the length written agree even when the clock moves in between.
*/
juce::String makeMetricsLine (const UcMetrics& metrics, juce::int64 windowMs, bool closing,
                              const user_content::UiStats& stats)
{
    const auto number = [] (const std::atomic<juce::int64>& value) { return juce::String (value.load()); };

    return "total_files_known=" + juce::String (stats.totalFilesKnown.load()) +
           ", total_files_awaiting_analysis=" + juce::String (stats.totalFilesAwaitingAnalysis.load()) +
           ", metric_activity_window=" + juce::String (windowMs) +
           ", sonivault_closing_now=" + (closing ? "true" : "false") +
           ", millis_spent_indexing=" + number (metrics.millisSpentIndexing) +
           ", directories_indexed=" + number (metrics.directoriesIndexed) +
           ", directories_added=" + number (metrics.directoriesAdded) +
           ", files_indexed=" + number (metrics.filesIndexed) +
           ", files_added=" + number (metrics.filesAdded) +
           ", millis_spent_archiving=" + number (metrics.millisSpentArchiving) +
           ", directories_archived=" + number (metrics.directoriesArchived) +
           ", files_archived=" + number (metrics.filesArchived) +
           ", millis_spent_analysing=" + number (metrics.millisSpentAnalysing) +
           ", bytes_hashed=" + number (metrics.bytesHashed) +
           ", bytes_deep_tagged=" + number (metrics.bytesDeepTagged) +
           ", files_analysed=" + number (metrics.filesAnalysed) +
           ", files_hashed=" + number (metrics.filesHashed) +
           ", files_deep_tagged=" + number (metrics.filesDeepTagged) +
           ", items_deferred=" + number (metrics.itemsDeferred) +
           ", files_tagged_from_archive=" + number (metrics.filesTaggedFromArchive);
}
} // namespace

juce::String UcMetrics::buildLine (bool closing, const user_content::UiStats& stats) const
{
    return makeMetricsLine (*this, now() - windowStart.load(), closing, stats);
}

void UcMetrics::report (bool closing, const user_content::UiStats& stats)
{
    // Compared in milliseconds: in whole seconds, the millisecond after eight hours would still
    // read as 28800 s and the line would wait for the next full second.
    constexpr juce::int64 eightHoursMs = (juce::int64)28800 * 1000;
    const auto elapsed = now() - windowStart.load();

    if (!closing && elapsed <= eightHoursMs)
        return;

    const auto line = makeMetricsLine (*this, elapsed, closing, stats);

    if (lineSink != nullptr)
    {
        lineSink (line);
    }
    else
    {
        // The usage-event log ignores entries while no manager exists.
        AnalyticsEntry entry;
        entry.line = __LINE__;
        entry.sourceName = "sv_uc_utils";
        entry.criticality = 3;
        entry.text = line + "\n";
        SvAnalyticsManager::enqueue (entry);
    }

    reset();
}
