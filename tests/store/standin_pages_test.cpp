// The stand-in service's store pages as the program reads them: each parses into a description
// with a "main" and a "sidebar" column, every row of them builds its widget, the items find the
// catalogue's products and follow links the program accepts, and the home page's "Collections"
// carousel fills from the service's list.

#include "store_test_support.h"

#include <api/api_test_server.h>
#include <common/sv_message_pump.h>
#include <devserver/dev_server_routes.h>
#include <foundation/sv_thread_pool.h>
#include <network/curl_worker_thread.h>
#include <store/sv_carousel_prev_next_show_all.h>
#include <store/sv_pack_demo_buttons.h>
#include <store/sv_page_description.h>
#include <svsdk/sv_tag_manager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace standinpagestest
{
struct NoTagService : public svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

class StandInPagesTest : public storetest::CatalogueFixture
{
protected:
    void SetUp() override
    {
        CatalogueFixture::SetUp();
        network = std::make_unique<CurlWorkerThread::ScopedReference>();
        ASSERT_TRUE (client.signIn());

        // The catalogue the program would have synced from the same service.
        const auto site = client.server.tokenBase() + "/images/products/";

        for (const auto& p : liveShopProducts())
            put ({p.id, p.title, site + juce::String (p.id) + ".png", "",
                  site + juce::String (p.id) + "-banner.png", p.label, shopLabelId (p.label), "2024-01-01"});

        services.api = client.api.get();
        services.threadPool = &pool;
        services.tagManager = &tags;
    }

    void TearDown() override
    {
        // The carousels' loads end before the client goes.
        EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return pool.getThreadPool().getNumJobs() == 0; }));
    }

    std::unique_ptr<SvPageDescription> describe (const juce::String& name)
    {
        std::unique_ptr<juce::XmlElement> layout;
        EXPECT_EQ (client.api->getLayout (name, &layout), ServerOutcome::success) << name;
        return layout != nullptr ? std::make_unique<SvPageDescription> (services, *layout) : nullptr;
    }

    /** A sidebar layout of the stand-in, read as the sidebar that a page names it in reads it. */
    std::unique_ptr<SvPageDescription> describeSidebar (const juce::String& name)
    {
        std::unique_ptr<juce::XmlElement> layout;
        EXPECT_EQ (client.api->getSidebarLayout (name, &layout), ServerOutcome::success) << name;
        return layout != nullptr ? std::make_unique<SvPageDescription> (services, *layout) : nullptr;
    }

    svapitest::SignedInClient client{{{"guest", "guest-password"}}, {"guest"}};
    std::unique_ptr<CurlWorkerThread::ScopedReference> network;
    NoTagService tagService;
    svsdk::TagManager tags{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    SvThreadPool pool{2};
};
} // namespace standinpagestest

using standinpagestest::StandInPagesTest;

TEST_F (StandInPagesTest, EveryRowOfItsPagesBuildsAWidgetAndTogetherTheyUseEveryType)
{
    // Every type but "ProductGrid", which a page cannot hold: the program reports it to the
    // user, so the demo pages leave it out (the factory's own table covers it).
    const std::set<juce::String> allTypes{"FreeAndExclusiveLinks",
                                          "Header",
                                          "Separator",
                                          "ProductTitle",
                                          "MainHorizontalSlider",
                                          "Collections",
                                          "MainHorizontalTopSlider",
                                          "SidebarHeading",
                                          "SidebarCoverList",
                                          "SidebarTextList",
                                          "LargeButtons",
                                          "SupportArticle",
                                          "MainLogoGrid",
                                          "SidebarFullWidthImage"};

    storetest::UsageLogCapture log;
    std::set<juce::String> used;
    int rows = 0;

    for (const auto& name : std::vector<juce::String>{
             "home", "free", "charts", "label/" + juce::String (shopLabelId ("Kestrel Audio"))})
    {
        SCOPED_TRACE (name);
        const auto description = describe (name);
        ASSERT_NE (description, nullptr);
        EXPECT_EQ (description->getNumColumns(), 2);

        for (const char* columnId : {"main", "sidebar"})
        {
            SCOPED_TRACE (columnId);
            const auto* column = description->getColumn (columnId);
            ASSERT_NE (column, nullptr);

            // A column that names a sidebar layout shows that layout's column instead.
            std::unique_ptr<SvPageDescription> named;

            if (column->getLayoutName().isNotEmpty())
            {
                EXPECT_TRUE (column->getRows().empty());
                named = describeSidebar (column->getLayoutName());
                ASSERT_NE (named, nullptr);
                column = named->getColumn (columnId);
                ASSERT_NE (column, nullptr);
            }

            ASSERT_FALSE (column->getRows().empty());

            for (int i = 0; i < (int)column->getRows().size(); ++i, ++rows)
            {
                const auto& row = column->getRows()[(size_t)i];
                SCOPED_TRACE (row.type);
                used.insert (row.type);

                for (const auto& item : row.items)
                    EXPECT_NE (PackLinks::classify (item.link), PackLinks::Kind::refused) << item.link;

                EXPECT_NE (column->createWidget (i, nullptr), nullptr) << "no widget";
            }
        }
    }

    EXPECT_EQ (used, allTypes);
    EXPECT_GE (rows, 12 + 5) << "the home page alone has about a dozen rows and a sidebar";

    EXPECT_TRUE (log.finishAndFind ("widget not found").isEmpty());
}

