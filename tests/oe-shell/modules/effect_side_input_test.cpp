#include "dynamics_rig.h"

#include <modules/effect_compressor.h>
#include <modules/effect_gate.h>
#include <modules/effect_side_input.h>

using namespace dynamics_rig;

namespace
{
/** An effect type that can read the next bus, with the values of its source row. */
struct Listening
{
    const char* type;
    int on;          ///< the next-bus value
    int off;         ///< a value that reads the own bus
    int storedOther; ///< another stored value: counts as one listener when `otherListens`
    bool otherListens;
};

const Listening listeningTypes[] = {
    {"EffectBusCompressor", 1, 0, 7, true}, // any value but "Off" reads the next bus
    {"EffectGate", 2, 1, 99, false},        // 99 is held to "Manual Only"
};

/** Two buses, the first holding the effect with its source on the next bus. */
std::string listeningBus (const Listening& t)
{
    return "{'Module':'" + std::string (t.type) + "', 'Sidechain':" + std::to_string (t.on) + "}";
}

/** Renders a few blocks with only the second bus fed; true when the first stayed idle. */
bool firstBusStaysIdle (BusRig& rig)
{
    for (int b = 0; b < 4; ++b)
    {
        rig.feed (1, 0.5f);
        rig.render();
    }

    return rig.bus (0).idle;
}
} // namespace

// Switching the source row moves the bus's listener count by one per change of listening;
// repeating a value changes nothing.
TEST (SidechainListeners, SwitchingCountsOncePerChange)
{
    for (const auto& t : listeningTypes)
    {
        SCOPED_TRACE (t.type);
        BusRig rig ({"{'Module':'" + std::string (t.type) + "'}", ""});
        ASSERT_NE (rig.instrument, nullptr);
        auto& effect = *static_cast<Effect*> (rig.bus (0).effects[0]);
        const auto& count = rig.bus (0).sidechainListeners;
        EXPECT_EQ (count, 0);

        struct Step
        {
            int value, count;
        } steps[] = {{t.on, 1}, {t.on, 1},  {t.off, 0}, {t.off, 0},
                     {t.on, 1}, {t.off, 0}, {t.on, 1},  {t.storedOther, t.otherListens ? 1 : 0},
                     {t.on, 1}, {0, 0}};

        for (const auto& step : steps)
        {
            setValue (effect, "Sidechain", step.value);
            EXPECT_EQ (count, step.count) << "after " << step.value;
        }
    }
}

// A listening effect that leaves its bus by any path takes its listener with it, so the bus
// goes idle again while the next bus carries signal.
TEST (SidechainListeners, RemovedReplacedOrDestroyedListenersLowerTheCount)
{
    enum class Path
    {
        removed,
        replaced,
        switchedOffThenRemoved
    };

    for (const auto& t : listeningTypes)
    {
        for (auto path : {Path::removed, Path::replaced, Path::switchedOffThenRemoved})
        {
            SCOPED_TRACE (std::string (t.type) + " path " + std::to_string (static_cast<int> (path)));
            BusRig rig ({listeningBus (t), ""});
            ASSERT_NE (rig.instrument, nullptr);
            auto& bus = rig.bus (0);
            EXPECT_EQ (bus.sidechainListeners, 1);
            EXPECT_FALSE (firstBusStaysIdle (rig)) << "a listening bus renders with the next one";

            if (path == Path::replaced)
            {
                Module* other = Module::create ("EffectLimiter", &bus);
                ASSERT_TRUE (bus.setParameter (EffectBus::effectsRow, {&other, 0}));
                ASSERT_TRUE (bus.setParameter (EffectBus::effectsRow, {nullptr, 1}));
            }
            else
            {
                if (path == Path::switchedOffThenRemoved)
                    setValue (*bus.effects[0], "Sidechain", t.off);

                ASSERT_TRUE (bus.setParameter (EffectBus::effectsRow, {nullptr, 0}));
            }

            EXPECT_EQ (bus.sidechainListeners, 0);
            rig.render();
            EXPECT_TRUE (firstBusStaysIdle (rig));
        }
    }
}

// An effect destroyed on its own while listening (made for a bus, never put into its list), and
// a bus destroyed with listening effects in it.
TEST (SidechainListeners, DestructionLowersTheCount)
{
    for (const auto& t : listeningTypes)
    {
        SCOPED_TRACE (t.type);
        BusRig rig ({listeningBus (t) + ", " + listeningBus (t), ""});
        ASSERT_NE (rig.instrument, nullptr);
        auto& bus = rig.bus (0);
        EXPECT_EQ (bus.sidechainListeners, 2);

        std::unique_ptr<Module> loose (Module::create (t.type, &bus));
        setValue (*loose, "Sidechain", t.on);
        EXPECT_EQ (bus.sidechainListeners, 3);
        loose.reset();
        EXPECT_EQ (bus.sidechainListeners, 2);

        // The bus goes with its listeners (the sanitizer run sees any late write).
        ASSERT_TRUE (
            rig.instrument->setParameter (Instrument::getListRow (Instrument::List::fxBusses), {nullptr, 0}));
        EXPECT_EQ (rig.instrument->getList (Instrument::List::fxBusses).size(), 1);
    }
}

// Without a bus of an instrument there is no next bus: the effect reads its own bus.
TEST (SidechainListeners, AnEffectWithoutABusReadsItsOwnSignal)
{
    module_kit::ScopedModuleTypes types;
    auto gate = makeEffect ("EffectGate", {"Sidechain=Next Bus", "Attack=0"});
    EXPECT_EQ (nextBusOf (*gate), nullptr);
    BlockRunner runner (*gate);
    runner.block (0.5f);
    EXPECT_NEAR (runner.out (0, 63), 0.5f, 1e-6f);
}

// "Next Bus" on a gate: the next bus's peak opens it, its own level does not; the last bus of
// the list listens to the instrument output.
TEST (EffectGate, NextBusOpensIt)
{
    BusRig rig ({"{'Module':'EffectGate', 'Sidechain':2, 'Attack':0, 'Hold':0, 'Release':0}", ""});
    ASSERT_NE (rig.instrument, nullptr);
    auto& gate = rig.effect<EffectGate> (0, 0);
    EXPECT_EQ (nextBusOf (gate), &rig.bus (1).bus);

    rig.feed (0, 0.5f);
    rig.render();
    EXPECT_LT (gate.meterValue, 1e-6) << "a loud own bus does not open it";

    rig.feed (0, 0.001f);
    rig.feed (1, 0.5f);
    rig.render();
    EXPECT_NEAR (gate.meterValue, 1.0, 1e-6);

    BusRig last ({"{'Module':'EffectGate', 'Sidechain':2}"});
    ASSERT_NE (last.instrument, nullptr);
    EXPECT_EQ (nextBusOf (last.effect<EffectGate> (0, 0)), &last.output);
}
