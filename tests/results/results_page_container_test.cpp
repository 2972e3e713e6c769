// The search tab over its four sub pages: the layout numbers, the sub page buttons and the
// remembered sub page, saving and restoring through the workspace record, and the collection
// grid's requests of at most 20 ids, against scripted lookups and the stand-in web service.

#include "common/sv_message_pump.h"
#include "common/sv_scoped_app_option.h"
#include "common/sv_test_support.h"

#include <api/api_test_server.h>
#include <api/sv_collection_row.h>
#include <browser/sv_workspace_data.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <foundation/sv_message_manager.h>
#include <network/sv_url.h>
#include <results/sv_filter_results_view_container.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <svsdk/sv_ids.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/tag_test_helpers.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <mutex>

namespace resultscontainertest
{
using Container = SvFilterResultsViewContainer;

// Shared set-up for the page tests. The members are everything a page points at, and they are
// declared before the page so that they are destroyed after it. Tests change creatorQuery or the
// stored option first and then call makePage, because a page takes its query and its opening sub
// page when it is built.
class ResultsPageContainer : public ::testing::Test
{
protected:
    ResultsPageContainer()
    {
        // These are raw pointers into the fixture's own members, so nothing here owns anything. A
        // page restored with createFromState gets only services and no creator, which is why the
        // database is set in both places.
        services.tagManager = catalogue.get();
        services.tagLookAndFeel = &lookAndFeel;
        services.messageManager = &bus;
        services.localDatabase = &db;
        creator.database = &db;
        creator.query = &creatorQuery;
    }

    ~ResultsPageContainer() override
    {
        // The page goes first and the queue is run second, so messages still pending after its
        // teardown are delivered while the bus, the database and the catalogue exist. Left to the
        // member destructors, the page would go only after this delivery.
        page.reset();
        svtest::deliverPendingMessages();
    }

    // Each call replaces the fixture's page, so a reference from an earlier call dangles
    // afterwards. The new page is built completely before the assignment destroys the old one, so
    // for a moment both exist.
    Container& makePage (int seed = 7)
    {
        page = std::make_unique<Container> (services, creator, 300, seed);
        page->setSize (800, 600);
        return *page;
    }

    juce::String lastSubPageOption() const
    {
        return zel::getAppOptions()->getValue (SettingsKeys::last_search_subpage).toString();
    }

    // Keeps the order of the row, so a joined text such as "Store|My Sounds" checks which buttons
    // there are and also their sequence.
    static juce::StringArray buttonTexts (const Container& container)
    {
        juce::StringArray texts;

        for (auto* button : container.getSubPageButtons())
            texts.add (button->getButtonText());

        return texts;
    }

    /** Listens to the page's own selection reports. */
    struct SelectionRecorder : public CloudItemSelectionProvider::Listener
    {
        // Stores the provider as well as the flag, because a listener of the page must be told the
        // page itself as the source and not the inner view that started the report.
        void selectionChanged (CloudItemSelectionProvider* provider, bool isEmpty) override
        {
            sources.push_back (provider);
            empties.push_back (isEmpty);
        }
        void itemsTriggered (CloudItemSelectionProvider*, ItemReference, std::vector<ItemReference>) override {}

        // The pointers are kept only to be compared for identity and are not followed.
        std::vector<CloudItemSelectionProvider*> sources;
        std::vector<bool> empties;
    };

