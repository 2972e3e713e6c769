// The stand-in service's store pages: which pages it answers, what their items and pictures name,
// the collection list its home page's "Collections" carousel asks for, and the free and exclusive
// content tags its store lists.

#include "api/api_test_server.h"

#include <api/sv_collection_row.h>
#include <devserver/demo_catalogue.h>
#include <devserver/dev_server_routes.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <set>

namespace devserverlayoutstest
{
const juce::String freeContent ("bf8c4cd0-6b52-4d52-9c86-da5c28714e8d");
const juce::String exclusiveContent ("792b75eb-2368-4e7b-9826-a97c1d39cbcc");

std::unique_ptr<juce::XmlElement> layoutOf (svapitest::SignedInClient& client, const juce::String& name)
{
    std::unique_ptr<juce::XmlElement> layout;
    EXPECT_EQ (client.api->getLayout (name, &layout), ServerOutcome::success) << name;
    return layout;
}

/** The names of the stand-in's label pages, one per label of its catalogue, and the labels. */
std::map<juce::String, juce::String> labelPages()
{
    std::map<juce::String, juce::String> pages;

    for (const auto& product : liveShopProducts())
        pages["label/" + juce::String (shopLabelId (product.label))] = product.label;

    return pages;
}

/** Every "widget" element of a layout, in document order. */
std::vector<const juce::XmlElement*> widgetsOf (const juce::XmlElement& layout)
{
    std::vector<const juce::XmlElement*> widgets;

    for (auto* column : layout.getChildWithTagNameIterator ("column"))
        for (auto* row : column->getChildWithTagNameIterator ("row"))
            if (auto* widget = row->getChildByName ("widget"))
                widgets.push_back (widget);

    return widgets;
}

juce::Image fetchPicture (const juce::String& address)
{
    int status = 0;
    auto stream = SvURL (address).createInputStream (false, nullptr, nullptr, {}, 10000, nullptr, &status);

    if (stream == nullptr || status != 200)
    {
        ADD_FAILURE() << address << " answered " << status;
        return {};
    }

    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes);
    return juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
}

/** The uuids of the tags the service lists to the program (system tags first). */
std::set<juce::String> listedTags (svapitest::SignedInClient& client)
{
    std::unique_ptr<juce::XmlElement> answer;
    EXPECT_EQ (client.api->downloadTags (answer), ServerOutcome::success);
    std::set<juce::String> uuids;

    if (answer != nullptr)
        for (auto* tag : answer->getChildIterator())
            uuids.insert (tag->getChildElementAllSubText ("uuid", {}));

    return uuids;
}
} // namespace devserverlayoutstest

using devserverlayoutstest::exclusiveContent;
using devserverlayoutstest::fetchPicture;
using devserverlayoutstest::freeContent;
using devserverlayoutstest::labelPages;
using devserverlayoutstest::layoutOf;
using devserverlayoutstest::listedTags;
using devserverlayoutstest::widgetsOf;

TEST (DevServerLayouts, ItAnswersItsPagesAndAnUnknownPageIsNotFound)
{
    svapitest::SignedInClient client;
    ASSERT_TRUE (client.signIn());

    // The generic pages name themselves in "meta" or the root's title; a label's page is titled
    // with the label's name.
    std::map<juce::String, juce::String> titles{{"home", "Explore"}, {"charts", "Charts"}};
    const auto labels = labelPages();
    ASSERT_EQ (labels.size(), 5u) << "the catalogue's five labels";
    titles.insert (labels.begin(), labels.end());

    for (const auto& [name, title] : titles)
    {
        SCOPED_TRACE (name);
        const auto layout = layoutOf (client, name);
        ASSERT_NE (layout, nullptr);
        EXPECT_EQ (layout->getStringAttribute ("title"), title);
        EXPECT_NE (layout->getChildByAttribute ("id", "main"), nullptr);
        EXPECT_NE (layout->getChildByAttribute ("id", "sidebar"), nullptr);
    }

    const auto free = layoutOf (client, "free");
    ASSERT_NE (free, nullptr);
    ASSERT_NE (free->getChildByName ("meta"), nullptr);
    EXPECT_EQ (free->getChildByName ("meta")->getStringAttribute ("title"), "Free sounds");

    for (const juce::String name :
         {"nothing", "label", "label/1", "label/harbour", "home/more", "Home", "free.xml"})
    {
        SCOPED_TRACE (name);
        auto layout = std::make_unique<juce::XmlElement> ("previous");
        EXPECT_EQ (client.api->getLayout (name, &layout), ServerOutcome::rejected);
        EXPECT_EQ (layout, nullptr);
        EXPECT_EQ (client.server.countRequests (("/api/layouts/" + name).toStdString(), 404), 1);
    }
}

