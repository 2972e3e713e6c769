#include <sync/sv_account_information.h>
#include <sync/sv_sync_ids.h>

#include <api/fake_generic_api.h>
#include <foundation/z_crash_submitter.h>

#include "common/sv_scoped_app_option.h"
#include "common/sv_test_support.h"
#include "sync_test_support.h"

#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <atomic>
#include <initializer_list>
#include <utility>

namespace
{
using Fields = std::initializer_list<std::pair<const char*, const char*>>;

/** An account record as /api/me.xml answers it: one element per field, in the given order. */
std::unique_ptr<juce::XmlElement> record (Fields fields)
{
    // Fields is a view of the braces in the call and owns nothing, so it is read here and not
    // stored. Repeated names stay separate elements, which the tests on repeated fields rely on.
    auto root = std::make_unique<juce::XmlElement> ("user");

    for (auto& field : fields)
        root->createNewChildElement (field.first)->addTextElement (field.second);

    return root;
}

//==============================================================================
/** A client whose account route answers what the test scripts, and counts the requests. It can
    hold a request until the test lets it go, to see what happens while a download runs.
*/
class ScriptedAccountApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    int requestUserData (std::unique_ptr<juce::XmlElement>& result) override
    {
        // Counted on entry, before a possible hold. A count of 1 therefore says that the request
        // has begun, not that it has ended.
        ++requests;

        if (holdRequests)
        {
            // Tells the test that the request has arrived, then blocks this download. The limit of
            // 20 seconds lets a test that fails before release.signal() still come to an end.
            requestHeld.signal();
            release.wait (20000);
        }

        // Taken only after the hold, so the test can call script() while a request is held without
        // blocking, and the request then answers with the newest script.
        const juce::ScopedLock sl (answerLock);

        // Hands out a copy, because one script can serve several requests. Without a record the
        // result stays as the caller passed it, which gives the case of a success with nothing
        // parsed.
        if (answer != nullptr)
            result = std::make_unique<juce::XmlElement> (*answer);

        return outcome;
    }

    bool isApiEnabled() override { return enabled; }

    /** What the next requests answer: the outcome and, when not null, the record. */
    void script (int newOutcome, std::unique_ptr<juce::XmlElement> newAnswer)
    {
        // Outcome and record change under one lock, so a request on the download thread cannot
        // pair the new outcome with the old record.
        const juce::ScopedLock sl (answerLock);
        outcome = newOutcome;
        answer = std::move (newAnswer);
    }

    // Atomic, as the download thread counts while the test thread reads the value and sets it back
    // to 0 between cases.
    std::atomic<int> requests{0};
    std::atomic<bool> enabled{true}, holdRequests{false};
    // requestHeld resets itself, so one wait uses up one arrival. release is a manual-reset event:
    // once signalled it lets later requests through as well, until a test calls reset() before the
    // next hold.
    juce::WaitableEvent requestHeld, release{true};

private:
    juce::CriticalSection answerLock;
    // A request before any script() fails as if there were no connection.
    int outcome = ServerOutcome::noConnection;
    std::unique_ptr<juce::XmlElement> answer;
};

/** The periods of the tests that step the service by hand: no timer ends by itself during a
    test, so every tick and every end of a refresh interval is delivered by the test.
*/
SvAccountInformation::Timing steppedTiming()
{
    SvAccountInformation::Timing timing;
    // One hour for the slow period and half an hour for the fast one: both far beyond a test's
    // run, yet different, so getPollPeriodMs() shows which of the two is in force.
    timing.slowPollMs = 3600000;
    timing.fastPollMs = 1800000;
    timing.refreshIntervalMs = 3600000;
    timing.apiWaitStepMs = 5;
    return timing;
}

//==============================================================================
class AccountInformationTest : public svsynctest::ReportingTest
{
protected:
    void SetUp() override
    {
        // The service reads this file when it is made, so a record left on disk would answer in
        // place of the scripted one.
        cacheFile().deleteFile();
        startUsageEvents();
    }

    void TearDown() override
    {
        // The service goes first, as a good download writes the cache file again. Deleting the
        // file before that could leave a record for the next test.
        account.reset();
        svtest::deliverPendingMessages();
        cacheFile().deleteFile();
        SvAnalyticsManager::setSubscriptionLevel (0); // process-wide: later tests start from none
    }

