// The browser following internal addresses: which page each address opens, what it logs, whether
// the window comes forward, and that hostile addresses (other schemes, bad numbers, text that is
// no uuid, climbing page paths, local files to play, secrets in the query) open nothing.

#include "sample_browser_fixture.h"

#include <api/product_information_database.h>
#include <audition/streaming_player.h>
#include <browser/sv_custom_url_handler.h>
#include <browser/sv_view_stack_sidebar_manager.h>
#include <common/sv_scoped_app_option.h>
#include <foundation/z_crash_submitter.h>
#include <help/sv_context_help.h>
#include <help/sv_context_help_dialogs.h>
#include <help/sv_help_box.h>
#include <local_api_routes/sv_tag_readers.h>
#include <product_content/sv_product_content_browser.h>
#include <results/sv_filter_results_view_container.h>
#include <store/sv_collection_search_page.h>
#include <store/sv_generic_page.h>
#include <store/sv_product_grid_view.h>
#include <svsdk/sv_ids.h>
#include <svsdk/sv_tag_manager.h>

#include <cmath>
#include <functional>
#include <typeinfo>

namespace samplebrowsertest
{
namespace
{
// SetUp hangs houseTag under the genre root and technoTag under houseTag, so techno is a genre two
// levels down. kickTag belongs to no genre, which is why the search pages refuse it as a filter
// while the plain search accepts it.
const juce::Uuid houseTag ("3a0e1f52-7c4d-4b8e-9f10-2d3c4b5a6e01");
const juce::Uuid technoTag ("3a0e1f52-7c4d-4b8e-9f10-2d3c4b5a6e02");
const juce::Uuid kickTag ("0d7c2f44-5a1e-4f0e-9b9e-1d3f6a2b7c01"); // an instrument, in the cached catalogue
// No test writes this uuid to the library, so revealing it cannot end in the library and has to
// fall back to a product page.
const juce::Uuid someItem ("9b1d2c3e-4f50-4a6b-8c7d-0e1f2a3b4c5d");

using SupportSidebarOpened = SimpleMessageManager::Message<45, juce::String>;
} // namespace

// Drives a running browser through its navigator and reads the outcome from four places: the page
// stack, the navigator's count of bring-to-front requests, the usage-event log in a folder of its
// own, and the list of addresses handed to the system browser. Pages and log lines pile up within
// one test, so the checks compare with counts taken just before an address is followed, or count
// all lines once at the end.
class SampleBrowserNavigationTest : public SampleBrowserTest
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base only returns from the base's own SetUp; control still comes
        // back here. The check below stops before content and its services are used, as they may
        // not exist then.
        SampleBrowserTest::SetUp();

        if (HasFatalFailure())
            return;

        // A genre branch beside the cached instruments: the root, and two genres below it.
        auto& tags = *content->getServices().tagManager;

        // The order puts each parent before its child: GENRE, then House below it, then Techno
        // below House. The third level matters, because a check that looked only at a tag's direct
        // parent would refuse Techno as a genre.
        for (auto [uuid, parent, name] :
             {std::tuple<juce::Uuid, juce::Uuid, const char*>{SpecialUuids::genreCategory,
                                                              SpecialUuids::tagTreeRoot, "GENRE"},
              {houseTag, SpecialUuids::genreCategory, "House"},
              {technoTag, houseTag, "Techno"}})
        {
            svsdk::SvTag tag;
            tag.uuid = uuid;
            tag.parentId = parent;
            tag.name = name;
            tags.addTag (tag, false);
        }

        // Web addresses end in this list instead of opening a real browser window. Returning true
        // reports the launch as done. The function holds this fixture's pointer, so TearDown has
        // to take it out again.
        SvURL::setBrowserLauncherForTests (
            [this] (const juce::String& text)
            {
                launched.add (text);
                return true;
            });
    }

    void TearDown() override
    {
        // The launcher hook is static and would outlive the fixture, whose pointer it holds. It
        // goes first, so that nothing during the shutdown or in the next test can call into a
        // destroyed object.
        SvURL::setBrowserLauncherForTests (nullptr);
        SampleBrowserTest::TearDown();
    }

    // Goes straight to the navigator, past launchCustomUrl, and so past the link handler's own
    // counting. Pages and log lines can be checked as soon as it returns; what travels over the
    // message bus needs the messages pumped first.
    void follow (const juce::String& address) { browser->getNavigator().handleInternalUrl (SvURL (address)); }

    /** The usage-event log's lines holding the text, everything queued so far written first. */
    juce::StringArray logLinesWith (const juce::String& text)
    {
        // The match is a plain piece of text, so a short text also finds the lines of earlier
        // addresses. Callers therefore count before and after, or give a text that only one
        // address can produce.
        return svtest::usageLogLinesWith (logFolder.get(), text);
    }


    // The name belongs to the layer's component, not to the layer, and is what the tables below
    // compare with. An empty stack gives an empty name instead of a null access.
    juce::String currentPageName()
    {
        auto* layer = stack().getCurrentLayer();
        return layer != nullptr ? layer->getComponent()->getName() : juce::String();
    }

    // Members are built before SetUp runs, so the log and the notification recorder are in place
    // when the application starts. They are destroyed in reverse order: the analytics manager goes
    // before the folder it writes to.
    svtest::TempFolder logFolder;
    std::unique_ptr<SvAnalyticsManager> analytics =
        std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    svtest::RecordingNotify notifications; // errors would show as dialogs
    // Filled by the launcher set in SetUp, in the order of the launches; it stays empty as long as
    // no address leaves the application.
    juce::StringArray launched;
};

