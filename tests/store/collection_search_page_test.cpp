// The collection search page against the stand-in service: the first page and then, as the grid
// scrolls, the pages of the placeholders it shows; the short-page fault; what the header starts
// and does not start; closing the page while its request stalls. Without a service: the address
// and the drop-downs' choices.

#include "store_test_support.h"

#include <api/api_test_server.h>

#include <common/sv_message_pump.h>
#include <database/local_sample_database_schema.h>
#include <network/curl_worker_thread.h>
#include <store/sv_collection_search_page.h>
#include <store/sv_store_tiles.h>
#include <ui/sv_remote_image.h>
#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

namespace
{
const char* const searchPath = "/api/collections/search.xml";

/** What a grid cell shows now: the collection's name, "blank" for a placeholder, "" for none. */
juce::String shownAt (SvCollectionSearchPage& page, int index)
{
    const auto& tiles = page.getGrid().getTiles();
    const auto found = tiles.find (index);

    if (found == tiles.end())
        return {};

    if (auto* tile = dynamic_cast<CleanCollectionTile*> (found->second.get()))
        return tile->getItem().title;

    return found->second->getName() == "Blank for collection result: " + juce::String (index) ? "blank" : "?";
}

//==============================================================================
class CollectionSearchPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The transfers run on the network worker, as in the program; it reads the test
        // authority, which the stand-in made, when it starts.
        network = std::make_unique<CurlWorkerThread::ScopedReference>();
        ASSERT_TRUE (client.signIn());
        services.api = client.api.get();
        services.messageBus = &bus;
    }

    /** What the service answers the page's search (by name, other users' public ones left out),
        by result index.
    */
    std::vector<SvCollectionRow> expected (const juce::String& text = {})
    {
        std::vector<SvCollectionRow> rows;
        EXPECT_EQ (client.api->searchCollections (rows, nullptr, nullptr, 1, 500, text, juce::Uuid::null(), 2,
                                                  0, true),
                   ServerOutcome::success);
        return rows;
    }

    std::unique_ptr<SvCollectionSearchPage> openPage (int width, int height)
    {
        auto page = std::make_unique<SvCollectionSearchPage> (services, std::set<juce::Uuid>{},
                                                              juce::String(), juce::Uuid::null(), 2, 0);
        page->setSize (width, height);
        return page;
    }

    /** Every tile the grid holds shows its collection (no placeholder left). */
    static bool allShown (SvCollectionSearchPage& page, const std::vector<SvCollectionRow>& rows)
    {
        const auto& tiles = page.getGrid().getTiles();

        if (tiles.empty() || page.getNumItems() != (int)rows.size())
            return false;

        for (const auto& [index, tile] : tiles)
            if (index >= (int)rows.size() || shownAt (page, index) != rows[(size_t)index].name)
                return false;

        return true;
    }

    int searchRequests() const { return client.server.countRequests (searchPath); }

    svapitest::SignedInClient client{{{"bob", "bob-password"}}, {"bob"}};
    std::unique_ptr<CurlWorkerThread::ScopedReference> network;
    SimpleMessageManager bus;
    AppServices services;
};

//==============================================================================
TEST_F (CollectionSearchPageTest, ShowsTheFirstPageThenFetchesThePagesOfThePlaceholdersScrolledTo)
{
    // Alice's own collections beside the curated ones, so that the results run over five pages.
    for (int i = 0; i < 30; ++i)
    {
        SvCollectionRow row;
        row.id = juce::Uuid();
        row.name = "Alice Set " + juce::String (i).paddedLeft ('0', 2);
        row.position = i;
        ASSERT_EQ (client.api->createCollection (row), ServerOutcome::success);
    }

    const auto rows = expected();
    ASSERT_GT (rows.size(), 40u);

    auto page = openPage (1000, 700);
    EXPECT_EQ (page->getGrid().getEmptyText(), "Searching...");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return allShown (*page, rows); }));

    const auto& tiles = page->getGrid().getTiles();
    ASSERT_TRUE (dynamic_cast<CleanCollectionTile&> (*tiles.at (0)).isLarge());
    EXPECT_LT (tiles.rbegin()->first, 30) << "the grid makes the rows in view only";
    EXPECT_LE (searchRequests(), tiles.rbegin()->first / 10 + 2) << "only the pages of the tiles made";
    EXPECT_EQ (page->getGrid().getEmptyText(), "No results found. Try a different search?");

    // Scrolled to the end: the last results arrive in the placeholders made for them.
    auto& grid = page->getGrid();
    grid.setViewPosition (0, grid.getViewedComponent()->getHeight());
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return shownAt (*page, (int)rows.size() - 1).isNotEmpty(); }));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return allShown (*page, rows); }));
    EXPECT_EQ (shownAt (*page, (int)rows.size() - 1), rows.back().name);
}

