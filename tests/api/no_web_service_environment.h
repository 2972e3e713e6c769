#pragma once

// For test programs whose tests make cloud clients without starting a web service: the service
// addresses of every selection point at a loopback port where nothing listens, so such a client
// fails at once, as it would without a network, and nothing reaches outside the machine. Tests
// that start the stand-in service point the selections at it for their duration.

#include <api/sv_api.h>

#include <gtest/gtest.h>

namespace svapitest
{
class NoWebServiceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const SonivaultApi::ServiceAddresses nowhere{
            SvURL ("https://127.0.0.1:1"), SvURL ("https://127.0.0.1:1"), SvURL ("https://127.0.0.1:1")};

        for (int selection = 0; selection <= 3; ++selection)
            SonivaultApi::setServiceAddresses (selection, nowhere);
    }
};
} // namespace svapitest
