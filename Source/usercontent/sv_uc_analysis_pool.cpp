#include "sv_uc_analysis_pool.h"

#include "sv_uc_utils.h"

#include <database/local_sample_database.h>
#include <database/sv_archive_database.h>
#include <database/sv_database_ids.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_regular_file.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_file_logger.h>
#include <juce_cryptography/juce_cryptography.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

// The jobs' helpers live in a namespace of their own: the files of this library are compiled
// together in batches, where file-local names of two files could meet.
namespace pool_jobs
{
namespace
{
const char* const trackerFolderName = "analysis_decode_trackers";

/** Files are hashed through a buffer this big, so no file is ever held in memory whole. */
constexpr int hashReadBufferBytes = 1048576;

/** How long the naming jobs keep their thread, so that each thread takes exactly one. */
constexpr int namingJobSleepMs = 50;

constexpr int removeAllJobsLimitMs = 20000;
constexpr int clearQueueLimitMs = 10000;

/** An old fingerprint longer than this is a real hash worth mentioning when it is replaced. */
constexpr int shortestLoggedOldHash = 8;

/** The tracker is emptied by overwriting its start with this many zero bytes. */
constexpr int trackerIdleBytes = 16;

//==============================================================================
/**
    Reads from another stream until the job is asked to stop, then reports the end of the data,
    so that hashing a large file ends promptly; the caller tells a stop from a real end by asking
    the job again.
*/
class JobCancellableInputStream : public juce::InputStream
{
public:
    JobCancellableInputStream (juce::InputStream& sourceStream, juce::ThreadPoolJob& jobToWatch)
        : source (sourceStream), job (jobToWatch)
    {
    }

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return job.shouldExit() || source.isExhausted(); }
    int read (void* destBuffer, int maxBytesToRead) override
    {
        return job.shouldExit() ? 0 : source.read (destBuffer, maxBytesToRead);
    }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return source.setPosition (newPosition); }

private:
    juce::InputStream& source;
    juce::ThreadPoolJob& job;
};

/** Selects the analysis jobs that have not started, leaving running ones and other jobs alone. */
class WaitingAnalysisJobs : public juce::ThreadPool::JobSelector
{
public:
    explicit WaitingAnalysisJobs (juce::ThreadPool& poolToAsk) : pool (poolToAsk) {}

    // Called under the thread pool's lock, so the job cannot start or go meanwhile.
    bool isJobSuitable (juce::ThreadPoolJob* job) override
    {
        return dynamic_cast<UcAnalysisPool::UcAnalysisJob*> (job) != nullptr && !pool.isJobRunning (job);
    }

private:
    juce::ThreadPool& pool;
};

bool hasFlag (juce::uint64 flags, juce::uint64 mask)
{
    return (flags & mask) != 0;
}

bool isUsableFile (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

/** A pipe, a socket or a device where the file should be: reading it could wait for ever. Logs
    why and answers true; the item then fails as an unreadable file does, instead of waiting to be
    tried again. Nothing at all there, or a folder, is left to isUsableFile().
*/
bool isRefusedSpecialFile (UcAnalyser& analyser, const juce::String& path)
{
    if (path.isEmpty() || !juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);

    if (!file.exists() || isRealFolder (file))
        return false;

    const auto regular = checkRegularFile (file);

    if (regular.wasOk())
        return false;

    analyser.logger.log ("Not analysing " + path + ": " + regular.getErrorMessage());
    return true;
}

/** The analysis-version attribute of archived data, which tells how old its analysis is. */
double getArchivedAnalysisVersion (const ArchivedItemData& archived)
{
    const auto found = archived.attributes.find ("audio_analysisVersion");
    return found == archived.attributes.end() ? 0.0 : (double)found->second;
}

UcAnalysisResult makeResult (const CloudItem& item, UcAnalysisStatus status, ArchivedItemData data,
                             juce::uint64 flags)
{
    UcAnalysisResult result;
    result.item = item;
    result.data = std::move (data);
    result.status = status;
    result.flags = flags;
    return result;
}
} // namespace
} // namespace pool_jobs

