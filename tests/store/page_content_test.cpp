// A page the service lays out: how its layout answer is prepared (header, separators), what it
// shows and says while it has nothing, how it retries a failed load online and offline, the
// sidebar version it keeps, and that a page going away while its load waits takes nothing.

#include "store_test_support.h"

#include <api/api_test_server.h>
#include <browser/sv_view_stack.h>
#include <common/sv_message_pump.h>
#include <foundation/sv_thread_pool.h>
#include <network/curl_worker_thread.h>
#include <store/sv_home_page_header.h>
#include <store/sv_page_content.h>
#include <store/sv_page_dynamic_sidebar.h>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

namespace pagecontenttest
{
/** Answers every layout request with its text (none when empty) and outcome, and counts them.
    Held, a request waits until its job is told to stop, as a transfer that a page ends.
*/
class LayoutApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    // Runs on a pool thread. It takes a copy of the answer under the lock and waits without the
    // lock, so that the test can still call askedNames while a request is held.
    int getLayout (const juce::String& pageName, std::unique_ptr<juce::XmlElement>* result) override
    {
        juce::String text;
        int answer = 0;

        {
            std::lock_guard<std::mutex> lock (mutex);
            // Noted before the wait, so a request that is still held already counts.
            names.add (pageName);
            text = layout;
            answer = outcome;
        }

        if (held)
        {
            // Tells the test that the request has really begun, which isLoading alone does not
            // show.
            started.signal();
            auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();

            // Setting held back to false does not release a request that is already waiting; only
            // the stop signal of its job does. Outside a pool job there is nothing to wait for and
            // the answer comes at once.
            while (job != nullptr && !job->shouldExit())
                juce::Thread::sleep (5);
        }

        // With no text the caller's pointer is left untouched, as for a reply without a body.
        if (text.isNotEmpty())
            *result = juce::parseXML (text);

        return answer;
    }

    // Applies to requests that start afterwards, since a held one has already copied its answer. A
    // page loads as soon as it is made, so call this before makePage.
    void answer (const juce::String& text, int code)
    {
        std::lock_guard<std::mutex> lock (mutex);
        layout = text;
        outcome = code;
    }

    // Returns a copy made under the lock, because a pool thread may be adding a name at the same
    // moment.
    juce::StringArray askedNames()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return names;
    }

    int requests() { return askedNames().size(); }

    // Atomic because the test's thread sets it while a pool thread reads it outside the lock.
    std::atomic<bool> held{false};
    juce::WaitableEvent started;

private:
    // Guards layout, outcome and names.
    std::mutex mutex;
    juce::String layout;
    // Until answer is called, every request fails for want of a connection; the retry tests rely
    // on this default.
    int outcome = ServerOutcome::noConnection;
    juce::StringArray names;
};

// Two rows become four on the page: the header, the first row, a separator and the second row. The
// sidebar's version 4 is what ends up in the version file.
const juce::String twoRowPage = "<page title=\"Label page\"><column id=\"main\">"
                                "<row><widget id=\"Separator\"/></row>"
                                "<row><widget id=\"Separator\"/></row>"
                                "</column><column id=\"sidebar\" version=\"4\">"
                                "<row><widget id=\"SidebarHeading\" text=\"Help\"/></row>"
                                "</column></page>";

class PageContentTest : public storetest::CatalogueFixture
{
protected:
    // The services are filled in before any page is made, because a page starts loading in its
    // constructor. The version file keeps the highest number seen, so one left over from another
    // run could hide what a test writes.
    void SetUp() override
    {
        CatalogueFixture::SetUp();
        services.api = &api;
        services.threadPool = &pool;
        SvPageContent::getSidebarVersionFile().deleteFile();
    }

    void TearDown() override { SvPageContent::getSidebarVersionFile().deleteFile(); }

    /** The tab bar's side of the bus: how often it was told to read the tab names again. */
    int tabNameRefreshes = 0;
    // The message arrives through the bus after a delay, so tests pump messages before they look
    // at the count.
    SimpleHandlerNoContent<ViewStack::PagesChangedMessage> tabBar{bus, [this] { ++tabNameRefreshes; }};

    // The load has already begun when this returns. The width of 400 is the one the row bounds are
    // checked against.
    std::unique_ptr<SvPageContent> makePage (const juce::String& name, juce::Component* titleTarget = nullptr)
    {
        auto page = std::make_unique<SvPageContent> (services, name, titleTarget, nullptr);
        page->setSize (400, 300);
        return page;
    }

