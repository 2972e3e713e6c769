// A program for the outcomes a test cannot survive in its own process. The tests run it as a
// child process:
//   foundation_probe stuck-thread <data folder>   stops a thread that ignores every request
//   foundation_probe crash <data folder>          dies of a segmentation fault

#include <foundation/sv_utilities.h>
#include <foundation/z_crash_submitter.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <iostream>

namespace
{
class StuckThread  : public juce::Thread
{
public:
    StuckThread()  : juce::Thread ("sv stuck worker") {}

    void run() override
    {
        started = true;

        while (! released)
            juce::Thread::sleep (5);
    }

    std::atomic<bool> started { false }, released { false };
};

int stopAStuckThread()
{
    StuckThread stuck;
    stuck.startThread();

    while (! stuck.started)
        juce::Thread::sleep (1);

    stopThreadOrCrash (stuck, 200);

    // Only reached if the process was not ended.
    stuck.released = true;
    stuck.stopThread (1000);
    return 0;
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

    return 2;
}
