#include <browser/sv_startup_info_window.h>
#include <ui/sv_colour_scheme.h>

#include <api/api_test_server.h>
#include <api/fake_generic_api.h>
#include <network/curl_worker_thread.h>
#include <network/sv_url.h>

#include "common/sv_message_pump.h"
#include "common/sv_recording_status.h"
#include "common/sv_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace
{
using R = juce::Rectangle<int>;
using News = GenericApi::NewsImage;

News makeNews (int id, const juce::String& name, const juce::String& url, int width, int height)
{
    News item;
    item.id = id;
    item.name = name;
    item.url = url;
    item.width = width;
    item.height = height;
    return item;
}

const News welcome = makeNews (3, "Welcome to Sonivault", "https://web.example/images/news/welcome.png", 600, 200);

/** A client whose news route answers a fixed item and which records the items dismissed. */
class NewsFixtureApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    int getNewsImage (NewsImage& image) override
    {
        ++fetches;
        image = answer;
        return outcome;
    }

    int markNewsItemRead (int newsId) override
    {
        const std::lock_guard<std::mutex> sl (dismissedLock);
        dismissed.push_back (newsId);
        return ServerOutcome::success;
    }

    std::vector<int> getDismissed()
    {
        const std::lock_guard<std::mutex> sl (dismissedLock);
        return dismissed;
    }

    // Set before the dialog is made.
    News answer = welcome;
    int outcome = ServerOutcome::success;
    std::atomic<int> fetches{0};

private:
    std::mutex dismissedLock;
    std::vector<int> dismissed;
};

/** Stands in for the web browser: records the addresses it is asked to load. */
class RecordingNewsPage : public SvStartupInfoDialog::PageView
{
public:
    explicit RecordingNewsPage (juce::StringArray& loadedAddresses) : loaded (loadedAddresses) {}

    juce::Component& getComponent() override { return component; }
    void loadPage (const juce::String& address) override { loaded.add (address); }

private:
    juce::StringArray& loaded;
    juce::Component component;
};

/** Puts the recording page in place of the web browser for as long as it lives. */
struct ScopedRecordingNewsPage
{
    ScopedRecordingNewsPage()
    {
        SvStartupInfoDialog::setPageViewMakerForTests ([this]
                                                       { return std::make_unique<RecordingNewsPage> (loaded); });
    }

    ~ScopedRecordingNewsPage() { SvStartupInfoDialog::setPageViewMakerForTests (nullptr); }

    juce::StringArray loaded;
};

class StartupInfoWindowTest : public ::testing::Test
{
protected:
    std::unique_ptr<SvStartupInfoWindow> makeWindow()
    {
        AppServices browserServices;
        browserServices.api = &api;
        return std::make_unique<SvStartupInfoWindow> (SystemContext{}, browserServices);
    }

    /** Waits for the dialog's background requests to finish, then runs its timer once. */
    static void settleAndTick (SvStartupInfoDialog& dialog)
    {
        // The test drives the timer itself, so that no tick comes in between.
        dialog.stopTimer();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&dialog] { return dialog.getNumPendingJobs() == 0; }));
        dialog.timerCallback();
    }

    /** Brings a window with the fixture's news to the point where it shows. */
    static void showNews (SvStartupInfoWindow& window)
    {
        settleAndTick (window.getDialog()); // the fetched item is put up
        window.getDialog().timerCallback(); // and shown to the window
    }

    ScopedRecordingNewsPage page;
    svtest::RecordingStatus status;
    NewsFixtureApi api{status, nullptr};
};
} // namespace

