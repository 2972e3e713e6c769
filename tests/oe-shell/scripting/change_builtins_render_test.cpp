// The event builtins that change a note (change_vol, change_tune, change_pan, change_note,
// change_velo), heard: a small instrument of a tone, made into content with the build's tools, is
// rendered offline by sonivault-script once per case with the case's two scripts, and each
// recording's level, balance and pitch are measured against the render without a change. Two
// scripts, as the demo instruments have: both run on the one event, in order, and an absolute
// change in the later one replaces what the earlier one gave the note.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

/** Runs the program with the arguments, its output into the log file; true when it exits with 0. */
bool runProgram (const std::vector<std::string>& arguments, const fs::path& log)
{
    std::vector<std::string> copies (arguments);
    std::vector<char*> argv;

    for (auto& argument : copies)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    pid_t pid = 0;
    const bool started = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);

    if (!started)
        return false;

    int status = 0;
    return waitpid (pid, &status, 0) == pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

std::string readText (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

/** The text as a single-quoted script string. */
std::string quoted (const std::string& text)
{
    std::string out = "'";

    for (const char c : text)
        out += c == '\n' ? std::string ("\\n") : c == '\'' || c == '\\' ? std::string ("\\") + c : std::string (1, c);

    return out + "'";
}

/** A script whose note callback runs the statements (none: a script that changes nothing). */
std::string noteScript (const std::string& statements)
{
    return statements.empty() ? "on init\nend on\n" : "on note\n" + statements + "\nend on\n";
}

/** A two-channel recording of 32-bit floats. */
struct Take
{
    double rate = 0.0;
    std::vector<float> left, right;
};

Take readTake (const fs::path& path)
{
    const auto bytes = readText (path);
    Take take;
    int channels = 0, format = 0;

    const auto u16 = [&bytes] (size_t at) { return (uint32_t)(uint8_t)bytes[at] | (uint32_t)(uint8_t)bytes[at + 1] << 8; };
    const auto u32 = [&u16] (size_t at) { return u16 (at) | u16 (at + 2) << 16; };

    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto id = bytes.substr (at, 4);
        const size_t size = u32 (at + 4);

        if (id == "fmt " && at + 24 <= bytes.size())
        {
            format = (int)u16 (at + 8);
            channels = (int)u16 (at + 10);
            take.rate = u32 (at + 12);
        }
        else if (id == "data" && format == 3 && channels == 2)
        {
            const size_t frames = std::min (size, bytes.size() - at - 8) / 8;

            for (size_t f = 0; f < frames; ++f)
            {
                float pair[2];
                std::memcpy (pair, bytes.data() + at + 8 + f * 8, sizeof (pair));
                take.left.push_back (pair[0]);
                take.right.push_back (pair[1]);
            }
        }

        at += 8 + size + (size & 1);
    }

    return take;
}

/** What is heard of a take from 50 ms to 300 ms: each channel's RMS and the pitch. */
struct Heard
{
    double left = 0.0, right = 0.0, frequency = 0.0;
};

double rms (const std::vector<float>& samples, size_t start, size_t end)
{
    double sum = 0.0;

    for (size_t i = start; i < end; ++i)
        sum += (double)samples[i] * samples[i];

    return end > start ? std::sqrt (sum / (double)(end - start)) : 0.0;
}

/** The fundamental of the channels' sum by its autocorrelation: the shortest period between 60
    and 2000 Hz whose correlation comes near the best one (a whole number of periods correlates as
    well), refined between its neighbours. */
double pitchOf (const Take& take, size_t start)
{
    const size_t length = 4096;
    const auto lowest = (size_t)(take.rate / 2000.0), highest = (size_t)(take.rate / 60.0);

    if (take.left.size() < start + length + highest + 2)
        return 0.0;

    std::vector<double> mono (take.left.size());

    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = (double)take.left[i] + take.right[i];

    std::vector<double> correlation (highest + 2, 0.0);
    double best = 0.0;

    for (size_t lag = lowest; lag <= highest + 1; ++lag)
    {
        double product = 0.0, a = 0.0, b = 0.0;

        for (size_t i = start; i < start + length; ++i)
        {
            product += mono[i] * mono[i + lag];
            a += mono[i] * mono[i];
            b += mono[i + lag] * mono[i + lag];
        }

        correlation[lag] = a > 0.0 && b > 0.0 ? product / std::sqrt (a * b) : 0.0;
        best = std::max (best, correlation[lag]);
    }

    for (size_t lag = lowest + 1; lag <= highest; ++lag)
    {
        const double here = correlation[lag];

        if (here < 0.9 * best || here < correlation[lag - 1] || here < correlation[lag + 1])
            continue;

        const double before = correlation[lag - 1], after = correlation[lag + 1];
        const double bend = before - 2.0 * here + after;
        const double shift = bend != 0.0 ? 0.5 * (before - after) / bend : 0.0;
        return take.rate / ((double)lag + shift);
    }

    return 0.0;
}

