// The properties sidebar's frame: loading on its own thread only while it shows, a newer
// selection abandoning an older load, the tag states installed on the message thread, the
// refresh throttle on database changes, the column layout and the manage-tags page, apply-tag
// keys through the frame, and the two viewports following "scrollbar_style".

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <browser/sv_items_background_operation.h>
#include <browser/sv_page_search_context.h>
#include <browser/sv_selection_manager.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_undo_manager_thread.h>
#include <sidebars/properties/sv_audio_attributes_view.h>
#include <sidebars/properties/sv_sidebar_inner.h>
#include <browser/sv_tag_shortcut_map.h>
#include <ui/sv_scrollbar_style.h>

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <atomic>

#include <mutex>
#include <set>

namespace propertiessidebartest
{
using Inner = PropertiesSidebar::SidebarInner;

// Answers with whatever the test stored in the list and ignores the int argument. The list is
// returned by value, so a caller cannot change the stored selection through the result.
class FixedSelection : public CloudItemSelectionProvider
{
public:
    using CloudItemSelectionProvider::CloudItemSelectionProvider;

    double getSelectedBpm() override { return -1.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    std::vector<CloudItem> getSelectedItems (int) override { return selected; }

    std::vector<CloudItem> selected;
};

/** The library loader, recording what it read and able to hold the thread at one item. */
class GatedLoader : public Inner::DatabaseSelectionLoader
{
public:
    using Inner::DatabaseSelectionLoader::DatabaseSelectionLoader;

    // Runs on the loading thread. At the gate item it tells the test that it has arrived and then
    // blocks until released, for at most 20 s, so a test that stops early cannot hold the thread
    // for good.
    CloudItem resolve (const CloudItem& item) override
    {
        if (item.getUuid() == gateItem)
        {
            reached.signal();
            release.wait (20000);
        }

        return Inner::DatabaseSelectionLoader::resolve (item);
    }

    // Tags and attributes are recorded but resolving is not, so the recorded set holds just the
    // items whose load went past resolution.
    std::vector<juce::Uuid> getTags (const CloudItem& item) override
    {
        record (item);
        return Inner::DatabaseSelectionLoader::getTags (item);
    }

    AttributeValues getAttributes (const CloudItem& item) override
    {
        record (item);
        return Inner::DatabaseSelectionLoader::getAttributes (item);
    }

    // The atomic is read once, so the test for a negative value and the returned tempo agree even
    // if the test changes it meanwhile. Zero counts as a reported tempo; a negative value falls
    // through to the library.
    double getTempo (const CloudItem& item) override
    {
        const auto told = reportedTempo.load();
        return told >= 0.0 ? told : Inner::DatabaseSelectionLoader::getTempo (item);
    }

    // Returns a copy made under the lock, because the loading thread may still be inserting while
    // the test looks.
    std::set<juce::Uuid> getRead()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return read;
    }

    // Null matches no item with a real uuid, so nothing is held by default. The field has no lock
    // and is read on the loading thread, so set it before handing over the selection that is to be
    // held.
    juce::Uuid gateItem = juce::Uuid::null();
    // These events reset themselves: one signal lets one wait through, and a signal given before
    // the wait is kept until a wait takes it.
    juce::WaitableEvent reached, release;
    std::atomic<double> reportedTempo{-1.0}; // when set, the tempo of every item

private:
    void record (const CloudItem& item)
    {
        const std::lock_guard<std::mutex> guard (lock);
        read.insert (item.getUuid());
    }

    std::mutex lock;
    std::set<juce::Uuid> read;
};

const juce::Uuid bass ("b0b0b0b0-1111-2222-3333-444444444444");
const juce::Uuid loop ("c0c0c0c0-1111-2222-3333-444444444444");
const juce::Uuid vocal ("e0e0e0e0-1111-2222-3333-444444444444");

//==============================================================================
class PropertiesSidebarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (db.isReady());
        undoThread->setDatabase (&db);

