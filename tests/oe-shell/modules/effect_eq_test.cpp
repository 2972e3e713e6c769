#include "equaliser_rig.h"
#include "golden.h"

#include <modules/effect_eq.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iterator>

using namespace equaliser_rig;

// With every gain in the middle the shelves, both bands and the output gain are skipped: from the
// second block on the output is the input, bit for bit. The first block runs the pending bands
// once with no gain, which adds only the response to their tiny bias.
TEST (EffectEQ, DefaultsPassTheAudioExactlyFromTheSecondBlock)
{
    module_kit::ScopedModuleTypes types;

    for (const auto& rows : std::vector<std::vector<std::string>>{{}, {"Low Gain=0.01", "Output=-0.01"}})
    {
        auto effect = makeEffect ("EffectEQ", rows);
        module_kit::TestContext context;
        const auto input = module_kit::makeInput (module_kit::InputKind::noise, 2, 4096, 48000.0);
        const auto result = module_kit::runEffect (*effect, context, input);

        for (size_t c = 0; c < 2; ++c)
        {
            for (size_t i = 0; i < 64; ++i)
                ASSERT_NEAR (result.output[c][i], input[c][i], 1.0e-6f) << i;

            for (size_t i = 64; i < input[c].size(); ++i)
                ASSERT_EQ (result.output[c][i], input[c][i]) << "channel " << c << " frame " << i;
        }
    }
}

namespace
{
struct GainCase
{
    const char* what;
    std::vector<std::string> rows;
    double frequency;
    double expectedDb;
    double tolerance;
};
} // namespace

// The gain law e^(4.6 (v - 0.5)) reaches about ±19.98 dB at the ends: at DC for the low shelf, near
// Nyquist for the high shelf, at the centre for a mid band and everywhere for the output gain.
TEST (EffectEQ, BandsReachTheirGainsWhereTheyAct)
{
    module_kit::ScopedModuleTypes types;
    const double full = decibels (std::exp (2.3));
    const GainCase cases[] = {
        {"low shelf boost at DC", {"Low Gain=20"}, 0.0, full, 0.01},
        {"low shelf cut at DC", {"Low Gain=-20"}, 0.0, -full, 0.01},
        {"low shelf boost leaves the highs", {"Low Gain=20"}, 12000.0, 0.0, 0.5},
        {"high shelf boost near Nyquist", {"High Gain=20"}, 23000.0, full, 0.2},
        {"high shelf cut near Nyquist", {"High Gain=-20"}, 23000.0, -full, 0.2},
        {"high shelf boost leaves DC", {"High Gain=20"}, 0.0, 0.0, 0.01},
        {"mid 1 boost at 800 Hz", {"Mid 1 Gain=20"}, 800.0, full, 0.1},
        {"mid 1 cut at 800 Hz", {"Mid 1 Gain=-20"}, 800.0, -full, 0.2},
        {"mid 1 boost leaves DC", {"Mid 1 Gain=20"}, 0.0, 0.0, 0.01},
        {"mid 2 boost at 2500 Hz", {"Mid 2 Gain=20"}, 2500.0, full, 0.1},
        {"mid 2 boost, narrow, off centre", {"Mid 2 Gain=20", "Mid 2 Width=0.333"}, 800.0, 0.0, 1.0},
        {"output gain", {"Output=20"}, 1000.0, full, 0.01},
        {"output cut", {"Output=-20"}, 1000.0, -full, 0.01},
        {"middle within 0.001 counts as 0 dB", {"Output=0.03"}, 1000.0, 0.0, 1.0e-6},
    };

    for (const auto& c : cases)
        EXPECT_NEAR (toneGain ("EffectEQ", c.rows, c.frequency), c.expectedDb, c.tolerance) << c.what;
}

