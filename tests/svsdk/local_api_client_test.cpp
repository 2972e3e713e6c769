// The local API client against a small loopback server that speaks the local API's search and
// tag routes: paging, the JSON it accepts, the tag document it hands on, the addresses it talks
// to, its limits and its log lines.

#include <svsdk/sv_local_api_client.h>
#include <svsdk/sv_tag_download.h>

#include "common/sv_test_support.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

using svsdk::LocalApiClient;

namespace
{

// The server compares each request's "auth" with this value, and the log test searches every line
// for it.
const juce::String localApiTestToken = "tok-7f3a9c1e-secret";

/** One request as the server saw it. */
struct SeenRequest
{
    std::string path;
    std::map<std::string, std::string> parameters;

    std::string get (const std::string& key) const
    {
        const auto found = parameters.find (key);
        // A parameter that was not sent reads differently from one sent empty, so a failed
        // comparison shows which it was.
        return found == parameters.end() ? "<absent>" : found->second;
    }
};

/** What a route answers: a status and a body, the body optionally sent in chunks. */
struct LocalApiAnswer
{
    std::string body;
    int status = 200;
    bool chunked = false;
};

/**
    The local API on 127.0.0.1 at a free port: "/api/v1/search" and "/api/v1/tags", both refusing
    a wrong "auth" with 401. Each test scripts the answers; every request is recorded.
*/
class LoopbackLocalApi
{
public:
    using SearchScript = std::function<LocalApiAnswer (int page)>;

    LoopbackLocalApi()
    {
        server.Get ("/api/v1/search",
                    [this] (const httplib::Request& request, httplib::Response& response)
                    {
                        // atoi gives 0 for a missing or unreadable number, so a request without a
                        // page is answered as page 0.
                        const auto page = std::atoi (request.get_param_value ("page").c_str());
                        answer (request, response, [this, page] { return searchScript (page); });
                    });

        server.Get ("/api/v1/tags", [this] (const httplib::Request& request, httplib::Response& response)
                    { answer (request, response, [this] { return tagsAnswer; }); });

        // Also called for the routes' own error answers; only requests no route took are recorded here.
        server.set_error_handler (
            [this] (const httplib::Request& request, httplib::Response& response)
            {
                // A 401 or 500 from a route also comes through here, but answer has already
                // recorded that request and a second record would spoil the counts. A 404 is a
                // path that no route took.
                if (response.status == 404)
                    record (request);
            });

        // Binding happens here and not in the thread, so the port is known before the thread
        // starts and address() can be used as soon as the constructor returns.
        port = server.bind_to_any_port ("127.0.0.1");
        thread = std::thread ([this] { server.listen_after_bind(); });

        // stop() does nothing before the server runs, so a server stopped at once would never end.
        while (!server.is_running())
            std::this_thread::yield();
    }

    ~LoopbackLocalApi()
    {
        // listen_after_bind returns only once the server is stopped, so joining first would wait
        // for ever. The join has to happen here as well: destroying a thread that is still
        // joinable ends the program.
        server.stop();
        thread.join();
    }

    juce::URL address() const { return juce::URL ("http://127.0.0.1:" + juce::String (port)); }

    /** A client of this server with the right token, or any other address. */
    std::unique_ptr<LocalApiClient> makeClient (SvLogger* logger = nullptr) const
    {
        return std::make_unique<LocalApiClient> (address(), "/api/v1", localApiTestToken, logger);
    }

    // Takes the lock that answer holds while it runs the script, so a test can change the script
    // between or during requests, and each request sees either the old or the new one whole.
    void setSearchScript (SearchScript script)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        searchScript = std::move (script);
    }

    void setTagsAnswer (LocalApiAnswer answerToGive)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        tagsAnswer = std::move (answerToGive);
    }

    // Returns a copy made under the lock, so a test can go through it while the server records
    // more requests.
    std::vector<SeenRequest> getRequests() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return requests;
    }

    // Written only in the constructor, before the thread starts, so it can be read without the
    // lock.
    int port = 0;

