// Authentication over the loopback server (the client table, the challenge, the token, waiting
// for the routes) and the sessions with their items: expiry, garbage, caps, and where they die.

#include "local_api_fixture.h"

#include <thread>

using namespace localapitest;

namespace
{
/** An item that notes whether it was deleted on the message thread. */
class NotingItem : public SessionItem
{
public:
    NotingItem (juce::int32 lifetime, std::atomic<int>* deletedOffMessageThread = nullptr)
        : SessionItem (lifetime), offThread (deletedOffMessageThread)
    {
    }

    ~NotingItem() override
    {
        if (offThread != nullptr && !juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++*offThread;
    }

    juce::String describe() const override { return "noting item"; }

private:
    std::atomic<int>* offThread;
};

class LocalApiSessionTest : public LocalApiFixture
{
protected:
    void SetUp() override
    {
        startApi();
        auto handler = std::make_unique<RecordingHandler> ([] (auto&, LocalApiResponse& r, LocalApiSession* s)
                                                           { r.sendError (200, {}, s->getClientName()); });
        recorder = handler.get();
        ASSERT_TRUE (api->addRoute ("/api/v1/who$", std::move (handler)));
    }

    juce::String whoIs (const juce::String& token)
    {
        const auto answer = get (ports[0], "/api/v1/who?auth=" + token);
        return answer.status() == 200 ? juce::String (answer.body()).trimEnd()
                                      : juce::String (answer.status());
    }

    RecordingHandler* recorder = nullptr;
};
} // namespace

TEST_F (LocalApiSessionTest, EachAuthenticationGivesItsOwnChallengeAndAWorkingToken)
{
    const auto first = get (ports[0], "/api/v1/auth?plug=elektron&instance=a");
    const auto second = get (ports[0], "/api/v1/auth?plug=elektron&instance=b&block=no");
    ASSERT_EQ (first.status(), 200);
    ASSERT_EQ (second.status(), 200);

    std::vector<juce::String> tokens;

    for (auto* answer : {&first, &second})
    {
        EXPECT_TRUE (answer->head().contains ("Content-Type: application/json"));
        const auto json = nlohmann::json::parse (answer->body());
        ASSERT_EQ (json.size(), 1u) << answer->body(); // without "--apitest", the challenge alone
        const juce::String challenge (json.at ("randomString").get<std::string>());
        EXPECT_EQ (challenge.length(), 64);
        EXPECT_TRUE (challenge.containsOnly (
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789$-_.+!*'(),"));
        tokens.push_back (tokenFor (challenge, keyOf (SettingsKeys::local_api_key_elektron)));
    }

    EXPECT_NE (tokens[0], tokens[1]);
    EXPECT_EQ (whoIs (tokens[0]), "Elektron");
    EXPECT_EQ (whoIs (tokens[1]), "Elektron");
    EXPECT_EQ (api->getNumSessions(), 2);

    // A client with the wrong key derives a token that names no session.
    const auto third = nlohmann::json::parse (get (ports[0], "/api/v1/auth?plug=partner&instance=1").body());
    EXPECT_EQ (whoIs (tokenFor (third.at ("randomString").get<std::string>(), "WrongKey0001")), "401");
    EXPECT_EQ (whoIs (tokenFor (third.at ("randomString").get<std::string>(),
                                keyOf (SettingsKeys::local_api_key_partner))),
               "Partner Plug-in");

    // Each client is announced once per run, however often it authenticates.
    EXPECT_EQ (usageLogLinesWith ("plugin_connected").size(), 2u);
    EXPECT_EQ (usageLogLinesWith ("additional_data=elektron").size(), 1u);
}

TEST_F (LocalApiSessionTest, RefusedAuthenticationsAnswer403WithTheirReason)
{
    const struct
    {
        const char* query;
        const char* message;
    } cases[] = {
        {"plug=elektron", "Credentials missing"},
        {"plug=elektron&instance=", "Credentials missing"},
        {"instance=1", "Credentials missing"},
        {"plug=Elektron&instance=1", "Credentials not accepted"},
        {"plug=svTest&instance=1", "Credentials not accepted"}, // the test client needs "--apitest"
        {"plug=nobody&instance=1", "Credentials not accepted"},
    };

    for (auto& c : cases)
        EXPECT_EQ (get (ports[0], "/api/v1/auth?" + juce::String (c.query)).raw,
                   "HTTP/1.1 403 Forbidden\r\nServer: Sonivault local api\r\n\r\n" + std::string (c.message) +
                       "\r\n")
            << c.query;

    EXPECT_EQ (api->getNumSessions(), 0);
}

TEST_F (LocalApiSessionTest, AKeySettingThatIsNotTwelveLettersOrDigitsShutsItsClientOut)
{
    for (auto bad : {"", "Short1", "Elektron0001x", "Elektron-001"})
    {
        const svtest::ScopedAppOption badKey (SettingsKeys::local_api_key_elektron, juce::String (bad));
        EXPECT_EQ (get (ports[0], "/api/v1/auth?plug=elektron&instance=1").body(),
                   "Credentials not accepted\r\n")
            << bad;
        EXPECT_EQ (get (ports[0], "/api/v1/auth?plug=partner&instance=1").status(), 200);
    }

    const auto warnings = usageLogLinesWith ("Local API client disabled");
    ASSERT_EQ (warnings.size(), 1u); // once per run
    EXPECT_NE (warnings[0].find ("additional_data=elektron"), std::string::npos);
    EXPECT_TRUE (usageLogLinesWith ("Elektron-001").empty());
}

TEST_F (LocalApiSessionTest, WithTheTestFlagTheTestClientIsKnownAndTheAnswerCarriesTheToken)
{
    api.reset();
    startApi ({"--apitest"});

    const auto answer = get (ports[0], "/api/v1/auth?plug=svTest&instance=1");
    ASSERT_EQ (answer.status(), 200);
    const auto json = nlohmann::json::parse (answer.body());
    const juce::String challenge (json.at ("randomString").get<std::string>());
    const auto token = tokenFor (challenge, keyOf (SettingsKeys::local_api_key_svtest));

    EXPECT_EQ (answer.body(), "{\n\"examplePage\": \"http://127.0.0.1:" + std::to_string (ports[1]) +
                                  "/test?auth=" + token.toStdString() + "\",\n\"hiddenKey\": \"" +
                                  token.toStdString() + "\",\n\"randomString\": \"" +
                                  challenge.toStdString() + "\"\n}");
}

TEST_F (LocalApiSessionTest, AnAuthenticationThatWaitsForTheRoutesIsReleasedByTheFlag)
{
    Answer answer;
    std::thread client ([&] { answer = get (ports[0], "/api/v1/auth?plug=elektron&instance=1&block=TRUE"); });
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return api->getNumWaitingAuthentications() == 1; }));
    EXPECT_EQ (api->getNumSessions(), 0);