//==============================================================================
TEST_F (StartupInfoWindowTest, IsAFixedSizeHiddenNewsWindowWithOnlyACloseButton)
{
    auto window = makeWindow();

    EXPECT_EQ (window->getName(), "Sonivault News");
    EXPECT_EQ (window->getBackgroundColour(), SvColours::bg);
    EXPECT_NE (window->getCloseButton(), nullptr);
    EXPECT_EQ (window->getMinimiseButton(), nullptr);
    EXPECT_EQ (window->getMaximiseButton(), nullptr);
    EXPECT_FALSE (window->isResizable());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_FALSE (window->isVisible()) << "hidden until there is news";

    EXPECT_EQ (window->getContentComponent(), &window->getDialog());
    EXPECT_EQ (window->getDialog().getBounds().getWidth(), 630);
    EXPECT_EQ (window->getDialog().getHeight(), 485);
    EXPECT_EQ (window->getDialog().getCloseButton().getButtonText(), "CLOSE");
    EXPECT_EQ (window->getDialog().getDoNotShowAgainButton().getButtonText(), "DO NOT SHOW AGAIN");
}

/** Remembers a component's bounds at the moment it became visible. */
struct StartupInfoBoundsWhenShown : public juce::ComponentListener
{
    void componentVisibilityChanged (juce::Component& component) override
    {
        if (component.isVisible())
            shownAt = component.getBounds();
    }

    R shownAt;
};

TEST_F (StartupInfoWindowTest, ShowsWhenNewsArrivesSizedToThePageAndTheCloseButtonOnlyHidesIt)
{
    auto window = makeWindow();
    auto& dialog = window->getDialog();
    StartupInfoBoundsWhenShown shown;
    window->addComponentListener (&shown);

    settleAndTick (dialog);
    EXPECT_EQ (dialog.getState(), SvStartupInfoDialog::newsRequested);
    EXPECT_EQ (page.loaded, juce::StringArray (welcome.url)) << "the page is loaded first";
    EXPECT_FALSE (window->isVisible()) << "shown at the tick after the page was put up";

    dialog.timerCallback();
    EXPECT_EQ (dialog.getState(), SvStartupInfoDialog::newsShown);
    EXPECT_FALSE (dialog.isTimerRunning());
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (dialog.getWidth(), 600);
    EXPECT_EQ (dialog.getHeight(), 244) << "the page's height and the button row";
    EXPECT_EQ (window->getWidth(), 600 + window->getContentComponentBorder().getLeftAndRight())
        << "the window follows its content";
    EXPECT_EQ (shown.shownAt.toString(), window->getBounds().toString())
        << "sized and placed before it shows, so that it never jumps under the pointer";
    window->removeComponentListener (&shown);

    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (dialog.getState(), SvStartupInfoDialog::waitingToRetry);
    EXPECT_EQ (dialog.getTimerInterval(), SvStartupInfoDialog::retryInterval);
    EXPECT_TRUE (api.getDismissed().empty());
}

TEST_F (StartupInfoWindowTest, BothButtonsHideTheWindowAndOnlyOneDismissesTheItem)
{
    const struct
    {
        bool doNotShowAgain;
        std::vector<int> dismissed;
    } cases[] = {{false, {}}, {true, {3}}};

    for (const auto& c : cases)
    {
        NewsFixtureApi caseApi{status, nullptr};
        AppServices browserServices;
        browserServices.api = &caseApi;
        SvStartupInfoWindow window (SystemContext{}, browserServices);
        auto& dialog = window.getDialog();
        showNews (window);
        ASSERT_TRUE (window.isVisible());

        auto& button = c.doNotShowAgain ? dialog.getDoNotShowAgainButton() : dialog.getCloseButton();
        button.triggerClick();
        svtest::deliverPendingMessages();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&dialog] { return dialog.getNumPendingJobs() == 0; }));

        EXPECT_FALSE (window.isVisible()) << button.getButtonText();
        EXPECT_EQ (dialog.getState(), SvStartupInfoDialog::waitingToRetry) << button.getButtonText();
        EXPECT_EQ (dialog.getTimerInterval(), SvStartupInfoDialog::retryInterval);
        EXPECT_EQ (caseApi.getDismissed(), c.dismissed) << button.getButtonText();
    }
}

