/*
 * Collections are checked at two levels: SvCollectionRow::readXml and visibilityToWord directly on
 * XML and numbers, then the API calls against a test server. The request tests sign in through
 * their fixture, make a call, and compare its outcome with the request the server received, the
 * addresses in the client log and the rows read back. Faults set on the server replace its answer
 * for a path, and several set for one path are used up in turn, so they must be set before the
 * call they are meant for. Positions are zero-based in rows and one-based on the wire.
 */
#include "api_test_helpers.h"

#include <api/sv_collection_row.h>

using namespace svapitest;

namespace
{
// A default-constructed juce::Uuid is a fresh random id, not a null one, so rows made here do not
// collide on the server. Tests that want a null id set it afterwards.
SvCollectionRow newRow (const juce::String& name, int position = 0)
{
    SvCollectionRow row;
    row.id = juce::Uuid();
    row.name = name;
    row.position = position;
    return row;
}

// The pointer leads into the caller's vector, so it holds only while that vector lives and is not
// resized. Calling this on a temporary list would leave it dangling. An unknown id gives null.
const SvCollectionRow* findRow (const std::vector<SvCollectionRow>& rows, const juce::Uuid& id)
{
    for (auto& row : rows)
        if (row.id == id)
            return &row;

    return nullptr;
}

// The name goes in unescaped, so it must not contain markup characters. One test relies on the
// literal closing tag to insert further elements in front of it.
juce::String collectionXml (const juce::Uuid& id, const juce::String& name)
{
    return "<collection><uuid>" + id.toDashedString() + "</uuid><name>" + name + "</name></collection>";
}
} // namespace

//==============================================================================
TEST (CollectionRowTest, EveryFieldIsReadFromItsOwnElement)
{
    const juce::Uuid id, tag1, tag2, tag3;
    const auto xml = juce::parseXML (
        "<collection>"
        "<uuid>" +
        id.toDashedString() +
        "</uuid><version>12</version><deleted_at>1700000000</deleted_at>"
        "<Name>other case</Name><name>Dusty drums</name><name>second name</name>"
        "<description>Old &amp; warm</description><author>alice</author>"
        "<author_image_url> \t https://img/a.png\r\n </author_image_url><updated_at>1700000123</updated_at>"
        "<tags><tag><uuid>" +
        tag1.toDashedString() + "</uuid><name>x</name><uuid>" + tag2.toDashedString() +
        "</uuid></tag>"
        "<tag><uuid>" +
        tag3.toDashedString() +
        "</uuid></tag></tags>"
        "<keywords><keyword>lofi</keyword><word>tape</word></keywords>"
        "<user_image>true</user_image><owned>true</owned><favourited>true</favourited><position>3</position>"
        "<acl>curated</acl><user_favourites>true</user_favourites><public_image_url>https://img/c.jpg</"
        "public_image_url>"
        "</collection>");
    ASSERT_NE (xml, nullptr);

    const auto row = SvCollectionRow::readXml (*xml);
    EXPECT_EQ (row.id, id);
    EXPECT_EQ (row.versionNumber, 12);
    EXPECT_TRUE (row.deleted);
    EXPECT_EQ (row.name, "Dusty drums") << "the first element of a name counts, and names are case-sensitive";
    EXPECT_EQ (row.description, "Old & warm");
    EXPECT_EQ (row.author, "alice");
    // The element holds a blank, a tab and a line break around the address; they are trimmed,
    // since they would otherwise become part of the URL.
    EXPECT_EQ (row.authorImageUrl, "https://img/a.png");
    EXPECT_EQ (row.updatedAt, 1700000123);
    // The first tag element carries two uuids and both count, so three tags come from two
    // elements, in document order.
    EXPECT_EQ (row.tags, (std::vector<juce::Uuid>{tag1, tag2, tag3}));
    // The second keyword sits in a word element, so the children of keywords are taken whatever
    // they are called.
    EXPECT_EQ (row.keywords, juce::StringArray ("lofi", "tape"));
    EXPECT_TRUE (row.userImage);
    EXPECT_TRUE (row.owned);
    EXPECT_TRUE (row.favourited);
    EXPECT_EQ (row.position, 2) << "the service counts from 1";
    // The acl word is turned into a number here, and visibilityToWord does the reverse when a row
    // is sent.
    EXPECT_EQ (row.shared, SvCollectionRow::curatedVisibility);
    EXPECT_TRUE (row.userFavouritesList);
    EXPECT_EQ (row.imageUrl.get(), "https://img/c.jpg");
    EXPECT_FALSE (row.forceRefresh);

    // A copy carries the image address too.
    const auto copy = row;
    EXPECT_EQ (copy.imageUrl.get(), "https://img/c.jpg");
}

