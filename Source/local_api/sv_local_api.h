#pragma once

#include "sv_local_api_response.h"
#include "sv_local_api_session.h"
#include "sv_local_api_text.h"

#include <foundation/z_file_logger.h>
#include <foundation/z_simple_file_logger.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct mg_connection;
struct mg_context;
class LocalApi;

//==============================================================================
/**
    One request as a handler sees it: method, path, wildcards, query parameters and body. Built
    on the worker thread's stack for one request and never shared.
*/
class LocalApiRequest
{
public:
    enum Method
    {
        get = 0,
        post,
        put,
        del,
        other
    };

    /** Reads the request of the connection against the route's pattern; isDecoded() is false when
        the connection carries no HTTP request.
    */
    LocalApiRequest (mg_connection* connection, const juce::String& routePattern);

    /** A request made of its parts, for code that has no connection (tests, the fuzz target). */
    LocalApiRequest (const juce::String& method, const juce::String& path, const std::string& queryString,
                     const juce::String& routePattern);

    bool isDecoded() const noexcept { return decoded; }

    /** 0 GET, 1 POST, 2 PUT, 3 DELETE, 4 anything else (the method compared ignoring case). */
    int getMethod() const noexcept { return method; }

    /** The method as the peer wrote it. */
    const juce::String& getMethodText() const noexcept { return methodText; }

    /** The request path as the server decoded it, without the query string. */
    const juce::String& getUri() const noexcept { return uri; }

    /** The path's pieces between its slashes, empty pieces left out. */
    const juce::StringArray& getSegments() const noexcept { return segments; }

    /** The value of the first parameter whose name equals the name exactly; empty when none. */
    juce::String getParameter (const juce::String& name) const;

    /** Every value of the parameters with that name, in order. */
    juce::StringArray getParameterValues (const juce::String& name) const;

    const std::vector<LocalApiText::Parameter>& getParameters() const noexcept { return parameters; }

    /** The path piece that the index-th "*" of the route pattern captured (from 0); empty when
        there is none. An empty piece ("//") is captured as empty, never as the next piece.
    */
    juce::String getWildcard (int index) const { return wildcards[index]; }

    /** The "Content-Type" header; empty when absent. */
    const juce::String& getContentType() const noexcept { return contentType; }

    /** Reads the whole body as UTF-8 (malformed bytes replaced). A body of more than 1 MiB,
        announced or read, is answered with 400 "Request body too large" on the response and false
        is returned: the handler must then answer nothing more.
    */
    bool readBody (juce::String& body, LocalApiResponse& response);

private:
    void decodeParts (const juce::String& methodName, const std::string& queryString,
                      const juce::String& pattern);

    mg_connection* connection = nullptr;
    bool decoded = false;
    int method = other;
    juce::String methodText;
    juce::String uri;
    juce::StringArray segments, wildcards;
    std::vector<LocalApiText::Parameter> parameters;
    juce::String contentType;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LocalApiRequest)
};

//==============================================================================
/**
    A route's handler. handle() runs on the worker thread that received the request, several at
    once; it must answer through the response before it returns. It never waits for the message
    thread: work for it is posted with juce::MessageManager::callAsync (SvNotify, called from a
    worker, waits for the message thread, which may itself be waiting for this request to end).
    Every wait of its own checks LocalApi::isStopping() and ends at once when that is true, so
    that removing the routes stays short.

    An exception that escapes is caught by the dispatcher: unanswered, the peer gets 500.
*/
class LocalApiUrlHandler
{
public:
    virtual ~LocalApiUrlHandler();

    virtual void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                         ApiLogger& logger) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (LocalApiUrlHandler)
};

//==============================================================================
/**
    A registered functional route: the record that the server hands back with every request on
    the pattern. It outlives its registration (until the LocalApi is deleted), so that a request
    that found it just before the removal still reads a valid record: removed, it answers 404.
*/
class LocalApiRoute
{
public:
    LocalApiRoute (const juce::String& pattern, std::unique_ptr<LocalApiUrlHandler> handler, LocalApi& owner,
                   SvLogger& logger);
    ~LocalApiRoute();

