#include "amp_effects_rig.h"
#include "golden.h"

#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/random.h>
#include <modules/effect_beat_cutter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace OndrelEngine;
using amp_rig::Audio;
using amp_rig::makeEffect;
using amp_rig::setNumber;

namespace
{
/** Rows that leave only the named actions to chance: every "Can" at 0, no cross-fade and Gate
    Depth 0, so that every output sample is exactly one value the line holds. */
const std::vector<std::string> quiet = {"Can Gate=0",    "Can Repeat=0", "Can Reverse=0",
                                        "Can Repitch=0", "Smooth=0",     "Gate Depth=0"};

std::vector<std::string> with (std::vector<std::string> rows, const std::vector<std::string>& more)
{
    rows.insert (rows.end(), more.begin(), more.end());
    return rows;
}

/** A beat cutter on a stereo bus whose song position moves on by every block, as a rendering
    instrument's does; the host is stopped unless a test says otherwise. */
struct Cutter
{
    explicit Cutter (const std::vector<std::string>& rows, double tempo = 120.0, double rate = 48000.0)
        : context (rate), effect (makeEffect ("EffectBeatCutter", rows))
    {
        context.context.setTempo (tempo);
    }

    EffectBeatCutter& cutter() { return static_cast<EffectBeatCutter&> (*effect); }

    /** Prepares, then runs the input in 64-frame blocks; `beforeBlock` (block, context) may move
        the transport or change rows first. The shared generator starts from its initial state. */
    Audio run (const Audio& input, const std::function<void (int, EngineContext&)>& beforeBlock = {})
    {
        resetEngineRandom();
        effect->prepare (context.context);
        Audio output = input;
        const int frames = static_cast<int> (input.front().size());

        for (int offset = 0, block = 0; offset < frames; offset += 64, ++block)
        {
            const int count = std::min (64, frames - offset);

            if (beforeBlock)
                beforeBlock (block, context.context);

            bus.load (input, offset, count);
            effect->process (bus.bus, count);

            for (size_t c = 0; c < 2; ++c)
                std::copy_n (bus.bus.channelPointers[c], count, output[c].data() + offset);

            context.context.beatPosition += count * context.context.beatsPerSample;
        }

        return output;
    }

    module_kit::TestContext context;
    module_kit::TestBus bus{2};
    std::unique_ptr<Effect> effect;
};

/** Every frame tells where it came from: left k + 1, right -(k + 1) for frame k. */
Audio numberedFrames (int frames)
{
    Audio audio (2, std::vector<float> (static_cast<size_t> (frames)));

    for (int k = 0; k < frames; ++k)
    {
        audio[0][static_cast<size_t> (k)] = static_cast<float> (k + 1);
        audio[1][static_cast<size_t> (k)] = -static_cast<float> (k + 1);
    }

    return audio;
}

/** The frame a value of numberedFrames came from, -1 for silence. */
int frameOf (float value)
{
    return value == 0.0f ? -1 : static_cast<int> (std::abs (value)) - 1;
}

Audio noise (int frames)
{
    return module_kit::makeInput (module_kit::InputKind::noise, 2, frames, 48000.0);
}

/** True when output frame i lies between input frames i - 1 and i (a pass within one frame,
    cross-fades between the two included). */
bool passesAt (const Audio& input, const Audio& output, size_t i)
{
    for (size_t c = 0; c < 2; ++c)
    {
        const float now = input[c][i];
        const float before = i > 0 ? input[c][i - 1] : 0.0f;

        if (output[c][i] < std::min (now, before) - 1.0e-6f ||
            output[c][i] > std::max (now, before) + 1.0e-6f)
            return false;
    }

    return true;
}
} // namespace