//==============================================================================
juce::String getAnalysisStatusText (UcAnalysisStatus status)
{
    switch (status)
    {
        case UcAnalysisStatus::cancelled:
            return "cancelled";
        case UcAnalysisStatus::fileReadError:
            return "file read error";
        case UcAnalysisStatus::fileNotFound:
            return "file not found";
        case UcAnalysisStatus::restoredFromArchive:
            return "restored from archive";
        case UcAnalysisStatus::completed:
            return "completed";
        case UcAnalysisStatus::invalid:
        default:
            return "invalid";
    }
}

//==============================================================================
UcAnalyser::UcAnalyser (LocalSampleDatabase& databaseToUse, ArchiveDatabase& archiveToUse,
                        SvLogger& loggerToUse, const juce::String& trackerPathToUse)
    : database (databaseToUse), archiveDatabase (archiveToUse), logger (loggerToUse),
      trackerPath (trackerPathToUse)
{
    // No buffer of its own: every mark goes to the file at once, in one write.
    trackerStream = std::make_unique<juce::FileOutputStream> (juce::File (trackerPath), 0);

    // Without a tracker the analysis still runs; only the crash guard for this thread is lost.
    if (trackerStream->failedToOpen())
        trackerStream.reset();
}

UcAnalyser::~UcAnalyser()
{
    taggers.clear();
    trackerStream.reset();
}

void UcAnalyser::markTrackerBusy (const juce::Uuid& uuid, const juce::String& folderPath)
{
    if (trackerStream == nullptr || !trackerStream->setPosition (0))
        return;

    // writeString() ends each text with a zero byte: the recovery reads the first one back.
    juce::MemoryOutputStream mark;
    mark.writeString (uuid.toString());
    mark.writeString (" ");
    mark.writeString (folderPath);
    trackerStream->write (mark.getData(), mark.getDataSize());
}

void UcAnalyser::markTrackerIdle()
{
    if (trackerStream == nullptr || !trackerStream->setPosition (0))
        return;

    // One write, as the busy mark is: the stream has no buffer to gather single bytes in.
    const char zeros[pool_jobs::trackerIdleBytes] = {};
    trackerStream->write (zeros, sizeof (zeros));
}

//==============================================================================
UcAnalysisPool::UcAnalysisJob::UcAnalysisJob (UcAnalysisPool& owner, const CloudItem& itemToAnalyse)
    : juce::ThreadPoolJob ("Analyse:" + itemToAnalyse.getName()), item (itemToAnalyse), pool (owner)
{
    const juce::ScopedLock sl (pool.lock);
    pool.inProgress.insert (item.getUuid());
}

UcAnalysisPool::UcAnalysisJob::~UcAnalysisJob()
{
    const juce::ScopedLock sl (pool.lock);
    pool.inProgress.erase (item.getUuid());
    analyser.reset();
}

juce::ThreadPoolJob::JobStatus UcAnalysisPool::UcAnalysisJob::runJob()
{
    analyser = pool.takeAnalyser();

    // Before the analysers exist (or with all in use) the item simply waits for the next feed.
    if (analyser == nullptr)
        return jobHasFinished;

    UcAnalysisResult result;

    try
    {
        result = pool.analyseAndHash (*analyser, item, *this);
    }
    catch (const std::exception& e)
    {
        // Database or file errors outside the taggers: the item is marked failed rather than
        // retried for ever.
        pool.logger.log ("Analysis of " + item.getName() + " failed, " + e.what());
        result = pool_jobs::makeResult (item, UcAnalysisStatus::fileReadError,
                                        ArchivedItemData::getEmptyRecord(), 0);
    }

    pool.addResult (std::move (result));
    pool.returnAnalyser (std::move (analyser));
    return jobHasFinished;
}

