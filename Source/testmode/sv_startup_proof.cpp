#include "sv_startup_proof.h"

#include <ctime>
#include <unistd.h>

namespace
{
/** The process's age in milliseconds from the system's record of it, or a negative number. */
double readProcessAgeMs()
{
    // Field 22 of /proc/self/stat is the start in clock ticks after boot, counted on the clock
    // that goes on through a suspend. The name before it is in brackets and may hold spaces.
    const auto stat = juce::File ("/proc/self/stat").loadFileAsString();
    const auto afterName = stat.fromLastOccurrenceOf (")", false, false);

    juce::StringArray fields;
    fields.addTokens (afterName, " ", {});
    fields.removeEmptyStrings();

    // The fields after the name begin with field 3, the state.
    constexpr int startTimeIndex = 22 - 3;
    const auto ticksPerSecond = (double)::sysconf (_SC_CLK_TCK);
    timespec now{};

    if (fields.size() <= startTimeIndex || ticksPerSecond <= 0.0 ||
        ::clock_gettime (CLOCK_BOOTTIME, &now) != 0)
        return -1.0;

    const auto startedMs = (double)fields[startTimeIndex].getLargeIntValue() * 1000.0 / ticksPerSecond;
    const auto nowMs = (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1.0e6;
    return nowMs - startedMs;
}
} // namespace

//==============================================================================
StartupProof::StartupProof (Host& hostToWatch, double processStartTime, Outlet outletToUse, Clock clockToUse)
    : host (hostToWatch), processStart (processStartTime), outlet (std::move (outletToUse)),
      clock (clockToUse ? std::move (clockToUse)
                        : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
    startTimer (pollIntervalMs);
}

StartupProof::~StartupProof()
{
    stopTimer();
}

double StartupProof::getProcessStartTime()
{
    static const double start = []
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        const auto age = readProcessAgeMs();
        return age >= 0.0 ? now - age : now;
    }();

    return start;
}

void StartupProof::poll()
{
    if (isFinished())
        return;

    if (const auto painted = host.getBrowserFirstPaintTime(); painted > 0.0)
    {
        if (outlet.print)
            outlet.print ("startup proof: browser up after " +
                          juce::String (juce::roundToInt (painted - processStart)) + " ms");

        finish (0);
    }
    else if (clock() - processStart > startLimitMs)
    {
        if (outlet.print)
            outlet.print ("startup proof failed: the browser never came up");

        finish (1);
    }
}

void StartupProof::finish (int code)
{
    stopTimer();
    exitCode = code;

    if (outlet.finish)
        outlet.finish (code);
}
