/*
 * Checks the countdown to the free-sounds reset, then the account window: row texts, layout,
 * links, buttons, repaint timer and log records. The fixture feeds a fake client's record into
 * SvAccountInformation and builds the window on top of it inside a plain host component. A test
 * therefore sets api.record first, calls create() and then, where it matters, show(). Clicks and
 * bus messages are asynchronous, so the helpers run the message queue before returning. Pages
 * meant for the browser land in a string array and commands in a recording target. forget() undoes
 * create(), which lets one test go through several accounts.
 */
#include <account/sv_account_information_window.h>
#include <ui/sv_layout_holder.h>

#include <api/fake_generic_api.h>
#include <sync/sv_account_information.h>

#include "common/sv_message_pump.h"
#include "common/sv_scoped_app_option.h"
#include "common/sv_test_support.h"
#include <sync/sync_test_support.h>

#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <utility>

namespace
{
using R = juce::Rectangle<int>;

// A distinctive text, so that finding it in a log record can only mean that a link's token got
// there.
const juce::String secretToken{"tok-5EC12E7-account-window"};

//==============================================================================
/** Sets the process's time zone for one scope (a POSIX TZ text) and puts the old one back. */
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone (const char* zone)
    {
        // Copies the old value, because setenv() may overwrite or free the text that getenv()
        // points to. tzset() is what makes the C library read the changed variable.
        if (const auto* old = std::getenv ("TZ"))
            previous = old, hadPrevious = true;

        ::setenv ("TZ", zone, 1);
        ::tzset();
    }

    ~ScopedTimeZone()
    {
        // A variable that was absent is removed again, since an empty TZ is not the same as none.
        if (hadPrevious)
            ::setenv ("TZ", previous.c_str(), 1);
        else
            ::unsetenv ("TZ");

        ::tzset();
    }

private:
    std::string previous;
    bool hadPrevious = false;
};

juce::Time utc (int year, int month, int day, int hours, int minutes, int seconds, int ms)
{
    // juce::Time counts months from 0, so December (12) goes in as 11. The final false reads the
    // fields as UTC rather than local time.
    return juce::Time (year, month - 1, day, hours, minutes, seconds, ms, false);
}

//==============================================================================
/** A client whose account route answers a fixed record and whose web links carry a token. */
class AccountFixtureApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    int requestUserData (std::unique_ptr<juce::XmlElement>& result) override
    {
        // Counted before the outcome is decided, so create() also gets past its wait when the
        // client has no record to give.
        ++requests;

        if (record == nullptr)
            return ServerOutcome::noConnection;

        // Hands out a copy: the caller owns its result, and the record stays here for the next
        // request.
        result = std::make_unique<juce::XmlElement> (*record);
        return ServerOutcome::success;
    }

    SvURL getPointsShopUrl() override { return link ("https://web.example/cloud/shop/points"); }
    SvURL getMyAccountUrl() override { return link ("https://www.example/cloud/myaccount"); }

    /** What /api/me.xml answers; null for no connection. Set before the account is made. */
    std::unique_ptr<juce::XmlElement> record;
    // Atomic so that a test can poll it on the message thread even while a request is answered on
    // another one.
    std::atomic<int> requests{0};

private:
    static SvURL link (const juce::String& page)
    {
        return SvURL (page)
            .withParameter ("username", "producer@example.com")
            .withParameter ("token", secretToken);
    }
};

std::unique_ptr<juce::XmlElement>
accountRecord (std::initializer_list<std::pair<const char*, const char*>> fields)
{
    auto root = std::make_unique<juce::XmlElement> ("user");

    // Each pair becomes a child element with its value as text content, not an attribute. The root
    // owns the children, so returning it hands over the whole tree.
    for (auto& field : fields)
        root->createNewChildElement (field.first)->addTextElement (field.second);

    return root;
}

/** Records the commands it is asked to perform. */
class RecordingCommandTarget : public juce::ApplicationCommandTarget
{
public:
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    // The manager finds a target only for commands listed here, so this ID has to be the one that
    // the window's logout link invokes.
    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (101); }

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Logout", {}, "General", 0);
        info.commandID = id;
    }

    bool perform (const InvocationInfo& info) override
    {
        performed.add (info.commandID);
        // True marks the command as handled, which ends the search for a target.
        return true;
    }

    juce::Array<juce::CommandID> performed;
};

