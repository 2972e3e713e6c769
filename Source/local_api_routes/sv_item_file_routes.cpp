/*
 * Serves the requests that need an item's file itself: sending it or its path, prefetching one
 * item, or downloading a list and reporting an outcome for each uuid. Each handler looks its items
 * up in the library first and goes to the network only for what the disk lacks or the list names.
 * The work done on the calling thread is tied to the local API's life through progress callbacks,
 * waits in short steps and a watcher thread that cancels transfers by thread id. The handler owns
 * that watcher, and each fetch registers with it for as long as it runs.
 */
#include "sv_item_file_routes.h"

#include "sv_item_body.h"
#include "sv_item_readers.h"

#include <api/sv_api.h>
#include <database/cloud_item_shared_object.h>
#include <database/local_sample_database.h>
#include <network/curl_worker_thread.h>
#include <sync/server_queue_actions.h>
#include <sync/sv_preview_agent.h>
#include <sync/z_threaded_downloader.h>

//==============================================================================
/** True while the local API of the services runs on; a wait or a transfer of a route ends once
    it is false, so that removing the routes never waits for the network.
*/
static bool isApiRunning (const LocalApiRouteServices& context)
{
    // Services without a local API count as running, since nothing could tell them to stop.
    return context.localApi == nullptr || !context.localApi->isStopping();
}

//==============================================================================
/**
    Watches the local API while fetches run on worker threads and, once it stops, ends their
    network transfers from its own thread, again and again while any is left, since a fetch may
    open its next request meanwhile. Sleeps while no fetch runs.
*/
class GetFileUrlHandler::TransferStopper : private juce::Thread
{
public:
    explicit TransferStopper (LocalApi* apiToWatch) : juce::Thread ("sv api fetch stopper"), api (apiToWatch)
    {
        // Without an API no thread starts, so run(), the one place that dereferences the pointer,
        // is never entered. Scopes can still register and leave.
        if (api != nullptr)
            startThread();
    }

    ~TransferStopper() override
    {
        // The exit flag has to be set before the signal. The loop tests it right after waking, so
        // a signal sent first could be used up while the flag is still false, and the loop would
        // go back to an endless wait.
        signalThreadShouldExit();
        wake.signal();
        // The loop ends as soon as it runs again; a thread stopped by force ends the program.
        waitForThreadToExit (-1);
    }

    /** Counts the calling worker thread's transfers among the watched while it lives. */
    class Scope
    {
    public:
        // Must be made on the thread that does the transfer, because requests are cancelled by the
        // id taken here. The id is kept so that the destructor removes the same one.
        explicit Scope (TransferStopper& owner) : stopper (owner), thread (juce::Thread::getCurrentThreadId())
        {
            const juce::ScopedLock sl (stopper.lock);
            stopper.threads.push_back (thread);
            // Wakes the loop from its endless wait, so that it starts to look at the API at
            // intervals.
            stopper.wake.signal();
        }

        ~Scope()
        {
            const juce::ScopedLock sl (stopper.lock);
            auto& threads = stopper.threads;
            // Removes one entry, not every equal one: a thread with two nested scopes is listed
            // twice and stays watched until the outer one ends. The search always finds an entry,
            // since the constructor added it.
            threads.erase (std::find (threads.begin(), threads.end(), thread));
        }

    private:
        TransferStopper& stopper;
        const juce::Thread::ThreadID thread;

        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            bool watching;

            {
                const juce::ScopedLock sl (lock);
                watching = !threads.empty();

                // Cancelling happens under the lock, so a scope cannot end halfway through it:
                // once its destructor has returned, no later round cancels requests of that thread
                // on its account. The transfer thread is only looked up, because creating it just
                // to cancel nothing would be pointless during a stop.
                if (watching && api->isStopping())
                    if (auto* transfers = CurlWorkerThread::getInstanceWithoutCreating())
                        for (auto thread : threads)
                            transfers->cancelRequestsFor (thread);
            }

            // While fetches run the API is looked at every 20 ms; with none, -1 waits until a
            // signal comes. A scope that registers between the unlocking and this wait is not
            // missed, as the event stays set until a wait takes it.
            wake.wait (watching ? 20 : -1);
        }
    }

    LocalApi* const api;
    juce::CriticalSection lock; // guards threads
    std::vector<juce::Thread::ThreadID> threads;
    juce::WaitableEvent wake;
};

//==============================================================================
GetFileUrlHandler::GetFileUrlHandler (bool pathMode, const LocalApiRouteServices& services)
    : answerWithPath (pathMode), context (services),
      stopper (std::make_unique<TransferStopper> (services.localApi))
{
}

// Defined here because the unique_ptr needs the complete TransferStopper to delete it.
GetFileUrlHandler::~GetFileUrlHandler() = default;