    /** Waits for the running load to be handed over. */
    void waitForLoad (SvPageContent& page)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !page.isLoading(); }));
    }

    /** What the retry timer would do when it fires (the test stands in for the clock). */
    static void fireRetry (SvPageContent& page)
    {
        // The timer is stopped before its callback runs, so if it is running afterwards, the
        // callback or the load it began has started it again.
        ASSERT_TRUE (page.isTimerRunning (SvPageContent::retryTimer));
        page.stopTimer (SvPageContent::retryTimer);
        page.timerCallback (SvPageContent::retryTimer);
    }

    void goOnline (bool online)
    {
        // Returns once the client itself reports the new state, so that a page made next starts
        // from it.
        api.setOnline (online);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return api.isOnline() == online; }));
    }

    // Declared before the pool, and so destroyed after it, because the pool's jobs call into it.
    LayoutApi api{status, nullptr};
    SvThreadPool pool{2};
};

//==============================================================================
juce::String rowTypes (const juce::XmlElement& root)
{
    // Writes each child of the main column as its tag and the id of its first element. The tag
    // keeps its spelling, and a child with nothing inside gives an empty id, as in "note:".
    // Without a main column the result is empty.
    juce::StringArray types;

    if (auto* main = root.getChildByAttribute ("id", "main"))
        for (auto* child : main->getChildIterator())
            types.add (child->getTagName() + ":" + (child->getFirstChildElement() != nullptr
                                                        ? child->getFirstChildElement()->getStringAttribute ("id")
                                                        : juce::String()));

    return types.joinIntoString (",");
}