    /** Where the service keeps the record for the stored account and service. */
    static juce::File cacheFile()
    {
        return zel::getEnvironmentDataFolder ("account_information.xml", {}, true);
    }

    /** Makes the service and waits for the download it starts with. */
    void create()
    {
        // Script the answer first, since the constructor already starts a download. api.requests
        // must be 0 here: with an older count the wait below could end before the new request has
        // gone out.
        account = std::make_unique<SvAccountInformation> (api, bus, steppedTiming());
        waitForDownloads (1);
    }

    /** Waits until this many requests went out and the last one has ended, then delivers what
        it posted.
    */
    void waitForDownloads (int count)
    {
        // Both conditions are needed: the count rises when a request begins, and isDownloading()
        // can be false before it has begun. The last delivery then brings the change message,
        // which is posted and not called directly.
        EXPECT_TRUE (
            svtest::pumpMessagesUntil ([&] { return api.requests >= count && !account->isDownloading(); }));
        svtest::deliverPendingMessages();
    }

    /** Delivers a trigger of the refresh limiter and lets a download it started end. */
    void deliverTrigger()
    {
        // The first delivery lets the trigger start a download, if it may. When it starts none,
        // the wait ends at once, so callers compare api.requests to learn which of the two
        // happened.
        svtest::deliverPendingMessages();
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !account->isDownloading(); }));
        svtest::deliverPendingMessages();
    }

    // Counts over the whole test so far, so callers compare with a running total. Only the start
    // and the end of an event are matched; what stands between them is left open.
    int failureEvents()
    {
        int count = 0;

        for (auto& event : events())
            count += (event.startsWith ("WARNING") &&
                      event.endsWith ("message=failed to download account information"))
                         ? 1
                         : 0;

        return count;
    }

    ScriptedAccountApi api{status, nullptr};
    // Rises only when the queue is pumped, and goes on counting across several service objects in
    // one test.
    int changes = 0;
    SimpleHandlerNoContent<SvAccountInformation::AccountInformationChanged> changeCounter{bus, [this]
                                                                                          { ++changes; }};
    // Declared after api and so destroyed before it, because a running download calls into api.
    std::unique_ptr<SvAccountInformation> account;
};

