#pragma once

#include <foundation/z_file_logger.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <vector>

class MainContentComponent;

template <typename OwnerType> class BasicStartupManager;

//==============================================================================
/**
    Creates one long-lived service when the services it needs are there, and deletes it again.

    The service itself lives in an owning member of the owner (the main content component); the
    agent only knows how to fill and empty that member. Agents are run by a start-up manager,
    which holds them in a fixed order: use the StartupAgent alias.

    Everything here is called on the message thread.
*/
template <typename OwnerType> class BasicStartupAgent
{
public:
    using Owner = OwnerType;

    BasicStartupAgent() = default;

    /** Deletes the agent only: the manager never calls shutdown() on the way, so the owner stops
        the manager before deleting it.
    */
    virtual ~BasicStartupAgent() = default;

    //==============================================================================
    /** The readiness test: true when every service this agent needs exists (and, where the
        agent asks, reports itself ready). Asked on every tick until the agent is chosen, so it
        must be quick and must not block. The default answers true.
    */
    virtual bool canStart (Owner& owner)
    {
        juce::ignoreUnused (owner);
        return true;
    }

    /** A text to show while no agent can be launched, asked of every agent whether launched or
        not; empty (the default) when this agent has nothing to say.
    */
    virtual juce::String getWaitingMessage (Owner& owner)
    {
        juce::ignoreUnused (owner);
        return {};
    }

    /** The display name, shown as "Starting " + name + "..." and written to the log. */
    virtual juce::String getName() const = 0;

    /** Creates the service and stores it in the owner, replacing whatever the member held.
        Runs synchronously on the message thread and is timed, so it leaves heavy work to the
        service's own thread. It cannot fail: a service that cannot start says so through the
        readiness tests of the agents that need it.
    */
    virtual void launch (Owner& owner) = 0;

    /** Deletes the service and empties the member. Also called for an agent that was chosen but
        not yet launched, so it must do nothing when the member is already empty.
    */
    virtual void shutdown (Owner& owner) = 0;

    /** True: the agent is launched in the same tick in which it is chosen. False: it is launched
        at the start of the next tick, so the start-up text naming it is painted first.
    */
    virtual bool launchInSameTick() const = 0;

    //==============================================================================
    /** True from the end of the agent's launch to its shutdown. A chosen agent whose launch has
        not run yet is not launched.
    */
    bool isLaunched() const noexcept { return launched; }

private:
    friend class BasicStartupManager<OwnerType>;

    bool launched = false; // written by the manager only

    JUCE_DECLARE_NON_COPYABLE (BasicStartupAgent)
};

//==============================================================================
/**
    What the start-up manager does apart from walking its agents: its state, the status text,
    the log channel "StartupManager" and the records it writes. Use the StartupManager alias.
*/
class StartupManagerBase : public juce::Timer
{
public:
    /** The states getState() reports. */
    enum State : int
    {
        allLaunched = 0,     // every agent is launched; the timer is stopped
        starting = 1,        // agents are being launched
        stopRequested = 2,   // the next tick stops every launched agent, then becomes stopped
        stopped = 3,         // nothing is launched or running; also the state after construction
        restartRequested = 4 // the next tick stops every launched agent, then starts again
    };

    ~StartupManagerBase() override;

    //==============================================================================
    /** Stops whatever is launched and starts every agent again, beginning at the next tick; also
        how the first start happens. Restarts the timer, which stops once all agents are up.
        Message thread.
    */
    void requestRestart();

    /** Stops every launched agent at the next tick, in the reverse order of their choosing, then
        reports stopped. Honoured in any state, also while agents are still waiting, and restarts
        the timer if it had stopped after a complete start. Message thread.
    */
    void requestStop();

    /** The state, one of State. The owner polls it for allLaunched (every service is up) and for
        stopped (every service is down).
    */
    int getState() const noexcept { return state; }

    /** What the owner paints while services start: "Starting " + name + "...", the waiting
        messages, or "Please wait...". Empty until the first agent is considered.
    */
    juce::String getStatusText() const { return statusText; }

    /**
        Sets how long start-up may wait with nothing to launch before the user is told.

        A service that never becomes ready leaves its dependants waiting forever with only the
        waiting text on screen; after this long without a launch, one ERROR record names the
        agents still waiting (written to the channel, the usage-event log and shown to the
        user). Waiting goes on afterwards; a later launch arms the report again.
    */
    void setStallReportDelay (int milliseconds) noexcept { stallReportDelayMs = milliseconds; }

    /** The timer period while starting or stopping. */
    static constexpr int tickIntervalMs = 25;

    /** The stall report delay of a new manager. */
    static constexpr int defaultStallReportDelayMs = 120000;

protected:
    //==============================================================================
    /** Creates the log channel, records the start time and starts the timer, in state stopped. */
    StartupManagerBase();

    void logLaunch (const juce::String& agentName, juce::uint32 milliseconds);
    void logStopping (const juce::String& agentName);

    /** The waiting messages joined with " - ", or "Please wait..." when there is none. */
    static juce::String makeWaitingText (const juce::StringArray& waitingMessages);

    /** Becomes allLaunched, stops the timer and records the total start-up time. */
    void finishStart();

    /** Marks a moment of progress: the stall report waits for the delay again from now. */
    void restartStallClock() noexcept;

    /** Reports the named agents once when nothing has been launched for the stall delay. */
    void reportStallIfDue (const juce::StringArray& waitingAgentNames);

    juce::String statusText;
    const juce::int64 startTime; // wall clock at construction: later sessions count from here too
    int state = stopped;
    bool ticking = false; // guards against a tick inside a launch's nested message loop

private:
    SvDebugLogger logger{"StartupManager"};
    juce::uint32 stallClockStart = 0;
    int stallReportDelayMs = defaultStallReportDelayMs;
    bool stallReported = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StartupManagerBase)
};

