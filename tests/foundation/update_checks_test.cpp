#include <common/sv_test_support.h>
#include <foundation/sv_auto_updater.h>
#include <update/sv_sparkle_standin.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace sparkle_standin
{
/** Names outcomes in failure messages. */
void PrintTo (CheckOutcome outcome, std::ostream* os)
{
    // Indexed by the enumerator's numeric value, so the order here must follow the enum's
    // declaration, and a new outcome needs its name at the same position. GoogleTest finds PrintTo
    // by argument-dependent lookup, which is why it sits in the enum's own namespace.
    const char* names[] = {"none",     "running",   "notInitialised", "feedRefused",   "feedUnreadable",
                           "upToDate", "cancelled", "updateRefused",  "updateAccepted"};
    *os << names[static_cast<int> (outcome)];
}
} // namespace sparkle_standin

namespace
{
using sparkle_standin::CheckOutcome;

// The feed versions in the comparison table are chosen around this value, and the start-up test
// repeats it as a wide literal, so they have to change together.
const juce::String appVersion ("7.2.5");

/** An RSS appcast with one item per version, the version given either as the item's element
    or as its enclosure's attribute (the library accepts both).
*/
juce::String makeFeed (const juce::StringArray& versions, bool versionsAsAttributes = false)
{
    // Stays empty for an empty version list, which gives a channel without items; the "no version
    // in any item" case starts from that and splices in an item of its own.
    juce::String items;

    for (auto& v : versions)
    {
        items << "<item><title>Sonivault " << v << "</title>";

        if (versionsAsAttributes)
            items << "<enclosure url=\"https://updates.sonivault.invalid/setup.exe\" sparkle:version=\"" << v
                  << "\" length=\"0\" type=\"application/octet-stream\"/>";
        else
            items << "<sparkle:version>" << v << "</sparkle:version>"
                  << "<enclosure url=\"https://updates.sonivault.invalid/setup.exe\" length=\"0\" "
                     "type=\"application/octet-stream\"/>";

        items << "</item>";
    }

    // The closing channel tag must occur just once, because tests splice extra content in front of
    // it with a text replace. The rss and channel elements are the two levels that the nesting
    // cases add to their own.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Sonivault</title>" +
           items + "</channel></rss>";
}

/** Counts calls of the application's prepareShutdown and where they ran. */
struct ShutdownProbe
{
    // Atomic because the function runs on the library's thread while the test reads the count from
    // its own.
    std::atomic<int> numCalls{0};
    // Never goes back to false, so a single call on the message thread is enough to show.
    std::atomic<bool> calledOnMessageThread{false};

    std::function<void()> makeFunction()
    {
        // Captures the probe by address, so the probe has to outlive the updater and any check
        // that still runs the function.
        return [this]
        {
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                calledOnMessageThread = true;

            // Raised after the flag above, so a reader that sees the new count also sees where the
            // call ran.
            ++numCalls;
        };
    }
};

/** Each case starts with a library that has never been called, and leaves no check running. */
class UpdateChecksTest : public ::testing::Test
{
protected:
    void SetUp() override { sparkle_standin::reset(); }

    void TearDown() override
    {
        // Comes before the reset because a check that is still running could report its outcome
        // into the next test. The feed folder is a member and so still exists at this point.
        EXPECT_TRUE (sparkle_standin::waitForCheckToFinish (20000));
        sparkle_standin::reset();
    }

    /** Writes a feed into the test's folder and returns its file:// address. */
    juce::String writeFeed (const juce::String& xml)
    {
        // The first feed becomes appcast.xml, the next appcast2.xml and so on. Tables write
        // several feeds before the first one is checked, so a fixed name would leave them all with
        // the last content.
        auto file = folder.get().getNonexistentChildFile ("appcast", ".xml", false);
        file.replaceWithText (xml);
        return juce::URL (file).toString (false);
    }

    /** Starts the library for the feed, checks once and waits for the check to end. */
    CheckOutcome checkAgainst (const juce::String& feedAddress, ShutdownProbe& probe)
    {
        // Lives until the function returns, so the outcome is read before the destructor shuts the
        // library down.
        AutoUpdater updater (feedAddress, appVersion, probe.makeFunction());
        win_sparkle_check_update_with_ui();
        // An EXPECT, since GoogleTest's ASSERT macros cannot be used in a function that returns a
        // value. Waiting here also keeps the check from outliving the caller's probe.
        EXPECT_TRUE (sparkle_standin::waitForCheckToFinish (20000));
        return sparkle_standin::getLastCheckOutcome();
    }

