#include "dynamics_rig.h"

#include <modules/effect_gate.h>

#include <engine/edition.h>

using namespace dynamics_rig;

namespace
{
/** The gate's gain at the end of a block: output over input of channel 0. */
float gainAfter (BlockRunner& runner, float input)
{
    runner.block (input);
    return runner.out (0, 63) / input;
}
} // namespace

// After the last trigger the gate stays at its open target for the hold length counted in whole
// blocks, then glides closed at the release rate.
TEST (EffectGate, HoldKeepsItOpenForWholeBlocks)
{
    module_kit::ScopedModuleTypes types;

    struct Case
    {
        double hold;    ///< the stored value
        int openBlocks; ///< untriggered blocks still open: ceil (H / 64) - 1 of H samples
    } cases[] = {{0.0, 9}, {0.1, 17}, {0.25, 49}, {0.4, 134}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hold);
        auto gate = makeEffect ("EffectGate");
        setValue (*gate, "Hold", c.hold);
        BlockRunner runner (*gate);

        for (int b = 0; b < 20; ++b)
            runner.block (0.5f);

        int open = 0;

        while (gainAfter (runner, 0.001f) > 0.999f && open < 1000)
            ++open;

        EXPECT_EQ (open, c.openBlocks);
        EXPECT_LT (gainAfter (runner, 0.001f), 0.95f) << "then it closes";
    }
}

// Open and closed gains: "Gate" opens to 1 and closes to the range, "Duck" the other way round;
// Range 0 mutes fully.
TEST (EffectGate, ModeAndRangeSetTheOpenAndClosedGains)
{
    module_kit::ScopedModuleTypes types;

    struct Case
    {
        const char* mode;
        double range; ///< stored value; the gain is its cube
        float input;
        float gain, tolerance;
    } cases[] = {
        {"Gate", 0.0, 0.5f, 1.0f, 1e-4f},     {"Gate", 0.0, 0.001f, 0.0f, 1e-6f},
        {"Gate", 0.5, 0.001f, 0.125f, 1e-4f}, {"Duck", 0.0, 0.5f, 0.0f, 1e-6f},
        {"Duck", 0.0, 0.001f, 1.0f, 1e-4f},   {"Duck", 0.5, 0.5f, 0.125f, 1e-4f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.mode) + " range " + std::to_string (c.range) + " input " +
                      std::to_string (c.input));
        auto gate =
            makeEffect ("EffectGate", {std::string ("Mode=") + c.mode, "Hold=10 ms", "Release=10 ms"});
        setValue (*gate, "Range", c.range);
        BlockRunner runner (*gate);

        for (int b = 0; b < 1500; ++b)
            runner.block (c.input);

        EXPECT_NEAR (runner.out (0, 63) / c.input, c.gain, c.tolerance);
    }
}

// The trigger is tested once per block: one sample at the threshold anywhere in the block opens
// the gate from the block's first sample on, gliding at the attack rate.
TEST (EffectGate, OneLoudSampleOpensTheWholeBlock)
{
    module_kit::ScopedModuleTypes types;
    auto gate = makeEffect ("EffectGate");
    BlockRunner runner (*gate);

    for (int b = 0; b < 10; ++b)
        runner.block (0.001f);

    EXPECT_LT (runner.out (0, 0), 1e-9f) << "closed";

    auto& bus = runner.testBus.bus;
    std::fill_n (bus.channelPointers[0], 64, 0.001f);
    std::fill_n (bus.channelPointers[1], 64, 0.001f);
    bus.channelPointers[1][63] = 0.05f; // above -30 dB, the default threshold
    bus.usedMask = 3u;
    gate->process (bus, 64);

    EXPECT_GT (bus.channelPointers[0][0], 0.02f * 0.001f) << "one attack step from the first sample";
    EXPECT_GT (bus.channelPointers[0][62], bus.channelPointers[0][0]);
}

