/*
 * Puts one client object in front of the online service: the constructor picks a set of server
 * addresses, prepares the token and builds one sender, and the request groups built after it are
 * all handed that same sender. Most methods then pass their arguments straight to the sender or to
 * one group. The logic kept here is the choice of addresses, the links to the web pages and the
 * client version check. That check runs on its own thread, started at the end of construction and
 * joined in the destructor, and its result switches the sender on or off. The address overrides
 * are shared by the whole process, each behind its own lock, and have to be set before a client is
 * constructed to count for it.
 */
#include "sv_api.h"
#include "api_answer_xml.h"
#include "sv_api_account.h"
#include "sv_api_cloud_data.h"
#include "sv_api_cloud_items.h"
#include "sv_api_collections.h"
#include "sv_api_pages.h"
#include "sv_api_products.h"
#include "sv_api_tags.h"

#include <foundation/sv_bounded_json_reader.h>
#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/z_crash_submitter.h>

#include <zel/zel_app_options.h>
#include <zel/zel_stored_password.h>

#include <mutex>
#include <unistd.h>

namespace
{
// The built-in addresses are settings of the installation. The hosted services sit on the
// reserved ".invalid" domain until the maker's addresses are filled in, so nothing reaches
// a stranger; the local service is the development stand-in on this machine.
const char* const productSiteAddress = "https://www.sonivault.invalid";
const char* const downloadPageAddress = "https://www.sonivault.invalid/download";
const char* const productShopAddress = "https://shop.sonivault.invalid";

// Guards productShopOverride. An empty address there means that no override is set.
std::mutex productShopOverrideLock;
SvURL productShopOverride;

// Used for the local service when the matching environment variable is unset or holds no usable
// port.
constexpr int defaultLocalWebPort = 3000;
constexpr int defaultLocalApiPort = 3001;

// Guards addressOverrides, which is keyed by server selection. An entry hides the built-in
// addresses of its number, and can also make a number valid that has no built-in addresses.
std::mutex addressOverridesLock;
std::map<int, SonivaultApi::ServiceAddresses> addressOverrides;

// Gives the port named by an environment variable, or the fallback if the text is not a plain port
// number. " 8080 " gives 8080 after trimming, while "70000", "-5" and "80a" give the fallback.
int portFromEnvironment (const char* name, int fallback)
{
    const auto text = juce::SystemStats::getEnvironmentVariable (name, {}).trim();
    const auto port = text.getIntValue();
    // The digit test is needed because getIntValue stops at the first other character and would
    // read "80a" as 80. Empty text passes the digit test but reads as 0, so the lower bound is
    // what catches an unset variable.
    return text.containsOnly ("0123456789") && port > 0 && port < 65536 ? port : fallback;
}

// Gives this machine's name for the token request, or empty text if the system call fails.
juce::String hostName()
{
    char name[256] = {};

    // The size passed is one less than the array, so the last byte stays zero and ends the text
    // even if the system cuts a long name without adding a terminator.
    if (::gethostname (name, sizeof (name) - 1) != 0)
        return {};

    // The cut counts characters, not bytes: a name with multi-byte characters may still take more
    // than 127 bytes once encoded.
    return juce::String::fromUTF8 (name).substring (0, 127);
}

// Reads an app option as text; an option that holds no value comes out as empty text.
juce::String appOptionText (const char* key)
{
    return zel::getAppOptions()->getValue (key).toString();
}

} // namespace

//==============================================================================
bool SonivaultApi::getServiceAddresses (int selection, ServiceAddresses& result)
{
    {
        // Overrides are searched first and win over the built-in addresses. The inner block lets
        // go of the lock before the switch, which reads only constants and the environment.
        const std::lock_guard<std::mutex> guard (addressOverridesLock);
        const auto found = addressOverrides.find (selection);

        if (found != addressOverrides.end())
        {
            // Copied while the lock is held, since a reset on another thread could remove the
            // entry right afterwards.
            result = found->second;
            return true;
        }
    }

    switch (selection)
    {
        case 0:
            // Here the token address has a host of its own; the other built-in selections use
            // their web address for it as well.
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
            // With neither variable set, token and web requests go to port 3000 and API requests
            // to port 3001. The variables are read again on each call, so a change shows at the
            // next lookup.
            result = {SvURL (web), SvURL (api), SvURL (web)};
            return true;
        }

        default:
            // The result is left untouched for an unknown number. The constructor relies on this
            // to keep the default addresses it filled in beforehand.
            return false;
    }
}

