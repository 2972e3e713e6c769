#include "dynamics_rig.h"

#include <modules/effect_reverb2.h>

#include <engine/edition.h>

#include <cmath>
#include <string>
#include <vector>

using namespace dynamics_rig;

namespace
{
/** A prepared "EffectReverb2" on a stereo test bus at a given rate, block by block. */
struct ReverbRig
{
    explicit ReverbRig (double rate = 48000.0, const std::vector<std::string>& rows = {})
        : context (rate), effect (makeEffect ("EffectReverb2", rows))
    {
        reverb = static_cast<EffectReverb2*> (effect.get());
        effect->prepare (context.context);
    }

    /** One block of the input (absent channels or a null input: silence); flags the channels
        that hold a non-zero sample. */
    void block (const Audio* input = nullptr, int offset = 0, int frames = 64)
    {
        testBus.bus.usedMask = 0;

        for (int c = 0; c < 2; ++c)
        {
            float* channel = testBus.bus.channelPointers[c];

            for (int i = 0; i < frames; ++i)
            {
                const size_t at = static_cast<size_t> (offset + i);
                channel[i] = input != nullptr && at < (*input)[static_cast<size_t> (c)].size()
                                 ? (*input)[static_cast<size_t> (c)][at]
                                 : 0.0f;

                if (channel[i] != 0.0f)
                    testBus.bus.usedMask |= 1u << c;
            }
        }

        effect->process (testBus.bus, frames);
    }

    /** Runs `frames` frames of the input and returns what the bus held after each block. */
    Audio run (const Audio& input, int frames)
    {
        Audio output (2, std::vector<float> (static_cast<size_t> (frames)));

        for (int offset = 0; offset < frames; offset += 64)
        {
            block (&input, offset);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64 && offset + i < frames; ++i)
                    output[static_cast<size_t> (c)][static_cast<size_t> (offset + i)] =
                        testBus.bus.channelPointers[c][i];
        }

        return output;
    }

    module_kit::ScopedModuleTypes types;
    module_kit::TestContext context;
    std::unique_ptr<Effect> effect;
    EffectReverb2* reverb = nullptr;
    module_kit::TestBus testBus{2};
};

Audio impulse (int frames)
{
    auto audio = constant (0.0f, frames);
    audio[0][0] = audio[1][0] = 1.0f;
    return audio;
}

double rmsBetween (const std::vector<float>& channel, int from, int to)
{
    double sum = 0.0;

    for (int i = from; i < to; ++i)
        sum += static_cast<double> (channel[static_cast<size_t> (i)]) * channel[static_cast<size_t> (i)];

    return std::sqrt (sum / (to - from));
}

int firstAbove (const std::vector<float>& channel, float level)
{
    for (size_t i = 0; i < channel.size(); ++i)
        if (std::abs (channel[i]) > level)
            return static_cast<int> (i);

    return -1;
}

const char* modeName (int mode)
{
    const char* text = nullptr;
    int32_t length = 0;
    static std::string name;
    Param::itemText (EffectReverb2::table[3], mode, text, length);
    name.assign (text, static_cast<size_t> (length));
    return name.c_str();
}
} // namespace

