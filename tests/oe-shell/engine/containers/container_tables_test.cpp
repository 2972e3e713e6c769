// The complete row tables of mappings, groups, zones, voice groups and conditions: they are the
// vocabulary of state texts and value paths, so every row's place, unit, range, default, type,
// kind, flags and items must be exactly these, and no table may hold a row more.

#include "../containers_test_types.h"

#include <engine/containers/zone.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

using namespace containers_test;

namespace
{
// One expected row: where it sits, then what the engine's table must hold there. The type and kind
// are plain numbers rather than the engine's enumerators, so renumbering an enumerator fails the
// test as well.
struct TableRow
{
    // Both the name handed to Module::create and the key under which the rows of a type are
    // counted.
    const char* type;
    // The row's position in the module's parameters. Code elsewhere addresses rows by this number,
    // so a row that merely moves is a failure even if its content is unchanged.
    int32_t index;
    const char* name;
    // Null where the row has no unit; the comparison treats null and an empty text alike.
    const char* unit;
    // Copied as the table states them, without conversion to one scale: a group's Pan has 0.5 as
    // its default between limits of -100 and 100. For text rows these are placeholders that are
    // not compared.
    double minimum, defaultValue, maximum;
    int32_t parameterType, kind;
    // Compared as one whole word, so an additional bit fails just as a missing one does.
    uint32_t flags;
    // The choices in order of their value, separated by bars: "Off|On|Ignore" goes with a range of
    // 0 to 2. The list may be shorter than the range, as for "Voice Group", which has one item for
    // 0 to 999.
    const char* items;
};

// clang-format off
const TableRow tableRows[] = {
    {"Mapping", 0, "Module", nullptr, 0, 0, 0, 3, 2, 0u, nullptr},
    {"Mapping", 1, "Name", nullptr, 0, 0, 0, 3, 0, 0u, nullptr},
    {"Mapping", 2, "Active", nullptr, 0, 1, 1, 2, 1, 0u, "Off|On"},
    {"Mapping", 3, "Zones", nullptr, 0, 0, 0, 4, 0, 0xC0000000u, nullptr},
    {"Group", 0, "Module", nullptr, 0, 0, 0, 3, 2, 0u, nullptr},
    {"Group", 1, "Name", nullptr, 0, 0, 0, 3, 0, 0u, nullptr},
    {"Group", 2, "Active", nullptr, 0, 1, 1, 2, 1, 0u, "Off|On"},
    {"Group", 3, "Volume", "dB", -100, 0.5, 12.04, 0, 6, 0u, nullptr},
    {"Group", 4, "Pan", nullptr, -100, 0.5, 100, 0, 9, 0u, nullptr},
    {"Group", 5, "Tune", nullptr, -36, 0, 36, 1, 23, 0u, nullptr},
    {"Group", 6, "Tracking", "%", -200, 100, 200, 1, 22, 0u, nullptr},
    {"Group", 7, "Output", nullptr, -999, 0, 999, 2, 8, 0u, nullptr},
    {"Group", 8, "Voice Group", nullptr, 0, 0, 999, 2, 17, 0u, "-"},
    {"Group", 9, "Voices", nullptr, 0, 0, 999, 2, 4, 0u, nullptr},
    {"Group", 10, "Quality", nullptr, 0, 3, 6, 2, 0, 0u, "Eco|Mid|High|Lagrange|Hermite|Sinc 8|Vintage"},
    {"Group", 11, "Release Trigger", nullptr, 0, 0, 1, 2, 1, 0u, "Off|On"},
    {"Group", 12, "Release Timer", "s", 0, 0, 999, 1, 23, 0u, nullptr},
    {"Group", 13, "Sample Start", "%", 0, 0, 100, 0, 21, 0u, nullptr},
    {"Group", 14, "Loop Follows Start", nullptr, 0, 0, 3, 2, 0, 0u, "Off|On|Quantized|Quant+Phase"},
    {"Group", 15, "Mapping Shift", nullptr, -128, 0, 128, 2, 0, 0u, nullptr},
    {"Group", 16, "Alternate Mapping", nullptr, 0, 0, 9999, 2, 0, 0u, "-"},
    {"Group", 17, "De-glitch Start", nullptr, 0, 0, 1, 2, 1, 0u, "Off|On"},
    {"Group", 18, "Mute", nullptr, 0, 0, 1, 2, 1, 0u, "Off|On"},
    {"Group", 19, "Solo", nullptr, 0, 0, 2, 2, 0, 0u, "Off|On|Ignore"},
    {"Group", 20, "Conditions", nullptr, 0, 0, 0, 4, 0, 0xC0000000u, nullptr},
    {"Group", 21, "ModSources", nullptr, 0, 0, 0, 4, 0, 0xC0000000u, nullptr},
    {"Group", 22, "ModRoutings", nullptr, 0, 0, 0, 4, 0, 0xC0000000u, nullptr},
    {"Group", 23, "Filters", nullptr, 0, 0, 0, 4, 0, 0xC0000000u, nullptr},
    {"Group", 24, "Zones", nullptr, 0, 0, 0, 4, 0, 0xC0000000u, nullptr},
    {"Zone", 0, "Module", nullptr, 0, 0, 0, 3, 2, 0u, nullptr},
    {"Zone", 1, "Sample", nullptr, 0, 0, 0, 3, 0, 0xC8000000u, nullptr},
    {"Zone", 2, "Status", nullptr, 0, 0, 2, 2, 2, 0u, "Not Found|Not Loaded|Loaded"},
    {"Zone", 3, "Volume", "dB", -36, 0, 36, 1, 22, 0u, nullptr},
    {"Zone", 4, "Pan", nullptr, -100, 0.5, 100, 0, 9, 0u, nullptr},
    {"Zone", 5, "Tune", nullptr, -36, 0, 36, 1, 23, 0u, nullptr},
    {"Zone", 6, "Root Key", nullptr, 0, 60, 127, 2, 10, 0u, nullptr},
    {"Zone", 7, "Low Key", nullptr, 0, 0, 127, 2, 10, 0x10000000u, nullptr},
    {"Zone", 8, "High Key", nullptr, 0, 127, 127, 2, 10, 0x10000000u, nullptr},
    {"Zone", 9, "Low Vel", nullptr, 1, 1, 127, 2, 0, 0x10000000u, nullptr},
    {"Zone", 10, "High Vel", nullptr, 1, 127, 127, 2, 0, 0x10000000u, nullptr},
    {"Zone", 11, "Low Key Fade", nullptr, 0, 0, 127, 2, 0, 0u, "-"},
    {"Zone", 12, "High Key Fade", nullptr, 0, 0, 127, 2, 0, 0u, "-"},
    {"Zone", 13, "Low Vel Fade", nullptr, 0, 0, 127, 2, 0, 0u, "-"},
    {"Zone", 14, "High Vel Fade", nullptr, 0, 0, 127, 2, 0, 0u, "-"},
    {"Zone", 15, "Fade Curve", nullptr, -100, 0, 100, 1, 21, 0u, nullptr},
    {"Zone", 16, "Start", nullptr, 0, 0, 1000000000, 2, 0, 0x8000000u, nullptr},
    {"Zone", 17, "Start Mod Range", nullptr, 0, 0, 1000000000, 2, 0, 0x8000000u, nullptr},
    {"Zone", 18, "End", nullptr, 0, 0, 1000000000, 2, 0, 0x8000000u, nullptr},
    {"Zone", 19, "Length", nullptr, 0, 0, 1000000000, 2, 2, 0x8000000u, nullptr},
    {"Zone", 20, "Reverse", nullptr, 0, 0, 1, 2, 1, 0x8000000u, "Off|On"},
    {"Zone", 21, "Loop", nullptr, 0, 0, 1, 2, 1, 0x8000000u, "Off|On"},
    {"Zone", 22, "Loop Start", nullptr, 0, 0, 1000000000, 2, 0, 0x8000000u, nullptr},
    {"Zone", 23, "Loop End", nullptr, 0, 0, 1000000000, 2, 0, 0x8000000u, nullptr},
    {"Zone", 24, "Slice Length", "beats", 0, 0, 99, 1, 25, 0u, nullptr},
    {"Zone", 25, "Zone Param 1", nullptr, -1, 0.5, 1, 0, 24, 0u, nullptr},
    {"Zone", 26, "Zone Param 2", nullptr, -1, 0.5, 1, 0, 24, 0u, nullptr},
    {"Zone", 27, "Orig Tempo", "bpm", 0, 0, 999, 1, 25, 0u, nullptr},
    {"Zone", 28, "Slices", nullptr, 0, 0, 1000000000, 2, 0, 0u, nullptr},
    {"Zone", 29, "Set From Sample", nullptr, 0, 0, 9999, 2, 3, 0x8000000u, nullptr},
    {"Zone", 30, "Sample Has", nullptr, 0, 0, 9999, 2, 2, 0x8000000u, nullptr},
    {"Zone", 31, "Loop Crossfade", nullptr, 0, 0, 1000000000, 2, 0, 0x8000000u, nullptr},
    {"Zone", 32, "Crossfade Curve", "%", 0, 0, 100, 1, 21, 0x8000000u, nullptr},
    {"Zone", 33, "Force Preload", nullptr, 0, 0, 1, 2, 2, 0x8000000u, "Off|On"},
    {"VoiceGroup", 0, "Module", nullptr, 0, 0, 0, 3, 2, 0u, nullptr},
    {"VoiceGroup", 1, "Name", nullptr, 0, 0, 0, 3, 0, 0u, nullptr},
    {"VoiceGroup", 2, "Max Voices", nullptr, 1, 32, 999, 2, 0, 0xC0000000u, nullptr},
    {"VoiceGroup", 3, "Per-Key Voices", nullptr, 0, 0, 999, 2, 0, 0u, "-"},
    {"VoiceGroup", 4, "Voices", nullptr, 0, 0, 999, 2, 4, 0u, nullptr},
    {"VoiceGroup", 5, "Voice Stealing", nullptr, 0, 0, 4, 2, 0, 0u, "Oldest|Newest|Highest|Lowest|Quietest"},
    {"VoiceGroup", 6, "Prefer Released", nullptr, 0, 1, 1, 2, 1, 0u, "Off|On"},
    {"VoiceGroup", 7, "Exclusive Group", nullptr, 0, 0, 999, 2, 0, 0u, "-"},
    {"VoiceGroup", 8, "Fade Time", "ms", 0, 10, 10000, 2, 0, 0u, nullptr},

    {"ConditionAlternate", 0, "Module", nullptr, 0, 0, 0, 3, 2, 0u, nullptr},
    {"ConditionAlternate", 1, "Position", nullptr, 0, 1, 999, 2, 0, 0u, nullptr},
    {"ConditionAlternate", 2, "Next Condition", nullptr, 0, 0, 2, 2, 0, 0u, "And|Or|And Not"},
    {"ConditionKeyswitch", 0, "Module", nullptr, 0, 0, 0, 3, 2, 0u, nullptr},
    {"ConditionKeyswitch", 1, "From", nullptr, 0, 36, 127, 2, 10, 0u, nullptr},
    {"ConditionKeyswitch", 2, "To", nullptr, 0, 36, 127, 2, 10, 0u, nullptr},
    {"ConditionKeyswitch", 3, "Next Condition", nullptr, 0, 0, 2, 2, 0, 0u, "And|Or|And Not"},
    {"ConditionController", 0, "Module", nullptr, 0, 0, 0, 3, 2, 0u, nullptr},
    {"ConditionController", 1, "CC", nullptr, 0, 1, 127, 2, 0, 0u, nullptr},
    {"ConditionController", 2, "From", nullptr, 0, 64, 127, 2, 0, 0u, nullptr},
    {"ConditionController", 3, "To", nullptr, 0, 127, 127, 2, 0, 0u, nullptr},
    {"ConditionController", 4, "Next Condition", nullptr, 0, 0, 2, 2, 0, 0u, "And|Or|And Not"},
    {"ConditionRandom", 0, "Module", nullptr, 0, 0, 0, 3, 2, 0u, nullptr},
    {"ConditionRandom", 1, "Next Condition", nullptr, 0, 0, 2, 2, 0, 0u, "And|Or|And Not"},
};
// clang-format on

std::string textOf (const char* text)
{
    // Building a std::string from a null pointer is undefined, so null becomes an empty text
    // before anything is compared or printed.
    return text != nullptr ? text : "";
}
} // namespace

