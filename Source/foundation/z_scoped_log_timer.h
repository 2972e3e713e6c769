#pragma once

#include "sv_log_event.h"

class SvLogger;

/**
    Measures how long a scope takes and records a usage event when it was slow or failed.

    @code
    ScopedLogTimer timer ("page_download", 20000);
    if (! download())
        timer.fail (errorText);
    @endcode

    When the scope ends (also through an exception): a failed timer records operation + " failed"
    with its duration and the failure text; otherwise a run longer than the minimum records
    operation + " completed" with its duration and the data pairs. Quicker successful runs record
    nothing. With a logger, the record is also written to that channel.
*/
class ScopedLogTimer
{
public:
    /** Starts timing. A successful run of at most minimumMs is not recorded. */
    ScopedLogTimer (const juce::String& operationName, int minimumMs);

    /** Starts timing; the record is also written to the logger, which must outlive the timer. */
    ScopedLogTimer (const juce::String& operationName, int minimumMs, SvLogger* logger);

    ~ScopedLogTimer();

    /** Marks the operation as failed; it is then recorded whatever its duration. */
    void fail (const juce::String& reason);

    /** Named values recorded with a completed run as "array_data_" + key. */
    juce::StringPairArray data{true};

private:
    bool failed = false;
    const juce::int64 startMs;
    juce::String failureText;
    const juce::String operation;
    SvLogger* const logger;
    const int minimumMs;

    JUCE_DECLARE_NON_COPYABLE (ScopedLogTimer)
};
