#pragma once

#include <zel/zel_app_options.h>

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/**
    Holds the update library's started state for as long as the application lives.

    The constructor hands the library the feed address, the application's details and two
    callbacks and starts it; the destructor shuts it down. The application object makes exactly
    one, in its constructor, and destroys it with itself. The shell's "Check for updates" command
    calls win_sparkle_check_update_with_ui() itself; scheduling, windows and installers belong to
    the library.

    Before the library runs an installer it asks, on its own thread, whether the application may
    be shut down. That question reaches the prepareShutdown function given here, which may block
    the library's thread until the application has quit; the answer is always "yes".

    Create and destroy it on the message thread, one at a time.
*/
class AutoUpdater
{
public:
    /** Starts the update library.

        @param feedAddress      the appcast address, normally getAppcastUrl()
        @param versionText      the application's version ("7.2.5"), handed to the library widened
                                byte by byte, so it must be plain ASCII to read as intended
        @param prepareShutdown  called on the library's thread when an update is about to be
                                installed; it may block that thread (never the message thread)
                                for as long as the application needs to quit. A copy of it is
                                what runs, so it may outlive this object: it typically waits for
                                the end of a shutdown that destroys this object.
    */
    AutoUpdater (const juce::String& feedAddress, const juce::String& versionText,
                 std::function<void()> prepareShutdown);

    /** Shuts the update library down and forgets this object as the current one. A check that
        is blocked in prepareShutdown is not waited for.
    */
    ~AutoUpdater();

    //==============================================================================
    /** The object that started the library, or null when none has or it has been destroyed.
        Message thread: the library's thread reaches it only inside the can-shutdown callback.
    */
    static AutoUpdater* getCurrent() noexcept;

    //==============================================================================
    /** The feed address the application builds its AutoUpdater with: the option appcast_url if
        it is not empty, else appcast_url_server_provided if that is not empty, else
        defaultAppcastUrl. Empty means the empty text; an address is not checked for sense.
    */
    static juce::String getAppcastUrl (const zel::AppOptions& options);

    /** The same, read from the application options (zel::getAppOptions()). */
    static juce::String getAppcastUrl();

    /** The feed used when neither option names one. An installation setting: the maker's
        appcast for Linux release builds belongs here. Until there is one it is a placeholder
        on the reserved ".invalid" domain, which never resolves, so no check can reach a stranger.
    */
    static constexpr const char* defaultAppcastUrl =
        "https://updates.sonivault.invalid/appcast/linux-release.xml";

    /** The company and application names the library shows. */
    static constexpr const wchar_t* companyName = L"Quillhaven";
    static constexpr const wchar_t* applicationName = L"Sonivault";

private:
    //==============================================================================
    /** Exists while the library is started; deleting it shuts the library down. */
    struct LibraryToken
    {
        LibraryToken() = default;
        ~LibraryToken();

        JUCE_DECLARE_NON_COPYABLE (LibraryToken)
    };

    std::function<void()> prepareShutdown;
    std::unique_ptr<LibraryToken> libraryToken;

    //==============================================================================
    static int canShutdown();
    static void requestShutdown();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdater)
};