// With nothing left to chance the cutter is a wire: every output frame is the input frame or the
// one before it, over many slice changes, at any cross-fade and grid, also at a crawling tempo;
// Bypass On and Mix 0 pass too, however eager the "Can" rows.
TEST (EffectBeatCutter, PassesTheInputWithinOneFrame)
{
    const std::vector<std::string> noCans = {"Can Gate=0", "Can Repeat=0", "Can Reverse=0", "Can Repitch=0"};
    const std::vector<std::string> allCans = {"Can Gate=100",    "Can Repeat=100", "Can Reverse=100",
                                              "Can Repitch=100", "Gate Length=10", "Beat Mask=77777777"};
    // clang-format off
    struct Case
    {
        const char* name;
        std::vector<std::string> rows;
        double tempo;
        int32_t bypass;
    } cases[] = {
        {"every Can 0", noCans, 120.0, 0},
        {"every Can 0, long cross-fade, fine grid", with (noCans, {"Smooth=10", "Grid=64T"}), 173.0, 0},
        {"every Can 0, no cross-fade, finest grid", with (noCans, {"Smooth=0", "Grid=256"}), 120.0, 0},
        {"every Can 0 at 20 bpm", with (noCans, {"Grid=2", "Grid Per Beat=1"}), 20.0, 0},
        {"Bypass On with every action", allCans, 120.0, 1},
        {"Mix 0 with every action", with (allCans, {"Mix=0"}), 120.0, 0},
    };
    // clang-format on
    const auto input = noise (96000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Cutter cutter (c.rows, c.tempo);
        setNumber (*cutter.effect, "Bypass", c.bypass);
        const auto output = cutter.run (input);

        for (size_t i = 0; i < input[0].size(); ++i)
            ASSERT_TRUE (passesAt (input, output, i)) << "frame " << i;
    }
}

// Each digit of the mask rules one beat of an eight-beat cycle, the leftmost beat 0 of the
// eight-digit form: with every action certain, the beats whose digit is 0 pass the input and the
// others do not. Digits 8 and 9 count as 0 and 1; a mask outside the row's range is held to it.
// A count-in, where the song position lies before the bar the host reports, keeps the cycle.
TEST (EffectBeatCutter, MaskDigitsChooseTheBeats)
{
    // clang-format off
    struct Case
    {
        int32_t mask;
        std::vector<int> active;
        double countIn = 0.0; // beats before the bar start at 0, the host playing
    } cases[] = {
        {70707070, {0, 2, 4, 6}},
        {70707070, {0, 2, 4, 6}, 8.0},
        {7, {7}, 16.0},
        {7, {7}},
        {19000000, {0, 1}},
        {40000200, {0, 5}},
        {0, {}},
        {-5, {}},
        {77777777, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    // clang-format on
    constexpr int beat = 24000; // 120 bpm at 48 kHz
    const auto input = noise (8 * beat + 6400);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mask);
        Cutter cutter ({"Can Gate=100", "Can Repeat=100", "Can Reverse=100", "Can Repitch=100",
                        "Gate Length=30", "Smooth=0", "Grid=16"});
        setNumber (*cutter.effect, "Beat Mask", c.mask);
        cutter.context.context.beatPosition = -c.countIn;
        cutter.context.context.playing = c.countIn > 0.0 ? 1 : 0;
        const auto output = cutter.run (input);

        for (int b = 0; b < 8; ++b)
        {
            // A slice starts one sample before its step (the cross-fade length), so the beat's
            // last samples already belong to the next beat.
            int changed = 0;

            for (int i = b * beat; i < (b + 1) * beat - 2; ++i)
                changed += passesAt (input, output, static_cast<size_t> (i)) ? 0 : 1;

            const bool active = std::find (c.active.begin(), c.active.end(), b) != c.active.end();

            if (active)
                EXPECT_GT (changed, beat / 4) << "beat " << b;
            else
                EXPECT_EQ (changed, 0) << "beat " << b;
        }
    }
}

