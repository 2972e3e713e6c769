#include "editor_audio_loader.h"

#include "editor_audio.h"
#include "growing_audio.h"
#include "pending_callback.h"

#include "cloud_item_lite_db.h"
#include <foundation/sv_user_audio_formats.h>
#include <foundation/sv_regular_file.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace
{
std::atomic<juce::uint64> loaderNextRawAudioId{1};
std::atomic<juce::uint64> loaderNextCacheEntryId{1};

constexpr juce::uint64 loaderInvalidEntryId = std::numeric_limits<juce::uint64>::max();

/** The tag that marks an item as a REX loop. */
const juce::Uuid loaderRexLoopTag{"230df182-fd2b-412b-b646-f66a5fe56ec5"};

const juce::String loaderNotAvailablePrefix = "audio not available: ";

/** Requests of the same item that one entry can answer: same direction, transposition and rate,
    and the same tempo unless one side has none.
*/
bool loaderSpecsMatch (const AudioProcessingSpec& a, const AudioProcessingSpec& b)
{
    return a.reversed == b.reversed && a.pitchshift == b.pitchshift &&
           a.timebase.sampleRate == b.timebase.sampleRate &&
           (a.timebase.tempo <= 0.0 || b.timebase.tempo <= 0.0 || a.timebase.tempo == b.timebase.tempo);
}

juce::String loaderLengthText (const std::shared_ptr<EditorAudio>& audio)
{
    return juce::String (juce::jmax (0.0, audio->getLengthInBeats()));
}
} // namespace

//==============================================================================
bool isRexFile (const juce::File& file)
{
    const RexLibraryReference library;
    return library->canHandle (file);
}

// A loop is rendered whole, so the decoder's limit is the loader's.
static_assert (RexDecoder::maxLoopSeconds == EditorAudioLoader::maxFileSeconds);

//==============================================================================
/** An item's audio as read from its file, shared by every entry of that item at one sample rate
    (and, for REX loops, one tempo).
*/
struct EditorAudioLoader::CachedRawAudio
{
    // Set at creation, then only read.
    juce::uint64 id = 0;
    bool isRex = false;
    double tempo = 0.0;     // requested
    double itemTempo = 0.0; // the item's own, 0 when none
    double sampleRate = 0.0;
    juce::String name; // the preview name: downloads are matched by it

    // Written by the message thread and the load job; guarded by lock, which the service step
    // takes again when it calls itself.
    juce::CriticalSection lock;
    std::shared_ptr<EditorAudio> audio; // never changed once set
    juce::int64 createdMs = 0;
    bool downloading = false;
    bool loading = false; // a load job is queued or running
    juce::int64 errorTimeMs = 0;
    int errorCode = 0;
};

/** Tells a queued or running process job that its result is no longer wanted. The pool owns and
    deletes its jobs, so entries never point at one: a job pointer kept after the pool deleted
    the job could name a newer job at the same address.
*/
struct EditorAudioLoader::JobTicket
{
    std::atomic<bool> abandoned{false};
};

/** One request: an item in one processing format and range, and its clients. Message
    thread only.
*/
struct EditorAudioLoader::CacheEntry
{
    juce::uint64 id = 0;
    CloudItemLite item;
    AudioProcessingSpec spec;
    std::shared_ptr<CachedRawAudio> raw;
    std::shared_ptr<EditorAudio> processed;
    double rangeFrom = 0.0, rangeTo = 0.0;
    double audioRangeFrom = 0.0, audioRangeTo = 0.0;
    std::vector<Client*> clients;          // not owned, each once
    std::shared_ptr<JobTicket> processJob; // null when no process job runs for the entry
    juce::int64 processErrorMs = 0;        // when processing last failed; 0 when it did not

    EditorAudioRange getRange() const noexcept { return {rangeFrom, rangeTo}; }
    EditorAudioRange getAudioRange() const noexcept { return {audioRangeFrom, audioRangeTo}; }

    std::shared_ptr<EditorAudio> getRawAudio() const
    {
        if (raw == nullptr)
            return {};

        const juce::ScopedLock sl (raw->lock);
        return raw->audio;
    }

