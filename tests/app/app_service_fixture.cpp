/*
 * Prepares what a program run finds at its start: assets, service ports and stored settings. The
 * ports travel through this process's environment, which AppProcess copies when it spawns the
 * program, so startService() must come before that. Logins and options are written by a separate
 * tool process into the same data folder.
 */
#include "app_service_fixture.h"

#include <stdlib.h>

namespace svtest
{
const juce::String AppServiceTest::password ("secret");

void AppServiceTest::SetUp()
{
    data.createDirectory();

    // A failed ASSERT only leaves this function, so an overriding SetUp() has to check
    // HasFatalFailure() before going on.
    ASSERT_TRUE (authority.made);
    ASSERT_TRUE (getRepositoryAssetsFolder().copyDirectoryTo (assets));
    ASSERT_TRUE (assets.getChildFile ("certificates").createDirectory());
    // Replaces the bundle in the copied assets, so it must follow the copy.
    ASSERT_TRUE (authority.ca.copyFileTo (assets.getChildFile ("certificates/cacert.pem")));
}

::testing::AssertionResult AppServiceTest::startService (const std::function<void (DevServer::Options&)>& tweak)
{
    auto options = makeDevServerOptions (authority, serviceLog);
    options.dataFolder = folder / "service";
    options.users = {{"alice", password.toStdString()}};

    // Runs after the defaults, so a tweak can override them.
    if (tweak)
        tweak (options);

    std::string error;

    if (!service.start (options, error))
        return ::testing::AssertionFailure() << "the stand-in service did not start: " << error;

    // Overwriting (1) lets a restarted service replace the earlier ports.
    setenv ("SONIVAULT_LOCAL_WEB_PORT", juce::String (service.port()).toRawUTF8(), 1);
    setenv ("SONIVAULT_LOCAL_API_PORT", juce::String (service.apiPort()).toRawUTF8(), 1);
    return ::testing::AssertionSuccess();
}

namespace
{
::testing::AssertionResult runOptionsTool (const juce::File& data, const juce::StringArray& arguments)
{
    // Through env, the variable reaches the tool alone.
    juce::StringArray command{"/usr/bin/env", "SONIVAULT_DATA_DIR=" + data.getFullPathName(), SV_OPTIONS_PROGRAM};
    command.addArray (arguments);
    juce::ChildProcess tool;

    if (!tool.start (command) || !tool.waitForProcessToFinish (30000))
        return ::testing::AssertionFailure() << "the options tool did not run";

    if (tool.getExitCode() != 0)
        return ::testing::AssertionFailure() << tool.readAllProcessOutput();

    return ::testing::AssertionSuccess();
}
} // namespace

::testing::AssertionResult AppServiceTest::storeLogin (const juce::String& user, const juce::String& userPassword)
{
    return runOptionsTool (data, {"set-credentials", user, userPassword});
}

::testing::AssertionResult AppServiceTest::setAppOption (const juce::String& key, const juce::String& value)
{
    return runOptionsTool (data, {"set", key, value});
}
} // namespace svtest