TEST_F (StartupInfoWindowTest, AFailedOrInvalidAnswerShowsNothingAndWaitsTwelveHours)
{
    const struct
    {
        const char* what;
        News answer;
        int outcome;
    } cases[] = {
        {"no connection", welcome, ServerOutcome::noConnection},
        {"id -1", makeNews (-1, "n", "https://u", 600, 200), ServerOutcome::success},
        {"no name", makeNews (1, "", "https://u", 600, 200), ServerOutcome::success},
        {"no address", makeNews (1, "n", "", 600, 200), ServerOutcome::success},
        {"zero width", makeNews (1, "n", "https://u", 0, 200), ServerOutcome::success},
        {"zero height", makeNews (1, "n", "https://u", 600, 0), ServerOutcome::success},
        {"plain http to another machine", makeNews (1, "n", "http://web.example/news.png", 600, 200),
         ServerOutcome::success},
        {"a script address", makeNews (1, "n", "javascript:alert(1)", 600, 200), ServerOutcome::success},
        {"a local file", makeNews (1, "n", "file:///etc/passwd", 600, 200), ServerOutcome::success},
    };

    for (const auto& c : cases)
    {
        NewsFixtureApi caseApi{status, nullptr};
        caseApi.answer = c.answer;
        caseApi.outcome = c.outcome;
        AppServices browserServices;
        browserServices.api = &caseApi;
        SvStartupInfoWindow window (SystemContext{}, browserServices);
        auto& dialog = window.getDialog();

        settleAndTick (dialog); // the failure is taken up on the message thread
        EXPECT_EQ (dialog.getState(), SvStartupInfoDialog::waitingToRetry) << c.what;
        EXPECT_EQ (dialog.getTimerInterval(), SvStartupInfoDialog::retryInterval) << c.what;
        EXPECT_FALSE (window.isVisible()) << c.what;
    }

    EXPECT_TRUE (page.loaded.isEmpty()) << page.loaded.joinIntoString ("\n");
}

TEST_F (StartupInfoWindowTest, TheRetryTickForgetsTheItemAndFetchesAgain)
{
    auto window = makeWindow();
    auto& dialog = window->getDialog();
    showNews (*window);
    window->closeButtonPressed();

    api.answer = makeNews (4, "Spring sale", "https://web.example/images/news/spring.png", 500, 300);
    dialog.timerCallback(); // twelve hours later
    EXPECT_EQ (dialog.getState(), SvStartupInfoDialog::pollingForNews);
    EXPECT_EQ (dialog.getTimerInterval(), SvStartupInfoDialog::pollInterval);

    showNews (*window);
    EXPECT_EQ (api.fetches.load(), 2);
    EXPECT_EQ (dialog.getNews().id, 4);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (dialog.getBounds().getHeight(), 344);
}

TEST_F (StartupInfoWindowTest, WithoutAClientTheDialogOnlyWaits)
{
    SvStartupInfoWindow window (SystemContext{}, AppServices{});
    EXPECT_EQ (window.getDialog().getState(), SvStartupInfoDialog::waitingToRetry);
    EXPECT_EQ (window.getDialog().getTimerInterval(), SvStartupInfoDialog::retryInterval)
        << "a fetch that fails at once must not leave the dialog polling every 50 ms";
    EXPECT_FALSE (window.isVisible());
}

TEST_F (StartupInfoWindowTest, AnOversizedPageIsCutToTheLargestSide)
{
    api.answer = makeNews (5, "Huge", "https://web.example/huge.png", 1000000, 99999);
    auto window = makeWindow();
    showNews (*window);

    EXPECT_EQ (window->getDialog().getWidth(), SvStartupInfoDialog::maxPageSide);
    EXPECT_EQ (window->getDialog().getHeight(), SvStartupInfoDialog::maxPageSide + 44);
}

