/*
 * Serves stored waveform previews from an SQLite table and passes misses on to a queue that shares
 * the same connection. A component first calls prepareComponent(), which checks the item, derives
 * the hash and reads the table; requestPreview() then chooses between a local file and the web
 * service. Trimming runs apart from this in a cycle: the timer starts the thread, the thread trims
 * once and restarts the timer. The enabled flag guards reads and requests, and it is set only once
 * the table and the queue exist.
 */
#include "sv_waveform_preview_cache.h"

#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <database/z_sqlite.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_utilities.h>
#include <foundation/z_file_logger.h>

#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

namespace
{
constexpr const char* cacheSourceName = "sv_waveform_preview_cache";

// The caller passes its own line number, so the log points at the place that failed and not at
// this helper.
void postCacheWarning (const juce::String& message, int line)
{
    LogEvent ({}, Criticality::warning, message, cacheSourceName, line).post();
}
} // namespace

//==============================================================================
WaveformPreviewCache::WaveformPreviewCache (GenericApi& apiToUse, LocalSampleDatabase&,
                                            const juce::File& databaseFile, Setup setupToUse)
    : juce::Thread ("Waveform Preview Cache Cleanup"), api (apiToUse), setup (std::move (setupToUse)),
      database (std::make_unique<SqliteDB>()), log (std::make_unique<SvDebugLogger> ("WaveformPreviewCache"))
{
    auto* options = zel::getAppOptions();
    const bool disabled = isDisabledByCommandLine (setup.commandLine) ||
                          (options != nullptr && (bool)options->getValue (SettingsKeys::disable_waveforms));

    // On failure the queue stays null and enabled stays false. Code that uses the queue must
    // therefore test enabled first, as requestPreview() and prepareComponent() do.
    if (database->open (databaseFile.getFullPathName(), 0).failed() || prepareTable().failed())
        return;

    // Built even when the cache is disabled, so getQueue() gives an object whose thread was not
    // started here.
    queue = std::make_unique<WaveformPreviewQueue> (*database, *log, api, setup.queueTiming);

    if (disabled)
        return;

    enabled = true;
    startTimer (setup.firstTrimDelayMs);
    queue->startThread (juce::Thread::Priority::low);
    api.addListener (this);
    listening = true;
}

WaveformPreviewCache::WaveformPreviewCache (GenericApi& apiToUse, LocalSampleDatabase& library,
                                            const juce::File& databaseFile)
    : WaveformPreviewCache (apiToUse, library, databaseFile,
                            []
                            {
                                Setup defaults;
                                defaults.commandLine =
                                    juce::JUCEApplicationBase::getCommandLineParameterArray();
                                return defaults;
                            }())
{
}

WaveformPreviewCache::~WaveformPreviewCache()
{
    // The order matters. The trim thread and the queue both use the database, so both must be gone
    // before it is closed. The listener is removed only if it was added, which a disabled or
    // failed start never reaches.
    stopThreadOrCrash (*this);
    queue.reset();

    if (listening)
        api.removeListener (this);

    stopTimer();
    database.reset();
}

//==============================================================================
bool WaveformPreviewCache::isDisabledByCommandLine (const juce::StringArray& parameters)
{
    for (auto& parameter : parameters)
        if (parameter.trim().equalsIgnoreCase ("--no-waveforms"))
            return true;

    return false;
}

juce::MemoryBlock WaveformPreviewCache::hashFromFingerprint (const juce::String& fingerprint)
{
    // Both tests are needed because loadFromHexString() skips characters that aren't hexadecimal,
    // so a malformed text would give a shorter hash without any error. 64 digits at two per byte
    // give the 32 bytes that requestPreview() demands for the service.
    if (fingerprint.length() != 64 || !fingerprint.containsOnly ("0123456789abcdefABCDEF"))
        return {};

    juce::MemoryBlock hash;
    hash.loadFromHexString (fingerprint);
    return hash;
}

