#include "api_test_helpers.h"

#include <chrono>
#include <thread>

using namespace svapitest;

//==============================================================================
class AccountRequestTest : public SignedInTest
{
protected:
    /** The stand-in logs a request just after its answer has gone out, so the count is waited
        for (the limit only keeps a broken run from hanging).
    */
    int requestsOf (const std::string& path, int expected, int status = 0)
    {
        // 2000 rounds of 5 ms give up after about ten seconds. With the default status of 0
        // answers of any status count, as the layout table below relies on for both 200 and 404.
        for (int i = 0; i < 2000 && server().countRequests (path, status) < expected; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        // Counted afresh instead of returning expected, so a request that never came, or one too
        // many already logged, shows up as a mismatch in the caller.
        return server().countRequests (path, status);
    }

    /** The stand-in's log lines of that path: method, path, status. */
    juce::StringArray requestLines (const std::string& path)
    {
        juce::StringArray lines;

        for (const auto& line : server().requestLines (path))
            lines.add (line);

        return lines;
    }
};

//==============================================================================
TEST_F (AccountRequestTest, AFreshAccountHasItsDefaultsAndStoredChangesAreReadBack)
{
    std::unique_ptr<juce::XmlElement> record;
    // ASSERT rather than EXPECT, here and for the null check, because the lines below dereference
    // the record.
    ASSERT_EQ (api().requestUserData (record), ServerOutcome::success);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->getChildElementAllSubText ("user_name", {}), user);
    EXPECT_EQ (record->getChildElementAllSubText ("subscription_level", {}), "free");
    EXPECT_EQ (record->getChildElementAllSubText ("points_balance", {}), "0");
    EXPECT_EQ (record->getChildElementAllSubText ("storage_used", {}), "0");
    EXPECT_GT (record->getChildElementAllSubText ("storage_limit", {}).getLargeIntValue(), 0);

    // The stand-in keeps the record in its store: a change is what the next request reads.
    int status = 0;
    const auto change = api()
                            .apiUrl ("/api/me.xml")
                            .withParameter ("user[storage_used]", "123456789")
                            .withParameter ("user[subscription_level]", "studio");
    EXPECT_NE (api().requestXml (change, true, status, nullptr, "PUT"), nullptr);
    EXPECT_EQ (status, 200);

    // The holder still has the first record, so the new values prove that a successful request
    // replaces it.
    ASSERT_EQ (api().requestUserData (record), ServerOutcome::success);
    EXPECT_EQ (record->getChildElementAllSubText ("storage_used", {}), "123456789");
    EXPECT_EQ (record->getChildElementAllSubText ("subscription_level", {}), "studio");
    EXPECT_EQ (record->getChildElementAllSubText ("user_name", {}), user)
        << "fields not changed keep their values";
}

TEST_F (AccountRequestTest, UserDataKeepsTheOldRecordWhenNoXmlComes)
{
    // The outcome follows the status and the connection, while replaced depends on the body too. A
    // 200 with plain text is a success that keeps the old record; a 500 keeps it although its body
    // is good XML.
    struct Case
    {
        juce::String fault;
        int outcome;
        bool replaced;
    };

    for (const auto& c : {Case{statusFault ("/api/me.xml", 403, "forbidden"), ServerOutcome::rejected, false},
                          Case{statusFault ("/api/me.xml", 200, "not xml"), ServerOutcome::success, false},
                          Case{statusFault ("/api/me.xml", 500, "<user><user_name>x</user_name></user>"),
                               ServerOutcome::failed, false},
                          Case{dropFault ("/api/me.xml"), ServerOutcome::noConnection, false},
                          // A 404 body is read, and XML in it is handed over.
                          Case{statusFault ("/api/me.xml", 404, "<gone/>"), ServerOutcome::rejected, true}})
    {
        SCOPED_TRACE (c.fault);
        server().setFault (c.fault);
        // Created anew for each case so that it covers only this request. The last case expects no
        // error line, although the cases before it have all logged one.
        const NewLogLines log (api());

        // The tag name tells the records apart: "previous" means the holder was not touched,
        // "gone" that the body of the 404 was stored.
        auto record = std::make_unique<juce::XmlElement> ("previous");
        EXPECT_EQ (api().requestUserData (record), c.outcome);
        ASSERT_NE (record, nullptr);
        EXPECT_EQ (record->getTagName(), c.replaced ? "gone" : "previous");
        EXPECT_EQ (log.contains ("ERR: request user data failed"), !c.replaced);
    }
}

