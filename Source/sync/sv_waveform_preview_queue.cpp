/*
 * Fills and renews the rows of the "cachedata" table from closures that other threads queue under
 * a lock and one background thread runs. Each pass of the thread empties the job queue first,
 * because a service request is itself a job that only appends to a pending list, and then sends
 * that list as one batch. Local calculation and service answers both end in a row keyed by hash,
 * so a stored row, even one saying that no preview exists, stops further work on that hash. The
 * touch generation must be read from the table before rows are written, since stored and touched
 * rows carry it.
 */
#include "sv_waveform_preview_queue.h"

#include <api/generic_api.h>
#include <database/z_sqlite.h>
#include <foundation/sv_user_audio_formats.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_regular_file.h>
#include <foundation/sv_rex_audio_format.h>
#include <foundation/sv_utilities.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_file_logger.h>
#include <foundation/z_scoped_log_timer.h>

namespace
{
constexpr const char* queueSourceName = "sv_waveform_preview_queue";

/** A generation advances after this many writes in it. */
constexpr int writesPerGeneration = 100;

// The marker is an ordinary preview blob with state 2 and is stored like any other, so a lookup
// finds a row and the hash is not worked on again.
juce::MemoryBlock unavailableBlob()
{
    juce::MemoryBlock blob;
    WaveformPreviewData (2).writeBlock (blob);
    return blob;
}
} // namespace

juce::String WaveformPreviewQueue::hashToHex (const juce::MemoryBlock& hash)
{
    // Group size 0 keeps the bytes together: 0x0A 0xFF gives "0aff". With spaces between the
    // bytes, the comparison with the service's fingerprints would fail.
    return juce::String::toHexString (hash.getData(), (int)hash.getSize(), 0).toLowerCase();
}

//==============================================================================
WaveformPreviewQueue::WaveformPreviewQueue (SqliteDB& databaseToUse, SvLogger& logToUse, GenericApi& apiToUse,
                                            Timing timingToUse)
    : juce::Thread ("sv waveform preview fetch"), database (databaseToUse), log (logToUse), api (apiToUse),
      timing (timingToUse)
{
    registerUserAudioFormats (formats);
    formats.registerFormat (new RexAudioFormat(), false); // the manager takes ownership
}

WaveformPreviewQueue::WaveformPreviewQueue (SqliteDB& databaseToUse, SvLogger& logToUse, GenericApi& apiToUse)
    : WaveformPreviewQueue (databaseToUse, logToUse, apiToUse, Timing())
{
}

WaveformPreviewQueue::~WaveformPreviewQueue()
{
    // The thread must have ended before the members go, because its jobs use the queue, the
    // formats and the database through this object.
    stopThreadOrCrash (*this);
}

//==============================================================================
void WaveformPreviewQueue::addJob (std::function<void()> job)
{
    const juce::ScopedLock sl (jobLock);
    jobs.push_back (std::move (job));
}

void WaveformPreviewQueue::requestLocalCalculation (const juce::MemoryBlock& hash,
                                                    const juce::File& audioFile)
{
    // The hash and the file are captured by value, since the job runs later on another thread,
    // when the caller's objects may be gone.
    addJob ([this, hash, audioFile] { calculateLocally (hash, audioFile); });
}

void WaveformPreviewQueue::markUnavailable (const juce::MemoryBlock& hash)
{
    addJob ([this, hash] { storePreview (hash, unavailableBlob()); });
}

void WaveformPreviewQueue::touch (const juce::MemoryBlock& hash)
{
    addJob (
        [this, hash]
        {
            // While the generation is still -1, a touch would give the row the value that marks a
            // missing preview, and the next trim would remove it.
            if (touchGeneration < 0)
                return;

            ScopedTransaction transaction (database);
            StatementResetter statement (database,
                                         "update cachedata set lastTouched = :newTouched where hash = :hash");
            // SQLite numbers named parameters by first appearance, so 1 is :newTouched and 2 is
            // :hash. The generation is the one current when the job runs, not when it was queued.
            statement->bindInt (1, touchGeneration);
            statement->bindBlob (2, hash.getData(), hash.getSize());

            if (statement->step())
                countWrite();
        });
}

void WaveformPreviewQueue::requestFromApi (const juce::Uuid& item, const juce::MemoryBlock& hash)
{
    // The list needs no lock: it grows inside a job, on the same thread that later reads and
    // clears it. The empty braces leave the waveform text empty until an answer arrives.
    addJob ([this, item, hash] { pendingApiRequests.push_back ({item, hash, {}}); });
}