TEST (StartupInfoDialogLayout, ButtonsSitInTheBottomRowFromTheRight)
{
    const struct
    {
        int w, h;
        R page, close, other;
    } cases[] = {
        {600, 244, {0, 0, 600, 200}, {523, 207, 70, 30}, {363, 207, 145, 30}},
        {630, 485, {0, 0, 630, 441}, {553, 448, 70, 30}, {393, 448, 145, 30}},
        {600, 20, {0, 0, 600, 0}, {523, 0, 70, 13}, {363, 0, 145, 13}},
        {100, 244, {0, 0, 100, 200}, {23, 207, 70, 30}, {0, 207, 8, 30}},
        {50, 244, {0, 0, 50, 200}, {0, 207, 43, 30}, {0, 207, 0, 30}},
    };

    for (const auto& c : cases)
    {
        const auto layout = SvStartupInfoDialog::layOut (c.w, c.h);
        EXPECT_EQ (layout.page, c.page) << c.w << " x " << c.h;
        EXPECT_EQ (layout.closeButton, c.close) << c.w << " x " << c.h;
        EXPECT_EQ (layout.doNotShowAgainButton, c.other) << c.w << " x " << c.h;
    }
}

//==============================================================================
/** A client whose news request waits until the test lets it answer. */
class BlockingNewsApi : public NewsFixtureApi
{
public:
    using NewsFixtureApi::NewsFixtureApi;

    int getNewsImage (NewsImage& image) override
    {
        entered.signal();
        const auto released = release.wait (20000);
        answeredInTime = released;
        return NewsFixtureApi::getNewsImage (image);
    }

    juce::WaitableEvent entered, release;
    std::atomic<bool> answeredInTime{false};
};

TEST_F (StartupInfoWindowTest, TheMessageThreadNeverWaitsForTheNewsRequest)
{
    BlockingNewsApi slowApi{status, nullptr};
    AppServices browserServices;
    browserServices.api = &slowApi;
    SvStartupInfoWindow window (SystemContext{}, browserServices);
    auto& dialog = window.getDialog();
    dialog.stopTimer();
    ASSERT_TRUE (slowApi.entered.wait (20000)) << "the fetch never started";

    // The request is still open: the ticks read the item at once and find nothing yet.
    for (int i = 0; i < 3; ++i)
        dialog.timerCallback();

    EXPECT_EQ (dialog.getState(), SvStartupInfoDialog::pollingForNews);
    EXPECT_EQ (dialog.getNews().id, -1);
    slowApi.release.signal();

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&dialog] { return dialog.getNumPendingJobs() == 0; }));
    EXPECT_TRUE (slowApi.answeredInTime.load()) << "a tick waited for the request to end";
    dialog.timerCallback();
    EXPECT_EQ (dialog.getState(), SvStartupInfoDialog::newsRequested);
}

