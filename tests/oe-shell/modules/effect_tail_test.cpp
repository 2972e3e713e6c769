#include "equaliser_rig.h"

#include <engine/engine_context.h>
#include <modules/ringing_tail.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace equaliser_rig;

// After the input stops, the effects with a tail keep running (and keep the bus marked as
// carrying signal) for a quarter second counted in whole blocks, then leave the bus alone; the next
// signal starts them again.
TEST (EffectTail, ProcessesAQuarterSecondOfSilenceThenLeavesTheBusAlone)
{
    module_kit::ScopedModuleTypes types;

    for (const char* type : {"EffectEQ", "EffectIsolatorEQ", "EffectCrossover"})
    {
        for (const double rate : {44100.0, 48000.0})
        {
            SCOPED_TRACE (::testing::Message() << type << " at " << rate);
            auto effect = makeEffect (type, {});
            module_kit::TestContext context (rate);
            module_kit::TestBus bus (2);
            effect->prepare (context.context);

            auto runBlock = [&] (float value)
            {
                bus.bus.usedMask = 0;

                for (int c = 0; c < 2; ++c)
                    std::fill_n (bus.bus.channelPointers[c], 64, value);

                if (value != 0.0f)
                    bus.bus.usedMask = 3u;

                effect->process (bus.bus, 64);
                return bus.bus.usedMask;
            };

            // Silence after prepare is left alone.
            EXPECT_EQ (runBlock (0.0f), 0u);

            for (int block = 0; block < 10; ++block)
                EXPECT_EQ (runBlock (0.5f), 3u);

            const int tail = static_cast<int> (0.25 * rate);
            int marked = 0;

            while (runBlock (0.0f) == 3u && marked < 10000)
                ++marked;

            // Every block that starts with the counter at 0 or above is processed.
            EXPECT_EQ (marked, tail / 64 + 1);

            // Idle: the bus's samples are not touched.
            std::fill_n (bus.bus.channelPointers[0], 64, 0.125f);
            bus.bus.usedMask = 0;
            effect->process (bus.bus, 64);
            EXPECT_EQ (bus.bus.channelPointers[0][10], 0.125f);
            EXPECT_EQ (bus.bus.usedMask, 0u);

            EXPECT_EQ (runBlock (0.5f), 3u);
        }
    }
}

// A silent-input block reloads the tail only for a sample that can be heard on a channel the
// effect renders: the threshold is strict, NaN is not heard, a channel outside the mask or a
// missing channel is never read.
TEST (EffectTail, RingingReloadsTheTailOnlyForAnAudibleRenderedChannel)
{
    struct Case
    {
        const char* name;
        int channel;
        float value;
        uint32_t mask;
        bool reloads;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"left above the threshold", 0, 2.0e-6f, 3u, true},
        {"right above the threshold", 1, -2.0e-6f, 3u, true},
        {"at the threshold", 0, 1.0e-6f, 3u, false},
        {"NaN", 1, nan, 3u, false},
        {"right outside a mono mask", 1, 0.5f, 1u, false},
        {"left inside a mono mask", 0, 0.5f, 1u, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        module_kit::TestBus bus (2);

        for (int ch = 0; ch < 2; ++ch)
            std::fill_n (bus.bus.channelPointers[ch], 64, 0.0f);

        bus.bus.channelPointers[c.channel][63] = c.value;

        OndrelEngine::EffectTail fromBus;
        fromBus.length = 1000;
        fromBus.counter = 10;
        OndrelEngine::holdTailWhileRinging (fromBus, bus.bus, c.mask, 64);
        EXPECT_EQ (fromBus.counter, c.reloads ? 1000 : 10);

        // The channel form, with a channel outside the mask passed as missing.
        OndrelEngine::EffectTail fromChannels = {10, 1000};
        OndrelEngine::holdTailWhileRinging (fromChannels, bus.bus.channelPointers[0],
                                            (c.mask & 2u) != 0 ? bus.bus.channelPointers[1] : nullptr, 64);
        EXPECT_EQ (fromChannels.counter, fromBus.counter);
    }
}