    static std::vector<std::string> getCalledFunctions()
    {
        std::vector<std::string> names;

        for (auto& call : sparkle_standin::getCalls())
            names.push_back (call.function);

        return names;
    }

    svtest::TempFolder folder;
};

//==============================================================================
/** Serves canned HTTP responses on 127.0.0.1, on a port of its own: the first connection gets the
    first response, the next one the next, and any later one the last.
*/
class LoopbackFeedServer : private juce::Thread
{
public:
    LoopbackFeedServer() : juce::Thread ("sv test feed server")
    {
        // Port 0 lets the system pick a free port, so parallel runs do not collide; getAddress()
        // reads the chosen one back. The port is bound from here on, before serve() is called.
        listening = listener.createListener (0, "127.0.0.1");
    }

    ~LoopbackFeedServer() override
    {
        // The order matters: the flag is set first, then closing the listener wakes a thread that
        // is blocked waiting for a connection, and only then is the thread joined. The 10 second
        // limit leaves room for one 5 second wait on a silent client.
        signalThreadShouldExit();
        listener.close();
        stopThread (10000);
    }

    /** Starts answering; call once, after the port is known to the responses. */
    void serve (juce::StringArray responsesToSend)
    {
        // Set before the thread starts and only read afterwards, so no lock is needed.
        responses = std::move (responsesToSend);
        startThread();
    }

    bool isListening() const noexcept { return listening; }
    juce::String getAddress (const juce::String& path) const
    {
        return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + path;
    }

private:
    void run() override
    {
        for (int index = 0; !threadShouldExit(); ++index)
        {
            // Blocks until a client connects and gives null once the destructor has closed the
            // listener, which is the usual way out of this loop.
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            if (client == nullptr)
                return;

            // Reads the request head; the body of a GET is empty.
            juce::MemoryBlock request;
            char buffer[1024];

            // The head ends at the first blank line and may arrive in several pieces, each with up
            // to 5 seconds to come. On a timeout or a socket error the loop ends and the response
            // is sent anyway.
            while (!request.toString().contains ("\r\n\r\n") && client->waitUntilReady (true, 5000) == 1)
            {
                // The last argument asks for whatever has arrived. A blocking read would wait for
                // the full 1024 bytes, which a short GET never sends.
                auto n = client->read (buffer, (int)sizeof (buffer), false);

                if (n <= 0)
                    break;

                request.append (buffer, (size_t)n);
            }

            // With two responses, connections 0, 1, 2 and 3 get responses 0, 1, 1 and 1. The
            // requested path plays no part in the choice.
            auto& response = responses[juce::jmin (index, responses.size() - 1)];
            // The client socket is destroyed at the end of this pass, which closes the connection
            // as the canned headers announce.
            client->write (response.toRawUTF8(), (int)response.getNumBytesAsUTF8());
        }
    }

    juce::StreamingSocket listener;
    bool listening = false;
    juce::StringArray responses;
};
} // namespace

//==============================================================================
TEST_F (UpdateChecksTest, StartingHandsTheLibraryItsSettingsAndInitialisesLast)
{
    // Only handed over and compared; no check is started in this test, so nothing needs to listen
    // there.
    const juce::String feed ("http://127.0.0.1:9/appcast.xml");

    {
        AutoUpdater updater (feed, appVersion, [] {});

        EXPECT_EQ (AutoUpdater::getCurrent(), &updater);
        EXPECT_TRUE (sparkle_standin::isInitialised());
        EXPECT_EQ (getCalledFunctions(),
                   (std::vector<std::string>{"win_sparkle_set_appcast_url", "win_sparkle_set_app_details",
                                             "win_sparkle_set_shutdown_request_callback",
                                             "win_sparkle_set_can_shutdown_callback", "win_sparkle_init"}));

        auto calls = sparkle_standin::getCalls();
        // An ASSERT, because the lines below index into the list and must not run on a shorter
        // one.
        ASSERT_EQ (calls.size(), 5u);
        EXPECT_EQ (calls[0].url, feed.toStdString());
        EXPECT_EQ (calls[1].appDetails, (std::vector<std::wstring>{L"Quillhaven", L"Sonivault", L"7.2.5"}));
        EXPECT_NE (calls[2].shutdownRequestCallback, nullptr);
        EXPECT_NE (calls[3].canShutdownCallback, nullptr);

        // The shutdown request comes after the can-shutdown answer, which already started the quit.
        calls[2].shutdownRequestCallback();
    }

    // The inner scope has ended, so the updater's destructor has run and its call is the latest
    // one recorded.
    EXPECT_EQ (getCalledFunctions().back(), "win_sparkle_cleanup");
}