TEST (CollectionRowTest, MissingOrOddElementsGiveTheirDefaults)
{
    const auto empty = SvCollectionRow::readXml (juce::XmlElement ("collection"));
    EXPECT_TRUE (empty.id.isNull());
    // A missing version gives -1, while an empty version element gives 0, as the table below
    // shows, so the two remain distinguishable.
    EXPECT_EQ (empty.versionNumber, -1);
    EXPECT_FALSE (empty.deleted);
    EXPECT_EQ (empty.updatedAt, 0);
    EXPECT_EQ (empty.position, 1000) << "an unplaced collection goes after the others";
    EXPECT_EQ (empty.shared, SvCollectionRow::privateVisibility);
    EXPECT_TRUE (empty.tags.empty());
    EXPECT_TRUE (empty.imageUrl.get().isEmpty());

    struct Case
    {
        const char* children;
        // The predicate returns its verdict instead of asserting, so the loop can report it
        // together with the text in what.
        std::function<bool (const SvCollectionRow&)> holds;
        const char* what;
    };

    // Each fragment is wrapped in a collection element before reading. The date counts as deleted
    // because its leading number, 2024, is above zero, whereas 0 and -1 are not. In the last case
    // the public address is ignored although it is there: readXml has no connection to ask the
    // private link with, so it leaves the image empty for the API call to fill in.
    const Case cases[] = {
        {"<position>1</position>", [] (auto& r) { return r.position == 0; }, "position 1 is the first place"},
        {"<position></position>", [] (auto& r) { return r.position == 1000; },
         "an empty position is no place"},
        {"<deleted_at>0</deleted_at>", [] (auto& r) { return !r.deleted; }, "deleted_at 0"},
        {"<deleted_at>-1</deleted_at>", [] (auto& r) { return !r.deleted; }, "deleted_at -1"},
        {"<deleted_at>2024-05-01T10:00:00Z</deleted_at>", [] (auto& r) { return r.deleted; },
         "a date has a positive leading number"},
        {"<version>7th</version>", [] (auto& r) { return r.versionNumber == 7; },
         "the leading number of the version"},
        {"<version></version>", [] (auto& r) { return r.versionNumber == 0; }, "an empty version"},
        {"<acl>public</acl>", [] (auto& r) { return r.shared == 1; }, "public"},
        {"<acl>PUBLIC</acl>", [] (auto& r) { return r.shared == 0; }, "words are case-sensitive"},
        {"<acl>friends</acl>", [] (auto& r) { return r.shared == 0; }, "an unknown word is private"},
        {"<owned>True</owned><favourited>1</favourited>", [] (auto& r) { return !r.owned && !r.favourited; },
         "only \"true\" is true"},
        {"<private_image_url></private_image_url><public_image_url>p</public_image_url>",
         [] (auto& r) { return r.imageUrl.get() == "p"; },
         "an empty private image falls back to the public one"},
        {"<private_image_url>https://x/link</private_image_url><public_image_url>p</public_image_url>",
         [] (auto& r) { return r.imageUrl.get().isEmpty(); }, "a private image is for the client to fetch"},
    };

    for (auto& c : cases)
    {
        const auto xml = juce::parseXML (juce::String ("<collection>") + c.children + "</collection>");
        ASSERT_NE (xml, nullptr) << c.children;
        EXPECT_TRUE (c.holds (SvCollectionRow::readXml (*xml))) << c.what;
    }

    struct Word
    {
        int visibility;
        const char* word;
    };

    // Numbers outside 0 to 2 fall back to "private", the same choice readXml makes for a word it
    // does not know.
    for (auto w :
         {Word{0, "private"}, Word{1, "public"}, Word{2, "curated"}, Word{3, "private"}, Word{-1, "private"}})
        EXPECT_EQ (SvCollectionRow::visibilityToWord (w.visibility), w.word) << w.visibility;
}

//==============================================================================
class CollectionRequestTest : public SignedInTest
{
protected:
    // A failed call is recorded but does not stop the test, so callers check the size before
    // indexing. The list comes back by value and includes deleted collections, which the deletion
    // test depends on. Keep it in a local before taking pointers with findRow.
    std::vector<SvCollectionRow> all()
    {
        std::vector<SvCollectionRow> rows;
        EXPECT_EQ (api().getCollectionsSince (rows, -1), ServerOutcome::success);
        return rows;
    }
};

TEST_F (CollectionRequestTest, ACreatedCollectionIsListedBackAsSent)
{
    // Position 0 is the first place and must go out as "1"; the read-back further down turns it
    // into 0 again.
    auto row = newRow ("Dusty drums", 0);
    row.shared = SvCollectionRow::curatedVisibility;
    row.userFavouritesList = true;

    EXPECT_EQ (api().createCollection (row), ServerOutcome::success);
    auto sent = lastRequest (server());
    EXPECT_EQ (sent.method, "POST");
    EXPECT_EQ (sent.path, "/api/collections");
    // The names are compared as an ordered list, so an extra, missing or moved parameter fails
    // here. The user_favourites parameter is sent because the flag is set; the second collection,
    // which leaves it unset, sends none.
    EXPECT_EQ (sent.names, juce::StringArray ("collection[uuid]", "collection[name]", "collection[position]",
                                              "collection[acl]", "collection[user_favourites]"))
        << "no description when it is empty";
    EXPECT_EQ (sent.values,
               juce::StringArray (row.id.toDashedString(), "Dusty drums", "1", "curated", "true"));

    auto second = newRow ("Keys", 4);
    second.description = "soft";
    // 7 is no known visibility. It must reach the service as a word it accepts, not as a number.
    second.shared = 7;
    EXPECT_EQ (api().createCollection (second), ServerOutcome::success);
    sent = lastRequest (server());
    EXPECT_EQ (sent.names, juce::StringArray ("collection[uuid]", "collection[name]", "collection[position]",
                                              "collection[description]", "collection[acl]"));
    EXPECT_EQ (sent.valuesOf ("collection[acl]"), juce::StringArray ("private"))
        << "an unknown visibility is sent as private";

    const auto rows = all();
    ASSERT_EQ (rows.size(), 2u);
    // Rows are looked up by id, so the order in which the service lists the two collections does
    // not matter here.
    const auto* read = findRow (rows, row.id);
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->name, "Dusty drums");
    EXPECT_EQ (read->position, 0);
    EXPECT_EQ (read->shared, SvCollectionRow::curatedVisibility);
    EXPECT_TRUE (read->userFavouritesList);
    // Neither ownership nor author was sent on creation; the service derives both from the
    // signed-in user.
    EXPECT_TRUE (read->owned);
    EXPECT_EQ (read->author, user);
    EXPECT_EQ (findRow (rows, second.id)->position, 4);

    // The same collection twice is refused by the service.
    EXPECT_EQ (api().createCollection (row), ServerOutcome::rejected);
}