// "Manual Trigger" is momentary: the row reads "Off" again at once, and the next block with
// signal opens the gate, also with "Manual Only"; a trigger that comes while the bus is silent
// waits for the first block with signal.
TEST (EffectGate, ManualTriggerOpensAtTheNextBlockWithSignal)
{
    module_kit::ScopedModuleTypes types;

    for (bool throughSilence : {false, true})
    {
        SCOPED_TRACE (throughSilence ? "through silence" : "at once");
        auto gate = makeEffect ("EffectGate", {"Sidechain=Manual Only", "Attack=0"});
        BlockRunner runner (*gate);

        for (int b = 0; b < 10; ++b)
            runner.block (0.5f);

        EXPECT_LT (runner.out (0, 63), 1e-6f) << "loud, but only a manual trigger opens it";

        setValue (*gate, "Manual Trigger", 1);
        EXPECT_EQ (storedValue (*gate, "Manual Trigger"), 0.0);

        if (throughSilence)
            for (int b = 0; b < 200; ++b)
                runner.block (0.0f);

        EXPECT_NEAR (gainAfter (runner, 0.5f), 1.0f, 1e-6f);
        EXPECT_NEAR (gainAfter (runner, 0.5f), 1.0f, 1e-6f) << "held";
    }
}

// Silence after the gate was open: the gain glides to the closed gain with the bus marked as
// carrying signal (after the hold has run out), then the gate goes idle.
TEST (EffectGate, SilenceClosesThenGoesIdle)
{
    module_kit::ScopedModuleTypes types;
    auto effect = makeEffect ("EffectGate", {"Hold=10 ms"});
    auto& gate = static_cast<EffectGate&> (*effect);
    BlockRunner runner (gate);

    for (int b = 0; b < 20; ++b)
        runner.block (0.5f);

    EXPECT_NEAR (gate.meterValue, 1.0, 1e-4) << "the meter shows the gain";

    int flagged = 0;

    for (int b = 0; b < 5000; ++b)
        if (runner.block (0.0f) != 0)
            ++flagged;

    EXPECT_GT (flagged, 10);
    EXPECT_NEAR (gate.meterValue, 1e-8, 1e-3);
    EXPECT_EQ (runner.block (0.0f), 0u);
    EXPECT_EQ (gate.tailCounter, -1);
}

//==============================================================================
// A follower and a gate on one bus meet through the bus's envelope level in processing order:
// a gate after the follower sees this block's level, a gate before it the previous block's; a
// bus without a follower leaves the level at 0, so such a gate stays closed.
TEST (EffectGate, EnvelopeFollowerLevelInProcessingOrder)
{
    const std::string follower = "{'Module':'EffectEnvelopeFollower', 'Attack':0, 'Release':0}";
    // Closed at 0.125, so that a follower after the gate still hears the bus.
    const std::string gate = "{'Module':'EffectGate', 'Sidechain':1, 'Attack':0, 'Range':0.5}";
    BusRig rig ({follower + ", " + gate, gate + ", " + follower, gate});
    ASSERT_NE (rig.instrument, nullptr);

    auto gain = [&] (int bus)
    { return rig.effect<EffectGate> (bus, bus == 1 ? 0 : (bus == 0 ? 1 : 0)).meterValue; };

    for (int b = 0; b < 3; ++b)
        rig.feed (b, 0.5f);

    rig.render();
    EXPECT_NEAR (gain (0), 1.0, 1e-6) << "after the follower: open in the first block";
    EXPECT_NEAR (gain (1), 0.125, 1e-6) << "before it: the level of the block before";
    EXPECT_NEAR (gain (2), 0.125, 1e-6);
    EXPECT_NEAR (rig.bus (0).envelope, 1.0f, 1e-6f);

    for (int b = 0; b < 3; ++b)
        rig.feed (b, 0.5f);

    rig.render();
    EXPECT_NEAR (gain (1), 1.0, 1e-6);
    EXPECT_NEAR (gain (2), 0.125, 1e-6) << "no follower on the bus";
}

//==============================================================================
// Attack 0.5 is a gain of exactly 1 on every sample.
TEST (EffectTransient, NeutralAttackPassesExactly)
{
    module_kit::ScopedModuleTypes types;
    auto shaper = makeEffect ("EffectTransient");
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 48000, 48000.0);
    module_kit::TestContext context;
    const auto result = module_kit::runEffect (*shaper, context, noise);
    EXPECT_EQ (result.output, noise);
}