private:
    void record (const httplib::Request& request)
    {
        SeenRequest seen{request.path, {}};

        // A name sent more than once keeps only its last value.
        for (const auto& parameter : request.params)
            seen.parameters[parameter.first] = parameter.second;

        const std::lock_guard<std::mutex> lock (mutex);
        requests.push_back (seen);
    }

    // The common path of both routes: record the request, check the token, make the reply, send
    // it. Recording comes first so that refused requests are counted too.
    void answer (const httplib::Request& request, httplib::Response& response,
                 const std::function<LocalApiAnswer()>& makeAnswer)
    {
        record (request);

        // A missing "auth" reads as an empty text and is refused like a wrong one.
        if (request.get_param_value ("auth") != localApiTestToken.toStdString())
        {
            response.status = 401;
            response.set_content ("{\"error\":\"Unauthorized\"}", "application/json");
            return;
        }

        LocalApiAnswer reply;

        {
            // Making the reply reads searchScript or tagsAnswer, so it needs the lock. A script
            // must therefore not call setSearchScript, setTagsAnswer or getRequests: the mutex is
            // not recursive and would block. Sending happens after the lock is released.
            const std::lock_guard<std::mutex> lock (mutex);
            reply = makeAnswer();
        }

        response.status = reply.status;

        if (!reply.chunked)
        {
            response.set_content (reply.body, "application/json");
            return;
        }

        // httplib calls the provider after this function has returned, so the body must be owned
        // by the lambda. A shared pointer also keeps the lambda copyable, as std::function
        // requires.
        auto body = std::make_shared<std::string> (std::move (reply.body));
        response.set_chunked_content_provider (
            "application/json",
            [body] (size_t offset, httplib::DataSink& sink)
            {
                // Sends at most 100000 bytes a call. A body of 250000 goes out as 100000, 100000
                // and 50000, and the call at offset 250000 ends it. No total length is announced.
                if (offset < body->size())
                    sink.write (body->data() + offset, std::min<size_t> (100000, body->size() - offset));
                else
                    sink.done();

                // False would tell httplib to break off the answer; the normal end is marked by
                // done() above.
                return true;
            });
    }

    httplib::Server server;
    std::thread thread;

    mutable std::mutex mutex;
    std::vector<SeenRequest> requests; // guarded by mutex
    // Until a test sets a script, each page is an empty array, so a search ends after its first
    // request.
    SearchScript searchScript = [] (int) { return LocalApiAnswer{"[]"}; };
    LocalApiAnswer tagsAnswer{"[]"};
};

/** A search result element as the server sends it. */
std::string itemJson (const juce::String& name, const juce::Uuid& uuid)
{
    // The name goes in without escaping, so a test must not use quotes or backslashes in it.
    return "{\"name\":\"" + name.toStdString() + "\",\"uuid\":\"" + uuid.toDashedString().toStdString() +
           "\"}";
}

/** A tag element as the server sends it. */
std::string tagJson (const juce::String& name, const juce::Uuid& uuid, const juce::Uuid& parent,
                     const juce::String& colour, bool readOnly)
{
    // The texts go in unescaped here too. The read-only flag is written as a bare JSON boolean,
    // not as text.
    return "{\"uuid\":\"" + uuid.toDashedString().toStdString() + "\",\"parentUuid\":\"" +
           parent.toDashedString().toStdString() + "\",\"name\":\"" + name.toStdString() +
           "\",\"svUiColour\":\"" + colour.toStdString() +
           "\",\"isReadOnly\":" + (readOnly ? "true" : "false") + "}";
}

std::vector<juce::String> namesOf (const std::vector<LocalApiClient::SearchResultEntry>& entries)
{
    std::vector<juce::String> names;

    for (const auto& entry : entries)
        names.push_back (entry.name);

    return names;
}

// Keeps plain lines, warnings and errors in one list, so a test finds a line whatever its level.
// Events are dropped. The lock allows lines to come from other threads.
class LocalApiLogRecorder : public SvLogger
{
public:
    void log (const juce::String& text) override { add (text); }
    void logWarning (const juce::String& text) override { add (text); }
    void logError (const juce::String& text) override { add (text); }
    void logEvent (const LogEvent&) override {}

    juce::StringArray getLines() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lines;
    }

private:
    void add (const juce::String& text)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        lines.add (text);
    }

    mutable std::mutex mutex;
    juce::StringArray lines;
};

/** Sets an environment variable for the scope of a test and restores it afterwards. */
class ScopedLocalApiEnvironment
{
public:
    ScopedLocalApiEnvironment (const char* variableName, const juce::String& value) : name (variableName)
    {
        // The text is copied at once, because the pointer getenv returns may no longer hold after
        // setenv changes the variable.
        if (const auto* old = std::getenv (name))
            previous = std::string (old);

        setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedLocalApiEnvironment()
    {
        // A variable that did not exist before is removed again and not left empty, since a
        // program can tell the two apart.
        if (previous.has_value())
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; a string literal does.
    const char* name;
    std::optional<std::string> previous;
};

/** Waits for a search's thread to end, then delivers the callbacks it posted. */
void finishLocalApiSearch (const LocalApiClient::SearchResults& search)
{
    // Pumping messages instead of blocking lets callbacks run while the search goes on. A failed
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&search] { return !search.isThreadRunning(); }));
    svtest::deliverPendingMessages();
}

} // namespace

