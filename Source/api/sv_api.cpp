#include "sv_api.h"

#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/z_crash_submitter.h>

#include <zel_app_options.h>
#include <zel_stored_password.h>

#include <mutex>
#include <unistd.h>

namespace
{
// The built-in addresses are settings of the installation. The hosted services sit on the
// reserved ".invalid" domain until the maker's addresses are filled in, so nothing reaches
// a stranger; the local service is the development stand-in on this machine.
const char* const productSiteAddress = "https://www.sonivault.invalid";
const char* const downloadPageAddress = "https://www.sonivault.invalid/download";

constexpr int defaultLocalWebPort = 3000;
constexpr int defaultLocalApiPort = 3001;

std::mutex addressOverridesLock;
std::map<int, SonivaultApi::ServiceAddresses> addressOverrides;

int portFromEnvironment (const char* name, int fallback)
{
    const auto text = juce::SystemStats::getEnvironmentVariable (name, {}).trim();
    const auto port = text.getIntValue();
    return text.containsOnly ("0123456789") && port > 0 && port < 65536 ? port : fallback;
}

juce::String hostName()
{
    char name[256] = {};

    if (::gethostname (name, sizeof (name) - 1) != 0)
        return {};

    return juce::String::fromUTF8 (name).substring (0, 127);
}

juce::String appOptionText (const char* key)
{
    return zel::getAppOptions()->getValue (key).toString();
}

/** "scheme://host:port" of an address, with the default port written out. */
juce::String originOf (const SvURL& url)
{
    const auto scheme = url.getScheme().toLowerCase();
    auto rest = url.toString (false).fromFirstOccurrenceOf ("://", false, false);
    rest = rest.upToFirstOccurrenceOf ("/", false, false);

    if (rest.containsChar ('@'))
        rest = rest.fromLastOccurrenceOf ("@", false, false);

    auto host = rest.upToFirstOccurrenceOf (":", false, false).toLowerCase();
    auto port = rest.fromFirstOccurrenceOf (":", false, false);

    if (port.isEmpty())
        port = scheme == "https" ? "443" : (scheme == "http" ? "80" : "");

    return scheme + "://" + host + ":" + port;
}

std::atomic<bool> limitsMessageShown{false};
} // namespace

//==============================================================================
ErrorTimeout::ErrorTimeout (int timeout, std::function<void (State)> callback)
    : timeoutMs (timeout), onChange (std::move (callback))
{
}

void ErrorTimeout::setState (State newState)
{
    if (state == newState)
        return;

    state = newState;

    if (onChange != nullptr)
        onChange (newState);
}

void ErrorTimeout::reportError()
{
    const juce::ScopedLock sl (lock);

    if (state == ok)
    {
        firstErrorTime = now();
        setState (failing);
    }
    else if (state == failing && now() - firstErrorTime > (juce::uint32)timeoutMs)
    {
        setState (timedOut);
    }
}

void ErrorTimeout::reset()
{
    const juce::ScopedLock sl (lock);
    setState (ok);
}

void ErrorTimeout::forceTimedOut()
{
    const juce::ScopedLock sl (lock);
    setState (timedOut);
}

ErrorTimeout::State ErrorTimeout::getState() const
{
    const juce::ScopedLock sl (lock);
    return state;
}

//==============================================================================
bool SonivaultApi::getServiceAddresses (int selection, ServiceAddresses& result)
{
    {
        const std::lock_guard<std::mutex> guard (addressOverridesLock);
        const auto found = addressOverrides.find (selection);

        if (found != addressOverrides.end())
        {
            result = found->second;
            return true;
        }
    }

    switch (selection)
    {
        case 0:
            result = {SvURL ("https://auth.sonivault.invalid"), SvURL ("https://api.sonivault.invalid"),
                      SvURL ("https://www.sonivault.invalid")};
            return true;

        case 1:
            result = {SvURL ("https://staging.sonivault.invalid"),
                      SvURL ("https://api.staging.sonivault.invalid"),
                      SvURL ("https://staging.sonivault.invalid")};
            return true;

        case 2:
            result = {SvURL ("https://dev.sonivault.invalid"), SvURL ("https://api.dev.sonivault.invalid"),
                      SvURL ("https://dev.sonivault.invalid")};
            return true;

        case 3:
        {
            // The local stand-in can run on other ports, so tests and several checkouts can run
            // side by side.
            const auto web =
                "https://127.0.0.1:" +
                juce::String (portFromEnvironment ("SONIVAULT_LOCAL_WEB_PORT", defaultLocalWebPort));
            const auto api =
                "https://127.0.0.1:" +
                juce::String (portFromEnvironment ("SONIVAULT_LOCAL_API_PORT", defaultLocalApiPort));
            result = {SvURL (web), SvURL (api), SvURL (web)};
            return true;
        }

        default:
            return false;
    }
}

