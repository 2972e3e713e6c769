/*
 * Checks the parameter tables of the container modules: which rows they have, which values they
 * start with and what they accept. Modules are built by type name through make, which works only
 * inside a ContainersTest, since the fixture registers the types before each test. Rows are then
 * looked up by name and written through setNumber and insertChild, and read back through getNumber
 * or the value entries. One group of tests compares against the written-out rowCases, while others
 * walk the modules' own tables.
 */
#include "containers_test_types.h"

#include <engine/containers/mod_routing.h>
#include <engine/containers/zone.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace containers_test;

namespace
{
// Three tests loop over this list, so a type missing here escapes the row-zero, scalar-row and
// fixed-array checks.
const char* const containerTypes[] = {
    "Zone",
    "ModRouting",
    "Group",
    "Mapping",
    "EffectBus",
    "EffectMod",
    "VoiceGroup",
    "Script",
    "MidiFile",
    "DataFile",
    "Wavetable",
    "ConditionAlternate",
    "ConditionController",
    "ConditionKeyswitch",
    "ConditionRandom",
};

// Takes ownership of what the factory returns. A name that is not registered gives an empty
// pointer, so callers assert on the result before using it.
std::unique_ptr<Module> make (const char* typeName, void* parent = nullptr)
{
    return std::unique_ptr<Module> (Module::create (typeName, parent));
}

/** A row as the state text and the value paths see it. */
struct RowCase
{
    const char* type;
    const char* name;
    // Exact place in the module's table, counted from row 0, which holds the type name.
    int32_t index;
    int32_t parameterType;
    int32_t kind;
    double minimum, defaultValue, maximum;
    uint32_t flags;
    // Null means the item text is not compared; it does not claim that the row has none.
    const char* items;
};

constexpr int32_t N = ParameterType::Normalized, R = ParameterType::Real, I = ParameterType::Integer,
                  T = ParameterType::Text, L = ParameterType::ModuleRef;
// The two top flag bits together. The Sample row's 0xC8000000 is this value plus 0x08000000.
constexpr uint32_t structural = 0xC0000000u;

// A selection of rows, not whole tables. The default is the stored number and need not lie on the
// minimum to maximum scale: Pan spans -100 to 100 but is stored as 0.5, and Smooth starts at 0
// below its minimum of 0.01.
const RowCase rowCases[] = {
    {"Zone", "Sample", 1, T, 0, 0, 0, 0, 0xC8000000u, nullptr},
    {"Zone", "Status", 2, I, 2, 0, 0, 2, 0, "Not Found|Not Loaded|Loaded"},
    {"Zone", "Pan", 4, N, 9, -100, 0.5, 100, 0, nullptr},
    {"Zone", "Root Key", 6, I, 10, 0, 60, 127, 0, nullptr},
    {"Zone", "Low Vel", 9, I, 0, 1, 1, 127, 0x10000000u, nullptr},
    {"Zone", "High Key Fade", 12, I, 0, 0, 0, 127, 0, "-"},
    {"Zone", "Length", 19, I, 2, 0, 0, 1e9, 0x08000000u, nullptr},
    {"Zone", "Zone Param 2", 26, N, 24, -1, 0.5, 1, 0, nullptr},
    {"Zone", "Slices", 28, I, 0, 0, 0, 1e9, 0, nullptr},
    {"Zone", "Crossfade Curve", 32, R, 21, 0, 0, 100, 0x08000000u, nullptr},
    {"Zone", "Force Preload", 33, I, 2, 0, 0, 1, 0x08000000u, "Off|On"},
    {"Mapping", "Active", 2, I, 1, 0, 1, 1, 0, "Off|On"},
    {"Mapping", "Zones", 3, L, 0, 0, 0, 0, structural, nullptr},
    {"Group", "Volume", 3, N, 6, -100, 0.5, 12.04, 0, nullptr},
    {"Group", "Tracking", 6, R, 22, -200, 100, 200, 0, nullptr},
    {"Group", "Voice Group", 8, I, 17, 0, 0, 999, 0, "-"},
    {"Group", "Quality", 10, I, 0, 0, 3, 6, 0, "Eco|Mid|High|Lagrange|Hermite|Sinc 8|Vintage"},
    {"Group", "Loop Follows Start", 14, I, 0, 0, 0, 3, 0, "Off|On|Quantized|Quant+Phase"},
    {"Group", "Mapping Shift", 15, I, 0, -128, 0, 128, 0, nullptr},
    {"Group", "Solo", 19, I, 0, 0, 0, 2, 0, "Off|On|Ignore"},
    {"Group", "Conditions", 20, L, 0, 0, 0, 0, structural, nullptr},
    {"Group", "Zones", 24, L, 0, 0, 0, 0, structural, nullptr},
    {"VoiceGroup", "Max Voices", 2, I, 0, 1, 32, 999, structural, nullptr},
    {"VoiceGroup", "Voices", 4, I, 4, 0, 0, 999, 0, nullptr},
    {"VoiceGroup", "Voice Stealing", 5, I, 0, 0, 0, 4, 0, "Oldest|Newest|Highest|Lowest|Quietest"},
    {"VoiceGroup", "Fade Time", 8, I, 0, 0, 10, 10000, 0, nullptr},
    {"ConditionAlternate", "Position", 1, I, 0, 0, 1, 999, 0, nullptr},
    {"ConditionKeyswitch", "To", 2, I, 10, 0, 36, 127, 0, nullptr},
    {"ConditionController", "From", 2, I, 0, 0, 64, 127, 0, nullptr},
    {"ConditionController", "Next Condition", 4, I, 0, 0, 0, 2, 0, "And|Or|And Not"},
    {"ConditionRandom", "Next Condition", 1, I, 0, 0, 0, 2, 0, "And|Or|And Not"},
    {"MidiFile", "Data", 3, I, 15, 0, 0, 0, 0, nullptr},
    {"DataFile", "Data", 2, I, 0, -1e9, 0, 1e9, 0, nullptr},
    {"DataFile", "Text", 3, T, 20, 0, 0, 0, 0x40000000u, nullptr},
    {"DataFile", "Save Changes", 5, I, 0, 0, 0, 2, 0, "Off|Session|Patch"},
    {"Wavetable", "Waves", 2, I, 19, -1, 0, 1, structural, nullptr},
    {"ModRouting", "Source", 2, I, 16, 0, 18, 34, 0, nullptr},
    {"ModRouting", "Smooth", 6, N, 11, 0.01, 0, 10, 0x8u, nullptr},
    {"ModRouting", "Curve", 9, R, 24, -1, 0, 1, 0, nullptr},
    {"ModRouting", "Custom Dest", 12, I, 3, 0, 0, 999999, 0, nullptr},
    {"EffectBus", "Volume", 2, N, 6, -100, 0.629960525, 12.04, 0, nullptr},
    {"EffectBus", "Output", 3, I, 8, -999, 0, 999, 0, nullptr},
    {"EffectBus", "Effects", 6, L, 0, 0, 0, 0, 0x20000000u, nullptr},
    {"EffectMod", "Source", 2, I, 0, 0, 0, 5, 0,
     "Constant|Pitch Bend|Aftertouch|MIDI CC|Env Follower|Prev Mod"},
    {"EffectMod", "Steps", 6, R, 23, -1, 0, 1, 0, nullptr},
    {"EffectMod", "Sync", 10, I, 1, 0, 0, 1, 0, "per sec|per beat"},
    {"EffectMod", "Depth Mod", 15, N, 21, -100, 0.5, 100, 0, nullptr},
    {"EffectMod", "Curve", 20, R, 24, -1, 0, 1, 0, nullptr},
    {"Script", "Bypass", 1, I, 1, 0, 0, 1, 0, "Off|On"},
    {"Script", "Script", 3, T, 20, 0, 0, 0, structural, nullptr},
    {"Script", "Status", 4, T, 4, 0, 0, 0, 0, nullptr},
};

std::string textOrEmpty (const char* text)
{
    // Building a std::string from null is undefined, so a row without items becomes an empty text
    // and fails the comparison instead of crashing.
    return text != nullptr ? text : "";
}
} // namespace

