// The update-library stand-in: same entry points as WinSparkle, no windows, no downloads.
// A check reads the appcast and, when it names a newer version, asks the can-shutdown callback
// on the library's own thread exactly where the real library would run the installer; then it
// stops. Feeds are read only from file:// addresses and from http://127.0.0.1, so nothing here
// ever leaves the machine.

#include "sv_sparkle_standin.h"

#include <juce_core/juce_core.h>
#include <zel/zel_bounded_json_reader.h>
#include <zel/zel_bounded_xml_reader.h>

#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
using sparkle_standin::Call;
using sparkle_standin::CheckOutcome;

struct Library
{
    std::mutex lock; // guards every member; never held while a callback runs
    std::condition_variable checkFinished;

    std::vector<Call> calls;
    std::string appcastUrl;
    std::wstring companyName, appName, appVersion;
    win_sparkle_can_shutdown_callback_t canShutdown = nullptr;
    win_sparkle_shutdown_request_callback_t shutdownRequest = nullptr;
    bool initialised = false;
    bool checkRunning = false;
    CheckOutcome lastOutcome = CheckOutcome::none;
    std::string lastFeedVersion;
    std::string lastFeedError;
};

Library& getLibrary()
{
    // Deliberately never deleted: a check thread is detached and may still be finishing while
    // the process ends, so its state must outlive static destruction.
    static auto* library = new Library();
    return *library;
}

void record (Call call)
{
    auto& library = getLibrary();
    const std::lock_guard<std::mutex> sl (library.lock);
    library.calls.push_back (std::move (call));
}

Call makeCall (const char* function)
{
    Call call;
    call.function = function;
    return call;
}

//==============================================================================
// Versions compare like WinSparkle's: runs of digits compare as numbers, other runs as text,
// and '.', '-', '_', '+' and spaces only separate. "1.5" < "1.5.1", "1.5beta" < "1.5".
bool isSeparator (char c)
{
    return c == '.' || c == '-' || c == '_' || c == '+' || c == ' ';
}
bool isDigit (char c)
{
    return std::isdigit (static_cast<unsigned char> (c)) != 0;
}

std::vector<std::string> splitVersion (const std::string& version)
{
    std::vector<std::string> parts;
    std::string current;

    for (auto c : version)
    {
        if (isSeparator (c) || (!current.empty() && isDigit (current.back()) != isDigit (c)))
        {
            if (!current.empty())
                parts.push_back (current);

            current.clear();
        }

        if (!isSeparator (c))
            current += c;
    }

    if (!current.empty())
        parts.push_back (current);

    return parts;
}

int compareNumbers (std::string a, std::string b)
{
    a.erase (0, std::min (a.find_first_not_of ('0'), a.size()));
    b.erase (0, std::min (b.find_first_not_of ('0'), b.size()));

    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;

    return a.compare (b) < 0 ? -1 : (a == b ? 0 : 1);
}

int compareVersions (const std::string& a, const std::string& b)
{
    const auto partsA = splitVersion (a), partsB = splitVersion (b);
    const auto common = std::min (partsA.size(), partsB.size());

    for (size_t i = 0; i < common; ++i)
    {
        const bool numberA = isDigit (partsA[i].front()), numberB = isDigit (partsB[i].front());
        int result;

        if (numberA && numberB)
            result = compareNumbers (partsA[i], partsB[i]);
        else if (numberA != numberB)
            result = numberA ? 1 : -1; // "1.0.1" is newer than "1.0beta"
        else
            result = partsA[i].compare (partsB[i]) < 0 ? -1 : (partsA[i] == partsB[i] ? 0 : 1);

        if (result != 0)
            return result;
    }

    if (partsA.size() == partsB.size())
        return 0;

    // A further number makes a version newer ("1.5.1"), a further word older ("1.5beta").
    const bool aIsLonger = partsA.size() > partsB.size();
    const bool extraIsNumber = isDigit ((aIsLonger ? partsA : partsB)[common].front());
    return (aIsLonger == extraIsNumber) ? 1 : -1;
}

//==============================================================================
bool isAllowedFeedAddress (const juce::String& address)
{
    if (address.startsWith ("file://"))
        return true;

    const juce::String loopback ("http://127.0.0.1");

    if (!address.startsWith (loopback))
        return false;

    // Only a port may follow the address: "http://127.0.0.1.example.com" and
    // "http://127.0.0.1:80@example.com" name other hosts.
    auto rest = address.substring (loopback.length());

    if (rest.startsWithChar (':'))
        rest = rest.substring (1).trimCharactersAtStart ("0123456789");

    return rest.isEmpty() || rest.startsWithChar ('/');
}

// An appcast lists a few versions: a feed far larger or deeper than that is refused unread, so
// that a damaged or hostile feed costs the check neither the stack nor the memory.
constexpr juce::int64 maxFeedBytes = 1024 * 1024;
constexpr int maxFeedDepth = 32;

