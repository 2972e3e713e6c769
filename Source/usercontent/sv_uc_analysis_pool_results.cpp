// The analysis pool's result processing: on the user-content worker thread, what the pool threads
// finished is written to the library, one transaction per call.

#include "sv_uc_analysis_pool.h"

#include "sv_uc_utils.h"

#include <database/cloud_item_notifier.h>
#include <database/cloud_item_shared_object.h>
#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_file_logger.h>
#include <foundation/z_scoped_log_timer.h>

#include <set>
#include <utility>

namespace
{
/** The source name the pool's records carry, whichever of its files writes them. */
const char* const resultRecordSource = "sv_uc_analysis_pool";

/** A fingerprint worth storing: computed, not the "none" marker. */
bool isRealFingerprint (const juce::String& hash)
{
    return hash.isNotEmpty() && hash != ArchivedItemData::getEmptyRecord().hash;
}

/** Milliseconds since 1970 of the file's last write; 0 when there is no file to ask. */
juce::int64 lastWriteMillisOf (const juce::File& file)
{
    return file.exists() ? file.getLastModificationTime().toMilliseconds() : 0;
}

void logResultInfo (SvLogger& logger, const juce::String& message, int line)
{
    logger.logEvent (LogEvent ({}, Criticality::info, message, resultRecordSource, line));
}
} // namespace

//==============================================================================
UcAnalysisStats UcAnalysisPool::processResults()
{
    std::vector<UcAnalysisResult> toProcess;

    {
        const juce::ScopedLock sl (lock);
        toProcess.swap (results);
    }

    const auto count = [this] (int& counter)
    {
        const juce::ScopedLock sl (lock);
        ++counter;
    };

    if (!toProcess.empty())
    {
        const ScopedTransaction transaction (database.getDb());

        for (auto& result : toProcess)
        {
            auto& item = result.item;

            // The job's copy of the row is as old as the job: requests made meanwhile (through
            // other handles) and a removal of the row must be seen before anything is written,
            // or a stale flag word would be saved over the new one.
            if (item.isValid())
                item.refresh();

            logResultInfo (logger,
                           "Analysis " + getAnalysisStatusText (result.status) + " for " + item.getName(),
                           __LINE__);

            if (!item.isValid())
            {
                count (invalidItems);
                continue;
            }

            switch (result.status)
            {
                case UcAnalysisStatus::restoredFromArchive:
                case UcAnalysisStatus::completed:
                    applyResult (item, result);
                    break;

                case UcAnalysisStatus::fileNotFound:
                    if (item.isCloudStorage())
                    {
                        // Nothing can be uploaded for a file that is gone.
                        item.deleteFromDatabase();
                        LogEvent ({}, Criticality::error, "Removed item prior to upload.", resultRecordSource,
                                  __LINE__)
                            .post();
                    }
                    else
                    {
                        deferItem (item);
                        ++ucStats.itemsDeferred;
                    }
                    break;

                case UcAnalysisStatus::fileReadError:
                    // What the taggers found before the failure is kept, so that a file that
                    // always fails half-way still carries its partial analysis.
                    if (!result.data.isEmpty())
                        applyArchiveDataToCloudItem (item, result.data);

                    if (isRealFingerprint (result.data.hash))
                        storeFingerprint (item, result.data.hash, item.getFile(), true);

                    item.finishAnalysis (true);
                    count (failed);
                    break;

                case UcAnalysisStatus::cancelled:
                case UcAnalysisStatus::invalid:
                default:
                    // The item keeps its requests and is queued again by a later feed.
                    break;
            }
        }
    }

    // Pool threads may be counting finished jobs meanwhile: copied and reset under the lock.
    const juce::ScopedLock sl (lock);
    UcAnalysisStats stats;
    stats.finished = std::exchange (finished, 0);
    stats.applied = std::exchange (applied, 0);
    stats.deferred = std::exchange (deferred, 0);
    stats.invalidItems = std::exchange (invalidItems, 0);
    stats.failed = std::exchange (failed, 0);
    stats.reserved = std::exchange (reserved, 0);
    stats.rate = rate;
    return stats;
}