TEST_F (AccountRequestTest, OfflineOnlyTheAccountAndClockRequestsStaySilent)
{
    api().loginState = GenericApi::offline;
    const NewLogLines log (api());

    std::unique_ptr<juce::XmlElement> record;
    // Any value the call would not produce by itself will do; finding 77 again shows that the
    // output was not written.
    juce::int64 time = 77;
    EXPECT_EQ (api().requestUserData (record), ServerOutcome::noConnection);
    EXPECT_EQ (api().getServerTimestamp (time), ServerOutcome::noConnection);
    EXPECT_EQ (record, nullptr);
    EXPECT_EQ (time, 77);
    EXPECT_TRUE (log.get().isEmpty()) << log.get().joinIntoString ("\n");
    // Counted directly, as there is nothing to wait for when no request is expected.
    EXPECT_EQ (server().countRequests ("/api/me.xml"), 0);
    EXPECT_EQ (server().countRequests ("/api/timestamp.xml"), 0);

    // The layouts and the news do not look at the login state.
    std::unique_ptr<juce::XmlElement> layout;
    GenericApi::NewsImage news;
    EXPECT_EQ (api().getLayout ("home", &layout), ServerOutcome::success);
    EXPECT_EQ (api().getNewsImage (news), ServerOutcome::success);
    EXPECT_EQ (requestsOf ("/api/layouts/home", 1, 200), 1);
    EXPECT_EQ (requestsOf ("/api/cloud/news", 1, 200), 1);
}

//==============================================================================
TEST_F (AccountRequestTest, LayoutNamesBecomeTheRequestedPath)
{
    // An empty echoed marks a case that must fail. Otherwise it is the page name the server puts
    // into its answer, which shows what name arrived there.
    struct Case
    {
        juce::String name;
        std::string path;
        int outcome;
        juce::String echoed;
    };

    // A slash at either end is dropped and inner ones stay: "/drums/kits/" is asked for as
    // drums/kits. The home page stands in for "" and "/" only; "///" also ends up with no name,
    // but is sent as such and refused.
    for (const auto& c :
         {Case{"", "/api/layouts/home", ServerOutcome::success, "home"},
          Case{"/", "/api/layouts/home", ServerOutcome::success, "home"},
          Case{"/charts/", "/api/layouts/charts", ServerOutcome::success, "charts"},
          // Pages the service has none of arrive as asked and answer 404.
          Case{"/drums/kits/", "/api/layouts/drums/kits", ServerOutcome::rejected, {}},
          Case{"genre.xml", "/api/layouts/genre.xml", ServerOutcome::rejected, {}},
          // Only slashes: nothing is left of the name, and there is no such page.
          Case{"///", "/api/layouts/", ServerOutcome::rejected, {}},
          // Characters that would start a query or a fragment arrive as part of the name.
          Case{"lo-fi & dusty?x=1#top", "/api/layouts/lo-fi & dusty?x=1#top", ServerOutcome::rejected, {}}})
    {
        SCOPED_TRACE (c.name);
        // Preset so that the null expected after a failure proves the holder was emptied. This is
        // the opposite of requestUserData, which keeps the old record when no XML comes.
        auto layout = std::make_unique<juce::XmlElement> ("previous");
        EXPECT_EQ (api().getLayout (c.name, &layout), c.outcome);
        EXPECT_EQ (requestsOf (c.path, 1), 1) << "asked for exactly once";

        if (c.echoed.isEmpty())
        {
            EXPECT_EQ (layout, nullptr) << "a failed request leaves nothing in the holder";
        }
        else
        {
            ASSERT_NE (layout, nullptr);
            EXPECT_EQ (layout->getStringAttribute ("name"), c.echoed);
            EXPECT_EQ (layout->getStringAttribute ("kind"), "page");
        }

        // Several cases ask for the same path, so without this the second one would count two
        // requests for /api/layouts/home. It has to follow requestsOf, which has waited for the
        // log line; a line arriving after the clearing would be counted for the next case.
        server().forgetRequests();
    }

    // The layouts are read with GET, the client's parameters riding in a body.
    std::unique_ptr<juce::XmlElement> layout;
    // The outcome is covered by the table above; this call is made only for the line it leaves in
    // the server's log.
    api().getLayout ("home", &layout);
    EXPECT_EQ (requestsOf ("/api/layouts/home", 1), 1);
    EXPECT_EQ (requestLines ("/api/layouts/home"), juce::StringArray ("GET /api/layouts/home 200"));
}

