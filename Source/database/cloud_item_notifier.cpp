/*
 * Gathers reports of changed items and passes them on later, to listeners registered for one uuid
 * and to listeners told of changes in general. Each report is stored with a snapshot of the
 * transactions then open on the registered databases, and is held back while one of those is still
 * open. Reports are recorded under the lock and then trigger the delivery; handlePendingChanges()
 * picks out what is due under the same lock and makes the calls after releasing it. One recursive
 * lock guards the sources, the item table and the pending list.
 */
#include "cloud_item_notifier.h"

#include "z_sqlite.h"

namespace
{
/** One call of a delivery, collected under the lock and made after it is released. */
struct ItemListenerCall
{
    // A copy, since the table entry it came from may be erased before the call is made.
    juce::Uuid item;
    CloudItemListener* listener;
    // The entry's own flags are reset once the calls are collected, so they travel with the call.
    int flags;
};
} // namespace

//==============================================================================
CloudItemListener::~CloudItemListener()
{
    // Leaves no pointer to this listener in the notifier's table.
    if (auto* current = notifier.load())
        current->removeItemListener (*this);
}

void CloudItemListener::setItemUuid (const juce::Uuid& newUuid)
{
    // Read without a lock, because the lock belongs to the notifier it points to; the pointer is
    // compared again once that lock is held.
    auto* current = notifier.load();

    if (current == nullptr)
    {
        // Only remembered for now; addItemListener() uses it as the key later.
        itemUuid = newUuid;
        return;
    }

    const std::lock_guard<std::recursive_mutex> sl (current->lock);

    // Detaching the last listener erases the entry with its pending flags, so setting the same
    // uuid again must not get that far.
    if (newUuid == itemUuid)
        return;

    if (notifier.load() != current)
    {
        itemUuid = newUuid; // deregistered meanwhile
        return;
    }

    // Must come before the uuid is changed, because detachLocked() finds the entry by the old one.
    current->detachLocked (*this);
    itemUuid = newUuid;
    // Creates the entry for the first listener of a uuid. Flags are kept per entry, so a listener
    // joining one with a change pending is told of that change too.
    current->items[itemUuid].listeners.add (this);
    notifier = current;
}

juce::Uuid CloudItemListener::getItemUuid() const
{
    if (auto* current = notifier.load())
    {
        const std::lock_guard<std::recursive_mutex> sl (current->lock);
        return itemUuid;
    }

    return itemUuid;
}

bool CloudItemListener::isRegistered() const
{
    return notifier.load() != nullptr;
}

//==============================================================================
size_t CloudItemNotifier::UuidHash::operator() (const juce::Uuid& uuid) const noexcept
{
    // Hashes the last four of the 16 bytes: 00 00 01 02 gives 258. The casts come before the
    // shifts, since a byte of 0x80 or more moved up by 24 bits would overflow a signed int.
    const auto* bytes = uuid.getRawData();
    return ((size_t)bytes[12] << 24) | ((size_t)bytes[13] << 16) | ((size_t)bytes[14] << 8) |
           (size_t)bytes[15];
}

CloudItemNotifier::CloudItemNotifier()
{
    items.max_load_factor (1.0f);
    items.rehash (8);
}

CloudItemNotifier::~CloudItemNotifier()
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    shuttingDown = true;
    sources.clear();

    // Listeners that outlive the notifier (they should not) must not reach back into it.
    for (auto& [uuid, entry] : items)
        for (auto* listener : entry.listeners.getListeners())
            listener->notifier = nullptr;

    pendingGlobal.clear();
    items.clear();
    delivery.cancelPendingUpdate(); // the delivery's own destructor stops its timer
}

void CloudItemNotifier::shutdown()
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    // Stops recording and delivery but keeps the item table, so that listeners can still
    // deregister in the usual way.
    shuttingDown = true;
    sources.clear();
    pendingGlobal.clear();
}

//==============================================================================
void CloudItemNotifier::addSource (SqliteDB* database)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (database != nullptr && !shuttingDown)
        sources.push_back (database);
}

void CloudItemNotifier::removeSource (SqliteDB* database)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    // A database can be registered more than once. Each call takes away one registration, and the
    // snapshots are cleared only when the last has gone.
    if (const auto found = std::find (sources.begin(), sources.end(), database); found != sources.end())
        sources.erase (found);

    // A database registered later at the same address must not hold these changes back.
    if (std::find (sources.begin(), sources.end(), database) == sources.end())
    {
        for (auto& change : pendingGlobal)
            change.snapshot.erase (database);

        for (auto& [uuid, entry] : items)
            entry.snapshot.erase (database);
    }
}

