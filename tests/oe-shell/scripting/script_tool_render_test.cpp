#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

/** Runs sonivault-script on a script file; the exit status, or -1 when it did not exit. */
int runTool (const std::string& script)
{
#ifdef OE_SCRIPT_TOOL
    std::string tool = OE_SCRIPT_TOOL;
    std::string file = script;
    char* argv[] = {tool.data(), file.data(), nullptr};
    pid_t pid = 0;

    if (posix_spawn (&pid, tool.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;

    int status = 0;
    waitpid (pid, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
#else
    (void)script;
    return -1;
#endif
}
} // namespace

TEST (ScriptToolRender, DemoKitNoteRendersWithAnOnsetAndAPeak)
{
#if !defined(OE_SCRIPT_TOOL) || !defined(OE_DEMO_INSTRUMENTS_DIR)
    GTEST_SKIP() << "sonivault-script or the demo content is not built here";
#else
    const fs::path content =
        fs::path (OE_DEMO_INSTRUMENTS_DIR) / "Sonivault Ravu" / "Sonivault Ravu_part1.blob";
    char pattern[] = "/tmp/sv-tool-render-XXXXXX";
    ASSERT_NE (mkdtemp (pattern), nullptr);
    const fs::path folder = pattern;
    const auto wave = (folder / "snare.wav").string();

    // The snare (key 38) for one beat at 120 BPM, rendered by the command-line runner.
    const std::string js =
        "const fail = (code, ...what) => { console.error(...what); process.exit(code); };\n"
        "const blob = new Blob('" +
        content.string() +
        "');\n"
        "if (blob.loadInstrument('Demo Kit') !== true) fail(3, 'load');\n"
        "if (blob.getValueAtPath('Groups/0/Zones/2/Root Key') !== 38) fail(4, 'zone');\n"
        "if (!Array.isArray(blob.parameters)) fail(5, 'parameters');\n"
        "if (blob.setValueAtPath('Groups/0/Zones/2/Low Key', 38) !== true) fail(6, 'by path');\n"
        "if (blob.renderAudioFile('" +
        wave + "', 38, 127, false, 1) !== true) fail(7, 'render');\n";
    const auto script = (folder / "render.js").string();
    std::ofstream (script) << js;

    ASSERT_EQ (runTool (script), 0);

    std::ifstream in (wave, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
    ASSERT_EQ (bytes.size(), 44u + 22144u * 8u);
    std::vector<float> samples ((bytes.size() - 44) / sizeof (float));
    std::memcpy (samples.data(), bytes.data() + 44, samples.size() * sizeof (float));

    long onset = -1;
    long peakFrame = -1;
    float peak = 0.0f;

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const float magnitude = std::fabs (samples[i]);

        if (onset < 0 && magnitude > 1.0e-3f)
            onset = static_cast<long> (i / 2);

        if (magnitude > peak)
        {
            peak = magnitude;
            peakFrame = static_cast<long> (i / 2);
        }
    }

    EXPECT_GE (onset, 0);
    EXPECT_LT (onset, 64) << "the note starts with the render";
    EXPECT_GT (peak, 0.05f);
    EXPECT_LE (peak, 4.0f);
    EXPECT_GE (peakFrame, onset);
    EXPECT_LT (peakFrame, 22080) << "the loudest part is the hit, not the faded end";

    fs::remove_all (folder);
#endif
}