//==============================================================================
class AccountInformationWindowTest : public svsynctest::ReportingTest
{
protected:
    void SetUp() override
    {
        // Starts without a record on disk, so that an earlier run's file cannot supply values
        // which this test's client did not send.
        cacheFile().deleteFile();
        startUsageEvents();
        commandManager.registerAllCommandsForTarget (&commandTarget);
        commandManager.setFirstCommandTarget (&commandTarget);
        host.setSize (1000, 800);

        // The launcher is a global hook that captures this fixture, so TearDown() has to take it
        // out before the fixture goes. Returning true reports the page as opened.
        SvURL::setBrowserLauncherForTests (
            [this] (const juce::String& text)
            {
                opened.add (text);
                return true;
            });
    }

    void TearDown() override
    {
        SvURL::setBrowserLauncherForTests (nullptr);
        // The window and the record go before the queue is drained, and the command target is
        // detached after that, so a command still in the queue finds its target.
        forget();
        svtest::deliverPendingMessages();
        commandManager.setFirstCommandTarget (nullptr);
        SvAnalyticsManager::setSubscriptionLevel (0); // process-wide: later tests start from none
    }

    static juce::File cacheFile()
    {
        return zel::getEnvironmentDataFolder ("account_information.xml", {}, true);
    }

    /** Deletes the window and the account record, and the file the record was kept in. Tests
        change the login e-mail only after create(), as the record's folder is named after it.
    */
    void forget()
    {
        // The window refers to the record, so it is deleted first. A second call does nothing,
        // which lets TearDown() follow a test that has already cleaned up.
        window.reset();

        if (account != nullptr)
        {
            // The path is asked for while the record still exists, but the file is deleted after
            // the record, which then cannot write it again.
            const auto file = account->getCacheFile();
            account.reset();
            file.deleteFile();
        }
    }

    /** Makes the account record from the client's answer and the window on top of it. */
    void create (juce::Uuid storageFolder = juce::Uuid::null())
    {
        // An hour for the slow poll and for the refresh interval keeps both from elapsing during a
        // test, so further downloads are those the test brings about itself.
        SvAccountInformation::Timing timing;
        timing.slowPollMs = 3600000;
        timing.fastPollMs = fastPollMs;
        timing.refreshIntervalMs = 3600000;
        timing.apiWaitStepMs = 5;

        account = std::make_unique<SvAccountInformation> (api, bus, timing);
        // The request count rises before the answer is handed over, so it is not enough alone: the
        // wait also needs the download to have ended. Only then is the window built, as it reads
        // its storage text once.
        EXPECT_TRUE (
            svtest::pumpMessagesUntil ([&] { return api.requests >= 1 && !account->isDownloading(); }));
        svtest::deliverPendingMessages();

        // The inner lambda keeps its own copy of storageFolder, because the window can ask for the
        // folder long after create() has returned.
        window = std::make_unique<SvAccountInformationWindow> (
            SvAccountInformationWindow::Services{api, *account, bus, commandManager, *zel::getAppOptions(),
                                                 [storageFolder] { return storageFolder; }},
            holder);
    }

    /** Shows the window the way the browser's command does. */
    void show()
    {
        // Posting only queues the message; the window appears while the queue is run.
        bus.post<SvAccountInformationWindow::ShowAccountWindow>();
        svtest::deliverPendingMessages();
    }

    // Both halves are needed: another component may have taken the overlay slot, or the window may
    // be hidden while the slot still names it.
    bool isShown() const { return holder.getOverlay() == window.get() && window->isVisible(); }

    static void click (juce::Button& button)
    {
        // triggerClick() posts the click instead of performing it, so the queue must run before a
        // test can see the effect.
        button.triggerClick();
        svtest::deliverPendingMessages();
    }

    // An odd figure that differs from the other periods in create(), so reading it back from
    // getPollPeriodMs() shows that fast polling is on.
    static constexpr int fastPollMs = 1234567;