int CloudItemNotifier::getNumSources() const
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    return (int)sources.size();
}

//==============================================================================
CloudItemNotifier::Snapshot CloudItemNotifier::takeSnapshot() const
{
    Snapshot snapshot;

    // The caller must hold the lock. A value of -1 means that the database has no open
    // transaction.
    for (auto* database : sources)
        snapshot[database] = database->getOpenTransactionNumber();

    return snapshot;
}

bool CloudItemNotifier::overlaps (const Snapshot& a, const Snapshot& b)
{
    for (auto& [database, transaction] : a)
    {
        // Two idle databases would otherwise compare equal, -1 with -1, and hold a change back for
        // no transaction at all.
        if (transaction == -1)
            continue;

        // With 7 in both snapshots the change still waits; 7 against 8 or -1 means that
        // transaction 7 is over.
        if (const auto found = b.find (database); found != b.end() && found->second == transaction)
            return true;
    }

    return false;
}

bool CloudItemNotifier::hasOpenTransaction (const Snapshot& snapshot)
{
    return std::any_of (snapshot.begin(), snapshot.end(),
                        [] (const auto& entry) { return entry.second != -1; });
}

void CloudItemNotifier::markItemChanged (const juce::Uuid& item, int flags, const Snapshot& now)
{
    // Entries exist only for uuids with listeners. Looking up with find() keeps changes to other
    // items from filling the table.
    if (const auto found = items.find (item); found != items.end())
    {
        // Kinds add up as bits, so 1 and then 2 leave 3. The newer snapshot replaces the older,
        // and the entry waits for the transactions open at its latest change.
        found->second.pendingFlags |= flags;
        found->second.snapshot = now;
    }
}

void CloudItemNotifier::recordGlobalChange (int flags, const Snapshot& now)
{
    // A change made outside every transaction is due at the next delivery, as is every earlier
    // one of that kind: they share a record, so that a burst of such changes (an import with no
    // delivery running) keeps the list short.
    const auto isFree = !hasOpenTransaction (now);

    for (auto& change : pendingGlobal)
    {
        // The first test joins changes reported within the same transaction: flags 1 and 2 during
        // transaction 7 become one record with flags 3.
        if (overlaps (change.snapshot, now) || (isFree && !hasOpenTransaction (change.snapshot)))
        {
            change.flags |= flags;
            return;
        }
    }

    pendingGlobal.push_back ({now, flags});
}

void CloudItemNotifier::itemChanged (const juce::Uuid& item, int flags)
{
    {
        const std::lock_guard<std::recursive_mutex> sl (lock);

        if (shuttingDown)
            return;

        // One snapshot serves both records, so the item's listeners and the general ones wait for
        // the same transactions.
        const auto now = takeSnapshot();
        markItemChanged (item, flags, now);
        recordGlobalChange (flags, now);
    }

    // Triggered after the lock is released. A delivery goes through everything pending, so one run
    // can serve many reports.
    delivery.triggerAsyncUpdate();
}

void CloudItemNotifier::itemsChanged (const std::vector<juce::Uuid>& changedItems, int flags)
{
    {
        const std::lock_guard<std::recursive_mutex> sl (lock);

        if (shuttingDown)
            return;

        const auto now = takeSnapshot();

        // The whole batch shares one snapshot and one general record. A uuid listed twice just
        // sets the same bits again.
        for (auto& item : changedItems)
            markItemChanged (item, flags, now);

        recordGlobalChange (flags, now);
    }

    delivery.triggerAsyncUpdate();
}

void CloudItemNotifier::markAllItemsChanged()
{
    {
        const std::lock_guard<std::recursive_mutex> sl (lock);

        if (shuttingDown)
            return;

        const auto now = takeSnapshot();

        for (auto& [uuid, entry] : items)
        {
            // Reaches only items that have listeners. No general record is made, so this alone
            // causes no cloudItemsChanged() call and leaves getNumPendingChanges() as it was.
            entry.pendingFlags |= 1;
            entry.snapshot = now;
        }
    }

    delivery.triggerAsyncUpdate();
}

int CloudItemNotifier::getNumPendingChanges() const
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    return (int)pendingGlobal.size();
}