TEST_F (CollectionSearchPageTest, AShortPageFromTheServiceIsAskedAgainAsAPageOf20AndLandsInPlace)
{
    const auto rows = expected();
    ASSERT_GT (rows.size(), 10u);

    storetest::UsageLogCapture log;
    client.server.setFault (R"({"path":"/api/collections/search.xml","kind":"short_page","items":8})");
    auto page = openPage (1000, 1400);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return allShown (*page, rows); }));

    // Results 8 and 9, missing from the short answer, came with the page of 20.
    for (const auto index : {7, 8, 9, 10})
        EXPECT_EQ (shownAt (*page, index), rows[(size_t)index].name) << index;

    page.reset();
    const auto warnings =
        log.finishAndFind ("SonivaultApi::runCollectionsSearch fetched 8 items instead of 10");
    EXPECT_EQ (warnings.size(), 1);
}

TEST_F (CollectionSearchPageTest, ReturnAndTheClearButtonSearchTypingAndClearingNothingDoNot)
{
    auto page = openPage (1000, 700);
    const auto all = expected();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return allShown (*page, all); }));
    auto* worker = page->getWorker();
    ASSERT_NE (worker, nullptr);

    auto& field = page->getHeader().getSearchField();
    auto& editor = field.getEditor();
    const auto settledAfter = [&] (int requestsBefore) {
        return svtest::pumpMessagesUntil ([&]
                                          { return worker->isIdle() && searchRequests() > requestsBefore; });
    };

    // The clear button of an empty field, and typing alone, start nothing.
    const auto before = searchRequests();
    field.getClearButton().clicked();
    editor.setText ("Dusty", true);
    EXPECT_EQ (page->getSearchText(), "");

    // Return searches the text as typed; a text that finds nothing says so.
    editor.setText ("no such collection ", true);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return page->getSearchText() == "no such collection "; }));
    ASSERT_TRUE (settledAfter (before));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return page->getNumItems() == 0; }));
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return page->getGrid().getEmptyText() == "No results found. Try a different search?"; }));
    EXPECT_EQ (searchRequests(), before + 1);

    // The clear button of a filled field searches everything again.
    field.getClearButton().clicked();
    EXPECT_EQ (page->getSearchText(), "");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return allShown (*page, all); }));
}

TEST_F (CollectionSearchPageTest, ClosingThePageWhileItsRequestStallsCancelsTheRequest)
{
    auto* transfers = &network->worker;
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return transfers->getNumRunningConnections() == 0; }));

    // Longer than the 20 s a thread gets to stop, after which the process would be ended.
    client.server.setFault (R"({"path":"/api/collections/search.xml","kind":"stall","ms":120000})");
    auto page = openPage (1000, 700);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return transfers->getNumRunningConnections() > 0; }));
    EXPECT_EQ (page->getNumItems(), 0);

    page.reset();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return transfers->getNumRunningConnections() == 0; }));
}

TEST_F (CollectionSearchPageTest, PictureOfAScrolledSearchWithTheServedCovers)
{
    // The assets the page and its tiles draw: the reel logo behind the grid, the tiles' icons.
    for (const auto* folder : {"icons", "product_images"})
        if (const auto installed = zel::getAssetsFolder().getChildFile (folder); !installed.isDirectory())
            svtest::getRepositoryAssetsFolder().getChildFile (folder).copyDirectoryTo (installed);

    zel::getUserAppDataFolder().getChildFile ("image_cache").deleteRecursively();

    const auto rows = expected();
    ASSERT_GE (rows.size(), 10u);

    auto page = openPage (1000, 760);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return allShown (*page, rows); }));
    page->getGrid().setViewPosition (0, 140);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return allShown (*page, rows); }));

    // Tiles load covers as plain web images, without the token: a cover that the service hands
    // out to signed-in users only stays the default one.
    std::set<juce::String> publicCovers;

    for (const auto& row : rows)
    {
        int status = 0;
        const auto address = row.imageUrl.get();

        if (SvURL (address).createInputStream (false, nullptr, nullptr, {}, 10000, nullptr, &status) !=
                nullptr &&
            status == 200)
            publicCovers.insert (address);
    }

    ASSERT_GE (publicCovers.size(), rows.size() - 1);

    // A downloaded cover is drawn only once its copy scaled to the tile has come back from the
    // scaling threads; until then the tile shows the plain background.
    const auto coversShown = [&]
    {
        for (const auto& [index, tile] : page->getGrid().getTiles())
            if (auto* collection = dynamic_cast<CleanCollectionTile*> (tile.get()))
                if (publicCovers.count (collection->getItem().image) > 0)
                    if (auto* drawable = collection->getImage().getDrawable();
                        drawable == nullptr || drawable->getState() != SvDrawableImage::ready)
                        return false;

        return true;
    };

    ASSERT_TRUE (svtest::pumpMessagesUntil (coversShown, 60000)) << "a cover was not shown";

    const auto picture = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    const auto outputFolder = svtest::getTestOutputFolder();
    outputFolder.createDirectory();
    const auto file = outputFolder.getChildFile ("collection_search.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    // Each tile in view shows a served cover: a saturated colour of the collection's own.
    int coversSeen = 0;

    for (const auto& [index, tile] : page->getGrid().getTiles())
    {
        auto* collection = dynamic_cast<CleanCollectionTile*> (tile.get());
        ASSERT_NE (collection, nullptr) << index;
        const auto cover =
            page->getLocalArea (&collection->getImage(), collection->getImage().getLocalBounds());
        const auto visible = cover.getIntersection (page->getLocalBounds());

        if (visible.getHeight() < 20 || visible.getWidth() < 20 ||
            publicCovers.count (collection->getItem().image) == 0)
            continue;

        // Beside the title drawn into the cover, in its margin.
        const auto colour = picture.getPixelAt (visible.getX() + 8, visible.getCentreY());
        EXPECT_GT (colour.getSaturation(), 0.3f) << index << " " << colour.toDisplayString (true);
        ++coversSeen;
    }

    EXPECT_GE (coversSeen, 4);
}