TEST (StartupInfoDialogAddresses, OnlyHttpsOrPlainHttpToThisMachineIsLoadedOrOpened)
{
    const struct
    {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://web.example/news/1.html", true},
        {"HTTPS://web.example/news/1.html", true},
        {"https://127.0.0.1:8443/images/news/welcome.png", true},
        {"http://127.0.0.1:8080/news.html", true},
        {"http://localhost/news.html", true},
        {"http://[::1]:9000/news.html", true},
        {"http://web.example/news.html", false},
        {"http://127.0.0.1.web.example/news.html", false},
        {"http://127.0.0.1@web.example/news.html", false},
        {"http://localhost.web.example/", false},
        {"https://", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"data:text/html,<b>hi</b>", false},
        {"ftp://web.example/news.html", false},
        {" https://web.example/", false},
        {"https://web.example/a b", false},
        {"", false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (SvStartupInfoDialog::isAllowedPageAddress (c.address), c.allowed) << c.address;

    // A page asking for a new window: allowed addresses go to the system's browser, the rest
    // never leave the program.
    juce::StringArray opened;
    SvURL::setBrowserLauncherForTests (
        [&opened] (const juce::String& text)
        {
            opened.add (text);
            return true;
        });

    for (const auto& c : cases)
        EXPECT_EQ (SvStartupInfoDialog::openInSystemBrowser (c.address), c.allowed) << c.address;

    SvURL::setBrowserLauncherForTests (nullptr);
    EXPECT_EQ (opened.size(), 6) << opened.joinIntoString ("\n");
    EXPECT_FALSE (opened.joinIntoString (" ").contains ("javascript"));
}

TEST (StartupInfoDialogService, ShowsTheStandInsNewsAndOnlyDoNotShowAgainDismissesIt)
{
    ScopedRecordingNewsPage page;
    svapitest::SignedInClient client;
    ASSERT_TRUE (client.signIn());
    const auto pages = client.server.webPageBase();

    const struct
    {
        const char* button;
        int shownId;
        const char* shownName;
        const char* image;
        int nextId; // what the service offers afterwards
    } cases[] = {
        {"CLOSE", 1, "Welcome to Sonivault", "welcome.png", 1},
        {"DO NOT SHOW AGAIN", 1, "Welcome to Sonivault", "welcome.png", 2},
        {"DO NOT SHOW AGAIN", 2, "Spring sale", "spring_sale.png", -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.button) + " on item " + juce::String (c.shownId));
        AppServices browserServices;
        browserServices.api = client.api.get();
        SvStartupInfoWindow window (SystemContext{}, browserServices);
        auto& dialog = window.getDialog();
        dialog.stopTimer();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&dialog] { return dialog.getNumPendingJobs() == 0; }));
        dialog.timerCallback();
        dialog.timerCallback();

        ASSERT_TRUE (window.isVisible());
        const auto shown = dialog.getNews();
        EXPECT_EQ (shown.id, c.shownId);
        EXPECT_EQ (shown.name, c.shownName);
        EXPECT_EQ (shown.url, pages + "/images/news/" + c.image);
        EXPECT_EQ (page.loaded.strings.getLast(), shown.url);
        EXPECT_EQ (dialog.getWidth(), 600);
        EXPECT_EQ (dialog.getHeight(), 244);

        auto& button = juce::String (c.button) == "CLOSE" ? dialog.getCloseButton() : dialog.getDoNotShowAgainButton();
        button.triggerClick();
        svtest::deliverPendingMessages();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&dialog] { return dialog.getNumPendingJobs() == 0; }));
        EXPECT_FALSE (window.isVisible());

        GenericApi::NewsImage next;
        ASSERT_EQ (client.api->getNewsImage (next), ServerOutcome::success);
        EXPECT_EQ (next.id, c.nextId);
    }
}

/** Hands the news request to a signed-in client, saying when it has begun. */
class EnteringNewsApi : public NewsFixtureApi
{
public:
    EnteringNewsApi (svtest::RecordingStatus& s, GenericApi& realClient) : NewsFixtureApi (s, nullptr), real (realClient) {}

    int getNewsImage (NewsImage& image) override
    {
        entered.signal();
        return real.getNewsImage (image);
    }

    GenericApi& real;
    juce::WaitableEvent entered;
};

TEST (StartupInfoDialogService, ClosingWhileTheServiceHoldsTheNewsCutsTheRequestOff)
{
    // Closed at logout or quit while the service is slow to answer, the window goes at once:
    // its fetch is cut off instead of left to end by itself (the network's own timeout) while
    // the window is gone.
    ScopedRecordingNewsPage page;
    svapitest::SignedInClient client;
    ASSERT_TRUE (client.signIn());
    client.server.setFault (R"({"path": "/api/cloud/news", "kind": "stall", "ms": 120000})");

    svtest::RecordingStatus status;
    EnteringNewsApi entering (status, *client.api);

    {
        AppServices browserServices;
        browserServices.api = &entering;
        SvStartupInfoWindow window (SystemContext{}, browserServices);
        window.getDialog().stopTimer();
        ASSERT_TRUE (entering.entered.wait (20000)) << "the fetch never started";
    }

    // The window waited for its fetch to end, and it ended cut off.
    const auto lines = juce::StringArray::fromLines (NetworkLog::getLogFile().loadFileAsString());
    EXPECT_TRUE (std::any_of (lines.begin(), lines.end(),
                              [] (const juce::String& line)
                              { return line.contains ("/api/cloud/news") && line.contains ("aborted"); }))
        << lines.joinIntoString ("\n");
}

