/*
 * Keeps preview download links ready for items that components have registered for. A registration
 * ties the component to the item's entry; the thread drops entries without components, fetches
 * missing or old links in batches and then sleeps until it is woken or its wait runs out.
 * getPreviewLink() answers from these entries and turns to the network when they hold no link. One
 * read/write lock guards the entries, their uuid index and the component map, which have to change
 * together; it is not held during network requests.
 */
#include "sv_preview_link_cache.h"

#include <api/generic_api.h>
#include <api/preview_link.h>
#include <foundation/sv_utilities.h>

//==============================================================================
PreviewDownloadLinkCache::PreviewDownloadLinkCache (GenericApi& apiToUse, Clock clockToUse)
    : juce::Thread ("sv preview download link cache"), api (apiToUse),
      clock (clockToUse ? std::move (clockToUse) : Clock ([] { return juce::Time::currentTimeMillis(); }))
{
    entryByUuid.max_load_factor (1.0f);
    entryByUuid.rehash (8);
    interests.max_load_factor (1.0f);
    interests.rehash (8);

    startThread();
}

PreviewDownloadLinkCache::~PreviewDownloadLinkCache()
{
    // The thread is stopped before the state it works on goes. The watcher's callbacks capture
    // this object, so the watcher is released while the members they use still exist.
    stopThreadOrCrash (*this);
    cancelPendingUpdate();
    watcher.reset();
}

void PreviewDownloadLinkCache::setComponentWatcher (std::unique_ptr<SvComponentWatcher> watcherToUse)
{
    // registerInterest() skips the watching while no watcher is set, so components registered
    // before this call are not watched afterwards.
    JUCE_ASSERT_MESSAGE_THREAD
    watcher = std::move (watcherToUse);
}

//==============================================================================
void PreviewDownloadLinkCache::registerInterest (juce::Component* component, const CloudItem& item)
{
    if (component == nullptr)
        return;

    // A component is tied to one item at a time. Clearing the old tie before the checks below
    // means that a directory, an unsynced item or one without a fingerprint leaves it with none.
    removeInterest (component);

    if (!item.isValid() || item.isDirectory() || !item.isSynced())
        return;

    const auto fingerprint = item.getAttribute ("fingerprint");

    if (fingerprint.isEmpty())
    {
        LogEvent ({}, Criticality::warning,
                  "PreviewDownloadLinkCache::registerInterest: sha is missing for " +
                      item.getUuid().toDashedString() + " " + item.getName(),
                  "sv_preview_agent.cpp", __LINE__)
            .post();
        return;
    }

    const auto uuid = item.getUuid();

    {
        const juce::ScopedWriteLock sl (lock);

        auto found = entryByUuid.find (uuid);

        // Components registered for the same item share one entry, and so one link. A new entry
        // has an empty link, which makes it due for fetching. The index stores an iterator into
        // entries, so both are changed under one write lock.
        if (found == entryByUuid.end())
        {
            entries.push_back ({});
            entries.back().uuid = uuid;
            found = entryByUuid.emplace (uuid, std::prev (entries.end())).first;
        }

        found->second->components.insert (component);
        interests[component] = uuid;
    }

    if (watcher != nullptr)
        watcher->watch (*component, [this] (juce::Component& deleted) { componentBeingDeleted (deleted); });

    // Merges a burst of registrations into fewer wake-ups of the thread.
    triggerAsyncUpdate();
}

void PreviewDownloadLinkCache::removeInterest (juce::Component* component)
{
    const juce::ScopedWriteLock sl (lock);
    removeInterestLocked (component);
}

// The caller must hold the write lock. A component that is not registered is ignored, so removing
// it twice does no harm.
void PreviewDownloadLinkCache::removeInterestLocked (juce::Component* component)
{
    const auto interest = interests.find (component);

    if (interest == interests.end())
        return;

    // The entry itself waits for the next purge, so a component that moves on and comes back
    // within one pass keeps the link.
    if (const auto entry = entryByUuid.find (interest->second); entry != entryByUuid.end())
        entry->second->components.erase (component);

    interests.erase (interest);
}

