/*
 * Holds the part of start-up that does not depend on the owner's type: requests, status text, log
 * records and stall detection. A request only sets the state and runs the timer; the derived
 * manager's next tick does the launching or stopping. That tick code calls back here after a
 * launch, on completion, and while agents are still waiting.
 */
#include "sv_startup_manager.h"

StartupManagerBase::StartupManagerBase() : startTime (juce::Time::currentTimeMillis())
{
    // The timer runs from now on; states stopped and allLaunched let its ticks pass.
    startTimer (tickIntervalMs);
}

StartupManagerBase::~StartupManagerBase()
{
    stopTimer();
}

void StartupManagerBase::requestRestart()
{
    JUCE_ASSERT_MESSAGE_THREAD
    state = restartRequested;
    // Needed because finishStart() stops the timer; without it, a request made after a complete
    // start would never be handled.
    startTimer (tickIntervalMs);
}

void StartupManagerBase::requestStop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    state = stopRequested;
    startTimer (tickIntervalMs);
}

//==============================================================================
void StartupManagerBase::logLaunch (const juce::String& agentName, juce::uint32 milliseconds)
{
    logger.log ("StartupManager::launched " + agentName + " in " + juce::String (milliseconds));
}

void StartupManagerBase::logStopping (const juce::String& agentName)
{
    logger.log ("StartupManager::stopping " + agentName);
}

juce::String StartupManagerBase::makeWaitingText (const juce::StringArray& waitingMessages)
{
    juce::StringArray shown (waitingMessages);
    // With false, only zero-length texts go and whitespace-only ones stay: "", "A", "", "B" gives
    // "A - B".
    shown.removeEmptyStrings (false);

    return shown.isEmpty() ? juce::String ("Please wait...") : shown.joinIntoString (" - ");
}

void StartupManagerBase::finishStart()
{
    state = allLaunched;
    stopTimer();

    // A fixed source name and line rather than this file's, so the usage statistics find the
    // record under the same key whatever build sent it.
    LogEvent record ({}, Criticality::info, "StartupManager:: startup took", "sv_startup_agents", 726);
    record.properties.set ("duration_ms", juce::String (juce::Time::currentTimeMillis() - startTime));
    record.logTo (logger);
}

void StartupManagerBase::restartStallClock() noexcept
{
    stallClockStart = juce::Time::getMillisecondCounter();
    stallReported = false;
}

void StartupManagerBase::reportStallIfDue (const juce::StringArray& waitingAgentNames)
{
    if (stallReported)
        return;

    // Unsigned subtraction stays right when the 32-bit counter wraps: from 0xFFFFFF00 to 0x100
    // gives 512 ms.
    const auto waitedMs = juce::Time::getMillisecondCounter() - stallClockStart;

    // A negative delay counts as 0 and reports on the first waiting tick; cast directly, -1 would
    // become about 49 days.
    if (waitedMs < (juce::uint32)juce::jmax (0, stallReportDelayMs))
        return;

    // Stays set until restartStallClock() clears it, otherwise each 25 ms tick would log the error
    // again.
    stallReported = true;

    const auto names = waitingAgentNames.joinIntoString (", ");

    LogEvent ("Sonivault is taking longer than usual to start. Still waiting to start: " + names +
                  ". Sonivault keeps waiting; if this does not change, please restart it.",
              Criticality::error, "StartupManager:: agents still waiting", __FILE__, __LINE__)
        .withDuration ((int)waitedMs)
        .withAdditionalData (names)
        .logTo (logger);
}
