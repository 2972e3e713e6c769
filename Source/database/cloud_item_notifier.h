#pragma once

#include <zel/zel_rate_limited_callback.h>

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <vector>

class SqliteDB;
class CloudItemNotifier;

//==============================================================================
/**
    Listens to the changes of one item: registered with a notifier under the item's uuid, it is
    told on the message thread, with the change mask, whenever that item changes. It can be moved
    to another item, and unregisters itself when it is destroyed.

    @code
    struct RowWatcher : CloudItemListener
    {
        void cloudItemChanged (int changeMask) override { repaintRow(); }
    };
    notifier.registerItemListener (watcher, item.getUuid());
    @endcode
*/
class CloudItemListener
{
public:
    CloudItemListener() = default;

    /** Unregisters from the notifier it is registered with. */
    virtual ~CloudItemListener();

    /** The watched item changed (1 its data, 2 its children, -1 everything). Message thread. */
    virtual void cloudItemChanged (int changeMask) = 0;

    /** The uuid the listener is registered under; null when it is not registered. */
    juce::Uuid getItemUuid() const;

    /** True while registered with a notifier. */
    bool isRegistered() const;

private:
    friend class CloudItemNotifier;
    CloudItemNotifier* notifier = nullptr; // guarded by the notifier's lock
    juce::Uuid item;                       // guarded by the notifier's lock

    JUCE_DECLARE_NON_COPYABLE (CloudItemListener)
};

//==============================================================================
/**
    Collects the changes of library items reported from any thread and tells its listeners about
    them on the message thread, at most every 200 ms.

    A change reported while a transaction of a registered database is open is held back until
    that transaction has ended, so that listeners never read a half-written item. Several changes
    reported inside one transaction are delivered as one notice with their masks combined.

    Change masks: 1 the item's own data, flags, tags or attributes; 2 the item's children (sent
    with the parent's uuid); -1 everything.

    The notifier must outlive every database registered with it.
*/
class CloudItemNotifier
{
public:
    /** Told on the message thread of every delivered change. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void cloudItemChanged (const juce::Uuid& item, int changeMask) = 0;
    };

    CloudItemNotifier();

    /** Message thread: pending changes are dropped. */
    ~CloudItemNotifier();

    //==============================================================================
    /** Reports a change of one item. Any thread. */
    void itemChanged (const juce::Uuid& item, int changeMask);

    /** Reports the same change of several items. Any thread. */
    void itemsChanged (const std::vector<juce::Uuid>& items, int changeMask);

    /** Delivers every pending change whose transaction has ended. Message thread; normally
        run by the rate-limited delivery.
    */
    void handlePendingChanges();

    /** The number of changes waiting for delivery. */
    int getNumPendingChanges() const;

    //==============================================================================
    /** Registers a database whose open transactions hold changes back. Any thread. */
    void addDatabase (SqliteDB* database);
    void removeDatabase (SqliteDB* database);

    /** The number of registered databases. */
    int getNumDatabases() const;

    /** Adds a listener (not twice, never null) / removes it. Message thread. A listener
        removed during a delivery is not called afterwards.
    */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Files the listener under the item's uuid, so that the item's changes reach it. A listener
        registered already (here or with another notifier) is moved to this item. Any thread.
    */
    void registerItemListener (CloudItemListener& listener, const juce::Uuid& item);

    /** Removes the listener from its item; nothing happens when it is not registered here. A
        listener removed during a delivery is not called afterwards. Any thread.
    */
    void unregisterItemListener (CloudItemListener& listener);

    /** The number of listeners registered under the item. */
    int getNumItemListeners (const juce::Uuid& item) const;

    /** Empties the database list and stops all further delivery. */
    void shutdown();

    /** The interval of the rate-limited delivery. */
    static constexpr int deliveryIntervalMs = 200;

private:
    /** For each registered database its open transaction number, or -1 while none is open. */
    using Snapshot = std::map<const SqliteDB*, int>;

    struct PendingChange
    {
        juce::Uuid item;
        int mask;
        Snapshot snapshot;
    };

    mutable std::mutex lock;
    std::vector<SqliteDB*> databases;
    std::vector<PendingChange> pending;
    juce::Array<Listener*> listeners;
    std::multimap<juce::Uuid, CloudItemListener*> itemListeners; // guarded by lock
    bool isShutDown = false;
    zel::RateLimitedCallback delivery{[this] { handlePendingChanges(); }, deliveryIntervalMs};

    Snapshot takeTransactionSnapshot() const; // with the lock held
    static bool isDeliverable (const Snapshot& reported, const Snapshot& now);
    void addPendingChange (const juce::Uuid& item, int mask);    // with the lock held
    void removeItemListenerLocked (CloudItemListener& listener); // with the lock held
    void deliverToItemListeners (const juce::Uuid& item, int mask);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudItemNotifier)
};
