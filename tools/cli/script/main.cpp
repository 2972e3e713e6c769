// sonivault-script: runs an instrument script headless, in the script host's Node.js environment
// with the objects an instrument's script sees, and exits with the script's exit code.
//
//   sonivault-script <file.js> [--timeout S] [--edition drum|play]
//
// The script runs as the drum edition (Sonivault Ravu) unless --edition says otherwise; the edition
// decides the engine's module forms and the builtins, and the drum edition's MIDI files are saved
// into Sonivault Ravu's export folder.
//
// The status is the code given to process.exit(), process.exitCode once nothing is left to do,
// or 1 after an uncaught error (described on stderr); 124 when the script still ran after
// --timeout seconds and was stopped; 2 for a wrong command line or an unreadable file.

#include <builtins/write_smf_builtin.h>
#include <controls/builtin_controls.h>
#include <engine/edition.h>
#include <scripting/script_host.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace
{
// a script bigger than this is not an instrument script
constexpr std::streamoff maxScriptBytes = 16 * 1024 * 1024;

int usage()
{
    std::cerr << "usage: sonivault-script <file.js> [--timeout S] [--edition drum|play]\n";
    return 2;
}

bool readScript (const std::string& path, std::string& text)
{
    std::ifstream in (path, std::ios::binary);

    if (!in)
        return false;

    in.seekg (0, std::ios::end);
    const auto size = static_cast<std::streamoff> (in.tellg());

    if (size < 0 || size > maxScriptBytes)
        return false;

    in.seekg (0);
    text.resize (static_cast<std::size_t> (size));
    return static_cast<bool> (in.read (text.data(), size));
}
} // namespace

int main (int argc, char** argv)
{
    std::string path;
    std::optional<double> timeoutSeconds;
    auto edition = OndrelEngine::Edition::drum;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "--timeout" && i + 1 < argc)
        {
            char* end = nullptr;
            errno = 0;
            const double seconds = std::strtod (argv[++i], &end);

            if (errno != 0 || end == argv[i] || *end != 0 || !std::isfinite (seconds) || seconds <= 0 ||
                seconds > 1e6)
                return usage();

            timeoutSeconds = seconds;
        }
        else if (arg == "--edition" && i + 1 < argc)
        {
            const std::string name = argv[++i];

            if (name == "drum")
                edition = OndrelEngine::Edition::drum;
            else if (name == "play")
                edition = OndrelEngine::Edition::play;
            else
                return usage();
        }
        else if (path.empty() && !arg.empty() && arg[0] != '-')
        {
            path = arg;
        }
        else
        {
            return usage();
        }
    }

    if (path.empty())
        return usage();

    std::string source;

    if (!readScript (path, source))
    {
        std::cerr << "sonivault-script: cannot read " << path << "\n";
        return 2;
    }

    // The edition first: the engine and the builtins read it as they are made.
    OndrelEngine::setEdition (edition);

    // The user interface's script classes and OndrelEngine.UI, as the instruments have them, and
    // the edition's builtins.
    OndrelControls::installInScriptHost();
    oe_smf_writer::MIDIFile::install (edition == OndrelEngine::Edition::play ? "Sonivault Dadi" : "Sonivault Ravu");

    OndrelEngine::NodeContainer::Options options;
    options.mainSource = std::move (source);
    options.mainName = path;
    options.keepAlive = false;
    OndrelEngine::NodeContainer container (std::move (options));

    if (timeoutSeconds)
    {
        const auto bound =
            std::chrono::milliseconds (static_cast<long long> (std::ceil (*timeoutSeconds * 1000.0)));

        if (!container.waitUntilStopped (bound))
        {
            std::cerr << "sonivault-script: " << path << " still ran after " << *timeoutSeconds
                      << " s; stopped\n";
            container.stop();
            return 124;
        }
    }
    else
    {
        while (!container.waitUntilStopped (std::chrono::hours (1)))
        {
        }
    }

    const auto error = container.getStartError();

    if (!error.empty())
    {
        std::cerr << "sonivault-script: " << error << "\n";
        return 1;
    }

    return container.getExitCode().value_or (1);
}
