/*
 * Notes the wall-clock time on construction and decides in the destructor whether the run is worth
 * a usage event.
 */
#include "z_scoped_log_timer.h"

#include "z_file_logger.h"

ScopedLogTimer::ScopedLogTimer (const juce::String& operationName, int minimum)
    : ScopedLogTimer (operationName, minimum, nullptr)
{
}

ScopedLogTimer::ScopedLogTimer (const juce::String& operationName, int minimum, SvLogger* channel)
    : startMs (juce::Time::currentTimeMillis()), operation (operationName), logger (channel),
      minimumMs (minimum)
{
}

void ScopedLogTimer::fail (const juce::String& reason)
{
    failed = true;
    failureText = reason;
}

ScopedLogTimer::~ScopedLogTimer()
{
    const auto duration = (int)(juce::Time::currentTimeMillis() - startMs);

    // With a minimum of 20000, a successful run of 20000 ms is dropped and one of 20001 ms is
    // recorded; fail() bypasses the test.
    if (!failed && duration <= minimumMs)
        return;

    LogEvent event ({}, Criticality::info, operation + (failed ? " failed" : " completed"), __FILE__,
                    __LINE__);
    event.withDuration (duration);

    // The data pairs of a failed run are left out.
    if (failed)
        event.withAdditionalData (failureText);
    else if (data.size() > 0)
        event.withArrayData (data);

    if (logger != nullptr)
        event.logTo (*logger);
    else
        event.post();
}
