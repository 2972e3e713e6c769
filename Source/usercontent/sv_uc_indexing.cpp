/*
 * Brings the library's record of a user content folder into line with what is on disk, one scan
 * instruction at a time. startScan() finds where the folder hangs in the library and whether its
 * listing hash makes a scan needless; scanFolder() then walks the tree depth first, recording a
 * folder, then its files, then its subfolders. Two chains grow and shrink with that recursion: the
 * uuids that new items are made with, and the on-disk identities that stop loops. Recorded items
 * missing from the disk are handed to the queue for removal. A listing hash is stored only after a
 * walk that was not abandoned.
 */
#include "sv_uc_indexing.h"

#include "sv_uc_folder_listing.h"
#include "sv_uc_index_hash.h"

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/directory_information_cache.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/sv_regular_file.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_file_logger.h>
#include <foundation/z_scoped_log_timer.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>
#include <climits>

namespace
{
const juce::Identifier indexingHashAttribute ("_ucIndexingHash");

/** A folder's files are committed this many at a time, so that the database's transaction lock
    is never held for the whole of a large folder.
*/
constexpr int filesPerTransaction = 50;

/** The machine name is cut to what the host-name field of other machines' records holds. */
constexpr int maxMachineNameLength = 127;

using FolderIdentity = UcFolderIdentity;

/** The identities of every folder above the given one, up to the file system root: a link below
    the scanned folder that leads back to any of them must not be entered either.
*/
std::vector<FolderIdentity> identitiesOfAncestors (const juce::File& folder)
{
    // For /a/b/c the loop collects /a/b, /a and /, ending at the folder that is its own parent. A
    // folder whose identity cannot be read is left out.
    std::vector<FolderIdentity> identities;

    for (auto parent = folder.getParentDirectory();; parent = parent.getParentDirectory())
    {
        FolderIdentity identity;

        if (readFolderIdentity (parent.getFullPathName(), identity))
            identities.push_back (identity);

        if (parent.getParentDirectory() == parent)
            break;
    }

    // Outermost first is the order in which ScopedChainEntry goes on appending deeper folders.
    std::reverse (identities.begin(), identities.end());
    return identities;
}

/** Stores the listing hash of a completely scanned folder in a transaction of its own. False
    when the folder's item no longer exists.
*/
bool storeIndexingHash (LocalSampleDatabase& database, const juce::Uuid& folder, const juce::String& hash)
{
    const auto item = CloudItem::forUuid (database, folder);

    // The uuid can be null when scanNewRoot() finds no item at its path, and the item can have
    // been removed while the scan ran.
    if (!item.isValid() || item.getUuid().isNull())
        return false;

    ScopedTransaction transaction (database.getDb());
    item.setAttribute (indexingHashAttribute, hash);
    return true;
}

/** Holds one folder on both chains for a scope: its uuid and its on-disk identity. */
class ScopedChainEntry
{
public:
    ScopedChainEntry (std::vector<juce::Uuid>& uuidChain, std::vector<FolderIdentity>& identityChain,
                      const juce::Uuid& uuid, const FolderIdentity* identity)
        : uuids (uuidChain), identities (identityChain), hasIdentity (identity != nullptr)
    {
        // The uuid is pushed in every case, the identity only when it could be read, so the two
        // chains may differ in length. hasIdentity remembers which case it was, and the destructor
        // pops exactly what was pushed here.
        uuids.push_back (uuid);

        if (hasIdentity)
            identities.push_back (*identity);
    }

    ~ScopedChainEntry()
    {
        // Runs on every way out of scanFolder(), so the caller finds both chains as it left them.
        uuids.pop_back();

        if (hasIdentity)
            identities.pop_back();
    }

private:
    std::vector<juce::Uuid>& uuids;
    std::vector<FolderIdentity>& identities;
    const bool hasIdentity;

