#pragma once

#include <zel/zel_rate_limited_callback.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

class SqliteDB;
class CloudItemNotifier;

//==============================================================================
/**
    Listens to the changes of one item: registered with a notifier under the item's uuid, it is
    told on the message thread, with the change flags, whenever that item changes. It can be moved
    to another item, and deregisters itself when it is destroyed.

    @code
    struct RowWatcher : CloudItemListener
    {
        void cloudItemChanged (int flags) override { repaintRow(); }
    };
    watcher.setItemUuid (item.getUuid());
    notifier.addItemListener (watcher);
    @endcode

    Destroy a listener on the message thread (or where no delivery can be calling it): the
    delivery calls it without holding the notifier's lock.
*/
class CloudItemListener
{
public:
    CloudItemListener() = default;

    /** Deregisters from the notifier it is registered with. */
    virtual ~CloudItemListener();

    /** The watched item changed (1 its data, 2 its children, -1 everything). Message thread. */
    virtual void cloudItemChanged (int flags) = 0;

    /** Watches another item. Nothing happens when the uuid is the current one; a registered
        listener is moved to the new uuid's entry at once. Any thread.
    */
    void setItemUuid (const juce::Uuid& newUuid);

    /** The uuid the listener watches; null until one is set. */
    juce::Uuid getItemUuid() const;

    /** True while registered with a notifier. */
    bool isRegistered() const;

private:
    friend class CloudItemNotifier;
    juce::Uuid itemUuid;                        // guarded by the notifier's lock while registered
    std::atomic<CloudItemNotifier*> notifier{}; // written under the notifier's lock

    JUCE_DECLARE_NON_COPYABLE (CloudItemListener)
};

//==============================================================================
/**
    Collects the changes of library items reported from any thread and tells its listeners about
    them on the message thread, at most once per 200 ms.

    A change reported while a transaction of a registered database is open is held back until
    that very transaction has ended, so that a listener that reads the database sees the
    committed rows. Changes of one item before a delivery are told as one call with their flags
    combined; the notifier's own listeners hear one call per delivery with the flags of every
    change it delivers combined, without the items (what cares about one item watches it with a
    CloudItemListener).

    Change flags: 1 the item's own data, flags, tags or attributes; 2 the item's children (sent
    with the parent's uuid); -1 everything. The notifier does not interpret them.

    Listeners are called without the notifier's lock held, so a listener may write the database
    (waiting for another thread's transaction, whose changes report here) or call back into the
    notifier. A listener removed or moved during a delivery is not called afterwards.

    Destroy the notifier on the message thread, after its item listeners have deregistered; the
    databases registered with it remove themselves before it goes.
*/
class CloudItemNotifier
{
public:
    /** Told on the message thread, once per delivery, of the changes it delivered. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The flags of every change delivered, ORed together. */
        virtual void cloudItemsChanged (CloudItemNotifier& notifier, int flags) = 0;
    };

    CloudItemNotifier();

    /** Message thread: whatever is pending is dropped, and a trigger still posted delivers
        nothing.
    */
    ~CloudItemNotifier();

    //==============================================================================
    /** Reports a change of one item. Any thread. */
    void itemChanged (const juce::Uuid& item, int flags);

    /** Reports the same change of several items: one record for the notifier's listeners and one
        trigger of the delivery. Any thread.
    */
    void itemsChanged (const std::vector<juce::Uuid>& items, int flags);

    /** Tells every item listener that its item changed (flag 1), e.g. after a whole library was
        replaced. The notifier's own listeners are not told. Any thread.
    */
    void markAllItemsChanged();

    /** Delivers whatever is pending and no longer held back by an open transaction. Message
        thread; normally run by the rate-limited delivery, callable directly where a change
        should show at once.
    */
    void handlePendingChanges();

    /** The rate-limited callback that runs handlePendingChanges(); its handleAsyncUpdate() and
        timerCallback() let tests deliver at a chosen moment.
    */
    zel::RateLimitedCallback& getDelivery() noexcept { return delivery; }

    /** The number of change records still waiting for the notifier's listeners. */
    int getNumPendingChanges() const;

    //==============================================================================
    /** Registers a database whose open transactions hold changes back. Any thread. */
    void addSource (SqliteDB* database);

    /** Removes the first registration of the database. Any thread. */
    void removeSource (SqliteDB* database);

    /** The number of registered databases. */
    int getNumSources() const;

    /** Adds a listener (not twice, never null) / removes it. Any thread. A listener removed
        during a delivery is not called afterwards.
    */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Files the listener under its uuid, so that the item's changes reach it. A listener
        registered already is moved here first. Any thread.
    */
    void addItemListener (CloudItemListener& listener);

    /** Removes the listener from its item; nothing happens when it is not registered here.
        Any thread.
    */
    void removeItemListener (CloudItemListener& listener);

    /** The number of listeners registered under the item. */
    int getNumItemListeners (const juce::Uuid& item) const;

    /** Forgets the databases and delivers nothing more, from now on. */
    void shutdown();

    /** The interval of the rate-limited delivery. */
    static constexpr int deliveryIntervalMs = 200;

private:
    friend class CloudItemListener; // moves itself between entries under the lock

    /** For each registered database its open transaction's number, or -1 while none is open. */
    using Snapshot = std::map<const SqliteDB*, int>;

    /** The last four bytes of the uuid, big-endian: uuids are random, so any four bytes do. */
    struct UuidHash
    {
        size_t operator() (const juce::Uuid& uuid) const noexcept;
    };

    using ItemListenerList =
        juce::ListenerList<CloudItemListener, juce::Array<CloudItemListener*, juce::CriticalSection>>;

    struct ItemEntry
    {
        Snapshot snapshot; // at the entry's last change
        int pendingFlags = 0;
        ItemListenerList listeners;
    };

    struct GlobalChange
    {
        Snapshot snapshot;
        int flags;
    };

    std::vector<SqliteDB*> sources;
    mutable std::recursive_mutex lock;
    zel::RateLimitedCallback delivery{[this] { handlePendingChanges(); }, deliveryIntervalMs};
    std::unordered_map<juce::Uuid, ItemEntry, UuidHash> items; // guarded by lock
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;
    std::vector<GlobalChange> pendingGlobal; // guarded by lock
    std::atomic<bool> shuttingDown{false};

    Snapshot takeSnapshot() const; // with the lock held
    static bool overlaps (const Snapshot& a, const Snapshot& b);
    static bool hasOpenTransaction (const Snapshot& snapshot);
    void markItemChanged (const juce::Uuid& item, int flags, const Snapshot& now); // with the lock held
    void recordGlobalChange (int flags, const Snapshot& now);                      // with the lock held
    void detachLocked (CloudItemListener& listener);                               // with the lock held
    bool isStillListening (const juce::Uuid& item, CloudItemListener* listener) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudItemNotifier)
};