//==============================================================================
TEST_F (SampleBrowserNavigationTest, EachAddressOpensItsPageLogsWhatItRefusedAndComesForwardAsItShould)
{
    // The rows run one after another in the same browser, so their order counts. The library and
    // launch page rows add no page because those pages are already open and only come to the
    // front. The id 4294967338 is 4294967296 + 42: cut to 32 bits it would become 42, the product
    // of the first row, instead of being refused.
    const struct
    {
        const char* label;
        juce::String address;
        // Zero covers both an address that opens nothing and one that brings an open page forward;
        // currentPage tells the two apart.
        int pagesAdded;
        const char* currentPage; // the component name of the current page afterwards; "" unchanged
        // Independent of whether a page opens: a known verb with a bad id still brings the window
        // forward, while an unknown verb, a refused page path or another scheme does not.
        bool comesForward;
        // In the row with a line break, the expected text shows the break removed. The rest of the
        // address thus stays on the same log line and cannot start a record of its own with a
        // criticality it chose.
        const char* logged; // a text one new line of the usage-event log holds; "" none expected
    } cases[] = {
        {"product browser", "sonivault://showproductbrowser/42", 1, "SvProductContentBrowser", true, ""},
        {"product browser, id 0", "sonivault://showproductbrowser/0", 0, "", true,
         "invalid product id for sonivault://showproductbrowser/0"},
        {"product browser, id past int", "sonivault://showproductbrowser/4294967338", 0, "", true,
         "invalid product id for sonivault://showproductbrowser/4294967338"},
        {"product browser, digits then text", "sonivault://showproductbrowser/42abc", 0, "", true,
         "invalid product id for"},
        {"line break in the address", "sonivault://showproductbrowser/1\ncriticality=ERROR", 0, "", true,
         "invalid product id for sonivault://showproductbrowser/1criticality=ERROR"},
        {"plug-in", "sonivault://plugin-triggered/anything", 0, "", true, ""},
        {"collection search", "sonivault://collections", 1, "SvCollectionSearchPage", true, ""},
        {"pack search", "sonivault://products?text=deep", 1, "Packs", true, ""},
        {"product 0 opens nothing", "sonivault://product/0", 0, "", true, ""},
        {"product without id", "sonivault://product", 0, "", true, ""},
        {"product id past int", "sonivault://product/99999999999", 0, "", true, ""},
        {"collection", "sonivault://collection/0f8fad5b-d9cb-469f-a165-70867728950e", 1,
         "SvProductContentBrowser", true, ""},
        {"collection that is no uuid", "sonivault://collection/not-a-uuid", 0, "", true,
         "invalid uuid? not-a-uuid"},
        {"library without item", "sonivault://library", 0, "UserLibraryBrowser", false, ""},
        {"library, item no uuid", "sonivault://library/junk", 0, "UserLibraryBrowser", true,
         "invalid uuid? junk"},
        {"store page", "sonivault://page/label/7", 1, "Page loading...", true, ""},
        {"launch page, empty path", "sonivault://page", 0, "Launch Page", true, ""},
        {"launch page, slash", "sonivault://page/", 0, "Launch Page", true, ""},
        {"page path climbing out", "sonivault://page/label/../../admin", 0, "", false,
         "invalid page path - sonivault://page/label/../../admin"},
        {"page path escaped", "sonivault://page/label%2F..%2Fx", 0, "", false, "invalid page path - "},
        {"page path with a blank", "sonivault://page/a b", 0, "", false, "invalid page path - "},
        {"empty verb", "sonivault://", 0, "", false, ""},
        {"slashes before the verb", "sonivault:///product/5", 1, "SvProductContentBrowser", true, ""},
        {"unknown verb, secret masked", "sonivault://nonsense/x?access_token=abc123&q=1", 0, "", false,
         "unsupported url - sonivault://nonsense/x?access_token=(removed)&q=1"},
        {"verbs are case-sensitive", "sonivault://Product/5", 0, "", false,
         "unsupported url - sonivault://Product/5"},
        {"other scheme", "file:///etc/passwd", 0, "", false, ""},
        {"scheme case counts", "SONIVAULT://product/5", 0, "", false, ""},
        {"web address", "https://example.com/help", 0, "", false, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Taken anew for each row, since the pages opened by earlier rows stay on the stack.
        const auto pagesBefore = stack().getNumLayers();
        const auto nameBefore = currentPageName();
        const auto forwardBefore = browser->getNavigator().getNumBringToFrontRequests();
        // Earlier rows may already have logged the same text. For the row "digits then text", the
        // short text "invalid product id for" matches the lines of the two rows before it, so the
        // count starts at 2 and has to reach 3.
        const auto linesBefore = juce::String (c.logged).isEmpty() ? 0 : logLinesWith (c.logged).size();

        follow (c.address);

        EXPECT_EQ (stack().getNumLayers(), pagesBefore + c.pagesAdded);
        // With an empty expectation the name must be the one from before the address, so a refused
        // address may not switch pages either. The page count above catches a new page that
        // happens to carry the same name.
        EXPECT_EQ (currentPageName(), juce::String (c.currentPage).isEmpty() ? nameBefore : c.currentPage);
        EXPECT_EQ (browser->getNavigator().getNumBringToFrontRequests(), forwardBefore + (c.comesForward ? 1 : 0));

        if (juce::String (c.logged).isNotEmpty())
        {
            // Exactly one more line: a refusal logged twice fails as well as one not logged. On
            // failure the matching lines are printed.
            EXPECT_EQ (logLinesWith (c.logged).size(), linesBefore + 1)
                << logLinesWith (c.logged).joinIntoString ("\n");
        }
    }

    // Nothing of the store's web, nor a local file, was opened; only the web address was.
    EXPECT_EQ (launched, juce::StringArray ("https://example.com/help"));
    EXPECT_TRUE (logLinesWith ("abc123").isEmpty()) << "the token stays out of the log";
    // The four are the showproductbrowser rows with 0, with the id past int, with trailing letters
    // and with the line break. The three product rows without a usable id therefore open nothing
    // and leave no such line.
    EXPECT_EQ (logLinesWith ("invalid product id for").size(), 4);
    // Checks the first match, which is the line for id 0. A bad id is only a warning, while an
    // unsupported address, checked next, is an error.
    EXPECT_TRUE (logLinesWith ("invalid product id for")[0].contains ("criticality=WARNING"));
    EXPECT_TRUE (logLinesWith ("unsupported url - ")[0].contains ("criticality=ERROR"));
}

// Pages are found again by their key, a product id with a collection uuid. The test opens two
// pages for one product on purpose, then checks which one a plain address returns to, and after
// that how the item, position and seed parameters are read.
TEST_F (SampleBrowserNavigationTest,
        ProductAddressesSelectOrScrollAndReuseAnOpenPageUnlessDuplicatesAreAllowed)
{
    const auto item = someItem.toDashedString();
    follow ("sonivault://product/123");
    // Kept to compare pointers later: a second page for product 123 has the same key, so only the
    // address of the object tells the two apart.
    auto* first = currentPage<SvProductContentBrowser>();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getKey().productId, 123);
    EXPECT_TRUE (first->getKey().collection.isNull());
    EXPECT_NE (first->getSortSeed(), 0) << "a seed is drawn when none is given";

    // A second page for the same product; the item to select wins over the position.
    follow ("sonivault://product/123/" + item + "?allowDuplicates=true&sortSeed=7&verticalPosition=0.25");
    auto* second = currentPage<SvProductContentBrowser>();
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, first);
    EXPECT_EQ (second->getItemToSelect(), someItem);
    // The address asked for 0.25, but it also named an item. Selecting the item scrolls by itself,
    // so the position is dropped and stays at 0.0.
    EXPECT_EQ (second->getInitialScrollProportion(), 0.0);
    EXPECT_EQ (second->getSortSeed(), 7);

    // Without duplicates the first open page for the product comes to the front.
    follow ("sonivault://product/123?allowDuplicates=TRUE");
    // Only the lower-case "true" allows duplicates, so "TRUE" counts as not given. The page in
    // front was the second one; coming back to the first shows that the earliest match is taken,
    // not the current page.
    EXPECT_EQ (currentPage<SvProductContentBrowser>(), first);
    EXPECT_EQ (countPages<SvProductContentBrowser>(), 2);

    // Each row uses a product number of its own. With a repeated number the open page would be
    // reused, and the values read below could be those of an earlier row.
    const struct
    {
        const char* label;
        juce::String address;
        int productId;
        bool selectsItem;
        // What the page must hold, not what the address says: nan, inf and 1e999, which is too
        // large for a double, leave the start value 0.0. In the row with -inf and then 0.75, the
        // bad value is skipped and the good one still counts.
        double verticalPosition;
    } cases[] = {
        {"three segments select nothing", "sonivault://product/124/a/b", 124, false, 0.0},
        {"item that is no uuid", "sonivault://product/125/nonsense", 125, false, 0.0},
        {"position scrolls", "sonivault://product/126?verticalPosition=0.5", 126, false, 0.5},
        {"last position wins", "sonivault://product/127?verticalPosition=0.1&verticalPosition=0.2", 127, false,
         0.2},
        {"NaN ignored", "sonivault://product/128?verticalPosition=nan", 128, false, 0.0},
        {"infinity ignored", "sonivault://product/129?verticalPosition=inf", 129, false, 0.0},
        {"overflowing position ignored", "sonivault://product/130?verticalPosition=1e999", 130, false, 0.0},
        {"a finite position after a bad one",
         "sonivault://product/131?verticalPosition=-inf&verticalPosition=0.75", 131, false, 0.75},
        {"bare uuid item", "sonivault://product/132/" + someItem.toString(), 132, true, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        follow (c.address);
        auto* page = currentPage<SvProductContentBrowser>();
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->getKey().productId, c.productId);
        // A null uuid means that no item is selected. The item is accepted with and without
        // dashes; the last row gives it without.
        EXPECT_EQ (page->getItemToSelect(), c.selectsItem ? someItem : juce::Uuid::null());
        EXPECT_EQ (page->getInitialScrollProportion(), c.verticalPosition);
    }

    // The bad item is logged once and the product's page opens all the same, so an unusable item
    // costs the selection and not the page.
    EXPECT_EQ (logLinesWith ("invalid uuid? nonsense").size(), 1);

    // A seed that does not fit is drawn afresh rather than wrapped.
    follow ("sonivault://product/140?sortSeed=99999999999&allowDuplicates=true");
    ASSERT_NE (currentPage<SvProductContentBrowser>(), nullptr);
    // Cut to 32 bits, 99999999999 becomes 1215752191, which is 99999999999 - 23 * 4294967296. That
    // is a usable positive seed, so the mistake would go unseen without this check. The next line
    // makes sure that the fallback is a drawn seed and not 0.
    EXPECT_NE (currentPage<SvProductContentBrowser>()->getSortSeed(), (int)(juce::int64)99999999999);
    EXPECT_NE (currentPage<SvProductContentBrowser>()->getSortSeed(), 0);

    // A collection is keyed by its uuid and -1.
    const juce::Uuid collection ("0f8fad5b-d9cb-469f-a165-70867728950e");
    follow ("sonivault://collection/" + collection.toDashedString() + "/" + item);
    auto* collectionPage = currentPage<SvProductContentBrowser>();
    ASSERT_NE (collectionPage, nullptr);
    EXPECT_EQ (collectionPage->getKey().collection, collection);
    // The -1 keeps a collection's key apart from that of any product page, whose ids in these
    // addresses are positive.
    EXPECT_EQ (collectionPage->getKey().productId, -1);
    EXPECT_EQ (collectionPage->getItemToSelect(), someItem);

    // The null uuid names no collection.
    const auto pages = stack().getNumLayers();
    // The text is a well-formed uuid, so checking the form alone would let it through. It has to
    // be refused for being null, or a page without any collection would open.
    follow ("sonivault://collection/00000000-0000-0000-0000-000000000000");
    EXPECT_EQ (stack().getNumLayers(), pages);
}