    JUCE_DECLARE_NON_COPYABLE (ScopedChainEntry)
};

void notifyChildrenChanged (LocalSampleDatabase& database, const juce::Uuid& folder)
{
    // Without a notifier nobody is told, and the scan goes on just the same.
    if (auto* notifier = database.getNotifier())
        notifier->itemChanged (folder, 2);
}

void notifyUser (int level, const juce::String& title, const juce::String& text)
{
    if (auto* notify = SvNotify::getInstance())
        notify->notify (level, SvNotify::kindError, title, text, 0);
}
} // namespace

//==============================================================================
bool isUserContentRootFolderAvailable (const CloudItem& root, const juce::File& folder)
{
    if (!folder.isDirectory())
        return false;

    // The loop returns at its first entry, so a large folder is not read to its end. Hidden
    // entries count too: a root holding nothing but a hidden file is available.
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        juce::ignoreUnused (entry);
        return true;
    }

    // An empty folder is a root that is really empty only when the library records nothing below it;
    // otherwise it is the mount point of a drive that is not there.
    return root.getChildCount() == 0;
}

//==============================================================================
UcIndexing::UcIndexing (Owner& ownerToUse, LocalSampleDatabase& databaseToUse, SimpleMessageManager& bus,
                        zel::AppOptions& optionsToUse, UserContentQueue& queueToUse, SvLogger& logToUse,
                        UcMetrics& metricsToUse, user_content::UiStats& countsToUse)
    : owner (ownerToUse), database (databaseToUse), messageBus (bus), options (optionsToUse),
      queue (queueToUse), log (logToUse), metrics (metricsToUse), counts (countsToUse)
{
    refreshIgnoredFilesFilter();
}

UcIndexing::~UcIndexing() = default;

//==============================================================================
void UcIndexing::startScan (const ScanInstruction& instruction)
{
    const auto& path = instruction.path;
    log.log ("UcIndexing::startScan " + path);
    // Uuids cached by path during an earlier scan may no longer hold, as folders can have been
    // moved or removed since.
    lookupCache.clear();

    const ScopedMillisecondAccumulator timeSpent (metrics.millisSpentIndexing);
    // Read again for each scan, so a changed setting applies from the next scan on and stays the
    // same throughout one.
    refreshIgnoredFilesFilter();

    const auto folderUuid = database.findItemByPath (path, &lookupCache);
    const bool known = !folderUuid.isNull();

    // An instruction without a root uuid asks for the folder to be added as a new root; the others
    // name the root they belong to.
    if (instruction.rootUuid.isNull())
    {
        scanNewRoot (path, known);
        return;
    }

    // The root can have been removed while the instruction waited in the queue.
    if (!database.containsItem (instruction.rootUuid))
    {
        LogEvent ({}, Criticality::warning, "Abandoning scan folder with invalid/missing user content root.",
                  __FILE__, __LINE__)
            .withFilename (path)
            .logTo (log);
        return;
    }

    const juce::File folder (path);

    if (path.isEmpty() || !folder.isDirectory())
        return;

    juce::String hash;
    CloudItem parentItem;

    if (known)
    {
        const auto item = CloudItem::forUuid (database, folderUuid);
        const bool isRoot = item.getUuid() == instruction.rootUuid;

        // Without a file watcher (the command-line indexer) nothing else notices an unplugged
        // drive: its empty mount point would otherwise have every item of the root archived.
        if (isRoot && !isUserContentRootFolderAvailable (item, folder))
        {
            log.log ("startScan: root folder is not available, not scanned: " + path);
            return;
        }

        // Three cases get a hash here or do without. An unforced scan compares it and may stop; a
        // forced scan of a root skips the comparison but has a hash to store at the end; a forced
        // scan of a subfolder computes none and so stores none.
        if (isRoot || instruction.force == 0)
        {
            log.log ("startScan: checking hash of folder " + path);
            // Taken before the walk, not after it: a file that arrives during the walk is then
            // missing from the stored hash, so the next unforced scan sees a difference and looks
            // again.
            hash = generateHashForDirectory (folder);
            log.log ("startScan: hash of folder " + path + " is " + hash);

            if (hash.isEmpty())
                LogEvent ({}, Criticality::info,
                          "Could not get Hash for directory " + path +
                              " likely due to an exception from the file hash generator.",
                          __FILE__, __LINE__)
                    .logTo (log);

            // When the thread is asked to exit, the listing stream ends early and the hash covers
            // only part of the tree. It must be neither compared nor stored.
            if (juce::Thread::currentThreadShouldExit())
                return;

            // An empty hash means the listing failed, which says nothing about changes, so the
            // scan goes ahead.
            if (instruction.force == 0 && hash.isNotEmpty() &&
                item.getAttribute (indexingHashAttribute).equalsIgnoreCase (hash))
            {
                LogEvent ({}, Criticality::info, "Directory Structure save reindex", __FILE__, __LINE__)
                    .logTo (log);
                return;
            }
        }

        parentItem = CloudItem::forUuid (database, item.getParentUuid());
    }
    else
    {
        // A folder the library does not know needs a recorded parent to hang from. If /r/a is not
        // recorded, an instruction for /r/a/b ends here with an error in the log. The hash stays
        // empty on this branch, so none is stored for the new folder.
        const auto parentUuid =
            database.findItemByPath (folder.getParentDirectory().getFullPathName(), &lookupCache);

        if (parentUuid.isNull())
        {
            LogEvent ({}, Criticality::error,
                      "Attempted to index a new folder of user content whose parent was not in the db",
                      __FILE__, __LINE__)
                .withFilename (path)
                .logTo (log);
            return;
        }

        parentItem = CloudItem::forUuid (database, parentUuid);
    }

    // The chain begins with the folders above the scanned one as the library records them;
    // scanFolder() adds the scanned folder itself.
    auto chain = parentItem.isValid() ? parentItem.getFolderPathParts (true) : std::vector<juce::Uuid>();
    // This member is shared by the whole recursion and must be replaced before each scan, or
    // identities of an earlier tree would stop folders in this one.
    folderIdentities = identitiesOfAncestors (folder);
    bool completed = false;

    {
        const ScopedLogTimer timer ("UcIndexing::startScan" + path, -1, &log);
        completed = scanFolderWithListingsAhead (path, parentItem, instruction.rootUuid, chain);
    }

    // A scan that was abandoned leaves part of the tree unrecorded: its hash must not let the
    // next start skip the tree.
    if (completed && hash.isNotEmpty() && !storeIndexingHash (database, folderUuid, hash))
        return;

    // Also reached after an abandoned scan, which may have added items before it stopped.
    owner.clearCustomImageCache();
}