void PreviewDownloadLinkCache::componentBeingDeleted (juce::Component& component)
{
    removeInterest (&component);
}

int PreviewDownloadLinkCache::getPreviewLink (const PreviewDownloadAgent::Request& request, SvURL& link,
                                              bool& noised)
{
    {
        // The inner scope releases the lock before the network call, so a slow answer does not
        // block registrations. A link obtained by that call is not added to the cache.
        const juce::ScopedReadLock sl (lock);
        const auto found = entryByUuid.find (request.uuid);

        if (found != entryByUuid.end() && !found->second->link.isEmpty())
        {
            link = found->second->link;
            noised = found->second->noised;
            log.log ("cache hit " + LogEvent::withoutSecrets (link.toString (true)));
            return ServerOutcome::success;
        }
    }

    log.log ("link not found in cache - getting via network");
    return api.getPreviewUrl (request.uuid.toDashedString(), link, noised);
}

int PreviewDownloadLinkCache::getNumEntries() const
{
    const juce::ScopedReadLock sl (lock);
    return (int)entries.size();
}

bool PreviewDownloadLinkCache::hasLink (const juce::Uuid& item) const
{
    const juce::ScopedReadLock sl (lock);
    const auto found = entryByUuid.find (item);
    return found != entryByUuid.end() && !found->second->link.isEmpty();
}

void PreviewDownloadLinkCache::forgetAllLinks()
{
    {
        const juce::ScopedWriteLock sl (lock);

        // The entries and their components stay; the empty link makes them due again.
        for (auto& entry : entries)
        {
            entry.link = SvURL();
            entry.fetchTime = 0;
        }
    }

    triggerAsyncUpdate();
}

void PreviewDownloadLinkCache::handleAsyncUpdate()
{
    log.log ("handleAsyncUpdate: cache has " + juce::String (getNumEntries()) + " entries");
    notify();
}

//==============================================================================
void PreviewDownloadLinkCache::run()
{
    while (!threadShouldExit())
    {
        // Purging first keeps items that have lost their last component out of the batch.
        removeEntriesWithoutInterest();
        const bool batchWasFull = fetchDueLinks();
        ++passesCompleted;

        // A full batch may have left due entries behind, so the next pass follows at once.
        if (!batchWasFull)
            wait (idleWaitMs);
    }
}

void PreviewDownloadLinkCache::removeEntriesWithoutInterest()
{
    int removed = 0;

    {
        const juce::ScopedWriteLock sl (lock);

        for (auto it = entries.begin(); it != entries.end();)
        {
            if (it->components.empty())
            {
                // The index entry goes first, while the uuid can still be read from the list
                // entry.
                entryByUuid.erase (it->uuid);
                it = entries.erase (it);
                ++removed;
            }
            else
            {
                ++it;
            }
        }
    }

    log.log ("removed " + juce::String (removed) + " items which had no interested components");
}

bool PreviewDownloadLinkCache::fetchDueLinks()
{
    // Also becomes the fetchTime of the links received, so the time spent on the request counts
    // towards their age.
    const auto passStart = clock();
    juce::StringArray due;

    {
        const juce::ScopedReadLock sl (lock);

        for (const auto& entry : entries)
        {
            if (due.size() >= maxLinksPerRequest)
                break;

            if (entry.link.isEmpty() || passStart - entry.fetchTime > linkRenewalMs)
                due.add (entry.uuid.toDashedString());
        }
    }

    if (due.isEmpty())
        return false;

    log.log ("downloading " + juce::String (due.size()) + " link");

    std::vector<PreviewLink> links;

    // A failed request leaves links and times as they were, so the same entries stay due.
    if (api.getPreviewUrls (due, links) == ServerOutcome::success)
    {
        const juce::ScopedWriteLock sl (lock);

        for (const auto& answer : links)
        {
            // Items purged while the request ran are not brought back.
            const auto found = entryByUuid.find (juce::Uuid (answer.uuid));

            if (found == entryByUuid.end())
                continue;

            found->second->link = answer.address;
            found->second->noised = answer.noised;
            found->second->fetchTime = passStart;
        }
    }

    log.log ("finished downloading links");
    return due.size() >= maxLinksPerRequest;
}
