// The browser's selection model: which provider it follows, coalesced notices of that provider,
// notices of others ignored, and providers and the manager going in either order.

#include "view_stack_harness.h"

#include <browser/sv_selection_manager.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>

namespace selectionmanagertest
{
class FakeProvider : public CloudItemSelectionProvider
{
public:
    FakeProvider() : CloudItemSelectionProvider (nullptr) {}

    double getSelectedBpm() override { return -1.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    std::vector<CloudItem> getSelectedItems (int) override
    {
        return std::vector<CloudItem> ((size_t)numSelected);
    }

    int numSelected = 0;
};

/** Writes what it hears as one letter each: C changed, X cleared, P playback. */
class Recorder : public SelectionManager::SelectionListener
{
public:
    void selectionChanged (CloudItemSelectionProvider* provider) override
    {
        heard << "C";
        lastProvider = provider;
    }

    void selectionCleared() override { heard << "X"; }

    void triggerPlayback (CloudItemSelectionProvider* provider, ItemReference item,
                          std::vector<ItemReference> items, bool flag) override
    {
        heard << "P";
        lastProvider = provider;
        lastPlayed = item;
        lastPlayedList = items;
        lastFlag = flag;
    }

    juce::String heard;
    CloudItemSelectionProvider* lastProvider = nullptr;
    ItemReference lastPlayed;
    std::vector<ItemReference> lastPlayedList;
    bool lastFlag = true;
};

class SelectionManagerTest : public ::testing::Test
{
protected:
    SelectionManagerTest()
    {
        manager.addListener (&recorder);
        manager.addListener (&recorder); // held once
    }

    /** Lets the coalescing timer run. */
    static void settle() { svtest::pumpMessagesFor (30); }

