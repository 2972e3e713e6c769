// The double-pane layout of the library tree: the results pane's query following the tree's and
// edits flowing back, the resize bar and its stored fraction, revealing a file whose folder's
// results arrive later, the row cache of sub-folders, the page's switch and a picture.

#include "library_tree_fixture.h"

#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <librarytree/sv_double_pane.h>
#include <librarytree/sv_user_library_browser.h>
#include <svsdk/sv_ids.h>
#include <ui/sv_colour_scheme.h>

#include <cmath>
#include <limits>

namespace
{
using svtest::LibraryTreeFixture;

const juce::Identifier dualViewKey{"user_library_dual_view"};
const juce::Identifier ratioKey{"user_library_results_column_width"};

// Builds a left-button drag at a position in the component's own coordinates. The point of the
// mouse press is the same as the current one, so the drag distance is zero and a handler can learn
// something from the position alone.
juce::MouseEvent dragEventAt (juce::Component& component, juce::Point<int> position)
{
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto pos = position.toFloat();
    return juce::MouseEvent (mouse, pos, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &component, &component, now, pos, now, 1, true);
}

class DoublePane : public LibraryTreeFixture
{
protected:
    // loose.wav lies at the top level, beside the folders, so that a tree showing folders only can
    // be told from one that shows files too. The results column exists once the double layout is
    // on, hence the order of the last three steps.
    void SetUp() override
    {
        folder ("Drums");
        file ("kick.wav", "Drums");
        file ("snare.wav", "Drums");
        folder ("Keys");
        file ("pad.wav", "Keys");
        file ("loose.wav");
        makeView();
        tree->setDoublePaneView (true);
        column = tree->getResultsColumn();
        ASSERT_NE (column, nullptr);
    }

    // The tree and the pane each have a query of their own. A change to one reaches the other
    // through the message loop, so tests wait for it instead of reading the other side at once.
    svsdk::SearchQuery& treeQuery() { return tree->getFilterQuery(); }
    svsdk::SearchQuery& paneQuery() { return column->getQuery(); }

    juce::String paneText() { return paneQuery().getProperty (svsdk::Ids::string).toString(); }

    // Waits until at least one search has begun and none is running. The first condition is needed
    // because an idle pane that has not searched yet is not running either. The count covers the
    // pane's whole life, so tests that depend on a later search wait for its names instead. A
    // timeout ends this helper but not the test that called it.
    void waitForPaneSearch()
    {
        auto& results = column->getResultsView();
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] { return results.getNumSearchesStarted() > 0 && !results.isSearchRunning(); }));
    }

    /** The names of the pane's results, sorted, joined with "|". */
    juce::String paneNames()
    {
        juce::StringArray names;

        // Folders among the results are skipped and the names sorted, so expectations depend
        // neither on sub-folders nor on the order in which the pane lists its rows.
        for (auto& item : column->getResultsView().getResults())
            if (!item.isDirectory())
                names.add (item.getName());

        names.sort (false);
        return names.joinIntoString ("|");
    }

    // Publishes at once instead of on the next message turn, so the pane's query already names the
    // folder when this returns.
    void selectFolder (const juce::String& name)
    {
        itemNamed (name)->setSelected (true, true);
        tree->publishSelectionNow();
    }

    // Lists the direct children in tree order without descending, and leaves out items that are
    // not SvTreeItem.
    static std::vector<juce::String> namesOf (const FastTreeViewItem& parent)
    {
        std::vector<juce::String> names;

        for (int i = 0; i < parent.getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<SvTreeItem*> (parent.getSubItem (i)))
                names.push_back (item->getItem().getName());

        return names;
    }

    // A group size of 0 puts no blanks between the bytes, so 16 bytes become 32 unbroken hex
    // digits.
    static juce::String hexOf (const juce::Uuid& uuid)
    {
        return juce::String::toHexString (uuid.getRawData(), 16, 0).toLowerCase();
    }

    // Both options are set when the fixture is constructed, before SetUp runs: the layout starts
    // out single and no width fraction is stored, whatever the settings held before.
    svtest::ScopedAppOption dualView{dualViewKey, false};
    svtest::ScopedAppOption ratio{ratioKey, juce::var()};
    // Borrowed from the tree, which gives a null column once the double layout is switched off. A
    // test that switches the layout must fetch the pointer again before using it.
    CloudItemTree::ResultsColumn* column = nullptr;
};

