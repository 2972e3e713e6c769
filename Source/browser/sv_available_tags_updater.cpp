#include "sv_available_tags_updater.h"

#include <database/cloud_item.h>
#include <database/local_sample_database.h>

#include <set>

AvailableTagsUpdater::AvailableTagsUpdater (const AppServices& servicesToUse, svsdk::TagStateCache& cache)
    : juce::Thread ("sv available tags updater"), services (servicesToUse), availableTags (cache)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (services.api != nullptr)
        startThread();

    triggerAsyncUpdate();

    if (services.tagManager != nullptr)
        services.tagManager->addListener (this);

    if (services.api != nullptr)
        services.api->addListener (this);

    if (services.database != nullptr)
        services.database->getChildInfo().addListener (this);
}

AvailableTagsUpdater::~AvailableTagsUpdater()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The request itself cannot be interrupted; it ends within the transport's own time limits.
    stopThread (20000);
    cancelPendingUpdate();

    if (services.tagManager != nullptr)
        services.tagManager->removeListener (this);

    if (services.api != nullptr)
        services.api->removeListener (this);

    if (services.database != nullptr)
        services.database->getChildInfo().removeListener (this);
}

std::vector<juce::Uuid> AvailableTagsUpdater::getShopTagUuids() const
{
    const juce::ScopedLock sl (shopTagsLock);
    return shopTagUuids;
}

//==============================================================================
void AvailableTagsUpdater::run()
{
    std::vector<juce::Uuid> fetched;
    const auto outcome = services.api->getAllShopTagUuids (&fetched);

    {
        const juce::ScopedLock sl (shopTagsLock);

        // A failed fetch may have listed part of the answer: none of it is kept.
        if (outcome != 0)
            shopTagUuids.clear();
        else
            shopTagUuids = std::move (fetched);
    }

    triggerAsyncUpdate();
}

void AvailableTagsUpdater::handleAsyncUpdate()
{
    std::set<juce::Uuid> tags;

    if (services.database != nullptr)
        for (const auto& entry : services.database->getChildInfo().getTagCountMapForChildren (
                 services.database->getRoot()))
            tags.insert (entry.first);

    {
        const juce::ScopedLock sl (shopTagsLock);
        tags.insert (shopTagUuids.begin(), shopTagUuids.end());
    }

    // The cache announces a change only when the set differs from the one it holds.
    if ((int)tags.size() < minimumAvailableTags)
    {
        if (services.tagManager != nullptr)
            availableTags.setAvailableTags (services.tagManager->getAllTags());
    }
    else
    {
        availableTags.setAvailableTags (tags);
    }
}

void AvailableTagsUpdater::tagsChanged()
{
    triggerAsyncUpdate();
}

void AvailableTagsUpdater::childInfoChanged()
{
    triggerAsyncUpdate();
}

void AvailableTagsUpdater::onlineStateChanged (bool online)
{
    if (!online)
        return;

    const juce::ScopedLock sl (shopTagsLock);

    // Does nothing while a fetch is still under way; that one's answer is recent enough.
    if ((int)shopTagUuids.size() < refetchBelowShopTags)
        startThread();
}
