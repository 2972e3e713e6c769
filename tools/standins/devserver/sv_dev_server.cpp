#include "sv_dev_server.h"
#include "dev_server_routes.h"

#include <httplib.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/socket.h>

namespace
{
const char* const jsonType = "application/json";
const char* const textType = "text/plain; charset=utf-8";

// A stall longer than this is a typing error, not a test.
constexpr int longestStallMs = 10 * 60 * 1000;

// Kept connections: how long an idle one stays open and how many requests one serves.
// Stopping the server waits for idle connections to time out, so the wait is kept short, but
// longer than the client keeps using an idle connection (SvTransferOptions).
constexpr int keepAliveSeconds = 4;
constexpr int keepAliveMaxRequests = 100;

// httplib serves a kept connection on one of its threads for as long as it stays open, idle
// or not, so the program's parallel requests need more threads than its default.
constexpr int numServerThreads = 32;

// The web page port serves one news page at a time to one embedded web view.
constexpr int numWebPageThreads = 8;

// How long a request body may pause before the server gives up reading it (httplib's own
// read time-out).
constexpr int bodyReadTimeoutMs = 5000;

// The chunk size of a chunked answer: small, and a size no reader's buffer lines up with, so
// a body of a few kilobytes arrives in several chunks.
constexpr size_t chunkedAnswerChunkBytes = 1000;

struct Fault
{
    enum class Kind
    {
        status,
        drop,
        stall,
        truncate,
        chunked,
        shortPage,
        huge
    };

    Kind kind = Kind::status;
    int status = 500;
    std::string body;
    int ms = 0;
    int bytes = 0;
    int items = 0;
    int times = 1;
    int remaining = 1;
};

/** What the fault wrapper decided for the request that this thread is answering. httplib
    answers a request on one thread from its handler to its logger, and the post-routing
    handler and the logger only see the request and the response, so the decision travels
    beside them.
*/
struct RequestState
{
    int truncateTo = -1;
    bool dropped = false;
    bool logged = false;
    const char* faultName = nullptr;
};

thread_local RequestState currentRequest;

std::string randomHex (int numBytes)
{
    std::vector<unsigned char> bytes ((size_t)numBytes);

    if (RAND_bytes (bytes.data(), numBytes) != 1)
        throw std::runtime_error ("no random bytes");

    static const char* const digits = "0123456789abcdef";
    std::string text;

    for (auto b : bytes)
    {
        text += digits[b >> 4];
        text += digits[b & 15];
    }

    return text;
}

bool equalInConstantTime (const std::string& a, const std::string& b)
{
    return a.size() == b.size() && CRYPTO_memcmp (a.data(), b.data(), a.size()) == 0;
}

std::string toJson (std::initializer_list<std::pair<const char*, juce::String>> fields)
{
    auto object = std::make_unique<juce::DynamicObject>();

    for (auto& field : fields)
        object->setProperty (field.first, field.second);

    return juce::JSON::toString (juce::var (object.release()), true).toStdString();
}

void answerOAuthError (httplib::Response& res, int status, const char* error, const char* description)
{
    res.status = status;
    res.set_header ("Cache-Control", "no-store");
    res.set_content (toJson ({{"error", error}, {"error_description", description}}), jsonType);
}

bool isLoopback (const std::string& address)
{
    return address.rfind ("127.", 0) == 0 || address == "::1" || address.rfind ("::ffff:127.", 0) == 0;
}

bool readInt (const juce::var& object, const char* name, int minimum, int maximum, int& value)
{
    const auto& property = object[name];

    if (property.isVoid())
        return true;

    if (!(property.isInt() || property.isInt64()) || (juce::int64)property < minimum ||
        (juce::int64)property > maximum)
        return false;

    value = (int)property;
    return true;
}

/** The chosen folder, else the one beside the program when there is one, else the build's. */
juce::File findDemoPreviewFolder (const juce::File& chosen)
{
    if (chosen != juce::File())
        return chosen;

    const auto besideProgram = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                   .getSiblingFile ("assets")
                                   .getChildFile ("devserver")
                                   .getChildFile ("previews");

    if (besideProgram.isDirectory())
        return besideProgram;

#ifdef SV_DEMO_PREVIEWS_FOLDER
    return juce::File (SV_DEMO_PREVIEWS_FOLDER);
#else
    return besideProgram;
#endif
}
} // namespace

