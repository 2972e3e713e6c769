/*
 * Checks the requests that create, change, delete, assign and list tags, both as the server
 * receives them and by their lasting effect. A test calls the API, reads the last request for its
 * method, path and parameters, and then downloads the tag list to see what was stored. Faults
 * replace the server's answers where the mapping from status to outcome is tested, and log lines
 * taken from a chosen moment show how many requests were sent and which errors were written. The
 * tag and item uuids are new for each test, and each tag is created before a test relies on it.
 */
#include "api_test_helpers.h"

using namespace svapitest;

namespace
{
const juce::String nullUuidText = "00000000-0000-0000-0000-000000000000";

/** The tag record as the tag catalogue holds it. */
svsdk::SvTag tagRecord (const juce::String& uuid, const juce::String& name, const juce::Uuid& parent,
                        juce::uint32 colour)
{
    // Fields that are not set here keep the defaults of the record. The colour is given as ARGB,
    // so a value such as 0x80ff8000 includes its alpha.
    svsdk::SvTag tag;
    tag.uuid = juce::Uuid (uuid);
    tag.name = name;
    tag.parentId = parent;
    tag.colour = juce::Colour (colour);
    return tag;
}

/** The tags the stand-in hands out, by uuid: name, colour, parent and the tagged items. */
struct ServerTag
{
    juce::String name, colour, parent;
    juce::StringArray items;
};

/** The user's own tags of the downloaded list (the service sends its read-only system
    catalogue first).
*/
std::map<juce::String, ServerTag> downloadedTags (SonivaultApi& api)
{
    std::map<juce::String, ServerTag> tags;
    std::unique_ptr<juce::XmlElement> answer;
    // EXPECT is used because GoogleTest's ASSERT macros need a function that returns void. A
    // failed download without an answer gives an empty map.
    EXPECT_EQ (api.downloadTags (answer), ServerOutcome::success);

    if (answer != nullptr)
    {
        for (auto* tag : answer->getChildIterator())
        {
            if (tag->getChildElementAllSubText ("read_only", {}) == "true")
                continue;

            ServerTag t{tag->getChildElementAllSubText ("name", {}),
                        tag->getChildElementAllSubText ("colour", {}),
                        tag->getChildElementAllSubText ("parent_tag_uuid", {}),
                        {}};

            // A tag without this element ends up with an empty item list.
            if (auto* items = tag->getChildByName ("cloud_item_uuids"))
                for (auto* item : items->getChildIterator())
                    t.items.add (item->getAllSubText());

            // Indexing creates the entry, here and in the tests. Looking up a missing uuid with []
            // therefore gives empty texts and no error, so a test that must prove a tag is gone
            // uses count().
            tags[tag->getChildElementAllSubText ("uuid", {})] = t;
        }
    }

    return tags;
}
} // namespace

//==============================================================================
class TagRequestTest : public SignedInTest
{
protected:
    // GoogleTest builds a new fixture object for each test, so these uuids differ from test to
    // test and tags left by one do not match those of another.
    const juce::String tagA{juce::Uuid().toDashedString()}, tagB{juce::Uuid().toDashedString()};
    const juce::String item1{juce::Uuid().toDashedString()}, item2{juce::Uuid().toDashedString()};
};

TEST_F (TagRequestTest, ColoursTravelAsTheirRgbDigitsWithoutLeadingZerosOrAlpha)
{
    struct Case
    {
        juce::uint32 argb;
        const char* wire;
    };

    // The low 24 bits are written as hexadecimal digits: 0x00012345 has the RGB value 012345 and
    // becomes "12345". Black keeps one digit, "0", and does not become an empty text.
    for (auto c : {Case{0xff0000ffu, "ff"},     // opaque blue
                   Case{0xff000000u, "0"},      // opaque black
                   Case{0x80ff8000u, "ff8000"}, // half-transparent orange: alpha is dropped
                   Case{0xffff0000u, "ff0000"}, Case{0x00012345u, "12345"}, Case{0xffabcdefu, "abcdef"}})
        EXPECT_EQ (SonivaultApi::colourToWire (c.argb), c.wire) << std::hex << c.argb;
}