    // Declared first and so destroyed last, after any page that could still read or write the
    // option. Showing the store or the library sub page writes it.
    svtest::ScopedAppOption subPageOption{SettingsKeys::last_search_subpage, "store"};
    svtest::ScopedAppOption hiddenItems{SettingsKeys::show_hidden_items_in_library, false};
    // Must stay above lookAndFeel, which is constructed with a reference to it. In the same way
    // notifier stands above db, and catalogue above lookAndFeel and creatorQuery.
    SimpleMessageManager bus;
    svtagtest::HandMadeCatalogue catalogue;
    SvTagLookAndFeel lookAndFeel{*catalogue.get(), bus};
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    svsdk::SearchQuery creatorQuery{nullptr, catalogue.get()};
    SystemContext services;
    PageSearchContext creator;
    std::unique_ptr<Container> page;
};

//==============================================================================
TEST (ResultsPageContainerLayout, HeaderPartsShrinkInOrderAndTheViewsTakeTheRest)
{
    struct Case
    {
        // The first line holds the inputs together with narrow, and the next ones hold the
        // expected tops and heights. The left margin of 10 and the widths of the box and the tag
        // row are not listed, since the checks derive them from width.
        int width, height, lines, tagRows, buttons;
        bool narrow;
        int header, box, tagTop, tag, buttonTop, buttonHeight;
        std::vector<int> buttonWidths;
        const char* what;
    };

    // The full header is 150 plus 30 for each search box line, cut to the page height: 180 for one
    // line, 270 for four. The button row starts 34 above the header's end, as in 180 - 34 = 146.
    // At height 64 the usable part ends at 54, so the tag row from 50 keeps 4 and the buttons get
    // 0. Two tag rows take 45, one takes 20.
    const Case cases[] = {
        {800, 200, 1, 1, 4, false, 180, 30, 50, 20, 146, 24, {100, 100, 100, 100}, "one line: header 180, views 20"},
        {800, 120, 1, 1, 4, false, 120, 30, 50, 20, 86, 24, {100, 100, 100, 100}, "a low page: header takes all"},
        {800, 64, 1, 1, 2, false, 64, 30, 50, 4, 54, 0, {100, 100}, "the buttons go first, then the tag row"},
        {800, 30, 1, 1, 1, false, 30, 10, 20, 0, 20, 0, {100}, "then the gap and the search box"},
        {800, 600, 4, 2, 4, false, 270, 120, 140, 45, 236, 24, {100, 100, 100, 100}, "four lines, two tag rows"},
        {800, 600, 1, 1, 4, true, 180, 30, 50, 20, 146, 24, {86, 86, 86, 86}, "narrow window: 86 wide buttons"},
        {250, 600, 1, 1, 4, false, 180, 30, 50, 20, 146, 24, {100, 100, 30, 0}, "buttons cut at the right margin"},
        {800, 600, 1, 0, 1, false, 180, 30, 50, 0, 146, 24, {100}, "no tag rows: no negative row"},
    };

    for (const auto& c : cases)
    {
        const auto layout = Container::computeLayout (c.width, c.height, c.lines, c.tagRows, c.buttons, c.narrow);
        SCOPED_TRACE (c.what);

        EXPECT_EQ (layout.headerHeight, c.header);
        EXPECT_EQ (layout.searchBox, juce::Rectangle<int> (10, 10, c.width - 20, c.box));
        EXPECT_EQ (layout.tagRow, juce::Rectangle<int> (10, c.tagTop, c.width - 20, c.tag));
        // The views start where the header ends and may end up with no height: at page height 120
        // the header takes all 120 and 0 remains.
        EXPECT_EQ (layout.content, juce::Rectangle<int> (0, c.header, c.width, c.height - c.header));
        // An assertion, because the loop below indexes layout.buttons by the expected widths.
        ASSERT_EQ (layout.buttons.size(), c.buttonWidths.size());

        int x = 10;

        for (size_t i = 0; i < c.buttonWidths.size(); ++i)
        {
            EXPECT_EQ (layout.buttons[i], juce::Rectangle<int> (x, c.buttonTop, c.buttonWidths[i], c.buttonHeight))
                << "button " << i;
            // Adds the width actually given, so a cut button moves the next one by less. At page
            // width 250 the right limit is 240: the buttons start at 10, 110, 210 and 240 and are
            // 100, 100, 30 and 0 wide.
            x += c.buttonWidths[i];
        }
    }
}

TEST_F (ResultsPageContainer, TheViewsAndButtonsAreLaidOutByTheLayout)
{
    // The page has no search text or tags set here, so the expected layout is asked for with one
    // line, one tag row and four buttons.
    auto& container = makePage();
    container.setSize (900, 200); // the page is its own window here: 700 or more is not narrow

    const auto layout = Container::computeLayout (900, 200, 1, 1, 4, false);
    // Both views have the same bounds even though only one is visible, so switching between them
    // needs no new layout.
    EXPECT_EQ (container.getStoreView().getBounds(), layout.content);
    EXPECT_EQ (container.getLibraryView().getBounds(), layout.content);
    EXPECT_EQ (container.getSearchBox().getBounds(), layout.searchBox);
    EXPECT_EQ (container.getSubPageButtons()[3]->getBounds(), layout.buttons[3]);

    // Below 700 the buttons shrink from 100 to 86, so the fourth one moves from x = 310 to x = 10
    // + 3 * 86 = 268.
    container.setSize (690, 200);
    EXPECT_EQ (container.getSubPageButtons()[3]->getBounds(),
               Container::computeLayout (690, 200, 1, 1, 4, true).buttons[3]);
}

TEST_F (ResultsPageContainer, SearchBoxLinesAreKeptWithinOneToFour)
{
    auto& container = makePage();

    // Pairs of the reported and the kept line count: too many become 4, while zero and negative
    // counts become 1. Both limits and a value between them pass unchanged or are reached by
    // cutting.
    for (auto [reported, kept] : std::vector<std::pair<int, int>>{{6, 4}, {0, 1}, {-3, 1}, {3, 3}, {4, 4}})
    {
        container.numberOfLinesChanged (reported);
        EXPECT_EQ (container.getSearchBoxLines(), kept) << reported;
        // The views move with the kept count and not with the reported one. A report of 6 is kept
        // as 4, so they start at 4 * 30 + 150 = 270, and a report of -3 gives 180.
        EXPECT_EQ (container.getStoreView().getY(), juce::jmin (600, kept * 30 + 150)) << reported;
    }
}

//==============================================================================
TEST_F (ResultsPageContainer, TheQueryDecidesWhichSubPageButtonsShow)
{
    struct Case
    {
        // Two independent rules meet here: a mode other than 0 leaves just the store button, and
        // an origin that is not empty removes packs and collections. With both set, the mode wins.
        int jamahookMode;
        const char* similarityOrigin;
        const char* buttons;
    };

    for (auto c : {Case{0, "", "Store|My Sounds|Packs|Collections"}, Case{1, "", "Store"},
                   Case{0, "<position/>", "Store|My Sounds"}, Case{2, "<position/>", "Store"}})
    {
        // Both properties are set on the creator's query before makePage, since the page copies
        // that query and does not see later changes to it.
        creatorQuery.setProperty (svsdk::Ids::jamahookMode, c.jamahookMode);
        creatorQuery.setProperty (svsdk::Ids::similarityOrigin, c.similarityOrigin);
        EXPECT_EQ (buttonTexts (makePage()).joinIntoString ("|"), c.buttons)
            << c.jamahookMode << " " << c.similarityOrigin;
    }

    // A later change of the page's own query rebuilds the row without changing the sub page.
    creatorQuery.setProperty (svsdk::Ids::jamahookMode, 0);
    // The last table row left a mode and an origin behind, so both are cleared to start this part
    // from the full row of four buttons.
    creatorQuery.setProperty (svsdk::Ids::similarityOrigin, "");
    auto& container = makePage();
    container.showSubPage (Container::libraryPage);
    // This goes to the page's own query. The library button stays in the shorter row, so the page
    // can remain on the sub page it was showing.
    container.getQuery().setProperty (svsdk::Ids::similarityOrigin, "<position/>");
    svtest::deliverPendingMessages();
    EXPECT_EQ (buttonTexts (container).joinIntoString ("|"), "Store|My Sounds");
    EXPECT_EQ (container.getSubPage(), Container::libraryPage);
}

TEST_F (ResultsPageContainer, ANewPageOpensOnTheLastStoreOrLibrarySubPage)
{
    struct Case
    {
        // Only the exact text "user" opens the library. An empty text and "User" with a capital
        // both count as the store, and the option is then rewritten as "store".
        const char* option;
        int jamahookMode;
        int opensOn;
        const char* optionAfter;
    };

    for (auto c : {Case{"user", 0, 1, "user"}, Case{"store", 0, 0, "store"}, Case{"", 0, 0, "store"},
                   Case{"User", 0, 0, "store"}, Case{"user", 1, 0, "store"}})
    {
        // Set again for each case, because the page of the case before may have rewritten it. The
        // last case shows that a jamahook mode of 1 opens the store in spite of "user" and also
        // replaces the remembered value.
        zel::getAppOptions()->setValue (SettingsKeys::last_search_subpage, c.option);
        creatorQuery.setProperty (svsdk::Ids::jamahookMode, c.jamahookMode);
        auto& container = makePage();

        EXPECT_EQ (container.getSubPage(), c.opensOn) << c.option << " " << c.jamahookMode;
        EXPECT_EQ (lastSubPageOption(), c.optionAfter) << c.option << " " << c.jamahookMode;
    }
}

TEST_F (ResultsPageContainer, ShowingASubPageSwitchesViewsListenersCountsAndTheOption)
{
    auto& container = makePage();
    SelectionRecorder recorder;
    container.addListener (&recorder);

    struct Case
    {
        int subPage;
        const char* option;
        SvFilterResultsView* visibleView;
    };

    // Sub pages 2 and 3 leave the option alone. Sub page 3 therefore comes twice: after the
    // library it still reads "user", after the store it still reads "store".
    const Case cases[] = {{1, "user", &container.getLibraryView()},
                          {2, "user", nullptr},
                          {3, "user", nullptr},
                          {0, "store", &container.getStoreView()},
                          {3, "store", nullptr}};

    for (const auto& c : cases)
    {
        // Cleared before each switch, so the comparison with a list of one entry proves that a
        // switch sends exactly one selection report.
        recorder.empties.clear();
        container.showSubPage (c.subPage);
        SCOPED_TRACE (c.subPage);

        EXPECT_EQ (container.getStoreView().isVisible(), c.subPage == 0);
        EXPECT_EQ (container.getLibraryView().isVisible(), c.subPage == 1);
        // The grids for packs and collections are null until their sub page is first shown, so the
        // pointer is tested before isVisible. Afterwards the grid stays and is just hidden.
        EXPECT_EQ (container.getProductGrid() != nullptr && container.getProductGrid()->isVisible(), c.subPage == 2);
        EXPECT_EQ (container.getCollectionGrid() != nullptr && container.getCollectionGrid()->isVisible(),
                   c.subPage == 3);
        EXPECT_EQ (lastSubPageOption(), c.option);
        EXPECT_EQ (container.getForwardedSource(), c.visibleView);
        EXPECT_EQ (recorder.empties, std::vector<bool>{true}); // nothing is selected anywhere
        EXPECT_TRUE (container.getSelectedItems (0).empty());
        // A grid has no tempo to give, so the page answers -1 there. With the store or the library
        // showing, it passes on that view's own value.
        EXPECT_EQ (container.getSelectedBpm(), c.visibleView != nullptr ? c.visibleView->getSelectedBpm() : -1.0);

        juce::ApplicationCommandTarget* expectedTarget = nullptr;

        if (c.subPage == 2)
            expectedTarget = container.getProductGrid();
        else if (c.subPage == 3)
            expectedTarget = container.getCollectionGrid();

        // Commands are handed on to a grid only while it is showing. For the store and the library
        // the chain ends here with null.
        EXPECT_EQ (container.getNextCommandTarget(), expectedTarget);
    }

    // Only the visible view speaks for the page: the hidden one's reports go nowhere.
    container.showSubPage (Container::storePage);
    // Drops the report made by the switch to the store, so that the list holds only what the two
    // calls below cause.
    recorder.sources.clear();
    container.getLibraryView().callListeners (false);
    EXPECT_TRUE (recorder.sources.empty());
    container.getStoreView().callListeners (false);
    ASSERT_EQ (recorder.sources.size(), 1u);
    EXPECT_EQ (recorder.sources[0], &container);

    // The recorder is a local of the test while the page lives on in the fixture, so it has to be
    // taken off before it goes out of scope.
    container.removeListener (&recorder);
}

TEST_F (ResultsPageContainer, PacksShownBeforeTheStoreAnswersFillWhenItDoes)
{
    auto& container = makePage();
    container.showSubPage (Container::packsPage);
    ASSERT_NE (container.getProductGrid(), nullptr);
    EXPECT_TRUE (container.getProductGrid()->getItems().empty());

    SvPageLinkableItem first, second;
    first.productId = 11;
    second.productId = 12;
    // The first list holds the packs and the second the collection ids. The grid is already
    // showing here, so the items must reach it without another switch.
    container.storeItemsArrived ({first, second}, {});

    ASSERT_EQ (container.getProductGrid()->getItems().size(), 2u);
    EXPECT_EQ (container.getProductGrid()->getItems()[1].productId, 12);
    // Index 2 is one past the last of the two items and must give null, while index 1 is still
    // valid.
    EXPECT_EQ (container.getProductGrid()->createItemComponent (2, false), nullptr);
    EXPECT_NE (container.getProductGrid()->createItemComponent (1, false), nullptr);
}

TEST_F (ResultsPageContainer, OnlyWebAddressesArePassedToTheBrowser)
{
    juce::StringArray opened;
    // Takes the place of the real browser for this test: it notes the text and reports success, so
    // nothing is opened.
    SvURL::setBrowserLauncherForTests (
        [&opened] (const juce::String& text)
        {
            opened.add (text);
            return true;
        });

    auto& container = makePage();

    // Spaces around the address and capitals in the scheme are accepted. Text that merely contains
    // a web address, such as the one starting with "--help", is refused, because the scheme must
    // come first.
    for (auto [text, opens] : std::vector<std::pair<const char*, bool>>{{"https://example.com/pack", true},
                                                                        {"  HTTP://example.com ", true},
                                                                        {"file:///etc/passwd", false},
                                                                        {"javascript:alert(1)", false},
                                                                        {"--help https://example.com", false},
                                                                        {"", false}})
    {
        opened.clear();
        container.urlPasted (text);
        ASSERT_EQ (opened.size(), opens ? 1 : 0) << text;

        if (opens)
        {
            // The space in the campaign name may be encoded as %20 or as a plus sign, and either
            // form is accepted.
            EXPECT_TRUE (opened[0].contains ("utm_campaign=direct%20url%20paste")
                         || opened[0].contains ("utm_campaign=direct+url+paste"))
                << opened[0];
        }
    }

    // The launcher is set through a static function and refers to the local list, so it must not
    // stay in place after the test.
    SvURL::setBrowserLauncherForTests (nullptr);
}

//==============================================================================
TEST_F (ResultsPageContainer, APageComesBackFromTheWorkspaceFileAsItWasSaved)
{
    creatorQuery.setProperty (svsdk::Ids::string, "dusty kick");
    creatorQuery.setProperty (svsdk::Ids::searchStore, true);
    // The negative seed shows that the sign survives the way through the file.
    auto& container = makePage (-123456);

    WorkspaceData workspace;
    container.addToWorkspace (workspace);

    const svtest::TempFolder folder;
    const auto file = folder / "autoSave.svstate";
    ASSERT_TRUE (workspace.writeToFile (file));

    // A second, empty record is filled from the file, so what follows depends on what was written
    // and not on values still held in memory.
    WorkspaceData readBack;
    readBack.readFromFile (file);
    const auto state = readBack.getTree().getChildWithName (WorkspaceData::searchPageType);
    ASSERT_TRUE (state.isValid());
    // The cast compares the number itself, whatever type the property has after being read back.
    EXPECT_EQ ((int)state[Container::randomSortSeedProperty], -123456);
    EXPECT_TRUE (state.hasProperty (Container::verticalPositionStoreProperty));
    EXPECT_TRUE (state.hasProperty (Container::verticalPositionLibraryProperty));

    const auto restored = Container::createFromState (services, state, 300);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getRandomSortSeed(), -123456);
    EXPECT_TRUE (restored->getQuery() == container.getQuery());
    EXPECT_EQ (restored->getQuery().getProperty (svsdk::Ids::string).toString(), "dusty kick");
    // The restored page has to point at its own copy of the query. The database comes from
    // services, as no creator takes part in a restore.
    EXPECT_EQ (restored->getSearchContext().query, &restored->getQuery());
    EXPECT_EQ (restored->getSearchContext().database, &db);
    EXPECT_EQ (restored->getSearchContext().pageKind, PageSearchContext::searchPage);