void UcIndexing::scanNewRoot (const juce::String& path, bool alreadyKnown)
{
    // A known path is either a root already or a folder below one; recording it again would give
    // one folder two places in the library.
    if (alreadyKnown)
    {
        notifyUser (
            4, "Cannot add folder twice",
            "this folder has already been added either directly or it is under another folder you have "
            "added:" +
                path);
        return;
    }

    const juce::File folder (path);

    if (path.isEmpty() || !folder.isDirectory())
    {
        notifyUser (1, "Cannot add user content", "Path not found: " + path);
        return;
    }

    // A new root hangs directly below the library's top item, so its chain starts with that alone.
    std::vector<juce::Uuid> chain{SpecialUuids::rootItem};
    const auto hash = generateHashForDirectory (folder);

    if (hash.isEmpty())
        LogEvent ({}, Criticality::info,
                  "Could not get Hash for new root directory " + path +
                      " likely due to an exception from the file hash generator.",
                  __FILE__, __LINE__)
            .logTo (log);

    // As in startScan(), the hash of a listing cut short must not be used.
    if (juce::Thread::currentThreadShouldExit())
        return;

    folderIdentities = identitiesOfAncestors (folder);
    const auto topItem = CloudItem::forUuid (database, SpecialUuids::rootItem);
    // The null root uuid tells scanFolder() to record the folder as a root and to use the new
    // item's uuid as the root of everything below.
    const bool completed = scanFolderWithListingsAhead (path, topItem, juce::Uuid::null(), chain);

    // The item did not exist before the scan, so its uuid has to be looked up by path now. If the
    // scan recorded nothing, the lookup finds no item and no hash is stored.
    if (completed && hash.isNotEmpty())
        storeIndexingHash (database, database.findItemByPath (path, &lookupCache), hash);
}

