#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

//==============================================================================
/**
    A local stand-in for the product's web service, for the tests and for running the program
    without the real service.

    It answers on the loopback interface only, on three ports. Two answer HTTPS only: the token
    port carries the OAuth password grant at /oauth/token (and the web site), the API port
    carries the routes under /api/ and the control routes that tests use to switch faults on.

    The third, the web page port, answers plain HTTP and serves the news pages only: GET
    /images/news/<name>.png answers the same bytes as that path on the token port; every other
    request gets 404. The news answer (GET /api/cloud/news) points at it, as
    "http://127.0.0.1:<port>/images/news/<image>": the news window shows its page in an embedded
    web view, which trusts the system's authorities only, not the test authority that signs this
    server's certificate, while a plain address on this machine is one the window accepts. The
    fault switches do not apply to this port.

    Token grant: POST /oauth/token with a form-encoded body holding grant_type=password, username
    and password; any further parameters (the client identification) are accepted and ignored.
    An accepted account gets 200 and {"access_token": <64 hex digits>, "token_type": "Token"};
    a wrong password or an unknown user gets 401 with {"error": "invalid_grant", ...}; a body
    that is not form-encoded, a missing field or another grant type gets 400 with an OAuth error
    object. Tokens live in memory only and never expire while the server runs, unless the tests
    end them (POST /_control/expire_tokens, below).

    GET /api/cloud/whoami on the API port answers the user name of the token given as
    "Authorization: Token <token>" as plain text, and 401 without a known token. It exists so
    the tests can check that a token authenticates; the client has no use for it.

    The token port also serves the web site's images: GET /images/<path>.png answers a small
    PNG made for that path (16 x 16 pixels in a colour of its own).

    The token port is the web site and the local product shop too: the product catalogue archive
    (/cloud/products.xml.gz, gzip, with its MD5 at /cloud/products.xml.gz.md5), the catalogue
    changes and the shop's product pages; the API port answers the shop's tags, favourite
    products, pack prices and purchases. The catalogue is a small one of the stand-in's own
    (routes_products.cpp).

    Faults: with a control secret set, POST /_control/fault on the API port (from loopback,
    with the header X-Control-Secret) queues a fault for a path, as JSON:
    @code
    { "path": "/oauth/token", "kind": "status", "status": 401, "body": "...", "count": 1 }
    { "path": "/api/tags.xml", "kind": "status", "status": 200, "body": "<tags/>" }
                                    // any answer of the test's own: here an empty tag list
    { "path": "/oauth/token", "kind": "drop" }                  // close the connection, no answer
    { "path": "/oauth/token", "kind": "stall", "ms": 5000 }     // wait, then answer normally
    { "path": "/oauth/token", "kind": "truncate", "bytes": 10 } // full length announced, only
                                                                 // that many body bytes sent
    { "path": "/oauth/token", "kind": "chunked" }               // the normal answer, its body in
                                                                 // chunks, no Content-Length
    { "path": "/api/collections/search.xml", "kind": "short_page", "items": 8 }
                                    // the normal XML list answer with only its first 8 records,
                                    // its paging block (the total) unchanged
    { "path": "/oauth/token", "kind": "huge", "body": "[", "times": 200000, "ms": 0 }
                                    // 200 with the body repeated that many times, in chunks of
                                    // about 64 kB with no Content-Length, "ms" before each chunk
                                    // but the first (a slow answer); a stop ends it
    @endcode
    Each fault applies to the next "count" requests of that exact path (query string ignored)
    on either HTTPS port, then the next queued fault for the path takes over; a fault for the
    path "*" applies to every path that has none of its own. POST /_control/reset
    removes every queued fault. POST /_control/expire_tokens ends every token granted so far, as
    an expiry would: requests carrying one get 401 until the client is granted a new one. Without
    a control secret the control routes answer 404. POST /_control/points
    with {"user": "alice", "points_balance": 100} sets the points a user's purchases spend. POST
    /_control/collection with {"uuid": ..., "name": ..., "description": ...} changes another
    demo author's collection as its author would (either field may be left out), raising its
    version.

    Log lines name the method, the path without its query string and the status, never a
    header, parameter or body, so neither a password nor a token can reach the log.
*/
class DevServer
{
public:
    struct Options
    {
        /** 0 picks a free port; port() tells which. */
        int port = 3000;
        int apiPort = 3001;

        /** The plain HTTP port of the news pages; 0 picks a free one, which webPagePort() tells.
            Nothing needs it fixed: the news answer carries the address.
        */
        int webPagePort = 0;

        /** PEM files of the server certificate (its chain may follow it) and its private key. */
        juce::File certificateFile, keyFile;

        /** The server's state; created when missing. */
        juce::File dataFolder;

        /** The accounts it accepts: user name to password. */
        std::map<std::string, std::string> users;

        /** Accounts whose record starts out as a demo's (points, a paid plan, storage in use,
            a favourites list, two collections of its own and one followed, with covers) rather
            than as a new account's, so that a local run shows the account filled in.
            Seeded once per data folder; what the program changes afterwards is kept. With any
            demo account the service also holds other demo authors' public and curated
            collections, which every user finds in the collection search and may follow.
        */
        std::set<std::string> demoAccounts;

        /** The demo store catalogue's previews, as tools/generators/demo-audio writes them;
            juce::File() takes the folder the build made: assets/devserver/previews beside the
            program, else the one in the build tree the server was built in.
        */
        juce::File demoPreviewFolder;

        /** Empty turns the control routes off. */
        std::string controlSecret;

        /** A large first synchronisation, for what the program shows while it waits for one: a
            user's library, when it is first listed, also gets this many generated samples in a
            folder "Sync Archive", so that its listing runs over many pages.
        */
        int extraLibraryItems = 0;

        /** A large product: every product's item listing (GET /api/products/<id>.xml) also
            gets this many generated items after its own.
        */
        int extraProductItems = 0;

        /** A slow service: every page of the library listing (GET /api/cloud_items.xml) waits
            this long before it answers; a stop ends the wait at once. 0 answers at once.
        */
        int libraryPageDelayMs = 0;

        /** A sync that goes on only when the test says so: every page of the library listing
            waits until releaseLibraryPages() (or a stop) before it answers, so that what the
            program shows meanwhile can be looked at for as long as it takes.
        */
        bool holdLibraryPages = false;

        /** Receives each log line, without a line end, from the server's threads; nullptr
            writes them to stderr.
        */
        std::function<void (const std::string&)> log;
    };

    DevServer();
    ~DevServer();

    /** Binds the three ports and starts answering on background threads. On failure it returns
        false, with the reason in errorMessage, and nothing keeps running.
    */
    bool start (const Options& options, std::string& errorMessage);

    /** Stops the three ports and waits for the server's threads; stalled answers end at once. Safe to
        call when not running.
    */
    void stop();

    bool isRunning() const;

    /** Lets the held pages of the library listing (Options::holdLibraryPages) answer, and every
        later one answer at once.
    */
    void releaseLibraryPages();

    /** The bound ports; 0 when not running. */
    int port() const;
    int apiPort() const;
    int webPagePort() const;

    /** Splits "NAME:PASSWORD" at the first colon, so the password may hold colons. False when
        there is no colon or the name is empty.
    */
    static bool parseUserArgument (const std::string& argument, std::string& name, std::string& password);

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (DevServer)
};
