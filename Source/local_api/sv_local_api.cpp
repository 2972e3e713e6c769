#include "sv_local_api.h"

#include "sv_local_api_debug_page.h"

#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <network/sv_url.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <juce_cryptography/juce_cryptography.h>

#include <civetweb.h>
#include <nlohmann/json.hpp>

#include <sys/random.h>

#include <chrono>
#include <thread>

namespace
{
/** 32 bits from the system's random source: safe from any thread, unlike juce::Random's shared
    generator, and unpredictable, since the challenge of the authentication is made of them.
*/
juce::uint32 secureRandom32()
{
    juce::uint32 value = 0;
    auto* bytes = reinterpret_cast<char*> (&value);
    size_t got = 0;

    while (got < sizeof (value))
    {
        const auto n = ::getrandom (bytes + got, sizeof (value) - got, 0);

        if (n > 0)
            got += (size_t)n;
        else if (errno != EINTR)
            jassertfalse; // getrandom does not fail on a kernel that has it once it is seeded
    }

    return value;
}

const char* const challengeAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789$-_.+!*'(),";

juce::String makeChallenge()
{
    juce::String challenge;

    for (int i = 0; i < 64; ++i)
        challenge += challengeAlphabet[((juce::uint64)secureRandom32() * 73u) >> 32];

    return challenge;
}

juce::String tokenFor (const juce::String& challenge, const juce::String& key)
{
    const auto utf8 = (challenge + key).toStdString();
    return juce::SHA256 (utf8.data(), utf8.size()).toHexString();
}

bool isValidClientKey (const juce::String& key)
{
    return key.length() == 12 &&
           key.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
}

/** Answers an exception that left a handler: 500 when nothing was answered yet, else only the
    log line, since the head is already on its way.
*/
void answerEscapedException (LocalApiResponse& response, SvLogger& logger, const juce::String& path)
{
    logger.log ("Exception in handler of route: " + path);

    if (response.getStatus() < 0)
        response.sendError (500, {}, "Internal error, exception in handler. Route: " + path);
}

const juce::String routeNotFound ("Not Found");
} // namespace

//==============================================================================
LocalApiRequest::LocalApiRequest (mg_connection* conn, const juce::String& routePattern) : connection (conn)
{
    const auto* info = conn != nullptr ? mg_get_request_info (conn) : nullptr;

    if (info == nullptr || info->request_method == nullptr)
        return;

    uri = LocalApiText::fromUtf8Bytes (info->local_uri != nullptr ? info->local_uri : "");
    const char* type = mg_get_header (conn, "Content-Type");
    contentType = type != nullptr ? LocalApiText::fromUtf8Bytes (type) : juce::String();

    // The server joins repeated slashes in the path it matches, so an empty wildcard ("item//info")
    // is only seen in the path as the peer wrote it.
    const auto written = LocalApiText::fromUtf8Bytes (info->request_uri != nullptr ? info->request_uri : "");
    decodeParts (info->request_method, info->query_string != nullptr ? info->query_string : "", routePattern);
    juce::StringArray writtenWildcards;

    if (LocalApiText::writtenPathWildcards (routePattern, written, writtenWildcards))
        wildcards = writtenWildcards;
}

LocalApiRequest::LocalApiRequest (const juce::String& methodName, const juce::String& path,
                                  const std::string& queryString, const juce::String& routePattern)
    : uri (path)
{
    decodeParts (methodName, queryString, routePattern);
}

static_assert (LocalApiRequest::other == 4, "the method codes are the readers' own");

void LocalApiRequest::decodeParts (const juce::String& methodName, const std::string& queryString,
                                   const juce::String& pattern)
{
    decoded = true;
    methodText = methodName;
    method = LocalApiText::methodCode (methodName);
    segments.addTokens (uri, "/", {});
    segments.removeEmptyStrings (false);
    wildcards = LocalApiText::wildcardsOf (pattern, uri);
    parameters = LocalApiText::decodeQueryString (queryString);
}

juce::String LocalApiRequest::getParameter (const juce::String& name) const
{
    for (auto& [key, value] : parameters)
        if (key == name)
            return value;

    return {};
}

