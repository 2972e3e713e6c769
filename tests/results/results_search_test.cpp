// The results view's searches over a small library with no file: the identical-search skip,
// sources by search mode, the empty search page, result texts, silent refreshes, collection
// pages, similarity searches, titles, paging, large batches shown in slices, the bus messages and
// the watched rows; and, over a library file, items hidden in a transaction of another thread
// while their shown rows are read again.

#include "common/sv_message_pump.h"
#include "common/sv_scoped_app_option.h"
#include "common/sv_test_support.h"

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_message_manager.h>
#include <results/sv_filter_results_view.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/tag_test_helpers.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <set>
#include <thread>
#include <utility>

namespace resultssearchtest
{

/** A sub-search the test feeds and finishes by hand, standing in for a paged store search; with
    morePages off, for the library search, whose deliver() hands over a large batch at once.
*/
class PagedSearch : public BackgroundSearch
{
public:
    // The items go into pending before the notice, because whoever handles onNewResults may call
    // takeNewResults() at once and would otherwise collect an empty list. An empty delivery still
    // gives the notice.
    void deliver (const std::vector<CloudItem>& items)
    {
        pending.insert (pending.end(), items.begin(), items.end());

        if (onNewResults != nullptr)
            onNewResults();
    }

    // done is set before the callback, so a handler that asks isFinished() from within onFinished
    // already gets true.
    void finish()
    {
        done = true;

        if (onFinished != nullptr)
            onFinished();
    }

    // Handing over the items also empties pending, so a second call before the next deliver()
    // returns nothing and no item is given out twice.
    std::vector<CloudItem> takeNewResults() override { return std::exchange (pending, {}); }
    // Asking for a page delivers nothing by itself. It counts the request and marks the search
    // unfinished again, so the view stays in its searching state until the test calls finish() a
    // second time.
    void fetchMore() override
    {
        ++fetchCalls;
        done = false;
    }
    bool canFetchMore() const override { return morePages; }
    int getResultCount() const override { return total; }
    void setSeed (int) override {}
    int getSeed() const override { return 1; }
    void start() override {}
    bool isFinished() const override { return done; }

    std::vector<CloudItem> pending;
    bool done = false, morePages = true;
    // total is what getResultCount() reports and is independent of the items delivered, so a test
    // can claim 120 results while delivering none.
    int total = 0, fetchCalls = 0;
};

/** The view with its hooks recorded. */
class RecordingView : public SvFilterResultsView
{
public:
    using SvFilterResultsView::SvFilterResultsView;

    // The request is recorded and not passed to the base class, so no sort takes place: lists stay
    // in delivery order, and anything the view does after a sort does not happen. The leading true
    // fills the pending field, and the rest are the arguments in order.
    void requestSort (int columnId, bool forwards, int maxResults, bool limitPerProduct) override
    {
        sorts.push_back ({true, columnId, forwards, maxResults, limitPerProduct});
    }

    // One attribute name has a column here and every other name gets -1. The collection test
    // relies on index 3: it expects the pending sort to use column id 2003.
    int getAttributeColumnIndex (const juce::String& name) override
    {
        return name == "added_to_collection_at" ? 3 : -1;
    }

    std::vector<PendingSort> sorts;
};

// Counts the view's query-changed messages and keeps the texts of its search-started messages.
// Tests create it before the view, so messages posted while the view is being built are counted
// too.
struct BusRecorder
{
    explicit BusRecorder (SimpleMessageManager& bus)
        : queryChanged (bus, [this] { ++queryChanges; }),
          searchStarted (bus, [this] (const juce::String& text) { startedTexts.add (text); })
    {
    }

    // The counter and the text list are declared before the two handlers that write to them.
    // Members are destroyed in reverse order, so the handlers go first and cannot write to a
    // destroyed member.
    int queryChanges = 0;
    juce::StringArray startedTexts;
    SimpleHandlerNoContent<SvFilterResultsView::QueryChangedMessage> queryChanged;
    SimpleHandler<SvFilterResultsView::SearchStartedMessage> searchStarted;
};

/** Calls back at every result-count notice of the view, i.e. after every slice it shows, however
    many slices a turn of the message loop shows (a busy machine runs a late timer several times in
    one turn).
*/
struct NoticeHook : public ResultCountSource::Listener
{
    NoticeHook (SvFilterResultsView& viewToHook, std::function<void()> onNotice)
        : hooked (viewToHook), callback (std::move (onNotice))
    {
        hooked.addResultCountListener (this);
    }

    ~NoticeHook() override { hooked.removeResultCountListener (this); }

    void resultCountChanged (ResultCountSource&) override { callback(); }

    SvFilterResultsView& hooked;
    std::function<void()> callback;
};

// The common fixture: four library files, two tag types, and the services and page context a view
// needs. The view is not made in the constructor, so a test can first change the query, the
// context or the options and then call makeView().
class ResultsSearch : public ::testing::Test
{
protected:
    ResultsSearch()
    {
        // The texts searched for later depend on these names: "kick" finds two of the four,
        // "snare" finds one and "zzz" finds none.
        for (auto name : {"kick one.wav", "kick two.wav", "snare.wav", "bass loop.wav"})
            addRow (name);

        // The two types hang directly under the tree's root. The title tests put their own tags
        // beneath them.
        catalogue.add (attributeType, SpecialUuids::tagTreeRoot, "ATTRIBUTES");
        catalogue.add (genreType, SpecialUuids::tagTreeRoot, "GENRES");

        services.tagManager = catalogue.get();
        services.messageManager = &bus;
        services.localDatabase = &db;
        // The context holds plain pointers to the fixture's members. A test can point it at
        // another database, or at none, before it makes the view.
        context.database = &db;
        context.query = &query;
    }

    ~ResultsSearch() override { view.reset(); }

    juce::Uuid addRow (const juce::String& name)
    {
        // juce::Uuid's default constructor makes a new random id, so every row is an item of its
        // own even when two rows share a name.
        const juce::Uuid uuid;
        svtest::insertLibraryRow (db.getDb(), uuid, SpecialUuids::rootItem, name, false);
        return uuid;
    }

