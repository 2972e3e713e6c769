/*
 * Checks the tremolo and autopan effects by setting parameters on an EffectRig, preparing it, and
 * running noise, a constant level or silence through it in blocks of 64 frames. Results are read
 * from the output samples, or from the effect's own phase, gains and tail counter, reached by a
 * cast of rig.effect. Parameters are set before prepare, and the module types are registered
 * before a rig is made. The curve that shapes the tremolo's cycle is tested directly, without a
 * rig.
 */
#include "effect_rig.h"

#include <engine/edition.h>
#include <modules/effect_tremolo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using effect_rig::EffectRig;

namespace
{
// The restart comparison below needs two calls with the same length to return the same samples.
std::vector<std::vector<float>> noise (int frames)
{
    return module_kit::makeInput (module_kit::InputKind::noise, 2, frames, 48000.0);
}

// A flat 0.5 makes the gain readable at every frame: it is the output divided by 0.5.
std::vector<std::vector<float>> constant (int frames)
{
    return {std::vector<float> (static_cast<size_t> (frames), 0.5f),
            std::vector<float> (static_cast<size_t> (frames), 0.5f)};
}
} // namespace

TEST (EffectTremoloPan, DepthZeroPassesInEitherMode)
{
    module_kit::ScopedModuleTypes types;

    for (int sync = 0; sync <= 1; ++sync)
    {
        SCOPED_TRACE (sync);
        EffectRig rig ("EffectTremoloPan");
        rig.set ("Depth", 0.0);
        rig.set ("Sync", sync);
        rig.set ("Spread", 0.3);
        rig.prepare();
        const auto input = noise (8192);
        // Per-beat mode takes its phase from the song position, so the position has to move for
        // the cycle to sweep: 8192 / 64 = 128 blocks of 0.01 beat give 1.28 beats.
        const auto output = rig.run (input, [&] (int) { rig.context.context.beatPosition += 0.01; });

        // The comparison is exact, so Depth 0 must give a gain of exactly 1, even though Spread
        // sets the two channels apart in phase.
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < 8192; ++i)
                ASSERT_EQ (output[c][i], input[c][i]);
    }
}

TEST (EffectTremoloPan, SegmentsHoldTheirLevel)
{
    module_kit::ScopedModuleTypes types;

    struct Case
    {
        double symmetry, attack, release;
        float gain; // at Depth 1, over the whole cycle
    };

    // Symmetry 1 keeps the cycle up throughout, whatever the Release, and Symmetry 0 keeps it
    // down, whatever the Attack. The expected samples are 0.5 * 1 = 0.5 and 0.5 * 0 = 0.
    for (const Case c : {Case{1.0, 0.0, 0.7, 1.0f}, Case{0.0, 0.7, 0.0, 0.0f}})
    {
        SCOPED_TRACE (c.symmetry);
        EffectRig rig ("EffectTremoloPan");
        rig.set ("Sync", 0);
        rig.set ("Rate", 0.7);
        rig.set ("Symmetry", c.symmetry);
        rig.set ("Attack", c.attack);
        rig.set ("Release", c.release);
        rig.prepare();
        const auto output = rig.run (constant (48000));

        // Checking from frame 0 also rules out a fade from some other gain at the start.
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < 48000; ++i)
                ASSERT_NEAR (output[ch][i], 0.5f * c.gain, 1.0e-6f) << i;
    }
}

TEST (EffectTremoloPan, HalfTurnSpreadPansBetweenTheSides)
{
    module_kit::ScopedModuleTypes types;
    EffectRig rig ("EffectTremoloPan");
    rig.set ("Sync", 0);
    rig.set ("Attack", 0.0);
    rig.set ("Release", 0.0);
    rig.set ("Spread", 0.5);
    rig.prepare();
    auto* tremolo = dynamic_cast<OndrelEngine::EffectTremoloPan*> (rig.effect);
    int leftHigh = 0, rightHigh = 0;

    rig.run (constant (48000),
             [&] (int block)
             {
                 // The callback runs ahead of its block, so at block 0 the effect has not yet set
                 // any targets.
                 if (block == 0)
                     return;

                 // A square cycle: exactly one side is up at any time.
                 EXPECT_FLOAT_EQ (tremolo->gains[0].target + tremolo->gains[1].target, 1.0f);
                 leftHigh += tremolo->gains[0].target > 0.5f ? 1 : 0;
                 rightHigh += tremolo->gains[1].target > 0.5f ? 1 : 0;
             });

    EXPECT_GT (leftHigh, 100);
    EXPECT_GT (rightHigh, 100);
}

