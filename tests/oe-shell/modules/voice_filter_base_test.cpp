/*
 * Tests the voice filters in two ways: rules common to all listed types, run once per type, and
 * tables of default rows and reference outputs for particular settings. The common tests drive a
 * FilterRig: rows are set, start places the voice's state in its arena, and run or processBlock
 * filters blocks while a callback may write modulation sums beforehand. Those sums live in the
 * voice's state and are cleared by every block, so a test that wants lasting modulation writes
 * them again each time. Many checks compare two rigs, or output with input, for exact equality.
 */
#include "filter_test_rig.h"
#include "golden.h"

#include <engine/random.h>
#include <modules/voice_filter_base.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using namespace OndrelEngine;
using namespace filter_rig;

namespace
{
struct FilterType
{
    const char* name;
    int32_t targets; // modulation targets: the Normalized rows from row 3 on
};

// Each entry runs through every parameterised test below. The target count leaves out rows that
// are not Normalized: FilterMS12 has four rows from Cutoff on, but Mode is no target, so it has
// three and Tweak is target 2.
const FilterType filterTypes[] = {
    {"FilterLP6", 1},           {"FilterHP6", 1},    {"FilterLP12", 2}, {"FilterHP12", 2},
    {"FilterBP6", 2},           {"FilterLP24", 2},   {"FilterMS12", 3}, {"FilterMultiMode", 2},
    {"FilterStateVariable", 4}, {"FilterLadder", 2},
};

class EveryFilterType : public ::testing::TestWithParam<FilterType>
{
protected:
    module_kit::ScopedModuleTypes types;

    /** A rig with a setting that makes every type change its input audibly. */
    static void shape (FilterRig& rig)
    {
        rig.set ("Cutoff", 0.4);

        // The types with a single target have no Resonance row. The lookup returns its fallback of
        // -1 for them, and the setting is skipped.
        if (Module::findParameter (rig.module->parameters, "Resonance", -1) >= 0)
            rig.set ("Resonance", 0.5);
    }
};

// Bypass passes the audio unchanged and still clears the modulation sums; the states are kept, so
// the filter resumes where it stopped, as if the bypassed block had never been.
TEST_P (EveryFilterType, BypassPassesAudioKeepsStatesAndClearsSums)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 64 * 3, 48000.0);
    // Cuts out block b of both channels: block (1) is frames 64 to 127.
    auto block = [&] (int b)
    {
        std::vector<std::vector<float>> part (2);

        for (size_t c = 0; c < 2; ++c)
            part[c].assign (noise[c].begin() + 64 * b, noise[c].begin() + 64 * (b + 1));

        return part;
    };

    FilterRig bypassed (GetParam().name), plain (GetParam().name);
    shape (bypassed);
    shape (plain);
    bypassed.start();
    plain.start();

    // Both rigs must agree before the bypass, or the comparison after it would prove nothing.
    EXPECT_EQ (bypassed.run (block (0)), plain.run (block (0)));

    bypassed.set ("Bypass", 1);
    *bypassed.sum (0) = 0.25f;
    // Exact equality is meant: bypassed audio is not computed on at all. The sum written just
    // above still has to be consumed, or it would act on the first block after the bypass.
    EXPECT_EQ (bypassed.run (block (1)), block (1));
    EXPECT_EQ (*bypassed.sum (0), 0.0f);

    bypassed.set ("Bypass", 0);
    const auto resumed = bypassed.run (block (2));
    // The plain rig never ran block 1. Equal output here shows that the bypassed rig neither
    // advanced nor reset its state, and the check below shows that it is filtering again.
    EXPECT_EQ (resumed, plain.run (block (2)));
    EXPECT_NE (resumed, block (2));
}