// Works in two passes. The first compares each listed row with the same row of a newly created
// module; the second compares the number of rows per type. The first finds changed or moved rows,
// the second finds rows added at the end that the list does not know.
TEST_F (ContainersTest, MappingGroupZoneVoiceGroupAndConditionTablesHoldExactlyTheirRows)
{
    std::map<std::string, int32_t> rowsOfType;

    for (const auto& expected : tableRows)
    {
        SCOPED_TRACE (std::string (expected.type) + " row " + std::to_string (expected.index) + " " +
                      expected.name);
        // Created by name without a parent, so an unregistered type name shows up here too. A new
        // module per row keeps the checks independent of each other, and it is freed at the end of
        // the pass.
        std::unique_ptr<Module> module (Module::create (expected.type, nullptr));
        ASSERT_NE (module, nullptr);
        // Has to stop the test rather than just report, because the index is used on the parameter
        // array right after.
        ASSERT_LT (expected.index, module->parameterCount);

        const auto& param = module->parameters[expected.index];
        // From here on the checks report and carry on, so one run shows everything that differs in
        // a row and goes on to the rows after it.
        EXPECT_STREQ (param.name, expected.name);
        EXPECT_EQ (textOf (param.unit), textOf (expected.unit));
        EXPECT_EQ (param.type, expected.parameterType);
        EXPECT_EQ (param.kind, expected.kind);
        EXPECT_EQ (param.flags, expected.flags);
        // "Slices" is named apart because its type is Integer, so the type alone would not show
        // that it is a list.
        const bool isList =
            expected.parameterType == ParameterType::ModuleRef || std::strcmp (expected.name, "Slices") == 0;
        EXPECT_EQ (param.count, isList ? 0 : 1) << "lists have no fixed count";

        // A text row has no range or choices to compare. Its name, unit, type, kind, flags and
        // count have been checked above.
        if (expected.parameterType != ParameterType::Text)
        {
            // Equal here means within a few units in the last place, which absorbs the rounding of
            // decimals such as 12.04 but no real change.
            EXPECT_DOUBLE_EQ (param.minimum, expected.minimum);
            EXPECT_DOUBLE_EQ (param.defaultValue, expected.defaultValue);
            EXPECT_DOUBLE_EQ (param.maximum, expected.maximum);
            EXPECT_EQ (textOf (param.items), textOf (expected.items));
        }

        // A type not yet in the map starts at 0, and the highest index plus one is kept:
        // ConditionRandom goes from 1 to 2. The order of the list therefore does not matter, but
        // the indices of a type have to run from 0 without a gap for the count to stand for its
        // rows.
        rowsOfType[expected.type] = std::max (rowsOfType[expected.type], expected.index + 1);
    }

    for (const auto& [type, rows] : rowsOfType)
    {
        // No null check is needed: the first pass has already created a module of each of these
        // types and would have stopped otherwise.
        std::unique_ptr<Module> module (Module::create (type.c_str(), nullptr));
        // The listed rows are known to match, so a larger count means the engine's table has a row
        // that must be added to the list above.
        EXPECT_EQ (module->parameterCount, rows) << type;
    }
}
