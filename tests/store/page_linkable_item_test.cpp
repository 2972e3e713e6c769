// The entries of store pages: read from page elements with the catalogue, from collections, and
// saved and restored as JSON and as trees; which image each kind of tile shows.

#include "store_test_support.h"

#include <api/sv_collection_row.h>
#include <store/sv_page_linkable_item.h>

#include <juce_data_structures/juce_data_structures.h>

namespace linkableitemtest
{
using storetest::CatalogueFixture;

class PageLinkableItemTest : public CatalogueFixture
{
protected:
    void SetUp() override
    {
        CatalogueFixture::SetUp();
        // Product 7 has every image and, from the next call, a demo song. Product 9 has neither a
        // demo song nor the larger images. Both belong to label 12, which gives their secondary
        // links.
        put ({7, "Deep House Drums", "https://img/7.png", "https://img/7-big.png", "https://img/7-banner.png",
              "Night Label", 12, "2024-03-05T10:20:30"});
        setDemoSong (7, "https://cdn.example/7.ogg");
        // A pack without a demo song.
        put ({9, "Quiet Pack", "https://img/9.png", {}, {}, "Night Label", 12, "2024-03-05T10:20:30"});
    }

    // Malformed XML fails the test and yields a default item, so that the remaining checks can
    // still run. The item keeps a pointer to the catalogue, so it must not outlive the fixture.
    SvPageLinkableItem read (const char* xml)
    {
        const auto element = juce::parseXML (xml);
        EXPECT_NE (element, nullptr) << xml;
        return element != nullptr ? SvPageLinkableItem::fromXml (*element, &catalogue) : SvPageLinkableItem();
    }

    /** Every field that the saved forms keep, for comparing items. */
    static juce::String describe (const SvPageLinkableItem& i)
    {
        juce::StringArray fields;

        // The round-trip tests compare items through this list alone, so a new saved field has to
        // be added here or its loss would go unnoticed. The catalogue pointer is not part of it.
        for (const auto& field :
             {i.collectionId.toString(), juce::String (i.productId), i.link, i.secondaryLink, i.image,
              i.coverImage, i.coverImageBig, i.bannerImage, i.subtitle, i.title, i.iconName, i.demoLink,
              i.author, i.authorImage, juce::String (i.releasedAt)})
            fields.add (field);

        // An empty field still leaves its separator, so a text that moved to a neighbouring field
        // changes the result.
        return fields.joinIntoString ("|");
    }
};

// Fills the texts and the release time but leaves both ids at their defaults, so that each test
// decides whether the item is a product, a collection or neither.
SvPageLinkableItem fullItem()
{
    SvPageLinkableItem item;
    item.link = "sonivault://page/x";
    item.secondaryLink = "sonivault://page/label/3";
    item.image = "https://img/i.png";
    item.coverImage = "https://img/c.png";
    item.coverImageBig = "https://img/cb.png";
    item.bannerImage = "https://img/b.png";
    // Quotation marks, an ampersand and angle brackets need escaping in JSON or XML, so they test
    // both text forms.
    item.subtitle = "Sub \"quoted\" & <marked>";
    // The two bytes are one accented letter in UTF-8, which checks that text beyond ASCII survives
    // being saved.
    item.title = juce::String::fromUTF8 ("Caf\xC3\xA9 title");
    item.iconName = "star";
    item.demoLink = "sonivault://playpreview/7";
    item.author = "Ann";
    item.authorImage = "https://img/a.png";
    item.releasedAt = 1709634030123; // beyond 32 bits
    return item;
}
} // namespace linkableitemtest

using linkableitemtest::fullItem;
using linkableitemtest::PageLinkableItemTest;

