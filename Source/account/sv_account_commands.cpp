#include "sv_account_commands.h"

#include "sv_account_information_window.h"

#include <api/sv_api.h>
#include <foundation/sv_message_manager.h>
#include <sync/sv_account_information.h>
#include <sync/sv_sync_ids.h>

//==============================================================================
AccountCommands::AccountCommands (SimpleMessageManager& busToUse, SonivaultApi* apiToUse,
                                  SvAccountInformation* accountToUse)
    : bus (busToUse), api (apiToUse), account (accountToUse)
{
}

void AccountCommands::addTo (CommandCallbacks& table)
{
    table[authenticationTokenCommand] = [this] { copyAuthenticationToken(); };
    table[5102] = [this] { showAccount(); };
}

bool AccountCommands::isAuthenticationTokenOffered() const
{
    return account != nullptr && account->getProperty (SyncIds::beta_features).toString() == "true";
}

void AccountCommands::showAccount()
{
    bus.post<SvAccountInformationWindow::ShowAccountWindow>();
}

void AccountCommands::copyAuthenticationToken()
{
    juce::String token;

    if (api != nullptr)
        token = api->getToken().accessToken;

    juce::SystemClipboard::copyTextToClipboard (token);
}