TEST_F (ContainersTest, EveryContainerTypeIsMadeByItsNameWithItsTypeInRowZero)
{
    for (const char* typeName : containerTypes)
    {
        SCOPED_TRACE (typeName);
        auto module = make (typeName);
        ASSERT_NE (module, nullptr);
        EXPECT_STREQ (module->getText (0), typeName);
        EXPECT_STREQ (module->parameters[0].name, "Module");
        EXPECT_EQ (module->parameters[0].kind, ParameterKind::Internal);
        // The row count leaves out the terminator, so indexing at the count reads the closing row,
        // whose name is null.
        EXPECT_EQ (module->parameters[module->parameterCount].name, nullptr);
    }

    // An unregistered name yields null even though it shares the prefix of the real condition
    // types.
    EXPECT_EQ (make ("ConditionLegato"), nullptr);
}

TEST_F (ContainersTest, RowsHaveTheirNamesPlacesTypesRangesAndItems)
{
    for (const auto& expected : rowCases)
    {
        SCOPED_TRACE (std::string (expected.type) + " " + expected.name);
        auto module = make (expected.type);
        ASSERT_NE (module, nullptr);
        const int32_t row = Module::findParameter (module->parameters, expected.name, -1);
        // Must stop the test on a mismatch: a missing name gives -1, which would otherwise index
        // in front of the table.
        ASSERT_EQ (row, expected.index);

        const auto& param = module->parameters[row];
        EXPECT_EQ (param.type, expected.parameterType);
        EXPECT_EQ (param.kind, expected.kind);
        EXPECT_DOUBLE_EQ (param.minimum, expected.minimum);
        EXPECT_DOUBLE_EQ (param.defaultValue, expected.defaultValue);
        EXPECT_DOUBLE_EQ (param.maximum, expected.maximum);
        EXPECT_EQ (param.flags, expected.flags);

        if (expected.items != nullptr)
        {
            EXPECT_EQ (textOrEmpty (param.items), expected.items);
        }

        // The stored value starts at the default, and child lists start empty.
        if (param.count == 1 && expected.parameterType != T)
        {
            // Integer rows store an int32_t, so a fractional default would be cut toward zero, 1.9
            // becoming 1. Real and Normalized rows keep the default exactly.
            EXPECT_DOUBLE_EQ (module->getNumber (row), expected.parameterType == I
                                                           ? std::trunc (expected.defaultValue)
                                                           : expected.defaultValue);
        }

        if (param.type == L)
        {
            EXPECT_EQ (module->getValueEntries()[row].count, 0);
        }
    }
}

