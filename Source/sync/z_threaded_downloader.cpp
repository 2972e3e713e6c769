#include "z_threaded_downloader.h"

#include "server_queue_actions.h"

#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <database/z_sqlite.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_utilities.h>
#include <network/sv_url.h>

namespace
{
void postDownloadWarning (const juce::String& message)
{
    LogEvent ({}, Criticality::warning, message.removeCharacters ("\r\n"), __FILE__, __LINE__).post();
}

/** How many times, 100 ms apart, the destructor cancels the thread's transfers while waiting for
    it: a transfer that the thread was just starting when the first cancel came is caught by a
    later one.
*/
constexpr int destructorCancelRounds = 10;

/** The free room in the status queue below which the thread lets the message thread catch up. */
constexpr int eventHeadroomBytes = 2048;
} // namespace

//==============================================================================
bool NonThreadedDownloadTask::download (const CloudItem& item)
{
    if (!item.isValid())
        return false;

    const auto target = item.getFile();

    // An empty place means the item's folders would lead out of the library: nothing is fetched.
    if (target == juce::File())
    {
        postDownloadWarning ("NonThreadedDownloadTask: no place inside the library for " +
                             item.getUuid().toDashedString().toLowerCase());
        recordLocalFile (item);
        return false;
    }

    juce::String address;

    if (api.getDownloadUrl (item.getUuid().toDashedString().toLowerCase(), address) != ServerOutcome::success)
        return recordLocalFile (item);

    if (!SvURL::isProbablyAWebsiteURL (address))
    {
        api.log (0, "non-url format URL returned " + address);
        return recordLocalFile (item);
    }

    result = {};

    if (api.downloadToFile (address, target.getFullPathName(), &NonThreadedDownloadTask::forwardProgress,
                            this, &result) != ServerOutcome::success)
    {
        // The address is signed: its secret parameters stay out of the log.
        postDownloadWarning ("NonThreadedDownloadTask: api error for " + LogEvent::withoutSecrets (address) +
                             " downloading to " + target.getFullPathName());
        recordLocalFile (item);
        return false;
    }

    const auto present = recordLocalFile (item);

    if (!present)
        postDownloadWarning ("NonThreadedDownloadTask: file did not exist at end of download: " +
                             target.getFullPathName());

    return present;
}

bool NonThreadedDownloadTask::forwardProgress (void* context, int bytesDone, int totalBytes)
{
    auto& task = *static_cast<NonThreadedDownloadTask*> (context);

    if (task.progress != nullptr)
        return task.progress (bytesDone, totalBytes);

    auto* thread = juce::Thread::getCurrentThread();
    return thread == nullptr || !thread->threadShouldExit();
}

bool NonThreadedDownloadTask::recordLocalFile (const CloudItem& item) const
{
    auto* database = item.getDatabase();

    if (database == nullptr)
        return false;

    if (!recordInTransaction)
        return item.updateLocalFileFlag();

    const ScopedTransaction transaction (database->getDb());
    return item.updateLocalFileFlag();
}

//==============================================================================
ZThreadedDownloader::ZThreadedDownloader (GenericApi& apiToUse, LocalSampleDatabase& databaseToUse,
                                          SimpleMessageManager& messageBus)
    : juce::Thread ("sv downloader"), api (apiToUse), database (databaseToUse), messages (messageBus)
{
    startThread();
}

ZThreadedDownloader::~ZThreadedDownloader()
{
    signalThreadShouldExit();
    notify();

    // A stalled transfer reports no progress, so the thread would not see the exit signal until
    // the stall ended: the transfer is ended from here instead.
    for (int round = 0; round < destructorCancelRounds && isThreadRunning(); ++round)
    {
        cancelTransfersOfThread();
        waitForThreadToExit (100);
    }

    stopThreadOrCrash (*this);
    cancelPendingUpdate();
    listeners.clear();
    queue.clear();
    current = {};
}