    juce::String describe() const
    {
        juce::String text;
        text << " name: " << item.name << " id: " << juce::String (id)
             << " client-count: " << (int)clients.size()
             << " process-job: " << (processJob != nullptr ? "yes" : "no");

        if (raw != nullptr)
            text << " raw_id: " << juce::String (raw->id);

        text << " range_from: " << rangeFrom << " range_len: " << (rangeTo - rangeFrom);

        if (const auto rawAudio = getRawAudio())
            text << " raw_len_beats: " << loaderLengthText (rawAudio);

        if (processed != nullptr)
            text << " audio_len_beats: " << loaderLengthText (processed);

        return text;
    }
};

//==============================================================================
/** Reads one file into an item's raw audio, at the requested sample rate. */
class EditorAudioLoader::LoadJob : public juce::ThreadPoolJob
{
public:
    LoadJob (EditorAudioLoader& ownerLoader, std::shared_ptr<CachedRawAudio> rawToFill,
             const juce::File& fileToLoad, AudioSourceKind kindOfFile)
        : juce::ThreadPoolJob ("LoadJob"), loader (ownerLoader), rawId (rawToFill->id), file (fileToLoad),
          raw (std::move (rawToFill)), requestedSampleRate (raw->sampleRate), requestedTempo (raw->tempo),
          kind (kindOfFile)
    {
    }

    JobStatus runJob() override
    {
        std::shared_ptr<EditorAudio> audio;
        const int result = rexLibrary->canHandle (file) ? loadRexFile (audio) : loadAudioFile (audio);
        const auto path = file.getFullPathName();

        const juce::ScopedLock sl (raw->lock);

        if (result != 0)
        {
            loader.log.logWarning ("error loading file " + raw->name + " file: " + path);

            // Only previews are the cache's to delete; a user's own file is never touched.
            if (kind != AudioSourceKind::localFile && loader.services.previewAgent != nullptr)
                loader.services.previewAgent->removeCorruptPreviewFile (file);

            raw->errorCode = result;
            raw->errorTimeMs = loader.now();
        }
        else
        {
            loader.log.log ("load complete: cleared loadJob ptr " + raw->name + " file: " + path);
            raw->audio = std::move (audio);
        }

        raw->loading = false;
        loader.messageQueue.callOnMessageThread ([&owner = loader, id = rawId] { owner.loadFinished (id); });
        return jobHasFinished;
    }

private:
    /** Renders a REX loop at the requested tempo (its own when none is asked) and rate, so it
        needs no stretching afterwards.
    */
    int loadRexFile (std::shared_ptr<EditorAudio>& audio)
    {
        auto decoder = rexLibrary->createDecoder (file, requestedSampleRate);

        if (decoder != nullptr && decoder->open())
        {
            const auto asksForTempo = requestedTempo > 0.0 && requestedTempo < 1000.0;
            AudioProcessingSpec spec;
            spec.timebase = {requestedSampleRate > 0.0 ? requestedSampleRate
                                                       : (double)decoder->getSampleRate(),
                             asksForTempo ? requestedTempo : (double)decoder->getTempo()};
            audio = EditorAudio::create (0, 0, spec, kind);

            if (decoder->render ((float)requestedTempo, audio->getSamplesForWriting()))
                return 0;
        }

        SV_LOG_EVENT ({}, Criticality::warning, "couldn't load audio file")
            .withFilename (file.getFullPathName())
            .withAdditionalData (decoder != nullptr ? decoder->getLastError() : juce::String())
            .logTo (loader.log);
        audio.reset();
        return 2;
    }