//==============================================================================
bool UcIndexing::scanFolderWithListingsAhead (const juce::String& path, const CloudItem& parentItem,
                                              const juce::Uuid& rootUuid, std::vector<juce::Uuid>& chain)
{
    // Needs folderIdentities filled for this scan, so both callers set it first. The object lives
    // for one walk only: scanFolder() takes listings from it, and it is dropped before the result
    // is returned.
    scanAhead = std::make_unique<UcScanAhead> (juce::File (path), folderIdentities, useReportedEntryTypes);
    const auto completed = scanFolder (path, parentItem, rootUuid, chain);
    scanAhead.reset();
    return completed;
}

bool UcIndexing::scanFolder (const juce::String& path, const CloudItem& parentItem,
                             const juce::Uuid& rootUuid, std::vector<juce::Uuid>& chain)
{
    // The result tells the caller whether to go on. True means this folder is dealt with, even if
    // it was passed over; false abandons the walk at every level above, so that no hash is stored
    // and no unvisited folder is taken for a vanished one.
    ++metrics.directoriesIndexed;
    const ScopedLogTimer folderTimer ("UcIndexing::scanFolder timer" + path, 1000, &log);

    // Asked again at every folder, so removing a root stops a scan of it that is under way. A root
    // being added has no uuid yet; its subfolders are checked under the new one.
    if (!rootUuid.isNull() && queue.isQueuedForRemoval (rootUuid))
        return false;

    const auto libraryLocation = options.getValue (SettingsKeys::libraryLocation).toString();

    // Both paths go through juce::File so that spelling, such as a trailing separator, does not
    // hide a match. The test runs for each folder of the walk, so a sample folder somewhere below
    // the chosen one ends the scan as well.
    if (libraryLocation.isNotEmpty() &&
        juce::File (path).getFullPathName() == juce::File (libraryLocation).getFullPathName())
    {
        notifyUser (5, "Unsuitable folder", "You cannot add the Sonivault sample folder as user content");
        logAnalyticsEvent (__FILE__, __LINE__, Criticality::warning,
                           "User has *somehow* added SV sample folder as user content");
        return false;
    }

    const juce::File folder (path);

    // A change event can name a socket, which juce takes for a folder: it is no folder to record.
    if (!isRealFolder (folder))
    {
        log.log ("Not scanning what is not a folder: " + path);
        return true;
    }

    if (folder.isSymbolicLink())
        log.log ("Warning: Found symbolic link at [" + path +
                 "] System continuing, watch out for infinite loops and other badness.");

    FolderIdentity identity;
    const bool hasIdentity = readFolderIdentity (path, identity);

    // With a link /u/a/b that leads to /u, the identity of /u is already on the chain when b is
    // reached, so b is not entered. Only folders above are compared: two links to one folder
    // elsewhere are both followed. Returning true lets the rest of the tree be scanned, and keeps
    // an item already recorded under this name from being queued for removal by the caller.
    if (hasIdentity &&
        std::find (folderIdentities.begin(), folderIdentities.end(), identity) != folderIdentities.end())
    {
        log.log ("Not entering folder that leads back to a folder above it: " + path);
        return true;
    }

    // These two outlive the transaction below, which covers just the lookup and the making of the
    // folder's own row. It has to end before scanChildFiles() opens its transactions batch by
    // batch.
    CloudItem item;
    std::vector<CloudItem> existingSubfolders;

    {
        const ScopedLogTimer transactionTimer ("scanFolder transaction hold time", 10000, &log);
        const ScopedTransaction transaction (database.getDb());

        if (!transaction.isActive())
        {
            LogEvent ({}, Criticality::error,
                      "A user file import operation failed when scanning.  The database could not be locked. "
                      "Rescan required of path.",
                      __FILE__, __LINE__)
                .withFilename (path)
                .logTo (log);
            // The folder was not scanned, so the walk must not pass for complete.
            return false;
        }

        if (checkPathTooLong (path))
            return true;

        const auto folderUuid = database.findItemByPath (path, &lookupCache);
        log.log ("scanFolder for : " + path + " existing UUID for path: " + folderUuid.toDashedString());

        if (!folderUuid.isNull())
        {
            item = CloudItem::forUuid (database, folderUuid);

            // The same path is recorded under another parent. If /m/a is a root and /m is then
            // added, the walk reaches /m/a, finds the top item as its parent instead of /m, and
            // the scan is abandoned after telling the user.
            if (item.getParentUuid() != parentItem.getUuid())
            {
                reportFolderInOtherTree (path, parentItem.getUuid(), item, parentItem);
                return false;
            }

            log.log ("folder " + item.getName() +
                     " is known to system already under the expected parent uuid: " +
                     parentItem.getUuid().toDashedString());
            // Every subfolder the library records here. Those met on disk are crossed out during
            // the recursion, and what is left has vanished. A folder that is new to the library
            // has none.
            existingSubfolders = item.getChildren (CloudItem::foldersOnly);
        }
        else
        {
            // The chain does not yet hold the new folder: it ends with the parent here, and the
            // folder joins it below, once its uuid is known.
            item = addFolderItem (path, rootUuid, parentItem, chain);
        }
    }

    if (item.isNull())
    {
        // The row could not be written (the database refused it): nothing below can hang off it.
        log.log ("scanFolder: no item could be made for " + path);
        return false;
    }

    // Must come before the files are scanned, as their items are made with this chain, and must
    // last through the recursion, which needs the identity to detect loops.
    const ScopedChainEntry chainEntry (chain, folderIdentities, item.getUuid(),
                                       hasIdentity ? &identity : nullptr);

    // A socket or a block device goes with the files, which pass special files over.
    auto listed = scanAhead != nullptr ? scanAhead->take (folder) : std::nullopt;
    // A listing made ahead is used when there is one; otherwise the folder is read now, with the
    // same choice about reported types, so the entries come in the same form either way.
    const auto listing = listed.has_value() ? std::move (*listed) : listFolderForScan (folder, useReportedEntryTypes);
    const auto& subfolders = listing.subfolders;

    {
        const ScopedLogTimer filesTimer ("scanChildFiles WholeDir", 10000, &log);
        scanChildFiles (path, item, listing.files, chain);
    }

    // Told before the subfolders are walked, so a new folder can show in its parent while a large
    // tree below it is still being scanned.
    notifyChildrenChanged (database, parentItem.getUuid());

    // scanChildFiles() returns nothing, so a stop that cut it short is noticed here. Going on
    // would end in the removal step with folders unvisited.
    if (queue.shouldStop())
        return false;

    // Below a new root the root is the item just made; further down the same uuid is handed on
    // unchanged.
    const auto childRoot = rootUuid.isNull() ? item.getUuid() : rootUuid;

    for (const auto& subfolder : subfolders)
    {
        // Leaving at once skips the removal loop below, where folders not visited yet would look
        // like vanished ones.
        if (!scanFolder (subfolder.getFullPathName(), item, childRoot, chain))
            return false;

        const auto name = subfolder.getFileName();
        // Names are compared exactly. After a rename from "Drums" to "drums" the walk records the
        // new name, and the old item stays in the list to be queued for removal.
        existingSubfolders.erase (std::remove_if (existingSubfolders.begin(), existingSubfolders.end(),
                                                  [&name] (const CloudItem& existing)
                                                  { return existing.getName() == name; }),
                                  existingSubfolders.end());
    }

    for (const auto& vanished : existingSubfolders)
    {
        log.log ("Indexing detected folder in DB that no longer exists on disk, queuing for archival: " +
                 vanished.getName());
        // The scan only asks for the removal; the queue's consumer carries it out.
        queue.queueRemoval (vanished.getUuid());
    }

    return true;
}

