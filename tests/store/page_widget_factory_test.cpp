// What a page description's rows become: each widget type (names in their exact case) with the
// sizes and tiles it fixes, the rows that yield nothing and what they log, the limits on the
// service's answer, and the "Collections" carousel, filled in the background from its address
// only while it exists, whose "See All" opens the collection search for the known tags.

#include "store_test_support.h"

#include <api/sv_collection_row.h>
#include <browser/view_stack_harness.h>
#include <common/sv_message_pump.h>
#include <foundation/sv_thread_pool.h>
#include <store/sv_banner_tiles.h>
#include <store/sv_carousel_auto_scroll.h>
#include <store/sv_carousel_prev_next_show_all.h>
#include <store/sv_collection_search_page.h>
#include <store/sv_home_page_header.h>
#include <store/sv_page_description.h>
#include <store/sv_page_widget_factory.h>
#include <store/sv_page_widgets.h>
#include <store/sv_product_grid_view.h>
#include <store/sv_sidebar_widgets.h>
#include <store/sv_store_tiles.h>
#include <svsdk/sv_tag_manager.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace pagewidgetfactorytest
{
// Builds page descriptions from small XML snippets, asks the column "main" for the widget of a
// row, and checks the component or null that comes back. The fixture points the shared services at
// an API double, a thread pool and a tag manager holding one known tag, so whatever a carousel
// loads later runs through objects a test can steer and inspect. A collection list arrives in two
// stages, a pool job and then a message, so tests pump messages before they count tiles. The log
// tests start a capture first, then parse and create, and search the finished log for their
// messages.
struct NoTagService : public svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    // The xml pointer is left as it came, so no tag gets in through a download and the tags known
    // are the ones SetUp adds.
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

/** Answers collection lists with the rows it is given and remembers the addresses asked. */
class CollectionListApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    int getCollectionList (std::vector<SvCollectionRow>& rows, const juce::String& address) override
    {
        // Pool threads call this while the test thread may be reading the addresses.
        std::lock_guard<std::mutex> lock (mutex);
        // Recorded before the outcome is looked at, so failed and rejected requests count as asked
        // too.
        addresses.add (address);

        // On any other outcome the caller's rows stay untouched; on success the answer is appended
        // to what they already hold.
        if (outcome == ServerOutcome::success)
            rows.insert (rows.end(), answer.begin(), answer.end());

        return outcome;
    }

    juce::StringArray askedAddresses()
    {
        // The copy is made under the lock, so the caller can use it while a job adds further
        // addresses.
        std::lock_guard<std::mutex> lock (mutex);
        return addresses;
    }

    // Neither this nor the outcome is guarded by the mutex. Set both before creating a carousel
    // that loads, and change them again only after settle().
    std::vector<SvCollectionRow> answer;
    int outcome = ServerOutcome::success;

private:
    std::mutex mutex;
    juce::StringArray addresses;
};

// The two tags differ only in their last digits. SetUp adds this one to the tag manager; the other
// stays unknown to it.
const juce::Uuid catalogueTag ("7a000000-0000-4000-8000-000000000001");
const juce::Uuid strangerTag ("7a000000-0000-4000-8000-0000000000ff");

SvCollectionRow collectionRow (const juce::String& name, std::vector<juce::Uuid> tags)
{
    SvCollectionRow row;
    // A default-constructed Uuid is random, unlike Uuid::null(), so rows built here have distinct
    // ids.
    row.id = juce::Uuid();
    row.name = name;
    row.tags = std::move (tags);
    return row;
}