//==============================================================================
TEST_F (AccountInformationTest, NumbersAndFlagsAreReadFromTheTextsTheServiceSent)
{
    struct Case
    {
        const char* text;
        int asInt;
        bool asBool;
    };

    // A number is read from the leading digits, with 0 when there are none: "12abc" gives 12. A
    // flag is true for a number other than 0, so also for "-3", or for the words true and yes in
    // any case and with blanks around them.
    const Case cases[] = {
        {"1250", 1250, true}, {"12abc", 12, true}, {"-3", -3, true},  {"0", 0, false},
        {"abc", 0, false},    {"", 0, false},      {"true", 0, true}, {"True", 0, true},
        {" YES ", 0, true},   {"false", 0, false}, {"no", 0, false},  {"off", 0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Lets create() wait for this case's own request. The cache still holds the previous
        // case's record, so a wait that ended early would check the previous text.
        api.requests = 0;
        api.script (ServerOutcome::success, record ({{"points_balance", c.text},
                                                     {"current_free_content_limit", c.text},
                                                     {"storage_used", c.text},
                                                     {"svdrum_user", c.text},
                                                     {"svplay_user", c.text},
                                                     {"can_add_usercontent", c.text}}));
        create();

        EXPECT_EQ (account->getProperty (SyncIds::points_balance), juce::var (juce::String (c.text)))
            << "kept as the text it came as";
        EXPECT_EQ (account->getPointsBalance(), c.asInt);
        EXPECT_EQ (account->getRemainingFreeDownloads(), c.asInt);
        EXPECT_EQ (account->getStorageUsed(), (juce::int64)c.asInt);
        EXPECT_EQ (account->isRavuUser(), c.asBool);
        EXPECT_EQ (account->isPlayUser(), c.asBool);
        EXPECT_EQ (account->canAddUserContent(), c.asBool);
        account.reset();
    }
}

TEST_F (AccountInformationTest, AMissingValueReadsAsNothingAndStorageFiguresGoBeyondInt)
{
    // Both figures would be spoilt by 32 bits: 4294967296 is 2^32 and would become 0, and
    // 5368709120 is 5 * 2^30 and would become 1073741824.
    api.script (
        ServerOutcome::success,
        record ({{"user_name", "alice"}, {"storage_limit", "5368709120"}, {"storage_used", "4294967296"}}));
    create();

    EXPECT_EQ (account->getStorageLimit(), (juce::int64)5368709120);
    EXPECT_EQ (account->getStorageUsed(), (juce::int64)4294967296);

    // The raw property tells a field that is absent (void) from one that is there, while the typed
    // getters below turn absence into 0, false or an empty text.
    EXPECT_TRUE (account->getProperty (SyncIds::points_balance).isVoid());
    EXPECT_EQ (account->getPointsBalance(), 0);
    EXPECT_EQ (account->getRemainingFreeDownloads(), 0);
    EXPECT_FALSE (account->isRavuUser());
    EXPECT_FALSE (account->isPlayUser());
    EXPECT_FALSE (account->canAddUserContent());
    EXPECT_EQ (account->getSubscriptionLevel(), 0);
    EXPECT_EQ (account->getAutoUpdateUrl(), "");

    api.script (ServerOutcome::success, record ({{"storage_used", "10"}}));
    // Needs no end of an interval before it: the download made at the start does not open one, so
    // the first refresh goes out at once.
    account->requestRefresh();
    deliverTrigger();
    EXPECT_EQ (api.requests, 2);
    EXPECT_EQ (account->getStorageLimit(), 0) << "an answer without a capacity has none";
}

TEST_F (AccountInformationTest, OnlyTheExactPlanNamesGiveALevel)
{
    // Unlike the flags, plan names are compared as they stand: a capital letter or a leading blank
    // gives level 0, and so does a level written as a digit.
    const std::pair<const char*, int> cases[] = {
        {"professional", 3}, {"studio", 2},  {"artist", 1}, {"free", 0}, {"Studio", 0},
        {"PROFESSIONAL", 0}, {" artist", 0}, {"2", 0},      {"", 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.first);
        api.requests = 0;
        api.script (ServerOutcome::success, record ({{"subscription_level", c.first}}));
        // No case expects -1, so the check below passes only if the service wrote the level, even
        // where that level is 0.
        SvAnalyticsManager::setSubscriptionLevel (-1);
        create();

        EXPECT_EQ (account->getSubscriptionLevel(), c.second);
        EXPECT_EQ (SvAnalyticsManager::getSubscriptionLevel(), c.second)
            << "the usage-event log writes the new level";
        account.reset();
    }

    api.requests = 0;
    api.script (ServerOutcome::success, record ({{"user_name", "alice"}}));
    // Starts from 3 for the same reason: a service that skipped the write for an absent plan would
    // leave 3 behind.
    SvAnalyticsManager::setSubscriptionLevel (3);
    create();
    EXPECT_EQ (account->getSubscriptionLevel(), 0) << "a record without a plan";
    EXPECT_EQ (SvAnalyticsManager::getSubscriptionLevel(), 0);
}

TEST_F (AccountInformationTest, StorageTextShowsTheUseAndItsShareOfTheCapacity)
{
    // The size is in powers of 1024 with one decimal: 1610612736 is 1.5 * 2^30, and of 5 * 2^30
    // that is 30%. The share goes to the nearest whole number: 2 of 3 gives 66.7, so 67, and 1.5
    // of 4.5 gives 33.3, so 33. A capacity of 0 or an empty one gives 0% in place of a division by
    // zero.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        // used,          limit,          text
        {"0", "5368709120", "0 (0%)"},
        {"1610612736", "5368709120", "1.5Gb (30%)"},
        {"2147483648", "3221225472", "2.0Gb (67%)"}, // two thirds rounds up
        {"1610612736", "4831838208", "1.5Gb (33%)"},
        {"10737418240", "5368709120", "10.0Gb (200%)"}, // over the capacity
        {"1572864", "0", "1.5Mb (0%)"},                 // no capacity: no share
        {"1572864", "", "1.5Mb (0%)"},
    };

    for (const auto& [used, limit, text] : cases)
    {
        SCOPED_TRACE (juce::String (used) + " of " + limit);
        api.requests = 0;
        api.script (ServerOutcome::success, record ({{"storage_used", used}, {"storage_limit", limit}}));
        create();
        EXPECT_EQ (account->getStorageText(), text);
        account.reset();
    }
}