TEST_F (CollectionRequestTest, AnUpdateSendsTheWholeRecordAndAnImageOnlyWhenGiven)
{
    auto row = newRow ("Pads");
    ASSERT_EQ (api().createCollection (row), ServerOutcome::success);

    // The two tags are put in the row in reverse order below, so a sender or reader that reorders
    // them would be noticed.
    const juce::Uuid tag1, tag2;
    row.name = "Warm pads";
    // The row states the version it is based on. The service answers with the next one, so the
    // value read back further down is 2.
    row.versionNumber = 1;
    row.tags = {tag2, tag1};
    row.keywords = juce::StringArray ("analog", "slow attack");
    row.shared = SvCollectionRow::publicVisibility;

    EXPECT_EQ (api().updateCollection (row, {}), ServerOutcome::success);
    auto sent = lastRequest (server());
    EXPECT_EQ (sent.method, "PUT");
    EXPECT_EQ (sent.path, "/api/collections/" + row.id.toDashedString() + ".xml");
    // Unlike creation, an update sends no uuid parameter, because the id is already in the path.
    // Each tag and keyword repeats its parameter name, with the brackets that mark a list.
    EXPECT_EQ (sent.names,
               juce::StringArray ("collection[name]", "collection[version]", "collection[description]",
                                  "collection[position]", "collection[acl]", "collection[deleted]",
                                  "collection[tags][]", "collection[tags][]", "collection[keywords][]",
                                  "collection[keywords][]"));
    EXPECT_EQ (sent.values,
               juce::StringArray ("Warm pads", "1", "", "1", "public", "false", tag2.toDashedString(),
                                  tag1.toDashedString(), "analog", "slow attack"))
        << "the description is sent even when empty";

    auto read = all();
    ASSERT_EQ (read.size(), 1u);
    EXPECT_EQ (read[0].tags, (std::vector<juce::Uuid>{tag2, tag1}));
    EXPECT_EQ (read[0].keywords, row.keywords);
    EXPECT_EQ (read[0].shared, SvCollectionRow::publicVisibility);
    EXPECT_EQ (read[0].versionNumber, 2);

    // A record the user deleted says nothing about deletion.
    row.deleted = true;
    // With deleted set to false the parameter was sent as "false"; with true it is left out
    // altogether. Deletion has its own call, deleteCollection, so an update does not request it.
    EXPECT_EQ (api().updateCollection (row, {}), ServerOutcome::success);
    EXPECT_TRUE (lastRequest (server()).valuesOf ("collection[deleted]").isEmpty());

    // With a cover image the body becomes multipart and carries the file and the user-image flag.
    svtest::TempFolder folder;
    const auto image = folder / "cover.jpg";
    const char jpegStart[] = {'\xff', '\xd8', '\xff', '\xe0', 'J', 'F', 'I', 'F'};
    // The array is built from single characters and has no terminating zero, so sizeof gives
    // exactly the eight bytes to write.
    ASSERT_TRUE (image.replaceWithData (jpegStart, sizeof (jpegStart)));

    row.deleted = false;
    row.userImage = true;
    // Private visibility matters for the read-back: it makes the service name a link instead of
    // the cover address, which forces the extra request checked below.
    row.shared = SvCollectionRow::privateVisibility;
    EXPECT_EQ (api().updateCollection (row, image.getFullPathName()), ServerOutcome::success);
    sent = lastRequest (server());
    // The server records an uploaded file as "file:" and its name, so the full path passed to the
    // call would show up here if it were sent.
    EXPECT_EQ (sent.valuesOf ("collection[image]"), juce::StringArray ("file:cover.jpg"))
        << "the file's own name, not its folders";
    EXPECT_EQ (sent.valuesOf ("collection[user_image]"), juce::StringArray ("true"));
    EXPECT_EQ (sent.valuesOf ("collection[tags][]").size(), 2)
        << "list parameters survive the multipart body";

    // A private cover is found through the link the service hands out; reading it costs one
    // more request, made while the answer is read.
    NewLogLines log (api());
    read = all();
    ASSERT_EQ (read.size(), 1u);
    EXPECT_TRUE (read[0].userImage);
    EXPECT_EQ (read[0].imageUrl.get(),
               server().apiBase() + "/api/collections/" + row.id.toDashedString() + "/image.jpg");
    EXPECT_TRUE (log.requests().joinIntoString (" ").contains ("/image_link")) << log.text();

    // A failed link leaves the rest of the record and logs the failure.
    server().setFault (
        statusFault ("/api/collections/" + row.id.toDashedString() + "/image_link", 500, "busy"));
    NewLogLines failed (api());
    read = all();
    ASSERT_EQ (read.size(), 1u);
    EXPECT_EQ (read[0].name, "Warm pads");
    EXPECT_TRUE (read[0].imageUrl.get().isEmpty());
    EXPECT_TRUE (failed.hasLine ("ERR: problem downloading collection image")) << failed.text();

    // A public cover is named directly.
    row.shared = SvCollectionRow::publicVisibility;
    // No image is passed this time. The cover stored earlier remains on the service, and what
    // changes is how its address is given out.
    ASSERT_EQ (api().updateCollection (row, {}), ServerOutcome::success);
    read = all();
    ASSERT_EQ (read.size(), 1u);
    EXPECT_EQ (read[0].imageUrl.get(),
               server().apiBase() + "/api/collections/" + row.id.toDashedString() + "/image.jpg");
}

