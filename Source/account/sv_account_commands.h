#pragma once

#include <ui/application_commands.h>

#include <juce_gui_basics/juce_gui_basics.h>

class SimpleMessageManager;
class SonivaultApi;
class SvAccountInformation;

//==============================================================================
/**
    The browser's commands about the signed-in account: "Account" (5102), which asks the account
    window to show itself, and "Copy authentication token" (135), which puts the session's access
    token on the clipboard and is offered to testers only.

    The sample browser makes one, adds its commands to its own table and removes the token
    command again for an account that is no tester's. The bus, the web service's client and the
    account record are the application's and outlive this object; the last two may be null.
    Message thread.
*/
class AccountCommands
{
public:
    AccountCommands (SimpleMessageManager& bus, SonivaultApi* api, SvAccountInformation* account);

    /** Adds both commands, each calling into this object. */
    void addTo (CommandCallbacks& table);

    static constexpr juce::CommandID authenticationTokenCommand = 135;

    /** True for a tester's account (its "beta_features" is "true"): only then is the token
        command offered.
    */
    bool isAuthenticationTokenOffered() const;

    /** Asks the account window to show itself (bus message 13). */
    void showAccount();

    /** Only ever on the user's command, and the token goes nowhere but the clipboard: not into
        the log, not into a notice. Without a web service client the clipboard is emptied.
    */
    void copyAuthenticationToken();

private:
    SimpleMessageManager& bus;
    SonivaultApi* api;
    SvAccountInformation* account;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountCommands)
};