//==============================================================================
/**
    Launches the application's long-lived services one after another as their prerequisites
    become ready, and stops them again in reverse order.

    The manager owns the ordered list of agents. On a 25 ms timer on the message thread, each tick
    in state starting launches the agent chosen in the previous tick, then chooses the first agent
    in list order that is not launched and whose canStart() passes; an agent that launches in the
    same tick is launched at once and the choosing goes on. So a later agent starts before an
    earlier one that is still waiting, and only runs of same-tick agents start together.

    A stop or restart request is handled by the next tick alone: every agent chosen since the last
    stop is shut down, last chosen first. A request made while a launch is running (from inside a
    nested message loop) ends that tick's launching, so it is never lost.

    The owner must offer repaint() (the main content component repaints itself to show
    getStatusText()). Use the StartupManager alias; other owners are for tests.

    @code
    startupManager = std::make_unique<StartupManager> (*this, createStartupAgents());
    startupManager->requestRestart();
    @endcode
*/
template <typename OwnerType> class BasicStartupManager : public StartupManagerBase
{
public:
    using Owner = OwnerType;
    using Agent = BasicStartupAgent<OwnerType>;

    /** Takes the agents in their start order and starts the timer, in state stopped: nothing is
        launched before requestRestart(). The owner must outlive the manager. Message thread.
    */
    BasicStartupManager (Owner& ownerToUse, std::vector<std::unique_ptr<Agent>> agentsInOrder)
        : owner (ownerToUse), agents (std::move (agentsInOrder))
    {
        jassert (std::find (agents.begin(), agents.end(), nullptr) == agents.end());
    }

    /** Deletes the agents, the last first, without shutting them down: stop the manager (and
        wait for state stopped) before deleting it, or the services stay in the owner.
    */
    ~BasicStartupManager() override
    {
        stopTimer();

        while (!agents.empty())
            agents.pop_back();
    }

    //==============================================================================
    /** One tick of the timer. Public so that a test can drive the manager tick by tick; the
        application leaves it to the timer. A tick that begins while another is running does
        nothing. Message thread.
    */
    void timerCallback() override
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (ticking)
            return;

        const juce::ScopedValueSetter<bool> tickInProgress (ticking, true);

        if (state == starting)
            launchReadyAgents();
        else if (state == stopRequested || state == restartRequested)
            stopLaunchedAgents();
    }

    /** The names of the agents launched since the last stop, in the order they launched; a stop
        shuts them down in the reverse of this order. An agent chosen but not launched yet is not
        listed. Message thread.
    */
    juce::StringArray getLaunchedAgentNames() const
    {
        juce::StringArray names;

        for (auto* agent : launchedAgents)
            if (agent->launched)
                names.add (agent->getName());

        return names;
    }

private:
    //==============================================================================
    Owner& owner;
    std::vector<std::unique_ptr<Agent>> agents;
    std::vector<Agent*> launchedAgents; // in the order of choosing, the pending agent included
    Agent* pendingAgent = nullptr;      // chosen, launched at the start of the next step

    void launchReadyAgents()
    {
        // Launches run foreign code that may spin a message loop and request a stop or restart;
        // checking the state on every pass lets the next tick honour such a request.
        while (state == starting)
        {
            bool goOn = false;

            if (pendingAgent != nullptr)
            {
                launchPendingAgent();
                goOn = true;
            }
            else if (auto* next = findAgentToLaunch())
            {
                pendingAgent = next;
                launchedAgents.push_back (next);
                statusText = "Starting " + next->getName() + "...";
                owner.repaint();
                goOn = next->launchInSameTick();
            }
            else
            {
                juce::StringArray waitingMessages, waitingNames;

                for (auto& agent : agents)
                {
                    waitingMessages.add (agent->getWaitingMessage (owner));

                    if (!agent->launched)
                        waitingNames.add (agent->getName());
                }

                statusText = makeWaitingText (waitingMessages);
                owner.repaint();

                if (!waitingNames.isEmpty())
                    reportStallIfDue (waitingNames);
            }

            if (state == starting && areAllAgentsLaunched())
            {
                finishStart();
                return;
            }

            if (!goOn)
                return;
        }
    }

    void launchPendingAgent()
    {
        auto* agent = pendingAgent;
        const auto before = juce::Time::getMillisecondCounter();
        agent->launch (owner);
        const auto after = juce::Time::getMillisecondCounter();

        logLaunch (agent->getName(), after - before);
        agent->launched = true;
        pendingAgent = nullptr;
        restartStallClock();
    }

    Agent* findAgentToLaunch()
    {
        for (auto& agent : agents)
            if (!agent->launched && agent->canStart (owner))
                return agent.get();

        return nullptr;
    }

    bool areAllAgentsLaunched() const
    {
        return std::all_of (agents.begin(), agents.end(), [] (auto& agent) { return agent->launched; });
    }

    void stopLaunchedAgents()
    {
        while (!launchedAgents.empty())
        {
            auto* agent = launchedAgents.back();
            logStopping (agent->getName());
            agent->shutdown (owner);
            agent->launched = false;
            launchedAgents.pop_back();
        }

        // The latest request wins, should a shutdown have made one.
        state = (state == restartRequested) ? starting : stopped;
        pendingAgent = nullptr;

        if (state == starting)
            restartStallClock();
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasicStartupManager)
};

//==============================================================================
/** An agent of the application: it fills one service member of the main content component. */
using StartupAgent = BasicStartupAgent<MainContentComponent>;

/** The application's start-up manager, owned by the main content component. */
using StartupManager = BasicStartupManager<MainContentComponent>;