    FakeProvider first, second;
    SelectionManager manager;
    Recorder recorder;
};

//==============================================================================
TEST_F (SelectionManagerTest, ChangingProviderIsAnnouncedAtOnceWithItsSelection)
{
    second.numSelected = 2;

    const struct
    {
        CloudItemSelectionProvider* provider;
        const char* heard;
    } steps[] = {
        {&first, "X"},  // empty selection
        {&second, "C"}, // items selected
        {&second, ""},  // the provider followed already: nothing
        {nullptr, "X"}, // none
        {&first, "X"},
    };

    for (const auto& step : steps)
    {
        recorder.heard.clear();
        manager.setSelectionProvider (step.provider);
        EXPECT_EQ (recorder.heard, step.heard);
        EXPECT_EQ (manager.getSelectionProvider(), step.provider);
    }
}

TEST_F (SelectionManagerTest, ABurstOfChangesIsOneNoticeWithTheLastStateAndSelectionComesBeforePlayback)
{
    ItemReference item;
    item.uuid = juce::Uuid();
    item.name = "kick.wav";
    ItemReference other;
    other.name = "snare.wav";

    const struct
    {
        bool lastIsEmpty, withPlayback;
        const char* heard;
    } cases[] = {
        {false, true, "CP"},
        {true, true, "XP"},
        {false, false, "C"},
        {true, false, "X"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.heard));
        manager.setSelectionProvider (nullptr);
        manager.setSelectionProvider (&first);
        recorder.heard.clear();

        // The playback request comes first; the selection is delivered before it all the same.
        if (c.withPlayback)
            first.callItemListeners (item, {other, item});

        for (int i = 0; i < 10; ++i)
            first.callListeners (i == 9 ? c.lastIsEmpty : i % 2 == 0);

        EXPECT_EQ (recorder.heard, "") << "notices wait for the timer";
        settle();
        EXPECT_EQ (recorder.heard, c.heard);
        if (c.withPlayback)
        {
            EXPECT_EQ (recorder.lastProvider, &first);
            EXPECT_EQ (recorder.lastPlayed, item);
            EXPECT_EQ (recorder.lastPlayedList, (std::vector<ItemReference>{other, item}));
            EXPECT_FALSE (recorder.lastFlag);
        }
    }
}

TEST_F (SelectionManagerTest, NoLockIsHeldWhileAListenerIsCalled)
{
    // A listener that waits for another thread to register a listener, and removes itself.
    struct Waiter : public SelectionManager::SelectionListener
    {
        explicit Waiter (SelectionManager& m) : manager (m) {}

        void selectionChanged (CloudItemSelectionProvider*) override {}
        void selectionCleared() override
        {
            juce::WaitableEvent done;
            juce::Thread::launch (
                [&]
                {
                    manager.addListener (&late);
                    done.signal();
                });
            registered = done.wait (20000); // a guard against a deadlock, not a measure of time
            manager.removeListener (this);
        }

        SelectionManager& manager;
        Recorder late;
        bool registered = false;
    } waiter (manager);

    manager.addListener (&waiter);
    manager.setSelectionProvider (&first);
    EXPECT_TRUE (waiter.registered);
    EXPECT_EQ (recorder.heard, "X");

    recorder.heard.clear();
    manager.setSelectionProvider (nullptr);
    EXPECT_EQ (recorder.heard, "X");
    EXPECT_EQ (waiter.late.heard, "X");
    manager.removeListener (&waiter.late);
}

TEST_F (SelectionManagerTest, OtherProvidersAreIgnoredAndSettingTheSameProviderAgainKeepsWhatIsPending)
{
    manager.setSelectionProvider (&first);
    manager.setSelectionProvider (&second);
    recorder.heard.clear();

    first.callListeners (false); // no longer followed, though still registered
    settle();
    EXPECT_EQ (recorder.heard, "");

    second.callListeners (false);
    manager.setSelectionProvider (&second);
    settle();
    EXPECT_EQ (recorder.heard, "C") << "the notice of the provider followed still arrives, once";
}

TEST_F (SelectionManagerTest, SettingTheProviderFromAListenerLosesNoPlaybackAndDoublesNone)
{
    // A click on a row: the row is selected and played in one tick. A listener of the selection
    // (or of the playback) sets a provider while it is told; the request waiting in that tick
    // must reach every listener exactly once, unless another provider took over.
    enum class When
    {
        onSelection,
        onPlayback,
        beforeTheTick,
    };

    enum class Which
    {
        same,
        other,
        none,
    };

    const struct
    {
        const char* what;
        When when;
        Which which;
        bool selectionEmpty;
        const char* heard;
    } cases[] = {
        {"same provider, in the selection notice", When::onSelection, Which::same, false, "CP"},
        {"same provider, in the cleared notice", When::onSelection, Which::same, true, "XP"},
        {"same provider, in the playback", When::onPlayback, Which::same, false, "CP"},
        {"same provider, before the tick", When::beforeTheTick, Which::same, false, "CP"},
        {"another provider, in the selection notice", When::onSelection, Which::other, false, "CX"},
        {"another provider, before the tick", When::beforeTheTick, Which::other, false, "X"},
        {"no provider, in the selection notice", When::onSelection, Which::none, false, "CX"},
    };

    /** Sets a provider once, from the call the case names. */
    struct Setter : public SelectionManager::SelectionListener
    {
        explicit Setter (SelectionManager& m) : manager (m) {}

        void selectionChanged (CloudItemSelectionProvider*) override { setOnce (When::onSelection); }
        void selectionCleared() override { setOnce (When::onSelection); }
        void triggerPlayback (CloudItemSelectionProvider*, ItemReference, std::vector<ItemReference>, bool) override
        {
            setOnce (When::onPlayback);
        }

        void setOnce (When now)
        {
            if (armed && now == when)
            {
                armed = false;
                manager.setSelectionProvider (target);
            }
        }

        SelectionManager& manager;
        When when = When::onSelection;
        CloudItemSelectionProvider* target = nullptr;
        bool armed = false;
    } setter (manager);

    // Listeners are called newest first: the setter, added before the recorder, hears after it,
    // so the recorder hears every notice in the order it was sent.
    manager.removeListener (&recorder);
    manager.addListener (&setter);
    manager.addListener (&recorder);

    ItemReference item;
    item.uuid = juce::Uuid();
    item.name = "kick.wav";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        first.numSelected = c.selectionEmpty ? 0 : 1;
        manager.setSelectionProvider (nullptr);
        manager.setSelectionProvider (&first);
        recorder.heard.clear();
        recorder.lastPlayed = {};

        setter.when = c.when;
        setter.target = c.which == Which::same ? &first : c.which == Which::other ? &second : nullptr;
        setter.armed = c.when != When::beforeTheTick;

        first.callListeners (c.selectionEmpty);
        first.callItemListeners (item, {item});

        if (c.when == When::beforeTheTick)
            manager.setSelectionProvider (setter.target);

        settle();
        settle(); // a doubled request would be delivered by a later tick
        EXPECT_EQ (recorder.heard, c.heard);
        EXPECT_EQ (recorder.lastPlayed, juce::String (c.heard).contains ("P") ? item : ItemReference());
        EXPECT_EQ (manager.getSelectionProvider(), setter.target);
    }