TEST_F (AccountInformationTest, EachGoodAnswerReplacesTheWholeRecord)
{
    auto first = record ({{"user_name", "alice"},
                          {"beta_features", "waveforms"},
                          {"points_balance", "10"},
                          {"custom_field", "kept too"}});
    first->createNewChildElement ("autoupdate_url_mac")->addTextElement ("https://example.com/mac.xml");
    // The text is split as "o", a child element with "f", and "f" again. Reading only the first
    // piece would give "o"; joined in document order the pieces give "off".
    auto* nested = first->createNewChildElement ("preview_limit");
    nested->addTextElement ("o");
    nested->createNewChildElement ("b")->addTextElement ("f");
    nested->addTextElement ("f");
    // Comes after the points_balance of 10 from the list above, so the record holds the field
    // twice and the later 25 has to win.
    first->createNewChildElement ("points_balance")->addTextElement ("25");
    api.script (ServerOutcome::success, std::move (first));
    create();

    EXPECT_EQ (changes, 1);
    EXPECT_EQ (account->getProperty ("custom_field"), juce::var ("kept too"))
        << "fields this class does not read are kept";
    EXPECT_EQ (account->getProperty (SyncIds::preview_limit), juce::var ("off"))
        << "the element's whole inner text";
    EXPECT_EQ (account->getPointsBalance(), 25) << "a repeated field keeps its last value";
    EXPECT_EQ (account->getProperty (SyncIds::beta_features), juce::var ("waveforms"));

    api.script (ServerOutcome::success, record ({{"user_name", "alice"}, {"points_balance", "7"}}));
    account->requestRefresh();
    deliverTrigger();

    EXPECT_EQ (changes, 2);
    EXPECT_EQ (account->getPointsBalance(), 7);
    EXPECT_EQ (account->getProperty (SyncIds::user_name), juce::var ("alice"));
    EXPECT_TRUE (account->getProperty ("custom_field").isVoid()) << "fields the new answer lacks are gone";
    EXPECT_TRUE (account->getProperty (SyncIds::beta_features).isVoid());
    EXPECT_TRUE (account->getProperty (SyncIds::preview_limit).isVoid());
}

TEST_F (AccountInformationTest, TheWindowsUpdateFeedBecomesTheServerProvidedAppcast)
{
    svtest::ScopedAppOption previous (SettingsKeys::appcast_url_server_provided,
                                      "https://example.com/old.xml");

    // Only the mac field is sent, so a service that took whichever feed it found would overwrite
    // the old address here.
    api.script (ServerOutcome::success, record ({{"autoupdate_url_mac", "https://example.com/mac.xml"}}));
    create();
    EXPECT_EQ (zel::getAppOptions()->getValue (SettingsKeys::appcast_url_server_provided).toString(),
               "https://example.com/old.xml")
        << "no feed for this platform leaves the option alone";

    api.script (ServerOutcome::success, record ({{"autoupdate_url_win", "https://example.com/win.xml"}}));
    account->requestRefresh();
    deliverTrigger();
    EXPECT_EQ (account->getAutoUpdateUrl(), "https://example.com/win.xml");
    EXPECT_EQ (zel::getAppOptions()->getValue (SettingsKeys::appcast_url_server_provided).toString(),
               "https://example.com/win.xml");
}