// The onset of a burst after silence is raised with a positive Attack and lowered with a
// negative one or with "Sustain"; "Transients" alone of a steady tone dies away once the slow
// envelope has caught up, while "Sustain" passes it.
TEST (EffectTransient, AttackAndSoloShapeOnsetAndSustain)
{
    module_kit::ScopedModuleTypes types;
    // 3 kHz: four whole periods per block, so every block shows the same peak.
    const auto burst = joined (constant (0.0f, 4800), sine (0.5f, 3000.0, 96000));
    const int onsetFrom = 4800 + 64, onsetTo = 4800 + 960;

    struct Case
    {
        std::vector<std::string> rows;
        bool raisesOnset, lowersOnset;
        float steadyGain;
    } cases[] = {
        {{"Attack=15"}, true, false, 1.0f},
        {{"Attack=-15"}, false, true, 1.0f},
        {{"Solo=Sustain"}, false, true, 1.0f},
        {{"Solo=Transients"}, false, false, 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rows.front());
        auto shaper = makeEffect ("EffectTransient", c.rows);
        module_kit::TestContext context;
        const auto result = module_kit::runEffect (*shaper, context, burst);
        const float onset = peakBetween (result.output, onsetFrom, onsetTo);

        if (c.raisesOnset)
        {
            EXPECT_GT (onset, 0.55f);
        }

        if (c.lowersOnset)
        {
            EXPECT_LT (onset, 0.45f);
        }

        const float steady = peakBetween (result.output, 96000, 100800);
        EXPECT_NEAR (steady, 0.5f * c.steadyGain, 0.01f);
    }
}

// No tail: the first silent block makes it idle.
TEST (EffectTransient, SilenceIsIdleAtOnce)
{
    module_kit::ScopedModuleTypes types;
    auto effect = makeEffect ("EffectTransient", {"Attack=15"});
    BlockRunner runner (*effect);
    runner.block (0.5f);
    EXPECT_EQ (runner.block (0.0f), 0u);
    EXPECT_EQ (static_cast<EffectTransient&> (*effect).tailCounter, -1);
}

// The play edition's shaper has no "Solo" row.
TEST (EffectTransient, PlayEditionHasNoSoloRow)
{
    module_kit::ScopedModuleTypes types;
    setEdition (Edition::play);
    auto play = makeEffect ("EffectTransient");
    setEdition (Edition::drum);
    auto drum = makeEffect ("EffectTransient");

    ASSERT_NE (play, nullptr);
    EXPECT_EQ (Module::findParameter (play->parameters, "Solo", -1), -1);
    EXPECT_EQ (Module::findParameter (drum->parameters, "Solo", -1), 5);
}

//==============================================================================
// The follower's level per mode: "Lin" the peak over the threshold, "Log" 0 at the threshold
// and 1 at full scale, "Gate" 1 above the threshold; each capped at 1. With Attack and Release at
// the bottom of their range the level reaches its target within one block.
TEST (EffectEnvelopeFollower, PublishesTheLevelPerMode)
{
    struct Case
    {
        const char* mode;
        double thresh; ///< stored; the threshold is its cube
        float input;
        float level, tolerance;
    } cases[] = {
        {"Lin", 0.5, 0.05f, 0.4f, 0.002f},   {"Lin", 0.5, 0.5f, 1.0f, 0.0f},
        {"Log", 0.5, 0.125f, 0.0f, 0.002f},  {"Log", 0.5, 1.0f, 1.0f, 0.002f},
        {"Log", 0.5, 0.3536f, 0.5f, 0.005f}, {"Gate", 0.5, 0.2f, 1.0f, 0.0f},
        {"Gate", 0.5, 0.1f, 0.0f, 1e-6f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.mode) + " input " + std::to_string (c.input));
        BusRig rig ({"{'Module':'EffectEnvelopeFollower', 'Mode':" +
                     std::to_string (c.mode[1] == 'i'   ? 0
                                     : c.mode[1] == 'o' ? 1
                                                        : 2) +
                     ", 'Thresh':" + std::to_string (c.thresh) + ", 'Attack':0, 'Release':0}"});
        ASSERT_NE (rig.instrument, nullptr);
        rig.feed (0, c.input);
        rig.render();
        EXPECT_NEAR (rig.bus (0).envelope, c.level, c.tolerance);
        EXPECT_EQ (rig.render(), 0.0f) << "the audio is left alone";
    }
}

