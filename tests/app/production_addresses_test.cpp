// The start-up check of the built-in service addresses: only https passes.

#include <shell/sv_production_addresses.h>

#include <gtest/gtest.h>

TEST (ProductionAddresses, OnlyAddressesBeginningWithHttpsPass)
{
    const struct
    {
        const char* address;
        bool secure;
    } cases[] = {
        {"https://api.example.com/", true},   {"https:", true}, {"http://api.example.com/", false},
        {"HTTPS://api.example.com/", false}, // compared case-sensitively
        {" https://api.example.com/", false}, {"http", false},  {"", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        EXPECT_EQ (ProductionAddresses::isSecure (c.address), c.secure);
    }

    // The installation's own addresses must pass, or every start shows the fatal error.
    EXPECT_TRUE (ProductionAddresses::areBuiltInAddressesSecure());
}