    /** A forced search for "zzz", which the library's files do not match, with a sub-search the
        test feeds and finishes.
    */
    PagedSearch& startFedSearch (bool silent)
    {
        // Tests call this more than once with the same text, and an identical search that is not
        // forced is skipped. The first argument of runSearch below therefore has to be true.
        query.setProperty (svsdk::Ids::string, "zzz");
        view->runSearch (true, false, silent);
        auto fed = std::make_unique<PagedSearch>();
        // With no more pages the list gets no extra button row and the result text no total, as
        // for a library search.
        fed->morePages = false;
        // The reference is taken before the pointer is moved. The combined search then owns the
        // object, which itself stays where it is, so the caller can go on feeding it.
        auto& feed = *fed;
        view->getCombinedSearch().addSearch (std::move (fed));
        return feed;
    }

    // Replaces the fixture's view. The assignment builds the new view before it destroys the old
    // one, so a test that must not have two views on one context resets the old one first.
    RecordingView& makeView (bool autoSearch = false)
    {
        SvFilterResultsView::Options options;
        options.autoSearch = autoSearch;
        view = std::make_unique<RecordingView> (services, context, 300, options);
        // A JUCE component starts with empty bounds. The view gets a real size here so that its
        // table has room for rows, which the tests on watched rows depend on.
        view->setSize (400, 300);
        return *view;
    }

    // Runs an unforced search to its end. Called twice with an unchanged query it would start
    // nothing the second time, so tests that want a repeat call runSearch themselves.
    void search (const juce::String& text)
    {
        query.setProperty (svsdk::Ids::string, text);
        view->runSearch (false, false, false);
        waitForCompletion();
    }

    void waitForCompletion()
    {
        // A failed ASSERT leaves this helper and not the calling test, so the caller's next checks
        // still run and may report further failures.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !view->isSearchRunning(); }));
    }

    juce::String shownNames() const
    {
        juce::StringArray names;

        for (auto& item : view->getResults())
            names.add (item.getName());

        // Sorted by name, so comparisons with the expected text say which files are shown but
        // nothing about their order. That is why "kick three" stands between "kick one" and "kick
        // two" in the expected text.
        names.sort (false);
        return names.joinIntoString ("|");
    }

    const juce::Uuid attributeType{"85f12d84-b241-4f11-91fc-12c9f7935440"};
    const juce::Uuid genreType{"cb9aa318-458b-41b7-a733-0688a46bf347"};

    // Hidden items are switched off before the database and the view exist. The tests that hide an
    // item and wait for it to leave the list need this.
    svtest::ScopedAppOption hiddenItems{SettingsKeys::show_hidden_items_in_library, false};
    // The members depend on this order: db is given the notifier's address and query the
    // catalogue, so each must be built after what it points to and destroyed before it. The view
    // uses all of them and comes last.
    SimpleMessageManager bus;
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    svtagtest::HandMadeCatalogue catalogue;
    svsdk::SearchQuery query{nullptr, catalogue.get()};
    SystemContext services;
    PageSearchContext context;
    std::unique_ptr<RecordingView> view;
};

//==============================================================================
TEST_F (ResultsSearch, AnIdenticalSearchRunsOnceUnlessForced)
{
    auto& v = makeView();
    query.setProperty (svsdk::Ids::string, "kick");

    v.runSearch (false, false, false);
    EXPECT_EQ (v.getNumSearchesStarted(), 1) << "the first search runs even though nothing changed";
    waitForCompletion();
    EXPECT_EQ (shownNames(), "kick one.wav|kick two.wav");

    v.runSearch (false, false, false);
    EXPECT_EQ (v.getNumSearchesStarted(), 1);
    // getSearchCount() also counts the skipped request: two calls so far, of which one started a
    // search.
    EXPECT_EQ (v.getSearchCount(), 2);
    EXPECT_EQ (shownNames(), "kick one.wav|kick two.wav") << "a skipped search leaves the list";

    // The query is the same as in the skipped call. The first argument alone makes this one run.
    v.runSearch (true, false, false);
    EXPECT_EQ (v.getNumSearchesStarted(), 2);
    waitForCompletion();

    query.setProperty (svsdk::Ids::string, "snare");
    v.runSearch (false, false, false);
    EXPECT_EQ (v.getNumSearchesStarted(), 3);
    waitForCompletion();
    EXPECT_EQ (shownNames(), "snare.wav");
}

TEST_F (ResultsSearch, AQueryChangeSearchesByItselfOnlyWithAutoSearch)
{
    BusRecorder recorder (bus);
    auto& v = makeView (true);
    query.setProperty (svsdk::Ids::string, "kick");

    // No runSearch call is made here. The property change above has to reach the view and start
    // the search while messages are pumped.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return v.getNumSearchesStarted() == 1; }));
    waitForCompletion();
    EXPECT_EQ (shownNames(), "kick one.wav|kick two.wav");
    // The message is posted, not sent at once, so it may arrive after the search has ended and
    // needs a pump of its own.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.startedTexts.size() == 1; }));
    // The text carried by the message is this fixed word, not the text searched for, which was
    // "kick".
    EXPECT_EQ (recorder.startedTexts[0], "search_started");
    EXPECT_GE (recorder.queryChanges, 1);
}

TEST_F (ResultsSearch, AnEmptySearchPageQueryIsNotRun)
{
    BusRecorder recorder (bus);
    auto& v = makeView (true);
    v.startSearching();

    EXPECT_EQ (v.getNumSearchesStarted(), 0);
    EXPECT_TRUE (v.getResults().empty());
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.queryChanges >= 2; }))
        << "the query-changed message is posted all the same";
}

// One row of the table: what the query and page ask for, how many sub-searches the view should
// then start, and the page message shown while they run. By the case names, mode 0 searches both
// sources, 1 the library only and 2 the store only.
struct SourceCase
{
    const char* name;
    int searchMode;
    bool searchDatabase, jamahook, withDatabase;
    int librarySearches;
    const char* message;
};

class ResultsSearchSources : public ResultsSearch, public ::testing::WithParamInterface<SourceCase>
{
};

