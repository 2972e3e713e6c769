/*
 * Keeps a client's objects alive between requests and lets them go on the message thread. An item
 * leaves the map when putItem replaces it or expireItems finds it timed out; both move it to the
 * garbage list, from which collectGarbage erases it once no handler holds it. Lookups refresh the
 * last-use time under the same lock that guards both containers, so an item can't expire between
 * being found and being touched.
 */
#include "sv_local_api_session.h"

#include <cmath>

//==============================================================================
SessionItem::SessionItem (juce::int32 lifetimeMilliseconds)
    : lastUsedMs (now()), createdMs (lastUsedMs.load()), lifetimeMs (lifetimeMilliseconds)
{
}

SessionItem::~SessionItem() = default;

juce::int64 SessionItem::now()
{
    return juce::Time::currentTimeMillis();
}

void SessionItem::touch()
{
    lastUsedMs = now();
}

//==============================================================================
LocalApiSession::LocalApiSession (const juce::String& identifier, const juce::String& name, SvLogger& channel)
    : clientIdentifier (identifier), clientName (name), logger (channel)
{
}

LocalApiSession::~LocalApiSession()
{
    // Withdraws a collection that putItem may have queued, so that its callback can't reach a
    // half-destroyed session.
    cancelPendingUpdate();

    // Items are told outside the lock: ending a search may wait for its threads.
    std::vector<std::shared_ptr<SessionItem>> held;
    {
        const juce::ScopedLock sl (lock);

        for (auto& [key, item] : items)
            held.push_back (item);

        held.insert (held.end(), garbage.begin(), garbage.end());
    }

    for (auto& item : held)
        if (item != nullptr)
            item->sessionEnded();
}

void LocalApiSession::putItem (const juce::String& key, std::shared_ptr<SessionItem> item,
                               float lifetimeSeconds)
{
    if (item == nullptr)
        return;

    // Anything under half a millisecond rounds to 0, which the next expireItems treats as already
    // over.
    if (lifetimeSeconds > 0.0f)
        item->lifetimeMs = (juce::int64)std::llround ((double)lifetimeSeconds * 1000.0);

    const juce::ScopedLock sl (lock);
    auto& slot = items[key];

    if (slot != nullptr)
    {
        garbage.push_back (std::move (slot));
        // The caller may be a worker, so the old item is only queued here and the deletion is left
        // to the message thread.
        triggerAsyncUpdate();
    }

    slot = std::move (item);
}

std::shared_ptr<SessionItem> LocalApiSession::findItem (const juce::String& key)
{
    const juce::ScopedLock sl (lock);
    const auto found = items.find (key);

    if (found == items.end())
        return nullptr;

    found->second->touch();
    return found->second;
}

void LocalApiSession::expireItems (juce::int64 nowMs)
{
    const juce::ScopedLock sl (lock);
    // Takes the lock a second time, which works because juce::CriticalSection is re-entrant. Items
    // that expire below wait for the next collection.
    collectGarbage();

    for (auto i = items.begin(); i != items.end();)
    {
        // An item last used at 10000 with a lifetime of 5000 stays at 14999 and goes at 15000.
        if (i->second->lastUsedMs + i->second->lifetimeMs <= nowMs)
        {
            garbage.push_back (std::move (i->second));
            i = items.erase (i);
        }
        else
            ++i;
    }
}

void LocalApiSession::collectGarbage()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (lock);

    for (auto i = garbage.begin(); i != garbage.end();)
    {
        // Lookups never read the garbage list, so once the count has fallen to 1 no handler can
        // gain a new reference.
        if (i->use_count() == 1)
        {
            logger.log ("SessionItem GC'ing Object [" +
                        juce::String::toHexString ((juce::pointer_sized_int)i->get()) + "]");
            i = garbage.erase (i);
        }
        else
            ++i;
    }
}

int LocalApiSession::getNumGarbageItems() const
{
    const juce::ScopedLock sl (lock);
    return (int)garbage.size();
}

void LocalApiSession::handleAsyncUpdate()
{
    collectGarbage();
}
