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

juce::String UcMetrics::buildLine (bool closing, const user_content::UiStats& stats) const
{
    const auto number = [] (const std::atomic<juce::int64>& value) { return juce::String (value.load()); };

    return "total_files_known=" + juce::String (stats.totalFilesKnown.load()) +
           ", total_files_awaiting_analysis=" + juce::String (stats.totalFilesAwaitingAnalysis.load()) +
           ", metric_activity_window=" + juce::String (now() - windowStart.load()) +
           ", sonivault_closing_now=" + (closing ? "true" : "false") +
           ", millis_spent_indexing=" + number (millisSpentIndexing) +
           ", directories_indexed=" + number (directoriesIndexed) +
           ", directories_added=" + number (directoriesAdded) + ", files_indexed=" + number (filesIndexed) +
           ", files_added=" + number (filesAdded) +
           ", millis_spent_archiving=" + number (millisSpentArchiving) +
           ", directories_archived=" + number (directoriesArchived) +
           ", files_archived=" + number (filesArchived) +
           ", millis_spent_analysing=" + number (millisSpentAnalysing) +
           ", bytes_hashed=" + number (bytesHashed) + ", bytes_deep_tagged=" + number (bytesDeepTagged) +
           ", files_analysed=" + number (filesAnalysed) + ", files_hashed=" + number (filesHashed) +
           ", files_deep_tagged=" + number (filesDeepTagged) + ", items_deferred=" + number (itemsDeferred) +
           ", files_tagged_from_archive=" + number (filesTaggedFromArchive);
}

void UcMetrics::report (bool closing, const user_content::UiStats& stats)
{
    constexpr juce::int64 eightHoursInSeconds = 28800;
    const auto elapsed = now() - windowStart.load();

    if (!closing && elapsed / 1000 <= eightHoursInSeconds)
        return;

    const auto line = buildLine (closing, stats);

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
