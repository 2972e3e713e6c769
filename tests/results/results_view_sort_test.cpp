// The results view's sort hand-over with real sorters over a small library: sorts asked for
// while a search runs, the automatic sorts of similarity searches and collection pages, a sort
// that replaces another, a cancelled sort, a new search over a running sort, and the rows
// painted through the view.

#include "common/sv_message_pump.h"
#include "common/sv_scoped_app_option.h"
#include "common/sv_test_support.h"

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <results/results_table_header.h>
#include <results/sv_filter_results_view.h>
#include <search/similarity_distance_cache.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/tag_test_helpers.h>
#include <ui/image_checks.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace resultsviewsorttest
{

/** A tag catalogue whose key lookups (which every similarity key makes) can be held. */
/** Holds the refusing service as a base, so that it is made before the catalogue and goes after
    it: the catalogue's download thread asks it until the catalogue has stopped that thread.
*/
struct GatedCatalogueService
{
    svtagtest::RefusingTagService service;
};

// Bases are built in the order listed here and destroyed in reverse, so the service has to stay
// first: the TagManager constructor is handed a reference to it.
class GatedCatalogue : private GatedCatalogueService, public svsdk::TagManager
{
public:
    GatedCatalogue() : svsdk::TagManager (service, juce::File(), [] (const juce::String&, const juce::Uuid&) {}) {}

    // While the gate is closed, a lookup reports that it has begun and then blocks. After release
    // it falls through to the real lookup, so a held caller still gets a genuine key and the gate
    // changes timing but not results.
    int getKeyOfTags (const std::vector<juce::Uuid>& tags) const override
    {
        // The flag is read once per call, so closing the gate affects lookups that begin
        // afterwards and does not stop one already past this line.
        if (gateClosed.load())
        {
            // Signalled before blocking, so a test that waits on it knows that a thread is inside
            // the lookup and not merely about to start.
            entered.signal();
            // -1 means no timeout. Whoever closes the gate must also signal this event, or the
            // calling thread stays here for good.
            released.wait (-1);
        }

        return svsdk::TagManager::getKeyOfTags (tags);
    }

    // Written by the test's thread while other threads may be reading it in a lookup, hence
    // atomic.
    std::atomic<bool> gateClosed{false};
    // Both events are manual-reset. A signal sent before the other side waits is not lost, and one
    // signal lets through every thread being held. They stay signalled, so holding lookups a
    // second time in one test would need a reset first. They are mutable because the lookup that
    // uses them is const.
    mutable juce::WaitableEvent entered{true}, released{true};
};

// The members are ordered by dependency: the notifier, database, catalogue and query come before
// what points at them, and the view comes last so that it is the first to go.
class ResultsViewSort : public ::testing::Test
{
protected:
    // The page searches the same database that serves as the library. A test that wants a page
    // over another database repoints the context before it makes the view.
    ResultsViewSort()
    {
        services.tagManager = &catalogue;
        services.localDatabase = &db;
        context.database = &db;
        context.query = &query;
    }

    ~ResultsViewSort() override
    {
        // Opened before the view goes, because a test that stopped at a failed assertion may have
        // left a sorter's thread blocked in a key lookup. The flag is cleared first so that a
        // lookup starting now does not enter the wait at all.
        catalogue.gateClosed = false;
        catalogue.released.signal();
        view.reset();
    }

    // A default-constructed juce::Uuid is a new random id, and default arguments are evaluated at
    // each call, so rows added without an id get distinct ones. Passing an id lets the same item
    // exist in two databases.
    juce::Uuid addRow (LocalSampleDatabase& database, const juce::String& name, double bpm = 0.0,
                       const juce::Uuid& uuid = juce::Uuid())
    {
        svtest::insertLibraryRow (database.getDb(), uuid, SpecialUuids::rootItem, name, false, 0, bpm);
        return uuid;
    }

    // Call this after the rows and the context are set up and before search() or
    // waitUntilSettled(), which both dereference the view.
    SvFilterResultsView& makeView()
    {
        view = std::make_unique<SvFilterResultsView> (services, context, 300, SvFilterResultsView::Options());
        view->setSize (900, 300);
        return *view;
    }

    void search (const juce::String& text)
    {
        query.setProperty (svsdk::Ids::string, text);
        view->runSearch (false, false, false);
        waitUntilSettled();
    }

    /** Until the search has completed and no sort is running or waiting to be taken. */
    void waitUntilSettled()
    {
        // Both conditions are needed: the end of a search can itself start a sort, so waiting for
        // the search alone could return with the rows still unsorted. ASSERT_TRUE in a helper
        // leaves the helper and not the test, so the caller carries on after a timeout with the
        // failure recorded.
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [this] { return !view->isSearchRunning() && view->getCurrentSorter() == nullptr; }));
    }

    // The names come in list order, so comparing the array checks which rows are shown and their
    // order at once.
    juce::StringArray names() const
    {
        juce::StringArray shown;

        for (auto& item : view->getResults())
            shown.add (item.getName());

        return shown;
    }

    // Declared first, so the option is in place before the database and the view are built and
    // remains until both are gone.
    svtest::ScopedAppOption hiddenItems{SettingsKeys::show_hidden_items_in_library, false};
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    GatedCatalogue catalogue;
    svsdk::SearchQuery query{nullptr, &catalogue};
    SystemContext services;
    PageSearchContext context;
    std::unique_ptr<SvFilterResultsView> view;
};