juce::StringArray LocalApiRequest::getParameterValues (const juce::String& name) const
{
    juce::StringArray values;

    for (auto& [key, value] : parameters)
        if (key == name)
            values.add (value);

    return values;
}

bool LocalApiRequest::readBody (juce::String& body, LocalApiResponse& response)
{
    body = {};

    if (connection == nullptr)
        return true;

    const auto* info = mg_get_request_info (connection);
    std::string bytes;

    if (!LocalApiText::readBody (
            info != nullptr ? info->content_length : -1,
            [this] (char* buffer, size_t size) { return mg_read (connection, buffer, size); }, bytes))
    {
        response.sendError (400, {}, "Request body too large");
        return false;
    }

    body = LocalApiText::fromUtf8Bytes (bytes);
    return true;
}

//==============================================================================
LocalApiUrlHandler::~LocalApiUrlHandler()
{
    masterReference.clear();
}

//==============================================================================
LocalApiRoute::LocalApiRoute (const juce::String& routePattern,
                              std::unique_ptr<LocalApiUrlHandler> routeHandler, LocalApi& api,
                              SvLogger& routeLogger)
    : pattern (routePattern), owner (api), logger (routeLogger), handler (std::move (routeHandler))
{
}

LocalApiRoute::~LocalApiRoute() = default;

//==============================================================================
juce::Array<int> LocalApi::getConfiguredPorts()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("SONIVAULT_LOOPBACK_API_PORTS", {});
    const auto pieces = juce::StringArray::fromTokens (text, ",", {});

    if (pieces.size() == 2)
    {
        const auto first = pieces[0].trim().getIntValue(), second = pieces[1].trim().getIntValue();

        if (first > 0 && first < 65536 && second > 0 && second < 65536)
            return {first, second};
    }

    return {52274, 45757};
}

LocalApi::LocalApi (const juce::StringArray& commandLineArguments)
    : commandLine (commandLineArguments),
      errorLog (zel::getUserAppDataFolder().getChildFile ("LocalApiError.log"))
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (static_cast<bool> (zel::getAppOptions()->getValue (SettingsKeys::debug_logging)))
        accessLog = std::make_unique<SimpleFileLogger> (
            zel::getUserAppDataFolder().getChildFile ("LocalApiAccess.log"));

    // No document root: the server serves no file and lists no folder, so a path that no route
    // takes is answered 404. The server is given no log file either: its lines reach the two
    // logs through the callbacks, with the tokens masked.
    const auto ports = getConfiguredPorts();
    const auto both = "127.0.0.1:" + juce::String (ports[0]) + ",127.0.0.1:" + juce::String (ports[1]);
    std::vector<std::pair<juce::String, juce::String>> options = {
        {"listening_ports", both},
        {"num_threads", "20"},
        {"request_timeout_ms", "20000"},
        {"enable_auth_domain_check", "no"},
        {"access_control_list", "-0.0.0.0/0,+127.0.0.1"},
    };

    mg_init_library (0);
    logger.log ("");
    logger.log ("Starting LOCAL API");
    logger.log ("------------------");

    // Known before the server starts, since its workers read them (the Host check).
    listeningPorts = ports;
    server = startServer (options);

    if (server == nullptr)
    {
        options[0].second = "127.0.0.1:" + juce::String (ports[1]);
        listeningPorts = {ports[1]};
        server = startServer (options);

        if (server != nullptr)
            SV_LOG_EVENT ({}, Criticality::warning,
                          "Local API could not start, falling back to port 45757 only fixed this.")
                .post();
        else
            SV_LOG_EVENT ({}, Criticality::warning,
                          "Local API could not start, reducing port to 45757 only did not fix it")
                .post();
    }

    started = server != nullptr;

    if (started)
        logger.log ("LOCAL API Started cleanly");
    else
        listeningPorts.clear();

    addAuthRoute ("/api/v1/auth");

    {
        const std::lock_guard<std::mutex> sl (routesWaitLock);
        authRouteAdded = true;
    }

    routesChanged.notify_all();

    // Test mode: the debug page, and a browser that authenticates as the test client, whose answer
    // links to that page with the token.
    if (started && hasArgument ("--apitest"))
    {
        addRoute ("/test", std::make_unique<DebugUrlHandler>());
        SvURL ("http://localhost:" + juce::String (getConfiguredPorts().getLast()) + "/api/v1/auth?plug=svTest&instance=1")
            .launchInDefaultBrowser();
    }
}

