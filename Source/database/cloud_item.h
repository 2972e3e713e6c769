#pragma once

#include "cloud_item_attributes.h"
#include "library_flag_queries.h"
#include "sv_fast_attributes.h"
#include "sv_server_queue_interface.h"
#include "sv_user_content_interface.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class LocalSampleDatabase;
class CloudItemSharedObject;
class TagLineage;
struct CloudItemSummary;
struct CloudItemLite;

//==============================================================================
/**
    The names of the bits of an item's 64-bit flag word (CLOUDITEMS.syncFlag), as bit positions.

    Bits that have no name here (14, 18 to 31, 44 to 47, 49 to 63) have no meaning; nothing sets
    them and every operation keeps them as stored.
*/
struct CloudItemFlags
{
    static constexpr int SYNCED = 0;         // exists on the web service
    static constexpr int ANALYSIS_BIT_1 = 1; // analysis still to do (member of analysisFlags)
    static constexpr int ROFC = 2;           // old factory content
    static constexpr int PURL = 3;           // catalogue bit, carried and printed
    static constexpr int CLAIMABLE = 4;      // catalogue item that can be claimed
    static constexpr int PURCHASABLE = 5;  // catalogue item that can be bought; never copied into the library
    static constexpr int OWNED = 6;        // catalogue item the user owns
    static constexpr int USE_PNAME = 7;    // the title is the product's title
    static constexpr int USER_CONTENT = 8; // item of the user's own folders
    static constexpr int LOCAL_FILE_STATE_0 = 9;  // local-file state, value bit 0
    static constexpr int LOCAL_FILE_STATE_1 = 10; // local-file state, value bit 1
    static constexpr int LOCAL_FILE_STATE_2 = 11; // local-file state, value bit 2 (only ever cleared)
    static constexpr int DISPLAY_NAME = 12;       // the "display_name" attribute is shown instead of the name
    static constexpr int DEFERRED_HASH = 13;      // the content hash is to be computed later
    static constexpr int CLOUD_STORAGE = 15;      // item of the user's cloud storage
    static constexpr int UPLOAD_WHEN_HASHED = 16; // add to the web service once the hash is known
    static constexpr int HIDDEN = 17;             // hidden by the user
    static constexpr int ANALYSE_HASH = 32;       // the content hash ("fingerprint") is to be computed
    static constexpr int ANALYSE_BPM_WIDE = 33;   // tempo analysis, wide range (mode 0)
    static constexpr int ANALYSE_BPM_SLOW = 34;   // tempo analysis, slow range (mode 1)
    static constexpr int ANALYSE_BPM_MED = 35;    // tempo analysis, medium range (mode 2)
    static constexpr int ANALYSE_BPM_FAST = 36;   // tempo analysis, fast range (mode 3)
    static constexpr int ANALYSE_BPM_NOREPLACE = 37;    // tempo analysis that keeps an existing tempo
    static constexpr int ANALYSE_PITCH = 38;            // key analysis
    static constexpr int ANALYSE_PITCH_NOFILENAME = 39; // key analysis ignoring the key in the file name
    static constexpr int ANALYSIS_BIT_40 = 40;          // analysis still to do (member of analysisFlags)
    static constexpr int ANALYSE_FEATURES = 41;         // feature analysis
    static constexpr int ANALYSE_AI = 42;               // analysis by the neural classifiers
    static constexpr int PREVIEW_AI = 43;               // preview of the classifiers' tags
    static constexpr int ANALYSIS_READ_ERROR = 48;      // the last analysis could not read the file

    /** The number of bits of the word; positions of this or more are refused. */
    static constexpr int numBits = 64;

    /** The bits that mark analysis still to do, in this order. */
    static constexpr std::array<int, 13> analysisFlags{ANALYSIS_BIT_1,
                                                       ANALYSE_HASH,
                                                       ANALYSE_BPM_WIDE,
                                                       ANALYSE_BPM_SLOW,
                                                       ANALYSE_BPM_MED,
                                                       ANALYSE_BPM_FAST,
                                                       ANALYSE_BPM_NOREPLACE,
                                                       ANALYSE_PITCH,
                                                       ANALYSE_PITCH_NOFILENAME,
                                                       ANALYSIS_BIT_40,
                                                       ANALYSE_FEATURES,
                                                       ANALYSE_AI,
                                                       PREVIEW_AI};

