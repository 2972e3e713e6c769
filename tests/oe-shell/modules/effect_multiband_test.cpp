#include "edition_rows.h"
#include "equaliser_rig.h"

#include <modules/effect_crossover.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace equaliser_rig;

namespace
{
/** Drives at 0 dB and outputs at unity: what the limiters change is all that changes. */
const std::vector<std::string> neutral = {"Low Drive=0", "Mid Drive=0", "High Drive=0",
                                          "Low Out=0",   "Mid Out=0",   "High Out=0"};

std::vector<std::string> with (std::vector<std::string> rows, const std::vector<std::string>& more)
{
    rows.insert (rows.end(), more.begin(), more.end());
    return rows;
}

/** Runs the multiband on a tone and returns the output's peak over the last quarter. */
float settledPeak (EffectMultiband& effect, float peak, double frequency, int frames = 48000)
{
    module_kit::TestContext context;
    const auto input = tone (peak, frequency, frames);
    const auto result = module_kit::runEffect (effect, context, input);
    float largest = 0.0f;

    for (int i = frames * 3 / 4; i < frames; ++i)
        largest = std::max (largest, std::abs (result.output[0][static_cast<size_t> (i)]));

    return largest;
}

EffectMultiband& multiband (const std::unique_ptr<Effect>& effect)
{
    return static_cast<EffectMultiband&> (*effect);
}
} // namespace

// Below full scale with neutral drives and outputs the bands sum back to the input: exactly (but
// for the bias) at 6 dB, within the split's phase at the steeper slopes.
TEST (EffectMultiband, NeutralSettingsPassSignalsBelowFullScale)
{
    module_kit::ScopedModuleTypes types;
    auto effect = makeEffect ("EffectMultiband", neutral);
    module_kit::TestContext context;
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 4096, 48000.0);
    std::vector<std::vector<float>> quiet = noise;

    for (auto& channel : quiet)
        for (auto& sample : channel)
            sample *= 0.2f;

    const auto result = module_kit::runEffect (*effect, context, quiet);

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 4096; ++i)
            ASSERT_NEAR (result.output[c][i], quiet[c][i], 1.0e-5f) << i;

    for (const char* slope : {"Slope=12 dB/oct", "Slope=24 dB/oct"})
        for (const double frequency : {40.0, 632.0, 12000.0})
            EXPECT_NEAR (toneGain ("EffectMultiband", with (neutral, {slope}), frequency), 0.0, 0.5)
                << slope << " " << frequency;
}

/** Runs the multiband on a tone for a second; the smallest gain of a band at the ends of the
    blocks of the last half (just after the tone's peaks, where the attack has caught them). */
float smallestBandGain (EffectMultiband& effect, float peak, double frequency, int band)
{
    module_kit::TestContext context;
    module_kit::TestBus bus (2);
    effect.prepare (context.context);
    const auto input = tone (peak, frequency, 48000);
    float smallest = 100.0f;

    for (int block = 0; block < 48000 / 64; ++block)
    {
        bus.load (input, block * 64, 64);
        effect.process (bus.bus, 64);

        if (block >= 48000 / 128)
            smallest = std::min (smallest, effect.bandGain[band]);
    }

    return smallest;
}

