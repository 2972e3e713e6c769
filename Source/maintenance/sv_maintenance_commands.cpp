#include "sv_maintenance_commands.h"

#include "sv_database_validator.h"
#include "sv_deep_clean_db_job.h"
#include "sv_duplicate_report.h"

#include <api/product_information_database.h>
#include <browser/sv_view_stack.h>
#include <database/local_sample_database.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_thread_pool.h>
#include <foundation/sv_utilities.h>
#include <foundation/z_crash_submitter.h>
#include <sync/server_queue.h>
#include <sync/sv_preview_agent.h>
#include <sync/sv_waveform_preview_cache.h>
#include <ui/sv_remote_image.h>

namespace
{
// The usage log names the browser, whose menus the commands are in.
const char* const maintenanceLogSource = "sample_browser";

/** How long the checkpoint waits for the library to be free (the database's own limit). */
constexpr int maintenanceCheckpointWaitMs = 5000;

void logMaintenanceValue (int line, const juce::String& value)
{
    logAnalyticsValue (maintenanceLogSource, line, "commandManager", value);
}

void logMaintenanceError (const juce::String& message, int line)
{
    LogEvent ({}, Criticality::error, message, maintenanceLogSource, line).post();
}

/** Deletes a cache folder with everything in it and makes it again, empty. */
void recreateMaintenanceFolder (const juce::File& folder)
{
    folder.deleteRecursively();

    if (!folder.isDirectory() && folder.createDirectory().failed())
        logMaintenanceError ("error creating: " + folder.getFullPathName(), __LINE__);
}
} // namespace

//==============================================================================
MaintenanceCommands::MaintenanceCommands (const SystemContext& servicesToUse, juce::Component& ownerToReportOver,
                                          ViewStack& pagesToUse, const AppServices& pageEnvironmentToUse)
    : services (servicesToUse), owner (ownerToReportOver), pages (pagesToUse), pageEnvironment (pageEnvironmentToUse)
{
}

void MaintenanceCommands::addTo (CommandCallbacks& table)
{
    table[106] = [this] { runDiagnostics(); };
    table[107] = [this] { findDuplicates(); };
    table[103] = [this]
    {
        logMaintenanceValue (__LINE__, "resync");

        // The request is a flag the inbound processor takes and clears in one step, so asking
        // twice before it comes round gives one resync.
        if (auto* queue = services.serverQueue)
            queue->requestInboundReset();
    };

    table[7026] = [this]
    {
        logMaintenanceValue (__LINE__, "resync Collections");

        if (auto* queue = services.serverQueue)
            queue->requestFullCollectionSync();
    };

    // The queue's memory thread is the only writer of the disk queue; the sweep runs there.
    table[5003] = [this]
    {
        if (auto* queue = services.serverQueue)
            queue->cancelAllDownloads();
    };

    table[109] = [this] { checkpointLibrary(); };
    table[108] = [this] { startLibraryDeepClean(); };
    table[111] = [this] { clearCaches(); };
}

void MaintenanceCommands::checkpointLibrary()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* library = services.localDatabase;

    if (library == nullptr)
        return;

    // The database waits, polling, until no transaction runs, at most the fixed limit.
    if (!library->getDb().checkpoint (false))
        logMaintenanceError ("Did not manage a checkpoint after " + juce::String (maintenanceCheckpointWaitMs) +
                                 " ms.",
                             __LINE__);
}

void MaintenanceCommands::startLibraryDeepClean()
{
    auto* library = services.localDatabase;
    auto* pool = services.threadPool;

    // A pool that is shutting down is past the point where a VACUUM may still start.
    if (library == nullptr || pool == nullptr || pool->isShutdown)
        return;

    auto job = std::make_unique<DeepCleanDbJob> (*pool, &owner, library->getDb());
    job->setJobName ("DeepCleanLocalDb");
    pool->addJob (std::move (job));
}

void MaintenanceCommands::clearCaches()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Each step stands alone: one that fails has logged why, and the next runs all the same.
    juce::ImageCache::releaseUnusedImages();

    if (auto* previews = services.previewDownloadAgent)
    {
        // The agent writes into its folder from its thread: the folder is only replaced while
        // that thread is stopped.
        stopThreadOrCrash (*previews);
        recreateMaintenanceFolder (PreviewDownloadAgent::getPreviewCacheFolder());
        previews->startThread();
    }

    // The catalogue's file lies beside its cache folder, not in it, so its connections, which
    // other threads are using, stay open.
    if (auto* catalogue = services.productDatabase)
        catalogue->clearCacheFolder();

    if (auto* waveforms = services.waveformPreviewCache)
    {
        auto* statement = waveforms->getDatabase().prepare ("delete from cachedata");
        const StatementResetter resetter (statement);

        if (!statement->step())
            logMaintenanceError ("Could not clear the waveform preview cache", __LINE__);
    }

    {
        // Taking the shared cache makes it when nobody holds it; letting go here destroys it
        // again when this was the only holder.
        const juce::SharedResourcePointer<RemoteImageCache> images;
        recreateMaintenanceFolder (images->getFolder());
    }
}

//==============================================================================
void MaintenanceCommands::runDiagnostics()
{
    // A new page each time: each run is a record of the library at that moment.
    auto* page = new SvDatabaseValidator (pageEnvironment, &pages);

    // The stack owns its pages, also one it refuses, which it deletes at once.
    if (pages.addLayer (page, true))
        page->startThread();
}

void MaintenanceCommands::findDuplicates()
{
    if (pages.showLayerNamed ("Duplicate Report") != nullptr)
        return;

    auto* page = new SvDuplicateReport (pageEnvironment, &pages);

    if (pages.addLayer (page, true))
        page->startSearch();
}