class PageWidgetFactoryTest : public storetest::CatalogueFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, so the service pointers assigned below are the ones that stay.
        CatalogueFixture::SetUp();
        // The product ids 1 and 2 are the ones the items of twoProducts refer to.
        put ({1, "Dusty Keys", "https://img.invalid/1.jpg", "", "https://img.invalid/1b.jpg", "Label", 3, "2024-01-01"});
        put ({2, "Warm Bass", "https://img.invalid/2.jpg", "", "https://img.invalid/2b.jpg", "Label", 3, "2024-02-01"});

        svsdk::SvTag tag;
        tag.uuid = catalogueTag;
        tag.name = "Known";
        tags.addTag (tag, false);

        // These are plain pointers to members of this fixture, so a widget must not use the
        // services after the test object is gone.
        services.api = &collectionsApi;
        services.threadPool = &pool;
        services.tagManager = &tags;
    }

    /** A description of one "main" column holding these rows. */
    std::unique_ptr<SvPageDescription> describe (const juce::String& rows)
    {
        // The rows are pasted in as they are and must be well-formed inside a column. If they are
        // not, parseXML gives null, which is reported here and passed on as a null description.
        auto xml = juce::parseXML ("<page><column id=\"main\">" + rows + "</column></page>");
        EXPECT_NE (xml, nullptr);
        return xml != nullptr ? std::make_unique<SvPageDescription> (services, *xml) : nullptr;
    }

    /** The widget of the only row of a description. */
    std::unique_ptr<juce::Component> widgetOf (const juce::String& row)
    {
        // The description ends with this function while the widget lives on, so every widget
        // obtained this way has to work without it. The column needs no null check because
        // describe() always writes one called "main".
        auto description = describe (row);
        return description != nullptr ? description->getColumn ("main")->createWidget (0, nullptr) : nullptr;
    }

    std::unique_ptr<SvCarouselComponentPrevNextShowAll> collectionsCarousel (const juce::String& attributes)
    {
        // The attributes go into the tag unescaped, so they have to be valid XML attribute text.
        auto widget = widgetOf ("<row><widget id=\"Collections\" " + attributes + "/></row>");
        auto* carousel = dynamic_cast<SvCarouselComponentPrevNextShowAll*> (widget.get());
        EXPECT_NE (carousel, nullptr);

        if (carousel == nullptr)
            return nullptr;

        // Ownership moves only after the cast has succeeded. On a failed cast the first pointer
        // still owns the widget and deletes it.
        widget.release();
        return std::unique_ptr<SvCarouselComponentPrevNextShowAll> (carousel);
    }

    /** Waits until no load runs any more, then hands out what the finished ones queued. */
    void settle()
    {
        // The order matters: a job queues its result before it ends, so messages are delivered
        // only once the job count is zero. A failed assertion leaves just this function, and the
        // calling test carries on.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return pool.getThreadPool().getNumJobs() == 0; }));
        svtest::deliverPendingMessages();
    }

    // Declared ahead of the pool, since members are destroyed in reverse order: the pool goes
    // first, while the API its jobs call still exists.
    CollectionListApi collectionsApi{status, nullptr};
    NoTagService tagService;
    // Takes the tag service declared above it, so these two must keep their order.
    svsdk::TagManager tags{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    SvThreadPool pool{2};
};

// The pointer is borrowed; the component keeps its owner. A null component gives null just like
// one of another type, so one check for non-null covers both.
template <class Widget> Widget* as (const std::unique_ptr<juce::Component>& component)
{
    return dynamic_cast<Widget*> (component.get());
}

// A plain character pointer, which cannot be joined to a string literal with +. Wrap it in a
// juce::String first, as the tests do.
constexpr const char* twoProducts = "<items><item id=\"1\"/><item id=\"2\"/></items>";
} // namespace pagewidgetfactorytest

using pagewidgetfactorytest::as;
using pagewidgetfactorytest::collectionRow;
using pagewidgetfactorytest::catalogueTag;
using pagewidgetfactorytest::PageWidgetFactoryTest;
using pagewidgetfactorytest::twoProducts;
using pagewidgetfactorytest::strangerTag;

