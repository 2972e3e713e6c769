/*
 * Checks the lookup tables of builtin functions and constants that the script compiler uses, for
 * the drum and play editions. Both kinds of table end with a row whose name is null and are
 * grouped by the first character of the name, which the lookups rely on to find a group quickly.
 * The tests walk the real tables and look up each name again, and a made-up table of 256 names
 * puts groups in awkward places. Lookups take a pointer and a length, so a name needn't end where
 * its text does.
 */
#include <engine/script/script_builtins.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace OndrelEngine;

namespace
{
// Looks up the whole of a name in one edition's table. The result points into the table itself, or
// is null when the name is unknown.
const ScriptConstant* find (Edition edition, const char* name)
{
    return lookupConstant (getScriptConstants (edition), name, static_cast<int32_t> (std::strlen (name)));
}

int32_t countConstants (const ScriptConstant* table)
{
    int32_t count = 0;

    while (table[count].name != nullptr)
        ++count;

    return count;
}
} // namespace

TEST (ScriptTables, EveryBuiltinIsFoundThroughTheProbes)
{
    for (const auto edition : {Edition::drum, Edition::play})
    {
        const auto* table = getScriptBuiltins (edition);

        for (int32_t i = 0; table[i].name != nullptr; ++i)
        {
            SCOPED_TRACE (table[i].name);
            // Expecting the row's own index also rules out a name listed twice, since one lookup
            // can't return both rows.
            EXPECT_EQ (
                findScriptBuiltin (table, table[i].name, static_cast<int32_t> (std::strlen (table[i].name))),
                i);

            if (i > 0)
            {
                // Compared as unsigned bytes, so the order doesn't depend on whether char is
                // signed. Order inside a group is not required.
                EXPECT_LE (static_cast<unsigned char> (table[i - 1].name[0]),
                           static_cast<unsigned char> (table[i].name[0]))
                    << "rows are grouped by their first character";
            }
        }

        // A name must match to its full length: wait is not accepted for waiting. The next check
        // is the reverse, where a length of 4 cuts wait_more down to wait.
        EXPECT_EQ (findScriptBuiltin (table, "waiting", 7), -1);
        EXPECT_EQ (findScriptBuiltin (table, "wait_more", 4), findScriptBuiltin (table, "wait", 4));
    }

    // This builtin belongs to the drum edition, so a script for the play edition can't use it.
    EXPECT_GE (findScriptBuiltin (getScriptBuiltins (Edition::drum), "real_to_int", 11), 0);
    EXPECT_EQ (findScriptBuiltin (getScriptBuiltins (Edition::play), "real_to_int", 11), -1);
}

TEST (ScriptTables, ProbesOverAFullTableNeverSkipAName)
{
    // A full-size table whose groups are uneven, so that probes land inside, before and after
    // groups (one group spans the 128th row, the last rows sit beyond the last probe).
    std::vector<std::string> names;
    // The counts add up to 256. Group E takes rows 123 to 131 and so crosses row 128, while a has
    // the single row 132 and w ends the table with rows 249 to 255.
    const struct
    {
        char first;
        int count;
    } groups[] = {{'A', 3}, {'C', 120}, {'E', 9}, {'a', 1}, {'d', 70}, {'m', 40}, {'s', 6}, {'w', 7}};

    for (const auto& group : groups)
        for (int i = 0; i < group.count; ++i)
            names.push_back (std::string (1, group.first) + "name" + std::to_string (i));

    ASSERT_EQ (names.size(), 256u);
    // The rows point into the strings of names, so that vector must not change once this table is
    // filled.
    std::vector<ScriptBuiltin> table;

    for (const auto& name : names)
        table.push_back ({name.c_str(), "-", ScriptBuiltin::callsFunction, nullptr});

    // The end row comes on top of the 256 names, as in the real tables.
    table.push_back ({nullptr, nullptr, 0, nullptr});

    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ (findScriptBuiltin (table.data(), names[i].c_str(), static_cast<int32_t> (names[i].size())),
                   static_cast<int32_t> (i))
            << names[i];

    // Sorts between groups A and C, where there is no group at all. The name below sorts after the
    // last group.
    EXPECT_EQ (findScriptBuiltin (table.data(), "Bname0", 6), -1);
    EXPECT_EQ (findScriptBuiltin (table.data(), "zname0", 6), -1);
}

