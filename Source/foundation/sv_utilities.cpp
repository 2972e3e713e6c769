#include "sv_utilities.h"

#include "sv_log_event.h"
#include "z_crash_submitter.h"

#include <cstdlib>
#include <iostream>
#include <regex>

void stopThreadOrCrash (juce::Thread& thread, int timeoutMs)
{
    thread.signalThreadShouldExit();
    thread.notify();

    if (thread.waitForThreadToExit (timeoutMs))
        return;

    endProcessBecauseWorkWillNotStop ("Serious problem: failed to stop thread. Please restart sonivault.",
                                      thread.getThreadName());
}

void endProcessBecauseWorkWillNotStop (const juce::String& message, const juce::String& additionalData)
{
    LogEvent ({}, Criticality::error, message, __FILE__, __LINE__).withAdditionalData (additionalData).post();

    SvAnalyticsManager::flushPendingEntries (2000);
    std::cerr << message << " (" << additionalData << ")" << std::endl;

    // The work may still be touching objects that are about to be destroyed: end the process at
    // once rather than run destructors under it.
    std::_Exit (EXIT_FAILURE);
}

bool isUuidText (const juce::String& text)
{
    // A UUID has exactly 36 characters; checking that first keeps long texts out of the matcher.
    if (text.length() != 36)
        return false;

    static const std::regex pattern (
        "[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}",
        std::regex::ECMAScript | std::regex::icase | std::regex::optimize);

    return std::regex_match (text.toStdString(), pattern);
}
