// Listeners of single items: only the watched item's changes reach them, on the message thread
// with the change mask; moving and destroying a listener, listeners that leave during a
// delivery, and a notifier that goes before its listeners.

#include "common/sv_message_pump.h"

#include <database/cloud_item_notifier.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace itemlistenertest
{

struct RecordingItemListener : public CloudItemListener
{
    void cloudItemChanged (int changeMask) override
    {
        masks.push_back (changeMask);
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();

        if (whenTold != nullptr)
            whenTold();
    }

    std::vector<int> masks;
    bool onMessageThread = false;
    std::function<void()> whenTold;
};

TEST (ItemListeners, OnlyTheWatchedItemsChangesArriveWithTheirMasks)
{
    CloudItemNotifier notifier;
    const juce::Uuid watched, other;
    RecordingItemListener listener;
    notifier.registerItemListener (listener, watched);
    EXPECT_EQ (listener.getItemUuid(), watched);

    notifier.itemChanged (other, 1);
    notifier.itemChanged (watched, 2);
    notifier.handlePendingChanges();

    EXPECT_EQ (listener.masks, std::vector<int> ({2}));
    EXPECT_TRUE (listener.onMessageThread);
}

TEST (ItemListeners, DeliveryComesByItselfFromAnotherThread)
{
    CloudItemNotifier notifier;
    const juce::Uuid watched;
    RecordingItemListener listener;
    notifier.registerItemListener (listener, watched);

    std::thread ([&] { notifier.itemChanged (watched, 1); }).join();

    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !listener.masks.empty(); }));
    EXPECT_TRUE (listener.onMessageThread);
}

TEST (ItemListeners, AMovedListenerHearsOnlyItsNewItem)
{
    CloudItemNotifier notifier;
    const juce::Uuid first, second;
    RecordingItemListener listener;
    notifier.registerItemListener (listener, first);
    notifier.registerItemListener (listener, second);

    EXPECT_EQ (notifier.getNumItemListeners (first), 0);
    EXPECT_EQ (notifier.getNumItemListeners (second), 1);

    notifier.itemChanged (first, 1);
    notifier.handlePendingChanges();
    EXPECT_TRUE (listener.masks.empty());

    notifier.itemChanged (second, 1);
    notifier.handlePendingChanges();
    EXPECT_EQ (listener.masks.size(), 1u);
}

TEST (ItemListeners, DestroyingAListenerUnregistersIt)
{
    CloudItemNotifier notifier;
    const juce::Uuid item;

    {
        RecordingItemListener listener;
        notifier.registerItemListener (listener, item);
        EXPECT_EQ (notifier.getNumItemListeners (item), 1);
    }

    EXPECT_EQ (notifier.getNumItemListeners (item), 0);
    notifier.itemChanged (item, 1);
    notifier.handlePendingChanges(); // would reach a dead listener
}

TEST (ItemListeners, ListenersThatLeaveDuringADeliveryAreNotCalledAfterwards)
{
    CloudItemNotifier notifier;
    const juce::Uuid item;
    auto first = std::make_unique<RecordingItemListener>();
    RecordingItemListener second, third;
    notifier.registerItemListener (*first, item);
    notifier.registerItemListener (second, item);
    notifier.registerItemListener (third, item);

    // The newest is told first: it deletes the oldest and unregisters the middle one.
    third.whenTold = [&]
    {
        first.reset();
        notifier.unregisterItemListener (second);
    };

    notifier.itemChanged (item, 1);
    notifier.handlePendingChanges();

    EXPECT_EQ (third.masks.size(), 1u);
    EXPECT_TRUE (second.masks.empty());
    EXPECT_FALSE (second.isRegistered());
}

TEST (ItemListeners, AListenerMayOutliveItsNotifier)
{
    RecordingItemListener listener;

    {
        CloudItemNotifier notifier;
        notifier.registerItemListener (listener, juce::Uuid());
    }

    EXPECT_FALSE (listener.isRegistered());
}

} // namespace itemlistenertest
