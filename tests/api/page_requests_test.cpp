#include "api_test_helpers.h"

#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>

using namespace svapitest;

namespace
{
juce::String item (const juce::Uuid& uuid, const juce::String& name)
{
    return "<cloud_item><uuid>" + uuid.toDashedString() + "</uuid><directory>true</directory><name>" + name +
           "</name><parent_uuid></parent_uuid></cloud_item>";
}
} // namespace

class PageRequestTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (client.signIn()); }

    SignedInClient client;
};

TEST_F (PageRequestTest, EachSpecificationNamesItsAddress)
{
    auto& api = *client.api;
    const auto base = client.server.apiBase();

    GenericApi::SearchSpecification rhythm;
    rhythm.query = "dusty kick";
    rhythm.matchKind = GenericApi::SearchSpecification::rhythm;
    rhythm.matchSha = "abc";

    GenericApi::SearchSpecification seeded;
    seeded.seed = "42";
    seeded.extraParameters = {{"bpm_min", "90"}};
    seeded.matchKind = 7;
    seeded.matchSha = "def";

    GenericApi::SearchSpecification plain;
    plain.matchSha = "ignored";

    const juce::Uuid collection ("7c9e6679-7425-40de-944b-e07fc1f90ae7");

    struct Case
    {
        const GenericApi::DownloadSpecification* pagedList;
        juce::String expected;
    };

    GenericApi::UserLocalSampleDatabaseSpecification library (1700000000);
    GenericApi::ProductSpecification product (12);
    GenericApi::OrderSpecification order (99);
    GenericApi::SvCollectionLocalSampleDatabaseSpecification collectionItems (collection, 5);

    for (const auto& c :
         {Case{&library, base + "/api/cloud_items.xml?since=1700000000"},
          Case{&product, base + "/api/products/12.xml"},
          Case{&rhythm,
               base +
                   "/api/cloud_items/search.xml?q=dusty%20kick&match%5Bsha%5D=abc&match%5Bfeature%5D=rhythm"},
          Case{&seeded, base +
                            "/api/cloud_items/"
                            "search.xml?q=&seed=42&bpm_min=90&match%5Bsha%5D=def&match%5Bfeature%5D=harmony"},
          Case{&plain, base + "/api/cloud_items/search.xml?q="},
          Case{&order, base + "/api/shop/order.xml?order_id=99"},
          Case{&collectionItems,
               base + "/api/collections/7c9e6679-7425-40de-944b-e07fc1f90ae7/items.xml?since=5"},
          Case{nullptr, ""}})
    {
        EXPECT_EQ (api.makeSpecificationUrl (c.pagedList).toString (true), c.expected);
    }

    struct UnknownKind : public GenericApi::DownloadSpecification
    {
        int getTypeCode() const override { return 105; }
        juce::String getDescription() const override { return "?"; }
    } unknown;

    EXPECT_TRUE (api.makeSpecificationUrl (&unknown).isEmpty());
}