TEST (DevServerLayouts, ItemsNameLiveProductsAndPicturesTheWebSiteDraws)
{
    svapitest::SignedInClient client;
    ASSERT_TRUE (client.signIn());

    std::set<int> live;

    for (const auto& product : liveShopProducts())
        live.insert (product.id);

    std::set<juce::String> pictures;
    const auto labels = labelPages();

    for (const auto& name : std::vector<juce::String>{"home", "free", "charts", labels.begin()->first})
    {
        SCOPED_TRACE (name);
        const auto layout = layoutOf (client, name);
        ASSERT_NE (layout, nullptr);

        for (const auto* widget : widgetsOf (*layout))
        {
            SCOPED_TRACE (widget->getStringAttribute ("id"));

            for (const char* attribute : {"bgimage", "fgimage"})
                if (widget->hasAttribute (attribute))
                    pictures.insert (widget->getStringAttribute (attribute));

            if (auto* items = widget->getChildByName ("items"))
            {
                EXPECT_GT (items->getNumChildElements(), 0);

                for (auto* item : items->getChildIterator())
                {
                    if (item->hasAttribute ("id"))
                        EXPECT_EQ (live.count (item->getIntAttribute ("id")), 1u) << item->toString();
                    else
                        EXPECT_TRUE (item->getStringAttribute ("url").isNotEmpty() &&
                                     item->getStringAttribute ("title").isNotEmpty())
                            << item->toString();

                    if (item->hasAttribute ("img"))
                        pictures.insert (item->getStringAttribute ("img"));
                }
            }

            // The wide sidebar picture is drawn in the shape the row gives it.
            if (widget->getStringAttribute ("id") == "SidebarFullWidthImage")
            {
                const auto picture = fetchPicture (
                    widget->getChildByName ("items")->getFirstChildElement()->getStringAttribute ("img"));
                EXPECT_EQ (picture.getWidth(), widget->getIntAttribute ("imagewidth"));
                EXPECT_EQ (picture.getHeight(), widget->getIntAttribute ("imageheight"));
            }
        }
    }

    // Every picture is the web site's (the port covers come from), distinct, and loads.
    EXPECT_GE (pictures.size(), 5u + 3u) << "the labels' logos and the pages' own pictures";

    for (const auto& address : pictures)
    {
        SCOPED_TRACE (address);
        EXPECT_TRUE (address.startsWith (client.server.tokenBase() + "/images/"));
        EXPECT_TRUE (fetchPicture (address).isValid());
    }
}