    int loadAudioFile (std::shared_ptr<EditorAudio>& audio)
    {
        // A named pipe in the file's place would hold this pool thread for ever: only a regular
        // file is opened, anything else fails as a file that does not load, with the reason.
        auto opened = juce::Result::ok();
        const auto reader = createRegularFileReader (loader.formatManager, file, &opened);

        if (reader == nullptr || reader->numChannels <= 0)
        {
            SV_LOG_EVENT ({}, Criticality::warning, "couldn't load audio file")
                .withFilename (file.getFullPathName())
                .withAdditionalData (opened.getErrorMessage())
                .logTo (loader.log);
            return 2;
        }

        auto length = reader->lengthInSamples;

        if (length >= (juce::int64)1 << 31)
        {
            SV_LOG_EVENT ({}, Criticality::error, "file too long")
                .withFilename (file.getFullPathName())
                .logTo (loader.log);
            return 2;
        }

        if (length <= 0)
        {
            SV_LOG_EVENT ({}, Criticality::warning, "zero length audio file")
                .withFilename (file.getFullPathName())
                .logTo (loader.log);
            return 2;
        }

        const auto limit = std::llround (reader->sampleRate * maxFileSeconds);

        if (length > limit)
        {
            const auto minutes = (double)length / reader->sampleRate / 60.0;
            SV_LOG_EVENT (
                {}, Criticality::error,
                "Original file is " + juce::String (minutes, 1) +
                    " minutes long. You are working with the first " + juce::String (maxFileSeconds / 60) +
                    " minutes only of your file.  32-bit Windows systems are limited to 5 minute files "
                    "in the current version of sonivault, 64-bit systems limited to editing 15 minute "
                    "files.")
                .withFilename (file.getFullPathName())
                .logTo (loader.log);
            length = limit;
        }

        AudioProcessingSpec spec;
        spec.timebase = {reader->sampleRate, raw->itemTempo};
        audio = EditorAudio::create ((int)reader->numChannels, (int)length, spec, kind);

        if (!reader->read (&audio->getSamplesForWriting(), 0, (int)length, 0, true, true))
        {
            SV_LOG_EVENT ({}, Criticality::warning, "couldn't load audio file")
                .withFilename (file.getFullPathName())
                .logTo (loader.log);
            audio.reset();
            return 2;
        }

        // Without a known output rate the file's own rate is kept: converting to no rate would
        // leave nothing of the audio.
        if (requestedSampleRate > 0.0)
            audio = EditorAudio::resample (audio, requestedSampleRate);

        return 0;
    }

    EditorAudioLoader& loader;
    const juce::uint64 rawId;
    const juce::File file;
    const std::shared_ptr<CachedRawAudio> raw;
    const double requestedSampleRate, requestedTempo;
    const AudioSourceKind kind;
    const RexLibraryReference rexLibrary;
};

//==============================================================================
/** Cuts an entry's range out of the raw audio and processes it to the entry's format. */
class EditorAudioLoader::ProcessJob : public juce::ThreadPoolJob
{
public:
    ProcessJob (EditorAudioLoader& ownerLoader, const CacheEntry& entry, std::shared_ptr<JobTicket> jobTicket)
        : juce::ThreadPoolJob ("ProcessJob"), raw (entry.raw), spec (entry.spec), itemUuid (entry.item.uuid),
          rangeFrom (entry.rangeFrom), rangeTo (entry.rangeTo), loader (ownerLoader), entryId (entry.id),
          ticket (std::move (jobTicket))
    {
    }

    JobStatus runJob() override
    {
        // Flushed or unused before it started: nobody waits for the result, which is only
        // posted so that the loader knows the job has ended.
        if (ticket->abandoned)
        {
            post (nullptr, {});
            return jobHasFinished;
        }

        // The raw audio is never changed once loaded, so it is read without its lock.
        auto source = raw->audio;
        jassert (source != nullptr);

        if (source == nullptr)
        {
            post (nullptr, {});
            return jobHasFinished;
        }

        if (source->getSpec().reversed != spec.reversed)
            source = source->getReversed();

        if (source->getSpec().timebase.tempo <= 0.0)
            spec.timebase.tempo = 0.0;

        const auto length = juce::jmax (0.0, source->getLengthInBeats());

        if (rangeFrom >= length || rangeTo <= 0.0)
        {
            post (std::make_shared<EditorAudio> (spec, source->getSourceKind()), {});
            return jobHasFinished;
        }

        const auto start = juce::jmax (rangeFrom, 0.0);
        const auto end = juce::jmax (start, juce::jmin (rangeTo, length));

        if (rangeFrom != 0.0 || rangeTo != length)
        {
            const auto& sourceTimebase = source->getSpec().timebase;
            const auto sr = sourceTimebase.sampleRate;
            const auto seconds = [&sourceTimebase] (double x)
            { return sourceTimebase.tempo > 0.0 ? x * 60.0 / sourceTimebase.tempo : x; };

            juce::int64 startFrame = 0, count = 0;

            if (sr > 0.0)
            {
                startFrame = juce::jmax ((juce::int64)0, std::llround (sr * seconds (start) + 1.5e-8));
                count = std::llround (sr * seconds (end - start) + 1.5e-8);
                count = count < 0 ? 0 : juce::jmin (count, (juce::int64)source->getNumSamples() - startFrame);
                count = juce::jmax ((juce::int64)0, count);
            }

            source = source->copyRange ((int)startFrame, (int)count);
        }

        loader.log.log (spec.toString() + ", range=[" + juce::String (rangeFrom, 2) + ", " +
                        juce::String (rangeTo, 2) + "]" + ", id=" + juce::String (entryId) +
                        ", source=" + itemUuid.toString());

        // The clients may play the front of a stretch while the rest is made.
        auto tellGrowing = [this] (std::shared_ptr<const GrowingAudio> growing)
        {
            loader.messageQueue.callOnMessageThread (
                [&owner = loader, id = entryId, jobTicket = ticket, audio = std::move (growing)]
                { owner.processInProgress (id, jobTicket, audio); });
        };

        post (EditorAudio::process (source, spec, tellGrowing), {start, end});
        return jobHasFinished;
    }

private:
    void post (std::shared_ptr<EditorAudio> result, EditorAudioRange audioRange)
    {
        loader.messageQueue.callOnMessageThread (
            [&owner = loader, id = entryId, jobTicket = ticket, audio = std::move (result), audioRange]
            { owner.processFinished (id, jobTicket, audio, audioRange); });
    }

