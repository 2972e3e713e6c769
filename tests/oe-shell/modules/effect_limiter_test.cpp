#include "dynamics_rig.h"

#include <modules/effect_limiter.h>

using namespace dynamics_rig;

// A steady sine of peak 1.0: "Soft" settles at 0.5, "Hard" at about two thirds and never
// exceeds 1.0 on the way, "Clip" maps the peak to 0.8 at once.
TEST (EffectLimiter, SteadySineSettlesPerMode)
{
    module_kit::ScopedModuleTypes types;

    struct Case
    {
        const char* mode;
        float settled;
        float tolerance;
    } cases[] = {
        {"Soft", 0.5f, 0.01f},
        {"Hard", 0.6667f, 0.01f},
        {"Clip", 0.8f, 0.002f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        auto limiter = makeEffect ("EffectLimiter", {std::string ("Mode=") + c.mode});
        module_kit::TestContext context;
        const auto result = module_kit::runEffect (*limiter, context, sine (1.0f, 440.0, 48000));
        EXPECT_NEAR (peakBetween (result.output, 36000, 48000), c.settled, c.tolerance);
        EXPECT_LE (result.peak, 1.0f) << "never above full scale";
    }
}

// "Clip" leaves samples at or below 0.5 (nearly) alone and bends louder ones toward 1.
TEST (EffectLimiter, ClipIsAnInstantaneousSoftClipperAboveHalfScale)
{
    module_kit::ScopedModuleTypes types;
    auto limiter = makeEffect ("EffectLimiter", {"Mode=Clip"});
    BlockRunner runner (*limiter);

    struct Case
    {
        float input, output, tolerance;
    } cases[] = {{0.25f, 0.25f, 0.0f}, {0.45f, 0.45f, 0.0f}, {1.0f, 0.8f, 0.002f}, {4.0f, 0.985f, 0.002f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        runner.block (c.input);
        EXPECT_NEAR (runner.out (0, 0), c.output, c.tolerance);
    }
}

// The peak of the whole block is measured before any sample changes: a full-scale click at the
// block's last sample already lowers its first sample.
TEST (EffectLimiter, AClickAtTheBlocksEndLowersItsFirstSample)
{
    module_kit::ScopedModuleTypes types;

    for (const char* maximize : {"Off", "On"})
    {
        SCOPED_TRACE (maximize);
        auto limiter = makeEffect ("EffectLimiter", {"Mode=Soft", std::string ("Maximize=") + maximize});
        auto quiet = constant (0.1f, 64 * 50);
        auto clicked = quiet;
        clicked[0][64 * 49 + 63] = clicked[1][64 * 49 + 63] = 1.0f;

        module_kit::TestContext context;
        const auto plain = module_kit::runEffect (*limiter, context, quiet);
        const auto withClick = module_kit::runEffect (*limiter, context, clicked);
        const size_t first = 64 * 49;
        EXPECT_LT (withClick.output[0][first], plain.output[0][first] * 0.999f);
        EXPECT_FLOAT_EQ (withClick.output[0][first - 1], plain.output[0][first - 1])
            << "the block before is untouched";
    }
}

// "Maximize" raises quiet material by up to the drive and holds louder material at half scale
// ("Hard" passes levels below two thirds unchanged, so the stage shows alone).
TEST (EffectLimiter, MaximizeDrivesQuietMaterialAndHoldsLoudAtHalfScale)
{
    module_kit::ScopedModuleTypes types;

    struct Case
    {
        double driveDb;
        float input;
        double gainDb, toleranceDb;
    } cases[] = {
        {0.0, 0.01f, 0.0, 0.2},
        {0.0, 1.0f, -6.02, 0.1},
        {60.0, 1.0e-4f, 58.5, 1.5},
        {60.0, 1.0f, -6.02, 0.1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.driveDb) + " dB drive, input " + std::to_string (c.input));
        auto limiter =
            makeEffect ("EffectLimiter", {"Mode=Hard", "Maximize=On", "Drive=" + std::to_string (c.driveDb)});
        BlockRunner runner (*limiter);

        for (int b = 0; b < 750; ++b)
            runner.block (c.input);

        EXPECT_NEAR (decibels (runner.out (0, 63) / c.input), c.gainDb, c.toleranceDb);
    }
}

// A new Drive moves the headroom by 3 % of the distance per block, not at once.
TEST (EffectLimiter, DriveChangesGlideBlockByBlock)
{
    module_kit::ScopedModuleTypes types;
    auto limiter = makeEffect ("EffectLimiter", {"Mode=Hard", "Maximize=On"});
    BlockRunner runner (*limiter);

    for (int b = 0; b < 750; ++b)
        runner.block (1.0e-3f);

    const float before = runner.out (0, 63);
    setValue (*limiter, "Drive", 0.5);
    runner.block (1.0e-3f);
    const float oneBlockLater = runner.out (0, 63);

    for (int b = 0; b < 750; ++b)
        runner.block (1.0e-3f);

    const float settled = runner.out (0, 63);
    EXPECT_GT (settled, 10.0f * before) << "30 dB of drive";
    EXPECT_GT (oneBlockLater, before);
    EXPECT_LT (oneBlockLater - before, 0.1f * (settled - before));
}

// Silence decays the envelopes with the bus kept marked as carrying signal, the meter falling
// along; once they are down the meter shows 0 and the limiter is idle.
TEST (EffectLimiter, SilenceDecaysThenGoesIdle)
{
    module_kit::ScopedModuleTypes types;

    for (const char* mode : {"Soft", "Hard", "Clip"})
    {
        SCOPED_TRACE (mode);
        auto effect = makeEffect ("EffectLimiter", {std::string ("Mode=") + mode, "Maximize=On"});
        auto& limiter = static_cast<EffectLimiter&> (*effect);
        BlockRunner runner (limiter);

        for (int b = 0; b < 100; ++b)
            runner.block (1.0f);

        const double reduction = limiter.meterValue;
        EXPECT_GT (reduction, 0.1);
        EXPECT_EQ (runner.block (0.0f), 3u);
        EXPECT_LT (limiter.meterValue, reduction);

        int blocks = 1;

        while (runner.block (0.0f) != 0 && blocks < 100000)
            ++blocks;

        EXPECT_LT (blocks, 100000);
        EXPECT_EQ (limiter.meterValue, 0.0);
        EXPECT_EQ (runner.block (0.0f), 0u);
    }
}

TEST (EffectLimiter, GoldenOutputs)
{
    expectGoldenSettings ({
        {"EffectLimiter", "soft", {}},
        {"EffectLimiter", "hard_maximize", {"Mode=Hard", "Maximize=On", "Drive=30"}},
        {"EffectLimiter", "clip_maximize", {"Mode=Clip", "Maximize=On", "Drive=12", "Release=0.2"}},
    });
}