TEST_P (ResultsSearchSources, ModeDecidesWhichSearchesStart)
{
    const auto& c = GetParam();

    // Taken away before the view is built. services.localDatabase still points to the database, so
    // this case shows that the library search depends on the page context.
    if (!c.withDatabase)
        context.database = nullptr;

    auto& v = makeView();
    query.setProperty (svsdk::Ids::string, "kick");
    query.setProperty (svsdk::Ids::searchDatabase, c.searchDatabase);
    query.setProperty (svsdk::Ids::jamahookMode, c.jamahook ? 1 : 0);
    v.setSearchMode (c.searchMode);

    v.runSearch (false, false, false);
    // Both values are read before the message loop turns again, so they describe the search just
    // started and not its outcome.
    EXPECT_EQ (v.getCombinedSearch().getNumSearches(), c.librarySearches) << c.name;
    EXPECT_EQ (v.getPageMessage().text, juce::String (c.message)) << c.name;

    // Whatever started, the search completes; without a source it finds nothing.
    waitForCompletion();

    // A combined search without sub-searches has to end as well, or the page would keep its
    // waiting text for good. In the other cases "kick" finds two files, so there is no such
    // message to check.
    if (c.librarySearches == 0)
    {
        EXPECT_EQ (v.getPageMessage().text, "No results found. Try a different search.") << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ResultsSearchSources,
    ::testing::Values (
        SourceCase{"both as the query asks", 0, true, false, true, 1, "Looking for sounds..."},
        SourceCase{"library not asked for", 0, false, false, true, 0, "Looking for sounds..."},
        SourceCase{"library only overrides the query", 1, false, false, true, 1, "Searching your library..."},
        SourceCase{"library only without a library", 1, true, false, false, 0, "Searching your library..."},
        SourceCase{"store only", 2, true, false, true, 0, "Looking for sounds..."},
        SourceCase{"similarity service", 0, true, true, true, 0,
                   "Searching using Jamahook AI.  Please wait..."}),
    [] (const auto& testInfo) { return "case" + std::to_string (testInfo.index); });

//==============================================================================
TEST_F (ResultsSearch, ResultTextCountsAndShowsTheTotalWhileMorePagesExist)
{
    auto& v = makeView();
    query.setProperty (svsdk::Ids::string, "kick");
    v.runSearch (false, false, false);
    // Nothing has been pumped since runSearch, so the search cannot yet have been completed by the
    // message loop.
    EXPECT_TRUE (v.isSearching());
    waitForCompletion();
    EXPECT_EQ (v.getResultText(), "2 results");
    EXPECT_FALSE (v.areMoreResultsAvailable());
    EXPECT_EQ (v.getNumRows(), 2);

    // A paged source that can deliver more.
    query.setProperty (svsdk::Ids::string, "snare");
    v.runSearch (false, false, false);
    auto paged = std::make_unique<PagedSearch>();
    auto* pages = paged.get();
    // The total in the text adds up both sources: 120 claimed here and the one "snare" file of the
    // library make 121. The first number counts delivered items, and the paged search delivers
    // none, which gives "1 results of 121".
    pages->total = 120;
    v.getCombinedSearch().addSearch (std::move (paged));
    // Ends the paged part only. The library part still runs, and the whole search is over once
    // both have finished.
    pages->finish();
    waitForCompletion();

    EXPECT_TRUE (v.areMoreResultsAvailable());
    EXPECT_EQ (v.getResultText(), "1 results of 121");
    // One found file plus the row that holds the button gives 2.
    EXPECT_EQ (v.getNumRows(), 2) << "one extra row for the button";

    // The button asks for the next page when the store is searched.
    v.getMoreResults();
    EXPECT_EQ (pages->fetchCalls, 1);
    // fetchMore() has cleared done, so the view counts as searching again. That also withdraws the
    // offer of more results until the page has arrived.
    EXPECT_TRUE (v.isSearching());
    EXPECT_FALSE (v.areMoreResultsAvailable());

    v.getMoreResults();
    EXPECT_EQ (pages->fetchCalls, 1) << "ignored while searching";

    // Without further pages the total is dropped from the text, although the paged search still
    // reports 120: "1 results" and not "1 results of 121".
    pages->morePages = false;
    pages->finish();
    // Checked without pumping: finish() calls onFinished directly, and the view has to leave the
    // searching state within that call.
    EXPECT_FALSE (v.isSearching());
    EXPECT_EQ (v.getResultText(), "1 results");
}

TEST_F (ResultsSearch, GetMoreResultsTurnsTheStoreOnWhenTheQueryLeavesItOut)
{
    auto& v = makeView (true);
    // Set before the text, so the first search already leaves the store out.
    query.setProperty (svsdk::Ids::searchStore, false);
    query.setProperty (svsdk::Ids::string, "kick");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return v.getNumSearchesStarted() == 1; }));
    waitForCompletion();

    SvFilterResultsView::GetMoreResultsButton button (v);
    EXPECT_EQ (button.getButtonText(), "Get more results from the store");
    // Mode 2 searches the store whatever the query says, so the button no longer needs to offer
    // it. The text changes when updateText() is called, hence the explicit call after each change.
    v.setSearchMode (2);
    button.updateText();
    EXPECT_EQ (button.getButtonText(), "Get more results");
    // Back to mode 0, where the query's own searchStore value counts again. getMoreResults() below
    // depends on that to switch the store on.
    v.setSearchMode (0);

    // With the store left out there is no next page to fetch, so the call changes the query
    // instead. The new search then comes from autoSearch, which is why this test makes its view
    // with it.
    v.getMoreResults();
    EXPECT_TRUE (query.getPropertyAsBool (svsdk::Ids::searchStore));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return v.getNumSearchesStarted() == 2; }))
        << "the query change starts a new search";

    button.updateText();
    EXPECT_EQ (button.getButtonText(), "Get more results");
}

TEST_F (ResultsSearch, SilentRefreshSwapsTheListOnlyWhenTheItemsDiffer)
{
    BusRecorder recorder (bus);
    auto& v = makeView();
    search ("kick");
    v.getTable().selectRow (1);
    // The address of the vector's storage tells a list left alone from one replaced by equal
    // items, which a comparison of names could not do.
    const auto* before = v.getResults().data();

    v.runSilentSearch();
    EXPECT_EQ (v.getResults().size(), 2u) << "a silent search keeps the list while it runs";
    waitForCompletion();
    EXPECT_EQ (v.getResults().data(), before) << "the same items: the list is left alone";
    EXPECT_EQ (v.getTable().getSelectedRow(), 1);

    // A third file matching "kick" makes the silent result differ from the shown list, so this
    // time the list has to be swapped.
    addRow ("kick three.wav");
    v.runSilentSearch();
    waitForCompletion();
    EXPECT_EQ (shownNames(), "kick one.wav|kick three.wav|kick two.wav");

    // Gives a wrongly posted start message time to arrive before the count. The one expected text
    // comes from the ordinary search at the beginning.
    svtest::pumpMessagesFor (20);
    EXPECT_EQ (recorder.startedTexts.size(), 1) << "silent searches announce no start";
}