//==============================================================================
TEST_F (AccountInformationTest, AGoodAnswerIsKeptAsTheCacheFile)
{
    // The long address makes a difference in line wrapping show up, as the file is later compared
    // with toString() character by character.
    auto answer =
        record ({{"user_name", "alice"},
                 {"points_balance", "1250"},
                 {"autoupdate_url_win",
                  "https://updates.example.com/a/very/long/address/that/goes/past/the/wrap/width.xml"}});
    // Has to be taken before the move below, which leaves answer empty.
    const auto expected = answer->toString();
    api.script (ServerOutcome::success, std::move (answer));
    create();

    EXPECT_EQ (account->getCacheFile(), cacheFile());
    juce::MemoryBlock bytes;
    // Loaded as raw bytes, because loading the file as a string would drop a byte-order mark and
    // the check of the first characters could not see it.
    ASSERT_TRUE (cacheFile().loadFileAsData (bytes));
    const auto text = bytes.toString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"))
        << "no byte-order mark, CR LF";
    EXPECT_EQ (text, expected) << "the answer as the program writes XML";

    auto cached = juce::parseXML (cacheFile());
    ASSERT_NE (cached, nullptr);
    EXPECT_EQ (cached->getChildElementAllSubText ("points_balance", {}), "1250");
}

TEST_F (AccountInformationTest, TheCachedRecordAnswersBeforeTheFirstDownloadEnds)
{
    record ({{"user_name", "alice"},
             {"points_balance", "40"},
             {"subscription_level", "artist"},
             {"storage_limit", "5368709120"},
             {"svplay_user", "1"}})
        ->writeTo (cacheFile());

    // Set before the service is made, because its constructor starts the download. create() is not
    // used here: it would wait for the very request that is held.
    api.holdRequests = true;
    api.release.reset();
    api.script (ServerOutcome::success, record ({{"user_name", "alice"}, {"points_balance", "41"}}));
    account = std::make_unique<SvAccountInformation> (api, bus, steppedTiming());
    // From here on the download is known to be inside the request and cannot have delivered 41, so
    // the values below can only come from the cache file.
    ASSERT_TRUE (api.requestHeld.wait (20000));

    EXPECT_TRUE (account->hasAccountInformation());
    EXPECT_EQ (account->getPointsBalance(), 40);
    EXPECT_EQ (account->getSubscriptionLevel(), 1);
    EXPECT_EQ (account->getStorageLimit(), (juce::int64)5368709120);
    EXPECT_TRUE (account->isPlayUser());
    // Without this delivery, a change message posted for the cache would still sit in the queue
    // and the count of 0 would prove nothing.
    svtest::deliverPendingMessages();
    EXPECT_EQ (changes, 0) << "reading the cache is not a download";

    api.release.signal();
    waitForDownloads (1);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (account->getPointsBalance(), 41);
    // The cached record had this flag and the downloaded one has not, so the download replaces the
    // cached fields and does not merge with them.
    EXPECT_FALSE (account->isPlayUser());
    EXPECT_EQ (juce::parseXML (cacheFile())->getChildElementAllSubText ("points_balance", {}), "41");
}

TEST_F (AccountInformationTest, WithoutAUsableCacheTheRecordStaysEmptyUntilADownload)
{
    for (const char* cacheText : {"", "not xml at all", "{ \"points_balance\": 3 }"})
    {
        SCOPED_TRACE (cacheText);

        // The empty text stands for no file at all; the other two cases leave a file that does not
        // parse as XML.
        if (*cacheText != 0)
        {
            ASSERT_TRUE (cacheFile().replaceWithText (cacheText));
        }

        api.requests = 0;
        // The first download fails on purpose, so that a value seen after create() could come only
        // from the cache.
        api.script (ServerOutcome::noConnection, nullptr);
        create();
        EXPECT_FALSE (account->hasAccountInformation());
        EXPECT_EQ (account->getPointsBalance(), 0);

        api.script (ServerOutcome::success, record ({{"points_balance", "5"}}));
        account->requestRefresh();
        deliverTrigger();
        EXPECT_TRUE (account->hasAccountInformation());
        EXPECT_EQ (account->getPointsBalance(), 5);

        account.reset();
        cacheFile().deleteFile();
    }
}