TEST_F (TagRequestTest, ATagIsCreatedUpdatedAndDeletedOnTheService)
{
    EXPECT_EQ (api().createTag (tagA, "Drums", nullUuidText, 0xff0000ffu), ServerOutcome::success);

    auto sent = lastRequest (server());
    EXPECT_EQ (sent.method, "POST");
    EXPECT_EQ (sent.path, "/api/tags.xml");
    EXPECT_EQ (sent.names,
               juce::StringArray ("tag[name]", "tag[uuid]", "tag[colour]", "tag[parent_tag_uuid]"));
    EXPECT_EQ (sent.values, juce::StringArray ("Drums", tagA, "ff", nullUuidText));

    EXPECT_EQ (api().createTag (tagB, "Kicks & Snares", tagA, 0x80ff8000u), ServerOutcome::success);
    auto tags = downloadedTags (api());
    // Two tags are expected because the read-only ones were filtered out. The check is fatal,
    // since the lookups below would otherwise create the missing entries.
    ASSERT_EQ (tags.size(), 2u);
    EXPECT_EQ (tags[tagB].name, "Kicks & Snares") << "names are escaped on the way";
    EXPECT_EQ (tags[tagB].colour, "ff8000");
    EXPECT_EQ (tags[tagB].parent, tagA);

    // Moving the child to the root sends the null uuid as its parent.
    EXPECT_EQ (api().updateTag (tagRecord (tagB, "Kicks", juce::Uuid::null(), 0xff000000u)),
               ServerOutcome::success);
    sent = lastRequest (server());
    EXPECT_EQ (sent.method, "PATCH");
    EXPECT_EQ (sent.path, "/api/tags/" + tagB + ".xml");
    // An update names the tag in its path, so unlike a creation it sends no uuid parameter.
    EXPECT_EQ (sent.names, juce::StringArray ("tag[name]", "tag[colour]", "tag[parent_tag_uuid]"));
    EXPECT_EQ (sent.values, juce::StringArray ("Kicks", "0", nullUuidText));

    tags = downloadedTags (api());
    EXPECT_EQ (tags[tagB].name, "Kicks");
    EXPECT_EQ (tags[tagB].parent, nullUuidText);

    // And back below its parent, in a colour whose alpha stays at home.
    EXPECT_EQ (api().updateTag (tagRecord (tagB, "Kicks", juce::Uuid (tagA), 0x80ff8000u)),
               ServerOutcome::success);
    EXPECT_EQ (lastRequest (server()).values, juce::StringArray ("Kicks", "ff8000", tagA));

    // Taken just before the deletion, so the error check covers only the deletion and the download
    // that follows it.
    NewLogLines log (api());
    EXPECT_EQ (api().deleteTag (tagA), ServerOutcome::success);
    EXPECT_EQ (lastRequest (server()).method, "DELETE");
    EXPECT_EQ (downloadedTags (api()).count (tagA), 0u);
    EXPECT_TRUE (log.errors().isEmpty()) << log.errors().joinIntoString ("\n");

    // Gone already: the service's not-found answer is a refusal, not a failure to retry.
    EXPECT_EQ (api().deleteTag (tagA), ServerOutcome::rejected);
    EXPECT_EQ (api().updateTag (tagRecord (tagA, "x", juce::Uuid::null(), 0)), ServerOutcome::rejected);
}

TEST_F (TagRequestTest, ItemsGainAndLoseTagsOneItemOrManyAtATime)
{
    ASSERT_EQ (api().createTag (tagA, "A", nullUuidText, 1), ServerOutcome::success);
    ASSERT_EQ (api().createTag (tagB, "B", nullUuidText, 2), ServerOutcome::success);

    // The tags are passed as B, A on purpose, so the check on the sent values would notice
    // sorting. The parameter name is repeated once for each tag.
    EXPECT_EQ (api().addTagsToItem (item1, {tagB, tagA}), ServerOutcome::success);
    auto sent = lastRequest (server());
    EXPECT_EQ (sent.method, "PATCH");
    EXPECT_EQ (sent.path, "/api/cloud_items/" + item1 + "/add_tag.xml");
    EXPECT_EQ (sent.names, juce::StringArray ("cloud_item[tag_uuids][]", "cloud_item[tag_uuids][]"));
    EXPECT_EQ (sent.values, juce::StringArray (tagB, tagA)) << "one value per tag, in list order";

    // This is the other direction: the tag is in the path and the items are in the body. The flag
    // chooses between mass_add and mass_remove.
    EXPECT_EQ (api().massTagItems ({item2, item1}, tagB, true), ServerOutcome::success);
    sent = lastRequest (server());
    EXPECT_EQ (sent.path, "/api/tags/" + tagB + "/mass_add.xml");
    EXPECT_EQ (sent.valuesOf ("tag[cloud_item_uuids][]"), juce::StringArray (item2, item1));

    // item1 already had tagB from the first request, and the mass request named it again together
    // with item2. The tag ends up with two items, not three, so adding an item twice has no
    // further effect.
    auto tags = downloadedTags (api());
    EXPECT_EQ (tags[tagA].items, juce::StringArray (item1));
    EXPECT_EQ (tags[tagB].items.size(), 2);

    EXPECT_EQ (api().massTagItems ({item1, item2}, tagB, false), ServerOutcome::success);
    EXPECT_EQ (lastRequest (server()).path, "/api/tags/" + tagB + "/mass_remove.xml");
    EXPECT_EQ (api().removeTagsFromItem (item1, {tagA}), ServerOutcome::success);
    EXPECT_EQ (lastRequest (server()).path, "/api/cloud_items/" + item1 + "/remove_tag.xml");

    tags = downloadedTags (api());
    EXPECT_TRUE (tags[tagA].items.isEmpty());
    EXPECT_TRUE (tags[tagB].items.isEmpty());

    // An empty list still asks, without list parameters.
    EXPECT_EQ (api().addTagsToItem (item2, {}), ServerOutcome::success);
    sent = lastRequest (server());
    EXPECT_EQ (sent.path, "/api/cloud_items/" + item2 + "/add_tag.xml");
    EXPECT_TRUE (sent.names.isEmpty());
}

