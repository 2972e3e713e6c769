/*
 * Talks to an HTTP server on the loopback interface. fetch() checks the address, reads a bounded
 * body and returns its raw bytes for the answer readers; a refused or unanswered request gives an
 * empty body, so callers see an empty list instead of an error. SearchResults calls search() page
 * by page on its own thread, collects the entries under a lock and reports through an async
 * update. The client shares ownership of each search it starts, so that its destructor can stop
 * them while its members still exist. Api owns a client and passes state changes to its listeners,
 * also asynchronously.
 */
#include "sv_local_api_client.h"
#include "sv_local_api_answers.h"

#include <foundation/sv_bounded_json_reader.h>

#include <algorithm>
#include <cstdlib>

namespace svsdk
{

namespace
{
//==============================================================================
/** JUCE's own socket transport sends every plain HTTP request through the proxy named in the
    environment, loopback addresses included. A proxy cannot reach this machine's loopback
    server, so such a request could only fail, after handing the token to the proxy.
*/
bool isLocalApiProxySet()
{
#if JUCE_LINUX && !JUCE_USE_CURL
    if (const auto* proxy = std::getenv ("http_proxy"))
        return juce::String::fromUTF8 (proxy).startsWithIgnoreCase ("http://");
#endif

    return false;
}
} // namespace

//==============================================================================
LocalApiClient::LocalApiClient (const juce::URL& base, const juce::String& prefix,
                                const juce::String& initialToken, SvLogger* lineLogger)
    : baseAddress (base), pathPrefix (prefix), logger (lineLogger), token (initialToken)
{
}

LocalApiClient::~LocalApiClient()
{
    // A search still held by a user would otherwise go on asking this client after it is gone.
    for (auto& object : objects)
        if (auto* searchResults = dynamic_cast<SearchResults*> (object.get()))
            searchResults->stopThread (20000);

    // Drops only this client's references: a search held elsewhere lives on with its results, but
    // its thread was stopped above.
    objects.clear();
}

//==============================================================================
void LocalApiClient::setToken (const juce::String& newToken)
{
    const juce::ScopedLock sl (tokenLock);
    token = newToken;
}

bool LocalApiClient::hasToken() const
{
    const juce::ScopedLock sl (tokenLock);
    return token.isNotEmpty();
}

juce::String LocalApiClient::readToken() const
{
    // The lock covers only the copy, so setToken() does not have to wait for a request in
    // progress.
    const juce::ScopedLock sl (tokenLock);
    return token;
}

bool LocalApiClient::isLoopbackAddress (const juce::URL& address)
{
    // Parsed here the way the transport parses it, so that what passes is what gets connected to.
    const auto text = address.toString (false);

    if (!text.startsWithIgnoreCase ("http://"))
        return false;

    const auto rest = text.substring (7);
    // The host is everything up to the first colon or slash and must match as a whole. A longer
    // name that merely begins with localhost fails, and so does an address with user details
    // before the host.
    const auto endOfHost = rest.indexOfAnyOf (":/");
    const auto host = endOfHost < 0 ? rest : rest.substring (0, endOfHost);

    if (!host.equalsIgnoreCase ("127.0.0.1") && !host.equalsIgnoreCase ("localhost"))
        return false;

    if (endOfHost >= 0 && rest[endOfHost] == ':')
    {
        // For "localhost:8080/x" the colon is at 9 and the slash at 14, so the port is characters
        // 10 to 13, "8080".
        const auto endOfPort = rest.indexOfChar (endOfHost + 1, '/');
        const auto port =
            endOfPort < 0 ? rest.substring (endOfHost + 1) : rest.substring (endOfHost + 1, endOfPort);

        // The length is tested before the conversion, so a long run of digits cannot overflow into
        // a number that looks valid.
        if (port.isEmpty() || !port.containsOnly ("0123456789") || port.length() > 5 ||
            port.getIntValue() < 1 || port.getIntValue() > 65535)
            return false;
    }

    return true;
}

void LocalApiClient::logLine (const juce::String& text) const
{
    if (logger != nullptr)
        logger->log (text);
}

//==============================================================================
std::string LocalApiClient::fetch (const juce::String& route, const juce::StringPairArray& parameters)
{
    // The lines below name the route only: the token travels among the parameters.
    const auto path = pathPrefix + route;
    // Rebuilt from the text, so that parameters the base address may carry are not sent along.
    auto address = juce::URL (baseAddress.toString (false)).withNewSubPath (path);

    // Checked with the path already added and before the parameters are, so a refused address
    // never has the token attached.
    if (!isLoopbackAddress (address))
    {
        logLine ("Local API: refused a request to " + path +
                 " on an address that is not http on the loopback");
        return {};
    }

    if (isLocalApiProxySet())
    {
        logLine ("Local API: refused a request to " + path + " while an HTTP proxy is set");
        return {};
    }

    for (const auto& key : parameters.getAllKeys())
        address = address.withParameter (key, parameters[key]);

    int status = 0;
    // No redirects: a redirect would lead off the loopback interface.
    auto stream =
        address.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                       .withConnectionTimeoutMs (requestTimeoutMs)
                                       .withNumRedirectsToFollow (0)
                                       .withStatusCode (&status));

