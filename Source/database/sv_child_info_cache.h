#pragma once

#include "z_sqlite.h"

#include <zel/zel_rate_limited_callback.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <vector>

class CloudItem;
class CloudItemNotifier;
class LocalSampleDatabase;

//==============================================================================
/**
    The number of files below every folder of a library, at any depth, and for every tag the
    number of items below it that carry the tag: figures too slow to count whenever the library
    tree, the tag bar or a warning needs them.

    The figures live in a database of their own, on one connection that every thread shares.
    Edits of the library reach it as small queued operations, applied in order by one worker
    thread, a batch per transaction; readers query it directly from any thread. After each batch
    the listeners are told once on the message thread.

    With a file, the figures are kept in it, in place, rather than in memory, so a start finds
    them without reading them in and an orderly close has nothing to copy. The file is marked complete at an orderly close (once a
    full count has finished or they were restored) and the mark is taken off as soon as it has
    been opened again, so a run that ends in a crash leaves the figures unmarked and the next
    start counts afresh instead of trusting figures that missed the crashed run's edits.
*/
class SqlChildInfoCache : private juce::Thread, private juce::AsyncUpdater
{
public:
    /** Told on the message thread after the figures changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** One or more operations changed the figures. */
        virtual void childInfoChanged() = 0;
    };

    /** Opens the figures in childInfoFile (in memory without a file, when the file cannot be
        used, or while another cache, in this process or another, has it open); figures the file
        holds marked complete are kept, others are dropped and left to the first full count.
        Nothing is counted until start(). notifier may be null.

        With countFigures false the cache keeps no figures, for a program that only reads the
        library and never asks for them: the file is not opened (its figures and their mark stay
        as they are), no worker is started, full counts and edits are ignored, every figure reads
        as 0 and isReady() stays false.
    */
    SqlChildInfoCache (const juce::File& childInfoFile, CloudItemNotifier* notifier,
                       LocalSampleDatabase& database, bool countFigures = true);

    /** Stops the worker (queued operations are dropped) and, when the figures are complete,
        marks them so in the file. Message thread.
    */
    ~SqlChildInfoCache() override;

    //==============================================================================
    /** Starts the worker thread and, for restored figures, queues the removal of rows whose count
        fell to zero. Does nothing for a cache that keeps no figures.
    */
    void start();

    /** True when the constructor found complete figures in the file. */
    bool hasRestoredFromFile() const noexcept { return restoredFromDisk; }

    /** True once the figures were restored or a full count has finished. */
    bool isReady() const noexcept { return ready.load(); }

    /** True from start() until the destruction, while the worker that counts and applies the
        edits runs; never for a cache that keeps no figures.
    */
    bool isWorkerRunning() const { return isThreadRunning(); }

    /** The file the figures are kept in. */
    const juce::File& getFile() const noexcept { return diskFile; }

    //==============================================================================
    /** Asks for a full count below the item. Requests are rate limited: the first runs at once,
        further ones within the interval lead to one more count, of the latest item, when it
        ends. Every count drops the operations queued before it. Any thread.

        The interval is ten times as long as the last full count took, at least 2 and at most
        240 seconds, so that counting a large library cannot keep the worker busy while its
        edits stream in.
    */
    void requestUpdate (const CloudItem& item);

    /** The shortest time in milliseconds between the starts of two full counts, as the last
        count left it; 2000 before the first. Any thread.
    */
    int getRecountInterval() const noexcept;

    /** Answers the current time in milliseconds. */
    using Clock = std::function<juce::int64()>;

    /** Replaces the wall clock that times the full counts (tests step one of their own). A
        count uses the clock that was set when the count was queued. Any thread.
    */
    void setClock (Clock newClock);

    /** A tag was assigned to the item: its ancestors' counts for the tag grow by one. Any thread. */
    void tagAddedToItem (const CloudItem& item, const juce::Uuid& tag);

    /** What tagAddedToItem() does for each of the items, in one operation: the items of one
        folder count there together. Null items are passed over. Any thread.
    */
    void tagAddedToItems (const std::vector<CloudItem>& items, const juce::Uuid& tag);

    /** A tag was removed from the item: its ancestors' counts for the tag shrink by one. */
    void tagRemovedFromItem (const CloudItem& item, const juce::Uuid& tag);

    /** A file row was created; folders are its ancestors from the root down to its parent. Each
        one's file count grows by one; a folder without a figure yet gets one of 1.
    */
    void fileAdded (const CloudItem& item, const std::vector<juce::Uuid>& folders);

    /** What fileAdded() does for a number of new files with the same ancestors, in one operation:
        each folder's file count grows by that number. Any thread.
    */
    void filesAdded (const std::vector<juce::Uuid>& folders, int numFiles);

    /** The item's rows are about to be deleted: call before deleting. Its ancestors and tags are
        read now, while the rows exist; its file and tag figures are taken off the ancestors.
    */
    void itemRemoved (const CloudItem& item);

    /** The item's row was moved from below oldParent to its present parent: call after the move.
        The item's files and tags (its own and those below it) are taken off the ancestors it
        left and added to the ones it joined; ancestors common to both keep their figures.
    */
    void itemMoved (const CloudItem& item, const juce::Uuid& oldParent);

    //==============================================================================
    /** The number of files below the folder; 0 without a figure. Any thread. */
    int getChildCount (const juce::Uuid& folder);

    /** The same for an item (the null uuid for a null item). */
    int getChildCount (const CloudItem& folder);

    /** The tags carried by items below the folder, with their counts; counts of 0 and below are
        left out (a negative one is reported).
    */
    std::map<juce::Uuid, int> getTagCountMapForChildren (const CloudItem& item);

    /** The tag counts and, for each tag, whether all files below carry it (1), none (0) or
        some (2).
    */
    void getTagInfoForChildren (const CloudItem& item, std::map<juce::Uuid, int>& states,
                                std::map<juce::Uuid, int>& counts);

    /** The states of getTagInfoForChildren() alone. */
    std::map<juce::Uuid, int> getTagStatesForChildren (const CloudItem& item);

    //==============================================================================
    /** Adds a listener once; null is ignored. Any thread. */
    void addListener (Listener* listener);

    /** Removes a listener; a call in progress is not disturbed. */
    void removeListener (Listener* listener);