//==============================================================================
TEST_F (PageWidgetFactoryTest, EveryTypeBuildsItsWidgetWithTheSizeItFixes)
{
    using Check = std::function<void (const std::unique_ptr<juce::Component>&)>;

    struct Case
    {
        juce::String row;
        // An ASSERT inside a check returns from that lambda alone, so the remaining cases still
        // run.
        Check check;
    };

    const juce::String products (twoProducts);

    for (const auto& c : std::vector<Case>{
             {R"(<widget id="FreeAndExclusiveLinks"/>)",
              [] (auto& w) { EXPECT_NE (as<FreeAndExclusiveLinks> (w), nullptr); }},
             {R"(<widget id="Header" title="Explore" SHOWALLPACKS="True" showAllCollections="yes"/>)",
              [] (auto& w)
              {
                  auto* header = as<HomePageHeader> (w);
                  ASSERT_NE (header, nullptr);
                  EXPECT_EQ (header->getTitleLabel().getText(), "Explore");
                  EXPECT_EQ (header->getHeight(), HomePageHeader::headerHeight);
                  EXPECT_TRUE (header->getPacksButton().isVisible()) << "\"true\" in any case";
                  EXPECT_FALSE (header->getCollectionsButton().isVisible()) << "only \"true\" counts";
              }},
             {R"(<widget id="Separator"/>)",
              [] (auto& w)
              {
                  ASSERT_NE (as<SeparatorRow> (w), nullptr);
                  EXPECT_EQ (w->getHeight(), 40);
              }},
             {R"(<widget id="ProductTitle" bgcolour="#102030" title="Banner"/>)",
              [] (auto& w) { EXPECT_NE (as<SvPagesProductTitleWidget> (w), nullptr); }},
             // Small banners however the type is written; covers otherwise, also without a type.
             {R"(<widget id="MainHorizontalSlider" type="BANNER_MINIMAL" title="New">)" + products + "</widget>",
              [] (auto& w)
              {
                  auto* carousel = as<SvCarouselComponentPrevNextShowAll> (w);
                  ASSERT_NE (carousel, nullptr);
                  EXPECT_NE (dynamic_cast<ProductMiniBannerTileFactory*> (&carousel->getTileFactory()), nullptr);
                  EXPECT_EQ (carousel->getTitle(), "New");
                  // The banner type makes the difference in height: 160 + 30 = 190 here, against
                  // 305 + 30 = 335 for the covers in the next case.
                  EXPECT_EQ (carousel->getHeight(), 160 + 30);
                  EXPECT_EQ (carousel->getStripe().getTileCount(), 2);
              }},
             {R"(<widget id="MainHorizontalSlider" title="Covers">)" + products + "</widget>",
              [] (auto& w)
              {
                  auto* carousel = as<SvCarouselComponentPrevNextShowAll> (w);
                  ASSERT_NE (carousel, nullptr);
                  EXPECT_NE (dynamic_cast<ProductCoverTileFactory*> (&carousel->getTileFactory()), nullptr);
                  EXPECT_EQ (carousel->getHeight(), 305 + 30);
              }},
             {R"(<widget id="MainHorizontalSlider" title="Empty"/>)", [] (auto& w) { EXPECT_EQ (w, nullptr); }},
             {R"(<widget id="MainHorizontalTopSlider" title="Top">)" + products + "</widget>",
              [] (auto& w)
              {
                  auto* carousel = as<SvCarouselComponentAutoScroll> (w);
                  ASSERT_NE (carousel, nullptr);
                  EXPECT_NE (dynamic_cast<ProductMainBannerTileFactory*> (&carousel->getTileFactory()), nullptr);
                  // The plain 310 has no 30 added, unlike the sliders with a "See All" button.
                  EXPECT_EQ (carousel->getHeight(), 310);
                  EXPECT_EQ (carousel->getStripe().getTileCount(), 2);
                  EXPECT_TRUE (carousel->isAutoMoveWaiting()) << "the factory starts the automatic move";
              }},
             {R"(<widget id="SidebarHeading" TEXT="Help"/>)",
              [] (auto& w)
              {
                  auto* heading = as<SidebarHeading> (w);
                  ASSERT_NE (heading, nullptr);
                  EXPECT_EQ (heading->getText(), "Help");
                  // The height is fixed at creation while the width stays 0 until a parent lays
                  // the heading out.
                  EXPECT_EQ (heading->getBounds(), juce::Rectangle<int> (0, 0, 0, 24));
              }},
             {R"(<widget id="SidebarTextList">)" + products + "</widget>",
              [] (auto& w) { EXPECT_NE (as<SidebarTextListWidget> (w), nullptr); }},
             {R"(<widget id="SidebarCoverList" number="true">)" + products + "</widget>",
              [] (auto& w)
              {
                  auto* list = as<SidebarCoverList> (w);
                  ASSERT_NE (list, nullptr);
                  EXPECT_TRUE (list->isNumbered());
                  EXPECT_EQ (list->getEntries().size(), 2u);
                  EXPECT_EQ (list->getHeight(), 140);
              }},
             {R"(<widget id="SidebarCoverList" number="1">)" + products + "</widget>",
              [] (auto& w)
              {
                  auto* list = as<SidebarCoverList> (w);
                  ASSERT_NE (list, nullptr);
                  EXPECT_FALSE (list->isNumbered()) << "only \"true\" numbers the list";
              }},
             {R"(<widget id="SidebarFullWidthImage" imagewidth="600" imageheight="300">)" + products +
                  "</widget>",
              [] (auto& w)
              {
                  auto* image = as<SidebarFullWidthImage> (w);
                  ASSERT_NE (image, nullptr);
                  EXPECT_EQ (image->getItem().productId, 1) << "the first item";
                  // The height passed in is replaced during the resize by one that keeps the
                  // image's proportions: 280 * 300 / 600 = 140.
                  w->setSize (280, 0);
                  EXPECT_EQ (w->getHeight(), 140);
              }},
             {R"(<widget id="SidebarFullWidthImage" imagewidth="x" imageheight="300">)" + products +
                  "</widget>",
              [] (auto& w)
              {
                  ASSERT_NE (w, nullptr);
                  w->setSize (280, 0);
                  EXPECT_EQ (w->getHeight(), 0) << "a width that is no number gives no height";
              }},
             {R"(<widget id="SidebarFullWidthImage" imagewidth="600" imageheight="300"/>)",
              [] (auto& w) { EXPECT_EQ (w, nullptr); }},
             {R"(<widget id="ProductGrid"/>)",
              [] (auto& w)
              {
                  ASSERT_NE (w, nullptr);
                  EXPECT_EQ (w->getName(), "dummy");
                  EXPECT_TRUE (w->getBounds().isEmpty());
              }},
             {R"(<widget id="LargeButtons">)" + products + "</widget>",
              [] (auto& w) { EXPECT_NE (as<SvConfigurableButtonBlock> (w), nullptr); }},
             {R"(<widget id="SupportArticle">)" + products + "</widget>",
              [] (auto& w) { EXPECT_NE (as<SvSupportArticle> (w), nullptr); }},
             {R"(<widget id="SupportArticle"/>)", [] (auto& w) { EXPECT_EQ (w, nullptr); }},
             {R"(<widget id="MainLogoGrid">)" + products + "</widget>",
              [] (auto& w) { EXPECT_NE (as<MainLogoGridWidget> (w), nullptr); }},
             // Type names are exact: the attribute key is not, yet "ID" names no type.
             {R"(<widget id="mainLogoGrid"/>)", [] (auto& w) { EXPECT_EQ (w, nullptr); }},
             {R"(<widget ID="MainLogoGrid"/>)", [] (auto& w) { EXPECT_EQ (w, nullptr); }},
         })
    {
        // The checks share one loop, so the row text is what identifies the failing case.
        SCOPED_TRACE (c.row.toStdString());
        c.check (widgetOf ("<row>" + c.row + "</row>"));
    }
}

