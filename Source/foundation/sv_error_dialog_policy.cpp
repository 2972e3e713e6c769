#include "sv_error_dialog_policy.h"

#include "sv_log_event.h"
#include "sv_notify.h"

namespace ErrorDialogPolicy
{

bool shouldShow (Source source, int criticality) noexcept
{
    switch (source)
    {
        case Source::logEvent:
            return criticality <= Criticality::error;
        case Source::usageLogLine:
            return criticality == Criticality::error;
        case Source::frameworkProblem:
            return true;
    }

    jassertfalse; // a source without a rule: say nothing rather than guess
    return false;
}

void showIfDue (Source source, int criticality, const juce::String& title, const juce::String& text)
{
    if (shouldShow (source, criticality))
        SvNotify::showMessageAsync (title, text);
}

} // namespace ErrorDialogPolicy
