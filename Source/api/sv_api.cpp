#include "sv_api.h"

#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/z_crash_submitter.h>
#include <ui/sv_app_status.h>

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

} // namespace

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
SonivaultApi::SonivaultApi (SvAppStatus& status)
    : GenericApi (status, &token), token (
                                       []
                                       {
                                           ServiceAddresses live;
                                           getServiceAddresses (0, live);
                                           return live.tokenAddress;
                                       }()),
      clientAppId (appOptionText ("session"))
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

    token.setTokenAddress (addresses.tokenAddress);
    sender = std::make_unique<SvApiRequestSender> (*this, token, clientAppId, addresses.apiAddress,
                                                   addresses.webAddress);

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
    sender->loginWithStoredCredentials();
}

void SonivaultApi::renewToken()
{
    sender->renewToken();
}

bool SonivaultApi::checkLimitsExceeded (const juce::String& answerText)
{
    return SvApiRequestSender::checkLimitsExceeded (answerText);
}

bool SonivaultApi::mayCarryToken (const SvURL& address) const
{
    return sender->mayCarryToken (address);
}

std::unique_ptr<SvWebInputStream> SonivaultApi::openRequest (const SvURL& address, bool usePost, int& status,
                                                             RequestError* error,
                                                             const juce::String& requestCommand)
{
    return sender->openRequest (address, usePost, status, error, requestCommand);
}

std::unique_ptr<juce::XmlElement> SonivaultApi::requestXml (const SvURL& address, bool usePost, int& status,
                                                            RequestError* error,
                                                            const juce::String& requestCommand)
{
    return sender->requestXml (address, usePost, status, error, requestCommand);
}

std::unique_ptr<juce::XmlElement> SonivaultApi::requestXmlPlain (const SvURL& address, int& status,
                                                                 const juce::String& requestCommand)
{
    return sender->requestXmlPlain (address, status, requestCommand);
}

juce::String SonivaultApi::requestText (const SvURL& address, bool usePost, int& status, RequestError* error,
                                        const juce::String& requestCommand)
{
    return sender->requestText (address, usePost, status, error, requestCommand);
}

int SonivaultApi::sendForOutcome (const SvURL& address, bool usePost, const juce::String& requestCommand,
                                  MissingAnswerLog missingAnswerLog)
{
    return sender->sendForOutcome (address, usePost, requestCommand, missingAnswerLog);
}

SvURL SonivaultApi::addPagingParameters (const SvURL& address, int page, int pageSize)
{
    return SvApiRequestSender::addPagingParameters (address, page, pageSize);
}

int SonivaultApi::forEachPagedElement (const SvURL& address,
                                       const std::function<bool (const juce::XmlElement&)>& handler)
{
    return sender->forEachPagedElement (address, handler);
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

//==============================================================================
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
    sender->setEnabled (enabled);
    return versionChecked.exchange (true);
}

bool SonivaultApi::isApiEnabled()
{
    return sender->isEnabled();
}

int SonivaultApi::checkClientVersion (ClientVersionInfo& info)
{
    if (loginState.load() == offline)
        return ServerOutcome::noConnection;

    const auto url = sender->getApiBaseUrl()
                         .withNewSubPath ("/api/client_version_check.xml")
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
    return sender->getWebBaseUrl()
        .getChildURL ("cloud/shop/points")
        .withParameter ("username", appOptionText ("username"))
        .withParameter ("token", token.accessToken);
}

SvURL SonivaultApi::getProductShopUrl (int productId)
{
    return sender->getWebBaseUrl()
        .getChildURL ("cloud/shop/product/" + juce::String (productId))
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