TEST_F (PageWidgetFactoryTest, AHeadersLinksTravelOnTheBusAfterItsDescriptionIsGone)
{
    // Has to exist before the click, or the link would pass with nobody recording it.
    storetest::FollowedLinks followed (bus);
    auto header = widgetOf (R"(<row><widget id="Header" title="Label" showAllPacks="true"/></row>)");
    ASSERT_NE (as<HomePageHeader> (header), nullptr);

    // Calls the handler directly; the link itself still travels as a message, hence the delivery
    // before the comparison.
    as<HomePageHeader> (header)->getPacksButton().clicked();
    svtest::deliverPendingMessages();
    // Comparing the whole array also proves that the link was sent once.
    EXPECT_EQ (followed.links, juce::StringArray ("sonivault://products"));
}

TEST_F (PageWidgetFactoryTest, RowsThatYieldNothingSayWhyInTheLog)
{
    storetest::UsageLogCapture log;
    auto description = describe (R"(<row><widget id="mainLogoGrid"/></row>
                                    <row><widget id="SupportArticle"/></row>
                                    <row><widget id="ProductGrid"/></row>
                                    <row/>
                                    <row><widget ID="MainLogoGrid" Extra="kept"/></row>
                                    <column/>)");
    ASSERT_NE (description, nullptr);
    const auto* column = description->getColumn ("main");
    // Six elements give five rows: the empty row keeps its place, while the nested column is no
    // row at all.
    ASSERT_EQ (column->getRows().size(), 5u);

    // Index 4, because the empty row before it still occupies index 3.
    const auto& upperCaseId = column->getRows()[4];
    EXPECT_TRUE (upperCaseId.type.isEmpty()) << "the type is read from \"id\" only";
    EXPECT_EQ (upperCaseId.getAttribute ("id"), "MainLogoGrid") << "while the attributes ignore case";
    EXPECT_EQ (upperCaseId.getAttribute ("EXTRA"), "kept");

    // The widgets are thrown away; creating them is what writes the log lines counted below.
    for (int i = 0; i < 5; ++i)
        column->createWidget (i, nullptr);

    EXPECT_EQ (column->createWidget (5, nullptr), nullptr) << "past the rows, silently";

    // Three of the five rows end here: the misspelt type at 0, the empty row at 3 and the one
    // without a type at 4. SupportArticle and ProductGrid log messages of their own.
    const auto notFound = log.finishAndFind ("widget not found");
    ASSERT_EQ (notFound.size(), 3) << notFound.joinIntoString ("\n");
    EXPECT_TRUE (notFound[0].contains ("mainLogoGrid"));
}

