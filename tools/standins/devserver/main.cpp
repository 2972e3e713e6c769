// sonivault-devserver: runs DevServer until SIGTERM or SIGINT.

#include "sv_dev_server.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include <pthread.h>

namespace
{
const char* const usage =
    "usage: sonivault-devserver --cert FILE --key FILE [options]\n"
    "  --port N             token and web site port (default 3000; 0 picks a free one)\n"
    "  --api-port N         API port (default 3001; 0 picks a free one)\n"
    "  --web-page-port N    plain HTTP port of the news pages (default 0: a free one)\n"
    "  --cert FILE          server certificate, PEM\n"
    "  --key FILE           its private key, PEM\n"
    "  --data FOLDER        the server's state, created when missing\n"
    "  --user NAME:PASSWORD an account it accepts (repeatable)\n"
    "  --demo-account NAME  that account starts with demo figures (points, plan, storage) and\n"
    "                       demo collections; with any, other authors' collections are found\n"
    "                       in the collection search\n"
    "  --control-secret S   turns on the fault control routes, which need header X-Control-Secret: S\n"
    "  --extra-library-items N  a new library also gets N generated samples (a large first sync)\n"
    "  --extra-product-items N  every product's item listing also gets N generated samples\n"
    "  --library-page-delay MS  every page of the library listing waits MS milliseconds (a slow sync)\n"
    "On start it prints \"port=<n>\", \"api_port=<n>\" and \"web_page_port=<n>\" on stdout, one a\n"
    "line; log lines go to stderr.\n";

bool parsePort (const std::string& text, int& port)
{
    if (text.empty() || text.find_first_not_of ("0123456789") != std::string::npos || text.size() > 5)
        return false;

    port = std::stoi (text);
    return port <= 65535;
}

bool parseCount (const std::string& text, int largest, int& count)
{
    if (text.empty() || text.find_first_not_of ("0123456789") != std::string::npos || text.size() > 7)
        return false;

    count = std::stoi (text);
    return count <= largest;
}

juce::File absoluteFile (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

int fail (const std::string& message)
{
    std::cerr << "sonivault-devserver: " << message << "\n" << usage;
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    DevServer::Options options;

    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];

        if (name == "--help" || name == "-h")
        {
            std::cout << usage;
            return 0;
        }

        if (i + 1 >= argc)
            return fail ("missing value after " + name);

        const std::string value = argv[++i];

        if (name == "--port")
        {
            if (!parsePort (value, options.port))
                return fail ("bad port " + value);
        }
        else if (name == "--api-port")
        {
            if (!parsePort (value, options.apiPort))
                return fail ("bad port " + value);
        }
        else if (name == "--web-page-port")
        {
            if (!parsePort (value, options.webPagePort))
                return fail ("bad port " + value);
        }
        else if (name == "--cert")
        {
            options.certificateFile = absoluteFile (value);
        }
        else if (name == "--key")
        {
            options.keyFile = absoluteFile (value);
        }
        else if (name == "--data")
        {
            options.dataFolder = absoluteFile (value);
        }
        else if (name == "--user")
        {
            std::string user, password;

            // The value is not repeated in the message: it holds a password.
            if (!DevServer::parseUserArgument (value, user, password))
                return fail ("--user needs NAME:PASSWORD");

            options.users[user] = password;
        }
        else if (name == "--demo-account")
        {
            options.demoAccounts.insert (value);
        }
        else if (name == "--control-secret")
        {
            options.controlSecret = value;
        }
        else if (name == "--extra-library-items")
        {
            if (!parseCount (value, 1000000, options.extraLibraryItems))
                return fail ("bad item count " + value);
        }
        else if (name == "--extra-product-items")
        {
            if (!parseCount (value, 1000000, options.extraProductItems))
                return fail ("bad item count " + value);
        }
        else if (name == "--library-page-delay")
        {
            if (!parseCount (value, 600000, options.libraryPageDelayMs))
                return fail ("bad delay " + value);
        }
        else
        {
            return fail ("unknown option " + name);
        }
    }

    if (options.certificateFile == juce::File() || options.keyFile == juce::File())
        return fail ("--cert and --key are required");

    // The server's threads inherit this mask, so the signals reach only the sigwait below.
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGTERM);
    sigaddset (&signals, SIGINT);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    DevServer server;
    std::string error;

    if (!server.start (options, error))
    {
        std::cerr << "sonivault-devserver: " << error << std::endl;
        return 1;
    }

    std::cout << "port=" << server.port() << "\n"
              << "api_port=" << server.apiPort() << "\n"
              << "web_page_port=" << server.webPagePort() << std::endl;

    int received = 0;
    sigwait (&signals, &received);

    std::cerr << "stopping on signal " << received << std::endl;
    server.stop();
    return 0;
}