TEST_F (TagRequestTest, WritesAreJudgedByTheStatusAloneAndSomeLogAMissingAnswer)
{
    ASSERT_EQ (api().createTag (tagA, "A", nullUuidText, 1), ServerOutcome::success);

    // A write to run and what it logs. An empty lineWithoutXml means that no error line is
    // expected, whatever the answer.
    struct Request
    {
        const char* name;
        juce::String path;
        std::function<int()> run;
        juce::String lineWithoutXml; // what a status-200 answer without XML logs (with its status)
    };

    const Request requests[] = {
        {"createTag", "/api/tags.xml", [&] { return api().createTag (tagB, "B", nullUuidText, 2); }, {}},
        {"updateTag",
         "/api/tags/" + tagA + ".xml",
         [&] { return api().updateTag (tagRecord (tagA, "A", juce::Uuid::null(), 3)); },
         {}},
        {"deleteTag", "/api/tags/" + tagA + ".xml", [&] { return api().deleteTag (tagA); },
         "ERR: DELETE failure error"},
        {"addTagsToItem", "/api/cloud_items/" + item1 + "/add_tag.xml",
         [&] { return api().addTagsToItem (item1, {tagA}); }, "ERR: PATCH null XML error - statusCode=200"},
        {"massTagItems", "/api/tags/" + tagA + "/mass_add.xml",
         [&] { return api().massTagItems ({item1}, tagA, true); },
         "ERR: PATCH null XML error - statusCode=200"},
        {"removeTagsFromItem",
         "/api/cloud_items/" + item1 + "/remove_tag.xml",
         [&] { return api().removeTagsFromItem (item1, {tagA}); },
         {}},
    };

    struct Answer
    {
        juce::String fault;
        int outcome;
    };

    for (const auto& request : requests)
    {
        // The same six answers are given to each of the six writes. A body that is missing or is
        // not XML does not spoil a 200, while 998 counts as cancelled and a dropped connection as
        // noConnection.
        for (const auto& answer :
             {Answer{statusFault (request.path, 200), ServerOutcome::success},
              Answer{statusFault (request.path, 200, "not xml"), ServerOutcome::success},
              Answer{statusFault (request.path, 500, "<errors/>"), ServerOutcome::failed},
              Answer{statusFault (request.path, 422, "<errors/>"), ServerOutcome::rejected},
              Answer{statusFault (request.path, 998), ServerOutcome::cancelled},
              Answer{dropFault (request.path), ServerOutcome::noConnection}})
        {
            server().setFault (answer.fault);
            NewLogLines log (api());

            EXPECT_EQ (request.run(), answer.outcome) << request.name << " " << answer.fault;
            // Exactly one request per call, so the writes are not repeated after a 500 or a
            // dropped connection.
            EXPECT_EQ (log.requestsSent(), 1) << request.name << " " << answer.fault;

            if (request.lineWithoutXml.isEmpty())
            {
                EXPECT_TRUE (log.errors().isEmpty())
                    << request.name << ": " << log.errors().joinIntoString ("\n");
            }
            else
            {
                // The line names the status the request ended with.
                auto expected = request.lineWithoutXml;
                // The fault for a dropped connection holds no status, and the request ends with 0.
                // For the others the number is read from the fault's own text, so the table needs
                // no extra column.
                int status =
                    answer.outcome == ServerOutcome::noConnection
                        ? 0
                        : answer.fault.fromFirstOccurrenceOf ("\"status\":", false, false).getIntValue();

                // Replaces the number at the end of the line: for the 422 answer "statusCode=200"
                // becomes "statusCode=422". The line of deleteTag has no status and stays as it
                // is. The line is expected for the error answers too, even though their body
                // <errors/> is XML.
                if (expected.contains ("statusCode="))
                    expected = expected.upToLastOccurrenceOf ("=", true, false) + juce::String (status);

                EXPECT_TRUE (log.errors().contains (expected)) << request.name << " " << answer.fault << "\n"
                                                               << log.get().joinIntoString ("\n");
            }
        }
    }
}