//==============================================================================
TEST_F (DoublePane, TheTreeShowsFoldersOnlyAndThePaneStaysHiddenUntilAFolderIsSelected)
{
    EXPECT_TRUE (tree->isDoublePaneView());
    EXPECT_EQ (zel::getAppOptions()->getValue (dualViewKey), juce::var (true));
    EXPECT_EQ (paneText(), "all:yes") << "a tree query without criteria lists everything";
    EXPECT_FALSE (column->getResultsView().isVisible()) << "no folder named yet";
    EXPECT_FALSE (tree->getHeader().isVisible());
    // loose.wav is absent here and returns at the end of the test, when the single layout shows
    // files again.
    EXPECT_EQ (namesOf (*tree->getRootItem()), (std::vector<juce::String>{"Drums", "Keys"}));

    selectFolder ("Drums");
    // The text ends with a blank even for a single folder, since a blank follows each uuid and
    // does not merely separate two of them.
    EXPECT_EQ (paneQuery().getProperty (svsdk::Ids::folders).toString(), hexOf (uuids["Drums"]) + " ");
    EXPECT_TRUE (column->getResultsView().isVisible());
    waitForPaneSearch();
    EXPECT_EQ (paneNames(), "kick.wav|snare.wav");

    tree->setDoublePaneView (false);
    EXPECT_EQ (tree->getResultsColumn(), nullptr);
    EXPECT_TRUE (tree->getHeader().isVisible());
    EXPECT_EQ (zel::getAppOptions()->getValue (dualViewKey), juce::var (false));
    EXPECT_EQ (namesOf (*tree->getRootItem()), (std::vector<juce::String>{"Drums", "Keys", "loose.wav"}));
}

TEST_F (DoublePane, FoldersTextIsEachUuidInHexFollowedByASpace)
{
    const juce::Uuid a ("00112233-4455-6677-8899-aabbccddeeff"), b ("ffeeddcc-bbaa-9988-7766-554433221100");
    // An empty list gives an empty text, without a stray blank. With two uuids the hyphens are
    // dropped and the order of the list is kept.
    EXPECT_EQ (CloudItemTree::ResultsColumn::foldersText ({}), "");
    EXPECT_EQ (CloudItemTree::ResultsColumn::foldersText ({a, b}),
               "00112233445566778899aabbccddeeff ffeeddccbbaa99887766554433221100 ");
}

TEST_F (DoublePane, ThePaneFollowsTheTreesQueryAndKeepsItsFolders)
{
    selectFolder ("Drums");
    // Remembered before the tree's query changes, to show that the copy into the pane leaves this
    // one property alone.
    const auto folders = paneQuery().getProperty (svsdk::Ids::folders).toString();

    treeQuery().setProperty (svsdk::Ids::string, "kick");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return paneText() == "kick"; }));
    EXPECT_EQ (paneQuery().getProperty (svsdk::Ids::folders).toString(), folders)
        << "a filter typed into the tree must not lose the folder the pane shows";
    EXPECT_TRUE (column->getResultsView().isVisible());
    // A wait of its own, because the pane's query has the new text before the search for it has
    // delivered any rows.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return paneNames() == "kick.wav"; }));

    // Clearing the tree's text lists the whole folder again.
    treeQuery().setProperty (svsdk::Ids::string, juce::String());
    // The tree's empty text is turned into "all:yes" on its way to the pane; the tree itself keeps
    // the empty one.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return paneText() == "all:yes"; }));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return paneNames() == "kick.wav|snare.wav"; }));
}

