// The builtins that reach the sound, heard through a whole engine instance: an instrument read
// from a state text with file samples and scripts, rendered offline in engine blocks, its output
// measured and its level meters read as the user interface reads them (published parameters).

#include <engine/containers/script.h>
#include <engine/edition.h>
#include <engine/instrument.h>
#include <engine/oe_parameter.h>
#include <engine/oe_pub.h>
#include <engine/sample_overview.h>
#include <engine/sample_pool.h>
#include <engine/render_lock.h>
#include <engine/script_runtime.h>
#include <engine/stream_server.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace OndrelEngine;
namespace fs = std::filesystem;

namespace
{
constexpr float rate = 48000.0f;
constexpr int blockFrames = 64;

/** A folder of its own under the system's temporary folder, removed with everything in it. */
struct TemporaryFolder
{
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "oe-builtins-XXXXXX").string();
        path = ::mkdtemp (pattern.data()) != nullptr ? pattern : std::string();
    }

    ~TemporaryFolder()
    {
        std::error_code ignored;
        fs::remove_all (path, ignored);
    }

    std::string path;
};

/** Writes a mono 16-bit WAVE file of `seconds` of a constant level (so that an onset is the first
    sample that is not silent). */
void writeLevel (const std::string& path, double seconds, float level)
{
    const auto frames = static_cast<uint32_t> (seconds * rate);
    const auto value = static_cast<int16_t> (std::lround (level * 32767.0f));
    std::ofstream out (path, std::ios::binary);
    auto u32 = [&] (uint32_t v) { out.write (reinterpret_cast<const char*> (&v), 4); };
    auto u16 = [&] (uint16_t v) { out.write (reinterpret_cast<const char*> (&v), 2); };
    out.write ("RIFF", 4);
    u32 (36 + frames * 2);
    out.write ("WAVEfmt ", 8);
    u32 (16);
    u16 (1);
    u16 (1);
    u32 (static_cast<uint32_t> (rate));
    u32 (static_cast<uint32_t> (rate) * 2);
    u16 (2);
    u16 (16);
    out.write ("data", 4);
    u32 (frames * 2);

    for (uint32_t i = 0; i < frames; ++i)
        out.write (reinterpret_cast<const char*> (&value), 2);
}

/** A script as a double-quoted state text string. */
std::string scriptText (const std::string& source)
{
    std::string text = "\"";

    for (const char c : source)
    {
        if (c == '\n')
            text += "\\n";
        else if (c == '"' || c == '\\')
            text += std::string ("\\") + c;
        else
            text += c;
    }

    return text + "\"";
}

/** An engine instance rendering offline at 48 kHz into one stereo output. Samples: "loud.wav"
    (level 0.5) and "quiet.wav" (level 0.01), 4 s each. `groups` is the instrument's group list
    (zones name samples as "<LOUD>" and "<QUIET>"), `more` further rows of the instrument. */
struct RenderedInstrument
{
    RenderedInstrument (const std::string& groups, const std::vector<std::string>& scripts,
                        const std::string& more = {})
    {
        writeLevel (folder.path + "/loud.wav", 4.0, 0.5f);
        writeLevel (folder.path + "/quiet.wav", 4.0, 0.01f);

        std::string state =
            "{'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup', 'Max Voices':32}], "
            "'Groups':[" +
            groups + "]" + more + ", 'Scripts':[";

        for (size_t i = 0; i < scripts.size(); ++i)
            state += (i > 0 ? ", " : "") + std::string ("{'Module':'Script', 'Script':") +
                     scriptText (scripts[i]) + "}";

        state += "]}";

        for (const auto& [name, file] :
             {std::pair<std::string, std::string>{"<LOUD>", "/loud.wav"}, {"<QUIET>", "/quiet.wav"}})
            for (size_t at; (at = state.find (name)) != std::string::npos;)
                state.replace (at, name.size(), "<" + folder.path + file);

        float* pointers[] = {left, right};
        const int layout[] = {2, 0};
        pub.setOffline (true);
        pub.setSampleRate (rate);
        pub.setupOutputBuses (pointers, layout);
        // Nothing renders yet: the state loads without the render lock.
        pub.loadInstrumentState (state.c_str());
        loaded = pub.getInstrument() != nullptr &&
                 pub.getInstrument()->getList (Instrument::List::groups).size() > 0;
        EXPECT_TRUE (loaded) << state;
        // Offline the first block loads the preloads and waits for them.
        pub.prepareAndReleaseLoadLock();
    }