//==============================================================================
TEST_F (PageLinkableItemTest, ElementsReadInOrderWithTheProductFirstAndInvalidOnesKeptAndLogged)
{
    // juce::Time counts months from 0, so 2 is March, as in the catalogue's 2024-03-05. The last
    // argument asks for local time.
    const juce::Time released (2024, 2, 5, 10, 20, 30, 0, true);

    const struct
    {
        // An element's own attributes win over the catalogue, even when empty: title="" leaves
        // product 7 without a title. A title beats a text, an icon name falls back to the image,
        // and an id of -1 counts as no product.
        const char* xml;
        int productId;
        const char *link, *title, *subtitle, *image, *icon, *demo, *secondary, *cover;
        // An item is valid when it has a link and either a title or an image. A cover does not
        // count as an image, so product 7 with an empty title is logged although it has one.
        bool invalid;
    } cases[] = {
        {R"(<item url="sonivault://a" text="From text"/>)", -1, "sonivault://a", "From text", "", "", "", "",
         "", "", false},
        {R"(<item url="sonivault://a"/>)", -1, "sonivault://a", "", "", "", "", "", "", "", true},
        {R"(<item text="No link" img="https://img/n.png"/>)", -1, "", "No link", "", "https://img/n.png",
         "https://img/n.png", "", "", "", true},
        {R"(<item url="u" img="https://img/only.png" icon="star"/>)", -1, "u", "", "", "https://img/only.png",
         "star", "", "", "", false},
        {R"(<item url="u" text="Text" title="Title wins"/>)", -1, "u", "Title wins", "", "", "", "", "", "",
         false},
        {R"(<item id="7"/>)", 7, "sonivault://product/7", "Deep House Drums", "Night Label", "", "",
         "sonivault://playpreview/7", "sonivault://page/label/12", "https://img/7.png", false},
        {R"(<item id="7" url="https://shop.example/7" text="Own" subtitle="Mine" demo="sonivault://playpreview/8"
                 img="https://img/own.png"/>)",
         7, "https://shop.example/7", "Own", "Mine", "https://img/own.png", "https://img/own.png",
         "sonivault://playpreview/8", "sonivault://page/label/12", "https://img/7.png", false},
        {R"(<item id="7" title=""/>)", 7, "sonivault://product/7", "", "Night Label", "", "",
         "sonivault://playpreview/7", "sonivault://page/label/12", "https://img/7.png", true},
        {R"(<item id="-1" url="u" text="t"/>)", -1, "u", "t", "", "", "", "", "", "", false},
        // A pack without a demo song offers none.
        {R"(<item id="9"/>)", 9, "sonivault://product/9", "Quiet Pack", "Night Label", "", "", "",
         "sonivault://page/label/12", "https://img/9.png", false},
        // A product the catalogue lacks: its link, and the empty texts the catalogue gives.
        {R"(<item id="99"/>)", 99, "sonivault://product/99", "", "", "", "", "", "sonivault://page/label/0", "",
         true},
    };

    storetest::UsageLogCapture log;
    // Counted across the cases because the log is read once, after all of them.
    int invalidCount = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        const auto item = read (c.xml);

        EXPECT_EQ (item.productId, c.productId);
        EXPECT_EQ (item.link, c.link);
        EXPECT_EQ (item.title, c.title);
        EXPECT_EQ (item.subtitle, c.subtitle);
        EXPECT_EQ (item.image, c.image);
        EXPECT_EQ (item.iconName, c.icon);
        EXPECT_EQ (item.demoLink, c.demo);
        EXPECT_EQ (item.secondaryLink, c.secondary);
        EXPECT_EQ (item.coverImage, c.cover);
        // Reading an element sets no collection id, whatever else it holds.
        EXPECT_TRUE (item.collectionId.isNull());
        invalidCount += c.invalid ? 1 : 0;
    }

    // Read while the log is still being captured; this item is valid and must not add to the
    // warnings.
    const auto product = read (R"(<item id="7"/>)");
    EXPECT_EQ (product.coverImageBig, "https://img/7-big.png");
    EXPECT_EQ (product.bannerImage, "https://img/7-banner.png");
    EXPECT_EQ (product.releasedAt, released.toMilliseconds()) << "local time, as the catalogue reads it";
    EXPECT_EQ (product.productInformation, &catalogue);

    // One warning for each invalid case and none for the rest. The field checks above have already
    // shown that such items keep their values.
    const auto warnings = log.finishAndFind ("invalid SvPageLinkableItem");
    EXPECT_EQ (warnings.size(), invalidCount) << warnings.joinIntoString ("\n");
    EXPECT_TRUE (warnings.joinIntoString ("\n").contains ("No link https://img/n.png")) << "title and image";
}

TEST_F (PageLinkableItemTest, SettingNoProductOnlyLogsAndLeavesTheItemAlone)
{
    auto item = fullItem();
    // Compared as one text, so a change to any saved field would show.
    const auto before = describe (item);

    storetest::UsageLogCapture log;
    item.setProduct (-1, catalogue);
    EXPECT_EQ (describe (item), before);
    EXPECT_EQ (log.finishAndFind ("product not found").size(), 1);

    // A product keeps the item's own image, icon and author.
    item.setProduct (7, catalogue);
    // The title is replaced by the product's name, while the three fields below keep what fullItem
    // gave them.
    EXPECT_EQ (item.productId, 7);
    EXPECT_EQ (item.title, "Deep House Drums");
    EXPECT_EQ (item.image, "https://img/i.png");
    EXPECT_EQ (item.iconName, "star");
    EXPECT_EQ (item.author, "Ann");

    // An item made from a product id must equal one read from an element that holds nothing but
    // that id.
    EXPECT_EQ (describe (SvPageLinkableItem::fromProduct (7, catalogue)),
               describe (read (R"(<item id="7"/>)")));
}