juce::Result WaveformPreviewCache::prepareTable()
{
    SqliteTableSpec table (*database, "cachedata");
    table.addColumn ("hash", "BLOB PRIMARY KEY NOT NULL");
    table.addColumn ("lastTouched", "INTEGER");
    table.addColumn ("data", "blob");

    const auto created = table.create();

    // Without the table there is nothing to serve, so this failure is passed on and leaves the
    // cache inert.
    if (created.failed())
        return created;

    table.createIndex ("hash");
    table.createIndex ("lastTouched");

    // Losing the last writes in a crash only costs computing those previews again. Without the
    // pragmas the cache is slower, not wrong, so a failure leaves it working.
    const auto tuned = database->setConnectionPragmas ({"PRAGMA cache_size=65536", "PRAGMA synchronous=OFF"});

    if (tuned.failed())
        postCacheWarning ("WaveformPreviewCache pragmas failed: " + tuned.getErrorMessage(), __LINE__);

    return juce::Result::ok();
}

//==============================================================================
WaveformPreviewData WaveformPreviewCache::getDataFromCache (const juce::MemoryBlock& hash)
{
    if (!enabled)
        return WaveformPreviewData();

    StatementResetter statement (*database, "select data from cachedata where hash = :hash");
    statement->bindBlob (1, hash.getData(), hash.getSize());

    // Two outcomes are kept apart here: step() returning false is a read error and is logged,
    // while done being set means that no row has this hash, an ordinary miss.
    if (!statement->step())
    {
        postCacheWarning ("failure in WaveformPreviewCache::getDataFromCache " + statement->errorText,
                          __LINE__);
        return WaveformPreviewData();
    }

    if (statement->done)
        return WaveformPreviewData();

    return WaveformPreviewData (statement->getBlob (0));
}

void WaveformPreviewCache::requestPreview (const CloudItem& item, const juce::MemoryBlock& hash)
{
    if (!enabled || item.isNull())
        return;

    const auto uuidText = item.getUuid().toDashedString();

    // User content is never asked of the service: it is computed from its own file, or marked
    // unavailable when the item is outside the main database.
    if (item.isUserContent())
    {
        if (item.isInMainDatabase())
        {
            log->log ("Calculating from local file. Uuid: " + uuidText);
            queue->requestLocalCalculation (hash, item.getFile());
        }
        else
        {
            queue->markUnavailable (hash);
        }

        return;
    }

    // For other items the sources are tried in order: the item's own file, then the donor file,
    // then the service. A local source needs a supported audio name, and the name tested is the
    // item's, also for the donor file.
    const bool isAudioName = zel::isSupportedAudioFile (item.getName(), true);

    if (item.isInMainDatabase())
    {
        const auto file = item.getFile();

        if (isAudioName && file.existsAsFile())
        {
            queue->requestLocalCalculation (hash, file);
            return;
        }
    }

    const auto donorPath = item.getAttribute (DatabaseIds::donorFile);

    // The absolute path test comes first because juce::File expects a full path; an empty or
    // relative attribute falls through to the service.
    if (isAudioName && juce::File::isAbsolutePath (donorPath) && juce::File (donorPath).existsAsFile())
    {
        queue->requestLocalCalculation (hash, juce::File (donorPath));
        return;
    }

    log->log ("loading from API. Uuid: " + uuidText);

    if (hash.getSize() == 32)
        queue->requestFromApi (item.getUuid(), hash);
}