void SonivaultApi::setServiceAddresses (int selection, const ServiceAddresses& addresses)
{
    const std::lock_guard<std::mutex> guard (addressOverridesLock);
    addressOverrides[selection] = addresses;
}

void SonivaultApi::resetServiceAddresses()
{
    const std::lock_guard<std::mutex> guard (addressOverridesLock);
    addressOverrides.clear();
}

SvURL SonivaultApi::getTokenUrlForServerSelection()
{
    ServiceAddresses addresses;

    if (!getServiceAddresses ((int)zel::getAppOptions()->getValue ("server_selection"), addresses))
        return {};

    return addresses.tokenAddress;
}

//==============================================================================
SonivaultApi::SonivaultApi (SvStatusReporter& status)
    : GenericApi (status, &token), token (
                                       []
                                       {
                                           ServiceAddresses live;
                                           getServiceAddresses (0, live);
                                           return live.tokenAddress;
                                       }()),
      clientAppId (appOptionText ("session")), errorTimeout (10000,
                                                             [this] (ErrorTimeout::State state)
                                                             {
                                                                 if (state == ErrorTimeout::ok)
                                                                     setOnline (true);
                                                                 else if (state == ErrorTimeout::timedOut)
                                                                     setOnline (false);
                                                             })
{
    ServiceAddresses addresses;
    getServiceAddresses (0, addresses);

    token.setParameter ("sv_client_app_id", clientAppId);
    token.setParameter ("sv_client_app_version", clientVersion);
    token.setParameter ("sv_client_app_name", hostName());

    const auto selection = zel::getAppOptions()->getValue ("server_selection");

    if (!getServiceAddresses (selection.isVoid() ? 0 : (int)selection, addresses))
        logAnalyticsEvent ("sv_api", __LINE__, Criticality::error,
                           "invalid server selection - using defaults");

    apiBaseUrl = addresses.apiAddress;
    webBaseUrl = addresses.webAddress;
    token.setTokenAddress (addresses.tokenAddress);

    versionCheckTask = std::thread ([this] { runVersionCheck(); });
}

SonivaultApi::~SonivaultApi()
{
    if (versionCheckTask.joinable())
        versionCheckTask.join();
}

void SonivaultApi::runVersionCheck()
{
    juce::Thread::setCurrentThreadName ("sv version check");

    ClientVersionInfo info;
    const auto outcome = checkClientVersion (info);
    setVersionCheckResult (runVersionAlert (outcome, info));
}

//==============================================================================
void SonivaultApi::loginWithStoredCredentials()
{
    const auto userName = appOptionText ("username");
    const auto password = zel::decipherStoredPassword (appOptionText ("key1"));
    token.setCredentials (userName, password);
    renewToken();
}

void SonivaultApi::renewToken()
{
    switch (token.updateToken())
    {
        case HeaderBasedAuthenticator::UpdateTokenResult::success:
            errorTimeout.reset();
            loginState = loggedIn;
            break;

        case HeaderBasedAuthenticator::UpdateTokenResult::serverOrNetworkError:
            errorTimeout.forceTimedOut();
            loginState = offline;
            break;

        case HeaderBasedAuthenticator::UpdateTokenResult::credentialsRejected:
            token.credentialsRejected = true;

            if (!checkLimitsExceeded (token.getLastResponse()))
                setVersionCheckResult (false);

            reportProblem ("login failure", "login failure");
            errorTimeout.forceTimedOut();
            loginState = rejected;
            break;

        case HeaderBasedAuthenticator::UpdateTokenResult::noResult:
        default:
            loginState = none;
            break;
    }

    ++tokenGeneration;
}

void SonivaultApi::reportProblem (const juce::String& title, const juce::String& detail)
{
    getAppStatus().reportError (title, detail);
}

