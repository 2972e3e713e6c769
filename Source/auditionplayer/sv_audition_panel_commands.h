#pragma once

#include <ui/application_commands.h>

#include <juce_gui_basics/juce_gui_basics.h>

class EditorTrackSelector;
class SimpleMessageManager;

//==============================================================================
/**
    The browser's commands over its audition panel: "Previous Track" (5406) and "Next Track"
    (5407), which step the loop editor's track selection, and "Export to chosen location" (7023),
    which the panel's export buttons answer on the bus.

    The sample browser makes one, adds its commands to its own table and hands it the track
    selector of its audition player. The bus is the application's and outlives this object; the
    selector is not owned and must be cleared before it goes. Message thread.
*/
class AuditionPanelCommands
{
public:
    explicit AuditionPanelCommands (SimpleMessageManager& bus);

    /** Adds the commands, each calling into this object. */
    void addTo (CommandCallbacks& table);

    /** The loop editor's track selector the track commands step through; none until there is a
        loop editor.
    */
    void setTrackSelector (EditorTrackSelector* selector) noexcept { trackSelector = selector; }

    /** Selects the track a step (1 or -1) from the selected one, wrapping around the list;
        nothing without a selector.
    */
    void selectNeighbourTrack (int step);

private:
    SimpleMessageManager& bus;
    EditorTrackSelector* trackSelector = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionPanelCommands)
};
