#include "sv_api_request_sender.h"
#include "api_answer_xml.h"
#include "sv_api_detail.h"

#include <foundation/sv_bounded_json_reader.h>
#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>

#include <zel/zel_app_options.h>
#include <zel/zel_stored_password.h>

namespace
{
juce::String storedOptionText (const char* key)
{
    return zel::getAppOptions()->getValue (key).toString();
}

/** "scheme://host:port" of an address, with the default port written out. */
juce::String originOf (const SvURL& url)
{
    const auto scheme = url.getScheme().toLowerCase();
    auto rest = url.toString (false).fromFirstOccurrenceOf ("://", false, false);

    // The authority ends at the first of these: "https://elsewhere#@api.host" goes to elsewhere.
    if (const auto end = rest.indexOfAnyOf ("/?#\\"); end >= 0)
        rest = rest.substring (0, end);

    if (rest.containsChar ('@'))
        rest = rest.fromLastOccurrenceOf ("@", false, false);

    auto host = rest.upToFirstOccurrenceOf (":", false, false).toLowerCase();
    auto port = rest.fromFirstOccurrenceOf (":", false, false);

    if (port.isEmpty())
        port = scheme == "https" ? "443" : (scheme == "http" ? "80" : "");

    return scheme + "://" + host + ":" + port;
}

std::atomic<bool> limitsMessageShown{false};

/** The longest error answer read: the service's are a line or a small page. */
constexpr juce::int64 maxErrorAnswerBytes = 64 * 1024;

/** An answer's text, read no further than maxBytes (the bounded XML reader's limit for the
    answers it parses): a longer or endless answer ends its request there, empty, rather than
    holding the request's thread (and so the program's quit) until it has all arrived.
*/
juce::String readAnswerWithinSize (juce::InputStream& stream, juce::String& refusal,
                                   juce::int64 maxBytes = XmlReadLimits().maxBytes)
{
    juce::String text;

    if (const auto read = readTextWithinSize (stream, maxBytes, text); read.failed())
    {
        refusal = "Answer refused: " + read.getErrorMessage();
        return {};
    }

    return text;
}
} // namespace

//==============================================================================
SvApiRequestSender::SvApiRequestSender (GenericApi& clientToKeep, OAuthAuthenticationToken& tokenToUse,
                                        const juce::String& appId, const SvURL& apiAddress,
                                        const SvURL& webAddress)
    : client (clientToKeep), token (tokenToUse), clientAppId (appId), apiBaseUrl (apiAddress),
      webBaseUrl (webAddress), errorTimeout (10000,
                                             [this] (ErrorTimeout::State state)
                                             {
                                                 if (state == ErrorTimeout::ok)
                                                     client.setOnline (true);
                                                 else if (state == ErrorTimeout::timedOut)
                                                     client.setOnline (false);
                                             })
{
}

//==============================================================================
void SvApiRequestSender::loginWithStoredCredentials()
{
    const auto userName = storedOptionText ("username");
    const auto password = zel::decipherStoredPassword (storedOptionText ("key1"));
    token.setCredentials (userName, password);
    renewToken();
}

void SvApiRequestSender::renewToken()
{
    switch (token.updateToken())
    {
        case HeaderBasedAuthenticator::UpdateTokenResult::success:
            errorTimeout.reset();
            client.loginState = GenericApi::loggedIn;
            break;

        case HeaderBasedAuthenticator::UpdateTokenResult::serverOrNetworkError:
            errorTimeout.forceTimedOut();
            client.loginState = GenericApi::offline;
            break;

        case HeaderBasedAuthenticator::UpdateTokenResult::credentialsRejected:
            token.credentialsRejected = true;

            if (!checkLimitsExceeded (token.getLastResponse()))
                client.setVersionCheckResult (false);

            reportProblem ("login failure", "login failure");
            errorTimeout.forceTimedOut();
            client.loginState = GenericApi::rejected;
            break;

        case HeaderBasedAuthenticator::UpdateTokenResult::noResult:
        default:
            client.loginState = GenericApi::none;
            break;
    }

    ++tokenGeneration;
}

void SvApiRequestSender::reportProblem (const juce::String& title, const juce::String& detail)
{
    client.getAppStatus().reportError (title, detail);
}

//==============================================================================
bool SvApiRequestSender::mayCarryToken (const SvURL& address) const
{
    if (address.getScheme() != "https")
        return false;

    const auto origin = originOf (address);
    return origin == originOf (apiBaseUrl) || origin == originOf (webBaseUrl);
}