TEST_F (DoublePane, EditsInThePaneReachTheTreeWithoutFoldersOrTheListEverythingText)
{
    selectFolder ("Drums");
    // Lets the notices caused by selecting the folder run out first, so that what reaches the tree
    // next stems from the edit below.
    svtest::pumpMessagesFor (50);
    const juce::Uuid tag ("0a1b2c3d-0000-4000-8000-000000000001");

    paneQuery().setTagState (tag, 1);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return treeQuery().getTagState (tag) == 1; }));
    EXPECT_EQ (treeQuery().getProperty (svsdk::Ids::string).toString(), "") << "never the list-everything text";
    EXPECT_EQ (treeQuery().getProperty (svsdk::Ids::folders).toString(), "") << "never the pane's folders";
    EXPECT_TRUE (treeQuery().getPropertyAsBool (svsdk::Ids::searchDatabase));

    // The tree's change comes back to the pane, which keeps its folders and settles.
    svtest::pumpMessagesFor (100);
    // Guards against an echo: the tree's answer to the pane's own edit must neither undo the tag
    // nor wipe the folders.
    EXPECT_EQ (paneQuery().getTagState (tag), 1);
    EXPECT_NE (paneQuery().getProperty (svsdk::Ids::folders).toString(), "");

    paneQuery().setProperty (svsdk::Ids::string, "snare");
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return treeQuery().getProperty (svsdk::Ids::string).toString() == "snare"; }));
    // Each edit is merged into the tree's query. The text that came second must not push out the
    // tag that came first.
    EXPECT_EQ (treeQuery().getTagState (tag), 1);
}

TEST_F (DoublePane, SelectionsInThePaneAreTheTreesSelection)
{
    svtest::SelectionCounter counter;
    tree->addListener (&counter);
    selectFolder ("Drums");
    waitForPaneSearch();
    // Taken after the folder has been published and searched, so that the comparison below counts
    // what the choice in the pane brings and not the folder's own change.
    const auto changesBefore = counter.changes;

    ASSERT_TRUE (column->getResultsView().selectItem (uuids["snare.wav"], 0));
    // Checked without pumping messages: a choice in the pane reaches the tree's listeners within
    // the call.
    EXPECT_GT (counter.changes, changesBefore);
    EXPECT_GE (counter.triggers, 1);
    EXPECT_EQ (counter.lastTriggered.uuid, uuids["snare.wav"]);
    EXPECT_EQ (selectedNames(), "snare.wav") << "the tree's selection is the pane's";
    // While the pane holds the selection, commands that the tree does not handle itself go on to
    // the pane's commands.
    EXPECT_EQ (tree->getNextCommandTarget(), column->getResultsView().getCommands());
    tree->removeListener (&counter);
}

//==============================================================================
TEST (DoublePaneRatio, StoredFractionsAreClampedAndNonFiniteOnesReadAsAbsent)
{
    struct Case
    {
        const char* name;
        juce::var stored;
        double expected;
    };

    // Finite values are held between 0.1 and 0.9, so 2.0 becomes 0.9 and -0.3 becomes 0.1. Plus
    // infinity gives 0.1 and not 0.9, because a value that is not finite counts as not stored and
    // takes the default before any clamping. A number kept as text is still read.
    const Case cases[] = {
        {"absent", juce::var(), 0.1},
        {"inside", 0.5, 0.5},
        {"too small", 0.01, 0.1},
        {"negative", -0.3, 0.1},
        {"too large", 2.0, 0.9},
        {"read back as text", "0.35", 0.35},
        {"unreadable text", "wide", 0.1},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 0.1},
        {"plus infinity", std::numeric_limits<double>::infinity(), 0.1},
        {"minus infinity", -std::numeric_limits<double>::infinity(), 0.1},
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (CloudItemTree::ResultsColumn::readWidthRatio (c.stored), c.expected) << c.name;
}

