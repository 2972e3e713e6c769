#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

class CloudItem;
class LocalSampleDatabase;

//==============================================================================
/**
    One remembered answer of findItemByPath(): the user-content folder that the path components
    lead to. An indexer that resolves many files below one root keeps one, so that the root is
    searched for once. Shared by the threads of its owner; guarded by its own spin lock.
*/
struct FolderPrefixCache
{
    juce::Uuid folder;
    juce::StringArray components;
    std::atomic<int> lock{0}; // 0 free, 1 held

    /** Forgets the remembered answer, under the spin lock. */
    void clear();
};

//==============================================================================
/**
    The read-only item queries of one library database: membership, the root, names, paths and
    the user-content folders an item lives in, with the hidden state of those folders.

    Every statement runs on the calling thread's own connection and is reset on return; none of
    them opens a transaction, so they see whatever the calling thread has written in its own.
    Any thread. Owned by LocalSampleDatabase, which forwards these members under the same names.
*/
/** One row of CLOUDITEMS as the row object reads it for a refresh, with its tempo read both ways
    the row object reads it.
*/
struct StoredItemRow
{
    juce::int64 rowId = 0;
    juce::Uuid uuid = juce::Uuid::null();
    juce::Uuid parentUuid = juce::Uuid::null();
    juce::String name;
    double tempoFromText = 0.0; // through the column's text, as a refresh reads it
    double tempo = 0.0;         // the column as a number, as the tempo attribute reads it
    bool isDirectory = false;
    juce::uint64 syncFlags = 0;
};

class LibraryItemLookups
{
public:
    /** @param database   the owning database, whose rows are queried and whose items are made */
    explicit LibraryItemLookups (LocalSampleDatabase& database);

    //==============================================================================
    /** True when the database has a row with this uuid. */
    bool containsItem (const juce::Uuid& uuid);

    /** The rows with these row ids, in no particular order; an id without a row is left out.
        A few statements however many ids there are (IdListChunks).
    */
    std::vector<StoredItemRow> getRowsByRowId (const std::vector<juce::int64>& rowIds);

    /** The tags of the rows with these row ids, each list in tag id order, as the row object's
        getTagIds() gives them; rows without tags are left out. A few statements however many
        ids there are.
    */
    std::unordered_map<juce::int64, std::vector<juce::Uuid>>
    getTagUuidsOfRows (const std::vector<juce::int64>& rowIds);

    /** The number of rows, folders included; 0 when the count fails. */
    juce::int64 getItemCount();

    /** The root row's item; an invalid item (logged) when the database has no root. */
    CloudItem getRoot();

    /** The parent of the row with this uuid, read from the database; the null uuid for the root,
        for a row without parent, and when there is no such row.
    */
    juce::Uuid getParentUuid (const juce::Uuid& uuid);

    /** A child of the folder with exactly this name (case-sensitive); the null uuid when there
        is none. Which one, when two children share the name, is the query's choice.
    */
    juce::Uuid findChildByName (const juce::Uuid& parent, const juce::String& name);

    /**
        The item a file path names, or the null uuid.

        A path inside the library location (the libraryLocation setting) is catalogue content:
        <library>/<product> (<suffix>)/<folders>/<file>, the product being a child of the root.
        Any other path is user content: the deepest path prefix recorded as exactly one
        user-content root ("localUserContentRoot") decides the root, and the rest is walked down
        from it by name. Backslashes count as slashes.

        @param path    the file's full path
        @param cache   remembers the last root found, for paths below the same root; may be null
    */
    juce::Uuid findItemByPath (const juce::String& path, FolderPrefixCache* cache);

    /** The uuids of the items recorded as user-content roots, in the query's order. */
    std::vector<juce::Uuid> getUserContentRoots();

    /** The uuids of the items with this name whose parent folder has the given name. */
    std::vector<juce::Uuid> findItemsByNameAndFolder (const juce::String& fileName,
                                                          const juce::String& folderName);

    /** The uuids of every file (not folder) row. */
    std::vector<juce::Uuid> getFileItemsBelow();

    /** The tags of many rows at once: (row id, tag) for every tag that each row's own read
        gives (CloudItem::getTagUuids()), ordered by row id and then tag id, as getTagUuidsOfRows()
        reads them. A row without tags, and a row id the database lacks, has no pair.
    */
    std::vector<std::pair<juce::int64, juce::Uuid>> getTagUuidsOfItems (std::vector<juce::int64> rowIds);

    /** The most row ids one statement of the bulk tag reads asks for. */
    static constexpr int tagReadChunkSize = 500;

    /** For a folder, whether this database holds every file below it (CloudItem::containsFiles());
        for a file, whether it holds the file.
    */
    bool containsItemOrFiles (const CloudItem& item);

    //==============================================================================
    /** The topmost user-content folder above an item of the main library: the item itself,
        or the highest of the unbroken run of user-content folders right above it (followed for
        at most 4096 steps). An empty item for an invalid item or one of another database.
    */
    CloudItem getUserContentTopFolder (const CloudItem& item);

    /** The uuid of getUserContentTopFolder(); the null uuid when there is none. */
    juce::Uuid getUserContentTopFolderUuid (const CloudItem& item);

    /** The same, for the item of this database with this uuid (the null uuid gives the null uuid). */
    juce::Uuid getUserContentTopFolderUuid (const juce::Uuid& item);

    /** Whether the user-content root folder above the item is shown: always while every root is
        shown (setShowHidden()), else unless a state other than 0 was set for that root. False
        when the item has no such folder.
    */
    bool isUserContentRootShown (const CloudItem& item);

    //==============================================================================
    /** The hidden-item state written by the user-content indexer: whether every root is shown,
        and per user-content root folder a state, 0 shown, anything else hidden. Kept in memory
        only; every root is shown until told otherwise. Any thread.
    */
    void setUserContentRootState (const juce::Uuid& root, int state);

    /** Whether every root is shown, whatever its state. */
    void setShowHidden (bool shouldShowHidden);

    /** The value last given to setShowHidden(); true until then. */
    bool isShowingHidden() const;

    /** The state last set for the root; 0 for a root never set. */
    int getUserContentRootState (const juce::Uuid& root) const;

    /**
        Records whether a user-content root folder is online (state 0) or missing (state 1), as
        the indexer and the analysis find out. A change of the root's state is reported to the
        database's item notifier (kind 1), so views of the root redraw it as shown or hidden.

        The every-root-shown flag (isShowingHidden()) is then brought in line: it is recomputed
        from every recorded state only when it disagrees with the availability given, so a root
        coming back does not show the others while one of them is still missing or pending.

        @returns the every-root-shown flag as it was before the call
    */
    bool setUserContentRootAvailable (const juce::Uuid& root, bool available);

    /** Marks a root as not yet checked (state 2) and clears the every-root-shown flag, so that
        nothing below the root counts as available while the indexer has not looked at its
        folder. Nobody is told; the indexer sets the root offline right after, which tells.
    */
    void markUserContentRootPending (const juce::Uuid& root);

    /** Whether the database counts the root as online: a real uuid with state 0 (never set
        counts as 0). Unlike isUserContentRootShown(), the every-root-shown flag plays no part.
    */
    bool isUserContentRootOnline (const juce::Uuid& root) const;

private:
    //==============================================================================
    LocalSampleDatabase& database;

    mutable juce::CriticalSection hiddenStateLock; // guards the two fields below
    bool showHidden = true;
    std::map<juce::Uuid, int> hiddenRootStates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryItemLookups)
};