    // The page owns its query: the creator's changes do not reach it.
    creatorQuery.setProperty (svsdk::Ids::string, "snare");
    EXPECT_EQ (container.getQuery().getProperty (svsdk::Ids::string).toString(), "dusty kick");
}

TEST_F (ResultsPageContainer, RestoredScrollPositionsAndSeedsAreReadSafely)
{
    struct Case
    {
        juce::var store, library;
        double storeKept, libraryKept;
    };

    // Positions are proportions from 0 to 1: 1.7 is cut to 1 and -0.2 to 0. A missing value and
    // one that is not a number both become 0, and the text "0.5" is read as the number 0.5.
    const Case cases[] = {{0.25, 0.75, 0.25, 0.75},
                          {1.7, -0.2, 1.0, 0.0},
                          {{}, {}, 0.0, 0.0},
                          {std::numeric_limits<double>::quiet_NaN(), "0.5", 0.0, 0.5}};

    for (const auto& c : cases)
    {
        juce::ValueTree state (WorkspaceData::searchPageType);
        state.appendChild (creatorQuery.toValueTree(), nullptr);

        // A void value stands for a record without the property, so the property is left out
        // altogether instead of being stored empty.
        if (!c.store.isVoid())
            state.setProperty (Container::verticalPositionStoreProperty, c.store, nullptr);

        if (!c.library.isVoid())
            state.setProperty (Container::verticalPositionLibraryProperty, c.library, nullptr);

        const auto restored = Container::createFromState (services, state, 300);
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->getStoreView().getSavedScrollProportion(), c.storeKept) << c.store.toString();
        EXPECT_EQ (restored->getLibraryView().getSavedScrollProportion(), c.libraryKept) << c.library.toString();
        EXPECT_EQ (restored->getRandomSortSeed(), 0); // no stored seed
    }

    // The query child is the one part a record cannot do without: with a seed but no query, the
    // result is null and not a page with an empty search.
    juce::ValueTree noQuery (WorkspaceData::searchPageType);
    noQuery.setProperty (Container::randomSortSeedProperty, 5, nullptr);
    EXPECT_EQ (Container::createFromState (services, noQuery, 300), nullptr);
}

