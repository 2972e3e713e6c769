#include <common/sv_test_support.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_file_logger.h>
#include <shell/sv_startup_manager.h>

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <map>

namespace
{
/** Stands in for the main content component: a service "exists" while its agent's name is listed. */
struct FakeOwner
{
    void repaint() { ++repaints; }

    int repaints = 0;
    juce::StringArray services;
    juce::StringArray events; // "launch x", "shutdown x", "delete x", as they happen
};

using Manager = BasicStartupManager<FakeOwner>;

/** An agent whose service is its name in the owner's list; it can start when the services it
    needs exist and the test has not held it back.
*/
class FakeAgent : public BasicStartupAgent<FakeOwner>
{
public:
    FakeAgent (FakeOwner& ownerToRecordIn, const juce::String& agentName, bool sameTick,
               const juce::String& neededServices)
        : recorder (ownerToRecordIn), name (agentName), inSameTick (sameTick),
          needs (juce::StringArray::fromTokens (neededServices, ",", {}))
    {
        needs.trim();
        needs.removeEmptyStrings();
    }

    ~FakeAgent() override { recorder.events.add ("delete " + name); }

    bool canStart (FakeOwner& owner) override
    {
        if (!ready)
            return false;

        for (auto& service : needs)
            if (!owner.services.contains (service))
                return false;

        return true;
    }

    juce::String getWaitingMessage (FakeOwner&) override { return waitingMessage; }
    juce::String getName() const override { return name; }
    bool launchInSameTick() const override { return inSameTick; }

    void launch (FakeOwner& owner) override
    {
        owner.events.add ("launch " + name);
        owner.services.add (name);

        if (onLaunch != nullptr)
            onLaunch();
    }

    void shutdown (FakeOwner& owner) override
    {
        owner.events.add ("shutdown " + name);
        owner.services.removeString (name);
    }

    bool ready = true;
    juce::String waitingMessage;
    std::function<void()> onLaunch;

private:
    FakeOwner& recorder;
    const juce::String name;
    const bool inSameTick;
    juce::StringArray needs;
};

struct AgentDescription
{
    const char* name;
    bool sameTick;
    const char* needs; // names of services, separated by commas
};

class StartupManagerTest : public ::testing::Test
{
protected:
    void TearDown() override { manager.reset(); }

    void makeManager (std::initializer_list<AgentDescription> descriptions)
    {
        manager.reset();
        owner = {};
        agentsByName.clear();

        std::vector<std::unique_ptr<Manager::Agent>> agents;

        for (auto& description : descriptions)
        {
            auto agent = std::make_unique<FakeAgent> (owner, description.name, description.sameTick,
                                                      description.needs);
            agentsByName[description.name] = agent.get();
            agents.push_back (std::move (agent));
        }

        manager = std::make_unique<Manager> (owner, std::move (agents));
    }

    /** Runs one tick and returns what the agents did in it. */
    juce::StringArray tick()
    {
        owner.events.clear();
        manager->timerCallback();
        return owner.events;
    }

    /** Ticks until every agent is launched, returning the launches of each tick that had any. */
    std::vector<juce::String> tickUntilAllLaunched()
    {
        std::vector<juce::String> launchesPerTick;

        for (int i = 0; i < 200 && manager->getState() != Manager::allLaunched; ++i)
        {
            auto events = tick();

            if (!events.isEmpty())
                launchesPerTick.push_back (events.joinIntoString (", ").replace ("launch ", ""));
        }

        return launchesPerTick;
    }

    FakeAgent& agent (const juce::String& name) { return *agentsByName.at (name); }

    FakeOwner owner;
    std::map<juce::String, FakeAgent*> agentsByName;
    std::unique_ptr<Manager> manager;
};
} // namespace

