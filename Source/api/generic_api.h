#pragma once

#include "product_or_collection_id.h"

#include <database/cloud_item.h>
#include <foundation/sv_startup_class_interface.h>
#include <foundation/sv_tag_manager_api_interface.h>
#include <foundation/z_simple_file_logger.h>

#include <zel_multi_async_updater.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class AppStatusBarComponent;
class HeaderBasedAuthenticator;
class LocalSampleDatabase;
class SvAppStatus;

//==============================================================================
/**
    The client side of the web service: one operation per request the application can make, and
    the state all of them share (the API log, the online state and its listeners, the login state,
    the API's own status-bar item and the authenticator).

    Callers hold the client through this interface, so services can be tested against a fake.
    Every request blocks its calling thread until the answer is in and returns a ServerOutcome
    code; no operation throws.
*/
class GenericApi  : public svsdk::StartupClassInterface,
                    public svsdk::TagManagerApiInterface
{
public:
    //==============================================================================
    /** The result of the last token request. */
    enum LoginState : int
    {
        none     = 0,   ///< no token asked for yet
        rejected = 1,   ///< the service refused the credentials
        loggedIn = 2,
        offline  = 3    ///< the service or the network failed: requests are not sent
    };

    //==============================================================================
    /** Told on the message thread whenever the client goes online or offline. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onlineStateChanged (bool online) = 0;
    };

    //==============================================================================
    /**
        Describes one paged list of items that the service hands out page by page; the paged
        download imports it into a library database. The type code chooses the route.
    */
    class DownloadSpecification
    {
    public:
        virtual ~DownloadSpecification() = default;

        /** 100 library, 101 product, 102 search, 103 order, 104 collection. */
        virtual int getTypeCode() const = 0;

        /** What the download is doing, for progress texts and the API log. */
        virtual juce::String getDescription() const = 0;

        /** The number of items asked for per page. */
        virtual int getPageSize() const         { return 200; }

        /** Whether pages are asked for with POST rather than GET. */
        virtual bool usePost() const            { return false; }
    };

    /** The user's library, changed since a server time. */
    class UserLocalSampleDatabaseSpecification  : public DownloadSpecification
    {
    public:
        explicit UserLocalSampleDatabaseSpecification (juce::int64 sinceTime = 0) : since (sinceTime) {}

        int getTypeCode() const override                { return 100; }
        juce::String getDescription() const override    { return "Updating your library"; }

        juce::int64 since;
    };

    /** The contents of one store product. */
    class ProductSpecification  : public DownloadSpecification
    {
    public:
        explicit ProductSpecification (int product = -1) : productId (product) {}

        int getTypeCode() const override                { return 101; }
        juce::String getDescription() const override    { return "Getting product info"; }
        int getPageSize() const override                { return 1500; }

        int productId;
    };

    /** A store search, optionally for items similar to one reference sound. */
    class SearchSpecification  : public DownloadSpecification
    {
    public:
        /** How the reference sound is matched. */
        enum MatchKind : int { noMatch = 0, rhythm = 2, harmony = 3 };

        int getTypeCode() const override                { return 102; }
        juce::String getDescription() const override    { return "Getting search results"; }
        int getPageSize() const override                { return 50; }
        bool usePost() const override                   { return true; }

        juce::String query;
        juce::String seed;                                          // empty: none sent
        std::vector<std::pair<juce::String, juce::String>> extraParameters;
        juce::String matchSha;
        int matchKind = noMatch;                                    // any value but 0 and 2 matches harmony

        /** Filled by each page with the products and collections related to the results. */
        std::vector<ProductOrCollectionId> related;
    };

    /** The contents of one order. */
    class OrderSpecification  : public DownloadSpecification
    {
    public:
        explicit OrderSpecification (int order = -1) : orderId (order) {}

        int getTypeCode() const override                { return 103; }
        juce::String getDescription() const override    { return "Getting order info"; }

        int orderId;
    };

    /** A collection's items, changed since a server time. */
    class SvCollectionLocalSampleDatabaseSpecification  : public DownloadSpecification
    {
    public:
        SvCollectionLocalSampleDatabaseSpecification (const juce::Uuid& collection = juce::Uuid::null(),
                                                      juce::int64 sinceTime = 0)
            : collectionUuid (collection), since (sinceTime) {}

        int getTypeCode() const override                { return 104; }
        juce::String getDescription() const override    { return "Updating collections"; }

        juce::Uuid collectionUuid;
        juce::int64 since;
    };

    //==============================================================================
    /** Message thread: sets up the API log (api.log in the per-user data folder) and creates the
        API's status-bar item on the application status. The authenticator is not owned and may
        be null.
    */
    GenericApi (SvAppStatus& status, HeaderBasedAuthenticator* authenticator);

    /** Stops any listener walk, cancels queued notifications and deletes the status-bar item.
        The authenticator is left alone.
    */
    ~GenericApi() override;

    //==============================================================================
    /** One page of a paged list: appends the page's items and reports the page and item counts
        that the service announces (left alone when it announces none). When a tag set is given
        the tags the page lists are inserted. Any thread.
    */
    virtual int downloadPage (int page, int& pagesCount, int& totalCount,
                              std::vector<CloudItemData>& items,
                              DownloadSpecification& specification,
                              std::set<juce::Uuid>* tagUuids) = 0;

    /** True once requests may be sent (the client version check passed). Any thread. */
    virtual bool isApiEnabled() = 0;

    /** The tag catalogue may ask as soon as requests may be sent. */
    bool isTagServiceReady() override                   { return isApiEnabled(); }

    //==============================================================================
    /** Appends one line to api.log: level 0 is prefixed "ERR: ", 1 "W  : ", 2 "   : ", any other
        level writes the text alone. Any thread.
    */
    void log (int level, const juce::String& text);

    /** The file the API log appends to. */
    const juce::File& getLogFile() const noexcept       { return apiLog.getFile(); }

    //==============================================================================
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Any thread: queues telling the listeners, on the message thread, when the state differs
        from the one they were last told. Newest listener first.
    */
    void setOnline (bool shouldBeOnline);

    /** The state last told to the listeners. Message thread. */
    bool isOnline() const noexcept                      { return online; }

    //==============================================================================
    /** The result of the last token request; written by the token renewal only. */
    std::atomic<int> loginState { none };

    /** The API's own item in the status bar. */
    AppStatusBarComponent& getStatusBarItem() noexcept  { return *statusBarItem; }

    SvAppStatus& getAppStatus() noexcept                { return appStatus; }
    HeaderBasedAuthenticator* getAuthenticator() const noexcept { return authenticator; }

private:
    void notifyOnlineState (bool newState);

    zel::MultiAsyncUpdater callQueue;
    SimpleFileLogger apiLog;
    SvAppStatus& appStatus;
    std::unique_ptr<AppStatusBarComponent> statusBarItem;
    HeaderBasedAuthenticator* const authenticator;
    bool online = true;

    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenericApi)
};

