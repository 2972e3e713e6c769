#pragma once

#include "winsparkle.h"

#include <string>
#include <vector>

/**
    Queries into the update-library stand-in, for tests only.

    The real update library has nothing like this: these functions exist so that tests can see
    what the application asked of the library and what a check did. Production code must not
    call them.
*/
namespace sparkle_standin
{

/** One call the application made into the library, in the order it was made. */
struct Call
{
    /** The function's name, e.g. "win_sparkle_init". */
    std::string function;

    /** win_sparkle_set_appcast_url: the address exactly as given. */
    std::string url;

    /** win_sparkle_set_app_details: company, application name and version, as given. */
    std::vector<std::wstring> appDetails;

    /** win_sparkle_set_can_shutdown_callback: the function given. */
    win_sparkle_can_shutdown_callback_t canShutdownCallback = nullptr;

    /** win_sparkle_set_shutdown_request_callback: the function given. */
    win_sparkle_shutdown_request_callback_t shutdownRequestCallback = nullptr;
};

/** What the latest win_sparkle_check_update_with_ui() came to. */
enum class CheckOutcome
{
    none,           ///< no check since the last reset()
    running,        ///< still on the library's thread (perhaps waiting in the can-shutdown callback)
    notInitialised, ///< asked before win_sparkle_init() or after win_sparkle_cleanup()
    feedRefused,    ///< the address is neither file:// nor http://127.0.0.1: nothing was fetched
    feedUnreadable, ///< the feed could not be fetched, parsed, or named no version
    upToDate,       ///< the feed's newest version is not newer than the application's
    cancelled,      ///< an update was found, but the library was shut down before asking
    updateRefused,  ///< the can-shutdown callback answered 0
    updateAccepted  ///< the can-shutdown callback answered non-zero; an installer would run now
};

/** Every call since the last reset(), oldest first. */
std::vector<Call> getCalls();

/** The can-shutdown callback currently set, or null. */
win_sparkle_can_shutdown_callback_t getCanShutdownCallback();

/** The shutdown-request callback currently set, or null. */
win_sparkle_shutdown_request_callback_t getShutdownRequestCallback();

/** True between win_sparkle_init() and win_sparkle_cleanup(). */
bool isInitialised();

/** The outcome of the latest check. */
CheckOutcome getLastCheckOutcome();

/** The newest version the latest check found in its feed, or empty. */
std::string getLastFeedVersion();

/** Why the latest check found its feed unreadable (it could not be fetched, was larger or
    nested deeper than an appcast may, was no XML or named no version), or empty.
*/
std::string getLastFeedError();

/** Waits until no check is running; returns false if one still runs after timeoutMs.
    A check blocked in the can-shutdown callback keeps running until that callback returns.
*/
bool waitForCheckToFinish (int timeoutMs);

/** Forgets the calls, the settings, the callbacks and the last outcome, and marks the library as
    not initialised. Call only when no check is running.
*/
void reset();

} // namespace sparkle_standin
