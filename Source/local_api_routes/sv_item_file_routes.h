#pragma once

#include <database/cloud_item.h>
#include <local_api/sv_local_api.h>
#include <local_api_routes/sv_local_api_route_services.h>

#include <memory>

class ZThreadedDownloader;

//==============================================================================
/**
    The routes that hand out an item's audio or its path, and those that fetch files ahead of
    use. They run on the server's workers: a master or preview fetched here is fetched on the
    request's own thread, and every wait ends as soon as the local API stops, so that removing
    the routes is never held up.
*/

/**
    "/api/v1/item/<uuid>/content" (the file itself) and "/api/v1/item/<uuid>/path" (its path):
    the master when it is here or asked for ("quality=master", fetched when missing), else the
    preview (cached, or fetched now); "wav=true" asks for WAV data.
*/
class GetFileUrlHandler : public LocalApiUrlHandler
{
public:
    /** @param answerWithPath  false for the content route, true for the path route */
    GetFileUrlHandler (bool pathMode, const LocalApiRouteServices& services);

    /** Ends the watch over the fetches' transfers; no request runs by then. */
    ~GetFileUrlHandler() override;

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

    /** Downloads the item's master into the library on this thread. True when it is now there
        and nothing was answered; false after an error was answered (406 for an item the user
        does not own, 500 or 502 with the download's own texts).
    */
    bool fetchMaster (const CloudItem& item, LocalApiResponse& response);

    /** Answers the item's cached preview, its path, or its WAV decoding; fetches the clean
        preview first when none is cached.
    */
    void answerWithPreview (LocalApiResponse& response, ApiLogger& logger, const CloudItem& item, bool wav);

    const bool answerWithPath;

private:
    void answerWithFile (LocalApiResponse& response, const CloudItem& item, const juce::File& file);

    const LocalApiRouteServices context;

    // Ends the transfers of the fetches running on workers once the local API stops: a
    // transfer that waits for an answer is never told to stop by its progress function.
    class TransferStopper;
    std::unique_ptr<TransferStopper> stopper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GetFileUrlHandler)
};

//==============================================================================
/** How often and how far apart a blocking prefetch looks for the file. */
struct PrefetchWaiting
{
    int looks = 100;
    int intervalMs = 200;
};

/**
    "/api/v1/item/<uuid>/prefetch": asks for an item's preview, or queues its master on the
    handler's own downloader; "block=true" waits for the master, looking for the file a number
    of times with a pause between looks, and gives up with 408 when it is not there by then or
    when the local API stops.
*/
class PrefetchItemUrlHandler : public LocalApiUrlHandler
{
public:
    using Waiting = PrefetchWaiting;

    /** Starts the downloader ("sv downloader") when the services have a client, a library and a
        message bus.
    */
    explicit PrefetchItemUrlHandler (const LocalApiRouteServices& services, Waiting waiting = {});

    /** Stops the downloader's thread; downloads still queued are dropped. */
    ~PrefetchItemUrlHandler() override;

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    /** Waits for the file; false when the looks ran out or the local API is stopping. */
    bool waitForFile (const juce::File& file) const;

    const LocalApiRouteServices context;
    const Waiting waiting;

    // Shared by every request of the route; its queue takes items from any thread.
    std::unique_ptr<ZThreadedDownloader> downloader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrefetchItemUrlHandler)
};

//==============================================================================
/**
    "/api/v1/bulk/prefetch": downloads the masters of many items at once, named as repeated
    "uuid" parameters of a GET or as {"uuids": [...]} in the body of a POST, and answers one
    outcome per uuid: the items the library knows first, in the order given, then "noSuchUuid"
    for the others. At most ItemReaders::maxBulkUuids uuids a request.
*/
class BulkPreferchItemUrlHandler : public LocalApiUrlHandler
{
public:
    explicit BulkPreferchItemUrlHandler (const LocalApiRouteServices& services) : context (services) {}

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

    /** The uuids of the GET form; false after answering 400. */
    static bool readUuidParameters (LocalApiRequest& request, LocalApiResponse& response,
                                    std::vector<juce::Uuid>& uuids);

    /** The uuids of the POST form; false after answering 400. */
    static bool readUuidJsonBody (LocalApiRequest& request, LocalApiResponse& response,
                                  std::vector<juce::Uuid>& uuids);

    /** "completed", "postponed", "rejected", "connectionError", "cancelled", else "Unknown". */
    static juce::String outcomeName (int resultCode);

private:
    const LocalApiRouteServices context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BulkPreferchItemUrlHandler)
};
