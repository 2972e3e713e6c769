#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class UserContentQueue;

namespace zel
{
class AppOptions;
}

namespace user_content
{
struct UiStats;
}

//==============================================================================
/**
    What the worker thread asks of the analysis pool. The worker takes a nullable pointer: without
    a pool, analysis counts as paused and items awaiting analysis simply wait.
*/
class UcAnalysisPoolInterface
{
public:
    virtual ~UcAnalysisPoolInterface() = default;

    /** True while analysis jobs run. Any thread. */
    virtual bool isBusy() const = 0;

    /** Reads the analysis options and loads the taggers; called once by the worker at start-up. */
    virtual void prepare (zel::AppOptions& options) = 0;

    /** Feeds queued and flagged items to the pool until indexing work is queued, analysis is
        paused or nothing is left; updates the counts and answers true when items changed.
        Runs on the worker thread.
    */
    virtual bool runAnalysis (UserContentQueue& queue, user_content::UiStats& stats) = 0;

    /** Removes every job, interrupting running ones; false when they did not end in time. */
    virtual bool removeAllJobs (int timeoutMs) = 0;

    /** Called when a job finishes, so the worker can go on; set by the manager. */
    virtual void setWakeFunction (std::function<void()> wake) = 0;
};