/** The feed's text, or empty with error saying why it could not be had. */
juce::String readFeed (const juce::String& address, std::string& error)
{
    const juce::URL url (address);
    std::unique_ptr<juce::InputStream> stream;

    if (url.isLocalFile())
    {
        stream = url.getLocalFile().createInputStream();
    }
    else
    {
        int status = 0;

        // No redirects: a loopback server must not be able to send the check to another host.
        stream =
            url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                       .withConnectionTimeoutMs (10000)
                                       .withNumRedirectsToFollow (0)
                                       .withStatusCode (&status));

        if (stream != nullptr && status != 200)
            stream.reset();
    }

    if (stream == nullptr)
    {
        error = "the feed could not be fetched";
        return {};
    }

    juce::String text;
    const auto read = zel::readTextWithinSize (*stream, maxFeedBytes, text);

    if (read.failed())
    {
        error = "the feed is refused: " + read.getErrorMessage().toStdString();
        return {};
    }

    return text;
}

/** The newest version any item of an RSS appcast names, from an item's <sparkle:version> or its
    enclosure's sparkle:version attribute; empty, with error saying why, when the feed cannot be
    read within limits or names none.
*/
std::string findNewestVersion (const juce::String& feedText, std::string& error)
{
    zel::XmlReadLimits limits;
    limits.maxDepth = maxFeedDepth;
    limits.maxBytes = maxFeedBytes;

    juce::String xmlError;
    const auto rss = zel::readBoundedXml (feedText, limits, &xmlError);
    std::string newest;

    if (rss == nullptr)
    {
        error = "the feed is not XML within limits: " + xmlError.toStdString();
        return newest;
    }

    if (auto* channel = rss->getChildByName ("channel"))
    {
        for (auto* item : channel->getChildWithTagNameIterator ("item"))
        {
            auto version = item->getChildElementAllSubText ("sparkle:version", {}).trim();

            if (version.isEmpty())
                if (auto* enclosure = item->getChildByName ("enclosure"))
                    version = enclosure->getStringAttribute ("sparkle:version").trim();

            if (version.isNotEmpty() &&
                (newest.empty() || compareVersions (version.toStdString(), newest) > 0))
                newest = version.toStdString();
        }
    }

    if (newest.empty())
        error = "the feed names no version";

    return newest;
}

void finishCheck (CheckOutcome outcome, const std::string& feedVersion, const std::string& feedError = {})
{
    auto& library = getLibrary();

    {
        const std::lock_guard<std::mutex> sl (library.lock);
        library.lastOutcome = outcome;
        library.lastFeedVersion = feedVersion;
        library.lastFeedError = feedError;
        library.checkRunning = false;
    }

    library.checkFinished.notify_all();
}

void runCheck (juce::String address, std::string appVersion)
{
    std::string error;
    const auto feedText = readFeed (address, error);
    const auto newest = error.empty() ? findNewestVersion (feedText, error) : std::string();

    if (newest.empty())
        return finishCheck (CheckOutcome::feedUnreadable, newest, error);

    if (compareVersions (newest, appVersion) <= 0)
        return finishCheck (CheckOutcome::upToDate, newest);

    // The real library would now have shown the update, downloaded it and been told to install:
    // this is where it asks the application whether it may be shut down.
    auto& library = getLibrary();
    win_sparkle_can_shutdown_callback_t canShutdown;

    {
        const std::lock_guard<std::mutex> sl (library.lock);

        if (!library.initialised)
            return finishCheck (CheckOutcome::cancelled, newest);

        canShutdown = library.canShutdown;
    }

    const bool mayShutDown = canShutdown == nullptr || canShutdown() != 0;

    // Here the real library would start the installer. The stand-in stops.
    finishCheck (mayShutDown ? CheckOutcome::updateAccepted : CheckOutcome::updateRefused, newest);
}

void runCheckOnItsThread (juce::String address, std::string appVersion)
{
    // Nothing may escape a thread; a failure anywhere in the check counts as an unreadable feed.
    try
    {
        runCheck (std::move (address), std::move (appVersion));
    }
    catch (...)
    {
        finishCheck (CheckOutcome::feedUnreadable, {}, "the check failed");
    }
}
} // namespace

//==============================================================================
extern "C" void win_sparkle_init (void)
{
    record (makeCall ("win_sparkle_init"));

    auto& library = getLibrary();
    const std::lock_guard<std::mutex> sl (library.lock);
    library.initialised = true;
}

extern "C" void win_sparkle_cleanup (void)
{
    record (makeCall ("win_sparkle_cleanup"));

    auto& library = getLibrary();
    const std::lock_guard<std::mutex> sl (library.lock);
    library.initialised = false;
}

extern "C" void win_sparkle_set_appcast_url (const char* url)
{
    auto call = makeCall ("win_sparkle_set_appcast_url");
    call.url = url != nullptr ? url : "";
    record (call);

    auto& library = getLibrary();
    const std::lock_guard<std::mutex> sl (library.lock);
    library.appcastUrl = call.url;
}