//==============================================================================
struct SortCase
{
    const char* name;
    int column;
    bool forwards;
    // Item names from the top row down.
    std::vector<const char*> expected;
};

class ResultsViewSortOrders : public ResultsViewSort, public ::testing::WithParamInterface<SortCase>
{
};

TEST_P (ResultsViewSortOrders, AHeaderSortReordersTheList)
{
    // The names and tempos are chosen so that the orders tell each other apart. Plain text order
    // would put "kick 10" before "kick 2", while the expected 1, 2, 10 needs the numbers compared
    // by value. By tempo, 90, 120, 140 gives 10, 1, 2, which is neither name order.
    addRow (db, "kick 10.wav", 90.0);
    addRow (db, "kick 2.wav", 140.0);
    addRow (db, "kick 1.wav", 120.0);
    auto& v = makeView();
    search ("kick");
    // Checked before the sort, so a search that found too little is not mistaken for a sorting
    // failure.
    ASSERT_EQ (v.getResults().size(), 3u);

    v.sortOrderChanged (GetParam().column, GetParam().forwards);
    waitUntilSettled();

    juce::StringArray expected;

    for (auto* name : GetParam().expected)
        expected.add (name);

    EXPECT_EQ (names(), expected);
    EXPECT_TRUE (v.getTable().isVisible());
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ResultsViewSortOrders,
    ::testing::Values (SortCase{"name forwards", 1, true, {"kick 1.wav", "kick 2.wav", "kick 10.wav"}},
                       SortCase{"name backwards", 1, false, {"kick 10.wav", "kick 2.wav", "kick 1.wav"}},
                       SortCase{"tempo forwards", 2, true, {"kick 10.wav", "kick 1.wav", "kick 2.wav"}}));

TEST_F (ResultsViewSort, ASortAskedForDuringASearchRunsWhenItCompletes)
{
    // The padding gives "loop 000.wav" to "loop 199.wav", all of one length, so text order and
    // number order agree and the first and last rows are known.
    for (int i = 0; i < 200; ++i)
        addRow (db, "loop " + juce::String (i).paddedLeft ('0', 3) + ".wav");

    auto& v = makeView();
    query.setProperty (svsdk::Ids::string, "loop");
    v.runSearch (false, false, false);
    // A precondition for the rest: the search must still be running when the sorts are asked for.
    // No messages are pumped between here and the checks below.
    ASSERT_TRUE (v.isSearchRunning());

    // Two requests in opposite directions. One pending sort is kept and the later request
    // overwrites the earlier, so the result must run backwards, from 199 down to 000.
    v.sortOrderChanged (1, true);
    v.sortOrderChanged (1, false);
    EXPECT_TRUE (v.getPendingSort().pending);
    EXPECT_EQ (v.getCurrentSorter(), nullptr) << "no sorter while the search runs";

    waitUntilSettled();
    const auto shown = names();
    ASSERT_EQ (shown.size(), 200);
    EXPECT_EQ (shown[0], "loop 199.wav") << "the direction asked for last";
    EXPECT_EQ (shown[199], "loop 000.wav");
    EXPECT_FALSE (v.getPendingSort().pending);
}

