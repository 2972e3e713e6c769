#include "sv_uc_worker.h"

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_archive_database.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_file_logger.h>
#include <foundation/z_scoped_log_timer.h>

#include <set>
#include <vector>

namespace
{
/** How long one removal may keep the library's transaction open; a bigger folder goes on later. */
constexpr juce::uint32 archiveSliceMs = 3000;
} // namespace

//==============================================================================
void UcWorkerThread::processArchiveEntry (const juce::Uuid& uuid)
{
    const ScopedMillisecondAccumulator timeSpent (metrics.millisSpentArchiving);

    {
        const ScopedLogTimer libraryTimer ("processArchiveEntry txn1", 10000, &log);
        const ScopedTransaction libraryTransaction (database.getDb());

        const auto item = CloudItem::forUuid (database, uuid);

        // Removed meanwhile, or never recorded: nothing to archive.
        if (!item.isValid())
            return;

        const auto t0 = millisecondClock();
        const auto sliceIsOver = [this, t0] { return millisecondClock() - t0 > archiveSliceMs; };

        std::vector<ArchivedItemData> archive;
        int skipped = 0;

        // Files that carry nothing worth keeping still leave the awaiting-analysis count when they
        // were flagged: they will never be analysed now.
        const auto archiveAndRemoveFile = [&] (const CloudItem& file, bool countSkipped)
        {
            auto data = ArchivedItemData::fromItem (file);

            if (data.isEmpty())
            {
                if (countSkipped)
                    ++skipped;

                if (file.matchesFlagSet())
                    --counts.totalFilesAwaitingAnalysis;
            }
            else
            {
                archive.push_back (std::move (data));
            }

            file.deleteFromDatabase();
            --counts.totalFilesKnown;
            ++metrics.filesArchived;
        };

        if (!item.isDirectory())
        {
            archiveAndRemoveFile (item, false);
        }
        else if (item.getChildCount() > 0)
        {
            // Depth first, one leaf folder at a time, so that no folder is removed while
            // something below it is still recorded.
            do
            {
                const auto leaf = findFirstLeafFolder (item);

                if (leaf.hasChildren())
                {
                    for (const auto& child : leaf.getChildren (CloudItem::allChildren))
                    {
                        if (sliceIsOver())
                            break;

                        archiveAndRemoveFile (child, true);
                    }
                }
                else
                {
                    leaf.deleteFromDatabase();
                    ++metrics.directoriesArchived;
                }
            } while (!sliceIsOver() && item.hasChildren());

            auto report = "Skipped: " + juce::String (skipped) +
                          " and Archiving: " + juce::String ((int)archive.size()) + " files in " +
                          juce::String ((int)((millisecondClock() - t0) / 1000)) + " seconds.";

            if (item.hasChildren())
            {
                queue.queueRemoval (uuid);
                report << ". Item [" << item.getName() << "] re-added to archive queue.";
            }
            else
            {
                report << ". Item [" << item.getFolderPath() << "] archival Complete.";
                item.deleteFromDatabase();
                ++metrics.directoriesArchived;
            }

            logAnalyticsEvent ("sv_uc_worker", __LINE__, Criticality::warning, report);
            log.log (report);
        }
        else
        {
            item.deleteFromDatabase();
            ++metrics.directoriesArchived;
        }

        if (!archive.empty())
        {
            // Inside the library's transaction: the records and the removals stand or fall together.
            const ScopedLogTimer archiveTimer ("processArchiveEntry txn2", 10000, &log);
            const ScopedTransaction archiveTransaction (archiveDatabase);
            archiveDatabase.archiveItems (archive);
        }
    }

    // After the commit, so that listeners read the library without the removed rows.
    if (auto* notifier = database.getNotifier())
    {
        const auto parent = CloudItem::forUuid (database, uuid).getParentUuid();

        if (!parent.isNull())
            notifier->itemChanged (parent, 2);

        notifier->itemChanged (uuid, 1);
    }
}

CloudItem UcWorkerThread::findFirstLeafFolder (const CloudItem& folder)
{
    auto current = folder;
    std::set<juce::Uuid> visited{folder.getUuid()};

    for (;;)
    {
        const auto childFolders = current.getChildRowIds (CloudItem::foldersOnly);

        if (childFolders.empty())
            return current;

        auto next = CloudItem::forRow (database, childFolders.front());

        // Rows whose parents form a loop would send this walk round for ever.
        if (!next.isValid() || !visited.insert (next.getUuid()).second)
            return current;

        current = std::move (next);
    }
}
