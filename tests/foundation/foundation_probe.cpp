// A program for the outcomes a test cannot survive in its own process. The tests run it as a
// child process:
//   foundation_probe stuck-thread <data folder>   stops a thread that ignores every request
//   foundation_probe crash <data folder>          dies of a segmentation fault
//   foundation_probe stuck-fetch <data folder>    destroys a lazy-data agent whose fetch will not stop

#include <foundation/sv_lazy_data.h>
#include <foundation/sv_utilities.h>
#include <foundation/z_crash_submitter.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <iostream>

namespace
{
class StuckThread : public juce::Thread
{
public:
    StuckThread() : juce::Thread ("sv stuck worker") {}

    void run() override
    {
        started = true;

        while (!released)
            juce::Thread::sleep (5);
    }

    std::atomic<bool> started{false}, released{false};
};

int stopAStuckThread()
{
    StuckThread stuck;
    stuck.startThread();

    while (!stuck.started)
        juce::Thread::sleep (1);

    stopThreadOrCrash (stuck, 200);

    // Only reached if the process was not ended.
    stuck.released = true;
    stuck.stopThread (1000);
    return 0;
}

/** An agent whose fetch never looks at its stop request. */
class StuckAgent : public LazyDataBackgroundAgent<juce::String, int>
{
public:
    explicit StuckAgent (juce::ThreadPool& poolToUse) : LazyDataBackgroundAgent (poolToUse, 200) {}
    ~StuckAgent() override { shutdownJobs(); }

    bool populate (const SourceMap&, const std::function<bool()>&) override
    {
        fetching = true;

        for (;;)
            juce::Thread::sleep (10);
    }

    std::atomic<bool> fetching{false};
};

int destroyAStuckFetch()
{
    juce::ThreadPool pool (1);
    auto agent = std::make_unique<StuckAgent> (pool);
    LazyData<juce::String> value;
    agent->request (1, value);

    while (!agent->fetching)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    agent.reset();
    return 0; // only reached if the process was not ended
}

int crash()
{
    std::raise (SIGSEGV);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: foundation_probe stuck-thread|crash <data folder>" << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    const juce::String mode (argv[1]);
    SvAnalyticsManager analytics (juce::File (juce::CharPointer_UTF8 (argv[2])), "Sonivault");

    if (mode == "stuck-thread")
        return stopAStuckThread();

    if (mode == "crash")
        return crash();

    if (mode == "stuck-fetch")
        return destroyAStuckFetch();

    return 2;
}