extern "C" void win_sparkle_set_app_details (const wchar_t* company_name, const wchar_t* app_name,
                                             const wchar_t* app_version)
{
    auto text = [] (const wchar_t* s) { return std::wstring (s != nullptr ? s : L""); };

    auto call = makeCall ("win_sparkle_set_app_details");
    call.appDetails = {text (company_name), text (app_name), text (app_version)};
    record (call);

    auto& library = getLibrary();
    const std::lock_guard<std::mutex> sl (library.lock);
    library.companyName = call.appDetails[0];
    library.appName = call.appDetails[1];
    library.appVersion = call.appDetails[2];
}

extern "C" void win_sparkle_set_can_shutdown_callback (win_sparkle_can_shutdown_callback_t callback)
{
    auto call = makeCall ("win_sparkle_set_can_shutdown_callback");
    call.canShutdownCallback = callback;
    record (call);

    auto& library = getLibrary();
    const std::lock_guard<std::mutex> sl (library.lock);
    library.canShutdown = callback;
}

extern "C" void win_sparkle_set_shutdown_request_callback (win_sparkle_shutdown_request_callback_t callback)
{
    auto call = makeCall ("win_sparkle_set_shutdown_request_callback");
    call.shutdownRequestCallback = callback;
    record (call);

    auto& library = getLibrary();
    const std::lock_guard<std::mutex> sl (library.lock);
    library.shutdownRequest = callback;
}

extern "C" void win_sparkle_check_update_with_ui (void)
{
    record (makeCall ("win_sparkle_check_update_with_ui"));

    auto& library = getLibrary();
    std::unique_lock<std::mutex> sl (library.lock);

    // Like the real library's single update window: a second request while one check is
    // under way joins that check.
    if (library.checkRunning)
        return;

    if (!library.initialised)
    {
        library.lastOutcome = CheckOutcome::notInitialised;
        library.lastFeedVersion.clear();
        library.lastFeedError.clear();
        return;
    }

    const auto address = juce::String::fromUTF8 (library.appcastUrl.c_str());

    if (!isAllowedFeedAddress (address))
    {
        library.lastOutcome = CheckOutcome::feedRefused;
        library.lastFeedVersion.clear();
        library.lastFeedError.clear();
        return;
    }

    library.checkRunning = true;
    library.lastOutcome = CheckOutcome::running;
    library.lastFeedVersion.clear();
    library.lastFeedError.clear();
    const auto appVersion = juce::String (library.appVersion.c_str()).toStdString();
    sl.unlock();

    // Detached, because win_sparkle_cleanup() must not wait for a check blocked in the
    // can-shutdown callback: the application only lets that callback return once it has shut
    // down, which includes calling win_sparkle_cleanup().
    std::thread (runCheckOnItsThread, address, appVersion).detach();
}

//==============================================================================
namespace sparkle_standin
{

std::vector<Call> getCalls()
{
    auto& library = getLibrary();
    const std::lock_guard<std::mutex> sl (library.lock);
    return library.calls;
}

win_sparkle_can_shutdown_callback_t getCanShutdownCallback()
{
    auto& library = getLibrary();
    const std::lock_guard<std::mutex> sl (library.lock);
    return library.canShutdown;
}

win_sparkle_shutdown_request_callback_t getShutdownRequestCallback()
{
    auto& library = getLibrary();
    const std::lock_guard<std::mutex> sl (library.lock);
    return library.shutdownRequest;
}

bool isInitialised()
{
    auto& library = getLibrary();
    const std::lock_guard<std::mutex> sl (library.lock);
    return library.initialised;
}

CheckOutcome getLastCheckOutcome()
{
    auto& library = getLibrary();
    const std::lock_guard<std::mutex> sl (library.lock);
    return library.lastOutcome;
}

std::string getLastFeedVersion()
{
    auto& library = getLibrary();
    const std::lock_guard<std::mutex> sl (library.lock);
    return library.lastFeedVersion;
}

std::string getLastFeedError()
{
    auto& library = getLibrary();
    const std::lock_guard<std::mutex> sl (library.lock);
    return library.lastFeedError;
}

bool waitForCheckToFinish (int timeoutMs)
{
    auto& library = getLibrary();
    std::unique_lock<std::mutex> sl (library.lock);
    return library.checkFinished.wait_for (sl, std::chrono::milliseconds (timeoutMs),
                                           [&library] { return !library.checkRunning; });
}

void reset()
{
    auto& library = getLibrary();
    const std::lock_guard<std::mutex> sl (library.lock);
    jassert (!library.checkRunning); // its outcome would land after the reset

    library.calls.clear();
    library.appcastUrl.clear();
    library.companyName.clear();
    library.appName.clear();
    library.appVersion.clear();
    library.canShutdown = nullptr;
    library.shutdownRequest = nullptr;
    library.initialised = false;
    library.lastOutcome = CheckOutcome::none;
    library.lastFeedVersion.clear();
    library.lastFeedError.clear();
}

} // namespace sparkle_standin
