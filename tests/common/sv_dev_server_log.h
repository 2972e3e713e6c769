#pragma once

// The stand-in web service as the tests start it: free loopback ports, a certificate from the
// test authority, and its request log collected for the test to read.

#include "sv_test_authority.h"

#include <devserver/sv_dev_server.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace svtest
{
/** The stand-in's log lines (method, path, status), written from its threads, read by the test. */
class DevServerLog
{
public:
    /** The function for DevServer::Options::log; this object must outlive the server. */
    std::function<void (const std::string&)> sink()
    {
        return [this] (const std::string& line)
        {
            const std::lock_guard<std::mutex> guard (lock);
            lines.push_back (line);
        };
    }

    /** A copy of every line so far. */
    std::vector<std::string> getLines() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return lines;
    }

    /** How many lines so far pass the test. */
    int count (const std::function<bool (const std::string&)>& test) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return (int)std::count_if (lines.begin(), lines.end(), test);
    }

    /** How many lines name the path as a whole word (" /path "). */
    int countPath (const std::string& path) const
    {
        const auto word = " " + path + " ";
        return count ([&word] (const std::string& line) { return line.find (word) != std::string::npos; });
    }

    /** Starts the log afresh. */
    void clear()
    {
        const std::lock_guard<std::mutex> guard (lock);
        lines.clear();
    }

private:
    mutable std::mutex lock;
    std::vector<std::string> lines;
};

/** Options for the stand-in on free loopback ports with the authority's server certificate,
    logging into the given log. The caller adds its users, data folder and control secret.
*/
inline DevServer::Options makeDevServerOptions (const TestAuthority& authority, DevServerLog& log)
{
    DevServer::Options options;
    options.port = 0;
    options.apiPort = 0;
    options.certificateFile = authority.serverCertificate;
    options.keyFile = authority.serverKey;
    options.log = log.sink();
    return options;
}
} // namespace svtest