// The contours add a bump near each shelf's corner and leave the plateau alone.
TEST (EffectEQ, ContoursBumpNearTheCornerOnly)
{
    module_kit::ScopedModuleTypes types;
    const double plain = toneGain ("EffectEQ", {"Low Gain=12"}, 150.0);
    const double contoured = toneGain ("EffectEQ", {"Low Gain=12", "Low Contour=100"}, 150.0);
    EXPECT_GT (std::abs (contoured - plain), 0.5);
    EXPECT_NEAR (toneGain ("EffectEQ", {"Low Gain=12", "Low Contour=100"}, 0.0),
                 toneGain ("EffectEQ", {"Low Gain=12"}, 0.0), 0.01);

    const double highPlain = toneGain ("EffectEQ", {"High Gain=12"}, 6000.0);
    const double highContoured = toneGain ("EffectEQ", {"High Gain=12", "High Contour=100"}, 6000.0);
    EXPECT_GT (std::abs (highContoured - highPlain), 0.5);
}

// "Type" has no handler of its own: a change alone is heard only once a band's coefficients are
// made again, at the band's next change.
TEST (EffectEQ, TypeChangeIsHeardAtTheNextBandChange)
{
    module_kit::ScopedModuleTypes types;
    const auto input = module_kit::makeInput (module_kit::InputKind::noise, 2, 64, 48000.0);

    auto run = [&] (bool changeType, bool thenMoveWidth)
    {
        auto effect = makeEffect ("EffectEQ", {"Mid 1 Gain=12", "Mid 1 Width=2"});
        module_kit::TestContext context;
        module_kit::TestBus bus (2);
        effect->prepare (context.context);
        std::vector<float> out;

        for (int block = 0; block < 200; ++block)
        {
            if (block == 50 && changeType)
            {
                const int32_t second = 1;
                effect->setParameter (EffectEQ::typeRow, {&second, 0});
            }

            if (block == 100 && thenMoveWidth)
            {
                const double width = 0.6;
                effect->setParameter (EffectEQ::mid1WidthRow, {&width, 0});
            }

            bus.load (input, 0, 64);
            effect->process (bus.bus, 64);
            out.insert (out.end(), bus.bus.channelPointers[0], bus.bus.channelPointers[0] + 64);
        }

        return out;
    };

    const auto plain = run (false, false);
    const auto typeOnly = run (true, false);
    EXPECT_EQ (typeOnly, plain);

    const auto widthOnly = run (false, true);
    const auto typeThenWidth = run (true, true);
    EXPECT_TRUE (std::equal (typeThenWidth.begin(), typeThenWidth.begin() + 100 * 64, plain.begin()));
    EXPECT_FALSE (
        std::equal (typeThenWidth.begin() + 100 * 64, typeThenWidth.end(), widthOnly.begin() + 100 * 64));
}

// The band coefficient e·q never exceeds 1.9, and the resonator stays stable over the whole range
// of rows, also at rates where the top of the frequency range is beyond Nyquist.
TEST (EffectEQ, BandCoefficientsStayWithinTheirLimits)
{
    for (const float rate : {22050.0f, 32000.0f, 44100.0f, 48000.0f, 96000.0f})
    {
        double largest = 0.0;

        for (int f = 0; f <= 40; ++f)
            for (int w = 0; w <= 20; ++w)
                for (int g = 0; g <= 20; ++g)
                    for (int32_t type = 0; type <= 1; ++type)
                    {
                        float u = 0.0f, s = 0.0f;
                        EffectEQ::bandCoefficients (f / 40.0f, w / 20.0f, EffectEQ::gainOffset (g / 20.0),
                                                    type, rate, u, s);
                        ASSERT_LE (u, 1.9f * 1.000001f);
                        // The pole pair is inside the unit circle while e² + 2eq = su + 2u < 4.
                        largest = std::max (largest, static_cast<double> (s) * u + 2.0 * u);
                    }

        EXPECT_LT (largest, 4.0) << rate;
    }

    module_kit::ScopedModuleTypes types;
    auto effect = makeEffect ("EffectEQ", {"Mid 1 Gain=20", "Mid 1 Freq=16000", "Mid 1 Width=0.333",
                                           "Mid 2 Gain=-5", "Mid 2 Freq=16000", "Type=II"});
    module_kit::TestContext context (22050.0);
    const auto input = module_kit::makeInput (module_kit::InputKind::noise, 2, 22050, 22050.0);
    const auto result = module_kit::runEffect (*effect, context, input);
    EXPECT_EQ (result.firstNonFinite, -1);
    EXPECT_LT (result.peak, 100.0f);
}