//==============================================================================
/** A lookup that answers every id with a record named after its position, records the runs it
    was asked for, and can hold its first answer back or fail a run.
*/
struct ScriptedLookup
{
    // The returned function keeps a pointer to this object, so the object must outlive any fetch
    // that can still call it. The tests set holdFirst and failingCall before the first fetch, as
    // they are read without the lock.
    Container::CollectionLookup make()
    {
        return [this] (const std::vector<juce::Uuid>& ids, std::vector<SvPageLinkableItem>& found)
        {
            int call = 0;

            {
                // The lock covers only the noting of the run and its number. Waiting below while
                // holding it would block getRuns for as long as the first answer is held back.
                const std::lock_guard<std::mutex> guard (mutex);
                runs.push_back (ids);
                call = (int)runs.size();
            }

            if (call == 1 && holdFirst)
            {
                // Tells the test that the first request is under way, then waits for its
                // permission to answer. The limit of 20 seconds keeps a test that never signals
                // from hanging.
                firstAsked.signal();
                release.wait (20000);
            }

            // Calls are counted from 1, so the default of 0 fails none. A failing run returns a
            // non-zero code and adds nothing to found.
            if (call == failingCall)
                return 3;

            for (auto& id : ids)
            {
                SvPageLinkableItem item;
                item.collectionId = id;
                item.title = id.toDashedString();
                found.push_back (item);
            }

            return 0;
        };
    }