        appServices.options = zel::getAppOptions();
        appServices.selectionManager = &selectionManager;
        appServices.database = &db;
        services.localDatabase = &db;
        services.itemNotifier = &notifier;
        services.itemOperations = &operations;
        services.tagShortcuts = &shortcuts;

        browser.setSize (320, 600);
        sidebar = std::make_unique<PropertiesSidebar> (appServices, services, browser);
        sidebar->setBounds (0, 0, 320, 600);
        browser.addAndMakeVisible (*sidebar);

        // Installed while the browser is not yet on the desktop, so no selection has been loaded
        // through another loader. The test keeps its own reference to steer the gate and the
        // reported tempo.
        loader = std::make_shared<GatedLoader> (&db);
        inner().setLoader (loader);
    }

    void TearDown() override
    {
        // Comes first, because a test that failed early may have left the loading thread waiting
        // at the gate, and the sidebar is about to be destroyed.
        loader->release.signal();
        svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); });
        // Destroyed while the database, the operations manager and the loader still exist, and
        // before the undo thread loses its database.
        sidebar.reset();
        browser.removeFromDesktop();
        undoThread->setDatabase (nullptr);
    }

    Inner& inner() { return sidebar->getInner(); }

    // The frame notices that it shows only through the message loop, hence the wait. A failed
    // ASSERT here leaves just this helper; the calling test goes on.
    void show()
    {
        browser.addToDesktop (0);
        browser.setVisible (true);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return inner().isShowingForLoading(); }));
    }

    std::vector<CloudItem> addFiles (const juce::String& prefix, int count)
    {
        std::vector<CloudItem> files;
        // One transaction spans all the inserts and ends when the function returns.
        const ScopedTransaction transaction (db.getDb());

        for (int i = 0; i < count; ++i)
        {
            // A default-constructed juce::Uuid is random, not null, so each row gets its own key.
            const juce::Uuid uuid;
            svtest::insertLibraryRow (db.getDb(), uuid, SpecialUuids::rootItem, prefix + juce::String (i) + ".wav",
                                      false, CloudItemFlags::mask (CloudItemFlags::USER_CONTENT));
            files.push_back (CloudItem::forUuid (db, uuid));
        }

        return files;
    }

    void select (std::vector<CloudItem> items)
    {
        // The list has to be in place before the frame is told, since the provider answers from
        // it.
        provider.selected = std::move (items);
        inner().selectionChanged (&provider);
    }

    /** Waits until the frame holds loaded results for the selection. */
    void waitForLoadOf (size_t count)
    {
        // A load is recognised by its number of items alone. Successive selections within a test
        // therefore need different sizes, such as 5 then 3 or 2 then 1, or results of the earlier
        // one would end the wait.
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] { return inner().getNumDeliveries() > 0 && inner().getAttributes().size() == count; }));
    }

    // The order of these fields matters: the database takes the notifier, the operations take the
    // database, the browser and the undo manager, and the provider takes the operations. Members
    // are destroyed in reverse, so each outlives its users.
    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    LocalSampleDatabase db{folder / "local.db", folder / "child_info_cache.db", nullptr, true, nullptr, &notifier};
    SvUndoManagerThread::Reference undoThread;
    SelectionManager selectionManager;
    juce::Component browser;
    juce::UndoManager undoManager;
    SvItemsBackgroundOperationManager operations{db, browser, undoManager};
    FixedSelection provider{&operations};
    TagShortcutMap shortcuts;
    AppServices appServices;
    SystemContext services;
    std::unique_ptr<PropertiesSidebar> sidebar;
    std::shared_ptr<GatedLoader> loader;
};

