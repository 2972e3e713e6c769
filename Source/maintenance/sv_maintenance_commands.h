#pragma once

#include <browser/sv_system_context.h>
#include <foundation/sv_app_services.h>
#include <ui/application_commands.h>

#include <juce_gui_basics/juce_gui_basics.h>

class ViewStack;

//==============================================================================
/**
    The library maintenance commands of the browser's menus: the resyncs (103, 7026), the
    cancelling of every download (5003), the WAL checkpoint (109), the deep clean (108), the
    clearing of the caches (111), and the diagnostic pages: the database validator (106) and the
    duplicate report (107).

    The sample browser makes one and adds its commands to its own table. Each command reads the
    services as they are when it runs, so the record must outlive this object; so must the
    component the deep clean reports over, and the page stack and page services the diagnostic
    pages open with. Message thread.
*/
class MaintenanceCommands
{
public:
    MaintenanceCommands (const SystemContext& services, juce::Component& owner, ViewStack& pages,
                         const AppServices& pageEnvironment);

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

    /** Command 106: opens a new database validator page and starts its check. */
    void runDiagnostics();

    /** Command 107: shows the duplicate report, or opens one and starts its search. */
    void findDuplicates();

private:
    const SystemContext& services;
    juce::Component& owner;
    ViewStack& pages;
    const AppServices& pageEnvironment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MaintenanceCommands)
};