TEST_F (DoublePane, DraggingTheBarStoresTheUnclampedFractionAndLaysOutFromTheClampedOne)
{
    struct Case
    {
        int dragX;
        double stored;
        int barX;
    };

    // With a width of 1000, x = 10 is stored as 10 / 1000 = 0.01, while the bar is laid out at 0.1
    // * 1000 = 100. In the same way 995 is stored as 0.995 and the bar stops at 900. A negative
    // position is stored as it is.
    const Case cases[] = {
        {10, 0.01, 100},   // dragged past the left edge: the layout keeps a tenth
        {500, 0.5, 500},
        {750, 0.75, 750},
        {995, 0.995, 900}, // and past the right edge
        {-40, -0.04, 100},
    };

    tree->setSize (1000, 600);
    auto& bar = column->getResizeBar();

    // The bar moves with each case, so its current x is subtracted anew every time. After the
    // first case it stands at 100, and reaching 500 takes an event at x = 400.
    for (const auto& c : cases)
    {
        // The event is in the bar's coordinates; the bar converts it to the tree's.
        bar.mouseDrag (dragEventAt (bar, {c.dragX - bar.getX(), 10}));
        // The option keeps what the mouse did; the limits are applied when the fraction is read
        // for the layout. Code that reads the option directly must expect values outside 0.1 to
        // 0.9.
        EXPECT_DOUBLE_EQ ((double)zel::getAppOptions()->getValue (ratioKey), c.stored) << c.dragX;
        EXPECT_EQ (bar.getX(), c.barX) << c.dragX;
        EXPECT_EQ (bar.getWidth(), 4);

        const auto results = column->getResultsView().getBounds();
        // The pane starts right behind the bar's four pixels and fills the rest of the width, so
        // the two follow the bar without a gap.
        EXPECT_EQ (results.getX(), c.barX + 4) << c.dragX;
        EXPECT_EQ (results.getRight(), 1000) << c.dragX;
        EXPECT_EQ (tree->getTreeView().getX(), 8);
        EXPECT_LE (tree->getTreeView().getRight(), results.getX());
    }

    // Releasing the button stores a fraction too. The bar stands at 100 after the last drag, so
    // the event lies at x = 200, which the bar turns back into 300 of 1000.
    bar.mouseUp (dragEventAt (bar, {300 - bar.getX(), 10}));
    EXPECT_DOUBLE_EQ ((double)zel::getAppOptions()->getValue (ratioKey), 0.3);
}

TEST_F (DoublePane, LayoutPlacesToolbarBarAndPaneFromTheStoredFraction)
{
    struct Case
    {
        juce::var stored;
        int width, barX;
    };

    // A quarter of 1200 puts the bar at 300. The values that are not finite and the absent one
    // fall back to a tenth, which gives 120, 80 and 100 for the three widths.
    const Case cases[] = {
        {0.25, 1200, 300},
        {std::numeric_limits<double>::quiet_NaN(), 1200, 120},
        {std::numeric_limits<double>::infinity(), 800, 80},
        {juce::var(), 1000, 100},
    };

    for (const auto& c : cases)
    {
        zel::getAppOptions()->setValue (ratioKey, c.stored);
        tree->setSize (c.width, 600);
        // Called by hand because setSize does nothing when the size stays the same. The first two
        // cases are both 1200 wide, so the second fraction would otherwise not be laid out.
        tree->resized();
        const auto& bar = column->getResizeBar();
        EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (c.barX, 80, 4, 520)) << c.width;
        EXPECT_EQ (column->getResultsView().getBounds(), juce::Rectangle<int> (c.barX + 4, 80, c.width - c.barX - 4, 520));
        // At a bar position of 300 the tree spans 8 to 304, which is exactly where the results
        // begin. It shares its last four pixels with the bar.
        EXPECT_EQ (tree->getTreeView().getBounds(), juce::Rectangle<int> (8, 80, c.barX - 4, 520))
            << "the toolbar takes 80 pixels above the panes";
    }
}

