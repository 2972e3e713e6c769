#include "dynamics_rig.h"

#include <modules/effect_compressor.h>

#include <climits>
#include <limits>

using namespace dynamics_rig;

namespace
{
/** Runs a constant level through a fresh effect for a second and returns the last output. */
float settledLevel (Effect& effect, float input)
{
    BlockRunner runner (effect);

    for (int b = 0; b < 750; ++b)
        runner.block (input);

    return runner.out (0, 63);
}
} // namespace

// A constant input x above the threshold t settles at t·(x/t)^(1/R); below it, or at ratio 1,
// only the output gain applies; "Slam" at ratio 1 holds the threshold.
TEST (EffectCompressors, ConstantLevelsSettleOnTheRatioLaw)
{
    module_kit::ScopedModuleTypes types;

    struct Case
    {
        const char* type;
        double thresholdDb;
        double ratioValue; ///< the stored normalised value
        double ratio;      ///< R it stands for (0: Slam, the level stays at the threshold)
        bool slam;
        float input;
    } cases[] = {
        // EffectCompressor: R = 19·v² + 1.
        {"EffectCompressor", -30.0, 0.4, 19.0 * 0.16 + 1.0, false, 0.5f},
        {"EffectCompressor", -20.0, std::sqrt (3.0 / 19.0), 4.0, false, 0.8f},
        {"EffectCompressor", -40.0, 1.0, 20.0, false, 0.1f},
        {"EffectCompressor", -30.0, 0.0, 1.0, false, 0.5f},
        {"EffectCompressor", -30.0, 0.4, 4.04, false, 0.01f},
        {"EffectCompressor", -30.0, 0.0, 0.0, true, 0.5f},
        {"EffectCompressor", -12.0, 0.0, 0.0, true, 0.9f},
        // EffectBusCompressor: the level above the threshold follows (x/t)^(1 - v).
        {"EffectBusCompressor", -30.0, 0.5, 2.0, false, 0.5f},
        {"EffectBusCompressor", -20.0, 0.75, 4.0, false, 0.8f},
        {"EffectBusCompressor", -30.0, 0.5, 2.0, false, 0.01f},
        {"EffectBusCompressor", -30.0, 0.0, 0.0, true, 0.5f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.type) + " threshold " + std::to_string (c.thresholdDb) + " ratio " +
                      std::to_string (c.ratio) + " input " + std::to_string (c.input));
        auto effect = makeEffect (c.type, {"Output=0", "Slam=" + std::string (c.slam ? "On" : "Off"),
                                           "Threshold=" + std::to_string (c.thresholdDb)});
        ASSERT_NE (effect, nullptr);
        setValue (*effect, "Ratio", c.ratioValue);

        const double t = std::pow (10.0, c.thresholdDb / 20.0);
        double expected = c.input;

        if (c.ratio == 0.0)
            expected = t;
        else if (c.input > t)
            expected = t * std::pow (c.input / t, 1.0 / c.ratio);

        const float level = settledLevel (*effect, c.input);
        EXPECT_NEAR (decibels (level), decibels (expected), 0.2);
    }
}

// "Output" is makeup gain after the law; "Parallel Mix" 100 % gives back the input.
TEST (EffectCompressors, OutputGainAndParallelMix)
{
    module_kit::ScopedModuleTypes types;

    struct Case
    {
        const char* type;
        std::vector<std::string> rows;
        float input;
        double expectedDb;
    } cases[] = {
        {"EffectCompressor", {"Output=12", "Threshold=0"}, 0.01f, decibels (0.01) + 12.0},
        {"EffectBusCompressor", {"Threshold=0"}, 0.1f, decibels (0.1) + 10.0}, // its default makeup
        {"EffectBusCompressor", {"Parallel Mix=100", "Threshold=-40"}, 0.5f, decibels (0.5)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type + (" " + c.rows.front()));
        auto effect = makeEffect (c.type, c.rows);
        ASSERT_NE (effect, nullptr);
        EXPECT_NEAR (decibels (settledLevel (*effect, c.input)), c.expectedDb, 0.05);
    }
}

