/*
 * Deletes components at chosen points by resetting their unique_ptr, then checks which callbacks
 * the watcher ran. Covered are a plain deletion, one after stopWatching, one whose callback calls
 * back into the watcher, and one after the watcher itself is gone.
 */
#include <common/sv_test_support.h>
#include <ui/sv_component_deletion_watcher.h>

#include <gtest/gtest.h>

#include <vector>

TEST (ComponentDeletionWatcher, ReportsEachDeletionOnceAndOnlyWhileWatching)
{
    SvComponentDeletionWatcher watcher;
    std::vector<juce::Component*> reported;
    const auto record = [&] (juce::Component& deleted) { reported.push_back (&deleted); };

    auto deleted = std::make_unique<juce::Component>();
    auto forgotten = std::make_unique<juce::Component>();
    // Taken now because reset() clears the pointer; later it is only compared, never dereferenced.
    auto* deletedAddress = deleted.get();

    watcher.watch (*deleted, record);
    // Watching a component again keeps the first callback and adds no entry, so the count below is
    // 2, not 3.
    watcher.watch (*deleted, [] (juce::Component&) { FAIL() << "a second watch replaced the first"; });
    watcher.watch (*forgotten, record);
    EXPECT_EQ (watcher.getNumWatched(), 2);

    watcher.stopWatching (*forgotten);
    forgotten.reset();
    deleted.reset();

    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0], deletedAddress);
    EXPECT_EQ (watcher.getNumWatched(), 0);
}

TEST (ComponentDeletionWatcher, ACallbackMayStopWatchingTheComponentBeingDeleted)
{
    SvComponentDeletionWatcher watcher;
    int calls = 0;
    auto component = std::make_unique<juce::Component>();

    watcher.watch (*component,
                   [&] (juce::Component& deleted)
                   {
                       ++calls;
                       // Re-enters the watcher while it is still reporting this deletion, so its
                       // entry may be removed mid-callback.
                       watcher.stopWatching (deleted);
                   });
    component.reset();

    EXPECT_EQ (calls, 1);
}

TEST (ComponentDeletionWatcher, ComponentsOutlivingTheWatcherNoLongerCallIt)
{
    auto component = std::make_unique<juce::Component>();
    bool called = false;

    {
        // The inner scope destroys the watcher before the component.
        SvComponentDeletionWatcher watcher;
        watcher.watch (*component, [&] (juce::Component&) { called = true; });
    }

    // With the listener still registered, this would call into the deleted watcher.
    component.reset();
    EXPECT_FALSE (called);
}
