// What the effects measure reaches a script's level meter attached to them: the meter's row (what
// the user interface shows) follows the effect's gain reduction, gain or peak, and falls back to
// nothing once the input has been silent long enough.

#include "dynamics_rig.h"

#include <engine/containers/script_meter.h>

using namespace dynamics_rig;

namespace
{
const std::vector<std::string> neutralBands = {"Low Drive=0", "Mid Drive=0", "High Drive=0",
                                               "Low Out=0",   "Mid Out=0",   "High Out=0"};
} // namespace

TEST (ModuleMeters, AnAttachedMeterShowsWhatTheEffectMeasures)
{
    struct Case
    {
        const char* what;
        const char* type;
        std::vector<std::string> rows;
        float peak;
        double frequency;
        int values; // of the meter
        int shown;  // the value looked at
        double low, high;
    };

    const Case cases[] = {
        {"compressor, a loud tone: its gain reduction",
         "EffectCompressor",
         {"Ratio=20"},
         0.5f,
         440.0,
         1,
         0,
         0.3,
         1.0},
        {"compressor, a quiet tone: none", "EffectCompressor", {"Ratio=20"}, 0.001f, 440.0, 1, 0, 0.0, 0.001},
        {"bus compressor, a loud tone", "EffectBusCompressor", {"Ratio=20"}, 0.5f, 440.0, 1, 0, 0.3, 1.0},
        {"limiter driven hard",
         "EffectLimiter",
         {"Mode=Hard", "Maximize=On", "Drive=24"},
         0.5f,
         440.0,
         1,
         0,
         0.5,
         1.0},
        {"limiter, a quiet tone: none", "EffectLimiter", {}, 0.01f, 440.0, 1, 0, 0.0, 0.001},
        {"gate open on a loud tone: its gain", "EffectGate", {}, 0.5f, 440.0, 1, 0, 0.99, 1.0},
        {"multiband, three values: the low band's reduction", "EffectMultiband", neutralBands, 4.0f, 40.0, 3,
         0, 0.7, 0.8},
        {"multiband, three values: the mid band reduces nothing", "EffectMultiband", neutralBands, 4.0f, 40.0,
         3, 1, 0.0, 0.05},
        {"multiband, one value: the largest reduction", "EffectMultiband", neutralBands, 4.0f, 40.0, 1, 0,
         0.7, 0.8},
        {"audio meter: the peak", "EffectAudioMeter", {}, 0.5f, 440.0, 1, 0, 0.45, 0.55},
    };

    module_kit::ScopedModuleTypes types;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto effect = makeEffect (c.type, c.rows);
        ASSERT_NE (effect, nullptr);
        ScriptMeter meter (c.values);
        effect->setMeter (&meter);

        module_kit::TestContext context;
        module_kit::runEffect (*effect, context, sine (c.peak, c.frequency, 48000));
        const double shown = meter.getShown()[c.shown];
        EXPECT_GE (shown, c.low);
        EXPECT_LE (shown, c.high);

        // Ten seconds of silence: whatever it showed has fallen away.
        module_kit::TestBus bus (2);

        for (int b = 0; b < 48000 * 10 / 64; ++b)
        {
            bus.bus.usedMask = 0;
            effect->process (bus.bus, 64);
        }

        EXPECT_LT (meter.getShown()[c.shown], std::max (0.01, shown * 0.05)) << "it falls in silence";
        effect->setMeter (nullptr);
        EXPECT_EQ (meter.getModule(), nullptr);
    }
}

// A meter shows one module at a time: attached to another it leaves the first, and a module that
// goes takes its meter with it.
TEST (ModuleMeters, AMeterShowsOneModuleAtATime)
{
    module_kit::ScopedModuleTypes types;
    auto first = makeEffect ("EffectAudioMeter");
    auto second = makeEffect ("EffectAudioMeter");
    ScriptMeter meter (1);

    first->setMeter (&meter);
    module_kit::TestContext context;
    module_kit::runEffect (*first, context, sine (0.5f, 440.0, 4800));
    EXPECT_GT (meter.getShown()[0], 0.4);

    second->setMeter (&meter);
    EXPECT_EQ (first->meter, nullptr);
    EXPECT_EQ (meter.getModule(), second.get());
    EXPECT_EQ (meter.getShown()[0], 0.0) << "a new module starts from nothing";

    second.reset();
    EXPECT_EQ (meter.getModule(), nullptr);
}