//==============================================================================
UcAnalysisPool::UcAnalysisPool (LocalSampleDatabase& databaseToUse, ArchiveDatabase& archiveToUse,
                                SvLogger& loggerToUse, UcMetrics& statsToAddTo, ServerQueueInterface* queue,
                                UcPreviewTags& previewTagMap, int numLogicalCpus,
                                const juce::File& trackerParentFolder)
    : database (databaseToUse), archiveDatabase (archiveToUse), logger (loggerToUse), ucStats (statsToAddTo),
      serverQueue (queue), previewTags (previewTagMap), numCpus (juce::jmax (1, numLogicalCpus)),
      trackerParent (trackerParentFolder)
{
    threadPool = std::make_unique<juce::ThreadPool> (numCpus, 0, juce::Thread::Priority::low);
    rateStart = juce::Time::getMillisecondCounter();

    for (int i = 0; i < numCpus; ++i)
    {
        threadPool->addJob (
            [i]
            {
                juce::Thread::setCurrentThreadName ("Analysis thread " + juce::String (i));
                juce::Thread::sleep (pool_jobs::namingJobSleepMs);
            });
    }
}

UcAnalysisPool::~UcAnalysisPool()
{
    threadPool->removeAllJobs (true, pool_jobs::removeAllJobsLimitMs);
    threadPool.reset();
}

int UcAnalysisPool::getNumThreads() const
{
    return threadPool->getNumThreads();
}

//==============================================================================
void UcAnalysisPool::checkDecodeTrackers()
{
    const auto parent = trackerParent == juce::File() ? zel::getUserAppDataFolder() : trackerParent;
    auto folder = parent.getChildFile (pool_jobs::trackerFolderName);

    if (folder.existsAsFile())
        folder = folder.getNonexistentSibling();

    if (!folder.isDirectory())
        folder.createDirectory();

    for (const auto& tracker : folder.findChildFiles (juce::File::findFiles, false))
    {
        if (tracker.getSize() != 0)
        {
            juce::FileInputStream in (tracker);
            const auto uuidText = in.openedOk() ? in.readString() : juce::String();
            const juce::Uuid uuid (uuidText);

            if (uuidText.isNotEmpty() && !uuid.isNull())
            {
                const auto item = CloudItem::forUuid (database, uuid);

                // The previous run ended inside this item's analysis: it must not be tried again
                // until something flags it anew.
                if (item.isValid())
                {
                    const ScopedTransaction transaction (database.getDb());
                    item.finishAnalysis (true);
                }
            }
        }

        tracker.deleteFile();
    }

    createAnalysers (folder);
}

void UcAnalysisPool::createAnalysers (const juce::File& folder)
{
    const auto numThreads = getNumThreads();

    for (int i = 0; i < numThreads; ++i)
    {
        auto trackerFile = folder.getChildFile ("analyser" + juce::String (i) + "tracker.txt");

        if (trackerFile.exists())
            trackerFile = trackerFile.getNonexistentSibling();

        auto analyser =
            std::make_unique<UcAnalyser> (database, archiveDatabase, logger, trackerFile.getFullPathName());

        const juce::ScopedLock sl (lock);
        idleAnalysers.push_back (std::move (analyser));
    }
}

void UcAnalysisPool::setTaggerMakers (std::vector<DeepTaggerMaker> makers)
{
    taggerMakers = std::move (makers);
}

void UcAnalysisPool::createTaggers()
{
    const juce::ScopedLock sl (lock);

    for (auto& analyser : idleAnalysers)
    {
        for (auto& maker : taggerMakers)
        {
            try
            {
                if (auto tagger = maker (*analyser))
                    analyser->taggers.push_back (std::move (tagger));
            }
            catch (const std::exception& e)
            {
                LogEvent ({}, Criticality::error, "Error initialising analyser: " + juce::String (e.what()),
                          "sv_uc_analysis", 32)
                    .post();
            }
        }
    }
}