TEST_F (UpdateChecksTest, TheVersionIsWidenedByteByByte)
{
    // The accented letter in the second case is the bytes C3 A4, so a version of 10 characters
    // arrives as 11 wide ones. In the narrow literal the letter after the second escape must not
    // be a hex digit, or the compiler would read it as part of the escape.
    struct Case
    {
        const char* version;
        std::wstring expected;
    };

    // Each byte becomes one wide character, so a non-ASCII letter arrives as its UTF-8 bytes.
    const Case cases[] = {
        {"7.2.5", L"7.2.5"},
        {"7.2.5-b\xc3\xa4ta", L"7.2.5-b\u00c3\u00a4ta"},
        {"", L""},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        // Without this, calls[1] would still be the one made for the first case's version.
        sparkle_standin::reset();

        AutoUpdater updater ("file:///nowhere.xml", juce::String::fromUTF8 (c.version), [] {});

        auto calls = sparkle_standin::getCalls();
        ASSERT_GE (calls.size(), 2u);
        ASSERT_EQ (calls[1].appDetails.size(), 3u);
        EXPECT_EQ (calls[1].appDetails[2], c.expected);
    }
}

TEST_F (UpdateChecksTest, DestroyingShutsTheLibraryDownOnceAndForgetsTheObject)
{
    ShutdownProbe probe;

    {
        AutoUpdater updater ("file:///nowhere.xml", appVersion, probe.makeFunction());
    }

    // Read after the scope above has closed, so the list includes what the destructor did.
    auto names = getCalledFunctions();
    EXPECT_EQ (std::count (names.begin(), names.end(), "win_sparkle_cleanup"), 1);
    EXPECT_EQ (names.back(), "win_sparkle_cleanup");
    EXPECT_FALSE (sparkle_standin::isInitialised());
    EXPECT_EQ (AutoUpdater::getCurrent(), nullptr);

    // A late question from the library finds no object: it still answers yes, and calls nothing.
    auto canShutdown = sparkle_standin::getCanShutdownCallback();
    ASSERT_NE (canShutdown, nullptr);
    EXPECT_EQ (canShutdown(), 1);
    EXPECT_EQ (probe.numCalls, 0);
}

//==============================================================================
TEST_F (UpdateChecksTest, TheCanShutdownCallbackPreparesTheShutdownAndAlwaysAnswersYes)
{
    struct Case
    {
        const char* name;
        // Takes the counter as a parameter because the table is built before the counter of each
        // case exists.
        std::function<void (std::atomic<int>&)> prepare;
    };

    const Case cases[] = {
        {"returns", [] (std::atomic<int>& n) { ++n; }},
        {"throws",
         [] (std::atomic<int>& n)
         {
             // Counted before the throw, so both cases expect exactly one call.
             ++n;
             throw std::runtime_error ("quit refused");
         }},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::atomic<int> numCalls{0};

        // Destroyed at the end of each pass, before the next one is built, so two updaters never
        // compete to be the current object.
        AutoUpdater updater ("file:///nowhere.xml", appVersion, [&] { c.prepare (numCalls); });
        auto canShutdown = sparkle_standin::getCanShutdownCallback();
        ASSERT_NE (canShutdown, nullptr);

        // In the throwing case this also shows that the exception stays inside the callback, which
        // is called through a plain function pointer.
        EXPECT_EQ (canShutdown(), 1);
        EXPECT_EQ (numCalls, 1);
    }

    SCOPED_TRACE ("no function");
    AutoUpdater updater ("file:///nowhere.xml", appVersion, nullptr);
    // Calling an empty std::function throws, so the callback has to give its answer without
    // relying on there being one.
    EXPECT_EQ (sparkle_standin::getCanShutdownCallback()(), 1);
}