//==============================================================================
TEST_F (StartupManagerTest, AgentsLaunchInListOrderOneTickAfterBeingChosenUnlessTheyLaunchInTheSameTick)
{
    makeManager ({{"a", false, ""}, {"b", true, ""}, {"c", true, ""}, {"d", false, ""}, {"e", true, ""}});

    EXPECT_EQ (manager->getState(), Manager::stopped);
    EXPECT_TRUE (manager->isTimerRunning());
    EXPECT_TRUE (tick().isEmpty()) << "a new manager launches nothing before it is asked to";

    manager->requestRestart();

    struct Step
    {
        const char* launches;
        const char* status;
        int state;
    };

    const Step steps[] = {
        {"", "", Manager::starting},                     // the restart tick only stops (nothing)
        {"", "Starting a...", Manager::starting},        // a is chosen, not launched
        {"a, b, c", "Starting d...", Manager::starting}, // a, then the same-tick run behind it
        {"d, e", "Starting e...", Manager::allLaunched},
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        SCOPED_TRACE ("tick " + std::to_string (i + 1));
        const auto repaintsBefore = owner.repaints;

        EXPECT_EQ (tick().joinIntoString (", ").replace ("launch ", ""), steps[i].launches);
        EXPECT_EQ (manager->getStatusText(), steps[i].status);
        EXPECT_EQ (manager->getState(), steps[i].state);

        if (juce::String (steps[i].status).isNotEmpty())
        {
            EXPECT_GT (owner.repaints, repaintsBefore);
        }
    }

    EXPECT_FALSE (manager->isTimerRunning());
    for (auto& [name, fake] : agentsByName)
        EXPECT_TRUE (fake->isLaunched()) << name;

    EXPECT_TRUE (tick().isEmpty());

    // A stop after a complete start must wake the stopped timer.
    manager->requestStop();
    EXPECT_TRUE (manager->isTimerRunning());
    EXPECT_EQ (tick(),
               juce::StringArray ({"shutdown e", "shutdown d", "shutdown c", "shutdown b", "shutdown a"}));
    EXPECT_EQ (manager->getState(), Manager::stopped);

    for (auto& [name, fake] : agentsByName)
        EXPECT_FALSE (fake->isLaunched()) << name;
}

TEST_F (StartupManagerTest, TheApplicationsAgentTableStartsInItsKnownOrderAndStopsInReverse)
{
    // The application's agents with what each waits for: the rule alone must give the order in
    // which the services are known to come up.
    makeManager ({
        {"network", false, ""},
        {"bridgeway api", false, ""},
        {"advanced product database", false, "product information database, collections system, api"},
        {"api", false, "network"},
        {"tag manager", false, "api"},
        {"account information", false, "api"},
        {"tag model", true, "tag manager"},
        {"preview download agent", true, "api, link cache"},
        {"link cache", true, "api"},
        {"user interface", false,
         "api, link cache, preview download agent, account information, tag model, "
         "product information database, backup manager, database, archive database, "
         "server queue, own content, pack favourites, history, waveform preview cache, "
         "integration, tag manager"},
        {"own content", false,
         "api, tag manager, account information, database, archive database, server queue"},
        {"history", false, "tag model, tag manager, database"},
        {"collections system", false, "tag manager, database, account information"},
        {"pack favourites", false, "api"},
        {"server queue", false,
         "api, database, collections system, pack favourites, product information database"},
        {"product information database", false, "api"},
        {"database", false, "backup manager"},
        {"RemotePreviewPlayer Manager", true, ""},
        {"archive database", false, ""},
        {"backup manager", true, ""},
        {"integration", false, ""},
        {"waveform preview cache", false, "api, database"},
    });

    manager->requestRestart();

    const std::vector<juce::String> expected{
        "network",
        "bridgeway api",
        "api",
        "tag manager",
        "account information, tag model, link cache, preview download agent",
        "pack favourites",
        "product information database, RemotePreviewPlayer Manager",
        "archive database, backup manager",
        "database",
        "history",
        "collections system",
        "advanced product database",
        "server queue",
        "own content",
        "integration",
        "waveform preview cache",
        "user interface"};

    const auto launched = tickUntilAllLaunched();
    EXPECT_EQ (juce::StringArray (launched.data(), (int)launched.size()).joinIntoString (" | "),
               juce::StringArray (expected.data(), (int)expected.size()).joinIntoString (" | "));
    ASSERT_EQ (manager->getState(), Manager::allLaunched);

    juce::StringArray expectedStops;

    for (auto group = expected.rbegin(); group != expected.rend(); ++group)
    {
        auto names = juce::StringArray::fromTokens (*group, ",", {});
        names.trim();

        for (int i = names.size(); --i >= 0;)
            expectedStops.add ("shutdown " + names[i]);
    }

    manager->requestStop();
    EXPECT_EQ (tick(), expectedStops);
    EXPECT_TRUE (owner.services.isEmpty());
}

