#pragma once

#include "sv_test_support.h"

namespace svtest
{
/** A certificate authority and a server certificate for 127.0.0.1, made in a folder by the
    repository's script for the development web service (it needs the openssl command).
*/
struct TestAuthority
{
    explicit TestAuthority (const juce::File& folder)
        : ca (folder.getChildFile ("ca.pem")), serverCertificate (folder.getChildFile ("server.pem")),
          serverKey (folder.getChildFile ("server.key"))
    {
        const auto script = getRepositoryAssetsFolder().getParentDirectory().getChildFile (
            "tools/standins/devserver/make-test-ca.sh");
        juce::ChildProcess process;

        made = process.start (
                   juce::StringArray{"/bin/sh", script.getFullPathName(), folder.getFullPathName()}) &&
               process.waitForProcessToFinish (60000) && process.getExitCode() == 0 && ca.existsAsFile() &&
               serverCertificate.existsAsFile() && serverKey.existsAsFile();
    }

    juce::File ca, serverCertificate, serverKey;
    bool made = false;
};
} // namespace svtest