    /** Renders blocks for `seconds`, calling `each` after every block; the output's left
        channel is kept. */
    void play (double seconds, const std::function<void()>& each = {})
    {
        const auto blocks = static_cast<int> (seconds * rate / blockFrames);

        for (int b = 0; b < blocks; ++b)
        {
            pub.render (0, blockFrames);
            pub.advance (blockFrames);
            const bool sounds = (pub.getActiveBusMask() & 1) != 0;

            for (int i = 0; i < blockFrames; ++i)
                output.push_back (sounds ? left[i] : 0.0f);

            if (each)
                each();
        }
    }

    void midi (int status, int data1, int data2) { pub.sendMidiEvent (status, data1, data2, 0.0f); }

    /** The largest magnitude of the output from `from` seconds for `seconds`. */
    float peak (double from, double seconds) const
    {
        const auto start = std::min (output.size(), static_cast<size_t> (from * rate));
        const auto end = std::min (output.size(), start + static_cast<size_t> (seconds * rate));
        float largest = 0.0f;

        for (auto i = start; i < end; ++i)
            largest = std::max (largest, std::abs (output[i]));

        return largest;
    }

    /** The first frame from `from` that is not silent, or -1. */
    int64_t onset (size_t from = 0) const
    {
        for (auto i = from; i < output.size(); ++i)
            if (std::abs (output[i]) > 1.0e-6f)
                return static_cast<int64_t> (i);

        return -1;
    }

    /** A published parameter's first value as the user interface reads it (0 when missing). */
    double parameter (const char* key) const
    {
        const auto* found = pub.findPublishedParameter (key);
        EXPECT_NE (found, nullptr) << key;
        return found != nullptr ? found->getNormalizedValue() : 0.0;
    }

    /** A variable of script `slot`. */
    int32_t variable (int slot, const char* name)
    {
        auto* script = pub.getInstrument()->getScriptRuntime().getScript (slot);
        auto* program = script != nullptr ? script->getProgram() : nullptr;
        const auto index = program != nullptr ? program->findVariable (name) : -1;
        EXPECT_GE (index, 0) << name;
        return index >= 0 ? program->variables[static_cast<size_t> (index)].integers[0] : -999999;
    }

    int32_t residentKilobytes() { return pub.getSamplePool()->getServer().getMemoryKilobytes(); }

    TemporaryFolder folder;
    OEPub pub;
    float left[blockFrames] = {};
    float right[blockFrames] = {};
    bool loaded = false;
    std::vector<float> output;
};

const char* loudGroup = "{'Module':'Group', 'Name':'Loud', 'Zones':[{'Module':'Zone', 'Sample':'<LOUD>', "
                        "'Root Key':60, 'Low Key':0, 'High Key':127}]}";
} // namespace

