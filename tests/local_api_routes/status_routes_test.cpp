// The status, database and account bodies, read when each request comes: the client's online
// state, the library's change counter and the inbound sync's figures of a server queue that
// never syncs (the test sets its figures as a sync would leave them), and the account's points
// as the stand-in service reports them.

#include "local_api_routes_fixture.h"

#include <local_api_routes/sv_status_routes.h>

#include <common/sv_account_refresh.h>
#include <common/sv_scoped_app_option.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue.h>
#include <sync/sv_account_information.h>

namespace statusroutestest
{
class StatusRoutesTest : public routestest::LocalApiRoutesFixture
{
protected:
    /** A queue whose inbound sync keeps its time stamps in the folder and never runs. */
    std::unique_ptr<ServerQueue> makeQueue (const juce::File& timestampFolder)
    {
        ServerQueue::Setup setup;
        setup.api = client.api.get();
        setup.localDatabase = &database;
        setup.messageBus = &bus;
        setup.diskQueue = std::make_unique<ServerDiskQueue> (
            &database, timestampFolder.getChildFile ("queue.db"), nullptr, nullptr);
        setup.errorLogFolder = timestampFolder.getChildFile ("ServerQueueLogs");
        setup.inboundSync = true;
        setup.inboundTimestampFolder = timestampFolder;
        setup.timing.disabledWaitMs = 20;
        return std::make_unique<ServerQueue> (std::move (setup));
    }

    /** Registers the three routes over the services, replacing those registered before. */
    void registerRoutes (const LocalApiRouteServices& services)
    {
        removeRoutes();
        addRoute ("/api/v1/status$", std::make_unique<StatusHandler> (services));
        addRoute ("/api/v1/dbinfo$", std::make_unique<DbInfoHandler> (services));
        addRoute ("/api/v1/userinfo$", std::make_unique<UserAccountInfoHandler> (services));
    }

    void removeRoutes()
    {
        for (const auto* pattern : {"/api/v1/status$", "/api/v1/dbinfo$", "/api/v1/userinfo$"})
            api->removeRoute (pattern);
    }

    nlohmann::json body (const juce::String& target)
    {
        const auto answer = get (target);
        EXPECT_EQ (answer.status(), 200) << answer.raw;
        return json (answer);
    }

    // The queue's processors wait instead of syncing; the warning it posts about that is shown
    // to nobody here.
    svtest::ScopedAppOption noSync{"disable_sync", true};
    svtest::RecordingNotify notices;
    svtest::TempFolder queueFolder;
};

TEST_F (StatusRoutesTest, TheOnlineStateAndTheLibrarysFiguresAreThoseOfTheMomentOfTheRequest)
{
    auto queue = makeQueue (queueFolder.get());
    auto services = context();
    services.serverQueue = queue.get();
    registerRoutes (services);

    EXPECT_EQ (body ("/api/v1/status"), nlohmann::json ({{"isProbablyOnline", true}}));
    client.api->setOnline (false);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !client.api->isOnline(); }));
    EXPECT_EQ (body ("/api/v1/status"), nlohmann::json ({{"isProbablyOnline", false}}));

    // Before the first inbound sync.
    const auto version = database.getContentVersion();
    EXPECT_EQ (body ("/api/v1/dbinfo"), nlohmann::json ({{"dbVersion", version},
                                                         {"completedFirstSync", false},
                                                         {"percentageSyncCompleted", 0.0},
                                                         {"latestInboundSyncTimestamp", 0}}));

    // Changes applied and a download under way: a fraction of the queue, a percentage here.
    database.incrementContentVersion();
    database.incrementContentVersion();
    queue->getInboundSynchroniser()->progress = 0.375;
    const auto during = body ("/api/v1/dbinfo");
    EXPECT_EQ (during.at ("dbVersion"), version + 2);
    EXPECT_EQ (during.at ("percentageSyncCompleted"), 37.5);
    EXPECT_EQ (during.at ("completedFirstSync"), false);

    // After a first sync, whose time stamp the queue keeps.
    queue.reset();
    svtest::TempFolder syncedFolder;
    ASSERT_TRUE ((syncedFolder / "inbound_timestamp.dat").replaceWithText ("1767000000123"));
    queue = makeQueue (syncedFolder.get());
    services.serverQueue = queue.get();
    registerRoutes (services);

    EXPECT_EQ (body ("/api/v1/dbinfo"), nlohmann::json ({{"dbVersion", version + 2},
                                                         {"completedFirstSync", true},
                                                         {"percentageSyncCompleted", 0.0},
                                                         {"latestInboundSyncTimestamp", 1767000000123LL}}));
    removeRoutes(); // before the services the handlers point to go
}

TEST_F (StatusRoutesTest, TheUserBodyHoldsThePointsLeftAndTheNameTheUserSignsInWith)
{
    const svtest::ScopedAppOption signInName{SettingsKeys::username, "producer@example.com"};
    client.server.setPointsBalance (svapitest::user, 1234);

    SvAccountInformation::Timing timing;
    timing.refreshIntervalMs = 0;
    timing.apiWaitStepMs = 10;
    SvAccountInformation account (*client.api, bus, timing);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&account] { return account.getPointsBalance() == 1234; }));

    auto services = context();
    services.accountInformation = &account;
    registerRoutes (services);

    EXPECT_EQ (body ("/api/v1/userinfo"),
               nlohmann::json ({{"pointsLeft", 1234}, {"userEmail", "producer@example.com"}}));

    // The balance as the account holds it when the request comes.
    client.server.setPointsBalance (svapitest::user, 55);
    bus.post<SvAccountInformation::RefreshRequested>();
    ASSERT_TRUE (
        svtest::refreshAccountUntil (account, [&account] { return account.getPointsBalance() == 55; }));
    EXPECT_EQ (body ("/api/v1/userinfo").at ("pointsLeft"), 55);

    removeRoutes(); // before the services the handlers point to go
}
} // namespace statusroutestest