    AccountFixtureApi api{status, nullptr};
    juce::ApplicationCommandManager commandManager;
    RecordingCommandTarget commandTarget;
    juce::Component host;
    // Whatever takes the overlay slot is stretched over the whole host, which gives the layout
    // test its 1000 by 800 area.
    LayoutHolder holder{host, [this]
                        {
                            if (auto* overlay = holder.getOverlay())
                                overlay->setBounds (host.getLocalBounds());
                        }};
    juce::StringArray opened;
    // Declared after the services they refer to, and the window after the record, since members
    // are destroyed in reverse order.
    std::unique_ptr<SvAccountInformation> account;
    std::unique_ptr<SvAccountInformationWindow> window;
};

// A function rather than a value, because each test takes ownership of its record. Storage is in
// bytes with 1024-based units: 5368709120 / 1073741824 is 5.0 and 1288490189 / 1073741824 is 1.2,
// hence the row text "5.0Gb [used 1.2Gb]".
const auto fixtureAccount = []
{
    return accountRecord ({{"user_name", "beatsmith"},
                           {"points_balance", "1250"},
                           {"subscription_level", "studio"},
                           {"storage_limit", "5368709120"},
                           {"storage_used", "1288490189"},
                           {"current_free_content_limit", "7"}});
};
} // namespace

//==============================================================================
TEST (FreeSoundsReset, CountsDownToTheNextMidnightUtcAfterNow)
{
    constexpr juce::int64 hour = 3600000;

    struct Case
    {
        juce::Time now;
        juce::int64 expectedMs;
        const char* description;
    };

    // The description keeps the two largest units: 18:56:30 leaves 5 h 3 min 30 s, or 18210000 ms,
    // shown as "5 hrs 3 mins". The last case lies before the epoch, at -7200000 ms, where a
    // remainder that keeps its sign would give 26 hours instead of 2.
    const Case cases[] = {
        {utc (2026, 12, 18, 12, 0, 0, 0), 12 * hour, "12 hrs"},
        {utc (2026, 12, 18, 18, 56, 30, 0), 5 * hour + 3 * 60000 + 30000, "5 hrs 3 mins"},
        {utc (2026, 12, 18, 23, 59, 30, 0), 30000, "30 secs"},
        {utc (2026, 12, 18, 23, 59, 59, 999), 1, "1 ms"},
        // At midnight the reset has just happened: the next one is a whole day away.
        {utc (2026, 12, 19, 0, 0, 0, 0), 24 * hour, "1 day"},
        {utc (2026, 12, 19, 0, 0, 0, 1), 24 * hour - 1, "23 hrs 59 mins"},
        {utc (2026, 12, 31, 23, 0, 0, 0), hour, "1 hr"},
        {utc (1969, 12, 31, 22, 0, 0, 0), 2 * hour, "2 hrs"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.now.toISO8601 (true));
        const auto left = getTimeUntilFreeSoundsReset (c.now);
        EXPECT_EQ (left.inMilliseconds(), c.expectedMs);
        EXPECT_EQ (left.getDescription(), c.description);
    }
}

TEST (FreeSoundsReset, TheLocalTimeZoneDoesNotMoveTheReset)
{
    // Late in the local evening west of UTC the local date is a day behind UTC's: a reset taken
    // from the local calendar would already lie in the past there.
    struct Case
    {
        const char* zone;
        int localDay, localHour, localMinute;
        juce::int64 expectedMs;
    };

    // A POSIX offset is what must be added to local time to reach UTC, so XST8 is eight hours
    // behind and YST-9 nine ahead. 23:30 on the 18th plus 8 hours is 07:30 on the 19th, which
    // leaves 16 h 30 min, or 59400000 ms.
    const Case cases[] = {{"XST8", 18, 23, 30, (16 * 60 + 30) * 60000},  // 07:30 UTC on the 19th
                          {"XST8", 18, 16, 0, 24 * 3600000},             // 00:00 UTC on the 19th
                          {"YST-9", 19, 8, 0, 3600000},                  // 23:00 UTC on the 18th
                          {"YST-9", 19, 9, 15, (23 * 60 + 45) * 60000}}; // 00:15 UTC on the 19th

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.zone) + " " + juce::String (c.localHour) + ":" +
                      juce::String (c.localMinute));
        const ScopedTimeZone zone (c.zone);
        // Month 11 is December, and the final true reads the fields in the process's zone. The
        // zone guard must therefore be in place before this line.
        const juce::Time localNow (2026, 11, c.localDay, c.localHour, c.localMinute, 0, 0, true);
        EXPECT_EQ (getTimeUntilFreeSoundsReset (localNow).inMilliseconds(), c.expectedMs);
    }
}

