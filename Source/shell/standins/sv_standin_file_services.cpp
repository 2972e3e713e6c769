/*
 * Answers every install request with an empty list and logs the first.
 */
#include "sv_standin_file_services.h"

#include <database/cloud_item.h>
#include <foundation/sv_log_event.h>

//==============================================================================
juce::StringArray StandinContentFileInstaller::installContentFile (const CloudItem&)
{
    // exchange returns the old value, so one thread alone sees false.
    if (!toldOnce.exchange (true))
        SV_LOG_EVENT ({}, Criticality::info, "content installer not available: nothing installed").post();

    return {};
}