class ResultsSearchCrossings : public ResultsSearch
{
protected:
    // An options store of its own, which announces nothing that would start a search.
    ResultsSearchCrossings() { services.appOptions = &options; }
    // A derived class's members are destroyed before the base destructor runs. The base class's
    // own reset would come after options has gone, while the view still uses it through
    // services.appOptions.
    ~ResultsSearchCrossings() override { view.reset(); }

    // The names contain no "zzz", so the library part of a fed search does not find these files,
    // and what the list shows comes from deliver() alone.
    std::vector<CloudItem> addItems (const juce::String& prefix, int count)
    {
        std::vector<CloudItem> items;

        for (int i = 0; i < count; ++i)
            items.push_back (CloudItem::forUuid (db, addRow (prefix + juce::String (i) + ".wav")));

        return items;
    }

    // Unlike shownNames() this keeps the given order, so comparing two of these texts also checks
    // the order of the items.
    static juce::String namesOf (const std::vector<CloudItem>& items)
    {
        juce::StringArray names;

        for (const auto& item : items)
            names.add (item.getName());

        return names.joinIntoString ("|");
    }

    svtest::TempFolder optionsFolder;
    zel::AppOptions options{optionsFolder / "options.xml"};
};

// The next search starts from the notice the view gives as the search before it ends (a listener
// acting on the final count): the end of the one before must not reach the new one.
TEST_F (ResultsSearchCrossings, ASearchStartedAsTheOneBeforeEndsKeepsItsOwnMessageAndList)
{
    // itemsBefore is the size of the first search's result, and silent applies to the second
    // search. The first is an ordinary search in each case.
    struct Case
    {
        const char* what;
        int itemsBefore;
        bool silent;
    };

    const Case cases[] = {
        {"a search after an empty list", 0, false},
        {"a search after a list", 3, false},
        {"a refresh of a list", 3, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        view.reset(); // a new view on the same page's record, as a page that makes its view again
        auto& v = makeView();

        auto& first = startFedSearch (false);
        const auto before = addItems ("before ", c.itemsBefore);
        const auto after = addItems ("after ", 2);
        PagedSearch* next = nullptr;
        // Starting and feeding the first search also gives notices. The hook ignores them until
        // the test arms it, just before the first search is finished.
        bool armed = false;

        const NoticeHook hook (v,
                               [&]
                               {
                                   if (armed && !v.isSearchRunning())
                                   {
                                       // Disarmed before the new search starts, because starting
                                       // it gives notices too and the hook would otherwise be able
                                       // to enter this branch again.
                                       armed = false;
                                       next = &startFedSearch (c.silent);
                                   }
                               });

        // With itemsBefore at 0 this delivers an empty batch, and the first search then ends with
        // an empty list.
        first.deliver (before);
        armed = true;
        first.finish();
        // The end of the first search may need turns of the message loop before the view reports
        // it, so the hook's pointer is awaited here.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return next != nullptr; }));

        // By now the handling of the first search's end has fully returned. Had any of it been
        // applied to the new search, that one would be marked as ended or would show the message
        // for no results.
        EXPECT_TRUE (v.isSearchRunning());
        EXPECT_EQ (v.getPageMessage().text, "Looking for sounds...");
        // An ordinary search empties the list when it starts, so nothing is expected. A refresh
        // still shows the three "before" items.
        EXPECT_EQ (namesOf (v.getResults()), c.silent ? namesOf (before) : juce::String())
            << "a silent search keeps the list until its own end";

        next->deliver (after);
        next->finish();
        waitForCompletion();
        EXPECT_EQ (namesOf (v.getResults()), namesOf (after));
    }
}

// The page's record outlives its view, and the next view on it takes the services it names.
TEST_F (ResultsSearch, APageRecordNamesNoServicesOfAViewThatHasGone)
{
    ASSERT_EQ (context.services, nullptr);
    makeView();
    ASSERT_NE (context.services, nullptr) << "the view lends its services to the tag suggestions";
    // The view that filled in the empty pointer has to clear it again, or the context would keep
    // pointing at services it was only lent.
    view.reset();
    EXPECT_EQ (context.services, nullptr);

    SystemContext pageServices;
    // Now the page has named services before the view is made. The view must leave this pointer
    // alone, both when it is built and when it is destroyed.
    context.services = &pageServices;
    makeView();
    view.reset();
    EXPECT_EQ (context.services, &pageServices) << "services the page named itself stay";
    // pageServices ends with this test body while the context belongs to the fixture, so the
    // pointer is cleared before it would dangle.
    context.services = nullptr;
}

TEST_F (ResultsSearch, AListEmptiedAfterItsSearchSaysSoInsteadOfSearchingAgain)
{
    auto& v = makeView();
    search ("kick");
    ASSERT_EQ (v.getResults().size(), 2u);

    // The loop runs over a copy, because hidden items are taken out of the view's own vector, and
    // a removal during the loop would invalidate its iterators.
    for (const auto& item : std::vector<CloudItem> (v.getResults()))
        item.setFlagBit (CloudItemFlags::HIDDEN, true);

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return v.getResults().empty(); }));
    EXPECT_FALSE (v.isSearchRunning());
    EXPECT_EQ (v.getPageMessage().text, "No results found. Try a different search.");
}

// The text typed on a page whose collection holds nothing, and the message expected at the end:
// with no text the page explains how to fill the collection, with a text it says that nothing was
// found.
struct CollectionCase
{
    const char* text;
    const char* expected;
};

class ResultsSearchCollections : public ResultsSearch, public ::testing::WithParamInterface<CollectionCase>
{
};

