#include "zel_problem_reporter.h"

#include <iostream>

namespace zel
{

namespace
{
// Guards the sink pointer and serialises reports, so that setSink (nullptr) returning
// means no report is still running inside the old sink.
juce::CriticalSection& getSinkLock()
{
    static juce::CriticalSection lock;
    return lock;
}

ProblemReporter::Sink* currentSink = nullptr;
} // namespace

void ProblemReporter::report (const juce::String& title, const juce::String& message)
{
    const juce::ScopedLock sl (getSinkLock());

    if (currentSink != nullptr)
        currentSink->problemReported (title, message);
    else
        std::cerr << title << ": " << message << std::endl;
}

void ProblemReporter::setSink (Sink* newSink)
{
    const juce::ScopedLock sl (getSinkLock());
    currentSink = newSink;
}

ProblemReporter::Sink* ProblemReporter::getSink()
{
    const juce::ScopedLock sl (getSinkLock());
    return currentSink;
}

} // namespace zel