//==============================================================================
TEST (LocalApiSearchResults, FetchesPagesUntilAnEmptyOneAndCallsBackOnTheMessageThread)
{
    // Callbacks need JUCE's message manager. Declared first, it is destroyed last, after the
    // client and its searches.
    juce::ScopedJuceInitialiser_GUI juce;
    LoopbackLocalApi server;
    const auto client = server.makeClient();

    {
        SCOPED_TRACE ("an empty first page");
        int callbacks = 0;
        const auto search = client->startSearch ("kick", 5, [&callbacks] { ++callbacks; });
        finishLocalApiSearch (*search);

        // An empty first page brings nothing new, so the callback is not called at all.
        EXPECT_EQ (callbacks, 0);
        EXPECT_TRUE (search->getResults().empty());
        ASSERT_EQ (server.getRequests().size(), 1u);
    }

    {
        SCOPED_TRACE ("three pages, then an empty one");
        server.setSearchScript (
            [] (int page)
            {
                // Pages 0, 1 and 2 hold two items each and page 3 is empty, which makes four
                // requests and six results.
                if (page >= 3)
                    return LocalApiAnswer{"[]"};

                std::string body = "[";

                for (int i = 0; i < 2; ++i)
                    body += (i > 0 ? "," : "") +
                            itemJson ("p" + juce::String (page) + "i" + juce::String (i), juce::Uuid());

                return LocalApiAnswer{body + "]"};
            });

        std::vector<size_t> sizesSeen;
        // Declared before it is assigned because the callback reads it by reference. That works
        // since callbacks run on this thread, only while messages are pumped below, when the
        // pointer is already set.
        std::shared_ptr<LocalApiClient::SearchResults> search;
        search = client->startSearch ("bass \"808\" & more", -42,
                                      [&sizesSeen, &search]
                                      {
                                          EXPECT_TRUE (
                                              juce::MessageManager::getInstance()->isThisTheMessageThread());
                                          sizesSeen.push_back (search->getResults().size());
                                      });
        finishLocalApiSearch (*search);

        EXPECT_EQ (namesOf (search->getResults()),
                   (std::vector<juce::String>{"p0i0", "p0i1", "p1i0", "p1i1", "p2i0", "p2i1"}));
        // The empty page that ends the search is requested but not counted.
        EXPECT_EQ (search->getNumPagesFetched(), 3);

        // Pages that arrive close together may share one call; the last sees everything.
        ASSERT_FALSE (sizesSeen.empty());
        EXPECT_LE (sizesSeen.size(), 3u);
        EXPECT_TRUE (std::is_sorted (sizesSeen.begin(), sizesSeen.end()));
        EXPECT_EQ (sizesSeen.back(), 6u);

        const auto requests = server.getRequests();
        // One request from the empty search above and four from this one. The loop below therefore
        // starts at index 1.
        ASSERT_EQ (requests.size(), 5u);

        for (int page = 0; page < 4; ++page)
        {
            const auto& request = requests[(size_t)page + 1];
            SCOPED_TRACE (page);
            EXPECT_EQ (request.path, "/api/v1/search");
            EXPECT_EQ (request.get ("auth"), localApiTestToken.toStdString());
            // The server sees the text after decoding, so quotes, blanks and the ampersand must
            // have been escaped on the way. An unescaped & would have cut the query short.
            EXPECT_EQ (request.get ("query"), "bass \"808\" & more");
            EXPECT_EQ (request.get ("page"), std::to_string (page));
            EXPECT_EQ (request.get ("randomSeed"), "-42");
        }
    }
}

TEST (LocalApiSearchResults, StopsAtThePageLimitWhenNoEmptyPageComes)
{
    juce::ScopedJuceInitialiser_GUI juce;
    LoopbackLocalApi server;
    // Each page holds one item named after its number, so no page ends the search and only the
    // limit can. Pages count from 0, so the last name is the limit less one.
    server.setSearchScript (
        [] (int page) { return LocalApiAnswer{"[" + itemJson (juce::String (page), juce::Uuid()) + "]"}; });
    const auto client = server.makeClient();

    const auto search = client->startSearch ("endless", 1, nullptr);
    finishLocalApiSearch (*search);

    EXPECT_EQ (search->getNumPagesFetched(), LocalApiClient::SearchResults::maxPagesPerSearch);
    EXPECT_EQ (search->getResults().size(), (size_t)LocalApiClient::SearchResults::maxPagesPerSearch);
    EXPECT_EQ (search->getResults().back().name,
               juce::String (LocalApiClient::SearchResults::maxPagesPerSearch - 1));
    // The search stops without asking for one page beyond the limit.
    EXPECT_EQ (server.getRequests().size(), (size_t)LocalApiClient::SearchResults::maxPagesPerSearch);
}

