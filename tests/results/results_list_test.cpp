// The results list as the user works it: the keys, the neighbours handed to the player for
// prefetching, clicks that play again, the history, the sort dialogs and the silent selection
// restore, fast scrolling, the restored scroll position, reveals and the row colours.

#include "common/sv_message_pump.h"
#include "common/sv_scoped_app_option.h"
#include "common/sv_test_support.h"

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_history.h>
#include <results/results_context_menu.h>
#include <results/sv_filter_results_view.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/tag_test_helpers.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_layout_holder.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <tuple>

namespace resultslisttest
{

/** What the view told its listeners, in order. */
struct RecordingSelectionListener : public CloudItemSelectionProvider::Listener
{
    // One itemsTriggered() call reduced to uuids: the item to play, and the neighbours handed over
    // with it in the order they were given.
    struct Trigger
    {
        juce::Uuid item;
        std::vector<juce::Uuid> prefetch;
    };

    // The flag is stored as it comes, so false records that something is selected and true that
    // the selection became empty.
    void selectionChanged (CloudItemSelectionProvider*, bool isEmpty) override { changes.push_back (isEmpty); }

    void itemsTriggered (CloudItemSelectionProvider*, ItemReference item, std::vector<ItemReference> items) override
    {
        // Only uuids are kept, so a recorded trigger can be compared with uuidOfRow() without
        // holding on to the item references.
        Trigger trigger{item.uuid, {}};

        for (auto& entry : items)
            trigger.prefetch.push_back (entry.uuid);

        triggers.push_back (trigger);
    }

    // Tests call this once their setup is done, so that the counts checked afterwards cover only
    // the step under test.
    void clear()
    {
        changes.clear();
        triggers.clear();
    }

    std::vector<bool> changes;
    std::vector<Trigger> triggers;
};

class ResultsList : public ::testing::Test
{
protected:
    // The contexts take addresses of other members, which is sound here because the constructor
    // body runs after all members exist. Tests that add addresses of their own locals, such as a
    // history or a layout holder, must destroy the view before those locals end.
    ResultsList()
    {
        services.tagManager = &catalogue;
        services.localDatabase = &db;
        context.database = &db;
        context.query = &query;
    }

    ~ResultsList() override
    {
        // A test that has already reset the view leaves null here. Otherwise the recorder is taken
        // off while both it and the view still exist.
        if (view != nullptr)
            view->removeListener (&recorder);

        view.reset();
    }

    /** Rows "item 000.wav" onwards, which a search for "item" lists in name order. */
    void addRows (int count)
    {
        // One transaction around the inserts means one commit for the whole batch, which matters
        // when a test asks for hundreds of rows or more.
        db.getDb().beginTransaction();

        // Padding to five digits makes text order equal number order: "item 00007.wav" comes
        // before "item 00010.wav", whereas "item 7" would follow "item 10" in a plain text
        // comparison. After the sort in search(), row i therefore shows item i. Each juce::Uuid()
        // is a new random id, so the rows stay distinguishable.
        for (int i = 0; i < count; ++i)
            svtest::insertLibraryRow (db.getDb(), juce::Uuid(), SpecialUuids::rootItem,
                                      "item " + juce::String (i).paddedLeft ('0', 5) + ".wav", false, 0, 100.0);

        db.getDb().endTransaction();
    }

    // Inserts the rows before searching, since the list shows what the search finds. The view
    // comes back sorted forwards by name and with an empty recorder. Anything a test puts into the
    // services has to be set before this call, because the view is given them when it is
    // constructed.
    SvFilterResultsView& makeView (int rows)
    {
        addRows (rows);
        view = std::make_unique<SvFilterResultsView> (services, context, 300, SvFilterResultsView::Options());
        stopHearingOptions();
        // The table needs a real size before the search: the rows in view and the scrollable range
        // both follow from the viewport's height.
        view->setSize (900, 300);
        view->addListener (&recorder);
        search();
        return *view;
    }

    /** The store announces the fixture's options a second after they were set, which a slow run
        sees in the middle of a test, where the hidden-items option would run the search again
        and clear the selection: the views here do not listen to the store.
    */
    void stopHearingOptions() { zel::getAppOptions()->removeListener (view.get()); }

    void search()
    {
        query.setProperty (svsdk::Ids::string, "item");
        view->runSearch (true, false, false);
        // The search must be over before the sort is asked for. A sort requested during a search
        // is only noted as pending, behind the wait dialog.
        waitUntilSettled();

        // The list is shown in name order whatever order the library returns.
        view->sortOrderChanged (SvFilterResultsView::nameColumnId, true);
        waitUntilSettled();
        // Drops whatever the search and the sort reported, so a test starts from nothing recorded.
        recorder.clear();
    }

