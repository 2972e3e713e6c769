/*
 * Downloads audio previews one after another on a background thread and reports the outcomes on
 * the message thread. Requests enter one of two queues; run() copies a front entry, serve() passes
 * it to downloadPreview(), and the entry leaves its queue after the download has ended. Results
 * travel through a call queue and an async update to deliver(), which calls the listeners. The
 * same thread deletes aged cache files when both queues are empty. No queue lock is held during a
 * download, so the queue may have changed by the time it ends.
 */
#include "sv_preview_agent.h"
#include "sv_preview_link_cache.h"

#include <api/generic_api.h>
#include <foundation/sv_utilities.h>
#include <network/sv_url.h>
#include <network/sv_web_input_stream.h>

#include <zel/zel_bounded_json_reader.h>
#include <zel/zel_data_folders.h>

namespace
{
/** The name posted records carry as their source. */
constexpr const char* previewAgentSourceName = "sv_preview_agent.cpp";

/** How long the thread sleeps when both queues are empty (a request wakes it earlier). */
constexpr int idleWaitMs = 5000;

constexpr int connectionTimeOutMs = 6000;

/** How long the clean-up keeps previews. */
constexpr int cleanPreviewDays = 45;
constexpr int noisedPreviewDays = 2;

/** Fingerprints are hashes written in hexadecimal; the limits keep a file name of sane size. */
constexpr int minFingerprintLength = 15;
constexpr int maxFingerprintLength = 128;

// The line is a parameter because __LINE__ expands where it is written: used in here, it would
// give this helper's own line.
LogEvent event (int level, const juce::String& message, int line)
{
    return LogEvent ({}, level, message, previewAgentSourceName, line);
}

/** "url", "url_domain" and "url_sub_path" of a download link. */
LogEvent& withLink (LogEvent& record, const SvURL& link)
{
    return record.withUrl (link.toString (true));
}

void writeTo (SvLogger* log, const LogEvent& record)
{
    if (log != nullptr)
        log->logEvent (record);
}
} // namespace

//==============================================================================
int PreviewDownloadAgent::RequestQueue::getNumEntries() const
{
    const juce::ScopedLock sl (lock);
    return (int)entries.size();
}

int PreviewDownloadAgent::RequestQueue::getNumRequesters (const juce::Uuid& item) const
{
    const juce::ScopedLock sl (lock);

    for (const auto& entry : entries)
        if (entry.uuid == item)
            return entry.requesters;

    return 0;
}

juce::Array<juce::Uuid> PreviewDownloadAgent::RequestQueue::getQueuedItems() const
{
    const juce::ScopedLock sl (lock);
    juce::Array<juce::Uuid> items;

    for (const auto& entry : entries)
        items.add (entry.uuid);

    return items;
}

// Hands out a copy, so that the download can run without the lock while other threads clear or
// extend the deque. An empty queue leaves front untouched.
bool PreviewDownloadAgent::RequestQueue::copyFront (Entry& front) const
{
    const juce::ScopedLock sl (lock);

    if (entries.empty())
        return false;

    front = entries.front();
    return true;
}

void PreviewDownloadAgent::RequestQueue::removeFrontIf (const juce::Uuid& item)
{
    const juce::ScopedLock sl (lock);

    // A replacing request may have emptied the queue while the download ran.
    if (!entries.empty() && entries.front().uuid == item)
        entries.pop_front();
}

//==============================================================================
PreviewDownloadAgent::PreviewDownloadAgent (GenericApi& apiToUse, PreviewDownloadLinkCache& cacheToUse,
                                            Clock clockToUse)
    : juce::Thread ("sv Preview Agent"), linkCache (cacheToUse), api (apiToUse),
      clock (clockToUse ? std::move (clockToUse) : Clock ([] { return juce::Time::currentTimeMillis(); })),
      cacheFolder (getPreviewCacheFolder())
{
    if (!cacheFolder.isDirectory())
    {
        const auto result = cacheFolder.createDirectory();

        // The agent runs all the same: every download then fails to store its file.
        if (result.failed())
            event (Criticality::error, "error creating preview cache folder", __LINE__)
                .withAdditionalData (result.getErrorMessage())
                .post();
    }

    // Comes after the folder is created, since a download does not store its file when the folder
    // is missing.
    startThread();
    startTimer (cleanupDelayMs);

    // Noised previews are only kept for the run that fetched them.
    deleteFilesOlderThan ("*.noise.ogg", 0);
}