TEST_F (AccountRequestTest, AnErrorAnswerInXmlIsNoLayout)
{
    for (const auto& path : {juce::String ("/api/layouts/home"), juce::String ("/api/layouts/sidebar/support.xml")})
    {
        SCOPED_TRACE (path);
        // The raw string keeps the backslashes, so they reach the JSON and the body is a
        // well-formed layout with a quoted title. Only the status of 503 tells it from a real
        // page.
        server().setFault (R"({"path": ")" + path +
                           R"(", "kind": "status", "status": 503, "body": "<layout title=\"Maintenance\"/>"})");

        auto layout = std::make_unique<juce::XmlElement> ("previous");
        // getLayout ("/") asks for /api/layouts/home, the first path of the loop, so each call
        // meets the fault set for it.
        const auto outcome = path.endsWith ("support.xml") ? api().getSupportSidebarLayout (&layout)
                                                            : api().getLayout ("/", &layout);
        EXPECT_EQ (outcome, ServerOutcome::failed);
        EXPECT_EQ (layout, nullptr) << "the error document is not taken for the page";
    }
}

TEST_F (AccountRequestTest, SidebarNamesAreSentUnchanged)
{
    std::unique_ptr<juce::XmlElement> sidebar;
    EXPECT_EQ (api().getSupportSidebarLayout (&sidebar), ServerOutcome::success);
    ASSERT_NE (sidebar, nullptr);
    EXPECT_EQ (sidebar->getStringAttribute ("kind"), "sidebar");
    EXPECT_EQ (sidebar->getStringAttribute ("name"), "support.xml");

    EXPECT_EQ (api().getSidebarLayout ("/browse/", &sidebar), ServerOutcome::success);
    ASSERT_NE (sidebar, nullptr);
    EXPECT_EQ (sidebar->getStringAttribute ("name"), "/browse/") << "sidebar names are not trimmed";
    // The name is appended with its own slashes, hence the double slash after sidebar. The layout
    // names above would have lost them.
    EXPECT_EQ (requestsOf ("/api/layouts/sidebar//browse/", 1), 1);

    // The holder still has the /browse/ page from the call before, so a null afterwards shows that
    // a failed sidebar request empties it as well.
    server().setFault (statusFault ("/api/layouts/sidebar/support.xml", 503, "<layout/>"));
    EXPECT_EQ (api().getSupportSidebarLayout (&sidebar), ServerOutcome::failed);
    EXPECT_EQ (sidebar, nullptr);
}

TEST_F (AccountRequestTest, LayoutRequestsWithoutAHolderOrWithADotSegmentSendNothing)
{
    std::unique_ptr<juce::XmlElement> layout;
    const NewLogLines log (api());

    // With no holder there is nowhere to put a page, and each of the three calls answers
    // noConnection without trying the server.
    EXPECT_EQ (api().getLayout ("home", nullptr), ServerOutcome::noConnection);
    EXPECT_EQ (api().getSidebarLayout ("support.xml", nullptr), ServerOutcome::noConnection);
    EXPECT_EQ (api().getSupportSidebarLayout (nullptr), ServerOutcome::noConnection);

    // A name from a layout must not lead the request to another route of the service.
    for (const auto& name : {"../../oauth/token", "drums/../../me.xml", "./home"})
    {
        // The names cover a segment of two dots at the start, one in the middle and a single dot.
        // All are refused for page and sidebar alike, and as rejected, not as the noConnection of
        // a missing holder.
        SCOPED_TRACE (name);
        EXPECT_EQ (api().getLayout (name, &layout), ServerOutcome::rejected);
        EXPECT_EQ (api().getSidebarLayout (name, &layout), ServerOutcome::rejected);
    }

    // The client's log is searched for open_duration=, taken here as the mark of a request that
    // went out; no line since the start of the test may have it.
    for (const auto& line : log.get())
        EXPECT_FALSE (line.contains ("open_duration=")) << "sent: " << line;

    EXPECT_TRUE (log.contains ("ERR: layout name refused: ../../oauth/token"));
}

