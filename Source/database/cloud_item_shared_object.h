#pragma once

#include "cloud_item.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class LocalSampleDatabase;
class PreviewRequestInterface;

//==============================================================================
/**
    The in-memory copy of one CLOUDITEMS row, shared by every CloudItem handle of the item, with
    the operations that read and write that row and the rows that hang off it (AssignedTags,
    AssignedAttributes, the fast attribute table).

    The object caches the row: nothing reloads it by itself, so it shows the values of its last
    load until refresh() runs. Writes made through it (flags, bpm, name, parent) update the cache
    and the row together; the one exception is moveToPath(), which leaves the cached parent
    behind.

    It is only ever created inside a shared pointer, by the create functions. It never owns the
    database; destroying it releases only memory.

    Thread safety: handles are shared between the message thread, workers and the undo thread.
    The flag word and the row id are atomics, and name, uuid, parent uuid and bpm are read and
    written under a small lock of the object (readers get copies), so a reader never sees a torn
    name or word. Flag changes are compare-and-swap, so two threads changing different bits both
    keep their bit. Statements run on the calling thread's own connection; no operation opens a
    transaction (a caller that wants a creation with its attributes and tags to land as one unit
    wraps it in one).
*/
class CloudItemSharedObject : public std::enable_shared_from_this<CloudItemSharedObject>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    using Ptr = std::shared_ptr<CloudItemSharedObject>;

    /** Use the create functions; the key keeps the constructor to them. Every field starts zero
        or empty.
    */
    CloudItemSharedObject (ConstructionKey, LocalSampleDatabase* database) noexcept;

    //==============================================================================
    /** A new object for the uuid, loaded at once when the uuid is not null (then invalid when
        the row is missing). Never empty.
    */
    static Ptr createForUuid (LocalSampleDatabase* database, const juce::Uuid& uuid);

    /** A new object for the row id, loaded at once (invalid when no row has that id). Never
        empty.
    */
    static Ptr createForRowId (LocalSampleDatabase* database, juce::int64 rowId);

    /** A new object filled from row values already read; no statement runs. Never empty. */
    static Ptr createFromRow (LocalSampleDatabase* database, const CloudItemRow& row);

    /**
        Inserts a row for a file or folder on disk, below a parent, with a new random uuid and
        bpm 0, then sets its "file_size", "_lastModifiedDate" and "added_date" attributes (each
        telling the listeners, kind 1).

        The name is the given one, or when that is empty the file name of the path. A folder is
        recognised by the path being an existing directory.

        Empty when the insert failed (reported as an analytics event; nothing else is written).
    */
    static Ptr createFromFile (LocalSampleDatabase* database, const juce::File& file,
                               const juce::Uuid& parent, juce::uint64 syncFlags, const juce::String& name);

    /**
        What createFromFile() makes for each of several files below one parent, in the order
        given, named by their paths, with "file_size" and "_lastModifiedDate" from the facts: one
        statement inserts the rows and one writes their attributes, and each item's listeners are
        told once (kind 1). When the rows cannot go in together, each is made on its own by
        createFromFile(); an empty object stands for a file whose row could not be written.
    */
    static std::vector<Ptr> createFromFiles (LocalSampleDatabase* database,
                                             const std::vector<OnDiskFileFacts>& files,
                                             const juce::Uuid& parent, juce::uint64 syncFlags);

    /**
        Inserts a copy of another item below a new parent, when an item is added to the user's
        cloud storage: a new random uuid, the source's tempo, directory state, "fingerprint",
        "format", "display_name" and "file_size" attributes, tags and fast attribute values, an
        "added_date" of now and, for a user-content file, a "_lastModifiedDate" of now + 500 ms.

        Empty, without writing anything, when the source is its new parent (logged as a loop),
        is purchasable, is a file with a fingerprint shorter than 10 characters, or is a file
        whose local file is missing and that is not on the web service; and when the insert
        failed (reported as an analytics event).
    */
    static Ptr createFromItem (LocalSampleDatabase* database, const CloudItem& source,
                               const juce::Uuid& parent, juce::uint64 syncFlags, const juce::String& name);

    /**
        Sets the local-file state (0 to 7: none, downloaded, queued, failed, ...) of an item of the
        database, saving the word and telling the item's listeners only when it changed, then
        reports a change of the item (kind 1) in any case, so that views showing a download
        refresh even when the state was already right. An item without a row changes nothing.
    */
    static void setDownloadState (LocalSampleDatabase& database, const juce::Uuid& item, int state);

    //==============================================================================
    LocalSampleDatabase* getDatabase() const noexcept { return database; }
    juce::uint64 getSyncFlags() const noexcept { return syncFlags.load(); }
    bool isDirectory() const noexcept { return directory.load(); }
    juce::int64 getRowId() const noexcept { return rowId.load(); }
    juce::String getName() const;
    double getBpm() const;
    juce::Uuid getUuid() const;
    juce::Uuid getParentUuid() const;

    /** True while the uuid is not null. */
    bool isValid() const;

    /** All fields at once, read together under the object's lock. */
    CloudItemRow getRow() const;

    /** A new handle sharing this object. */
    CloudItem getItem();

    /** One bit of the word; throws std::out_of_range ("invalid bitset position") outside 0 to 63. */
    bool testFlag (int bit) const;

    //==============================================================================
    /**
        Reloads every column, by row id when it is known, else by uuid. When no row comes back
        (or the read fails) the uuid is cleared, so the item turns invalid; the other fields keep
        their values. With neither key a warning is logged and nothing changes.
    */
    void refresh();

    /** Overwrites every field with the row values; no statement runs. */
    void assignRow (const CloudItemRow& row);

    /** Writes the flag word by row id and tells the item's listeners (kind 1). False when the
        word could not be written (or the object has no database); the object keeps the word.
    */
    bool saveSyncFlag();

    /** Replaces the word; saves only when it differs. */
    void setSyncFlag (juce::uint64 newFlags);

    /** Sets or clears a bit; saves only when it changes. Positions outside 0 to 63 throw
        std::out_of_range ("invalid bitset position") before anything changes.
    */
    void setFlag (int bit);
    void clearFlag (int bit);

    /** Clears the bits of toClear, then sets those of toSet, as one change that no other
        thread's bit change can overtake; saves the word only when it changed. False when a
        changed word could not be saved: the object then goes back to its earlier word (unless
        another change came in meanwhile), so it keeps telling what the row holds.
    */
    bool updateFlags (juce::uint64 toClear, juce::uint64 toSet);

    /** setFlag() or clearFlag() of bit 0 (SYNCED). */
    void setSynced (bool isSynced);

    /** Bit 13 (DEFERRED_HASH). */
    bool isDeferredHash() const;

    /** Clears every analysis bit, sets DEFERRED_HASH and saves. */
    void markForRehash();

    /** Stores the tempo in the object and writes it by uuid; nobody is told. False when it could
        not be written.
    */
    bool setBpm (double newBpm);

    /** The bpm column, read from the database by uuid; 0 when there is no row. */
    double readBpm() const;

    /** Renames the row by uuid; on success the object takes the name. On failure a warning is
        logged, false returned and the old name kept. Nobody is told.
    */
    bool setName (const juce::String& newName);

    /** Moves the row below another parent by uuid; on success the object takes the parent. On
        failure a warning is logged, false returned and the old parent kept. Nobody is told.
    */
    bool setParent (const juce::Uuid& newParent);

    /**
        For an item whose file got a new name or folder on disk: the name becomes the file name of
        the path (see createFromFile()), the row's name and parent are rewritten, and the folder
        path cache is emptied. The parent uuid in memory stays as it was; nobody is told.
    */
    void moveToPath (const juce::String& path, const juce::Uuid& newParent);

    /** Deletes the item's rows (LocalSampleDatabase::deleteItemData) and, when that succeeded,
        clears the uuid.
    */
    void deleteItem();

    //==============================================================================
    /** Assigns a tag (getting an id for a new tag); true only when a row was inserted (false when
        the tag was assigned already). Nobody is told.
    */
    bool assignTag (const juce::Uuid& tag);

    /** What assignTag() does for each of the objects (all of the given database), with one
        statement for them all; for each object, whether a row was inserted for it. When the
        statement fails, each object tries on its own. Nobody is told.
    */
    static std::vector<bool> assignTagToEach (LocalSampleDatabase& database, const std::vector<Ptr>& objects,
                                              const juce::Uuid& tag);

    /** Removes a tag; true only when a row was deleted. */
    bool removeTag (const juce::Uuid& tag);

    /** The uuids of the item's tags, in the order the query returns them. */
    std::vector<juce::Uuid> getTagIds() const;

    /** The number of children of a folder; 0 for a file, without a query. */
    juce::int64 getChildCount() const;

    /** The number of file children of a folder; 0 for a file, without a query. */
    juce::int64 getFileChildCount() const;

    /** A stored attribute (LocalSampleDatabase::getAttributeValue() for the row id). */
    juce::var getAttribute (const juce::Identifier& name) const;

    /** Writes an attribute for the row id and tells the listeners (kind 1); false when nothing
        was written.
    */
    bool setAttribute (const juce::Identifier& name, const juce::var& value);

    /** Deletes an attribute row (a name without an id deletes nothing) and tells the listeners
        (kind 1). False only when the statement failed.
    */
    bool removeAttribute (const juce::Identifier& name);

    /** Every stored attribute by name (integers, doubles and texts; a blob or NULL as an empty
        text), then the 22 fast attribute values as doubles under their "audio_" names.
    */
    CloudItemAttributeMap getAttributes() const;

    /** Asks for the catalogue preview of a file: its uuid and its "fingerprint" text, which
        names the preview, go to the requester with the mode (see
        PreviewRequestInterface::requestPreview()). A folder asks for nothing.
    */
    void requestPreview (PreviewRequestInterface& previews, int mode) const;

    /** The item as a record: the low 32 flag bits sign-extended, the bpm as text, the tags, the
        attributes and the fast attribute values under their snake-case names.
    */
    CloudItemData toData() const;

    /** The name a path gives a file: the file name when the path is absolute, else the text after
        the last '/' or '\' (the whole text when there is neither).
    */
    static juce::String nameFromPath (const juce::String& path);

private:
    //==============================================================================
    LocalSampleDatabase* const database;
    std::atomic<juce::uint64> syncFlags{0};
    std::atomic<bool> directory{false};
    std::atomic<juce::int64> rowId{0};

    mutable std::mutex fieldLock; // guards the fields below
    juce::String name;
    double bpm = 0.0;
    juce::Uuid uuid = juce::Uuid::null();
    juce::Uuid parentUuid = juce::Uuid::null();

    void setUuid (const juce::Uuid& newUuid);
    bool changeFlag (int bit, bool shouldBeSet);
    bool insertRow();
    static bool insertRows (LocalSampleDatabase& database, const std::vector<Ptr>& objects);
    void notifyChanged (const juce::Uuid& item, int changeMask) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudItemSharedObject)
};
