// The browser's selection model: which provider it follows, coalesced notices of that provider,
// notices of others ignored, and providers and the manager going in either order.

#include <common/sv_test_support.h>
#include <ui/sv_selection_manager.h>
#include <ui/sv_view_stack.h>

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

/** Writes what it hears as one letter each: C changed, X cleared, A activated. */
class Recorder : public SelectionManager::SelectionListener
{
public:
    void selectionChanged (CloudItemSelectionProvider* provider) override
    {
        heard << "C";
        lastProvider = provider;
    }

    void selectionCleared() override { heard << "X"; }

    void itemActivated (CloudItemSelectionProvider*, const CloudItemLite& item,
                        const std::vector<CloudItemLite>&) override
    {
        heard << "A";
        lastActivated = item;
    }

    juce::String heard;
    CloudItemSelectionProvider* lastProvider = nullptr;
    CloudItemLite lastActivated;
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

TEST_F (SelectionManagerTest, ABurstOfChangesIsOneNoticeWithTheLastStateAndSelectionComesBeforeActivation)
{
    manager.setSelectionProvider (&first);
    recorder.heard.clear();

    CloudItemLite item;
    item.uuid = juce::Uuid();
    first.callItemListeners (item, {});

    for (int i = 0; i < 10; ++i)
        first.callListeners (i % 2 == 0);

    EXPECT_EQ (recorder.heard, "") << "notices wait for the timer";
    settle();
    EXPECT_EQ (recorder.heard, "CA"); // the last change had a selection
    EXPECT_EQ (recorder.lastProvider, &first);
    EXPECT_EQ (recorder.lastActivated, item);
}

TEST_F (SelectionManagerTest, OtherProvidersAreIgnoredAndSettingTheProviderAgainDropsWhatIsPending)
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
    EXPECT_EQ (recorder.heard, "");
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

    FakeProvider provider;
};

TEST (ViewStackSelectionTest, TheBrowserFollowsTheCurrentPagesSelection)
{
    ViewStack stack;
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

} // namespace selectionmanagertest