//==============================================================================
UcAnalysisPool::UcAnalysisJob* UcAnalysisPool::createJob (const juce::Uuid& uuid, bool checkStoreContent)
{
    const juce::ScopedLock sl (lock);

    if (isQueuedOrFinished (uuid))
        return nullptr;

    const auto item = CloudItem::forUuid (database, uuid);

    if (item.getUuid().isNull())
    {
        logger.logWarning ("UcAnalysisPool::analyseAndHash passed an invalid CloudItem, uuid = " +
                           uuid.toDashedString());
        return nullptr;
    }

    const auto flags = item.getSyncFlag();

    if (checkStoreContent && !pool_jobs::hasFlag (flags, userContentFlag))
    {
        auto* options = zel::getAppOptions();
        const bool mayReanalyseStoreContent =
            options != nullptr && (bool)options->getValue (SettingsKeys::can_reanalyse_store_content);
        const bool waitsForStorage =
            (flags & (cloudStorageFlag | waitingStorageFlag)) == (cloudStorageFlag | waitingStorageFlag);

        if (!mayReanalyseStoreContent && !waitsForStorage)
        {
            const ScopedTransaction transaction (database.getDb());
            logger.logWarning ("Invalid item found with hash flag set that is not user content nor cloud "
                               "storage waiting storage.  " +
                               item.getName());
            item.finishAnalysis (true);
            return nullptr;
        }
    }

    auto job = std::make_unique<UcAnalysisJob> (*this, item);
    auto* added = job.get();
    threadPool->addJob (job.release(), true); // the thread pool deletes the job when it ends
    return added;
}

bool UcAnalysisPool::queueItem (const juce::Uuid& uuid)
{
    return createJob (uuid, true) != nullptr;
}

void UcAnalysisPool::queueItemFirst (const juce::Uuid& uuid)
{
    const juce::ScopedLock sl (lock);

    // With the pool lock held the job cannot be deleted (its destructor takes the lock), so the
    // pointer stays good until the thread pool has looked at it.
    if (auto* job = createJob (uuid, false))
        threadPool->moveJobToFront (job);
}

bool UcAnalysisPool::queueItems (const std::vector<juce::Uuid>& uuids)
{
    const juce::ScopedLock sl (lock);
    bool anyQueued = false;

    for (const auto& uuid : uuids)
        anyQueued = queueItem (uuid) || anyQueued;

    return anyQueued;
}

void UcAnalysisPool::queueItemsFirst (const std::vector<juce::Uuid>& uuids)
{
    const juce::ScopedLock sl (lock);

    for (const auto& uuid : uuids)
        queueItemFirst (uuid);
}

bool UcAnalysisPool::isQueuedOrFinished (const juce::Uuid& uuid) const
{
    const juce::ScopedLock sl (lock);

    if (inProgress.count (uuid) != 0)
        return true;

    for (const auto& result : results)
        if (result.item.getUuid() == uuid && !uuid.isNull())
            return true;

    return false;
}