    const std::shared_ptr<CachedRawAudio> raw;
    AudioProcessingSpec spec;
    const juce::Uuid itemUuid;
    const double rangeFrom, rangeTo;
    EditorAudioLoader& loader;
    const juce::uint64 entryId;
    const std::shared_ptr<JobTicket> ticket;
};

//==============================================================================
EditorAudioLoader::AudioSourceLocations
EditorAudioLoader::AudioSourceLocations::forItem (const CloudItemLite& item, const AppServices& services)
{
    AudioSourceLocations locations;

    if (hasLocalAudio (item.uuid, services))
    {
        locations.localFile = resolveItemFile (item.uuid, services);
    }
    else
    {
        locations.previewFile = PreviewDownloadAgent::getPreviewCacheFile (item.hash, false);
        locations.watermarkedPreviewFile = PreviewDownloadAgent::getPreviewCacheFile (item.hash, true);
    }

    return locations;
}

namespace
{
/** Something other than a folder is there. juce::File::existsAsFile() takes a socket for a folder;
    like a pipe or a device, it is to be refused by the load, not waited for as a download.
*/
bool loaderHasSomethingAt (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.exists() && !isRealFolder (file);
}
} // namespace

bool EditorAudioLoader::AudioSourceLocations::anyExists() const
{
    for (const auto* file : {&localFile, &previewFile, &watermarkedPreviewFile})
        if (loaderHasSomethingAt (*file))
            return true;

    return false;
}

juce::File EditorAudioLoader::AudioSourceLocations::choose() const
{
    for (const auto* file : {&localFile, &previewFile, &watermarkedPreviewFile})
        if (loaderHasSomethingAt (*file))
            return *file;

    return localFile.getFullPathName().isNotEmpty() ? localFile : previewFile;
}

AudioSourceKind EditorAudioLoader::AudioSourceLocations::getKind (const juce::File& chosen) const
{
    if (chosen == localFile && localFile.getFullPathName().isNotEmpty())
        return AudioSourceKind::localFile;

    if (chosen == watermarkedPreviewFile && watermarkedPreviewFile.getFullPathName().isNotEmpty())
        return AudioSourceKind::watermarkedPreview;

    return AudioSourceKind::preview;
}

//==============================================================================
EditorAudioLoader::EditorAudioLoader (const AppServices& servicesToUse, Clock clockToUse)
    : services (servicesToUse), clock (std::move (clockToUse))
{
    registerUserAudioFormats (formatManager);
    startTimer (15000);

    if (services.previewAgent != nullptr)
        services.previewAgent->addListener (this);
}

EditorAudioLoader::~EditorAudioLoader()
{
    stopTimer();

    if (services.previewAgent != nullptr)
        services.previewAgent->removeListener (this);

    // The jobs use the logger, the format manager and the message queue: they must be gone first.
    const bool stopped = pool.removeAllJobs (true, 20000);
    jassertquiet (stopped);

    pendingCallbacks.clear();
    entries.clear();
}

