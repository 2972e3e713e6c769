/*
 * Copies files and library items into cloud storage and deletes items from it, as jobs on a
 * low-priority thread, while questions and dialogs stay on the message thread. A copy request is
 * checked for folders going into themselves, used-up space and duplicate names, then joins a queue
 * guarded by jobLock. The worker takes jobs in order, passes one running UcStorageCapacity down
 * through the recursion, and records progress under progressLock. A timer on the message thread
 * reads that progress and drives the dialog. Callbacks that use the object later hold a weak
 * reference to aliveFlag and do nothing once it has expired.
 */
#include "sv_uc_storage.h"

#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <database/sv_server_queue_interface.h>
#include <database/z_sqlite.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/sv_utilities.h>
#include <network/sv_url.h>
#include <sync/server_queue.h>
#include <sync/server_queue_actions.h>
#include <sync/sv_account_information.h>
#include <zel/zel_app_options.h>

#include <climits>
#include <set>
#include <stdlib.h>

namespace
{
constexpr int storageProgressPeriodMs = 250;
constexpr int storageThreadStopLimitMs = 20000;
// Rows deleted per transaction: 120 doomed items go in three transactions of 50, 50 and 20.
constexpr int storageDeleteBatch = 50;

// The two flags are tested together in processCopyJob: an item with either one is copied without
// the check that its files are on this disk.
constexpr juce::uint64 storageCloudFlag = CloudItemFlags::mask (CloudItemFlags::CLOUD_STORAGE);
constexpr juce::uint64 storageUserContentFlag = CloudItemFlags::mask (CloudItemFlags::USER_CONTENT);

// The web pages of the storage offers belong to the installation, not to the program.
const juce::Identifier storageUpgradeUrlKey ("storage_upgrade_url");
const juce::Identifier subscriptionOptionsUrlKey ("subscription_options_url");

/** The folder's real place, links resolved; the path itself when it cannot be resolved. */
juce::String resolvedStoragePath (const juce::File& folder)
{
    // Given a null buffer, realpath allocates the result itself, so it must be released with free,
    // and only after the text has been copied out. It returns null for a path that does not exist,
    // which leads to the fallback below.
    if (char* real = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr))
    {
        const auto text = juce::String::fromUTF8 (real);
        ::free (real);
        return text;
    }

    return folder.getFullPathName();
}

/** True when the folder is the other one or lies below it; Linux names are case-sensitive. */
bool isSameOrBelowStorageFolder (const juce::String& folder, const juce::String& other)
{
    // The slash keeps siblings apart: "/music/drums" lies below "/music", but "/music2" does not.
    // A path that already ends in a slash, such as the root "/", gets no second one, which nothing
    // would match.
    return folder == other || folder.startsWith (other.endsWithChar ('/') ? other : other + "/");
}

// Counts what lies below a folder, not the folder itself; a path that is not a folder counts as 1.
// A folder holding one file and a subfolder with two files gives 1 + (1 + 2) = 4. The walked set
// is shared by the whole recursion, so a folder reached twice has its contents counted once.
int countStoragePathsBelow (const juce::File& path, std::set<juce::String>& walked)
{
    if (!path.isDirectory())
        return 1;

    // A link back into a folder of this walk would make the count go on for ever.
    if (!walked.insert (resolvedStoragePath (path)).second)
        return 0;

    int count = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (path, false, "*", juce::File::findFilesAndDirectories))
        count += entry.isDirectory() ? 1 + countStoragePathsBelow (entry.getFile(), walked) : 1;

    return count;
}

void openStoragePage (const juce::Identifier& key, const juce::String& campaign)
{
    // The address is looked up on each call, and a missing one only costs a warning in the log:
    // the user's click then opens nothing.
    const auto address = zel::getAppOptions()->getValue (key).toString();

    if (address.isEmpty())
    {
        SV_LOG_EVENT ({}, Criticality::warning, "no web page set for " + key.toString()).post();
        return;
    }

    SvURL (address).launchInDefaultBrowserWithCampaign (campaign);
}
} // namespace

//==============================================================================
UcStorage::UcStorage (LocalSampleDatabase& databaseToUse, SvAccountInformation* accountToUse,
                      ServerQueueInterface* serverQueueToUse, std::function<void()> wakeToUse)
    : juce::Thread ("Cloud Storage analysis Thread"), database (databaseToUse), account (accountToUse),
      serverQueue (serverQueueToUse), wake (std::move (wakeToUse))
{
}