TEST (PageLayoutRewrite, AHeaderGoesFirstAndSeparatorsBetweenTheRowsThatCame)
{
    struct Case
    {
        const char* label;
        juce::String mainChildren, expected;
    };

    // The separator goes directly before the second and each later row. In the last case the note
    // stays behind row A, and the separator comes after the note, right in front of row B.
    const Case cases[] = {
        {"three rows", "<row><widget id=\"A\"/></row><row><widget id=\"B\"/></row><row><widget id=\"C\"/></row>",
         "row:Header,row:A,row:Separator,row:B,row:Separator,row:C"},
        {"one row", "<row><widget id=\"A\"/></row>", "row:Header,row:A"},
        {"no rows", "", "row:Header"},
        {"rows in any case, other children not counted",
         "<ROW><widget id=\"A\"/></ROW><note/><Row><widget id=\"B\"/></Row>",
         "row:Header,ROW:A,note:,row:Separator,Row:B"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto root = juce::parseXML ("<page title=\"T\"><column id=\"main\">" + c.mainChildren + "</column></page>");
        ASSERT_NE (root, nullptr);
        SvPageContent::rewriteLayout (*root, "/");
        EXPECT_EQ (rowTypes (*root), c.expected);
    }
}

TEST (PageLayoutRewrite, ALabelPageHeaderCarriesTheTitleAndNoShowAllLinks)
{
    struct Case
    {
        juce::String pageName, title, showAll;
    };

    // A label page keeps the title of its layout, with or without slashes around its name; the
    // other pages are headed "Explore". A missing attribute reads as empty text, so the empty
    // showAll stands for links that are not there.
    for (const auto& c : {Case{"/", "Explore", "true"}, Case{"free", "Explore", "true"},
                          Case{"label/7", "Loop Forge", ""}, Case{"/labels/", "Loop Forge", ""}})
    {
        SCOPED_TRACE (c.pageName);
        auto root = juce::parseXML ("<page title=\"Loop Forge\"><column id=\"main\"/></page>");
        SvPageContent::rewriteLayout (*root, c.pageName);
        // The column was empty, so its first child is the inserted row, and the header is the
        // element inside it.
        const auto* header = root->getChildByAttribute ("id", "main")->getFirstChildElement()->getFirstChildElement();
        ASSERT_NE (header, nullptr);
        EXPECT_EQ (header->getStringAttribute ("id"), "Header");
        EXPECT_EQ (header->getStringAttribute ("title"), c.title);
        EXPECT_EQ (header->getStringAttribute ("showAllCollections"), c.showAll);
        EXPECT_EQ (header->getStringAttribute ("showAllPacks"), c.showAll);
    }
}

TEST (PageLayoutRewrite, ALayoutWithoutAMainColumnStaysAsItIs)
{
    // The id "Mainly" checks that the whole id has to match, and the two sidebar rows that no
    // separator is put between rows of another column.
    const juce::String text = "<page title=\"T\"><column id=\"sidebar\"><row><widget id=\"A\"/></row>"
                              "<row><widget id=\"B\"/></row></column><column id=\"Mainly\"/></page>";
    auto root = juce::parseXML (text);
    const auto before = root->toString();
    SvPageContent::rewriteLayout (*root, "/");
    EXPECT_EQ (root->toString(), before);
}

//==============================================================================
TEST (SidebarVersionFile, KeepsTheHighestVersionSeen)
{
    struct Case
    {
        const char* label;
        // No value means that there is no file at all; an empty string means a file with nothing
        // in it.
        std::optional<juce::String> stored;
        int version;
        juce::String expected;
    };

    // A new version is written as its digits and a line end. The stored "3" without a line end
    // shows that an equal version does not rewrite the file. "12abc" counts as 12, which is above
    // 11, so it stays. Version 0 is not above what a missing file stands for, so no file is made.
    const Case cases[] = {
        {"no file", std::nullopt, 5, "5\r\n"},
        {"an empty file", juce::String(), 4, "4\r\n"},
        {"a lower version", juce::String ("3\r\n"), 5, "5\r\n"},
        {"a higher version", juce::String ("3\r\n"), 2, "3\r\n"},
        {"the same version", juce::String ("3"), 3, "3"},
        {"digits then text", juce::String ("12abc"), 11, "12abc"},
        {"a version of 0 with no file", std::nullopt, 0, "(none)"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        svtest::TempFolder folder;
        const auto file = folder / "sidebar.version";

        if (c.stored)
        {
            // With a null line ending the text is written as it stands, so "3" and "3\r\n" remain
            // different on disk.
            ASSERT_TRUE (file.replaceWithText (*c.stored, false, false, nullptr));
        }

        SvPageContent::recordSidebarVersion (file, c.version);
        // The "(none)" keeps a missing file apart from an empty one.
        EXPECT_EQ (file.existsAsFile() ? file.loadFileAsString() : juce::String ("(none)"), c.expected);
    }
}

//==============================================================================
TEST_F (PageContentTest, ALoadedPageStacksItsRowsUnderTheHeaderAndNamesItsTitleTarget)
{
    api.answer (twoRowPage, ServerOutcome::success);
    juce::Component titleTarget ("Page loading...");
    // Declared before the page, like the title target, so that both outlive the page that refers
    // to them.
    SvPageDynamicSidebar sidebar (services);
    auto page = makePage ("label/3", &titleTarget);
    // Linked before any messages are pumped, and so before the load can be handed over.
    page->setLinkedSidebar (&sidebar);
    EXPECT_EQ (page->getStatusText(), "Loading...");
    waitForLoad (*page);

    EXPECT_EQ (api.askedNames(), juce::StringArray ("label/3"));
    EXPECT_EQ (titleTarget.getName(), "Label page");
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return tabNameRefreshes == 1; })) << "the tab bar is told";
    EXPECT_EQ (sidebar.getContent(), page->getContent()) << "the sidebar receives the description";
    EXPECT_EQ (page->getStatusText(), "");

    // Header, the first row, a separator, the second row.
    ASSERT_EQ (page->getNumRows(), 4);
    auto* header = dynamic_cast<HomePageHeader*> (page->getRow (0));
    ASSERT_NE (header, nullptr);
    EXPECT_EQ (header->getTitleLabel().getText(), "Label page");

    // Each row must begin exactly where the one before it ended, inset by 29 on the left and 400 -
    // 29 = 371 wide. The sum is also the page's height, which replaces the 300 it was made with.
    auto y = 0;

    for (int i = 0; i < page->getNumRows(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (page->getRow (i)->getBounds(), juce::Rectangle<int> (29, y, 400 - 29, page->getRow (i)->getHeight()));
        y += page->getRow (i)->getHeight();
    }

    EXPECT_EQ (page->getHeight(), y);
    EXPECT_EQ (SvPageContent::getSidebarVersionFile().loadFileAsString(), "4\r\n");

    // Narrower than the inset: the rows sit at the right edge with no width.
    page->setSize (20, page->getHeight());
    // With a width of 20 the inset of 29 is cut to 20, and the row's width stops at 0 instead of
    // becoming 20 - 29 = -9.
    EXPECT_EQ (page->getRow (1)->getX(), 20);
    EXPECT_EQ (page->getRow (1)->getWidth(), 0);
}

