#pragma once

#include <juce_events/juce_events.h>

#include <functional>

//==============================================================================
/**
    The timed start of "--startup-proof": it waits for the sample browser's first paint and
    writes one line with the time from the process's start to that paint,

        startup proof: browser up after N ms

    then ends the run with exit code 0. When no browser has painted within startLimitMs the run
    ends with 1 and "startup proof failed: the browser never came up".

    What it watches is behind Host, which the program fills from its main content. It polls on a
    short timer of the message thread, the only thread it runs on; the time it reports is the
    one the browser noted at its paint, not the poll's.
*/
class StartupProof : private juce::Timer
{
public:
    /** What the proof watches. Every call comes from the message thread. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** When the current sample browser first painted, in the clock's milliseconds; 0 while
            there is no browser or it has not painted yet.
        */
        virtual double getBrowserFirstPaintTime() = 0;
    };

    /** Where the line goes (standard output in the program), and what ends the run. */
    struct Outlet
    {
        std::function<void (const juce::String& line)> print;
        std::function<void (int exitCode)> finish;
    };

    /** Milliseconds of a steadily rising clock; the high-resolution counter unless a test gives
        its own.
    */
    using Clock = std::function<double()>;

    /** Starts watching at once. processStart is the clock's time at the start of the process
        (see getProcessStartTime()). The host must outlive the proof.
    */
    StartupProof (Host& host, double processStart, Outlet outlet, Clock clock = {});
    ~StartupProof() override;

    /** Ends the run when the browser has painted, or when the limit has passed; the timer calls it. */
    void poll();

    /** Whether the run is over, with which exit code (-1 while it runs). */
    bool isFinished() const noexcept { return exitCode >= 0; }
    int getExitCode() const noexcept { return exitCode; }

    /** The time of the high-resolution counter at which the process began: read from the
        system's record of the process, so the loading of the program and the making of the
        application object count too. Without that record, the time of the first call.
    */
    static double getProcessStartTime();

    /** How long after the process's start the browser may take to paint. */
    static constexpr double startLimitMs = 180000.0;
    /** The timer's period. */
    static constexpr int pollIntervalMs = 10;

private:
    void timerCallback() override { poll(); }
    void finish (int code);

    Host& host;
    const double processStart;
    const Outlet outlet;
    const Clock clock;
    int exitCode = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StartupProof)
};