    // Returns a copy made under the lock, since the lookup is called on another thread than the
    // test's.
    std::vector<std::vector<juce::Uuid>> getRuns()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return runs;
    }

    std::mutex mutex;
    std::vector<std::vector<juce::Uuid>> runs;
    bool holdFirst = false;
    int failingCall = 0;
    juce::WaitableEvent firstAsked, release;
};

// A default constructed juce::Uuid is a new random id, so the lists of two calls share no ids and
// can be told apart.
std::vector<juce::Uuid> makeIds (int count)
{
    std::vector<juce::Uuid> ids;

    for (int i = 0; i < count; ++i)
        ids.push_back (juce::Uuid());

    return ids;
}

std::vector<juce::Uuid> idsOf (const std::vector<SvPageLinkableItem>& items)
{
    std::vector<juce::Uuid> ids;

    for (auto& item : items)
        ids.push_back (item.collectionId);

    return ids;
}

// Keeps the message queue running while it waits, so that a step of the fetch which needs the
// message thread can finish.
bool waitForFetch (Container::CollectionSearchGrid& grid)
{
    return svtest::pumpMessagesUntil ([&grid] { return !grid.isFetching(); });
}

TEST (CollectionSearchGrid, NewIdsDuringAFetchReplaceItsRemainingRequests)
{
    ScriptedLookup lookup;
    lookup.holdFirst = true;
    Container::CollectionSearchGrid grid (lookup.make());
    grid.setSize (800, 600);

    // The old 45 ids would need runs of 20, 20 and 5, the new 25 need 20 and 5. If the old fetch
    // were not cut short, there would be five runs instead of three.
    const auto oldIds = makeIds (45), newIds = makeIds (25);
    grid.fetch (oldIds);
    // Makes sure the first old run has really begun before the new ids arrive. Without this wait
    // the second fetch could replace the first before any request was made.
    ASSERT_TRUE (lookup.firstAsked.wait (20000));
    grid.fetch (newIds);
    lookup.release.signal();
    ASSERT_TRUE (waitForFetch (grid));

    const auto runs = lookup.getRuns();
    ASSERT_EQ (runs.size(), 3u); // the first old run, then both runs of the new ids
    EXPECT_EQ (runs[1], std::vector<juce::Uuid> (newIds.begin(), newIds.begin() + 20));
    EXPECT_EQ (runs[2], std::vector<juce::Uuid> (newIds.begin() + 20, newIds.end()));
    // The old run still answers with 20 items once it is released, and none of them may show up
    // among the results.
    EXPECT_EQ (idsOf (grid.getItems()), newIds);
    EXPECT_FALSE (grid.hasFetchFailed());

    // The item list is complete when the fetch ends, but the view is only checked after the
    // pending messages have been delivered.
    svtest::deliverPendingMessages();
    EXPECT_EQ (grid.getGridView().getItemCount(), 25);
}