PreviewDownloadAgent::~PreviewDownloadAgent()
{
    // The thread goes first, because serve() uses the queues, the results and the link cache. Once
    // it has stopped, no new result can follow the steps below.
    stopThreadOrCrash (*this);

    results.setAcceptingEntries (false);

    {
        const juce::ScopedLock sl (listenerLock);
        listeners.clear();
    }

    stopTimer();
    cancelPendingUpdate();
}

//==============================================================================
void PreviewDownloadAgent::addRequest (RequestQueue& queue, const juce::Uuid& item,
                                       const juce::String& fingerprint, bool replaceQueue)
{
    // Held to the end, so that the search for the item and the push form one step: two threads
    // asking for the same item cannot both add it.
    const juce::ScopedLock sl (queue.lock);

    if (item == queue.lastAcceptedItem)
    {
        // The first request sets the count to 0 and the second raises it to 1, so the twelfth
        // reaches 11 and is refused. A request for another item starts the count again: A, B, A, B
        // is not taken for a loop.
        if (++queue.repeatCount >= maxRepeatedRequests)
        {
            event (Criticality::warning, "stopping preview download request loop", __LINE__).post();
            return;
        }
    }
    else
    {
        queue.lastAcceptedItem = item;
        queue.repeatCount = 0;
    }

    logEvent (event (Criticality::info, "request_preview", __LINE__)
                  .withUuid (item)
                  .withAdditionalData (fingerprint));
    logEvent (event (Criticality::info, "download queue size", __LINE__)
                  .withAdditionalData (juce::String ((int)queue.entries.size())));

    // With A and B queued, replacing with C leaves C alone, while replacing with A changes
    // nothing, so B stays too. Without replacing, a request for B raises its requesters to 2.
    if (replaceQueue)
    {
        if (!queue.entries.empty())
        {
            // Already being downloaded: the requester only has to wait for it.
            if (queue.entries.front().uuid == item)
                return;

            // This may drop the entry now being downloaded. Its download runs on from the agent's
            // copy and its result is still passed on; removeFrontIf() then finds another item in
            // front and leaves it.
            queue.entries.clear();
        }
    }
    else
    {
        for (auto& entry : queue.entries)
        {
            if (entry.uuid == item)
            {
                ++entry.requesters;
                logEvent (event (Criticality::info, "download was already queued", __LINE__)
                              .withUuid (item)
                              .withAdditionalData (fingerprint));
                return;
            }
        }
    }

    queue.entries.push_back ({item, fingerprint, 1});
    // Ends the agent's wait() early. A notification sent before the thread waits is kept, so a
    // request added just after run() looked at the queues is not left until the time-out.
    notify();
}

void PreviewDownloadAgent::requestPreview (const juce::Uuid& item, const juce::String& previewName, int mode)
{
    // previewName is stored as the fingerprint and later becomes the file name, so the preview
    // cannot be stored if getPreviewCacheFile() turns the text down.
    addRequest (primaryQueue, item, previewName, mode != 0);
}

void PreviewDownloadAgent::cancelRequest (RequestQueue& queue, const juce::Uuid& item)
{
    const juce::ScopedLock sl (queue.lock);

    // The front entry is being downloaded: it is never withdrawn.
    if (queue.entries.empty() || queue.entries.front().uuid == item)
        return;

    // Starts at the second entry, as the check above rules out the front. addRequest() keeps an
    // item to one entry per queue, so the search can end at the first match.
    for (auto it = std::next (queue.entries.begin()); it != queue.entries.end(); ++it)
    {
        if (it->uuid != item)
            continue;

        // With 2 requesters, the first cancel leaves 1 and the entry stays; the second reaches 0
        // and the entry goes.
        if (--it->requesters > 0)
            return;

        logEvent (event (Criticality::info, "queued download was cancelled", __LINE__)
                      .withUuid (item)
                      .withAdditionalData (it->fingerprint));
        queue.entries.erase (it);
        return;
    }
}