//==============================================================================
TEST_F (DoublePane, SelectingAFileRevealsItsFolderThenSelectsItOnceItsResultsAreIn)
{
    // Gives the reveal a filter to lift. Without it the check on hidden packs below would hold
    // even if the reveal did nothing about them.
    zel::getAppOptions()->setValue ("user_library_hide_small_packs", true);

    ASSERT_TRUE (tree->selectItem (uuids["snare.wav"], 0));
    EXPECT_FALSE (tree->isHidingSmallPacks()) << "the file's pack must not be hidden";
    // The tree has no row for a file in this layout, so it selects the folder and keeps the file's
    // uuid aside until the folder is published.
    EXPECT_EQ (tree->getPendingRevealUuid(), uuids["snare.wav"]);
    EXPECT_TRUE (itemNamed ("Drums")->isSelected());

    // The folder reaches the pane with the next publication; its search has not delivered yet.
    tree->publishSelectionNow();
    // The publication hands the uuid on to the column, which now has to wait for the folder's
    // rows.
    EXPECT_EQ (column->getPendingFile(), uuids["snare.wav"]);
    EXPECT_TRUE (column->getResultsView().getSelectedItems (0).empty());

    // A retry before the results are in finds nothing and keeps looking.
    if (column->getResultsView().getResults().empty())
    {
        column->retryPendingSelection();
        EXPECT_EQ (column->getPendingFile(), uuids["snare.wav"]);
    }

    waitForPaneSearch();
    column->retryPendingSelection();
    // Finding the file clears the pending uuid, so a later retry cannot pull the selection back to
    // it.
    EXPECT_TRUE (column->getPendingFile().isNull());
    EXPECT_EQ (selectedNames(), "snare.wav");

    // A second file of the same folder: the folder is selected already, so no publication comes.
    ASSERT_TRUE (tree->selectItem (uuids["kick.wav"], 0));
    EXPECT_FALSE (tree->isPublicationPending());
    // With the folder's rows already in the pane the file is selected within the call, without
    // messages and without a retry.
    EXPECT_EQ (selectedNames(), "kick.wav");
}

TEST_F (DoublePane, ALinkedFileEndsSelectedAmongItsFoldersRowsWhateverTurnComesFirst)
{
    // As in the program: the pane searched before any folder was named, so it holds rows of the
    // whole library, the linked file among them, when the link's folder reaches it. The pane's
    // query tells of the new folders a turn later; the retry may come before or after that, and
    // the tree may publish the same folder once more (its rows rebuilt) meanwhile.
    struct Order
    {
        const char* name;
        // The first flag runs the retry while the pane still shows the rows of the whole library;
        // the second names the same folder to the column once more while the file is still being
        // looked for.
        bool retryBeforeTheQuerysNotice, folderPublishedAgain;
    };

    const Order orders[] = {
        {"the folders' search first", false, false},
        {"the retry first", true, false},
        {"the same folder published again", false, true},
    };

    for (const auto& order : orders)
    {
        SCOPED_TRACE (order.name);
        tree->setDoublePaneView (true);
        column = tree->getResultsColumn();
        waitForPaneSearch();
        // The condition that makes this test worthwhile: the file can already be found among the
        // old rows, and a selection made there has to survive the folder's search replacing them.
        ASSERT_NE (paneNames().indexOf ("snare.wav"), -1) << "the rows before hold the file";

        ASSERT_TRUE (tree->selectItem (uuids["snare.wav"], 0));
        tree->publishSelectionNow();

        if (order.retryBeforeTheQuerysNotice)
            column->retryPendingSelection();

        if (order.folderPublishedAgain)
            column->setFolders ({uuids["Drums"]});

        auto& results = column->getResultsView();
        // All three conditions are needed. The pending file may be cleared while the old rows are
        // still shown, and an idle pane may not have begun the search for the new folders yet.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] {
            return results.showsResultsOfCurrentQuery() && !results.isSearchRunning() &&
                   column->getPendingFile().isNull();
        }));
        // Leaves time for late messages, so that a further search which would drop the selection
        // shows up in the checks below.
        svtest::pumpMessagesFor (50);

        EXPECT_EQ (paneNames(), "kick.wav|snare.wav");
        EXPECT_EQ (selectedNames(), "snare.wav") << "a search for the folder must not unselect it";
        EXPECT_EQ (results.getPageMessage().text, "Searching your library...");
    }
}