// The line and diffuser lengths count whole multiples of 44 kHz: 44.1 and 48 kHz give the same
// sample counts, 88.2 and 96 kHz twice as many, and rates below 44 kHz scale with the rate.
TEST (EffectReverb2, LengthsAreEqualAt44And48KilohertzAndScaleWithTheRateFactor)
{
    for (const int mode : {0, 2, 10, 13, 19, 35, 42})
    {
        for (const double size : {0.0, 0.66667, 1.0})
        {
            SCOPED_TRACE (::testing::Message() << modeName (mode) << " size " << size);
            const std::vector<std::string> rows = {std::string ("Mode=") + modeName (mode)};
            ReverbRig at44 (44100.0, rows), at48 (48000.0, rows), at96 (96000.0, rows), at22 (22050.0, rows);

            for (auto* rig : {&at44, &at48, &at96, &at22})
            {
                setValue (*rig->effect, "Size", size);
                rig->block(); // idle: the rebuild runs at once
            }

            for (int k = 0; k < 16; ++k)
            {
                const auto& line = at44.reverb->network.lines[k];
                EXPECT_EQ (at48.reverb->network.lines[k].delay, line.delay) << "line " << k;
                EXPECT_EQ (at48.reverb->network.lines[k].innerTap, line.innerTap) << "line " << k;
                EXPECT_NEAR (at96.reverb->network.lines[k].delay, 2 * line.delay, 1) << "line " << k;
                EXPECT_NEAR (at22.reverb->network.lines[k].delay, std::max (1, line.delay / 2), 1)
                    << "line " << k;
            }

            for (int i = 0; i < 4; ++i)
            {
                EXPECT_EQ (at48.reverb->stageLengths[i], at44.reverb->stageLengths[i]) << "stage " << i;
                EXPECT_NEAR (at96.reverb->stageLengths[i], 2 * at44.reverb->stageLengths[i], 1)
                    << "stage " << i;
            }
        }
    }

    // The default Size is 100 %: the table lengths themselves; a length of 0 is one sample.
    ReverbRig basic (48000.0, {"Mode=Basic"});
    EXPECT_EQ (basic.reverb->network.lines[0].delay, 760);
    EXPECT_EQ (basic.reverb->network.lines[11].delay, 6400);
    EXPECT_EQ (basic.reverb->network.lines[2].delay, 1);
    ReverbRig resoPlate (48000.0, {"Mode=Reso Plate"});
    EXPECT_EQ (resoPlate.reverb->stageLengths[2], 1);
    EXPECT_EQ (resoPlate.reverb->stageLengths[3], 1);
}

// At the largest Size every mode's lines, inner taps and diffuser stages fit the memory sized at
// prepare, at any rate, and rendering with full modulation stays finite.
TEST (EffectReverb2, EveryModeFitsItsBuffersAtTheLargestSizeAtAnyRate)
{
    for (const double rate : {8000.0, 22050.0, 43999.0, 44000.0, 88000.0, 176400.0, 192000.0, 384000.0})
    {
        SCOPED_TRACE (rate);
        ReverbRig rig (rate, {"Size=200", "Pre Delay=250", "Modulation=100"});
        const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 64 * 40, rate);

        for (int mode = 0; mode < EffectReverb2::numModes; ++mode)
        {
            SCOPED_TRACE (modeName (mode));
            setValue (*rig.effect, "Mode", mode);
            rig.block();
            int32_t stages = 0;

            for (const auto& line : rig.reverb->network.lines)
            {
                ASSERT_LT (line.delay, line.size);
                ASSERT_LT (line.innerTap, line.size);
            }

            for (const int32_t length : rig.reverb->stageLengths)
                stages += length;

            ASSERT_LT (stages, rig.reverb->ringSize);

            // One mode of each network type renders.
            if (mode == 0 || mode == 1 || mode == 2 || mode == 6 || mode == 8 || mode == 10 || mode == 13 ||
                mode == 19)
            {
                const auto output = rig.run (noise, 64 * 40);

                for (const auto& channel : output)
                    for (const float sample : channel)
                        ASSERT_TRUE (std::isfinite (sample));

                // Let it go idle so that the next mode rebuilds at once.
                rig.effect->prepare (rig.context.context);
            }
        }
    }
}

// With Time at its maximum, no damping and Low Mult 0.5, a lossless network keeps ringing: the
// tail three seconds on is as loud as at half a second. A shorter Time decays.
TEST (EffectReverb2, LongestTimeKeepsTheTailFromDecaying)
{
    struct Case
    {
        const char* mode;
        double time;
        double lowest, highest; ///< the late level relative to the early one
    } cases[] = {
        {"Room", 1.0, 0.9, 1.1},
        {"Dense Room", 1.0, 0.9, 1.1},
        {"Room", 0.5, 0.0, 0.01},
        {"Vintage Q", 0.5, 0.0, 0.01},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.mode << " time " << c.time);
        ReverbRig rig (44100.0, {std::string ("Mode=") + c.mode, "Dry=-100", "Low Cut=20", "Low Mult=1"});
        setValue (*rig.effect, "Time", c.time);
        setValue (*rig.effect, "High Damp", 1.0);
        setValue (*rig.effect, "Low Mult", 0.5);
        setValue (*rig.effect, "Dry", 0.0);
        const auto output = rig.run (impulse (44100 * 4), 44100 * 4);
        const double early = rmsBetween (output[0], 22050, 44100);
        const double late = rmsBetween (output[0], 44100 * 3, 44100 * 4);
        ASSERT_GT (early, 1.0e-6);
        EXPECT_GE (late / early, c.lowest);
        EXPECT_LE (late / early, c.highest);
    }
}