//==============================================================================
TEST_F (PropertiesSidebarTest, OfTwoQuickSelectionsOnlyTheSecondLoads)
{
    const auto first = addFiles ("first", 5);
    const auto second = addFiles ("second", 3);

    for (auto& item : first)
        item.assignTag (vocal);

    for (auto& item : second)
        item.assignTag (bass);

    // All three items of the second selection have the bass tag and one has the loop tag, which
    // gives state 1 (all) for bass and state 2 (some) for loop below. The vocal tag is only on the
    // first selection, so any state but 0 would come from the abandoned load.
    second[0].assignTag (loop);

    auto measured = FastAttributes::absentValues();
    measured[0] = 44.0;
    measured[1] = 48000.0;
    db.getFastAttributes().write (second[1].getRowId(), measured);

    show();

    // The thread takes the first selection and is held while resolving its first item.
    loader->gateItem = first[0].getUuid();
    select (first);
    // Blocks the message thread without pumping, which works because the loader is called on the
    // loading thread. After it returns, the thread is known to be inside the first selection.
    ASSERT_TRUE (loader->reached.wait (20000));

    // The newer selection is handed over before the gate opens, so the thread finds it as soon as
    // it has resolved the held item. Releasing first would let it read on into the first
    // selection.
    select (second);
    loader->release.signal();
    waitForLoadOf (3);
    // The wait above watches only the attributes. This lets messages still in the queue run before
    // the tag states are read.
    svtest::deliverPendingMessages();

    // Nothing of the first selection was read past its resolution, nothing of it is shown.
    for (const auto& item : first)
        EXPECT_EQ (loader->getRead().count (item.getUuid()), 0u);

    EXPECT_EQ (loader->getRead().size(), 3u);

    auto& states = inner().getTagStates();
    EXPECT_EQ (states.getTagState (bass), 1);
    EXPECT_EQ (states.getTagState (loop), 2);
    EXPECT_EQ (states.getTagState (vocal), 0);

    // Results are in the order of the selection: the measured row was written for the second item,
    // so index 1 carries 48000 and index 0 has nothing.
    const auto attributes = inner().getAttributes();
    EXPECT_TRUE (FastAttributes::isAbsent (attributes[0]));
    EXPECT_EQ (attributes[1][1], 48000.0);
}

TEST_F (PropertiesSidebarTest, TheAttributesViewTakesTempoAndLoopsFromTheLoadNotTheLibrary)
{
    // The library holds one-shots without a tempo; the loader reports 128 BPM for each. What
    // the view shows can only have come from the loading thread.
    const auto items = addFiles ("retimed", 2);
    // Has to be set before the selection, because the loading thread asks for the tempo during the
    // load.
    loader->reportedTempo = 128.0;
    show();
    select (items);
    waitForLoadOf (2);
    svtest::deliverPendingMessages();

    // The column's order is header, tags, attributes, file information, so index 2 is the
    // attributes view. The cast gives null if that order changes, and the ASSERT then stops the
    // test before the view is used.
    auto* view = dynamic_cast<AudioAttributesComponent*> (inner().getColumnPanels()[2]);
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getTempoRow().getValueText(), "128");
    EXPECT_TRUE (view->areAllLoops());
    EXPECT_FALSE (view->areAllOneShots());

    // Without a reported tempo the same items are one-shots again.
    loader->reportedTempo = -1.0;
    // One item instead of two, so that the wait for a load of 1 cannot be met by the results of
    // the previous selection.
    select ({items[0]});
    waitForLoadOf (1);
    svtest::deliverPendingMessages();
    EXPECT_EQ (view->getTempoRow().getValueText(), "0");
    EXPECT_TRUE (view->areAllOneShots());
}