TEST_F (CollectionRequestTest, InvalidRecordsAreRefusedWithoutSending)
{
    // The recorder has to exist before the calls, since messages to the user are collected while
    // they run.
    svtest::RecordingNotify notify;
    NewLogLines log (api());

    struct Case
    {
        // The lambdas hold references to the two rows, which must therefore be declared before the
        // table and outlive the loop.
        std::function<int()> run;
        int outcome;
        const char* message;
    };

    auto noName = newRow ("");
    auto noId = newRow ("Named");
    noId.id = juce::Uuid::null();

    // A null id is treated differently by the two calls: creation ends quietly as cancelled, while
    // an update is rejected with a message. An empty name is rejected with the same message in
    // both.
    const Case cases[] = {
        {[&] { return api().createCollection (noName); }, ServerOutcome::rejected,
         "Empty collection name is not valid"},
        {[&] { return api().createCollection (noId); }, ServerOutcome::cancelled, nullptr},
        {[&] { return api().updateCollection (noName, {}); }, ServerOutcome::rejected,
         "Empty collection name is not valid"},
        {[&] { return api().updateCollection (noId, {}); }, ServerOutcome::rejected,
         "Null UUID provided to updateCollection"},
    };

    for (auto& c : cases)
    {
        // Messages from the previous case are dropped first, otherwise they could satisfy the
        // check for this one.
        notify.shown.clear();
        EXPECT_EQ (c.run(), c.outcome);
        // Messages arrive through the message loop, not during the call. The short pump gives an
        // unwanted one time to appear in the silent case; where one is expected, the wait below
        // goes on until it comes.
        svtest::pumpMessagesFor (50);

        if (c.message == nullptr)
        {
            EXPECT_TRUE (notify.shown.empty());
        }
        else
        {
            EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !notify.shown.empty(); }));

            // The wait above does not stop the test when it fails, so the list may still be empty
            // and must be tested before its first element is used.
            if (!notify.shown.empty())
            {
                EXPECT_TRUE (notify.shown[0].message.startsWith (c.message)) << notify.shown[0].message;
            }
        }
    }

    // The log was opened before the first case, so this covers all four calls at once.
    EXPECT_TRUE (log.requests().isEmpty()) << log.text();
}

TEST_F (CollectionRequestTest, MembershipFavouritesAndDeletionReachTheService)
{
    auto row = newRow ("Loops");
    ASSERT_EQ (api().createCollection (row), ServerOutcome::success);
    const juce::Uuid a, b, c;

    // The ids are passed out of their declaration order, and the request must keep the order
    // given.
    EXPECT_EQ (api().addItemsToCollection (row.id, {b, a, c}), ServerOutcome::success);
    auto sent = lastRequest (server());
    EXPECT_EQ (sent.path, "/api/collections/" + row.id.toDashedString() + "/mass_add.xml");
    EXPECT_EQ (sent.valuesOf ("uuid[]"),
               juce::StringArray (b.toDashedString(), a.toDashedString(), c.toDashedString()));

    EXPECT_EQ (api().removeItemsFromCollection (row.id, {a}), ServerOutcome::success);
    EXPECT_EQ (lastRequest (server()).path,
               "/api/collections/" + row.id.toDashedString() + "/mass_remove.xml");

    EXPECT_EQ (api().favouriteCollection (row.id), ServerOutcome::success);
    // Index 0 is sound because the test has created one collection so far. After
    // postUserFavourites there are two, and rows are then found by id.
    EXPECT_TRUE (all()[0].favourited);
    EXPECT_EQ (api().unfavouriteCollection (row.id), ServerOutcome::success);
    EXPECT_FALSE (all()[0].favourited);

    EXPECT_EQ (api().postUserFavourites(), ServerOutcome::success);
    // The second collection is the favourites list, which the service creates on request. It is
    // the one left in the plain list after the deletion.
    EXPECT_EQ (all().size(), 2u);

    EXPECT_EQ (api().deleteCollection (row.id), ServerOutcome::success);
    EXPECT_EQ (lastRequest (server()).method, "DELETE");

    // The changes since a time carry the deletion; the plain list no longer has it.
    const auto changes = all();
    // Asserted before the next line follows the pointer, which is null when the deletion is not
    // reported.
    ASSERT_NE (findRow (changes, row.id), nullptr);
    EXPECT_TRUE (findRow (changes, row.id)->deleted);

    std::vector<SvCollectionRow> live;
    EXPECT_EQ (api().getCollectionList (live, {}), ServerOutcome::success);
    ASSERT_EQ (live.size(), 1u);
    EXPECT_TRUE (live[0].userFavouritesList);

    std::vector<SvCollectionRow> byId;
    // An id the service does not know is left out of the answer without failing the call. The
    // deleted collection is still returned, so a lookup by id sees more than the plain list does.
    EXPECT_EQ (api().getCollectionsByIds ({juce::Uuid(), row.id}, byId), ServerOutcome::success);
    ASSERT_EQ (byId.size(), 1u);
    EXPECT_EQ (byId[0].id, row.id);

    // Changes of a collection the service does not know are refused.
    EXPECT_EQ (api().favouriteCollection (juce::Uuid()), ServerOutcome::rejected);
}

