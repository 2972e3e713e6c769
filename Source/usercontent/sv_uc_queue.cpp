#include "sv_uc_queue.h"

#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/z_crash_submitter.h>

#include <algorithm>

namespace
{
constexpr int libraryWarningIntervalMs = 10000;
constexpr int pendingAnalysisListSize = 12;

const juce::int64 queuedAnalysisFlagMask = (juce::int64)CloudItemFlags::analysisMask();

/** A folder path that exists. juce::File asserts on relative paths, and a relative path can
    name nothing the watchers or the library know, so it counts as missing.
*/
bool isExistingAbsolutePath (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).exists();
}

/** A queued scan makes a new one redundant when it covers the same folder or an ancestor of it
    and is at least as thorough: an unforced request is covered by any queued scan, a forced one
    only by a forced one.
*/
bool isCoveredBy (const ScanInstruction& queued, const juce::File& folder, int force)
{
    const juce::File queuedFolder (queued.path);

    // Exact comparison on purpose: on this system Kick and kick are two folders.
    if (queued.path != folder.getFullPathName() && !folder.isAChildOf (queuedFolder))
        return false;

    return force == 0 || (force == 1 && queued.force == 1);
}
} // namespace

//==============================================================================
UserContentQueue::UserContentQueue (zel::AppOptions& appOptions, LocalSampleDatabase& libraryDatabase,
                                    std::function<void()> wakeFunction)
    : options (appOptions), database (libraryDatabase), wake (std::move (wakeFunction))
{
}

UserContentQueue::~UserContentQueue()
{
    stopTimer();
}

void UserContentQueue::wakeWorker()
{
    if (wake != nullptr)
        wake();
}

//==============================================================================
void UserContentQueue::addRoot (const juce::String& folderPath)
{
    if (!isExistingAbsolutePath (folderPath))
    {
        SvNotify::getInstance()->notify (1, SvNotify::kindError, "Cannot Add User Content",
                                         "Folder does not exist: " + folderPath, 0);
        return;
    }

    if (!juce::File (folderPath).isDirectory())
    {
        SvNotify::getInstance()->notify (2, SvNotify::kindError, "Cannot Add User Content",
                                         "Only directories can be added directly ", 0);
        return;
    }

    {
        const juce::ScopedLock sl (lock);

        for (auto* queued : scans)
            if (queued->path == folderPath)
                return;

        scans.add (new ScanInstruction{folderPath, juce::Uuid::null(), 1});
    }

    wakeWorker();
}

bool UserContentQueue::isRecordedFolder (const juce::String& path)
{
    return !database.findItemByPath (path, nullptr).isNull();
}

void UserContentQueue::addScanInstruction (const juce::String& folderPath, int force)
{
    if (!isExistingAbsolutePath (folderPath))
        return;

    const juce::File folder (folderPath);
    bool refusedAsLibraryFolder = false, notRecordedNearby = false;

    {
        const juce::ScopedLock sl (lock);

        for (auto* queued : scans)
            if (isCoveredBy (*queued, folder, force))
                return;

        auto recorded = database.findItemByPath (folderPath, nullptr);
        const auto item = CloudItem::forUuid (database, recorded);

        // A recorded folder that is not user content belongs to the library's own download
        // folder: indexing it as user content would list every product twice.
        if (item.isValid() && !item.isUserContent())
        {
            if (libraryWarningShown)
                return;

            libraryWarningShown = true;
            refusedAsLibraryFolder = true;
        }
        else
        {
            // A new folder is not recorded yet; the root that holds its parent holds it too.
            if (recorded.isNull())
                recorded = database.findItemByPath (folder.getParentDirectory().getFullPathName(), nullptr);

            if (recorded.isNull())
                notRecordedNearby = true;
            else
                scans.add (
                    new ScanInstruction{folderPath, database.getUserContentTopFolderUuid (recorded), force});
        }
    }

    // What follows runs without the lock: showing an error, the timer's own lock and the wake
    // must never wait for a thread that holds the queue.
    if (refusedAsLibraryFolder)
    {
        LogEvent (
            {}, Criticality::error,
            "The Sonivault Library Folder has been added as User content.\nRemove this folder from User "
            "Content OR change the Library Folder under Preferences > Options > Library Folder.\n\n" +
                folderPath,
            __FILE__, __LINE__)
            .post();
        startTimer (libraryWarningIntervalMs);
        return;
    }

    if (notRecordedNearby)
    {
        // A deeper new folder is found by the scan of its nearest recorded ancestor, which the
        // same change queues; only a folder under no root at all is a fault. The walk ends at "/",
        // whose parent is itself.
        auto ancestor = folder.getParentDirectory();

        for (auto next = ancestor.getParentDirectory(); next != ancestor;
             next = ancestor.getParentDirectory())
        {
            ancestor = next;

            if (isRecordedFolder (ancestor.getFullPathName()))
                return;
        }

        logAnalyticsEvent (
            __FILE__, __LINE__, 2,
            "Tried to add a scan instruction for a folder that was not under an existing root.  " +
                folderPath);
        return;
    }

    wakeWorker();
}

