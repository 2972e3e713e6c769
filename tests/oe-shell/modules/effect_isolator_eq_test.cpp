#include "equaliser_rig.h"

#include <modules/effect_isolator_eq.h>

#include <gtest/gtest.h>

using namespace equaliser_rig;

namespace
{
struct IsolatorCase
{
    const char* what;
    std::vector<std::string> rows;
    double frequency;
    double expectedDb;
    double tolerance;
};
} // namespace

// At 100 % the three bands sum to the input's level; 0 % removes a band, 50 % is a quarter of the
// gain (-12 dB), and the other bands are untouched. Default crossovers: 250 Hz and 2500 Hz.
TEST (EffectIsolatorEQ, BandGainsFollowTheSquareLawAndZeroRemovesTheBand)
{
    module_kit::ScopedModuleTypes types;
    const IsolatorCase cases[] = {
        {"all at 100 %, low", {}, 60.0, 0.0, 0.05},
        {"all at 100 %, mid", {}, 800.0, 0.0, 0.05},
        {"all at 100 %, high", {}, 10000.0, 0.0, 0.05},
        {"all at 100 %, at a crossover: the sum's ripple", {}, 2500.0, 0.0, 1.2},
        {"low removed", {"Low=0"}, 60.0, -60.0, 60.0},
        {"mid removed", {"Mid=0"}, 800.0, -50.0, 50.0},
        {"high removed", {"High=0"}, 10000.0, -60.0, 60.0},
        {"low removed, mid untouched", {"Low=0"}, 800.0, 0.0, 0.1},
        {"high removed, low untouched", {"High=0"}, 60.0, 0.0, 0.1},
        {"low at 50 %", {"Low=50"}, 60.0, -12.04, 0.2},
        {"mid at 50 %", {"Mid=50"}, 800.0, -12.04, 0.3},
        {"high at 50 %", {"High=50"}, 10000.0, -12.04, 0.2},
        {"low crossover moved above the tone", {"Low=0", "Low Freq=2000"}, 800.0, -40.0, 40.0},
    };

    for (const auto& c : cases)
    {
        // A removed band is gone to well below -40 dB: the expectation is a ceiling then.
        const double gain = toneGain ("EffectIsolatorEQ", c.rows, c.frequency);

        if (c.expectedDb < -30.0)
            EXPECT_LT (gain, -40.0) << c.what;
        else
            EXPECT_NEAR (gain, c.expectedDb, c.tolerance) << c.what;
    }
}

// Low Freq above High Freq is accepted: the low crossover works on the high crossover's low-pass
// all the same, and cutoffs beyond 0.49 of the rate are held there.
TEST (EffectIsolatorEQ, CrossedAndTopFrequenciesStayFinite)
{
    module_kit::ScopedModuleTypes types;

    for (const double rate : {44100.0, 48000.0})
    {
        auto effect = makeEffect ("EffectIsolatorEQ", {"Low Freq=25000", "High Freq=25"});
        module_kit::TestContext context (rate);
        const auto input = module_kit::makeInput (module_kit::InputKind::noise, 2, 8192, rate);
        const auto result = module_kit::runEffect (*effect, context, input);
        EXPECT_EQ (result.firstNonFinite, -1) << rate;
        EXPECT_LT (result.peak, 4.0f);
        EXPECT_GT (result.rms, 0.01);
    }
}
