#include "sv_auto_updater.h"

#include <update/winsparkle.h>
#include <zel/zel_settings_keys.h>

#include <juce_events/juce_events.h>

#include <mutex>

namespace
{
// The library's thread reads the pointer while the message thread may be destroying the
// object it names, so both go through this lock.
std::mutex currentLock;
AutoUpdater* current = nullptr; // guarded by currentLock

/** WinSparkle takes the version as wide text; each byte of the 8-bit text becomes one
    wide character.
*/
std::wstring widenByteByByte (const juce::String& text)
{
    std::wstring wide;

    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
        wide.push_back (static_cast<wchar_t> (static_cast<unsigned char> (*p)));

    return wide;
}
} // namespace

//==============================================================================
AutoUpdater::LibraryToken::~LibraryToken()
{
    win_sparkle_cleanup();
}

//==============================================================================
AutoUpdater::AutoUpdater (const juce::String& feedAddress, const juce::String& versionText,
                          std::function<void()> prepareShutdownFunction)
    : prepareShutdown (std::move (prepareShutdownFunction))
{
    JUCE_ASSERT_MESSAGE_THREAD

    {
        const std::lock_guard<std::mutex> sl (currentLock);
        jassert (current == nullptr); // the library is started once per process
        current = this;
    }

    const auto version = widenByteByByte (versionText);

    win_sparkle_set_appcast_url (feedAddress.toRawUTF8());
    win_sparkle_set_app_details (companyName, applicationName, version.c_str());
    win_sparkle_set_shutdown_request_callback (requestShutdown);
    win_sparkle_set_can_shutdown_callback (canShutdown);
    win_sparkle_init();

    libraryToken = std::make_unique<LibraryToken>();
}

AutoUpdater::~AutoUpdater()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (libraryToken != nullptr)
    {
        libraryToken.reset(); // shuts the library down

        const std::lock_guard<std::mutex> sl (currentLock);
        current = nullptr;
    }
}

AutoUpdater* AutoUpdater::getCurrent() noexcept
{
    const std::lock_guard<std::mutex> sl (currentLock);
    return current;
}

//==============================================================================
juce::String AutoUpdater::getAppcastUrl (const zel::AppOptions& options)
{
    for (auto& key : {SettingsKeys::appcast_url, SettingsKeys::appcast_url_server_provided})
    {
        auto address = options.getValue (key).toString();

        if (address.isNotEmpty())
            return address;
    }

    return defaultAppcastUrl;
}

juce::String AutoUpdater::getAppcastUrl()
{
    return getAppcastUrl (*zel::getAppOptions());
}

//==============================================================================
int AutoUpdater::canShutdown()
{
    // A copy runs, not the member: the application's function waits until its shutdown has
    // finished, and that shutdown destroys this object while the function is still running.
    std::function<void()> prepare;

    {
        const std::lock_guard<std::mutex> sl (currentLock);

        if (current != nullptr)
            prepare = current->prepareShutdown;
    }

    // The library is C: nothing may be thrown back into it.
    try
    {
        if (prepare)
            prepare();
    }
    catch (...)
    {
        jassertfalse; // the application's function should not throw; the answer stays the same
    }

    return 1;
}

void AutoUpdater::requestShutdown()
{
    // The can-shutdown callback already set the application's quit in motion.
}