CloudItem UcIndexing::addFolderItem (const juce::String& path, const juce::Uuid& rootUuid,
                                     const CloudItem& parentItem, std::vector<juce::Uuid>& chain)
{
    ++metrics.directoriesAdded;
    auto item = CloudItem::createUserContentItemFromFile (database, juce::File (path), parentItem, chain);

    // Below an existing root the row is all that is needed. The caller checks for a null item,
    // which can be returned here too.
    if (!rootUuid.isNull())
    {
        log.log (path + " not in local.db: added");
        return item;
    }

    // A row that could not be written cannot carry attributes.
    if (item.isNull())
        return item;

    // A fresh root is online, so the library shows its items.
    database.setUserContentRootAvailable (item.getUuid(), true);
    // A longer name loses everything after its first 127 characters.
    item.setAttribute (DatabaseIds::addedMachineName,
                       juce::SystemStats::getComputerName().substring (0, maxMachineNameLength));
    item.setAttribute (DatabaseIds::addedMachineId, options.getValue (SettingsKeys::machine_id).toString());
    item.setAttribute (DatabaseIds::addedTimestamp, juce::Time::getCurrentTime().toISO8601 (true));
    item.setAttribute (DatabaseIds::localUserContentRoot, path.replaceCharacter ('\\', '/'));
    log.log (path + " not in local.db: added as a local user content root");
    return item;
}