TEST_F (AccountInformationTest, AFailedDownloadKeepsTheRecordAndIsLogged)
{
    api.script (ServerOutcome::success, record ({{"user_name", "alice"}, {"points_balance", "40"}}));
    create();
    ASSERT_EQ (changes, 1);
    const auto cachedText = cacheFile().loadFileAsString();

    // The flag says whether the answer carries a record. Its balance of 99 would show up in the
    // checks below if the service read the body of a failed request.
    const std::pair<int, bool> failures[] = {
        {ServerOutcome::failed, true}, // even with a body, only success counts
        {ServerOutcome::rejected, true},   {ServerOutcome::noConnection, false},
        {ServerOutcome::cancelled, false}, {ServerOutcome::success, false}, // success, but nothing parsed
    };

    int expectedEvents = 0;

    for (const auto& [outcome, withBody] : failures)
    {
        SCOPED_TRACE (outcome);
        api.script (outcome, withBody ? record ({{"points_balance", "99"}}) : nullptr);
        account->getRefreshLimiter().timerCallback(); // ends the interval of the last download
        account->requestRefresh();
        deliverTrigger();

        // One request from create() and one for each failure so far. In the third pass
        // expectedEvents is still 2, which makes 4 requests; the last check of the pass then
        // raises it to 3.
        EXPECT_EQ (api.requests, 2 + expectedEvents);
        EXPECT_EQ (account->getPointsBalance(), 40);
        EXPECT_EQ (account->getProperty (SyncIds::user_name), juce::var ("alice"));
        EXPECT_EQ (changes, 1) << "no change is announced";
        EXPECT_EQ (cacheFile().loadFileAsString(), cachedText);
        EXPECT_EQ (failureEvents(), ++expectedEvents);
    }
}

TEST_F (AccountInformationTest, NothingIsAskedWhileTheClientMayNotSend)
{
    api.enabled = false;
    api.script (ServerOutcome::success, record ({{"points_balance", "5"}}));
    // create() would wait here for a request that cannot go out, so the service is made directly.
    account = std::make_unique<SvAccountInformation> (api, bus, steppedTiming());

    svtest::pumpMessagesFor (200);
    EXPECT_TRUE (account->isDownloading()) << "the download waits for the client";
    EXPECT_EQ (api.requests, 0);

    // A download that waits for the client already counts as running, so this trigger is dropped
    // and not queued behind it.
    account->requestRefresh();
    svtest::deliverPendingMessages();
    EXPECT_EQ (api.requests, 0);

    api.enabled = true;
    waitForDownloads (1);
    EXPECT_EQ (api.requests, 1)
        << "the waiting download asks once the client may send; the trigger that came meanwhile was dropped";
    EXPECT_EQ (account->getPointsBalance(), 5);

    // A client that never allows requests does not keep the object from going.
    api.enabled = false;
    // The refresh above opened an interval of an hour. Without ending it, the next trigger would
    // wait in the limiter and no download would be there to destroy.
    account->getRefreshLimiter().timerCallback();
    account->requestRefresh();
    svtest::deliverPendingMessages();
    EXPECT_TRUE (account->isDownloading());
    // Has to return although the download is still waiting, and must not send its request on the
    // way out.
    account.reset();
    EXPECT_EQ (api.requests, 1);
}

//==============================================================================
TEST_F (AccountInformationTest, RefreshesWithinOneIntervalMergeIntoOneMoreDownload)
{
    api.script (ServerOutcome::success, record ({{"points_balance", "1"}}));
    create();
    ASSERT_EQ (api.requests, 1);

    // This trigger passes and opens an interval; the ones that follow are merged until it ends.
    account->requestRefresh();
    deliverTrigger();
    EXPECT_EQ (api.requests, 2) << "the first refresh downloads at once";

    // Requests, refresh messages and timer ticks within the interval wait for its end.
    account->requestRefresh();
    bus.post<SvAccountInformation::RefreshRequested>();
    bus.post<SvAccountInformation::RefreshRequested>();
    // A poll tick goes through the same limiter as a refresh, so it cannot get round the interval.
    account->timerCallback();
    deliverTrigger();
    EXPECT_EQ (api.requests, 2);

    // The four triggers held back above come out as a single one.
    account->getRefreshLimiter().timerCallback();
    deliverTrigger();
    EXPECT_EQ (api.requests, 3) << "one download at the end of the interval";

    // Shows that the run at the end of an interval opens no new one; otherwise this refresh would
    // be held back and the count would stay at 3.
    account->requestRefresh();
    deliverTrigger();
    EXPECT_EQ (api.requests, 4) << "a refresh after that run downloads at once again";
}

