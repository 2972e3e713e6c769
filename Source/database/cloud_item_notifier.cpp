#include "cloud_item_notifier.h"

#include "z_sqlite.h"

CloudItemNotifier::CloudItemNotifier() = default;

CloudItemNotifier::~CloudItemNotifier()
{
    shutdown();

    // Listeners that outlive the notifier must not reach back into it.
    const std::lock_guard<std::mutex> sl (lock);

    for (auto& entry : itemListeners)
        entry.second->notifier = nullptr;

    itemListeners.clear();
}

//==============================================================================
CloudItemListener::~CloudItemListener()
{
    // The notifier pointer is only read under the notifier's own lock; a notifier destroyed
    // meanwhile has cleared it.
    if (auto* current = notifier)
        current->unregisterItemListener (*this);
}

juce::Uuid CloudItemListener::getItemUuid() const
{
    return notifier != nullptr ? item : juce::Uuid::null();
}

bool CloudItemListener::isRegistered() const
{
    return notifier != nullptr;
}

void CloudItemNotifier::registerItemListener (CloudItemListener& listener, const juce::Uuid& item)
{
    if (listener.notifier != nullptr && listener.notifier != this)
        listener.notifier->unregisterItemListener (listener);

    const std::lock_guard<std::mutex> sl (lock);
    removeItemListenerLocked (listener);
    listener.notifier = this;
    listener.item = item;
    itemListeners.emplace (item, &listener);
}

void CloudItemNotifier::unregisterItemListener (CloudItemListener& listener)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (listener.notifier != this)
        return;

    removeItemListenerLocked (listener);
    listener.notifier = nullptr;
}

void CloudItemNotifier::removeItemListenerLocked (CloudItemListener& listener)
{
    if (listener.notifier != this)
        return;

    const auto range = itemListeners.equal_range (listener.item);

    for (auto it = range.first; it != range.second; ++it)
    {
        if (it->second == &listener)
        {
            itemListeners.erase (it);
            return;
        }
    }
}

int CloudItemNotifier::getNumItemListeners (const juce::Uuid& item) const
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int)itemListeners.count (item);
}

void CloudItemNotifier::deliverToItemListeners (const juce::Uuid& item, int mask)
{
    std::vector<CloudItemListener*> toCall;

    {
        const std::lock_guard<std::mutex> sl (lock);
        const auto range = itemListeners.equal_range (item);

        for (auto it = range.first; it != range.second; ++it)
            toCall.push_back (it->second);
    }

    // Most recently registered first; a listener that a callback removed, moved or deleted is
    // looked up again before it is called, so it is skipped.
    for (auto it = toCall.rbegin(); it != toCall.rend(); ++it)
    {
        bool stillThere = false;

        {
            const std::lock_guard<std::mutex> sl (lock);
            const auto range = itemListeners.equal_range (item);

            for (auto entry = range.first; entry != range.second && !stillThere; ++entry)
                stillThere = entry->second == *it;
        }

        if (stillThere)
            (*it)->cloudItemChanged (mask);
    }
}

//==============================================================================
CloudItemNotifier::Snapshot CloudItemNotifier::takeTransactionSnapshot() const
{
    Snapshot snapshot;

    for (auto* database : databases)
        snapshot[database] = database->getOpenTransactionNumber();

    return snapshot;
}

bool CloudItemNotifier::isDeliverable (const Snapshot& reported, const Snapshot& now)
{
    // Held back while the very transaction the change was reported in is still open.
    for (auto& [database, transaction] : reported)
    {
        if (transaction == -1)
            continue;

        const auto current = now.find (database);

        if (current != now.end() && current->second == transaction)
            return false;
    }

    return true;
}

void CloudItemNotifier::addPendingChange (const juce::Uuid& item, int mask)
{
    auto snapshot = takeTransactionSnapshot();

    const auto sharesOpenTransaction = [&snapshot] (const Snapshot& other)
    {
        for (auto& [database, transaction] : snapshot)
        {
            const auto found = other.find (database);

            if (transaction != -1 && found != other.end() && found->second == transaction)
                return true;
        }

        return false;
    };

    // Changes of one item inside one open transaction become one notice.
    for (auto& change : pending)
    {
        if (change.item == item && sharesOpenTransaction (change.snapshot))
        {
            change.mask |= mask;
            return;
        }
    }

    pending.push_back ({item, mask, std::move (snapshot)});
}

void CloudItemNotifier::itemChanged (const juce::Uuid& item, int changeMask)
{
    {
        const std::lock_guard<std::mutex> sl (lock);

        if (isShutDown)
            return;

        addPendingChange (item, changeMask);
    }

    delivery.triggerAsyncUpdate();
}

void CloudItemNotifier::itemsChanged (const std::vector<juce::Uuid>& items, int changeMask)
{
    {
        const std::lock_guard<std::mutex> sl (lock);

        if (isShutDown)
            return;

        for (auto& item : items)
            addPendingChange (item, changeMask);
    }

    delivery.triggerAsyncUpdate();
}

void CloudItemNotifier::handlePendingChanges()
{
    std::vector<PendingChange> deliverable;
    bool somethingHeldBack = false;

    {
        const std::lock_guard<std::mutex> sl (lock);

        if (isShutDown)
            return;

        const auto now = takeTransactionSnapshot();
        std::vector<PendingChange> keep;

        for (auto& change : pending)
        {
            if (isDeliverable (change.snapshot, now))
                deliverable.push_back (std::move (change));
            else
                keep.push_back (std::move (change));
        }

        pending = std::move (keep);
        somethingHeldBack = !pending.empty();
    }

    for (auto& change : deliverable)
    {
        // A listener may remove itself or another one while it is told.
        for (int i = listeners.size(); --i >= 0;)
        {
            if (i >= listeners.size())
                continue;

            if (auto* listener = listeners[i])
                listener->cloudItemChanged (change.item, change.mask);
        }

        deliverToItemListeners (change.item, change.mask);
    }

    // What a transaction still holds back is looked at again at the next interval.
    if (somethingHeldBack)
        delivery.triggerAsyncUpdate();
}

int CloudItemNotifier::getNumPendingChanges() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int)pending.size();
}

//==============================================================================
void CloudItemNotifier::addDatabase (SqliteDB* database)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (database != nullptr)
        databases.push_back (database);
}

void CloudItemNotifier::removeDatabase (SqliteDB* database)
{
    const std::lock_guard<std::mutex> sl (lock);

    const auto found = std::find (databases.begin(), databases.end(), database);

    if (found != databases.end())
        databases.erase (found);

    // A change held back by a transaction of this database can no longer wait for its end.
    for (auto& change : pending)
        change.snapshot.erase (database);
}

int CloudItemNotifier::getNumDatabases() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int)databases.size();
}

void CloudItemNotifier::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void CloudItemNotifier::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void CloudItemNotifier::shutdown()
{
    const std::lock_guard<std::mutex> sl (lock);
    databases.clear();
    pending.clear();
    isShutDown = true;
}