// The swing pairs: the first step of a pair lasts (4/3 Swing + 1/3) steps, the second the rest.
// A gate closing at half its step (checked at block starts) leaves each step's sound running for
// half the step, give or take a block.
TEST (EffectBeatCutter, SwingSplitsThePairs)
{
    // clang-format off
    struct Case
    {
        double swing; // normalised: 0 is -200 %, 0.5 none, 1 +200 %
        int firstOn, secondOn;
    } cases[] = {
        {0.5, 3000, 3000},
        {0.0, 1000, 5000},
        {1.0, 5000, 1000},
        {0.25, 2000, 4000},
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.swing);
        Cutter cutter (
            {"Can Gate=100", "Can Repeat=0", "Gate Length=50", "Gate Depth=100", "Smooth=0", "Grid=16"});
        setNumber (*cutter.effect, "Swing", c.swing);
        const auto output = cutter.run (amp_rig::constant (0.5f, 48000));

        // The lengths of the sounding runs, in order.
        std::vector<int> runs;
        int length = 0;

        for (float v : output[0])
        {
            if (v > 0.25f)
                ++length;
            else if (length > 0)
                runs.push_back (std::exchange (length, 0));
        }

        // The first run is the slice from the wake (never gated) joined to step 1's open part;
        // run r is step r + 1.
        ASSERT_GE (runs.size(), 7u);

        for (size_t r = 1; r < 7; ++r)
        {
            const int expected = r % 2 == 1 ? c.firstOn : c.secondOn;
            EXPECT_GE (runs[r], expected - 2) << "run " << r;
            EXPECT_LE (runs[r], expected + 66) << "run " << r;
        }
    }
}

// A gated slice runs through its filter, mixed in by Gate Depth: Gate Filter 0 is a low-pass near
// 59 Hz, 0.5 leaves it open, 1 a high-pass near 13 kHz; once the gate closes the output falls to
// (1 - Gate Depth) times the line.
TEST (EffectBeatCutter, GateFilterAndDepth)
{
    // clang-format off
    struct Case
    {
        double filter, depth, length; // normalised rows
        double openLow, openHigh;     // 1 kHz level while the gate is open
        double closedLow, closedHigh; // and after it closes
    } cases[] = {
        {0.5, 1.0, 1.0, 0.99, 1.01, 0.99, 1.01},
        {0.0, 1.0, 1.0, 0.0, 0.08, 0.0, 0.08},
        {1.0, 1.0, 1.0, 0.0, 0.05, 0.0, 0.05},
        {0.0, 0.5, 1.0, 0.46, 0.54, 0.46, 0.54},
        {0.5, 1.0, 0.5, 0.99, 1.01, 0.0, 0.001},
        {0.5, 0.25, 0.5, 0.99, 1.01, 0.74, 0.76},
    };
    // clang-format on
    constexpr int step = 6000;
    const auto input = amp_rig::sine (1000.0, 8 * step);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.filter << " " << c.depth << " " << c.length);
        Cutter cutter ({"Can Gate=100", "Can Repeat=0", "Smooth=0", "Grid=16"});
        setNumber (*cutter.effect, "Gate Filter", c.filter);
        setNumber (*cutter.effect, "Gate Depth", c.depth);
        setNumber (*cutter.effect, "Gate Length", c.length);
        const auto output = cutter.run (input);

        // Steps 1 to 6 (the first starts from the wake's open slice): 1 kHz over whole periods
        // after the filter has settled, in each half of the step.
        for (int s = 1; s < 7; ++s)
        {
            const auto open =
                amp_rig::toneLevel (output[0], 1000.0, 48000.0, static_cast<size_t> (s * step + 960),
                                    static_cast<size_t> (s * step + 2880)) /
                0.5;
            const auto closed =
                amp_rig::toneLevel (output[0], 1000.0, 48000.0, static_cast<size_t> (s * step + 3840),
                                    static_cast<size_t> (s * step + 5760)) /
                0.5;
            EXPECT_GE (open, c.openLow) << "step " << s;
            EXPECT_LE (open, c.openHigh) << "step " << s;
            EXPECT_GE (closed, c.closedLow) << "step " << s;
            EXPECT_LE (closed, c.closedHigh) << "step " << s;
        }
    }
}