TEST (ScriptTables, ConstantsOfBothEditions)
{
    EXPECT_EQ (countConstants (getScriptConstants (Edition::drum)), 284);
    EXPECT_EQ (countConstants (getScriptConstants (Edition::play)), 281);

    for (const auto edition : {Edition::drum, Edition::play})
    {
        const auto* table = getScriptConstants (edition);

        for (int32_t i = 0; table[i].name != nullptr; ++i)
        {
            SCOPED_TRACE (table[i].name);
            // Compares addresses, so finding another row with an equal value would still fail.
            EXPECT_EQ (find (edition, table[i].name), &table[i]);

            if (i > 0)
            {
                EXPECT_LE (static_cast<unsigned char> (table[i - 1].name[0]),
                           static_cast<unsigned char> (table[i].name[0]));
            }
        }
    }

    // A leading $ or % is ignored, and case matters. Numbered names are single bits counted from
    // 1, so MARK_28 is bit 27 and TAG_16 is bit 15. ENGINE_PA stops short of a prefix that is
    // accepted, so it isn't found. CONTROL_PAR_LABEL differs between the editions, 26 against 0,
    // which is why there are two value columns.
    const struct
    {
        const char* name;
        bool found;
        int32_t drum;
        int32_t play;
    } cases[] = {
        {"ALL_GROUPS", true, -1, -1},
        {"$ALL_GROUPS", true, -1, -1},
        {"%ALL_GROUPS", true, -1, -1},
        {"ENGINE_PAR_VOLUME", true, 0, 0},
        {"START_CRITERIA_ANY", true, 0, 0},
        {"$LFO_TYPE_SINE", true, 0, 0},
        {"VCC_PITCH_BEND", true, 128, 128},
        {"MARK_28", true, 1 << 27, 1 << 27},
        {"TAG_16", true, 1 << 15, 1 << 15},
        {"M_SCRIPT", true, 67108864, 67108864},
        {"NI_CB_TYPE_UI_UPDATE", true, -1, -1},
        {"CONTROL_PAR_LABEL", true, 26, 0},
        {"EVENT_PARAM_KEY", true, 12, 12},
        {"UI_WF_PROP_TABLE_VAL", true, 0, 0},
        {"ENGINE_PA", false, 0, 0},
        {"EVENT_PARAM_ALLOW_GROUP", false, 0, 0},
        {"all_groups", false, 0, 0},
        {"ZZZ", false, 0, 0},
        {"$", false, 0, 0},
        {"", false, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto* drum = find (Edition::drum, c.name);
        const auto* play = find (Edition::play, c.name);
        // Stops the test on a mismatch, because the values are read through these pointers next.
        ASSERT_EQ (drum != nullptr, c.found);
        ASSERT_EQ (play != nullptr, c.found);

        if (c.found)
        {
            EXPECT_EQ (drum->value, c.drum);
            EXPECT_EQ (play->value, c.play);
        }
    }

    // Prefix-accepted names stand for the first entry itself.
    EXPECT_STREQ (find (Edition::drum, "ENGINE_PAR_CUTOFF")->name, "ALL_EVENTS");

    // The length bounds the name; the real constants and the value-text property are the drum
    // edition's only.
    EXPECT_EQ (lookupConstant (getScriptConstants (Edition::drum), "ALL_GROUPSXYZ", 10)->value, -1);

    for (const char* drumOnly : {"NI_MATH_E", "NI_MATH_PI", "PROP_VALUE_TEXT"})
    {
        EXPECT_NE (find (Edition::drum, drumOnly), nullptr) << drumOnly;
        EXPECT_EQ (find (Edition::play, drumOnly), nullptr) << drumOnly;
    }

    // Constants are 32-bit integers, so a real one is stored as the bits of a float: this is pi in
    // single precision.
    EXPECT_EQ (find (Edition::drum, "NI_MATH_PI")->value, 1078530011);
}