void PreviewDownloadAgent::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void PreviewDownloadAgent::removeListener (Listener* listener)
{
    // The agent does not own its listeners, so one has to be removed before it is destroyed.
    // deliver() holds this lock during its callbacks, so a removal from another thread returns
    // after the running delivery is over.
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
juce::File PreviewDownloadAgent::getPreviewCacheFolder()
{
    return zel::getUserAppDataFolder().getChildFile ("preview_cache");
}

juce::File PreviewDownloadAgent::getPreviewCacheFile (const juce::String& fingerprint, bool noised)
{
    // The fingerprint comes from the service or a database and becomes a file name: only a plain
    // hexadecimal text can never name anything outside the cache folder.
    const auto length = fingerprint.length();

    if (length < minFingerprintLength || length > maxFingerprintLength ||
        !fingerprint.containsOnly ("0123456789abcdefABCDEF"))
        return {};

    return getPreviewCacheFolder().getChildFile (fingerprint + (noised ? ".noise.ogg" : ".ogg"));
}

int PreviewDownloadAgent::downloadPreview (Request& request)
{
    SvURL link;
    int linkOutcome = ServerOutcome::noConnection;

    if (request.linkCache != nullptr)
        linkOutcome = request.linkCache->getPreviewLink (request, link, request.noised);

    // A failed lookup that still produced a link is tried all the same.
    if (linkOutcome != ServerOutcome::success && link.isEmpty())
    {
        writeTo (request.log, event (Criticality::info, "failed to obtain preview download link", __LINE__)
                                  .withUuid (request.uuid));
        return failed;
    }

    request.statusCode = 0;
    const auto stream = link.createInputStream (false, nullptr, nullptr, {}, connectionTimeOutMs, nullptr,
                                                &request.statusCode);
    const auto status = request.statusCode;

    // Both bounds count. Other statuses such as 206 or 500 go on to the general failure at the
    // end, and so does a 200 without a stream.
    if (status >= 400 && status <= 499)
        return unavailable;

    if (status == 200 && stream != nullptr)
    {
        // Read no further than a preview can reach: one byte more tells a longer body.
        juce::MemoryBlock body;
        // The announced length is tested first, so a body known to be too long is not read. An
        // unknown length, -1 in JUCE streams, leaves the decision to the read: 67108864 bytes
        // pass, 67108865 are refused.
        const bool tooLarge =
            stream->getTotalLength() > maxPreviewBytes ||
            (juce::int64)stream->readIntoMemoryBlock (body, maxPreviewBytes + 1) > maxPreviewBytes;

        if (tooLarge)
        {
            auto record = event (Criticality::info, "could not download preview (too large)", __LINE__);
            writeTo (request.log, withLink (record, link).withHttpErrorCode (status));
            return failed;
        }

        // Has to come before the file is written: juce::File::replaceWithData() answers zero bytes
        // by deleting the target, so an earlier preview under that name would be lost.
        if (body.isEmpty())
        {
            auto record =
                event (Criticality::info, "could not download preview (zero length buffer)", __LINE__);
            writeTo (request.log, withLink (record, link).withHttpErrorCode (status));
            return failed;
        }

        request.file = getPreviewCacheFile (request.fingerprint, request.noised);

        // Written through a temporary file beside the target, so a player never sees half a preview.
        const bool written = request.file != juce::File() &&
                             request.file.getParentDirectory().isDirectory() &&
                             request.file.replaceWithData (body.getData(), body.getSize());

        if (!written)
        {
            writeTo (request.log, event (Criticality::info, "could not write preview file", __LINE__)
                                      .withFilename (request.file.getFullPathName()));
            return failed;
        }

        auto record = event (Criticality::info, "completed preview download", __LINE__);
        writeTo (request.log, withLink (record.withAdditionalData (request.fingerprint), link));
        return downloaded;
    }

    request.serverOutput = "No server output available";

    // The service's error answer, for the log: a line or a small page, read no further.
    if (stream != nullptr)
        if (const auto read = zel::readTextWithinSize (*stream, 64 * 1024, request.serverOutput); read.failed())
            request.serverOutput = "Answer refused: " + read.getErrorMessage();

    auto record = event (Criticality::info, "could not download preview", __LINE__);
    writeTo (request.log, withLink (record, link).withHttpErrorCode (status).withUuid (request.uuid));
    return failed;
}

void PreviewDownloadAgent::removeCorruptPreviewFile (const juce::File& file)
{
    // Compares the direct parent, so a file in a subfolder of the cache is left in place as well.
    if (file.getParentDirectory() == cacheFolder)
    {
        file.deleteFile();
        event (Criticality::warning, "removed corrupt preview file", __LINE__)
            .withFilename (file.getFullPathName())
            .post();
    }
    else
    {
        event (Criticality::info, "problem file not managed by sonivault", __LINE__)
            .withFilename (file.getFullPathName())
            .post();
    }
}

void PreviewDownloadAgent::deleteFilesOlderThan (const juce::String& wildcard, int days)
{
    const auto now = clock();
    // The cast comes before the multiplication, which would overflow a 32-bit int from 24856 days
    // on.
    const auto limitSeconds = (juce::int64)days * 86400;

    for (const auto& file : cacheFolder.findChildFiles (juce::File::findFiles, false, wildcard))
    {
        const auto written = file.getLastModificationTime().toMilliseconds();
        // Whole seconds, rounded towards zero. For 2 days the limit is 172800: a file of that age
        // stays, one of 172801 goes. For 0 days a file written 999 ms ago has age 0 and stays,
        // while one written 1000 ms ago goes.
        const auto ageSeconds = (now - written) / 1000;

        if (ageSeconds <= limitSeconds)
            continue;

        if (!file.deleteFile())
            event (Criticality::warning, "could not delete", __LINE__)
                .withFilename (file.getFullPathName())
                .post();
    }
}

//==============================================================================
void PreviewDownloadAgent::timerCallback()
{
    // Set before notify(), so that the woken thread finds it. It is atomic because the message
    // thread writes it while run() reads it on its own thread.
    cleanupPending = true;
    stopTimer();
    notify();
}

void PreviewDownloadAgent::handleAsyncUpdate()
{
    results.processAll();
}

void PreviewDownloadAgent::deliver (const DownloadResult& result)
{
    const juce::ScopedLock sl (listenerLock);

    // Newest listener first; a listener may remove itself (or others) from its callback.
    for (int i = listeners.size(); --i >= 0;)
    {
        // The last callback may have shortened the list. With three listeners and i at 2, a
        // callback that removes all of them leaves size 0: i drops to 1, is clamped to -1 and the
        // loop ends.
        i = juce::jmin (i, listeners.size() - 1);

        if (i < 0)
            break;

        listeners.getUnchecked (i)->previewDownloadFinished (result);
    }
}

void PreviewDownloadAgent::logEvent (const LogEvent& record)
{
    log.logEvent (record);
}

//==============================================================================
void PreviewDownloadAgent::run()
{
    while (!threadShouldExit())
    {
        RequestQueue::Entry front;

        // Both queues are looked at afresh after each download, so a primary request that arrives
        // during a secondary download is served next, ahead of the remaining secondary ones.
        if (primaryQueue.copyFront (front))
        {
            serve (primaryQueue, front);
            continue;
        }

        if (secondaryQueue.copyFront (front))
        {
            serve (secondaryQueue, front);
            continue;
        }

        if (cleanupPending.load())
        {
            // "*.ogg" also matches the noised previews, which the second pass holds to a shorter time.
            deleteFilesOlderThan ("*.ogg", cleanPreviewDays);
            deleteFilesOlderThan ("*.noise.ogg", noisedPreviewDays);
            cleanupPending = false;
        }

        wait (idleWaitMs);
    }
}

void PreviewDownloadAgent::serve (RequestQueue& queue, const RequestQueue::Entry& entry)
{
    Request request;
    request.uuid = entry.uuid;
    request.fingerprint = entry.fingerprint;
    request.linkCache = &linkCache;
    request.api = &api;
    request.log = &log;

    // Runs without the queue lock. Unless a replacing request clears the queue, the entry stays in
    // front meanwhile, so a further request for the item joins it and a cancel leaves it alone.
    const auto state = downloadPreview (request);

    // A result that does not fit is lost; the listeners are simply not told.
    results.call ([this, result = DownloadResult{request.file, request.fingerprint, request.noised, state}]
                  { deliver (result); });
    // Has the message thread run the stored lambda through handleAsyncUpdate(), so this thread
    // does not wait for the listeners. The lambda holds its own copy of the result, as request may
    // be gone by then.
    triggerAsyncUpdate();

    queue.removeFrontIf (entry.uuid);
}