// Where each kind of slice reads: a reversed one plays backwards from Reverse Offset beats before
// its start, a half-speed one moves one float a sample (a frame every two samples, the channels
// exchanged on every other), a double-speed one two frames a sample, and repeats replay the
// beat's first slice, odd repeats one float off (left and right exchanged).
TEST (EffectBeatCutter, SlicesReadWhereTheirActionSays)
{
    constexpr int step = 6000; // a 16th at 120 bpm and 48 kHz
    const auto input = numberedFrames (12 * step);

    {
        SCOPED_TRACE ("reverse");
        Cutter cutter (with (quiet, {"Can Reverse=100", "Reverse Offset=0.5", "Beat Mask=44444444"}));
        const auto output = cutter.run (input);

        // From step 4 on, where half a beat back lies inside the recorded input.
        for (int s = 4; s < 12; ++s)
            for (int i = s * step + 2; i < (s + 1) * step - 2; ++i)
            {
                // Decided a sample or two before the step (the cross-fade length, and the
                // truncated count), half a beat back from there, one frame back a sample.
                ASSERT_GT (output[0][static_cast<size_t> (i)], 0.0f) << i;
                ASSERT_NEAR (frameOf (output[0][static_cast<size_t> (i)]), 2 * (s * step - 2) - 12000 - i, 2)
                    << i;
            }
    }
    {
        SCOPED_TRACE ("half speed");
        Cutter cutter (with (quiet, {"Can Repitch=100", "Beat Mask=44444444"}));
        const auto output = cutter.run (input);

        for (int s = 1; s < 12; ++s)
        {
            const int begin = s * step + 2;
            const int first = frameOf (output[0][static_cast<size_t> (begin)]);

            for (int i = begin; i < (s + 1) * step - 3; ++i)
            {
                const float left = output[0][static_cast<size_t> (i)];
                const float next = output[0][static_cast<size_t> (i + 1)];
                ASSERT_NE (left > 0.0f, next > 0.0f) << i;
                ASSERT_NEAR (frameOf (left) - first, (i - begin) / 2, 1) << i;
            }
        }
    }
    {
        // Repeating slices that repitch go at double speed when bit 7 of their draw is set,
        // forwards from two steps back, else at half speed; the first step of a beat never
        // repeats, so it plays at half speed.
        SCOPED_TRACE ("double speed");
        Cutter cutter (with (quiet, {"Can Repeat=100", "Can Repitch=100", "Beat Mask=66666666"}));
        const auto output = cutter.run (input);
        int doubled = 0, halved = 0;

        for (int s = 4; s < 12; ++s)
        {
            const int decided = s * step - 2;
            const int begin = s * step + 2, end = (s + 1) * step - 3;
            const int first = frameOf (output[0][static_cast<size_t> (begin)]);
            const int last = frameOf (output[0][static_cast<size_t> (end)]);
            const double slope = static_cast<double> (last - first) / (end - begin);

            if (std::abs (slope - 2.0) < 0.01)
            {
                ++doubled;
                EXPECT_NE (s % 4, 0) << s;

                for (int i = begin; i <= end; i += 499)
                {
                    const int frame = frameOf (output[0][static_cast<size_t> (i)]);
                    EXPECT_NEAR (frame, decided - 1 - 2 * step + 2 * (i - decided), 3) << i;
                    EXPECT_LT (frame, i) << i;
                }
            }
            else
            {
                ++halved;
                EXPECT_NEAR (slope, 0.5, 0.01) << s;
            }
        }

        EXPECT_GT (doubled, 0);
        EXPECT_GT (halved, 0);
    }
    {
        SCOPED_TRACE ("repeat");
        Cutter cutter (with (quiet, {"Can Repeat=100", "Beat Mask=22222222", "Grid Per Beat=4"}));
        const auto output = cutter.run (input);

        // From the second beat on: before any slice of its own the first beat repeats from
        // the line's start.
        for (int s = 4; s < 12; ++s)
        {
            const int firstOfBeat = s - s % 4;
            const int repeat = s % 4 - 1; // -1 on the first step of a beat, which never repeats
            const auto mid = static_cast<size_t> (s * step + step / 2);
            const int live = frameOf (output[0][mid]);

            if (repeat < 0)
            {
                EXPECT_GT (output[0][mid], 0.0f) << s;
                EXPECT_NEAR (live, static_cast<int> (mid), 1) << s;
                continue;
            }

            // The same place in the beat's first step, one float off on odd repeats.
            EXPECT_EQ (output[0][mid] > 0.0f, repeat % 2 == 0) << s;
            EXPECT_NEAR (live, firstOfBeat * step + step / 2, 2) << s;
        }
    }
}