//==============================================================================
TEST_F (AccountInformationWindowTest, RowsShowTheAccountRecordAndTheLoginEmail)
{
    api.record = fixtureAccount();
    create();
    const svtest::ScopedAppOption email (SettingsKeys::username, "producer@example.com");

    const std::pair<const char*, const char*> expected[] = {
        {"Email", "producer@example.com"}, {"User name", "beatsmith"},
        {"Storage", "5.0Gb [used 1.2Gb]"}, {"Points", "1250"},
        {"Subscription", "studio"},
    };

    // Stops the test on a wrong count, because the rows are fetched by index below.
    ASSERT_EQ (window->getNumRows(), 6);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (window->getRowLabel (i), expected[i].first);
        EXPECT_EQ (window->getRow (i).getText(), expected[i].second);
    }

    // The countdown depends on when the test runs, so only the fixed text around it is compared;
    // "in -" would betray a negative time.
    EXPECT_EQ (window->getRowLabel (5), "Free sounds");
    const auto freeSounds = window->getRow (5).getText();
    EXPECT_TRUE (freeSounds.startsWith ("7 remaining (resets in ")) << freeSounds;
    EXPECT_TRUE (freeSounds.endsWith (")")) << freeSounds;
    EXPECT_FALSE (freeSounds.contains ("in -")) << freeSounds;

    EXPECT_NE (window->getRow (0).getLink(), nullptr);
    EXPECT_NE (window->getRow (1).getLink(), nullptr);
    ASSERT_NE (window->getRow (2).getLink(), nullptr);
    EXPECT_TRUE (window->getRow (2).getLink()->isVisible());
    EXPECT_EQ (window->getRow (3).getLink(), nullptr);

    // The e-mail follows the option while the window exists; the storage text does not follow
    // the record, which is read once.
    const svtest::ScopedAppOption otherEmail (SettingsKeys::username, "other@example.com");
    EXPECT_EQ (window->getRow (0).getText(), "other@example.com");
}

TEST_F (AccountInformationWindowTest, AMissingRecordShowsZerosNoPlanAndNoStorageLink)
{
    create(); // the client answers nothing
    const svtest::ScopedAppOption email (SettingsKeys::username, "");

    EXPECT_EQ (window->getRow (0).getText(), "");
    EXPECT_EQ (window->getRow (1).getText(), "");
    EXPECT_EQ (window->getRow (2).getText(), "subscribe to enable storage");
    // The storage row has its link even without storage and merely hides it, whereas the points
    // row has no link at all.
    EXPECT_FALSE (window->getRow (2).getLink()->isVisible());
    EXPECT_EQ (window->getRow (3).getText(), "0");
    EXPECT_EQ (window->getRow (4).getText(), "none");
    EXPECT_TRUE (window->getRow (5).getText().startsWith ("0 remaining (resets in "));
}

TEST_F (AccountInformationWindowTest, PlanNamesFollowTheLevel)
{
    // The "free" level reads as "none", the same text as for an account without a record.
    const std::pair<const char*, const char*> cases[] = {
        {"free", "none"}, {"artist", "artist"}, {"studio", "studio"}, {"professional", "professional"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.first);
        api.record = accountRecord ({{"subscription_level", c.first}});
        create();
        EXPECT_EQ (window->getRow (4).getText(), c.second);
        // Each level needs a new record and window, so this pass's pair is removed before the next
        // create().
        forget();
    }
}