TEST_F (PageRequestTest, APageFillsItemsCountsTagsAndRelated)
{
    const juce::Uuid a, b, c, tag1, tag2, related;
    client.server.setFault (
        statusFault ("/api/cloud_items/search.xml", 200,
                     "<page><paging_meta><pages_count>4</pages_count><total_count>31</total_count>"
                     "<tags><tag><uuid>" +
                         tag1.toDashedString() + "</uuid></tag><tag><uuid>" + tag2.toDashedString() +
                         "</uuid></tag></tags>"
                         "<related><collection id='" +
                         related.toDashedString() +
                         "'/><product id='42'/><product/></related>"
                         "</paging_meta><total_items_on_page>3</total_items_on_page>" +
                         item (a, "a") + item (b, "b") + item (c, "c") + "</page>"));

    GenericApi::SearchSpecification search;
    search.related = {ProductOrCollectionId::forProduct (1)};
    int pages = -1, total = -1;
    std::vector<CloudItemData> items;
    std::set<juce::Uuid> tags;

    EXPECT_EQ (client.api->downloadPage (2, pages, total, items, search, &tags), ServerOutcome::success);
    EXPECT_EQ (pages, 4);
    EXPECT_EQ (total, 31);
    ASSERT_EQ (items.size(), 3u);
    EXPECT_EQ (items[1].uuid, b);
    EXPECT_EQ (tags, (std::set<juce::Uuid>{tag1, tag2}));
    EXPECT_EQ (search.related,
               (std::vector<ProductOrCollectionId>{ProductOrCollectionId::forCollection (related),
                                                   ProductOrCollectionId::forProduct (42),
                                                   ProductOrCollectionId::forProduct (-1)}));
    EXPECT_EQ (client.server.countRequests ("/api/cloud_items/search.xml"), 1);
    EXPECT_TRUE (client.server.allRequestLines().back().rfind ("POST ", 0) == 0)
        << "searches are asked for with POST";
}

// Only a successful status makes a page: an error answer with an XML body (a missing list, a
// refusal that explains itself) fails with the outcome of its status and adds nothing.
TEST_F (PageRequestTest, OutcomesFollowTheStatusWhateverTheBody)
{
    struct Case
    {
        int status;
        juce::String body;
        int outcome;
        size_t items;
    };

    const juce::Uuid a;
    const auto pagedBody = "<page><paging_meta><pages_count>3</pages_count><total_count>9</total_count>"
                           "</paging_meta><total_items_on_page>1</total_items_on_page>" +
                           item (a, "a") + "</page>";

    for (const auto& c :
         {Case{200, "<page>" + item (a, "a") + "</page>", ServerOutcome::success, 1},
          Case{404, "<page>" + item (a, "a") + "</page>", ServerOutcome::rejected, 0},
          Case{404, pagedBody, ServerOutcome::rejected, 0}, Case{500, "<page/>", ServerOutcome::failed, 0},
          Case{503, pagedBody, ServerOutcome::failed, 0}, Case{200, "not xml", ServerOutcome::success, 0},
          Case{403, "<page/>", ServerOutcome::rejected, 0}})
    {
        SCOPED_TRACE (c.status);
        client.server.setFault (statusFault ("/api/cloud_items.xml", c.status, c.body));

        GenericApi::UserLocalSampleDatabaseSpecification library;
        int pages = -1, total = -1;
        std::vector<CloudItemData> items;
        EXPECT_EQ (client.api->downloadPage (1, pages, total, items, library, nullptr), c.outcome);
        EXPECT_EQ (items.size(), c.items);
        EXPECT_EQ (pages, -1);
        EXPECT_EQ (total, -1);
    }
}

TEST_F (PageRequestTest, PagedImportThroughTheRealClientFillsTheLibrary)
{
    const juce::Uuid a, b, c;
    client.server.setFault (statusFault ("/api/cloud_items.xml", 200,
                                         "<page><paging_meta><pages_count>2</pages_count></paging_meta>" +
                                             item (a, "a") + item (b, "b") + "</page>"));
    client.server.setFault (statusFault ("/api/cloud_items.xml", 200,
                                         "<page><paging_meta><pages_count>2</pages_count></paging_meta>" +
                                             item (c, "c") + "</page>"));

    CloudItemNotifier notifier;
    LocalSampleDatabase library (juce::File(), juce::File(), nullptr, false, nullptr, &notifier);
    GenericApi::UserLocalSampleDatabaseSpecification pagedList (0);
    int updated = 0;

    EXPECT_EQ (ServerOutcome::downloadPages (
                   updated, pagedList, [] { return false; }, [] {}, client.api.get(), &library, {}, {}),
               ServerOutcome::success);
    EXPECT_EQ (updated, 3);

    for (const auto& uuid : {a, b, c})
        EXPECT_TRUE (library.containsItem (uuid));
}
