/*
 * Puts three entries into a command table: one posts a message on the bus, the other two log their
 * use and move the track selection by one.
 */
#include "sv_audition_panel_commands.h"

#include "sv_master_action_panel.h"

#include <editor_views/editor_track_selector.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_crash_submitter.h>

namespace
{
// The usage log names the browser, whose menus the commands are in.
const char* const panelCommandsLogSource = "sample_browser";
} // namespace

//==============================================================================
AuditionPanelCommands::AuditionPanelCommands (SimpleMessageManager& busToUse) : bus (busToUse)
{
}

// The entries capture this object by pointer, so the table must not run them after it has gone.
void AuditionPanelCommands::addTo (CommandCallbacks& table)
{
    table[7023] = [this] { bus.post<AuditionMasterActions::ExportCommandMessage>(); };

    table[5406] = [this]
    {
        logAnalyticsValue (panelCommandsLogSource, __LINE__, "previous track", "previous track");
        selectNeighbourTrack (-1);
    };

    table[5407] = [this]
    {
        logAnalyticsValue (panelCommandsLogSource, __LINE__, "next track", "next track");
        selectNeighbourTrack (1);
    };
}

void AuditionPanelCommands::selectNeighbourTrack (int step)
{
    if (trackSelector == nullptr)
        return;

    // Steps in the order shown on screen, which need not be index order; an empty result leaves
    // the selection alone.
    if (const auto next = EditorTrackSelector::findSteppedTrack (
            trackSelector->getTrackIndicesInDisplayOrder(), trackSelector->getSelectedTrackIndex(), step))
        trackSelector->selectTrack (*next);
}