//==============================================================================
TEST (CollectionSearchPageWithoutService, ItsAddressReproducesTheSearchWithOnlySpacesEscaped)
{
    const juce::Uuid genre ("0f8fad5b-d9cb-469f-a165-70867728950e");
    const struct
    {
        const char* label;
        juce::String text;
        juce::Uuid genre;
        int order, direction;
        const char* address;
    } cases[] = {
        {"defaults of an address",
         {},
         juce::Uuid::null(),
         1,
         1,
         "sonivault://collections?order=modified&direction=reversed"},
        {"created, normal",
         {},
         juce::Uuid::null(),
         0,
         0,
         "sonivault://collections?order=created&direction=normal"},
        {"text with spaces and other signs", "deep house & more?", juce::Uuid::null(), 2, 0,
         "sonivault://collections?order=name&direction=normal&text=deep%20house%20&%20more?"},
        {"genre",
         {},
         genre,
         2,
         1,
         "sonivault://collections?order=name&direction=reversed&tag=0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"text and genre", "a b", genre, 0, 1,
         "sonivault://collections?order=created&direction=reversed&text=a%20b&tag=0f8fad5b-d9cb-469f-a165-"
         "70867728950e"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SvCollectionSearchPage page (AppServices(), {}, c.text, c.genre, c.order, c.direction);
        EXPECT_EQ (page.getAddress(), c.address);
        EXPECT_EQ (page.getTitle(), "Collections");
        EXPECT_FALSE (page.allowsAuditionPlayer());
        EXPECT_EQ (page.getNumItems(), 0);
    }
}

TEST (CollectionSearchPageWithoutService, TheDropDownsOfferTheGivenGenresAndSetOrderAndDirection)
{
    const juce::Uuid extra ("11111111-2222-4333-8444-555555555555");
    const juce::Uuid chosen ("0f8fad5b-d9cb-469f-a165-70867728950e"); // no child of the genre root
    SvCollectionSearchPage page (AppServices(), {extra}, {}, chosen, 0, 1);
    auto& header = page.getHeader();
    EXPECT_EQ (header.getName(), "CollectionSearchHeader");
    EXPECT_EQ (header.getSortSelector().getName(), "Collection SortSelector");

    const auto& genres = header.getGenreSelector().getGenres();
    EXPECT_EQ (std::set<juce::Uuid> (genres.begin(), genres.end()), (std::set<juce::Uuid>{extra, chosen}));

    /** Runs the action of the menu item with that text under that section header. */
    const auto choose =
        [] (SearchHeaderDropDown& dropDown, const juce::String& section, const juce::String& text)
    {
        auto menu = dropDown.buildMenu();
        juce::String currentSection;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();

            if (item.isSectionHeader)
                currentSection = item.text;
            else if (item.text == text && currentSection == section && item.action)
            {
                item.action();
                return true;
            }
        }

        return false;
    };

    const struct
    {
        const char* section;
        const char* item;
        int order, direction;
        const char* shown;
    } sorts[] = {
        {"Reversed", "Name", 2, 1, "Name"},
        {"Normal", "Name", 2, 0, "Name"},
        {"Reversed", "Created date", 0, 1, "Created date"},
        {"Normal", "Modified date", 1, 0, "Modified date"},
    };

    auto& sort = header.getSortSelector();

    for (const auto& s : sorts)
    {
        SCOPED_TRACE (juce::String (s.section) + " " + s.item);
        ASSERT_TRUE (choose (sort, s.section, s.item));
        EXPECT_EQ (page.getOrder(), s.order);
        EXPECT_EQ (page.getDirection(), s.direction);
        EXPECT_EQ (sort.getChoiceText(), s.shown);
        EXPECT_EQ (sort.isReversed(), s.direction == 1);
    }

    auto& genre = header.getGenreSelector();
    EXPECT_EQ (genre.getChoiceText(), chosen.toDashedString())
        << "a genre the catalogue lacks shows its uuid";
    ASSERT_TRUE (choose (genre, {}, "- Any Genre -"));
    EXPECT_TRUE (page.getGenre().isNull());
    EXPECT_EQ (genre.getChoiceText(), "Any Genre");
    ASSERT_TRUE (choose (genre, {}, extra.toDashedString()));
    EXPECT_EQ (page.getGenre(), extra);
}
} // namespace