// The two kinds of search page share the parameter names but not their meaning: collections take
// the genre as a uuid in "tag", packs take it as a name in "genre", and the numbers for order and
// direction differ. Unknown values fall back to the page's own defaults.
TEST_F (SampleBrowserNavigationTest, SearchPagesReadTheirParametersAndTakeOnlyGenres)
{
    const auto house = houseTag.toDashedString();

    const struct
    {
        const char* label;
        juce::String address;
        const char* text;
        juce::Uuid tag;
        // For collections the rows give created 0, modified 1 and name 2, with 1 as the default
        // for both fields. For packs name is 1, and both default to 0. Values are case-sensitive:
        // "direction=Normal" is not "normal", which would give 0, and so leaves the default 1.
        int order, direction;
        const char* logged;
    } cases[] = {
        {"collections, defaults", "sonivault://collections", "", juce::Uuid::null(), 1, 1, ""},
        {"collections, unknown order", "sonivault://collections?order=size", "", juce::Uuid::null(), 1, 1,
         ""},
        {"collections, all given", "sonivault://collections?text=deep%20drums&order=name&direction=normal",
         "deep drums", juce::Uuid::null(), 2, 0, ""},
        {"collections, last order wins", "sonivault://collections?order=created&order=modified", "",
         juce::Uuid::null(), 1, 1, ""},
        {"collections, created", "sonivault://collections?order=created&direction=Normal", "",
         juce::Uuid::null(), 0, 1, ""},
        {"collections, genre", "sonivault://collections?tag=" + house, "", houseTag, 1, 1, ""},
        {"collections, genre below a genre", "sonivault://collections?tag=" + technoTag.toString(), "",
         technoTag, 1, 1, ""},
        {"collections, the genre root",
         "sonivault://collections?tag=" + SpecialUuids::genreCategory.toDashedString(), "",
         SpecialUuids::genreCategory, 1, 1, ""},
        {"collections, instrument", "sonivault://collections?tag=" + kickTag.toDashedString(), "",
         juce::Uuid::null(), 1, 1, "Collections Search only filters by Genre tags"},
        {"collections, unknown uuid", "sonivault://collections?tag=11111111-2222-4333-8444-555555555555", "",
         juce::Uuid::null(), 1, 1, "Collections Search only filters by Genre tags"},
        {"collections, no uuid", "sonivault://collections?tag=house", "", juce::Uuid::null(), 1, 1,
         "invalid uuid? house"},
        {"products, defaults", "sonivault://products", "", juce::Uuid::null(), 0, 0, ""},
        {"products, all given", "sonivault://products?text=bass&genre=House&order=name&direction=reversed",
         "bass", houseTag, 1, 1, ""},
        {"products, unknown values", "sonivault://products?order=popular&direction=sideways", "",
         juce::Uuid::null(), 0, 0, ""},
        {"products, genre root by name", "sonivault://products?genre=GENRE", "", SpecialUuids::genreCategory,
         0, 0, ""},
        {"products, letter case differs", "sonivault://products?genre=house", "", juce::Uuid::null(), 0, 0,
         "Products Search only filters by Genre tags"},
        {"products, instrument", "sonivault://products?genre=Kick", "", juce::Uuid::null(), 0, 0,
         "Products Search only filters by Genre tags"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Two rows in a row expect the same text about collections, and two the same text about
        // packs. The second of each pair starts at 1 and must reach 2.
        const auto linesBefore = juce::String (c.logged).isEmpty() ? 0 : logLinesWith (c.logged).size();
        follow (c.address);

        // The type of the current page picks the checks. The address is compared as well, because
        // an address that opened nothing would leave the previous row's page in front: a products
        // address that finds a collections page fails here instead of passing by chance.
        if (auto* page = currentPage<SvCollectionSearchPage>())
        {
            EXPECT_TRUE (c.address.startsWith ("sonivault://collections"));
            EXPECT_EQ (page->getSearchText(), c.text);
            EXPECT_EQ (page->getGenre(), c.tag);
            EXPECT_EQ (page->getOrder(), c.order);
            EXPECT_EQ (page->getDirection(), c.direction);
            EXPECT_TRUE (page->getExtraGenres().empty());
        }
        else if (auto* packs = currentPage<ProductGridView>())
        {
            EXPECT_TRUE (c.address.startsWith ("sonivault://products"));
            EXPECT_EQ (packs->getTitle(), "Packs");
            // Asserted, not just expected, since the next line dereferences the bar.
            ASSERT_NE (packs->getFilterBar(), nullptr);
            const auto& bar = *packs->getFilterBar();
            EXPECT_EQ (bar.getFilterText(), c.text);
            // The bar knows the genre by name, so the expected uuid is looked up first: houseTag
            // becomes "House", and a null tag becomes the empty name of no filter.
            EXPECT_EQ (bar.getGenreName(),
                       c.tag.isNull() ? juce::String() : content->getServices().tagManager->getTag (c.tag).name);
            EXPECT_EQ (bar.getOrder(), c.order);
            EXPECT_EQ (bar.getDirection(), c.direction);
        }
        else
        {
            // Reached when the current page is of neither kind. Without this branch the row would
            // pass without having checked anything.
            ADD_FAILURE() << "no search page opened";
        }

        if (juce::String (c.logged).isNotEmpty())
        {
            EXPECT_EQ (logLinesWith (c.logged).size(), linesBefore + 1);
        }
    }

    // "Genre tags" matches the messages of both page kinds; the first one comes from the
    // collections row with the instrument. A wrong kind of tag is an error, unlike the bad product
    // ids, which only warn.
    EXPECT_TRUE (logLinesWith ("Genre tags")[0].contains ("criticality=ERROR"));
}

// Follows one search address from end to end: its parameters go into the browser's query, a
// results page opens with them, and one navigation record is logged. The tag set beforehand shows
// that the address adds to what the query holds and does not clear it.
TEST_F (SampleBrowserNavigationTest, SearchAddressesRefineTheQueryLogTheSharedCountAndOpenOneResultsPage)
{
    auto& query = browser->getSearchQuery();
    query.setTagState (technoTag, 1); // held before: the address adds to it

    // The count is shared by all followed links, so it is set back to make the record's number
    // predictable. The link sent next counts 1, and the search after it 2.
    resetFollowedLinkCountForTests();
    launchCustomUrl (content->getMessageBus(), "sonivault://plugin-triggered", "test");

    const auto resultsBefore = countPages<SvFilterResultsViewContainer>();
    // Two parameters are doubled on purpose. Of the two texts the last wins, giving "kick", while
    // a bad tag is reported and skipped without stopping the good tag after it. The session token
    // is there to check the masking in the log.
    follow ("sonivault://search/ignored?text=snare&tag=not-a-uuid&text=kick&tag=" + kickTag.toDashedString() +
            "&session_token=s3cr3t");

    // Read straight after the address, before messages are pumped: once the change notifications
    // have been delivered, the browser's query starts over empty, as the test of the results tabs
    // checks.
    EXPECT_EQ (query.getProperty (svsdk::Ids::string).toString(), "kick");
    EXPECT_EQ (query.getTagState (kickTag), 1);
    EXPECT_EQ (query.getTagState (technoTag), 1);
    EXPECT_EQ (logLinesWith ("invalid uuid? not-a-uuid").size(), 1);

    EXPECT_EQ (countPages<SvFilterResultsViewContainer>(), resultsBefore + 1);
    auto* page = currentPage<SvFilterResultsViewContainer>();
    ASSERT_NE (page, nullptr);
    // The page has to carry the criteria in its own query, because the browser's query is cleared
    // for the next search.
    EXPECT_EQ (page->getQuery().getProperty (svsdk::Ids::string).toString(), "kick");
    EXPECT_EQ (page->getQuery().getTagState (kickTag), 1);

    const auto records = logLinesWith ("additional_data=url_search_startup");
    // The assertion on the count comes first, since the lines below read element 0; it also shows
    // that one search makes one record.
    ASSERT_EQ (records.size(), 1);
    EXPECT_TRUE (records[0].contains ("criticality=INFO")) << records[0];
    EXPECT_TRUE (records[0].contains ("message=navigation;; url=sonivault://search/ignored?")) << records[0];
    EXPECT_TRUE (records[0].contains ("session_token=(removed)")) << records[0];
    // The masked form being present does not rule out that the value appears a second time
    // elsewhere in the record, so its absence is checked separately.
    EXPECT_FALSE (records[0].contains ("s3cr3t")) << records[0];
    EXPECT_TRUE (records[0].contains ("url_domain=search;; url_sub_path=ignored")) << records[0];
    EXPECT_TRUE (records[0].contains ("source_description=searchQueryChanged;; user_action_count=2;; "))
        << "the link handler counted 1 before: " << records[0];
}

TEST_F (SampleBrowserNavigationTest, ALocalApiClientsSearchAddressReachesTheQueryAsTheClientSentIt)
{
    // The address a client's ui/search request becomes: each value is decoded once, so text that
    // holds "&" or an encoded "+" cannot add parameters, and a bad tag is still caught.
    auto& query = browser->getSearchQuery();
    const auto resultsBefore = countPages<SvFilterResultsViewContainer>();
    // The text is meant literally, percent sign included. To arrive as "a&b%2B" its percent sign
    // has to travel encoded; decoding twice would turn "%2B" into "+", and an unencoded "&" would
    // cut the text after "a".
    follow (TagReaders::searchAddress ("a&b%2B", {kickTag.toDashedString(), "x=y"}));

    EXPECT_EQ (query.getProperty (svsdk::Ids::string).toString(), "a&b%2B");
    EXPECT_EQ (query.getTagState (kickTag), 1);
    // The "=" inside the tag has to survive the journey too: the message shows "x=y" whole, so it
    // was not split into a name and a value.
    EXPECT_EQ (logLinesWith ("invalid uuid? x=y").size(), 1);
    EXPECT_EQ (countPages<SvFilterResultsViewContainer>(), resultsBefore + 1);
}

TEST_F (SampleBrowserNavigationTest, PreviewsArePlayedOnlyFromHttpsAddresses)
{
    // The page current after the start hides the player by itself. Only with the launch page in
    // front does the player's visibility say something about the address followed.
    showLaunchPage();
    // Hidden by hand, so that a player seen later can only have been shown by a preview address.
    browser->setPlayerVisible (false, false);
    auto& player = browser->getAuditionPlayer();

    for (auto* refused : {"sonivault://playpreview/file:///etc/passwd",
                          "sonivault://playpreview/http://cdn.example.com/a.mp3",
                          "sonivault://playpreview/javascript://x", "sonivault://playpreview/https://",
                          "sonivault://playpreview/0", "sonivault://playpreview/99999999999",
                          "sonivault://playpreview/77"}) // no such product, so no demo song
    {
        SCOPED_TRACE (refused);
        const auto forwardBefore = browser->getNavigator().getNumBringToFrontRequests();
        follow (refused);
        EXPECT_FALSE (player.isVisible());
        EXPECT_EQ (browser->getNavigator().getNumBringToFrontRequests(), forwardBefore);
    }

    // Five are the file, http and javascript addresses, the https address without a host, and
    // product 77, whose number is valid but has no song. The other two of the seven, 0 and
    // 99999999999, fail as numbers and are counted on the next line.
    EXPECT_EQ (logLinesWith ("preview not played - ").size(), 5);
    EXPECT_EQ (logLinesWith ("invalid product id for sonivault://playpreview/").size(), 2);

    EXPECT_EQ (player.getLightweightPlayer(), nullptr) << "a refused address was played";

    // Nothing answers on port 1: the player only has to be asked, not to sound.
    const auto forwardBefore = browser->getNavigator().getNumBringToFrontRequests();
    follow ("sonivault://playpreview/https://127.0.0.1:1/demo/a.mp3");
    EXPECT_TRUE (player.isVisible());
    EXPECT_EQ (browser->getNavigator().getNumBringToFrontRequests(), forwardBefore + 1);
    // The cast also gives null for a missing player, so this one check covers both "not played"
    // and "played by another kind of player".
    EXPECT_NE (dynamic_cast<StreamingPlayer*> (player.getLightweightPlayer()), nullptr)
        << "the preview is not streamed";
    player.removeLightweightPlayer();
}

TEST_F (SampleBrowserNavigationTest, LibraryAddressesShowTheLibraryAndAskForTheItem)
{
    int browserMessages = 0;
    // The handlers write to the local variables by reference. Those are declared first and so
    // outlive them.
    SimpleHandlerNoContent<SampleBrowser::BrowserCreatedMessage> created (content->getMessageBus(),
                                                                          [&] { ++browserMessages; });
    std::vector<juce::Uuid> asked;
    SimpleHandler<ShowItemInLibrary> shown (content->getMessageBus(),
                                            [&] (const juce::Uuid& uuid) { asked.push_back (uuid); });

    const auto folder = addRootFolder ("Drums", userContent);
    // Without this the library might already be in front, and the page check below would prove
    // nothing.
    content->getCommandManager().invokeDirectly (106, false); // another page in front

    follow ("sonivault://library/" + folder.getUuid().toDashedString());
    follow ("sonivault://library/junk");
    follow ("sonivault://library/00000000-0000-0000-0000-000000000000");

    EXPECT_EQ (currentPageName(), "UserLibraryBrowser");
    // The messages come over the bus and arrive only while messages are pumped. Each of the three
    // addresses sends one, including those with the bad and the null uuid. Waiting for the third
    // before looking at the requested items gives a wrong request from the last two addresses time
    // to show up.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return browserMessages == 3; }));
    EXPECT_EQ (asked, std::vector<juce::Uuid>{folder.getUuid()}) << "only the real uuid is asked for";
    // The selection follows from the message and not from the address itself, so it is waited for.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return selectedInLibrary() == std::vector<juce::Uuid>{folder.getUuid()}; }));
}

// revealItem tries the library first and uses the product id only when the item is not there. The
// stages run in that order: an item in the library, one known only by its product, and one without
// a usable product.
TEST_F (SampleBrowserNavigationTest, RevealingAnItemTriesTheLibraryThenItsProductPage)
{
    const auto folder = addRootFolder ("Loops", userContent);
    auto dock = std::make_shared<juce::Component>();
    browser->getLayout().setDockedComponent (dock);

    content->getCommandManager().invokeDirectly (106, false);
    // The product id 5 is valid, yet no product page may open, because the library has the item.
    // The selection is there as soon as the call returns, unlike with a library address, which
    // sends a message.
    browser->getNavigator().revealItem (folder.getUuid(), 5);
    EXPECT_EQ (browser->getLayout().getDockedComponent(), nullptr) << "the dock goes first";
    EXPECT_EQ (currentPageName(), "UserLibraryBrowser");
    EXPECT_EQ (selectedInLibrary(), std::vector<juce::Uuid>{folder.getUuid()});
    EXPECT_EQ (countPages<SvProductContentBrowser>(), 0);

    // Not in the library: the product's page, opened once and reused.
    browser->getNavigator().revealItem (someItem, 77);
    auto* page = currentPage<SvProductContentBrowser>();
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getKey().productId, 77);
    EXPECT_EQ (page->getItemToSelect(), someItem);

    const juce::Uuid otherItem ("7c6b5a49-3827-4615-8f4e-3d2c1b0a9f8e");
    content->getCommandManager().invokeDirectly (106, false);
    browser->getNavigator().revealItem (otherItem, 77);
    // Same product, other item: the open page comes forward again and takes over the new item.
    // Reuse without handing over the item would leave the old one selected.
    EXPECT_EQ (currentPage<SvProductContentBrowser>(), page);
    EXPECT_EQ (page->getItemToSelect(), otherItem);
    EXPECT_EQ (countPages<SvProductContentBrowser>(), 1);

    // No product to look in: the error, and no page.
    for (auto productId : {-1, 0})
        browser->getNavigator().revealItem (otherItem, productId);

    EXPECT_EQ (countPages<SvProductContentBrowser>(), 1);
    const auto errors = logLinesWith (
        "Could not find this item.  It may be hidden. Or no longer in your library or the store.");
    // One error for each of the ids -1 and 0. Neither reaches the page for product 77 that is
    // still open, so no product is guessed.
    ASSERT_EQ (errors.size(), 2);
    EXPECT_TRUE (errors[0].contains ("criticality=ERROR"));
}