    /** The single-bit mask of a position (0 to 63; nothing is checked here). */
    static constexpr juce::uint64 mask (int bit) noexcept { return (juce::uint64)1 << bit; }

    /** The mask of every bit of analysisFlags. */
    static constexpr juce::uint64 analysisMask() noexcept
    {
        juce::uint64 result = 0;

        for (auto bit : analysisFlags)
            result |= mask (bit);

        return result;
    }

    /** The hidden bit as SQL filters write it ("syncflag&131072"). */
    static constexpr juce::uint64 hiddenMask = (juce::uint64)1 << HIDDEN;

    /** The local-file state lies in bits 9 to 11: (word >> localFileStateShift) & 7. */
    static constexpr int localFileStateShift = LOCAL_FILE_STATE_0;

    /** Throws std::out_of_range ("invalid bitset position") for a position outside 0 to 63, as a
        fixed-size bit set does.
    */
    static void checkPosition (int bit);
};

/** The printed names of the set bits of a flag word, in a fixed order (ROFC, PURL, CLAIMABLE,
    PURCHASABLE, OWNED, SYNCED, USE_PNAME, USER_CONTENT, DISPLAY_NAME, DEFERRED_HASH, ANALYSE_HASH,
    ANALYSE_FEATURES, ANALYSE_PITCH, ANALYSE AI, PREVIEW AI, ANALYSE_PITCH_NOFILENAME,
    ANALYSE_BPM_WIDE, ANALYSE_BPM_NOREPLACE, ANALYSE_BPM_FAST, ANALYSE_BPM_MED, ANALYSE_BPM_SLOW),
    each followed by a blank except "ANALYSE AI" and "PREVIEW AI". Bits without a printed name add
    nothing; 0 gives the empty text.
*/
juce::String describeSyncFlags (juce::uint64 flags);

//==============================================================================
/** The column values of one CLOUDITEMS row, as a query that reads whole rows delivers them. */
struct CloudItemRow
{
    juce::String name;
    double bpm = 0.0;
    juce::Uuid uuid = juce::Uuid::null();
    juce::Uuid parentUuid = juce::Uuid::null();
    bool isDirectory = false;
    juce::uint64 syncFlags = 0;
    juce::int64 rowId = 0;
};

/**
    What one look at a file on disk told about it, so that its item can be made without asking
    the file system again: its size in bytes and its modification time in milliseconds since
    1970, in whole seconds as juce::File::getLastModificationTime() reads it here.
*/
struct OnDiskFileFacts
{
    juce::File file;
    juce::int64 size = 0;
    juce::int64 modifiedMs = 0;
};

/**
    The full record of an item, as the web service describes one and as toData() builds one from
    a local row. A default record has every field zero, null or empty.
*/
struct CloudItemData
{
    juce::int64 flags = 0; // from a local row: the low 32 bits, sign-extended
    juce::Uuid uuid = juce::Uuid::null();
    juce::Uuid parentUuid = juce::Uuid::null();
    bool isDirectory = false;
    juce::String description;
    juce::String bpm; // decimal text
    juce::String name;
    std::vector<juce::Uuid> tagUuids;
    CloudItemAttributeMap attributes;
    CloudItemAttributeMap audioAttributes; // the fast attribute values under their snake-case names
    juce::int64 deleted = 0;               // used as a flag
};

