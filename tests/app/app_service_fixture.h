#pragma once

// What the end-to-end tests of the real program share: a data folder, the repository's assets
// with the test authority's certificate in the bundle, and the local stand-in of the web service
// on free ports that the program finds in its environment.

#include <common/sv_dev_server_log.h>
#include <common/sv_test_authority.h>
#include <common/sv_test_support.h>
#include <devserver/sv_dev_server.h>

#include <gtest/gtest.h>

#include <functional>

namespace svtest
{
/**
    A test of the real program against the stand-in service. SetUp() makes the data folder and
    the assets folder, whose bundle trusts the test authority; a test starts the service itself,
    with what it needs changed in its options, and stores a login when no login window is to wait
    for a user.
*/
class AppServiceTest : public ::testing::Test
{
protected:
    void SetUp() override;

    /** Starts the service for the user "alice" with the password below, its state in the test's
        folder "service", and tells the program its ports. The tweak changes the options before
        the start: faults, demo accounts, a control secret, fixed ports.
    */
    ::testing::AssertionResult startService (const std::function<void (DevServer::Options&)>& tweak = {});

    /** Stores the login in the data folder as the run script does, with the options tool. */
    ::testing::AssertionResult storeLogin (const juce::String& user, const juce::String& userPassword);

    /** Writes one application option into the data folder before the program starts. */
    ::testing::AssertionResult setAppOption (const juce::String& key, const juce::String& value);

    static const juce::String password;

    TempFolder folder;
    juce::File data{folder / "data"};
    juce::File assets{folder / "assets"};
    TestAuthority authority{folder / "ca"};
    DevServerLog serviceLog;
    DevServer service;
};
} // namespace svtest