//==============================================================================
bool WaveformPreviewQueue::isCached (const juce::MemoryBlock& hash)
{
    StatementResetter statement (database, "select data from cachedata where hash = :hash");
    statement->bindBlob (1, hash.getData(), hash.getSize());

    if (!statement->step())
    {
        LogEvent ({}, Criticality::warning,
                  "failure in WaveformPreviewCache::getDataFromCache " + statement->errorText,
                  queueSourceName, __LINE__)
            .post();
        return false;
    }

    // The step succeeded, so "done" means that no row matched. A row holding only an unavailable
    // marker counts as cached too.
    return !statement->done;
}

bool WaveformPreviewQueue::storePreview (const juce::MemoryBlock& hash, const juce::MemoryBlock& blob)
{
    {
        // The inner block resets the statement and then ends the transaction before the write is
        // counted. A failed write returns from inside it and leaves the count alone.
        ScopedTransaction transaction (database);
        StatementResetter statement (
            database,
            "insert or replace into cachedata (hash, lasttouched, data) values (:hash, :lasttouched, :data)");
        statement->bindBlob (1, hash.getData(), hash.getSize());
        statement->bindInt (2, touchGeneration);
        statement->bindBlob (3, blob.getData(), blob.getSize());

        if (!statement->step())
            return false;
    }

    countWrite();
    return true;
}

bool WaveformPreviewQueue::storeApiMissing (const juce::MemoryBlock& hash)
{
    // "or ignore": a row that is there already (a preview computed meanwhile, or an earlier
    // marker) is the better answer, and a duplicate key is no failure worth a report.
    ScopedTransaction transaction (database);
    StatementResetter statement (
        database,
        "insert or ignore into cachedata (hash, lasttouched, data) values (:hash, :lasttouched, :data)");
    const auto blob = unavailableBlob();
    statement->bindBlob (1, hash.getData(), hash.getSize());
    // Stored generations start at 0, so -1 sorts below them all. These markers are not counted
    // toward the next generation either.
    statement->bindInt (2, -1);
    statement->bindBlob (3, blob.getData(), blob.getSize());
    return statement->step();
}

void WaveformPreviewQueue::countWrite() noexcept
{
    // With a limit of 100, writes 1 to 100 only raise the count; the 101st makes it 101, resets it
    // to 0 and advances the generation. That 101st row was already written with the old
    // generation, because counting follows the write.
    if (++writeCount > writesPerGeneration)
    {
        writeCount = 0;
        ++touchGeneration;
    }
}

void WaveformPreviewQueue::initialiseTouchGeneration()
{
    StatementResetter statement (database, "select max(lastTouched) from cachedata");

    if (!statement->step() || statement->done)
    {
        // Falling back to 0 instead of leaving -1 keeps touches working after a failed read.
        touchGeneration = 0;
        logAnalyticsEvent (queueSourceName, __LINE__, Criticality::warning,
                           "could not derive last Touched from WaveformPreview cachedata");
        return;
    }

    // An empty table gives NULL, which reads as 0: the first generation is then 1.
    touchGeneration = statement->getInt (0) + 1;
}

//==============================================================================
void WaveformPreviewQueue::calculateLocally (const juce::MemoryBlock& hash, const juce::File& audioFile)
{
    // The same hash may be queued several times before the first job runs; the later jobs end here
    // without decoding the file again.
    if (isCached (hash))
        return;

    const auto path = audioFile.getFullPathName();

    // A pipe, a socket or a device in the file's place: opening it could wait for ever.
    if (const auto regular = checkRegularFile (audioFile); regular.failed() && audioFile.exists())
    {
        log.log ("local calc of preview. Not a file: " + path + " (" + regular.getErrorMessage() + ")");
        storePreview (hash, unavailableBlob());
        return;
    }

    // A path where nothing exists passes the check above and gets no reader here. That gives
    // length -1, the same as a file no format can open, and both are stored as unavailable.
    const auto reader = createRegularFileReader (formats, audioFile);
    const auto length =
        reader != nullptr ? WaveformPreviewData::getUsableLength (*reader, audioFile.getSize()) : -1;

    if (length < 0)
    {
        log.log ("local calc of preview. File missing: " + path);
        storePreview (hash, unavailableBlob());
        return;
    }

    if (length < shortestUsableLength)
    {
        log.log ("local calc of preview File too short: " + path);
        storePreview (hash, unavailableBlob());
        return;
    }

    log.log ("performing local calc of preview File: " + path);
    ScopedLogTimer timer ("local calc of preview wave", 1000, &log);

    // Block by block: a long recording decoded whole would need gigabytes.
    const auto preview = WaveformPreviewData::computeFromReader (crossoverFrequencies, *reader, length,
                                                                 WaveformPreviewData::defaultBlockFrames,
                                                                 [this] { return threadShouldExit(); });

    if (preview.state == 0)
        return; // stopped: computed again on a later request

    juce::MemoryBlock blob;
    preview.writeBlock (blob);
    storePreview (hash, blob);
}

