#pragma once

#include <zel/zel_rate_limited_callback.h>

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <vector>

class SqliteDB;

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
    bool isShutDown = false;
    zel::RateLimitedCallback delivery{[this] { handlePendingChanges(); }, deliveryIntervalMs};

    Snapshot takeTransactionSnapshot() const; // with the lock held
    static bool isDeliverable (const Snapshot& reported, const Snapshot& now);
    void addPendingChange (const juce::Uuid& item, int mask); // with the lock held

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudItemNotifier)
};