    api->setRoutesRegistered (true);
    client.join();
    EXPECT_EQ (answer.status(), 200);
    EXPECT_EQ (api->getNumSessions(), 1);

    // With the routes there, it does not wait at all.
    EXPECT_EQ (get (ports[0], "/api/v1/auth?plug=elektron&instance=1&block=true").status(), 200);
}

TEST_F (LocalApiSessionTest, AnAuthenticationThatWaitsForTheRoutesIsReleasedByTheDestruction)
{
    Answer answer;
    std::thread client ([&] { answer = get (ports[0], "/api/v1/auth?plug=elektron&instance=1&block=true"); });
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return api->getNumWaitingAuthentications() == 1; }));

    // Removing the routes does not end the wait: it is for the next route table.
    EXPECT_TRUE (api->removeRoute ("/api/v1/who$"));
    EXPECT_EQ (api->getNumWaitingAuthentications(), 1);

    api.reset();
    client.join();
    EXPECT_EQ (answer.body(), "Timeout waiting for routes to register\r\n") << answer.raw;
}

TEST_F (LocalApiSessionTest, ItemsExpireALifetimeAfterTheirLastUseAndDieOnceNobodyHoldsThem)
{
    const auto session = api->createSession ("t", {"elektron", "", "Elektron"}, "Elektron");
    ASSERT_NE (session, nullptr);
    auto item = std::make_shared<NotingItem> (60000);
    std::weak_ptr<SessionItem> watched = item;
    session->putItem ("search", std::move (item), 2.5f);
    EXPECT_EQ (watched.lock()->lifetimeMs, 2500);

    // A lookup touches the item, extending its life.
    watched.lock()->lastUsedMs = 1000;
    const auto before = SessionItem::now();
    EXPECT_NE (session->findItem ("search"), nullptr);
    EXPECT_GE (watched.lock()->lastUsedMs, before);
    EXPECT_EQ (session->findItem ("other"), nullptr);

    watched.lock()->lastUsedMs = 1000;
    session->expireItems (3499);
    EXPECT_NE (session->findItem ("search"), nullptr);

    watched.lock()->lastUsedMs = 1000;
    session->expireItems (3500);
    EXPECT_EQ (session->findItem ("search"), nullptr);
    EXPECT_FALSE (watched.expired()); // in the garbage until the next collection
    EXPECT_EQ (session->getNumGarbageItems(), 1);

    session->expireItems (3500);
    EXPECT_TRUE (watched.expired());
    EXPECT_EQ (session->getNumGarbageItems(), 0);

    // A lifetime of 0 keeps the item's own.
    session->putItem ("own", std::make_shared<NotingItem> (7000), 0.0f);
    EXPECT_EQ (session->findItem ("own")->lifetimeMs, 7000);
}

