#pragma once

#include <browser/sv_system_context.h>
#include <ui/application_commands.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The library maintenance commands of the browser's menus: the resyncs (103, 7026), the
    cancelling of every download (5003), the WAL checkpoint (109), the deep clean (108) and the
    clearing of the caches (111).

    The sample browser makes one and adds its commands to its own table. Each command reads the
    services as they are when it runs, so the record must outlive this object; so must the
    component the deep clean reports over. Message thread.
*/
class MaintenanceCommands
{
public:
    MaintenanceCommands (const SystemContext& services, juce::Component& owner);

    /** Adds the commands, each calling into this object. */
    void addTo (CommandCallbacks& table);

    /** A passive WAL checkpoint of the library, waiting at most 5000 ms for it to be free; a
        failure is only logged. Message thread.
    */
    void checkpointLibrary();

    /** Queues the VACUUM and truncating checkpoint of the library on the services' pool, unless
        the pool is shutting down.
    */
    void startLibraryDeepClean();

    /** Empties the image, preview, catalogue, waveform and remote-image caches, one after the
        other; a step that fails is logged and the next still runs. Message thread.
    */
    void clearCaches();

private:
    const SystemContext& services;
    juce::Component& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MaintenanceCommands)
};