TEST_F (PageContentTest, ALayoutWithoutMainShowsNothingAndStillTitlesThePage)
{
    api.answer ("<page title=\"Only a sidebar\"><column id=\"sidebar\"/></page>", ServerOutcome::success);
    juce::Component titleTarget ("Page loading...");
    auto page = makePage ("free", &titleTarget);
    waitForLoad (*page);

    EXPECT_EQ (page->getNumRows(), 0);
    EXPECT_NE (page->getContent(), nullptr);
    EXPECT_EQ (page->getStatusText(), "") << "a shown description says nothing";
    EXPECT_EQ (titleTarget.getName(), "Only a sidebar");
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return tabNameRefreshes == 1; }));
    // The load itself succeeded, so a page without rows is no reason to try again.
    EXPECT_FALSE (page->isTimerRunning (SvPageContent::retryTimer));
}

//==============================================================================
TEST_F (PageContentTest, OnlineAFailingPageIsLoadedFiveTimesThenGivesUp)
{
    auto page = makePage ("/");
    EXPECT_TRUE (page->isTimerRunning (SvPageContent::dailyTimer));
    // One day in milliseconds: 24 * 60 * 60 * 1000.
    EXPECT_EQ (page->getTimerInterval (SvPageContent::dailyTimer), 86400000);

    // The wait before each retry, after loads 1 to 5.
    const int waits[] = {5000, 5000, 5000, 60000, 60000};

    // Each pass waits for one load and then fires the retry that starts the next. The first three
    // waits are 5 seconds and the last two a minute, and firing after load 5 must start nothing.
    for (int load = 1; load <= 5; ++load)
    {
        SCOPED_TRACE (load);
        waitForLoad (*page);
        EXPECT_EQ (api.requests(), load);
        EXPECT_EQ (page->getTimerInterval (SvPageContent::retryTimer), waits[load - 1]);
        EXPECT_EQ (page->getStatusText(), "There's a problem, trying again shortly.");
        fireRetry (*page);
    }

    // The fifth retry is counted and starts nothing.
    EXPECT_EQ (page->getRetryCount(), 5);
    EXPECT_FALSE (page->isLoading());
    // fireRetry stopped the timer, so this shows that the fifth retry did not start it again.
    EXPECT_FALSE (page->isTimerRunning (SvPageContent::retryTimer));
    EXPECT_EQ (page->getStatusText(), "Sorry, could not load page.");
    // Gives a sixth load, if one had been started, time to reach the fake before the count is
    // read.
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (api.requests(), 5);

    // The daily reload still loads, and a success shows the page; without a title target the
    // tab bar is not told.
    api.answer (twoRowPage, ServerOutcome::success);
    page->timerCallback (SvPageContent::dailyTimer);
    waitForLoad (*page);
    EXPECT_EQ (api.requests(), 6);
    EXPECT_EQ (page->getNumRows(), 4);
    // Without delivering the messages first, the count of 0 could merely mean that a notice was
    // still waiting.
    svtest::deliverPendingMessages();
    EXPECT_EQ (tabNameRefreshes, 0);
}

TEST_F (PageContentTest, OfflineRetriesAreNotCountedAndComingBackOnlineLoads)
{
    // Goes offline before the page is made, so that its very first load already counts as offline.
    goOnline (false);
    auto page = makePage ("/");
    waitForLoad (*page);
    EXPECT_EQ (page->getStatusText(), "Offline");

    // Six retries are one more than an online page gets, so a page that counted them would stop
    // within this loop. With the first load they make 7 requests.
    for (int retry = 1; retry <= 6; ++retry)
    {
        SCOPED_TRACE (retry);
        EXPECT_EQ (page->getTimerInterval (SvPageContent::retryTimer), 5000);
        fireRetry (*page);
        waitForLoad (*page);
    }

    EXPECT_EQ (api.requests(), 7);
    EXPECT_EQ (page->getRetryCount(), 0);
    EXPECT_EQ (page->getStatusText(), "Offline");

    // The service comes back while nothing is shown: the page loads at once.
    api.answer (twoRowPage, ServerOutcome::success);
    // No retry is fired here; the change to online has to start the load itself.
    goOnline (true);
    waitForLoad (*page);
    EXPECT_EQ (api.requests(), 8);
    EXPECT_EQ (page->getNumRows(), 4);

    // Once shown, a reconnection loads nothing.
    goOnline (false);
    goOnline (true);
    // Leaves time for a load that the reconnection might have started by mistake.
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (api.requests(), 8);
}