LocalApi::~LocalApi()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopping = true;

    {
        const std::lock_guard<std::mutex> sl (routesWaitLock);
        destroying = true;
    }

    routesChanged.notify_all();
    stopTimer();

    // The released authentications answer before the server stops: a stopping server sends
    // nothing more. None of them waits any longer, so this ends at once.
    {
        std::unique_lock<std::mutex> sl (routesWaitLock);
        routesChanged.wait_for (sl, std::chrono::seconds (20),
                                [this] { return authenticationsInProgress == 0; });
    }

    logger.log ("Local API shutdown");
    logger.log ("removing Routes");

    while (!routes.empty())
        removeRouteAt ((int)routes.size() - 1);

    logger.log ("Routes removed ok");

    {
        const juce::ScopedLock sl (sessionsLock);

        if (!sessions.empty())
        {
            SV_LOG_EVENT (
                {}, Criticality::warning,
                "LocalAPI SessionList contained items at shutdown removing these at this late stage may "
                "cause problems")
                .post();
            logger.log ("Clearing session list");

            // Deleted below, once the server has stopped and no request can hold one.
            while (!sessions.empty())
                dropSession (sessions.begin());

            logger.log ("Session list cleared ok");
        }
    }

    if (server != nullptr)
    {
        logger.log ("Stopping CW");

        // The server's listening thread looks at its stop flag only between polls of up to 2 s;
        // a connection wakes the poll, so the stop does not wait out the rest of it.
        std::atomic<bool> stopped{false};
        std::thread waker (
            [this, &stopped]
            {
                while (!stopped)
                {
                    juce::StreamingSocket socket;
                    socket.connect ("127.0.0.1", listeningPorts.getFirst(), 100);
                    std::this_thread::sleep_for (std::chrono::milliseconds (20));
                }
            });
        mg_stop (server); // waits for its worker threads and joins the listening thread
        stopped = true;
        waker.join();
        server = nullptr;
        logger.log ("CW stopped ok");
    }

    mg_exit_library();

    // No request runs any more: what the requests could still have held goes now.
    const juce::ScopedLock sl (sessionsLock);
    removedSessions.clear();
    removedRoutes.clear();
}

mg_context* LocalApi::startServer (const std::vector<std::pair<juce::String, juce::String>>& options)
{
    std::vector<std::string> texts;

    for (auto& [key, value] : options)
    {
        texts.push_back (key.toStdString());
        texts.push_back (value.toStdString());
    }

    std::vector<const char*> list;

    for (auto& t : texts)
        list.push_back (t.c_str());

    list.push_back (nullptr);

    mg_callbacks callbacks{};
    callbacks.begin_request = checkHost;
    callbacks.log_access = writeAccessLine;
    callbacks.log_message = writeErrorLine;
    return mg_start (&callbacks, this, list.data());
}

//==============================================================================
LocalApi* LocalApi::ownerOf (const mg_connection* connection)
{
    const auto* info = connection != nullptr ? mg_get_request_info (connection) : nullptr;
    return info != nullptr ? static_cast<LocalApi*> (info->user_data) : nullptr;
}

int LocalApi::checkHost (mg_connection* connection)
{
    try
    {
        auto* api = ownerOf (connection);

        if (api == nullptr)
            return 0;

        const char* host = mg_get_header (connection, "Host");

        if (host != nullptr &&
            LocalApiText::isAllowedHost (LocalApiText::fromUtf8Bytes (host), api->listeningPorts))
        {
            // The server listens before its handlers can be added: a client that connects at once
            // waits for the authentication route rather than being told it does not exist.
            std::unique_lock<std::mutex> sl (api->routesWaitLock);
            api->routesChanged.wait (sl, [api] { return api->authRouteAdded || api->destroying; });
            return 0; // on to the handlers
        }

        LocalApiResponse response (connection, api->logger);
        response.sendError (403, {}, "Host not allowed");
        return 403;
    }
    catch (...)
    {
        return 500; // the connection is closed without an answer
    }
}

