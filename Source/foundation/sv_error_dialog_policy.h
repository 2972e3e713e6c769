#pragma once

#include <juce_core/juce_core.h>

/**
    The one rule for which logged problems the user also sees as a message dialog.

    The logging code records problems and hands each one here; it never decides by itself whether
    a record becomes a dialog, so the rule can be read, tested and changed in one place.
*/
namespace ErrorDialogPolicy
{
/** Where a problem that may be shown comes from. */
enum class Source
{
    logEvent,        // a LogEvent being posted
    usageLogLine,    // a plain line of the usage-event log (logAnalyticsEvent)
    frameworkProblem // a problem the helper framework reports (a settings file not saved, ...)
};

/** True when the problem is shown to the user as well as logged:
    - a LogEvent of level 1 (error), or of level 0, which older call sites still use for errors;
    - a usage-log line of level 1 exactly;
    - every problem the helper framework reports, whatever its level: the user has to act on it
      (free some disk space, fix a folder's permissions), so it is never only logged.
    Pure; any thread.
*/
bool shouldShow (Source source, int criticality) noexcept;

/** Shows the title and text through SvNotify::showMessageAsync() when shouldShow() says so, and
    does nothing otherwise. Any thread: the dialog itself appears later, on the message thread.
*/
void showIfDue (Source source, int criticality, const juce::String& title, const juce::String& text);
} // namespace ErrorDialogPolicy