    if (stream == nullptr)
    {
        logLine ("Local API: no answer to " + path);
        return {};
    }

    // The length is -1 when the server does not announce one. That passes here, and the loop below
    // counts the bytes instead.
    if (stream->getTotalLength() > maxBodyBytes)
    {
        logLine ("Local API: the answer to " + path + " is too long");
        return {};
    }

    juce::MemoryOutputStream body;
    char buffer[65536];

    while (!stream->isExhausted())
    {
        const auto numRead = stream->read (buffer, (int)sizeof (buffer));

        // Ends the loop on a read error too; what has arrived by then still goes through the JSON
        // check.
        if (numRead <= 0)
            break;

        // Tested before the write, so the buffer never grows past the limit; a body of exactly
        // maxBodyBytes is accepted.
        if ((int64_t)body.getDataSize() + numRead > maxBodyBytes)
        {
            logLine ("Local API: the answer to " + path + " is too long");
            return {};
        }

        body.write (buffer, (size_t)numRead);
    }

    // Another status is only logged. The body goes on to the readers, which skip elements that
    // lack the expected members.
    if (status != 200)
        logLine ("Local API: status " + juce::String (status) + " from " + path);

    // nlohmann's parser does not recurse, but what the answer is walked with afterwards may.
    JsonReadLimits limits;
    limits.maxDepth = maxBodyDepth;
    limits.maxBytes = maxBodyBytes;
    const auto* bytes = static_cast<const char*> (body.getData());

    if (const auto check = checkJsonWithinLimits (bytes, body.getDataSize(), limits); check.failed())
    {
        logLine ("Local API: the answer to " + path + " is refused: " + check.getErrorMessage());
        return {};
    }

    // Copied with its explicit length, because the pointer belongs to the local stream.
    return {bytes, body.getDataSize()};
}

std::vector<LocalApiClient::SearchResultEntry> LocalApiClient::search (const juce::String& query, int seed,
                                                                       int page)
{
    // Blocks until the answer is complete or given up, which is why SearchResults calls it from
    // its own thread.
    juce::StringPairArray parameters;
    parameters.set ("auth", readToken());
    parameters.set ("query", query);
    parameters.set ("page", juce::String (page));
    parameters.set ("randomSeed", juce::String (seed));

    return readLocalApiSearchAnswer (fetch ("/search", parameters));
}

std::vector<SvTag> LocalApiClient::getTags()
{
    juce::StringPairArray parameters;
    parameters.set ("auth", readToken());

    return readLocalApiTagsAnswer (fetch ("/tags", parameters));
}

// Fills the answer whatever the result: two tags give a document with two "tag" children and the
// return value 3, while three or more tags return 0. Child elements belong to their parent, so the
// raw pointers are not freed here.
int LocalApiClient::downloadTags (std::unique_ptr<juce::XmlElement>& answer)
{
    const auto tags = getTags();
    answer = std::make_unique<juce::XmlElement> ("tags");

    for (const auto& tag : tags)
    {
        auto* element = answer->createNewChildElement ("tag");
        element->createNewChildElement ("uuid")->addTextElement (tag.uuid.toDashedString());
        // Six hex digits without alpha, such as FF0000 for red; nothing is lost, since the answer
        // reader makes each colour opaque.
        element->createNewChildElement ("colour")->addTextElement (tag.colour.toDisplayString (false));
        element->createNewChildElement ("read_only")->addTextElement (tag.readOnly ? "true" : "false");
        element->createNewChildElement ("name")->addTextElement (tag.name);
        element->createNewChildElement ("parent")->createNewChildElement ("uuid")->addTextElement (
            tag.parentId.toDashedString());
    }

    return tags.size() < 3 ? 3 : 0;
}