//==============================================================================
/**
    The handle through which the program handles one library item: a sample file, a folder, a
    pack or a product, stored as one CLOUDITEMS row of a library database.

    A CloudItem is a small value: one shared pointer to the item's CloudItemSharedObject. Copies
    share the object, so a rename or a flag change made through one handle is seen through all of
    them at once. A handle may hold no object (the null item).

    An item is valid when it holds an object whose uuid is not null. A handle made for a uuid
    whose row is missing, and every handle of an item whose row was deleted through it, is
    invalid.

    Every read accessor tolerates the null item and then answers the neutral value (false, 0, the
    empty text, the null uuid, an empty list); an invalid item answers its fields as they stand.
    Accessors read the object as it was last loaded unless they say otherwise.

    Every operation is const: writes change the shared row object (and the database), never which
    object the handle holds. Handles may be made, copied and used on any thread; the row object
    guards its own fields, and each statement runs on the calling thread's connection.
*/
class CloudItem
{
public:
    //==============================================================================
    /** The null item. */
    CloudItem() noexcept = default;

    /** A handle to an existing row object (may be null). */
    explicit CloudItem (std::shared_ptr<CloudItemSharedObject> object) noexcept;

    CloudItem (const CloudItem&) = default;
    CloudItem (CloudItem&&) noexcept = default;
    CloudItem& operator= (const CloudItem&) = default;
    CloudItem& operator= (CloudItem&&) noexcept = default;

    /** A new row object for the uuid: loaded by uuid when the uuid is not null (nothing is
        queried for the null uuid). Always holds an object; invalid when the row is missing.
    */
    static CloudItem forUuid (LocalSampleDatabase* database, const juce::Uuid& uuid);
    static CloudItem forUuid (LocalSampleDatabase& database, const juce::Uuid& uuid)
    {
        return forUuid (&database, uuid);
    }

    /** A new row object loaded by row id; invalid when no row has that id. */
    static CloudItem forRow (LocalSampleDatabase* database, juce::int64 rowId);
    static CloudItem forRow (LocalSampleDatabase& database, juce::int64 rowId)
    {
        return forRow (&database, rowId);
    }

    /** A new row object filled from a row that a query has already read; nothing is loaded. */
    static CloudItem fromRowRecord (LocalSampleDatabase* database, const CloudItemRow& row);
    static CloudItem fromRowRecord (LocalSampleDatabase& database, const CloudItemRow& row)
    {
        return fromRowRecord (&database, row);
    }

    /**
        The item as the library database knows it: for a valid item of another database (a
        collection or a local-API database) that the library holds (a file: a row with its uuid;
        a folder: every file below it, see containsFiles()), a new handle of the library database;
        otherwise a copy of this handle.
    */
    CloudItem resolve (LocalSampleDatabase& library) const;
    CloudItem resolve (LocalSampleDatabase* library) const;

    /** The same, against the database of an object that hands it out through getDatabase(). */
    template <typename DatabaseOwner> CloudItem resolve (DatabaseOwner& owner) const
    {
        return resolve (owner.getDatabase());
    }

    //==============================================================================
    /** True when the handle holds an object whose uuid is not null. */
    bool isValid() const;

    /** True when the handle holds no object at all. */
    bool isNull() const noexcept { return object == nullptr; }

    /** True when the item's uuid is the root item's fixed uuid. */
    bool isRoot() const;

    /** The same object, or both hold an object and the uuids are equal. A null handle equals
        only another null handle. Row ids, names and databases play no part.
    */
    bool operator== (const CloudItem& other) const;
    bool operator!= (const CloudItem& other) const { return !operator== (other); }

    juce::Uuid getUuid() const;
    juce::Uuid getParentUuid() const;
    juce::String getName() const;
    bool isDirectory() const;
    juce::int64 getRowId() const;
    LocalSampleDatabase* getDatabase() const;

    /** True when the item's database is the library database (local.db of the account). */
    bool isInMainDatabase() const;

    /** The name, " (", the last twelve hexadecimal digits of the uuid's dashed text, ")": the name
        on disk of a catalogue or cloud-storage folder directly below the library root.
    */
    juce::String getFolderName() const;

    /** The text after the last dot of the name, without the dot ("Kick.01.WAV" gives "WAV", a
        name ending in a dot the empty text); the whole name when it has no dot. Case is kept.
        The empty text for the null item.
    */
    juce::String getFileExtension() const;

    /** True when getFileExtension() is exactly "svsession": the item is a saved session of the
        loop editor. Case matters, as the editor writes the extension in lower case.
    */
    bool isSessionDocument() const;