TEST (CollectionSearchGrid, AFailedRequestEndsTheFetchAndKeepsWhatCameBefore)
{
    ScriptedLookup lookup;
    lookup.failingCall = 2;
    Container::CollectionSearchGrid grid (lookup.make());

    // Fifty ids make runs of 20, 20 and 10. The second fails, so the third is not asked for and
    // the first 20 items remain.
    const auto ids = makeIds (50);
    grid.fetch (ids);
    ASSERT_TRUE (waitForFetch (grid));

    EXPECT_TRUE (grid.hasFetchFailed());
    EXPECT_EQ (lookup.getRuns().size(), 2u);
    EXPECT_EQ (idsOf (grid.getItems()), std::vector<juce::Uuid> (ids.begin(), ids.begin() + 20));

    // A later fetch starts clean.
    grid.fetch ({ids[0]});
    // This is the third call of the lookup, past the failing second one. Its single item replaces
    // the 20 kept earlier and does not join them.
    ASSERT_TRUE (waitForFetch (grid));
    EXPECT_FALSE (grid.hasFetchFailed());
    EXPECT_EQ (idsOf (grid.getItems()), std::vector<juce::Uuid>{ids[0]});
}

TEST_F (ResultsPageContainer, CollectionIdsOfTheStoreReachTheGridWhenItIsShown)
{
    ScriptedLookup lookup;
    auto& container = makePage();
    // Given to the page before the collections are first shown, since that is when the grid is
    // made and makes its first request.
    container.setCollectionLookup (lookup.make());

    const auto ids = makeIds (3);
    container.storeItemsArrived ({}, ids);
    EXPECT_TRUE (lookup.getRuns().empty()); // no grid yet, no request

    container.showSubPage (Container::collectionsPage);
    ASSERT_NE (container.getCollectionGrid(), nullptr);
    ASSERT_TRUE (waitForFetch (*container.getCollectionGrid()));
    EXPECT_EQ (idsOf (container.getCollectionGrid()->getItems()), ids);

    // An empty answer from the store must clear the grid that is showing, and it does so without
    // calling the lookup.
    container.storeItemsArrived ({}, {});
    ASSERT_TRUE (waitForFetch (*container.getCollectionGrid()));
    EXPECT_TRUE (container.getCollectionGrid()->getItems().empty());
    EXPECT_EQ (lookup.getRuns().size(), 1u); // no ids: no request
}

