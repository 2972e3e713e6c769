#pragma once

class RecentAccounts;

namespace zel
{
class AppOptions;
}

//==============================================================================
/**
    What the windows that belong to a session ask of the session's owner: the login window and
    the status strip's offline indicator hold one of these rather than the whole main content
    component.

    Such a window asks for a new session from inside its own callbacks (a button's click, the
    result of a credentials test). The owner may retire the window for it, but never deletes it
    before that call has returned: a window it drops is deleted on a later turn of the message
    loop. So a window can go on using itself until its callback ends.

    Message thread only.
*/
class SvSessionControl
{
public:
    virtual ~SvSessionControl() = default;

    /** The application options store, where the login is kept. */
    virtual zel::AppOptions& getAppOptions() = 0;

    /** The accounts used to log in, which the login window offers and adds to. */
    virtual RecentAccounts& getRecentAccounts() = 0;

    /** True when the user chose to work offline at the last login. */
    virtual bool isWorkingOffline() const = 0;

    /** Ends the current session and goes back to the login decision.
        @param clearLoginFailure  forget that the service refused the stored login (a new login
                                  was just accepted)
        @param shouldWorkOffline  the next session works offline
        The login window, when open, closes; it is deleted only after the caller has returned.
        During a quit nothing restarts.
    */
    virtual void restartSession (bool clearLoginFailure, bool shouldWorkOffline) = 0;

    /** Starts the application's quit: every service stops before the program ends. Calling it
        again changes nothing.
    */
    virtual void showQuitProgressDialog() = 0;
};