//==============================================================================
class DevServer::Impl
{
public:
    ~Impl() { stop(); }

    bool start (const Options& newOptions, std::string& errorMessage)
    {
        stop();
        options = newOptions;

        // A client that hangs up while an answer is written must not end the whole process;
        // OpenSSL writes to the socket without MSG_NOSIGNAL.
        std::signal (SIGPIPE, SIG_IGN);

        if (options.dataFolder != juce::File() && !options.dataFolder.createDirectory())
        {
            errorMessage =
                "cannot create the data folder " + options.dataFolder.getFullPathName().toStdString();
            return false;
        }

        {
            const std::lock_guard<std::mutex> lock (stopLock);
            stopping = false;
            libraryPagesHeld = options.holdLibraryPages;
        }

        tokenServer = makeServer (errorMessage);
        apiServer = tokenServer != nullptr ? makeServer (errorMessage) : nullptr;

        if (apiServer == nullptr)
        {
            tokenServer.reset();
            return false;
        }

        webPageServer = std::make_unique<httplib::Server>();
        configure (*webPageServer, numWebPageThreads);

        store = std::make_unique<DevServerStore> (options.dataFolder);
        context = std::make_unique<DevServerContext> (DevServerContext{
            [this] (httplib::Server::Handler handler) { return withFaults (std::move (handler)); },
            [this] (const httplib::Request& req) { return authenticatedUser (req); }, *store});
        context->demoPreviewFolder = findDemoPreviewFolder (options.demoPreviewFolder);
        context->log = [this] (const std::string& line) { writeLog (line); };
        context->waitUnlessStopping = [this] (int milliseconds) { waitUnlessStopping (milliseconds); };
        context->waitWhileLibraryPagesHeld = [this] { waitWhileLibraryPagesHeld(); };
        context->extraLibraryItems = juce::jmax (0, options.extraLibraryItems);
        context->libraryPageDelayMs = juce::jlimit (0, longestStallMs, options.libraryPageDelayMs);
        context->extraProductItems = juce::jmax (0, options.extraProductItems);

        for (const auto& user : options.demoAccounts)
            seedDemoAccount (*store, user);

        // The demo accounts meet other authors' collections in the search.
        if (!options.demoAccounts.empty())
            seedDemoAuthorCollections (*store);

        addTokenRoutes (*tokenServer);
        addApiRoutes (*apiServer);
        addNewsPageRoutes (*webPageServer);

        boundPort = bind (*tokenServer, options.port, errorMessage);
        boundApiPort = boundPort > 0 ? bind (*apiServer, options.apiPort, errorMessage) : -1;
        boundWebPagePort = boundApiPort > 0 ? bind (*webPageServer, options.webPagePort, errorMessage) : -1;

        if (boundPort <= 0 || boundApiPort <= 0 || boundWebPagePort <= 0)
        {
            tokenServer.reset();
            apiServer.reset();
            webPageServer.reset();
            boundPort = boundApiPort = boundWebPagePort = 0;
            return false;
        }

        // The news answers carry this port; no request is answered before the threads start.
        context->webPagePort = boundWebPagePort;
        context->webSitePort = boundPort;

        tokenThread = std::thread ([this] { tokenServer->listen_after_bind(); });
        apiThread = std::thread ([this] { apiServer->listen_after_bind(); });
        webPageThread = std::thread ([this] { webPageServer->listen_after_bind(); });

        // httplib's stop() does nothing before the accept loop has begun, so a stop right after
        // start would leave a thread that never ends: wait for every loop.
        for (int i = 0; i < 5000 && !(tokenServer->is_running() && apiServer->is_running()
                                      && webPageServer->is_running());
             ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        writeLog ("listening on https://127.0.0.1:" + std::to_string (boundPort) +
                  " (token), https://127.0.0.1:" + std::to_string (boundApiPort) +
                  " (api) and http://127.0.0.1:" + std::to_string (boundWebPagePort) + " (web pages)");
        return true;
    }

    void releaseLibraryPages()
    {
        {
            const std::lock_guard<std::mutex> lock (stopLock);
            libraryPagesHeld = false;
        }

        stopped.notify_all();
    }

    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock (stopLock);
            stopping = true;
        }