// The soft knee starts the compression 10^(-knee / 20) below the threshold in envelope units;
// without a knee a level below the threshold passes untouched.
TEST (EffectCompressor, SoftKneeStartsBelowTheThreshold)
{
    module_kit::ScopedModuleTypes types;

    struct Case
    {
        double kneeDb;
        double inputDb; ///< relative to the -30 dB threshold
        bool compressed;
    } cases[] = {{0.0, -0.5, false}, {10.0, -5.0, true}, {10.0, -11.0, false}, {20.0, -15.0, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.kneeDb) + " dB knee, " + std::to_string (c.inputDb) + " dB");
        auto effect =
            makeEffect ("EffectCompressor", {"Threshold=-30", "Soft Knee=" + std::to_string (c.kneeDb)});
        const auto input = static_cast<float> (std::pow (10.0, (c.inputDb - 30.0) / 20.0));
        const float level = settledLevel (*effect, input);

        if (c.compressed)
            EXPECT_LT (level, input * 0.99f);
        else
            EXPECT_EQ (level, input);
    }
}

// A ratio changed while the signal stays below the threshold waits: its ramp moves only on
// samples that compress, so the first loud block after a quiet passage still uses the old
// ratio, not the new one.
TEST (EffectCompressors, RatioRampMovesOnlyWhileCompressing)
{
    module_kit::ScopedModuleTypes types;

    auto run = [] (double startRatio, double laterRatio)
    {
        auto effect = makeEffect ("EffectCompressor", {"Threshold=-30"});
        setValue (*effect, "Ratio", startRatio);
        BlockRunner runner (*effect);
        runner.block (0.01f);
        setValue (*effect, "Ratio", laterRatio);

        for (int b = 0; b < 375; ++b) // half a second below the threshold
            runner.block (0.01f);

        runner.block (1.0f);
        return runner.out (0, 63);
    };

    const float unchanged = run (0.4, 0.4);
    const float changedDuringQuiet = run (0.4, 1.0);
    const float newRatioThroughout = run (1.0, 1.0);

    EXPECT_NEAR (changedDuringQuiet, unchanged, 0.03f * unchanged);
    EXPECT_GT (changedDuringQuiet, 1.1f * newRatioThroughout);
}

// After a quiet passage "Punch" lets a loud onset through while its negative gain envelope
// climbs back; "Fast" resets it and "Smooth" never lets it go negative, so both catch it.
TEST (EffectBusCompressor, PunchLetsAnOnsetThroughAfterAQuietPassage)
{
    module_kit::ScopedModuleTypes types;

    auto onset = [] (const char* mode)
    {
        auto effect = makeEffect ("EffectBusCompressor", {"Detector Mode=" + std::string (mode), "Output=0",
                                                          "Threshold=-20", "Attack=20 ms"});
        setValue (*effect, "Ratio", 0.75);
        BlockRunner runner (*effect);

        for (int b = 0; b < 375; ++b)
            runner.block (0.001f);

        runner.block (1.0f);
        return runner.out (0, 63);
    };

    const float punch = onset ("Punch");
    const float fast = onset ("Fast");
    const float smooth = onset ("Smooth");

    EXPECT_GT (punch, 0.99f) << "still below the threshold in log units";
    EXPECT_LT (fast, 0.9f);
    EXPECT_NEAR (smooth, fast, 0.02f);
}