TEST_F (StartupManagerTest, AnAgentThatIsNotReadyIsPassedOverUntilItsTestPasses)
{
    makeManager ({{"early", false, ""}, {"later", false, ""}, {"last", false, ""}});
    agent ("early").ready = false;

    manager->requestRestart();
    tick();

    EXPECT_TRUE (tick().isEmpty());
    EXPECT_EQ (manager->getStatusText(), "Starting later...");
    EXPECT_EQ (tick(), juce::StringArray ({"launch later"}));
    EXPECT_EQ (tick(), juce::StringArray ({"launch last"}));
    EXPECT_EQ (manager->getStatusText(), "Please wait...");

    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (tick().isEmpty());

    EXPECT_EQ (manager->getState(), Manager::starting);
    EXPECT_FALSE (agent ("early").isLaunched());

    agent ("early").ready = true;
    EXPECT_TRUE (tick().isEmpty());
    EXPECT_EQ (manager->getStatusText(), "Starting early...");
    EXPECT_EQ (tick(), juce::StringArray ({"launch early"}));
    EXPECT_EQ (manager->getState(), Manager::allLaunched);

    // Stopping follows the order of launching, not the list.
    manager->requestStop();
    EXPECT_EQ (tick(), juce::StringArray ({"shutdown early", "shutdown last", "shutdown later"}));
}

TEST_F (StartupManagerTest, WhileNothingCanStartTheWaitingMessagesAreShown)
{
    struct Case
    {
        const char* first;  // launched by the time the waiting begins
        const char* second; // waiting
        const char* third;  // waiting
        const char* expected;
    };

    const Case cases[] = {
        {"", "", "", "Please wait..."},
        {"", "Checking 12 of 40 files", "", "Checking 12 of 40 files"},
        {"Indexing", "", "Loading tags", "Indexing - Loading tags"},
        {"", "one", "two", "one - two"},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.expected);

        makeManager ({{"first", true, ""}, {"second", false, ""}, {"third", false, ""}});
        agent ("second").ready = false;
        agent ("third").ready = false;
        agent ("first").waitingMessage = c.first;
        agent ("second").waitingMessage = c.second;
        agent ("third").waitingMessage = c.third;

        manager->requestRestart();
        tick();
        EXPECT_EQ (tick(), juce::StringArray ({"launch first"}));

        EXPECT_EQ (manager->getStatusText(), c.expected);
        EXPECT_EQ (manager->getState(), Manager::starting);
    }
}

TEST_F (StartupManagerTest, ATickThatBeginsInsideALaunchDoesNothing)
{
    makeManager ({{"a", false, ""}, {"b", true, ""}});

    juce::StringArray eventsAfterNestedTick;
    int nestedTicks = 0;

    // Stands for a launch that runs a nested message loop in which the timer fires.
    agent ("a").onLaunch = [&]
    {
        if (nestedTicks++ == 0)
        {
            manager->timerCallback();
            eventsAfterNestedTick = owner.events;
        }
    };

    manager->requestRestart();
    tick();
    tick();

    EXPECT_EQ (tick(), juce::StringArray ({"launch a", "launch b"}));
    EXPECT_EQ (nestedTicks, 1);
    EXPECT_EQ (eventsAfterNestedTick, juce::StringArray ({"launch a"}));
    EXPECT_EQ (manager->getState(), Manager::allLaunched);

    // The guard is released after each tick.
    manager->requestStop();
    EXPECT_EQ (tick().size(), 2);
}

TEST_F (StartupManagerTest, StopAndRestartRequestsAreHandledByTheNextTickAlone)
{
    makeManager ({{"a", false, ""}, {"b", true, ""}, {"c", false, ""}});

    // With nothing launched a stop goes straight to stopped.
    manager->requestStop();
    EXPECT_TRUE (tick().isEmpty());
    EXPECT_EQ (manager->getState(), Manager::stopped);

    // A restart with nothing launched starts at the next tick and chooses at the one after.
    manager->requestRestart();
    EXPECT_TRUE (tick().isEmpty());
    EXPECT_EQ (manager->getState(), Manager::starting);
    EXPECT_TRUE (manager->getStatusText().isEmpty());
    EXPECT_TRUE (tick().isEmpty());
    EXPECT_EQ (manager->getStatusText(), "Starting a...");
    EXPECT_EQ (tick(), juce::StringArray ({"launch a", "launch b"}));

    // c is chosen and pending: a restart stops it too (its member is empty), then all the rest.
    ASSERT_EQ (manager->getStatusText(), "Starting c...");
    manager->requestRestart();
    EXPECT_EQ (tick(), juce::StringArray ({"shutdown c", "shutdown b", "shutdown a"}));
    EXPECT_EQ (manager->getState(), Manager::starting);
    EXPECT_TRUE (owner.services.isEmpty());

    EXPECT_TRUE (tick().isEmpty());
    EXPECT_EQ (tick(), juce::StringArray ({"launch a", "launch b"}));

    // The same with a stop: the pending agent is shut down and forgotten, and can be chosen
    // again after the next restart.
    manager->requestStop();
    EXPECT_EQ (tick(), juce::StringArray ({"shutdown c", "shutdown b", "shutdown a"}));
    EXPECT_EQ (manager->getState(), Manager::stopped);
    EXPECT_TRUE (tick().isEmpty());

    manager->requestRestart();
    EXPECT_EQ (tickUntilAllLaunched(), (std::vector<juce::String>{"a, b", "c"}));
    EXPECT_TRUE (agent ("c").isLaunched());
}