//==============================================================================
namespace
{
/**
    A page on this machine that never settles: it reloads itself a few milliseconds after each
    load, so that its web view keeps asking whether a navigation is allowed and reporting loads.

    Once told to hold, it reads the requests that come and answers none of them, so that the page
    they ask for stays loading, until it is told to release them. A request held for longer than
    the guard's limit is answered anyway and counted: only something that waits for the page to
    load (a close that never returns while its page is loading) keeps one held that long.
*/
class RestlessPageServer : private juce::Thread
{
public:
    RestlessPageServer() : juce::Thread ("restless page")
    {
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~RestlessPageServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (10000);
    }

    juce::String address() const
    {
        return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/news.html";
    }

    int pagesServed() const { return served.load(); }

    /** From now on the requests that come stay unanswered; those held already stay held. */
    void hold() { holding = true; }

    /** Requests that came while holding, whether still held or not. */
    int requestsHeld() const { return heldCount.load(); }

    /** Requests that came while holding and that the guard answered, the test never having
        released them.
    */
    int answeredByTheGuard() const { return guardAnswers.load(); }

    /** New requests are answered again; the held ones stay held until release(). */
    void serveAgain() { holding = false; }

    /** Answers every held request whose page is still there to take it; gives how many of them
        were still open (their page's process still holding the connection).
    */
    int release()
    {
        const std::lock_guard<std::mutex> sl (heldLock);
        int open = 0;

        for (auto& held : heldRequests)
            if (!isClosedByThePage (*held.connection))
            {
                ++open;
                answer (*held.connection);
            }

        heldRequests.clear();
        return open;
    }

    /** How many held requests the page's side has not closed yet. */
    int heldStillOpen()
    {
        const std::lock_guard<std::mutex> sl (heldLock);
        int open = 0;

        for (auto& held : heldRequests)
            if (!isClosedByThePage (*held.connection))
                ++open;

        return open;
    }

    /** How long the guard lets a request wait before answering it itself: far longer than any
        close, and far shorter than the test's own limits, so that a close that waits for its page
        shows as a failure of the test rather than as a hang.
    */
    static constexpr int guardLimitMs = 60000;

private:
    struct HeldRequest
    {
        std::unique_ptr<juce::StreamingSocket> connection;
        juce::uint32 since;
    };

    static bool isClosedByThePage (juce::StreamingSocket& connection)
    {
        if (!connection.isConnected())
            return true;

        char ignored[256];
        return connection.waitUntilReady (true, 0) == 1 &&
               connection.read (ignored, sizeof (ignored), false) <= 0;
    }

    static void answer (juce::StreamingSocket& connection)
    {
        const juce::String body ("<html><body><script>setTimeout (function() { location.reload(); }, 5);"
                                 "</script></body></html>");
        const auto text = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\n"
                          "Connection: close\r\nContent-Length: " +
                          juce::String (body.getNumBytesAsUTF8()) + "\r\n\r\n" + body;
        // The page may have dropped the connection (a reload, or its process gone): a plain write
        // would raise SIGPIPE and end the test program, so the answer is sent without it.
        ::send (connection.getRawSocketHandle(), text.toRawUTF8(), text.getNumBytesAsUTF8(), MSG_NOSIGNAL);
    }

    void answerHeldPastTheGuard()
    {
        const std::lock_guard<std::mutex> sl (heldLock);
        const auto now = juce::Time::getMillisecondCounter();

        for (auto& held : heldRequests)
            if (held.connection != nullptr && now - held.since > (juce::uint32)guardLimitMs)
            {
                if (!isClosedByThePage (*held.connection))
                {
                    answer (*held.connection);
                    ++guardAnswers;
                }

                held.connection.reset();
            }

        heldRequests.erase (std::remove_if (heldRequests.begin(), heldRequests.end(),
                                            [] (const HeldRequest& held)
                                            { return held.connection == nullptr; }),
                            heldRequests.end());
    }

