#include "engine_test_recorder.h"

#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/oe_pub.h>
#include <engine/render_lock.h>
#include <engine/sample_overview.h>
#include <engine/streamed_sample.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace OndrelEngine;
namespace fs = std::filesystem;
using TimedMidiEvent = OEPub::TimedMidiEvent;

namespace
{
/** A folder of its own under the system's temporary folder, removed with everything in it. */
struct TemporaryFolder
{
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "oe-render-XXXXXX").string();
        path = ::mkdtemp (pattern.data()) != nullptr ? pattern : std::string();
    }

    ~TemporaryFolder()
    {
        std::error_code ignored;
        fs::permissions (path, fs::perms::owner_all, ignored);
        fs::remove_all (path, ignored);
    }

    std::string file (const char* name) const { return (fs::path (path) / name).string(); }

    std::string path;
};

std::vector<uint8_t> readBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

uint32_t u32At (const std::vector<uint8_t>& bytes, size_t offset)
{
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
           (static_cast<uint32_t> (bytes[offset + 3]) << 24);
}

uint16_t u16At (const std::vector<uint8_t>& bytes, size_t offset)
{
    return static_cast<uint16_t> (bytes[offset] | (bytes[offset + 1] << 8));
}

/** A render instance made from a playing one at the given rate, with an empty instrument. */
std::unique_ptr<OEPub> renderInstance (float sampleRate = 44100.0f)
{
    OEPub playing;
    playing.setSampleRate (sampleRate);
    auto instance = OEPub::createWithSettingsOf (playing);
    instance->loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
    return instance;
}

std::vector<TimedMidiEvent> oneNote (uint32_t time = 0)
{
    return {{144, 60, 100, 0, time}};
}

/** The block start at which each note-on reached the instrument. */
struct NoteClock : OndrelEngine::ScriptRuntime::Listener
{
    explicit NoteClock (OEPub& pub) : instance (pub) { starts.reserve (64); }

    void eventDispatched (const ScriptEvent&) override {}

    void midiProcessed (int status, int, int, float) override
    {
        if (status == 144 && starts.size() < starts.capacity())
            starts.push_back (instance.getEngineContext().sampleClock.load());
    }

    OEPub& instance;
    std::vector<uint32_t> starts;
};
} // namespace

//==============================================================================
TEST (OfflineRender, FileHoldsTheBlocksUpToTheLengthWithAFinishedHeader)
{
    // lengthInBeats counts beats; at 120 BPM a beat is 22050 frames at 44.1 kHz.
    struct Case
    {
        float sampleRate;
        uint16_t beats;
        bool untilSilent;
        uint32_t frames;
    };

    const Case cases[] = {
        {44100.0f, 0, false, 64},    // one block, the one starting at the length
        {44100.0f, 0, true, 64},     // nothing sounds: the first block past the length ends it
        {44100.0f, 1, false, 22144}, // 22050 frames: blocks up to the one starting at 22080
        {200.0f, 1, false, 192},     // 100 frames: three blocks
        {48000.0f, 1, false, 24064}, // 24000 frames
        {6400.0f, 0, false, 64},     // a low rate keeps the header's rate
    };

    TemporaryFolder folder;

    for (const auto& c : cases)
    {
        auto pub = renderInstance (c.sampleRate);
        const auto path = folder.file ("out.wav");
        ASSERT_TRUE (pub->renderAudioFile (path, oneNote(), c.untilSilent, c.beats));

        const auto bytes = readBytes (path);
        const uint32_t dataBytes = c.frames * 8;
        ASSERT_EQ (bytes.size(), 44 + dataBytes) << c.sampleRate << " " << c.beats;
        EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 4), "RIFF");
        EXPECT_EQ (u32At (bytes, 4), dataBytes + 36);
        EXPECT_EQ (std::string (bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
        EXPECT_EQ (u32At (bytes, 16), 16u);
        EXPECT_EQ (u16At (bytes, 20), 3) << "IEEE float";
        EXPECT_EQ (u16At (bytes, 22), 2);
        EXPECT_EQ (u32At (bytes, 24), static_cast<uint32_t> (c.sampleRate));
        EXPECT_EQ (u32At (bytes, 28), static_cast<uint32_t> (c.sampleRate) * 8);
        EXPECT_EQ (u16At (bytes, 32), 8);
        EXPECT_EQ (u16At (bytes, 34), 32);
        EXPECT_EQ (std::string (bytes.begin() + 36, bytes.begin() + 40), "data");
        EXPECT_EQ (u32At (bytes, 40), dataBytes);
    }

    // Nothing but the file itself is left in the folder.
    EXPECT_EQ (std::distance (fs::directory_iterator (folder.path), fs::directory_iterator()), 1);
}