//==============================================================================
TEST (CollectionSearchGridService, FortyFiveCollectionIdsGoInThreeRequests)
{
    svapitest::SignedInClient client;
    ASSERT_TRUE (client.signIn());

    std::vector<juce::Uuid> ids;

    for (int i = 0; i < 45; ++i)
    {
        SvCollectionRow row;
        row.id = juce::Uuid();
        row.name = "Collection " + juce::String (i);
        row.position = i;
        // The collections have to exist at the service before they can be looked up. The position
        // i fixes their order, and the name lets the last item be recognised.
        ASSERT_EQ (client.api->createCollection (row), 0) << i;
        ids.push_back (row.id);
    }

    // Forgets the sign-in and the 45 creating requests, so that the count below covers the fetch
    // alone.
    client.server.forgetRequests();

    // The service's own lookup, with each run's size noted on the way.
    std::mutex mutex;
    std::vector<size_t> runSizes;
    // This function, the mutex and runSizes are used by the grid's lookup through references. They
    // are declared before the grid and so are destroyed after it.
    const auto serviceLookup = Container::makeServiceCollectionLookup (client.api.get());
    Container::CollectionSearchGrid grid (
        [&] (const std::vector<juce::Uuid>& run, std::vector<SvPageLinkableItem>& found)
        {
            {
                const std::lock_guard<std::mutex> guard (mutex);
                runSizes.push_back (run.size());
            }
            return serviceLookup (run, found);
        });

    grid.fetch (ids);
    ASSERT_TRUE (waitForFetch (grid));

    EXPECT_EQ (runSizes, (std::vector<size_t>{20, 20, 5}));
    EXPECT_EQ (client.server.countRequests ("/api/collections/bulk_show.xml", 200), 3);
    EXPECT_FALSE (grid.hasFetchFailed());

    const auto items = grid.getItems();
    ASSERT_EQ (items.size(), 45u);
    // The three answers are joined in the order of the ids asked for, so item 44 is the last one
    // of the run of five.
    EXPECT_EQ (idsOf (items), ids);
    EXPECT_EQ (items[44].title, "Collection 44");

    client.server.forgetRequests();
    grid.fetch ({});
    ASSERT_TRUE (waitForFetch (grid));
    EXPECT_EQ (client.server.countRequests ("/api/collections/bulk_show.xml"), 0);
    EXPECT_TRUE (grid.getItems().empty());
}

