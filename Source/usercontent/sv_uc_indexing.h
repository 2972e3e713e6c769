#pragma once

#include "sv_uc_folder_listing.h"
#include "sv_uc_ignored_names.h"
#include "sv_uc_queue.h"
#include "sv_uc_scan_ahead.h"
#include "sv_uc_utils.h"
#include "sv_user_content_taggers.h"

#include <database/library_item_lookups.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class CloudItem;
class LocalSampleDatabase;
class SimpleMessageManager;
class SvLogger;
struct OnDiskFileFacts;

namespace zel
{
class AppOptions;
}

//==============================================================================
/**
    True when a user-content root's folder can be scanned: it exists, and it is not an empty
    folder while the library records items below the root. An unplugged drive leaves its mount
    point behind as an empty folder; scanning that would archive every item of the root.
*/
bool isUserContentRootFolderAvailable (const CloudItem& root, const juce::File& folder);

//==============================================================================
/**
    The scanner that brings the library's record of one user-content tree in line with the disk.

    The worker thread hands it one ScanInstruction at a time. A tree whose listing hash is
    unchanged since its last complete scan is skipped; otherwise the tree is walked depth first:
    new folders get items, brand-new roots are registered, folders recorded elsewhere in the
    library and the library's own folder are refused, each folder's files are reconciled in
    batches of 50 per transaction, and vanished files and folders are queued for archiving.

    Runs on the worker thread only; other threads touch only the queue.
*/
class UcIndexing
{
public:
    /** What the scanner asks of the manager that owns it. */
    class Owner
    {
    public:
        virtual ~Owner() = default;

        /** Forgets the custom cover images; called after every completed scan. */
        virtual void clearCustomImageCache() = 0;
    };

    UcIndexing (Owner& owner, LocalSampleDatabase& database, SimpleMessageManager& messageBus,
                zel::AppOptions& options, UserContentQueue& queue, SvLogger& log, UcMetrics& metrics,
                user_content::UiStats& counts);
    ~UcIndexing();

    //==============================================================================
    /** Runs one instruction to the end. */
    void startScan (const ScanInstruction& instruction);

    /** Scans one folder and, recursively, its subfolders. False when the whole scan is to be
        abandoned (stop request, root being removed, clash, locked database).
    */
    bool scanFolder (const juce::String& path, const CloudItem& parentItem, const juce::Uuid& rootUuid,
                     std::vector<juce::Uuid>& chain);

    /** The first scan of a folder that is to become a root. */
    void scanNewRoot (const juce::String& path, bool alreadyKnown);

    /** Creates the item of a folder not yet recorded; a new root gets its root attributes. */
    CloudItem addFolderItem (const juce::String& path, const juce::Uuid& rootUuid,
                             const CloudItem& parentItem, std::vector<juce::Uuid>& chain);

    /** Logs and tells the user that a folder is already recorded elsewhere in the library. */
    void reportFolderInOtherTree (const juce::String& path, const juce::Uuid& expectedParent,
                                  const CloudItem& foundItem, const CloudItem& parentItem);

    /** True (once per scanner) for the first folder path too long for the file system's limit. */
    bool checkPathTooLong (const juce::String& path);

    /** Rebuilds the ignore filter from the option "ignoredFiles". */
    void refreshIgnoredFilesFilter();

    /** Appends a tagger that every new file item is handed to; null is ignored. */
    void addTagger (std::unique_ptr<QuickTagger> tagger);

    //==============================================================================
    /** Reconciles a folder's direct files with its recorded file items, 50 files per transaction. */
    void scanChildFiles (const juce::String& folderPath, const CloudItem& folderItem,
                         const std::vector<UcFolderListing::File>& files, std::vector<juce::Uuid>& chain);

    /** Brings a file item recorded under another parent back under this folder, keeping its tags. */
    void repairOrphanedFile (const CloudItem& folderItem, const juce::String& path, CloudItem& item);

    /** The counts of one scanChildFiles call. */
    struct ScanResults
    {
        int unchanged = 0, ignored = 0, added = 0, changed = 0, removed = 0;
    };

    static void logScanResults (const ScanResults& results, SvLogger& log);

    /** Lists folders as on a file system that reports no entry types when false (the scan is
        the same, only slower); true by default.
    */
    void setUseReportedEntryTypes (bool shouldUse) noexcept { useReportedEntryTypes = shouldUse; }

    /** Files the scanner has passed over in its life: ignored or hidden files, symbolic links
        and files no item could be made for. Any thread.
    */
    juce::int64 getFilesPassedOver() const noexcept { return filesPassedOver.load(); }

    /** The note about the first folder skipped for its length; empty when none. */
    juce::String getLongPathNote() const { return longPathNote; }

private:
    bool isIgnored (const juce::String& fileName) const;
    void addNewFiles (const std::vector<OnDiskFileFacts>& newFiles, const CloudItem& folderItem,
                      const std::vector<juce::Uuid>& chain, ScanResults& results);

    Owner& owner;
    LocalSampleDatabase& database;
    SimpleMessageManager& messageBus;
    zel::AppOptions& options;
    UserContentQueue& queue;
    SvLogger& log;
    UcMetrics& metrics;
    user_content::UiStats& counts;

    FolderPrefixCache lookupCache;
    std::vector<std::unique_ptr<QuickTagger>> quickTaggers;
    std::unique_ptr<UcIgnoredNames> ignoredNames;
    std::atomic<juce::int64> filesPassedOver{0};
    bool longPathFound = false;
    bool useReportedEntryTypes = true;
    juce::String longPathNote;

    // The (device, inode) of every folder from the file system root down to the folder being
    // scanned, beside the chain of uuids: a folder met again through a link is never entered,
    // so a link to an ancestor cannot make the walk endless.
    std::vector<std::pair<juce::uint64, juce::uint64>> folderIdentities;

    // The listings of the folders the scan is about to enter, made ahead on a thread of its own
    // while a scan runs.
    std::unique_ptr<UcScanAhead> scanAhead;

    /** Runs the walk ahead of one scan, from its first folder. */
    bool scanFolderWithListingsAhead (const juce::String& path, const CloudItem& parentItem,
                                      const juce::Uuid& rootUuid, std::vector<juce::Uuid>& chain);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UcIndexing)
};