TEST (LocalApiSearchResults, TheClientKeepsSearchesUntilNobodyElseHoldsThem)
{
    juce::ScopedJuceInitialiser_GUI juce;
    LoopbackLocalApi server;
    auto client = server.makeClient();

    auto first = client->startSearch ("a", 0, nullptr);
    auto second = client->startSearch ("b", 0, nullptr);
    finishLocalApiSearch (*first);
    finishLocalApiSearch (*second);
    // Both searches have ended, yet the client still counts them: finishing does not release a
    // search.
    EXPECT_EQ (client->getNumObjects(), 2u);

    std::weak_ptr<LocalApiClient::SearchResults> watchFirst = first;
    first.reset();
    EXPECT_FALSE (watchFirst.expired()) << "kept by the client until it collects";
    client->collectGarbage();
    EXPECT_TRUE (watchFirst.expired());
    // The second search is still held by this test, so collecting leaves it in place.
    EXPECT_EQ (client->getNumObjects(), 1u);

    // A search still running when its client goes is stopped, not left asking a dead client.
    server.setSearchScript ([] (int) { return LocalApiAnswer{"[" + itemJson ("x", juce::Uuid()) + "]"}; });
    const auto running = client->startSearch ("endless", 0, nullptr);
    // Destroying the client ends the search's thread. The object itself lives on through the
    // pointer held here and can still be asked.
    client.reset();
    EXPECT_FALSE (running->isThreadRunning());
}

//==============================================================================
TEST (LocalApiClient, ReadsSearchElementsInWalkOrderAndSkipsTheBadOnes)
{
    const juce::Uuid a, b;
    const auto itemA = itemJson ("A", a);
    const auto itemB = itemJson ("B", b);

    struct Case
    {
        const char* what;
        std::string body;
        std::vector<juce::String> names;
    };

    // An element needs a name and a uuid, both texts. A bad element is dropped alone and its
    // neighbours are kept, but a body that cannot be parsed gives nothing, even when it holds a
    // whole item before the break. Arrays inside the array are not searched. In the object case
    // the keys are visited as aa, m, zz, so B comes before A although A was sent first.
    const Case cases[] = {
        {"empty body", "", {}},
        {"not JSON", "<html>Server error</html>", {}},
        {"cut short", "[" + itemA + ",", {}},
        {"bytes that are not UTF-8",
         "[{\"name\":\"\xff\xfe\",\"uuid\":\"" + a.toDashedString().toStdString() + "\"}]",
         {}},
        {"null", "null", {}},
        {"a bare string", "\"A\"", {}},
        {"one bare element: its values are walked, and are no elements", itemA, {}},
        {"an object: its values by ascending key",
         "{\"zz\":" + itemA + ",\"aa\":" + itemB + ",\"m\":7}",
         {"B", "A"}},
        {"an array in order, the bad elements skipped",
         "[" + itemB + ",5,\"x\",null,true,[" + itemA + "],{\"name\":\"no uuid\"},{\"uuid\":\"" +
             a.toDashedString().toStdString() + "\"},{\"name\":3,\"uuid\":\"" +
             a.toDashedString().toStdString() + "\"},{\"name\":\"N\",\"uuid\":7}," + itemA + "]",
         {"B", "A"}},
    };

    LoopbackLocalApi server;
    const auto client = server.makeClient();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.setSearchScript ([&c] (int) { return LocalApiAnswer{c.body}; });
        const auto entries = client->search ("q", 0, 0);
        EXPECT_EQ (namesOf (entries), c.names);

        // Checks that each name kept its own uuid, so skipped elements did not shift the pairs.
        for (const auto& entry : entries)
            EXPECT_EQ (entry.uuid, entry.name == "A" ? a : b);
    }
}

