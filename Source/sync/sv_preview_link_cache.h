#pragma once

#include "sv_preview_agent.h"

#include <database/cloud_item.h>
#include <network/sv_url.h>

#include <foundation/sv_component_watcher.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <list>
#include <set>
#include <unordered_map>

class GenericApi;

//==============================================================================
/**
    Keeps preview download links ready for the store items the user can currently see, so that
    a preview can start without first waiting for its link.

    Components that show an item register their interest in it; the cache's thread ("sv preview
    download link cache") fetches links for every item of interest in bulk requests of at most
    75 items, renews each link once it is older than 180 seconds, and forgets items that no
    component wants any more. The preview download agent asks for a link with getPreviewLink(),
    which falls back to a single request when the cache has none.

    The cache drops a deleted component's interest. It hears of the deletion through the
    component watcher the user interface gives it (setComponentWatcher()), so that this layer
    needs no user-interface code; without a watcher, whoever deletes a component must remove its
    interest first. Components normally go before the cache (the user interface is shut down
    before the services); any still watched when the cache goes are let go of, so they never
    call back into a deleted cache.
*/
class PreviewDownloadLinkCache : public juce::Thread, public juce::AsyncUpdater
{
public:
    /** Milliseconds since 1970; the age of the links is measured with it. */
    using Clock = std::function<juce::int64()>;

    /** Starts the thread. The client is borrowed and must outlive the cache; an empty clock
        reads the system time.
    */
    explicit PreviewDownloadLinkCache (GenericApi& api, Clock clock = {});

    /** Stops the thread, waiting up to 20 s (see stopThreadOrCrash()), and stops watching the
        components still alive. Message thread.
    */
    ~PreviewDownloadLinkCache() override;

    /** Takes the watcher that reports deleted components (the user interface makes it). Set it
        before the first registerInterest(): components registered earlier are not watched.
        Message thread.
    */
    void setComponentWatcher (std::unique_ptr<SvComponentWatcher> watcherToUse);

    //==============================================================================
    /**
        Makes the component interested in the item, in place of whatever it showed before.
        Only synced files with a fingerprint are kept: a folder or an item the service does not
        know is ignored, an item without fingerprint is reported. Message thread.
    */
    void registerInterest (juce::Component* component, const CloudItem& item);

    /** Drops the component's interest; the item stays until the next pass of the thread.
        Any thread.
    */
    void removeInterest (juce::Component* component);

    /**
        The download link of the request's item: the cached one when there is one, whatever its
        age, otherwise one asked for now (and not kept). Any thread.

        @returns the ServerOutcome of the request made, or ServerOutcome::success for a cached
                 link
    */
    int getPreviewLink (const PreviewDownloadAgent::Request& request, SvURL& link, bool& noised);

    //==============================================================================
    /** The number of items of interest, those waiting to be purged included. Any thread. */
    int getNumEntries() const;

    /** True when the item has an entry that holds a link. Any thread. */
    bool hasLink (const juce::Uuid& item) const;

    /** Empties every cached link and wakes the thread, which fetches them all again: after a
        purchase the links of bought items lead to the plain previews. Any thread.
    */
    void forgetAllLinks();

    /** The number of passes of the thread that have ended, for tests and diagnostics. */
    int getNumPassesCompleted() const noexcept { return passesCompleted.load(); }

    //==============================================================================
    /** Drops the interest of a component that is going away; the watcher calls it. */
    void componentBeingDeleted (juce::Component& component);

    /** Wakes the thread after registrations. Message thread. */
    void handleAsyncUpdate() override;

    //==============================================================================
    /** The most items asked for in one bulk request. */
    static constexpr int maxLinksPerRequest = 75;

    /** A link older than this is fetched again. */
    static constexpr juce::int64 linkRenewalMs = 180000;

    /** The longest the thread waits between passes when nothing wakes it. */
    static constexpr int idleWaitMs = 20000;

private:
    //==============================================================================
    struct Entry
    {
        juce::Uuid uuid;
        std::set<juce::Component*> components;
        SvURL link;
        bool noised = false;
        juce::int64 fetchTime = 0; // when the pass that fetched the link started
    };

    void run() override;

    /** Drops the entries no component wants any more. */
    void removeEntriesWithoutInterest();

    /** Fetches the links that are missing or too old; true when the batch was full. */
    bool fetchDueLinks();

    void removeInterestLocked (juce::Component* component);

    mutable juce::ReadWriteLock lock;

    // Entries in insertion order, so the thread walks the oldest interests first; the map finds
    // an item's entry.
    std::list<Entry> entries;
    std::unordered_map<juce::Uuid, std::list<Entry>::iterator> entryByUuid;
    std::unordered_map<juce::Component*, juce::Uuid> interests;

    // Watches every component registered, also after its interest moved on; message thread only.
    std::unique_ptr<SvComponentWatcher> watcher;

    GenericApi& api;
    const Clock clock;
    SvDebugLogger log{"PreviewDownloadLinkCache"};
    std::atomic<int> passesCompleted{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewDownloadLinkCache)
};