void WaveformPreviewQueue::storeApiPreview (const ApiRequest& request)
{
    const WaveformPreviewData preview (request.waveformText);

    // Text that does not decode holds no preview: stored as such it would read as "not yet
    // computed" for good, so it gets the marker that the next trim removes, and is asked again.
    if (preview.state == 0)
    {
        log.log ("Get preview wave from api undecodable. Sha: " + hashToHex (request.hash));
        storeApiMissing (request.hash);
        return;
    }

    juce::MemoryBlock blob;
    preview.writeBlock (blob);
    log.log ("Get preview wave from api decoded. Sha: " + hashToHex (request.hash));
    storePreview (request.hash, blob);
}

void WaveformPreviewQueue::processApiRequests()
{
    // The batch holds copies, so the pending list stays intact if the request fails and the next
    // pass can build the batch again.
    std::vector<ApiRequest> batch;

    for (auto& request : pendingApiRequests)
    {
        // Only the same item with the same hash is a repeat. Two items sharing one hash both stay,
        // and the matching loop below gives both the same answer.
        const bool repeated =
            std::any_of (batch.begin(), batch.end(),
                         [&] (const ApiRequest& other)
                         { return other.item == request.item && other.hash == request.hash; });

        // Jobs ran earlier in this pass, so a preview just calculated locally already spares the
        // request.
        if (!repeated && !isCached (request.hash))
            batch.push_back (request);
    }

    if (batch.empty())
        return;

    // Entry i must belong to batch[i], because the answers are matched back by index.
    juce::StringArray shas;

    for (auto& request : batch)
        shas.add (hashToHex (request.hash));

    std::vector<GenericApi::WaveformInfo> answers;
    auto outcome = api.getWaveforms (shas, &answers);

    if (outcome == ServerOutcome::failed)
    {
        waitUnlessExiting (timing.failedWaitMs);
        return;
    }

    if (outcome == ServerOutcome::noConnection)
    {
        // An exit during the wait leaves the requests pending and writes no markers.
        if (!waitUnlessExiting (timing.noConnectionWaitMs))
            return;

        // Only the second call's answers may count, so whatever the first left behind is dropped.
        answers.clear();
        outcome = api.getWaveforms (shas, &answers);

        if (outcome == ServerOutcome::noConnection)
        {
            for (auto& request : batch)
                storeApiMissing (request.hash);

            return;
        }
    }

    // No request can be lost here: new ones are added by jobs on this same thread, which is busy
    // with this call.
    pendingApiRequests.clear();

    // The service writes hexadecimal in whatever case it likes; what counts is the digits.
    for (auto& answer : answers)
        for (size_t i = 0; i < batch.size(); ++i)
            if (shas[(int)i].equalsIgnoreCase (answer.fingerprint))
                batch[i].waveformText = answer.waveform;

    for (auto& request : batch)
    {
        // A hash the service left out of its answers still has empty text here and is treated like
        // one answered with an empty waveform.
        if (request.waveformText.isNotEmpty())
            storeApiPreview (request);
        else
            storeApiMissing (request.hash);
    }

    log.log ("processed " + juce::String ((int)batch.size()));
}

//==============================================================================
bool WaveformPreviewQueue::runPendingJobs()
{
    bool ranAny = false;

    // The exit flag is checked between jobs, so a stop leaves the remaining jobs unrun.
    while (!threadShouldExit())
    {
        std::function<void()> job;

        {
            // The lock covers only taking the job out, not running it. Otherwise a long
            // calculation would block each thread that tries to add a job.
            const juce::ScopedLock sl (jobLock);

            if (jobs.empty())
                break;

            job = std::move (jobs.front());
            jobs.pop_front();
        }

        job();
        ranAny = true;
    }

    return ranAny;
}

bool WaveformPreviewQueue::waitUnlessExiting (int milliseconds)
{
    // stopThread() wakes the thread's event, so the wait ends at once on exit.
    if (!threadShouldExit())
        wait (milliseconds);

    return !threadShouldExit();
}

void WaveformPreviewQueue::run()
{
    ConnectionRetirer retirer (database);

    if (touchGeneration < 0)
        initialiseTouchGeneration();

    while (!threadShouldExit())
    {
        // Jobs come before the service call so that a request queued as a job goes out in the same
        // pass.
        const bool foundJobs = runPendingJobs();

        if (!pendingApiRequests.empty() && !threadShouldExit())
            processApiRequests();

        // A pass that ran jobs loops at once, to pick up those added during the service call. With
        // the default timing, a failing request and no new jobs mean 5000 ms plus 1000 ms between
        // attempts.
        if (!foundJobs)
            waitUnlessExiting (timing.idleWaitMs);
    }
}