TEST_F (AccountInformationTest, ARefreshWhileADownloadRunsIsDropped)
{
    api.script (ServerOutcome::success, record ({{"points_balance", "1"}}));
    create();

    // Set after create(), so that the starting download passes and only the refresh is held.
    api.holdRequests = true;
    api.release.reset();
    account->requestRefresh();
    svtest::deliverPendingMessages();
    ASSERT_TRUE (api.requestHeld.wait (20000));
    EXPECT_EQ (api.requests, 2);

    // Falls into the interval that the first refresh opened, so the limiter keeps it back until
    // the next step but one. It then reaches the service while the download still runs, and is
    // dropped there.
    account->requestRefresh();
    svtest::deliverPendingMessages();
    account->getRefreshLimiter().timerCallback(); // the interval ends while the download still runs
    EXPECT_TRUE (account->isDownloading());

    // Turned off before the release, so that a third request, should one start, would run through
    // and be counted.
    api.holdRequests = false;
    api.release.signal();
    waitForDownloads (2);
    // The wait above is over as soon as the second download ends. This pause gives a third one
    // time to show up before the count is checked.
    svtest::pumpMessagesFor (100);
    EXPECT_EQ (api.requests, 2);
    EXPECT_EQ (changes, 2);
}

TEST_F (AccountInformationTest, TheShopMessagePollsFastForThirtyTicks)
{
    api.script (ServerOutcome::success, record ({{"points_balance", "1"}}));
    create();
    const auto timing = steppedTiming();
    ASSERT_EQ (account->getPollPeriodMs(), timing.slowPollMs);

    // A slow tick asks for a download too.
    account->timerCallback();
    deliverTrigger();
    EXPECT_EQ (api.requests, 2);

    bus.post<SvAccountInformation::PollFast>();
    svtest::deliverPendingMessages();
    EXPECT_EQ (account->getPollPeriodMs(), timing.fastPollMs);

    const auto tick = [this]
    {
        // Without this the tick's trigger would be merged into the open interval, and the tick
        // would download nothing.
        account->getRefreshLimiter().timerCallback(); // each tick comes after the last interval ended
        account->timerCallback();
        deliverTrigger();
    };

    for (int i = 1; i < 10; ++i)
        tick();

    // The message again, during fast polling, starts the thirty ticks afresh.
    bus.post<SvAccountInformation::PollFast>();
    svtest::deliverPendingMessages();

    // Nine fast ticks have gone by already. If the second message did not restart the count, the
    // slow period would return after 21 ticks of this loop, as 9 + 21 is 30.
    for (int i = 1; i < 30; ++i)
    {
        tick();
        ASSERT_EQ (account->getPollPeriodMs(), timing.fastPollMs) << "tick " << i;
    }

    tick();
    EXPECT_EQ (account->getPollPeriodMs(), timing.slowPollMs)
        << "back to the slow period after the thirtieth tick";
    // Two requests from before, nine ticks up to the second message and thirty after it make 41,
    // so neither PollFast message downloads anything by itself.
    EXPECT_EQ (api.requests, 2 + 9 + 30) << "every tick downloads";

    tick();
    EXPECT_EQ (account->getPollPeriodMs(), timing.slowPollMs);
    EXPECT_EQ (api.requests, 2 + 9 + 31);
}

TEST_F (AccountInformationTest, TheApplicationPeriodsAreFiveMinutesAndEightSeconds)
{
    // Made without a Timing, so the service runs with its own periods and real timers.
    account = std::make_unique<SvAccountInformation> (api, bus);
    EXPECT_EQ (account->getPollPeriodMs(), 300000);

    bus.post<SvAccountInformation::PollFast>();
    svtest::deliverPendingMessages();
    EXPECT_EQ (account->getPollPeriodMs(), 8000);
    // Lets the download from the constructor end before the test does. Nothing is scripted, so it
    // ends as a failure.
    waitForDownloads (1);
}