    /** True when the stored name ends in a supported audio extension (zel::isSupportedAudioFile(),
        so a name without a dot is taken whole as the extension); false for the null item.
        @param honourRexOption  passed on: REX files count only while the option allows them
    */
    bool isAudioFile (bool honourRexOption) const;

    /** The row object, or null. */
    const std::shared_ptr<CloudItemSharedObject>& getObject() const noexcept { return object; }

    //==============================================================================
    // Flags

    /** The whole flag word. */
    juce::uint64 getSyncFlag() const;

    /** One bit; a position outside 0 to 63 throws std::out_of_range ("invalid bitset position"). */
    bool testFlagBit (int bit) const;

    /** Sets or clears one bit; when it changes, the word is saved and the item's listeners are
        told (change kind 1). An unchanged bit saves nothing. Throws like testFlagBit().
    */
    void setFlagBit (int bit, bool shouldBeSet) const;

    /** Replaces the word; saves and notifies only when it differs. */
    void setSyncFlag (juce::uint64 flags) const;

    bool isSynced() const;
    bool isClaimable() const;
    bool isPurchasable() const;
    bool isUserContent() const;
    bool isDeferredHash() const;
    bool isCloudStorage() const;
    bool isHidden() const;

    /** Whether the item may be marked for a new analysis. Items other than user content and
        cloud-storage items (store content, or an empty item) may only when the application
        option "can_reanalyse_store_content" is on. With checkFile, the item's file must also
        exist as a file (not a folder). Reads the options store: any thread.
    */
    bool canReanalyse (bool checkFile) const;

    /** Whether the item's content is available to be shown: false for the null item; true for an
        item that is not user content, or when its database shows every user-content root
        (LocalSampleDatabase::isShowingHidden()); otherwise whether the database shows the root
        folder the item came from (LocalSampleDatabase::isUserContentRootShown(), which knows
        roots of the main library only). User content without database is not shown. Reads the
        database; any thread.
    */
    bool isShown() const;

    /** (word >> 9) & 7: 0 no local file, 1 on disk, 2 downloading, 3 download ended without file. */
    int getLocalFileState() const;

    /** Writes the local-file state (0 to 7, as getLocalFileState() reads it) and keeps every other
        bit; saves and tells the listeners only when the word changes.
    */
    void setLocalFileState (int state) const;

    /** Records whether the item's file is on disk: state 1 when getFile() is an existing file (a
        folder does not count), 0 otherwise; saves and tells the listeners only when that changes.
        Answers whether the file is there. Reads the disk; call it off the message thread.
    */
    bool updateLocalFileFlag() const;

    /** True when any bit of CloudItemFlags::analysisFlags is set. */
    bool matchesFlagSet() const;

    /** describeSyncFlags() of the word (of 0 for the null item). */
    juce::String describeFlags() const;

    //==============================================================================
    // Children and ancestry

    /** What the child queries return. */
    enum ChildKind : int
    {
        foldersOnly = 0,
        filesOnly = 1,
        allChildren = 2 // as every value but 0 and 1
    };

    /** The row ids of the children of a folder (hidden ones included), in the query's order;
        empty for a file or the null item.
    */
    std::vector<juce::int64> getChildRowIds (int kind) const;

    /** The uuids of the children of a folder; hidden children (flag HIDDEN) only when asked for.
        A value that is not a 16-byte blob gives the null uuid.
    */
    std::vector<juce::Uuid> getChildUuids (int kind, bool includeHidden) const;

    /** One loaded item per row id of getChildRowIds(), in its order; hidden ones included. */
    std::vector<CloudItem> getChildren (int kind) const;

    /** The number of rows whose parent is this folder; 0 for a file, without a query. */
    juce::int64 getChildCount() const;

    /** getChildCount() above 0. */
    bool hasChildren() const;

    /** The number of direct file children of a folder; 0 for a file, without a query. */
    juce::int64 getFileCount() const;

    /** The number of files below the folder, at any depth, as the library's count cache keeps
        it (SqlChildInfoCache::getChildCount()): no query of the items. 0 for a file, the null
        item, an item without database or a folder the cache has no figure for yet.
    */
    int getCachedChildCount() const;