// The order matters. Expiring aliveFlag first turns callbacks still waiting on the message thread
// into no-ops, so none can start the timer again after it is stopped below. The worker must have
// ended before the dialog and the queue are torn down, since it uses the members until then.
UcStorage::~UcStorage()
{
    aliveFlag.reset();

    {
        const juce::ScopedLock sl (progressLock);
        progress.cancelled = true;
    }

    stopThreadOrCrash (*this, storageThreadStopLimitMs);
    stopTimer();

    if (dialogShown && dialogHost != nullptr)
        dialogHost->hideProgressDialog();

    const juce::ScopedLock sl (jobLock);
    // Jobs that were not yet taken are dropped here without being run.
    jobs.clear();
}

void UcStorage::setDownloader (std::function<bool (const CloudItem&)> downloaderToUse)
{
    // Called later from the worker in processCopyJob and read there without a lock, so it has to
    // be set before jobs are queued.
    downloader = std::move (downloaderToUse);
}

void UcStorage::setDialogHost (UcDialogHost* host)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (dialogShown && dialogHost != nullptr && host != dialogHost)
    {
        // The old host loses its dialog, and clearing dialogShown lets the next progressTick open
        // one on the new host if a copy is still going on.
        dialogHost->hideProgressDialog();
        dialogShown = false;
    }

    dialogHost = host;
}

//==============================================================================
void UcStorage::setStorageFigures (std::function<std::pair<juce::int64, juce::int64>()> capacityAndUsed)
{
    // Once set, these figures replace the account's in both getCapacity and getUsed. Both are
    // called on the message thread when a request comes in and on the worker when its job starts,
    // so the function must cope with either thread.
    storageFigures = std::move (capacityAndUsed);
}

juce::int64 UcStorage::getCapacity() const
{
    if (storageFigures != nullptr)
        return storageFigures().first;

    // Without an account the limit is the largest possible number and the used space is 0, so a
    // request is not turned away for lack of space.
    return account != nullptr ? account->getStorageLimit() : std::numeric_limits<juce::int64>::max();
}

juce::int64 UcStorage::getUsed() const
{
    if (storageFigures != nullptr)
        return storageFigures().second;

    return account != nullptr ? account->getStorageUsed() : 0;
}

// Whole numbers below 1024 are returned without a unit, so 512 gives "512". Larger values are
// divided by 1024 until they drop below it: 1536 with two decimals becomes 1.5 after one step and
// gives "1.50 Kb". A negative value is formatted by its size, with the sign put in front.
juce::String UcStorage::formatByteSize (juce::int64 bytes, int decimals)
{
    const char* units[] = {"Kb", "Mb", "Gb", "Tb"};
    const auto negative = bytes < 0;
    auto value = std::abs ((double)bytes);

    if (value < 1024.0)
        return (negative ? "-" : "") + juce::String (bytes < 0 ? -bytes : bytes);

    // Starts one below the first unit because a value that gets here is divided at least once,
    // which brings the index to 0. The limit of 3 keeps it inside the array, so huge values stay
    // in the last unit.
    int unit = -1;

    while (value >= 1024.0 && unit < 3)
    {
        value /= 1024.0;
        ++unit;
    }

    return (negative ? "-" : "") + juce::String (value, decimals) + " " + units[unit];
}

// Puts "(copy)" before the last dot until no child of the folder has the name: with "kick.wav"
// taken the result is "kick(copy).wav", and with that taken too, "kick(copy)(copy).wav". The dot
// rule holds for folders as well, so "v1.2" becomes "v1(copy).2". The answer is good only until
// the folder's children change, so it is asked for just before each copy.
juce::String UcStorage::uniqueChildName (const CloudItem& folder, const juce::String& name) const
{
    const auto dot = name.lastIndexOfChar ('.');
    auto base = dot >= 0 ? name.substring (0, dot) : name;
    const auto extension = dot >= 0 ? name.substring (dot) : juce::String();

    std::set<juce::String> taken;

    for (const auto& child : folder.getChildren (CloudItem::allChildren))
        taken.insert (child.getName());

    while (taken.count (base + extension) > 0)
        base << "(copy)";

    return base + extension;
}

