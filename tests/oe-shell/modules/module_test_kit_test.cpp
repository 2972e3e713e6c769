#include "module_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace OndrelEngine;

namespace
{
const Param doublerTable[] = {moduleTypeRow ("EffectKitDoubler"), effectBypassParam, effectModsParam,
                              endOfParams};

/** Doubles the flagged channels and remembers the longest block and the flags it was given. */
class Doubler : public Effect
{
public:
    Doubler() : Effect (nullptr) { bindParameters (doublerTable, nullptr); }

    void process (AudioBus& bus, int32_t frames) override
    {
        longestBlock = std::max (longestBlock, frames);
        flagsSeen |= bus.usedMask;

        for (int c = 0; c < bus.channels; ++c)
            if ((bus.usedMask & (1u << c)) != 0)
                for (int i = 0; i < frames; ++i)
                    bus.channelPointers[c][i] *= 2.0f;
    }

    int32_t longestBlock = 0;
    uint32_t flagsSeen = 0;
};

/** Turns the voice mono: keeps channel 0, negated. */
class MonoNegator : public Filter
{
public:
    MonoNegator() : Filter (nullptr) {}

    void startVoice (void*&, Voice& voice, float) noexcept override
    {
        keySeen = static_cast<int> (voice.getInfo (VoiceInfo::keyInfo));
        contextSeen = reinterpret_cast<EngineContext*> (voice.getInfo (VoiceInfo::engineContextInfo));
    }

    void processVoice (void*, VoiceWorkBuffers& work, int frames, int& channels) noexcept override
    {
        for (int i = 0; i < frames; ++i)
            work.channels[0][i] = -work.channels[0][i];

        channels = 1;
    }

    int keySeen = -1;
    EngineContext* contextSeen = nullptr;
};
} // namespace

TEST (ModuleTestKit, InputsAreTheSameOnEveryRun)
{
    const auto impulse = module_kit::makeInput (module_kit::InputKind::impulse, 2, 100, 48000.0);
    EXPECT_EQ (impulse[1][0], 1.0f);
    EXPECT_EQ (std::count (impulse[1].begin(), impulse[1].end(), 0.0f), 99);

    const auto sine = module_kit::makeInput (module_kit::InputKind::sine, 1, 480, 48000.0, 100.0);
    EXPECT_NEAR (sine[0][120], 0.5f, 1e-6f); // a quarter period of 100 Hz at 48 kHz

    const auto first = module_kit::makeInput (module_kit::InputKind::noise, 2, 256, 48000.0);
    const auto second = module_kit::makeInput (module_kit::InputKind::noise, 2, 256, 48000.0);
    EXPECT_EQ (first, second);
    EXPECT_NE (first[0], first[1]) << "each channel draws its own samples";

    for (float sample : first[0])
        ASSERT_TRUE (sample >= -1.0f && sample < 1.0f);
}

// An effect sees engine-sized blocks with the channels that hold signal flagged, and its output
// comes back whole; a silent stretch reaches it unflagged.
TEST (ModuleTestKit, EffectsRunOnABusInEngineBlocks)
{
    module_kit::TestContext context;
    auto input = module_kit::makeInput (module_kit::InputKind::noise, 2, 1000, 48000.0);
    std::fill (input[1].begin(), input[1].end(), 0.0f);

    Doubler doubler;
    const auto result = module_kit::runEffect (doubler, context, input);
    EXPECT_EQ (doubler.longestBlock, EngineContext::engineBlockSize);
    EXPECT_EQ (doubler.flagsSeen, 1u);
    ASSERT_EQ (result.output[0].size(), 1000u);
    EXPECT_EQ (result.output[0][999], 2.0f * input[0][999]);
    EXPECT_EQ (result.firstNonFinite, -1);
}

// A voice module may lower the channel count; the kit then shows its last channel on the others,
// as the voice mixes one channel to both sides.
TEST (ModuleTestKit, PerVoiceModulesRunInATestVoice)
{
    module_kit::TestContext context;
    const auto input = module_kit::makeInput (module_kit::InputKind::sine, 2, 300, 48000.0);
    MonoNegator negator;
    auto result = module_kit::runFilter (negator, context, input, 72);
    EXPECT_EQ (negator.keySeen, 72);
    EXPECT_EQ (negator.contextSeen, &context.context);

    ASSERT_EQ (result.output.size(), 2u);
    EXPECT_EQ (result.output[0][77], -input[0][77]);
    EXPECT_EQ (result.output[1][299], -input[0][299]);
    EXPECT_NEAR (result.peak, 0.5f, 1e-4f);
    EXPECT_NEAR (result.rms, 0.5 / std::sqrt (2.0), 0.01);

    result.output[1][5] = std::numeric_limits<float>::infinity();
    result.output[0][9] = std::numeric_limits<float>::quiet_NaN();
    module_kit::measure (result);
    EXPECT_EQ (result.firstNonFinite, 5);
}

TEST (ModuleTestKit, RowsAreSetAsTypedAndListedInTableOrder)
{
    module_kit::ScopedModuleTypes types;
    std::unique_ptr<Module> group (Module::create ("Group", nullptr));
    ASSERT_NE (group, nullptr);
    std::string error;

    EXPECT_TRUE (module_kit::setRows (*group, {"Volume=0 dB", "pan=10 R"}, error)) << error;
    const auto rows = module_kit::describeRows (*group);
    EXPECT_EQ (rows.rfind ("Module = Group\n", 0), 0u);
    EXPECT_NE (rows.find ("Volume = 0.0 dB"), std::string::npos) << rows;

    struct Case
    {
        const char* text;
    } refused[] = {{"Nothing=1"}, {"Volume"}, {"Name=x"}};

    for (const auto& c : refused)
    {
        EXPECT_FALSE (module_kit::setRows (*group, {c.text}, error)) << c.text;
        EXPECT_EQ (error, c.text);
    }
}