TEST_F (PageWidgetFactoryTest, WarningsAndTheOneErrorCarryTheirCriticality)
{
    // Starts before the description is built, because the empty row and the stray tag are reported
    // while parsing. No widget is created for either of them below.
    storetest::UsageLogCapture log;
    auto description = describe (R"(<row><widget id="SupportArticle"/></row>
                                    <row><widget id="ProductGrid"/></row>
                                    <row/><stray/>)");
    ASSERT_NE (description, nullptr);
    description->getColumn ("main")->createWidget (0, nullptr);
    description->getColumn ("main")->createWidget (1, nullptr);

    const auto lines = log.finishAndFind ("criticality=");
    // Gives the first line holding the message, or an empty string. An empty string contains none
    // of the expected words, so a missing message fails its expectation.
    const auto find = [&lines] (const char* message)
    {
        for (const auto& line : lines)
            if (line.contains (message))
                return line;

        return juce::String();
    };

    EXPECT_TRUE (find ("SupportArticle has no item specified").contains ("criticality=WARNING"));
    EXPECT_TRUE (find ("ProductGrid not available").contains ("criticality=ERROR")) << "shown to the user";
    EXPECT_TRUE (find ("row with no widget").contains ("criticality=WARNING"));
    EXPECT_TRUE (find ("unexpected xml tag").contains ("stray"));
}

