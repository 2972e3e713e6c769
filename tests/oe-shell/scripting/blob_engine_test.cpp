#include <engine/instrument.h>
#include <engine/oe_pub.h>
#include <scripting/script_host.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

/** The float frames of a two-channel WAVE file as the engine renders it (44-byte header). */
std::vector<float> readRendered (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};

    if (bytes.size() < 44)
        return {};

    std::vector<float> samples ((bytes.size() - 44) / sizeof (float));
    std::memcpy (samples.data(), bytes.data() + 44, samples.size() * sizeof (float));
    return samples;
}

struct Onset
{
    /** The first frame above the threshold, -1 when none is. */
    long frame = -1;
    float peak = 0.0f;
};

Onset findOnset (const std::vector<float>& interleaved, long fromFrame = 0)
{
    Onset found;

    for (size_t i = static_cast<size_t> (fromFrame) * 2; i < interleaved.size(); ++i)
    {
        const float magnitude = std::fabs (interleaved[i]);

        if (found.frame < 0 && magnitude > 1.0e-3f)
            found.frame = static_cast<long> (i / 2);

        found.peak = std::max (found.peak, magnitude);
    }

    return found;
}

/** Renders an engine instance block after block on a thread of its own, as a host would, and
    keeps the loudest sample it produced. */
class PlayingThread
{
public:
    explicit PlayingThread (OndrelEngine::OEPub& instance) : engine (instance)
    {
        float* pointers[] = {left, right};
        const int channels[] = {2, 0};
        engine.setupOutputBuses (pointers, channels);
        engine.prepareAndReleaseLoadLock();
        thread = std::thread (
            [this]
            {
                while (!stopping.load())
                {
                    std::fill (std::begin (left), std::end (left), 0.0f);
                    std::fill (std::begin (right), std::end (right), 0.0f);
                    engine.render (0, 64);
                    engine.advance (64);

                    for (const float value : left)
                        peak.store (std::max (peak.load(), std::fabs (value)));

                    blocks.fetch_add (1);
                    // About real time, so that the offline renders run beside many blocks.
                    std::this_thread::sleep_for (std::chrono::microseconds (1000));
                }
            });
    }

    ~PlayingThread()
    {
        stopping.store (true);
        thread.join();
        engine.setupOutputBuses (nullptr, nullptr);
    }

    OndrelEngine::OEPub& engine;
    float left[64] = {};
    float right[64] = {};
    std::atomic<bool> stopping{false};
    std::atomic<float> peak{0.0f};
    std::atomic<long> blocks{0};
    std::thread thread;
};
} // namespace