void UserContentQueue::timerCallback()
{
    stopTimer();

    const juce::ScopedLock sl (lock);
    libraryWarningShown = false;
}

void UserContentQueue::addMove (const juce::String& oldPath, const juce::String& newPath)
{
    {
        const juce::ScopedLock sl (lock);
        moves.add (new MoveInstruction{oldPath, newPath});
    }

    wakeWorker();
}

void UserContentQueue::queueRemoval (const juce::Uuid& item)
{
    {
        const juce::ScopedLock sl (lock);
        removals.add (item);
    }

    wakeWorker();
}

void UserContentQueue::removeRoot (const juce::Uuid& root)
{
    if (!root.isNull() && database.getParentUuid (root) == SpecialUuids::rootItem)
        queueRemoval (root);
}

void UserContentQueue::removeRootAtPath (const juce::String& folderPath)
{
    removeRoot (database.findItemByPath (folderPath, nullptr));
}

bool UserContentQueue::isQueuedForRemoval (const juce::Uuid& item) const
{
    const juce::ScopedLock sl (lock);
    return removals.contains (item);
}

void UserContentQueue::queueForAnalysis (const CloudItem& item)
{
    if (!item.matchesFlagSet())
        return;

    {
        const juce::ScopedLock sl (lock);
        analysisRequests.push_back (item.getUuid());
    }

    wakeWorker();
}

//==============================================================================
int UserContentQueue::getNextTaskKind() const
{
    const juce::ScopedLock sl (lock);

    if (!scans.isEmpty())
        return scanTask;

    if (!moves.isEmpty())
        return moveTask;

    if (!removals.isEmpty())
        return removalTask;

    return analysisTask;
}

std::unique_ptr<ScanInstruction> UserContentQueue::takeNextScanInstruction()
{
    const juce::ScopedLock sl (lock);
    return std::unique_ptr<ScanInstruction> (scans.removeAndReturn (0));
}

std::unique_ptr<MoveInstruction> UserContentQueue::takeNextMove()
{
    const juce::ScopedLock sl (lock);
    return std::unique_ptr<MoveInstruction> (moves.removeAndReturn (0));
}

juce::Uuid UserContentQueue::takeNextRemoval()
{
    const juce::ScopedLock sl (lock);

    if (removals.isEmpty())
        return juce::Uuid::null();

    return removals.removeAndReturn (0);
}

std::vector<juce::Uuid> UserContentQueue::takeAnalysisBatch (int count)
{
    std::vector<juce::Uuid> batch;

    {
        const juce::ScopedLock sl (lock);

        while ((int)batch.size() < count && !analysisRequests.empty())
        {
            batch.push_back (analysisRequests.back());
            analysisRequests.pop_back();
        }
    }

    // The query runs without the lock, so that the threads adding work never wait for it.
    const auto stillWanted = count - (int)batch.size();

    if (stillWanted > 0)
        for (const auto& uuid : database.getItemsWithFlag (queuedAnalysisFlagMask, stillWanted))
            batch.push_back (uuid);

    return batch;
}

std::vector<juce::Uuid> UserContentQueue::getPendingAnalysisItems()
{
    return database.getItemsWithFlag (queuedAnalysisFlagMask, pendingAnalysisListSize);
}

bool UserContentQueue::hasAnalysisRequests() const
{
    const juce::ScopedLock sl (lock);
    return !analysisRequests.empty();
}

std::vector<juce::Uuid> UserContentQueue::takeAllAnalysisRequests()
{
    std::vector<juce::Uuid> taken;

    {
        const juce::ScopedLock sl (lock);
        taken.swap (analysisRequests);
    }

    std::reverse (taken.begin(), taken.end());
    return taken;
}

bool UserContentQueue::hasWork()
{
    const juce::ScopedLock sl (lock);
    return !analysisRequests.empty() || !database.getItemsWithFlag (queuedAnalysisFlagMask, 1).empty();
}

//==============================================================================
bool UserContentQueue::shouldStop() const
{
    const juce::ScopedLock sl (lock);
    return stopCheck != nullptr && stopCheck();
}

void UserContentQueue::setStopCheck (std::function<bool()> check)
{
    const juce::ScopedLock sl (lock);
    stopCheck = std::move (check);
}