//==============================================================================
/**
    What every request to the web service ends in, whatever went wrong underneath.

    The server queue decides the fate of an edit by it: success and rejected end the edit, the
    others are tried again later.
*/
struct ServerOutcome
{
    enum Code : int
    {
        success      = 0,   ///< HTTP 200
        failed       = 1,   ///< any status not listed here, the service's "API disabled" 555 and every 5xx
        rejected     = 2,   ///< 400 to 499: sending it again will not help
        noConnection = 3,   ///< no answer at all, or nothing sent because the client is offline
        cancelled    = 4    ///< the transfer was cancelled (998), or the caller asked to stop
    };

    /** The outcome of a final HTTP status. */
    static int fromStatus (int httpStatus) noexcept;

    /** Imports a paged item list into a library database, page after page, on the calling
        (worker) thread.

        Each page is asked for up to six times; the retry hook runs after every failed attempt.
        The page callback (may be empty) sees each page that brought items with the progress so
        far (0 to 1); answering false stops the download. The change callback runs once at the
        end when the import changed anything. Pages imported before a stop or a failure stay.

        @param updatedRows  receives the number of records that were applied
        @returns 0 when every page was imported; 1 when stopped, refused by the page callback, a
                 page came back empty in the middle of the list or the import failed; otherwise
                 the outcome of the page that kept failing
    */
    static int downloadPages (int& updatedRows,
                              GenericApi::DownloadSpecification& specification,
                              const std::function<bool()>& shouldStop,
                              const std::function<void()>& onRetry,
                              GenericApi* api,
                              LocalSampleDatabase* database,
                              const std::function<bool (double, const std::vector<CloudItemData>&)>& onPage,
                              const std::function<void()>& onChanged);

    /** How often one page is asked for before the download gives up. */
    static constexpr int maxPageAttempts = 6;
};