juce::int64 EditorAudioLoader::now() const
{
    return clock ? clock() : juce::Time::currentTimeMillis();
}

//==============================================================================
bool EditorAudioLoader::isRexItem (const CloudItemLite& item)
{
    for (const auto& tag : item.tags)
        if (tag == loaderRexLoopTag)
            return true;

    return item.name.endsWithIgnoreCase ("rx2") || item.name.endsWithIgnoreCase ("rex");
}

juce::String EditorAudioLoader::getErrorText (int errorCode)
{
    switch (errorCode)
    {
        case 0:
            return {};
        case 2:
            return "could not load file";
        case 3:
            return "download error";
        case 4:
            return "file has no preview yet";
        default:
            return "an error occurred";
    }
}

//==============================================================================
void EditorAudioLoader::requestAudio (Client* client, const CloudItemLite& item,
                                      const AudioProcessingSpec& spec, EditorAudioRange range)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (client == nullptr)
    {
        jassertfalse; // nobody to answer
        return;
    }

    log.log ("requestAudio : " + item.uuid.toString());
    removeClient (client);

    auto* entry = findOrCreateEntry (item, spec, range);

    if (std::find (entry->clients.begin(), entry->clients.end(), client) == entry->clients.end())
        entry->clients.push_back (client);

    if (entry->processed != nullptr)
    {
        log.log ("requestAudio completed from cache: " + item.uuid.toString());
        const auto uuid = entry->item.uuid;
        const auto processed = entry->processed;
        const auto raw = entry->getRawAudio();
        const auto audioRange = entry->getAudioRange();
        const auto entryRange = entry->getRange();
        client->audioAvailable ({}, 0, uuid, processed, raw, audioRange, entryRange);
        return;
    }

    serviceEntry (*entry);
    dispatchPendingCallbacks();
}

EditorAudioLoader::CacheEntry* EditorAudioLoader::findOrCreateEntry (const CloudItemLite& item,
                                                                     const AudioProcessingSpec& spec,
                                                                     EditorAudioRange range)
{
    for (auto& entry : entries)
    {
        if (entry->id == loaderInvalidEntryId || entry->item.uuid != item.uuid)
            continue;

        if (range.isWholeFile() || (loaderSpecsMatch (entry->spec, spec) && entry->rangeFrom <= range.from &&
                                    range.to <= entry->rangeTo))
            return entry.get();
    }

    auto entry = std::make_unique<CacheEntry>();
    entry->id = loaderNextCacheEntryId++;
    entry->item = item;
    entry->spec = spec;
    entry->rangeFrom = range.from;
    entry->rangeTo = range.to;
    entries.push_back (std::move (entry));
    return entries.back().get();
}

EditorAudioLoader::CacheEntry* EditorAudioLoader::findEntry (juce::uint64 entryId) const
{
    if (entryId == loaderInvalidEntryId)
        return nullptr;

    for (auto& entry : entries)
        if (entry->id == entryId)
            return entry.get();

    return nullptr;
}

std::shared_ptr<EditorAudioLoader::CachedRawAudio>
EditorAudioLoader::getOrCreateRawAudio (const CacheEntry& entry)
{
    for (auto& other : entries)
    {
        if (other.get() == &entry || other->raw == nullptr || other->item.uuid != entry.item.uuid)
            continue;

        if (other->raw->sampleRate == entry.spec.timebase.sampleRate &&
            (!other->raw->isRex || other->raw->tempo == entry.spec.timebase.tempo))
            return other->raw;
    }

    auto raw = std::make_shared<CachedRawAudio>();
    raw->id = loaderNextRawAudioId++;
    raw->isRex = isRexItem (entry.item);
    raw->tempo = entry.spec.timebase.tempo;
    raw->itemTempo = juce::jmax (0.0, entry.item.bpm);
    raw->sampleRate = entry.spec.timebase.sampleRate;
    raw->name = entry.item.hash;
    raw->createdMs = now();
    log.log ("created new raw object" + entry.describe());
    return raw;
}