void UcIndexing::reportFolderInOtherTree (const juce::String& path, const juce::Uuid& expectedParent,
                                          const CloudItem& foundItem, const CloudItem& parentItem)
{
    // Writes nothing to the library: the folder stays where it is recorded, and the log and the
    // user are told where that is.
    const auto recordedParent = CloudItem::forUuid (database, foundItem.getParentUuid());
    log.log ("Folder was known to system already but in a different place. Expected parent as per db: " +
             recordedParent.getName() + " with UUID: " + foundItem.getParentUuid().toDashedString());

    auto& folderPaths = database.getFolderPaths();
    log.logWarning ("Local folder: " + path +
                    " is part of another folder tree: " + folderPaths.getFolderPath (foundItem, false) +
                    " and cannot be added under: " + folderPaths.getFolderPath (parentItem, false));

    // A folder met below the one being added can be brought under it by removing the original
    // first, so the message explains how. A folder that was expected directly below the top item
    // gets the short notice.
    if (expectedParent != SpecialUuids::rootItem)
        notifyUser (4, "Cannot add folder twice",
                    "Folder: " + path + " has already been added with name: " + foundItem.getName() +
                        ".\r\nTo add " + foundItem.getName() +
                        " under this new folder instead - first remove the original and then rescan this new "
                        "folder. Tags will be retained.");
    else
        notifyUser (4, "Cannot add folder twice",
                    "This folder has already been added or is part of another tree.");
}

bool UcIndexing::checkPathTooLong (const juce::String& path)
{
    if (longPathFound)
        return false;

    // The file system counts bytes, not characters: a path of many multi-byte characters reaches
    // the limit sooner than its length suggests.
    if ((int)path.getNumBytesAsUTF8() < PATH_MAX)
        return false;

    longPathFound = true;
    const auto parent = juce::File (path).getParentDirectory();
    // For a file /x/a/b/f.wav the note reads ".../a/b/": the last two folders are enough to find
    // the place without repeating a very long path.
    longPathNote = ".../" + parent.getParentDirectory().getFileName() + "/" + parent.getFileName() + "/";
    return true;
}

void UcIndexing::refreshIgnoredFilesFilter()
{
    // The patterns are fixed when the object is made, so the whole object is replaced.
    ignoredNames =
        std::make_unique<UcIgnoredNames> (options.getValue (SettingsKeys::ignoredFiles).toString());
}

void UcIndexing::addTagger (std::unique_ptr<QuickTagger> tagger)
{
    // Null taggers are turned away here, so addNewFiles() can call each one without a check.
    if (tagger != nullptr)
        quickTaggers.push_back (std::move (tagger));
}

bool UcIndexing::isIgnored (const juce::String& fileName) const
{
    // Without a pattern list no name is ignored. The name alone is tested, not the path.
    return ignoredNames != nullptr && ignoredNames->matches (fileName);
}