TEST (LocalApiClient, RefusesAnAnswerNestedTooDeepOrTooLongWithALogLine)
{
    const juce::Uuid a;
    const auto itemA = itemJson ("A", a);

    /** The item with one more value, nested so that the whole answer is depth levels deep. */
    const auto withNestedValue = [&itemA] (int depth, char open, const std::string& inner, char close)
    {
        // For a depth of 3 this leaves 1 level: the array, the item and one bracket pair inside
        // it.
        const auto levels = (size_t)depth - 2; // the answer's array and the item's object
        // The item's closing brace is cut off so that "x" can be added as one more member, and is
        // put back at the end.
        return "[" + itemA.substr (0, itemA.size() - 1) + ",\"x\":" + std::string (levels, open) + inner +
               std::string (levels, close) + "}]";
    };

    // Opens 200000 objects and closes none. The log line expected for it still speaks of the
    // nesting, not of the missing end.
    std::string deepObjects;

    for (int i = 0; i < 200000; ++i)
        deepObjects += "{\"a\":";

    struct Case
    {
        const char* what;
        std::string body;
        std::vector<juce::String> names;
        const char* logged; // empty: no refusal is logged
    };

    // The limit itself is allowed and one level more is refused. In the string case the escaped
    // quote does not end the string, so the brace after it is still text and the real depth is 3.
    // The last body is the item, its two brackets, a comma and blanks: 1 + n + 1 + (max - n - 2) +
    // 1 = max + 1 bytes for an item of n bytes.
    const Case cases[] = {
        {"nested as deep as allowed",
         withNestedValue (LocalApiClient::maxBodyDepth, '[', "", ']'),
         {"A"},
         ""},
        {"one level deeper",
         withNestedValue (LocalApiClient::maxBodyDepth + 1, '[', "", ']'),
         {},
         "nests deeper"},
        {"arrays 200000 deep", std::string (200000, '['), {}, "nests deeper"},
        {"objects 200000 deep", deepObjects, {}, "nests deeper"},
        {"brackets in strings do not count",
         withNestedValue (3, '[', "\"" + std::string (1000, '[') + "\\\"'{\"", ']'),
         {"A"},
         ""},
        {"one byte over the longest body",
         "[" + itemA + "," + std::string ((size_t)LocalApiClient::maxBodyBytes - itemA.size() - 2, ' ') + "]",
         {},
         "too long"},
    };

    LoopbackLocalApi server;
    LocalApiLogRecorder log;
    const auto client = server.makeClient (&log);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.setSearchScript ([&c] (int) { return LocalApiAnswer{c.body}; });
        // The log goes on through all cases, so only lines after this count belong to the present
        // one.
        const auto before = log.getLines().size();
        EXPECT_EQ (namesOf (client->search ("q", 0, 0)), c.names);

        const auto lines = log.getLines();
        const auto refusal =
            std::any_of (lines.begin() + before, lines.end(),
                         [&c] (const juce::String& line)
                         { return juce::String (c.logged).isNotEmpty() && line.contains (c.logged); });
        EXPECT_EQ (refusal, juce::String (c.logged).isNotEmpty()) << lines.joinIntoString ("\n");
    }
}

TEST (LocalApiClient, ReadsTagsWithAllFiveKeysAsOpaqueColours)
{
    const juce::Uuid parent, red, halfRed, blue;
    const auto good = tagJson ("Red", red, parent, "FFFF0000", false);

    LoopbackLocalApi server;
    // Colours are eight hex digits with the alpha first, in capitals or small letters. The
    // read-only flag must be a real boolean: the text "true" is not converted, and the element is
    // dropped.
    server.setTagsAnswer (
        {"[" + good + "," + tagJson ("Half red", halfRed, parent, "80FF0000", true) + "," +
         tagJson ("Blue", blue, parent, "ff0000FF", false) +
         // every way an element can fail: a missing key, a wrong type, no object
         ",{\"uuid\":\"" + red.toDashedString().toStdString() +
         "\",\"parentUuid\":\"x\",\"name\":\"no colour\",\"isReadOnly\":true}" +
         ",{\"uuid\":\"x\",\"parentUuid\":\"x\",\"name\":\"no read-only\",\"svUiColour\":\"FF\"}" +
         ",{\"uuid\":\"x\",\"parentUuid\":\"x\",\"name\":\"string "
         "read-only\",\"svUiColour\":\"FF\",\"isReadOnly\":\"true\"}" +
         ",{\"uuid\":\"x\",\"parentUuid\":\"x\",\"name\":\"number "
         "colour\",\"svUiColour\":255,\"isReadOnly\":true}" +
         ",{\"uuid\":\"x\",\"name\":\"no parent\",\"svUiColour\":\"FF\",\"isReadOnly\":true}" +
         ",{\"uuid\":5,\"parentUuid\":\"x\",\"name\":\"number "
         "uuid\",\"svUiColour\":\"FF\",\"isReadOnly\":true}" +
         ",{\"uuid\":\"x\",\"parentUuid\":\"x\",\"name\":null,\"svUiColour\":\"FF\",\"isReadOnly\":true}" +
         ",\"just text\",42]"});
    const auto client = server.makeClient();

    const auto tags = client->getTags();
    // Only the three complete elements remain, in the order they were sent.
    ASSERT_EQ (tags.size(), 3u);

    EXPECT_EQ (tags[0].uuid, red);
    EXPECT_EQ (tags[0].parentId, parent);
    EXPECT_EQ (tags[0].name, "Red");
    EXPECT_FALSE (tags[0].readOnly);
    EXPECT_EQ (tags[0].colour, juce::Colours::red);

    EXPECT_EQ (tags[1].name, "Half red");
    EXPECT_TRUE (tags[1].readOnly);
    EXPECT_EQ (tags[1].colour, juce::Colours::red) << "the alpha digits are dropped";

    EXPECT_EQ (tags[2].colour, juce::Colour (0xff0000ffu));

    for (const auto& tag : tags)
    {
        // A tag element of the local API carries none of these three, so they keep their neutral
        // values.
        EXPECT_FALSE (tag.hidden);
        EXPECT_EQ (tag.sortOrder, 0);
        EXPECT_EQ (tag.gridSortOrder, 0);
    }

    const auto requests = server.getRequests();
    // Tags come in a single request; unlike a search there are no pages.
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].path, "/api/v1/tags");
    EXPECT_EQ (requests[0].get ("auth"), localApiTestToken.toStdString());
}