//==============================================================================
UcAnalysisResult UcAnalysisPool::analyseAndHash (UcAnalyser& analyser, const CloudItem& item,
                                                 juce::ThreadPoolJob& job)
{
    if (item.getUuid().isNull())
        return pool_jobs::makeResult ({}, UcAnalysisStatus::invalid, ArchivedItemData::getEmptyRecord(), 0);

    const auto path = item.getFile().getFullPathName();

    const auto oldHash = item.getHash();

    if (pool_jobs::isRefusedSpecialFile (analyser, path))
        return pool_jobs::makeResult (item, UcAnalysisStatus::fileReadError,
                                      ArchivedItemData (oldHash, analysisDataKind, {}, {}), 0);

    if (!pool_jobs::isUsableFile (path))
        return pool_jobs::makeResult (item, UcAnalysisStatus::fileNotFound,
                                      ArchivedItemData::getEmptyRecord(), 0);

    analyser.logger.log ("analyseAndHash: " + path);
    const bool noHash = oldHash.isEmpty() || oldHash == ArchivedItemData::getEmptyRecord().hash;
    auto flags = item.getSyncFlag();

    if (noHash)
        flags |= analyseHashFlag;

    auto hash = oldHash;

    if (pool_jobs::hasFlag (flags, analyseHashFlag))
    {
        const auto in = openRegularFile (juce::File (path));

        if (in == nullptr)
            return pool_jobs::makeResult (item, UcAnalysisStatus::fileReadError,
                                          ArchivedItemData (oldHash, analysisDataKind, {}, {}), 0);

        juce::BufferedInputStream buffered (*in, pool_jobs::hashReadBufferBytes);
        pool_jobs::JobCancellableInputStream cancellable (buffered, job);
        const juce::SHA256 digest (cancellable);

        if (job.shouldExit())
            return pool_jobs::makeResult (item, UcAnalysisStatus::cancelled,
                                          ArchivedItemData::getEmptyRecord(), 0);

        const auto raw = digest.getRawData();

        if (std::all_of (static_cast<const char*> (raw.getData()),
                         static_cast<const char*> (raw.getData()) + raw.getSize(),
                         [] (char c) { return c == 0; }))
            return pool_jobs::makeResult (item, UcAnalysisStatus::fileNotFound,
                                          ArchivedItemData::getEmptyRecord(), 0);

        hash = digest.toHexString();

        if (oldHash.length() >= pool_jobs::shortestLoggedOldHash)
            analyser.logger.log ("Replacing old hash: " + oldHash + " with new hash: " + hash);
    }

    ArchivedItemData data (hash, analysisDataKind, {}, {});

    if (noHash)
    {
        const auto archived = analyser.archiveDatabase.getArchivedData (hash);

        if (archived.isEmpty())
        {
            flags |= archiveMissMask;
        }
        else if (pool_jobs::getArchivedAnalysisVersion (archived) >= (double)currentAnalysisVersion ||
                 !item.isAudioFile (false))
        {
            // Recent enough (or nothing the taggers could measure): the file is never decoded.
            return pool_jobs::makeResult (item, UcAnalysisStatus::restoredFromArchive, archived,
                                          analyseHashFlag);
        }
        else
        {
            data.mergeFrom (archived);
            flags |= CloudItemFlags::mask (CloudItemFlags::ANALYSE_BPM_NOREPLACE) |
                     CloudItemFlags::mask (CloudItemFlags::ANALYSE_FEATURES);
        }
    }
    else
    {
        data = ArchivedItemData::fromItem (item);

        if (pool_jobs::hasFlag (flags, analyseHashFlag))
            data.hash = hash;
    }

    return runTaggers (analyser, item, path, std::move (data), flags, job);
}

UcAnalysisResult UcAnalysisPool::runTaggers (UcAnalyser& analyser, const CloudItem& item,
                                             const juce::String& path, ArchivedItemData data,
                                             juce::uint64 flags, juce::ThreadPoolJob& job)
{
    if (pool_jobs::isRefusedSpecialFile (analyser, path))
        return pool_jobs::makeResult (item, UcAnalysisStatus::fileReadError, std::move (data), 0);

    if (!pool_jobs::isUsableFile (path))
        return pool_jobs::makeResult (item, UcAnalysisStatus::fileNotFound,
                                      ArchivedItemData::getEmptyRecord(), 0);

    analyser.markTrackerBusy (item.getUuid(), item.getFolderPath());

    const auto fileName = juce::File (path).getFileName();
    bool failedWithError = false;

    for (auto& tagger : analyser.taggers)
    {
        juce::String error;

        try
        {
            if (!tagger->accepts (item, path, flags))
                continue;

            error = tagger->tag (item, path, flags, data);
        }
        catch (const std::exception& e)
        {
            error = e.what();
            failedWithError = true;
        }
        catch (...)
        {
            error = "unknown exception";
            failedWithError = true;
        }

        if (job.shouldExit())
        {
            analyser.logger.log ("Analysis of " + fileName + " cancelled.");
            break;
        }

        if (error.isNotEmpty() || failedWithError)
        {
            analyser.logger.log ("Analysis of " + fileName + " failed, " + error);
            failedWithError = true;
            break;
        }
    }

    analyser.markTrackerIdle();

    if (job.shouldExit())
        return pool_jobs::makeResult (item, UcAnalysisStatus::cancelled, ArchivedItemData::getEmptyRecord(),
                                      0);

    if (failedWithError)
        return pool_jobs::makeResult (item, UcAnalysisStatus::fileReadError, std::move (data), 0);

    return pool_jobs::makeResult (item, UcAnalysisStatus::completed, std::move (data),
                                  flags & analysisRequestMask);
}

