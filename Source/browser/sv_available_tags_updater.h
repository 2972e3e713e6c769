#pragma once

#include <api/generic_api.h>
#include <database/sv_child_info_cache.h>
#include <foundation/sv_app_services.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/sv_tag_state_holder.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <vector>

//==============================================================================
/**
    Keeps the browser's set of available tags (the tags its tag filter may offer) in step with
    the tags used in the user's library and the tags the store lists.

    The store's list is fetched on the updater's own thread, "sv available tags updater"; the set
    is built on the message thread from the library's tag counts below its root and the stored
    store list. A set of fewer than minimumAvailableTags members says too little about the library
    to narrow the filter, so the whole tag catalogue is offered instead.

    Changes of the catalogue and of the library's counts rebuild the set; a notice of the cloud
    API that it went online fetches the store list again while too few store tags are known.

    Create and destroy it on the message thread.
*/
class AvailableTagsUpdater : private juce::Thread,
                             private juce::AsyncUpdater,
                             private svsdk::TagManager::Listener,
                             private SqlChildInfoCache::Listener,
                             private GenericApi::Listener
{
public:
    /** Starts the thread (one fetch of the store's tags), triggers one rebuild of the set and
        registers with the catalogue, the cloud API and the library's count cache.

        @param services        gives the catalogue (tagManager), the cloud API (api) and the
                               library (database); each must outlive the updater. A null one is
                               left out: without an API nothing is fetched, without a library no
                               library tags count, without a catalogue there is no fallback.
        @param availableTags   the browser's cache of available tags, which receives the set and
                               must outlive the updater
    */
    AvailableTagsUpdater (const AppServices& services, svsdk::TagStateCache& availableTags);

    /** Stops the thread (a fetch under way is waited for, at most 20 s), cancels a pending
        rebuild and unregisters from everything it listens to.
    */
    ~AvailableTagsUpdater() override;

    //==============================================================================
    /** Sets smaller than this are replaced by the whole catalogue. */
    static constexpr int minimumAvailableTags = 21;

    /** While fewer store tags than this are stored, a cloud API notice fetches them again. */
    static constexpr int refetchBelowShopTags = 20;

    /** The store tags fetched last; empty after a failed fetch. Any thread. */
    std::vector<juce::Uuid> getShopTagUuids() const;

    /** True while the thread fetches the store's tags. Any thread. */
    bool isFetching() const { return isThreadRunning(); }

private:
    //==============================================================================
    void run() override;
    void handleAsyncUpdate() override;
    void tagsChanged() override;
    void childInfoChanged() override;
    void onlineStateChanged (bool online) override;

    //==============================================================================
    const AppServices services;
    svsdk::TagStateCache& availableTags;
    juce::CriticalSection shopTagsLock;
    std::vector<juce::Uuid> shopTagUuids; // guarded by shopTagsLock; written by the thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AvailableTagsUpdater)
};