TEST (LocalApiClient, HandsTheTagsOverAsTheCatalogueDownloadDocument)
{
    const juce::Uuid parent, first, second, third;
    LoopbackLocalApi server;
    const auto client = server.makeClient();

    {
        SCOPED_TRACE ("two tags: the document, but not available");
        server.setTagsAnswer ({"[" + tagJson ("Half red", first, parent, "80FF0000", true) + "," +
                               tagJson ("Teal & <co>", second, parent, "FF00a0b0", false) + "]"});
        std::unique_ptr<juce::XmlElement> document;
        // Two tags give 3 and, further down, three give 0, though the document is filled in both
        // cases. A caller must go by the result and not by whether a document came back.
        EXPECT_EQ (client->downloadTags (document), 3);
        ASSERT_NE (document, nullptr);

        // Colours are written as six capital digits without alpha, so 80FF0000 becomes FF0000 and
        // FF00a0b0 becomes 00A0B0. The comparison is of text, so the order of the child elements
        // counts as well.
        const auto expected = "<tags>"
                              "<tag><uuid>" +
                              first.toDashedString() +
                              "</uuid><colour>FF0000</colour>"
                              "<read_only>true</read_only><name>Half red</name>"
                              "<parent><uuid>" +
                              parent.toDashedString() +
                              "</uuid></parent></tag>"
                              "<tag><uuid>" +
                              second.toDashedString() +
                              "</uuid><colour>00A0B0</colour>"
                              "<read_only>false</read_only><name>Teal &amp; &lt;co&gt;</name>"
                              "<parent><uuid>" +
                              parent.toDashedString() +
                              "</uuid></parent></tag>"
                              "</tags>";
        EXPECT_EQ (document->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
                   expected);

        // The catalogue's own reader gets back what the server sent.
        const auto read = svsdk::TagDownload::readTagDocument (*document);
        // Both tags are read back although the download reported 3.
        ASSERT_EQ (read.size(), 2u);
        EXPECT_EQ (read[0].uuid, first);
        EXPECT_EQ (read[0].parentId, parent);
        EXPECT_TRUE (read[0].readOnly);
        EXPECT_EQ (read[0].colour, juce::Colours::red);
        EXPECT_EQ (read[1].name, "Teal & <co>");
        EXPECT_EQ (read[1].colour, juce::Colour (0xff00a0b0u));
    }

    {
        SCOPED_TRACE ("three tags: success");
        server.setTagsAnswer ({"[" + tagJson ("A", first, parent, "FF000000", true) + "," +
                               tagJson ("B", second, parent, "FF000000", true) + "," +
                               tagJson ("C", third, parent, "FF000000", true) + "]"});
        std::unique_ptr<juce::XmlElement> document;
        EXPECT_EQ (client->downloadTags (document), 0);
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (document->getNumChildElements(), 3);
    }

    {
        SCOPED_TRACE ("an error page: an empty document, not available");
        server.setTagsAnswer ({"Internal error", 500});
        std::unique_ptr<juce::XmlElement> document;
        EXPECT_EQ (client->downloadTags (document), 3);
        // Even after an error the document is set, with its root element and nothing inside.
        ASSERT_NE (document, nullptr);
        EXPECT_TRUE (document->hasTagName ("tags"));
        EXPECT_EQ (document->getNumChildElements(), 0);
    }
}