TEST_F (ResultsViewSort, ASimilaritySearchKeepsTheMostSimilar250)
{
    std::vector<juce::Uuid> rows;

    // Tempos run from 60 to 359, one per row, which spreads the similarity scores.
    for (int i = 0; i < 300; ++i)
        rows.push_back (addRow (db, "tone " + juce::String (i) + ".wav", 60.0 + i));

    auto& v = makeView();
    svsdk::SimilaritySearchPosition reference;
    // A new random id, so the reference is none of the library's rows.
    reference.uuid = juce::Uuid();
    reference.tone = 440.0f;
    query.setProperty (svsdk::Ids::string, "tone");
    query.setProperty (svsdk::Ids::similarityOrigin, reference.toXmlText());
    waitUntilSettled(); // a query change alone does not search here
    v.runSearch (true, false, false);
    waitUntilSettled();

    // Every score the library's items have, to find the 250th.
    std::vector<float> allScores;

    for (auto& uuid : rows)
        allScores.push_back (
            v.getSimilarityDistances().getAdjustedDistance (CloudItem::forUuid (db, uuid), catalogue));

    ASSERT_EQ (allScores.size(), 300u);
    // Lower distance means more similar, so after this ascending sort index 249 holds the worst
    // score that may still be shown.
    std::sort (allScores.begin(), allScores.end());
    // If the 250th and the 300th score were equal, any 250 rows would pass the checks below.
    ASSERT_LT (allScores[249], allScores[299]) << "the items must differ for the cut to show";

    const auto& shown = v.getResults();
    ASSERT_EQ (shown.size(), 250u);

    for (size_t i = 0; i < shown.size(); ++i)
    {
        const auto score = v.getSimilarityDistances().getAdjustedDistance (shown[i], catalogue);
        // Compared by score and not by name, since items that tie at the cut may fall on either
        // side of it.
        EXPECT_LE (score, allScores[249]) << shown[i].getName();

        if (i > 0)
        {
            // Each neighbouring pair must not decrease, which together proves the whole list is in
            // ascending order of distance.
            EXPECT_LE (v.getSimilarityDistances().getAdjustedDistance (shown[i - 1], catalogue), score) << i;
        }
    }

    EXPECT_TRUE (v.getTable().isVisible());
    // The 50 rows beyond the limit are dropped for good and are not offered as a further page.
    EXPECT_FALSE (v.areMoreResultsAvailable());
    EXPECT_EQ (v.getPendingSort().maxResults, -1) << "the limit served its one sort";
}

TEST_F (ResultsViewSort, ACollectionPageShowsTheLatestAdditionsFirst)
{
    // The collection's entries carry the dates; two of them are the library's items too, shown
    // as the library's records (which have no date).
    CloudItemNotifier collectionNotifier;
    // A local of the test body is destroyed before the fixture's destructor runs, so the view
    // cannot be left for that destructor to release.
    LocalSampleDatabase collection{juce::File(), juce::File(), nullptr, false, nullptr, &collectionNotifier};
    const juce::Uuid early, middle;
    addRow (db, "early.wav", 0.0, early);
    addRow (db, "middle.wav", 0.0, middle);
    addRow (collection, "early.wav", 0.0, early);
    addRow (collection, "middle.wav", 0.0, middle);
    const auto late = addRow (collection, "late.wav");

    for (auto [uuid, date] : {std::pair (early, "1000"), std::pair (middle, "2000"), std::pair (late, "3000")})
        ASSERT_TRUE (CloudItem::forUuid (collection, uuid).setAttribute ("added_to_collection_at", date));

    context.database = &collection;
    context.pageKind = PageSearchContext::collectionPage;
    context.collectionId = juce::Uuid();

    auto& v = makeView();
    v.runSearch (false, false, false);
    // Attribute columns are numbered from 2000 by their index in the renderer's list. An unknown
    // name gives index -1 and so column 1999, which the next check catches.
    const auto column = 2000 + v.getRenderer().attributeColumnNames.indexOf ("added_to_collection_at");
    EXPECT_GE (column, 2000);
    // Read before any message is delivered, while the automatic sort is still waiting for the
    // search to complete.
    EXPECT_EQ (v.getPendingSort().columnId, column);
    EXPECT_FALSE (v.getPendingSort().isForwards);

    waitUntilSettled();
    // Dates 3000, 2000, 1000, newest first. The library's records of "middle" and "early" carry no
    // date, so this order can only come from the collection's entries.
    EXPECT_EQ (names(), juce::StringArray ({"late.wav", "middle.wav", "early.wav"}));
    EXPECT_EQ (v.getResults()[2].getDatabase(), &db) << "shown as the library's record";
    EXPECT_TRUE (v.getTable().isVisible());
    view.reset(); // before the collection's database
}

