#pragma once

#include "cloud_item_notifier.h"

#include <foundation/z_file_logger.h>
#include <zel/zel_app_options.h>

#include <atomic>
#include <unordered_map>
#include <vector>

class CloudItem;
class LocalSampleDatabase;

//==============================================================================
/**
    What is known about one folder of the library: where it lies on disk and how it is reached
    from the library root. An entry without uuids stands for "nothing known".
*/
struct FolderPathEntry
{
    /** The cache's tick counter when the entry was stored; -1 while it is not stored. */
    int generation = -1;

    /** The folder's full path on disk; empty when the folder has no usable place there (no
        library location, or a name on the way that is not a plain file name).
    */
    juce::String path;

    /** "/" and each name from the library root down to the folder, joined by "/". */
    juce::String names;

    /** The uuids from the library root (first) down to the folder itself (last). */
    std::vector<juce::Uuid> uuids;

    /** True when the path was derived from a user-content root folder's own path. */
    bool fromUserContent = false;

    /** True for an entry without uuids, which counts as no entry. */
    bool isEmpty() const noexcept { return uuids.empty(); }
};

//==============================================================================
/**
    The folder paths of library items: where an item's file lies on disk, the path of names that
    leads to it inside the library, and the uuids of the folders above it.

    Items do not store paths: a place follows from the chain of parent folders. Answers are
    built per folder from the parent folder's entry and kept in a Cache, which forgets each entry
    after ten ticks of its timer and is emptied whenever the folder tree may have changed.

    Folder names come from the web service. A name that is not a plain path component (empty,
    ".", "..", or holding "/") never becomes part of a path, so no answer lies outside the
    library location or the user-content root it was derived from. Walks up the parent chain
    are bounded and end on a loop.

    Each LocalSampleDatabase holds one (LocalSampleDatabase::getFolderPaths()). Any thread.
*/
class DirectoryInformationCache : private zel::AppOptions::Listener
{
public:
    /** Reads the library location and listens to the application options from now on. */
    explicit DirectoryInformationCache (LocalSampleDatabase& database);
    ~DirectoryInformationCache() override;

    //==============================================================================
    /** The file of a library item: the path of its folder's entry, with a file's own name
        appended. No file (and a warning in the log) for an item outside the main library
        database, an item without a valid folder, or an item whose chain does not reach the
        root or holds a name that cannot be a file name.
    */
    juce::File getFile (const CloudItem& item) const;

    /** The path of names of an item inside the library: "/" followed by the names of the
        folders from the library root down to the item's folder, joined with "/" (for instance
        "/ROOT/Drums Pack/Kicks"). The item's folder is the item itself when it is a folder, else
        its parent.

        @param item         the item; the null item and an item without database give the empty text
        @param withName     for a file, appends "/" and the file's name; a folder's own name is
                            already the last part of its path, so a folder ignores it

        When the folder's chain of parents does not reach the library root, the folder's part
        is empty: a file then answers "/" and its name with withName, else the empty text.
    */
    juce::String getFolderPath (const CloudItem& item, bool withName) const;

    /** The uuids from the library root down to the item's folder. A folder's own uuid is the
        last one only with includeItem; a file's uuid is appended only with includeItem. Empty
        when the chain does not reach the root.
    */
    std::vector<juce::Uuid> getFolderPathParts (const CloudItem& item, bool includeItem) const;

    /** The folder on disk of a catalogue or cloud-storage folder directly below the library
        root: the library location, then the item's folder name (CloudItem::getFolderName()).
        No file when the location is not an absolute path or the name is not a plain file name.
    */
    juce::File getFolderFile (const CloudItem& item) const;

    /** Forgets the entries of a folder and of everything below it, or the entry of a file's
        uuid (which only a folder ever has, so that does nothing but log).
    */
    void invalidate (const CloudItem& item);

    /** Forgets every entry. Callers that change the folder tree call it. */
    void clearAll();

    /** How often the cache has been emptied since it was made (never reset). */
    int getNumClears() const noexcept { return numClears.load(); }

    //==============================================================================
    /**
        The entries by folder uuid, with the counters the timer reports to its log channel.
        Emptied when any item's children change; forgets an entry on the tenth tick after it
        was stored.
    */
    class Cache : private CloudItemNotifier::Listener, public juce::Timer
    {
    public:
        /** Listens to the database's item changes and starts the 30 s timer. */
        Cache (LocalSampleDatabase& database, std::atomic<int>& totalClears);
        ~Cache() override;

        /** A copy of the folder's entry (a hit), or an empty entry (a miss). */
        FolderPathEntry lookup (const juce::Uuid& folder);

        /** Stores the entry under the folder's uuid with the current tick as its generation. */
        void store (const juce::Uuid& folder, FolderPathEntry entry);

        /** Removes every entry and counts a full clear. */
        void clear();

        /** Removes one folder's entry. */
        void remove (const juce::Uuid& folder);

        /** Writes a line to the cache's own log channel. */
        void log (const juce::String& text);

        /** The lock held around every use of the map and counters; invalidate() holds it for
            its whole walk.
        */
        juce::CriticalSection& getLock() noexcept { return lock; }

        /** The number of stored entries. */
        int getNumEntries() const;

        /** Hits, misses and full clears since the last tick. */
        int getHits() const;
        int getMisses() const;
        int getFullClears() const;

        /** One tick: ages the entries out and reports the counters, which then start again. */
        void timerCallback() override;

    private:
        void cloudItemsChanged (CloudItemNotifier&, int flags) override;

        juce::CriticalSection lock;
        int tick = 0, hits = 0, misses = 0, fullClears = 0;
        std::unordered_map<juce::Uuid, FolderPathEntry> entries;
        SvDebugLogger logChannel{"DirectoryInformationCache"};
        LocalSampleDatabase& database;
        std::atomic<int>& numClears;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cache)
    };

    /** The cache of folder entries. */
    Cache& getCache() noexcept { return *cache; }

private:
    std::atomic<int> numClears{0};
    std::unique_ptr<Cache> cache;
    LocalSampleDatabase& database;
    juce::CriticalSection locationLock;
    juce::String libraryLocation;

    void optionsChanged (const juce::Identifier& key) override;
    void readLibraryLocation();

    FolderPathEntry getEntry (const CloudItem& folder) const;
    FolderPathEntry extend (const FolderPathEntry& parent, const CloudItem& folder) const;
    FolderPathEntry entryOfFolderOf (const CloudItem& item, bool& folderValid) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectoryInformationCache)
};
