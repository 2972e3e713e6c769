/*
 * Runs two checks on each registered module type that derives from VoiceFilterBase. The type list
 * is worked out at run time by creating one module of every registered type and testing its class,
 * so a new type on that base is covered without an edit here. The first test follows a module's
 * routing list and the modulation sums of a freshly started voice. The second drives a voice block
 * by block through a RigVoice with far-out rows and sums, and looks at the work channels and at
 * the host's buses and outputs after every block.
 */
#include "per_voice_rig.h"

#include <modules/voice_filter_base.h>

#if OE_MODULES_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

using namespace OndrelEngine;
using namespace per_voice_rig;

namespace
{
/** The registered per-voice types on the shared base: their routings and sums live in the voice's arena. */
std::vector<const char*> perVoiceTypes()
{
    module_kit::ScopedModuleTypes types;
    std::vector<const char*> names;

    for (const char* name : module_kit::allModuleTypes())
    {
        std::unique_ptr<Module> module (Module::create (name, nullptr));

        // The cast of a null pointer is null as well, so a name that yields no module is skipped
        // too.
        if (dynamic_cast<VoiceFilterBase*> (module.get()) != nullptr)
            names.push_back (name);
    }

    return names;
}

// The member is built anew for each test and outlives the modules that a test body holds in local
// variables.
class EveryPerVoiceType : public ::testing::TestWithParam<const char*>
{
protected:
    module_kit::ScopedModuleTypes types;
};

TEST_P (EveryPerVoiceType, TakesRoutingsOnlyAndOffersOneSumPerTarget)
{
    std::unique_ptr<Filter> filter (dynamic_cast<Filter*> (Module::create (GetParam(), nullptr)));
    ASSERT_NE (filter, nullptr);

    // A refused module stays with the caller, hence the delete; an accepted one belongs to the
    // filter.
    Module* stranger = Module::create ("DataFile", nullptr);
    EXPECT_FALSE (filter->setParameter (2, {&stranger, 0})) << "only routings join the list";
    delete stranger;

    Module* routing = Module::create ("ModRouting", filter.get());
    ASSERT_TRUE (filter->setParameter (2, {&routing, 0}));
    EXPECT_EQ (filter->getValueEntries()[2].count, 1);
    // Writing a null pointer to an occupied slot removes its entry, and the filter frees the
    // routing, so the test must not delete it.
    Module* none = nullptr;
    EXPECT_TRUE (filter->setParameter (2, {&none, 0})) << "removed and destroyed";
    EXPECT_EQ (filter->getValueEntries()[2].count, 0);

    const int32_t targets = countModulationTargets (filter->parameters);
    EXPECT_EQ (filter->getNumModulatableParameters(), targets);
    Rig rig;
    RigVoice voice (rig);
    voice.start (*filter);
    ASSERT_NE (voice.state, nullptr);

    // A fresh sum holds the neutral value of its operation: 1 for rows flagged Modulated, 0 for
    // the others.
    for (int32_t t = 0; t < targets; ++t)
    {
        const bool multiplies = (filter->parameters[modulationTargetRow (filter->parameters, t)].flags &
                                 ParameterFlags::Modulated) != 0;
        ASSERT_NE (voice.sum (*filter, t), nullptr);
        EXPECT_EQ (*voice.sum (*filter, t), multiplies ? 1.0f : 0.0f) << "target " << t;
    }

    EXPECT_EQ (voice.sum (*filter, targets), nullptr);
    EXPECT_EQ (voice.sum (*filter, -1), nullptr);
    EXPECT_EQ (voice.sum (*filter, INT_MIN), nullptr);
}

// The general robustness table renders through a voice without an arena, where these modules
// stay dry; here every numeric row takes the far ends while a voice with state renders noise into
// a group with FX buses and outputs: no allocation, and the audio stays numbers.
TEST_P (EveryPerVoiceType, ExtremeRowsRenderFiniteAudioWithoutAllocating)
{
    // The three tables are read with the same index, so they need equal lengths: run 1 pairs
    // 1.0e300 with INT_MIN and a sum of 1.0e30.
    const double reals[] = {std::numeric_limits<double>::quiet_NaN(),
                            1.0e300,
                            -1.0e300,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::denorm_min()};
    const int32_t integers[] = {INT_MAX, INT_MIN, 1000000, -1, 0, 1};
    const float sums[] = {std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -1.0e30f, 0.0f, 1.0f, 0.5f};

    for (size_t i = 0; i < std::size (reals); ++i)
    {
        SCOPED_TRACE (testing::Message() << reals[i] << ", " << integers[i] << ", sums " << sums[i]);
        std::unique_ptr<Filter> filter (dynamic_cast<Filter*> (Module::create (GetParam(), nullptr)));
        ASSERT_NE (filter, nullptr);

        // Starts past the bypass row (1) and the routing list (2); rows that hold several values
        // are skipped.
        for (int32_t row = 3; row < filter->parameterCount; ++row)
        {
            const auto& param = filter->parameters[row];

            if (param.count != 1)
                continue;

            if (param.type == ParameterType::Integer)
                filter->setParameter (row, {&integers[i], 0});
            else if (param.type == ParameterType::Normalized || param.type == ParameterType::Real)
                filter->setParameter (row, {&reals[i], 0});
        }

        const int32_t bypassOff = 0;
        filter->setParameter (1, {&bypassOff, 0});
        // Four FX buses and two outputs of eight channels. Used as an output code, -1 finds the
        // first FX bus and 1 the first output; the other integers of the table fall back to the
        // first output.
        Rig rig (48000.0, 4, 2, 8);
        RigVoice voice (rig);
        voice.voice->controls.pitch = integers[i] > 0 ? 10.0f : -10.0f;
        const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 4096, 48000.0);
        int lastChannels = 0;
        // Preparing, starting and ending the voice happen in here too, so their allocations count
        // as well; the noise is made beforehand.
        auto render = [&]
        {
            voice.start (*filter);

            for (int offset = 0; offset < 4096; offset += 64)
            {
                // Set again before each block, so the extreme value holds for the whole render.
                for (int32_t t = 0; t < filter->getNumModulatableParameters(); ++t)
                    if (auto* sum = voice.sum (*filter, t))
                        *sum = sums[i];

                lastChannels = voice.process (*filter, noise, offset, 64);

                // The clamp keeps a wrong channel count from indexing past the eight work
                // channels; the count itself is checked after the render.
                for (int c = 0; c < std::clamp (lastChannels, 0, 8); ++c)
                    for (int s = 0; s < 64; ++s)
                        if (!std::isfinite (voice.work->channels[c][s]))
                            ADD_FAILURE() << "channel " << c << " frame " << offset + s;

                for (auto* list : {&rig.host.fxBuses, &rig.host.outputs})
                    for (auto& bus : *list)
                        for (int c = 0; c < bus->bus.channels; ++c)
                            for (int s = 0; s < 64; ++s)
                                if (!std::isfinite (bus->bus.channelPointers[c][s]))
                                    ADD_FAILURE() << "a bus, channel " << c << " frame " << offset + s;

                // Each check then sees only what its own block sent.
                rig.host.clearBuses();
            }

            filter->endVoice (voice.state);
        };
#if OE_MODULES_TESTS_COUNT_ALLOCATIONS
        EXPECT_EQ (svtest_alloc::countAllocationsDuring (render), 0);
#else
        render();
#endif
        EXPECT_GE (lastChannels, 1);
        EXPECT_LE (lastChannels, VoiceWorkBuffers::maxChannels);
    }
}

// The type name becomes part of the test name, so it may hold only letters, digits and underscores
// and must be unique.
INSTANTIATE_TEST_SUITE_P (Modules, EveryPerVoiceType, ::testing::ValuesIn (perVoiceTypes()),
                          [] (const ::testing::TestParamInfo<const char*>& typeInfo)
                          { return std::string (typeInfo.param); });
} // namespace