//==============================================================================
void EditorAudioLoader::serviceEntry (CacheEntry& entry)
{
    logEntries();

    const auto locations = AudioSourceLocations::forItem (entry.item, services);

    if (entry.raw == nullptr)
        entry.raw = getOrCreateRawAudio (entry);

    auto& raw = *entry.raw;
    const juce::ScopedLock sl (raw.lock);

    if (raw.errorCode != 0 && now() - raw.errorTimeMs > errorHoldMs)
    {
        raw.errorCode = 0;
        raw.errorTimeMs = 0;
    }

    if (raw.errorCode != 0)
    {
        // Logged as the clients are told, so that what a user was shown can be followed.
        const auto message = loaderNotAvailablePrefix + getErrorText (raw.errorCode);
        log.log ("notifying " + message + entry.describe());
        queueCallbacks (entry, message, raw.errorCode, {}, raw.audio, {});
        return;
    }

    // A processing failure belongs to this entry's format alone; the raw audio stays good for
    // the item's other formats. It is kept as long as a load failure, for the same reason.
    if (entry.processErrorMs != 0 && now() - entry.processErrorMs > errorHoldMs)
        entry.processErrorMs = 0;

    if (entry.processErrorMs != 0)
    {
        queueCallbacks (entry, loaderNotAvailablePrefix + getErrorText (5), 5, {}, raw.audio, {});
        return;
    }

    if (locations.anyExists() || raw.downloading)
    {
        if (raw.audio == nullptr)
        {
            if (!raw.loading && !raw.downloading)
            {
                log.log ("starting load: " + entry.describe());
                const auto file = locations.choose();
                raw.loading = true;
                ++jobsInFlight;
                ++loadJobsInFlight;
                pool.addJob (new LoadJob (*this, entry.raw, file, locations.getKind (file)),
                             true); // the pool deletes it
                return;
            }
        }
        else if (entry.processed == nullptr && entry.processJob == nullptr)
        {
            if (!entry.getRange().isWholeFile())
            {
                log.log ("starting process " + entry.describe());
                entry.processJob = std::make_shared<JobTicket>();
                ++jobsInFlight;
                pool.addJob (new ProcessJob (*this, entry, entry.processJob), true); // the pool deletes it
            }
            else
            {
                log.log ("notifying (raw) audio available " + entry.describe());
                queueCallbacks (entry, {}, 0, {}, raw.audio, {});
            }

            return;
        }

        if (entry.processed != nullptr)
        {
            log.log ("notifying (processed) audio available to Client(s) " + entry.describe());
            queueCallbacks (entry, {}, 0, entry.processed, raw.audio, entry.getAudioRange());
        }
        else
        {
            log.log ("skipping process as all processing already underway");
        }

        return;
    }

    startDownload (entry, raw);
}

void EditorAudioLoader::startDownload (CacheEntry& entry, CachedRawAudio& raw)
{
    log.log ("starting download " + entry.describe());

    auto* agent = services.previewAgent;
    bool waiting = agent != nullptr && ensureAudioAvailable (entry.item, services);

    if (waiting && !agent->primaryQueue.getNumRequesters (entry.item.uuid))
    {
        // Nothing was queued: the file may have arrived meanwhile, else no download will ever
        // end for this item (the agent refused it, or the item's file lies elsewhere), and
        // waiting for one would leave the clients without an answer.
        if (AudioSourceLocations::forItem (entry.item, services).anyExists())
        {
            serviceEntry (entry);
            return;
        }

        waiting = false;
    }

    if (waiting)
    {
        raw.downloading = true;
        return;
    }

    raw.errorCode = 5;
    raw.errorTimeMs = now();
    raw.downloading = false;
    serviceEntry (entry);
}

void EditorAudioLoader::logEntries()
{
    juce::String text;

    for (const auto& entry : entries)
        text << entry->describe() << "\n";

    log.log (text);
}

//==============================================================================
void EditorAudioLoader::queueCallbacks (const CacheEntry& entry, const juce::String& message, int errorCode,
                                        std::shared_ptr<EditorAudio> processed,
                                        std::shared_ptr<EditorAudio> raw, EditorAudioRange audioRange)
{
    for (auto* client : entry.clients)
        pendingCallbacks.push_back (std::make_unique<PendingCallback> (
            client, PendingCallback::Delivery (client, message, errorCode, entry.item.uuid, processed, raw,
                                               audioRange, entry.getRange())));
}