TEST_F (CollectionRequestTest, ChangesEndInTheOutcomeOfTheirStatusAndLogXmlErrorAnswers)
{
    auto row = newRow ("Target");
    ASSERT_EQ (api().createCollection (row), ServerOutcome::success);
    const auto base = "/api/collections/" + row.id.toDashedString();
    std::vector<SvCollectionRow> rows;

    struct Request
    {
        // The fault is matched against this path, so it must be exactly what the call asks for.
        // Update and delete share one path and differ in their method.
        juce::String path;
        std::function<int()> run;
    };

    // The removal passes an empty list, and it still has to send its request like the others, as
    // the request count below shows.
    const Request requests[] = {
        {"/api/collections", [&] { return api().createCollection (newRow ("New")); }},
        {"/api/collections/user_favourites.xml", [&] { return api().postUserFavourites(); }},
        {base + ".xml", [&] { return api().updateCollection (row, {}); }},
        {base + ".xml", [&] { return api().deleteCollection (row.id); }},
        {base + "/favourite.xml", [&] { return api().favouriteCollection (row.id); }},
        {base + "/unfavourite.xml", [&] { return api().unfavouriteCollection (row.id); }},
        {base + "/mass_add.xml", [&] { return api().addItemsToCollection (row.id, {juce::Uuid()}); }},
        {base + "/mass_remove.xml", [&] { return api().removeItemsFromCollection (row.id, {}); }},
        {"/api/collections/bulk_show.xml", [&] { return api().getCollectionsByIds ({row.id}, rows); }},
    };

    const juce::String errorBody = "<errors><error>Collection not found</error></errors>";

    struct Answer
    {
        int status;
        juce::String body;
        bool drop;
        int outcome;
        bool logsXml;
    };

    // Nine calls meet six answers each. 404 and 422 both end as rejected, but just the 404 puts
    // its XML body in the log; 500 is a failure even with the same body. 998 is read as cancelled,
    // and a dropped connection has an outcome of its own instead of a status.
    for (auto& request : requests)
    {
        for (auto& answer : {Answer{404, errorBody, false, ServerOutcome::rejected, true},
                             Answer{200, "", false, ServerOutcome::success, false},
                             Answer{500, errorBody, false, ServerOutcome::failed, false},
                             Answer{422, errorBody, false, ServerOutcome::rejected, false},
                             Answer{998, "", false, ServerOutcome::cancelled, false},
                             Answer{0, "", true, ServerOutcome::noConnection, false}})
        {
            server().setFault (answer.drop ? dropFault (request.path)
                                           : statusFault (request.path, answer.status, answer.body));
            NewLogLines log (api());
            // The lookup by ids writes into this shared vector, so it is emptied before each run
            // to keep the check below about the current answer.
            rows.clear();

            EXPECT_EQ (request.run(), answer.outcome) << request.path << " " << answer.status;
            // One request per call also means that neither a failing status nor a dropped
            // connection leads to a retry.
            EXPECT_EQ (log.requests().size(), 1) << request.path;
            EXPECT_TRUE (rows.empty());

            // The whole error answer as XML text, declaration first.
            const auto logged = log.text().contains ("ERR: <?xml version=\"1.0\" encoding=\"UTF-8\"?>") &&
                                log.text().contains ("<error>Collection not found</error>");
            // Compared in both directions: the body must be logged for the 404 and must be absent
            // for the rest, so stray error output fails as well.
            EXPECT_EQ (logged, answer.logsXml) << request.path << " " << answer.status << "\n" << log.text();
        }
    }
}

TEST_F (CollectionRequestTest, APrivateCoverLinkOutsideTheServiceIsNeverAsked)
{
    // The service's answer names the private cover's link; one elsewhere would receive the token.
    const juce::Uuid id;
    // The link is placed inside the collection by replacing its closing tag. It differs from the
    // API's own origin, which is what the client has to notice before it asks.
    const auto element = collectionXml (id, "c").replace (
        "</collection>", "<private_image_url>https://127.0.0.1:9/link</private_image_url></collection>");
    server().setFault (
        statusFault ("/api/collections.xml", 200, "<collections>" + element + "</collections>"));

    NewLogLines log (api());
    std::vector<SvCollectionRow> rows;
    // The unusable link costs the row its image but not the call its success; the rest of the
    // record is kept, just as when the link request fails.
    EXPECT_EQ (api().getCollectionsSince (rows, -1), ServerOutcome::success);
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_TRUE (rows[0].imageUrl.get().isEmpty());
    EXPECT_FALSE (log.requests().joinIntoString (" ").contains ("127.0.0.1:9")) << log.text();
    EXPECT_TRUE (log.hasLine ("ERR: problem downloading collection image")) << log.text();
}