// Width 0 makes the wet signal mono; the default leaves the network's two sides apart, and
// Width 1 widens them further.
TEST (EffectReverb2, WidthZeroIsMonoAndTheDefaultKeepsTheImage)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 9600, 48000.0);

    struct Case
    {
        double width;
        bool mono;
    } cases[] = {{0.0, true}, {0.6667, false}, {1.0, false}};

    std::vector<double> sideLevels;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        ReverbRig rig (48000.0, {"Mode=Hall"});
        setValue (*rig.effect, "Width", c.width);
        setValue (*rig.effect, "Dry", 0.0);
        const auto output = rig.run (noise, 9600);
        double side = 0.0, level = 0.0;

        for (size_t i = 0; i < output[0].size(); ++i)
        {
            side += std::abs (output[0][i] - output[1][i]);
            level += std::abs (output[0][i]) + std::abs (output[1][i]);
        }

        ASSERT_GT (level, 0.0);

        if (c.mono)
            EXPECT_LT (side / level, 1.0e-4);
        else
            EXPECT_GT (side / level, 0.1);

        sideLevels.push_back (side / level);
    }

    EXPECT_GT (sideLevels[2], sideLevels[1]);
}

// A Mode or Size change while sound plays keeps the old lines until the wet level has faded
// below 0.001, rebuilds them in one block and lets the input and the wet level fade back in;
// while idle the rebuild runs at once.
TEST (EffectReverb2, ARebuildWaitsForTheWetFade)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 48000, 48000.0);

    struct Case
    {
        const char* row;
        double value;
    } cases[] = {{"Size", 0.4}, {"Mode", 19.0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        ReverbRig rig;
        int offset = 0;

        for (; offset < 64 * 50; offset += 64)
            rig.block (&noise, offset);

        const float wetTarget = rig.reverb->wetRamp.target;
        ASSERT_GT (rig.reverb->wetRamp.current, 0.1f);
        const int32_t delayBefore = rig.reverb->network.lines[8].delay;
        setValue (*rig.effect, c.row, c.value);
        int waited = 0;

        while (rig.reverb->rebuildsApplied != rig.reverb->rebuildRequests && offset < 48000)
        {
            const float wetBefore = rig.reverb->wetRamp.current;
            rig.block (&noise, offset);
            offset += 64;

            if (rig.reverb->rebuildsApplied == rig.reverb->rebuildRequests)
            {
                EXPECT_LT (wetBefore, 0.001f) << "rebuilt before the wet signal had faded";
                EXPECT_LT (rig.reverb->inputGain.current, 0.2f * rig.reverb->inputGain.target)
                    << "the input fades in again";
            }
            else
            {
                EXPECT_GE (wetBefore, 0.001f) << "kept waiting after the fade";
                EXPECT_EQ (rig.reverb->network.lines[8].delay, delayBefore) << "the lines changed early";
                ++waited;
            }
        }

        EXPECT_GT (waited, 10);
        EXPECT_NE (rig.reverb->network.lines[8].delay, delayBefore);

        for (int i = 0; i < 200 && offset + 64 <= 48000; ++i, offset += 64)
            rig.block (&noise, offset);

        EXPECT_NEAR (rig.reverb->wetRamp.current, wetTarget, 1.0e-3f) << "the wet level comes back";
    }

    // Idle: the next block rebuilds and leaves the silent bus alone.
    ReverbRig idle;
    setValue (*idle.effect, "Size", 1.0);
    idle.block();
    EXPECT_EQ (idle.reverb->rebuildsApplied, idle.reverb->rebuildRequests);
    EXPECT_EQ (idle.testBus.bus.usedMask, 0u);
}