TEST_F (TagRequestTest, UuidTextsThatAreNotUuidsNeverReachAPath)
{
    NewLogLines log (api());

    // The texts are a path that climbs out of the folder, a real uuid with a further path part, an
    // empty text, and a uuid whose dashes became slashes. Each one would change which address is
    // called if it were put into the path.
    for (const auto& bad : {juce::String ("../../oauth/token"), juce::String (tagA + "/x"), juce::String(),
                            tagA.replaceCharacter ('-', '/')})
    {
        EXPECT_EQ (api().deleteTag (bad), ServerOutcome::rejected) << bad;
        EXPECT_EQ (api().addTagsToItem (bad, {tagA}), ServerOutcome::rejected) << bad;
        EXPECT_EQ (api().removeTagsFromItem (bad, {tagA}), ServerOutcome::rejected) << bad;
        EXPECT_EQ (api().massTagItems ({item1}, bad, true), ServerOutcome::rejected) << bad;
    }

    // The rejections come from the client itself, before anything is sent. The log was opened
    // ahead of the loop, so this covers all the calls in it.
    EXPECT_EQ (log.requestsSent(), 0);

    // Upper-case digits are still a uuid, and pass unchanged.
    ASSERT_EQ (api().createTag (tagA, "A", nullUuidText, 1), ServerOutcome::success);
    EXPECT_EQ (api().deleteTag (tagA.toUpperCase()), ServerOutcome::success);
    EXPECT_EQ (lastRequest (server()).path, "/api/tags/" + tagA.toUpperCase() + ".xml");
}

TEST_F (TagRequestTest, TheTagListKnowsNoCancelledOutcomeAndIsNotAskedForOffline)
{
    ASSERT_EQ (api().createTag (tagA, "A", nullUuidText, 0xffffffffu), ServerOutcome::success);

    struct Case
    {
        juce::String fault;
        int outcome;
        bool hasAnswer;
    };

    // The first row sets no fault and gets the server's real list. Status 998 gives failed here,
    // where the writes give cancelled. The 404 row is rejected and still hands over its XML, so
    // the caller cannot take a present answer as a sign of success.
    for (const auto& c : {Case{{}, ServerOutcome::success, true},
                          Case{statusFault ("/api/tags.xml", 998), ServerOutcome::failed, false},
                          Case{statusFault ("/api/tags.xml", 503), ServerOutcome::failed, false},
                          Case{statusFault ("/api/tags.xml", 403), ServerOutcome::rejected, false},
                          Case{statusFault ("/api/tags.xml", 404, "<tags/>"), ServerOutcome::rejected, true},
                          Case{dropFault ("/api/tags.xml"), ServerOutcome::noConnection, false}})
    {
        if (c.fault.isNotEmpty())
            server().setFault (c.fault);

        // Begins with an old element, so the check below also shows that a request without an
        // answer clears what the caller passed in.
        auto answer = std::make_unique<juce::XmlElement> ("stale");
        EXPECT_EQ (api().downloadTags (answer), c.outcome) << c.fault;
        EXPECT_EQ (answer != nullptr, c.hasAnswer) << c.fault;

        if (c.outcome == ServerOutcome::success && answer != nullptr)
        {
            // The list also holds the system tags, so the test's own tag is searched for by uuid
            // and not taken by position.
            const juce::XmlElement* own = nullptr;

            for (auto* tag : answer->getChildWithTagNameIterator ("tag"))
                if (tag->getChildElementAllSubText ("uuid", {}) == tagA)
                    own = tag;

            ASSERT_NE (own, nullptr);
            EXPECT_EQ (own->getChildElementAllSubText ("colour", {}), "ffffff");
        }
    }

    NewLogLines log (api());
    // Set directly, without breaking the connection, so the server could still answer. That no
    // request is sent is therefore the decision of downloadTags itself.
    api().loginState = GenericApi::offline;
    std::unique_ptr<juce::XmlElement> answer;
    EXPECT_EQ (api().downloadTags (answer), ServerOutcome::noConnection);
    EXPECT_EQ (answer, nullptr);
    EXPECT_EQ (log.requestsSent(), 0);

    // The writes send in every login state.
    EXPECT_EQ (api().createTag (tagB, "B", nullUuidText, 0), ServerOutcome::success);
}