TEST_F (LocalApiSessionTest, AnItemHeldPastItsExpiryOrReplacementLivesUntilItsHolderLetsGo)
{
    const auto session = api->createSession ("t", {"elektron", "", "Elektron"}, "Elektron");
    session->putItem ("search", std::make_shared<NotingItem> (1000), 0.0f);

    auto held = session->findItem ("search");
    std::weak_ptr<SessionItem> watched = held;
    session->expireItems (held->lastUsedMs + 1000);
    session->collectGarbage();
    session->collectGarbage();
    EXPECT_FALSE (watched.expired());
    EXPECT_EQ (held->describe(), "noting item"); // still usable by the handler holding it

    held.reset();
    session->collectGarbage();
    EXPECT_TRUE (watched.expired());

    // A replaced item goes to the garbage at once and dies on the message thread soon after.
    std::atomic<int> deletedOffThread{0};
    session->putItem ("k", std::make_shared<NotingItem> (60000, &deletedOffThread), 0.0f);
    std::weak_ptr<SessionItem> replaced = session->findItem ("k");
    std::thread worker ([&] { session->putItem ("k", std::make_shared<NotingItem> (60000), 0.0f); });
    worker.join();
    EXPECT_FALSE (replaced.expired());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return replaced.expired(); }));
    EXPECT_EQ (deletedOffThread, 0);
}

TEST_F (LocalApiSessionTest, SessionsAreCappedLeastRecentlyUsedFirstAndDieOnTheMessageThread)
{
    const auto tokenOf = [] (int client, int i)
    { return "c" + juce::String (client) + "-" + juce::String (i); };
    const auto create = [&] (int client, int i)
    {
        const auto identifier = "client" + juce::String (client);
        return api->createSession (tokenOf (client, i), {identifier, "", identifier}, identifier);
    };

    // One client: the 65th session pushes out its least recently used one (session 1, since
    // session 0 was used since).
    std::atomic<int> deletedOffThread{0};

    std::weak_ptr<LocalApiSession> second;

    for (int i = 0; i < LocalApi::maxSessionsPerClient; ++i)
    {
        const auto session = create (0, i);
        session->putItem ("item", std::make_shared<NotingItem> (60000, &deletedOffThread), 0.0f);

        if (i == 1)
            second = session;
    }

    auto heldByARequest = api->findSession (tokenOf (0, 0));
    create (0, 64);
    EXPECT_EQ (api->getNumSessions(), 64);
    EXPECT_EQ (api->findSession (tokenOf (0, 1)), nullptr);
    EXPECT_NE (api->findSession (tokenOf (0, 0)), nullptr);
    EXPECT_FALSE (second.expired()); // removed, but deleted only by the tick on the message thread
    api->runMaintenance();
    EXPECT_TRUE (second.expired());

    // All clients: at most 256 sessions, the oldest of any client going first.
    for (int client = 1; client <= 4; ++client)
        for (int i = 0; i < 60; ++i)
            create (client, i);

    EXPECT_EQ (api->getNumSessions(), LocalApi::maxSessions);
    EXPECT_NE (api->findSession (tokenOf (4, 59)), nullptr);
    EXPECT_NE (api->findSession (tokenOf (1, 0)), nullptr);
    EXPECT_EQ (api->findSession (tokenOf (0, 2)), nullptr);

    // A session a request still holds outlives its removal, on whichever thread lets it go.
    std::weak_ptr<LocalApiSession> held = heldByARequest;
    std::thread request ([session = std::move (heldByARequest)]() mutable { session.reset(); });
    api->clearSessions();
    request.join();
    EXPECT_EQ (api->getNumSessions(), 0);
    api->runMaintenance();
    EXPECT_TRUE (held.expired());
    EXPECT_EQ (deletedOffThread, 0);
}