TEST_F (ContainersTest, EveryScalarRowStoresIntoItsOwnField)
{
    // Each scalar number set in turn reads back, and no other row moves: a row bound to the wrong
    // field or to a field of the wrong width shows up here.
    for (const char* typeName : containerTypes)
    {
        SCOPED_TRACE (typeName);
        auto module = make (typeName);
        ASSERT_NE (module, nullptr);

        for (int32_t row = 1; row < module->parameterCount; ++row)
        {
            // The filter below keeps single numbers only. Its type comparison relies on the
            // numeric types not being ordered after Integer.
            const auto& param = module->parameters[row];

            // "Set From Sample" is applied to the bound sample, never stored; the voice counts are
            // the allocator's read-outs.
            if (param.count != 1 || param.type > ParameterType::Integer ||
                std::strcmp (param.name, "Set From Sample") == 0 || std::strcmp (param.name, "Voices") == 0)
                continue;

            // Derived fields (the routing's Dest list, the zone's binding) may react; the rest stay.
            std::vector<double> before;

            // Taken afresh for each row, because values set in earlier turns stay in the module.
            for (int32_t other = 0; other < module->parameterCount; ++other)
                before.push_back (module->getNumber (other));

            // Each row gets its own value, so a mix-up between two fields shows. Row 4 gets 5 as
            // an Integer or 0.25 + 4/64 = 0.3125 otherwise, and dividing by 64 keeps the fraction
            // exact in binary. Values may pass the row's maximum, such as 34 for Force Preload at
            // row 33, so the check also relies on numbers being stored without clamping.
            const double value = param.type == ParameterType::Integer ? 1 + row : 0.25 + row / 64.0;
            ASSERT_TRUE (setNumber (*module, param.name, value)) << param.name;
            EXPECT_DOUBLE_EQ (module->getNumber (row), value) << param.name;

            for (int32_t other = 0; other < module->parameterCount; ++other)
            {
                // A condition's "To" may move when another of its rows is set, so it is left out
                // as a bystander. It is still set and read back in its own turn.
                const bool coupled = std::strncmp (typeName, "Condition", 9) == 0 &&
                                     std::strcmp (module->parameters[other].name, "To") == 0;
                // Setting either destination row turns off the comparison for all other rows in
                // that turn, not just for the partner row.
                const bool customDest = std::strcmp (typeName, "ModRouting") == 0 &&
                                        (row == ModRouting::destRow || row == ModRouting::customDestRow);

                if (other != row && !coupled && !customDest)
                {
                    EXPECT_DOUBLE_EQ (module->getNumber (other), before[(size_t)other])
                        << param.name << " moved " << module->parameters[other].name;
                }
            }
        }
    }
}