TEST_F (PropertiesSidebarTest, AHiddenSidebarLoadsNothingUntilItShows)
{
    const auto items = addFiles ("hidden", 2);
    items[0].assignTag (bass);

    sidebar->setVisible (false); // not even on the desktop yet
    // The thread may have skipped loads before this point, so the wait looks for growth over this
    // count and not for a fixed number.
    const auto skipsBefore = inner().getNumLoadsSkippedWhileHidden();
    select (items);

    // The header has the selection at once; the thread looked and left it alone.
    EXPECT_EQ (inner().getPendingItems().size(), 2u);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return inner().getNumLoadsSkippedWhileHidden() > skipsBefore; }));
    svtest::deliverPendingMessages();

    EXPECT_TRUE (loader->getRead().empty());
    EXPECT_EQ (inner().getNumDeliveries(), 0);
    EXPECT_EQ (inner().getTagStates().countActiveTags(), 0);

    // Shown, it loads the selection it was given while hidden.
    sidebar->setVisible (true);
    show();
    waitForLoadOf (2);
    svtest::deliverPendingMessages();
    // One of the two items has the tag, so the state is mixed.
    EXPECT_EQ (inner().getTagStates().getTagState (bass), 2);

    // When the provider goes, the frame empties everything it showed.
    inner().selectionCleared();
    EXPECT_TRUE (inner().getPendingItems().empty());
    EXPECT_TRUE (inner().getAttributes().empty());
    // The pending items and attributes are empty as soon as the call returns, while the tag states
    // are checked only after the queued messages have run.
    svtest::deliverPendingMessages();
    EXPECT_EQ (inner().getTagStates().countActiveTags(), 0);
    EXPECT_EQ (inner().getProvider(), nullptr);
}

TEST_F (PropertiesSidebarTest, ApplyTagKeysOfTheBrowserActOnTheLoadedStatesAndAreConsumedByTheFrameOnly)
{
    const auto items = addFiles ("key", 3);

    for (auto& item : items)
        item.assignTag (bass);

    // Key code 66 is a capital B, while the key press below is made from a small b; the binding is
    // expected to match all the same.
    shortcuts.loadFromValueTree (juce::ValueTree::fromXml (
        "<shortcuts><mapping keycode=\"66\" mods=\"0\" keychar=\"0\" uuid=\"b0b0b0b0-1111-2222-3333-444444444444\"/></shortcuts>"));

    show();
    select (items);
    waitForLoadOf (3);
    svtest::deliverPendingMessages();
    // The key toggles by the loaded state, so this has to hold before it is pressed: state 1 takes
    // the tag off, whereas a mixed state would add it to all items.
    ASSERT_EQ (inner().getTagStates().getTagState (bass), 1);

    const juce::KeyPress b ('b');
    // The same key is offered to the outer sidebar first, which must decline it. If both consumed
    // it, one press could be handled twice.
    EXPECT_FALSE (sidebar->keyPressed (b, &browser));
    EXPECT_FALSE (inner().keyPressed (juce::KeyPress ('x'), &browser));
    ASSERT_TRUE (inner().keyPressed (b, &browser)); // every item has it: the key takes it off

    // The next edit must not start before this one has ended, since a tag edit asked for while
    // another is under way is dropped.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !inner().getEdits().isTagEditUnderWay(); }));

    for (const auto& item : items)
        EXPECT_TRUE (CloudItem::forUuid (db, item.getUuid()).getTagUuids().empty());

    // A tag the user adds in the tags section goes to the whole selection.
    inner().getTagStates().setTagState (loop, 1);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !inner().getEdits().isTagEditUnderWay(); }));

    for (const auto& item : items)
        EXPECT_EQ (CloudItem::forUuid (db, item.getUuid()).getTagUuids(), std::vector<juce::Uuid> ({loop}));
}