TEST_F (SampleBrowserNavigationTest, FirstStepsOpensOnceAndTheSupportSidebarIsAskedFor)
{
    std::vector<juce::String> opened;
    SimpleHandler<SupportSidebarOpened> sidebarOpened (
        content->getMessageBus(), [&] (const juce::String& what) { opened.push_back (what); });

    // The tutorial is a window of its own on the desktop, not a child of the browser, so the
    // desktop's components are searched. Counting them finds a second window that
    // getFirstStepsWindow alone would not show.
    const auto countFirstSteps = []
    {
        int count = 0;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            count += dynamic_cast<FirstSteps*> (desktop.getComponent (i)) != nullptr ? 1 : 0;

        return count;
    };

    follow ("sonivault://firstSteps");
    // The extra path is ignored, and the open window is kept instead of a second one being made.
    follow ("sonivault://firstSteps/again");
    EXPECT_EQ (countFirstSteps(), 1);
    ASSERT_NE (browser->getFirstStepsWindow(), nullptr);
    EXPECT_TRUE (browser->isDimmed());

    // Once closed, the link opens a new window, at the first step again.
    browser->getFirstStepsWindow()->getTutorialView().skipLesson();
    browser->getFirstStepsWindow()->getTutorialView().closeCallback();
    EXPECT_EQ (countFirstSteps(), 0);
    EXPECT_FALSE (browser->isDimmed());
    follow ("sonivault://firstSteps");
    EXPECT_EQ (countFirstSteps(), 1);
    ASSERT_NE (browser->getFirstStepsWindow(), nullptr);
    EXPECT_EQ (browser->getFirstStepsWindow()->getTutorialView().getCurrentLesson(), 0);

    follow ("sonivault://supportSidebar");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !opened.empty(); }));
    EXPECT_EQ (opened, std::vector<juce::String>{"support_sidebar_opened"});
    // Three firstSteps links and one supportSidebar link. The second firstSteps link counts too,
    // although it opened nothing new.
    EXPECT_EQ (browser->getNavigator().getNumBringToFrontRequests(), 4) << "one for each link followed";
}
} // namespace samplebrowsertest