    // Pumps messages until neither a search nor a sorter is at work; both finish through the
    // message loop. The assertion returns from this helper only, so after a timeout the test is
    // marked as failed but its body carries on.
    void waitUntilSettled()
    {
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [this] { return !view->isSearchRunning() && view->getCurrentSorter() == nullptr; }));
    }

    // The index is not checked, so the row must lie within the results. The answer belongs to the
    // current order: to follow an item through a sort, take its uuid before sorting.
    juce::Uuid uuidOfRow (int row) const { return view->getResults()[(size_t)row].getUuid(); }

    /** Selects a row as a click would, and lets the queued calls run. */
    void selectByUser (int row)
    {
        view->getTable().selectRow (row);
        // Runs the queued call on the spot instead of waiting for the message loop. Until it has
        // run, a click on the same row counts as the click that made the selection.
        view->getAsyncCalls().handleAsyncUpdate();
    }

    // Builds a single click without a drag, pressed and released at the same place. The y position
    // is derived from the row alone, for example 2 * row height + 5 for row 2, and takes no
    // account of the header or of scrolling. The const_cast is there because a mouse event wants
    // non-const components while this method is const.
    juce::MouseEvent clickOn (int row, juce::ModifierKeys mods = {}) const
    {
        auto& table = const_cast<juce::TableListBox&> (view->getTable());
        const juce::Point<float> position (40.0f, (float)(row * table.getRowHeight() + 5));
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return {source,     position,  mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &table, &table,
                juce::Time::getCurrentTime(), position, juce::Time::getCurrentTime(), 1, false};
    }

    // Calls the view's key handler directly with the table as the origin, so no keyboard focus is
    // needed. The result tells whether the view consumed the key; the table's own key handling
    // does not run.
    bool press (int keyCode, juce::ModifierKeys mods = {})
    {
        return view->keyPressed (juce::KeyPress (keyCode, mods, 0), &view->getTable());
    }

    // The options come first among the members, so they are set before the database and the view
    // are built and are destroyed after them.
    svtest::ScopedAppOption hiddenItems{SettingsKeys::show_hidden_items_in_library, false};
    // This is the upper limit the prefetch cases rely on: after rows 5 and 6 they expect exactly
    // 7, 8 and 9.
    svtest::ScopedAppOption predownloads{SettingsKeys::number_of_predownloads, 3};
    svtest::ScopedAppOption fixedOrder{SettingsKeys::show_randomized_search_results, false};
    // Declared before the database, which takes its address. The same holds further down: the
    // catalogue refers to the tag service and the query to the catalogue, so the order of these
    // members must be kept.
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    svtagtest::RefusingTagService tagService;
    svsdk::TagManager catalogue{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    svsdk::SearchQuery query{nullptr, &catalogue};
    SystemContext services;
    PageSearchContext context;
    RecordingSelectionListener recorder;
    // Declared last and so destroyed first, since it works with the services, the context and the
    // database above.
    std::unique_ptr<SvFilterResultsView> view;
};

//==============================================================================
struct PrefetchCase
{
    // Becomes the suffix of the test's name, so it must be unique within the suite and consist of
    // characters googletest accepts there, which excludes spaces and hyphens.
    const char* name;
    // Rows selected one after another. The last two give the direction of travel.
    std::vector<int> selections;
    std::vector<int> expectedRows; // prefetched with the last selection
};

class ResultsListPrefetch : public ResultsList, public ::testing::WithParamInterface<PrefetchCase>
{
};

TEST_P (ResultsListPrefetch, NeighboursInTheDirectionOfTravelArePrefetched)
{
    auto& v = makeView (30);

    for (auto row : GetParam().selections)
        selectByUser (row);

    // Stops the test here if nothing was triggered, as back() on an empty vector is undefined.
    ASSERT_FALSE (recorder.triggers.empty());
    const auto& last = recorder.triggers.back();
    EXPECT_EQ (last.item, uuidOfRow (GetParam().selections.back()));

    std::vector<juce::Uuid> expected;

    for (auto row : GetParam().expectedRows)
        expected.push_back (uuidOfRow (row));

    EXPECT_EQ (last.prefetch, expected);
    EXPECT_EQ (v.getPrefetchState().lastRow, GetParam().selections.back());
}

