#pragma once

#include <juce_core/juce_core.h>

/**
    Stops one of the application's own threads: asks it to exit, wakes it, and waits.

    A thread that has not stopped within the time limit can no longer be shut down safely, so the
    process ends: the record "Serious problem: failed to stop thread. Please restart sonivault."
    (with the thread's name) is first written to the usage-event log on the calling thread, at
    ERROR level, so it survives the exit.

    Call it from the thread that owns the stopped thread, normally the message thread; it blocks
    for up to timeoutMs.
*/
void stopThreadOrCrash (juce::Thread& thread, int timeoutMs = 20000);

/**
    Ends the process because work that must stop will not: a thread or a job is still running
    code that touches objects about to be destroyed, so going on would crash later or hang.

    The record (ERROR level, with the additional data) is written to the usage-event log on the
    calling thread first, so it survives the exit; then the process ends at once, without running
    destructors. Never returns.
*/
[[noreturn]] void endProcessBecauseWorkWillNotStop (const juce::String& message,
                                                    const juce::String& additionalData);

/** True when the whole text is a dashed UUID of version 1 to 5 and variant 8, 9, a or b, in
    either case. Braces or any other surrounding text make it false.
*/
bool isUuidText (const juce::String& text);