// Tries the sources in a fixed order: the file on disk, then the preview unless the master is
// wanted, then the master download. Each path sends exactly one answer, either here or in the
// function it hands over to.
void GetFileUrlHandler::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                                ApiLogger& logger)
{
    if (context.localDatabase == nullptr)
        return response.sendError (500, {}, "No library");

    const auto item = ItemBody::findRequestItem (*context.localDatabase, request, response);

    if (item.isNull())
        return;

    logger.log ("filename: " + item.getName());

    const auto quality = request.getParameter ("quality");
    const auto wav = ItemReaders::isTrue (request.getParameter ("wav"));
    const auto isAudio = item.isAudioFile (false);
    auto wantsMaster = ItemReaders::asksForMaster (quality);

    if (!isAudio)
    {
        if (ItemReaders::asksForPreview (quality))
            return response.sendError (415, {}, "preview not possible for non-audio file");

        // A non-audio item has no preview to fall back on, so a request without a quality also
        // goes for the master.
        wantsMaster = true;
    }

    const auto file = item.getFile();

    // The local file answers whichever quality was asked for. For an AIFF master, a WAV request
    // gets the converted preview, but in path mode it gets the path of the AIFF file.
    if (ItemBody::existsOnDisk (file))
    {
        // A master that is not WAV is never converted here: a WAV request gets the preview's.
        if (wav && !answerWithPath && !file.hasFileExtension ("wav"))
            return answerWithPreview (response, logger, item, true);

        return answerWithFile (response, item, file);
    }

    if (!wantsMaster)
        return answerWithPreview (response, logger, item, wav);

    // On false the error has already been sent, so nothing may follow. The item is asked for its
    // file again, as the earlier value was taken before the download.
    if (fetchMaster (item, response))
        answerWithFile (response, item, item.getFile());
}

void GetFileUrlHandler::answerWithFile (LocalApiResponse& response, const CloudItem& item,
                                        const juce::File& file)
{
    if (answerWithPath)
        response.sendJson ({{"filepath", file.getFullPathName().toStdString()}});
    else if (item.isAudioFile (false))
        response.sendAudioFile (file.getFullPathName());
    else
        response.sendFileWithBuiltinMimeType (file.getFullPathName());
}

// Gives true only when the file is on disk afterwards; before each false it has sent the error
// itself. The ownership test comes first, so an item the user may not have causes no network
// traffic.
bool GetFileUrlHandler::fetchMaster (const CloudItem& item, LocalApiResponse& response)
{
    if (!item.isUserContent() && !item.isSynced())
    {
        response.sendError (406, {},
                            "User does not own sample and cannot therefore access it at this quality");
        return false;
    }

    if (context.apiClient == nullptr)
    {
        response.sendError (500, {}, "File unavailable from upstream server");
        return false;
    }

    NonThreadedDownloadTask task (*context.apiClient);
    task.recordInTransaction = true;

    // Stopping the local API ends the transfer, so that removing this route does not wait for it.
    const auto services = context;
    task.progress = [services] (int, int) { return isApiRunning (services); };

    // Registers this thread until the function returns, which covers every request that the
    // download makes in turn.
    const TransferStopper::Scope watched (*stopper);

    if (task.download (item))
    {
        // A download that reports success is still checked against the disk, since the caller goes
        // on to send that file.
        if (ItemBody::existsOnDisk (item.getFile()))
            return true;

        response.sendError (500, {}, "File unavailable from upstream server");
        return false;
    }

    // A transfer the stopping API ended before any answer came counts as one its progress
    // function stopped.
    if (!isApiRunning (context) && task.result.statusCode != 200 && task.result.errorText.isEmpty())
        task.result = {200, {}, "User triggered abort"};

    // Status 200 means the failure was not the server's answer, so the error text goes out as 500;
    // a stop rewritten above ends here too. Any other status becomes 502 with the server's text:
    // an upstream 404 reaches the client as 502.
    if (task.result.statusCode == 200)
        response.sendError (500, {}, task.result.errorText);
    else
        response.sendError (502, {}, task.result.responseText);

    return false;
}