TEST_F (DoublePane, ANewFolderSelectionStopsLookingForTheFile)
{
    ASSERT_TRUE (tree->selectItem (uuids["snare.wav"], 0));
    tree->publishSelectionNow();
    ASSERT_EQ (column->getPendingFile(), uuids["snare.wav"]);

    // The user's own choice outranks the link. Were snare.wav still pending, the column would go
    // on looking for it in a folder that does not hold it.
    selectFolder ("Keys");
    EXPECT_TRUE (column->getPendingFile().isNull());
    waitForPaneSearch();
    EXPECT_EQ (paneNames(), "pad.wav");
}

TEST_F (DoublePane, SelectingAFolderRevealsItAndPlansNoFileSelection)
{
    // The same call as for a file, but a folder has a row in the tree, so selecting that row
    // completes the request and nothing is handed to the column.
    ASSERT_TRUE (tree->selectItem (uuids["Keys"], 0));
    tree->publishSelectionNow();
    EXPECT_TRUE (column->getPendingFile().isNull());
    EXPECT_TRUE (itemNamed ("Keys")->isSelected());
    EXPECT_FALSE (tree->selectItem (juce::Uuid(), 0)) << "a uuid the library lacks is refused";
}

TEST_F (DoublePane, TimerTwoSearchesThePaneAgainAndCountsTheRetry)
{
    selectFolder ("Drums");
    waitForPaneSearch();
    const auto started = column->getResultsView().getNumSearchesStarted();

    file ("hat.wav", "Drums");
    // Calling the timer's handler directly spares the test the real delay. The search count is
    // checked straight afterwards, so the handler has to start the search itself.
    tree->timerCallback (CloudItemTree::resultsRefreshTimerId);
    EXPECT_EQ (tree->getResultsPaneRetryCount(), 1);
    EXPECT_EQ (column->getResultsView().getNumSearchesStarted(), started + 1);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return paneNames() == "hat.wav|kick.wav|snare.wav"; }));

    selectFolder ("Keys");
    // The retry count belongs to the folder shown. Choosing Keys takes it from 1 back to 0.
    EXPECT_EQ (tree->getResultsPaneRetryCount(), 0) << "a new folder selection starts counting afresh";
}

TEST_F (DoublePane, ARefreshPlannedForTheFoldersBeforeIsDroppedAndARefreshKeepsTheSelectedFile)
{
    auto& results = column->getResultsView();

    // The selected folder's children change: a refresh of the pane is planned.
    selectFolder ("Keys");
    waitForPaneSearch();
    // Kind 2 announces changed children. For the selected folder this plans a refresh of the pane,
    // which is still pending when the call returns.
    itemNamed ("Keys")->cloudItemChanged (2);
    EXPECT_TRUE (tree->isResultsRefreshPending());

    // A link's file in another folder before it comes: the new folder's own search selects the
    // file, and the refresh planned for the folder before does not search the new one again.
    ASSERT_TRUE (tree->selectItem (uuids["snare.wav"], 0));
    tree->publishSelectionNow();
    EXPECT_FALSE (tree->isResultsRefreshPending()) << "a second search would unselect the file";
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] {
        // Retried on each round of the wait, so the test does not depend on when the column's own
        // retry would come.
        column->retryPendingSelection();
        return column->getPendingFile().isNull() && !results.isSearchRunning();
    }));
    EXPECT_EQ (selectedNames(), "snare.wav");

    // A refresh of the folder itself, when nothing it lists changed, leaves the file selected.
    const auto started = results.getNumSearchesStarted();
    tree->timerCallback (CloudItemTree::resultsRefreshTimerId);
    // The refresh searches even though nothing has changed. The selection must therefore survive
    // the rows being replaced by equal ones.
    EXPECT_EQ (results.getNumSearchesStarted(), started + 1);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !results.isSearchRunning(); }));
    EXPECT_EQ (paneNames(), "kick.wav|snare.wav");
    EXPECT_EQ (selectedNames(), "snare.wav") << "the refresh unselected the file";

    // When the folder lost a file listed above the selected one, the selection goes with the
    // file to its new row.
    auto* remove = library.getDb().prepare ("DELETE FROM CLOUDITEMS WHERE itemuuid=?");
    StatementResetter resetter (remove);
    remove->bindUuid (1, uuids["kick.wav"]);
    remove->step();
    tree->timerCallback (CloudItemTree::resultsRefreshTimerId);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !results.isSearchRunning() && paneNames() == "snare.wav"; }));
    // snare.wav moves up from the second row to the first. A selection remembered by row number
    // would now point past the end of the list.
    EXPECT_EQ (selectedNames(), "snare.wav");
}