TEST_P (ResultsSearchCollections, AnEmptyCollectionSaysSo)
{
    // The collection's own items: none.
    CloudItemNotifier collectionNotifier;
    LocalSampleDatabase collection{juce::File(), juce::File(), nullptr, false, nullptr, &collectionNotifier};
    context.database = &collection;
    context.pageKind = PageSearchContext::collectionPage;
    // A new random id, which no stored item can belong to.
    context.collectionId = juce::Uuid();

    auto& v = makeView();
    query.setProperty (svsdk::Ids::string, GetParam().text);
    v.runSearch (false, false, false);

    // This and the next three checks describe the running search: waiting text, hidden table, and
    // a descending sort held back until the items are there.
    EXPECT_EQ (v.getPageMessage().text, "Loading collection...");
    EXPECT_FALSE (v.getTable().isVisible());
    EXPECT_EQ (v.getPendingSort().columnId, 2003);
    EXPECT_FALSE (v.getPendingSort().isForwards);

    waitForCompletion();
    EXPECT_EQ (v.getPageMessage().text, juce::String (GetParam().expected));
    // The held-back sort is requested once at the end even though the list is empty, and it is
    // then no longer pending.
    ASSERT_EQ (v.sorts.size(), 1u);
    EXPECT_EQ (v.sorts[0].columnId, 2003);
    EXPECT_FALSE (v.getPendingSort().pending);
    view.reset(); // before the collection's database
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ResultsSearchCollections,
    ::testing::Values (CollectionCase{"", "Empty collection.  Add items by dragging them to the sidebar."},
                       CollectionCase{"zzz", "No results found. Try a different search."}));

TEST_F (ResultsSearch, ASimilaritySearchWaitsHiddenThenSortsBySimilarity)
{
    auto& v = makeView();
    svsdk::SimilaritySearchPosition position;
    position.uuid = juce::Uuid();
    position.tone = 440.0f;
    query.setProperty (svsdk::Ids::similarityOrigin, position.toXmlText());
    // Called directly, so the reference is read from the query at once and can be checked without
    // waiting for a change message.
    v.searchQueryChanged();
    ASSERT_TRUE (v.getSimilarityReference().has_value());
    EXPECT_EQ (v.getSimilarityReference()->uuid, position.uuid);

    v.runSearch (true, false, false);
    EXPECT_FALSE (v.getTable().isVisible());
    EXPECT_EQ (v.getPageMessage().text, "Searching for similar items (beta).  Please wait...");
    EXPECT_EQ (v.getPageMessage().iconCode, -975);

    waitForCompletion();
    // The sort is requested by the search's completion, not by a click: similarity column,
    // forwards, at most 250 results and with the limit per product.
    ASSERT_EQ (v.sorts.size(), 1u);
    EXPECT_EQ (v.sorts[0].columnId, SvFilterResultsView::similarityColumnId);
    EXPECT_TRUE (v.sorts[0].isForwards);
    EXPECT_EQ (v.sorts[0].maxResults, 250);
    EXPECT_TRUE (v.sorts[0].limitPerProduct);
    // RecordingView only notes the request, so the sort never reports that it is done and the
    // table has to stay hidden.
    EXPECT_FALSE (v.getTable().isVisible()) << "the sort shows the list when it is done";
}

//==============================================================================
struct TitleCase
{
    const char* name;
    std::vector<const char*> attributeTags, genreTags;
    int jamahookMode;
    bool similarity;
    const char* expected;
};

class ResultsSearchTitles : public ResultsSearch, public ::testing::WithParamInterface<TitleCase>
{
};

TEST_P (ResultsSearchTitles, TitleNamesTheTagsByType)
{
    const auto& c = GetParam();

    // Adds each name to the catalogue as a new tag of the given type and sets its state in the
    // query to 1, the value the audio-only test reads for an included tag.
    const auto addTags = [&] (const std::vector<const char*>& names, const juce::Uuid& type)
    {
        for (auto* name : names)
        {
            const juce::Uuid tag;
            // The wrapper makes JUCE read the bytes as UTF-8. A plain char pointer is taken as
            // ASCII, which would spoil the names containing ß.
            catalogue.add (tag, type, juce::CharPointer_UTF8 (name));
            query.setTagState (tag, 1);
        }
    };

    // Genres are added first on purpose of the check: the title is expected to name the attribute
    // before the genre, "Bright, House", so it follows the order of the types and not the order in
    // which tags were chosen.
    addTags (c.genreTags, genreType);
    addTags (c.attributeTags, attributeType);
    query.setProperty (svsdk::Ids::jamahookMode, c.jamahookMode);

    if (c.similarity)
        query.setProperty (svsdk::Ids::similarityOrigin, svsdk::SimilaritySearchPosition().toXmlText());

    // Made after the query is complete, and no search is run: the title comes from the query
    // alone.
    auto& v = makeView();
    EXPECT_EQ (v.getTitle(), juce::String (juce::CharPointer_UTF8 (c.expected))) << c.name;
}

// The limit applies to the tag part without "Search - ": "Atmospheric textures" is 20 characters,
// the comma and space make 22, "Drum and" makes 30, and " bass" is cut. As ß takes two bytes in
// UTF-8, a limit of thirty bytes would keep just the A and 14 of them. In the harmonic case the
// chosen tag does not appear in the title at all.
INSTANTIATE_TEST_SUITE_P (
    Cases, ResultsSearchTitles,
    ::testing::Values (TitleCase{"no tags", {}, {}, 0, false, "Search"},
                       TitleCase{"similar", {}, {}, 0, true, "Similar"},
                       TitleCase{"harmonic matches", {"BRIGHT"}, {}, 1, false, "Matching - Harmonic Matches"},
                       TitleCase{"rhythmic matches", {}, {}, 2, false, "Matching - Rhythmic Matches"},
                       TitleCase{
                           "types in their order", {"BRIGHT"}, {"HOUSE"}, 0, false, "Search - Bright, House"},
                       TitleCase{"cut at thirty characters",
                                 {"ATMOSPHERIC TEXTURES"},
                                 {"DRUM AND BASS"},
                                 0,
                                 false,
                                 "Search - Atmospheric textures, Drum and"},
                       TitleCase{"cut counts characters, not bytes",
                                 {"Aßßßßßßßßßßßßßßßßßßßßßßßßßßßßßßß"},
                                 {},
                                 0,
                                 false,
                                 "Search - Aßßßßßßßßßßßßßßßßßßßßßßßßßßßßß"}),
    [] (const auto& testInfo) { return "case" + std::to_string (testInfo.index); });