juce::String SvApiRequestSender::ownApiAddress (const juce::String& address) const
{
    for (auto c : address)
        if (c <= ' ' || c == '\\' || c == 127)
            return {};

    const auto base = apiBaseUrl.toString (false);
    const auto schemeEnd = base.indexOf ("://");

    if (schemeEnd < 0)
        return {};

    const auto authorityEnd = base.indexOfAnyOf ("/?#", schemeEnd + 3);
    const auto baseOrigin = authorityEnd < 0 ? base : base.substring (0, authorityEnd);

    if (address.startsWith ("/api/"))
    {
        const auto path = address.upToFirstOccurrenceOf ("?", false, false)
                              .upToFirstOccurrenceOf ("#", false, false)
                              .replace ("%2e", ".", true);

        for (const auto& segment : juce::StringArray::fromTokens (path, "/", {}))
            if (segment == "." || segment == "..")
                return {};

        return baseOrigin + address;
    }

    // An authority holding user information could make a reader of the text and the
    // transport disagree about the host.
    const auto candidateSchemeEnd = address.indexOf ("://");

    if (candidateSchemeEnd <= 0)
        return {};

    const auto candidateEnd = address.indexOfAnyOf ("/?#", candidateSchemeEnd + 3);
    const auto authority = address.substring (candidateSchemeEnd + 3, candidateEnd < 0 ? address.length() : candidateEnd);

    if (authority.isEmpty() || authority.containsChar ('@'))
        return {};

    return originOf (SvURL (address)) == originOf (apiBaseUrl) ? address : juce::String();
}

SvURL SvApiRequestSender::withClientParameters (const SvURL& address) const
{
    return address.withParameter ("sv_client_app_api_version_support", apiVersionSupport)
        .withParameter ("sv_client_app_version", clientVersion)
        .withParameter ("sv_client_app_id", clientAppId);
}

std::unique_ptr<SvWebInputStream> SvApiRequestSender::openRequest (const SvURL& address, bool usePost,
                                                                   int& status, RequestError* error,
                                                                   const juce::String& requestCommand)
{
    auto& item = client.getStatusBarItem();

    if (!enabled.load())
    {
        status = 555;
        item.setText ("API disabled");
        return {};
    }

    status = -1;
    int repeatsLeft = 3;
    std::unique_ptr<SvWebInputStream> stream;
    juce::StringPairArray responseHeaders;
    const auto addressText = address.toString (true);
    const auto verb = requestCommand.isNotEmpty() ? requestCommand : juce::String (usePost ? "POST" : "GET");

    // The token goes only to the service's own addresses; anything else is fetched without it.
    const bool carriesToken = mayCarryToken (address);

    if (token.credentialsRejected.load())
    {
        status = 401;
    }
    else
    {
        for (;;)
        {
            const auto generation = tokenGeneration.load();
            const auto header = carriesToken ? token.getAuthorizationHeader() : juce::String();
            const auto start = juce::Time::getApproximateMillisecondCounter();

            stream.reset();
            responseHeaders.clear();
            stream = withClientParameters (address).createInputStream (
                usePost, nullptr, nullptr, header, 6000, &responseHeaders, &status, 5, requestCommand);

            log (-1, juce::String (status) + ": " + addressText + " " + verb + " open_duration=" +
                         juce::String ((int)(juce::Time::getApproximateMillisecondCounter() - start)));

            // A refusal from another address says nothing about the token, which it never saw.
            if (status != 401 || !carriesToken)
                break;

            {
                // Threads refused together renew once: a later one finds the token already new.
                const juce::ScopedLock sl (renewalLock);

                if (tokenGeneration.load() == generation)
                    renewToken();
            }

            auto* thread = juce::Thread::getCurrentThread();
            const bool asked = thread != nullptr && thread->threadShouldExit();

            if (repeatsLeft <= 0 || token.credentialsRejected.load() || asked)
                break;

            --repeatsLeft;
        }
    }

    if (error != nullptr)
        error->statusCode = status;

    if (status == 200 || status == 404)
    {
        const auto version = responseHeaders.getValue ("API-VERSION", {});

        if (version.isNotEmpty())
            apiVersion = version.getIntValue();

        lastServerAnswerTime = juce::Time::currentTimeMillis();
        errorTimeout.reset();
        client.setOnline (true);
        item.setText ({});
        item.hide();
        return stream;
    }

    if (status == 0)
    {
        errorTimeout.reportError();

        if (errorTimeout.getState() != ErrorTimeout::timedOut)
            reportProblem ("Bad Connection", addressText);
    }
    else if (status == 401)
    {
        if (token.password.isNotEmpty())
            reportProblem ("Login failure", addressText);

        client.setOnline (false);
    }
    else if (status == 998)
    {
        log (-1, "Connection cancelled");
    }
    else
    {
        const auto text = "Network error code " + juce::String (status);
        reportProblem (text, juce::String (status) + ": " + addressText);
        item.setText (text);
    }

    if (stream != nullptr)
    {
        juce::String refusal;
        const auto body = readAnswerWithinSize (*stream, refusal, maxErrorAnswerBytes);
        log (-1, refusal.isNotEmpty() ? refusal : body);

        if (error != nullptr)
            error->responseText = body;
    }

    return {};
}