TEST (OfflineRender, HeaderForAnyFrameAndChannelCount)
{
    struct Case
    {
        int frames, channels;
        uint32_t dataBytes;
    };

    const Case cases[] = {{0, 0, 0}, {100, 2, 800}, {3, 1, 12}, {-5, 2, 0}};
    OEPub pub;

    for (const auto& c : cases)
    {
        std::FILE* stream = std::tmpfile();
        ASSERT_NE (stream, nullptr);
        ASSERT_TRUE (std::fputs ("placeholder text that the header overwrites from the start", stream) >= 0);
        ASSERT_TRUE (pub.writeWaveHeader (stream, c.frames, c.channels));
        std::fflush (stream);
        std::rewind (stream);
        std::vector<uint8_t> bytes (44);
        ASSERT_EQ (std::fread (bytes.data(), 1, bytes.size(), stream), bytes.size());
        std::fclose (stream);

        EXPECT_EQ (u32At (bytes, 40), c.dataBytes) << c.frames << " × " << c.channels;
        EXPECT_EQ (u32At (bytes, 4), c.dataBytes + 36);
        EXPECT_EQ (u16At (bytes, 22), c.channels < 0 ? 0 : c.channels);
        EXPECT_EQ (u16At (bytes, 32), (c.channels < 0 ? 0 : c.channels) * 4);
    }

    EXPECT_FALSE (pub.writeWaveHeader (nullptr, 1, 2));
}

TEST (OfflineRender, EventsStartAtTheBlockHoldingTheirFrame)
{
    // At 120 BPM and 44.1 kHz tick 960 is frame 22050, inside the block that starts at 22016.
    auto pub = renderInstance();
    NoteClock clock (*pub);
    pub->getInstrument()->getScriptRuntime().setListener (&clock);

    TemporaryFolder folder;
    std::vector<TimedMidiEvent> events = {
        {144, 60, 100, 0, 0}, {144, 62, 100, 0, 1}, {144, 64, 100, 0, 960}, {144, 65, 100, 0, 3840}};
    ASSERT_TRUE (pub->renderAudioFile (folder.file ("events.wav"), events, false, 2));

    // Tick 3840 is beat 4, past the two-beat length: it is never sent.
    EXPECT_EQ (clock.starts, (std::vector<uint32_t>{0, 0, 22016}));
    pub->getInstrument()->getScriptRuntime().setListener (nullptr);
}