int LocalApi::writeAccessLine (const mg_connection* connection, const char* message)
{
    try
    {
        if (auto* api = ownerOf (connection); api != nullptr && message != nullptr)
        {
            if (api->accessLog != nullptr)
                api->accessLog->write (
                    LocalApiText::withAuthValuesMasked (LocalApiText::fromUtf8Bytes (message)));

            return 1;
        }
    }
    catch (...)
    {
    }

    return 1; // the server itself writes no access file
}

int LocalApi::writeErrorLine (const mg_connection* connection, const char* message)
{
    try
    {
        const auto* context = connection != nullptr ? mg_get_context (connection) : nullptr;
        auto* api = context != nullptr ? static_cast<LocalApi*> (mg_get_user_data (context)) : nullptr;

        if (api != nullptr && message != nullptr)
            api->errorLog.write (LocalApiText::withAuthValuesMasked (LocalApiText::fromUtf8Bytes (message)));
    }
    catch (...)
    {
    }

    return 1;
}

//==============================================================================
bool LocalApi::addRoute (const juce::String& pattern, std::unique_ptr<LocalApiUrlHandler> handler)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (handler == nullptr)
    {
        logAnalyticsEvent (__FILE__, __LINE__, Criticality::warning,
                           "tried to register null handler for route: " + pattern);
        return false;
    }

    logger.log ("Adding Handler to route: " + pattern);

    if (server == nullptr)
    {
        logger.log ("Ccould not register bridgeway route: " + pattern);
        SV_LOG_EVENT ({}, Criticality::warning, "Ccould not register bridgeway route.")
            .withAdditionalData (pattern)
            .post();
        return false;
    }

    for (auto& r : routes)
    {
        if (r->pattern == pattern)
        {
            logger.log ("Route with non-null handler exists for route: " + pattern);
            SV_LOG_EVENT ({}, Criticality::warning, "Route with non-null handler exists for route.")
                .withAdditionalData (pattern)
                .post();
            return false;
        }
    }

    stopping = false;
    routes.push_back (std::make_unique<LocalApiRoute> (pattern, std::move (handler), *this, logger));
    auto& route = *routes.back();
    mg_set_request_handler (server, pattern.toRawUTF8(), handleRouteRequest, &route);

    // A path with an empty wildcard reaches the server with its slashes joined; the route takes
    // it in that form too, unless another route is registered under it.
    for (auto& joined : LocalApiText::patternsWithEmptyWildcards (pattern))
    {
        if (findRouteHandler (joined) == nullptr)
        {
            route.joinedPatterns.add (joined);
            mg_set_request_handler (server, joined.toRawUTF8(), handleRouteRequest, &route);
        }
    }

    return true;
}

juce::StringArray LocalApi::getRoutePatterns() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::StringArray patterns;

    for (auto& r : routes)
        patterns.add (r->pattern);

    return patterns;
}

LocalApiUrlHandler* LocalApi::findRouteHandler (const juce::String& pattern) const
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto& r : routes)
        if (r->pattern == pattern)
            return r->handler.get();

    return nullptr;
}

bool LocalApi::removeRoute (const juce::String& pattern)
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopping = true;

    for (size_t i = 0; i < routes.size(); ++i)
    {
        if (routes[i]->pattern == pattern)
        {
            logger.log ("Removing handler for route: " + pattern);
            removeRouteAt ((int)i);
            return true;
        }
    }

    logger.log ("Attempt failed to remove handler for route: " + pattern);
    return false;
}

void LocalApi::removeRouteAt (int index)
{
    auto& route = *routes[(size_t)index];

    if (server != nullptr)
    {
        mg_set_request_handler (server, route.pattern.toRawUTF8(), nullptr, nullptr);

        for (auto& joined : route.joinedPatterns)
            if (findRouteHandler (joined) == nullptr)
                mg_set_request_handler (server, joined.toRawUTF8(), nullptr, nullptr);
    }

    std::unique_ptr<LocalApiUrlHandler> handler;

    {
        std::unique_lock<std::mutex> sl (route.lock);
        route.removed = true; // no request enters from here on

        if (!route.idle.wait_for (sl, std::chrono::seconds (5), [&] { return route.requestsInFlight == 0; }))
        {
            SV_LOG_EVENT ({}, Criticality::warning, "Local API route still busy after 5 s; waiting for it")
                .withAdditionalData (route.pattern)
                .post();
            route.idle.wait (sl, [&] { return route.requestsInFlight == 0; });
        }

        handler = std::move (route.handler);
    }

    handler.reset();

    // The record stays until the server has stopped: a request may have been handed it just now.
    removedRoutes.push_back (std::move (routes[(size_t)index]));
    routes.erase (routes.begin() + index);

    if (routes.size() < routes.capacity() / 2)
        routes.shrink_to_fit();
}

