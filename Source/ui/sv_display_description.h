#pragma once

#include <foundation/z_crash_submitter.h>

/**
    Describes the displays for the usage-event log's system-information records: each display's
    user area as "x y width height", joined by ";", and the main display's scale factor.

    Install it with SvAnalyticsManager::setDisplayDescriber (describeDisplays) before the manager
    is made. Message thread; needs a connection to the windowing system.
*/
SvAnalyticsManager::DisplayDescription describeDisplays();