    /** For each tag carried by a direct child of the folder, the number of children carrying it,
        counted from the rows (hidden children included). A stored tag value that is not a 16-byte
        blob counts under the null uuid. Empty for a file or the null item.
    */
    TagCountMap getTagCountsOfChildren() const;

    /** The parent item, loaded from this item's database; an invalid item for the root or an
        item without parent, the null item for the null item.
    */
    CloudItem getParent() const;

    /** True when this item lies on the parent chain of the other (strictly above it: an item is
        not its own ancestor). The chain is read from the other's database and each uuid of it is
        visited once, so rows whose parents form a loop end the walk rather than hang it (every
        item of such a loop is then an ancestor of the others).
    */
    bool isAncestorOf (const CloudItem& other) const;

    /** The item's path of names inside the library, with a file's own name at the end
        (DirectoryInformationCache::getFolderPath() with withName true): "/ROOT/Pack/Kick.wav", or
        "/ROOT/Pack" for the folder itself. The empty text for the null item or an item without
        database. Reads the database; any thread.
    */
    juce::String getFolderPath() const;

    /** The uuids from the library root down to the item's folder, with the item's own uuid at
        the end only when includeItem is true (DirectoryInformationCache::getFolderPathParts()).
        Empty for the null item, an item without database and an item whose chain of parents
        does not reach the root.
    */
    std::vector<juce::Uuid> getFolderPathParts (bool includeItem) const;

    /** Where the item's file lies on disk: its "_donorFile" attribute when that holds an absolute
        path; else the place DirectoryInformationCache::getFile() builds from the folder chain.
        The folder names come from the web service, so a name such as ".." gives no file rather
        than a place outside the library. No file for an invalid item, an item without database
        or an item outside the main library database. Reads the database; any thread.
    */
    juce::File getFile() const;

    //==============================================================================
    // Row writes

    /** Renames the row; on success the item's listeners are told (change kind 1), its parent's
        listeners that a child changed (change kind 2), and the folder path cache is emptied.
        False for the null item, an item without database, or a failed write (the name stays).
    */
    bool setName (const juce::String& newName) const;

    /** Moves the row below another parent; on success the item's listeners are told (kind 1), the
        old and the new parent's listeners (kind 2), and the folder path cache is emptied.
        False for the null item, an item without database, or a failed write (the parent stays).
    */
    bool setParent (const juce::Uuid& newParent) const;

    /**
        For an item whose file got a new name or folder on disk (user content indexing): the row
        takes the file name of the path as its name and the uuid as its parent, and is loaded
        again so that every handle shows both. Nothing moves on disk. A change of parent carries
        the item's file and tag counts to its new folders. Nothing happens for the null item or
        an item without database.
    */
    void setNameAndParent (const juce::String& path, const juce::Uuid& parent) const;

    /**
        Moves the item below another folder, its file or folder on disk first and the row after.

        Refused (false, nothing changed) for an invalid item or parent, for the item itself or a
        folder below it as the new parent (the rows would form a loop), and when something else
        already lies where the file would go: another item's file is never replaced. An item
        whose file is missing changes its row only. When the row cannot be written after the
        file moved, the file is moved back. On success the old and the new parent's listeners
        are told (change kind 2) and the folder path cache is emptied.
    */
    bool moveTo (const CloudItem& newParent) const;

    /**
        Renames the item, its file or folder on disk first and the row after.

        The name must be one plain path component: not empty, not "." or "..", without "/".
        A file keeps its own extension on disk when the new name has another one (appended, so
        nothing the user typed is lost), and the row takes the name the file got, so that the
        item still finds its file; without a file the row takes the name as given. Refused (false,
        nothing changed) when something else already lies under the new name. An item whose
        file is missing changes its row only; a row write that fails moves the file back. On
        success the item's listeners are told with every change bit (kind -1).
    */
    bool rename (const juce::String& newName) const;

    /** True for a name that is one component of a path: not empty, not "." or "..", without "/"
        or a NUL. Only such names reach the disk, so that nothing lands outside its folder.
    */
    static bool isPlainName (const juce::String& name);