//==============================================================================
void UcAnalysisPool::applyResult (CloudItem& item, const UcAnalysisResult& result)
{
    const auto& data = result.data;

    // The flag word a job reports holds more than requests (it started as the item's whole
    // word); only the request bits it covered may be cleared or counted as done.
    const auto covered = result.flags & analysisRequestMask;

    if (data.isEmpty())
    {
        const juce::ScopedLock sl (lock);
        ++failed;
    }
    else
    {
        if ((covered & ~previewAiFlag) != 0)
        {
            applyArchiveDataToCloudItem (item, data);
        }
        else if ((covered & previewAiFlag) != 0)
        {
            // A preview is shown, never written: the tags go to the map only.
            const juce::ScopedLock sl (previewTags.lock);
            previewTags.tagsByItem[item.getUuid()].assign (data.tags.begin(), data.tags.end());
        }

        const auto pending = item.getSyncFlag() & analysisRequestMask & ~covered;

        if (pending != 0)
        {
            // Asked for more while the analysis ran: what was covered is done, the rest runs
            // again. This run is not counted as finished, the re-run will be.
            logResultInfo (logger, "Re-running analysis for " + item.getName(), __LINE__);

            const juce::ScopedLock sl (lock);
            item.getObject()->updateFlags (covered, 0);
            --finished;
            queueItem (item.getUuid());
        }
        else
        {
            if (result.status == UcAnalysisStatus::restoredFromArchive)
                ++ucStats.filesTaggedFromArchive;
            else
                ++ucStats.filesAnalysed;

            item.finishAnalysis (false);

            const juce::ScopedLock sl (lock);
            ++applied;
        }

        if (auto* notifier = database.getNotifier())
            notifier->itemChanged (item.getUuid(), 1);
    }

    if (isRealFingerprint (data.hash))
        storeFingerprint (item, data.hash, item.getFile(), false);

    // A cloud-storage item goes to the web service only once its content is known.
    if (serverQueue != nullptr && item.testFlagBit (CloudItemFlags::UPLOAD_WHEN_HASHED))
        item.addToServerWhenHashed (*serverQueue);
}

//==============================================================================
void UcAnalysisPool::deferItem (CloudItem& item)
{
    // Below a root already known to be missing there is nothing to find out: the item just waits
    // for its root to come back.
    if (item.isShown())
    {
        auto topmost = item;
        std::set<juce::Uuid> visited{item.getUuid()};

        while (!topmost.isRoot())
        {
            const auto parent = CloudItem::forUuid (database, topmost.getParentUuid());

            if (!parent.isValid())
            {
                // Cut off from the library root the rows can never be shown or found again.
                topmost.deleteFromDatabase();
                const juce::ScopedLock sl (lock);
                ++invalidItems;
                return;
            }

            // Rows whose parents form a loop never reach the root; they are only deferred.
            if (!visited.insert (parent.getUuid()).second)
                break;

            topmost = parent;
        }

        if (topmost.isRoot())
        {
            const auto root = database.getUserContentTopFolder (item);

            if (root.isValid() && root != item)
            {
                // A file missing because its whole root folder is gone (an unplugged drive)
                // hides the root rather than making the indexer archive everything below it.
                if (!root.getFile().exists())
                    database.setUserContentRootAvailable (root.getUuid(), false);
            }
            else
            {
                logger.log (
                    "Item with no suitable ancestor flagged to be analysed, marking it as deferred for "
                    "now.");
            }
        }
    }

    item.deferAnalysis();
    const juce::ScopedLock sl (lock);
    ++deferred;
}

//==============================================================================
void UcAnalysisPool::storeFingerprint (CloudItem& item, const juce::String& hash, const juce::File& file,
                                       bool clearHashFlag)
{
    const ScopedLogTimer timer ("analyseAndHash txn3", 10000);

    if (!item.isValid())
        return;

    item.setHash (hash, lastWriteMillisOf (file), clearHashFlag);
    item.setAttribute (DatabaseIds::fileSize, juce::String (file.existsAsFile() ? file.getSize() : 0));
}