namespace samplebrowsertest
{
// Exactly one of the two windows has to show at a start, and only the tutorial dims the browser.
// The option is tried as a bool and as the text "1" or "0", since a value read back from the
// options file is text.
TEST_F (SampleBrowserNavigationTest, TheStartUpOpensTheTutorialOrTheNewsAsTheOptionSays)
{
    const struct
    {
        const char* what;
        // A void value stands for a missing option: the loop removes the key instead of storing
        // anything, and the start then shows the news.
        juce::var stored;
        bool tutorial;
    } cases[] = {
        {"on", true, true},
        {"on, as the options file keeps it", "1", true},
        {"off", false, false},
        {"off, as the options file keeps it", "0", false},
        {"missing", juce::var(), false},
    };

    auto& options = content->getAppOptions();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The browser outlives the row, so the window of the previous row is closed first; a
        // leftover would satisfy or spoil the checks below.
        browser->closeStartupWindows();

        if (c.stored.isVoid())
            options.removeValue (SettingsKeys::show_first_steps);
        else
            options.setValue (SettingsKeys::show_first_steps, c.stored);

        browser->showStartupWindow();
        EXPECT_EQ (browser->getFirstStepsWindow() != nullptr, c.tutorial);
        EXPECT_EQ (browser->getStartupInfoWindow() != nullptr, !c.tutorial);
        EXPECT_EQ (browser->isDimmed(), c.tutorial);
    }