    /** Removes, in place, the entries whose drop onto this folder would change nothing: the
        folder itself, and what already lies directly in it (by uuid for library items, by path
        for things from outside). The others keep their order.
    */
    void removeNoOpDrops (std::vector<CloudItemDropEntry>& entries) const;

    /**
        Hands things dropped onto this folder to the user-content service: all of them at once
        for a cloud-storage folder, one drag-in each for a user-content folder whose root is
        available. True when something was handed on; false when nothing was left to do, for an
        offline user-content folder (logged) and for any other item. The list is emptied in
        every case.
    */
    bool dropItems (std::vector<CloudItemDropEntry>& entries, UserContentInterface& userContent) const;

    /** Deletes the item's rows (tags, fast attributes, attributes, the item; neither children nor
        files) in one transaction and clears the uuid of the row object, so every handle to it
        turns invalid. When a delete fails, every row stays and so does the uuid. Nothing happens
        for the null item or an item without database.

        The item's file and tag counts are taken off its folders first, while its rows still say
        where it hung; after a failed delete the counts are made afresh.
    */
    void deleteFromDatabase() const;

    //==============================================================================
    // New user-content and cloud-storage items. Each tells the folder count cache about the file
    // and tags it adds. The null item when nothing was created.

    /**
        A user-content copy of another item below a parent (USER_CONTENT, local-file state 1),
        with the source's tempo, tags, analysis values and descriptive attributes. The null item
        while the source still has analysis to do, and whenever CloudItemSharedObject::
        createFromItem() refuses (the source is the parent, is purchasable, ...).
    */
    static CloudItem createUserContentCopy (LocalSampleDatabase& database, const CloudItem& source,
                                            const CloudItem& parent, const juce::String& name);

    /**
        A cloud-storage item (CLOUD_STORAGE) standing for another item's file: like
        createUserContentCopy(), and its "_donorFile" names the source's file (no file is copied),
        whose presence it records as its local-file state.
    */
    static CloudItem createCloudStorageCopy (LocalSampleDatabase& database, const CloudItem& source,
                                             const CloudItem& parent, const juce::String& name);

    /**
        A cloud-storage item for a file or folder on disk, waiting for its content hash before it
        goes to the web service (CLOUD_STORAGE, UPLOAD_WHEN_HASHED). A file also gets its path as
        "_donorFile", a hash request and its local-file state. An empty name takes the file's own
        name.
    */
    static CloudItem createCloudStorageItemFromFile (LocalSampleDatabase& database, const juce::File& file,
                                                     const CloudItem& parent, const juce::String& name);

    /**
        A user-content item for a file or folder on disk, named as the file. A file is marked as
        present with a hash request.
        @param foldersAbove  the uuids of the folders from the library root down to the parent,
                             which the caller walking the folder already knows
    */
    static CloudItem createUserContentItemFromFile (LocalSampleDatabase& database, const juce::File& file,
                                                    const CloudItem& parent,
                                                    const std::vector<juce::Uuid>& foldersAbove);

    /**
        User-content items for files of one folder, made together: for each file what
        createUserContentItemFromFile() makes, in the order given, but with the size and time of
        the facts. The rows go in with one statement and their attributes with another. A null
        item where none could be made.
    */
    static std::vector<CloudItem>
    createUserContentItemsFromFiles (LocalSampleDatabase& database, const std::vector<OnDiskFileFacts>& files,
                                     const CloudItem& parent, const std::vector<juce::Uuid>& foldersAbove);

    //==============================================================================
    // The web service

    /** True when the item's edits stay on this machine: for the null item, an item without
        database, and an item of a database with no sync queue attached.
    */
    bool isLocalOnly() const;

    /**
        Queues the item's creation on the web service (with its tags) and marks it SYNCED at
        once, before the service confirms it. A parent that is not on the service is logged; an
        unsynced cloud-storage chain above is queued first, from the top down, so each folder
        exists before what goes into it. The walk up stops at a loop in the rows. Nothing for the
        null item, an invalid item, an item without database or an item already SYNCED.
    */
    void addToServer (ServerQueueInterface& queue) const;