// Adds or replaces the override for one selection; other selections keep theirs. A client that
// already exists is not updated, as its constructor looks the addresses up once.
void SonivaultApi::setServiceAddresses (int selection, const ServiceAddresses& addresses)
{
    const std::lock_guard<std::mutex> guard (addressOverridesLock);
    addressOverrides[selection] = addresses;
}

// Drops the overrides of all selections at once. The product shop override is stored apart and
// stays as it is.
void SonivaultApi::resetServiceAddresses()
{
    const std::lock_guard<std::mutex> guard (addressOverridesLock);
    addressOverrides.clear();
}

// Finds the shop address in three steps: the override if one is set, then the web address for
// selection 3, then the built-in shop. Selections 1 and 2 therefore get the same built-in shop as
// 0.
SvURL SonivaultApi::getProductShopAddress (int selection)
{
    {
        // The block ends before getServiceAddresses is called, so this lock and the one for the
        // service addresses are not held together and cannot be taken in conflicting order.
        const std::lock_guard<std::mutex> guard (productShopOverrideLock);

        if (!productShopOverride.isEmpty())
            return productShopOverride;
    }

    ServiceAddresses local;

    // This goes through the normal lookup, so an override for selection 3 or a changed local web
    // port moves the shop too.
    if (selection == 3 && getServiceAddresses (3, local))
        return local.webAddress;

    return SvURL (productShopAddress);
}

// Sets the shop address for every selection. Passing an empty address takes the override away
// again.
void SonivaultApi::setProductShopAddress (const SvURL& address)
{
    const std::lock_guard<std::mutex> guard (productShopOverrideLock);
    productShopOverride = address;
}

// Looks the selection up anew on each call, so it follows later changes to the option and the
// overrides. An unknown number gives an empty URL here, whereas the constructor falls back to
// selection 0.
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
                                           // The token needs an address before the constructor
                                           // body runs, so it starts with that of selection 0 and
                                           // gets the chosen one further down. The base class is
                                           // handed a pointer to the token before the token is
                                           // constructed, so the base constructor must not use the
                                           // object behind it.
                                           ServiceAddresses live;
                                           getServiceAddresses (0, live);
                                           return live.tokenAddress;
                                       }()),
      clientAppId (appOptionText ("session"))
{
    // Filled with selection 0 first, so that a failed lookup below still leaves a complete set of
    // addresses.
    ServiceAddresses addresses;
    getServiceAddresses (0, addresses);

    // clientAppId comes from the "session" option. The same value goes to the sender and into the
    // version check, so the server sees one id throughout.
    token.setParameter ("sv_client_app_id", clientAppId);
    token.setParameter ("sv_client_app_version", clientVersion);
    token.setParameter ("sv_client_app_name", hostName());

    const auto selection = zel::getAppOptions()->getValue ("server_selection");

    // A missing option silently counts as 0. Only a number without addresses, such as 7 with no
    // override for it, is logged, and the client then goes on with selection 0.
    if (!getServiceAddresses (selection.isVoid() ? 0 : (int)selection, addresses))
        logAnalyticsEvent ("sv_api", __LINE__, Criticality::error,
                           "invalid server selection - using defaults");

    token.setTokenAddress (addresses.tokenAddress);
    // The sender has to exist before the request groups, as each of them is given a reference to
    // it.
    sender = std::make_unique<SvApiRequestSender> (*this, token, clientAppId, addresses.apiAddress,
                                                   addresses.webAddress);
    accountRequests = std::make_unique<SvAccountRequests> (*sender);
    tagRequests = std::make_unique<SvTagRequests> (*sender);
    collectionRequests = std::make_unique<SvCollectionRequests> (*sender);
    cloudDataRequests = std::make_unique<SvCloudDataRequests> (*sender);
    cloudItemRequests = std::make_unique<SvCloudItemRequests> (*sender);
    itemPageRequests = std::make_unique<SvItemPageRequests> (*sender);
    // This group also takes the shop address. It is looked up with the selection as stored, so an
    // unknown number ends at the built-in shop unless an override is set.
    productRequests = std::make_unique<SvProductRequests> (
        *sender, getProductShopAddress (selection.isVoid() ? 0 : (int)selection));

    // Has to stay the last step: the new thread uses the sender and clientAppId at once, and would
    // otherwise meet a half-built client.
    versionCheckTask = std::thread ([this] { runVersionCheck(); });
}