//==============================================================================
TEST_F (UpdateChecksTest, OnlyANewerFeedVersionAsksToShutDownAndNeverOnTheMessageThread)
{
    struct Case
    {
        juce::StringArray feedVersions;
        bool asAttributes;
        bool expectUpdate;
        const char* expectedNewest;
    };

    // The application's version is 7.2.5.
    const Case cases[] = {
        {{"7.2.6"}, false, true, "7.2.6"},
        {{"7.10.0"}, true, true, "7.10.0"}, // numbers compare as numbers, not as text
        {{"8"}, false, true, "8"},
        {{"7.2.5.1"}, true, true, "7.2.5.1"},
        {{"7.2.4", "7.3.0", "7.2.5"}, false, true, "7.3.0"}, // the newest item counts, wherever it is
        {{"7.2.5"}, false, false, "7.2.5"},
        {{"7.2.4"}, true, false, "7.2.4"},
        {{"7.1.99"}, false, false, "7.1.99"},
        {{"7.2.5beta"}, false, false, "7.2.5beta"}, // a pre-release of our own version is older
        {{"6.9", "7.0.1"}, true, false, "7.0.1"},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.feedVersions.joinIntoString (", ").toStdString());
        sparkle_standin::reset();
        ShutdownProbe probe;

        auto outcome = checkAgainst (writeFeed (makeFeed (c.feedVersions, c.asAttributes)), probe);

        // Checked for both outcomes, so a feed that was misread cannot pass as simply being up to
        // date.
        EXPECT_EQ (sparkle_standin::getLastFeedVersion(), c.expectedNewest);

        if (c.expectUpdate)
        {
            EXPECT_EQ (outcome, CheckOutcome::updateAccepted);
            EXPECT_EQ (probe.numCalls, 1);
            // The application's function waits for the message thread to quit; run on that thread,
            // it would wait for itself.
            EXPECT_FALSE (probe.calledOnMessageThread);
        }
        else
        {
            EXPECT_EQ (outcome, CheckOutcome::upToDate);
            EXPECT_EQ (probe.numCalls, 0);
        }
    }
}

TEST_F (UpdateChecksTest, FeedsThatCannotBeReadOrMustNotBeFetchedAskNothing)
{
    struct Case
    {
        const char* name;
        juce::String address;
        CheckOutcome expected;
        const char* error = ""; // part of the reason an unreadable feed gives
    };

    // Feeds that name a newer version, but only past something no appcast holds: read whole,
    // the first would overflow the stack.
    const auto newer = makeFeed ({"9.0.0"});
    // The elements are never closed and stand before the item, so a reader meets the nesting
    // before it can reach 9.0.0. The expected reason is the depth and not bad XML, so the limit
    // has to act before the missing end tags are noticed.
    const auto deep = newer.replace ("<channel>", "<channel>" + juce::String::repeatedString ("<a>", 200000));
    // With rss and channel, 31 more levels make 33, one over the limit of 32. These are closed
    // properly, which leaves the depth as the only reason to turn the feed down.
    const auto nestedOneTooDeep =
        newer.replace ("</channel>", juce::String::repeatedString ("<a>", 31) +
                                         juce::String::repeatedString ("</a>", 31) + "</channel>");
    // The filler alone is 1 << 20 = 1048576 bytes, exactly the limit, and the markup around it
    // takes the file over. The XML is otherwise well formed.
    const auto large =
        newer.replace ("</channel>", "<!--" + juce::String::repeatedString ("x", 1 << 20) + "--></channel>");

    // The refused addresses show that scheme and host are compared as a whole. In the user
    // information case the text before the at sign is not the host, even though the address begins
    // like a loopback one.
    const Case cases[] = {
        {"built-in default", AutoUpdater::defaultAppcastUrl, CheckOutcome::feedRefused},
        {"another host after the loopback digits", "http://127.0.0.1.example.com/appcast.xml",
         CheckOutcome::feedRefused},
        {"another host behind user information", "http://127.0.0.1:80@example.com/appcast.xml",
         CheckOutcome::feedRefused},
        {"loopback by name", "http://localhost/appcast.xml", CheckOutcome::feedRefused},
        {"loopback over TLS", "https://127.0.0.1/appcast.xml", CheckOutcome::feedRefused},
        {"missing file", juce::URL (folder / "missing.xml").toString (false), CheckOutcome::feedUnreadable,
         "could not be fetched"},
        {"not XML", writeFeed ("this is not a feed"), CheckOutcome::feedUnreadable, "not XML"},
        {"no version in any item",
         writeFeed (makeFeed ({}).replace ("</channel>", "<item><title>x</title></item></channel>")),
         CheckOutcome::feedUnreadable, "names no version"},
        {"elements 200000 deep", writeFeed (deep), CheckOutcome::feedUnreadable, "nested more than 32 deep"},
        {"elements 33 deep", writeFeed (nestedOneTooDeep), CheckOutcome::feedUnreadable,
         "nested more than 32 deep"},
        {"a feed of more than a megabyte", writeFeed (large), CheckOutcome::feedUnreadable,
         "larger than 1048576 bytes"},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sparkle_standin::reset();
        ShutdownProbe probe;

        EXPECT_EQ (checkAgainst (c.address, probe), c.expected);
        EXPECT_EQ (probe.numCalls, 0);
        // Several different failures share the feedUnreadable outcome, so the reason tells whether
        // the intended one occurred. Only a part of the text is matched, which leaves the rest of
        // the wording free to change.
        EXPECT_NE (sparkle_standin::getLastFeedError().find (c.error), std::string::npos)
            << sparkle_standin::getLastFeedError();
    }

    // Nested as deep as allowed (the feed's two levels and 30 more), the same feed is read.
    sparkle_standin::reset();
    ShutdownProbe probe;
    // Together with the 33 deep case this pins the limit from both sides: 2 + 30 = 32 must still
    // be read. A limit set too low would pass the whole table and fail only here.
    EXPECT_EQ (checkAgainst (writeFeed (newer.replace (
                                 "</channel>", juce::String::repeatedString ("<a>", 30) +
                                                   juce::String::repeatedString ("</a>", 30) + "</channel>")),
                             probe),
               CheckOutcome::updateAccepted);
}