//==============================================================================
std::unique_ptr<UcAnalyser> UcAnalysisPool::takeAnalyser()
{
    const juce::ScopedLock sl (lock);

    if (idleAnalysers.empty())
        return {};

    auto analyser = std::move (idleAnalysers.back());
    idleAnalysers.pop_back();
    busy = true;
    return analyser;
}

void UcAnalysisPool::addResult (UcAnalysisResult result)
{
    const juce::ScopedLock sl (lock);
    results.push_back (std::move (result));
}

void UcAnalysisPool::returnAnalyser (std::unique_ptr<UcAnalyser> analyser)
{
    const juce::ScopedLock sl (lock);
    ++finished;
    idleAnalysers.push_back (std::move (analyser));

    const auto now = juce::Time::getMillisecondCounter();

    if ((int)idleAnalysers.size() >= getNumThreads() && busy)
    {
        busy = false;
        ucStats.millisSpentAnalysing += (juce::int64) (now - rateStart);
    }

    ++rateCount;
    rate = rateCount * 1000.0 / (double)juce::jmax ((juce::uint32)1, now - rateStart);

    if (wantsMoreWork() && workWanted != nullptr)
        workWanted();
}

//==============================================================================
int UcAnalysisPool::getFeedThreshold() const
{
    return fullSpeed.load() == 1 ? 2 * getNumThreads() : juce::jmax (1, numCpus / 4);
}

bool UcAnalysisPool::wantsMoreWork() const
{
    return threadPool->getNumJobs() < getFeedThreshold();
}

bool UcAnalysisPool::isFullSpeed() const
{
    return fullSpeed.load() == 1;
}

void UcAnalysisPool::setFullSpeed (bool shouldRunAtFullSpeed)
{
    const juce::ScopedLock sl (lock);
    const int mode = shouldRunAtFullSpeed ? 1 : 0;

    if (fullSpeed.load() == mode)
        return;

    fullSpeed = mode;

    if (!shouldRunAtFullSpeed)
        clearQueue();

    resetRate();
}

void UcAnalysisPool::resetRate()
{
    const juce::ScopedLock sl (lock);
    rateStart = juce::Time::getMillisecondCounter();
    rateCount = 0;
    rate = 0.0;
}

double UcAnalysisPool::getRate() const
{
    const juce::ScopedLock sl (lock);
    return rate;
}

void UcAnalysisPool::clearQueue()
{
    const juce::ScopedLock sl (lock);

    // Only jobs that have not started are chosen, so nothing here waits for a running job, which
    // would need this very lock to hand in its result.
    pool_jobs::WaitingAnalysisJobs waiting (*threadPool);
    threadPool->removeAllJobs (false, pool_jobs::clearQueueLimitMs, &waiting);
}

void UcAnalysisPool::cleanOut()
{
    if (threadPool->removeAllJobs (true, pool_jobs::removeAllJobsLimitMs))
        return;

    const juce::String message (
        "Serious problem: failed to clean out the UC analysis threads. Please restart sonivault.");
    LogEvent ({}, Criticality::info, message, "sv_uc_analysis_pool", 196).post();
    SvAnalyticsManager::flushPendingEntries (2000);
    std::cerr << message << std::endl;

    // A job that ignores its stop flag still uses the databases: end before they are destroyed.
    std::_Exit (EXIT_FAILURE);
}

bool UcAnalysisPool::isBusy() const
{
    const juce::ScopedLock sl (lock);
    return busy;
}

bool UcAnalysisPool::removeAllJobs (bool interruptRunningJobs, int timeoutMs)
{
    return threadPool->removeAllJobs (interruptRunningJobs, timeoutMs);
}

void UcAnalysisPool::setWorkWanted (std::function<void()> callback)
{
    const juce::ScopedLock sl (lock);
    workWanted = std::move (callback);
}