    browser->closeStartupWindows();
    EXPECT_FALSE (browser->isDimmed());
}

TEST_F (SampleBrowserNavigationTest, TheConnectStepSpotlightsTheStatusBarsConnectButton)
{
    follow ("sonivault://firstSteps");
    auto* window = browser->getFirstStepsWindow();
    ASSERT_NE (window, nullptr);
    window->getTutorialView().showNextStep();
    window->getTutorialView().showNextStep();
    // Pins down where two steps lead, so that a change in the tutorial's lessons fails here and
    // not in the puzzling pixel checks further down.
    ASSERT_EQ (window->getTutorialView().getPositionDescription(), "Lesson 2/4 Page 1 (Syncing Sonivault with your DAW)");

    auto* target = browser->getHighlightedComponent();
    ASSERT_NE (target, nullptr);
    EXPECT_EQ (target->getComponentID(), "status_bar_connect_button");
    ASSERT_TRUE (browser->isDimmed());

    // The cover leaves the button as it is and darkens the rest.
    const auto area = browser->getLocalArea (target, target->getLocalBounds());
    // Both pictures are taken of the same browser with only the cover switched, so a difference
    // between two pixels comes from the dimming.
    browser->setDimmed (false);
    const auto bright = browser->createComponentSnapshot (browser->getLocalBounds());
    browser->setDimmed (true);
    const auto dimmed = browser->createComponentSnapshot (browser->getLocalBounds());

    // The centre of the button stands for the spotlight. The other point, halfway across and a
    // third of the way down, is well away from the status bar and stands for what is covered.
    const auto inside = area.getCentre();
    const auto outside = juce::Point<int> (browser->getWidth() / 2, browser->getHeight() / 3);
    EXPECT_EQ (dimmed.getPixelAt (inside.x, inside.y), bright.getPixelAt (inside.x, inside.y));
    // Less than half as bright, with a little slack: a pixel of brightness 0.8 must fall below
    // 0.41. The 0.01 lets a pixel that is black already pass, since 0 is not less than 0.
    EXPECT_LT (dimmed.getPixelAt (outside.x, outside.y).getBrightness(),
               bright.getPixelAt (outside.x, outside.y).getBrightness() * 0.5f + 0.01f);
}

