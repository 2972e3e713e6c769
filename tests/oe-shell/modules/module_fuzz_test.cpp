#include "module_test_kit.h"

#include <engine/module_factory.h>

#if OE_MODULES_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace OndrelEngine;

namespace
{
const double realExtremes[] = {-1.0e300,
                               -1.0,
                               0.0,
                               0.5,
                               1.0,
                               1.0e300,
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::denorm_min()};

const int32_t integerExtremes[] = {INT_MIN, INT_MIN + 1, -1000000, -1, 0, 1, 127, 128, 1000001, INT_MAX};

const int32_t hugeSlots[] = {-1, INT_MIN, INT_MAX, 1000000};

/** Stores one value into every slot the row has (and a few it has not), as a state text or a
    script could: refused slots must report false and leave the row alone. */
void hammerRow (Module& module, int32_t row)
{
    const auto& param = module.parameters[row];
    const int32_t count = module.getValueEntries()[row].count;

    for (int32_t slot : hugeSlots)
    {
        if (param.count == 1)
            continue;

        const double real = 0.25;
        const int32_t integer = 1;
        const void* value = param.type == ParameterType::Integer ? static_cast<const void*> (&integer)
                                                                 : static_cast<const void*> (&real);

        if (param.type == ParameterType::ModuleRef)
        {
            Module* none = nullptr;
            module.setParameter (row, {&none, slot}); // removes nothing

            // A child offered at a slot beyond the list is refused and stays the caller's.
            Module* child = Module::create ("DataFile", &module);
            EXPECT_FALSE (module.setParameter (row, {&child, slot}))
                << param.name << " took a child at " << slot;
            delete child;
            continue;
        }

        if (param.type < 0 || param.type > ParameterType::Integer)
            continue;

        const bool stored = module.setParameter (row, {value, slot});

        // A fixed array refuses every slot outside it; a growing list may take a far slot only
        // within the million values a state text may hold.
        if (param.count > 1)
            EXPECT_FALSE (stored) << param.name << " took slot " << slot << " of " << count;
        else
            EXPECT_LE (module.getValueEntries()[row].count, 1000000)
                << param.name << " grew to slot " << slot;
    }

    const int32_t slots = param.count == 1 ? 1 : count;

    for (int32_t slot = 0; slot < slots; ++slot)
    {
        switch (param.type)
        {
            case ParameterType::Normalized:
            case ParameterType::Real:
                for (double value : realExtremes)
                    module.setParameter (row, {&value, slot});
                break;
            case ParameterType::Integer:
                for (int32_t value : integerExtremes)
                    module.setParameter (row, {&value, slot});
                break;
            case ParameterType::Text:
            {
                const std::string longText (5000, 'x');
                const char* texts[] = {nullptr, "", "\xff\xfe|", longText.c_str()};

                for (const char* text : texts)
                    module.setParameter (row, {&text, slot});
                break;
            }
            default:
                break;
        }
    }
}

/** Leaves every numeric scalar at its far end again (the last extremes are a mix of values). */
void setAllTo (Module& module, double real, int32_t integer)
{
    for (int32_t row = 1; row < module.parameterCount; ++row)
    {
        const auto& param = module.parameters[row];

        if (param.count != 1 || param.type < 0 || param.type > ParameterType::Integer)
            continue;

        if (param.type == ParameterType::Integer)
            module.setParameter (row, {&integer, 0});
        else
            module.setParameter (row, {&real, 0});
    }
}

class EveryModuleType : public ::testing::TestWithParam<const char*>
{
protected:
    module_kit::ScopedModuleTypes types;
};

// Every row of every type takes the far ends of its type, NaN, infinities and slots far outside
// its storage without a crash or a stray write (the sanitizer run sees those), reads back as
// text, and the module still renders generated noise without allocating.
TEST_P (EveryModuleType, SurvivesExtremeRowsAndRendersNoise)
{
    const char* typeName = GetParam();
    module_kit::TestContext context;
    std::unique_ptr<Module> module (Module::create (typeName, nullptr));
    ASSERT_NE (module, nullptr) << typeName;
    ASSERT_GT (module->parameterCount, 0);
    EXPECT_STREQ (module->getText (0), typeName);
    EXPECT_FALSE (module_kit::describeRows (*module).empty());

    for (int32_t row = 1; row < module->parameterCount; ++row)
        hammerRow (*module, row);

    EXPECT_FALSE (module->setParameter (-1, {nullptr, 0}));
    EXPECT_FALSE (module->setParameter (module->parameterCount, {nullptr, 0}));
    EXPECT_FALSE (module_kit::describeRows (*module).empty());

    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 4096, 48000.0);
    const double reals[] = {std::numeric_limits<double>::quiet_NaN(), 1.0e300, -1.0e300,
                            std::numeric_limits<double>::infinity()};
    const int32_t integers[] = {INT_MAX, INT_MIN, INT_MAX, -1};

    for (size_t i = 0; i < std::size (reals); ++i)
    {
        setAllTo (*module, reals[i], integers[i]);
        module_kit::describeRows (*module);

        if (auto* effect = dynamic_cast<Effect*> (module.get()))
        {
            effect->prepare (context.context);
            module_kit::TestBus bus (2);
            auto render = [&]
            {
                for (int offset = 0; offset < 4096; offset += 64)
                {
                    bus.load (noise, offset, 64);
                    effect->process (bus.bus, 64);
                }
            };
#if OE_MODULES_TESTS_COUNT_ALLOCATIONS
            EXPECT_EQ (svtest_alloc::countAllocationsDuring (render), 0) << typeName;
#else
            render();
#endif
        }
        else if (auto* filter = dynamic_cast<Filter*> (module.get()))
        {
            // At the common rate and at a high one, where rate-dependent state is largest.
            for (const double rate : {48000.0, 384000.0})
            {
                module_kit::TestContext rateContext (rate);

                // The voice's scratch pool, as large as the module asks for, so that its state is
                // taken and its processing runs (a module without room stays dry).
                auto voice = std::make_unique<Voice>();
                std::vector<uint8_t> arena (
                    static_cast<size_t> (std::max (4096, filter->getVoiceStateBytes())));
                voice->arena = arena.data();
                voice->arenaCapacity = static_cast<int32_t> (arena.size());
                auto work = std::make_unique<VoiceWorkBuffers>();
                filter->prepare (rateContext.context, 1, 1, 1);
                void* slotState = nullptr;
                auto render = [&]
                {
                    filter->startVoice (slotState, *voice, rateContext.context.samplePeriod);

                    for (int offset = 0; offset < 4096; offset += 64)
                    {
                        int channels = 2;

                        for (int c = 0; c < 2; ++c)
                            std::copy_n (noise[static_cast<size_t> (c)].data() + offset, 64,
                                         work->channels[c]);

                        filter->processVoice (slotState, *work, 64, channels);
                    }

                    filter->endVoice (slotState);
                };
#if OE_MODULES_TESTS_COUNT_ALLOCATIONS
                EXPECT_EQ (svtest_alloc::countAllocationsDuring (render), 0) << typeName << " at " << rate;
#else
                render();
#endif
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Modules, EveryModuleType, ::testing::ValuesIn (module_kit::allModuleTypes()),
                          [] (const ::testing::TestParamInfo<const char*>& typeInfo)
                          { return std::string (typeInfo.param); });
} // namespace