TEST_F (ResultsViewSort, ASecondSortReplacesTheFirst)
{
    for (auto* name : {"b.wav", "c.wav", "a.wav"})
        addRow (db, name);

    auto& v = makeView();
    search ("wav");

    v.sortOrderChanged (1, true);
    auto* first = v.getCurrentSorter();
    // No messages are pumped between the two requests, so the first sorter has had no chance to
    // deliver its order. Had its result won, the list would read a, b, c.
    v.sortOrderChanged (1, false);
    EXPECT_NE (v.getCurrentSorter(), first);

    waitUntilSettled();
    EXPECT_EQ (names(), juce::StringArray ({"c.wav", "b.wav", "a.wav"}));
}

TEST_F (ResultsViewSort, ACancelledSortLeavesTheOrderAndTheSelection)
{
    for (auto* name : {"b.wav", "c.wav", "a.wav"})
        addRow (db, name);

    auto& v = makeView();
    search ("wav");
    // Gives the list a known order, c, b, a, that differs from the order of insertion, so a
    // changed list would be noticed.
    v.sortOrderChanged (1, false);
    waitUntilSettled();
    const auto before = names();
    ASSERT_EQ (before, juce::StringArray ({"c.wav", "b.wav", "a.wav"}));
    v.getTable().selectRow (1);

    // Held at its first key until cancelled.
    catalogue.gateClosed = true;
    // The similarity column is used because its keys pass through the catalogue's gate. The gate
    // is closed beforehand so that the very first key is caught.
    v.sortOrderChanged (SvFilterResultsView::similarityColumnId, true);
    // This blocks the test's own thread, so the lookup must be running on another one.
    ASSERT_TRUE (catalogue.entered.wait (20000));
    // Cancelled while the key is still held and released afterwards. In the other order the sort
    // might finish before the cancellation reached it.
    v.getCurrentSorter()->cancel();
    catalogue.gateClosed = false;
    catalogue.released.signal();

    waitUntilSettled();
    EXPECT_EQ (names(), before);
    EXPECT_EQ (v.getTable().getSelectedRow(), 1);
    EXPECT_TRUE (v.getTable().isVisible());
}

TEST_F (ResultsViewSort, ASortedListKeepsTheSelectedItems)
{
    for (auto* name : {"b.wav", "c.wav", "a.wav"})
        addRow (db, name);

    auto& v = makeView();
    search ("wav");
    // The id is remembered because the row number is expected to change with the sort.
    const auto selected = v.getResults()[0].getUuid();
    v.getTable().selectRow (0);

    v.sortOrderChanged (1, true);
    waitUntilSettled();
    const auto row = v.getTable().getSelectedRow();
    // Rejects -1, which means no selection, before the row is used as an index.
    ASSERT_TRUE (juce::isPositiveAndBelow (row, 3));
    EXPECT_EQ (v.getResults()[(size_t)row].getUuid(), selected);
    EXPECT_EQ (v.getTable().getNumSelectedRows(), 1);
}