TEST_F (ContainersTest, ThePlayEditionZoneHasNoCrossfadeCurve)
{
    // Must come before make, because the edition in force at creation decides which table the zone
    // gets.
    setEdition (Edition::play);
    auto zone = make ("Zone");
    ASSERT_EQ (zone->parameterCount, 33);
    EXPECT_EQ (Module::findParameter (zone->parameters, "Crossfade Curve", -1), -1);

    // Without the curve row the later row moves up by one, from 33 in rowCases to 32 here, so code
    // that looks rows up by number would hit the wrong one.
    const int32_t preload = Module::findParameter (zone->parameters, "Force Preload", -1);
    EXPECT_EQ (preload, 32);
    EXPECT_EQ (zone->parameters[preload].kind, ParameterKind::NotAssignable);
    // Writing by name and then reading the field itself shows that the storage binding moved
    // together with the row.
    EXPECT_TRUE (setNumber (*zone, "Force Preload", 1));
    EXPECT_EQ (static_cast<Zone&> (*zone).forcePreload, 1);

    // Only a newly made zone is checked after the switch: it has 34 rows, one more than in the
    // play edition.
    setEdition (Edition::drum);
    EXPECT_EQ (make ("Zone")->parameterCount, 34);
}

TEST_F (ContainersTest, EachChildListTakesOnlyItsOwnKindOfChild)
{
    struct ListCase
    {
        const char* owner;
        const char* list;
        const char* child;
        bool accepted;
    };

    // Names alone do not decide acceptance: "Effects" takes EffectTestDelay but refuses EffectMod
    // and EffectBus, which share the prefix. "Conditions" takes several condition types.
    const ListCase cases[] = {
        {"Mapping", "Zones", "Zone", true},
        {"Mapping", "Zones", "Group", false},
        {"Group", "Zones", "Zone", true},
        {"Group", "Zones", "Mapping", false},
        {"Group", "Conditions", "ConditionKeyswitch", true},
        {"Group", "Conditions", "ConditionRandom", true},
        {"Group", "Conditions", "Zone", false},
        {"Group", "ModSources", "ModSourceADSR", true},
        {"Group", "ModSources", "ModRouting", false},
        {"Group", "ModRoutings", "ModRouting", true},
        {"Group", "ModRoutings", "EffectMod", false},
        {"Group", "Filters", "FilterTestLadder", true},
        {"Group", "Filters", "EffectTestDelay", false},
        {"EffectBus", "Effects", "EffectTestDelay", true},
        {"EffectBus", "Effects", "EffectMod", false},
        {"EffectBus", "Effects", "EffectBus", false},
        {"EffectTestDelay", "EffectMods", "EffectMod", true},
        {"EffectTestDelay", "EffectMods", "ModRouting", false},
    };

    for (const auto& listCase : cases)
    {
        SCOPED_TRACE (std::string (listCase.owner) + " " + listCase.list + " " + listCase.child);
        auto owner = make (listCase.owner);
        // Held by a raw pointer because ownership depends on the outcome: an accepted child passes
        // to the owner, which is why only the refused branch deletes it.
        auto* child = Module::create (listCase.child, owner.get());
        ASSERT_NE (child, nullptr);
        const int32_t row = Module::findParameter (owner->parameters, listCase.list, -1);
        ASSERT_GE (row, 0);

        // The returned answer and the list's count are checked separately, so a refusal that still
        // changed the list would fail.
        EXPECT_EQ (insertChild (*owner, listCase.list, child, 0), listCase.accepted);
        EXPECT_EQ (owner->getValueEntries()[row].count, listCase.accepted ? 1 : 0);

        if (!listCase.accepted)
            delete child; // a refused child stays the caller's
    }
}

TEST_F (ContainersTest, ListsInsertAtTheirEndRemoveByIndexAndRefuseOtherSlots)
{
    auto group = make ("Group");
    auto* first = Module::create ("Zone", group.get());
    auto* second = Module::create ("Zone", group.get());

    // A slot equal to the current count appends: 0 in the empty list, then 1. With two zones
    // stored, slot 3 would leave a gap and is refused, as is -1.
    ASSERT_TRUE (insertChild (*group, "Zones", first, 0));
    ASSERT_TRUE (insertChild (*group, "Zones", second, 1));

    auto* stray = Module::create ("Zone", group.get());
    EXPECT_FALSE (insertChild (*group, "Zones", stray, 3));
    EXPECT_FALSE (insertChild (*group, "Zones", stray, -1));
    delete stray;

    // Kept as a reference and read again after the removals, so the entry has to follow the list
    // in place.
    auto& entry = group->getValueEntries()[Group::zonesRow];
    ASSERT_EQ (entry.count, 2);
    EXPECT_EQ (static_cast<Module**> (entry.values)[1], second);

    // A null child removes the one at the slot; a slot past the end removes nothing.
    EXPECT_TRUE (insertChild (*group, "Zones", nullptr, 0));
    ASSERT_EQ (entry.count, 1);
    // The remaining zone moves down from slot 1 to slot 0.
    EXPECT_EQ (static_cast<Module**> (entry.values)[0], second);
    // Removing past the end still reports success; only the unchanged count shows that nothing
    // happened.
    EXPECT_TRUE (insertChild (*group, "Zones", nullptr, 5));
    EXPECT_EQ (entry.count, 1);
}