//==============================================================================
TEST_F (AccountInformationWindowTest, LaysOutTheHeaderRowsAndButtonsInTheCentredPanel)
{
    api.record = fixtureAccount();
    create();
    show();

    ASSERT_TRUE (isShown());
    EXPECT_EQ (window->getBounds(), host.getLocalBounds());

    // Centred in the 1000 by 800 host: (1000 - 510) / 2 is 245, and (800 - 361) / 2 is 219.5,
    // which is cut to 219.
    const R panel{245, 219, 510, 361};
    EXPECT_EQ (window->getContentBounds(), panel);
    EXPECT_EQ (window->getHeader().getBounds(), R (245, 219, 510, 55));

    // Rows are 20 high at a step of 30, so the sixth spans 452 to 472 and ends above the buttons
    // at 519.
    for (int i = 0; i < window->getNumRows(); ++i)
        EXPECT_EQ (window->getRow (i).getBounds(), R (388, 302 + 30 * i, 334, 20)) << i;

    // Three buttons of 142 with gaps of 10 run from 276 to 722, the right edge that the rows also
    // end on (388 + 334).
    EXPECT_EQ (window->getBuyPointsButton().getBounds(), R (276, 519, 142, 30));
    EXPECT_EQ (window->getIncreaseStorageButton().getBounds(), R (428, 519, 142, 30));
    EXPECT_EQ (window->getSettingsButton().getBounds(), R (580, 519, 142, 30));
    EXPECT_EQ (window->getSettingsButton().getProperties()["style"].toString(), "primary");
    EXPECT_EQ (window->getName(), "Account Information");
    EXPECT_EQ (window->getHeader().getTitle(), "Account");
}

TEST_F (AccountInformationWindowTest, TheLogoutLinkStaysOnScreenBesideAVeryLongEmail)
{
    create();
    const svtest::ScopedAppOption email (SettingsKeys::username,
                                         juce::String::repeatedString ("w", 300) + "@example.com");
    show();

    auto& row = window->getRow (0);
    auto* logout = row.getLink();
    ASSERT_NE (logout, nullptr);
    // The link is held at the row's right edge: with a row 334 wide it starts at 284, however long
    // the address is.
    EXPECT_EQ (logout->getBounds(), R (row.getWidth() - 50, 0, 50, row.getHeight()));

    // A short address keeps the link right after it.
    const svtest::ScopedAppOption shortEmail (SettingsKeys::username, "a@b.c");
    show();
    // A range instead of an exact position, since the width of the address depends on the font.
    EXPECT_GT (logout->getX(), 10);
    EXPECT_LT (logout->getX(), 100);
    EXPECT_EQ (logout->getWidth(), 50);
}