// Repeats replay what the line holds only while the input lives: once it has been silent for
// more than a beat, the next slice reads the (silent) present instead of replaying old sound.
TEST (EffectBeatCutter, ABeatOfSilenceEndsTheRepeats)
{
    constexpr int beat = 24000;
    auto input = noise (6 * beat);

    for (auto& channel : input)
        std::fill (channel.begin() + 2 * beat, channel.end(), 0.0f);

    // One step a beat, so that no step is the first of its beat; from the second beat on every
    // step repeats the slice that started it.
    Cutter cutter (with (quiet, {"Beat Mask=22222222", "Grid Per Beat=1"}));
    const auto output = cutter.run (input,
                                    [&] (int block, EngineContext&)
                                    {
                                        if (block == 400)
                                            setNumber (*cutter.effect, "Can Repeat", 1.0);
                                    });
    auto peak = [&] (int from, int to)
    {
        float p = 0.0f;

        for (int i = from; i < to; ++i)
            p = std::max (p, std::abs (output[0][static_cast<size_t> (i)]));

        return p;
    };

    // The first slice of the silence still replays the noise, the ones after a beat do not.
    EXPECT_GT (peak (2 * beat, 2 * beat + beat / 4), 0.1f);
    EXPECT_EQ (peak (3 * beat + beat / 4 + 64, 6 * beat), 0.0f);
}

// Setting the anchor decides a slice at once and moves the grid onto it: a reversed slice starts
// in the very block the anchor arrives, and the next one at the first step end counted from the
// anchor, not from where the grid stood before. A stopped host leaves the grid where it is.
TEST (EffectBeatCutter, AnchorDecidesAtOnceAndMovesTheGrid)
{
    constexpr int beat = 24000;
    const auto input = numberedFrames (3 * beat);
    Cutter cutter (with (quiet, {"Can Reverse=100", "Reverse Offset=0.5", "Grid=4", "Beat Mask=44444444"}));
    constexpr int anchorBlock = 500; // frame 32000, 1.333 beats
    const auto output = cutter.run (input,
                                    [] (int block, EngineContext& context)
                                    {
                                        if (block == anchorBlock)
                                            context.scriptBarStart = 1.25;
                                    });

    // Live until the anchor (the grid's first step end, at beat 1, comes first and reverses).
    const int anchorFrame = anchorBlock * 64;
    EXPECT_NEAR (frameOf (output[0][20000]), 20000, 1);

    // From the anchor's block: backwards from half a beat before it.
    for (int i = anchorFrame; i < anchorFrame + 20000; i += 997)
        EXPECT_NEAR (frameOf (output[0][static_cast<size_t> (i)]), anchorFrame - beat / 2 - (i - anchorFrame),
                     1)
            << i;

    // No slice at beat 2 (frame 48000): the grid counts from 1.25 now, so the next is at 2.25.
    EXPECT_NEAR (frameOf (output[0][50000]), anchorFrame - beat / 2 - (50000 - anchorFrame), 1);
    const int next = 54000;

    for (int i = next + 2; i < next + 10000; i += 991)
        EXPECT_NEAR (frameOf (output[0][static_cast<size_t> (i)]), 2 * (next - 2) - beat / 2 - i, 2) << i;
}