std::unique_ptr<juce::XmlElement> SvApiRequestSender::requestXml (const SvURL& address, bool usePost,
                                                                  int& status, RequestError* error,
                                                                  const juce::String& requestCommand)
{
    auto stream = openRequest (address, usePost, status, error, requestCommand);
    juce::String refusal;
    const auto text = stream != nullptr ? readAnswerWithinSize (*stream, refusal) : juce::String();

    if (refusal.isNotEmpty())
        log (-1, refusal + " - " + address.toString (false));

    if (status == 404)
    {
        reportProblem ("Resource missing " + juce::String (status), address.toString (true));
        client.getStatusBarItem().setText ("content not found");
    }

    if ((bool)zel::getAppOptions()->getValue ("debug_logging_api"))
        log (-1, text);

    return text.isNotEmpty() ? readBoundedXml (text) : nullptr;
}

std::unique_ptr<juce::XmlElement> SvApiRequestSender::requestXmlPlain (const SvURL& address, int& status,
                                                                       const juce::String& requestCommand)
{
    auto stream = openRequest (address, false, status, nullptr, requestCommand);
    juce::String refusal;
    const auto text = stream != nullptr ? readAnswerWithinSize (*stream, refusal) : juce::String();

    if (refusal.isNotEmpty())
        log (-1, refusal + " - " + address.toString (false));

    if ((bool)zel::getAppOptions()->getValue ("debug_logging_api"))
        log (-1, text);

    return text.isNotEmpty() ? readBoundedXml (text) : nullptr;
}

juce::String SvApiRequestSender::requestText (const SvURL& address, bool usePost, int& status,
                                              RequestError* error, const juce::String& requestCommand)
{
    auto stream = openRequest (address, usePost, status, error, requestCommand);
    juce::String refusal;
    const auto text = stream != nullptr ? readAnswerWithinSize (*stream, refusal) : juce::String();

    if (refusal.isNotEmpty())
        log (-1, refusal + " - " + address.toString (false));

    return text;
}

int SvApiRequestSender::sendForOutcome (const SvURL& address, bool usePost,
                                        const juce::String& requestCommand, MissingAnswerLog missingAnswerLog)
{
    int status = 0;
    const auto xml = requestXml (address, usePost, status, nullptr, requestCommand);

    if (xml == nullptr)
    {
        if (missingAnswerLog == MissingAnswerLog::failure)
            log (0, requestCommand + " failure error");
        else if (missingAnswerLog == MissingAnswerLog::nullXmlWithStatus)
            log (0, requestCommand + " null XML error - statusCode=" + juce::String (status));
    }

    return ServerOutcome::fromStatus (status);
}

SvURL SvApiRequestSender::addPagingParameters (const SvURL& address, int page, int pageSize)
{
    return address.withParameter ("page", juce::String (page))
        .withParameter ("per_page", juce::String (pageSize));
}

int SvApiRequestSender::forEachPagedElement (const SvURL& address,
                                             const std::function<bool (const juce::XmlElement&)>& handler)
{
    int page = 0, elements = 0, pages = 0, status = 0;
    bool more = false;

    do
    {
        more = false;
        auto xml =
            requestXml (address.withParameter ("page", juce::String (page)), false, status, nullptr, "GET");

        if (status != 200)
        {
            log (0, xml != nullptr ? xml->toString() : juce::String ("XML was null"));
            break;
        }

        if (xml == nullptr)
            break;

        pages = page + 1;
        bool sawPaging = false;

        for (auto* child : xml->getChildIterator())
        {
            if (sv_api_detail::hasTagNameIgnoringCase (*child, "paging"))
            {
                sawPaging = true;
                more = readMorePagesXml (*child);
                continue;
            }

            if (handler != nullptr && !handler (*child))
                return ServerOutcome::cancelled;

            ++elements;
        }

        if (!sawPaging)
        {
            log (-1, "No paging element found in response from " + address.toString (true));
            more = false;
        }

        page = pages;
    } while (more);

    log (-1, "Processed " + juce::String (elements) + " items over " + juce::String (pages) + " pages from " +
                 address.toString (true));
    return ServerOutcome::fromStatus (status);
}

//==============================================================================
bool SvApiRequestSender::checkLimitsExceeded (const juce::String& answerText)
{
    LimitsExceededNotice notice;

    if (!readLimitsExceeded (answerText, notice))
        return true;

    const auto& message = notice.message;
    const auto& link = notice.link;
    const auto& description = notice.description;

    if (!limitsMessageShown.exchange (true))
    {
        SvNotify::getInstance()->notify (0, SvNotify::kindError, "Message", message, 0);

        if (link.isNotEmpty() && SvURL::isProbablyAWebsiteURL (link))
            SvURL (link).launchInDefaultBrowser();
    }

    LogEvent ({}, Criticality::warning, "limits exceeded", "sv_api", __LINE__)
        .withAdditionalData (description)
        .post();

    return false;
}

//==============================================================================
bool SvApiRequestSender::isPlainRouteSegment (const juce::String& text)
{
    return text.isNotEmpty() &&
           text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
}

bool SvApiRequestSender::acceptRouteSegment (const juce::String& segment, const char* refusal)
{
    if (isPlainRouteSegment (segment))
        return true;

    log (0, "refused to " + juce::String (refusal));
    return false;
}