//==============================================================================
std::shared_ptr<LocalApiClient::SearchResults>
LocalApiClient::startSearch (const juce::String& query, int seed, std::function<void()> callback)
{
    // May block: destroying a search that nobody else holds waits for its thread to stop.
    collectGarbage();

    auto searchResults = std::make_shared<SearchResults> (*this, query, seed, std::move (callback));
    // Listed before the thread starts, so the client's destructor can find and stop every search
    // that is running.
    objects.push_back (searchResults);
    searchResults->startThread();
    return searchResults;
}

void LocalApiClient::collectGarbage()
{
    // A count of 1 means that only this list still holds the object. Letting go of a running
    // search therefore cancels it at the next collection.
    objects.erase (std::remove_if (objects.begin(), objects.end(),
                                   [] (const std::shared_ptr<GarbageCollectedObject>& object)
                                   { return object.use_count() == 1; }),
                   objects.end());
}

//==============================================================================
LocalApiClient::SearchResults::SearchResults (LocalApiClient& searchClient, const juce::String& searchQuery,
                                              int searchSeed, std::function<void()> pageCallback,
                                              int pageLimit)
    : juce::Thread ("sv local api search"), callback (std::move (pageCallback)), seed (searchSeed),
      query (searchQuery), maxPages (pageLimit), client (searchClient)
{
}

LocalApiClient::SearchResults::~SearchResults()
{
    // The thread has to end here, since run() uses members that are gone before the base class
    // destructor runs. The pending update is cancelled afterwards, because a running thread could
    // trigger a new one.
    stopThread (20000);
    cancelPendingUpdate();
}

std::vector<LocalApiClient::SearchResultEntry> LocalApiClient::SearchResults::getResults() const
{
    const juce::ScopedLock sl (resultsLock);
    return results;
}

int LocalApiClient::SearchResults::getNumPagesFetched() const
{
    const juce::ScopedLock sl (resultsLock);
    return page;
}

void LocalApiClient::SearchResults::run()
{
    // Only this thread writes the page number, so it reads it without the lock.
    while (page < maxPages && !threadShouldExit())
    {
        // A refused or failed request also gives an empty batch, so it ends the search just as
        // running out of results does.
        auto batch = client.search (query, seed, page);

        if (batch.empty() || threadShouldExit())
            break;

        {
            // The page number and its entries change under one lock, so a reader never sees a page
            // half added. Two separate getter calls may still have a new page arrive between them.
            const juce::ScopedLock sl (resultsLock);
            ++page;
            results.insert (results.end(), batch.begin(), batch.end());
        }

        // Triggers that come before the message thread gets to them merge into one callback, so
        // the callback should read getResults() and not count its calls. An empty batch triggers
        // none.
        triggerAsyncUpdate();
    }
}

void LocalApiClient::SearchResults::handleAsyncUpdate()
{
    if (callback)
        callback();
}

//==============================================================================
Api::Api (const juce::String& apiName, const juce::String& apiVersion,
          std::unique_ptr<LocalApiClient> apiClient)
    : name (apiName), version (apiVersion), client (std::move (apiClient))
{
}

Api::~Api()
{
    // Cancelled first, so no listener is called for an object that is being taken apart.
    cancelPendingUpdate();
    keptObject.reset(); // may be a search that still asks the client
    client.reset();
}

void Api::setState (int newState)
{
    // Stored at once but announced later: setting 1 and then 2 before the message thread runs
    // gives one call with 2. Setting the same value again also notifies.
    state = newState;
    triggerAsyncUpdate();
}

void Api::keep (std::unique_ptr<LocalApiClient::GarbageCollectedObject> object)
{
    // Destroys the object kept before; if that was a search with no other holder, this waits for
    // its thread to stop.
    keptObject = std::move (object);
}

void Api::log (const juce::String& message) const
{
    if (logger != nullptr)
        logger->log (juce::Time::getCurrentTime().toISO8601 (true) + ": " + message);
}

void Api::addListener (Listener* listener)
{
    listeners.add (listener);
}

void Api::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void Api::handleAsyncUpdate()
{
    // The state is read afresh for each listener. If one calls setState() here, the listeners
    // after it already get the new value, and another round follows.
    listeners.callLastToFirst ([this] (Listener& l) { l.apiStateChanged (state); });
}

} // namespace svsdk