TEST_F (PropertiesSidebarTest, DatabaseChangesRefreshAtOnceAfterTenSecondsElseTwoSecondsAfterTheLast)
{
    // Time is a variable that the throttle reads through its clock, so no step has to wait in real
    // time.
    juce::int64 now = 100000;
    int runs = 0;
    Inner::DelayedUpdateCall call ([&] { ++runs; });
    call.setClock ([&] { return now; });

    struct Step
    {
        juce::int64 advanceMs;
        bool timerFires; // the pending 2 s wait ends instead of a new change
        int expectedRuns;
        int expectedPendingDelay;
    };

    // With the clock starting at 100000, the runs fall at 100000, 104000, 115000 and 125001. The
    // change at 113000 is only 9000 ms after the second run and waits, while the one at 125001 is
    // 10001 ms after the third and runs at once. A run after a wait thus counts as the last run
    // too.
    const Step steps[] = {
        {0, false, 1, 0},         // long after the last run: at once
        {1000, false, 1, 2000},   // 1 s later: waits 2 s
        {1000, false, 1, 2000},   // another change restarts the wait
        {2000, true, 2, 0},       // 2 s after the last change
        {9000, false, 2, 2000},   // 9 s after that run: waits again
        {2000, true, 3, 0},
        {10001, false, 4, 0},     // more than 10 s: at once again
    };

    // The loop does not pump messages, so the real timer cannot fire in between and the runs are
    // only those the steps cause.
    for (const auto& step : steps)
    {
        now += step.advanceMs;

        if (step.timerFires)
        {
            ASSERT_TRUE (call.isPending());
            call.run(); // what the timer's callback does
        }
        else
        {
            call.trigger();
        }

        EXPECT_EQ (runs, step.expectedRuns) << now;
        EXPECT_EQ (call.getPendingDelay(), step.expectedPendingDelay) << now;
    }

    // The frame's own throttle runs its refresh: the pending items go to the thread again.
    inner().getDelayedRefresh().setClock ([&] { return now; });
    // Moves past the 10 s limit, so the first change refreshes at once. The second comes 0 ms
    // after that run and has to wait.
    now += 20000;
    inner().cloudItemsChanged (notifier, 1);
    EXPECT_FALSE (inner().getDelayedRefresh().isPending());
    inner().cloudItemsChanged (notifier, 1);
    EXPECT_TRUE (inner().getDelayedRefresh().isPending());
}

TEST_F (PropertiesSidebarTest, ColumnLayoutAndTheManageTagsPage)
{
    show();
    sidebar->resized();

    auto& frame = inner();
    const auto [header, tags, attributes, fileInformation] = frame.getColumnPanels();
    // The width leaves 36 pixels free: 13 on the left and so 23 on the right.
    EXPECT_EQ (header->getBounds(), juce::Rectangle<int> (13, 8, frame.getWidth() - 36, 116));
    // The tags start 8 below the header: 8 + 116 + 8 = 132. The same gap separates the other
    // panels, and 10 pixels follow the last one.
    EXPECT_EQ (tags->getY(), 132);
    EXPECT_EQ (attributes->getY(), tags->getBottom() + 8);
    EXPECT_EQ (attributes->getWidth(), frame.getWidth() - 36);
    EXPECT_EQ (fileInformation->getY(), attributes->getBottom() + 8);
    EXPECT_EQ (fileInformation->getHeight(), 166);
    EXPECT_EQ (frame.getHeight(), fileInformation->getBottom() + 10);
    EXPECT_FALSE (frame.getManageTagsPage().isVisible());

    sidebar->setManageTags (true);
    EXPECT_EQ (frame.getManageTagsPage().getBounds(), juce::Rectangle<int> (13, 8, frame.getWidth() - 36, 580));
    // The frame shrinks or grows to the page: 8 above, 580 for the page and 10 below make 598.
    EXPECT_EQ (frame.getHeight(), 598);
    EXPECT_TRUE (frame.getManageTagsPage().isVisible());

    for (auto* panel : frame.getColumnPanels())
        EXPECT_FALSE (panel->isVisible());

    auto& back = frame.getManageTagsPage().getBackButton();
    EXPECT_EQ (back.getRight(), frame.getManageTagsPage().getWidth() - 10);
    EXPECT_EQ (back.getWidth(), 50);

    // JUCE delivers a triggered click through the message queue, so the page is still open when
    // this returns.
    back.triggerClick();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !sidebar->isManagingTags(); }));
    for (auto* panel : frame.getColumnPanels())
        EXPECT_TRUE (panel->isVisible());

    EXPECT_FALSE (frame.getManageTagsPage().isVisible());
    // Uses the panel pointer taken before the page was opened, so the panels have to be hidden and
    // shown again, not rebuilt.
    EXPECT_EQ (frame.getHeight(), fileInformation->getBottom() + 10);
}