//==============================================================================
struct AudioOnlyCase
{
    // The audio tag is expected when the page filters for audio, the user's option is on and the
    // query holds no file type yet. Each of the last three cases breaks exactly one of these
    // conditions.
    const char* name;
    bool audioOnlyFilter, optionOn, queryHoldsFileType;
    bool expectAudioTag;
};

class ResultsSearchAudioOnly : public ResultsSearch, public ::testing::WithParamInterface<AudioOnlyCase>
{
};

TEST_P (ResultsSearchAudioOnly, AudioOnlyPagesIncludeTheAudioTagWhenTheUserAsks)
{
    const auto& c = GetParam();
    const juce::Uuid fileType ("a60bd27a-6ce5-47bb-bd49-1ea8a34c7ccd");
    const juce::Uuid audioTag ("21fc4739-4222-42c9-91b6-6a27603a4fc7");
    const juce::Uuid loopTag;
    catalogue.add (fileType, SpecialUuids::tagTreeRoot, "FILE TYPE");
    catalogue.add (audioTag, fileType, "AUDIO");
    catalogue.add (loopTag, fileType, "LOOP");

    // LOOP belongs to the same type as AUDIO, so this stands for a user who has already chosen a
    // file type. It must be in the query before the view is built.
    if (c.queryHoldsFileType)
        query.setTagState (loopTag, 1);

    svtest::ScopedAppOption audioOnly{SettingsKeys::show_only_audio_files, c.optionOn};
    SvFilterResultsView::Options options;
    options.audioOnlyFilter = c.audioOnlyFilter;
    // Built here because makeView() has no parameter for audioOnlyFilter. The tag state is read
    // straight afterwards, so the constructor itself has to add the tag.
    view = std::make_unique<RecordingView> (services, context, 300, options);

    EXPECT_EQ (query.getTagState (audioTag) == 1, c.expectAudioTag) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ResultsSearchAudioOnly,
    ::testing::Values (AudioOnlyCase{"audio-only page, option on", true, true, false, true},
                       AudioOnlyCase{"option off", true, false, false, false},
                       AudioOnlyCase{"not an audio-only page", false, true, false, false},
                       AudioOnlyCase{"the query chose a file type", true, true, true, false}),
    [] (const auto& testInfo) { return "case" + std::to_string (testInfo.index); });

//==============================================================================
struct SliceCase
{
    // In silent mode a kept list must stay unchanged until the end; in newSearchMidway a second
    // search replaces the first while part of its delivery still waits to be shown.
    enum Mode
    {
        plain,
        silent,
        newSearchMidway,
        destroyedMidway
    };

    const char* name;
    int items;
    Mode mode;
};

class ResultsSearchSlices : public ResultsSearch, public ::testing::WithParamInterface<SliceCase>
{
protected:
    // An options store of its own: the shared one announces the fixture's option a second after
    // it was set, and the view would search again if that fell into a long test.
    ResultsSearchSlices() { services.appOptions = &options; }
    // Needed here as well as in the base class: options is destroyed before the base destructor
    // runs, and the view must be gone by then.
    ~ResultsSearchSlices() override { view.reset(); }

    /** Library files the query "zzz" does not find, so that only the hand-fed search delivers. */
    std::vector<CloudItem> addItems (int count)
    {
        std::vector<CloudItem> items;

        for (int i = 0; i < count; ++i)
            items.push_back (CloudItem::forUuid (db, addRow ("slice " + juce::String (i) + ".wav")));

        return items;
    }

    static std::vector<juce::Uuid> uuidsOf (const std::vector<CloudItem>& items)
    {
        std::vector<juce::Uuid> uuids;

        for (const auto& item : items)
            uuids.push_back (item.getUuid());

        return uuids;
    }

    // The size test has to come first, since this form of std::equal reads as many elements from
    // whole as part has. An empty list counts as a prefix, so a turn that shows nothing yet
    // passes.
    static bool isPrefix (const std::vector<juce::Uuid>& part, const std::vector<juce::Uuid>& whole)
    {
        return part.size() <= whole.size() && std::equal (part.begin(), part.end(), whole.begin());
    }

    /** Turns the message loop once. */
    static void dispatchOnce() { juce::MessageManager::getInstance()->runDispatchLoopUntil (0); }

    svtest::TempFolder optionsFolder;
    zel::AppOptions options{optionsFolder / "options.xml"};
};