namespace
{
struct ReferenceSetting
{
    const char* type;
    const char* name;
    std::vector<std::string> rows;
};
} // namespace

// Reference outputs of the equalisers, the isolator, the crossover (its own bus: the low band) and
// the multiband limiter at a few representative settings.
TEST (EqualisersAndCrossovers, MatchTheirReferenceOutputs)
{
    module_kit::ScopedModuleTypes types;
    const ReferenceSetting settings[] = {
        {"EffectEQ",
         "four-bands",
         {"Low Gain=12", "Mid 1 Gain=-9", "Mid 2 Gain=6", "Mid 2 Width=1", "High Gain=9", "Low Contour=50",
          "High Contour=50", "Output=-3"}},
        {"EffectEQ",
         "type-ii-cuts",
         {"Type=II", "Mid 1 Gain=-20", "Mid 1 Freq=200", "Mid 2 Gain=-12", "Low Gain=-6"}},
        {"EffectIsolatorEQ", "default", {}},
        {"EffectIsolatorEQ", "mid-killed", {"Mid=0", "Low=70", "High Freq=5000"}},
        {"EffectCrossover", "slope6", {"Slope=6 dB/oct"}},
        {"EffectCrossover", "slope12", {}},
        {"EffectCrossover", "slope24", {"Slope=24 dB/oct", "Low Freq=400"}},
        {"EffectMultiband", "default", {}},
        {"EffectMultiband",
         "slope24-knee-upward",
         {"Slope=24 dB/oct", "Soft Knee=30", "Upwards Comp=4", "High Drive=18", "Low Attack=1"}},
        {"EffectMultiband",
         "slope12-overshoot-log",
         {"Slope=12 dB/oct", "Overshoot=On", "Release Curve=Log"}},
    };

    for (const auto& setting : settings)
    {
        for (const auto& input : module_kit::goldenInputs)
        {
            SCOPED_TRACE (::testing::Message() << setting.type << " " << setting.name << " " << input.name);
            auto effect = makeEffect (setting.type, setting.rows);
            ASSERT_NE (effect, nullptr);
            const auto audio =
                module_kit::makeInput (input.kind, 2, module_kit::goldenFrames, module_kit::goldenRate);
            module_kit::TestContext context (module_kit::goldenRate);
            const auto result = module_kit::runEffect (*effect, context, audio);
            EXPECT_EQ (result.firstNonFinite, -1);
            module_kit::expectGolden (std::string (setting.type) + "/" + setting.name + "-" + input.name,
                                      result.output);
        }
    }
}

// A state text may hold anything: every numeric row at NaN, an infinity or a huge value is taken
// at the nearest end of its range, and the output stays finite and bounded (every equaliser gain
// at +20 dB stacks up to +80 dB).
TEST (EqualisersAndCrossovers, ExtremeRowsKeepTheOutputFinite)
{
    module_kit::ScopedModuleTypes types;
    const double reals[] = {std::nan (""), 1.0e300, -1.0e300, HUGE_VAL, -HUGE_VAL};
    const int32_t integers[] = {INT32_MIN, -1, 2, 3, INT32_MAX};

    for (const char* type : {"EffectEQ", "EffectIsolatorEQ", "EffectCrossover", "EffectMultiband"})
    {
        for (size_t k = 0; k < std::size (reals); ++k)
        {
            SCOPED_TRACE (::testing::Message() << type << " " << reals[k]);
            auto effect = makeEffect (type);

            for (int32_t row = 3; row < effect->parameterCount; ++row)
            {
                if (effect->parameters[row].type == ParameterType::Integer)
                    effect->setParameter (row, {&integers[k], 0});
                else
                    effect->setParameter (row, {&reals[k], 0});
            }

            module_kit::TestContext context;
            const auto input = module_kit::makeInput (module_kit::InputKind::noise, 2, 8192, 48000.0);
            const auto result = module_kit::runEffect (*effect, context, input);
            EXPECT_EQ (result.firstNonFinite, -1);
            EXPECT_LT (result.peak, 1.0e5f);
        }
    }
}