//==============================================================================
TEST (SearchTileGrids, PacksBecomeCoverTilesAndCollectionsCollectionTilesTheFirstOfEachLarge)
{
    SimpleMessageManager bus;
    AppServices services;
    services.messageBus = &bus;

    SvPageLinkableItem first, second;
    first.productId = 101;
    first.title = "Dusty Tape Drums";
    first.link = "sonivault://product/101";
    second.productId = 102;
    second.title = "Glass Harmonics";

    Container::ProductSearchGrid packs (services);
    packs.setItems ({first, second});
    // The caller decides whether a tile is large, and the grid does not work it out from the
    // index.
    const auto large = packs.createItemComponent (0, true);
    const auto plain = packs.createItemComponent (1, false);
    auto* largeCover = dynamic_cast<CoverTile*> (large.get());
    auto* plainCover = dynamic_cast<CoverTile*> (plain.get());
    ASSERT_NE (largeCover, nullptr);
    ASSERT_NE (plainCover, nullptr);
    // A large tile is as high as two plain ones with the spacing between them: 2 * 305 + 16 = 626.
    // A change to the item height or the spacing has to be carried over to this size.
    EXPECT_EQ (largeCover->getBounds(), juce::Rectangle<int> (296, 626));
    EXPECT_EQ (plainCover->getBounds(), juce::Rectangle<int> (238, 305));
    EXPECT_EQ (largeCover->getItem().link, "sonivault://product/101");
    EXPECT_EQ (plainCover->getItem().title, "Glass Harmonics");
    EXPECT_EQ (packs.getItemHeight(), 305);
    EXPECT_EQ (packs.getItemSpacing(), 16);

    ScriptedLookup lookup;
    Container::CollectionSearchGrid collections (lookup.make(), services);
    const auto ids = makeIds (2);
    collections.fetch (ids);
    // Collection tiles are made from the fetched items, so the fetch must be over before the first
    // tile is asked for.
    ASSERT_TRUE (waitForFetch (collections));

    for (const auto& [index, isLarge] : {std::pair{0, true}, {1, false}})
    {
        const auto tile = collections.createItemComponent (index, isLarge);
        auto* collectionTile = dynamic_cast<CleanCollectionTile*> (tile.get());
        ASSERT_NE (collectionTile, nullptr);
        EXPECT_EQ (collectionTile->isLarge(), isLarge);
        EXPECT_EQ (collectionTile->getItem().collectionId, ids[(size_t)index]);
    }
}

TEST (CollectionSearchGridService, TheServicesCollectionsGiveTheirTilesCoverAuthorAndDescription)
{
    // Another demo account makes the stand-in seed the other authors' collections.
    svapitest::SignedInClient client ({{"guest", "guest-password"}}, {"guest"});
    ASSERT_TRUE (client.signIn());

    const juce::Uuid id ("c011ec70-0000-4000-8000-000000000001");
    std::vector<SvPageLinkableItem> found;
    // The lookup is called directly, without a grid, so it runs on the test's own thread and the
    // result can be read at once.
    ASSERT_EQ (Container::makeServiceCollectionLookup (client.api.get()) ({id}, found), 0);
    ASSERT_EQ (found.size(), 1u);

    const auto& item = found[0];
    EXPECT_EQ (item.collectionId, id);
    EXPECT_EQ (item.link, "sonivault://collection/c011ec70-0000-4000-8000-000000000001");
    EXPECT_TRUE (item.title.endsWith ("Essentials")) << item.title;
    EXPECT_EQ (item.author, "guest_curator");
    EXPECT_TRUE (item.subtitle.contains ("Hand-picked")) << item.subtitle;
    // Both picture addresses are built on the service's own base: the cover from the collection
    // id, the portrait from the author name checked above.
    EXPECT_EQ (item.image, client.server.apiBase() + "/api/collections/c011ec70-0000-4000-8000-000000000001/image.jpg");
    EXPECT_EQ (item.authorImage, client.server.apiBase() + "/api/collection_authors/guest_curator/picture.png");
}
} // namespace resultscontainertest