    const juce::String pattern;
    LocalApi& owner;
    SvLogger& logger;

private:
    friend class LocalApi;

    // The handler and the count of requests inside it, guarded by lock: a request enters only
    // while the route is not removed, and the removal deletes the handler once the count is 0.
    std::unique_ptr<LocalApiUrlHandler> handler;
    std::mutex lock;
    std::condition_variable idle;
    int requestsInFlight = 0;
    bool removed = false;

    // The pattern with empty wildcards joined away, registered with the server beside it.
    juce::StringArray joinedPatterns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LocalApiRoute)
};

//==============================================================================
/**
    The local HTTP API: a server on the loopback interface only, with the authentication route,
    the functional routes that the route table registers, the client sessions and the log
    channel "Local API".

    Construction, the routes, the maintenance tick, the garbage collection and the destruction run
    on the message thread; requests run on the server's 20 worker threads. Every request first
    passes the Host check (a page whose name was rebound to 127.0.0.1 gets 403 "Host not allowed").
    The server writes no file of its own: its access lines (with debug_logging on at construction)
    and its error lines go to LocalApiAccess.log and LocalApiError.log in the data folder with every
    "auth" value masked.

    The ports are 52274 and 45757, or 45757 alone when both cannot be had; the environment
    variable SONIVAULT_LOOPBACK_API_PORTS ("P1,P2") replaces them, so tests run on free ports.
*/
class LocalApi : private juce::Timer
{
public:
    /** Starts the server. The arguments are the program's command line; "--apitest" among them
        adds the test client and the extras of its authentication answer.
    */
    explicit LocalApi (const juce::StringArray& commandLineArguments =
                           juce::JUCEApplicationBase::getCommandLineParameterArray());

    /** Ends the waiting authentications, removes the routes (waiting for their requests), deletes
        the sessions left and stops the server, which waits for its threads. Message thread.
    */
    ~LocalApi() override;

    //==============================================================================
    /** Registers a functional route; the handler is owned in every case, and deleted when it is
        refused (no server, null, or a pattern already registered). Ends isStopping(). Message
        thread.
    */
    bool addRoute (const juce::String& pattern, std::unique_ptr<LocalApiUrlHandler> handler);

    /** Unregisters the route with exactly this pattern, waits (without a limit, logging a WARNING
        after 5 s) until no request is inside its handler, then deletes the handler. Later
        requests on the path get 404. Message thread; blocks it while a request runs, which is why
        handlers check isStopping().
    */
    bool removeRoute (const juce::String& pattern);

    /** The patterns of the functional routes registered now, in registration order. Message thread. */
    juce::StringArray getRoutePatterns() const;

    /** The handler registered under exactly this pattern, or null. Message thread. */
    LocalApiUrlHandler* findRouteHandler (const juce::String& pattern) const;

    /** Registers the authentication route; it cannot be removed. */
    void addAuthRoute (const juce::String& pattern);

    /** True from the start of a route removal or of the destruction until routes are added
        again: every wait of a functional handler ends at once when it is. Any thread.
    */
    bool isStopping() const noexcept { return stopping; }

    /** Set by the route table once every functional route is registered, cleared before it
        removes them; authentications with "block=true" wait for it. Message thread.
    */
    void setRoutesRegistered (bool registered);
    bool areRoutesRegistered() const noexcept { return routesRegistered; }

    /** How many authentications wait for the routes right now ("block=true"). */
    int getNumWaitingAuthentications() const noexcept { return waitingAuthentications; }

    //==============================================================================
    /** The client table, built afresh: each row's key comes from its setting
        ("local_api_key_" and the identifier in lower case); a setting that is not 12 ASCII
        letters or digits disables the row, with a WARNING once per run. The test client's row
        exists only with "--apitest". Any thread.
    */
    std::vector<KnownClient> getKnownClients();