// Diffusion values from 0.649 up to (not including) 0.651 are stored as 0.651; a mode writes its
// own diffusion unchanged; Mode values outside 0..42 select the nearest mode.
TEST (EffectReverb2, DiffusionQuirkAndModeSelection)
{
    struct DiffusionCase
    {
        double set, stored;
    } diffusionCases[] = {{0.65, 0.651},  {0.649, 0.651}, {0.6509, 0.651},
                          {0.648, 0.648}, {0.651, 0.651}, {0.2, 0.2}};

    for (const auto& c : diffusionCases)
    {
        ReverbRig rig;
        setValue (*rig.effect, "Diffusion", c.set);
        EXPECT_DOUBLE_EQ (storedValue (*rig.effect, "Diffusion"), c.stored) << c.set;
    }

    ReverbRig constructed;
    EXPECT_DOUBLE_EQ (storedValue (*constructed.effect, "Diffusion"), 0.9)
        << "a new effect holds the diffusion of its first mode";

    struct ModeCase
    {
        int32_t mode;
        double diffusion;
        int network;
    } modeCases[] = {{4, 0.0, 1}, {21, 0.0, 1},    {19, 0.65, 4}, {0, 0.9, 6},
                     {1, 1.0, 7}, {1000, 0.49, 4}, {-5, 0.9, 6},  {INT32_MAX, 0.49, 4}};

    for (const auto& c : modeCases)
    {
        SCOPED_TRACE (c.mode);
        ReverbRig rig;
        setValue (*rig.effect, "Mode", c.mode);
        EXPECT_DOUBLE_EQ (storedValue (*rig.effect, "Diffusion"), c.diffusion);
        EXPECT_EQ (rig.reverb->network.type, c.network);
        rig.block();
        EXPECT_EQ (rig.reverb->rebuildsApplied, rig.reverb->rebuildRequests);
    }
}

// With Modulation the two modulated delays wander across most of their 1.5 ms buffers, within the
// glide's range, and never run past the write position.
TEST (EffectReverb2, ModulatedDelaysWanderInsideTheirBuffers)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 96000, 48000.0);

    for (const double modulation : {0.3, 1.0})
    {
        SCOPED_TRACE (modulation);
        ReverbRig rig (48000.0, {"Mode=Room"});
        setValue (*rig.effect, "Modulation", modulation);
        const int32_t length = rig.reverb->modulationLength;
        ASSERT_EQ (length, 72);
        float lowest = 1.0e9f, highest = -1.0e9f;

        for (int offset = 0; offset < 96000; offset += 64)
        {
            rig.block (&noise, offset);

            for (const auto& tap : rig.reverb->network.taps)
            {
                int32_t d = tap.index - tap.buffer->position;
                d += d < 0 ? length : 0;
                const float delay = static_cast<float> (d) + tap.fraction;
                // A glide past the buffer would show as a delay wrapped round to its far end.
                ASSERT_GE (delay, 0.0f);
                ASSERT_LE (delay, static_cast<float> (length - 3) + 0.5f);
                lowest = std::min (lowest, delay);
                highest = std::max (highest, delay);
            }
        }

        EXPECT_GT (highest - lowest, 0.5f * (2.0 - modulation) * modulation * (length - 3));
    }
}

// Pre Delay 0 reads the sample just written; Pre Delay 1 delays the wet onset by a quarter second.
TEST (EffectReverb2, PreDelayMovesTheWetOnset)
{
    struct Case
    {
        double preDelay;
        int onset;
    } cases[] = {{0.0, 0}, {1.0, 12000}, {0.5, 3000}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preDelay);
        ReverbRig rig;
        setValue (*rig.effect, "Pre Delay", c.preDelay);
        setValue (*rig.effect, "Dry", 0.0);
        rig.effect->prepare (rig.context.context);
        const auto output = rig.run (impulse (16000), 16000);
        EXPECT_EQ (firstAbove (output[0], 1.0e-5f), c.onset);
    }
}