// Stops the version check and waits for its thread. The wait is required because the thread works
// on this object, and because destroying a std::thread that is still joinable ends the program.
SonivaultApi::~SonivaultApi()
{
    // The client's end does not wait for the version check's answer, however slowly it comes.
    {
        // Setting the flag and cancelling under one lock leaves no gap: the check either sees the
        // flag before it publishes its stream, or has published it and gets cancelled here.
        const std::lock_guard<std::mutex> guard (versionCheckLock);
        versionCheckStopping = true;

        if (versionCheckStream != nullptr)
            versionCheckStream->cancel();
    }

    // The lock must be free by now, because the thread takes it on its way out and a join while
    // holding it would never return.
    if (versionCheckTask.joinable())
        versionCheckTask.join();
}

// Body of the version check thread: ask the server, show an alert if needed, then store whether
// the online features may be used.
void SonivaultApi::runVersionCheck()
{
    juce::Thread::setCurrentThreadName ("sv version check");

    ClientVersionInfo info;
    // On any outcome but success, info keeps its default values; runVersionAlert looks at the
    // outcome before it reads them.
    const auto outcome = checkClientVersion (info);

    // A check cut off by the client's end decides nothing and shows nothing.
    if (!isVersionCheckStopping())
        setVersionCheckResult (runVersionAlert (outcome, info));
}

