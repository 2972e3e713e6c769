/*
 * Checks which reports reach the user as a dialog and which are only logged, depending on where
 * they come from and how critical they are. A table runs shouldShow() over pairs of source and
 * level. A second test sends two reports of the same level through showIfDue() and looks at what a
 * recording notifier received, with the message queue emptied before and after.
 */
#include <common/sv_test_support.h>
#include <foundation/sv_error_dialog_policy.h>
#include <foundation/sv_log_event.h>

namespace
{
using Source = ErrorDialogPolicy::Source;

// Names the source in the failure trace of the table test.
const char* nameOf (Source source)
{
    switch (source)
    {
        case Source::logEvent:
            return "log event";
        case Source::usageLogLine:
            return "usage-log line";
        case Source::frameworkProblem:
            return "framework problem";
    }

    // Reached only for a value outside the enumeration, since each listed source returns above.
    return "?";
}
} // namespace

//==============================================================================
TEST (ErrorDialogPolicy, ErrorsAndFrameworkProblemsAreShownAndEverythingElseOnlyLogged)
{
    constexpr bool shown = true, logged = false;

    // Each row is a source, a level and the expected decision. Level 0 is the case to watch: it is
    // shown for a log event but not for a usage-log line.
    const struct
    {
        Source source;
        int criticality;
        bool expected;
    } cases[] = {
        {Source::logEvent, 0, shown},
        {Source::logEvent, Criticality::error, shown},
        {Source::logEvent, Criticality::warning, logged},
        {Source::logEvent, Criticality::info, logged},
        {Source::logEvent, Criticality::analytics, logged},
        {Source::logEvent, Criticality::none, logged},

        // Plain lines show level 1 only: level 0 was never an error there.
        {Source::usageLogLine, 0, logged},
        {Source::usageLogLine, Criticality::error, shown},
        {Source::usageLogLine, Criticality::warning, logged},
        {Source::usageLogLine, Criticality::info, logged},
        {Source::usageLogLine, Criticality::analytics, logged},

        // The helper framework reports as warnings what the user has to put right.
        {Source::frameworkProblem, Criticality::error, shown},
        {Source::frameworkProblem, Criticality::warning, shown},
        {Source::frameworkProblem, Criticality::info, shown},
    };

    for (const auto& c : cases)
    {
        // The loop shares one EXPECT line, so the trace is what tells a reader which row failed.
        SCOPED_TRACE (std::string (nameOf (c.source)) + ", level " + std::to_string (c.criticality));
        EXPECT_EQ (ErrorDialogPolicy::shouldShow (c.source, c.criticality), c.expected);
    }
}

TEST (ErrorDialogPolicy, ShowIfDueShowsTheGivenTitleAndTextOnlyWhenThePolicySaysSo)
{
    // Delivers messages left over from earlier tests before the recorder exists, so that they
    // cannot be counted here.
    svtest::deliverPendingMessages();
    svtest::RecordingNotify notifications;

    // Both calls use the warning level, so the source alone decides: the first is dropped and the
    // second is shown.
    ErrorDialogPolicy::showIfDue (Source::usageLogLine, Criticality::warning, "Message", "only logged");
    ErrorDialogPolicy::showIfDue (Source::frameworkProblem, Criticality::warning, "Settings not saved",
                                  "disk full");
    svtest::deliverPendingMessages();

    // Must stop the test on a wrong count, because the next lines read element 0.
    ASSERT_EQ (notifications.shown.size(), 1u);
    EXPECT_EQ (notifications.shown[0].title, "Settings not saved");
    EXPECT_EQ (notifications.shown[0].message, "disk full");
}