//==============================================================================
TEST_F (AccountInformationWindowTest, ShowingAsksForAFreshRecordAndRepaintsOnATimer)
{
    api.record = fixtureAccount();
    create();
    ASSERT_FALSE (isShown());

    show();
    EXPECT_TRUE (isShown());
    EXPECT_TRUE (window->isTimerRunning());
    EXPECT_EQ (window->getTimerInterval(), 3000);

    // The record's last download started the limiter's interval; when it ends, the refresh
    // asked for by showing runs.
    account->getRefreshLimiter().timerCallback();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return api.requests >= 2 && !account->isDownloading(); }));

    // Calling the callback directly saves waiting three seconds; the first tick moves the timer to
    // its slower period.
    window->timerCallback();
    EXPECT_EQ (window->getTimerInterval(), 10000);

    // Another dialog taking the browser's overlay slot hides the window: its repaints stop.
    juce::Component otherDialog;
    holder.showOverlay (&otherDialog);
    // The overlay change is followed by one tick, by which the hidden window has to have stopped
    // its timer.
    window->timerCallback();
    EXPECT_FALSE (window->isTimerRunning());

    show();
    EXPECT_TRUE (window->isTimerRunning());
    // Closing by the button stops the timer with no further tick.
    click (window->getHeader().getCloseButton());
    EXPECT_FALSE (isShown());
    EXPECT_FALSE (window->isVisible());
    EXPECT_FALSE (window->isTimerRunning());
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (AccountInformationWindowTest, ShopButtonsOpenTheirPageCloseTheWindowAndPollTheAccountFast)
{
    struct Case
    {
        const char* name;
        // A pointer to the getter, not to a button, because every pass builds a new window.
        juce::TextButton& (SvAccountInformationWindow::*button)();
        const char* page;
    };

    const Case cases[] = {
        {"buy points", &SvAccountInformationWindow::getBuyPointsButton,
         "https://web.example/cloud/shop/points?"},
        {"increase storage", &SvAccountInformationWindow::getIncreaseStorageButton,
         "https://www.example/cloud/myaccount?"},
        {"settings", &SvAccountInformationWindow::getSettingsButton, "https://www.example/cloud/myaccount?"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        api.record = fixtureAccount();
        create();
        show();
        opened.clear();
        // Makes sure that polling is not fast already, or the check after the click would prove
        // nothing.
        ASSERT_NE (account->getPollPeriodMs(), fastPollMs);

        click (((*window).*c.button)());

        ASSERT_EQ (opened.size(), 1);
        EXPECT_TRUE (opened[0].startsWith (c.page)) << opened[0];
        EXPECT_TRUE (opened[0].contains ("token=" + secretToken)) << "the browser gets the signed-in link";
        EXPECT_FALSE (isShown());
        EXPECT_FALSE (window->isTimerRunning());
        EXPECT_EQ (account->getPollPeriodMs(), fastPollMs);

        forget();
    }
}

TEST_F (AccountInformationWindowTest, WebLinksReachTheLogWithoutTheirToken)
{
    api.record = fixtureAccount();
    create();
    show();

    click (*window->getRow (1).getLink()); // "change"
    EXPECT_TRUE (isShown()) << "the account page link leaves the window open";
    click (window->getBuyPointsButton());

    // From here on the launcher reports failure and records nothing, so the settings click adds a
    // log record but leaves opened at two entries.
    SvURL::setBrowserLauncherForTests ([] (const juce::String&) { return false; });
    show();
    click (window->getSettingsButton());

    ASSERT_EQ (opened.size(), 2);

    const auto records = events();
    EXPECT_TRUE (records.joinIntoString ("\n").contains ("opened points shop"))
        << records.joinIntoString ("\n");
    EXPECT_TRUE (records.joinIntoString ("\n").contains ("url=https://www.example/cloud/myaccount"))
        << records.joinIntoString ("\n");
    EXPECT_TRUE (records.joinIntoString ("\n").contains ("could not open account page"));

    // Covers the records of successful and failed openings alike. Looking for "token=" as well
    // catches a token whose value was logged in an altered or escaped form.
    for (const auto& record : records)
    {
        EXPECT_FALSE (record.contains (secretToken)) << record;
        EXPECT_FALSE (record.contains ("token=")) << record;
    }
}

TEST_F (AccountInformationWindowTest, StorageLinkAsksTheBrowserForTheStorageFolder)
{
    api.record = fixtureAccount();
    juce::Array<juce::Uuid> shown;
    SimpleHandler<SvAccountInformationWindow::ShowItemInLibrary> showItem{bus, [&] (const juce::Uuid& uuid)
                                                                          { shown.add (uuid); }};

    // The default constructor makes a new random ID, so this one cannot be confused with
    // Uuid::null(), which stands for no folder.
    const juce::Uuid folder;
    create (folder);
    show();
    click (*window->getRow (2).getLink());
    // click() already runs the queue for the click; this second round is for the message that the
    // click sends on through the bus.
    svtest::deliverPendingMessages();

    forget();
    create(); // no storage folder in the library
    show();
    click (*window->getRow (2).getLink());
    svtest::deliverPendingMessages();

    ASSERT_EQ (shown.size(), 2);
    EXPECT_EQ (shown[0], folder);
    // Without a storage folder the link still sends its message, carrying the null ID, so a
    // receiver has to cope with that.
    EXPECT_TRUE (shown[1].isNull());
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (AccountInformationWindowTest, LogoutLinkRunsTheLogoutCommandLater)
{
    create();
    show();

    // Calls the handler directly, because click() would also run the queue and hide whether the
    // command ran at once or later.
    window->getRow (0).getLink()->clickFunction();
    EXPECT_TRUE (commandTarget.performed.isEmpty())
        << "the logout deletes the window: never from its own click";

    svtest::deliverPendingMessages();
    ASSERT_EQ (commandTarget.performed.size(), 1);
    EXPECT_EQ (commandTarget.performed[0], SvAccountInformationWindow::logoutCommand);
}