TEST_F (SampleBrowserNavigationTest, TheBrowserClosesTheTutorialAndTheNewsBeforeItGoes)
{
    follow ("sonivault://firstSteps");
    // A safe pointer turns null when its component is deleted, so it can still be asked after the
    // browser is gone. A plain pointer could not tell.
    juce::Component::SafePointer<juce::Component> tutorial (browser->getFirstStepsWindow());
    ASSERT_NE (tutorial.getComponent(), nullptr);

    // As at a logout or a quit: the tutorial must not outlive the browser it points into.
    content.reset();
    EXPECT_EQ (tutorial.getComponent(), nullptr);
}
} // namespace samplebrowsertest

namespace samplebrowsertest
{
// The page shows a fixed list of ids, so the test checks three things: the order given is kept, an
// id without a product still has its place, and an empty list still opens a page. The page is then
// saved and restored to see that the list survives.
TEST_F (SampleBrowserNavigationTest, ProductsListedByIdOpenAGridPageInTheOrderGivenEvenWhenEmpty)
{
    auto* catalogue = browser->getSystemContext().productDatabase;
    ASSERT_NE (catalogue, nullptr);
    // The first catalogue update replaces the whole products table and would wipe out the rows
    // inserted next.
    ASSERT_TRUE (waitForFirstCatalogueUpdate());

    for (auto [id, title] : {std::pair<int, const char*>{501, "Dusty Keys"}, {502, "Bright Pads"}})
    {
        StatementResetter insert (
            catalogue->getDatabase().prepare ("insert or replace into products (id, title, enabled) values (?, ?, 1)"));
        insert->bindInt64 (1, id);
        insert->bindText (2, title);

        // Stepping goes on until the statement is done or fails. The two ends look the same to the
        // loop, so the failure flag is checked after it.
        while (insert->step() && !insert->done)
        {
        }

        ASSERT_FALSE (insert->failed) << insert->errorText;
    }

    const struct
    {
        // The ids run against the order of insertion, so a page sorted by id would fail. Product
        // 999 is in no row: it keeps its place with an empty title.
        std::vector<int> ids;
        const char* title;
        std::vector<juce::String> titles;
    } cases[] = {
        {{502, 501, 999}, "Products matching d", {"Bright Pads", "Dusty Keys", ""}},
        {{}, "Products matching nothing", {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        const auto pagesBefore = stack().getNumLayers();
        browser->openProductsById (c.ids, c.title);

        EXPECT_EQ (stack().getNumLayers(), pagesBefore + 1);
        auto* page = currentPage<ProductGridView>();
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->getTitle(), c.title);
        // Unlike the packs opened by a products address, a given list has nothing to filter, so
        // the page has no bar.
        EXPECT_EQ (page->getFilterBar(), nullptr);
        const auto& shown = page->getShownItems();
        // Asserted before the loop, which uses one index for both lists.
        ASSERT_EQ (shown.size(), c.ids.size());

        for (size_t i = 0; i < c.ids.size(); ++i)
        {
            EXPECT_EQ (shown[i].productId, c.ids[i]);
            EXPECT_EQ (shown[i].title, c.titles[i]);
        }

        // Saved as its list and opened again from it, as a duplicated tab or the workspace is.
        WorkspaceData saved;
        page->addToWorkspace (saved);
        // Taken before the restore, so that the last check can tell whether opening a page from
        // the record changed it.
        const auto savedXml = saved.getTree().toXmlString();
        stack().restoreWorkspacePages (saved);

        EXPECT_EQ (stack().getNumLayers(), pagesBefore + 2);
        auto* again = currentPage<ProductGridView>();
        ASSERT_NE (again, nullptr);
        // The restore has to make a page of its own; getting the old one back would make the
        // checks that follow compare it with itself.
        ASSERT_NE (again, page);
        EXPECT_EQ (again->getTitle(), c.title);
        EXPECT_EQ (again->getShownItems().size(), c.ids.size());
        EXPECT_EQ (saved.getTree().toXmlString(), savedXml) << "the record stays as it was";
    }
}

// Every new results tab, however it opens, logs its visit of the search page and offers the audio
// filters' hint at their sidebar, once the suggested tags' hint was understood; confirmed, the
// hint is not offered again.
TEST_F (SampleBrowserNavigationTest, EveryNewResultsTabOffersTheAudioFiltersHintAfterTheSuggestedTags)
{
    // On screen, as the application shows it.
    svtest::ScopedAppOption multitrackSeen ("optionHasShownHelpDialogWhereIsMultitrack", true);
    // A component counts as showing only when its topmost parent is on the desktop, so the content
    // needs a real window here.
    content->addToDesktop (0);
    content->setVisible (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return browser->isShowing(); }));

    // Hints are looked for among the browser's direct children. A box that is hidden is passed
    // over, and null means that no hint is on screen.
    const auto shownHint = [this]() -> ContextHelpDialogBase*
    {
        for (auto* child : browser->getChildren())
            if (auto* box = dynamic_cast<HelpBox*> (child); box != nullptr && box->isVisible())
                return dynamic_cast<ContextHelpDialogBase*> (&box->getContent());

        return nullptr;
    };

    // Three ways to the same result: a link, a change of the query, and the command for a new tab.
    // Only the link is logged as url_search_startup, which is how the log tells it from the other
    // two.
    const struct
    {
        const char* way;
        std::function<void()> open;
        const char* additionalData; // the navigation event's
    } ways[] = {
        {"a search from a link", [this] { follow ("sonivault://search/x?text=kick"); }, "url_search_startup"},
        {"a change of the browser's query",
         [this] { browser->getSearchQuery().setProperty (svsdk::Ids::string, "kick"); },
         "fake_url_search_startup"},
        {"New search tab", [this] { content->getCommandManager().invokeDirectly (5112, false); },
         "fake_url_search_startup"},
    };

    // What follows an opening: the query's two-step change notification, and its answer.
    const auto openAndSettle = [] (const std::function<void()>& open)
    {
        open();

        // A message posted while others are being delivered may need a further round, so one is
        // not enough: two cover the steps of the notification and the third its answer.
        for (int i = 0; i < 3; ++i)
            svtest::deliverPendingMessages();
    };

    auto& sidebars = browser->getViewStack().getSidebarManager();
    const juce::Identifier audioFilters ("audioAttributes");