//==============================================================================
TEST (LocalApiClient, TalksOnlyToPlainHttpOnTheLoopback)
{
    LoopbackLocalApi server;
    server.setSearchScript ([] (int) { return LocalApiAnswer{"[" + itemJson ("A", juce::Uuid()) + "]"}; });
    // Nearly every address below carries this server's port, so a request that wrongly went out to
    // the loopback would be recorded.
    const auto port = ":" + juce::String (server.port);

    struct Case
    {
        juce::String address;
        bool allowed;
    };

    const Case cases[] = {
        {"http://127.0.0.1" + port, true},
        {"http://localhost" + port, true},
        {"HTTP://LocalHost" + port + "/ignored/path?x=1", true},
        {"https://127.0.0.1" + port, false},
        {"ftp://127.0.0.1" + port, false},
        {"127.0.0.1" + port, false},
        {"", false},
        {"http://example.com" + port, false},
        {"http://127.0.0.2" + port, false},
        {"http://127.0.0.1.example.com" + port, false},
        {"http://localhost.example.com" + port, false},
        {"http://127.0.0.1@example.com" + port, false},
        {"http://example.com/127.0.0.1" + port, false},
        // forms that reach this server through the resolver, so a missing check would show
        {"http://127.1" + port, false},
        {"http://2130706433" + port, false},
        {"http://127.0.0.1.:" + juce::String (server.port), false},
        {"http://127.0.0.1:", false},
        {"http://127.0.0.1:99999", false},
        {"http://127.0.0.1:80x", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        // The server serves all cases, so requests are counted from here.
        const auto before = server.getRequests().size();
        LocalApiClient client (juce::URL (c.address), "/api/v1", localApiTestToken);

        EXPECT_EQ (LocalApiClient::isLoopbackAddress (juce::URL (c.address)), c.allowed);

        if (c.allowed)
        {
            EXPECT_EQ (client.search ("q", 0, 0).size(), 1u);
            // A direct search asks for the one page given and does not go on to the next.
            EXPECT_EQ (server.getRequests().size(), before + 1);
        }
        else
        {
            EXPECT_TRUE (client.search ("q", 0, 0).empty());
            EXPECT_TRUE (client.getTags().empty());
            EXPECT_EQ (server.getRequests().size(), before) << "no request may be made";
        }
    }

    // A path prefix cannot move the request to another host.
    LocalApiClient prefixed (server.address(), "@example.com/api/v1", localApiTestToken);
    // Joined straight to the address, this prefix would turn the host and port into a user name
    // and password before example.com. The path recorded below starts with "/@", so it stayed a
    // path on this server; no route takes it, so the search is empty.
    EXPECT_TRUE (prefixed.search ("q", 0, 0).empty());
    const auto requests = server.getRequests();
    ASSERT_FALSE (requests.empty());
    EXPECT_EQ (requests.back().path, "/@example.com/api/v1/search");
}

TEST (LocalApiClient, SendsNoRequestThroughAnHttpProxy)
{
    // The proxy is this same server: a request sent through it would show up there, token and all.
    LoopbackLocalApi server;
    LocalApiLogRecorder log;
    const auto client = server.makeClient (&log);
    // Set after the client was made, so the variable must be noticed when a request is due, not
    // only in the constructor.
    const ScopedLocalApiEnvironment proxy ("http_proxy", "http://127.0.0.1:" + juce::String (server.port));

    EXPECT_TRUE (client->search ("q", 0, 0).empty());
    EXPECT_TRUE (client->getTags().empty());
    // Nothing arrives at all, so the client does not go round the proxy with a direct request
    // either: it gives up and writes a log line.
    EXPECT_TRUE (server.getRequests().empty());
    EXPECT_FALSE (log.getLines().isEmpty());
}

TEST (LocalApiClient, DropsAnAnswerLongerThanTheLimit)
{
    // Valid JSON padded with blanks to the size wanted, so only the size can make it fail.
    const auto bodyOfSize = [] (int64_t size)
    {
        auto body = "[" + itemJson ("A", juce::Uuid()) + "]";
        // Blanks after a JSON value are allowed, so the padded body still parses and holds one
        // element.
        body.append ((size_t)size - body.size(), ' ');
        return body;
    };

    struct Case
    {
        int64_t size;
        bool chunked; // no announced length: the limit must hold while reading
        size_t expectedEntries;
    };

    // Both sides of the limit, each with and without an announced length: exactly maxBodyBytes is
    // read, one byte more drops the whole answer and not just its end.
    const Case cases[] = {
        {LocalApiClient::maxBodyBytes, false, 1},
        {LocalApiClient::maxBodyBytes + 1, false, 0},
        {LocalApiClient::maxBodyBytes, true, 1},
        {LocalApiClient::maxBodyBytes + 1, true, 0},
    };

    LoopbackLocalApi server;
    const auto client = server.makeClient();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.size) + (c.chunked ? " chunked" : ""));
        server.setSearchScript ([&] (int) { return LocalApiAnswer{bodyOfSize (c.size), 200, c.chunked}; });
        EXPECT_EQ (client->search ("q", 0, 0).size(), c.expectedEntries);
    }
}