//==============================================================================
// A level meter attached to the instrument or to a bus shows the peaks of what they put out: it
// follows the note and falls after it. attach_level_meter counts the FX buses from -1, so its -1
// is the first bus, 0 the second; one attached to a bus the note does not reach stays at 0.
// (The effects' meters are the modules' tests.)
TEST (BuiltinsRender, LevelMetersFollowWhatTheirModuleMeasures)
{
    struct Case
    {
        const char* what;
        std::string groupOutput; // the group's "Output" row
        std::string busses;      // the instrument's "FX Busses"
        const char* attach;      // the call that attaches "level"
        const char* sample;
        double tolerance; // of what the meter shows while the note sounds against the output's peak
        bool follows;     // false: the meter's module hears nothing of the note
    };

    const std::string oneBus = ", 'FX Busses':[{'Module':'EffectBus'}]";
    const std::string twoBusses = ", 'FX Busses':[{'Module':'EffectBus'}, {'Module':'EffectBus'}]";

    const Case cases[] = {
        {"the instrument's output peaks", "", "", "attach_meter(level, -1, -1)", "<LOUD>", 0.001, true},
        {"a quiet note shows low", "", "", "attach_meter(level, -1, -1)", "<QUIET>", 0.0001, true},
        {"bus -1 is the first FX bus", ", 'Output':-1", oneBus, "attach_level_meter(level, 0, 0, 0, -1)",
         "<LOUD>", 0.001, true},
        {"bus 0 is the second FX bus", ", 'Output':-2", twoBusses, "attach_level_meter(level, 0, 0, 0, 0)",
         "<LOUD>", 0.001, true},
        {"bus 0 is not the bus the note plays into", ", 'Output':-1", twoBusses,
         "attach_level_meter(level, 0, 0, 0, 0)", "<LOUD>", 0.0, false},
        {"bus -1 is not the instrument's output", "", "", "attach_level_meter(level, -1, -1, 0, -1)", "<LOUD>",
         0.0, false},
        {"the bus's meter through attach_meter", ", 'Output':-1", oneBus, "attach_meter(level, M_BUS + 0, -1)",
         "<LOUD>", 0.001, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::string group = "{'Module':'Group'" + c.groupOutput +
                                  ", 'Zones':[{'Module':'Zone', 'Sample':'" + c.sample +
                                  "', 'Root Key':60, 'Low Key':0, 'High Key':127}]}";
        RenderedInstrument instrument (
            group,
            {std::string ("on init\n  declare level\n  ui_level_meter(level)\n  ") + c.attach + "\nend on\n"},
            c.busses);
        ASSERT_TRUE (instrument.loaded);

        instrument.play (0.1);
        EXPECT_NEAR (instrument.parameter ("level"), 0.0, 1.0e-6) << "nothing sounds yet";

        instrument.midi (0x90, 60, 127);
        instrument.play (1.0);
        const double sounding = instrument.parameter ("level");
        const double heard = instrument.peak (0.6, 0.5);
        EXPECT_GT (heard, 0.001f);

        if (!c.follows)
        {
            EXPECT_NEAR (sounding, 0.0, 1.0e-6) << "the note is heard, but not where the meter listens";
            continue;
        }

        EXPECT_NEAR (sounding, heard, c.tolerance);

        instrument.midi (0x80, 60, 0);
        instrument.play (2.0);
        EXPECT_LT (instrument.parameter ("level"), std::max (0.001, sounding * 0.05))
            << "it falls after the note";
    }
}

//==============================================================================
// A purged group goes silent and lets its samples leave memory; loaded again it sounds as before
// and its samples return. The scripts see the state through get_purge_state.
TEST (BuiltinsRender, APurgedGroupIsSilentUntilItIsLoadedAgain)
{
    const std::string quietGroup = "{'Module':'Group', 'Name':'Quiet', 'Zones':[{'Module':'Zone', 'Sample':"
                                   "'<QUIET>', 'Root Key':60, 'Low Key':0, 'High Key':127}]}";
    RenderedInstrument instrument (std::string (loudGroup) + ", " + quietGroup,
                                   {"on init\n  declare state\n  declare whole\nend on\n"
                                    "on controller\n"
                                    "  purge_group(0, EVENT_VELOCITY)\n" // the controller's value
                                    "  state = get_purge_state(0) + get_purge_state(1) * 10\n"
                                    "  whole = get_purge_state(-1)\n"
                                    "end on\n"});
    ASSERT_TRUE (instrument.loaded);

    auto note = [&]
    {
        const auto from = static_cast<double> (instrument.output.size()) / rate;
        instrument.midi (0x90, 60, 127);
        instrument.play (0.5);
        instrument.midi (0x80, 60, 0);
        instrument.play (1.0);
        return instrument.peak (from + 0.1, 0.3);
    };

    instrument.play (0.1);
    const auto loadedKilobytes = instrument.residentKilobytes();
    const float both = note();
    EXPECT_GT (both, 0.2f) << "both groups sound";

    instrument.midi (0xb0, 20, 0);
    instrument.play (0.2);
    EXPECT_EQ (instrument.variable (0, "state"), 0 + 10) << "the loud group purged, the quiet one loaded";
    EXPECT_EQ (instrument.variable (0, "whole"), 1);
    EXPECT_LT (instrument.residentKilobytes(), loadedKilobytes) << "the loud sample left memory";
    const float quietAlone = note();
    EXPECT_GT (quietAlone, 0.0f) << "the quiet group still sounds";
    EXPECT_LT (quietAlone, both * 0.05f) << "the loud one does not";

    instrument.midi (0xb0, 20, 1);
    instrument.play (0.2);
    EXPECT_EQ (instrument.variable (0, "state"), 1 + 10);
    EXPECT_EQ (instrument.residentKilobytes(), loadedKilobytes) << "the loud sample came back";
    EXPECT_NEAR (note(), both, 0.001f) << "both sound again";
}

//==============================================================================
// Offline the host waits for every block, so a block that meets a load or structural edit in
// progress (the render lock held on another thread) waits for it and plays the note from its
// start, where a live block skips and stays silent.
TEST (BuiltinsRender, OfflineABlockWaitsForALoadInProgressWhereALiveOneSkips)
{
    for (const bool offline : {true, false})
    {
        SCOPED_TRACE (offline ? "offline" : "live");
        RenderedInstrument instrument (loudGroup, {"on note\nend on\n"});
        ASSERT_TRUE (instrument.loaded);
        instrument.pub.setOffline (offline);
        instrument.midi (0x90, 60, 127);

        auto& lock = instrument.pub.getRenderLock();
        ASSERT_TRUE (lock.lock());
        std::atomic<bool> rendering{false};
        std::thread host (
            [&]
            {
                rendering = true;
                instrument.play (0.1);
            });

        if (offline)
        {
            // The load goes on for a while after the host's block has begun, then ends.
            while (!rendering)
                std::this_thread::yield();

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            lock.unlock();
            host.join();
            const auto onset = instrument.onset();
            EXPECT_TRUE (onset >= 0 && onset < 64) << "the note plays from the render's first block, not at "
                                                     << onset;
        }
        else
        {
            host.join();
            lock.unlock();
            EXPECT_EQ (instrument.onset(), -1) << "live blocks skip while the lock is held";
        }
    }
}

//==============================================================================
// A fade-in of a note that already sounds brings it back after a fade-out that did not stop it;
// a note whose fade-out stopped it stays silent, and one never faded stays as it was.
TEST (BuiltinsRender, AFadeInReachesANoteThatSounds)
{
    struct Case
    {
        const char* what;
        const char* first;  // what the note's callback does at once
        const char* second; // and after 0.3 s
        bool soundsAtEnd;   // in the last 0.2 s, as at first
    };

    const Case cases[] = {
        {"faded out and back in", "fade_out(EVENT_ID, 10000, 0)", "fade_in(EVENT_ID, 10000)", true},
        {"faded out, no fade-in", "fade_out(EVENT_ID, 10000, 0)", "x = 0", false},
        {"stopped by its fade-out", "fade_out(EVENT_ID, 10000, 1)", "fade_in(EVENT_ID, 10000)", false},
        {"never faded", "x = 0", "fade_in(EVENT_ID, 10000)", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RenderedInstrument instrument (
            loudGroup, {std::string ("on init\n  declare x\nend on\non note\n  wait(100000)\n  ") + c.first +
                        "\n  wait(300000)\n  " + c.second + "\nend on\n"});
        ASSERT_TRUE (instrument.loaded);

        instrument.midi (0x90, 60, 127);
        instrument.play (1.0);
        const float atFirst = instrument.peak (0.0, 0.1);
        EXPECT_GT (atFirst, 0.1f) << "it sounds at first";
        EXPECT_NEAR (instrument.peak (0.8, 0.2), c.soundsAtEnd ? atFirst : 0.0f, 1.0e-3f);
    }
}

//==============================================================================
// A fade-in reaches only the voices whose fade-in has not been applied yet: a note rising through
// the fade-in it started with keeps that rate when a shorter fade-in follows, and comes to full
// level when the first one says.
TEST (BuiltinsRender, ANoteRisingThroughItsFadeInKeepsIt)
{
    for (const bool again : {false, true})
    {
        SCOPED_TRACE (again ? "a short fade-in after 0.2 s" : "the first fade-in alone");
        RenderedInstrument instrument (loudGroup, {std::string ("on init\n  declare x\nend on\n"
                                                                "on note\n  fade_in(EVENT_ID, 1000000)\n"
                                                                "  wait(200000)\n  ") +
                                                       (again ? "fade_in(EVENT_ID, 10000)" : "x = 0") + "\nend on\n"});
        ASSERT_TRUE (instrument.loaded);

        instrument.midi (0x90, 60, 127);
        instrument.play (1.5);
        const float full = instrument.peak (1.2, 0.2);
        ASSERT_GT (full, 0.1f);
        // 0.3 s into its one-second rise the note is about 0.3 of the way up.
        const float risen = instrument.peak (0.29, 0.02);
        EXPECT_GT (risen, 0.2f * full);
        EXPECT_LT (risen, 0.45f * full);
    }
}

//==============================================================================
// end_delay ends a wait: with a second argument of 0 the callback resumes at the next engine
// block, with any other at the very frame end_delay ran at.
TEST (BuiltinsRender, EndDelayResumesAtTheBlockOrAtOnce)
{
    struct Case
    {
        int atOnce;
        int64_t resumed; // the frame the waiting callback resumes at, playing a note
    };

    // The ending callback resumes 1 ms (48 frames) into the first block.
    const Case cases[] = {{0, blockFrames}, {1, 48}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.atOnce);
        RenderedInstrument instrument (loudGroup, {"on init\n  declare waiter\n  declare x\nend on\n"
                                                   "on note\n"
                                                   "  ignore_event(EVENT_ID)\n"
                                                   "  if (EVENT_NOTE == 60)\n"
                                                   "    waiter = EVENT_ID\n"
                                                   "    wait(5000000)\n"
                                                   "    x = play_note(60, 100, 0, 0)\n"
                                                   "  else\n"
                                                   "    wait(1000)\n"
                                                   "    end_delay(waiter, " +
                                                   std::to_string (c.atOnce) +
                                                   ")\n"
                                                   "  end if\n"
                                                   "end on\n"});
        ASSERT_TRUE (instrument.loaded);

        instrument.midi (0x90, 60, 100);
        instrument.midi (0x90, 61, 100);
        instrument.play (0.2);
        // The note's gain ramp starts from silence: its first frame may still be silent.
        EXPECT_GE (instrument.onset(), c.resumed);
        EXPECT_LE (instrument.onset(), c.resumed + 1);
    }
}

//==============================================================================
// Controllers 130 to 132 reach the groups' conditions as controller events (130 picks the
// keyswitch a group plays on); from 133 on a controller goes into the instrument's queue of
// control messages, which holds 64.
TEST (BuiltinsRender, ControllersPastTheMidiRangeReachTheConditionsOrTheQueue)
{
    const std::string keyswitched =
        "{'Module':'Group', 'Conditions':[{'Module':'ConditionKeyswitch', 'From':24, 'To':24}], "
        "'Zones':[{'Module':'Zone', 'Sample':'<LOUD>', 'Root Key':60, 'Low Key':60, 'High Key':60}]}";

    struct Case
    {
        const char* what;
        const char* sent; // in "on init"'s place: what the controller callback sends
        bool sounds;      // a note on key 60
        int queued;
    };

    const Case cases[] = {
        {"no keyswitch: the group stays silent", "x = 0", false, 0},
        {"130 selects the keyswitch", "set_controller(130, 24)", true, 0},
        {"130 to another key", "set_controller(130, 25)", false, 0},
        {"133 is a control message", "set_controller(133, 24)", false, 1},
        {"70 messages: the queue keeps 64",
         "while (x < 70)\n    set_controller(200, x)\n    inc(x)\n  end while", false, 64},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RenderedInstrument instrument (keyswitched,
                                       {std::string ("on init\n  declare x\nend on\non controller\n  "
                                                     "if (EVENT_VELOCITY == 99)\n  ") +
                                        c.sent + "\n  end if\nend on\n"});
        ASSERT_TRUE (instrument.loaded);

        instrument.midi (0xb0, 1, 99);
        instrument.play (0.1);
        instrument.midi (0x90, 60, 127);
        instrument.play (0.3);
        EXPECT_EQ (instrument.peak (0.15, 0.2) > 0.1f, c.sounds);

        int queued = 0;
        Instrument::ControlMessage message;
        std::vector<int> values;

        while (instrument.pub.getInstrument()->takeControlMessage (message))
        {
            ++queued;
            values.push_back (message.value);
        }

        EXPECT_EQ (queued, c.queued);

        if (queued == 64)
        {
            EXPECT_EQ (values.back(), 63) << "the oldest stay, the last ones are dropped";
        }
    }
}

//==============================================================================
// The demo windows' level meter (each edition's meter.script) shows the output as it sounds.
TEST (BuiltinsRender, TheDemoLevelMeterShowsTheOutput)
{
    struct Case
    {
        const char* script;
        Edition edition;
    };

    const Case cases[] = {{"Sonivault Ravu/meter.script", Edition::drum},
                          {"Sonivault Dadi/meter.script", Edition::play}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        std::ifstream in (std::string (OE_INSTRUMENT_ASSETS_DIR) + "/" + c.script);
        const std::string source{std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE (source.empty());

        setEdition (c.edition);
        RenderedInstrument instrument (loudGroup, {source});
        ASSERT_TRUE (instrument.loaded);

        instrument.midi (0x90, 60, 90);
        instrument.play (0.5);
        EXPECT_GT (instrument.parameter ("level"), 0.05);
        EXPECT_NEAR (instrument.parameter ("level"), instrument.peak (0.3, 0.2), 0.001);

        instrument.midi (0x80, 60, 0);
        instrument.play (2.0);
        EXPECT_LT (instrument.parameter ("level"), 0.001);
        setEdition (Edition::drum);
    }
}

//==============================================================================
// A waveform control shows a zone's sample: the script binds it to a group or a zone and sets the
// part of the sample and the gain. Its row carries that binding, and the overview the user
// interface draws from it is the overview of that zone's sample.
TEST (BuiltinsRender, WaveformControlsShowTheZoneTheirScriptBindsThemTo)
{
    struct Case
    {
        const char* what;
        const char* calls; // in "on init" (or "on note" with onNote), on "wave"
        bool onNote;
        const char* row;
        double level; // of the overview drawn from the row; below 0: none can be drawn
    };

    // The views look at the first frames of each sample, which stay in memory.
    const Case cases[] = {
        {"nothing bound", "", false, "", -1.0},
        {"a group shows its first zone",
         "attach_waveform(wave, 1)\n  set_waveform(wave, 0, 1000, 1000000)", false,
         "group 1 zone 1000001 start 0 end 1000 gain 1000000", 0.01},
        {"a zone by its identifier", "attach_zone(wave, 1, 0)\n  set_waveform(wave, 0, 1000, 1000000)", false,
         "group 0 zone 1 start 0 end 1000 gain 1000000", 0.5},
        {"the view is held to the sample", "attach_zone(wave, 1, 0)\n  set_waveform(wave, -5, 2000000, -3)",
         false, "group 0 zone 1 start 0 end 1000000 gain 0", -1.0},
        {"a zone that is missing shows none", "attach_zone(wave, 1000002, 0)", false,
         "group -1 zone 0 start 0 end 1000000 gain 0", -1.0},
        {"a group out of range changes nothing", "attach_waveform(wave, 2)", false, "", -1.0},
        {"a control that is not a waveform is left alone", "attach_waveform(caption, 0)", false, "", -1.0},
        {"bound while the instrument plays",
         "attach_waveform(wave, 0)\n  set_waveform(wave, 0, 1000, 1000000)", true,
         "group 0 zone 1 start 0 end 1000 gain 1000000", 0.5},
    };

    const std::string quietGroup = "{'Module':'Group', 'Name':'Quiet', 'Zones':[{'Module':'Zone', 'Sample':"
                                   "'<QUIET>', 'Root Key':60, 'Low Key':0, 'High Key':127}]}";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::string calls = std::string ("  ") + c.calls + "\n";
        RenderedInstrument instrument (std::string (loudGroup) + ", " + quietGroup,
                                       {"on init\n  declare wave\n  ui_waveform(wave, 6, 6)\n"
                                        "  declare caption\n  ui_label(caption, 1, 1)\n" +
                                        (c.onNote ? std::string ("end on\non note\n") : std::string()) +
                                        calls + "end on\n"});
        ASSERT_TRUE (instrument.loaded);

        if (c.onNote)
            instrument.midi (0x90, 60, 100);

        instrument.play (0.1);
        auto* script = instrument.pub.getInstrument()->getScriptRuntime().getScript (0);
        ASSERT_NE (script, nullptr);
        const auto* row = script->getText (Module::findParameter (script->parameters, "wave", -1));
        ASSERT_NE (row, nullptr);
        EXPECT_STREQ (row, c.row);
        EXPECT_STREQ (script->getText (Module::findParameter (script->parameters, "caption", -1)), "");

        // What the user interface draws: the overview of the row's zone over its view.
        int zone = 0, start = 0, end = 0, gain = 0, group = 0;
        const bool bound =
            std::sscanf (row, "group %d zone %d start %d end %d gain %d", &group, &zone, &start, &end, &gain) == 5;
        constexpr int points = 16;
        std::vector<uint8_t> overview (SampleOverview::sizeFor (points));
        const float drawn = bound ? instrument.pub.getWaveformOverview (overview.data(), points, zone, start / 1.0e6f,
                                                                        end / 1.0e6f, gain / 1.0e6f)
                                  : 0.0f;

        if (c.level < 0.0)
        {
            // Without a zone there is nothing to draw.
            if (zone == 0)
            {
                EXPECT_EQ (drawn, 0.0f);
            }

            continue;
        }

        ASSERT_EQ (drawn, end / 1.0e6f);
        int largest = 0;

        for (int i = 0; i < 2 * points; ++i)
            largest = std::max (largest, std::abs (overview[static_cast<size_t> (3 + i)] - 128));

        EXPECT_NEAR (largest / 127.0, c.level, 0.01);
    }
}