//==============================================================================
void CloudItemNotifier::handlePendingChanges()
{
    std::vector<ItemListenerCall> itemCalls;
    juce::Array<Listener*> globalCalls;
    int combinedFlags = 0;
    bool anyGlobalDelivered = false, retryNeeded = false;

    {
        const std::lock_guard<std::recursive_mutex> sl (lock);

        if (shuttingDown)
            return;

        auto now = takeSnapshot();

        for (auto& [uuid, entry] : items)
        {
            if (entry.pendingFlags == 0)
                continue;

            // A held-back entry keeps its flags and snapshot, and is tested again on the next run.
            if (overlaps (entry.snapshot, now))
            {
                retryNeeded = true;
                continue;
            }

            // Most recently added first.
            auto& array = entry.listeners.getListeners();

            for (int i = array.size(); --i >= 0;)
                itemCalls.push_back ({uuid, array.getUnchecked (i), entry.pendingFlags});

            entry.pendingFlags = 0;
        }

        // Taken afresh, so that a transaction that ended while the items were walked no longer
        // holds a general change back.
        now = takeSnapshot();

        for (auto it = pendingGlobal.begin(); it != pendingGlobal.end();)
        {
            if (overlaps (it->snapshot, now))
            {
                retryNeeded = true;
                ++it;
                continue;
            }

            // Everything due is merged into one call per listener: records with flags 1 and 4 are
            // delivered as 5.
            combinedFlags |= it->flags;
            anyGlobalDelivered = true;
            it = pendingGlobal.erase (it);
        }

        if (anyGlobalDelivered)
            globalCalls.addArray (listeners.getListeners());
    }

    // No lock is held from here on: a listener may wait for a transaction whose thread is
    // reporting a change right now, or deregister, move or delete listeners. Each call is checked
    // against the registrations as they are at that moment.
    for (auto& call : itemCalls)
        if (isStillListening (call.item, call.listener))
            call.listener->cloudItemChanged (call.flags);

    // Also last added first. An earlier call may have removed a listener or started the shutdown,
    // hence the test before each call.
    for (int i = globalCalls.size(); --i >= 0;)
        if (!shuttingDown && listeners.contains (globalCalls.getUnchecked (i)))
            globalCalls.getUnchecked (i)->cloudItemsChanged (*this, combinedFlags);

    // Asks for another run, so that held-back changes are looked at again even if no new report
    // arrives.
    if (retryNeeded && !shuttingDown)
        delivery.triggerAsyncUpdate();
}

bool CloudItemNotifier::isStillListening (const juce::Uuid& item, CloudItemListener* listener) const
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (shuttingDown)
        return false;

    const auto found = items.find (item);
    // The pointer is only compared, not dereferenced, so it may belong to a listener deleted since
    // the calls were collected. One that has moved to another uuid is not found here and misses
    // the call for its old item.
    return found != items.end() && found->second.listeners.contains (listener);
}

//==============================================================================
void CloudItemNotifier::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener); // ListenerList::add ignores one already there
}

void CloudItemNotifier::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void CloudItemNotifier::addItemListener (CloudItemListener& listener)
{
    auto* previous = listener.notifier.load();

    // A listener belongs to one notifier at a time. It leaves the old one before this lock is
    // taken, so this method does not hold both locks at once.
    if (previous != nullptr && previous != this)
        previous->removeItemListener (listener);

    const std::lock_guard<std::recursive_mutex> sl (lock);

    // Adding a listener again moves it to the end of its entry's list, which is told first, and
    // does not list it twice.
    if (listener.notifier.load() == this)
        detachLocked (listener);

    items[listener.itemUuid].listeners.add (&listener);
    listener.notifier = this;
}

void CloudItemNotifier::removeItemListener (CloudItemListener& listener)
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    // Tested under the lock: a second removal, or a listener that belongs to another notifier,
    // changes nothing.
    if (listener.notifier.load() != this)
        return;

    detachLocked (listener);
    listener.notifier = nullptr;
}

// The caller must hold the lock, and itemUuid must still be the uuid the listener was added under.
// The listener's notifier pointer is left for the caller to set.
void CloudItemNotifier::detachLocked (CloudItemListener& listener)
{
    // No delivery walks the table while the lock is held (the calls are made from a copy), so the
    // entry can go at once.
    if (const auto found = items.find (listener.itemUuid); found != items.end())
    {
        found->second.listeners.remove (&listener);

        // Erasing empty entries keeps the rule markItemChanged() relies on: no entry means no one
        // is listening.
        if (found->second.listeners.size() == 0)
            items.erase (found);
    }
}

int CloudItemNotifier::getNumItemListeners (const juce::Uuid& item) const
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    const auto found = items.find (item);
    return found != items.end() ? found->second.listeners.size() : 0;
}