    /** Stores a new session under the token (the first one stays when the token is taken) and
        returns the one stored. At most maxSessions sessions, maxSessionsPerClient of one client:
        beyond that the least recently used goes first. Any thread.
    */
    std::shared_ptr<LocalApiSession> createSession (const juce::String& token, const KnownClient& client,
                                                    const juce::String& displayName);

    /** The session of the token, marked as used, or null; restarts the maintenance tick. */
    std::shared_ptr<LocalApiSession> findSession (const juce::String& token);

    /** Deletes every session (those a request still holds once it lets go). Message thread. */
    void clearSessions();

    int getNumSessions() const;

    /** The maintenance tick (message thread): every session's expiry, and the deletion of the
        removed sessions that no request holds. Runs 2000 ms after the last authenticated request
        and then every 2000 ms; tests call it directly.
    */
    void runMaintenance();

    //==============================================================================
    /** True when the server runs (on both ports or on the second alone). */
    bool isRunning() const noexcept { return server != nullptr; }

    /** The ports the server listens on. */
    const juce::Array<int>& getListeningPorts() const noexcept { return listeningPorts; }

    /** The two ports to listen on: SONIVAULT_LOOPBACK_API_PORTS when it holds two, else 52274 and
        45757.
    */
    static juce::Array<int> getConfiguredPorts();

    SvDebugLogger& getLogger() noexcept { return logger; }

    static constexpr int maxSessions = 256;
    static constexpr int maxSessionsPerClient = 64;

private:
    struct SessionEntry
    {
        std::shared_ptr<LocalApiSession> session;
        juce::uint64 lastUse = 0;
    };

    void timerCallback() override;
    mg_context* startServer (const std::vector<std::pair<juce::String, juce::String>>& options);
    void removeRouteAt (int index);
    void storeSession (const juce::String& token, const KnownClient& client, const juce::String& displayName);
    std::shared_ptr<LocalApiSession> findSessionAndMarkUsed (const juce::String& token);
    void dropSession (std::map<juce::String, SessionEntry>::iterator entry);
    void collectRemovedSessions();
    bool waitForRoutes();
    bool hasArgument (const juce::String& argument) const { return commandLine.contains (argument); }

    static int handleRouteRequest (mg_connection* connection, void* route);
    static int handleAuthRequest (mg_connection* connection, void* api);
    static int checkHost (mg_connection* connection);
    static int writeAccessLine (const mg_connection* connection, const char* message);
    static int writeErrorLine (const mg_connection* connection, const char* message);
    static LocalApi* ownerOf (const mg_connection* connection);
    int dispatch (mg_connection* connection, LocalApiRoute& route);
    int authenticate (mg_connection* connection);

    const juce::StringArray commandLine;
    bool started = true;
    mg_context* server = nullptr;
    juce::Array<int> listeningPorts;
    std::vector<std::unique_ptr<LocalApiRoute>> routes;        // message thread
    std::vector<std::unique_ptr<LocalApiRoute>> removedRoutes; // kept until the server stopped
    SvDebugLogger logger{"Local API"};
    SimpleFileLogger errorLog;
    std::unique_ptr<SimpleFileLogger> accessLog; // only with debug_logging on at construction

    std::atomic<bool> routesRegistered{false}, stopping{false}, destroying{false};
    std::atomic<int> waitingAuthentications{0};
    int authenticationsInProgress = 0; // guarded by routesWaitLock
    bool authRouteAdded = false;       // guarded by routesWaitLock
    std::mutex routesWaitLock;
    std::condition_variable routesChanged;

    juce::CriticalSection clientsLock; // guards connectedClients and warnedClients
    juce::StringArray connectedClients, warnedClients;

    juce::CriticalSection sessionsLock; // guards sessions, removedSessions and useCounter
    std::map<juce::String, SessionEntry> sessions;
    std::vector<std::shared_ptr<LocalApiSession>> removedSessions;
    juce::uint64 useCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LocalApi)
};