juce::StringArray UcStorage::findDuplicateNames (const CloudItem& folder,
                                                 const std::vector<UcStorageEntry>& entries) const
{
    // Entries are compared with the target's present children only, not with each other. Two
    // entries with the same new name raise no question here; uniqueChildName tells them apart when
    // the second one is copied.
    std::set<juce::String> childNames;

    for (const auto& child : folder.getChildren (CloudItem::allChildren))
        childNames.insert (child.getName());

    juce::StringArray duplicates;

    for (const auto& entry : entries)
    {
        // A path's name is its last component (the disk's separator here is "/").
        const auto name = entry.uuid.isNull() ? juce::File (entry.path).getFileName()
                                              : CloudItem::forUuid (database, entry.uuid).getName();

        if (childNames.count (name) > 0)
            duplicates.add (name);
    }

    return duplicates;
}

bool UcStorage::wouldCopyIntoItself (const CloudItem& target, const UcStorageEntry& entry) const
{
    if (!entry.uuid.isNull())
    {
        const auto item = CloudItem::forUuid (database, entry.uuid);
        // Only a folder can contain the target, so a plain file passes at once. Dropping a folder
        // on itself counts as well as dropping it on something below it.
        return item.isValid() && item.isDirectory() && (item == target || item.isAncestorOf (target));
    }

    const juce::File path (entry.path);

    // A path that is empty, relative or not a folder cannot hold the target, and the answer is no
    // before any links are resolved.
    if (entry.path.isEmpty() || !juce::File::isAbsolutePath (entry.path) || !path.isDirectory())
        return false;

    // The target's own folder on disk, when it has one, must not lie inside the copied folder.
    const auto targetFolder = target.getFile();

    if (targetFolder == juce::File() || !targetFolder.isDirectory())
        return false;

    // Both sides are resolved first, so a target reached through a link is still recognised as
    // lying inside the copied folder.
    return isSameOrBelowStorageFolder (resolvedStoragePath (targetFolder), resolvedStoragePath (path));
}

int UcStorage::countPathsBelow (const juce::File& path)
{
    // Each call starts with an empty set, so two separate paths that lead to the same folder are
    // both counted in full.
    std::set<juce::String> walked;
    return countStoragePathsBelow (path, walked);
}

//==============================================================================
void UcStorage::addToCloudStorage (const CloudItem& target, const std::vector<UcStorageEntry>& entries)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (account != nullptr)
        account->requestRefresh();

    for (const auto& entry : entries)
    {
        if (wouldCopyIntoItself (target, entry))
        {
            SvNotify::getInstance()->notify (0, SvNotify::kindError, "Cannot copy a folder into itself",
                                             "A folder cannot be copied into itself or into a folder inside it. "
                                             "Nothing was copied.",
                                             0);
            // One bad entry turns down the whole request, before anything is queued, which is what
            // the message tells the user.
            return;
        }
    }

    const auto capacity = getCapacity(), used = getUsed();

    // Only an account already over its limit is stopped here; one exactly at the limit goes on,
    // and the worker decides with isFull before each entry.
    if (capacity < used)
    {
        offerStorageTopUp (formatByteSize (capacity, 2));
        return;
    }

    const auto duplicates = findDuplicateNames (target, entries);

    if (duplicates.isEmpty())
    {
        queueCopy (target.getUuid(), entries);
        return;
    }

    // The answer comes after this method has returned, so the lambda takes the target's uuid and
    // its own copies of the lists, and looks the items up again when it runs. It holds aliveFlag
    // weakly, so an open question does not keep the flag alive.
    const auto targetUuid = target.getUuid();
    const auto alive = aliveFlag;
    SvNotify::getInstance()->askWithButtons (
        0, "Duplicate names",
        "What would you like to do with the following duplicate items?\r\n" + duplicates.joinIntoString (", "),
        "Don't copy", "Replace", "Keep both", 500,
        [this, alive = std::weak_ptr<bool> (alive), targetUuid, entries, duplicates] (SvNotify::ButtonResult result)
        {
            if (alive.expired())
                return;

            const auto nameOf = [this] (const UcStorageEntry& entry)
            {
                return entry.uuid.isNull() ? juce::File (entry.path).getFileName()
                                           : CloudItem::forUuid (database, entry.uuid).getName();
            };

            if (result == SvNotify::thirdButton)
            {
                // Keeping both needs no renaming here: the worker gives each entry a free name, so
                // a second "kick.wav" arrives as "kick(copy).wav".
                queueCopy (targetUuid, entries);
            }
            else if (result == SvNotify::secondButton)
            {
                // An entry that is already one of the target's children would be deleted by its
                // own replacement: it stays where it is, neither deleted nor copied.
                const auto targetItem = CloudItem::forUuid (database, targetUuid);
                std::set<juce::Uuid> alreadyThere;
                std::vector<UcStorageEntry> toCopy;

                for (const auto& entry : entries)
                {
                    // An entry given as a path may already have a row in the database. It is
                    // looked up so that the test for being in the target works for paths as well
                    // as for uuids.
                    const auto uuid = entry.uuid.isNull() ? database.findItemByPath (entry.path, nullptr) : entry.uuid;
                    const auto item = CloudItem::forUuid (database, uuid);

                    if (item.isValid() && item.getParentUuid() == targetUuid)
                        alreadyThere.insert (uuid);
                    else
                        toCopy.push_back (entry);
                }

                // Deletion before copying also settles the names: the worker picks each name when
                // it copies, so the replaced item must be gone by then or the new one would be
                // called "(copy)".
                auto deletion = std::make_unique<UcStorageJob>();
                deletion->kind = UcStorageJob::deleteFromStorage;

                for (const auto& child : targetItem.getChildren (CloudItem::allChildren))
                    if (duplicates.contains (child.getName()) && alreadyThere.count (child.getUuid()) == 0)
                        deletion->items.push_back (child.getUuid());

                auto copy = std::make_unique<UcStorageJob>();
                copy->target = targetUuid;
                copy->entries = std::move (toCopy);

                // Both under one lock: the deletion must come first, with nothing between.
                {
                    const juce::ScopedLock sl (jobLock);
                    jobs.push_back (std::move (deletion));
                    jobs.push_back (std::move (copy));
                }

                if (!isThreadRunning() && !runsJobsInline)
                    startThread (juce::Thread::Priority::low);
            }
            else if (result == SvNotify::firstButton)
            {
                // Only the clashing entries are left out; the others are still copied. If all of
                // them clash, an empty job is queued and adds nothing.
                std::vector<UcStorageEntry> kept;

                for (const auto& entry : entries)
                    if (!duplicates.contains (nameOf (entry)))
                        kept.push_back (entry);

                queueCopy (targetUuid, std::move (kept));
            }
        },
        0);
}