TEST_F (CollectionRequestTest, ChangedCollectionsArePagedUntilTheAnnouncedLastPage)
{
    const juce::Uuid p1, p2, p3;
    // Each page carries one collection and an unrelated element, which must not turn into a row.
    // The paging block comes first and may be left out by passing empty text.
    const auto page = [] (const juce::Uuid& id, const juce::String& paging)
    { return "<collections>" + paging + collectionXml (id, "c") + "<other/></collections>"; };
    const juce::String threePages =
        "<paging_meta><pages_count>3</pages_count><total_count>3</total_count></paging_meta>";

    {
        // Three faults for the same path answer three requests in turn. The middle page leaves out
        // pages_count, so the walk must remember the 3 announced on the first page instead of
        // stopping after the second.
        server().setFault (statusFault ("/api/collections.xml", 200, page (p1, threePages)));
        server().setFault (
            statusFault ("/api/collections.xml", 200,
                         page (p2, "<paging_meta><total_count>3</total_count></paging_meta>")));
        server().setFault (statusFault ("/api/collections.xml", 200, page (p3, threePages)));

        NewLogLines log (api());
        std::vector<SvCollectionRow> rows;
        EXPECT_EQ (api().getCollectionsSince (rows, 1700000000), ServerOutcome::success);
        ASSERT_EQ (rows.size(), 3u);
        EXPECT_EQ (rows[2].id, p3);

        const auto address = server().apiBase() + "/api/collections.xml?page=";
        // Pages count from 1, and the since time is repeated on each request. Dropping it after
        // the first page would mix unrelated collections into the later ones.
        EXPECT_EQ (log.requests(), juce::StringArray (address + "1&per_page=50&since=1700000000",
                                                      address + "2&per_page=50&since=1700000000",
                                                      address + "3&per_page=50&since=1700000000"));
    }

    {
        // An answer without paging ends after its page.
        server().setFault (statusFault ("/api/collections.xml", 200, page (p1, {})));
        NewLogLines log (api());
        std::vector<SvCollectionRow> rows;
        EXPECT_EQ (api().getCollectionsSince (rows, -1), ServerOutcome::success);
        EXPECT_EQ (rows.size(), 1u);
        EXPECT_EQ (log.requests().size(), 1);
    }

    {
        // A failing page ends the walk with its outcome and keeps what came before.
        server().setFault (statusFault ("/api/collections.xml", 200, page (p1, threePages)));
        server().setFault (statusFault ("/api/collections.xml", 503, "later"));
        std::vector<SvCollectionRow> rows;
        // The outcome alone does not tell whether rows were read: a caller that sees a failure may
        // still hold the pages before it.
        EXPECT_EQ (api().getCollectionsSince (rows, -1), ServerOutcome::failed);
        ASSERT_EQ (rows.size(), 1u);
        EXPECT_EQ (rows[0].id, p1);
    }

    {
        // A service that keeps announcing pages but has nothing on them does not keep the
        // caller forever.
        server().setFault (statusFault (
            "/api/collections.xml", 200,
            "<collections><paging_meta><pages_count>100000</pages_count></paging_meta></collections>", 1000));
        NewLogLines log (api());
        std::vector<SvCollectionRow> rows;
        EXPECT_EQ (api().getCollectionsSince (rows, -1), ServerOutcome::success);
        EXPECT_EQ (log.requests().size(), 1);
    }
}

TEST_F (CollectionRequestTest, TheRealServicePagesFiftyAtATime)
{
    std::vector<juce::Uuid> ids;

    // 53 is three more than a full page of 50, so the server needs two pages, and the second is
    // only partly filled.
    for (int i = 0; i < 53; ++i)
    {
        auto row = newRow ("c" + juce::String (i), i);
        ids.push_back (row.id);
        ASSERT_EQ (api().createCollection (row), ServerOutcome::success);
    }

    NewLogLines log (api());
    const auto rows = all();
    ASSERT_EQ (rows.size(), 53u);
    EXPECT_EQ (log.requests().size(), 2);

    // Position equals creation order here, so comparing index by index shows that no row is lost,
    // repeated or moved where the pages meet.
    for (int i = 0; i < 53; ++i)
        EXPECT_EQ (rows[(size_t)i].id, ids[(size_t)i]) << i;
}

TEST_F (CollectionRequestTest, ACollectionListReadsAnyXmlAnswerFromItsAddress)
{
    const juce::Uuid a;

    {
        NewLogLines log (api());
        std::vector<SvCollectionRow> rows;
        EXPECT_EQ (api().getCollectionList (rows, {}), ServerOutcome::success);
        // An empty address means the default list. It asks for 30 per page, not 50, and carries no
        // since time.
        EXPECT_EQ (log.requests(),
                   juce::StringArray (server().apiBase() + "/api/collections.xml?page=1&per_page=30"));
    }

    {
        // A given address keeps its own query; the paging follows it.
        server().setFault (
            statusFault ("/api/collections/search.xml", 404,
                         "<collections><paging_meta/>" + collectionXml (a, "found") + "</collections>"));
        NewLogLines log (api());
        std::vector<SvCollectionRow> rows;
        EXPECT_EQ (
            api().getCollectionList (rows, server().apiBase() + "/api/collections/search.xml?q=dusty%20kick"),
            ServerOutcome::success)
            << "any XML answer counts";
        ASSERT_EQ (rows.size(), 1u);
        EXPECT_EQ (rows[0].name, "found");
        // The address already has a query, so paging is joined with an ampersand instead of a
        // question mark, and %20 is not encoded a second time.
        EXPECT_EQ (log.requests(),
                   juce::StringArray (server().apiBase() +
                                      "/api/collections/search.xml?q=dusty%20kick&page=1&per_page=30"));
    }

    {
        server().setFault (statusFault ("/api/collections.xml", 502, "<collections/>"));
        std::vector<SvCollectionRow> rows;
        EXPECT_EQ (api().getCollectionList (rows, {}), ServerOutcome::failed);
    }
}