void LocalApi::addAuthRoute (const juce::String& pattern)
{
    logger.log ("Adding Auth Handler to route: " + pattern);

    if (server != nullptr)
        mg_set_request_handler (server, pattern.toRawUTF8(), handleAuthRequest, this);
}

void LocalApi::setRoutesRegistered (bool registered)
{
    {
        const std::lock_guard<std::mutex> sl (routesWaitLock);
        routesRegistered = registered;
    }

    routesChanged.notify_all();
}

//==============================================================================
int LocalApi::handleRouteRequest (mg_connection* connection, void* data)
{
    auto* route = static_cast<LocalApiRoute*> (data);

    try
    {
        if (route == nullptr)
            return 500;

        return route->owner.dispatch (connection, *route);
    }
    catch (...)
    {
        // Only reached when even the answer failed; the server closes the connection.
        return 500;
    }
}

int LocalApi::dispatch (mg_connection* connection, LocalApiRoute& route)
{
    const auto identifier = juce::String::toHexString ((int)(secureRandom32() & 0xffffu)).paddedLeft ('0', 4);
    ApiLogger requestLogger (identifier, route.logger);
    LocalApiResponse response (connection, requestLogger);

    if (connection == nullptr)
    {
        response.sendError (500, {}, "Internal error, Null mg_connection.");
        return response.getStatus();
    }

    LocalApiRequest request (connection, route.pattern);

    if (!request.isDecoded())
    {
        response.sendError (500, {}, "Internal error, Could not decode request.");
        return response.getStatus();
    }

    const auto path = request.getUri();
    requestLogger.log ("New request to route: " + path);

    // Entering the handler: refused once the route is being removed, so that the removal's wait
    // for the requests inside it has an end.
    LocalApiUrlHandler* handler = nullptr;

    {
        const std::lock_guard<std::mutex> sl (route.lock);

        if (route.removed)
        {
            response.sendError (404, {}, routeNotFound);
            return response.getStatus();
        }

        handler = route.handler.get();
        ++route.requestsInFlight;
    }

    // Leaving it, whatever happens below: a removal waits for this.
    struct Leave
    {
        LocalApiRoute& route;

        ~Leave()
        {
            {
                const std::lock_guard<std::mutex> sl (route.lock);
                --route.requestsInFlight;
            }

            route.idle.notify_all();
        }
    } leave{route};

    try
    {
        if (handler == nullptr)
        {
            response.sendError (502, {}, "Internal error, Null route handler.");
        }
        else if (auto session = findSession (request.getParameter ("auth")); session == nullptr)
        {
            requestLogger.log ("Auth Token missing or did not resolve to an active session.");
            response.sendError (401, {"WWW-Authenticate: custom"}, "Authentication Failed or Timed out");
        }
        else
        {
            // The session is held until the request has ended, so a session removed meanwhile
            // (a cap, a clearing) dies later, on the message thread.
            const auto start = juce::Time::getMillisecondCounterHiRes();

            try
            {
                handler->handle (request, response, session.get(), requestLogger);
            }
            catch (...)
            {
                answerEscapedException (response, requestLogger, path);
            }

            requestLogger.log (
                "Time to process and complete " + path + " : " +
                juce::String ((juce::int64) (juce::Time::getMillisecondCounterHiRes() - start)) + "ms");

            if (response.getStatus() < 0)
                response.sendError (
                    501, {}, "Internal error, No content was set by handling function. Route: " + path);
        }
    }
    catch (...)
    {
        answerEscapedException (response, requestLogger, path);
    }

    return response.getStatus();
}