Heard hear (const Take& take)
{
    const auto start = (size_t)(0.05 * take.rate), end = (size_t)(0.3 * take.rate);

    if (take.rate <= 0.0 || take.left.size() < end)
        return {};

    return {rms (take.left, start, end), rms (take.right, start, end), pitchOf (take, start)};
}

/** Not compared: a tone played faster decays sooner, so its level differs anyway. */
constexpr double any = std::numeric_limits<double>::quiet_NaN();

/** One render: the two scripts' note statements, the note played, and what the render is heard
    as against the first case (each channel's level and the pitch as factors of that one's). */
struct Case
{
    const char* name;
    const char* first;
    const char* second;
    int note, velocity;
    double left, right, pitch;
};

// dB: 10^(-6/20) = 0.501, 10^(-12/20) = 0.251, 10^(-24/20) = 0.0631. Pan p (0 left, 1 right)
// gives the channels 1 - p + k and p + k with k = 0.828 (p - p^2): at the centre 0.707 each,
// at 0.25 1.280 and 0.573 of the centre's, fully right 0 and 1.414.
const Case cases[] = {
    {"no change", "", "", 60, 100, 1.0, 1.0, 1.0},

    {"an absolute volume", "change_vol(EVENT_ID, -6000, 0)", "", 60, 100, 0.501, 0.501, 1.0},
    {"a relative volume multiplies", "change_vol(EVENT_ID, -6000, 0)\nchange_vol(EVENT_ID, -6000, 1)", "", 60, 100,
     0.251, 0.251, 1.0},
    {"an absolute volume replaces", "change_vol(EVENT_ID, -6000, 1)\nchange_vol(EVENT_ID, -12000, 0)", "", 60, 100,
     0.251, 0.251, 1.0},
    {"a later script's relative volume adds to the earlier one's", "change_vol(EVENT_ID, -24000, 1)",
     "change_vol(EVENT_ID, 0, 1)", 60, 100, 0.0631, 0.0631, 1.0},
    {"a later script's absolute volume replaces the earlier one's", "change_vol(EVENT_ID, -24000, 1)",
     "change_vol(EVENT_ID, 0, 0)", 60, 100, 1.0, 1.0, 1.0},

    {"an absolute tune", "change_tune(EVENT_ID, 1200000, 0)", "", 60, 100, any, any, 2.0},
    {"a relative tune adds", "change_tune(EVENT_ID, 700000, 0)\nchange_tune(EVENT_ID, 500000, 1)", "", 60, 100,
     any, any, 2.0},
    {"an absolute tune replaces", "change_tune(EVENT_ID, 500000, 1)\nchange_tune(EVENT_ID, -1200000, 0)", "", 60,
     100, any, any, 0.5},
    {"a later script's relative tune adds to the earlier one's", "change_tune(EVENT_ID, -500000, 1)",
     "change_tune(EVENT_ID, -700000, 1)", 60, 100, any, any, 0.5},

    {"an absolute pan", "change_pan(EVENT_ID, 1000, 0)", "", 60, 100, 0.0, 1.414, 1.0},
    {"a relative pan adds", "change_pan(EVENT_ID, -1000, 0)\nchange_pan(EVENT_ID, 500, 1)", "", 60, 100, 1.280, 0.573,
     1.0},
    {"an absolute pan replaces", "change_pan(EVENT_ID, 1000, 1)", "change_pan(EVENT_ID, -500, 0)", 60, 100, 1.280,
     0.573, 1.0},

    {"a note an octave up", "change_note(EVENT_ID, 72)", "", 60, 100, any, any, 2.0},
    {"a note an octave down", "change_note(EVENT_ID, EVENT_NOTE - 12)", "", 60, 100, any, any, 0.5},
    {"a later script sees the changed note", "change_note(EVENT_ID, 67)", "change_note(EVENT_ID, EVENT_NOTE + 5)", 60,
     100, any, any, 2.0},

    // The tone's soft layer (velocities 1 to 63) sounds 12 dB below its loud one.
    {"a soft velocity plays the soft layer", "", "", 60, 30, 0.251, 0.251, 1.0},
    {"a velocity lowered into the soft layer", "change_velo(EVENT_ID, 30)", "", 60, 100, 0.251, 0.251, 1.0},
    {"a velocity raised into the loud layer", "change_velo(EVENT_ID, 100)", "", 60, 30, 1.0, 1.0, 1.0},
};
} // namespace