// A band whose level goes above full scale is held there: a peak of 4.0 is reduced by 12 dB
// after the attack at every slope; the drive counts into the level, the knee offset moves where
// limiting starts, and "Overshoot" lets peaks up to 4.0 pass. Tones well inside one band.
TEST (EffectMultiband, BandsAboveFullScaleAreHeldThere)
{
    module_kit::ScopedModuleTypes types;
    const struct
    {
        const char* what;
        std::vector<std::string> rows;
        float peak;
        double frequency;
        int band;
        double expectedDb;
        double tolerance;
    } cases[] = {
        {"low band at 4.0, 24 dB", {"Slope=24 dB/oct"}, 4.0f, 40.0, 0, -12.04, 0.2},
        {"low band at 4.0, 12 dB", {"Slope=12 dB/oct"}, 4.0f, 20.0, 0, -12.04, 0.3},
        {"low band at 4.0, 6 dB", {}, 4.0f, 20.0, 0, -12.04, 0.3},
        {"mid band at 4.0, 24 dB", {"Slope=24 dB/oct"}, 4.0f, 632.0, 1, -12.04, 0.3},
        {"high band at 4.0, 24 dB", {"Slope=24 dB/oct"}, 4.0f, 10000.0, 2, -12.04, 0.3},
        {"low band below full scale", {"Slope=24 dB/oct"}, 0.9f, 40.0, 0, 0.0, 0.01},
        {"low driven by 12 dB", {"Slope=24 dB/oct", "Low Drive=12"}, 1.0f, 40.0, 0, -12.04, 0.2},
        {"mid drive leaves the low band", {"Slope=24 dB/oct", "Mid Drive=24"}, 0.9f, 40.0, 0, 0.0, 0.01},
        {"soft knee 50 % at 0.8",
         {"Slope=24 dB/oct", "Soft Knee=50"},
         0.8f,
         40.0,
         0,
         decibels (1.0 / 1.3),
         0.2},
        {"overshoot lets 3.5 pass", {"Slope=24 dB/oct", "Overshoot=On"}, 3.5f, 40.0, 0, 0.0, 0.01},
        {"overshoot holds 8.0 at 8/5",
         {"Slope=24 dB/oct", "Overshoot=On"},
         8.0f,
         40.0,
         0,
         decibels (1.0 / 5.0),
         0.2},
    };

    for (const auto& c : cases)
    {
        auto effect = makeEffect ("EffectMultiband", with (neutral, c.rows));
        EXPECT_NEAR (decibels (smallestBandGain (multiband (effect), c.peak, c.frequency, c.band)),
                     c.expectedDb, c.tolerance)
            << c.what;
    }

    // What is heard: the limited band at a quarter, and a band's output gain on top.
    auto held = makeEffect ("EffectMultiband", with (neutral, {"Slope=24 dB/oct"}));
    EXPECT_NEAR (decibels (settledPeak (multiband (held), 4.0f, 40.0) / 4.0f), -12.04, 0.5);
    auto halved = makeEffect ("EffectMultiband", with (neutral, {"Slope=24 dB/oct", "Low Out=-6.0206"}));
    EXPECT_NEAR (decibels (settledPeak (multiband (halved), 0.5f, 40.0) / 0.5f), -6.02, 0.3);
}

// The meter reads each band's reduction after every block, and the largest of them for a meter of
// one value.
TEST (EffectMultiband, MeterShowsTheBandReductions)
{
    module_kit::ScopedModuleTypes types;
    auto effect = makeEffect ("EffectMultiband", neutral);
    settledPeak (multiband (effect), 4.0f, 40.0);
    const auto& m = multiband (effect);
    EXPECT_NEAR (m.meterValues[0], 0.75, 0.05);
    EXPECT_NEAR (m.meterValues[1], 0.0, 0.05);
    EXPECT_NEAR (m.meterValues[2], 0.0, 0.05);
    EXPECT_EQ (m.meterLargest, std::max ({m.meterValues[0], m.meterValues[1], m.meterValues[2]}));
}

// Upward compression raises quiet bands toward 1 + 10 U² (11 at the maximum); the "Log" release
// grows a gain by a constant factor and, with nothing to reduce, it hovers just above 1.
TEST (EffectMultiband, UpwardCompressionAndLogRelease)
{
    module_kit::ScopedModuleTypes types;
    auto upward = makeEffect ("EffectMultiband",
                              with (neutral, {"Upwards Comp=20", "Low Release=0.01", "High Release=0.01"}));
    settledPeak (multiband (upward), 1.0e-4f, 40.0);
    EXPECT_NEAR (multiband (upward).bandGain[0], 11.0f, 0.2f);
    EXPECT_NEAR (multiband (upward).bandGain[2], 11.0f, 0.2f);

    auto logRelease = makeEffect ("EffectMultiband", with (neutral, {"Release Curve=Log"}));
    settledPeak (multiband (logRelease), 0.1f, 40.0);
    const float release = multiband (logRelease).releaseCoefficient[0];

    for (const float gain : multiband (logRelease).bandGain)
    {
        EXPECT_GE (gain, 1.0f);
        EXPECT_LE (gain, 1.0f + 2.0f * release);
    }
}

// In silence the band gains recover at their release rates without touching the audio, the bus
// kept rendering until they are back at 1; then the meter falls to 0 and the bus is let go.
TEST (EffectMultiband, GainsRecoverInSilenceThenTheBusGoesIdle)
{
    module_kit::ScopedModuleTypes types;
    auto effect = makeEffect ("EffectMultiband", with (neutral, {"Low Release=0"}));
    auto& m = multiband (effect);
    module_kit::TestContext context;
    module_kit::TestBus bus (2);
    effect->prepare (context.context);
    const auto loud = tone (4.0f, 40.0, 64 * 200);

    for (int block = 0; block < 200; ++block)
    {
        bus.load (loud, block * 64, 64);
        effect->process (bus.bus, 64);
    }

    ASSERT_LT (m.bandGain[0], 0.5f);
    int recovering = 0;

    while (recovering < 100000)
    {
        std::fill_n (bus.bus.channelPointers[0], 64, 0.0f);
        std::fill_n (bus.bus.channelPointers[1], 64, 0.0f);
        bus.bus.usedMask = 0;
        const float before = m.bandGain[0];
        effect->process (bus.bus, 64);

        if (bus.bus.usedMask == 0)
            break;

        EXPECT_EQ (bus.bus.channelPointers[0][5], 0.0f);
        EXPECT_NEAR (m.bandGain[0], std::min (before + 64.0f * m.releaseCoefficient[0], 1.0f), 1.0e-6f);
        ++recovering;
    }

    EXPECT_GT (recovering, 0);
    EXPECT_LT (recovering, 100000);
    EXPECT_EQ (m.bandGain[0] + m.bandGain[1] + m.bandGain[2], 3.0f);
    EXPECT_EQ (m.meterValues[0], 0.0);
    EXPECT_EQ (m.meterLargest, 0.0);
    EXPECT_EQ (m.tailCounter, -1);
}