TEST_F (CollectionRequestTest, AShareLinkIsTakenFromTheAnswerAndAlwaysLogged)
{
    auto row = newRow ("Shared");
    ASSERT_EQ (api().createCollection (row), ServerOutcome::success);
    const auto path = "/api/collections/" + row.id.toDashedString() + "/share.xml";
    // The link is built here from the API base and the id, independently of the answer, so the
    // comparison does not rely on what the client parsed.
    const auto expected = server().apiBase() + "/shared_collections/" + row.id.toDashedString();

    juce::String link;
    NewLogLines log (api());
    EXPECT_EQ (api().shareCollection (row.id, link), ServerOutcome::success);
    EXPECT_EQ (link, expected);
    EXPECT_TRUE (log.hasLine ("   : " + expected)) << log.text();

    struct Case
    {
        int status;
        juce::String body;
        int outcome;
        juce::String link;
    };

    // The link is replaced once share_link holds an a element, even one without an address, which
    // gives empty text. An a element outside share_link, or an empty share_link, leaves it
    // untouched. The 404 still delivers its link although the outcome is not success, while the
    // 500 body is not used.
    for (auto& c :
         {Case{200, "<collection><share_link><b href='x'/><a>no address</a></share_link></collection>", 0,
               ""},
          Case{200, "<collection><a href='x'/></collection>", 0, "kept"},
          Case{200, "<collection><share_link/></collection>", 0, "kept"},
          Case{404, "<collection><share_link><a href='https://elsewhere/s'/></share_link></collection>", 2,
               "https://elsewhere/s"},
          Case{500, "<collection><share_link><a href='x'/></share_link></collection>", 1, "kept"}})
    {
        server().setFault (statusFault (path, c.status, c.body));
        NewLogLines caseLog (api());
        // The marker shows whether the call wrote to the string: "kept" means it was left alone,
        // empty means it was overwritten with nothing.
        link = "kept";
        EXPECT_EQ (api().shareCollection (row.id, link), c.outcome) << c.body;
        EXPECT_EQ (link, c.link) << c.body;
        EXPECT_TRUE (caseLog.hasLine ("   : " + c.link)) << caseLog.text();
    }
}

TEST_F (CollectionRequestTest, ASearchSendsOnlyTheFiltersGivenAndReportsItsCounts)
{
    const juce::Uuid genre;

    for (auto& name : {"Dusty kicks", "Bright keys", "Dusty snares", "Dust"})
    {
        auto row = newRow (name);

        // "Dust" stays without the genre and also lacks the searched text "dusty", so the filtered
        // search below must skip it on both counts.
        if (juce::String (name) != "Dust")
            row.tags = {genre};

        ASSERT_EQ (api().createCollection (row), ServerOutcome::success);
        // The tags reach the service with this update, not with the creation, whose parameters do
        // not include them. Without it the genre filter would find nothing.
        ASSERT_EQ (api().updateCollection (row, {}), ServerOutcome::success);
    }

    const auto address = server().apiBase() + "/api/collections/search.xml?";

    {
        NewLogLines log (api());
        std::vector<SvCollectionRow> rows;
        int total = -1, pages = -1;
        // Empty text and a null genre add no parameters, and with true as the last argument
        // with_public is left out too. Sorted by name descending, the four collections start with
        // "Dusty snares" and "Dusty kicks"; at two per page that makes 2 pages for a total of 4.
        EXPECT_EQ (api().searchCollections (rows, &total, &pages, 1, 2, {}, juce::Uuid::null(), 2, 1, true),
                   ServerOutcome::success);
        EXPECT_EQ (log.requests(), juce::StringArray (address + "order=name%20desc&page=1&per_page=2"));
        ASSERT_EQ (rows.size(), 2u);
        EXPECT_EQ (rows[0].name, "Dusty snares");
        EXPECT_EQ (rows[1].name, "Dusty kicks");
        EXPECT_EQ (total, 4);
        EXPECT_EQ (pages, 2);
    }

    {
        NewLogLines log (api());
        std::vector<SvCollectionRow> rows;
        // Null count pointers are allowed when the caller does not need them. Three collections
        // have the genre, but "Bright keys" lacks the text, which leaves two. False as the last
        // argument adds with_public=true.
        EXPECT_EQ (api().searchCollections (rows, nullptr, nullptr, 1, 10, "dusty", genre, 0, 0, false),
                   ServerOutcome::success);
        EXPECT_EQ (log.requests(),
                   juce::StringArray (address + "genre=" + genre.toDashedString() +
                                      "&q=dusty&with_public=true&order=created_at&page=1&per_page=10"));
        EXPECT_EQ (rows.size(), 2u);
    }

    struct Order
    {
        int field, direction;
        const char* word;
    };

    // Field and direction are translated separately: 1 with 1 becomes "updated_at desc". Field 5
    // has no word, yet the order parameter is still sent, and a descending direction still adds
    // its suffix.
    for (auto o : {Order{1, 0, "updated_at"}, Order{1, 1, "updated_at%20desc"}, Order{5, 0, ""},
                   Order{5, 1, "%20desc"}})
    {
        NewLogLines log (api());
        std::vector<SvCollectionRow> rows;
        // The outcome is not looked at because only the address matters here.
        api().searchCollections (rows, nullptr, nullptr, 3, 5, {}, juce::Uuid::null(), o.field, o.direction,
                                 true);
        EXPECT_EQ (log.requests(), juce::StringArray (address + "order=" + o.word + "&page=3&per_page=5"));
    }

    {
        // Counts are left alone when the answer has none; failures still read nothing.
        server().setFault (statusFault (
            "/api/collections/search.xml", 200,
            "<collections><paging_meta><pages_count>-4</pages_count></paging_meta></collections>"));
        std::vector<SvCollectionRow> rows;
        int total = 9, pages = 9;
        EXPECT_EQ (api().searchCollections (rows, &total, &pages, 1, 5, {}, juce::Uuid::null(), 0, 0, true),
                   ServerOutcome::success);
        EXPECT_EQ (total, 9);
        EXPECT_EQ (pages, 9);

        server().setFault (statusFault ("/api/collections/search.xml", 404,
                                        "<collections>" + collectionXml (genre, "x") + "</collections>"));
        EXPECT_EQ (api().searchCollections (rows, &total, &pages, 1, 5, {}, juce::Uuid::null(), 0, 0, true),
                   ServerOutcome::rejected);
        // The earlier answer had no collections, so the single row comes from the rejected one.
        // Callers must go by the outcome and not by whether rows arrived.
        EXPECT_EQ (rows.size(), 1u) << "an XML answer is read whatever its status";

        server().setFault (dropFault ("/api/collections/search.xml"));
        EXPECT_EQ (api().searchCollections (rows, &total, &pages, 1, 5, {}, juce::Uuid::null(), 0, 0, true),
                   ServerOutcome::noConnection);
    }
}

