#pragma once

#include <juce_core/juce_core.h>

namespace zel
{

/**
    Where the helper framework sends problems it cannot solve itself, such as a settings file
    that could not be saved or a data folder that could not be created.

    The framework sits below the application's logging and notification services, so it only
    knows this narrow seam. The application installs a Sink at start-up that logs the problem and
    tells the user; without one, problems are written to standard error so that nothing is lost
    silently.
*/
class ProblemReporter
{
public:
    /** Receives reported problems. Called on whatever thread reported the problem. */
    class Sink
    {
    public:
        virtual ~Sink() = default;

        /** @param title    a short heading for the user, such as "Error"
            @param message  the full description, including paths or system errors
        */
        virtual void problemReported (const juce::String& title, const juce::String& message) = 0;
    };

    /** Sends a problem to the installed sink. Safe from any thread. */
    static void report (const juce::String& title, const juce::String& message);

    /** Installs the sink that receives every later report, replacing any earlier one.
        The sink is not owned; pass nullptr before it is destroyed. A sink must not install
        another sink from inside problemReported().
    */
    static void setSink (Sink* newSink);

    /** Returns the sink currently installed, or nullptr. */
    static Sink* getSink();
};

} // namespace zel