// One delivery of several slices' worth: after every turn of the message loop the list is the start
// of the delivery, and the search completes (pending sort, silent swap, page message) only once
// its last item is shown.
TEST_P (ResultsSearchSlices, ALargeBatchIsShownInOrderAndCompletesAfterItsLastSlice)
{
    const auto& c = GetParam();
    auto& v = makeView();

    std::vector<juce::Uuid> shownBefore;

    if (c.mode == SliceCase::silent)
    {
        // Fills the list with three items first, so that the silent search has something to keep
        // and a swap made too early would be noticed.
        auto& first = startFedSearch (false);
        first.deliver (addItems (3));
        first.finish();
        waitForCompletion();
        shownBefore = uuidsOf (v.getResults());
        ASSERT_EQ (shownBefore.size(), 3u);
    }

    const auto items = addItems (c.items);
    const auto delivered = uuidsOf (items);
    auto& feed = startFedSearch (c.mode == SliceCase::silent);
    // Asked for while the search runs, so the sort cannot take place yet and is kept as pending.
    // Asked for before startFedSearch(), it would not belong to the search under test.
    v.sortOrderChanged (SvFilterResultsView::nameColumnId, false);
    ASSERT_TRUE (v.getPendingSort().pending);

    // A partial list, and the replacing search started from the notice of a slice past the first
    // batch, while the rest of the delivery still waits.
    bool sawPartialList = false;
    // Prepared before the hook exists, so the hook only has to start a search and adds no rows to
    // the library in the middle of a notice.
    const auto replacement = c.mode == SliceCase::newSearchMidway ? addItems (5) : std::vector<CloudItem>{};
    const auto newItems = uuidsOf (replacement);
    PagedSearch* next = nullptr;
    bool replacing = false; // the new search gives notices of its own while it starts

    const NoticeHook hook (v, [&] {
        const auto shown = v.getResults().size();

        if (next != nullptr || replacing || !v.isSearchRunning() || c.mode == SliceCase::silent)
            return;

        // The first batch holds 20 items, so more than 20 and fewer than the whole delivery means
        // that a later slice has been shown and others still wait.
        if (shown > 20 && shown < delivered.size())
        {
            sawPartialList = true;

            if (c.mode == SliceCase::newSearchMidway)
            {
                // Set before the call, because next gets its value only when startFedSearch()
                // returns and could not hold back notices given during it.
                replacing = true;
                next = &startFedSearch (false);
            }
        }
    });

    feed.deliver (items);
    // The sub-search is finished while most of its items still wait inside the view. The view must
    // go on counting as searching until it has shown them.
    feed.finish();

    if (c.mode != SliceCase::silent)
    {
        EXPECT_EQ (v.getResults().size(), 20u) << "the first batch shows at once";
    }

    if (c.mode == SliceCase::destroyedMidway)
    {
        dispatchOnce();
        view.reset();
        svtest::pumpMessagesFor (20); // nothing of it may run now
        return;
    }

    bool replacementDelivered = false;

    // The limit on turns keeps a search that never ends from hanging the test. The assertion after
    // the loop then reports it.
    for (int turn = 0; v.isSearchRunning() && turn < 100000; ++turn)
    {
        dispatchOnce();

        // The hook only starts the replacing search. Its items are delivered here, once, outside
        // the notice, so the first search's waiting slices have had a chance to show up wrongly.
        if (next != nullptr && !replacementDelivered)
        {
            replacementDelivered = true;
            next->deliver (replacement);
            next->finish();
        }

        const auto shown = uuidsOf (v.getResults());

        if (next != nullptr)
        {
            // Each shown item has to belong to the new search. An empty list passes, as the new
            // search may not have shown anything yet.
            for (const auto& uuid : shown)
                ASSERT_TRUE (std::find (newItems.begin(), newItems.end(), uuid) != newItems.end())
                    << "an item of the replaced search was shown";

            continue;
        }

        // The search may have ended during this very turn. Its sort has then been requested
        // already, and the checks below hold only for a search that is still running.
        if (!v.isSearchRunning())
            break;

        ASSERT_TRUE (v.sorts.empty()) << "the pending sort waits for the last slice";
        // The finished sub-search must not make the page claim that nothing was found while items
        // are waiting.
        ASSERT_NE (v.getPageMessage().text, "No results found. Try a different search.");

        if (c.mode == SliceCase::silent)
        {
            ASSERT_EQ (shown, shownBefore) << "a silent search swaps the list only at its end";
            continue;
        }

        ASSERT_TRUE (isPrefix (shown, delivered)) << "after " << shown.size() << " items";
    }

    ASSERT_FALSE (v.isSearchRunning());

    const auto shown = uuidsOf (v.getResults());

    if (c.mode == SliceCase::newSearchMidway)
    {
        ASSERT_NE (next, nullptr) << "no slice came between the first batch and the end";
        EXPECT_TRUE (shown == newItems) << shown.size() << " items shown";
        return;
    }

    EXPECT_EQ (shown.size(), delivered.size());
    // Compared with == inside EXPECT_TRUE so that a failure does not print two long lists of ids.
    // The order can be checked because the recorded sort changes nothing.
    EXPECT_TRUE (shown == delivered) << "in delivery order";
    ASSERT_EQ (v.sorts.size(), 1u) << "the pending sort runs after the last slice";
    EXPECT_EQ (v.sorts[0].columnId, SvFilterResultsView::nameColumnId);

    // The hook leaves sawPartialList alone in silent mode, so this is checked for the plain cases
    // only.
    if (c.mode == SliceCase::plain)
    {
        EXPECT_TRUE (sawPartialList) << "the batch reached the list in more than one slice";
    }
}

// The sizes are computed from the view's own constants, so the cases still span several slices if
// those change: three full slices and 7 items more. The second case goes beyond
// SearchSummary::maxItems by one larger slice and 7.
INSTANTIATE_TEST_SUITE_P (
    Cases, ResultsSearchSlices,
    ::testing::Values (
        SliceCase{"three slices and a few", 3 * SvFilterResultsView::countedResultsPerSlice + 7,
                  SliceCase::plain},
        SliceCase{"past the items the tag summary counts",
                  SearchSummary::maxItems + SvFilterResultsView::resultsPerSlice + 7, SliceCase::plain},
        SliceCase{"silent", 3 * SvFilterResultsView::countedResultsPerSlice + 7, SliceCase::silent},
        SliceCase{"a new search midway", 3 * SvFilterResultsView::countedResultsPerSlice + 7,
                  SliceCase::newSearchMidway},
        SliceCase{"the view destroyed midway", 3 * SvFilterResultsView::countedResultsPerSlice + 7,
                  SliceCase::destroyedMidway}),
    [] (const auto& testInfo) { return "case" + std::to_string (testInfo.index); });

TEST_F (ResultsSearch, RandomizingRunsTheSameSearchAgain)
{
    auto& v = makeView();
    search ("kick");
    v.randomizeResults();
    // The query has not changed, so an ordinary request would be skipped and the count would stay
    // at 1.
    EXPECT_EQ (v.getNumSearchesStarted(), 2);
    waitForCompletion();
    EXPECT_EQ (shownNames(), "kick one.wav|kick two.wav");
}

TEST_F (ResultsSearch, VisibleRowsAreWatchedAndHiddenItemsLeave)
{
    auto& v = makeView();
    search ("kick");
    ASSERT_EQ (v.getResults().size(), 2u);

    auto watched = v.getWatchedItems();
    EXPECT_EQ (watched.size(), 2u);

    // Hiding an item reaches the view through the item notifier and takes it off the list.
    v.getResults()[0].setFlagBit (CloudItemFlags::HIDDEN, true);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return v.getResults().size() == 1; }));
    EXPECT_EQ (v.getWatchedItems().size(), 1u);
}

/** Shown rows hidden in one transaction while another holder of one of them reads its row again,
    as the properties sidebar's download status and the state cell do.
*/
struct HideCase
{
    const char* name;
    // Indices into the list as first shown, which has three rows. At most rows 0 and 1 are hidden,
    // so at least one row is left to show that the view removes no more than it should.
    std::vector<size_t> hiddenRows;
    bool throughShownRows; // the view's own rows are hidden (as the item menu does), else others
    size_t rowReadBack;    // the row read again before the commit
};