TEST_F (DoublePane, SubFolderLookupIsKeptUntilTheChildrenChange)
{
    auto* keys = itemNamed ("Keys");
    ASSERT_NE (keys, nullptr);
    // In the double layout the open button depends on sub-folders alone: Keys holds pad.wav and
    // still answers no. This first question also fills the cache that the following steps rely on.
    EXPECT_FALSE (keys->mightContainSubItems()) << "files only";

    folder ("Sub", "Keys");
    EXPECT_FALSE (keys->mightContainSubItems()) << "kept: no change was announced";
    // Kind 2 drops the kept answer, and the next question looks in the database again and finds
    // Sub.
    keys->cloudItemChanged (2);
    EXPECT_TRUE (keys->mightContainSubItems());

    // Gone from the library without a notice: the row still shows its open button.
    auto* remove = library.getDb().prepare ("DELETE FROM CLOUDITEMS WHERE itemuuid=?");
    StatementResetter resetter (remove);
    remove->bindUuid (1, uuids["Sub"]);
    remove->step();
    EXPECT_TRUE (keys->mightContainSubItems());
    // Kind 1 leaves the cache alone, so the outdated yes stays until the kind 2 notice below.
    // Whoever changes a folder's children has to announce it with kind 2.
    keys->cloudItemChanged (1);
    EXPECT_TRUE (keys->mightContainSubItems()) << "other kinds of change keep it";

    keys->cloudItemChanged (2);
    EXPECT_FALSE (keys->mightContainSubItems());
}

TEST (DoublePanePlaceholder, WaitsWhileTheFilterSearchesAndOtherwiseAsksForAFolder)
{
    EXPECT_EQ (CloudItemTree::getPlaceholderTexts (false),
               std::make_pair (juce::String ("Library View"),
                               juce::String ("\n\nSelect a folder from the left to see its contents here")));
    EXPECT_EQ (CloudItemTree::getPlaceholderTexts (true),
               std::make_pair (juce::String ("Please wait"), juce::String ("\n\nLooking for sounds...")));
}

//==============================================================================
class DoublePanePage : public LibraryTreeFixture
{
protected:
    void SetUp() override
    {
        for (auto* pack : {"Analog Drums", "Lo-Fi Keys", "Vocal Chops"})
        {
            folder (pack);

            // Blanks become underscores and other characters stay, so "Lo-Fi Keys" gives
            // lo-fi_keys_1.wav to lo-fi_keys_4.wav. The tests look files up by these derived
            // names.
            for (int i = 1; i <= 4; ++i)
                file (juce::String (pack).toLowerCase().replaceCharacter (' ', '_') + "_" + juce::String (i) + ".wav", pack);
        }

        folder ("Tape", "Lo-Fi Keys");
    }

    void TearDown() override
    {
        // The page works on the context that belongs to the fixture, so it has to go before the
        // base class cleans up.
        page.reset();
        LibraryTreeFixture::TearDown();
    }

    // Puts the component on the desktop and lets messages run before the picture is taken, so that
    // pending layout and painting are in it. It is taken off again afterwards, which allows a
    // second picture of the same page.
    juce::Image snapshotOf (juce::Component& component)
    {
        component.addToDesktop (0);
        component.setVisible (true);
        svtest::pumpMessagesUntil ([&] { return component.isShowing(); });
        svtest::pumpMessagesFor (200);
        auto picture = component.createComponentSnapshot (component.getLocalBounds());
        component.removeFromDesktop();
        return picture;
    }