// The host's bar start is the grid's reference while it plays: moving it moves the grid; once
// the host stops the grid keeps its last alignment.
TEST (EffectBeatCutter, PlayingHostAlignsTheGridToItsBar)
{
    constexpr int beat = 24000;
    const auto input = numberedFrames (3 * beat);
    Cutter cutter (with (quiet, {"Can Reverse=100", "Reverse Offset=0.5", "Grid=4", "Beat Mask=44444444"}));
    const auto output = cutter.run (input,
                                    [] (int block, EngineContext& context)
                                    {
                                        // Playing in a bar that started at 0.5 beats, stopped
                                        // after frame 32000.
                                        context.playing = block < 500 ? 1 : 0;
                                        context.barStart = 0.5;
                                    });

    // Steps end at 1.5 and 2.5 beats (frames 36000 and 60000), not at 1 and 2.
    EXPECT_NEAR (frameOf (output[0][30000]), 30000, 1);
    EXPECT_NEAR (frameOf (output[0][40000]), 2 * 35998 - beat / 2 - 40000, 2);
    EXPECT_NEAR (frameOf (output[0][64000]), 2 * 59998 - beat / 2 - 64000, 2);
}

// The play edition allows only gating on the first step of a beat, where the drum edition also
// reverses, and a repeat there carries on from where the playing slice reads instead of jumping
// back to the repeated slice's start.
TEST (EffectBeatCutter, PlayEditionKeepsBeatStartsAndRepeatsInPlace)
{
    struct EditionScope
    {
        explicit EditionScope (Edition edition) { setEdition (edition); }
        ~EditionScope() { setEdition (Edition::drum); }
    };

    constexpr int step = 6000;
    const auto input = numberedFrames (12 * step);

    for (const auto edition : {Edition::drum, Edition::play})
    {
        const bool play = edition == Edition::play;
        SCOPED_TRACE (play ? "play" : "drum");
        EditionScope scope (edition);
        {
            Cutter cutter (with (quiet, {"Can Reverse=100", "Reverse Offset=0.5", "Beat Mask=44444444"}));
            const auto output = cutter.run (input);

            for (int s = 4; s < 12; ++s)
            {
                const auto mid = static_cast<size_t> (s * step + step / 2);
                const bool forwards = frameOf (output[0][mid + 100]) > frameOf (output[0][mid]);
                EXPECT_EQ (forwards, play && s % 4 == 0) << s;
            }
        }
        {
            Cutter cutter (with (quiet, {"Can Repeat=100", "Beat Mask=22222222"}));
            const auto output = cutter.run (input);
            int away = 0;

            for (size_t i = 0; i < input[0].size(); ++i)
                away += passesAt (input, output, i) ? 0 : 1;

            if (play)
                EXPECT_EQ (away, 0);
            else
                EXPECT_GT (away, 4 * step);
        }
    }
}

// Out-of-range integer rows, as a state text may store them, act as their nearest limit:
// "Grid Per Beat" 0 divides by 1, not by 0, and "Grid" is held to its list.
TEST (EffectBeatCutter, IntegerRowsActAsTheirLimits)
{
    // clang-format off
    struct Case
    {
        const char* row;
        int32_t stored, limit;
    } cases[] = {
        {"Grid Per Beat", 0, 1},
        {"Grid Per Beat", -3, 1},
        {"Grid Per Beat", 1000, 8},
        {"Grid", -1, 0},
        {"Grid", 99, 14},
    };
    // clang-format on
    const auto input = noise (48000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.row << " " << c.stored);
        Cutter stored ({"Can Gate=50", "Can Repeat=100", "Can Reverse=50", "Can Repitch=50", "Grid=64"});
        Cutter limited ({"Can Gate=50", "Can Repeat=100", "Can Reverse=50", "Can Repitch=50", "Grid=64"});
        setNumber (*stored.effect, c.row, c.stored);
        setNumber (*limited.effect, c.row, c.limit);
        EXPECT_EQ (stored.run (input), limited.run (input));
    }
}