void EditorAudioLoader::dispatchPendingCallbacks()
{
    // A client that asks again from inside its answer lands here once more: its new answers are
    // picked up by the walk already running, which must not be emptied under its feet.
    if (dispatching)
        return;

    const juce::ScopedValueSetter<bool> walking (dispatching, true);

    // By index, re-reading the size: answers may queue more. The callbacks are held by pointer,
    // so one that is running stays where it is when the queue grows.
    for (size_t i = 0; i < pendingCallbacks.size(); ++i)
        pendingCallbacks[i]->run();

    pendingCallbacks.clear();
}

void EditorAudioLoader::removeClient (Client* client)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto& callback : pendingCallbacks)
        if (callback->getClient() == client)
            callback->markDone();

    for (auto& entry : entries)
        entry->clients.erase (std::remove (entry->clients.begin(), entry->clients.end(), client),
                              entry->clients.end());
}

//==============================================================================
void EditorAudioLoader::loadFinished (juce::uint64 rawId)
{
    --jobsInFlight;
    --loadJobsInFlight;

    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->raw != nullptr && entries[i]->raw->id == rawId)
            serviceEntry (*entries[i]);

    dispatchPendingCallbacks();
}

void EditorAudioLoader::processFinished (juce::uint64 entryId, const std::shared_ptr<JobTicket>& ticket,
                                         std::shared_ptr<EditorAudio> result, EditorAudioRange audioRange)
{
    --jobsInFlight;
    auto* entry = findEntry (entryId);

    // A job the entry no longer waits for (flushed, or answered by a wider entry meanwhile).
    if (entry == nullptr || entry->processJob != ticket)
    {
        dispatchPendingCallbacks();
        return;
    }

    entry->processJob = nullptr;

    if (result == nullptr)
    {
        log.logWarning ("processing failed" + entry->describe());
        entry->processErrorMs = now();
        serviceEntry (*entry);
        dispatchPendingCallbacks();
        return;
    }

    entry->processed = result;
    entry->audioRangeFrom = audioRange.from;
    entry->audioRangeTo = audioRange.to;
    entry->spec.timebase.tempo = result->getSpec().timebase.tempo;
    serviceEntry (*entry);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto& other = *entries[i];

        if (&other == entry || other.id == loaderInvalidEntryId || other.getRange().isWholeFile() ||
            other.item.uuid != entry->item.uuid || !loaderSpecsMatch (other.spec, entry->spec) ||
            other.rangeFrom < entry->rangeFrom || other.rangeTo > entry->rangeTo)
            continue;

        if (other.processed != nullptr)
            log.log ("note: optimise: CacheEntry already had audio");

        if (other.processJob != nullptr)
        {
            // Answered now: its own job's result would only answer its clients a second time.
            other.processJob->abandoned = true;
            other.processJob = nullptr;
        }

        other.processed = result;
        other.audioRangeFrom = audioRange.from;
        other.audioRangeTo = audioRange.to;
        other.spec.timebase.tempo = result->getSpec().timebase.tempo;
        serviceEntry (other);
    }

    dispatchPendingCallbacks();
}

void EditorAudioLoader::processInProgress (juce::uint64 entryId, const std::shared_ptr<JobTicket>& ticket,
                                           std::shared_ptr<const GrowingAudio> growing)
{
    auto* entry = findEntry (entryId);

    // Only the clients that still wait for this very job hear about it.
    if (entry == nullptr || entry->processJob != ticket || ticket->abandoned)
        return;

    const auto itemUuid = entry->item.uuid;
    const auto clients = entry->clients;

    // A client may withdraw others, or itself, from inside its call: each is looked up again.
    for (auto* client : clients)
    {
        entry = findEntry (entryId);

        if (entry == nullptr || entry->processJob != ticket)
            return;

        if (std::find (entry->clients.begin(), entry->clients.end(), client) != entry->clients.end())
            client->audioInProgress (itemUuid, growing);
    }
}

void EditorAudioLoader::previewDownloadFinished (const PreviewDownloadAgent::DownloadResult& result)
{
    // A download reported as stored whose file is missing cannot be loaded; waiting for
    // another download of it would never end.
    const int state =
        result.state == PreviewDownloadAgent::downloaded && !result.file.existsAsFile() ? -1 : result.state;

    messageQueue.callOnMessageThread ([this, name = result.fingerprint, state]
                                      { downloadFinished (name, state); });
}