    static void save (const juce::Image& picture, const juce::String& name)
    {
        const auto outputFolder = svtest::getTestOutputFolder();
        ASSERT_TRUE (outputFolder.createDirectory().wasOk());
        const auto file = outputFolder.getChildFile (name);
        // A juce::FileOutputStream appends to an existing file. Without the deletion, a second run
        // would write its picture behind the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    svtest::ScopedAppOption dualView{dualViewKey, false};
    svtest::ScopedAppOption ratio{ratioKey, 0.35};
    std::unique_ptr<UserLibraryBrowser> page;
};

TEST_F (DoublePanePage, ThePageSwitchesAndTheNextPageStartsInTheStoredLayout)
{
    page = std::make_unique<UserLibraryBrowser> (context, nullptr, nullptr);
    EXPECT_FALSE (page->isDoublePaneView());

    page->setDoublePaneView (true);
    EXPECT_TRUE (page->isDoublePaneView());
    EXPECT_NE (page->getTree().getResultsColumn(), nullptr);

    // The new page is built before the assignment destroys the old one. The choice must therefore
    // have been stored at the moment of the switch and not when the page closes.
    page = std::make_unique<UserLibraryBrowser> (context, nullptr, nullptr);
    EXPECT_TRUE (page->isDoublePaneView()) << "the choice is kept";

    page->setDoublePaneView (false);
    page = std::make_unique<UserLibraryBrowser> (context, nullptr, nullptr);
    EXPECT_FALSE (page->isDoublePaneView());
}

TEST_F (DoublePanePage, PicturesOfThePlaceholderAndOfAFolderListedInThePane)
{
    page = std::make_unique<UserLibraryBrowser> (context, nullptr, nullptr);
    page->setSize (900, 400);
    page->setDoublePaneView (true);
    auto& libraryTree = page->getTree();
    auto* column = libraryTree.getResultsColumn();
    ASSERT_NE (column, nullptr);

    const auto placeholder = snapshotOf (*page);
    save (placeholder, "library_double_pane_placeholder.png");
    const auto paneArea = column->getResultsView().getBounds();
    const auto centre = paneArea.getCentre();
    // Five pixels in from the corner there is plain background, away from the border and from the
    // centred text.
    EXPECT_EQ (placeholder.getPixelAt (paneArea.getX() + 5, paneArea.getY() + 5),
               juce::Colour (SvColours::searchRowBg).brighter (0.03f));

    // Any pixel darker than a brightness of 0.6 counts as ink, which tells text from the light
    // background. The right and bottom edges are exclusive, and an empty area has no ink.
    const auto inkedIn = [] (const juce::Image& picture, juce::Rectangle<int> area)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (picture.getPixelAt (x, y).getBrightness() < 0.6f)
                    return true;

        return false;
    };

    // A band 60 pixels high around the middle of the pane, where the placeholder's text is
    // expected.
    const auto middleBand = paneArea.withY (centre.y - 30).withHeight (60);
    // The strip from 30 to 60 pixels below the pane's top, 100 pixels wide. With the top at 80
    // that is y = 110 to 140, where the list has rows and the placeholder has nothing.
    const auto firstRows = paneArea.withHeight (60).withTrimmedTop (30).withWidth (100);
    EXPECT_TRUE (inkedIn (placeholder, middleBand)) << "the placeholder's text is drawn";
    EXPECT_FALSE (inkedIn (placeholder, firstRows));

    findIn (libraryTree.getRootItem(), uuids["Lo-Fi Keys"])->setSelected (true, true);
    libraryTree.publishSelectionNow();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return column->getResultsView().getResults().size() >= 4; }));
    ASSERT_TRUE (column->getResultsView().selectItem (uuids["lo-fi_keys_2.wav"], 0));

    const auto listed = snapshotOf (*page);
    save (listed, "library_double_pane.png");
    EXPECT_TRUE (column->getResultsView().isVisible());
    EXPECT_TRUE (inkedIn (listed, firstRows)) << "the list's first rows";
    // The two areas swap roles between the pictures. This relies on the folder having few entries:
    // with many more files in SetUp the rows would reach the middle band and the check would fail.
    EXPECT_FALSE (inkedIn (listed, middleBand)) << "the list replaces the placeholder";
}

} // namespace