//==============================================================================
bool ZThreadedDownloader::addItem (const CloudItem& item)
{
    if (!item.isValid())
        return false;

    bool queued = false;

    {
        const juce::ScopedLock sl (producerLock);
        queued = commands.call ([this, item] { queue.push_back (item); });
    }

    notify();
    return queued;
}

void ZThreadedDownloader::cancelAll()
{
    {
        const juce::ScopedLock sl (producerLock);
        abortRequested = true;
        commands.call ([this] { queue.clear(); });
    }

    notify();
    cancelTransfersOfThread();
}

double ZThreadedDownloader::getProgress() const noexcept
{
    return fractionDone();
}

double ZThreadedDownloader::fractionDone() const noexcept
{
    const auto size = currentSize.load();

    if (size <= 0)
        return 0.0;

    return juce::jlimit (0.0, 1.0, currentDone.load() / (double)size);
}

void ZThreadedDownloader::addListener (Listener* listener)
{
    listeners.add (listener);
}

void ZThreadedDownloader::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

//==============================================================================
void ZThreadedDownloader::run()
{
    const ConnectionRetirer retirer (database.getDb());

    while (!threadShouldExit())
    {
        abortRequested = false;
        commands.processAll();

        if (!queue.empty())
            downloadFront();

        if (queue.empty() && !threadShouldExit())
            wait (5000);
    }
}

void ZThreadedDownloader::downloadFront()
{
    current = queue.front();
    queue.pop_front();

    const auto uuid = current.getUuid();
    bool finished = false;

    if (!current.isValid())
    {
        postDownloadWarning ("ZThreadedDownloader: item.isValid() failed");
    }
    else
    {
        {
            const ScopedTransaction transaction (database.getDb());
            current.setLocalFileState (2);
        }

        currentSize = juce::jmax (0, current.getAttributeInt (DatabaseIds::fileSize));
        currentDone = 0;

        bool abortLogged = false;
        double lastFraction = 0.0;
        NonThreadedDownloadTask task (api);
        task.recordInTransaction = true;
        task.progress = [this, &uuid, &abortLogged, &lastFraction] (int bytesDone, int totalBytes)
        {
            if (totalBytes < 1)
            {
                postStatus (uuid, statusNoLength, lastFraction);
            }
            else
            {
                currentDone = bytesDone;
                lastFraction = fractionDone();
                postStatus (uuid, statusDownloading, lastFraction);
            }

            if (threadShouldExit() || abortRequested)
            {
                postDownloadWarning ("ZThreadedDownloader: aborted");
                abortLogged = true;
                return false;
            }

            return true;
        };

        finished = task.download (current);

        // A transfer cancelled from outside while it stalled ends without a progress report.
        if (!finished && !abortLogged && (threadShouldExit() || abortRequested))
            postDownloadWarning ("ZThreadedDownloader: aborted");
    }

    postStatus (uuid, finished ? statusFinished : statusFailed, 1.0);

    if (finished)
        messages.post<ServerQueueItemDownloaded> (uuid);

    current = {};
}

void ZThreadedDownloader::postStatus (const juce::Uuid& item, int status, double progress)
{
    // A full queue slows the downloader down rather than losing statuses, except while it stops.
    while (events.getFreeSpace() < eventHeadroomBytes)
    {
        if (threadShouldExit())
            return;

        triggerAsyncUpdate();
        wait (400);
    }

    events.call (
        [this, item, status, progress] {
            listeners.call ([&] (Listener& l)
                            { l.threadedDownloaderStatusChanged (item, status, progress); });
        });
    triggerAsyncUpdate();
}

void ZThreadedDownloader::handleAsyncUpdate()
{
    events.processAll();
}

void ZThreadedDownloader::cancelTransfersOfThread()
{
    // The requests of a download are made on the downloader thread, so they are the network
    // worker's transfers created by that thread.
    if (const auto id = getThreadId())
        network.worker.cancelRequestsFor (id);
}