TEST_F (ResultsViewSort, ASortOfThePreviousListNeverComesBackOverANewSearch)
{
    for (auto* name : {"kick one.wav", "kick two.wav", "snare.wav"})
        addRow (db, name);

    auto& v = makeView();
    search ("kick");
    v.sortOrderChanged (1, false);

    // No message delivered yet: the sorter's update can only arrive after the new search began.
    query.setProperty (svsdk::Ids::string, "snare");
    v.runSearch (false, false, false);
    waitUntilSettled();
    // waitUntilSettled() returns as soon as the new search is done. The extra pumping gives a late
    // update from the old sorter time to arrive and put the "kick" rows back.
    svtest::pumpMessagesFor (20);
    EXPECT_EQ (names(), juce::StringArray ({"snare.wav"}));
}

//==============================================================================
TEST_F (ResultsViewSort, RowsArePaintedByTheRendererInListOrder)
{
    for (auto* name : {"b.wav", "c.wav", "a.wav"})
        addRow (db, name);

    auto& v = makeView();
    search ("wav");
    v.sortOrderChanged (1, true);
    waitUntilSettled();

    const auto paintThroughView = [&v] (int row)
    {
        // The image starts fully transparent, so whatever is visible in it was drawn by paintCell.
        juce::Image image (juce::Image::ARGB, 200, 22, true);
        juce::Graphics g (image);
        v.paintCell (g, row, SvFilterResultsView::nameColumnId, 200, 22, false);
        return image;
    };

    const auto paintDirectly = [&v] (const CloudItem& item)
    {
        juce::Image image (juce::Image::ARGB, 200, 22, true);
        juce::Graphics g (image);
        v.getRenderer().paintCell (g, {0, 0, 200, 22}, item, ResultsCellRenderer::nameColumn, false);
        return image;
    };

    // Assumes images of equal size, since it walks the bounds of the first one only.
    const auto samePixels = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    };

    EXPECT_EQ (v.getRenderer().getCellText (v.getResults()[0], ResultsCellRenderer::nameColumn), "a.wav");

    for (int row = 0; row < 3; ++row)
    {
        const auto painted = paintThroughView (row);
        // Two blank images would also compare as equal, so each row must first be shown to have
        // drawn something.
        EXPECT_FALSE (imagecheck::getInkBounds (painted).isEmpty()) << row;
        EXPECT_TRUE (samePixels (painted, paintDirectly (v.getResults()[(size_t)row]))) << row;
    }

    // Guards against a view that paints the same item whatever row it is asked for.
    EXPECT_FALSE (samePixels (paintThroughView (0), paintThroughView (2))) << "different names differ";
    EXPECT_TRUE (imagecheck::getInkBounds (paintThroughView (3)).isEmpty()) << "past the last row";
}

TEST_F (ResultsViewSort, TheHeaderFollowsTheDoubleRowOption)
{
    for (const bool doubleRows : {false, true})
    {
        svtest::ScopedAppOption option (SettingsKeys::double_height_rows, doubleRows);
        SvFilterResultsView::Options options;
        options.detailedRowsAllowed = true;
        // A new view for each value, built while the option already holds it, so the header and
        // row height are those chosen at construction.
        view = std::make_unique<SvFilterResultsView> (services, context, 300, options);
        view->setSize (900, 300);

        auto* header = dynamic_cast<ResultsCellRenderer::HeaderComponent*> (&view->getTable().getHeader());
        ASSERT_NE (header, nullptr);
        EXPECT_EQ (header->getLayout(), doubleRows ? ResultsCellRenderer::HeaderComponent::Layout::doubleRows
                                                   : ResultsCellRenderer::HeaderComponent::Layout::singleRows);
        EXPECT_EQ (view->getTable().getRowHeight(), doubleRows ? 65 : 22);
        EXPECT_TRUE (header->getIndexOfColumnId (ResultsCellRenderer::nameColumn, true) >= 0);
        // Released before the end of the loop body, where the scoped option is destroyed, so the
        // view does not outlive the setting it was built with.
        view.reset();
    }
}

} // namespace resultsviewsorttest