void GetFileUrlHandler::answerWithPreview (LocalApiResponse& response, ApiLogger& logger,
                                           const CloudItem& item, bool wav)
{
    const auto fingerprint = item.getHash();
    auto preview = PreviewDownloadAgent::getPreviewCacheFile (fingerprint, false);

    // The clean preview is preferred; the watermarked one is looked for only when the clean one is
    // not cached, and the network is used only when both are missing.
    if (!preview.existsAsFile())
        preview = PreviewDownloadAgent::getPreviewCacheFile (fingerprint, true);

    // Shared by the cached and the downloaded preview so that both are answered alike. Path mode
    // comes first, so a WAV request there gets the path of the cached file without a conversion.
    const auto answer = [this, &response, wav] (const juce::File& file)
    {
        if (answerWithPath)
            response.sendJson ({{"filepath", file.getFullPathName().toStdString()}});
        else if (wav)
            response.sendPreviewAsWav (file.getFullPathName());
        else
            response.sendAudioFile (file.getFullPathName());
    };

    if (preview.existsAsFile())
        return answer (preview);

    PreviewDownloadAgent::Request fetch;
    fetch.uuid = item.getUuid();
    fetch.fingerprint = fingerprint;
    fetch.linkCache = context.previewLinkCache;
    fetch.api = context.apiClient;
    fetch.log = &logger;

    // The inner function limits the scope to the download: the watcher has let go of this thread
    // before the answer is written. Without a link cache or an API client nothing is downloaded
    // and the error answers below apply.
    const auto fetched = [this, &fetch]
    {
        const TransferStopper::Scope watched (*stopper);
        return fetch.linkCache != nullptr && fetch.api != nullptr &&
               PreviewDownloadAgent::downloadPreview (fetch) == PreviewDownloadAgent::downloaded;
    }();

    if (fetched && fetch.file.existsAsFile())
        return answer (fetch.file);

    // Here 200 means the server answered well but no file is there. HTTP statuses begin at 100, so
    // a lower number means that no server answer was had. The rest is passed on as 502, an
    // upstream 403 for example, with the server's output.
    if (fetch.statusCode == 200)
        response.sendError (500, {}, "Could not store intermediary file");
    else if (fetch.statusCode < 100)
        response.sendError (500, {}, "Could not find link to preview");
    else
        response.sendError (502, {}, fetch.serverOutput);
}

//==============================================================================
PrefetchItemUrlHandler::PrefetchItemUrlHandler (const LocalApiRouteServices& services, Waiting waitingToUse)
    : context (services), waiting (waitingToUse)
{
    // The downloader needs all three services. Without it a master prefetch is answered with 500,
    // while preview requests do not depend on it.
    if (context.apiClient != nullptr && context.localDatabase != nullptr && context.messageManager != nullptr)
        downloader = std::make_unique<ZThreadedDownloader> (*context.apiClient, *context.localDatabase,
                                                            *context.messageManager);
}

PrefetchItemUrlHandler::~PrefetchItemUrlHandler()
{
    // Ends the downloader before any other member is destroyed, whatever order the members are
    // declared in.
    downloader.reset();
}

// Looks at the disk a set number of times with a pause between looks. With 3 looks and an interval
// of 25 ms it looks at about 0, 25 and 50 ms, each pause being sleeps of 10, 10 and 5 ms. With 0
// looks it gives false without looking.
bool PrefetchItemUrlHandler::waitForFile (const juce::File& file) const
{
    for (int look = 0; look < waiting.looks; ++look)
    {
        if (ItemBody::existsOnDisk (file))
            return true;

        // No pause follows the last look, as nothing would look again after it.
        if (look + 1 == waiting.looks)
            break;

        // In short steps, so that a stopping API ends the wait at once.
        for (int waited = 0; waited < waiting.intervalMs; waited += 10)
        {
            if (!isApiRunning (context))
                return false;

            juce::Thread::sleep (juce::jmin (10, waiting.intervalMs - waited));
        }
    }

    return false;
}

void PrefetchItemUrlHandler::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                                     ApiLogger& logger)
{
    if (context.localDatabase == nullptr)
        return response.sendError (500, {}, "No library");

    const auto item = ItemBody::findRequestItem (*context.localDatabase, request, response);

    if (item.isNull())
        return;

    const auto wantsMaster = ItemReaders::asksForMaster (request.getParameter ("quality"));
    const auto block = ItemReaders::isTrue (request.getParameter ("block"));

    // The function named sendError also carries the success statuses here: 200 says the file is on
    // disk, 204 that the request was accepted without waiting for a file.
    if (item.getFile().existsAsFile())
        return response.sendError (200, {}, {});

    if (item.isAudioFile (false) && !wantsMaster)
    {
        logger.log ("Downloading preview for " + item.getName());

        // The preview is requested only for a synced item that is not a folder, but 204 is sent in
        // either case. The block parameter plays no part on this path.
        if (context.previewDownloadAgent != nullptr && item.isSynced() && !item.isDirectory())
            item.getObject()->requestPreview (*context.previewDownloadAgent, 0);

        return response.sendError (204, {}, {});
    }

    logger.log ("Downloading master for " + item.getName() + (block ? " blocking" : " non-blocking"));

    // A missing downloader and an item it refuses are answered alike. This must come before the
    // block test, since a wait makes sense only once a download has been accepted.
    if (downloader == nullptr || !downloader->addItem (item))
    {
        logger.log ("downloader returned false.");
        return response.sendError (500, {}, "Failed to start download");
    }

    if (!block)
        return response.sendError (204, {}, {});

    // The wait holds this worker thread until the file appears, the looks run out or the API
    // stops; the last two both lead to the 408 below.
    if (waitForFile (item.getFile()))
    {
        logger.log ("Pre-fetcher with block option returned when server completed download.");
        return response.sendError (200, {}, {});
    }

    logger.log ("Blocked Pre-fetcher timed out waiting for server.");
    response.sendError (408, {},
                        "Waiting for master quality download for " + item.getName() +
                            " took more than 10s, this may still complete.");
}