// Each edition's rows: the play edition's table stops after "Overshoot", so neither "Upwards
// Comp" nor "Release Curve" has a value path there, and its limiters keep their gains at 1 for
// quiet bands as the drum edition does with both rows at 0.
TEST (EffectMultiband, EachEditionListsItsOwnRows)
{
    using edition_rows::Row;
    using PT = OndrelEngine::ParameterType;
    using PK = OndrelEngine::ParameterKind;
    const char* slopes = "6 dB/oct|12 dB/oct|24 dB/oct";
    const std::vector<Row> play = {
        {"Module", nullptr, 0, 0, 0, PT::Text, PK::Internal, 0u, "EffectMultiband"},
        {"Bypass", nullptr, 0, 1, 0, PT::Integer, PK::Switch, 0u, "Off|On"},
        {"EffectMods", nullptr, 0, 0, 0, PT::ModuleRef, 0, 0xc0000000u, nullptr, 0},
        {"Low Drive", "dB", 0, 24, 0.5, PT::Normalized, PK::Decimals1},
        {"Mid Drive", "dB", 0, 24, 0.5, PT::Normalized, PK::Decimals1},
        {"High Drive", "dB", 0, 24, 0.5, PT::Normalized, PK::Decimals1},
        {"Low Out", "dB", 0, 0, 0.79, PT::Normalized, PK::Fader},
        {"Mid Out", "dB", 0, 0, 0.79, PT::Normalized, PK::Fader},
        {"High Out", "dB", 0, 0, 0.79, PT::Normalized, PK::Fader},
        {"Low Attack", "ms", 0.001, 250, 0.5, PT::Normalized, PK::Time},
        {"Mid Attack", "ms", 0.001, 250, 0.5, PT::Normalized, PK::Time},
        {"High Attack", "ms", 0.001, 250, 0.5, PT::Normalized, PK::Time},
        {"Low Release", "s", 0.01, 10, 0.5, PT::Normalized, PK::Frequency},
        {"Mid Release", "s", 0.01, 10, 0.5, PT::Normalized, PK::Frequency},
        {"High Release", "s", 0.01, 10, 0.5, PT::Normalized, PK::Frequency},
        {"Low Freq", "Hz", 50, 800, 0.5, PT::Normalized, PK::Frequency},
        {"High Freq", "Hz", 500, 8000, 0.5, PT::Normalized, PK::Frequency},
        {"Slope", nullptr, 0, 2, 0, PT::Integer, 0, 0u, slopes},
        {"Soft Knee", "%", 0, 100, 0, PT::Normalized, PK::Decimals0},
        {"Overshoot", nullptr, 0, 1, 0, PT::Integer, PK::Switch, 0u, "Off|On"},
    };
    auto drum = play;
    drum.push_back ({"Upwards Comp", ": 1", 1, 20, 0, PT::Normalized, PK::SquareLaw});
    drum.push_back ({"Release Curve", nullptr, 0, 1, 0, PT::Integer, PK::Switch, 0u, "Exp|Log"});

    for (const auto edition : {OndrelEngine::Edition::drum, OndrelEngine::Edition::play})
    {
        const bool isPlay = edition == OndrelEngine::Edition::play;
        SCOPED_TRACE (isPlay ? "play" : "drum");
        const edition_rows::ScopedEdition scoped (edition);
        module_kit::ScopedModuleTypes types;
        auto effect = makeEffect ("EffectMultiband", neutral);
        ASSERT_NE (effect, nullptr);
        edition_rows::expectRows (*effect, isPlay ? play : drum);
        edition_rows::expectPaths (
            *effect,
            {{"Overshoot", 19}, {"Upwards Comp", isPlay ? -1 : 20}, {"Release Curve", isPlay ? -1 : 21}});

        // A quiet band is neither raised nor held off its unity gain.
        settledPeak (multiband (effect), 1.0e-4f, 40.0);

        for (const float gain : multiband (effect).bandGain)
            EXPECT_NEAR (gain, 1.0f, 1.0e-6f);
    }
}