TEST_F (UpdateChecksTest, ALoopbackFeedIsFetchedButARedirectIsNotFollowed)
{
    const auto feed = makeFeed ({"7.3.0"});
    // The length is counted in UTF-8 bytes, the same measure the server uses when it writes the
    // response.
    const auto feedResponse = "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: " +
                              juce::String (feed.getNumBytesAsUTF8()) + "\r\nConnection: close\r\n\r\n" +
                              feed;

    {
        SCOPED_TRACE ("feed");
        LoopbackFeedServer server;
        ASSERT_TRUE (server.isListening());
        server.serve ({feedResponse});
        ShutdownProbe probe;

        EXPECT_EQ (checkAgainst (server.getAddress ("/appcast.xml"), probe), CheckOutcome::updateAccepted);
        EXPECT_EQ (probe.numCalls, 1);
    }

    {
        // The redirect leads to a real feed, so following it would show as an accepted update.
        SCOPED_TRACE ("redirect");
        // The block above ended with an accepted update, so the old outcome is cleared before this
        // check.
        sparkle_standin::reset();
        LoopbackFeedServer server;
        ASSERT_TRUE (server.isListening());
        // The address is known before serving starts because the constructor has bound the port. A
        // client that followed the redirect would open a second connection and be given the feed.
        server.serve ({"HTTP/1.1 302 Found\r\nLocation: " + server.getAddress ("/moved.xml") +
                           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                       feedResponse});
        ShutdownProbe probe;

        // The outcome is unreadable and not refused: the address itself is allowed, and it is the
        // fetch that gives no feed.
        EXPECT_EQ (checkAgainst (server.getAddress ("/appcast.xml"), probe), CheckOutcome::feedUnreadable);
        EXPECT_EQ (probe.numCalls, 0);
    }
}

TEST_F (UpdateChecksTest, ACheckBeforeTheLibraryStartsDoesNothing)
{
    // No updater exists in this test. The outcome is compared straight away, without waiting,
    // since no check gets started.
    win_sparkle_check_update_with_ui();
    EXPECT_EQ (sparkle_standin::getLastCheckOutcome(), CheckOutcome::notInitialised);
}

