#pragma once

#include <database/cloud_item_notifier.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace svtest
{

/**
    What a notifier told: the calls of the items watched (each through an item listener of its
    own, so an item must be watched before its change is reported) and the notifier listener's
    calls with their combined flags. For tests only; header-only, for the programs that link the
    database library.
*/
class ItemChangeRecorder : private CloudItemNotifier::Listener
{
public:
    explicit ItemChangeRecorder (CloudItemNotifier& notifierToUse) : notifier (notifierToUse)
    {
        notifier.addListener (this);
    }

    ~ItemChangeRecorder() override { notifier.removeListener (this); }

    /** Watches an item (once, however often asked). */
    void watch (const juce::Uuid& item)
    {
        for (auto& watcher : watchers)
            if (watcher->getItemUuid() == item)
                return;

        watchers.push_back (std::make_unique<Watcher> (*this));
        watchers.back()->setItemUuid (item);
        notifier.addItemListener (*watchers.back());
    }

    /** The flags the item was told, ORed over every call; 0 when it was not told. */
    int flagsFor (const juce::Uuid& item) const
    {
        int flags = 0;

        for (auto& [uuid, itemFlags] : notices)
            if (uuid == item)
                flags |= itemFlags;

        return flags;
    }

    /** The number of calls the item was told. */
    int callsFor (const juce::Uuid& item) const
    {
        return (int)std::count_if (notices.begin(), notices.end(),
                                   [&] (auto& notice) { return notice.first == item; });
    }

    /** True when neither an item nor the notifier listener was told anything. */
    bool nothingTold() const { return notices.empty() && globalCalls == 0; }

    /** Forgets what was told. */
    void clear()
    {
        notices.clear();
        globalCalls = 0;
        globalFlags = 0;
    }

    /** The item calls in the order they were made. */
    std::vector<std::pair<juce::Uuid, int>> notices;

    /** The notifier listener's calls and the flags of all of them, ORed. */
    int globalCalls = 0, globalFlags = 0;

private:
    struct Watcher : public CloudItemListener
    {
        explicit Watcher (ItemChangeRecorder& ownerToUse) : owner (ownerToUse) {}
        void cloudItemChanged (int flags) override { owner.notices.push_back ({getItemUuid(), flags}); }
        ItemChangeRecorder& owner;
    };

    void cloudItemsChanged (CloudItemNotifier&, int flags) override
    {
        ++globalCalls;
        globalFlags |= flags;
    }

    CloudItemNotifier& notifier;
    std::vector<std::unique_ptr<Watcher>> watchers;
};

} // namespace svtest