// At slow tempos the reverse and double-speed offsets are many times the three-second line;
// they are taken modulo the line, so every sample still comes from the last three seconds of
// input (or the silence the line starts with), whatever the grid, also with decisions forced
// by the anchor where the steps are longer than the run.
TEST (EffectBeatCutter, SlowTemposReadOnlyTheLine)
{
    constexpr double rate = 8000.0;
    constexpr int line = 3 * 8000;
    const auto input = numberedFrames (8 * line);
    int old = 0;

    for (const double tempo : {20.0, 7.0, 1.0, 0.01})
        for (const char* grid : {"Grid=2", "Grid=256"})
        {
            SCOPED_TRACE (::testing::Message() << tempo << " bpm, " << grid);
            Cutter cutter (with (quiet, {"Can Repeat=50", "Can Reverse=50", "Can Repitch=100",
                                         "Reverse Offset=1", "Grid Per Beat=1", grid}),
                           tempo, rate);
            setNumber (*cutter.effect, "Grid Per Beat", 0);
            const auto output = cutter.run (input,
                                            [] (int block, EngineContext& context)
                                            {
                                                if (block % 16 == 5)
                                                    context.scriptBarStart = block * 1.0e-6;
                                            });
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < output[c].size(); ++i)
                {
                    const int frame = frameOf (output[c][i]);

                    if (frame < 0)
                        continue;

                    ASSERT_LE (frame, static_cast<int> (i)) << i;
                    ASSERT_LE (static_cast<int> (i) - frame, line) << i;
                    old += static_cast<int> (i) - frame > line / 4 ? 1 : 0;
                }
        }

    // The long offsets were taken: some slices read far into the past.
    EXPECT_GT (old, 0);
}

// The reference outputs: the default table on a 64th grid, and every action at once with swing,
// random filters, a longer cross-fade and part mix, at 150 bpm, in both editions.
TEST (EffectBeatCutter, GoldenOutputs)
{
    // clang-format off
    struct Setting
    {
        const char* name;
        std::vector<std::string> rows;
        double tempo;
        bool play = false; // the play edition
    } settings[] = {
        {"grid64", {"Grid=64"}, 120.0},
        {"play_every_action",
         {"Grid=128T", "Swing=60", "Can Gate=50", "Gate Length=60", "Gate Depth=80", "Gate Filter=-40",
          "Filter Random=100", "Can Repeat=50", "Can Reverse=50", "Reverse Offset=0.05", "Can Repitch=50",
          "Smooth=1", "Mix=80", "Beat Mask=77737775"},
         150.0, true},
        {"every_action",
         {"Grid=128T", "Swing=60", "Can Gate=50", "Gate Length=60", "Gate Depth=80", "Gate Filter=-40",
          "Filter Random=100", "Can Repeat=50", "Can Reverse=50", "Reverse Offset=0.05", "Can Repitch=50",
          "Smooth=1", "Mix=80", "Beat Mask=77737775"},
         150.0},
    };
    // clang-format on

    for (const auto& setting : settings)
        for (const auto& input : module_kit::goldenInputs)
        {
            const std::string name = std::string ("EffectBeatCutter/") + setting.name + "_" + input.name;
            SCOPED_TRACE (name);
            setEdition (setting.play ? Edition::play : Edition::drum);
            Cutter cutter (setting.rows, setting.tempo, module_kit::goldenRate);
            setEdition (Edition::drum);
            const auto audio =
                module_kit::makeInput (input.kind, 2, module_kit::goldenFrames, module_kit::goldenRate);
            const auto output = cutter.run (audio);

            for (const auto& channel : output)
                for (float v : channel)
                    ASSERT_TRUE (std::isfinite (v));

            module_kit::expectGolden (name, output);
        }
}
