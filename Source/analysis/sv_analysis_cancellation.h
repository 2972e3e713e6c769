#pragma once

namespace SvAnalysis
{
/** True when whoever runs the current analysis wants it to stop: the current juce::Thread has been
    asked to exit, or, on a thread-pool thread, the current job has been asked to stop.

    Long analyses poll this between units of work so that quitting, or a pool dropping its jobs, does
    not wait for a whole file. On a thread JUCE does not know (the main thread of a tool) it is false.
*/
bool isAnalysisCancelled() noexcept;
} // namespace SvAnalysis