TEST (BlobEngine, DemoKitRendersNotesBesideThePlayingInstance)
{
#ifndef OE_DEMO_INSTRUMENTS_DIR
    GTEST_SKIP() << "the demo content is not built here";
#else
    const fs::path content =
        fs::path (OE_DEMO_INSTRUMENTS_DIR) / "Sonivault Ravu" / "Sonivault Ravu_part1.blob";
    ASSERT_TRUE (fs::exists (content)) << content;

    char pattern[] = "/tmp/sv-blob-render-XXXXXX";
    ASSERT_NE (::mkdtemp (pattern), nullptr);
    const fs::path folder = pattern;

    OndrelEngine::OEPub engine;
    OndrelEngine::NodeContainer::Options options;
    options.keepAlive = true;
    options.targetEngine = &engine;
    options.mainSource = "globalThis.blob = new Blob('" + content.string() +
                         "');\n"
                         "if (blob.loadInstrument('Demo Kit') !== true) process.exit(3);\n";

    OndrelEngine::NodeContainer host (options);

    // The content is in place once the main script has run: only then may the host render.
    std::promise<void> loaded;
    host.post ([&loaded] { loaded.set_value(); });
    ASSERT_EQ (loaded.get_future().wait_for (std::chrono::seconds (120)), std::future_status::ready);
    ASSERT_TRUE (host.isRunning()) << "the content opened and the kit loaded";

    if (engine.getInstrument()->getList (OndrelEngine::Instrument::List::groups).size() == 0)
        GTEST_SKIP() << "the demo kit has no zones to play";

    {
        PlayingThread playing (engine);

        // The note must sound before the edits below: a structural edit prepares the instrument
        // again, which stops its voices, and the playing thread may not have rendered one yet.
        host.runScript ("blob.noteOn(36, 100);\n", "note.js");

        for (int wait = 0; wait < 3000 && playing.peak.load() == 0.0f; ++wait)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        EXPECT_GT (playing.peak.load(), 0.0f) << "the playing instance sounds the note the script played";

        const std::string out = folder.string();
        host.runScript (
            "const fail = (code, ...what) => { console.error(...what); process.exit(code); };\n"
            // The kit's own scripts publish, in their order, the pattern's two step rows with its
            // switch and pad, the demo window's knobs and toggles, the kit the combo box chooses
            // with the slice points and lane values kept for the slice editor, the level meter of
            // the output and the part of the waveform's sample that its zone plays.
            "if (blob.parameters.map(p => p.key).join() !== 'steps,levels,play_pattern,pattern_pad,' +\n"
            "    'volume,pan,tune,mute,dynamics,kit,slices,lanes,level,trim')\n"
            "  fail(4, 'parameters', JSON.stringify(blob.parameters));\n"
            // A script added by path publishes its control, ahead of the kit's.
            "const knob = 'on init\\n  declare persistent cutoff\\n  ui_knob(cutoff, 0, 100, 1)\\nend on';\n"
            "if (blob.setStringAtPath('Scripts/0', \"{'Module':'Script', 'Script':'\" + knob + \"'}\") !== "
            "true)\n"
            "  fail(19, 'script');\n"
            "const published = blob.parameters;\n"
            "if (published.length !== 15) fail(20, JSON.stringify(published));\n"
            "const p = published[0];\n"
            "if (p.key !== 'cutoff' || p.minValue !== 0 || p.maxValue !== 100 || p.value !== 0 ||\n"
            "    p.persistence.saveInPreset !== true || typeof p.text !== 'string')\n"
            "  fail(21, JSON.stringify(p));\n"
            // The knob's row holds its value as 0 to 1.
            "if (blob.setValueAtPath('Scripts/0/cutoff', 0.4) !== true) fail(22, 'cutoff');\n"
            "const moved = blob.parameters.find((q) => q.key === 'cutoff');\n"
            "if (Math.abs(moved.value - 40) > 1e-9 || Math.abs(moved.normValue - 0.4) > 1e-9 || moved.text "
            "=== p.text)\n"
            "  fail(23, JSON.stringify(moved));\n"
            "if (blob.getValueAtPath('Groups/0/Name') !== 'Kit') fail(5, "
            "blob.getValueAtPath('Groups/0/Name'));\n"
            "if (blob.renderAudioFile('" +
                out +
                "/kick.wav', 36, 100, false, 1) !== true) fail(6, 'kick');\n"
                "const job = blob.renderAudioFileFromMidi('" +
                out +
                "/two.wav', [[144, 36, 100, 0], [144, 38, 100, 960]], false, 2);\n"
                "if (job.wait() !== true || job.finished !== true) fail(7, 'sequence');\n"
                // The render takes the playing state: at the lowest volume the note is silent.
                "if (blob.setValueAtPath('Volume', 0) !== true) fail(8, 'volume');\n"
                "if (blob.getValueAtPath('Volume') !== 0) fail(9, blob.getValueAtPath('Volume'));\n"
                "if (blob.renderAudioFile('" +
                out +
                "/quiet.wav', 36, 100, false, 1) !== true) fail(10, 'quiet');\n"
                "if (blob.renderAudioFile('" +
                out +
                "/missing/x.wav', 36, 100, false, 1) !== false) fail(11, 'unwritable');\n"
                "const overview = blob.getWaveformOverview(1, 32, 0, 1, 0);\n"
                "if (!(overview instanceof Uint8Array) || overview.length !== 68 || overview[0] !== 1)\n"
                "  fail(12, 'overview', overview);\n"
                "if (blob.getWaveformOverview(1, 32, 0.5, 0.5, 0) !== null) fail(13, 'empty overview');\n"
                "if (JSON.stringify(blob.getMidiDragData()) !== '[]') fail(14, blob.getMidiDragData());\n"
                "blob.noteOff(36);\n"
                // Until silent: the kick rings out; looped, it would ring for ever.
                "if (blob.setValueAtPath('Volume', 0.629961) !== true) fail(15, 'volume back');\n"
                "if (blob.renderAudioFile('" +
                out +
                "/ring.wav', 36, 100, true, 0) !== true) fail(16, 'ring');\n"
                "for (const [row, value] of [['Loop', 1], ['Loop Start', 0], ['Loop End', 20000]])\n"
                "  if (blob.setValueAtPath('Groups/0/Zones/1/' + row, value) !== true) fail(17, row);\n"
                "if (blob.renderAudioFile('" +
                out +
                "/loop.wav', 36, 100, true, 0) !== true) fail(18, 'loop');\n"
                "process.exit(0);\n",
            "render.js");

        ASSERT_TRUE (host.waitUntilStopped (std::chrono::seconds (120)));
        EXPECT_EQ (host.getExitCode(), 0);
        EXPECT_GT (playing.blocks.load(), 0);
    }

    // One beat at 120 BPM and 44.1 kHz: 22050 frames, rendered up to the block at 22080.
    const auto kick = readRendered (folder / "kick.wav");
    EXPECT_EQ (kick.size(), 22144u * 2);
    const auto kickOnset = findOnset (kick);
    EXPECT_GE (kickOnset.frame, 0);
    EXPECT_LT (kickOnset.frame, 64) << "the note starts with the first block";
    EXPECT_GT (kickOnset.peak, 0.05f);

    // The snare at tick 960 (frame 22050) joins in the block from 22016: until then the sequence
    // is the kick alone, rendered the same way.
    const auto two = readRendered (folder / "two.wav");
    ASSERT_EQ (two.size(), 44224u * 2);
    ASSERT_EQ (kick.size(), 22144u * 2);
    long firstDifference = -1;

    for (size_t i = 0; i < kick.size() && firstDifference < 0; ++i)
        if (std::fabs (two[i] - kick[i]) > 1.0e-3f)
            firstDifference = static_cast<long> (i / 2);

    EXPECT_GE (firstDifference, 22016);
    EXPECT_LT (firstDifference, 22080);

    EXPECT_EQ (findOnset (readRendered (folder / "quiet.wav")).frame, -1);

    // The last block of a render with a length fades out linearly; before it the note sounds as it
    // does when rendered until silent.
    const auto ring = readRendered (folder / "ring.wav");
    ASSERT_GE (ring.size(), kick.size());

    for (size_t i = 0; i < kick.size(); ++i)
    {
        const auto frame = static_cast<long> (i / 2);
        const float gain = frame < 22080 ? 1.0f : 1.0f - static_cast<float> (frame - 22080) / 64.0f;
        ASSERT_NEAR (kick[i], ring[i] * gain, 1.0e-5f) << "frame " << frame;
    }

    // The kick rings on past the beat, and stops when it has faded, long before the limit.
    const auto ringFrames = static_cast<long> (readRendered (folder / "ring.wav").size() / 2);
    EXPECT_GT (ringFrames, 22144);
    EXPECT_LT (ringFrames, 44100 * 10);

    // Looped, it stops with the block that reaches 60 s past the length (0): 2646000 frames.
    EXPECT_EQ (fs::file_size (folder / "loop.wav"), 44u + 2646016u * 8u);
    EXPECT_FALSE (fs::exists (folder / "missing"));

    fs::remove_all (folder);
#endif
}