TEST (LocalApiClient, TheTokenIsSentButNeverLogged)
{
    LoopbackLocalApi server;
    LocalApiLogRecorder log;
    LocalApiClient client (server.address(), "/api/v1", {}, &log);

    EXPECT_FALSE (client.hasToken());
    EXPECT_TRUE (client.search ("q", 0, 0).empty()) << "refused without the token";
    // The same client goes on with the new token, so it is used from the next request on.
    client.setToken (localApiTestToken);
    EXPECT_TRUE (client.hasToken());

    server.setSearchScript ([] (int) { return LocalApiAnswer{"[" + itemJson ("A", juce::Uuid()) + "]"}; });
    EXPECT_EQ (client.search ("q", 0, 0).size(), 1u);
    EXPECT_EQ (server.getRequests().back().get ("auth"), localApiTestToken.toStdString());

    // Every failure that writes a line: a refusal, an error status, an oversized answer, an
    // address nobody listens on and one that is refused.
    client.setToken (localApiTestToken + "-wrong");
    client.search ("q", 0, 0);
    client.setToken (localApiTestToken);
    server.setSearchScript (
        [] (int) { return LocalApiAnswer{std::string ((size_t)LocalApiClient::maxBodyBytes + 1, ' ')}; });
    client.search ("q", 0, 0);

    int closedPort = 0;
    {
        LoopbackLocalApi gone;
        // The server is destroyed at the end of this block, so its port was valid a moment ago and
        // now has no listener.
        closedPort = gone.port;
    }
    LocalApiClient nobodyThere (juce::URL ("http://127.0.0.1:" + juce::String (closedPort)), "/api/v1",
                                localApiTestToken, &log);
    nobodyThere.getTags();
    LocalApiClient elsewhere (juce::URL ("https://example.com"), "/api/v1", localApiTestToken, &log);
    elsewhere.getTags();

    const auto lines = log.getLines();
    // The five lines are the refusal without a token, the one with a wrong token, the oversized
    // answer, the closed port and the address that is not loopback. Without this minimum the loop
    // below would pass on an empty log.
    EXPECT_GE (lines.size(), 5) << lines.joinIntoString ("\n");

    for (const auto& line : lines)
    {
        SCOPED_TRACE (line);
        EXPECT_FALSE (line.contains (localApiTestToken));
        // The parameter's name must not appear either: it would mean that a request's query had
        // been written out.
        EXPECT_FALSE (line.contains ("auth="));
    }
}

//==============================================================================
TEST (LocalApi, TellsListenersTheStateLastAddedFirstAndLogsTimeStampedLines)
{
    juce::ScopedJuceInitialiser_GUI juce;
    svsdk::Api api ("local", "1");

    // Logs its name and the state as one text, such as "c2", and only then runs onCall, so its own
    // entry is there before onCall changes the list of listeners.
    struct Recorder : public svsdk::Api::Listener
    {
        Recorder (std::vector<juce::String>& calls, const juce::String& listenerName)
            : log (calls), name (listenerName)
        {
        }

        void apiStateChanged (int state) override
        {
            log.push_back (name + juce::String (state));

            if (onCall)
                onCall();
        }

        std::vector<juce::String>& log;
        juce::String name;
        std::function<void()> onCall;
    };

    std::vector<juce::String> calls;
    Recorder a (calls, "a"), b (calls, "b"), c (calls, "c");
    api.addListener (&a);
    api.addListener (&b);
    // The second b and the null pointer leave no trace: b is called once and the others are
    // reached as usual.
    api.addListener (&b);
    api.addListener (nullptr);
    api.addListener (&c);

    // Both states are set before any message is delivered, so the listeners get a single call with
    // 2 and never hear of 1.
    api.setState (1);
    api.setState (2);
    svtest::deliverPendingMessages();
    EXPECT_EQ (calls, (std::vector<juce::String>{"c2", "b2", "a2"}))
        << "one call each, with the latest state";

    calls.clear();
    // c was added last and is called first, so b goes while a is still waiting; a must be reached
    // all the same.
    c.onCall = [&api, &b] { api.removeListener (&b); };
    api.setState (3);
    svtest::deliverPendingMessages();
    EXPECT_EQ (calls, (std::vector<juce::String>{"c3", "a3"}))
        << "a listener removed before its turn is skipped";

    // The log line: an ISO 8601 time, ": ", the message; without a logger nothing happens.
    api.log ("not written anywhere");
    LocalApiLogRecorder log;
    api.setLogger (&log);
    api.log ("connected");
    const auto lines = log.getLines();
    ASSERT_EQ (lines.size(), 1);
    // The time contains colons but none followed by a blank, so the first ": " is the end of the
    // stamp.
    const auto stamp = lines[0].upToFirstOccurrenceOf (": ", false, false);
    EXPECT_EQ (lines[0], stamp + ": connected");
    // Reading the stamp and writing it again, with separators, must give the same text, which
    // fixes its exact form.
    EXPECT_EQ (stamp, juce::Time::fromISO8601 (stamp).toISO8601 (true));
    // A text that cannot be read as a time gives 0, so a value above 0 shows a real one.
    EXPECT_GT (juce::Time::fromISO8601 (stamp).toMilliseconds(), 0);
}