    void run() override
    {
        while (!threadShouldExit())
        {
            answerHeldPastTheGuard();

            // A short wait for the next connection, so that the guard keeps watching the held ones.
            if (listener.waitUntilReady (true, 50) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

            if (connection == nullptr)
                continue;

            char request[2048] = {};
            if (connection->waitUntilReady (true, 2000) != 1 || connection->read (request, sizeof (request) - 1, false) <= 0)
                continue;

            if (!juce::String (request).startsWith ("GET /news.html"))
                continue;

            if (holding)
            {
                const std::lock_guard<std::mutex> sl (heldLock);
                heldRequests.push_back ({std::move (connection), juce::Time::getMillisecondCounter()});
                ++heldCount;
                continue;
            }

            answer (*connection);
            ++served;
        }
    }

    juce::StreamingSocket listener;
    std::atomic<int> served{0};
    std::atomic<bool> holding{false};
    std::atomic<int> heldCount{0};
    std::atomic<int> guardAnswers{0};
    std::mutex heldLock;
    std::vector<HeldRequest> heldRequests; // guarded by heldLock
};

/** The page processes of JUCE's web browser that this process has started and not yet reaped. */
int countPageProcesses()
{
    int count = 0;
    const auto self = juce::String ((int)::getpid());

    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto folder = entry.getFile();

        if (!folder.getFileName().containsOnly ("0123456789"))
            continue;

        const auto stat = folder.getChildFile ("stat").loadFileAsString();
        juce::StringArray fields;
        fields.addTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        fields.removeEmptyStrings();

        if (fields.size() > 1 && fields[1] == self
            && folder.getChildFile ("cmdline").loadFileAsString().contains ("--juce-gtkwebkitfork-child"))
            ++count;
    }

    return count;
}

/** Ends the program with a failure when no progress is reported for a long while: a hang fails
    the run instead of holding it.
*/
class HangWatchdog
{
public:
    explicit HangWatchdog (int secondsWithoutProgress)
        : limit (secondsWithoutProgress), watcher ([this] { watch(); })
    {
    }

    ~HangWatchdog()
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            finished = true;
        }

        wake.notify_all();
        watcher.join();
    }

    void progress (const juce::String& what)
    {
        const std::lock_guard<std::mutex> sl (lock);
        last = what;
        ++steps;
        wake.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> sl (lock);

        for (;;)
        {
            const auto before = steps;

            if (wake.wait_for (sl, std::chrono::seconds (limit), [&] { return finished || steps != before; }))
            {
                if (finished)
                    return;

                continue;
            }

            std::fprintf (stderr, "HANG: nothing happened for %d s after: %s\n", limit, last.toRawUTF8());
            describeChildren();
            std::fflush (stderr);
            std::_Exit (3);
        }
    }

    /** What each process this program started is doing, so that a hang's report shows whether it
        waits on a page process, and which one: one that never got as far as starting its page
        still carries this program's own command line.
    */
    static void describeChildren()
    {
        const auto self = std::to_string (::getpid());

        for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
        {
            const auto name = entry.path().filename().string();

            if (name.find_first_not_of ("0123456789") != std::string::npos)
                continue;

            const auto stat = readWhole (entry.path() / "stat");
            const auto end = stat.rfind (')');

            if (end == std::string::npos)
                continue;

            std::istringstream fields (stat.substr (end + 1));
            std::string state, parent;
            fields >> state >> parent;

            if (parent != self)
                continue;

            auto commandLine = readWhole (entry.path() / "cmdline");
            std::replace (commandLine.begin(), commandLine.end(), '\0', ' ');

            std::fprintf (stderr, "  child %s: state %s, waiting in %s, %s\n", name.c_str(), state.c_str(),
                          readWhole (entry.path() / "wchan").c_str(), commandLine.c_str());
        }
    }

    static std::string readWhole (const std::filesystem::path& path)
    {
        std::ifstream in (path);
        return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
    }

    const int limit;
    std::mutex lock;
    std::condition_variable wake;
    juce::String last{"the start"};
    int steps = 0;
    bool finished = false;
    std::thread watcher;
};