//==============================================================================
TEST_F (AccountRequestTest, TheServerClockIsTheRootsNumber)
{
    const auto before = juce::Time::currentTimeMillis();
    juce::int64 time = 0;
    EXPECT_EQ (api().getServerTimestamp (time), ServerOutcome::success);
    // Dividing rounds down, so an answer given within the same second as before still passes. The
    // client's own answer time below is in milliseconds and is compared unscaled.
    EXPECT_GE (time, before / 1000) << "the stand-in answers its clock in seconds since 1970";
    EXPECT_LE (time, juce::Time::currentTimeMillis() / 1000);
    EXPECT_GE (api().getLastServerAnswerTime(), before);

    struct Case
    {
        juce::String fault;
        int outcome;
        juce::int64 expected;
    };

    // The number is read from the start of the text: "42 seconds" gives 42 and "soon" gives 0.
    // 1700000000123 does not fit into 32 bits, so the value has to stay 64 bits wide all the way.
    // As with the user data, XML in a 404 is read (5) while that in a 503 is not (77).
    for (const auto& c :
         {Case{statusFault ("/api/timestamp.xml", 200, "<timestamp>1700000000123</timestamp>"),
               ServerOutcome::success, 1700000000123},
          Case{statusFault ("/api/timestamp.xml", 200, "<t>42 seconds</t>"), ServerOutcome::success, 42},
          Case{statusFault ("/api/timestamp.xml", 200, "<t>soon</t>"), ServerOutcome::success, 0},
          Case{statusFault ("/api/timestamp.xml", 404, "<t>5</t>"), ServerOutcome::rejected, 5},
          // Without XML the value stays.
          Case{statusFault ("/api/timestamp.xml", 200, "1234"), ServerOutcome::success, 77},
          Case{statusFault ("/api/timestamp.xml", 503, "<t>5</t>"), ServerOutcome::failed, 77},
          Case{dropFault ("/api/timestamp.xml"), ServerOutcome::noConnection, 77}})
    {
        SCOPED_TRACE (c.fault);
        server().setFault (c.fault);
        // Reset for each case, since an earlier one may have written its own number and the cases
        // without XML expect 77.
        time = 77;
        EXPECT_EQ (api().getServerTimestamp (time), c.outcome);
        EXPECT_EQ (time, c.expected);
    }
}

//==============================================================================
TEST_F (AccountRequestTest, DismissedNewsMakesWayForTheNextItem)
{
    // Two base addresses are in play: the picture's address starts with pages, while the request
    // that dismisses an item goes to web.
    const auto web = client.server.tokenBase();
    const auto pages = client.server.webPageBase();
    const NewLogLines log (api());
    GenericApi::NewsImage news;

    ASSERT_EQ (api().getNewsImage (news), ServerOutcome::success);
    EXPECT_EQ (news.id, 1);
    EXPECT_EQ (news.url, pages + "/images/news/welcome.png");
    EXPECT_TRUE (log.contains ("   : id 1; name Welcome to Sonivault; url " + pages +
                               "/images/news/welcome.png; width 600; height 200; "));

    // The steps build on one another: item 2 is offered only once item 1 is dismissed, and the
    // empty answer comes only after both.
    EXPECT_EQ (api().markNewsItemRead (1), ServerOutcome::success);
    EXPECT_TRUE (log.contains ("   : marked news item as read " + web + "/api/cloud/news/dont_show/1"));
    EXPECT_EQ (requestsOf ("/api/cloud/news/dont_show/1", 1), 1);
    EXPECT_EQ (requestLines ("/api/cloud/news/dont_show/1"),
               juce::StringArray ("POST /api/cloud/news/dont_show/1 200"));

    ASSERT_EQ (api().getNewsImage (news), ServerOutcome::success);
    EXPECT_EQ (news.id, 2);
    EXPECT_EQ (news.name, "Spring sale");

    // With every item dismissed the answer is empty, and each field falls back.
    EXPECT_EQ (api().markNewsItemRead (2), ServerOutcome::success);
    ASSERT_EQ (api().getNewsImage (news), ServerOutcome::success);
    // The record held item 2 before this call. An answer without fields overwrites it with the
    // defaults, so no part of the old item stays behind.
    EXPECT_EQ (news.toString(), "id -1; name ; url ; width 0; height 0; ");

    // An item the web site does not know is refused.
    EXPECT_EQ (api().markNewsItemRead (99), ServerOutcome::rejected);
    EXPECT_TRUE (
        log.contains ("W  : failed to mark news item as read " + web + "/api/cloud/news/dont_show/99"));
}