void UcStorage::deleteFromCloudStorage (const std::vector<CloudItem>& items)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (account != nullptr)
        account->requestRefresh();

    auto job = std::make_unique<UcStorageJob>();
    job->kind = UcStorageJob::deleteFromStorage;

    // Items outside cloud storage and those directly under the root item are passed over silently.
    // If none are left, the job is still queued and deletes nothing.
    for (const auto& item : items)
        if (item.isValid() && item.isCloudStorage() && item.getParentUuid() != SpecialUuids::rootItem)
            job->items.push_back (item.getUuid());

    queueJob (std::move (job));
}

void UcStorage::queueCopy (const juce::Uuid& target, std::vector<UcStorageEntry> entries)
{
    auto job = std::make_unique<UcStorageJob>();
    job->target = target;
    job->entries = std::move (entries);
    queueJob (std::move (job));
}

void UcStorage::queueJob (std::unique_ptr<UcStorageJob> job)
{
    {
        const juce::ScopedLock sl (jobLock);
        jobs.push_back (std::move (job));
    }

    // With runsJobsInline set no thread is started, and the job waits until runPendingJobs is
    // called directly.
    if (!isThreadRunning() && !runsJobsInline)
        startThread (juce::Thread::Priority::low);
}

std::unique_ptr<UcStorageJob> UcStorage::takeNextJob()
{
    const juce::ScopedLock sl (jobLock);

    if (jobs.empty())
        return {};

    // The job leaves the queue before it is run, so jobLock is not held during the work and new
    // requests can be queued meanwhile.
    auto job = std::move (jobs.front());
    jobs.pop_front();
    return job;
}

int UcStorage::getNumPendingJobs() const
{
    const juce::ScopedLock sl (jobLock);
    return (int)jobs.size();
}

//==============================================================================
void UcStorage::run()
{
    // Declared before the work so that it is destroyed after the last job has finished with this
    // thread's connection.
    const ConnectionRetirer retirer (database.getDb());
    runPendingJobs();
}