/** Makes JUCE treat this test program as the application, so that the news window runs the real
    web browser with its page in a fresh start of this program, as the application does.

    Like the application, it ignores SIGPIPE meanwhile: the browser writes its commands to its page
    process through a pipe, and a page process that has already gone (one that could not start on
    a starved machine, or ended before its quit command) must fail that write, not end the program.
*/
struct ScopedStandaloneApp
{
    ScopedStandaloneApp()
        : previous (juce::JUCEApplicationBase::createInstance), previousPipeHandler (std::signal (SIGPIPE, SIG_IGN))
    {
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    }

    ~ScopedStandaloneApp()
    {
        juce::JUCEApplicationBase::createInstance = previous;
        std::signal (SIGPIPE, previousPipeHandler);
    }

    juce::JUCEApplicationBase::CreateInstanceFunction previous;
    void (*previousPipeHandler) (int);
};
} // namespace

TEST (StartupInfoWindowPage, ClosingTheWindowAtLogoutOrQuitNeverWaitsForTheRestlessPage)
{
    const ScopedStandaloneApp standalone;

    if (!SvStartupInfoDialog::isWebBrowserAvailable())
        GTEST_SKIP() << "no WebKitGTK on this machine";

    RestlessPageServer server;
    svtest::RecordingStatus status;
    NewsFixtureApi api{status, nullptr};
    api.answer = makeNews (4, "Restless", server.address(), 300, 200);

    AppServices browserServices;
    browserServices.api = &api;

    // Only a hang trips it: each step below is waited for, never timed.
    HangWatchdog watchdog (120);

    // A logout closes the window with the message loop running on; a quit closes it as the loop
    // ends, so the page's reports still on their way are never delivered to it. Each window goes
    // while its page is live and reporting and, at the same time, loading again: the stand-in
    // holds the page's answer until every window has gone. A close that waited for the page to
    // load would keep its request held until the stand-in's guard answered it.
    for (auto* ending : {"logout", "quit"})
    {
        for (int round = 0; round < 100; ++round)
        {
            const auto name = juce::String (ending) + " " + juce::String (round);
            SCOPED_TRACE (name);

            server.serveAgain();
            auto window = std::make_unique<SvStartupInfoWindow> (SystemContext{}, browserServices);
            auto& dialog = window->getDialog();
            ASSERT_NE (dialog.getPageView(), nullptr);
            watchdog.progress (name + ": window made");

            // The page is live and reporting: it has loaded at least twice for this window.
            const auto before = server.pagesServed();
            ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return server.pagesServed() >= before + 2; }, 60000))
                << "the page was never loaded";
            watchdog.progress (name + ": page reporting");

            // Its next reload is on its way and stays unanswered: the page is loading.
            const auto heldBefore = server.requestsHeld();
            server.hold();
            ASSERT_TRUE (
                svtest::pumpMessagesUntil ([&] { return server.requestsHeld() > heldBefore; }, 60000))
                << "the page never asked to load again";
            watchdog.progress (name + ": page loading");

            // A logout or quit first keeps the message thread busy with the rest of the browser
            // while the page's reports queue up; then the window goes.
            juce::Thread::sleep (20);
            window.reset();
            watchdog.progress (name + ": window closed");

            // The close is over while its page's answer is still held: it never waited for it.
            ASSERT_EQ (server.answeredByTheGuard(), 0) << "a close waited for its page to load";

            // Its page process has ended with it, not later.
            EXPECT_EQ (countPageProcesses(), 0);

            if (juce::String (ending) == "logout")
                svtest::deliverPendingMessages();
        }
    }

    // Every window has gone with its page still loading; now the pages' answers may come. No page
    // is left to take one: every held request was dropped by its page's end.
    EXPECT_EQ (server.answeredByTheGuard(), 0);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return server.heldStillOpen() == 0; }, 60000))
        << server.heldStillOpen() << " pages still held their request open after every window had gone";
    EXPECT_EQ (server.release(), 0);
    svtest::deliverPendingMessages();
    EXPECT_EQ (countPageProcesses(), 0);
}