//==============================================================================
bool SonivaultApi::mayCarryToken (const SvURL& address) const
{
    if (address.getScheme() != "https")
        return false;

    const auto origin = originOf (address);
    return origin == originOf (apiBaseUrl) || origin == originOf (webBaseUrl);
}

SvURL SonivaultApi::withClientParameters (const SvURL& address) const
{
    return address.withParameter ("sv_client_app_api_version_support", apiVersionSupport)
        .withParameter ("sv_client_app_version", clientVersion)
        .withParameter ("sv_client_app_id", clientAppId);
}

std::unique_ptr<SvWebInputStream> SonivaultApi::openRequest (const SvURL& address, bool usePost, int& status,
                                                             RequestError* error,
                                                             const juce::String& requestCommand)
{
    auto& item = getStatusBarItem();

    if (!apiEnabled.load())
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
        setOnline (true);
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

        setOnline (false);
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
        const auto body = stream->readEntireStreamAsString();
        log (-1, body);

        if (error != nullptr)
            error->responseText = body;
    }

    return {};
}

std::unique_ptr<juce::XmlElement> SonivaultApi::requestXml (const SvURL& address, bool usePost, int& status,
                                                            RequestError* error,
                                                            const juce::String& requestCommand)
{
    auto stream = openRequest (address, usePost, status, error, requestCommand);
    const auto text = stream != nullptr ? stream->readEntireStreamAsString() : juce::String();

    if (status == 404)
    {
        reportProblem ("Resource missing " + juce::String (status), address.toString (true));
        getStatusBarItem().setText ("content not found");
    }

    if ((bool)zel::getAppOptions()->getValue ("debug_logging_api"))
        log (-1, text);

    return text.isNotEmpty() ? juce::parseXML (text) : nullptr;
}

std::unique_ptr<juce::XmlElement> SonivaultApi::requestXmlPlain (const SvURL& address, int& status,
                                                                 const juce::String& requestCommand)
{
    auto stream = openRequest (address, false, status, nullptr, requestCommand);
    const auto text = stream != nullptr ? stream->readEntireStreamAsString() : juce::String();

    if ((bool)zel::getAppOptions()->getValue ("debug_logging_api"))
        log (-1, text);

    return text.isNotEmpty() ? juce::parseXML (text) : nullptr;
}

juce::String SonivaultApi::requestText (const SvURL& address, bool usePost, int& status, RequestError* error,
                                        const juce::String& requestCommand)
{
    auto stream = openRequest (address, usePost, status, error, requestCommand);
    return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
}

int SonivaultApi::sendForOutcome (const SvURL& address, bool usePost, const juce::String& requestCommand,
                                  MissingAnswerLog missingAnswerLog)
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

int SonivaultApi::readCloudItemAnswer (const juce::String& uuid, const juce::String& routeEnd,
                                       const std::function<void (const juce::XmlElement&)>& reader)
{
    if (!acceptRouteSegment (uuid, "ask for an item whose uuid is not a plain name"))
        return ServerOutcome::rejected;

    int status = 0;
    const auto xml =
        requestXml (apiUrl ("/api/cloud_items/" + uuid + routeEnd), false, status, nullptr, "GET");

    if (xml != nullptr)
        reader (*xml);

    return ServerOutcome::fromStatus (status);
}

SvURL SonivaultApi::addPagingParameters (const SvURL& address, int page, int pageSize)
{
    return address.withParameter ("page", juce::String (page))
        .withParameter ("per_page", juce::String (pageSize));
}