TEST_F (StartupManagerTest, ARequestMadeDuringALaunchIsNotLost)
{
    struct Case
    {
        const char* requestingAgent;
        bool restart;
        const char* launchesInThatTick;
        const char* stopsInTheNextTick;
        int stateAfterTheNextTick;
    };

    // A launch may spin a message loop in which the owner asks for a stop (a logout, a quit).
    const Case cases[] = {
        {"b", false, "launch a, launch b", "shutdown b, shutdown a", Manager::stopped}, // the last agent
        {"a", false, "launch a", "shutdown a", Manager::stopped}, // b would follow at once
        {"b", true, "launch a, launch b", "shutdown b, shutdown a", Manager::starting},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.requestingAgent) + (c.restart ? " restart" : " stop"));

        makeManager ({{"a", false, ""}, {"b", true, ""}});
        agent (c.requestingAgent).onLaunch = [this, restart = c.restart]
        {
            if (restart)
                manager->requestRestart();
            else
                manager->requestStop();
        };

        manager->requestRestart();
        tick();
        tick();

        EXPECT_EQ (tick().joinIntoString (", "), c.launchesInThatTick);
        EXPECT_NE (manager->getState(), Manager::allLaunched);
        EXPECT_TRUE (manager->isTimerRunning());

        EXPECT_EQ (tick().joinIntoString (", "), c.stopsInTheNextTick);
        EXPECT_EQ (manager->getState(), c.stateAfterTheNextTick);
    }
}

TEST_F (StartupManagerTest, DeletingTheManagerDeletesItsAgentsLastFirstWithoutShuttingThemDown)
{
    makeManager ({{"a", true, ""}, {"b", true, ""}, {"c", true, ""}});
    manager->requestRestart();
    tickUntilAllLaunched();

    owner.events.clear();
    manager.reset();

    EXPECT_EQ (owner.events, juce::StringArray ({"delete c", "delete b", "delete a"}));
    EXPECT_EQ (owner.services.size(), 3);
}

//==============================================================================
namespace
{
/** Debug logging on, so the "StartupManager" channel is written, and a usage-event log in a
    temporary folder.
*/
class StartupManagerLogTest : public StartupManagerTest
{
protected:
    void SetUp() override
    {
        zel::getAppOptions()->setValue (SettingsKeys::debug_logging, true);
        channelFile().deleteFile();
    }

    void TearDown() override
    {
        manager.reset();
        analytics.reset();
        zel::getAppOptions()->setValue (SettingsKeys::debug_logging, false);
        channelFile().deleteFile();
        svtest::pumpMessagesFor (10);
    }

    static juce::File channelFile() { return SvDebugLogger::getChannelFile ("StartupManager"); }

    /** The channel's lines without their time stamps. */
    static juce::StringArray channelTexts()
    {
        juce::StringArray texts;

        for (auto& line : svtest::readLines (channelFile()))
            texts.add (line.fromFirstOccurrenceOf (" ", false, false));

        return texts;
    }

    /** The message fields of the usage-event log's lines that contain the given text. */
    juce::StringArray appLogLinesWith (const juce::String& text)
    {
        return svtest::usageLogLinesWith (folder.get(), text);
    }

    static bool endsWithNumber (const juce::String& text, const juce::String& prefix)
    {
        const auto number = text.fromFirstOccurrenceOf (prefix, false, false);
        return text.startsWith (prefix) && number.isNotEmpty() && number.containsOnly ("0123456789");
    }

    svtest::TempFolder folder;
    svtest::RecordingNotify notifications;
    std::unique_ptr<SvAnalyticsManager> analytics =
        std::make_unique<SvAnalyticsManager> (folder.get(), "Sonivault");
};
} // namespace