//==============================================================================
/** The service against the stand-in web service, signed in as the test account. */
class AccountInformationServiceTest : public svapitest::SignedInWithEventsTest
{
protected:
    void TearDown() override
    {
        // The service uses the client and its bus, so it goes before the base class takes them
        // down.
        account.reset();
        svapitest::SignedInWithEventsTest::TearDown();
    }

    /** Stores account fields on the stand-in, as the real service keeps them itself. */
    void storeFields (Fields fields)
    {
        // Each field becomes a parameter such as user[points_balance]. The PUT goes to the path
        // that the service reads from, so it counts in requestsTo() too.
        auto change = api().apiUrl ("/api/me.xml");

        for (auto& field : fields)
            change = change.withParameter (juce::String ("user[") + field.first + "]", field.second);

        int status = 0;
        EXPECT_NE (api().requestXml (change, true, status, nullptr, "PUT"), nullptr);
        EXPECT_EQ (status, 200);
    }

    // Does not wait for the download, so a test can look at the cached record straight after it.
    // The normal periods apply here, with five minutes between polls.
    void create() { account = std::make_unique<SvAccountInformation> (api(), client.bus); }

    int changes = 0;
    SimpleHandlerNoContent<SvAccountInformation::AccountInformationChanged> changeCounter{client.bus, [this]
                                                                                          { ++changes; }};
    std::unique_ptr<SvAccountInformation> account;
};

TEST_F (AccountInformationServiceTest, TheRecordComesFromTheServiceAndServesTheNextStart)
{
    const auto cache = zel::getEnvironmentDataFolder ("account_information.xml", {}, false);
    cache.deleteFile();
    EXPECT_EQ (cache.getParentDirectory().getFileName(), "local")
        << "the folder of the account and its service";

    storeFields ({{"user_name", "alice"},
                  {"points_balance", "1250"},
                  {"subscription_level", "studio"},
                  {"storage_used", "1610612736"},
                  {"storage_limit", "5368709120"},
                  {"svdrum_user", "yes"},
                  {"can_add_usercontent", "true"},
                  {"current_free_content_limit", "7"}});
    create();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return changes == 1; }));

    EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return requestsTo ("/api/me.xml") >= 2; }));
    // Gives a surplus download time to reach the service, as the wait above is content with two
    // requests or more.
    svtest::pumpMessagesFor (100);
    EXPECT_EQ (requestsTo ("/api/me.xml"), 2) << "the change above and one download";
    EXPECT_EQ (account->getCacheFile(), cache);
    EXPECT_EQ (account->getProperty (SyncIds::user_name), juce::var ("alice"));
    EXPECT_EQ (account->getPointsBalance(), 1250);
    EXPECT_EQ (account->getSubscriptionLevel(), 2);
    EXPECT_EQ (account->getStorageText(), "1.5Gb (30%)");
    EXPECT_TRUE (account->isRavuUser());
    EXPECT_FALSE (account->isPlayUser());
    EXPECT_TRUE (account->canAddUserContent());
    EXPECT_EQ (account->getRemainingFreeDownloads(), 7);
    ASSERT_TRUE (cache.existsAsFile());
    account.reset();

    // The next start reads the cache at once, and keeps it when the service fails.
    client.server.setFault (
        svapitest::statusFault ("/api/me.xml", 500, "<user><points_balance>1</points_balance></user>"));
    // The fault answers with status 500 but a well-formed record, whose balance of 1 would show if
    // the status were ignored.
    create();
    // Checked with no message pumped since create(), so the cached record is there once the
    // constructor returns.
    EXPECT_TRUE (account->hasAccountInformation());
    EXPECT_EQ (account->getPointsBalance(), 1250);
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [this] { return requestsTo ("/api/me.xml") == 3 && !account->isDownloading(); }));
    svtest::deliverPendingMessages();

    // Still the one change from the first service object: neither reading the cache nor the failed
    // download announces one.
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (account->getPointsBalance(), 1250);
    EXPECT_EQ (account->getSubscriptionLevel(), 2);

    int failures = 0;

    for (auto& event : events())
        failures += (event.startsWith ("WARNING") &&
                     event.endsWith ("message=failed to download account information"))
                        ? 1
                        : 0;

    EXPECT_EQ (failures, 1);
}
} // namespace