TEST (DevServerLayouts, LabelPagesNameASidebarLayoutThatLinksEveryLabelsPage)
{
    svapitest::SignedInClient client;
    ASSERT_TRUE (client.signIn());
    const auto labels = labelPages();

    // Each label's page names the sidebar layout in place of rows of its own.
    for (const auto& [name, label] : labels)
    {
        SCOPED_TRACE (name);
        const auto layout = layoutOf (client, name);
        ASSERT_NE (layout, nullptr);
        const auto* sidebar = layout->getChildByAttribute ("id", "sidebar");
        ASSERT_NE (sidebar, nullptr);
        EXPECT_EQ (sidebar->getStringAttribute ("layout"), "labels.xml");
        EXPECT_EQ (sidebar->getNumChildElements(), 0);
    }

    std::unique_ptr<juce::XmlElement> sidebarLayout;
    ASSERT_EQ (client.api->getSidebarLayout ("labels.xml", &sidebarLayout), ServerOutcome::success);
    ASSERT_NE (sidebarLayout, nullptr);
    ASSERT_NE (sidebarLayout->getChildByAttribute ("id", "sidebar"), nullptr);

    std::set<juce::String> linked, pictures;

    for (const auto* widget : widgetsOf (*sidebarLayout))
        if (auto* items = widget->getChildByName ("items"))
            for (auto* item : items->getChildIterator())
            {
                linked.insert (item->getStringAttribute ("url"));

                if (item->hasAttribute ("img"))
                    pictures.insert (item->getStringAttribute ("img"));
            }

    for (const auto& [name, label] : labels)
        EXPECT_EQ (linked.count ("sonivault://page/" + name), 1u) << label;

    ASSERT_FALSE (pictures.empty());

    for (const auto& address : pictures)
        EXPECT_TRUE (fetchPicture (address).isValid()) << address;
}

TEST (DevServerLayouts, TheHomePagesCollectionsListAnswersTheCuratedCollections)
{
    // A demo account makes the stand-in seed the other authors' collections.
    svapitest::SignedInClient client ({{"guest", "guest-password"}}, {"guest"});
    ASSERT_TRUE (client.signIn());

    const auto home = layoutOf (client, "home");
    ASSERT_NE (home, nullptr);
    juce::String address;

    for (const auto* widget : widgetsOf (*home))
        if (widget->getStringAttribute ("id") == "Collections")
            address = widget->getStringAttribute ("api_url");

    ASSERT_TRUE (address.startsWith ("/api/")) << "a path of the service's own API: " << address;

    std::vector<SvCollectionRow> rows;
    ASSERT_EQ (client.api->getCollectionList (rows, address), ServerOutcome::success);
    ASSERT_FALSE (rows.empty());
    EXPECT_LE (rows.size(), 30u) << "one page";

    std::set<juce::Uuid> ids;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_TRUE (ids.insert (row.id).second) << "each collection once";
        EXPECT_FALSE (row.id.isNull());
        EXPECT_TRUE (row.name.isNotEmpty());
        EXPECT_NE (row.author, "guest") << "the store's choice, not the user's own";
        EXPECT_NE (row.shared, SvCollectionRow::privateVisibility);
    }

    // Signed-in users only, as every collection list.
    int status = 0;
    SvURL anonymous (client.server.apiBase() + address);
    auto stream = anonymous.createInputStream (false, nullptr, nullptr, {}, 10000, nullptr, &status);
    EXPECT_EQ (status, 401);
}

TEST (DevServerLayouts, TheStoreListsTheFreeAndExclusiveContentTagsAndItsItemsCarryThem)
{
    svapitest::SignedInClient client;
    ASSERT_TRUE (client.signIn());

    std::vector<juce::Uuid> shopTags;
    ASSERT_EQ (client.api->getAllShopTagUuids (&shopTags), ServerOutcome::success);

    const auto systemTags = listedTags (client);

    for (const auto& tag : {freeContent, exclusiveContent})
    {
        SCOPED_TRACE (tag);
        EXPECT_NE (std::find (shopTags.begin(), shopTags.end(), juce::Uuid (tag)), shopTags.end())
            << "the store's tag list";
        EXPECT_EQ (systemTags.count (tag), 1u) << "a system tag the program can name";

        int carriers = 0;

        for (const auto& item : DemoCatalogue::items())
            carriers +=
                std::find (item.tagUuids.begin(), item.tagUuids.end(), tag) != item.tagUuids.end() ? 1 : 0;

        EXPECT_GT (carriers, 0) << "a search for it finds something";
    }
}