TEST_F (PageWidgetFactoryTest, AnAnswerKeepsOnlySoManyRowsAndItems)
{
    juce::String manyItems;

    // Five more than the limit, numbered from 0, so the last link kept shows which end was cut.
    for (int i = 0; i < SvPageDescription::Column::maxItemsPerWidget + 5; ++i)
        manyItems << "<item url=\"sonivault://x/" << i << "\" text=\"t\"/>";

    // This row goes first so that it survives the row limit and can be checked as the front one.
    juce::String rows = "<row><widget id=\"SidebarTextList\"><items>" + manyItems + "</items></widget></row>";

    for (int i = 0; i < SvPageDescription::Column::maxRowsPerColumn + 5; ++i)
        rows << "<row><widget id=\"Separator\"/></row>";

    storetest::UsageLogCapture log;
    auto description = describe (rows);
    ASSERT_NE (description, nullptr);
    const auto& kept = description->getColumn ("main")->getRows();
    ASSERT_EQ ((int)kept.size(), SvPageDescription::Column::maxRowsPerColumn);
    EXPECT_EQ ((int)kept.front().items.size(), SvPageDescription::Column::maxItemsPerWidget);
    EXPECT_EQ (kept.front().items.back().link, "sonivault://x/" + juce::String (SvPageDescription::Column::maxItemsPerWidget - 1))
        << "the first ones, in order";
    // Five items and six rows are dropped, the sixth because the text list also takes a row, yet
    // the log gains just two records.
    EXPECT_EQ (log.finishAndFind ("too many").size(), 2) << "one record for each cut, not one per dropped element";
}

//==============================================================================
TEST_F (PageWidgetFactoryTest, CollectionsFillFromTheirAddressAndSeeAllSearchesTheKnownTags)
{
    // The rows cover three kinds of tag: one the catalogue knows, one it does not, and the null
    // id. The search further down is expected to receive the first and the last.
    collectionsApi.answer = {collectionRow ("First", {catalogueTag, strangerTag}),
                             collectionRow ("Second", {juce::Uuid::null()})};

    svtest::ViewStackHarness harness;
    auto carousel = collectionsCarousel (R"(title="" api_url="/api/collections.xml?curated=1")");
    ASSERT_NE (carousel, nullptr);
    EXPECT_EQ (carousel->getTitle(), SvPageWidgetFactory::defaultCollectionsTitle);
    EXPECT_NE (dynamic_cast<DescriptiveCollectionTileFactory*> (&carousel->getTileFactory()), nullptr);
    EXPECT_EQ (carousel->getHeight(), 310 + 30);
    // Holds even if the job has already finished, since its result waits in the message queue and
    // nothing has pumped messages yet.
    EXPECT_EQ (carousel->getStripe().getTileCount(), 0) << "empty until the list arrives";

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return carousel->getStripe().getTileCount() == 2; }));
    EXPECT_EQ (collectionsApi.askedAddresses(), juce::StringArray ("/api/collections.xml?curated=1"));

    harness.stack.addAndMakeVisible (*carousel);
    const auto layersBefore = harness.stack.getNumLayers();
    // triggerClick() posts the click instead of running it, so the new layer appears only while
    // messages are pumped.
    carousel->getShowAllButton().triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return harness.stack.getNumLayers() == layersBefore + 1; }));

    // Layers are counted from 0, so the former count is the index of the new one.
    auto* search = dynamic_cast<SvCollectionSearchPage*> (harness.stack.getLayer (layersBefore));
    ASSERT_NE (search, nullptr);
    EXPECT_EQ (search->getExtraGenres(), (std::set<juce::Uuid>{juce::Uuid::null(), catalogueTag}))
        << "tags the catalogue does not know are left out";
    // The carousel belongs to the unique_ptr and the stack merely shows it, so it is taken out
    // before the locals are destroyed.
    harness.stack.removeChildComponent (carousel.get());
}