bool SonivaultApi::isVersionCheckStopping()
{
    const std::lock_guard<std::mutex> guard (versionCheckLock);
    return versionCheckStopping;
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
    // Needs nothing from this client: the sender's function is static and works from the answer
    // text alone.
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
    // The caller owns the returned stream and ends the request's stream by letting it go.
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

SvURL SonivaultApi::addPagingParameters (const SvURL& address, int page, int pageSize)
{
    return SvApiRequestSender::addPagingParameters (address, page, pageSize);
}

int SonivaultApi::forEachPagedElement (const SvURL& address,
                                       const std::function<bool (const juce::XmlElement&)>& handler)
{
    return sender->forEachPagedElement (address, handler);
}
//==============================================================================
//==============================================================================
bool SonivaultApi::setVersionCheckResult (bool enabled)
{
    // The enabled state is set before the flag, so code that sees versionChecked as true finds the
    // result already in place. The return value is the old flag: false on the first call, true on
    // later ones.
    sender->setEnabled (enabled);
    return versionChecked.exchange (true);
}

bool SonivaultApi::isApiEnabled()
{
    return sender->isEnabled();
}

// Asks the server about this client's version. It gives noConnection when offline, cancelled when
// the client is ending, rejected when no usable answer came, and success otherwise; info is
// written only on success.
int SonivaultApi::checkClientVersion (ClientVersionInfo& info)
{
    if (loginState.load() == offline)
        return ServerOutcome::noConnection;

    const auto url = sender->getApiBaseUrl()
                         .withNewSubPath ("/api/client_version_check.xml")
                         .withParameter ("version", clientVersion)
                         .withParameter ("sv_client_app_id", clientAppId);

    // The stream is a local object instead of going through the sender, which lets the destructor
    // reach it by pointer and break off a slow answer.
    SvWebInputStream stream (url, false);
    stream.withConnectionTimeout (versionCheckTimeoutMs);

    {
        // The flag is tested and the pointer published in one hold of the lock. If the destructor
        // came first, the check ends here without connecting.
        const std::lock_guard<std::mutex> guard (versionCheckLock);

        if (versionCheckStopping)
            return ServerOutcome::cancelled;

        // Points to a local object, so it has to be cleared before this function returns.
        versionCheckStream = &stream;
    }

    juce::String text;
    // Connecting and reading happen without the lock. Holding it here would make the destructor
    // wait for the network before it could cancel.
    const bool connected = stream.connect() && !stream.isError();
    // A failed connection counts as ok at this point and leaves the text empty, so it is not
    // logged as a refused answer but ends as rejected at the XML test below.
    const auto read = connected
                          ? readTextWithinSize (stream, maxVersionAnswerBytes, text, versionCheckTimeoutMs)
                          : juce::Result::ok();

    {
        // A cancel from now on finds nothing to end; the stream goes once the lock is let go.
        const std::lock_guard<std::mutex> guard (versionCheckLock);
        versionCheckStream = nullptr;

        // Tested before the read result, so a read that failed because of the cancel is reported
        // as cancelled and not logged as a bad answer.
        if (versionCheckStopping)
            return ServerOutcome::cancelled;
    }

    if (read.failed())
    {
        logAnalyticsEvent ("sv_api", __LINE__, Criticality::warning,
                           "client version check answer refused: " + read.getErrorMessage());
        return ServerOutcome::rejected;
    }

    // Only a whole answer counts: one broken off may still end where an element does.
    const auto xml = connected && !stream.isError() ? readBoundedXml (text) : nullptr;

    // Covers a failed connection, a stream error during the read and text that is not acceptable
    // XML alike.
    if (xml == nullptr)
        return ServerOutcome::rejected;

    info = readClientVersionXml (*xml);
    return ServerOutcome::success;
}

// Shows what the answer calls for and returns whether the online features stay on. Only a required
// upgrade turns them off.
bool SonivaultApi::runVersionAlert (int outcome, const ClientVersionInfo& info)
{
    // A check that failed must not lock the user out, so the features stay on.
    if (outcome != ServerOutcome::success)
        return true;

    juce::String text;

    // With your version 1.2 and latest 1.3 the text starts with this sentence; with equal versions
    // it is just the server's message, which may be empty.
    if (info.yourVersion < info.latestVersion)
        text = "A new version of Sonivault is now available for download. You are on version " +
               info.yourVersion.toString() + " the latest version is " + info.latestVersion.toString() + ". ";

    text += info.message;

    const auto showAlert =
        [] (const juce::String& title, const juce::String& message, const juce::String& secondButton)
    {
        // This runs on the version check thread, while dialogs belong to the message thread. The
        // strings are captured by value because the caller's are gone by then, and the client
        // itself is not captured, so the dialog can appear after the client has ended.
        juce::MessageManager::callAsync (
            [title, message, secondButton]
            {
                SvNotify::getInstance()->askWithButtons (
                    0, title, message, "DOWNLOAD", secondButton, {}, SvNotify::defaultWidth,
                    [] (int result)
                    {
                        // Result 0 stands for the first button, DOWNLOAD; any other result does
                        // nothing.
                        if (result == 0)
                            SvURL (downloadPageAddress).launchInDefaultBrowser();
                    },
                    0);
            });
    };

    if (info.upgrade)
    {
        // The alert is only queued, so false is returned without waiting for the user, and either
        // button leaves the online features off.
        text += "You must upgrade your client for the online features to work. ";
        showAlert ("Sonivault Version", text, "Cancel");
        return false;
    }

    // The first character of the combined text decides. "!Maintenance tonight" is shown, with its
    // mark, when the client is up to date; a text opening with the new-version sentence does not
    // meet the test.
    if (text.startsWithChar ('!'))
        showAlert ("Sonivault", text, "OK");

    return true;
}

//==============================================================================
SvURL SonivaultApi::getPointsShopUrl()
{
    // The access token is taken as it stands at the time of the call. A link kept across a token
    // renewal still carries the old one.
    return sender->getWebBaseUrl()
        .getChildURL ("cloud/shop/points")
        .withParameter ("username", appOptionText ("username"))
        .withParameter ("token", token.accessToken);
}

SvURL SonivaultApi::getProductShopUrl (int productId)
{
    // Product 42 gives the path cloud/shop/product/42 below the web address of the selected
    // server.
    return sender->getWebBaseUrl()
        .getChildURL ("cloud/shop/product/" + juce::String (productId))
        .withParameter ("username", appOptionText ("username"))
        .withParameter ("token", token.accessToken);
}

SvURL SonivaultApi::getMyAccountUrl()
{
    // Built on the fixed product site, so unlike the two shop links it does not follow the server
    // selection.
    return SvURL (productSiteAddress)
        .withNewSubPath ("/cloud/myaccount")
        .withParameter ("username", appOptionText ("username"))
        .withParameter ("token", token.accessToken);
}

//==============================================================================
bool SonivaultApi::isPlainRouteSegment (const juce::String& text)
{
    return SvApiRequestSender::isPlainRouteSegment (text);
}

juce::String SonivaultApi::colourToWire (juce::uint32 argb)
{
    return SvTagRequests::colourToWire (argb);
}

bool SonivaultApi::isErrorReportThrottled()
{
    return cloudItemRequests->isErrorReportThrottled();
}

// Hands out the lock object itself, so callers exclude everyone else who locks through the cloud
// item requests.
juce::CriticalSection& SonivaultApi::getFolderLock() noexcept
{
    return cloudItemRequests->getFolderLock();
}

SvCollectionRow SonivaultApi::parseCollectionRow (const juce::XmlElement& element)
{
    return collectionRequests->parseCollectionRow (element);
}

SvURL SonivaultApi::makeSpecificationUrl (const DownloadSpecification* pagedList) const
{
    return itemPageRequests->makeSpecificationUrl (pagedList);
}

int SonivaultApi::downloadPage (int page, int& pagesCount, int& totalCount, std::vector<CloudItemData>& items,
                                DownloadSpecification& pagedList, std::set<juce::Uuid>* tagUuids)
{
    return itemPageRequests->downloadPage (page, pagesCount, totalCount, items, pagedList, tagUuids);
}

// From here to the end the methods take no lock and check no argument. How null pointers, empty
// lists or calls from several threads are handled is settled in the request group they call.
int SonivaultApi::requestUserData (std::unique_ptr<juce::XmlElement>& result)
{
    return accountRequests->requestUserData (result);
}

int SonivaultApi::getLayout (const juce::String& pageName, std::unique_ptr<juce::XmlElement>* result)
{
    return accountRequests->getLayout (pageName, result);
}

int SonivaultApi::getSidebarLayout (const juce::String& sidebarName,
                                    std::unique_ptr<juce::XmlElement>* result)
{
    return accountRequests->getSidebarLayout (sidebarName, result);
}

int SonivaultApi::getSupportSidebarLayout (std::unique_ptr<juce::XmlElement>* result)
{
    return accountRequests->getSupportSidebarLayout (result);
}

int SonivaultApi::getServerTimestamp (juce::int64& serverTime)
{
    return accountRequests->getServerTimestamp (serverTime);
}

int SonivaultApi::getNewsImage (NewsImage& image)
{
    return accountRequests->getNewsImage (image);
}

int SonivaultApi::markNewsItemRead (int newsId)
{
    return accountRequests->markNewsItemRead (newsId);
}

int SonivaultApi::createTag (const juce::String& uuid, const juce::String& name,
                             const juce::String& parentUuid, juce::uint32 colour)
{
    return tagRequests->createTag (uuid, name, parentUuid, colour);
}

int SonivaultApi::deleteTag (const juce::String& uuid)
{
    return tagRequests->deleteTag (uuid);
}

int SonivaultApi::updateTag (const svsdk::SvTag& tag)
{
    return tagRequests->updateTag (tag);
}

int SonivaultApi::addTagsToItem (const juce::String& itemUuid, const juce::StringArray& tagUuids)
{
    return tagRequests->addTagsToItem (itemUuid, tagUuids);
}

// One tag for many items, the reverse of addTagsToItem, which takes many tags for one item. The
// flag chooses between adding and removing.
int SonivaultApi::massTagItems (const juce::StringArray& itemUuids, const juce::String& tagUuid, bool add)
{
    return tagRequests->massTagItems (itemUuids, tagUuid, add);
}

int SonivaultApi::removeTagsFromItem (const juce::String& itemUuid, const juce::StringArray& tagUuids)
{
    return tagRequests->removeTagsFromItem (itemUuid, tagUuids);
}

int SonivaultApi::downloadTags (std::unique_ptr<juce::XmlElement>& answer)
{
    return tagRequests->downloadTags (answer);
}

int SonivaultApi::getCollectionsSince (std::vector<SvCollectionRow>& rows, juce::int64 since)
{
    return collectionRequests->getCollectionsSince (rows, since);
}

int SonivaultApi::getCollectionList (std::vector<SvCollectionRow>& rows, const juce::String& address)
{
    return collectionRequests->getCollectionList (rows, address);
}

int SonivaultApi::createCollection (const SvCollectionRow& row)
{
    return collectionRequests->createCollection (row);
}

int SonivaultApi::postUserFavourites()
{
    return collectionRequests->postUserFavourites();
}

int SonivaultApi::updateCollection (const SvCollectionRow& row, const juce::String& imageFilePath)
{
    return collectionRequests->updateCollection (row, imageFilePath);
}

int SonivaultApi::deleteCollection (const juce::Uuid& collection)
{
    return collectionRequests->deleteCollection (collection);
}

int SonivaultApi::favouriteCollection (const juce::Uuid& collection)
{
    return collectionRequests->favouriteCollection (collection);
}

int SonivaultApi::unfavouriteCollection (const juce::Uuid& collection)
{
    return collectionRequests->unfavouriteCollection (collection);
}

int SonivaultApi::addItemsToCollection (const juce::Uuid& collection, const std::vector<juce::Uuid>& items)
{
    return collectionRequests->addItemsToCollection (collection, items);
}

int SonivaultApi::removeItemsFromCollection (const juce::Uuid& collection,
                                             const std::vector<juce::Uuid>& items)
{
    return collectionRequests->removeItemsFromCollection (collection, items);
}

int SonivaultApi::getCollectionsByIds (const std::vector<juce::Uuid>& collections,
                                       std::vector<SvCollectionRow>& rows)
{
    return collectionRequests->getCollectionsByIds (collections, rows);
}

int SonivaultApi::shareCollection (const juce::Uuid& collection, juce::String& link)
{
    return collectionRequests->shareCollection (collection, link);
}

// Neighbouring arguments share a type, so a swap compiles unnoticed. The total count comes before
// the page count here, while downloadPage takes them the other way round.
int SonivaultApi::searchCollections (std::vector<SvCollectionRow>& rows, int* totalCount, int* pagesCount,
                                     int page, int pageSize, const juce::String& query,
                                     const juce::Uuid& genre, int orderField, int orderDirection,
                                     bool withoutPublic)
{
    return collectionRequests->searchCollections (rows, totalCount, pagesCount, page, pageSize, query, genre,
                                                  orderField, orderDirection, withoutPublic);
}

int SonivaultApi::downloadCollectionImage (const juce::String& address, juce::MemoryBlock& body)
{
    return collectionRequests->downloadCollectionImage (address, body);
}

int SonivaultApi::getWaveform (const juce::String& sha, juce::String& waveform)
{
    return cloudDataRequests->getWaveform (sha, waveform);
}

int SonivaultApi::getWaveforms (const juce::StringArray& shas, std::vector<WaveformInfo>* results)
{
    return cloudDataRequests->getWaveforms (shas, results);
}

int SonivaultApi::uploadCloudData (const juce::String& sha, const juce::String& filePath)
{
    return cloudDataRequests->uploadCloudData (sha, filePath);
}

GenericApi::CloudDataExistsResult SonivaultApi::cloudDataExists (const juce::String& sha)
{
    return cloudDataRequests->cloudDataExists (sha);
}

int SonivaultApi::getFingerprint (const juce::String& uuid, juce::String& fingerprint)
{
    return cloudDataRequests->getFingerprint (uuid, fingerprint);
}

int SonivaultApi::createCloudItemFull (const juce::String& uuid, const juce::String& parentUuid,
                                       const juce::String& name, const juce::String& cloudDataFingerprint,
                                       const juce::String& description, bool isDirectory,
                                       ItemAttributes attributes)
{
    return cloudItemRequests->createCloudItemFull (uuid, parentUuid, name, cloudDataFingerprint, description,
                                                   isDirectory, attributes);
}

int SonivaultApi::createCloudItem (const juce::String& uuid, const juce::String& parentUuid,
                                   const juce::String& name)
{
    return cloudItemRequests->createCloudItem (uuid, parentUuid, name);
}

int SonivaultApi::getCloudItem (const juce::String& uuid, CloudItemData* item)
{
    return cloudItemRequests->getCloudItem (uuid, item);
}

// callingThread is passed on as a plain pointer, so the thread object has to exist for the whole
// call.
int SonivaultApi::getCloudItems (const juce::StringArray& uuids, std::vector<CloudItemData>* items,
                                 juce::Thread* callingThread)
{
    return cloudItemRequests->getCloudItems (uuids, items, callingThread);
}

int SonivaultApi::getMatchingCloudItems (const juce::String& uuid, std::vector<CloudItemData>* items,
                                         juce::Thread* callingThread, bool rhythm)
{
    return cloudItemRequests->getMatchingCloudItems (uuid, items, callingThread, rhythm);
}

int SonivaultApi::setCloudItemField (const juce::String& uuid, const juce::String& fieldName,
                                     const juce::String& value)
{
    return cloudItemRequests->setCloudItemField (uuid, fieldName, value);
}

int SonivaultApi::deleteCloudItem (const juce::String& uuid)
{
    return cloudItemRequests->deleteCloudItem (uuid);
}

int SonivaultApi::getPreviewUrl (const juce::String& uuid, SvURL& previewUrl, bool& noised)
{
    return cloudItemRequests->getPreviewUrl (uuid, previewUrl, noised);
}

int SonivaultApi::getPreviewUrls (const juce::StringArray& uuids, std::vector<PreviewLink>& links)
{
    return cloudItemRequests->getPreviewUrls (uuids, links);
}

int SonivaultApi::getDownloadUrl (const juce::String& uuid, juce::String& address)
{
    return cloudItemRequests->getDownloadUrl (uuid, address);
}

// callbackContext is passed through untyped; the caller and its callback must agree on what it
// points to.
int SonivaultApi::downloadToFile (const juce::String& address, const juce::String& targetPath,
                                  DownloadProgressCallback* callback, void* callbackContext,
                                  RequestError* error)
{
    return cloudItemRequests->downloadToFile (address, targetPath, callback, callbackContext, error);
}

int SonivaultApi::addDemo (const juce::String& uuid)
{
    return cloudItemRequests->addDemo (uuid);
}

int SonivaultApi::getProductUrl (const juce::String& uuid, juce::String& address)
{
    return cloudItemRequests->getProductUrl (uuid, address);
}

//==============================================================================
int SonivaultApi::downloadProductsArchive (const juce::File& target)
{
    return productRequests->downloadProductsArchive (target);
}

int SonivaultApi::getProductsArchiveMd5 (juce::String* md5)
{
    return productRequests->getProductsArchiveMd5 (md5);
}

int SonivaultApi::getAllShopTagUuids (std::vector<juce::Uuid>* uuids)
{
    return productRequests->getAllShopTagUuids (uuids);
}

juce::String SonivaultApi::getProductDescription (int productId)
{
    return productRequests->getProductDescription (productId);
}

juce::Image SonivaultApi::getProductCoverImage (int productId)
{
    return productRequests->getProductCoverImage (productId);
}

// Setting and clearing a favourite share one request function and differ only in the flag, so a
// change there affects both.
int SonivaultApi::favouriteProduct (int productId)
{
    return productRequests->favouriteProduct (productId, true);
}

int SonivaultApi::unfavouriteProduct (int productId)
{
    return productRequests->favouriteProduct (productId, false);
}

int SonivaultApi::getFavouriteProducts (std::vector<FavouriteProduct>* products)
{
    return productRequests->getFavouriteProducts (products);
}

int SonivaultApi::getProductIdsForView (const juce::String& viewName, std::vector<int>* productIds)
{
    return productRequests->getProductIdsForView (viewName, productIds);
}

// Returns a ShopResult like buyProduct, while buyProductItems returns a plain int, so the three
// results cannot be checked the same way.
ShopResult SonivaultApi::buyItems (const juce::StringArray& itemUuids, std::vector<CloudItemData>& items)
{
    return productRequests->buyItems (itemUuids, items);
}

ShopResult SonivaultApi::buyProduct (int productId, int& orderId)
{
    return productRequests->buyProduct (productId, orderId);
}

int SonivaultApi::buyProductItems (int productId, std::vector<CloudItemData>* items)
{
    return productRequests->buyProductItems (productId, items);
}

int SonivaultApi::getPackPriceInfo (int productId, PackPriceInfo* info)
{
    return productRequests->getPackPriceInfo (productId, info);
}

int SonivaultApi::getCloudProductsXml (juce::int64 since, std::unique_ptr<juce::XmlElement>& answer)
{
    return productRequests->getCloudProductsXml (since, answer);
}

int SonivaultApi::getCloudProductsSince (juce::int64 since,
                                         std::function<bool (const juce::XmlElement&)> onProduct)
{
    // onProduct is moved to spare a copy of what it captured, so it must not be used in this
    // function after this call.
    return productRequests->getCloudProductsSince (since, std::move (onProduct));
}