int SonivaultApi::forEachPagedElement (const SvURL& address,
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
            if (child->hasTagName ("paging"))
            {
                sawPaging = true;
                auto* morePages = child->getChildByName ("more_pages");
                more = (morePages != nullptr ? morePages->getAllSubText() : juce::String ("false")) == "true";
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
bool SonivaultApi::checkLimitsExceeded (const juce::String& answerText)
{
    const auto answer = juce::JSON::parse (answerText);

    if (!answer.isObject())
        return true;

    const auto description = answer["error_description"].toString();
    const juce::String marker ("LIMITS EXCEEDED:");

    if (!description.contains (marker))
        return true;

    const auto rest = description.fromFirstOccurrenceOf (marker, false, false);
    const auto message =
        (rest.contains ("URL:") ? rest.upToFirstOccurrenceOf ("URL:", false, false) : rest).trim();
    const auto link =
        (rest.contains ("URL:") ? rest.fromLastOccurrenceOf ("URL:", false, false) : rest).trim();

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

bool SonivaultApi::isErrorReportThrottled()
{
    const juce::ScopedLock sl (throttleLock);
    const auto now = juce::Time::currentTimeMillis();
    auto& last = lastErrorReports[1];
    const bool throttled = last != 0 && last + errorReportIntervalMs > now;
    last = now;
    return throttled;
}

//==============================================================================
bool SonivaultApi::setVersionCheckResult (bool enabled)
{
    apiEnabled = enabled;
    return versionChecked.exchange (true);
}

int SonivaultApi::checkClientVersion (ClientVersionInfo& info)
{
    if (loginState.load() == offline)
        return ServerOutcome::noConnection;

    const auto url = apiBaseUrl.withNewSubPath ("/api/client_version_check.xml")
                         .withParameter ("version", clientVersion)
                         .withParameter ("sv_client_app_id", clientAppId);

    const auto xml = url.readEntireXmlStream();

    if (xml == nullptr)
        return ServerOutcome::rejected;

    const auto text = [&xml] (const char* name)
    {
        auto* child = xml->getChildByName (name);
        return child != nullptr ? child->getAllSubText() : juce::String();
    };

    info.message = text ("message");
    info.earliestSupportedVersion = ClientVersion::fromString (text ("earliest_supported_version"));
    info.latestVersion = ClientVersion::fromString (text ("latest_version"));
    info.yourVersion = ClientVersion::fromString (text ("your_version"));
    info.upgrade = text ("upgrade") == "true";
    return ServerOutcome::success;
}

bool SonivaultApi::runVersionAlert (int outcome, const ClientVersionInfo& info)
{
    if (outcome != ServerOutcome::success)
        return true;

    juce::String text;

    if (info.yourVersion < info.latestVersion)
        text = "A new version of Sonivault is now available for download. You are on version " +
               info.yourVersion.toString() + " the latest version is " + info.latestVersion.toString() + ". ";

    text += info.message;

    const auto showAlert =
        [] (const juce::String& title, const juce::String& message, const juce::String& secondButton)
    {
        juce::MessageManager::callAsync (
            [title, message, secondButton]
            {
                SvNotify::getInstance()->askWithButtons (
                    0, title, message, "DOWNLOAD", secondButton, {}, SvNotify::defaultWidth,
                    [] (int result)
                    {
                        if (result == 0)
                            SvURL (downloadPageAddress).launchInDefaultBrowser();
                    },
                    0);
            });
    };

    if (info.upgrade)
    {
        text += "You must upgrade your client for the online features to work. ";
        showAlert ("Sonivault Version", text, "Cancel");
        return false;
    }

    if (text.startsWithChar ('!'))
        showAlert ("Sonivault", text, "OK");

    return true;
}

//==============================================================================
SvURL SonivaultApi::getPointsShopUrl()
{
    return webBaseUrl.getChildURL ("cloud/shop/points")
        .withParameter ("username", appOptionText ("username"))
        .withParameter ("token", token.accessToken);
}

SvURL SonivaultApi::getProductShopUrl (int productId)
{
    return webBaseUrl.getChildURL ("cloud/shop/product/" + juce::String (productId))
        .withParameter ("username", appOptionText ("username"))
        .withParameter ("token", token.accessToken);
}

SvURL SonivaultApi::getMyAccountUrl()
{
    return SvURL (productSiteAddress)
        .withNewSubPath ("/cloud/myaccount")
        .withParameter ("username", appOptionText ("username"))
        .withParameter ("token", token.accessToken);
}

//==============================================================================
ClientVersion ClientVersion::fromString (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ".", {});

    const auto part = [&parts] (int index)
    {
        if (index >= parts.size())
            return 0;

        auto p = parts[index].getCharPointer();
        int value = 0;

        while (p.isDigit())
            value = value * 10 + (int)(p.getAndAdvance() - '0');

        return value;
    };

    return {part (0), part (1), part (2)};
}

juce::String ClientVersion::toString() const
{
    return juce::String (major) + "." + juce::String (minor) + "." + juce::String (patch);
}