TEST_F (ContainersTest, VoiceCountsAreReadOutsThatRefuseAValue)
{
    for (const char* typeName : {"Group", "VoiceGroup"})
    {
        auto module = make (typeName);
        const int32_t row = Module::findParameter (module->parameters, "Voices", -1);
        ASSERT_GE (row, 0) << typeName;
        // The return value must be false, and the read-out must still be 0 afterwards, so the
        // value is neither stored nor clamped.
        EXPECT_FALSE (setNumber (*module, "Voices", std::numeric_limits<int32_t>::max())) << typeName;
        EXPECT_EQ (module->getNumber (row), 0) << typeName;
    }
}

TEST_F (ContainersTest, FixedArrayRowsRefuseElementsOutsideTheArray)
{
    // Every fixed array of every container, and the lists that have a bound of their own, taken
    // from the tables themselves so that a new array row cannot be missed.
    struct ArrayCase
    {
        std::string type, row;
        int32_t size;
    };

    // Steps is entered by hand with its bound of 128, while the loop below collects rows by the
    // count in their table.
    std::vector<ArrayCase> cases{{"EffectMod", "Steps", 128}};

    for (const char* type : containerTypes)
    {
        auto module = make (type);
        ASSERT_NE (module, nullptr) << type;

        for (int32_t row = 0; row < module->parameterCount; ++row)
        {
            const auto& param = module->parameters[row];

            // A count of 1 is a scalar and 0 is used by child lists, so only larger counts are
            // arrays. Text and child rows are excluded because setNumber writes numbers.
            if (param.count > 1 && param.type != ParameterType::Text &&
                param.type != ParameterType::ModuleRef)
                cases.push_back ({type, param.name, param.count});
        }
    }

    auto hasCase = [&cases] (const char* type, const char* row)
    {
        return std::any_of (cases.begin(), cases.end(),
                            [&] (const ArrayCase& c) { return c.type == type && c.row == row; });
    };

    // Guards the collection itself: if the scan found nothing, the loop below would still pass
    // with Steps alone.
    ASSERT_TRUE (hasCase ("ModRouting", "Curve"));
    ASSERT_TRUE (hasCase ("EffectMod", "Curve"));

    for (const auto& arrayCase : cases)
    {
        SCOPED_TRACE (arrayCase.type + " " + arrayCase.row);
        auto module = make (arrayCase.type.c_str());
        const int32_t row = Module::findParameter (module->parameters, arrayCase.row.c_str(), -1);
        ASSERT_GE (row, 0);

        // The last valid slot must work first, 127 for a size of 128. The value 0.75 presumes a
        // floating-point row, since setNumber would cut it to 0 for an Integer row.
        EXPECT_TRUE (setNumber (*module, arrayCase.row.c_str(), 0.75, arrayCase.size - 1));
        EXPECT_DOUBLE_EQ (module->getNumber (row, arrayCase.size - 1), 0.75);
        // Read after the valid write, so that a refused slot which wrapped around to the first
        // element would show as a change. The extreme slots also cover overflow when an index is
        // scaled to an address.
        const double first = module->getNumber (row, 0);

        // The editor values kept behind the array must not be reachable as elements.
        for (int32_t slot : {arrayCase.size, arrayCase.size + 1, -1, std::numeric_limits<int32_t>::max(),
                             std::numeric_limits<int32_t>::min()})
            EXPECT_FALSE (setNumber (*module, arrayCase.row.c_str(), 0.5, slot)) << slot;

        EXPECT_DOUBLE_EQ (module->getNumber (row, 0), first);
        // Refused writes must not grow the count. For Steps this also shows that writing slot 127
        // brought the count to 128.
        EXPECT_EQ (module->getValueEntries()[row].count, arrayCase.size);
    }
}