void UcStorage::runPendingJobs()
{
    while (auto job = takeNextJob())
    {
        if (threadShouldExit())
            break;

        if (job->kind == UcStorageJob::copyIntoStorage)
            processCopyJob (*job);
        else
            processDeleteJob (*job);
    }

    // Copying shows the analysis notice once until this reset, so a long queue gives one notice
    // and the next run can give another.
    analysisNoticeShown = false;
}

// Works in two passes: first the server is told about the requested items and their subtrees are
// listed, while all rows still exist; then the listed rows are deleted in batches. The server call
// is made for the requested items only, not for each item below them.
void UcStorage::processDeleteJob (const UcStorageJob& job)
{
    std::vector<juce::Uuid> doomed;
    std::set<juce::Uuid> listed;

    // Children before their parent, each once; a loop in the rows is not followed round.
    std::function<void (const CloudItem&)> listSubtree = [&] (const CloudItem& item)
    {
        // Also covers overlapping requests: when a folder and one of its children are both in the
        // job, the child is listed once.
        if (!listed.insert (item.getUuid()).second)
            return;

        if (item.isDirectory())
            for (const auto& child : item.getChildren (CloudItem::allChildren))
                listSubtree (child);

        doomed.push_back (item.getUuid());
    };

    {
        const ScopedTransaction transaction (database.getDb());

        for (const auto& uuid : job.items)
        {
            const auto item = CloudItem::forUuid (database, uuid);

            if (!item.isValid())
                continue;

            if (serverQueue != nullptr)
                item.removeFromServer (*serverQueue);

            listSubtree (item);
        }
    }

    for (size_t start = 0; start < doomed.size(); start += storageDeleteBatch)
    {
        // A transaction per batch keeps a large deletion from holding the database in one long
        // write. As children come first, a stop between batches leaves no child behind whose
        // parent is already gone.
        const ScopedTransaction transaction (database.getDb());

        for (auto i = start; i < juce::jmin (doomed.size(), start + storageDeleteBatch); ++i)
        {
            const auto item = CloudItem::forUuid (database, doomed[i]);
            // Read before the row is deleted, because the parent is what the notifier has to be
            // told about afterwards.
            const auto parent = item.getParentUuid();
            item.deleteFromDatabase();

            if (auto* notifier = database.getNotifier())
                notifier->itemChanged (parent, 2);
        }
    }
}

void UcStorage::reportChildrenChanged (const CloudItem& folder)
{
    if (auto* notifier = database.getNotifier())
        notifier->itemChanged (folder.getUuid(), 2);
}

bool UcStorage::isCancelled() const
{
    const juce::ScopedLock sl (progressLock);
    return progress.cancelled;
}

// A folder is available only when each file below it is on disk, so one missing file rules out the
// whole folder. An empty folder counts as available.
bool UcStorage::isAvailableLocally (const CloudItem& item) const
{
    if (!item.isDirectory())
        return item.getFile().existsAsFile();

    for (const auto& child : item.getChildren (CloudItem::allChildren))
        if (!isAvailableLocally (child))
            return false;

    return true;
}