TEST_F (StartupManagerLogTest, LaunchesStopsAndTheTotalStartUpTimeAreLogged)
{
    makeManager ({{"network", false, ""}, {"tag model", true, ""}});
    manager->requestRestart();
    tickUntilAllLaunched();
    manager->requestStop();
    tick();

    const auto texts = channelTexts();
    ASSERT_EQ (texts.size(), 6) << texts.joinIntoString ("\n");
    EXPECT_TRUE (texts[0].startsWith ("------------- Debug logging enabled START"));
    EXPECT_TRUE (endsWithNumber (texts[1], "StartupManager::launched network in ")) << texts[1];
    EXPECT_TRUE (endsWithNumber (texts[2], "StartupManager::launched tag model in ")) << texts[2];
    EXPECT_TRUE (endsWithNumber (texts[3], "StartupManager:: startup took   ;; duration_ms=")) << texts[3];
    EXPECT_EQ (texts[4], "StartupManager::stopping tag model");
    EXPECT_EQ (texts[5], "StartupManager::stopping network");

    // Only the total reaches the usage-event log.
    auto totals = appLogLinesWith ("StartupManager");
    ASSERT_EQ (totals.size(), 1);
    EXPECT_TRUE (totals[0].contains (";; criticality=INFO;; ")) << totals[0];
    EXPECT_TRUE (endsWithNumber (totals[0].fromFirstOccurrenceOf ("message=", false, false),
                                 "StartupManager:: startup took;; duration_ms="))
        << totals[0];
}

TEST_F (StartupManagerLogTest, TheTotalCountsFromTheManagersConstructionInEverySession)
{
    makeManager ({{"network", true, ""}});

    // A later session (after a logout) still counts from construction: only a lower bound is
    // checked, which a slow machine can only exceed.
    juce::Thread::sleep (60);
    manager->requestRestart();
    tickUntilAllLaunched();
    manager->requestStop();
    tick();
    juce::Thread::sleep (60);
    manager->requestRestart();
    tickUntilAllLaunched();

    juce::StringArray totals;

    for (auto& text : channelTexts())
        if (text.startsWith ("StartupManager:: startup took"))
            totals.add (text.fromFirstOccurrenceOf ("duration_ms=", false, false));

    ASSERT_EQ (totals.size(), 2);
    EXPECT_GE (totals[0].getIntValue(), 60);
    EXPECT_GE (totals[1].getIntValue(), 120);
}

TEST_F (StartupManagerLogTest, AServiceThatNeverBecomesReadyIsReportedOnceAndStillWaitedFor)
{
    makeManager ({{"network", false, ""}, {"database", false, ""}, {"user interface", false, "database"}});
    agent ("database").ready = false;
    agent ("database").waitingMessage = "Checking 3 of 9 files";

    manager->requestRestart();

    for (int i = 0; i < 10; ++i)
        tick();

    ASSERT_TRUE (agent ("network").isLaunched());
    EXPECT_EQ (manager->getStatusText(), "Checking 3 of 9 files");
    EXPECT_TRUE (appLogLinesWith ("still waiting").isEmpty()) << "the default delay is generous";

    manager->setStallReportDelay (0);

    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (tick().isEmpty());

    auto reports = appLogLinesWith ("StartupManager:: agents still waiting");
    ASSERT_EQ (reports.size(), 1);
    EXPECT_TRUE (reports[0].contains (";; criticality=ERROR;; ")) << reports[0];
    EXPECT_TRUE (reports[0].endsWith (";; additional_data=database, user interface")) << reports[0];
    EXPECT_EQ (manager->getStatusText(), "Checking 3 of 9 files") << "the waiting text stays on screen";
    EXPECT_TRUE (channelTexts().joinIntoString ("\n").contains ("StartupManager:: agents still waiting"));

    // Nothing is skipped: once the service comes up, the waiting goes on as before. A launch arms
    // the report again for the next agent that gets stuck.
    agent ("database").ready = true;
    agent ("user interface").ready = false;
    EXPECT_TRUE (tick().isEmpty());
    EXPECT_EQ (tick(), juce::StringArray ({"launch database"}));
    tick();
    tick();

    reports = appLogLinesWith ("StartupManager:: agents still waiting");
    ASSERT_EQ (reports.size(), 2);
    EXPECT_TRUE (reports[1].endsWith (";; additional_data=user interface")) << reports[1];

    agent ("user interface").ready = true;
    tickUntilAllLaunched();
    EXPECT_EQ (manager->getState(), Manager::allLaunched);

    // Each report is shown to the user once, naming the agents in words.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return notifications.shown.size() >= 2; }));
    svtest::pumpMessagesFor (50);
    ASSERT_EQ (notifications.shown.size(), 2u);
    EXPECT_TRUE (
        notifications.shown[0].message.contains ("Still waiting to start: database, user interface."))
        << notifications.shown[0].message;
    EXPECT_TRUE (notifications.shown[1].message.contains ("Still waiting to start: user interface."))
        << notifications.shown[1].message;
}