// The modulation sums head the voice's state, one a target; every block reads and clears them.
// A routing reaches only the targets the table has, and only while the voice has a state.
TEST_P (EveryFilterType, ModulationSumsAreReadOnceAndCleared)
{
    const auto& type = GetParam();
    FilterRig rig (type.name);
    // The table above, the filter's own count and the count taken from its rows all have to agree,
    // so a new Normalized row means a new number in the table.
    EXPECT_EQ (rig.filter->getNumModulatableParameters(), type.targets);
    EXPECT_EQ (rig.filter->getNumModulatableParameters(), countModulationTargets (rig.module->parameters));
    EXPECT_EQ (rig.filter->getModulationDestination (nullptr, 0), nullptr);

    rig.start();
    ASSERT_NE (rig.slot, nullptr);
    // Valid targets run from 0 to targets - 1. An index on either side gives null instead of an
    // address in the filter's other state.
    EXPECT_EQ (rig.sum (-1), nullptr);
    EXPECT_EQ (rig.sum (type.targets), nullptr);

    // The cutoff sum moves the cutoff for the block it is written before.
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 1, 128, 48000.0);
    FilterRig reference (type.name);
    // 0.549 is the default cutoff on the row's scale of 0 to 1. The reference holds 0.749 in the
    // row, while the rig under test reaches it as 0.549 plus a sum of 0.2.
    reference.set ("Cutoff", 0.549 + 0.2);
    reference.start();
    const auto expected = reference.run (noise);

    // The noise is two blocks long and a block clears the sums, so the callback writes the sum
    // before each one. Written once, it would leave the second block at the default cutoff.
    const auto out = rig.run (noise, 64, [&] (int) { *rig.sum (0) = 0.2f; });

    for (size_t i = 0; i < out[0].size(); ++i)
        ASSERT_NEAR (out[0][i], expected[0][i], 1.0e-4f) << i;

    for (int32_t t = 0; t < type.targets; ++t)
        *rig.sum (t) = 0.5f;

    rig.run (noise);

    for (int32_t t = 0; t < type.targets; ++t)
        EXPECT_EQ (*rig.sum (t), 0.0f) << t;
}

// When the voice's arena cannot hold the state the voice stays dry and offers no destinations; a
// voice without channels processes nothing.
TEST_P (EveryFilterType, WithoutStateOrChannelsTheAudioIsUntouched)
{
    FilterRig rig (GetParam().name);
    shape (rig);
    // One byte too few is the tightest failing case. It has to be set before start, which is where
    // the state is placed.
    rig.voice.arenaCapacity = rig.filter->getVoiceStateBytes() - 1;
    rig.start();
    EXPECT_EQ (rig.slot, nullptr);
    EXPECT_EQ (rig.sum (0), nullptr);
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 256, 48000.0);
    EXPECT_EQ (rig.run (noise), noise);
    EXPECT_EQ (rig.lastChannelCount, 2);

    // The same rig is started again with its full arena, which shows that a failed start does not
    // keep a later one from getting a state.
    rig.voice.arenaCapacity = static_cast<int32_t> (rig.arena.size());
    rig.start();
    ASSERT_NE (rig.slot, nullptr);

    // With no channels, or a negative count, the audio stays bit for bit the same and the count is
    // handed back as it came. The sums are cleared even so, and do not wait for a later block.
    for (int channels : {0, -5})
    {
        std::memcpy (rig.work.channels[0], noise[0].data(), 64 * sizeof (float));
        *rig.sum (0) = 0.5f;
        rig.processBlock (64, channels);
        EXPECT_EQ (std::memcmp (rig.work.channels[0], noise[0].data(), 64 * sizeof (float)), 0) << channels;
        EXPECT_EQ (*rig.sum (0), 0.0f) << channels;
        EXPECT_EQ (rig.lastChannelCount, channels);
    }
}

// The routing list takes modulation routings only; removing one destroys it.
TEST_P (EveryFilterType, RoutingListTakesRoutingsOnly)
{
    FilterRig rig (GetParam().name);
    Module* routing = Module::create ("ModRouting", rig.module.get());
    ASSERT_NE (routing, nullptr);
    // A true result means that the list has taken the routing over, so the test does not delete
    // it.
    EXPECT_TRUE (rig.module->setParameter (VoiceFilterBase::modRoutingsRow, {&routing, 0}));
    EXPECT_EQ (rig.module->getValueEntries()[VoiceFilterBase::modRoutingsRow].count, 1);

    Module* other = Module::create ("DataFile", rig.module.get());
    EXPECT_FALSE (rig.module->setParameter (VoiceFilterBase::modRoutingsRow, {&other, 0}));
    // The refused module was not taken over and still belongs to the test.
    delete other;

    Module* none = nullptr;
    // A null module at index 0 removes the entry there. The routing pointer is dangling from here
    // on.
    EXPECT_TRUE (rig.module->setParameter (VoiceFilterBase::modRoutingsRow, {&none, 0}));
    EXPECT_EQ (rig.module->getValueEntries()[VoiceFilterBase::modRoutingsRow].count, 0);
}