TEST_F (PageContentTest, ANameTheClientRefusesIsNotAskedAgain)
{
    // What the client answers for "." and ".." segments: nothing sent, the name rejected.
    api.answer ({}, ServerOutcome::rejected);
    auto page = makePage ("label/../../me.xml");
    waitForLoad (*page);

    // A rejected name is final, unlike a missing connection: no retry is planned and the closing
    // text appears after one request.
    EXPECT_FALSE (page->isTimerRunning (SvPageContent::retryTimer));
    EXPECT_EQ (page->getStatusText(), "Sorry, could not load page.");
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (api.requests(), 1);
}

TEST_F (PageContentTest, ASecondReloadWhileLoadingIsIgnored)
{
    api.held = true;
    auto page = makePage ("/");
    // From here on the request sits inside the fake, so the page stays in its loading state until
    // it goes away.
    ASSERT_TRUE (api.started.wait (20000));

    // Tries both ways into a load. The pool has two threads, so a second request could run beside
    // the held one and would be counted.
    page->reload();
    page->timerCallback (SvPageContent::dailyTimer);
    EXPECT_TRUE (page->isLoading());

    // Going away ends the waiting request (here: the fake ends when its job is told to stop).
    page.reset();
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (api.requests(), 1);
}

TEST_F (PageContentTest, APageGoneWhileItsLoadWaitsTakesNothing)
{
    // A complete, successful page, so that a load which was handed over after all would change the
    // title, the sidebar and the version file checked below.
    api.answer (twoRowPage, ServerOutcome::success);
    api.held = true;
    juce::Component titleTarget ("Page loading...");
    auto sidebar = std::make_unique<SvPageDynamicSidebar> (services);
    auto page = makePage ("/", &titleTarget);
    page->setLinkedSidebar (sidebar.get());
    ASSERT_TRUE (api.started.wait (20000));

    page.reset();
    // Waits until the job has left the pool, then delivers what it may have posted; before that,
    // finding nothing changed would prove little.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return pool.getThreadPool().getNumJobs() == 0; }));
    svtest::deliverPendingMessages();

    EXPECT_EQ (titleTarget.getName(), "Page loading...");
    EXPECT_EQ (sidebar->getContent(), nullptr);
    EXPECT_FALSE (SvPageContent::getSidebarVersionFile().existsAsFile());
}

TEST (PageContentTransfer, APageClosedWhileItsLayoutRequestStallsEndsTheRequest)
{
    // The transfers run on the network worker, as in the program; it reads the test authority,
    // which the stand-in makes, when it starts.
    svapitest::SignedInClient client;
    const CurlWorkerThread::ScopedReference network;
    // Signs in before the fault is set, so that the stall affects the layout request alone.
    ASSERT_TRUE (client.signIn());

    // A short wait for a job's removal: a job left waiting on the network would outlast it, and
    // the removal would give up with an ERROR record.
    SvThreadPool pool (1, {15000, 2000, 20000});
    AppServices services;
    services.api = client.api.get();
    services.threadPool = &pool;

    auto& transfers = network.worker;
    // Waits for the connections of the sign-in to end, so that the next one counted belongs to the
    // page.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return transfers.getNumRunningConnections() == 0; }));
    // The stall lasts 120000 ms, two minutes, so a connection that ends soon after the page has
    // gone was ended by that and not by an answer.
    client.server.setFault (R"({"path":"/api/layouts/home","kind":"stall","ms":120000})");

    // Capturing starts before the page is made, so that a record written while its job is removed
    // is included.
    storetest::UsageLogCapture log;
    auto page = std::make_unique<SvPageContent> (services, "/", nullptr, nullptr);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return transfers.getNumRunningConnections() > 0; }));

    page.reset();
    // The transfer has to end first, since the job that waits for it cannot leave the pool before
    // that.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return transfers.getNumRunningConnections() == 0; }));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return pool.getThreadPool().getNumJobs() == 0; }));
    EXPECT_TRUE (log.finishAndFind ("could not be removed").isEmpty());
}

TEST_F (PageContentTest, NothingLoadsWhileThePoolIsShutDown)
{
    // Set before the page is made, because the constructor is what asks for the load.
    pool.isShutdown = true;
    auto page = makePage ("/");
    EXPECT_FALSE (page->isLoading());
    EXPECT_EQ (page->getStatusText(), "Sorry, could not load page.");
    // Opening the pool again and pumping shows that the load was turned down and not merely put
    // off.
    pool.isShutdown = false;
    svtest::pumpMessagesFor (20);
    EXPECT_EQ (api.requests(), 0);
}
} // namespace pagecontenttest
