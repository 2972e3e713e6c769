#pragma once

#include "sv_startup_manager.h"

#include <foundation/sv_log_event.h>

#include <memory>
#include <vector>

//==============================================================================
/**
    The application's start-up agents, one per long-lived service, in the order that decides
    which service is chosen first when several are ready:

    network, bridgeway api, advanced product database, api, tag manager, account information,
    tag model, preview download agent, link cache, user interface, own content, history,
    collections system, pack favourites, server queue, product information database, database,
    RemotePreviewPlayer Manager, archive database, backup manager, integration, waveform preview
    cache.

    Each agent waits for the services its own needs, creates its service in the main content
    component's slot and deletes it again; the user interface waits for nearly everything and so
    always comes last.
*/
std::vector<std::unique_ptr<StartupAgent>> createStartupAgents();

/** The WARNING record the tag catalogue's errors become: the message, and the item's dashed id
    as "uuid" unless the item is the null id.
*/
LogEvent makeTagManagerErrorRecord (const juce::String& message, const juce::Uuid& item);
