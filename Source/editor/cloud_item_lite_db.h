#pragma once

#include <database/cloud_item.h>
#include <database/cloud_item_lite.h>
#include <editor/editor_session_data.h>
#include <foundation/sv_app_services.h>
#include <foundation/sv_thread_pool.h>

#include <juce_data_structures/juce_data_structures.h>

#include <set>
#include <vector>

//==============================================================================
/**
    The loop editor session's store of the items it uses, as CloudItemLite records in a value
    tree of type "cloud_item_lite_db" that the session saves in its document.

    Records enter through setItem() (undoably, through the services' undo manager) and a
    restored tree (setState()), and leave through retainOnly() and the next setState().
    refreshAll() reads every record afresh in the background, from the library or, for items it
    does not hold, from the web service, so that a document opened later shows current names,
    tempos and prices.

    Every member belongs to the message thread, except addListener().
*/
class CloudItemLiteDb
{
public:
    //==============================================================================
    /** Told of every record that setItem() changed, on the thread that stored it (the message
        thread).
    */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The record as it is stored now. */
        virtual void cloudItemLiteChanged (const CloudItemLite& record) = 0;
    };

    //==============================================================================
    /**
        An empty store. The services are copied; the thread pool, the database and the web API
        must outlive the store (a refresh may still be running when it is destroyed).
    */
    explicit CloudItemLiteDb (const AppServices& services);

    /** Tells a running refresh to stop; its result is never delivered. */
    ~CloudItemLiteDb();

    //==============================================================================
    /** Adds a listener unless it is there already. Any thread. A listener must outlive the
        store: there is no removal, because the session and its store live and die together.
    */
    void addListener (Listener* listener);

    //==============================================================================
    /** The stored record of the uuid, or the default record (null uuid) when there is none. */
    CloudItemLite getItem (const juce::Uuid& uuid) const;

    /**
        Stores the record in place of the one with its uuid, as the last child, through the undo
        manager (undo puts the earlier record back where it was).

        Listeners hear of it, newest first, only when the record is new or differs from the
        stored one. A record with the null uuid names no item and is ignored.
    */
    void setItem (const CloudItemLite& record);

    /** Removes, through the undo manager, every record whose uuid is not in the set (and every
        record whose uuid cannot be read). Listeners are not told.
    */
    void retainOnly (const std::set<juce::Uuid>& uuidsToKeep);

    /** A deep copy of the tree, for the session document. */
    juce::ValueTree getState() const;

    /**
        Replaces the records with a deep copy of those of a saved tree, then starts refreshAll().
        Records whose uuid cannot be read are dropped: they could never be found or refreshed.
        Not undoable.
    */
    void setState (const juce::ValueTree& savedState);

    /**
        Reads every record afresh on the services' thread pool: from the library when it holds
        the item, else from the web service. What was found is stored with setItem() on the
        message thread, while the store exists; a record that could not be read, or whose new
        form names no usable item, keeps what was stored. Nothing starts when the pool has been
        shut down or there is none.
    */
    void refreshAll();

    /**
        Registers interest in an item whose record the store does not hold: its record is read in
        the background, as refreshAll() reads one (from the library when it holds the item, else
        from the web service), and stored with setItem() on the message thread, but only while
        the store still holds a record of that uuid by then (the caller usually stores a
        stand-in at once, and retainOnly() may have let it go since). Nothing starts for the null
        uuid, for a uuid the store holds a record of when asked, for one being read already, or
        without a usable pool.
    */
    void request (const juce::Uuid& uuid);

    /** True while a request() of the uuid has not ended. */
    bool isRequested (const juce::Uuid& uuid) const { return requested.count (uuid) > 0; }

    /** The type of the store's tree. */
    static inline const juce::Identifier stateType{EditorSessionIds::itemRecords};

    //==============================================================================
    /** What owns the refresh jobs: a job delivers only while it exists. */
    struct JobOwner
    {
        JUCE_DECLARE_WEAK_REFERENCEABLE (JobOwner)
    };

    /** The background reading of refreshAll(). */
    class Job : public SvThreadPool::Job<JobOwner, JobOwner>
    {
    public:
        /** Reads the uuids' records; the store is only touched in finished(), while it exists
            (its job owner is the job's owner).
        */
        Job (CloudItemLiteDb& store, const AppServices& services, std::vector<juce::Uuid> uuids,
             bool onlyWhileHeld = false);

        /** Reads each uuid's record in order; stops early when told to exit. Pool thread. */
        JobStatus run() override;

        /** Stores every record read. Message thread, live store only. */
        void finished (JobOwner& liveOwner) override;

    private:
        CloudItemLiteDb& store;
        const AppServices services;
        const std::vector<juce::Uuid> uuids;
        const bool onlyWhileHeld; // a request(): store only records the store still holds
        std::vector<CloudItemData> results; // written by run(), read by finished() after it

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Job)
    };

private:
    //==============================================================================
    juce::Array<Listener*> listeners; // guarded by listenerLock
    juce::CriticalSection listenerLock;
    juce::ValueTree state{stateType}; // message thread only
    std::set<juce::Uuid> requested;   // message thread only
    const AppServices services;

    // Owns the refresh jobs: a job delivers only while this exists, so nothing reaches a
    // destroyed store.
    JobOwner jobOwner;

    juce::ValueTree findRecord (const juce::Uuid& uuid) const;
    void callListeners (const CloudItemLite& record);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudItemLiteDb)
};

//==============================================================================
// What the editor asks about an item uuid. "The item" is the library's item of that uuid, when
// the library holds one.

/** The library's item of the uuid; the null item for the null uuid, without database, or when
    the library does not hold it.
*/
CloudItem itemForUuid (const juce::Uuid& uuid, const AppServices& services);

/** Where the item's audio lies on disk (CloudItem::getFile(): its donor file, else its place in
    the library); the empty file when the library does not hold the item. Reads the database.
*/
juce::File resolveItemFile (const juce::Uuid& uuid, const AppServices& services);

/**
    True when the item's audio can be played from disk without a download: the item has an
    audio file name, and its file exists (a folder does not count) or it is user content (whose
    file belongs to the user, even while the drive is away). Reads the database and the disk.
*/
bool hasLocalAudio (const juce::Uuid& uuid, const AppServices& services);

/** Withdraws one request for the item's preview from the preview agent (nothing for the null
    uuid or without agent). Any thread.
*/
void cancelPreview (const juce::Uuid& uuid, const AppServices& services);

/**
    Makes sure that the record's audio is there or on its way, asking for its preview download
    when needed.

    False for the null uuid, and for a library item that is not on the web service yet (there
    is nothing to download). True when the library item's own audio file exists; otherwise the
    preview (the plain one for a library item, the watermarked one for any other) is asked for
    unless it is in the preview cache already, and the answer is true.
*/
bool ensureAudioAvailable (const CloudItemLite& record, const AppServices& services);