//==============================================================================
TEST_F (UpdateChecksTest, AnAcceptedUpdateWaitsForTheApplicationToFinishItsShutdown)
{
    // As the application does it: prepareShutdown asks the message thread to quit and waits,
    // looking every 100 ms, until the very end of the shutdown, which destroys the updater.
    std::atomic<bool> shutdownFinished{false}, quitRequested{false};
    std::atomic<CheckOutcome> outcomeWhileQuitting{CheckOutcome::none};
    // Captured by value in the shutdown function, so each living copy of that function adds one to
    // the use count.
    auto heldByTheFunction = std::make_shared<int> (0);
    long holdersAfterDestruction = 0;

    std::unique_ptr<AutoUpdater> updater;
    updater = std::make_unique<AutoUpdater> (writeFeed (makeFeed ({"7.3.0"})), appVersion,
                                             [&, heldByTheFunction]
                                             {
                                                 // Posted from the library's thread and run on the
                                                 // message thread once the test pumps messages.
                                                 juce::MessageManager::callAsync (
                                                     [&]
                                                     {
                                                         // Read before the updater goes, to show that the
                                                         // check was still under way when the quit began.
                                                         outcomeWhileQuitting =
                                                             sparkle_standin::getLastCheckOutcome();
                                                         updater.reset();
                                                         // The name refers to the copy inside the function
                                                         // that posted this call. That copy is still alive
                                                         // because the function stays in its waiting loop
                                                         // until the test sets shutdownFinished.
                                                         holdersAfterDestruction =
                                                             heldByTheFunction.use_count();
                                                         // Set last, so that once the test sees it the values
                                                         // above are complete.
                                                         quitRequested = true;
                                                     });

                                                 // Only the test sets this flag, after its checks, so
                                                 // the library's thread is held here for as long as
                                                 // the test needs.
                                                 while (!shutdownFinished)
                                                     juce::Thread::sleep (100);
                                             });

    win_sparkle_check_update_with_ui();

    // Messages must be pumped while waiting, because the posted quit runs on this thread; a plain
    // wait would never see it.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return quitRequested.load(); }));
    EXPECT_EQ (outcomeWhileQuitting, CheckOutcome::running);
    EXPECT_EQ (AutoUpdater::getCurrent(), nullptr);

    // Destroying the updater neither waited for the library's thread nor destroyed the function
    // that thread is still running: the test and the running copy both hold the capture.
    EXPECT_EQ (holdersAfterDestruction, 2);

    // Until the shutdown has finished, the library does not go on towards its installer.
    svtest::pumpMessagesFor (300);
    // The 300 ms above cover about three looks of the waiting loop, enough for a function that did
    // not really wait to have let the check go on.
    EXPECT_EQ (sparkle_standin::getLastCheckOutcome(), CheckOutcome::running);

    shutdownFinished = true;
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [] { return sparkle_standin::getLastCheckOutcome() != CheckOutcome::running; }));
    EXPECT_EQ (sparkle_standin::getLastCheckOutcome(), CheckOutcome::updateAccepted);
}

//==============================================================================
TEST (AppcastUrl, TheUserOptionWinsThenTheServerOptionThenTheBuiltInDefault)
{
    struct Case
    {
        const char* userAddress; // null: the option is absent
        const char* serverAddress;
        const char* expected;
    };

    // Taken from the class instead of being spelled out, so the cases hold when the built-in
    // address changes.
    const auto* fallback = AutoUpdater::defaultAppcastUrl;

    const Case cases[] = {
        {"http://127.0.0.1:8/user.xml", "http://127.0.0.1:8/server.xml", "http://127.0.0.1:8/user.xml"},
        {"http://127.0.0.1:8/user.xml", "", "http://127.0.0.1:8/user.xml"},
        {"http://127.0.0.1:8/user.xml", nullptr, "http://127.0.0.1:8/user.xml"},
        {"", "http://127.0.0.1:8/server.xml", "http://127.0.0.1:8/server.xml"},
        {nullptr, "http://127.0.0.1:8/server.xml", "http://127.0.0.1:8/server.xml"},
        {"", "", fallback},
        {nullptr, nullptr, fallback},
    };

    svtest::TempFolder folder;

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.userAddress != nullptr ? c.userAddress : "(absent)") + " / " +
                      (c.serverAddress != nullptr ? c.serverAddress : "(absent)"));

        // Each case starts from a file that does not exist yet, so an option it leaves unset is
        // really absent and not left over from the case before.
        zel::AppOptions options (folder.get().getNonexistentChildFile ("app_options", ".xml", false));

        if (c.userAddress != nullptr)
            options.setValue (SettingsKeys::appcast_url, c.userAddress);

        if (c.serverAddress != nullptr)
            options.setValue (SettingsKeys::appcast_url_server_provided, c.serverAddress);

        EXPECT_EQ (AutoUpdater::getAppcastUrl (options), juce::String (c.expected));
    }
}

TEST (AppcastUrl, ReadsTheApplicationOptions)
{
    auto* options = zel::getAppOptions();
    // These are the process-wide options, so the old value is read before it is overwritten.
    const auto saved = options->getValue (SettingsKeys::appcast_url);

    options->setValue (SettingsKeys::appcast_url, "file:///srv/appcast.xml");
    // An EXPECT lets the test go on to the line that puts the option back; an ASSERT that failed
    // here would leave the test address set for later tests.
    EXPECT_EQ (AutoUpdater::getAppcastUrl(), "file:///srv/appcast.xml");

    options->setValue (SettingsKeys::appcast_url, saved.isVoid() ? juce::var ("") : saved);
}
