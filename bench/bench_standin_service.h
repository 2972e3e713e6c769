#pragma once

#include <api/sv_api.h>
#include <devserver/sv_dev_server.h>
#include <zel/zel_app_options.h>
#include <zel/zel_stored_password.h>

/** Points the client at a running stand-in service and stores the account it signs in with, as
    the options store would hold it after a login: the next stored-credentials login goes there.
*/
inline void pointClientAtStandin (const DevServer& server, const juce::String& user, const juce::String& password)
{
    SonivaultApi::ServiceAddresses addresses;
    addresses.tokenAddress = SvURL ("https://127.0.0.1:" + juce::String (server.port()));
    addresses.apiAddress = SvURL ("https://127.0.0.1:" + juce::String (server.apiPort()));
    addresses.webAddress = addresses.tokenAddress;
    SonivaultApi::setServiceAddresses (0, addresses);
    SonivaultApi::setServiceAddresses (3, addresses);

    auto* appOptions = zel::getAppOptions();
    appOptions->setValue ("server_selection", 3);
    appOptions->setValue ("username", user);
    appOptions->setValue ("key1", zel::encipherStoredPassword (password));
}