//==============================================================================
std::vector<KnownClient> LocalApi::getKnownClients()
{
    struct Row
    {
        const char* identifier;
        const juce::Identifier& setting;
        const char* displayName;
    };

    using namespace SettingsKeys;
    const Row rows[] = {
        {"QHContentDrums", local_api_key_qhcontentdrums, "Sonivault Ravu"},
        {"QHContentKeys", local_api_key_qhcontentkeys, "Sonivault Dadi"},
        {"partner", local_api_key_partner, "Partner Plug-in"},
        {"elektron", local_api_key_elektron, "Elektron"},
        {"svTest", local_api_key_svtest, "Test Plugin"},
    };

    std::vector<KnownClient> clients;
    const auto testMode = hasArgument ("--apitest");

    for (auto& row : rows)
    {
        if (juce::String (row.identifier) == "svTest" && !testMode)
            continue;

        const auto key = zel::getAppOptions()->getValue (row.setting).toString();

        if (isValidClientKey (key))
        {
            clients.push_back ({row.identifier, key, row.displayName});
            continue;
        }

        // The key itself is never logged: only that the client cannot authenticate.
        const juce::ScopedLock sl (clientsLock);

        if (!warnedClients.contains (row.identifier))
        {
            warnedClients.add (row.identifier);
            SV_LOG_EVENT ({}, Criticality::warning,
                          "Local API client disabled: its key setting is not 12 letters or digits")
                .withAdditionalData (row.identifier)
                .post();
        }
    }

    return clients;
}

int LocalApi::handleAuthRequest (mg_connection* connection, void* data)
{
    auto* api = static_cast<LocalApi*> (data);

    if (api == nullptr)
        return 500;

    try
    {
        return api->authenticate (connection);
    }
    catch (...)
    {
        return 500;
    }
}

bool LocalApi::waitForRoutes()
{
    std::unique_lock<std::mutex> sl (routesWaitLock);
    ++waitingAuthentications;
    const juce::ScopeGuard counted{[this] { --waitingAuthentications; }};

    // About 20 s in steps of 100 ms, as the clients expect; ended early only by the destruction,
    // since a wait begun after the routes were removed is for the next route table.
    for (int check = 0; check <= 200; ++check)
    {
        if (routesRegistered)
            return true;

        if (destroying)
            return false;

        routesChanged.wait_for (sl, std::chrono::milliseconds (100),
                                [this] { return routesRegistered || destroying; });
    }

    return false;
}

int LocalApi::authenticate (mg_connection* connection)
{
    {
        const std::lock_guard<std::mutex> sl (routesWaitLock);
        ++authenticationsInProgress;
    }

    const juce::ScopeGuard ended{[this]
                                 {
                                     {
                                         const std::lock_guard<std::mutex> sl (routesWaitLock);
                                         --authenticationsInProgress;
                                     }

                                     routesChanged.notify_all();
                                 }};
    LocalApiResponse response (connection, logger);

    try
    {
        if (connection == nullptr)
        {
            response.sendError (500, {}, "Internal error, Null mg_connection.");
            return response.getStatus();
        }

        LocalApiRequest request (connection, "api/v1/auth/");

        if (!request.isDecoded())
        {
            response.sendError (500, {}, "Internal error, Could not decode request.");
            return response.getStatus();
        }

        const auto plug = request.getParameter ("plug");
        const auto instance = request.getParameter ("instance");
        const auto block = request.getParameter ("block");

        if (plug.isEmpty() || instance.isEmpty())
        {
            response.sendError (403, {}, "Credentials missing");
            return response.getStatus();
        }

        const auto clients = getKnownClients();
        const auto client = std::find_if (clients.begin(), clients.end(),
                                          [&] (const KnownClient& c) { return c.identifier == plug; });

        if (client == clients.end())
        {
            response.sendError (403, {}, "Credentials not accepted");
            return response.getStatus();
        }

        if (block.equalsIgnoreCase ("true") && !waitForRoutes())
        {
            response.sendError (403, {}, "Timeout waiting for routes to register");
            return response.getStatus();
        }

        const auto challenge = makeChallenge();
        const auto token = tokenFor (challenge, client->key);

        {
            const juce::ScopedLock sl (clientsLock);

            if (!connectedClients.contains (client->identifier))
            {
                connectedClients.add (client->identifier);
                SV_LOG_EVENT ({}, Criticality::info, "plugin_connected")
                    .withAdditionalData (client->identifier)
                    .post();
            }
        }

        createSession (token, *client, client->displayName);

        nlohmann::json answer = {{"randomString", challenge.toStdString()}};

        if (hasArgument ("--apitest"))
        {
            const auto port = getConfiguredPorts()[1];
            answer["hiddenKey"] = token.toStdString();
            answer["examplePage"] =
                ("http://127.0.0.1:" + juce::String (port) + "/test?auth=" + token).toStdString();
        }

        response.sendJson (answer);
    }
    catch (...)
    {
        answerEscapedException (response, logger, "/api/v1/auth");
    }

    return response.getStatus();
}

