// sonivault-simsampler: a simulated hardware sampler on loopback MIDI ports, until SIGTERM or SIGINT.

#include "sv_simulated_sampler.h"

#include <csignal>
#include <iostream>
#include <string>

#include <pthread.h>

namespace
{
// Goes to stdout for --help and to stderr after a bad argument, so in a normal run main writes
// nothing but the word "ready" to stdout.
const char* const usage =
    "usage: sonivault-simsampler --port NAME --storage FOLDER [options]\n"
    "  --port NAME            publishes the ports NAME.in and NAME.out in $SONIVAULT_MIDI_LOOPBACK_DIR\n"
    "  --storage FOLDER       the sampler's state, created when missing\n"
    "  --fault F              a fault from the start (repeatable): no-reply, late-reply,\n"
    "                         wrong-reply-class, truncated-body, empty-body, counts-beyond-body,\n"
    "                         input-in-use, output-in-use, bad-checksum-once,\n"
    "                         bad-checksum-always, empty-payload, wrong-handle-echo,\n"
    "                         wrong-offset-echo, write-refused-once, write-refused-always,\n"
    "                         job-never-ends, job-fails, no-last-chunk, wrong-close-size,\n"
    "                         os-checksum-refused, os-gives-up, os-offset-past-image,\n"
    "                         ram-slot-skipped, path-lookup-fails\n"
    "  --late-reply-ms N      how late late-reply answers (default 1000)\n"
    "  --device-type N        the device type its ping answers (default 12)\n"
    "  --supported-ids A,B,.. the request ids its ping lists (default those it answers)\n"
    "  --ram-slots N          slots of its sample memory (default 128)\n"
    "  --tracks N             tracks (default 8)\n"
    "  --assign-polls N       status queries a sample load answers \"running\" (default 2)\n"
    "  --demo                 starts an empty sampler with a few short sounds it synthesises in\n"
    "                         /Demo/Drums and /Demo/Synth, four of them in RAM slots 1-4 and on\n"
    "                         tracks 0-3\n"
    "The sample drive is the folder \"sample\" of FOLDER, the raw drive the folder \"raw\";\n"
    "the sample memory is kept in \"simsampler-ram.json\" there, the data storage is the folder\n"
    "\"data\" and a complete OS image is kept as \"os-image.bin\".\n"
    "It prints \"ready\" on stdout once both ports listen, and removes them when it ends.\n";

// Returns the exit status so that a caller can write "return fail (...)". The 2 marks a bad
// command line, apart from the 1 of a sampler that could not start.
int fail (const juce::String& message)
{
    std::cerr << "sonivault-simsampler: " << message << "\n" << usage;
    return 2;
}

// Reads a number from 0 to largest. It writes number before it checks the limit, so "300" with a
// largest of 255 stores 300 and returns false; on false the caller must not use the number.
bool parseNumber (const juce::String& text, int largest, int& number)
{
    // Digits only, so a sign, a space or a hex prefix is refused. Seven digits give at most
    // 9999999, which an int holds.
    if (text.isEmpty() || !text.containsOnly ("0123456789") || text.length() > 7)
        return false;

    number = text.getIntValue();
    return number <= largest;
}
} // namespace

int main (int argc, char** argv)
{
    sv::SimulatedSampler::Options options;
    // Clears any name the options start out with, so that the check after the loop can tell that
    // --port was not given.
    options.portName = {};

    for (int i = 1; i < argc; ++i)
    {
        const juce::String name (argv[i]);

        if (name == "--help" || name == "-h")
        {
            std::cout << usage;
            return 0;
        }

        // A switch without a value has to be handled above the check for a missing value, or it
        // would be refused as the last argument.
        if (name == "--demo")
        {
            options.demo = true;
            continue;
        }

        // An unknown option in last place ends here too, as a missing value.
        if (i + 1 >= argc)
            return fail ("missing value after " + name);

        // Takes the next argument whatever it looks like: "--port --demo" names the port "--demo"
        // and does not switch the demo on.
        const auto value = juce::String::fromUTF8 (argv[++i]);
        int number = 0;

        if (name == "--port")
        {
            options.portName = value;
        }
        else if (name == "--storage")
        {
            // A relative path counts from the working directory; an absolute one is taken as it
            // stands.
            options.storageFolder = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (name == "--fault")
        {
            sv::SimulatedSampler::Fault fault;

            if (!sv::SimulatedSampler::parseFaultName (value, fault))
                return fail ("unknown fault " + value);

            options.faults.insert (fault);
        }
        else if (name == "--late-reply-ms")
        {
            if (!parseNumber (value, 600000, options.lateReplyMs))
                return fail ("bad delay " + value);
        }
        else if (name == "--device-type")
        {
            if (!parseNumber (value, 255, number))
                return fail ("bad device type " + value);

            // The limit of 255 keeps the cast from losing bits: 256 would become 0.
            options.deviceType = (juce::uint8)number;
        }
        else if (name == "--ram-slots")
        {
            if (!parseNumber (value, 0xfffe, options.numRamSlots))
                return fail ("bad slot count " + value);
        }
        else if (name == "--tracks")
        {
            if (!parseNumber (value, 255, options.numTracks))
                return fail ("bad track count " + value);
        }
        else if (name == "--assign-polls")
        {
            if (!parseNumber (value, 1000000, options.assignPollsRunning))
                return fail ("bad poll count " + value);
        }
        else if (name == "--supported-ids")
        {
            // The list replaces the default ids instead of adding to them, and a second
            // --supported-ids replaces the first. An empty value leaves the list empty.
            options.supportedIds.clear();

            for (const auto& id : juce::StringArray::fromTokens (value, ",", {}))
            {
                // Spaces around an id are dropped, so "1, 2" gives 1 and 2, but "1,,2" is refused
                // for its empty part.
                if (!parseNumber (id.trim(), 255, number))
                    return fail ("bad request id " + id);

                options.supportedIds.push_back ((juce::uint8)number);
            }
        }
        else
        {
            return fail ("unknown option " + name);
        }
    }

    // Checked after the loop, so the options may come in any order.
    if (options.portName.isEmpty() || options.storageFolder == juce::File())
        return fail ("--port and --storage are required");

    // The sampler's thread inherits this mask, so the signals reach only the sigwait below.
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGTERM);
    sigaddset (&signals, SIGINT);
    // sigwait needs both signals blocked: left unblocked, their default action would end the
    // process before sampler.stop() runs.
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    sv::SimulatedSampler sampler;
    juce::String error;

    if (!sampler.start (options, error))
    {
        std::cerr << "sonivault-simsampler: " << error << std::endl;
        return 1;
    }

    // The line is flushed at once, so a program that reads it through a pipe and waits for it is
    // not held up by buffering.
    std::cout << "ready" << std::endl;

    int received = 0;
    sigwait (&signals, &received);

    std::cerr << "stopping on signal " << received << std::endl;
    // Runs on the main thread and not inside a signal handler, so it may take locks and wait for
    // threads.
    sampler.stop();
    return 0;
}