//==============================================================================
TEST (PropertiesViewportsTest, BothSidebarsFollowTheScrollbarStyleOption)
{
    // Left at the default style afterwards, not at a void value, which reads as "0" when
    // compared and would keep a later test from setting 0.
    auto* options = zel::getAppOptions();
    options->setValue (SettingsKeys::scrollbar_style, 2);
    // The options are shared by the whole test process. The guard also runs when an ASSERT leaves
    // the test early, and being declared before the sidebars it runs after they are gone.
    const juce::ScopeGuard backToDefault{[options] { options->setValue (SettingsKeys::scrollbar_style, 2); }};
    SelectionManager selectionManager;
    AppServices appServices;
    appServices.options = zel::getAppOptions();
    appServices.selectionManager = &selectionManager;
    SystemContext services;
    juce::Component browser;

    PropertiesSidebar properties (appServices, services, browser);
    AudioAttributesSidebar attributes (appServices);
    EXPECT_EQ (properties.getScrollBarThickness(), SvScrollbarStyle::getThickness (2));
    EXPECT_EQ (attributes.getScrollBarThickness(), SvScrollbarStyle::getThickness (2));
    EXPECT_EQ (attributes.getName(), "Search attributes");

    // Given as text where the first value was a number; both forms must lead to the same kind of
    // lookup. The wait below needs styles 1 and 2 to differ in thickness, or it would run out.
    zel::getAppOptions()->setValue (SettingsKeys::scrollbar_style, "1");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return properties.getScrollBarThickness() != SvScrollbarStyle::getThickness (2); }));
    EXPECT_EQ (properties.getScrollBarThickness(), SvScrollbarStyle::getThickness (1));
    EXPECT_EQ (attributes.getScrollBarThickness(), SvScrollbarStyle::getThickness (1));
}

TEST (PropertiesViewportsTest, AudioAttributesSidebarBuildsAFreshInnerPerContext)
{
    AppServices appServices;
    AudioAttributesSidebar sidebar (appServices);
    sidebar.setSize (250, 400);
    PageSearchContext context;

    sidebar.setSearchContext (nullptr);
    EXPECT_EQ (sidebar.getInner(), nullptr);

    sidebar.setSearchContext (&context);
    auto* firstInner = sidebar.getInner();
    ASSERT_NE (firstInner, nullptr);
    EXPECT_EQ (sidebar.getViewedComponent(), firstInner);

    juce::Component rows[3];
    int heights[] = {40, 60, 25};

    for (int i = 0; i < 3; ++i)
    {
        rows[i].setSize (10, heights[i]);
        firstInner->addAndMakeVisible (rows[i]);
    }

    // The inner component is as high as its rows together: 40 + 60 + 25 = 125. Its width follows
    // the visible width of the viewport.
    sidebar.resized();
    EXPECT_EQ (firstInner->getHeight(), 125);
    EXPECT_EQ (firstInner->getWidth(), sidebar.getMaximumVisibleWidth());

    // The rows live on the test's stack, so they are taken out before the inner component holding
    // them is replaced.
    for (auto& row : rows)
        firstInner->removeChildComponent (&row);

    // Kept as a number because the object is gone after the next call and is only compared by
    // address. The addresses are sure to differ only if the new inner is created while the old one
    // still exists, as freed memory may be handed out again.
    const auto firstAddress = (juce::pointer_sized_uint)firstInner;
    sidebar.setSearchContext (&context);
    ASSERT_NE (sidebar.getInner(), nullptr);
    EXPECT_NE ((juce::pointer_sized_uint)sidebar.getInner(), firstAddress);
    EXPECT_EQ (&sidebar.getInner()->getContext(), &context);

    // Without a context there must be no inner, and the viewport must not go on viewing the
    // removed one.
    sidebar.setSearchContext (nullptr);
    EXPECT_EQ (sidebar.getInner(), nullptr);
    EXPECT_EQ (sidebar.getViewedComponent(), nullptr);
}
} // namespace propertiessidebartest
