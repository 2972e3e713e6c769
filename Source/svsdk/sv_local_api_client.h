#pragma once

#include <svsdk/sv_locked_listener_list.h>
#include <svsdk/sv_tag.h>

#include <foundation/z_file_logger.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace svsdk
{

//==============================================================================
/**
    A client of the application's own HTTP API on the loopback interface, through which partner
    plug-ins search the library: it searches page by page and downloads the tag catalogue, which
    it can also hand over in the XML form the catalogue's download reads.

    The client talks only to http://127.0.0.1 or http://localhost. Any other address (another
    host, https, an address that names no host) is refused: no request is made and the answer is
    empty. The token is sent as the "auth" parameter and never written to a log line.

    Every answer is read up to maxBodyBytes; a longer body, one that nests deeper than
    maxBodyDepth, one that is not JSON (an empty one included) or a failed connection all count
    as an answer without elements, the first two with a log line that says so. Nothing throws.

    Threads: search() and getTags() block the calling thread for the HTTP exchange (the
    search-results thread or a download thread); the token may be replaced from any thread.
    The objects list (startSearch(), collectGarbage()) belongs to the owner's thread.
*/
class LocalApiClient
{
public:
    /** One result of a search: the item's name and uuid. */
    struct SearchResultEntry
    {
        juce::String name;
        juce::Uuid uuid;

        bool operator== (const SearchResultEntry& other) const noexcept
        {
            return name == other.name && uuid == other.uuid;
        }
    };

    /** An object the client keeps alive for its users until collectGarbage() finds that nothing
        else holds it.
    */
    class GarbageCollectedObject
    {
    public:
        virtual ~GarbageCollectedObject() = default;
    };

    class SearchResults;

    /** The longest answer body read, in bytes. A longer one is dropped unread past this size. */
    static constexpr int64_t maxBodyBytes = 16 * 1024 * 1024;

    /** The deepest nesting of arrays and objects an answer may have; the API's own answers
        nest three deep.
    */
    static constexpr int maxBodyDepth = 32;

    /** How long a connection or a read may stall before the request counts as failed. Shorter
        than the 20 s a search-results object waits for its thread when it is destroyed.
    */
    static constexpr int requestTimeoutMs = 10000;

    //==============================================================================
    /**
        @param baseAddress  the server: scheme, host and port, e.g. http://127.0.0.1:8080; its
                            path and parameters are replaced by each request's
        @param pathPrefix   placed before every route path, e.g. "/api/v1" for "/api/v1/search"
        @param token        the token the local API issued to this client (may be set later)
        @param logger       receives a line for each failed request; not owned, may be null
    */
    LocalApiClient (const juce::URL& baseAddress, const juce::String& pathPrefix, const juce::String& token,
                    SvLogger* logger = nullptr);

    /** Stops the thread of every search-results object still alive, then releases the objects.
        An object that a user still holds afterwards has stopped and fetches nothing more.
    */
    ~LocalApiClient();

    //==============================================================================
    /** Replaces the token. Any thread. */
    void setToken (const juce::String& newToken);

    /** True when the token is not empty. Any thread. */
    bool hasToken() const;

    /** True when requests to this base address would be made: http on 127.0.0.1 or localhost. */
    static bool isLoopbackAddress (const juce::URL& address);

    //==============================================================================
    /** Fetches one page of a search ("/search" with "auth", "query", "page" and "randomSeed").
        Blocks. An empty result means there are no more results, or that the request failed.
    */
    std::vector<SearchResultEntry> search (const juce::String& query, int seed, int page);

    /** Fetches the tag catalogue ("/tags" with "auth"). Blocks. Elements that are not objects
        with the string keys "uuid", "parentUuid", "name", "svUiColour" and the boolean
        "isReadOnly" are skipped. Colours are always opaque.
    */
    std::vector<SvTag> getTags();

    /** Fetches the tags and hands them over as the tag catalogue's download document: a "tags"
        element with one "tag" child per tag. The element is handed over in every case.

        @returns 0 when there were at least 3 tags, otherwise 3 (not available, worth a retry)
    */
    int downloadTags (std::unique_ptr<juce::XmlElement>& answer);

    //==============================================================================
    /** Creates a search-results object for the query, keeps it in the objects list and starts
        its thread; the callback runs on the message thread after each page. Releases first the
        objects nobody holds any more.
    */
    std::shared_ptr<SearchResults> startSearch (const juce::String& query, int seed,
                                                std::function<void()> callback);

    /** Deletes every kept object that nothing but this client holds; the others keep their order. */
    void collectGarbage();

    /** The number of objects kept. */
    size_t getNumObjects() const noexcept { return objects.size(); }

private:
    //==============================================================================
    std::string fetch (const juce::String& route, const juce::StringPairArray& parameters);
    juce::String readToken() const;
    void logLine (const juce::String& text) const;

    //==============================================================================
    const juce::URL baseAddress;
    const juce::String pathPrefix;
    SvLogger* const logger;

    juce::CriticalSection tokenLock;
    juce::String token; // guarded by tokenLock

    std::vector<std::shared_ptr<GarbageCollectedObject>> objects; // owner's thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LocalApiClient)
};

//==============================================================================
/**
    Fetches every page of one search on a thread of its own and hands the growing list to the
    message thread: after each page the callback runs there and sees all results so far.

    The thread stops at the first empty page, when asked to exit, or after the page limit given
    to the constructor (maxPagesPerSearch by default), so a server that never answers with an
    empty page cannot keep it running.

    Create it, then call startThread(); destroy it on the message thread, which stops the thread
    first. The client must outlive it or stop it (its destructor does).
*/
class LocalApiClient::SearchResults : public juce::Thread,
                                      public LocalApiClient::GarbageCollectedObject,
                                      private juce::AsyncUpdater
{
public:
    /** The most pages one search fetches unless told otherwise: far more than anyone scrolls
        through, and a bound on a server that never answers with an empty page.
    */
    static constexpr int maxPagesPerSearch = 1000;

    /**
        @param client    asked for each page; not owned, must outlive the thread
        @param query     the search text
        @param seed      the random seed sent with every page
        @param callback  called on the message thread after pages arrive (several pages may give
                         one call); may be empty
        @param maxPages  the most pages fetched
    */
    SearchResults (LocalApiClient& client, const juce::String& query, int seed,
                   std::function<void()> callback, int maxPages = maxPagesPerSearch);

    /** Stops the thread, waiting up to 20000 ms, and drops a pending callback. */
    ~SearchResults() override;

    /** A copy of the results so far, in page order. Any thread. */
    std::vector<LocalApiClient::SearchResultEntry> getResults() const;

    /** The number of pages fetched so far (the next page to ask for). Any thread. */
    int getNumPagesFetched() const;

private:
    //==============================================================================
    void run() override;
    void handleAsyncUpdate() override;

    //==============================================================================
    const std::function<void()> callback;
    const int seed;
    const juce::String query;
    const int maxPages;
    LocalApiClient& client;

    juce::CriticalSection resultsLock;
    int page = 0;                                           // written by the thread, under resultsLock
    std::vector<LocalApiClient::SearchResultEntry> results; // guarded by resultsLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchResults)
};

//==============================================================================
/**
    A small state holder around a local API client: it keeps the client and one object alive
    for its users, tells its listeners its state on the message thread and writes time-stamped
    lines to a logger.

    Create, change and destroy it on the message thread.
*/
class Api : private juce::AsyncUpdater
{
public:
    /** Hears the state of an Api. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Called on the message thread after setState(), with the state at that time. */
        virtual void apiStateChanged (int state) = 0;
    };

    /**
        @param name     a name for the Api, free text
        @param version  the version of the server it talks to, free text
        @param client   the client it keeps; may be null
    */
    Api (const juce::String& name, const juce::String& version,
         std::unique_ptr<LocalApiClient> client = nullptr);

    /** Drops a pending notification and releases the kept object before the client. */
    ~Api() override;

    //==============================================================================
    /** Stores the state and posts one notification to the listeners (several changes before it
        runs give one call, with the latest state).
    */
    void setState (int newState);
    int getState() const noexcept { return state; }

    const juce::String& getName() const noexcept { return name; }
    const juce::String& getVersion() const noexcept { return version; }

    /** Text a user may be shown about the state, e.g. the last failure. */
    void setStatusText (const juce::String& text) { statusText = text; }
    const juce::String& getStatusText() const noexcept { return statusText; }

    /** The client given to the constructor, or null. */
    LocalApiClient* getClient() const noexcept { return client.get(); }

    /** Keeps the object alive until another is kept or the Api goes (a running search, say). */
    void keep (std::unique_ptr<LocalApiClient::GarbageCollectedObject> object);

    //==============================================================================
    /** Sets the logger that receives the lines of log(); not owned, may be null. */
    void setLogger (SvLogger* newLogger) noexcept { logger = newLogger; }

    /** Writes the current time (ISO 8601), ": " and the message to the logger, if there is one. */
    void log (const juce::String& message) const;

    //==============================================================================
    /** Adds a listener; null and one already present are ignored. Listeners are called most
        recently added first.
    */
    void addListener (Listener* listener);

    /** Removes a listener. Safe during a notification: a listener not yet called is skipped. */
    void removeListener (Listener* listener);

private:
    //==============================================================================
    void handleAsyncUpdate() override;

    //==============================================================================
    int state = 0;
    const juce::String name;
    const juce::String version;
    juce::String statusText;
    SvLogger* logger = nullptr;

    LockedListenerList<Listener> listeners;

    std::unique_ptr<LocalApiClient> client;
    std::unique_ptr<LocalApiClient::GarbageCollectedObject> keptObject; // released before the client

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Api)
};

} // namespace svsdk