TEST_F (AccountRequestTest, NewsAnswersFillTheRecordOnlyWithXml)
{
    // Gives each case its own record with every field set to something other than its default, so
    // that a kept field, a defaulted one and a newly read one can be told apart.
    const auto previous = []
    {
        GenericApi::NewsImage n;
        n.id = 5;
        n.name = "old";
        n.url = "u";
        n.width = 7;
        n.height = 8;
        return n;
    };
    struct Case
    {
        juce::String fault;
        int outcome;
        juce::String expected;
    };

    // An XML answer replaces the whole record: the first case has no width and ends with 0, not
    // the old 7. The root's name does not matter, and of two width children the first counts, 12
    // and not 13. Without XML, or with a 500, the old record stays complete.
    for (const auto& c :
         {Case{statusFault ("/api/cloud/news", 200,
                            "<news><id>9</id><name>n</name><url>x</url><height>30</height></news>"),
               ServerOutcome::success, "id 9; name n; url x; width 0; height 30; "},
          Case{statusFault ("/api/cloud/news", 200, "<other><width>12</width><width>13</width></other>"),
               ServerOutcome::success, "id -1; name ; url ; width 12; height 0; "},
          Case{statusFault ("/api/cloud/news", 500, "<news><id>9</id></news>"), ServerOutcome::failed,
               "id 5; name old; url u; width 7; height 8; "},
          Case{statusFault ("/api/cloud/news", 200, "no news"), ServerOutcome::success,
               "id 5; name old; url u; width 7; height 8; "},
          Case{dropFault ("/api/cloud/news"), ServerOutcome::noConnection,
               "id 5; name old; url u; width 7; height 8; "}})
    {
        SCOPED_TRACE (c.fault);
        server().setFault (c.fault);
        const NewLogLines log (api());

        auto news = previous();
        EXPECT_EQ (api().getNewsImage (news), c.outcome);
        EXPECT_EQ (news.toString(), c.expected);
        EXPECT_TRUE (log.contains ("   : " + c.expected)) << "the record is logged either way";
    }
}

TEST_F (AccountRequestTest, MarkingNewsReadNeedsAnXmlAnswerToCountAsDone)
{
    const auto web = client.server.tokenBase();
    // The outcome alone does not say whether the item was hidden. A 200 with plain text is a
    // success and yet not done, and XML in a 404 or 502 does not make it done either; both a good
    // status and XML are needed.
    struct Case
    {
        juce::String fault;
        int outcome;
        bool done;
    };

    for (const auto& c :
         {Case{statusFault ("/api/cloud/news/dont_show/1", 200, "ok"), ServerOutcome::success, false},
          Case{statusFault ("/api/cloud/news/dont_show/1", 200, "<ok/>"), ServerOutcome::success, true},
          Case{statusFault ("/api/cloud/news/dont_show/1", 404, "<missing/>"), ServerOutcome::rejected,
               false},
          Case{statusFault ("/api/cloud/news/dont_show/1", 502, "<ok/>"), ServerOutcome::failed, false}})
    {
        SCOPED_TRACE (c.fault);
        server().setFault (c.fault);
        // All cases use the same address, so a log shared between them would let the success line
        // of the second case count for the later ones.
        const NewLogLines log (api());

        EXPECT_EQ (api().markNewsItemRead (1), c.outcome);
        // Together the two checks demand exactly one of the lines: the success line when done, the
        // warning otherwise.
        EXPECT_EQ (log.contains ("   : marked news item as read " + web + "/api/cloud/news/dont_show/1"),
                   c.done);
        EXPECT_EQ (
            log.contains ("W  : failed to mark news item as read " + web + "/api/cloud/news/dont_show/1"),
            !c.done);
    }
}