TEST_F (StandInPagesTest, ItemsCarryTheirProductsAndLabelPagesTheirLabel)
{
    storetest::UsageLogCapture log;
    const auto home = describe ("home");
    ASSERT_NE (home, nullptr);
    EXPECT_EQ (home->getTitle(), "Explore");

    std::set<int> products;

    for (const auto& row : home->getColumn ("main")->getRows())
        for (const auto& item : row.items)
            if (item.isProduct())
            {
                products.insert (item.productId);
                EXPECT_TRUE (item.title.isNotEmpty()) << item.productId << ": the catalogue's title";
                EXPECT_TRUE (item.bannerImage.startsWith (client.server.tokenBase()));
            }

    EXPECT_GE (products.size(), 20u);

    // Each label's page is titled with its name and shows only its own packs.
    std::set<juce::String> labels;

    for (const auto& p : liveShopProducts())
        labels.insert (p.label);

    for (const auto& label : labels)
    {
        SCOPED_TRACE (label);
        const auto page = describe ("label/" + juce::String (shopLabelId (label)));
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->getTitle(), label);
        int packs = 0;

        for (const auto& row : page->getColumn ("main")->getRows())
            for (const auto& item : row.items)
            {
                EXPECT_EQ (item.subtitle, label) << item.title;
                ++packs;
            }

        EXPECT_GT (packs, 0);
    }

    EXPECT_TRUE (log.finishAndFind ("invalid SvPageLinkableItem").isEmpty());
}

TEST_F (StandInPagesTest, TheHomePagesCollectionsCarouselFillsFromTheServicesList)
{
    const auto home = describe ("home");
    ASSERT_NE (home, nullptr);
    const auto* column = home->getColumn ("main");
    std::unique_ptr<juce::Component> widget;

    for (int i = 0; i < (int)column->getRows().size() && widget == nullptr; ++i)
        if (column->getRows()[(size_t)i].type == "Collections")
            widget = column->createWidget (i, nullptr);

    auto* carousel = dynamic_cast<SvCarouselComponentPrevNextShowAll*> (widget.get());
    ASSERT_NE (carousel, nullptr);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return carousel->getStripe().getTileCount() > 0; }));
    EXPECT_GE (client.server.countRequests (curatedCollectionsPath, 200), 1);
}

// A carousel shows its own title line and the program heads each page itself ("Explore", or a
// label page's title): a header row that repeats either shows that title twice, once large and
// once again over the carousel.
TEST_F (StandInPagesTest, NoPageShowsASectionsTitleTwice)
{
    for (const auto& name : std::vector<juce::String>{
             "home", "free", "charts", "label/" + juce::String (shopLabelId ("Kestrel Audio"))})
    {
        SCOPED_TRACE (name);
        const auto description = describe (name);
        ASSERT_NE (description, nullptr);

        juce::StringArray shown{name.contains ("label") ? description->getTitle() : juce::String ("Explore")};

        for (const auto& row : description->getColumn ("main")->getRows())
        {
            // The self-moving carousel lays out no title line.
            if (row.type == "Header" || row.type == "MainHorizontalSlider")
                shown.add (row.getAttribute ("title"));
            else if (row.type == "Collections")
                shown.add (row.getAttribute ("title").isNotEmpty() ? row.getAttribute ("title")
                                                                   : juce::String ("Curated Collections"));
        }

        auto distinct = shown;
        distinct.removeDuplicates (true);
        EXPECT_EQ (distinct.size(), shown.size()) << shown.joinIntoString (", ");
    }
}