void UcStorage::processCopyJob (const UcStorageJob& job)
{
    const auto target = CloudItem::forUuid (database, job.target);

    if (!target.isValid() || !target.isDirectory())
    {
        SV_LOG_EVENT ({}, Criticality::error, "Cannot drag to an item that is not a folder. ")
            .withFilename (target.getName())
            .post();
        return;
    }

    // The figures are read once per job and then kept up by adding each copied file's size, so the
    // job does not depend on the account refreshing its own numbers meanwhile.
    UcStorageCapacity capacity;
    capacity.capacity = getCapacity();
    capacity.used = getUsed();
    const auto capacityText = formatByteSize (capacity.capacity, 2);

    const auto isOwnOrStored = [] (const CloudItem& item)
    { return (item.getSyncFlag() & (storageCloudFlag | storageUserContentFlag)) != 0; };

    // Missing files are asked for before the copy loop begins. A folder never exists as a file, so
    // a library folder is passed to the downloader even when its contents are there. The result is
    // not looked at: the loop below checks for itself what has arrived.
    if (downloader != nullptr)
    {
        for (const auto& entry : job.entries)
        {
            const auto item = CloudItem::forUuid (database, entry.uuid);

            if (!entry.uuid.isNull() && item.isValid() && !isOwnOrStored (item) && !item.getFile().existsAsFile())
                downloader (item);
        }
    }

    std::vector<juce::String> paths;
    bool downloadNoticeShown = false;

    for (const auto& entry : job.entries)
    {
        if (threadShouldExit())
            return;

        if (capacity.isFull())
        {
            // Jobs run on the worker, and the offer must be made on the message thread. The text
            // is captured by value because this method has returned by the time the call runs.
            juce::MessageManager::callAsync ([this, alive = std::weak_ptr<bool> (aliveFlag), capacityText]
                                             {
                                                 if (!alive.expired())
                                                     offerStorageTopUp (capacityText);
                                             });
            reportChildrenChanged (target);
            return;
        }

        // Checked again here: the folders may have moved since the request was made.
        if (wouldCopyIntoItself (target, entry))
            continue;

        const auto uuid = entry.uuid.isNull() ? database.findItemByPath (entry.path, nullptr) : entry.uuid;

        if (uuid.isNull())
        {
            // Paths without a row are gathered and handled after the items, so that they can be
            // counted together and the progress has its total before the first one is added.
            paths.push_back (entry.path);
            continue;
        }

        const auto item = CloudItem::forUuid (database, uuid);

        if (!item.isValid())
            continue;

        if (!isOwnOrStored (item) && !isAvailableLocally (item))
        {
            if (!downloadNoticeShown)
            {
                // The notice is shown once per job, however many entries are passed over for this
                // reason.
                downloadNoticeShown = true;
                SvNotify::getInstance()->notify (0, SvNotify::kindInformation, "Download Items First",
                                                 "Items must be downloaded prior to adding them to cloud storage", 0);
            }

            continue;
        }

        copyItemToCloudStorage (target, capacity, item, uniqueChildName (target, item.getName()));
    }

    if (!paths.empty())
    {
        int total = 0;

        for (const auto& path : paths)
            total += countPathsBelow (juce::File (path));

        beginProgress (total);

        for (const auto& path : paths)
        {
            if (isCancelled() || threadShouldExit())
                break;

            // The list holds the folders from this path down to the current one, so each path
            // starts with an empty one.
            std::vector<juce::String> foldersInWalk;
            addPathToCloudStorage (target, juce::File (path), capacity,
                                   uniqueChildName (target, juce::File (path).getFileName()), foldersInWalk);
        }

        // Called once after all the paths, also when the user cancelled, since the files added up
        // to then remain.
        if (wake != nullptr)
            wake();

        endProgress();
    }

    // Reached when space ran out during the copying: the offer then names how many items were
    // refused. A job that meets full storage at the start of an entry has already returned above
    // with the other offer.
    if (capacity.isFull() && capacity.notAdded > 0)
    {
        const auto notAdded = capacity.notAdded;
        juce::MessageManager::callAsync ([this, alive = std::weak_ptr<bool> (aliveFlag), capacityText, notAdded]
                                         {
                                             if (!alive.expired())
                                                 offerStorageUpgrade (capacityText, notAdded);
                                         });
    }

    reportChildrenChanged (target);
}

// An item already in cloud storage is moved rather than copied and takes no extra space; anything
// else goes to copyLibraryItem.
void UcStorage::copyItemToCloudStorage (const CloudItem& target, UcStorageCapacity& capacity, const CloudItem& item,
                                        const juce::String& name)
{
    if (!item.isCloudStorage())
    {
        copyLibraryItem (item, target, capacity, name);
        return;
    }

    const ScopedTransaction transaction (database.getDb());

    if (!item.moveTo (target) || !item.isSynced())
        return;

    // Loaded again after the move, so that the name is compared with the row as it is now. A
    // failed rename is only logged: the item keeps its old name in the new folder.
    const auto current = CloudItem::forUuid (database, item.getUuid());

    if (current.getName() != name && !current.rename (name))
    {
        SV_LOG_EVENT ({}, Criticality::warning, "Could not renmame cloud storage item as part of move")
            .withUuid (item.getUuid())
            .withAdditionalData (name)
            .post();
    }

    // The update is queued after the move and the rename so that it is built from the final row.
    // The cast gives null for no queue or for another kind of queue, and then nothing is sent.
    if (auto* queue = dynamic_cast<ServerQueue*> (serverQueue))
        queue->addAction (std::make_unique<ServerQueueActionUpdateItem> (CloudItem::forUuid (database, item.getUuid())));
}