// Attack and release glide the published value once per block; silence keeps the bus
// rendering (channel 0 marked) while the level falls, then the follower goes idle.
TEST (EffectEnvelopeFollower, GlidesAndDecaysThroughSilence)
{
    BusRig rig ({"{'Module':'EffectEnvelopeFollower', 'Mode':2, 'Attack':0.3, 'Release':0.3}"});
    ASSERT_NE (rig.instrument, nullptr);
    const auto& level = rig.bus (0).envelope;

    rig.feed (0, 0.5f);
    rig.render();
    const float first = level;
    EXPECT_GT (first, 0.0f);
    EXPECT_LT (first, 0.1f);

    for (int b = 0; b < 2000; ++b)
    {
        rig.feed (0, 0.5f);
        rig.render();
    }

    EXPECT_GT (level, 0.99f);

    rig.render();
    EXPECT_LT (level, 0.999f);
    EXPECT_FALSE (rig.bus (0).idle);

    for (int b = 0; b < 20000 && !rig.bus (0).idle; ++b)
        rig.render();

    EXPECT_TRUE (rig.bus (0).idle);
    EXPECT_LE (level, 0.001f);
}

// "Output CC" publishes the level as an instrument controller (value and integer copies);
// 0 publishes only to the bus; a stored number beyond 127 is held to 127.
TEST (EffectEnvelopeFollower, OutputControllerTakesTheLevel)
{
    struct Case
    {
        int stored, controller;
    } cases[] = {{0, -1}, {7, 7}, {127, 127}, {100000, 127}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        BusRig rig ({"{'Module':'EffectEnvelopeFollower', 'Mode':2, 'Attack':0, 'Output CC':" +
                     std::to_string (c.stored) + "}"});
        ASSERT_NE (rig.instrument, nullptr);
        rig.feed (0, 0.5f);
        rig.render();

        for (int cc = 1; cc < 128; ++cc)
        {
            const bool published = cc == c.controller;
            EXPECT_EQ (rig.instrument->getNormalizedController (cc), published ? 1.0f : 0.0f) << cc;
            EXPECT_EQ (rig.instrument->getControllerValue (cc), published ? 127 : 0) << cc;
        }
    }
}

// "Log" with the threshold at full scale, where the threshold's logarithm reaches 0: the level
// stays a number within 0..1, 1 at full scale.
TEST (EffectEnvelopeFollower, LogModeAtTheTopOfTheThresholdStaysFinite)
{
    for (double thresh : {1.0, 0.99999967, 0.9999999})
    {
        SCOPED_TRACE (thresh);
        BusRig rig ({"{'Module':'EffectEnvelopeFollower', 'Mode':1, 'Attack':0, 'Release':0, 'Thresh':" +
                     std::to_string (thresh) + "}"});
        ASSERT_NE (rig.instrument, nullptr);

        for (float input : {0.25f, 1.0f})
        {
            rig.feed (0, input);
            rig.render();
            const float level = rig.bus (0).envelope;
            EXPECT_TRUE (std::isfinite (level));
            EXPECT_GE (level, 0.0f);
            EXPECT_LE (level, 1.0f);
        }

        EXPECT_NEAR (rig.bus (0).envelope, 1.0f, 1e-6f);
    }
}

TEST (EffectGateTransient, GoldenOutputs)
{
    expectGoldenSettings ({
        {"EffectGate", "default", {}},
        {"EffectGate", "duck_range", {"Mode=Duck", "Range=-12", "Hold=20 ms", "Threshold=-20"}},
        {"EffectTransient", "attack_up", {"Attack=12", "Hold=50"}},
        {"EffectTransient", "transients_solo", {"Solo=Transients"}},
    });
}