    /** addToServer() of the parent, when it is valid, not SYNCED and in the cloud storage. */
    void addParentToServer (ServerQueueInterface& queue) const;

    /** Once the content hash ("fingerprint") exists: clears UPLOAD_WHEN_HASHED and calls
        addToServer(). Nothing before that.
    */
    void addToServerWhenHashed (ServerQueueInterface& queue) const;

    /** For a SYNCED item: queues its removal from the web service and clears SYNCED. Nothing for
        any other item.
    */
    void removeFromServer (ServerQueueInterface& queue) const;

    //==============================================================================
    // Attributes, names, tags (the attribute access itself is CloudItemAttributes)

    /** The value as text: "bpm" is the column, read again from the database; any other name the
        stored attribute converted to text (empty when absent).
    */
    juce::String getAttribute (const juce::Identifier& name) const;

    /** "bpm" truncated toward zero; any other value converted to a 32-bit integer. */
    int getAttributeInt (const juce::Identifier& name) const;

    /** "bpm" as read from the column; any other value converted to a double. */
    double getAttributeDouble (const juce::Identifier& name) const;

    /** "file_size" as a 64-bit integer. */
    juce::int64 getFileSize() const;

    /** For a folder the sum over all its children, recursively; for a file its "file_size". */
    juce::int64 getTotalFileSize() const;

    /** True when an AssignedAttributes row holds the name for the item (an unknown name answers
        false without getting an id).
    */
    bool hasStoredAttribute (const juce::Identifier& name) const;

    /** Every stored attribute by name ("bpm" is not among them), with the fast attribute values
        under their "audio_" names.
    */
    CloudItemAttributeMap getAttributes() const;

    /** "display_name" while flag DISPLAY_NAME is set, else the stored name. */
    juce::String getDisplayName() const;

    /** The name shown to the user: for an item with flag USE_PNAME, the product title that
        productTitle gives for the item's "product_id", when that is not empty; otherwise
        getDisplayName(). The catalogue lives above the library, so its lookup is handed in; an
        empty function skips it. The empty text for the null item.
    */
    juce::String getTitle (const std::function<juce::String (int productId)>& productTitle) const;

    /** The "product_id" of the item or its nearest ancestor that has one; -1 when none is found. */
    int getProductId() const;

    /** The item as a record (toData() of the row object), with "product_id" added when the item
        has one; an empty record for the null item.
    */
    CloudItemData getRowRecord() const;

    /** The item's fast attribute values; FastAttributes::absentValues() for the null item. */
    FastAttributes::ValueSet getFastAttributes() const;

    /** True when "added_date" lies less than 7 days back (or in the future). */
    bool isRecentlyAdded() const;

    /** True for a tempo above 10, otherwise when the item carries the loop tag. */
    bool isLoop() const;

    /** The same rule for an item's tempo and tags already read. */
    static bool isLoop (double tempo, const std::vector<juce::Uuid>& tags);

    /** Writes an attribute from text, converted by classifyIdentifier(); "bpm" writes the column
        of a file (a folder ignores it). Every name but "bpm" tells the listeners (kind 1). False
        when nothing was written (an empty item, a failed write).
    */
    bool setAttribute (const juce::Identifier& name, const juce::String& value) const;

    /** Removes an attribute ("bpm": the column is set to 0) and tells the listeners (kind 1).
        False for an empty item or a failed write.
    */
    bool removeAttribute (const juce::Identifier& name) const;

    /** Sets (and trims) or, for an empty text, removes the display name, with flag DISPLAY_NAME. */
    void setDisplayName (const juce::String& displayName) const;

    /** Writes the item's fast attribute values. */
    void setFastAttributes (const FastAttributes::ValueSet& values) const;

    /** Reloads the row object from the database (by row id, or by uuid when the row id is not
        known).
    */
    void refresh() const;

    /** The uuids of the item's tags (the row object's getTagIds()). */
    std::vector<juce::Uuid> getTagUuids() const;