    // What a failed wait for the sidebar says: the sidebars shown since the opening, in order, each
    // with the page then current and the window's width (a narrow window, or a page shown again,
    // hides the sidebar), and whether the command the hint asks for could run at that moment.
    struct ShownSidebars : ViewStackSidebarManager::Listener
    {
        explicit ShownSidebars (SampleBrowser& b) : browser (b) {}

        void sidebarsChanged() override { names.add ("(the list changed)"); }
        void sidebarShown (juce::Component*, const juce::Identifier& name) override
        {
            auto& pages = browser.getViewStack();
            auto* window = browser.getTopLevelComponent();
            names.add (name.toString() + " (page " + juce::String (pages.getCurrentIndex() + 1) + " of " +
                       juce::String (pages.getNumLayers()) + ", window " +
                       juce::String (window != nullptr ? window->getWidth() : 0) + " wide)");
        }

        SampleBrowser& browser;
        juce::StringArray names;
    } shownSidebars{*browser};
    sidebars.addListener (&shownSidebars);
    // Runs on every way out of the test, including a failed ASSERT. It is declared after the
    // listener and therefore removes it before the listener is destroyed.
    const juce::ScopeGuard stopListening{[&] { sidebars.removeListener (&shownSidebars); }};

    // Called only in the failure message of the wait for the sidebar. It is therefore evaluated at
    // the moment of the failure and costs nothing when the wait succeeds.
    const auto describeSidebarCommand = [this, &shownSidebars, &sidebars]
    {
        juce::ApplicationCommandInfo info (showAudioFilterSidebarCommandId);
        // The target is the component that would handle the command right now, or null. The active
        // flag is asked only of a real target, so the text can be built in either case.
        auto* target =
            content->getCommandManager().getTargetForCommand (showAudioFilterSidebarCommandId, info);
        return "shown now: " + sidebars.getCurrentSidebar().toString() +
               "; shown since the opening: " + shownSidebars.names.joinIntoString (", ") +
               "; the command's target: " +
               juce::String (target != nullptr ? typeid (*target).name() : "none") + ", active: " +
               (target != nullptr && target->isCommandActive (showAudioFilterSidebarCommandId) ? "yes"
                                                                                               : "no");
    };

    for (const auto& way : ways)
    {
        // Six passes in all, two for each way. The first of each pair has the suggested tags' hint
        // still to come, which must hold the audio filters' hint back; the second has it out of
        // the way.
        for (const bool suggestedTagsSeen : {false, true})
        {
            SCOPED_TRACE (juce::String (way.way) + (suggestedTagsSeen ? ", suggested tags seen" : ""));
            svtest::ScopedAppOption suggestedTags ("optionHasShownHelpDialogSuggestedTags",
                                                   suggestedTagsSeen ? juce::var (true) : juce::var());
            // Set back for each pass, because clicking "Got it" further down stores true, and the
            // next way would then be offered no hint at all.
            svtest::ScopedAppOption audioFiltersSeen ("optionHasShownHelpDialogAudioFilters", juce::var());
            // Closes a sidebar left open by the previous pass. Otherwise the wait for the audio
            // filters could be met before the hint had asked for anything.
            sidebars.showSidebar (ViewStackSidebarManager::getNoSidebarName());
            shownSidebars.names.clear();
            const auto pagesBefore = countPages<SvFilterResultsViewContainer>();
            const auto visitsBefore = logLinesWith ("source_description=searchQueryChanged").size();

            openAndSettle (way.open);
            ASSERT_EQ (countPages<SvFilterResultsViewContainer>(), pagesBefore + 1) << "no new results tab";
            const auto visits = logLinesWith ("source_description=searchQueryChanged");
            // The new line is the last one, so its index is the old count: with 2 lines before, it
            // is visits[2]. The assertion makes that index valid for the checks below.
            ASSERT_EQ (visits.size(), visitsBefore + 1);
            EXPECT_TRUE (visits[visitsBefore].contains ("message=navigation;; url=sonivault://search"))
                << visits[visitsBefore];
            EXPECT_TRUE (visits[visitsBefore].contains (
                ";; source_description=searchQueryChanged;; user_action_count="))
                << visits[visitsBefore];
            // The end of the line is compared, not just its contents, since "url_search_startup"
            // is also part of "fake_url_search_startup" and a plain search would mix up the two.
            EXPECT_TRUE (visits[visitsBefore].trimEnd().endsWith (juce::String (";; additional_data=") +
                                                                  way.additionalData))
                << visits[visitsBefore];
            // The next opening depends on this as well: setting the text to "kick" again is a
            // change only if the query no longer holds it.
            EXPECT_FALSE (browser->getSearchQuery().hasAnyCriteria()) << "the browser's query starts over";

            if (!suggestedTagsSeen)
            {
                // The new tab's suggested tags offer their own hint first.
                auto* first = shownHint();
                ASSERT_NE (first, nullptr);
                EXPECT_EQ (dynamic_cast<HelpDialogAudioFilters*> (first), nullptr)
                    << "the audio filters come after the suggested tags";
                // Putting the hint off closes it without confirming it. The click is delivered as
                // a message, so the closing has to be waited for before the next pass.
                first->getReadLaterButton().triggerClick();
                ASSERT_TRUE (svtest::pumpMessagesUntil ([] { return !isHelpDialogShowing(); }));
                continue;
            }

            auto* hint = dynamic_cast<HelpDialogAudioFilters*> (shownHint());
            ASSERT_NE (hint, nullptr);

            // The hint asks for the sidebar it points at.
            EXPECT_TRUE (
                svtest::pumpMessagesUntil ([&] { return sidebars.getCurrentSidebar() == audioFilters; }))
                << describeSidebarCommand();

            // Understood, it is not offered again.
            hint->getGotItButton().triggerClick();
            ASSERT_TRUE (svtest::pumpMessagesUntil ([] { return !isHelpDialogShowing(); }));
            EXPECT_TRUE ((bool)zel::getAppOptions()->getValue ("optionHasShownHelpDialogAudioFilters"));
            // Opened the same way a second time. The new tab must come as before, making two more
            // than at the start of the pass, but without a hint, since both are now marked as
            // seen.
            openAndSettle (way.open);
            EXPECT_EQ (countPages<SvFilterResultsViewContainer>(), pagesBefore + 2);
            EXPECT_EQ (shownHint(), nullptr) << "offered a second time";
            EXPECT_FALSE (isHelpDialogShowing());
        }
    }

    // Takes the window off the screen again before TearDown destroys the content.
    content->setVisible (false);
    content->removeFromDesktop();
}
} // namespace samplebrowsertest