//==============================================================================
// A collection list's address comes from the service's page answers, so a hostile or broken
// answer must not make the client ask another server (or another port of this one).
using CollectionListAddressTest = SignedInWithEventsTest;

TEST_F (CollectionListAddressTest, OnlyTheApisOwnPathsAndOriginAreAsked)
{
    // The expected and the refused addresses are both built from the running server's base,
    // because its port is part of the origin being compared.
    const auto base = client.server.apiBase();
    const auto hostAndPort = base.fromFirstOccurrenceOf ("://", false, false);
    const auto port = hostAndPort.fromLastOccurrenceOf (":", false, false);

    struct Case
    {
        juce::String address, expectedRequest; // empty: refused, nothing sent
    };

    // Two forms are accepted: a path under /api/, which is put on the API's origin, and a full
    // address with that same origin. The refused ones differ in host, port or scheme, carry a user
    // name, hide another host before an @ sign, give no scheme, lack the /api/ prefix, or climb
    // out of it with dot segments, plain or percent-encoded. The line break is refused because it
    // would end the request line and start a header.
    for (const auto& c : {
             Case{"/api/collections.xml?curated=1", base + "/api/collections.xml?curated=1&page=1&per_page=30"},
             Case{base + "/api/collections.xml", base + "/api/collections.xml?page=1&per_page=30"},
             Case{"https://localhost.invalid:" + port + "/api/collections.xml", {}},
             Case{"https://127.0.0.1:1/api/collections.xml", {}},
             Case{"http://" + hostAndPort + "/api/collections.xml", {}}, // the origin includes the scheme
             Case{"https://user@" + hostAndPort + "/api/collections.xml", {}},
             Case{"https://evil.invalid#@" + hostAndPort + "/api/collections.xml", {}},
             Case{"https://evil.invalid\\@" + hostAndPort + "/api/collections.xml", {}},
             Case{"//evil.invalid/api/collections.xml", {}},
             Case{"api/collections.xml", {}},
             Case{"/collections.xml", {}},
             Case{"/api/../admin.xml", {}},
             Case{"/api/%2E%2e/admin.xml", {}},
             Case{"/api/collections.xml\r\nHost: evil.invalid", {}},
             Case{"file:///etc/passwd", {}},
         })
    {
        SCOPED_TRACE (c.address.toStdString());
        NewLogLines log (api());
        std::vector<SvCollectionRow> rows;
        const auto outcome = api().getCollectionList (rows, c.address);

        if (c.expectedRequest.isEmpty())
        {
            // Refused addresses end as rejected, and the empty log shows that the decision falls
            // before a connection is made, so the signed-in user's token is not sent either.
            EXPECT_EQ (outcome, ServerOutcome::rejected);
            EXPECT_TRUE (log.requests().isEmpty()) << log.text();
        }
        else
        {
            EXPECT_EQ (outcome, ServerOutcome::success);
            EXPECT_EQ (log.requests(), juce::StringArray (c.expectedRequest));
        }
    }

    // Checked once after the loop, so it shows that refusals are logged, but not which address
    // caused which line.
    EXPECT_TRUE (events().joinIntoString ("\n").contains ("refused collection list address"))
        << "a refusal is logged";
}