    /** Assigns the tag (giving a new tag an id) and, when a row was written, reports a change of
        the item (kind 1). False when the tag was assigned already, or when no id could be made.
    */
    bool assignTag (const juce::Uuid& tag) const;

    /** What assignTag() does for each of the items (all of the given database), with one
        statement for their rows and one operation of the count cache for those written; for
        each item, whether a row was written. Null items get nothing.
    */
    static std::vector<bool> assignTagToEach (LocalSampleDatabase& database,
                                              const std::vector<CloudItem>& items, const juce::Uuid& tag);

    /** Removes the tag and, when exactly one row went, reports a change of the item (kind 1). A
        tag that never had an id matches nothing and gets none.
    */
    bool removeTag (const juce::Uuid& tag) const;

    /** Removes the assigned tags that are in toRemove, then assigns those of toAdd that were not
        assigned before: a tag in both sets ends up removed when it was assigned, added when not.
    */
    void updateTags (const std::set<juce::Uuid>& toAdd, const std::set<juce::Uuid>& toRemove) const;

    //==============================================================================
    /** The content hash (the "fingerprint" attribute); empty when none is stored. */
    juce::String getHash() const;

    /**
        Stores the content hash with the file's last-write time (milliseconds since 1970) that it
        was computed from, both in one transaction so that a hash is never kept with the time of
        another version of the file; with clearRequest, a pending hash request is cleared too.
        Each attribute write tells the item's listeners (kind 1). Nothing for a null item.
    */
    void setHash (const juce::String& hash, juce::int64 lastWriteTime, bool clearRequest) const;

    /** Turns a deferred hash into a hash request; the word is saved only when it changed. */
    void requestHash() const;

    /** Clears every analysis request and marks the hash as deferred; the word is always saved. */
    void deferAnalysis() const;

    /**
        Ends the item's analysis: clears every analysis request (CloudItemFlags::analysisFlags)
        and sets the read-error bit when the analysis failed, clears it when it succeeded. Both
        happen as one change of the word, so a bit that another thread changes meanwhile is not
        lost; the word is saved (and the listeners told) only when it changed. Nothing for an
        invalid item, whose row is gone.
    */
    void finishAnalysis (bool failed) const;

    /** True when the file (the path, or the item's own file when the path is empty) was written
        after the hash was stored; a missing file counts as written at time 0.
    */
    bool isModifiedSinceHashed (const juce::String& path) const;

    //==============================================================================
    /** What a result cell or tile shows of the item (see CloudItemSummary), read in one go: the
        row object's fields, the fast attribute values, the tempo, the folder path and the tag
        list once. The catalogue decides which tags are genres and which give the key; tags it
        does not know are skipped. A null item gives the empty summary.
    */
    CloudItemSummary getSummary (const TagLineage& catalogue) const;

    /** The sort positions of the item's tags that are the category tag or lie below it, sorted
        ascending; the single value 2147483647 when there is none, so that such items sort after
        all others. A folder's candidates are the tags the count cache holds for it (the tags of
        everything below it), a file's its own tags; tags the catalogue does not know are skipped.
    */
    std::vector<int> getTagSortOrders (const juce::Uuid& category, const TagLineage& catalogue) const;

    /** The same for a file whose tags are already known (read in bulk for a folder's files). */
    static std::vector<int> getTagSortOrdersOf (const std::vector<juce::Uuid>& tags, const juce::Uuid& category,
                                                const TagLineage& catalogue);

    //==============================================================================
    /** True when every file below the folder, recursively, is in the given database. */
    static bool containsFiles (LocalSampleDatabase& database, const CloudItem& folder);

    /**
        The item's summary as it stands in the library: uuid, name, directory flag, content hash,
        tempo, tags and product; the "points" price only while the item is purchasable (else -1).
        An invalid item gives the default record. Reads the database; any thread. Defined with
        CloudItemLite.
    */
    static CloudItemLite collectInfo (const CloudItem& item);

private:
    /** Points "_donorFile" at the file's new place when it named the old one. */
    void followDonorFile (const juce::File& oldFile, const juce::File& newFile) const;

    std::shared_ptr<CloudItemSharedObject> object;
};