void UcStorage::copyLibraryItem (const CloudItem& item, const CloudItem& target, UcStorageCapacity& capacity,
                                 const juce::String& name)
{
    if (threadShouldExit())
        return;

    if (item.matchesFlagSet())
    {
        // The exchange sets the flag and reads its old value in one step, so only the first item
        // refused in this run shows the notice.
        if (!analysisNoticeShown.exchange (true))
            SvNotify::getInstance()->notify (0, SvNotify::kindInformation, "Analysis incomplete",
                                             "Please wait until analysis is complete before adding to cloud storage.", 0);
        return;
    }

    if (capacity.isFull())
    {
        // A refused folder counts as one item whatever it holds, because its children are not
        // visited.
        ++capacity.notAdded;
        return;
    }

    ++capacity.attempted;

    if (item.isDirectory())
    {
        CloudItem folder;
        {
            // The folder must exist before its children, which are copied into it. Its transaction
            // closes with this block, so it is not held open while the whole subtree is copied.
            const ScopedTransaction transaction (database.getDb());
            folder = CloudItem::createCloudStorageCopy (database, item, target, name);

            if (folder.isValid() && serverQueue != nullptr)
                folder.addToServer (*serverQueue);
        }

        if (!folder.isValid())
            return;

        for (const auto& child : item.getChildren (CloudItem::allChildren))
            copyLibraryItem (child, folder, capacity, {});

        return;
    }

    const ScopedTransaction transaction (database.getDb());
    const auto copy = CloudItem::createCloudStorageCopy (database, item, target, name);

    if (copy.isValid())
    {
        // The size is added after the copy, and isFull is asked before it without knowing the
        // size, so the file that crosses the limit is still stored and the next one is refused.
        capacity.used += item.getFile().getSize();

        if (serverQueue != nullptr)
            copy.addToServer (*serverQueue);
    }
}

// Adds a path from disk and, for a folder, everything below it. Folders are queued for the server
// at once; files only get their database row here, and the caller calls wake when all paths are
// through.
void UcStorage::addPathToCloudStorage (const CloudItem& target, const juce::File& path, UcStorageCapacity& capacity,
                                       const juce::String& name, std::vector<juce::String>& foldersInWalk)
{
    if (path == juce::File() || !path.exists())
    {
        SV_LOG_EVENT ({}, Criticality::error, "Cannot add non-existent file to storage.")
            .withFilename (path.getFullPathName())
            .post();
        return;
    }

    if (threadShouldExit())
        return;

    if (capacity.isFull())
    {
        ++capacity.notAdded;
        return;
    }

    ++capacity.attempted;

    if (path.isDirectory())
    {
        // A folder link leading back into the walk would be copied without end.
        const auto real = resolvedStoragePath (path);

        // Only the folders above this one are compared, by their real place. Two links side by
        // side to the same folder are therefore both copied, while a link back to a parent is not
        // followed.
        if (std::find (foldersInWalk.begin(), foldersInWalk.end(), real) != foldersInWalk.end())
            return;

        CloudItem folder;
        {
            const ScopedTransaction transaction (database.getDb());
            folder = CloudItem::createCloudStorageItemFromFile (database, path, target, name);

            if (folder.isValid() && serverQueue != nullptr)
                folder.addToServer (*serverQueue);
        }

        {
            const juce::ScopedLock sl (progressLock);
            // Counted whether or not the row could be created, so that a failure does not hold the
            // bar back.
            ++progress.done;
        }

        reportChildrenChanged (target);

        if (!folder.isValid())
            return;

        foldersInWalk.push_back (real);

        for (const auto& entry :
             juce::RangedDirectoryIterator (path, false, "*", juce::File::findFilesAndDirectories))
        {
            // Leaving by break, not return, lets the folder be taken off the list below, which
            // keeps the list right for the callers further up.
            if (threadShouldExit() || isCancelled())
                break;

            addPathToCloudStorage (folder, entry.getFile(), capacity, {}, foldersInWalk);
        }

        foldersInWalk.pop_back();
        return;
    }

    if (!path.existsAsFile())
    {
        SV_LOG_EVENT ({}, Criticality::error, "File added to cloud storage does not exist. ")
            .withFilename (path.getFullPathName())
            .post();
        return;
    }

    {
        const ScopedTransaction transaction (database.getDb());

        if (CloudItem::createCloudStorageItemFromFile (database, path, target, name).isValid())
            capacity.used += path.getSize();
    }

    {
        const juce::ScopedLock sl (progressLock);
        ++progress.done;
    }

    reportChildrenChanged (target);
}