// After the input stops the effect runs while its output is audible and for a second after,
// then leaves the bus untouched until input returns.
TEST (EffectReverb2, TailEndsASecondAfterTheOutputFallsSilent)
{
    ReverbRig rig (48000.0, {"Time=0.1", "Mode=Room"});
    rig.block (nullptr);
    const auto input = impulse (64);
    rig.block (&input);
    int lastAudible = 0, idleFrom = -1;

    for (int b = 1; b < 48000 * 4 / 64 && idleFrom < 0; ++b)
    {
        rig.block();

        if (rig.testBus.bus.usedMask == 0)
        {
            idleFrom = b * 64;
            break;
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                if (std::abs (rig.testBus.bus.channelPointers[c][i]) > 1.0e-6f)
                    lastAudible = b * 64;
    }

    ASSERT_GT (idleFrom, 0) << "never went idle";
    EXPECT_GE (idleFrom - lastAudible, 48000);
    EXPECT_LE (idleFrom - lastAudible, 48000 + 128);
}

// One mode of each network type, and one with modulation.
TEST (EffectReverb2, GoldenOutputs)
{
    expectGoldenSettings ({
        {"EffectReverb2", "room", {"Mode=Room"}},
        {"EffectReverb2", "vintage_q", {"Mode=Vintage Q"}},
        {"EffectReverb2", "plate", {"Mode=Plate", "Pre Delay=20"}},
        {"EffectReverb2", "vintage_80s", {"Mode=Vintage 80s"}},
        {"EffectReverb2", "hall", {"Mode=Hall", "Width=150"}},
        {"EffectReverb2", "gated", {"Mode=Gated", "Size=50"}},
        {"EffectReverb2", "basic", {"Mode=Basic", "Mix=100"}},
        {"EffectReverb2", "legacy", {"Mode=Legacy OE", "Modulation=60"}},
    });
}

namespace
{
/** Makes effects of the play edition for the life of the object. */
struct PlayEdition
{
    PlayEdition() { setEdition (Edition::play); }
    ~PlayEdition() { setEdition (Edition::drum); }
};
} // namespace

// The play edition's reverb: without feedback and diffusers an impulse reaches each line once,
// and the outputs add line 3 minus line 7 to the left and line 4 minus line 5 to the right, each
// line as long as 0.4 s × Size × its own scale.
TEST (EffectReverb2, PlayEditionAddsLineDifferencesAtTheirLengths)
{
    PlayEdition edition;
    ReverbRig rig (48000.0);
    ASSERT_EQ (rig.effect->parameters, EffectReverb2::playTable);
    setValue (*rig.effect, "Feedback", 0.0);
    setValue (*rig.effect, "Diff Feedback", 0.0);
    setValue (*rig.effect, "Size", 0.25);
    const auto output = rig.run (impulse (6000), 6000);

    // 0.4 × 48000 × 0.25 = 4800 samples, times s4, s8, s5 and s6.
    const int line3 = static_cast<int> (4800 * 0.63), line7 = static_cast<int> (4800 * 0.23667);
    const int line4 = static_cast<int> (4800 * 0.51667), line5 = static_cast<int> (4800 * 0.37333);
    const float pulse = 0.25f * 2.0f;

    for (int i = 1; i < 6000; ++i)
    {
        const float left = (i == line3 ? pulse : 0.0f) - (i == line7 ? pulse : 0.0f);
        const float right = (i == line4 ? pulse : 0.0f) - (i == line5 ? pulse : 0.0f);
        ASSERT_NEAR (output[0][static_cast<size_t> (i)], left, 1.0e-6f) << i;
        ASSERT_NEAR (output[1][static_cast<size_t> (i)], right, 1.0e-6f) << i;
    }

    EXPECT_NEAR (output[0][0], 1.0f, 1.0e-6f) << "the dry signal stays";
}

// Size 0 and the shortest scales would give lines without a sample; they keep one, and every
// setting renders a finite tail that ends.
TEST (EffectReverb2, PlayEditionRendersEveryExtremeSetting)
{
    PlayEdition edition;

    struct Case
    {
        double size, diffusion, feedback, diffuserFeedback;
        int32_t diffScale;
    } cases[] = {{0.0, 0.0, 1.0, 1.0, 1},
                 {1.0, 1.0, 1.0, 1.0, 0},
                 {0.5, 0.0, 0.9, 0.5, 1},
                 {0.001, 1.0, 0.0, 0.0, 0},
                 {std::nan (""), HUGE_VAL, -HUGE_VAL, std::nan (""), INT32_MIN}};

    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 9600, 48000.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "size " << c.size << " diffusion " << c.diffusion);
        ReverbRig rig (48000.0);
        setValue (*rig.effect, "Size", c.size);
        setValue (*rig.effect, "Diffusion", c.diffusion);
        setValue (*rig.effect, "Feedback", c.feedback);
        setValue (*rig.effect, "Diff Feedback", c.diffuserFeedback);
        setValue (*rig.effect, "Diff Scale", c.diffScale);
        const auto output = rig.run (noise, 9600);

        for (const auto& channel : output)
            for (const float sample : channel)
                ASSERT_TRUE (std::isfinite (sample));

        for (const auto& line : rig.reverb->play.lines)
            EXPECT_GE (line.delay, 1);
    }
}