TEST (EffectTremoloPan, PerBeatPhaseFollowsTheSongPosition)
{
    module_kit::ScopedModuleTypes types;
    EffectRig rig ("EffectTremoloPan");
    rig.set ("Attack", 0.3);
    rig.set ("Phase", 0.25);
    rig.prepare();
    auto* tremolo = dynamic_cast<OndrelEngine::EffectTremoloPan*> (rig.effect);
    auto& context = rig.context.context;
    // The expected phases below multiply beats by 2, so they hold only at this default rate.
    ASSERT_DOUBLE_EQ (tremolo->cyclesPerBeat, 2.0);

    // Plays 200 blocks from the given beat. The position advances before every block but the
    // first, so the phase read afterwards belongs to a block starting 199 * 64 samples after the
    // start.
    const auto play = [&] (double from)
    {
        context.beatPosition = from;
        std::vector<double> phases;
        const auto output = rig.run (noise (64 * 200),
                                     [&] (int block)
                                     {
                                         if (block > 0)
                                             context.beatPosition += 64.0 * context.beatsPerSample;
                                     });
        (void)output;
        phases.push_back (tremolo->phase);
        return std::make_pair (phases.front(), output);
    };

    // With the bar at 4, the first block's phase is (5.3 - 4) * 2 + 0.25 = 2.85, which wraps to
    // 0.85.
    context.barStart = 4.0;
    const auto first = play (5.3);
    // Two cycles per beat from the bar start, plus the Phase.
    const double expected = std::fmod ((5.3 + 199 * 64.0 * context.beatsPerSample - 4.0) * 2.0 + 0.25, 1.0);
    EXPECT_NEAR (first.first, expected, 1.0e-9);

    // Stop: the bus falls silent for longer than the tail, the module goes idle.
    rig.run (std::vector<std::vector<float>> (2, std::vector<float> (64 * 800, 0.0f)));
    // A counter of 0 would still process one more silent block; only below 0 does the next signal
    // count as a restart.
    EXPECT_LT (tremolo->tail.counter, 0);

    // Restart at the same position: the same phase and the same audio.
    const auto second = play (5.3);
    // Exact equality means that no phase or gain smoothing left from the first run may reach the
    // second.
    EXPECT_EQ (second.first, first.first);
    EXPECT_EQ (second.second, first.second);

    // Before the bar start the song position itself counts.
    context.barStart = 8.0;
    // Position 1.1 lies before the bar at 8, so nothing is subtracted: 1.1 * 2 + 0.25 = 2.45,
    // which wraps to 0.45.
    context.beatPosition = 1.1;
    rig.run (noise (64));
    EXPECT_NEAR (tremolo->phase, std::fmod (1.1 * 2.0 + 0.25, 1.0), 1.0e-9);
}

TEST (TremoloCurve, BlendsNeighbouringRowsAndStaysInTheTable)
{
    struct Case
    {
        double value;
        float atHalf;
    };

    const double nan = std::numeric_limits<double>::quiet_NaN();

    // The value times 2.999 is a row position, which keeps the upper neighbour within four rows.
    // At input 0.5 the rows hold 0.125, 0.5, 0.875 and 0.5. Value 1 lands at 2.999: 0.001 * 0.875
    // + 0.999 * 0.5 = 0.500375. Position 0.5 gives the mean of the first two, 0.3125. Values above
    // 1 act as 1; negative values and NaN act as 0.
    for (const Case c :
         {Case{0.0, 0.125f}, Case{1.0 / 2.999, 0.5f}, Case{2.0 / 2.999, 0.875f}, Case{1.0, 0.500375f},
          Case{1.0e12, 0.500375f}, Case{-5.0, 0.125f}, Case{nan, 0.125f}, Case{0.5 / 2.999, 0.3125f}})
    {
        SCOPED_TRACE (c.value);
        OndrelEngine::TremoloCurve curve;
        curve.set (c.value);
        EXPECT_NEAR (curve (0.5f), c.atHalf, 1.0e-4f);
        // Every blend runs from 0 to 1.
        EXPECT_NEAR (curve (0.0f), 0.0f, 1.0e-6f);
        EXPECT_NEAR (curve (1.0f), 1.0f, 1.0e-4f);
    }
}

