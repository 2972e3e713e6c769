/*
 * Checks that addresses begin with "https", comparing five characters and respecting upper and
 * lower case.
 */
#include "sv_production_addresses.h"

namespace ProductionAddresses
{
bool isSecure (const juce::String& address)
{
    return address.substring (0, 5) == "https";
}

bool areBuiltInAddressesSecure()
{
    return isSecure (apiBaseUrl) && isSecure (tokenUrl);
}
} // namespace ProductionAddresses