//==============================================================================
void UcIndexing::scanChildFiles (const juce::String& folderPath, const CloudItem& folderItem,
                                 const std::vector<UcFolderListing::File>& files,
                                 std::vector<juce::Uuid>& chain)
{
    log.log ("scanChildFiles for folder: " + folderPath);

    // Starts as every file the library records in this folder. Each file matched on disk is taken
    // out, and what remains after the last batch is treated as gone.
    auto recorded = folderItem.getChildren (CloudItem::filesOnly);
    ScanResults results;
    std::vector<OnDiskFileFacts> newFiles;

    // With 120 files the batches are 0 to 49, 50 to 99 and 100 to 119. Each pass has a transaction
    // of its own that ends with the pass, so other users of the database get their turn in
    // between.
    for (size_t batchStart = 0; batchStart < files.size(); batchStart += filesPerTransaction)
    {
        const ScopedLogTimer batchTimer ("scanChildFiles BATCH txn", 10000, &log);
        const ScopedTransaction transaction (database.getDb());
        const auto batchEnd = std::min (files.size(), batchStart + (size_t)filesPerTransaction);
        bool stopped = false;
        // The vector is reused, and files left over from the last batch would be added a second
        // time.
        newFiles.clear();

        for (auto i = batchStart; i < batchEnd; ++i)
        {
            const auto& file = files[i].file;
            const auto kind = files[i].kind;
            const auto path = file.getFullPathName();
            counts.setStatusText (path);

            // Links are passed over before the recorded items are searched, so an item recorded
            // under a link's name stays in the list and is queued for removal.
            if (kind == UcFolderListing::Kind::link)
            {
                log.log ("Skipping symbolic link: " + path);
                ++filesPassedOver;
                continue;
            }

            if (queue.shouldStop())
            {
                log.log ("Thread terminated early. Abandoning scanChildFiles.");
                stopped = true;
                // Leaves the loop over files but not the method, so the new files gathered so far
                // in this batch are still added below.
                break;
            }

            // A named pipe, a socket or a device is no sound whatever its name: reading one could
            // wait for ever. It is passed over like an ignored file, and an item recorded under
            // its name counts as gone.
            if (kind == UcFolderListing::Kind::special)
            {
                log.log ("Skipping special file: " + path);
                ++results.ignored;
                ++filesPassedOver;
                continue;
            }

            ++metrics.filesIndexed;
            const auto name = file.getFileName();
            const auto match =
                std::find_if (recorded.begin(), recorded.end(),
                              [&name] (const CloudItem& item) { return item.getName() == name; });

            // Recorded files are matched before the ignore patterns are asked: a file the library
            // already knows stays, even if its name is now on the list.
            if (match != recorded.end())
            {
                // Copied first, because erasing invalidates the iterator. Erasing also keeps one
                // recorded item from being matched twice.
                auto item = *match;
                recorded.erase (match);

                // The item was listed under this folder but names another parent. It is repaired
                // before the check for changes, which then works on the repaired item.
                if (item.getParentUuid() != folderItem.getUuid())
                    repairOrphanedFile (folderItem, path, item);

                if (item.isModifiedSinceHashed (path))
                {
                    item.requestHash();
                    ++counts.totalFilesAwaitingAnalysis;
                    ++results.changed;
                }
                else
                {
                    // The file has not changed, but its hash was put off earlier and is still
                    // owed. It joins the files awaiting analysis and yet counts as unchanged in
                    // the results.
                    if (item.isDeferredHash())
                    {
                        item.requestHash();
                        ++counts.totalFilesAwaitingAnalysis;
                    }

                    ++results.unchanged;
                }

                continue;
            }

            // A file that vanished since the listing cannot be read any more: like a hidden one, it
            // gets no item. The one look at a new file gives its item's size and time too; a
            // listing made ahead has taken it already.
            const auto look = isIgnored (name) || file.isHidden() ? std::nullopt
                              : files[i].look.has_value()         ? files[i].look
                                                                  : lookAtFile (path);

            // Ignored, hidden and vanished files all arrive here without a look and are treated
            // alike. Names on the ignore list are settled first, so they cost no further call.
            if (!look.has_value())
            {
                ++results.ignored;
                ++filesPassedOver;
                continue;
            }

            // Checked although the listing had a kind for the entry: one that could not be looked
            // at then may answer now, and a plain file may have been replaced by something else.
            if (!look->isRegular)
            {
                log.log ("Skipping special file: " + path);
                ++results.ignored;
                ++filesPassedOver;
                continue;
            }

            // Seconds become milliseconds: 1700000000 is passed on as 1700000000000.
            newFiles.push_back ({file, look->size, look->modifiedSeconds * 1000});
        }

        // The batch's new files go in together, then each is tagged on its complete row, all
        // within the batch's transaction.
        addNewFiles (newFiles, folderItem, chain, results);

        // Files not reached are still in the recorded list, and the loop below would queue them
        // for removal although they exist. The results line is left out as well.
        if (stopped)
            return;
    }

    for (const auto& vanished : recorded)
    {
        queue.queueRemoval (vanished.getUuid());
        ++results.removed;
    }

    // Only additions and removals alter the folder's list of children; a changed file alone sends
    // no notice from here.
    if (results.added > 0 || results.removed > 0)
        notifyChildrenChanged (database, folderItem.getUuid());

    logScanResults (results, log);
}

