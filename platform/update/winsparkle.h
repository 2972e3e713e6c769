#pragma once

/*
    The update library's interface, as the application calls it.

    On Windows this is WinSparkle.dll. This machine has no such library, so a small stand-in with
    the same names and signatures is built into sv_platform: it records every call, reads the
    appcast on a check and asks the can-shutdown callback before it would run an installer, but it
    never downloads or runs anything. Its test-only queries are in sv_sparkle_standin.h.
*/

#include <wchar.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /** Asked on the library's own thread just before an installer would run; answering non-zero
        allows the application to be shut down. It may block that thread for as long as it needs.
    */
    typedef int (*win_sparkle_can_shutdown_callback_t) (void);

    /** Asked to shut the application down after an installer has been started. */
    typedef void (*win_sparkle_shutdown_request_callback_t) (void);

    /** Starts the library. Call once, after every win_sparkle_set_... call. */
    void win_sparkle_init (void);

    /** Shuts the library down. Call on the thread that called win_sparkle_init(). A check that is
        still waiting in the can-shutdown callback is not waited for: it finishes on its own thread.
    */
    void win_sparkle_cleanup (void);

    /** Sets the appcast (update feed) address, 8-bit text. Call before win_sparkle_init(). */
    void win_sparkle_set_appcast_url (const char* url);

    /** Sets the names shown in the library's windows and the version compared with the feed's.
        Call before win_sparkle_init(). The texts are copied.
    */
    void win_sparkle_set_app_details (const wchar_t* company_name, const wchar_t* app_name,
                                      const wchar_t* app_version);

    /** Sets the function asked before an installer runs; null means the application may always
        be shut down. Call before win_sparkle_init().
    */
    void win_sparkle_set_can_shutdown_callback (win_sparkle_can_shutdown_callback_t callback);

    /** Sets the function asked to shut the application down. Call before win_sparkle_init(). */
    void win_sparkle_set_shutdown_request_callback (win_sparkle_shutdown_request_callback_t callback);

    /** Checks for an update now, showing the library's windows. Returns at once; the check runs on
        the library's own thread. Does nothing before win_sparkle_init().
    */
    void win_sparkle_check_update_with_ui (void);

#ifdef __cplusplus
}
#endif