// The detector filter: Detector HF 12.5 % removes the high band from the detector, Detector LF
// raises its high-pass corner to 321 Hz; both off (0) detect the tone as it is.
TEST (EffectBusCompressor, DetectorFilterShapesWhatIsDetected)
{
    module_kit::ScopedModuleTypes types;

    struct Case
    {
        const char* what;
        std::vector<std::string> rows;
        double frequency;
        bool compressed;
    } cases[] = {
        {"no filter, high tone", {}, 12000.0, true},
        {"high band removed", {"Detector HF=12.5"}, 12000.0, false},
        {"no filter, low tone", {}, 40.0, true},
        {"low end removed", {"Detector LF=100"}, 40.0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto rows = c.rows;
        rows.insert (rows.end(), {"Output=0", "Threshold=-20"});
        auto effect = makeEffect ("EffectBusCompressor", rows);
        setValue (*effect, "Ratio", 0.9);
        module_kit::TestContext context;
        const auto result = module_kit::runEffect (*effect, context, sine (0.5f, c.frequency, 48000));
        const float late = peakBetween (result.output, 36000, 48000);

        if (c.compressed)
            EXPECT_LT (late, 0.25f);
        else
            EXPECT_GT (late, 0.4f);
    }
}

// Silence: the envelope falls at the release rate while the bus is kept marked as carrying
// signal, with the meter's gain reduction falling along; then the effect goes idle with the
// meter at 0, and the next block starts every ramp at its target.
TEST (EffectCompressors, SilenceDecaysTheEnvelopeThenGoesIdle)
{
    module_kit::ScopedModuleTypes types;

    for (const char* type : {"EffectCompressor", "EffectBusCompressor"})
    {
        SCOPED_TRACE (type);
        auto effect = makeEffect (type, {"Release=50 ms", "Threshold=-40"});
        BlockRunner runner (*effect);

        for (int b = 0; b < 100; ++b)
            runner.block (1.0f);

        auto meter = [&]
        {
            return type == std::string ("EffectCompressor")
                       ? static_cast<EffectCompressor&> (*effect).meterValue
                       : static_cast<EffectBusCompressor&> (*effect).meterValue;
        };
        const double reduction = meter();
        EXPECT_GT (reduction, 0.5);

        EXPECT_EQ (runner.block (0.0f), 3u);
        EXPECT_LT (meter(), reduction);
        EXPECT_GT (meter(), 0.0);

        int blocks = 1;

        while (runner.block (0.0f) != 0 && blocks < 10000)
            ++blocks;

        EXPECT_GT (blocks, 2);
        EXPECT_LT (blocks, 10000);
        EXPECT_EQ (meter(), 0.0);
        EXPECT_EQ (runner.block (0.0f), 0u) << "idle";
    }
}

// The next bus as side input: a quiet bus is compressed by what the next bus carries, also
// when it has no input of its own.
TEST (EffectBusCompressor, NextBusDrivesTheGain)
{
    BusRig rig (
        {"{'Module':'EffectBusCompressor', 'Sidechain':1, 'Threshold':0.5, 'Ratio':0.9, 'Output':0}", ""});
    ASSERT_NE (rig.instrument, nullptr);
    auto& compressor = rig.effect<EffectBusCompressor> (0, 0);
    EXPECT_EQ (rig.bus (0).sidechainListeners, 1);

    for (int b = 0; b < 200; ++b)
    {
        rig.feed (0, 0.01f);
        rig.feed (1, 1.0f);
        rig.render();
    }

    EXPECT_GT (compressor.meterValue, 0.9) << "the loud next bus holds the quiet one down";

    for (int b = 0; b < 200; ++b)
    {
        rig.feed (0, 0.01f);
        rig.render();
    }

    EXPECT_LT (compressor.meterValue, 0.01) << "released once the next bus is silent";

    for (int b = 0; b < 50; ++b)
    {
        rig.feed (1, 1.0f);
        rig.render();
    }

    EXPECT_FALSE (rig.bus (0).idle) << "its own silence does not stop a listening bus";
    EXPECT_GT (compressor.meterValue, 0.9);
}

TEST (EffectCompressors, GoldenOutputs)
{
    expectGoldenSettings ({
        {"EffectCompressor", "default", {}},
        {"EffectCompressor", "knee_slam", {"Soft Knee=10", "Slam=On", "Attack=5 ms", "Output=6"}},
        {"EffectBusCompressor", "default", {}},
        {"EffectBusCompressor",
         "filtered_punch",
         {"Detector LF=50", "Detector HF=30", "Detector Att=2 ms", "Detector Rel=100 ms",
          "Detector Mode=Punch", "Parallel Mix=30"}},
    });
}

// Stored rows are outside input: every numeric row of every dynamics type at NaN, infinities
// and huge numbers still gives finite audio.
TEST (DynamicsEffects, ExtremeRowsKeepTheAudioFinite)
{
    module_kit::ScopedModuleTypes types;
    const double reals[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            1.0e300,
                            -1.0e300,
                            0.0,
                            1.0};
    const int32_t integers[] = {INT_MIN, INT_MAX, -1, 4, 99, 0, 1};
    const char* typeNames[] = {"EffectCompressor", "EffectBusCompressor", "EffectLimiter",
                               "EffectGate",       "EffectTransient",     "EffectEnvelopeFollower"};
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 4096, 48000.0);

    for (const char* type : typeNames)
    {
        for (size_t i = 0; i < std::size (reals); ++i)
        {
            SCOPED_TRACE (std::string (type) + " value " + std::to_string (i));
            auto effect = makeEffect (type);
            ASSERT_NE (effect, nullptr);

            for (int32_t row = 3; row < effect->parameterCount; ++row)
            {
                if (effect->parameters[row].type == ParameterType::Integer)
                    effect->setParameter (row, {&integers[i], 0});
                else if (effect->parameters[row].type == ParameterType::Normalized)
                    effect->setParameter (row, {&reals[i], 0});
            }

            module_kit::TestContext context;
            const auto result = module_kit::runEffect (*effect, context, noise);
            EXPECT_EQ (result.firstNonFinite, -1);
        }
    }
}