        stopped.notify_all();

        for (auto* server : std::initializer_list<httplib::Server*>{tokenServer.get(), apiServer.get(),
                                                                    webPageServer.get()})
            if (server != nullptr)
                server->stop();

        for (auto* thread : {&tokenThread, &apiThread, &webPageThread})
            if (thread->joinable())
                thread->join();

        tokenServer.reset();
        apiServer.reset();
        webPageServer.reset();
        boundPort = boundApiPort = boundWebPagePort = 0;

        {
            const std::lock_guard<std::mutex> lock (faultsLock);
            faults.clear();
        }

        {
            const std::lock_guard<std::mutex> lock (tokensLock);
            tokens.clear();
        }
    }

    bool isRunning() const { return tokenServer != nullptr; }

    int boundPort = 0, boundApiPort = 0, boundWebPagePort = 0;

private:
    std::unique_ptr<DevServerStore> store;
    std::unique_ptr<DevServerContext> context;

    //==============================================================================
    std::unique_ptr<httplib::SSLServer> makeServer (std::string& errorMessage)
    {
        const auto cert = options.certificateFile.getFullPathName().toStdString();
        const auto key = options.keyFile.getFullPathName().toStdString();
        auto server = std::make_unique<httplib::SSLServer> (cert.c_str(), key.c_str());

        if (!server->is_valid())
        {
            errorMessage = "cannot use the certificate " + cert + " with the key " + key;
            return nullptr;
        }

        configure (*server, numServerThreads);
        return server;
    }

    /** What every port shares: its socket options, kept connections, threads, log and the
        answer to a handler that throws.
    */
    void configure (httplib::Server& server, int numThreads)
    {
        // httplib's default adds SO_REUSEPORT, which would let a second server share a port
        // with a forgotten one and take half of its connections: a busy port must fail.
        server.set_socket_options (
            [] (socket_t sock)
            {
                int yes = 1;
                ::setsockopt (sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
            });

        // An answer goes out as several small writes (headers, then the body). With Nagle's
        // algorithm on, the second waits for the client's acknowledgement of the first, which
        // the client delays: every answer on a kept connection would then cost tens of
        // milliseconds of waiting for nothing.
        server.set_tcp_nodelay (true);

        // Connections stay open for further requests, as the real service keeps them, so the
        // client's reuse of its connections is exercised too.
        server.set_keep_alive_max_count (keepAliveMaxRequests);
        server.set_keep_alive_timeout (keepAliveSeconds);
        server.new_task_queue = [numThreads]
        { return new httplib::ThreadPool ((size_t)numThreads); }; // httplib takes ownership

        server.set_pre_routing_handler (
            [] (const httplib::Request& req, httplib::Response&)
            {
                skipBodyLeftUnread (req);
                return httplib::Server::HandlerResponse::Unhandled;
            });

        server.set_post_routing_handler ([] (const httplib::Request&, httplib::Response& res)
                                         { applyTruncation (res); });

        server.set_logger ([this] (const httplib::Request& req, const httplib::Response& res)
                           { logRequest (req, res); });

        server.set_exception_handler (
            [] (const httplib::Request&, httplib::Response& res, std::exception_ptr)
            {
                res.status = 500;
                res.set_content ("internal error", textType);
            });
    }

    int bind (httplib::Server& server, int port, std::string& errorMessage)
    {
        const auto bound = port == 0 ? server.bind_to_any_port ("127.0.0.1")
                                     : (server.bind_to_port ("127.0.0.1", port) ? port : -1);

        if (bound <= 0)
            errorMessage = "cannot bind 127.0.0.1:" + std::to_string (port);

        return bound;
    }

    //==============================================================================
    void addTokenRoutes (httplib::SSLServer& server)
    {
        server.Post ("/oauth/token", withFaults ([this] (const httplib::Request& req, httplib::Response& res)
                                                 { grantToken (req, res); }));

        addWebSiteRoutes (server, *context);
        addImageRoutes (server, *context);
        addProductSiteRoutes (server, *context);
        addNotFoundRoutes (server);
    }

    void addApiRoutes (httplib::SSLServer& server)
    {
        server.Post ("/_control/fault",
                     [this] (const httplib::Request& req, httplib::Response& res)
                     {
                         if (checkControlAccess (req, res))
                             addFault (req, res);
                     });

        server.Post ("/_control/reset",
                     [this] (const httplib::Request& req, httplib::Response& res)
                     {
                         if (checkControlAccess (req, res))
                         {
                             {
                                 const std::lock_guard<std::mutex> lock (faultsLock);
                                 faults.clear();
                             }

                             res.set_content ("{}", jsonType);
                         }
                     });

        // Every token granted so far expires at once, as the real service's do when their time
        // is up: requests carrying one get 401, and a new grant's token is accepted.
        server.Post ("/_control/expire_tokens",
                     [this] (const httplib::Request& req, httplib::Response& res)
                     {
                         if (checkControlAccess (req, res))
                         {
                             {
                                 const std::lock_guard<std::mutex> lock (tokensLock);
                                 tokens.clear();
                             }

                             res.set_content ("{}", jsonType);
                         }
                     });

        // Only for the tests: {"user": "alice", "points_balance": 100} sets a user's points.
        server.Post ("/_control/points",
                     [this] (const httplib::Request& req, httplib::Response& res)
                     {
                         if (!checkControlAccess (req, res))
                             return;

                         juce::var json;
                         const auto parsed =
                             juce::JSON::parse (juce::String::fromUTF8 (req.body.data(), (int)req.body.size()), json);

                         if (parsed.failed() || !json["user"].isString() || json["user"].toString().isEmpty() ||
                             !(json["points_balance"].isInt() || json["points_balance"].isInt64()) ||
                             !setDevServerPointsBalance (context->store, json["user"].toString().toStdString(),
                                                         (int)json["points_balance"]))
                         {
                             res.status = 400;
                             res.set_content ("the body must name a user and a points_balance of 0 or more", textType);
                             return;
                         }

                         res.set_content ("{}", jsonType);
                     });

        server.Post (
            "/_control/collection",
            [this] (const httplib::Request& req, httplib::Response& res)
            {
                if (!checkControlAccess (req, res))
                    return;

                juce::var json;
                const auto parsed =
                    juce::JSON::parse (juce::String::fromUTF8 (req.body.data(), (int)req.body.size()), json);

                if (parsed.failed() || !json["uuid"].isString() ||
                    !changeDemoAuthorCollection (context->store, json["uuid"].toString(),
                                                 json["name"].toString(), json["description"].toString()))
                {
                    res.status = 400;
                    res.set_content ("the body must name the uuid of another author's collection", textType);
                    return;
                }

                res.set_content ("{}", jsonType);
            });

        // Only for the tests: tells whether a token authenticates, and as whom.
        server.Get ("/api/cloud/whoami", withFaults (
                                             [this] (const httplib::Request& req, httplib::Response& res)
                                             {
                                                 const auto user = authenticatedUser (req);

                                                 if (!user.has_value())
                                                 {
                                                     res.status = 401;
                                                     res.set_header ("WWW-Authenticate", "Token");
                                                     res.set_content ("not authenticated", textType);
                                                     return;
                                                 }

                                                 res.set_content (*user, textType);
                                             }));

        addClientRoutes (server, *context);
        addCloudItemRoutes (server, *context);
        addSearchRoutes (server, *context);
        addTagAndCollectionRoutes (server, *context);
        addShopRoutes (server, *context);
        addProductContentRoutes (server, *context);
        addAccountRoutes (server, *context);
        addNotFoundRoutes (server);
    }

    /** The web page port: the news pages, and 404 for everything else. */
    void addNewsPageRoutes (httplib::Server& server)
    {
        addNewsImageRoute (server);

        const auto notFound = [] (const httplib::Request&, httplib::Response& res)
        {
            res.status = 404;
            res.set_content ("not found", textType);
        };

        server.Get (".*", notFound);
        server.Post (".*", notFound);
        server.Put (".*", notFound);
        server.Patch (".*", notFound);
        server.Delete (".*", notFound);
        server.Options (".*", notFound);
    }

    /** Routes every other path through the fault wrapper too, so a fault also applies to a path
        the server does not know yet, and a request body is read before the answer.
    */
    void addNotFoundRoutes (httplib::SSLServer& server)
    {
        const auto notFound = withFaults (
            [] (const httplib::Request&, httplib::Response& res)
            {
                res.status = 404;
                res.set_content ("not found", textType);
            });

        server.Get (".*", notFound);
        server.Post (".*", notFound);
        server.Put (".*", notFound);
        server.Patch (".*", notFound);
        server.Delete (".*", notFound);
    }

    //==============================================================================
    void grantToken (const httplib::Request& req, httplib::Response& res)
    {
        if (req.get_header_value ("Content-Type").rfind ("application/x-www-form-urlencoded", 0) != 0)
            return answerOAuthError (res, 400, "invalid_request", "the body must be form-encoded");

        // Only the body counts: a password in the address would end up in proxies' logs.
        httplib::Params params;
        httplib::detail::parse_query_text (req.body, params);

        for (auto* name : {"grant_type", "username", "password"})
            if (params.count (name) != 1)
                return answerOAuthError (res, 400, "invalid_request",
                                         "grant_type, username and password must each be given once");

        if (params.find ("grant_type")->second != "password")
            return answerOAuthError (res, 400, "unsupported_grant_type",
                                     "only the password grant is supported");

        const auto& username = params.find ("username")->second;
        const auto& password = params.find ("password")->second;
        const auto account = options.users.find (username);

        // The same answer for an unknown user and a wrong password, so the route does not tell
        // which accounts exist.
        if (account == options.users.end() || !equalInConstantTime (account->second, password))
            return answerOAuthError (res, 401, "invalid_grant", "wrong user name or password");

        const auto token = randomHex (32);

        {
            const std::lock_guard<std::mutex> lock (tokensLock);
            tokens[token] = username;
        }

        res.set_header ("Cache-Control", "no-store");
        res.set_content (toJson ({{"access_token", juce::String (token)}, {"token_type", "Token"}}),
                         jsonType);
    }

    std::optional<std::string> authenticatedUser (const httplib::Request& req)
    {
        static const std::string prefix = "Token ";
        const auto header = req.get_header_value ("Authorization");

        if (header.rfind (prefix, 0) != 0)
            return std::nullopt;

        const std::lock_guard<std::mutex> lock (tokensLock);
        const auto found = tokens.find (header.substr (prefix.size()));

        if (found == tokens.end())
            return std::nullopt;

        return found->second;
    }

    //==============================================================================
    bool checkControlAccess (const httplib::Request& req, httplib::Response& res)
    {
        if (options.controlSecret.empty() || !isLoopback (req.remote_addr))
        {
            res.status = 404;
            res.set_content ("not found", textType);
            return false;
        }

        if (!equalInConstantTime (req.get_header_value ("X-Control-Secret"), options.controlSecret))
        {
            res.status = 403;
            res.set_content ("wrong control secret", textType);
            return false;
        }

        return true;
    }

    void addFault (const httplib::Request& req, httplib::Response& res)
    {
        const auto reject = [&res] (const char* reason)
        {
            res.status = 400;
            res.set_content (reason, textType);
        };

        juce::var json;

        if (juce::JSON::parse (juce::String::fromUTF8 (req.body.data(), (int)req.body.size()), json)
                .failed() ||
            !json.isObject())
            return reject ("the body must be a JSON object");

        const auto path = json["path"].toString().toStdString();

        if (!json["path"].isString() || path.empty() || (path[0] != '/' && path != "*"))
            return reject ("\"path\" must be a path beginning with /, or *");

        Fault fault;
        const auto kind = json["kind"].toString();

        if (kind == "status")
            fault.kind = Fault::Kind::status;
        else if (kind == "drop")
            fault.kind = Fault::Kind::drop;
        else if (kind == "stall")
            fault.kind = Fault::Kind::stall;
        else if (kind == "truncate")
            fault.kind = Fault::Kind::truncate;
        else if (kind == "chunked")
            fault.kind = Fault::Kind::chunked;
        else if (kind == "short_page")
            fault.kind = Fault::Kind::shortPage;
        else if (kind == "huge")
            fault.kind = Fault::Kind::huge;
        else
            return reject ("\"kind\" must be status, drop, stall, truncate, chunked, short_page or huge");

        if (fault.kind == Fault::Kind::status && json["status"].isVoid())
            return reject ("a status fault needs \"status\"");

        if (fault.kind == Fault::Kind::huge)
            fault.status = 200;

        if (fault.kind == Fault::Kind::huge && json["body"].toString().isEmpty())
            return reject ("a huge fault needs a \"body\" to repeat");

        if (!readInt (json, "status", 100, 999, fault.status) ||
            !readInt (json, "ms", 0, longestStallMs, fault.ms) ||
            !readInt (json, "bytes", 0, std::numeric_limits<int>::max(), fault.bytes) ||
            !readInt (json, "items", 0, std::numeric_limits<int>::max(), fault.items) ||
            !readInt (json, "times", 1, std::numeric_limits<int>::max(), fault.times) ||
            !readInt (json, "count", 1, std::numeric_limits<int>::max(), fault.remaining))
            return reject ("\"status\", \"ms\", \"bytes\", \"items\", \"times\" and \"count\" must be whole "
                           "numbers in range");

        fault.body = json["body"].toString().toStdString();

        {
            const std::lock_guard<std::mutex> lock (faultsLock);
            faults[path].push_back (fault);
        }

        res.set_content ("{}", jsonType);
    }

    std::optional<Fault> takeFault (const std::string& path)
    {
        const std::lock_guard<std::mutex> lock (faultsLock);
        auto found = faults.find (path);

        // "*" stands for every path that has no fault of its own.
        if (found == faults.end())
            found = faults.find ("*");

        if (found == faults.end())
            return std::nullopt;

        auto& queue = found->second;
        const auto fault = queue.front();

        if (--queue.front().remaining <= 0)
            queue.pop_front();

        if (queue.empty())
            faults.erase (found);

        return fault;
    }

    httplib::Server::Handler withFaults (httplib::Server::Handler handler)
    {
        return [this, handler] (const httplib::Request& req, httplib::Response& res)
        {
            currentRequest = {};
            const auto fault = takeFault (req.path);

            if (fault.has_value())
            {
                switch (fault->kind)
                {
                    case Fault::Kind::status:
                        currentRequest.faultName = "status";
                        res.status = fault->status;
                        res.set_content (fault->body, textType);
                        return;

                    case Fault::Kind::drop:
                        currentRequest.faultName = "drop";
                        currentRequest.dropped = true;

                        // Logged before the connection goes: a client that sees the drop must
                        // find it in the log, and the logger only runs after this handler.
                        logRequest (req, res);

                        if (req.ssl != nullptr)
                            ::shutdown (SSL_get_fd (req.ssl), SHUT_RDWR);

                        currentRequest.logged = true;

                        res.status = 500;
                        return;

                    case Fault::Kind::stall:
                        currentRequest.faultName = "stall";
                        waitUnlessStopping (fault->ms);
                        break;

                    case Fault::Kind::truncate:
                        currentRequest.faultName = "truncate";
                        currentRequest.truncateTo = fault->bytes;
                        break;

                    case Fault::Kind::chunked:
                        currentRequest.faultName = "chunked";
                        break;

                    case Fault::Kind::shortPage:
                        currentRequest.faultName = "short_page";
                        break;

                    case Fault::Kind::huge:
                        currentRequest.faultName = "huge";
                        writeLog (req.method + " " + req.path + " huge answer begins");
                        res.status = fault->status;
                        sendRepeated (res, fault->body, fault->times, fault->ms);
                        return;
                }
            }

            handler (req, res);

            if (fault.has_value() && fault->kind == Fault::Kind::chunked)
                sendChunked (res);

            if (fault.has_value() && fault->kind == Fault::Kind::shortPage)
                shortenPage (res, fault->items);
        };
    }

    /** Keeps the first records of an XML list answer and drops the rest, leaving its paging
        block as it was: the page then holds fewer records than its size and the total promises.
        An answer that is no XML list is left alone.
    */
    static void shortenPage (httplib::Response& res, int recordsKept)
    {
        auto root = juce::parseXML (juce::String::fromUTF8 (res.body.data(), (int)res.body.size()));

        if (root == nullptr)
            return;

        int kept = 0;

        for (auto* child = root->getFirstChildElement(); child != nullptr;)
        {
            auto* next = child->getNextElement();

            if (!child->hasTagName ("paging_meta"))
            {
                if (kept < recordsKept)
                    ++kept;
                else
                    root->removeChildElement (child, true);
            }

            child = next;
        }

        if (auto* paging = root->getChildByName ("paging_meta"))
        {
            if (auto* onPage = paging->getChildByName ("total_items_on_page"))
            {
                onPage->deleteAllTextElements();
                onPage->addTextElement (juce::String (kept));
            }
        }

        res.set_content (root->toString().toStdString(), "application/xml; charset=utf-8");
    }

    /** Hands the answer's body over to httplib as chunks of unknown total, so it goes out with
        chunked transfer encoding and no Content-Length.
    */
    static void sendChunked (httplib::Response& res)
    {
        const auto body = std::make_shared<const std::string> (std::move (res.body));
        auto contentType = res.get_header_value ("Content-Type");
        res.body.clear();

        if (contentType.empty())
            contentType = "application/octet-stream";

        // httplib adds the type given here as another header rather than replacing it.
        res.headers.erase ("Content-Type");
        res.set_chunked_content_provider (contentType,
                                          [body] (size_t offset, httplib::DataSink& sink)
                                          {
                                              if (offset >= body->size())
                                              {
                                                  sink.done();
                                                  return true;
                                              }

                                              return sink.write (
                                                  body->data() + offset,
                                                  std::min (chunkedAnswerChunkBytes, body->size() - offset));
                                          });
    }

    /** Answers the piece repeated times times, in chunks of about 64 kB with no Content-Length,
        made as they go out rather than held whole, and waits pauseMs before each chunk but the
        first: an answer as deep or as large as a test needs, as fast or as slow. A stop of the
        server ends it where it is, and so does the client closing the connection.
    */
    void sendRepeated (httplib::Response& res, const std::string& piece, int times, int pauseMs)
    {
        const auto perChunk = std::max ((size_t)1, (size_t)65536 / piece.size());
        const auto chunk = std::make_shared<std::string>();

        for (size_t i = 0; i < perChunk; ++i)
            *chunk += piece;

        const auto total = (size_t)times * piece.size();

        res.set_chunked_content_provider (
            "application/octet-stream",
            [this, chunk, total, pauseMs] (size_t offset, httplib::DataSink& sink)
            {
                if (offset > 0 && pauseMs > 0)
                    waitUnlessStopping (pauseMs);

                if (offset >= total || isStopping())
                {
                    sink.done();
                    return true;
                }

                return sink.write (chunk->data(), std::min (chunk->size(), total - offset));
            });
    }

    bool isStopping()
    {
        const std::lock_guard<std::mutex> lock (stopLock);
        return stopping;
    }

    void waitUnlessStopping (int milliseconds)
    {
        std::unique_lock<std::mutex> lock (stopLock);
        stopped.wait_for (lock, std::chrono::milliseconds (milliseconds), [this] { return stopping; });
    }

    void waitWhileLibraryPagesHeld()
    {
        std::unique_lock<std::mutex> lock (stopLock);
        stopped.wait (lock, [this] { return stopping || !libraryPagesHeld; });
    }


    /** httplib reads the body of these requests itself; of every other, it reads none. */
    static bool doesHttplibReadBodyOf (const std::string& method)
    {
        return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" ||
               method == "PRI";
    }

    /**
        Reads and drops the body of a request whose body httplib leaves on the connection: the
        program sends its form fields as a body with a GET as well. Left there, those bytes would
        be read as the start of the next request on the connection, which would then fail.

        Only a body with a Content-Length is skipped, the only kind the program sends with such a
        verb. httplib reads the request line and the headers byte by byte, so the body's bytes
        are the next ones on the TLS stream.
    */
    static void skipBodyLeftUnread (const httplib::Request& req)
    {
        if (doesHttplibReadBodyOf (req.method) || req.ssl == nullptr)
            return;

        const auto lengthText = req.get_header_value ("Content-Length");
        char* end = nullptr;
        auto remaining = lengthText.empty() ? 0ull : std::strtoull (lengthText.c_str(), &end, 10);

        if (lengthText.empty() || end == nullptr || *end != 0)
            return;

        auto* ssl = const_cast<SSL*> (req.ssl); // httplib hands the request over as const only
        char buffer[4096];

        while (remaining > 0)
        {
            // Bytes already decrypted need no wait; otherwise wait as long as httplib would.
            if (SSL_pending (ssl) <= 0)
            {
                pollfd ready{SSL_get_fd (ssl), POLLIN, 0};

                if (::poll (&ready, 1, bodyReadTimeoutMs) <= 0)
                    return;
            }

            const auto numRead =
                SSL_read (ssl, buffer, (int)std::min<unsigned long long> (remaining, sizeof (buffer)));

            if (numRead <= 0)
                return;

            remaining -= (unsigned long long)numRead;
        }
    }

    /** Announces the whole body but keeps only the first bytes; the logger then closes the
        sending side, so the client sees the connection end early.
    */
    static void applyTruncation (httplib::Response& res)
    {
        if (currentRequest.truncateTo < 0)
            return;

        const auto fullLength = res.body.size();
        res.headers.erase ("Content-Length");
        res.headers.emplace ("Content-Length", std::to_string (fullLength));

        if ((size_t)currentRequest.truncateTo < fullLength)
            res.body.resize ((size_t)currentRequest.truncateTo);
    }

    void logRequest (const httplib::Request& req, const httplib::Response& res)
    {
        const auto state = currentRequest;
        currentRequest = {};

        if (state.logged)
            return;

        if (state.truncateTo >= 0 && req.ssl != nullptr)
            ::shutdown (SSL_get_fd (req.ssl), SHUT_WR);

        // The path only, never the query string, a header or the body. A request line that did
        // not parse has no trustworthy path.
        auto path = req.path;

        if (path.empty() || path[0] != '/')
            path = "-";
        else if (path.size() > 200)
            path = path.substr (0, 200) + "...";

        auto line = (req.method.empty() ? std::string ("-") : req.method) + " " + path + " " +
                    (state.dropped ? std::string ("dropped") : std::to_string (res.status));

        if (state.faultName != nullptr)
            line += std::string (" (fault: ") + state.faultName + ")";

        writeLog (line);
    }

    void writeLog (const std::string& line)
    {
        const std::lock_guard<std::mutex> lock (logLock);

        if (options.log != nullptr)
            options.log (line);
        else
            std::cerr << line << std::endl;
    }

    //==============================================================================
    Options options;
    std::unique_ptr<httplib::SSLServer> tokenServer, apiServer;
    std::unique_ptr<httplib::Server> webPageServer;
    std::thread tokenThread, apiThread, webPageThread;

    std::mutex tokensLock;
    std::map<std::string, std::string> tokens; // token to user name

    std::mutex faultsLock;
    std::map<std::string, std::deque<Fault>> faults;

    std::mutex stopLock;
    std::condition_variable stopped;
    bool stopping = false;
    bool libraryPagesHeld = false;

    std::mutex logLock;
};

//==============================================================================
DevServer::DevServer() : impl (std::make_unique<Impl>()) {}

DevServer::~DevServer() = default;

bool DevServer::start (const Options& options, std::string& errorMessage)
{
    return impl->start (options, errorMessage);
}

void DevServer::stop()
{
    impl->stop();
}

bool DevServer::isRunning() const
{
    return impl->isRunning();
}

void DevServer::releaseLibraryPages()
{
    impl->releaseLibraryPages();
}

int DevServer::port() const
{
    return impl->boundPort;
}

int DevServer::apiPort() const
{
    return impl->boundApiPort;
}

int DevServer::webPagePort() const
{
    return impl->boundWebPagePort;
}

bool DevServer::parseUserArgument (const std::string& argument, std::string& name, std::string& password)
{
    const auto colon = argument.find (':');

    if (colon == std::string::npos || colon == 0)
        return false;

    name = argument.substr (0, colon);
    password = argument.substr (colon + 1);
    return true;
}