TEST_F (PageWidgetFactoryTest, ACollectionsCarouselWithoutAUsableListStaysEmpty)
{
    struct Case
    {
        const char* name;
        juce::String attributes;
        int outcome;
        // Whether a request must reach the API. A failing or refused address is still asked for; a
        // missing or blank one must not be.
        bool asks;
    };

    // A usable row is on offer throughout, so a carousel that asked without an address, or showed
    // rows after a failure, would gain a tile and be caught.
    collectionsApi.answer = {collectionRow ("Never shown", {})};

    for (const auto& c : {
             Case{"the list fails", R"(api_url="/api/collections.xml")", ServerOutcome::failed, true},
             Case{"the web API refuses the address", R"(api_url="https://elsewhere.invalid/x.xml")",
                  ServerOutcome::rejected, true},
             Case{"no address", R"(title="T")", ServerOutcome::success, false},
             Case{"a blank address", R"(api_url="  ")", ServerOutcome::success, false},
         })
    {
        SCOPED_TRACE (c.name);
        collectionsApi.outcome = c.outcome;
        // The API double keeps its addresses over all the cases, so each case compares with the
        // count before it.
        const auto asked = collectionsApi.askedAddresses().size();

        auto carousel = collectionsCarousel (c.attributes);
        ASSERT_NE (carousel, nullptr);
        // Without this wait the zero tiles below would prove nothing, and a job still running
        // could read the outcome set for the next case.
        settle();

        EXPECT_EQ (carousel->getStripe().getTileCount(), 0);
        EXPECT_EQ (collectionsApi.askedAddresses().size(), asked + (c.asks ? 1 : 0))
            << "an empty address would have listed the user's own collections";
    }
}

TEST_F (PageWidgetFactoryTest, ACollectionsListArrivingAfterItsCarouselIsDroppedAndNothingStartsWhileThePoolShutsDown)
{
    collectionsApi.answer = {collectionRow ("Late", {})};

    {
        // No messages are pumped inside this block, so the carousel is gone before any result can
        // be delivered, however quickly the job runs.
        auto carousel = collectionsCarousel (R"(api_url="/api/collections.xml")");
        ASSERT_NE (carousel, nullptr);
    } // gone before the pool delivers

    settle(); // the delivery finds no carousel
    // The request is made even though its carousel has gone; it is the result that gets dropped.
    EXPECT_EQ (collectionsApi.askedAddresses().size(), 1);

    // Only the flag is set, the pool itself keeps running. It is cleared at the end so that the
    // teardown meets the pool as SetUp left it.
    pool.isShutdown = true;
    auto carousel = collectionsCarousel (R"(api_url="/api/collections.xml")");
    ASSERT_NE (carousel, nullptr);
    settle();
    EXPECT_EQ (collectionsApi.askedAddresses().size(), 1) << "a shut-down pool starts no load";
    EXPECT_EQ (carousel->getStripe().getTileCount(), 0);
    pool.isShutdown = false;
}

TEST_F (PageWidgetFactoryTest, SeeAllOfASliderOpensAProductGridOfItsItemsEachTime)
{
    svtest::ViewStackHarness harness;
    auto widget = widgetOf (R"(<row><widget id="MainHorizontalSlider" title="New packs">)" + juce::String (twoProducts) +
                            "</widget></row>");
    auto* carousel = as<SvCarouselComponentPrevNextShowAll> (widget);
    ASSERT_NE (carousel, nullptr);

    // The carousel has no parent yet, so the click finds no stack to open a page on. The harness
    // exists already, which lets the layer count show that nothing was added.
    carousel->getShowAllButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (harness.stack.getNumLayers(), 0) << "outside a page stack nothing opens";

    harness.stack.addAndMakeVisible (*carousel);

    // The second round checks that another click adds a second grid instead of reusing the first:
    // one layer after the first click, two after the second, the newest at index layers - 1.
    for (int layers = 1; layers <= 2; ++layers)
    {
        carousel->getShowAllButton().triggerClick();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return harness.stack.getNumLayers() == layers; }));
        auto* grid = dynamic_cast<ProductGridView*> (harness.stack.getLayer (layers - 1));
        ASSERT_NE (grid, nullptr);
        EXPECT_EQ (grid->getTitle(), "New packs");
        EXPECT_EQ (grid->getNumItems(), 2);
    }

    // The widget pointer still owns the carousel, so the stack has to let go of it before both are
    // destroyed.
    harness.stack.removeChildComponent (carousel);
}
