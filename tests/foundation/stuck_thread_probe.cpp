// A program that owns a thread which ignores every request to stop, and then stops it the way the
// application stops its threads. The test runs it as a child process, because the expected
// outcome is that the process ends.

#include <foundation/sv_utilities.h>
#include <foundation/z_crash_submitter.h>

#include <juce_events/juce_events.h>

#include <atomic>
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
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: stuck_thread_probe <data folder>" << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    SvAnalyticsManager analytics (juce::File (juce::CharPointer_UTF8 (argv[1])), "Sonivault");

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
