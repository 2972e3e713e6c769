// sonivault-localapi: sends one request to the running program's local API as one of its known
// clients, for scripts and for trying a route by hand.
//
//   sonivault-localapi [--port N] [--client ID] [--key K] [--method M]
//                      [--data FILE --content-type T] [--raw] PATH?QUERY
//
// It authenticates first (waiting for the program's routes with "block=true"), then sends the
// request with its token and prints the status line, the headers and the body (--raw: the bytes
// exactly as received). The key comes from the options of the per-user data folder
// ($SONIVAULT_DATA_DIR when set) unless --key gives it. The token is never printed: an answer that
// echoes it shows "(removed)" in its place. Exits 0 when the answer's status is 2xx.

#include "sv_local_api_client_request.h"

#include <foundation/sv_settings_defaults.h>
#include <zel/zel_app_options.h>

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: sonivault-localapi [--port N] [--client ID] [--key K] [--method M]\n"
                 "                          [--data FILE --content-type T] [--raw] PATH?QUERY\n"
                 "  --port N          the API's port (default: the first of $SONIVAULT_LOOPBACK_API_PORTS, else 45757)\n"
                 "  --client ID       the known client to authenticate as (default: partner)\n"
                 "  --key K           its key (default: from the options of the data folder)\n"
                 "  --method M        GET (default), POST, PUT or DELETE\n"
                 "  --data FILE       send the file as the request body, with --content-type T\n"
                 "  --raw             print the answer's bytes as received\n";
    return 2;
}

int defaultPort()
{
    const auto ports = juce::SystemStats::getEnvironmentVariable ("SONIVAULT_LOOPBACK_API_PORTS", {});
    const auto first = ports.upToFirstOccurrenceOf (",", false, false).trim();

    if (first.isNotEmpty() && first.containsOnly ("0123456789"))
        return first.getIntValue();

    return 45757;
}

juce::String tokenFor (const juce::String& challenge, const juce::String& key)
{
    const auto utf8 = (challenge + key).toStdString();
    return juce::SHA256 (utf8.data(), utf8.size()).toHexString();
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    auto port = defaultPort();
    juce::String client = "partner", key, method = "GET", contentType, target;
    juce::File dataFile;
    bool raw = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto hasValue = i + 1 < args.size();

        if (arg == "--raw")
            raw = true;
        else if (arg == "--port" && hasValue && args[i + 1].containsOnly ("0123456789"))
            port = args[++i].getIntValue();
        else if (arg == "--client" && hasValue)
            client = args[++i];
        else if (arg == "--key" && hasValue)
            key = args[++i];
        else if (arg == "--method" && hasValue)
            method = args[++i].toUpperCase();
        else if (arg == "--data" && hasValue)
            dataFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--content-type" && hasValue)
            contentType = args[++i];
        else if (!arg.startsWith ("--") && target.isEmpty())
            target = arg;
        else
            return usage();
    }

    if (target.isEmpty() || port <= 0 || port > 65535 || !LocalApiClientRequest::isSafeTarget (target)
        || !LocalApiClientRequest::isSafeToken (method) || !LocalApiClientRequest::isSafeToken (client)
        || !LocalApiClientRequest::isSafeHeaderValue (contentType) || (dataFile != juce::File() && contentType.isEmpty()))
        return usage();

    if (!target.startsWithChar ('/'))
        target = "/" + target;

    if (key.isEmpty())
    {
        initialiseLibraryDefaults (*zel::getAppOptions(), *zel::getUserOptions());
        key = zel::getAppOptions()->getValue (juce::Identifier ("local_api_key_" + client.toLowerCase())).toString();
    }

    if (key.isEmpty())
    {
        std::cerr << "no key for the client \"" << client << "\": give one with --key\n";
        return 2;
    }

    juce::MemoryBlock body;

    if (dataFile != juce::File() && !dataFile.loadFileAsData (body))
    {
        std::cerr << "cannot read " << dataFile.getFullPathName() << "\n";
        return 2;
    }

    // "block=true" holds the answer until the program's routes are registered.
    const auto challengeAnswer =
        LocalApiClientRequest::send (port, "GET", "/api/v1/auth?plug=" + juce::URL::addEscapeChars (client, true)
                                                      + "&instance=1&block=true");

    if (challengeAnswer.status != 200)
    {
        std::cerr << (challengeAnswer.raw.empty() ? juce::String ("no answer from 127.0.0.1:" + juce::String (port))
                                                    : "authentication refused: " + challengeAnswer.statusLine)
                  << "\n";
        return 1;
    }

    const auto challenge = LocalApiClientRequest::readChallenge (challengeAnswer.body);

    if (challenge.isEmpty())
    {
        std::cerr << "the authentication's answer holds no challenge\n";
        return 1;
    }

    const auto token = tokenFor (challenge, key);
    const auto separator = target.containsChar ('?') ? "&" : "?";
    const auto answer = LocalApiClientRequest::send (port, method, target + separator + "auth=" + token, body, contentType);

    if (answer.raw.empty())
    {
        std::cerr << "no answer from 127.0.0.1:" << port << "\n";
        return 1;
    }

    if (raw)
    {
        std::cout << LocalApiClientRequest::withoutToken (answer.raw, token);
    }
    else
    {
        std::cout << LocalApiClientRequest::withoutToken (juce::String (answer.head).replace ("\r\n", "\n").toStdString(), token)
                  << "\n\n";
        const auto shownBody = LocalApiClientRequest::withoutToken (answer.body, token);
        std::cout << shownBody;

        if (!shownBody.empty() && shownBody.back() != '\n')
            std::cout << "\n";
    }

    std::cout.flush();
    return answer.status >= 200 && answer.status < 300 ? 0 : 1;
}