// GoogleTest finds this overload through the namespace of HideCase and uses it to name the case in
// its messages. Without it the parameter would be printed as raw bytes.
void PrintTo (const HideCase& c, std::ostream* os)
{
    *os << c.name;
}

/** The view over a library file: a writer's transaction is seen by the other threads' connections
    only once it has ended. The folder figures are left out: their worker commits on a thread of
    its own, and a change made while one of its transactions is open is told only after that one
    has ended too, so on a loaded machine the single delivery below would find it still open.
*/
class ResultsHiddenElsewhere : public ::testing::TestWithParam<HideCase>
{
protected:
    ResultsHiddenElsewhere()
    {
        // Three of the four names contain "kick", which gives the three rows the cases index into.
        for (auto name : {"kick one.wav", "kick two.wav", "kick three.wav", "snare.wav"})
            svtest::insertLibraryRow (db.getDb(), juce::Uuid(), SpecialUuids::rootItem, name, false);

        services.tagManager = catalogue.get();
        services.messageManager = &bus;
        services.localDatabase = &db;
        context.database = &db;
        context.query = &query;
        view = std::make_unique<SvFilterResultsView> (services, context, 300, SvFilterResultsView::Options());
        view->setSize (400, 300);
    }

    ~ResultsHiddenElsewhere() override { view.reset(); }

    svtest::ScopedAppOption hiddenItems{SettingsKeys::show_hidden_items_in_library, false};
    // Declared before the database, so the folder exists when the files are opened and is
    // destroyed only after the database has been.
    svtest::TempFolder folder;
    SimpleMessageManager bus;
    CloudItemNotifier notifier;
    LocalSampleDatabase db{folder / "library.db",
                           folder / "child_info_cache.db",
                           nullptr,
                           false,
                           nullptr,
                           &notifier,
                           LocalSampleDatabase::FolderFigures::leftOut};
    svtagtest::HandMadeCatalogue catalogue;
    svsdk::SearchQuery query{nullptr, catalogue.get()};
    SystemContext services;
    PageSearchContext context;
    std::unique_ptr<SvFilterResultsView> view;
};

TEST_P (ResultsHiddenElsewhere, HiddenItemsLeaveWhateverTheirShownRowsLastRead)
{
    const auto& c = GetParam();
    query.setProperty (svsdk::Ids::string, "kick");
    view->runSearch (false, false, false);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !view->isSearchRunning(); }));
    ASSERT_EQ (view->getResults().size(), 3u);
    ASSERT_EQ (view->getWatchedItems().size(), 3u);

    // A copy of the list, so the row numbers of the case keep their meaning after the view has
    // removed rows from its own.
    const auto shown = view->getResults();
    std::vector<CloudItem> toHide;
    std::set<juce::Uuid> hiddenUuids;

    for (auto row : c.hiddenRows)
    {
        // Hides either the row object taken from the list or a second one made for the same id. In
        // the second case the shown row has not been changed itself and must learn of the hiding
        // from the notice.
        toHide.push_back (c.throughShownRows ? shown[row] : CloudItem::forUuid (db, shown[row].getUuid()));
        hiddenUuids.insert (shown[row].getUuid());
    }

    // The hiding runs in a transaction of its own thread, as an operation over the selection
    // does; before it commits, another holder of a shown row reads that row again and still
    // finds it as committed.
    std::promise<void> written, commit;
    // The two promises fix the order: the flags are written, the main thread reads the row again,
    // and only then does the transaction end. Without them the read could come before the write or
    // after the commit, and the case would show nothing.
    std::thread writer (
        [&]
        {
            // Declared first, so its destructor runs at the end of the thread function, after the
            // transaction has been ended.
            const ConnectionRetirer retirer (db.getDb());
            const auto began = db.getDb().beginTransaction();

            for (auto& item : toHide)
                item.setFlagBit (CloudItemFlags::HIDDEN, true);

            written.set_value();
            commit.get_future().wait();

            // Ends the transaction only if this thread really began one.
            if (began)
                db.getDb().endTransaction();
        });

    written.get_future().wait();
    shown[c.rowReadBack].refresh();
    // The value is kept and checked after the join. The writer waits for commit, and a std::thread
    // destroyed while still joinable ends the program, so it is released and joined before
    // anything else.
    const auto readBeforeCommit = shown[c.rowReadBack].isHidden();
    commit.set_value();
    writer.join();
    EXPECT_FALSE (readBeforeCommit) << "the row was read while the hiding had not been committed";

    // The changes are told once the transaction has ended, in one delivery.
    notifier.getDelivery().cancelPendingUpdate();
    // Called directly instead of pumping messages, after the queued update is cancelled, so the
    // lists compared below are the result of exactly one delivery.
    notifier.handlePendingChanges();

    std::vector<juce::Uuid> expected;

    // Keeps the order of the shown list: hiding row 0 leaves rows 1 and 2, hiding rows 0 and 1
    // leaves row 2.
    for (auto& item : shown)
        if (hiddenUuids.count (item.getUuid()) == 0)
            expected.push_back (item.getUuid());

    std::vector<juce::Uuid> listed;

    for (auto& item : view->getResults())
        listed.push_back (item.getUuid());

    EXPECT_EQ (listed, expected) << "a hidden item is still listed";
    // The watched items have to shrink along with the list, or the view would still be watching
    // rows it no longer shows.
    EXPECT_EQ (view->getWatchedItems(), expected);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ResultsHiddenElsewhere,
    ::testing::Values (HideCase{"one, through its shown row", {0}, true, 0},
                       HideCase{"one, through another row of the item", {0}, false, 0},
                       // The notices of both rows come in one delivery, in an order of the
                       // notifier's own: one of these two cases tells the row read back last.
                       HideCase{"two, the first read back", {0, 1}, true, 0},
                       HideCase{"two, the second read back", {0, 1}, true, 1}),
    [] (const auto& testInfo) { return "case" + std::to_string (testInfo.index); });

TEST_F (ResultsSearch, ShowingHiddenItemsSearchesAgain)
{
    auto& v = makeView();
    search ("kick");
    // Only the notice is given and the option's value stays off, so the same two files would be
    // found. The test is about the search being started at all.
    v.optionsChanged (SettingsKeys::show_hidden_items_in_library);
    EXPECT_EQ (v.getNumSearchesStarted(), 2) << "forced, although the query is unchanged";
    waitForCompletion();
}

} // namespace resultssearchtest