// Stored rows are outside input and modulation sums may be anything: no value of any row, alone or
// with NaN sums, turns the voice's audio into NaN or infinity.
TEST_P (EveryFilterType, ExtremeRowsAndSumsKeepTheOutputFinite)
{
    const double reals[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            1.0e300,
                            -1.0e300,
                            2.0,
                            -1.0};
    const int32_t integers[] = {INT_MIN, -1, 7, 19, INT_MAX};
    const float sums[] = {0.0f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 1024, 48000.0);

    // Used only to list the rows and their types. Every combination gets a rig of its own, so a
    // state spoilt by one value cannot reach the next.
    FilterRig probe (GetParam().name);

    // Rows 0 to 2 are Module, Bypass and ModRoutings. The filter's own settings begin at row 3.
    for (int32_t row = 3; row < probe.module->parameterCount; ++row)
    {
        const auto& param = probe.module->parameters[row];
        const bool integer = param.type == ParameterType::Integer;
        // The value is passed by address without its type, so the array has to match the row:
        // int32_t for an Integer row, double for the others.
        const size_t values = integer ? std::size (integers) : std::size (reals);

        for (size_t v = 0; v < values; ++v)
        {
            for (float sum : sums)
            {
                SCOPED_TRACE (::testing::Message() << param.name << " value " << v << ", sums " << sum);
                FilterRig rig (GetParam().name);
                // Full resonance where there is one, the setting most prone to run away.
                if (Module::findParameter (rig.module->parameters, "Resonance", -1) >= 0)
                    rig.set ("Resonance", 1.0);

                // The row under test is written last. When it is Resonance itself, the extreme
                // value replaces the 1.0 set above.
                if (integer)
                    rig.module->setParameter (row, {&integers[v], 0});
                else
                    rig.module->setParameter (row, {&reals[v], 0});

                rig.start();
                const auto out =
                    rig.run (noise, 64,
                             [&] (int)
                             {
                                 // Every target gets the sum before each of the 16 blocks, since
                                 // the block before has cleared them.
                                 for (int32_t t = 0; t < rig.filter->getNumModulatableParameters(); ++t)
                                     *rig.sum (t) = sum;
                             });

                for (const auto& channel : out)
                    ASSERT_TRUE (level (channel, 0, channel.size()).finite);
            }
        }
    }
}

// The type name becomes part of the test's name, which GoogleTest limits to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (Filters, EveryFilterType, ::testing::ValuesIn (filterTypes),
                          [] (const ::testing::TestParamInfo<FilterType>& typeInfo)
                          { return std::string (typeInfo.param.name); });

//==================================================================================================
using FilterRowsTest = FilterTest;

// Row names, order, defaults and their display texts as a state text and the editor show them.
TEST_F (FilterRowsTest, TablesShowTheirDefaults)
{
    // The order of the lines is the order of the row numbers, which other tests rely on: Bypass is
    // row 1, ModRoutings row 2 and Cutoff row 3. Moving a row changes more than this text.
    struct Case
    {
        const char* type;
        const char* rows;
    } cases[] = {
        {"FilterLP6", "Module = FilterLP6\nBypass = Off\nModRoutings = 0 modules\nCutoff = 1.00 kHz\n"},
        {"FilterLP24", "Module = FilterLP24\nBypass = Off\nModRoutings = 0 modules\nCutoff = 1.00 "
                       "kHz\nResonance = 0.000 %\n"},
        {"FilterMS12", "Module = FilterMS12\nBypass = Off\nModRoutings = 0 modules\nCutoff = 1.00 kHz\n"
                       "Resonance = 0.000 %\nMode = LP\nTweak = 0.000 %\n"},
        {"FilterMultiMode",
         "Module = FilterMultiMode\nBypass = Off\nModRoutings = 0 modules\nCutoff = 1.00 kHz\n"
         "Resonance = 0.000 %\nMode = LP24\nPeak Limit = Off\n"},
        {"FilterStateVariable",
         "Module = FilterStateVariable\nBypass = Off\nModRoutings = 0 modules\n"
         "Cutoff = 1.00 kHz\nResonance = 0.000 %\nLow/High = -100 %\nNotch/Peak = 100 %\n"},
        {"FilterLadder", "Module = FilterLadder\nBypass = Off\nModRoutings = 0 modules\nCutoff = 1.00 kHz\n"
                         "Resonance = 0.000 %\nReso Low Cut = 20.000 Hz\nMode = LP24\n"},
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<Module> module (Module::create (c.type, nullptr));
        ASSERT_NE (module, nullptr) << c.type;
        EXPECT_EQ (module_kit::describeRows (*module), c.rows);
    }
}