void EditorAudioLoader::downloadFinished (const juce::String& name, int state)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto& entry = *entries[i];

        if (entry.raw == nullptr || entry.raw->name != name)
            continue;

        {
            auto& raw = *entry.raw;
            const juce::ScopedLock sl (raw.lock);
            raw.downloading = false;

            if (state != 0)
            {
                raw.errorTimeMs = now();
                log.log ("error downloading " + name);
                raw.errorCode = state == 2 ? 3 : state == 1 ? 4 : 5;
            }
        }

        serviceEntry (entry);
    }

    dispatchPendingCallbacks();
}

//==============================================================================
void EditorAudioLoader::flush (const juce::Uuid& item)
{
    JUCE_ASSERT_MESSAGE_THREAD
    log.log ("flush called with " + item.toString());

    for (auto& entry : entries)
    {
        if (entry->item.uuid != item)
            continue;

        entry->raw.reset();
        entry->processed.reset();
        entry->rangeFrom = entry->rangeTo = -1.0;
        entry->audioRangeFrom = entry->audioRangeTo = 0.0;
        entry->clients.clear();
        entry->id = loaderInvalidEntryId;

        if (entry->processJob != nullptr)
            entry->processJob->abandoned = true;

        log.log ("flush preparing to delete " + entry->describe());
    }

    clearUnused();
}

void EditorAudioLoader::clearUnused()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto isUnused = [] (const std::unique_ptr<CacheEntry>& entry)
    { return entry->clients.empty() || entry->id == loaderInvalidEntryId; };

    size_t removed = 0;

    for (auto& entry : entries)
    {
        if (!isUnused (entry))
            continue;

        ++removed;
        log.log ("clearUnused removing job " + entry->describe());

        if (entry->raw != nullptr)
        {
            const juce::ScopedLock sl (entry->raw->lock);

            // The download is shared by every entry of the raw audio: withdrawn only when no
            // entry that stays still waits for it.
            const bool stillWanted =
                std::any_of (entries.begin(), entries.end(),
                             [&entry, &isUnused] (const std::unique_ptr<CacheEntry>& other)
                             { return !isUnused (other) && other->raw == entry->raw; });

            if (entry->raw->downloading && !stillWanted)
            {
                cancelPreview (entry->item.uuid, services);
                entry->raw->downloading = false;
            }
        }

        if (entry->processJob != nullptr)
            entry->processJob->abandoned = true;
    }

    entries.erase (std::remove_if (entries.begin(), entries.end(), isUnused), entries.end());

    if (removed > 0)
        log.log ("removed unused CacheEntry count " + juce::String ((int)removed) + " now have " +
                 juce::String ((int)entries.size()));
}

bool EditorAudioLoader::isBusy() const
{
    if (jobsInFlight > 0 || pool.getNumJobs() > 0 || !pendingCallbacks.empty())
        return true;

    return std::any_of (entries.begin(), entries.end(),
                        [] (const std::unique_ptr<CacheEntry>& entry)
                        { return entry->id != loaderInvalidEntryId && entry->processJob != nullptr; });
}

bool EditorAudioLoader::isBusyForClients() const
{
    if (loadJobsInFlight > 0 || !pendingCallbacks.empty())
        return true;

    return std::any_of (entries.begin(), entries.end(),
                        [] (const std::unique_ptr<CacheEntry>& entry)
                        {
                            return entry->id != loaderInvalidEntryId && entry->processJob != nullptr
                                   && !entry->clients.empty();
                        });
}

void EditorAudioLoader::logStatus()
{
    const auto waiting =
        std::count_if (entries.begin(), entries.end(),
                       [] (const std::unique_ptr<CacheEntry>& entry)
                       { return entry->id != loaderInvalidEntryId && entry->processJob != nullptr; });

    log.log ("EditorAudioLoader status: " + juce::String ((int)entries.size()) + " items in cache, " +
             juce::String (pool.getNumJobs()) + " jobs in pool, " +
             juce::String ((int)pendingCallbacks.size()) + " pending callbacks, " +
             juce::String ((int)waiting) + " items waiting in cache. ");
}

void EditorAudioLoader::timerCallback()
{
    clearUnused();
}
