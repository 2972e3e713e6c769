// sonivault-modulehost: runs one engine module headless on generated or file audio, a per-voice
// module in a test voice and an effect on a test bus, and reports what it produced.

#include "module_test_kit.h"

#include <engine/module.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace OndrelEngine;

namespace
{
// Only --type is required; every other option has a default set at the top of main().
const char* const usage =
    "usage: sonivault-modulehost --type T [--set \"Row=v\"]... [--input impulse|sine:HZ|noise|file.wav]\n"
    "                            [--rate R] [--seconds S] [--channels N] [--key K] [--out f.wav] [--rows]\n";

// Gives status 2 for every failure it reports, which keeps them apart from 1, the status of a run
// that produced a non-finite sample.
int fail (const std::string& message)
{
    std::fprintf (stderr, "sonivault-modulehost: %s\n", message.c_str());
    return 2;
}

bool readNumber (const char* text, double minimum, double maximum, double& value)
{
    // strtod must consume the whole text, so "48000x" and an empty string fail, and "inf" is
    // stopped by isfinite. Both bounds are inclusive. The value is overwritten even when the
    // answer is false, so a caller must not go on with it then.
    char* end = nullptr;
    value = std::strtod (text, &end);
    return end != text && *end == '\0' && std::isfinite (value) && value >= minimum && value <= maximum;
}
} // namespace

int main (int argc, char** argv)
{
    std::string typeName, input = "noise", outPath;
    std::vector<std::string> assignments;
    double rate = 48000.0, seconds = 1.0, channels = 2.0, key = 60.0;
    bool listRows = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        // Takes the option's value by advancing i, and && stops it before argv is read past its
        // end. Call it at most once per option, as a second call would swallow the next argument.
        auto number = [&] (double minimum, double maximum, double& value)
        {
            return hasValue && readNumber (argv[++i], minimum, maximum, value);
        };

        if (option == "--rows")
            listRows = true;
        else if (option == "--type" && hasValue)
            typeName = argv[++i];
        else if (option == "--set" && hasValue)
            assignments.emplace_back (argv[++i]);
        else if (option == "--input" && hasValue)
            input = argv[++i];
        else if (option == "--out" && hasValue)
            outPath = argv[++i];
        else if (option == "--rate")
        {
            if (!number (8000.0, 384000.0, rate))
                return fail ("--rate takes 8000 to 384000");
        }
        else if (option == "--seconds")
        {
            if (!number (0.001, 600.0, seconds))
                return fail ("--seconds takes 0.001 to 600");
        }
        else if (option == "--channels")
        {
            // 2.5 lies within the range, so the comparison with floor is what rejects fractions
            // before the cast to int further down.
            if (!number (1.0, 8.0, channels) || channels != std::floor (channels))
                return fail ("--channels takes 1 to 8");
        }
        else if (option == "--key")
        {
            if (!number (0.0, 127.0, key) || key != std::floor (key))
                return fail ("--key takes 0 to 127");
        }
        else if (option == "--help" || option == "-h")
        {
            std::fputs (usage, stdout);
            return 0;
        }
        else
        {
            std::fputs (usage, stderr);
            return 2;
        }
    }

    if (typeName.empty())
    {
        std::fputs (usage, stderr);
        return 2;
    }

    // Declared before the module so that it is destroyed after it.
    module_kit::ScopedModuleTypes types;
    std::unique_ptr<Module> module (Module::create (typeName.c_str(), nullptr));

    if (module == nullptr)
        return fail ("no module type \"" + typeName + "\"");

    std::string error;

    // Runs before the --rows branch, so the listing describes the module with its assignments
    // made.
    if (!module_kit::setRows (*module, assignments, error))
        return fail ("cannot set \"" + error + "\": no such numeric row");

    if (listRows)
    {
        std::fputs (module_kit::describeRows (*module).c_str(), stdout);
        return 0;
    }

    // Either cast may give null. A module that is neither kind can still list its rows, which is
    // why --rows is answered before this point.
    auto* effect = dynamic_cast<Effect*> (module.get());
    auto* filter = dynamic_cast<Filter*> (module.get());

    if (effect == nullptr && filter == nullptr)
        return fail ("\"" + typeName + "\" is neither a per-voice module nor an effect; --rows lists its rows");

    // The option ranges keep this between 8 frames (0.001 s at 8000) and 230400000 (600 s at
    // 384000), which fits an int.
    const int frameCount = static_cast<int> (std::lround (seconds * rate));
    const int channelCount = static_cast<int> (channels);
    std::vector<std::vector<float>> audio;

    // The generated kinds are matched first, so a file named noise has to be given with a path,
    // such as ./noise.
    if (input == "impulse")
        audio = module_kit::makeInput (module_kit::InputKind::impulse, channelCount, frameCount, rate);
    else if (input == "noise")
        audio = module_kit::makeInput (module_kit::InputKind::noise, channelCount, frameCount, rate);
    else if (input.rfind ("sine:", 0) == 0)
    {
        double hz = 0.0;

        // Checked here and not in the option loop because the bound needs the final rate: at 48000
        // the highest frequency is 24000, whichever of --rate and --input came first.
        if (!readNumber (input.c_str() + 5, 0.0, rate / 2.0, hz))
            return fail ("sine:HZ takes 0 to half the rate");

        audio = module_kit::makeInput (module_kit::InputKind::sine, channelCount, frameCount, rate, hz);
    }
    else
    {
        double fileRate = 0.0;

        if (!module_kit::readWav (input, audio, fileRate, error))
            return fail (error);

        if (audio.front().empty())
            return fail (input + " holds no frames");

        // A file brings its own channels and length, so --channels and --seconds play no part. Its
        // rate replaces --rate only inside the range that --rate accepts.
        rate = fileRate >= 8000.0 && fileRate <= 384000.0 ? fileRate : rate;
    }

    module_kit::TestContext context (rate);
    const auto result = effect != nullptr
                            ? module_kit::runEffect (*effect, context, audio)
                            : module_kit::runFilter (*filter, context, audio, static_cast<int> (key));

    std::printf ("peak %.6f\nrms %.6f\n", static_cast<double> (result.peak), result.rms);

    if (result.firstNonFinite >= 0)
        std::printf ("first non-finite sample at frame %lld\n", static_cast<long long> (result.firstNonFinite));
    else
        std::printf ("no non-finite sample\n");

    // The report is already printed, so it appears even when writing fails, and output with
    // non-finite samples is written too.
    if (!outPath.empty() && !module_kit::writeWav (outPath, result.output, rate))
        return fail ("cannot write " + outPath);

    return result.firstNonFinite >= 0 ? 1 : 0;
}