//==============================================================================
void UcStorage::beginProgress (int total)
{
    {
        // The state is filled in before the timer starts: a tick that found show still false would
        // stop the timer, and no dialog would appear.
        const juce::ScopedLock sl (progressLock);
        progress.cancelled = false;
        progress.done = 0;
        progress.total = total;
        progress.message = "Your content is being analysed, tagged and uploaded.";
        progress.title = "Uploading to storage";
        progress.show = true;
    }

    // The dialog waits for the first tick: a copy done within 250 ms shows none.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        startTimer (storageProgressPeriodMs);
        return;
    }

    juce::MessageManager::callAsync ([this, alive = std::weak_ptr<bool> (aliveFlag)]
                                     {
                                         if (!alive.expired())
                                             startTimer (storageProgressPeriodMs);
                                     });
}

void UcStorage::endProgress()
{
    const juce::ScopedLock sl (progressLock);
    // Only the flag changes here, on the worker; the next tick sees it, hides the dialog and stops
    // the timer.
    progress.show = false;
}

UcStorage::ProgressState UcStorage::getProgressState() const
{
    const juce::ScopedLock sl (progressLock);
    return progress;
}

int UcStorage::getProgressTimerInterval() const
{
    return isTimerRunning() ? getTimerInterval() : 0;
}

void UcStorage::timerCallback()
{
    progressTick();
}

void UcStorage::progressTick()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (dialogHost == nullptr)
        return;

    ProgressState state;
    {
        const juce::ScopedLock sl (progressLock);
        // The tick works on a copy, so the worker does not wait for the lock while the dialog is
        // being drawn.
        state = progress;
    }

    if (state.show)
    {
        if (!dialogShown)
        {
            dialogShown = true;
            dialogHost->showProgressDialog (state.title, state.message,
                                            [this, alive = std::weak_ptr<bool> (aliveFlag)]
                                            {
                                                if (alive.expired())
                                                    return;

                                                const juce::ScopedLock sl (progressLock);
                                                // Cancelling only sets the flag. The walk stops at
                                                // its next entry, what was already added stays, and
                                                // the dialog goes when endProgress has been called.
                                                progress.cancelled = true;
                                            });
        }

        // With 3 of 12 done the bar gets 0.25; a total of 0 gives 0 instead of a division by zero.
        dialogHost->setProgressDialogProgress (state.total > 0 ? (double)state.done / (double)state.total : 0.0);
        return;
    }

    if (dialogShown)
    {
        dialogShown = false;
        dialogHost->hideProgressDialog();
    }

    stopTimer();
}

//==============================================================================
void UcStorage::offerStorageTopUp (const juce::String& capacityText)
{
    // The answer's callback keeps only the text and not the object, so it needs no check of
    // aliveFlag and still works after the object is gone.
    JUCE_ASSERT_MESSAGE_THREAD

    SvNotify::getInstance()->askTwoButtons ("Top up Storage?",
                                            "Your current subscription includes " + capacityText + " of Storage.",
                                            "Upgrade Options", "Cancel",
                                            [capacityText] (SvNotify::ButtonResult result)
                                            {
                                                if (result != SvNotify::firstButton)
                                                    return;

                                                LogEvent ({}, Criticality::info, "launching subscription url",
                                                          "sv_user_notification.cpp", __LINE__)
                                                    .withAdditionalData ("feature_dialog " + capacityText)
                                                    .post();
                                                openStoragePage (subscriptionOptionsUrlKey,
                                                                 "feature_dialog " + capacityText);
                                            });
}

void UcStorage::offerStorageUpgrade (const juce::String& capacityText, int notAdded)
{
    JUCE_ASSERT_MESSAGE_THREAD

    SvNotify::getInstance()->askWithButtons (
        0, "Storage capacity exceeded",
        "Your " + capacityText + " of storage is full. " + juce::String (notAdded) + " items were not added.",
        "Upgrade Plan", "Cancel", {}, 400,
        [] (SvNotify::ButtonResult result)
        {
            // Closing the question or pressing Cancel ends here, so the page opens only for the
            // upgrade button.
            if (result != SvNotify::firstButton)
                return;

            SV_LOG_EVENT ({}, Criticality::info, "launching subscription url")
                .withAdditionalData ("storage_capacity")
                .post();
            openStoragePage (storageUpgradeUrlKey, "storage_capacity");
        },
        0);
}
