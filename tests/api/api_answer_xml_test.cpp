/*
 * Feeds small XML and JSON texts straight to the functions that read the service's answers, with
 * no server involved. Most tests go through a table: parse turns the text into an element, a
 * reader turns that into a record or fills outputs, and the fields are compared. What they mainly
 * pin down is how absent, empty, repeated or oddly cased elements are read, since callers have to
 * tell a missing value from a real zero or an empty text. The last test covers the JSON refusal
 * and takes the raw text, so size and nesting are part of its input.
 */
#include <api/api_answer_xml.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    // A function that returns a value cannot use ASSERT, so a text that does not parse is reported
    // and null is returned all the same. The tests dereference the result at once, which means
    // their texts must be well-formed.
    auto xml = juce::parseXML (text);
    EXPECT_NE (xml, nullptr) << text;
    return xml;
}

// Dashed and in lower case, the form toDashedString writes; the tags case further down compares it
// as text.
const juce::String collectionId ("0f8fad5b-d9cb-469f-a165-70867728950e");
} // namespace

//==============================================================================
TEST (ItemPageXmlTest, MissingOrRepeatedPagingFieldsDoNotPassForNumbers)
{
    struct Case
    {
        const char* name;
        juce::String xml;
        int pagesCount, totalCount, itemsOnPage, items;
        bool hasRelated;
    };

    // Each number is taken on its own, so two blocks can add up to one answer: pages_count 4 from
    // the first and total_count 9 from the second. hasRelated is true as soon as there is a paging
    // block, even an empty one. The count of items on the page is read from outside that block.
    const Case cases[] = {
        // A missing number must stay "not said" (-1), never read as 0: a 0 would end the
        // paged import after the first page.
        {"no paging block", "<page><cloud_item/><cloud_item/></page>", -1, -1, -1, 2, false},
        {"paging block without numbers", "<page><paging_meta/><cloud_item/></page>", -1, -1, -1, 1, true},
        {"all numbers",
         "<page><paging_meta><pages_count>4</pages_count><total_count>7</total_count></paging_meta>"
         "<total_items_on_page>2</total_items_on_page><cloud_item/><cloud_item/></page>",
         4, 7, 2, 2, true},
        {"a later block without a number keeps the earlier one",
         "<page><paging_meta><pages_count>4</pages_count></paging_meta>"
         "<paging_meta><total_count>9</total_count></paging_meta></page>",
         4, 9, -1, 0, true},
        {"negative numbers are not numbers of pages",
         "<page><paging_meta><pages_count>-2</pages_count><total_count>-1</total_count></paging_meta></page>",
         -1, -1, -1, 0, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto xml = parse (c.xml);
        std::vector<CloudItemData> items (1); // a record of an earlier page stays first
        const auto info = readItemPageXml (*xml, items);

        EXPECT_EQ (info.pagesCount, c.pagesCount);
        EXPECT_EQ (info.totalCount, c.totalCount);
        EXPECT_EQ (info.itemsOnPage, c.itemsOnPage);
        // The reader appends. Had it cleared the vector first, the size would be c.items without
        // the extra one.
        EXPECT_EQ ((int)items.size(), 1 + c.items);
        EXPECT_EQ (info.hasRelated, c.hasRelated);
    }
}

TEST (ItemPageXmlTest, RelatedEntriesWithoutIdsAndTheLastBlockWins)
{
    const auto xml = parse ("<page>"
                            "<paging_meta><related><product id=\"3\"/></related></paging_meta>"
                            "<paging_meta><tags><tag><uuid>" +
                            collectionId +
                            "</uuid></tag><tag/></tags>"
                            "<related><collection id=\"" +
                            collectionId +
                            "\"/><collection/><product/><product id=\"12\"/></related></paging_meta>"
                            "</page>");
    std::vector<CloudItemData> items;
    // Unlike the numbers, which are kept across blocks, the related list is taken whole from the
    // last one, so product 3 disappears. The tag without a uuid adds nothing to the set.
    const auto info = readItemPageXml (*xml, items);

    EXPECT_TRUE (items.empty()) << "paging blocks are not items";
    EXPECT_EQ (info.tagUuids, (std::set<juce::Uuid>{juce::Uuid (collectionId)}));

    // ASSERT, because the lines below index the list. Entries keep their order and are not dropped
    // for lacking an id, so a collection and a product without one both read as a null uuid with
    // -1.
    ASSERT_EQ (info.related.size(), 4u) << "the second block replaces the first one's list";
    EXPECT_EQ (info.related[0].collectionUuid, juce::Uuid (collectionId));
    EXPECT_TRUE (info.related[1].collectionUuid.isNull()) << "a collection without an id";
    EXPECT_EQ (info.related[1].productId, -1);
    EXPECT_EQ (info.related[2].productId, -1) << "a product without an id";
    EXPECT_TRUE (info.related[2].collectionUuid.isNull());
    EXPECT_EQ (info.related[3].productId, 12);
}

//==============================================================================
TEST (PreviewXmlTest, PlainAddressFirstThenTheNoisedOne)
{
    struct Case
    {
        const char* name;
        juce::String xml;
        bool read;
        juce::String address;
        bool noised;
    };

    // The plain address is chosen by its text, not by the element being there: an empty ogg falls
    // through to noised. With neither, the answer still counts as read and the address becomes
    // empty, with noised true. An ogg outside cloud_data is ignored.
    const Case cases[] = {
        {"plain",
         "<a><cloud_data><ogg>https://cdn.test/p.ogg</ogg><noised>https://cdn.test/n.ogg</noised>"
         "</cloud_data></a>",
         true, "https://cdn.test/p.ogg", false},
        {"empty plain", "<a><cloud_data><ogg/><noised>https://cdn.test/n.ogg</noised></cloud_data></a>", true,
         "https://cdn.test/n.ogg", true},
        {"neither", "<a><cloud_data/></a>", true, "", true},
        {"no cloud data leaves the outputs", "<a><ogg>https://cdn.test/p.ogg</ogg></a>", false,
         "https://before.test", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto xml = parse (c.xml);
        // Both outputs start with known values, so the last case can show that a false return
        // leaves them alone.
        SvURL address ("https://before.test");
        bool noised = false;

        EXPECT_EQ (readPreviewXml (*xml, address, noised), c.read);
        EXPECT_EQ (address.toString (true), c.address);
        EXPECT_EQ (noised, c.noised);
    }
}

TEST (PreviewXmlTest, BulkAnswersSkipEntriesWithoutDataAndKeepSignedAddresses)
{
    // A signed address must travel byte for byte: escaping its query again breaks the signature.
    const juce::String signed_ ("https://cdn.test/p.ogg?sig=a%2Fb%3D&exp=1");
    // An ampersand has to be written as an entity in XML, and the parser turns it back. The
    // address read must then equal signed_ exactly, with %2F and %3D still escaped and not turned
    // into %252F and %253D.
    const auto xml = parse ("<list>"
                            "<item><uuid>one</uuid><cloud_data><ogg>" +
                            signed_.replace ("&", "&amp;") +
                            "</ogg></cloud_data></item>"
                            "<item><uuid>two</uuid></item>"
                            "<item><uuid>three</uuid><cloud_data><noised>n</noised></cloud_data></item>"
                            "</list>");
    // Starting at -1 shows that the reader sets the count itself; one that merely added to it
    // would end at 0 instead of 1.
    int withoutData = -1;
    const auto links = readPreviewLinksXml (*xml, withoutData);

    EXPECT_EQ (withoutData, 1);
    ASSERT_EQ (links.size(), 2u);
    EXPECT_EQ (links[0].uuid, "one");
    EXPECT_EQ (links[0].address.toString (true), signed_);
    EXPECT_FALSE (links[0].noised);
    // Entry two is left out, so the third item of the answer is second in the list. Links have to
    // be matched by uuid and not by position.
    EXPECT_EQ (links[1].uuid, "three");
    EXPECT_TRUE (links[1].noised);
}

//==============================================================================
TEST (NewsImageXmlTest, MissingChildrenKeepTheRecordsDefaults)
{
    // The parsed element lives until the end of this statement, which is long enough because the
    // record is returned by value.
    const auto full = readNewsImageXml (
        *parse ("<news><id>3</id><name>n</name><url>u</url><width>10</width><height>20</height></news>"));
    EXPECT_EQ (full.toString(), "id 3; name n; url u; width 10; height 20; ");

    // No id must not read as news item 0, which the web site could then be told to hide.
    const auto empty = readNewsImageXml (*parse ("<news/>"));
    EXPECT_EQ (empty.toString(), "id -1; name ; url ; width 0; height 0; ");
}

TEST (ClientVersionXmlTest, MissingChildrenReadAsNoUpgrade)
{
    const auto info = readClientVersionXml (*parse ("<check><latest_version>7.3</latest_version>"
                                                    "<upgrade>yes</upgrade><message>m</message></check>"));
    // Versions are filled up to three parts, so 7.3 reads as 7.3.0, and an absent one as 0.0.0.
    EXPECT_EQ (info.latestVersion.toString(), "7.3.0");
    EXPECT_EQ (info.yourVersion.toString(), "0.0.0");
    EXPECT_FALSE (info.upgrade) << "only the text true asks for an upgrade";
    EXPECT_EQ (info.message, "m");
}

TEST (ClientVersionXmlTest, ChildrenAreFoundWhateverTheirLetterCase)
{
    // The service answers fuzzer's find: JUCE's own lookup matches so too, but asserts on it.
    const auto info = readClientVersionXml (*parse ("<check><Earliest_Supported_Version>6.0</Earliest_Supported_Version>"
                                                    "<LATEST_version>7.3</LATEST_version><Upgrade>true</Upgrade></check>"));
    EXPECT_EQ (info.earliestSupportedVersion.toString(), "6.0.0");
    EXPECT_EQ (info.latestVersion.toString(), "7.3.0");
    EXPECT_TRUE (info.upgrade);
}

//==============================================================================
TEST (ShopAndCloudDataXmlTest, AnswersAreReadWhateverTheirLetterCase)
{
    // JUCE's own lookup matches names so too, but asserts when the case differs, which an answer
    // is free to do.
    using Reader = std::function<juce::String (const juce::XmlElement&)>;

    // value_or keeps two cases apart: no cloud_data at all gives the fallback text, while
    // cloud_data without the field gives an empty string.
    const Reader waveform = [] (const juce::XmlElement& xml)
    { return readCloudDataFieldXml (xml, "waveform").value_or ("no cloud_data"); };

    const Reader tags = [] (const juce::XmlElement& xml)
    {
        int without = 0;
        // The uuids come in the order of the answer with repeats kept, so the same id sent twice
        // is listed twice. Tags without one are only counted.
        const auto uuids = readShopTagUuidsXml (xml, without);
        juce::StringArray found;

        for (const auto& uuid : uuids)
            found.add (uuid.toDashedString());

        return found.joinIntoString (" ") + " / " + juce::String (without) + " without";
    };

    const Reader price = [] (const juce::XmlElement& xml)
    {
        const auto info = readPackPriceXml (xml);
        // The price in pounds is added here because the expected text of toString has no such
        // entry.
        return info.toString() + "; gbp " + juce::String (info.gbpPrice);
    };

    const Reader paging = [] (const juce::XmlElement& xml)
    { return juce::String (readMorePagesXml (xml) ? "more" : "last"); };

    struct Case
    {
        const char* name;
        // Refers to one of the four readers above, which are declared first and so outlive the
        // table. Each turns its result into text, which lets one loop compare them all.
        const Reader& read;
        juce::String xml, expected;
    };

    // In the price case only the text true sets a flag, so "yes" reads as false. Amounts that are
    // not sent read as -1, and the price in pounds is found by its currency attribute, past the
    // dollar price that comes first.
    const Case cases[] = {
        {"waveform", waveform, "<a><cloud_data><waveform>w1</waveform></cloud_data></a>", "w1"},
        {"waveform in other cases", waveform, "<a><Cloud_Data><WAVEFORM>w2</WAVEFORM></Cloud_Data></a>", "w2"},
        {"cloud_data without the field", waveform, "<a><cloud_data/></a>", ""},
        {"no cloud_data", waveform, "<a><waveform>w3</waveform></a>", "no cloud_data"},
        {"tags", tags,
         "<tags><tag><UUID>" + collectionId + "</UUID></tag><tag/><tag><uuid>" + collectionId + "</uuid></tag></tags>",
         collectionId + " " + collectionId + " / 1 without"},
        {"price in other cases", price,
         "<p><OriginalPrice>10</OriginalPrice><priceNowForUser>8</priceNowForUser>"
         "<IsPurchasedAlready>true</IsPurchasedAlready><isPartialPurchase>yes</isPartialPurchase>"
         "<Prices><price currency=\"usd\">3</price><price currency=\"gbp\">2.5</price></Prices></p>",
         "originalPrice 10; priceNowForUser 8; pointsSpentOnSeparateItems -1; priceIfItemsBoughtSeparately -1; "
         "isPartialPurchase false; isPurchasedAlready true; gbp 2.5"},
        {"more pages", paging, "<paging><More_Pages>true</More_Pages></paging>", "more"},
        {"no more pages", paging, "<paging><more_pages>no</more_pages></paging>", "last"},
        {"paging without the field", paging, "<paging/>", "last"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.read (*parse (c.xml)), c.expected);
    }
}

//==============================================================================
TEST (LimitsExceededXmlTest, OnlyARefusalWithTheMarkerIsOne)
{
    struct Case
    {
        const char* name;
        juce::String answer;
        bool refusal;
        juce::String message, link;
    };

    const Case cases[] = {
        {"not JSON", "LIMITS EXCEEDED: too many", false, {}, {}},
        {"a JSON array", R"(["LIMITS EXCEEDED: too many"])", false, {}, {}},
        {"another refusal", R"({"error":"invalid_grant","error_description":"bad password"})", false, {}, {}},
        {"with an address",
         R"({"error_description":"LIMITS EXCEEDED: Too many devices. URL: https://www.sonivault.invalid/devices"})",
         true, "Too many devices.", "https://www.sonivault.invalid/devices"},
        {"without an address", R"({"error_description":"LIMITS EXCEEDED:  Too many devices "})", true,
         "Too many devices", "Too many devices"},
        // Read by recursion, such an answer would overflow the stack.
        {"the refusal inside arrays 200000 deep",
         R"({"error_description":"LIMITS EXCEEDED: Too many devices","x":)" +
             juce::String::repeatedString ("[", 200000),
         false,
         {},
         {}},
        {"the refusal inside objects 200000 deep",
         R"({"error_description":"LIMITS EXCEEDED: Too many devices","x":)" +
             juce::String::repeatedString (R"({"a":)", 200000),
         false,
         {},
         {}},
        {"the refusal in an answer of 5 MB",
         R"({"error_description":"LIMITS EXCEEDED: Too many devices","x":")" +
             juce::String::repeatedString ("x", 5 << 20) + R"("})",
         false,
         {},
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new notice for each case, as those that are no refusal expect both fields to be still
        // empty.
        LimitsExceededNotice notice;
        EXPECT_EQ (readLimitsExceeded (c.answer, notice), c.refusal);
        EXPECT_EQ (notice.message, c.message);
        EXPECT_EQ (notice.link, c.link);
    }
}