private:
    //==============================================================================
    using TagCounts = std::map<juce::Uuid, int>;

    /** What an operation needs to know of an item whose rows may be gone when it runs. */
    struct ItemFacts
    {
        juce::Uuid uuid;
        bool isDirectory = false;
        std::vector<juce::Uuid> ancestors, ownTags;
    };

    void run() override;
    void handleAsyncUpdate() override;

    void queue (std::function<void()> operation);
    void runRecountTrigger();
    void recount (const CloudItem& item, const Clock& clock);

    // A full count: the library read in a pass per table, summed up the folders in memory, the
    // figures written in order. Each answers false when the worker is asked to stop.
    struct LibraryShape;
    struct CountedFigures;
    bool readLibraryShape (LibraryShape& shape);
    bool countBelow (const CloudItem& item, const LibraryShape& shape, CountedFigures& figures);
    bool writeFigures (const CountedFigures& figures);
    void applyTagChange (const CloudItem& item, const juce::Uuid& tag, int delta);
    void applyTagChanges (const std::vector<CloudItem>& items, const juce::Uuid& tag, int delta);
    void addFile (const std::vector<juce::Uuid>& folders);
    void addFiles (const std::vector<juce::Uuid>& folders, int numFiles);
    void removeItem (const ItemFacts& item);
    void moveItem (const ItemFacts& item, const std::vector<juce::Uuid>& oldAncestors);

    ItemFacts readFacts (const CloudItem& item) const;
    std::vector<juce::Uuid> getAncestors (const juce::Uuid& item) const;
    void readItemFigures (const ItemFacts& item, int& files, TagCounts& tags);
    void changeFigures (const std::vector<juce::Uuid>& folders, int files, const TagCounts& tags, int sign);
    void createTables();
    bool openFile();
    bool holdsCompleteFigures();
    juce::Result setCleanCloseMark (bool marked);
    void reportFolders (const std::vector<juce::Uuid>& folders, int changeMask);

    //==============================================================================
    const bool countsFigures;
    bool dirty = false;
    std::vector<juce::Uuid> lastAncestors;
    bool restoredFromDisk = false;
    juce::CriticalSection listenersLock;
    juce::ListenerList<Listener> listeners;
    CloudItemNotifier* const notifier;
    std::unique_ptr<CloudItem> pendingItem;
    std::unique_ptr<zel::RateLimitedCallback> updateCallback;
    const juce::File diskFile;
    juce::CriticalSection operationsLock;
    std::deque<std::function<void()>> operations;
    Clock clock; // guarded by operationsLock
    class FileHold;
    std::unique_ptr<FileHold> fileHold; // goes after the database has closed the file
    SqliteDB cacheDb;
    std::atomic<bool> ready{false};
    LocalSampleDatabase& database;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SqlChildInfoCache)
};
