#pragma once

#include <juce_core/juce_core.h>

/**
    Writes a crash file when the process dies of a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
    SIGABRT): the signal, the build tag and a backtrace.

    The handler runs on an alternate stack and uses only async-signal-safe calls; it asks the user
    nothing (that happens at the next start, see SvAnalyticsManager). It then lets the signal take
    its default course, so the process still ends as it would have.

    Installed once per process; later calls only change the file that a crash writes.
    The handler stays installed for the rest of the process.
*/
void installCrashHandler (const juce::File& crashFile);

/** True when the marker file "disable_sonivault_crash_handler.txt" exists in the user's home
    folder: developers use it to keep their debugger's view of a crash.
*/
bool isCrashHandlerDisabled();