    manager.removeListener (&setter);
}

TEST_F (SelectionManagerTest, ProvidersAndTheManagerMayGoInEitherOrder)
{
    {
        auto provider = std::make_unique<FakeProvider>();
        manager.setSelectionProvider (provider.get());
        provider->callListeners (false);
        provider.reset(); // with a notice pending
        EXPECT_EQ (manager.getSelectionProvider(), nullptr);
        settle(); // the pending notice finds no provider: cleared, nothing else
    }

    FakeProvider outliving;

    {
        SelectionManager shortLived;
        shortLived.setSelectionProvider (&outliving);
    }

    outliving.callListeners (false); // would reach the deleted manager if it had stayed registered
    settle();
}

//==============================================================================
/** A page offering a provider of its own. */
class ProviderPage : public juce::Component, public ViewStackLayer
{
public:
    explicit ProviderPage (const juce::String& name) : juce::Component (name) {}

    juce::String getTitle() override { return getName(); }
    juce::Component* getComponent() override { return this; }
    CloudItemSelectionProvider* getSelectionProvider() override { return &provider; }
    void addToWorkspace (WorkspaceData&) override {}
    bool allowsAuditionPlayer() override { return true; }

    FakeProvider provider;
};

TEST (ViewStackSelectionTest, TheBrowserFollowsTheCurrentPagesSelection)
{
    svtest::ViewStackHarness pages;
    auto& stack = pages.stack;
    stack.setBounds (0, 0, 200, 100);
    auto& manager = stack.getSelectionManager();

    auto* p = new ProviderPage ("P");
    auto* q = new ProviderPage ("Q");
    stack.addLayer (p, true);
    EXPECT_EQ (manager.getSelectionProvider(), &p->provider);

    stack.addLayer (q, false); // added behind: the current page's provider stays
    EXPECT_EQ (manager.getSelectionProvider(), &p->provider);

    stack.showLayer (q);
    EXPECT_EQ (manager.getSelectionProvider(), &q->provider);

    // Another provider took over (a sidebar with the focus); the focus moving into the stack
    // gives the selection back to the current page.
    FakeProvider sidebar;
    manager.setSelectionProvider (&sidebar);
    juce::Component window;
    window.setBounds (0, 0, 200, 100);
    window.addAndMakeVisible (stack);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return window.isShowing(); }));
    q->setWantsKeyboardFocus (true);
    q->grabKeyboardFocus();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return manager.getSelectionProvider() == &q->provider; }));
    window.removeFromDesktop();

    stack.removeLayer (q);
    EXPECT_EQ (manager.getSelectionProvider(), &p->provider);

    stack.removeLayer (p);
    EXPECT_EQ (manager.getSelectionProvider(), nullptr);
}

TEST (ViewStackSelectionTest, AClosedPagesPendingNoticesReachNoListener)
{
    svtest::ViewStackHarness pages;
    auto& manager = pages.stack.getSelectionManager();
    Recorder recorder;
    manager.addListener (&recorder);

    auto* p = new ProviderPage ("P");
    auto* q = new ProviderPage ("Q");
    p->provider.numSelected = 1;
    pages.stack.addLayer (p, true);
    pages.stack.addLayer (q, true);

    // Q asks for playback and a new selection, then closes before the timer runs.
    q->provider.callItemListeners (ItemReference(), {});
    q->provider.callListeners (false);
    recorder.heard.clear();
    pages.stack.removeLayer (q);
    EXPECT_EQ (recorder.heard, "C") << "P's selection is announced at once";

    svtest::pumpMessagesFor (30);
    EXPECT_EQ (recorder.heard, "C");
    EXPECT_EQ (recorder.lastProvider, &p->provider);
    manager.removeListener (&recorder);
}

} // namespace selectionmanagertest