void UcIndexing::addNewFiles (const std::vector<OnDiskFileFacts>& newFiles, const CloudItem& folderItem,
                              const std::vector<juce::Uuid>& chain, ScanResults& results)
{
    if (newFiles.empty())
        return;

    // The items answer the new files by position, as the loop below relies on: a file that got no
    // item has a null one in its place.
    auto items = CloudItem::createUserContentItemsFromFiles (database, newFiles, folderItem, chain);
    std::vector<CloudItem> made;
    made.reserve (items.size());

    for (size_t i = 0; i < items.size(); ++i)
    {
        auto& item = items[i];

        if (item.isNull())
        {
            log.log ("scanChildFiles: no item could be made for " + newFiles[i].file.getFullPathName());
            ++filesPassedOver;
            continue;
        }

        ++metrics.filesAdded;
        ++results.added;
        ++counts.totalFilesKnown;
        ++counts.totalFilesAwaitingAnalysis;
        // Only items that were really made reach the taggers, so a tagger need not expect null
        // ones.
        made.push_back (item);
    }

    // The taggers see the batch's complete rows together, so that each can write its tags for
    // them all at once.
    if (!made.empty())
        for (auto& tagger : quickTaggers)
            tagger->tagItems (made);
}

void UcIndexing::repairOrphanedFile (const CloudItem& folderItem, const juce::String& path, CloudItem& item)
{
    // The item comes by reference, so scanChildFiles() goes on with the moved item when it checks
    // for changes.
    logAnalyticsEvent (__FILE__, __LINE__, Criticality::warning,
                       "Orphaned file '" + item.getName() +
                           "' detected in scan, repairing on a best effort basis...");
    log.log ("Existing item parent uuid: " + item.getParentUuid().toDashedString());
    log.log ("Folder cloud item uuid:" + folderItem.getUuid().toDashedString());

    // The row is moved rather than made afresh, so the item keeps its uuid, tags and attributes,
    // and the counts of known and waiting files stay as they are.
    item.setNameAndParent (path, folderItem.getUuid());

    // Only an item that passes this test is queued for analysis; for the others the move is the
    // whole repair.
    if (item.matchesFlagSet())
        queue.queueForAnalysis (item);
}

void UcIndexing::logScanResults (const ScanResults& results, SvLogger& logger)
{
    // One line sums up one folder. Links appear in none of these counts, and special files count
    // as ignored.
    logger.log ("scanChildFiles results: ignored: [" + juce::String (results.ignored) + "] unchanged: [" +
                juce::String (results.unchanged) + "] added: [" + juce::String (results.added) +
                "] removed: [" + juce::String (results.removed) + "] changed: [" +
                juce::String (results.changed) + "]");
}