//==============================================================================
std::shared_ptr<LocalApiSession> LocalApi::createSession (const juce::String& token,
                                                          const KnownClient& client,
                                                          const juce::String& displayName)
{
    storeSession (token, client, displayName);
    return findSession (token);
}

void LocalApi::storeSession (const juce::String& token, const KnownClient& client,
                             const juce::String& displayName)
{
    const juce::ScopedLock sl (sessionsLock);

    if (sessions.find (token) != sessions.end())
    {
        logAnalyticsEvent (__FILE__, __LINE__, Criticality::warning,
                           "Possible hash collision, the local API auth token already has a session");
        return;
    }

    // The caps: the client's least recently used session first, then the server's.
    const auto leastRecentlyUsed = [this] (const juce::String* identifier)
    {
        auto oldest = sessions.end();
        int count = 0;

        for (auto i = sessions.begin(); i != sessions.end(); ++i)
        {
            if (identifier != nullptr && i->second.session->getClientIdentifier() != *identifier)
                continue;

            ++count;

            if (oldest == sessions.end() || i->second.lastUse < oldest->second.lastUse)
                oldest = i;
        }

        return std::make_pair (oldest, count);
    };

    if (auto [oldest, count] = leastRecentlyUsed (&client.identifier); count >= maxSessionsPerClient)
        dropSession (oldest);

    if ((int)sessions.size() >= maxSessions)
        dropSession (leastRecentlyUsed (nullptr).first);

    sessions[token] = {std::make_shared<LocalApiSession> (client.identifier, displayName, logger),
                       ++useCounter};
}

std::shared_ptr<LocalApiSession> LocalApi::findSessionAndMarkUsed (const juce::String& token)
{
    const juce::ScopedLock sl (sessionsLock);
    const auto found = sessions.find (token);

    if (found == sessions.end())
        return nullptr;

    found->second.lastUse = ++useCounter;
    return found->second.session;
}

void LocalApi::dropSession (std::map<juce::String, SessionEntry>::iterator entry)
{
    // Deleted on the message thread by the next tick, once no request holds it.
    removedSessions.push_back (std::move (entry->second.session));
    sessions.erase (entry);
}

std::shared_ptr<LocalApiSession> LocalApi::findSession (const juce::String& token)
{
    auto session = findSessionAndMarkUsed (token);

    // Outside the sessions lock, which the tick takes on the message thread.
    if (session != nullptr && !destroying)
        startTimer (2000);

    return session;
}

void LocalApi::clearSessions()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (sessionsLock);
    logger.log ("Clearing session list");

    while (!sessions.empty())
        dropSession (sessions.begin());

    collectRemovedSessions();
    logger.log ("Session list cleared ok");
}

int LocalApi::getNumSessions() const
{
    const juce::ScopedLock sl (sessionsLock);
    return (int)sessions.size();
}

void LocalApi::collectRemovedSessions()
{
    const juce::ScopedLock sl (sessionsLock);
    removedSessions.erase (std::remove_if (removedSessions.begin(), removedSessions.end(),
                                           [] (const std::shared_ptr<LocalApiSession>& s)
                                           { return s.use_count() == 1; }),
                           removedSessions.end());
}

void LocalApi::runMaintenance()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (sessionsLock);

    for (auto& [token, entry] : sessions)
        entry.session->expireItems();

    collectRemovedSessions();
}

void LocalApi::timerCallback()
{
    runMaintenance();
}