TEST (ChangeBuiltinsRender, EachChangeIsHeardInTheRenderedNote)
{
#if !defined(OE_SCRIPT_TOOL) || !defined(OE_DEMO_INSTRUMENTS_TOOL) || !defined(OE_CONTENT_TOOL)
    GTEST_SKIP() << "sonivault-script or the content tools are not built here";
#else
    char pattern[] = "/tmp/sv-change-render-XXXXXX";
    ASSERT_NE (mkdtemp (pattern), nullptr);
    const fs::path folder = pattern;
    const auto log = folder / "log.txt";
    const auto content = folder / "content";
    ASSERT_TRUE (fs::create_directories (content));

    ASSERT_TRUE (runProgram ({OE_DEMO_INSTRUMENTS_TOOL, OE_CHANGE_TONE_DIR, (folder / "sources").string()}, log))
        << readText (log);
    ASSERT_TRUE (runProgram ({OE_CONTENT_TOOL, "make", (folder / "sources").string(), (content / "Change Tone").string()},
                             log))
        << readText (log);

    std::ostringstream js;
    js << "const fail = (code, ...what) => { console.error(...what); process.exit(code); };\n"
       << "const blob = new Blob(" << quoted ((content / "Change Tone_part1.blob").string()) << ");\n"
       << "if (blob.loadInstrument('Change Tone') !== true) fail(3, 'load');\n";

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        js << "if (blob.setStringAtPath('Scripts/0/Script', " << quoted (noteScript (c.first))
           << ") !== true || blob.setStringAtPath('Scripts/1/Script', " << quoted (noteScript (c.second))
           << ") !== true) fail(4, 'scripts of', " << quoted (c.name) << ");\n"
           << "if (blob.renderAudioFile(" << quoted ((folder / (std::to_string (i) + ".wav")).string()) << ", "
           << c.note << ", " << c.velocity << ", false, 1) !== true) fail(5, 'render of', " << quoted (c.name)
           << ");\n";
    }

    const auto script = folder / "render.js";
    std::ofstream (script) << js.str();
    ASSERT_TRUE (runProgram ({OE_SCRIPT_TOOL, script.string()}, log)) << readText (log);

    const auto reference = hear (readTake (folder / "0.wav"));
    ASSERT_GT (reference.left, 0.01) << "the tone does not sound";
    ASSERT_NEAR (reference.left, reference.right, 1e-6) << "the tone is not in the centre";
    ASSERT_NEAR (reference.frequency, 220.0, 2.0) << "the tone is not the sample's pitch at its root key";

    for (size_t i = 1; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        const auto heard = hear (readTake (folder / (std::to_string (i) + ".wav")));
        ASSERT_GT (heard.left + heard.right, 0.0) << "nothing rendered";

        if (std::isnan (c.left))
        {
            EXPECT_NEAR (heard.left / heard.right, 1.0, 1e-3) << "the balance moved";
        }
        else
        {
            EXPECT_NEAR (heard.left / reference.left, c.left, 0.01 + 0.02 * c.left) << "left level";
            EXPECT_NEAR (heard.right / reference.right, c.right, 0.01 + 0.02 * c.right) << "right level";
        }

        EXPECT_NEAR (heard.frequency / reference.frequency, c.pitch, 0.01 * c.pitch) << "pitch";
    }

    fs::remove_all (folder);
#endif
}