TEST_F (PageLinkableItemTest, ACollectionRecordGivesItsLinkTextsAndImagesAndNothingElse)
{
    SvCollectionRow row;
    // 32 digits without dashes; the link below writes the same id with dashes after 8, 12, 16 and
    // 20 digits, whereas the saved form further down leaves them out.
    row.id = juce::Uuid ("0123456789abcdef0123456789abcdef");
    row.name = "Dusty Breaks";
    row.description = "Breaks with dust";
    row.author = "Ann";
    row.authorImageUrl = "https://img/ann.png";
    row.imageUrl.set ("https://img/cover.png");

    const auto item = SvPageLinkableItem::fromCollection (row);
    EXPECT_EQ (item.collectionId, row.id);
    // -1 stands for no product, so a collection item carries just the one id.
    EXPECT_EQ (item.productId, -1);
    EXPECT_EQ (item.link, "sonivault://collection/01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ (item.title, "Dusty Breaks");
    EXPECT_EQ (item.subtitle, "Breaks with dust");
    EXPECT_EQ (item.author, "Ann");
    EXPECT_EQ (item.authorImage, "https://img/ann.png");
    EXPECT_EQ (item.image, "https://img/cover.png");

    // The picture of a collection goes into image alone; none of the cover fields is filled from
    // it.
    for (const auto& empty : {item.secondaryLink, item.coverImage, item.coverImageBig, item.bannerImage,
                              item.iconName, item.demoLink})
        EXPECT_TRUE (empty.isEmpty());

    EXPECT_EQ (item.releasedAt, 0);
}

TEST_F (PageLinkableItemTest, ImagesByKindFallBackInTheirOwnOrder)
{
    // Sets the four image fields and nothing else, so each case shows the whole choice that
    // getImage has.
    const auto with = [] (const char* image, const char* cover, const char* big, const char* banner)
    {
        SvPageLinkableItem item;
        item.image = image;
        item.coverImage = cover;
        item.coverImageBig = big;
        item.bannerImage = banner;
        return item;
    };

    // Without an own image, kind 1 gives the cover or nothing. Kind 2 tries the big cover, then
    // the cover. Kind 3 tries the cover, the big cover and the banner in turn. Kinds 0 and 4 look
    // at the banner alone: with a cover and a big cover but no banner, kind 4 gives empty text.
    const struct
    {
        SvPageLinkableItem item;
        int kind;
        const char* expected;
    } cases[] = {
        {with ("i", "c", "cb", "b"), 1, "i"}, // the item's own image always wins
        {with ("i", "c", "cb", "b"), 7, "i"}, {with ("", "c", "cb", "b"), 1, "c"},
        {with ("", "", "cb", "b"), 1, ""},    {with ("", "c", "cb", "b"), 2, "cb"},
        {with ("", "c", "", "b"), 2, "c"}, // only a cover: kind 2 gives the cover
        {with ("", "c", "cb", "b"), 3, "c"},  {with ("", "", "cb", "b"), 3, "cb"},
        {with ("", "", "", "b"), 3, "b"},     {with ("", "c", "cb", "b"), 0, "b"},
        {with ("", "c", "cb", ""), 4, ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.item.getImage (c.kind), c.expected) << "kind " << c.kind << " of " << describe (c.item);
}

//==============================================================================
TEST_F (PageLinkableItemTest, SavedFormsKeepEveryFieldThroughTheirTextForms)
{
    // The four items cover each state of the ids: a collection, a product, neither with all texts
    // filled, and neither with everything at its default.
    auto collection = fullItem();
    collection.collectionId = juce::Uuid ("fedcba9876543210fedcba9876543210");

    auto product = fullItem();
    product.productId = 7;

    const auto neither = fullItem();
    const SvPageLinkableItem empty;

    for (const auto& item : {collection, product, neither, empty})
    {
        SCOPED_TRACE (describe (item).toStdString());

        // Through the text each form is stored as, so that only what survives storage counts.
        const auto json = juce::JSON::parse (juce::JSON::toString (item.toJson()));
        EXPECT_EQ (describe (SvPageLinkableItem::fromJson (json)), describe (item));

        const auto tree = juce::ValueTree::fromXml (item.toValueTree().toXmlString());
        // The type name is part of the saved form: a tree with another type name is not read back.
        EXPECT_EQ (tree.getType().toString(), "SvPageLinkableItem");
        EXPECT_EQ (describe (SvPageLinkableItem::fromValueTree (tree)), describe (item));
    }

    // The keys as other programs read them.
    const auto asJson = collection.toJson();
    EXPECT_EQ (asJson["productOrCollection"].toString(), "collection");
    EXPECT_EQ (asJson["collectionId"].toString(), "fedcba9876543210fedcba9876543210");
    // Only the id that belongs to the item's kind is written, so a reader cannot find two.
    EXPECT_FALSE (asJson.hasProperty ("productId"));
    // The key is demoUrl although the field is called demoLink, so renaming either one must leave
    // the key as it is.
    EXPECT_EQ (asJson["demoUrl"].toString(), "sonivault://playpreview/7");
    // Read as 64 bits, because the value does not fit into 32.
    EXPECT_EQ ((juce::int64)asJson["releasedAtAsTime"], 1709634030123);

    const auto productJson = product.toJson();
    EXPECT_EQ (productJson["productOrCollection"].toString(), "product");
    // The id has to be stored as a number, not as text.
    EXPECT_TRUE (productJson["productId"].isInt());
    EXPECT_FALSE (productJson.hasProperty ("collectionId"));

    const auto neitherJson = neither.toJson();
    // An item with neither id leaves out the kind as well.
    EXPECT_FALSE (neitherJson.hasProperty ("productOrCollection"));
    EXPECT_FALSE (neitherJson.hasProperty ("productId"));
    EXPECT_FALSE (neitherJson.hasProperty ("collectionId"));

    // Unlike the ids, these texts have their keys in both forms even for a default item.
    for (const char* key : {"link", "secondaryLink", "image", "coverImage", "coverImageBig", "bannerImage",
                            "subtitle", "title", "iconName", "demoUrl", "author", "authorImage"})
    {
        EXPECT_TRUE (empty.toJson().hasProperty (key)) << key << " is written even when empty";
        EXPECT_TRUE (empty.toValueTree().hasProperty (key)) << key;
    }
}

TEST_F (PageLinkableItemTest, OnlyAnObjectOfTheSavedFormReadsAndMissingKeysReadAsDefaults)
{
    const juce::String emptyItem = describe (SvPageLinkableItem());

    // The kind decides which id is read. With "other", both ids are present and both are ignored;
    // a collection without its own id does not take the productId instead. A product without an id
    // reads as -1. The number 12 as a title becomes the text "12".
    const struct
    {
        const char* json;
        int productId;
        const char* collectionId; // 32 digits, or empty for none
        const char* title;
    } cases[] = {
        {"null", -1, "", ""},
        {"5", -1, "", ""},
        {"\"product\"", -1, "", ""},
        {"[{\"productOrCollection\": \"product\", \"productId\": 3}]", -1, "", ""}, // an array, not an object
        {"{}", -1, "", ""},
        {"{\"productOrCollection\": \"product\"}", -1, "", ""},
        {"{\"productOrCollection\": \"product\", \"productId\": 3, \"title\": \"T\"}", 3, "", "T"},
        {"{\"productOrCollection\": \"PRODUCT\", \"productId\": 3}", -1, "", ""}, // the value is exact
        {"{\"productOrCollection\": \"other\", \"productId\": 3, "
         "\"collectionId\": \"fedcba9876543210fedcba9876543210\"}",
         -1, "", ""},
        {"{\"productOrCollection\": \"collection\", \"collectionId\": \"fedcba9876543210fedcba9876543210\"}",
         -1, "fedcba9876543210fedcba9876543210", ""},
        {"{\"productOrCollection\": \"collection\", \"productId\": 3}", -1, "", ""},
        {"{\"title\": 12}", -1, "", "12"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const auto item = SvPageLinkableItem::fromJson (juce::JSON::parse (c.json));

        EXPECT_EQ (item.productId, c.productId);
        // A null id would print as 32 zeros, so it is turned into empty text to match the table.
        EXPECT_EQ (item.collectionId.isNull() ? juce::String() : item.collectionId.toString(),
                   c.collectionId);
        EXPECT_EQ (item.title, c.title);
        EXPECT_EQ (item.releasedAt, 0);
        // None of the cases contains these keys, so they must come out at their defaults.
        EXPECT_TRUE (item.link.isEmpty() && item.demoLink.isEmpty() && item.image.isEmpty());
    }

    // A tree of another type is no saved item, whatever it holds.
    auto other = fullItem().toValueTree();
    // Gets the same properties as the saved item, so that the type name is the one thing that
    // differs.
    juce::ValueTree renamed ("SomethingElse");
    renamed.copyPropertiesFrom (other, nullptr);
    EXPECT_EQ (describe (SvPageLinkableItem::fromValueTree (renamed)), emptyItem);
    // An invalid tree, which has no type at all, gives the default item too.
    EXPECT_EQ (describe (SvPageLinkableItem::fromValueTree ({})), emptyItem);
}