WaveformPreviewCache::ComponentContent WaveformPreviewCache::prepareComponent (const CloudItem& item)
{
    ComponentContent content;

    if (!enabled || item.isNull() || item.isDirectory())
        return content;

    const auto fingerprint = item.getAttribute (DatabaseIds::fingerprint);
    auto* options = zel::getAppOptions();

    if (fingerprint.isEmpty() ||
        (options != nullptr &&
         (int)options->getValue (SettingsKeys::spectrum_waveforms_2) == noWaveformsMode))
        return content;

    // The item goes back with an empty hash, which tells the component that there is something to
    // show but no key to look it up by yet.
    if (item.matchesFlagSet())
    {
        postCacheWarning ("Tried to generate a preview for an item without a hash.", __LINE__);
        content.item = item;
        return content;
    }

    // Only a true SHA-256 names a preview; other text would be asked for and stored in vain.
    auto hash = hashFromFingerprint (fingerprint);

    if (hash.isEmpty())
        return content;

    content.preview = getDataFromCache (hash);

    // Only a real preview is touched. State 2, none to be had, is neither touched nor logged as a
    // miss, and is returned as it is.
    if (content.preview.state == 1)
        queue->touch (hash);
    else if (content.preview.state == 0)
        log->log ("Cache miss. Uuid: " + item.getUuid().toDashedString() +
                  " SHA: " + WaveformPreviewQueue::hashToHex (hash));

    content.item = item;
    content.hash = std::move (hash);
    return content;
}

//==============================================================================
int WaveformPreviewCache::countRows()
{
    StatementResetter statement (*database, "select count(hash) from cachedata");
    // -1 stands for a failed count. It is below rowLimit, so trim() doesn't enter its loop on it.
    return statement->step() && !statement->done ? statement->getInt (0) : -1;
}

bool WaveformPreviewCache::trim()
{
    {
        // The inner block ends this transaction before the loop opens its own. This delete runs
        // however small the table is.
        ScopedTransaction transaction (*database);
        StatementResetter statement (*database, "delete from cachedata where lastTouched = -1");
        statement->step();
    }

    auto count = countRows();

    // Each pass removes all rows that share the lowest lastTouched value, so the result can land
    // well below the limit. With 50000 rows and 300 in the oldest generation, one pass leaves
    // 49700 and the loop ends; 50000 itself still counts as too many.
    while (!threadShouldExit() && count >= rowLimit)
    {
        ScopedTransaction transaction (*database);
        int oldest = -1;

        {
            // Scoped so that the select is reset before the delete runs on the same table.
            StatementResetter statement (*database, "select min(lastTouched) from cachedata");

            if (statement->step() && !statement->done)
                oldest = statement->getInt (0);
        }

        StatementResetter statement (*database, "delete from cachedata where lastTouched = :age");
        statement->bindInt (1, oldest);

        if (!statement->step())
        {
            postCacheWarning ("Abandoned cache cleanup, cache size: " + juce::String (count), __LINE__);
            return false;
        }

        const auto newCount = countRows();

        // A pass that removed nothing (the oldest generation could not be read, or rows carry no
        // generation at all) would remove nothing the next time either.
        if (newCount < 0 || newCount >= count)
        {
            postCacheWarning ("Ended cache cleanup without progress, cache size: " + juce::String (count),
                              __LINE__);
            break;
        }

        count = newCount;
    }

    return true;
}

void WaveformPreviewCache::run()
{
    ConnectionRetirer retirer (*database);

    // Timer methods take the timer thread's lock, so the restart is safe from here; the
    // destructor stops this thread before it stops the timer.
    if (trim())
        startTimer (setup.trimIntervalMs);
}

void WaveformPreviewCache::timerCallback()
{
    // Makes the timer one-shot: run() starts it again after a trim that returned true, so the
    // interval counts from the end of a trim. After an abandoned trim it stays stopped until
    // onlineStateChanged() starts it.
    stopTimer();

    if (!isThreadRunning())
        startThread (juce::Thread::Priority::background);
}

void WaveformPreviewCache::onlineStateChanged (bool online)
{
    // Starting a running timer replaces its countdown, so coming online brings a distant trim
    // forward, from up to an hour to five seconds with the default setup.
    if (online)
        startTimer (setup.onlineTrimDelayMs);
}