//==================================================================================================
using FilterGoldenTest = FilterTest;

// Reference outputs of a few settings of each type on the three inputs (stereo: the two-channel
// paths run), the engine's generator put back to its start before each run.
TEST_F (FilterGoldenTest, OutputsMatchTheirReferences)
{
    // The name goes into the key of the reference, so it has to be unique within its type, and
    // changing it also means renaming the stored references.
    struct Setting
    {
        const char* type;
        const char* name;
        std::vector<std::string> rows;
    } settings[] = {
        {"FilterLP6", "default", {}},
        {"FilterHP6", "cutoff300", {"Cutoff=0.3"}},
        {"FilterLP12", "reso70", {"Resonance=70"}},
        {"FilterHP12", "reso50", {"Resonance=50"}},
        {"FilterBP6", "reso80", {"Resonance=80"}},
        {"FilterLP24", "default", {}},
        {"FilterLP24", "reso90", {"Resonance=90", "Cutoff=3000"}},
        {"FilterMS12", "lp-reso80", {"Resonance=80"}},
        {"FilterMS12", "hp", {"Mode=HP", "Cutoff=500"}},
        {"FilterMultiMode", "default", {}},
        {"FilterMultiMode", "hp-reso60", {"Mode=HP", "Resonance=60"}},
        {"FilterMultiMode", "bp-limit6", {"Mode=BP", "Resonance=100", "Peak Limit=6"}},
        {"FilterStateVariable", "default", {}},
        {"FilterStateVariable", "notch-reso50", {"Low/High=0", "Notch/Peak=0", "Resonance=50"}},
        {"FilterStateVariable", "self-oscillating", {"Low/High=0", "Resonance=100"}},
        {"FilterLadder", "default", {}},
        {"FilterLadder", "seeded-reso95", {"Resonance=95"}},
        {"FilterLadder", "hp-reso50", {"Mode=HP", "Resonance=50"}},
    };

    for (const auto& setting : settings)
    {
        for (const auto& input : module_kit::goldenInputs)
        {
            SCOPED_TRACE (::testing::Message() << setting.type << " " << setting.name << " " << input.name);
            std::unique_ptr<Module> module (Module::create (setting.type, nullptr));
            ASSERT_NE (module, nullptr);
            std::string error;
            ASSERT_TRUE (module_kit::setRows (*module, setting.rows, error)) << error;

            module_kit::TestContext context (module_kit::goldenRate);
            const auto audio =
                module_kit::makeInput (input.kind, 2, module_kit::goldenFrames, module_kit::goldenRate);
            // Comes directly before the run, so that whatever creating the module or the input may
            // draw from the generator cannot shift the filter's own numbers.
            resetEngineRandom();
            const auto result = module_kit::runFilter (*dynamic_cast<Filter*> (module.get()), context, audio);
            // -1 means that no sample was NaN or infinite. Checking it apart tells a filter that
            // ran away from one that merely sounds different.
            EXPECT_EQ (result.firstNonFinite, -1);
            // The key joins type, setting and input, for example FilterLP24/reso90- followed by
            // the input's name.
            module_kit::expectGolden (std::string (setting.type) + "/" + setting.name + "-" + input.name,
                                      result.output);
        }
    }
}
} // namespace
