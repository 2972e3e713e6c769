/*
 * Decides on the message thread whether a usage report is due, then gathers the library's figures
 * on a low-priority background thread and posts them as one log event. The first tick stops the
 * timer, so the decision falls once per run, and a due report raises the number in the marker file
 * before the thread starts. The thread only reads that number and the library pointer.
 */
#include "sv_database_stats_reporter.h"

#include "cloud_item.h"
#include "library_flag_queries.h"
#include "local_sample_database.h"
#include "sv_database_ids.h"

#include <foundation/sv_log_event.h>
#include <foundation/sv_utilities.h>
#include <zel/zel_data_folders.h>

#include <functional>

namespace
{
constexpr auto userContentBit = (juce::int64)CloudItemFlags::mask (CloudItemFlags::USER_CONTENT);
constexpr auto cloudStorageBit = (juce::int64)CloudItemFlags::mask (CloudItemFlags::CLOUD_STORAGE);
} // namespace

//==============================================================================
DatabaseStatsReporter::DatabaseStatsReporter (LocalSampleDatabase* databaseToReport)
    : juce::Thread ("DbStats"), database (databaseToReport)
{
    jassert (database != nullptr); // without a library there is nothing to report
    startTimer (tickIntervalMs);
}

DatabaseStatsReporter::~DatabaseStatsReporter()
{
    // The thread goes first, while the members that run() reads still exist. No tick can slip in
    // between, since ticks and this destructor share the message thread.
    stopThreadOrCrash (*this);
    stopTimer();
}

juce::File DatabaseStatsReporter::getMarkerFile()
{
    return zel::getEnvironmentDataFolder ("stats.update", {}, true);
}

//==============================================================================
void DatabaseStatsReporter::timerCallback()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Whatever happens below, this run has decided.
    stopTimer();

    if (database == nullptr)
        return;

    const auto marker = getMarkerFile();

    if (marker.getFullPathName().isNotEmpty() && marker.existsAsFile())
    {
        // An unreadable modification time reads as 1970, so the report is due.
        const auto ageSeconds = (juce::Time::getCurrentTime() - marker.getLastModificationTime()).inSeconds();

        // At exactly 432000 seconds the report still waits. A marker dated in the future gives a
        // negative age and counts as recent too.
        if (ageSeconds <= (double)minimumSecondsBetweenReports)
            return;
    }

    // A missing or non-numeric marker reads as 0, so the first report is number 1; a text of "7"
    // makes this one 8. Writing the number before the figures are gathered also renews the file's
    // time, so a report cut short by closing still counts.
    reportNumber = marker.loadFileAsString().trim().getIntValue() + 1;

    // A marker that cannot be written costs at most a repeated report at the next start.
    if (!marker.replaceWithText (juce::String (reportNumber), false, false, nullptr))
        LogEvent ({}, Criticality::warning, "could not write " + marker.getFullPathName(),
                  "sv_database_stats_reporter", __LINE__)
            .post();

    if (!isThreadRunning())
        startThread (juce::Thread::Priority::low);
}

void DatabaseStatsReporter::run()
{
    ConnectionRetirer retirer (database->getDb());

    using Query = std::function<juce::int64()>;
    const std::pair<const char*, Query> figures[] = {
        {"quillhaven_bought_items",
         [this] { return database->countFilesWithoutFlag (userContentBit | cloudStorageBit); }},
        {"user_content_count",
         [this] { return database->countItemsWithFlag (userContentBit, LibraryFlagQueries::files); }},
        {"user_content_size", [this] { return database->sumFileSizes (userContentBit); }},
        {"cloud_storage_count",
         [this] { return database->countItemsWithFlag (cloudStorageBit, LibraryFlagQueries::files); }},
        {"cloud_storage_size", [this] { return database->sumFileSizes (cloudStorageBit); }},
        {"favorite_item_count",
         [this] { return database->countAttributeValues (DatabaseIds::favouriteAddedDate); }},
        {"pinned_item_count", [this] { return database->countAttributeValues (DatabaseIds::pinned); }},
    };

    juce::StringPairArray values (true);

    // The check sits between queries, so a stop waits for the one in progress at most, and leaving
    // here posts nothing rather than a partial record.
    for (const auto& [key, query] : figures)
    {
        // Closing the application must not wait for a report nobody will miss.
        if (threadShouldExit())
            return;

        values.set (key, juce::String (query()));
    }

    LogEvent ({}, Criticality::info, "DB Usage Stats", "sv_database_stats_reporter", __LINE__)
        .withArrayData (values)
        .withUserActionCount (reportNumber)
        .post();
}