//==============================================================================
bool BulkPreferchItemUrlHandler::readUuidParameters (LocalApiRequest& request, LocalApiResponse& response,
                                                     std::vector<juce::Uuid>& uuids)
{
    // The caller's list is replaced only after the whole input has proved valid; on an error it
    // stays as it was and the 400 has been sent.
    auto list = ItemReaders::readUuidParameters (request.getParameterValues ("uuid"));

    if (!list.isValid())
    {
        response.sendError (400, {}, list.error);
        return false;
    }

    uuids = std::move (list.uuids);
    return true;
}

bool BulkPreferchItemUrlHandler::readUuidJsonBody (LocalApiRequest& request, LocalApiResponse& response,
                                                   std::vector<juce::Uuid>& uuids)
{
    // The content type is tested before the body is read, so a request of another type is turned
    // away without taking in its data.
    if (!ItemReaders::isJsonContentType (request.getContentType()))
    {
        response.sendError (400, {}, "Expected application/json Content-Type.");
        return false;
    }

    juce::String body;

    if (!request.readBody (body, response))
        return false;

    auto list = ItemReaders::readUuidJsonBody (body);

    if (!list.isValid())
    {
        response.sendError (400, {}, list.error);
        return false;
    }

    uuids = std::move (list.uuids);
    return true;
}

// The cases follow the result codes of the download action, so a change to those numbers has to be
// made here too. A code outside 0 to 4 still gets its entry, as Unknown.
juce::String BulkPreferchItemUrlHandler::outcomeName (int resultCode)
{
    switch (resultCode)
    {
        case 0:
            return "completed";
        case 1:
            return "postponed";
        case 2:
            return "rejected";
        case 3:
            return "connectionError";
        case 4:
            return "cancelled";
        default:
            return "Unknown";
    }
}

void BulkPreferchItemUrlHandler::handle (LocalApiRequest& request, LocalApiResponse& response,
                                         LocalApiSession*, ApiLogger& logger)
{
    if (context.localDatabase == nullptr || context.apiClient == nullptr)
        return response.sendError (500, {}, "No library");

    std::vector<juce::Uuid> uuids;

    if (request.getMethod() == LocalApiRequest::get)
    {
        if (!readUuidParameters (request, response, uuids))
            return;
    }
    else if (request.getMethod() == LocalApiRequest::post)
    {
        if (!readUuidJsonBody (request, response, uuids))
            return;
    }
    else
    {
        return response.sendError (400, {}, "Expected GET with url params or POST with json.");
    }

    logger.log ("Bulk pre-fetching " + juce::String ((int)uuids.size()) + " items. ");

    std::vector<juce::Uuid> known, unknown;

    // The condition picks the list that the uuid is added to. Both keep the order of the request,
    // and a uuid that is repeated in the input is added each time.
    for (auto& uuid : uuids)
        (CloudItem::forUuid (*context.localDatabase, uuid).isValid() ? known : unknown).push_back (uuid);

    auto results = nlohmann::json::array();

    if (!known.empty())
    {
        // The callback has to be set before perform() is called, and the outcomes are read only
        // after it returns. When every uuid is unknown no action is made and the API client is not
        // used.
        ServerQueueActionDownloadMultipleItems action (context.localDatabase, known, context.messageManager);
        const auto services = context;
        action.progressCallback = [services] (ServerQueueAction*, double) { return isApiRunning (services); };
        action.perform (*context.apiClient, nullptr);

        for (auto& [uuid, outcome] : action.getItemOutcomes())
            results.push_back (
                {{"uuid", ItemBody::plainUuid (uuid)}, {"outcome", outcomeName (outcome).toStdString()}});
    }

    // Unknown uuids come after the downloaded ones, so a request for an unknown uuid followed by a
    // known one is answered in reverse. Clients have to match entries by uuid, not by position.
    for (auto& uuid : unknown)
        results.push_back ({{"uuid", ItemBody::plainUuid (uuid)}, {"outcome", "noSuchUuid"}});

    response.sendJson ({{"results", results}});
}