// A step of one row sets the direction: 5 then 6 gives 7, 8, 9, and 8 then 7 gives 6, 5, 4,
// nearest first. Going from 7 to 20 is a jump without a direction, and so is selecting row 4
// twice. The list's ends cut the run short: of 30 rows only 29 follows 28, and nothing lies above
// row 0.
INSTANTIATE_TEST_SUITE_P (
    Cases, ResultsListPrefetch,
    ::testing::Values (PrefetchCase{"after6", {5, 6}, {7, 8, 9}}, PrefetchCase{"after7", {5, 6, 7}, {8, 9, 10}},
                       PrefetchCase{"jump", {5, 6, 7, 20}, {}}, PrefetchCase{"upwards", {8, 7}, {6, 5, 4}},
                       PrefetchCase{"sameRowAgain", {4, 4}, {}}, PrefetchCase{"nearTheEnd", {27, 28}, {29}},
                       PrefetchCase{"atTheTop", {1, 0}, {}}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (ResultsList, EachSelectionIsReportedOnceAndEntersTheHistory)
{
    const auto historyFile = juce::File::createTempFile ("history");
    {
        // The inner block ends the history before its file is deleted. The view has to go first,
        // as it was given a pointer to this history.
        SvHistory history (historyFile);
        services.history = &history;
        makeView (5);

        selectByUser (2);
        ASSERT_EQ (recorder.triggers.size(), 1u);
        EXPECT_EQ (recorder.changes, std::vector<bool> ({false}));
        ASSERT_EQ (history.getNumEntries(), 1);
        EXPECT_EQ (history.getEntry (0).item.uuid, uuidOfRow (2));
        // The entry is in memory at once, while writing it to the file is still outstanding.
        EXPECT_TRUE (history.isSavePending());

        view->getTable().deselectAllRows();
        EXPECT_EQ (recorder.changes.back(), true) << "an empty selection is told as such";
        EXPECT_EQ (recorder.triggers.size(), 1u) << "nothing to play";

        view->removeListener (&recorder);
        view.reset();
    }
    historyFile.deleteFile();
}

//==============================================================================
struct KeyCase
{
    const char* name;
    // With -1 the test makes no selection at all, so the key acts on a list as makeView() left it.
    int selectedBefore; // -1: none
    int keyCode;
    int expectedRow;
};

class ResultsListKeys : public ResultsList, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P (ResultsListKeys, UpAndDownMoveTheSelection)
{
    auto& v = makeView (5);

    if (GetParam().selectedBefore >= 0)
        selectByUser (GetParam().selectedBefore);

    // The key is consumed in every case, including those at the ends of the list where the
    // selection cannot move.
    EXPECT_TRUE (press (GetParam().keyCode));
    EXPECT_EQ (v.getTable().getSelectedRow(), GetParam().expectedRow);
    EXPECT_EQ (v.getTable().getNumSelectedRows(), 1);
}

// With nothing selected, down behaves as if row 0 were current and goes to row 1, while up goes to
// row 0. At the ends the row is held: in a list of five, down from row 4 stays at 4 and up from
// row 0 stays at 0.
INSTANTIATE_TEST_SUITE_P (Cases, ResultsListKeys,
                          ::testing::Values (KeyCase{"downWithNone", -1, juce::KeyPress::downKey, 1},
                                             KeyCase{"upWithNone", -1, juce::KeyPress::upKey, 0},
                                             KeyCase{"down", 2, juce::KeyPress::downKey, 3},
                                             KeyCase{"downAtTheEnd", 4, juce::KeyPress::downKey, 4},
                                             KeyCase{"up", 3, juce::KeyPress::upKey, 2},
                                             KeyCase{"upFromRow1", 1, juce::KeyPress::upKey, 0},
                                             KeyCase{"upFromRow0", 0, juce::KeyPress::upKey, 0}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (ResultsList, DownFromSeveralSelectedRowsSelectsOneRowAfterTheLast)
{
    auto& v = makeView (6);
    // Both ends are included, so rows 1, 2 and 3 are selected and the key has to land on 3 + 1 =
    // 4.
    v.getTable().selectRangeOfRows (1, 3);
    press (juce::KeyPress::downKey);
    EXPECT_EQ (v.getTable().getNumSelectedRows(), 1);
    EXPECT_EQ (v.getTable().getSelectedRow(), 4);
}

TEST_F (ResultsList, KeysWithModifiersAreLeftToTheList)
{
    makeView (5);
    // False tells JUCE that the key was not used, so it can be offered to other handlers. The view
    // must not have moved the selection on its own either, which the count of selected rows
    // confirms.
    EXPECT_FALSE (press (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier));
    EXPECT_FALSE (press (juce::KeyPress::rightKey, juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (view->getTable().getNumSelectedRows(), 0);
    EXPECT_FALSE (press ('x')) << "other keys are not the list's";
}

TEST_F (ResultsList, RightPlaysTheLastSelectedRowAgain)
{
    makeView (5);
    EXPECT_TRUE (press (juce::KeyPress::rightKey)) << "consumed with nothing selected";
    EXPECT_TRUE (recorder.triggers.empty());

    selectByUser (3);
    recorder.clear();
    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    ASSERT_EQ (recorder.triggers.size(), 1u);
    EXPECT_EQ (recorder.triggers[0].item, uuidOfRow (3));
    // Playing a row again is not a movement through the list, so there is no direction and nothing
    // to prefetch.
    EXPECT_TRUE (recorder.triggers[0].prefetch.empty());
    EXPECT_TRUE (recorder.changes.empty()) << "the selection did not change";
}

TEST_F (ResultsList, AClickOnTheSelectedRowPlaysItAgain)
{
    auto& v = makeView (5);
    // Uses selectRow() rather than selectByUser(), so that the queued call is still outstanding
    // when the first click arrives.
    v.getTable().selectRow (2);
    ASSERT_EQ (recorder.triggers.size(), 1u);

    // The click that made the selection arrives with it: played once, not twice.
    v.cellClicked (2, SvFilterResultsView::nameColumnId, clickOn (2));
    EXPECT_EQ (recorder.triggers.size(), 1u);

    // Once the queued call has run, the selection counts as finished, and the next click on the
    // row is a new request to play it.
    v.getAsyncCalls().handleAsyncUpdate();
    v.cellClicked (2, SvFilterResultsView::nameColumnId, clickOn (2));
    ASSERT_EQ (recorder.triggers.size(), 2u);
    EXPECT_EQ (recorder.triggers[1].item, uuidOfRow (2));
    EXPECT_TRUE (recorder.triggers[1].prefetch.empty());

    // Row 7 does not exist among five results. A table can report clicks for such rows, so the
    // handler must check the row before using it as an index.
    v.cellClicked (7, SvFilterResultsView::nameColumnId, clickOn (7));
    EXPECT_EQ (recorder.triggers.size(), 2u) << "a click beyond the results does nothing";
}

TEST_F (ResultsList, ARightClickOrTheMenuButtonOpensTheItemMenuAndPlaysNothing)
{
    auto& v = makeView (5);
    selectByUser (1);
    selectByUser (1);
    recorder.clear();

    // The browser completes each menu's context, which starts from the view's services.
    std::vector<LocalSampleDatabase*> asked;
    v.completeMenuContext = [&asked] (ResultsMenuContext& menuContext) { asked.push_back (menuContext.localDatabase); };

    // Closes menus that an earlier test may have left open and lets their closing messages
    // through. The return values of the later calls then speak only of the menu opened here.
    juce::PopupMenu::dismissAllActiveMenus();
    svtest::deliverPendingMessages();
    const juce::ModifierKeys rightClick (juce::ModifierKeys::rightButtonModifier);
    v.cellClicked (1, SvFilterResultsView::nameColumnId, clickOn (1, rightClick));

    EXPECT_TRUE (recorder.triggers.empty()) << "a right-click does not play the row";
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked.front(), &db);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the item menu was open";
    svtest::deliverPendingMessages();

    // The cells' menu button asks the view for the same menu, for its one item.
    ASSERT_TRUE (v.getRenderer().cellActions.showItemMenu != nullptr);
    // Row 3 is not the selected one: the button passes its own item, whatever the selection is.
    v.getRenderer().cellActions.showItemMenu (v.getResults()[3], v.getTable());
    EXPECT_EQ (asked.size(), 2u);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    svtest::deliverPendingMessages();

    // Without a selection there is nothing to offer.
    v.getTable().deselectAllRows();
    v.getAsyncCalls().handleAsyncUpdate();
    v.cellClicked (1, SvFilterResultsView::nameColumnId, clickOn (1, rightClick));
    // The count is still 2, so the view gives up before it even asks for the menu's context to be
    // completed.
    EXPECT_EQ (asked.size(), 2u);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F (ResultsList, BackspaceWithoutACollectionPageRemovesNothing)
{
    auto& v = makeView (3);
    selectByUser (1);
    // Neither callback is set yet, so there is no page to ask about and the call has to report
    // that nothing was removed.
    EXPECT_FALSE (v.removeSelectionFromOwnCollection());

    int removals = 0;
    v.removeFromCollection = [&removals] (const SvCollectionRow&, const std::vector<CloudItem>&) { ++removals; };
    // A default juce::Uuid is a new random id, not the null one, so the view sees a page but has
    // nothing to look its collection up in.
    v.currentPageContentUuid = [] { return juce::Uuid(); };
    EXPECT_FALSE (v.removeSelectionFromOwnCollection()) << "no collections store to ask";
    // The way the key reaches the view through the list box. It must end in the same refusal,
    // without calling the removal callback.
    v.deleteKeyPressed (1);
    EXPECT_EQ (removals, 0);
    EXPECT_EQ (v.getResults().size(), 3u);
}

//==============================================================================
TEST_F (ResultsList, ASortWaitsForTheSearchBehindADialogThatCancelsIt)
{
    juce::Component browser;
    browser.setSize (900, 600);
    LayoutHolder overlay (browser, [] {});
    services.sampleBrowser = &browser;
    services.layoutHolder = &overlay;
    addRows (300);
    // Builds the view by hand instead of through makeView(), which would already sort the rows.
    // The recorder is not registered here, so there is nothing to remove at the end.
    view = std::make_unique<SvFilterResultsView> (services, context, 300, SvFilterResultsView::Options());
    stopHearingOptions();
    view->setSize (900, 300);
    auto& v = *view;
    query.setProperty (svsdk::Ids::string, "item 0");
    v.runSearch (true, false, false);
    waitUntilSettled();
    const auto unsorted = v.getResults();
    ASSERT_EQ (unsorted.size(), 300u);

    // Run a second time only to have a search in progress. No messages are pumped from here until
    // the dialog is cancelled, so the search cannot finish in between.
    v.runSearch (true, false, false);
    ASSERT_TRUE (v.isSearchRunning());
    // Picks the direction that would visibly change the list. If the first row is already "item
    // 00000.wav" the sort goes backwards, otherwise forwards, so a sort that ran in spite of the
    // cancel would show in the comparison at the end.
    v.sortOrderChanged (SvFilterResultsView::nameColumnId, unsorted.front().getName() != "item 00000.wav");

    auto* dialog = v.getWaitDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (overlay.getOverlay(), dialog);
    EXPECT_TRUE (v.getPendingSort().pending);

    // As a click does, before the search can complete.
    dialog->getCancelButton().onClick();
    // The dialog is gone after the cancel, so the pointer taken above must not be used any more.
    EXPECT_EQ (v.getWaitDialog(), nullptr);
    EXPECT_FALSE (v.getPendingSort().pending);
    // Table column ids start at 1, so 0 stands for no column.
    EXPECT_EQ (v.getPendingSort().columnId, 0);

    waitUntilSettled();
    EXPECT_TRUE (v.getResults() == unsorted) << "the cancelled sort never ran";
    // The view goes before the overlay and the browser, which are locals of this test while the
    // view belongs to the fixture.
    view.reset();
}

TEST_F (ResultsList, ALargeSortShowsItsDialogAndRestoresTheSelectionSilently)
{
    juce::Component browser;
    browser.setSize (900, 600);
    LayoutHolder overlay (browser, [] {});
    services.sampleBrowser = &browser;
    services.layoutHolder = &overlay;
    // Exactly the threshold: this is already enough rows for the dialog.
    auto& v = makeView (SvFilterResultsView::largeSortThreshold);

    v.getTable().selectRow (0);
    // The extra arguments leave the scroll position alone and keep row 0 selected, so two rows are
    // selected now.
    v.getTable().selectRow (5, true, false);
    const auto first = uuidOfRow (0), second = uuidOfRow (5);
    recorder.clear();

    v.sortOrderChanged (SvFilterResultsView::nameColumnId, false);
    // The dialog is there as soon as the call returns, before any message has been pumped.
    ASSERT_NE (v.getSortDialog(), nullptr);
    EXPECT_EQ (overlay.getOverlay(), v.getSortDialog());
    waitUntilSettled();

    EXPECT_EQ (v.getSortDialog(), nullptr);
    EXPECT_TRUE (recorder.changes.empty() && recorder.triggers.empty()) << "the restore tells no one";
    const auto rows = v.getTable().getSelectedRows();
    ASSERT_EQ (rows.size(), 2);
    const auto last = (int)v.getResults().size() - 1;
    // Reversing n rows moves row r to n - 1 - r. Row 0 becomes the last row and row 5 ends up five
    // above it, so the two items swap places in the ascending list of selected rows.
    EXPECT_EQ (uuidOfRow (rows[0]), second);
    EXPECT_EQ (uuidOfRow (rows[1]), first);
    EXPECT_EQ (rows[1], last);

    // The first selected row is brought into view.
    const auto* viewport = v.getTable().getViewport();
    const auto rowTop = rows[0] * v.getTable().getRowHeight();
    EXPECT_GE (rowTop, viewport->getViewPositionY());
    EXPECT_LE (rowTop + v.getTable().getRowHeight(), viewport->getViewPositionY() + viewport->getViewHeight());
    view->removeListener (&recorder);
    view.reset();
}

TEST_F (ResultsList, ASortedListSelectsTheSameScatteredItemsSilentlyAndWatchesItsNewRows)
{
    auto& v = makeView (300);
    juce::SparseSet<int> rows;
    std::set<juce::Uuid> chosen;

    // 37 and 300 have no common factor, so the 30 rows are all different: 11, 48, 85 and so on,
    // wrapping at i = 8 where 307 becomes 7. They are scattered and include row 299 (i = 24),
    // which is row 0 in the reversed list.
    for (int i = 0; i < 30; ++i)
    {
        const auto row = (i * 37 + 11) % 300;
        // The range excludes its end, so this adds the single row.
        rows.addRange ({row, row + 1});
        chosen.insert (uuidOfRow (row));
    }

    ASSERT_EQ (chosen.size(), 30u);
    v.getTable().setSelectedRows (rows, juce::dontSendNotification);

    // Backwards comes first because makeView() left the list sorted forwards. Each pass thus
    // really changes the order.
    for (const auto forwards : {false, true})
    {
        SCOPED_TRACE (forwards ? "forwards" : "backwards");
        const auto firstBefore = uuidOfRow (0);
        recorder.clear();

        v.sortOrderChanged (SvFilterResultsView::nameColumnId, forwards);
        waitUntilSettled();
        EXPECT_NE (uuidOfRow (0), firstBefore) << "the new order was installed";

        EXPECT_TRUE (recorder.changes.empty() && recorder.triggers.empty()) << "the restore tells no one";
        const auto selected = v.getTable().getSelectedRows();
        std::set<juce::Uuid> shown;

        for (int i = 0; i < selected.size(); ++i)
            shown.insert (uuidOfRow (selected[i]));

        EXPECT_EQ (selected.size(), 30);
        EXPECT_EQ (shown, chosen);

        // The first selected row is in view, and the items watched are the rows in view.
        const auto* viewport = v.getTable().getViewport();
        const auto rowHeight = v.getTable().getRowHeight();
        // Selected rows come in ascending order, so index 0 is the topmost: row 0 backwards and
        // row 3 forwards. Its upper and lower edges must both lie within the viewport.
        const auto top = selected[0] * rowHeight;
        EXPECT_GE (top, viewport->getViewPositionY());
        EXPECT_LE (top + rowHeight, viewport->getViewPositionY() + viewport->getViewHeight());

        std::vector<juce::Uuid> inView;

        // Counts rows that are partly visible too. The - 1 keeps out a row that starts exactly at
        // the lower edge: with rows 20 high and a view of 200 at position 0, the last is 199 / 20
        // = 9, not 10. The watched items must match in order as well.
        for (int row = viewport->getViewPositionY() / rowHeight;
             row <= (viewport->getViewPositionY() + viewport->getViewHeight() - 1) / rowHeight; ++row)
            inView.push_back (uuidOfRow (row));

        EXPECT_EQ (v.getWatchedItems(), inView);
    }

    view->removeListener (&recorder);
    view.reset();
}

TEST_F (ResultsList, ASmallSortShowsNoDialog)
{
    juce::Component browser;
    LayoutHolder overlay (browser, [] {});
    services.sampleBrowser = &browser;
    services.layoutHolder = &overlay;
    auto& v = makeView (50);
    v.sortOrderChanged (SvFilterResultsView::nameColumnId, false);
    // Checked before any waiting, at the moment when a large sort would already show its dialog.
    EXPECT_EQ (v.getSortDialog(), nullptr);
    waitUntilSettled();
    view->removeListener (&recorder);
    view.reset();
}

//==============================================================================
TEST_F (ResultsList, FastScrollingKeepsOnlyTheMainCellsUntilItEnds)
{
    auto& v = makeView (200);
    auto* viewport = v.getTable().getViewport();
    int y = 0;
    // Adds to y on every call, so each call is a real move. Setting the same position again would
    // not count as scrolling.
    const auto scrollOneRow = [&] { viewport->setViewPosition (0, y += v.getTable().getRowHeight()); };

    // Stops one move short of the limit. If the notice without a move were counted, it would
    // already switch fast scrolling on, and the next check would fail.
    for (int i = 0; i < SvFilterResultsView::fastScrollEventCount - 1; ++i)
        scrollOneRow();

    v.listWasScrolled();
    EXPECT_FALSE (v.isFastScrolling()) << "a notice without a move is no scroll";
    scrollOneRow();
    EXPECT_TRUE (v.isFastScrolling());

    for (auto [column, wanted] : {std::pair (ResultsCellRenderer::nameColumn, true),
                                  std::pair (ResultsCellRenderer::stateColumn, true),
                                  std::pair (ResultsCellRenderer::waveformColumn, true),
                                  std::pair (ResultsCellRenderer::sizeColumn, false)})
    {
        // With no existing component passed in, a returned cell belongs to the caller, so the
        // unique_ptr deletes it.
        std::unique_ptr<juce::Component> cell (v.refreshComponentForCell (1, column, false, nullptr));

        if (!wanted)
        {
            EXPECT_EQ (cell, nullptr) << column;
        }
    }

    // Ends the fast scroll directly, so the test need not wait for it to end by itself.
    v.endFastScroll();
    EXPECT_FALSE (v.isFastScrolling());

    for (int i = 0; i < SvFilterResultsView::fastScrollEventCount - 1; ++i)
        scrollOneRow();

    EXPECT_FALSE (v.isFastScrolling()) << "the count starts again";
}

TEST_F (ResultsList, WaveformsArePreparedOnlyAfterTheListMovedFar)
{
    auto& v = makeView (200);
    v.prefetchWaveforms();
    const auto firstMark = v.getPrefetchMark();
    EXPECT_GE (firstMark, 0);

    auto* viewport = v.getTable().getViewport();
    // View positions are absolute: this is 10 rows from the top, and the next one is 40 from the
    // top, not 50.
    viewport->setViewPosition (0, 10 * v.getTable().getRowHeight());
    v.prefetchWaveforms();
    EXPECT_EQ (v.getPrefetchMark(), firstMark) << "10 rows are not far enough";

    viewport->setViewPosition (0, 40 * v.getTable().getRowHeight());
    v.prefetchWaveforms();
    EXPECT_GT (v.getPrefetchMark(), firstMark + 16);

    // The distance counts in both directions. Going up from row 40 is far enough as well, and the
    // mark returns to its value for the top of the list.
    viewport->setViewPosition (0, 0);
    v.prefetchWaveforms();
    EXPECT_EQ (v.getPrefetchMark(), firstMark) << "scrolled back: the mark follows";
}

struct ScrollCase
{
    const char* name;
    double proportion;
    double expected; // of the scrollable range
};

class ResultsListScroll : public ResultsList, public ::testing::WithParamInterface<ScrollCase>
{
};

TEST_P (ResultsListScroll, ARestoredScrollPositionStaysWithinTheList)
{
    auto& v = makeView (100);
    // Set before the search, to be applied to the list that the search brings.
    v.setScrollProportion (GetParam().proportion);
    v.runSearch (true, false, false);
    waitUntilSettled();

    const auto* viewport = v.getTable().getViewport();
    // The furthest the view can scroll. With content 2200 high and a view of 200 the range is
    // 2000, and a proportion of 0.5 lands at 1000.
    const auto range = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();
    // With no range, every case would end at position 0 and the comparison would prove nothing.
    ASSERT_GT (range, 0);
    EXPECT_EQ (viewport->getViewPositionY(), juce::roundToInt (range * GetParam().expected));
    EXPECT_GE (v.getScrollProportion(), 0.0);
    EXPECT_LE (v.getScrollProportion(), 1.0);
}

// Values outside 0 to 1 are held at the nearer end, so 7.0 gives 1.0 and -3.0 gives 0.0.
// Not-a-number needs its own case: it compares false with everything, so a limit made of
// comparisons alone can let it through.
INSTANTIATE_TEST_SUITE_P (Cases, ResultsListScroll,
                          ::testing::Values (ScrollCase{"half", 0.5, 0.5}, ScrollCase{"beyondTheEnd", 7.0, 1.0},
                                             ScrollCase{"negative", -3.0, 0.0},
                                             ScrollCase{"notANumber", std::nan (""), 0.0}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (ResultsList, ARevealSelectsAListedItemAtOnceAndKeepsTryingForOneToCome)
{
    auto& v = makeView (30);
    v.revealItem (uuidOfRow (25));
    EXPECT_FALSE (v.isRevealPending());
    EXPECT_EQ (v.getTable().getSelectedRow(), 25);

    // A new random id that no row has. The reveal stays pending, and the earlier selection is kept
    // rather than cleared.
    v.revealItem (juce::Uuid());
    EXPECT_TRUE (v.isRevealPending());
    EXPECT_EQ (v.getTable().getSelectedRow(), 25) << "nothing selected for an absent item";
}

//==============================================================================
TEST_F (ResultsList, RowsTakeTheColourOfTheirState)
{
    auto& v = makeView (5);
    // Paints one row background on a cleared image, so the pixels show only what
    // paintRowBackground() drew.
    const auto paintRow = [&v] (int row, bool selected, int height)
    {
        juce::Image image (juce::Image::ARGB, 100, height, true);
        juce::Graphics g (image);
        v.paintRowBackground (g, row, 100, height, selected);
        return image;
    };

    EXPECT_EQ (paintRow (0, true, 22).getPixelAt (50, 10), SvColours::searchRowBgHighlighted);
    EXPECT_EQ (paintRow (0, false, 22).getPixelAt (50, 10), SvColours::searchRowBg);
    // No row is under the mouse, so the colours above are those of the selection state alone.
    EXPECT_EQ (v.getHoverRow(), -1);

    // A tall row with an opaque colour hides the divider under it.
    EXPECT_EQ (paintRow (0, false, 65).getPixelAt (50, 64), SvColours::searchRowBg);
}

// Rows say they are opaque, so nothing beneath them is painted first; with translucent row or
// list colours a row must still show what lies beneath it: the list's background, and the view's
// beneath a translucent list.
TEST_F (ResultsList, TranslucentRowsShowTheBackgroundsBeneathThem)
{
    struct ColourCase
    {
        const char* what;
        juce::Colour row, highlighted, list;
    };

    const ColourCase cases[] = {
        {"the usual colours", SvColours::searchRowBg, SvColours::searchRowBgHighlighted, SvColours::searchRowBg},
        {"translucent rows", juce::Colour (0x80ff2000), juce::Colour (0x600020ff), juce::Colour (0xff3060a0)},
        {"translucent rows on a translucent list", juce::Colour (0x80ff2000), juce::Colour (0x600020ff),
         juce::Colour (0x7020c040)},
    };

    // The row colours are variables shared by the whole program. Restoring them in a destructor
    // also covers an early return from a failed assertion, so later tests see the usual colours.
    struct SavedColours
    {
        ~SavedColours() { std::tie (SvColours::searchRowBg, SvColours::searchRowBgHighlighted) = saved; }

        const std::tuple<juce::Colour, juce::Colour> saved{SvColours::searchRowBg, SvColours::searchRowBgHighlighted};
    } savedColours;

    auto& v = makeView (5);
    auto& table = v.getTable();
    // Row 1 is the one expected in the highlighted colour; the other four keep the plain one.
    selectByUser (1);

    // Blending in several steps rounds differently from overlaidWith(), so each channel may be off
    // by 2. Alpha is not compared.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2 &&
               std::abs (a.getBlue() - b.getBlue()) <= 2;
    };

    for (const auto& c : cases)
    {
        SvColours::searchRowBg = c.row;
        SvColours::searchRowBgHighlighted = c.highlighted;
        table.setColour (juce::ListBox::backgroundColourId, c.list);
        // Brings the existing rows up to date after the colours were changed under them.
        table.updateContent();

        ASSERT_NE (table.getComponentForRowNumber (0), nullptr) << c.what;
        EXPECT_TRUE (table.getComponentForRowNumber (0)->isOpaque()) << c.what;

        // The snapshot of the opaque view starts black; the view paints the row colour's
        // variable, the list its own colour, then each row its colour.
        const auto snapshot = v.createComponentSnapshot (v.getLocalBounds(), true, 1.0f);
        auto beneathRows = juce::Colours::black.overlaidWith (c.list);

        // An opaque list hides the view's colour, so the first result stands. Only a translucent
        // list lets the row colour painted by the view show through, which adds a layer between
        // black and the list.
        if (!c.list.isOpaque())
            beneathRows = juce::Colours::black.overlaidWith (c.row).overlaidWith (c.list);

        const auto* viewport = table.getViewport();
        const auto rowsTop = viewport->getY();
        const auto rowHeight = table.getRowHeight();
        const int x = 8 + viewport->getWidth() / 2;

        for (int row = 0; row < 5; ++row)
        {
            // For the translucent rows on the opaque list, 0x80ff2000 over 0xff3060a0 is about
            // half of each: red 152, green 64, blue 80.
            const auto expected = beneathRows.overlaidWith (row == 1 ? c.highlighted : c.row);
            // The snapshot is taken at scale 1, so component coordinates serve as pixel positions.
            // The sample lies one pixel below the row's upper edge.
            const auto shown = snapshot.getPixelAt (x, rowsTop + row * rowHeight + 1);
            EXPECT_TRUE (near (shown, expected))
                << c.what << ", row " << row << ": " << shown.toString() << " instead of " << expected.toString();
        }

        // Ten pixels under the fifth and last row, where only the backgrounds are painted.
        const auto below = snapshot.getPixelAt (x, rowsTop + 5 * rowHeight + 10);
        EXPECT_TRUE (near (below, beneathRows)) << c.what << ", below the rows: " << below.toString();
    }
}

TEST_F (ResultsList, ThePageMessageIsCentred)
{
    const auto plain = SvFilterResultsView::layOutPageMessage (900, 300, false);
    // A block of 330 by 80 in the middle: (900 - 330) / 2 = 285 and (300 - 80) / 2 = 110.
    EXPECT_EQ (plain.text, juce::Rectangle<int> (285, 110, 330, 80));
    EXPECT_TRUE (plain.icon.isEmpty());

    const auto withIcon = SvFilterResultsView::layOutPageMessage (901, 301, true);
    // The icon takes 80 of the same 330, then a gap of 10 leaves 240 for the text, which starts at
    // 285 + 80 + 10 = 375. The odd size checks the rounding: 571 / 2 and 221 / 2 are cut to 285
    // and 110.
    EXPECT_EQ (withIcon.icon, juce::Rectangle<int> (285, 110, 80, 80));
    EXPECT_EQ (withIcon.text, juce::Rectangle<int> (375, 110, 240, 80));
}

} // namespace resultslisttest