TEST (OfflineRender, RefusedWithoutInstrumentEventsOrAWritableFile)
{
    TemporaryFolder folder;
    const auto good = folder.file ("good.wav");
    {
        std::ofstream (good) << "the old file";
    }

    OEPub playing;
    auto withoutInstrument = OEPub::createWithSettingsOf (playing);
    EXPECT_FALSE (withoutInstrument->renderAudioFile (good, oneNote(), false, 1));

    auto pub = renderInstance();
    EXPECT_FALSE (pub->renderAudioFile (good, {}, false, 1));
    EXPECT_FALSE (pub->renderAudioFile (folder.file ("missing/folder/out.wav"), oneNote(), false, 1));

    // A folder the file cannot be created in (root may write anywhere, so only as another user).
    if (::geteuid() != 0)
    {
        const auto locked = folder.file ("locked");
        fs::create_directory (locked);
        fs::permissions (locked, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE (pub->renderAudioFile (locked + "/out.wav", oneNote(), false, 1));
        EXPECT_FALSE (fs::exists (locked + "/out.wav"));
    }

    EXPECT_EQ (readBytes (good).size(), std::string ("the old file").size());
}

TEST (OfflineRender, AWriteFailingMidwayKeepsTheOldFile)
{
    TemporaryFolder folder;
    const auto good = folder.file ("good.wav");
    const std::string oldText = "the old file";
    {
        std::ofstream (good) << oldText;
    }

    // The child may write 16 KiB: the header and a few blocks go through, then a write fails
    // (the size-limit signal ignored, so the write reports the error instead).
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit{16384, 16384};
        ::setrlimit (RLIMIT_FSIZE, &limit);
        auto pub = renderInstance();
        const bool rendered = pub->renderAudioFile (good, oneNote(), false, 4);
        std::_Exit (rendered ? 1 : 0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "the failed write is reported";

    const auto bytes = readBytes (good);
    EXPECT_EQ (std::string (bytes.begin(), bytes.end()), oldText);
    EXPECT_EQ (std::distance (fs::directory_iterator (folder.path), fs::directory_iterator()), 1)
        << "no partial file is left beside it";
}

//==============================================================================
// Kills while a render is written: a child run of this program renders one file again and again,
// each render at a sample rate of its own (which its header keeps), until it is killed with
// SIGKILL at a moment of the test's choosing. The file must then be the last render the child saw
// done or a newer one, whole, and what the killed writers left half-written must go.
namespace
{
constexpr const char* killedFolderVariable = "OE_KILLED_RENDER_FOLDER";
constexpr const char* killedRunVariable = "OE_KILLED_RENDER_RUN";
constexpr uint16_t killedRenderBeats = 16;

/** The rate of render n of run `run`: no two renders of the test share one. */
uint32_t killedRenderRate (int run, int n)
{
    return static_cast<uint32_t> (8000 + run * 1000 + n);
}

/** The frames of a render of that many beats at 120 BPM: the blocks up to the one at the length. */
uint32_t renderedFrames (uint32_t rate, uint16_t beats)
{
    const uint64_t length = static_cast<uint64_t> (beats) * rate / 2;
    return static_cast<uint32_t> ((length + 63) / 64 + 1) * 64;
}

std::string marksOf (const std::string& folder, int run)
{
    return folder + "/run" + std::to_string (run) + ".marks";
}

/** The complete lines of a marks file: a line cut by the kill has no line end yet. */
std::vector<std::string> completeLines (const std::string& path)
{
    const auto bytes = readBytes (path);
    std::vector<std::string> lines;
    std::string line;

    for (const auto byte : bytes)
    {
        if (byte != '\n')
        {
            line += static_cast<char> (byte);
            continue;
        }

        lines.push_back (line);
        line.clear();
    }

    return lines;
}

/** Starts this program again with only the child test, its folder and run in the environment. */
pid_t spawnRenderChild (const std::string& folder, int run)
{
    char self[4096] = {};
    const auto length = ::readlink ("/proc/self/exe", self, sizeof (self) - 1);

    if (length <= 0)
        return -1;

    std::vector<std::string> arguments = {self, "--gtest_also_run_disabled_tests",
                                          "--gtest_filter=OfflineRenderKilledChild.*"};
    std::vector<std::string> variables = {std::string (killedFolderVariable) + "=" + folder,
                                          std::string (killedRunVariable) + "=" + std::to_string (run)};

    for (char** variable = environ; *variable != nullptr; ++variable)
        variables.emplace_back (*variable);

    std::vector<char*> argv, envp;

    for (auto& argument : arguments)
        argv.push_back (argument.data());

    for (auto& variable : variables)
        envp.push_back (variable.data());

    argv.push_back (nullptr);
    envp.push_back (nullptr);

    const auto output = folder + "/run" + std::to_string (run) + ".out";
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_addopen (&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    pid_t child = -1;
    const int failed = ::posix_spawn (&child, self, &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy (&actions);
    return failed == 0 ? child : -1;
}

/** Whether something beside the rendered file and the test's own files lies in the folder. */
bool holdsATemporary (const std::string& folder)
{
    std::error_code ignored;

    for (const auto& entry : fs::directory_iterator (folder, ignored))
    {
        const auto name = entry.path().filename().string();

        if (name != "take.wav" && name.rfind ("run", 0) != 0)
            return true;
    }

    return false;
}
} // namespace

TEST (OfflineRenderKilledChild, DISABLED_RendersTheFileUntilKilled)
{
    const char* folder = std::getenv (killedFolderVariable);
    const char* run = std::getenv (killedRunVariable);

    if (folder == nullptr || run == nullptr)
        GTEST_SKIP() << "run by OfflineRenderKilled.TheFileIsTheLastRenderDoneOrANewerOneWhole";

    const int runNumber = std::atoi (run);
    const int marks = ::open (marksOf (folder, runNumber).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE (marks, 0);

    for (int n = 0; n < 100000; ++n)
    {
        auto pub = renderInstance (static_cast<float> (killedRenderRate (runNumber, n)));
        ASSERT_TRUE (pub->renderAudioFile (std::string (folder) + "/take.wav", oneNote(), false, killedRenderBeats));

        // One write of the whole line: a kill leaves it whole or leaves none of it.
        const auto line = std::to_string (n) + "\n";
        ASSERT_EQ (::write (marks, line.data(), line.size()), static_cast<ssize_t> (line.size()));
    }
}

TEST (OfflineRenderKilled, TheFileIsTheLastRenderDoneOrANewerOneWhole)
{
    TemporaryFolder folder;
    const auto take = folder.file ("take.wav");
    const auto seed = std::random_device()();
    SCOPED_TRACE ("seed " + std::to_string (seed));
    std::mt19937 random (seed);

    for (int run = 0; run < 22; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        const auto child = spawnRenderChild (folder.path, run);
        ASSERT_GT (child, 0);

        // The kill comes after one to three renders were seen done: for every other run while a
        // temporary file lies beside the rendered one, for the others after a random pause.
        const auto wanted = 1 + static_cast<size_t> (random() % 3);
        const auto marks = marksOf (folder.path, run);
        bool ended = false;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes (1);

        const auto waitFor = [&] (const auto& hasCome)
        {
            while (!hasCome() && std::chrono::steady_clock::now() < giveUp)
            {
                if (::waitpid (child, nullptr, WNOHANG) == child)
                {
                    ended = true;
                    return;
                }

                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
        };

        waitFor ([&] { return completeLines (marks).size() >= wanted; });

        if (run % 2 == 0)
            waitFor ([&] { return holdsATemporary (folder.path); });
        else
            std::this_thread::sleep_for (std::chrono::microseconds (random() % 20000));

        if (!ended)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, nullptr, 0);
        }

        const auto done = completeLines (marks);
        const auto output = readBytes (folder.file (("run" + std::to_string (run) + ".out").c_str()));
        ASSERT_FALSE (ended) << "the child ended by itself: " << std::string (output.begin(), output.end());
        ASSERT_GE (done.size(), wanted) << "the child rendered nothing within a minute";

        const auto bytes = readBytes (take);
        ASSERT_GE (bytes.size(), 44u) << "no whole file";
        const auto rate = u32At (bytes, 24);
        const auto dataBytes = renderedFrames (rate, killedRenderBeats) * 8;
        ASSERT_EQ (bytes.size(), 44 + dataBytes) << "the file is cut or mixed";
        EXPECT_EQ (u32At (bytes, 40), dataBytes);
        EXPECT_EQ (u32At (bytes, 4), dataBytes + 36);
        EXPECT_GE (rate, killedRenderRate (run, std::stoi (done.back()))) << "a render seen done is lost";
    }

    // A render here clears what the killed writers left of the same file; a temporary of a live
    // writer (this process, writing another render) and one of another file stay.
    const auto live = take + ".tmp-" + std::to_string (::getpid()) + "-abcdef";
    const auto other = folder.file ("other.wav.tmp-1-abcdef");
    std::ofstream (live) << "live";
    std::ofstream (other) << "other";
    ASSERT_TRUE (renderInstance()->renderAudioFile (take, oneNote(), false, 1));

    std::vector<std::string> left;

    for (const auto& entry : fs::directory_iterator (folder.path))
        if (const auto name = entry.path().filename().string(); name.rfind ("run", 0) != 0)
            left.push_back (name);

    std::sort (left.begin(), left.end());
    EXPECT_EQ (left, (std::vector<std::string>{"other.wav.tmp-1-abcdef", "take.wav",
                                               fs::path (live).filename().string()}));
}

//==============================================================================
namespace
{
std::string dragInstrument (const std::string& handler)
{
    return "{ 'Module':'Instrument', 'Scripts':[{'Module':'Script', 'Script':'on init\\nend on'}, "
           "{'Module':'Script', 'Script':'" +
           handler +
           "'}, {'Module':'Script', 'Script':'on midi_drag\\n  MIDI_DRAG_DATA[0] = 1\\n  "
           "MIDI_DRAG_DATA[1] = 9469952\\nend on'}], 'Voice Groups':[{'Module':'VoiceGroup'}] }";
}

/** status << 16 | data1 << 8 | data2, as the handlers write an event. */
constexpr int32_t packed (int status, int data1, int data2)
{
    return status << 16 | data1 << 8 | data2;
}
} // namespace

namespace OndrelEngine
{
bool operator== (const OEPub::TimedMidiEvent& a, const OEPub::TimedMidiEvent& b)
{
    return a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2 && a.time == b.time;
}

void PrintTo (const OEPub::TimedMidiEvent& e, std::ostream* out)
{
    *out << "(" << int (e.status) << " " << int (e.data1) << " " << int (e.data2) << " @" << e.time << ")";
}
} // namespace OndrelEngine

TEST (MidiDragData, FirstHandlerEventsSortedStablyByTime)
{
    // Captured out of order, two at time 480 (the note-on before its own release), ended by a
    // status of 0; the third script's handler never runs.
    const std::string handler = "on midi_drag\\n"
                                "  MIDI_DRAG_DATA[0] = 480\\n  MIDI_DRAG_DATA[1] = " +
                                std::to_string (packed (144, 62, 90)) +
                                "\\n"
                                "  MIDI_DRAG_DATA[2] = 0\\n  MIDI_DRAG_DATA[3] = " +
                                std::to_string (packed (144, 60, 100)) +
                                "\\n"
                                "  MIDI_DRAG_DATA[4] = 480\\n  MIDI_DRAG_DATA[5] = " +
                                std::to_string (packed (128, 60, 0)) +
                                "\\n"
                                "  MIDI_DRAG_DATA[6] = 240\\n  MIDI_DRAG_DATA[7] = " +
                                std::to_string (packed (176, 64, 127)) +
                                "\\n"
                                "  MIDI_DRAG_DATA[9] = 0\\n"
                                "  MIDI_DRAG_DATA[10] = 960\\n  MIDI_DRAG_DATA[11] = " +
                                std::to_string (packed (128, 62, 0)) + "\\nend on";

    OEPub pub;
    pub.loadInstrumentState (dragInstrument (handler).c_str());

    const std::vector<TimedMidiEvent> expected = {
        {144, 60, 100, 0, 0}, {176, 64, 127, 0, 240}, {144, 62, 90, 0, 480}, {128, 60, 0, 0, 480}};
    EXPECT_EQ (pub.getMidiDragData(), expected);

    // The handler writes the whole list each time: nothing is kept from one call to the next.
    EXPECT_EQ (pub.getMidiDragData(), expected);
}

TEST (MidiDragData, EmptyWithoutEventsOrInstrument)
{
    struct Case
    {
        const char* name;
        std::string handler;
    };

    const Case cases[] = {
        {"no events written", "on midi_drag\\n  MIDI_DRAG_DATA[0] = 5\\nend on"},
        {"first element no event",
         "on midi_drag\\n  MIDI_DRAG_DATA[0] = 5\\n  MIDI_DRAG_DATA[1] = 65535\\nend on"},
        {"no handler before the third", "on init\\nend on"},
    };

    for (const auto& c : cases)
    {
        OEPub pub;
        pub.loadInstrumentState (dragInstrument (c.handler).c_str());
        const auto events = pub.getMidiDragData();

        if (c.handler.find ("midi_drag") != std::string::npos)
            EXPECT_TRUE (events.empty()) << c.name;
        else
            EXPECT_EQ (events, (std::vector<TimedMidiEvent>{{144, 128, 0, 0, 1}})) << c.name;
    }

    OEPub playing;
    EXPECT_TRUE (OEPub::createWithSettingsOf (playing)->getMidiDragData().empty());
}

TEST (MidiDragData, HandlerRunsAtABlockStartWhileTheInstanceRenders)
{
    // The audio thread renders throughout: the handler runs between its blocks, never beside one.
    const std::string handler = "on midi_drag\\n  MIDI_DRAG_DATA[0] = 7\\n  MIDI_DRAG_DATA[1] = " +
                                std::to_string (packed (144, 61, 64)) + "\\nend on";
    OEPub pub;
    pub.loadInstrumentState (dragInstrument (handler).c_str());
    const int channels[] = {2, 0};
    pub.setupOutputBuses (nullptr, channels);
    pub.prepareAndReleaseLoadLock();

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio (
        [&]
        {
            while (!stop.load())
            {
                pub.render (0, 64);
                pub.advance (64);
                blocks.fetch_add (1);
            }
        });

    while (blocks.load() == 0)
        std::this_thread::yield();

    const auto events = pub.getMidiDragData();
    stop.store (true);
    audio.join();

    EXPECT_EQ (events, (std::vector<TimedMidiEvent>{{144, 61, 64, 0, 7}}));
}

//==============================================================================
namespace
{
/** An instrument with one group holding one zone whose sample has a stored overview. */
struct OverviewInstance
{
    OverviewInstance()
    {
        pub.loadInstrumentState ("{ 'Module':'Instrument', 'Groups':[{'Module':'Group', "
                                 "'Zones':[{'Module':'Zone', 'Sample':'Tone'}]}], "
                                 "'Voice Groups':[{'Module':'VoiceGroup'}] }");
        zone = pub.getInstrument()->getScriptRuntime().zoneById (1);

        if (zone != nullptr)
            zone->bindSample (pub.getSamplePool());

        if (zone == nullptr || zone->sample == nullptr)
            return;

        // A ramp from -1 to 1 over 1000 frames, summarised in 100 points.
        std::vector<int16_t> ramp (1000);

        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = static_cast<int16_t> (-32767 + static_cast<int> (i) * 65534 / 999);

        auto* sample = zone->sample;
        sample->frames = 1000;
        sample->overview =
            SampleOverview::buildOverview (ramp.data(), 1000, 16, 100, 1.0f, sample->overviewBytes);
    }

    OEPub pub;
    Zone* zone = nullptr;
};
} // namespace

TEST (WaveformOverview, FromTheStoredOverviewWithPositionsAndPointsHeld)
{
    OverviewInstance instance;
    ASSERT_NE (instance.zone, nullptr);
    ASSERT_NE (instance.zone->sample, nullptr);
    ASSERT_NE (instance.zone->sample->overview, nullptr);
    const auto* sample = instance.zone->sample;

    std::vector<uint8_t> expected (SampleOverview::sizeFor (10));
    ASSERT_TRUE (SampleOverview::resampleOverview (expected.data(), 10, sample->overview.get(),
                                                   sample->overviewBytes, 0.0, 1.0, 1.0f));

    struct Case
    {
        const char* name;
        float start, end;
        float result;
    };

    const Case cases[] = {
        {"whole sample", 0.0f, 1.0f, 1.0f},
        {"positions held to 0..1", -3.0f, 7.0f, 1.0f},
    };

    for (const auto& c : cases)
    {
        std::vector<uint8_t> out (expected.size(), 0xEE);
        EXPECT_EQ (instance.pub.getWaveformOverview (out.data(), 10, 1, c.start, c.end, 1.0f), c.result)
            << c.name;
        EXPECT_EQ (out, expected) << c.name;
    }

    // More points than an overview can count are held to the most it can: nothing is written past
    // that overview's bytes.
    std::vector<uint8_t> large (SampleOverview::sizeFor (SampleOverview::maxPoints) + 16, 0xEE);
    EXPECT_EQ (instance.pub.getWaveformOverview (large.data(), 1000000, 1, 0.0f, 1.0f, 1.0f), 1.0f);
    EXPECT_EQ (large[0], 1);
    EXPECT_EQ ((large[1] >> 4) + (large[2] << 4), SampleOverview::maxPoints);

    for (size_t i = SampleOverview::sizeFor (SampleOverview::maxPoints); i < large.size(); ++i)
        ASSERT_EQ (large[i], 0xEE) << i;
}

TEST (WaveformOverview, NothingForAnEmptyRangeOrAMissingZone)
{
    OverviewInstance instance;
    ASSERT_NE (instance.zone, nullptr);
    ASSERT_NE (instance.zone->sample, nullptr);

    struct Case
    {
        const char* name;
        int points, zoneId;
        float start, end;
    };

    const Case cases[] = {
        {"start = end", 10, 1, 0.5f, 0.5f},    {"start after end", 10, 1, 0.75f, 0.25f},
        {"both held to 1", 10, 1, 1.5f, 2.0f}, {"no points", 0, 1, 0.0f, 1.0f},
        {"no such zone", 10, 2, 0.0f, 1.0f},   {"no such group", 10, 100001, 0.0f, 1.0f},
    };

    for (const auto& c : cases)
    {
        std::vector<uint8_t> out (64, 0xEE);
        EXPECT_EQ (instance.pub.getWaveformOverview (out.data(), c.points, c.zoneId, c.start, c.end, 1.0f),
                   0.0f)
            << c.name;
        EXPECT_EQ (out, std::vector<uint8_t> (64, 0xEE)) << c.name;
    }

    // Without a stored overview and with nothing in memory there is nothing to draw from.
    instance.zone->sample->overview.reset();
    instance.zone->sample->overviewBytes = 0;
    std::vector<uint8_t> out (64, 0xEE);
    EXPECT_EQ (instance.pub.getWaveformOverview (out.data(), 10, 1, 0.0f, 1.0f, 1.0f), 0.0f);
}
