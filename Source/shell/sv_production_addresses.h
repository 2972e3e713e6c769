#pragma once

#include <juce_core/juce_core.h>

/**
    The built-in addresses of the live web service, an installation setting kept in one place.

    The network layer builds its clients on them once it exists; until then the application object
    only checks them at start-up. Both must use https: the token address carries the user's
    credentials, and a build that talks to the service in clear text must not pass unnoticed.
    Like the update feed, the placeholders sit on the reserved ".invalid" domain, which never
    resolves, so nothing reaches a stranger before the maker's addresses are filled in.
*/
namespace ProductionAddresses
{
/** The base address of the live service's REST interface. */
constexpr const char* apiBaseUrl = "https://api.sonivault.invalid/";

/** The address the live service hands out access tokens at. */
constexpr const char* tokenUrl = "https://auth.sonivault.invalid/oauth/token";

/**
    True when the address begins with "https", compared case-sensitively on its first five
    characters: "HTTPS://..." does not pass, so a hand-edited build is caught too.
*/
bool isSecure (const juce::String& address);

/** True when both built-in addresses pass isSecure(). */
bool areBuiltInAddressesSecure();
} // namespace ProductionAddresses