TEST (EffectRhodesAutopan, KeepsASilentBusAwake)
{
    module_kit::ScopedModuleTypes types;
    EffectRig rig ("EffectRhodesAutopan");
    rig.prepare();
    auto* autopan = dynamic_cast<OndrelEngine::EffectRhodesAutopan*> (rig.effect);
    ASSERT_NE (autopan, nullptr);

    for (int block = 0; block < 20000; ++block)
    {
        const float before = autopan->phase;
        // The mask is cleared before each block, so the bits found afterwards were set by process
        // itself.
        rig.bus.bus.usedMask = 0;
        rig.effect->process (rig.bus.bus, 64);
        ASSERT_EQ (rig.bus.bus.usedMask & 3u, 3u);
        ASSERT_NE (autopan->phase, before);
        ASSERT_GE (autopan->phase, 0.0f);
        // This phase runs over [0, 2), unlike the tremolo's, which wraps at 1.
        ASSERT_LT (autopan->phase, 2.0f);
    }
}

TEST (EffectRhodesAutopan, DepthAndShapeSetTheSwing)
{
    module_kit::ScopedModuleTypes types;

    struct Case
    {
        int shape;
        double depth;
        float lowest, highest; // of either side's gain once the smoothers settle
    };

    for (const Case c :
         {Case{0, 0.0, 0.999f, 1.001f}, Case{3, 0.0, 0.999f, 1.001f}, Case{0, 1.0, 0.0f, 1.001f}})
    {
        SCOPED_TRACE (c.shape);
        EffectRig rig ("EffectRhodesAutopan");
        rig.set ("Shape", c.shape);
        rig.set ("Depth", c.depth);
        rig.set ("Rate", 0.2);
        rig.prepare();
        const auto output = rig.run (constant (96000));

        for (size_t ch = 0; ch < 2; ++ch)
        {
            float low = 10.0f, high = -10.0f;

            // The first 24000 frames are skipped because the smoothers are still moving there.
            for (size_t i = 24000; i < 96000; ++i)
            {
                low = std::min (low, output[ch][i] / 0.5f);
                high = std::max (high, output[ch][i] / 0.5f);
            }

            EXPECT_GE (low, c.lowest);
            EXPECT_LE (high, c.highest);

            // The range check alone would also pass a gain stuck at 1, so the swing is checked
            // separately.
            if (c.depth > 0.0)
            {
                // "Square" at full depth: each side swings from nearly silent to full level.
                EXPECT_LT (low, 0.01f);
                EXPECT_GT (high, 0.99f);
            }
        }
    }
}

TEST (EffectRhodesAutopan, MadeOnlyInTheDrumEdition)
{
    module_kit::ScopedModuleTypes types;
    OndrelEngine::setEdition (OndrelEngine::Edition::play);
    // The edition must be set before create is called. The type is registered in both cases, so
    // the null result comes from the edition.
    std::unique_ptr<OndrelEngine::Module> play (
        OndrelEngine::Module::create ("EffectRhodesAutopan", nullptr));
    OndrelEngine::setEdition (OndrelEngine::Edition::drum);
    std::unique_ptr<OndrelEngine::Module> drum (
        OndrelEngine::Module::create ("EffectRhodesAutopan", nullptr));
    EXPECT_EQ (play, nullptr);
    EXPECT_NE (drum, nullptr);
}

TEST (EffectTremoloAutopan, GoldenOutputs)
{
    // Settings here are text in displayed units, such as 180 for Spread, where rig.set takes plain
    // numbers. An empty list runs the effect at its defaults.
    effect_rig::expectGoldenSettings ({
        {"EffectTremoloPan", "free_panner", {"Sync=Hz", "Rate=6 Hz", "Spread=180", "Attack Curve=2"}},
        {"EffectTremoloPan", "free_tremolo", {"Sync=Hz", "Rate=9 Hz", "Symmetry=30", "Depth=80"}},
        {"EffectRhodesAutopan", "defaults", {}},
        {"EffectRhodesAutopan", "fast_sine", {"Shape=Sine", "Rate=80"}},
    });
}
