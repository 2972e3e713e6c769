// The search box's products: which catalogue rows a typed text finds (wildcards in it taken
// literally), how a chosen product is opened, and the page of every match.

#include <api/fake_generic_api.h>
#include <api/product_information_database.h>
#include <browser/sv_custom_url_handler.h>
#include <common/sv_recording_status.h>
#include <common/sv_test_support.h>
#include <database/z_sqlite.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_crash_submitter.h>
#include <store/sv_product_grid_opener.h>
#include <store/sv_product_information_provider.h>

#include <gtest/gtest.h>

#include <vector>

namespace productprovidertest
{
/** Stands where the sample browser does: records the grid pages it is asked to open. */
struct RecordingGridBrowser : public juce::Component, public ProductGridOpener
{
    void openProductsById (const std::vector<int>& productIds, const juce::String& title) override
    {
        pages.push_back ({productIds, title});
    }

    struct Page
    {
        std::vector<int> ids;
        juce::String title;
    };

    std::vector<Page> pages;
};

class ProductProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (database.isOpen());
        {
            StatementResetter clear (database.getDatabase().prepare ("delete from products"));

            while (clear->step() && !clear->done)
            {
            }
        }

        put (1, "Deep House Drums");
        put (2, "Lo_Fi Keys");
        put (3, "LoxFi Beats");   // what "Lo_Fi" would find if "_" were a wildcard
        put (4, "100% Analog");
        put (5, "100 Bass Hits"); // what "100%" would find if "%" were a wildcard
        put (6, "Back\\slash Loops");
        put (7, "Backslash Tools"); // what "Back\slash" would find if "\" escaped the "s"
        put (8, "Drums Retired", false);

        for (int id = 10; id < 18; ++id)
            put (id, "Drum Kit " + juce::String (id));

        services.productDatabase = &database;
        services.messageManager = &bus;
        services.sampleBrowser = &browser;
    }

    void put (int id, const juce::String& title, bool enabled = true)
    {
        StatementResetter insert (
            database.getDatabase().prepare ("insert or replace into products (id, title, enabled) values (?, ?, ?)"));
        insert->bindInt64 (1, id);
        insert->bindText (2, title);
        insert->bindInt64 (3, enabled ? 1 : 0);

        while (insert->step() && !insert->done)
        {
        }

        ASSERT_FALSE (insert->failed) << insert->errorText;
    }

    svtest::RecordingStatus status;
    FakeGenericApi api{status, nullptr};
    SimpleMessageManager bus;
    ProductInformationDatabase database{api, bus};
    RecordingGridBrowser browser;
    SystemContext services;
};

//==============================================================================
TEST_F (ProductProviderTest, TitlesMatchFromTheirStartOrAWordsStartNewestFirstWithWildcardsTakenLiterally)
{
    SvProductInformationProvider provider (services);

    const struct
    {
        const char* text;
        int maxCount;
        std::vector<juce::int32> expected;
    } cases[] = {
        {"drum", 5, {17, 16, 15, 14, 13}},               // at most the number asked, highest ids first
        {"drum", 100, {17, 16, 15, 14, 13, 12, 11, 10, 1}}, // a word's start; the disabled one left out
        {"DRUMS", 100, {1}},                              // case does not matter
        {"rum", 100, {}},                                 // the middle of a word is no match
        {"Lo_Fi", 100, {2}},
        {"100%", 100, {4}},
        {"Back\\slash", 100, {6}},
        {"Back\\", 100, {6}},
        {"%", 100, {}},
        {"_", 100, {}},
        {"", 100, {}},
        {"drum", 0, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " / " + juce::String (c.maxCount));
        EXPECT_EQ (provider.findProducts (c.text, c.maxCount), c.expected);
    }

    EXPECT_EQ (provider.getProductTitle (2), "Lo_Fi Keys");
    EXPECT_EQ (provider.getProductTitle (-1), "");
    EXPECT_EQ (provider.getProductTitle (999), "");
}

TEST_F (ProductProviderTest, ShowingMatchesOpensAGridPageTitledWithTheTextEvenWhenNothingMatches)
{
    SvProductInformationProvider provider (services);

    const struct
    {
        const char* text;
        std::vector<int> ids;
    } cases[] = {
        {"drum kit", {17, 16, 15, 14, 13, 12, 11, 10}},
        {"nothing like it", {}},
        {"100%", {4}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        browser.pages.clear();
        provider.showProductsMatching (c.text);

        ASSERT_EQ (browser.pages.size(), 1u);
        EXPECT_EQ (browser.pages[0].title, "Products matching " + juce::String (c.text));
        EXPECT_EQ (browser.pages[0].ids, c.ids);
    }

    // Without the browser there is nowhere to open the page, and nothing breaks.
    services.sampleBrowser = nullptr;
    SvProductInformationProvider withoutBrowser (services);
    browser.pages.clear();
    withoutBrowser.showProductsMatching ("drum");
    EXPECT_TRUE (browser.pages.empty());
}

TEST_F (ProductProviderTest, ChoosingAProductFollowsItsInternalLinkNamingTheSearchBoxAsOrigin)
{
    svtest::TempFolder logFolder;
    auto analytics = std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    std::vector<SvURL> received;
    SimpleHandler<InternalLinkMessage> handler (bus, [&received] (const SvURL& url) { received.push_back (url); });

    SvProductInformationProvider provider (services);
    provider.selectProduct (16);
    svtest::deliverPendingMessages();

    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0], SvURL ("sonivault://product/16"));
    EXPECT_TRUE (browser.pages.empty()) << "the link handler opens the product, not a grid";

    analytics.reset(); // writes every queued record
    juce::StringArray records;

    for (const auto& line : svtest::readLines (logFolder / "app.log"))
        if (line.contains ("message=navigation"))
            records.add (line);

    ASSERT_EQ (records.size(), 1) << records.joinIntoString ("\n");
    EXPECT_TRUE (records[0].contains ("source_description=search SearchBox product_selected")) << records[0];
}
} // namespace productprovidertest
