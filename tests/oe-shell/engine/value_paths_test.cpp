/*
 * Checks how text paths such as "Groups/1/Volume" reach rows, array elements and modules of a
 * loaded instrument through OEPub. A PathsInstance loads a small state text, adds a script with
 * two control rows and keeps pointers to both, so that a test can act by path and then look at the
 * storage behind it. The tests resolve and describe paths, follow the pointers, format values,
 * write values and assign controllers. Console messages are part of the tested behaviour, so
 * output is captured where a path is expected to miss.
 */
#include "row_script.h"

#include <engine/instrument.h>
#include <engine/oe_pub.h>
#include <engine/state_text.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace OndrelEngine;
using engine_test::controlRow;
using engine_test::RowScript;

namespace
{
// Builds the state text that the tests load. A count of 2 gives the groups 'G0' and 'G1', so a
// group's name tells its index and a test can see which group a path reached.
std::string instrumentWithGroups (int count)
{
    std::string groups;

    // The separator goes in front of each group but the first, so a count of 0 leaves an empty
    // list and no stray comma.
    for (int i = 0; i < count; ++i)
        groups +=
            std::string (i > 0 ? ", " : "") + "{'Module':'Group', 'Name':'G" + std::to_string (i) + "'}";

    // The 16 is read back through the "Max Voices" paths, so the pointer test depends on it.
    return "{ 'Module':'Instrument', 'Name':'Paths', 'Groups':[" + groups +
           "], 'Voice Groups':[{'Module':'VoiceGroup', 'Max Voices':16}] }";
}

// The module's state text as the engine writes it, against which texts found by path are compared.
// The engine's buffer goes back through freeText once the string is made, and a null result reads
// as an empty string.
std::string written (Module* module)
{
    std::unique_ptr<char, void (*) (char*)> text (writeModuleTree (module, nullptr), freeText);
    return text != nullptr ? text.get() : "";
}

// Looks a row up by its name, so the tests need not know the row order of a group.
int32_t rowOf (Module& module, const char* name)
{
    return Module::findParameter (module.parameters, name, -1);
}

/** An instance whose instrument has `groups` groups "G0"... and one script with a row whose
    name holds a slash and a fixed array. */
struct PathsInstance
{
    // The order matters: the instrument exists only after the state text is loaded, and the script
    // is then added to that instrument. "Dry//Wet" becomes storage[0] of the script and "Steps",
    // with four elements, storage[1].
    explicit PathsInstance (int groups)
    {
        pub.loadInstrumentState (instrumentWithGroups (groups).c_str());
        instrument = pub.getInstrument();
        script = &RowScript::addTo (
            *instrument, {controlRow ("Dry//Wet", ParameterType::Normalized, 0, 0.25, 1),
                          controlRow ("Steps", ParameterType::Integer, 0, 0, 127, 0, nullptr, nullptr, 4)});
    }

    // The index is not checked here, so a caller must know that the group exists.
    Module& group (int index) { return *instrument->getList (Instrument::List::groups)[index]; }

    /** Runs fn and returns what it printed. */
    template <typename Function> std::string printed (Function&& fn)
    {
        ::testing::internal::CaptureStdout();
        // Only one capture of stdout can be open at a time, so fn must not start one itself.
        fn();
        return ::testing::internal::GetCapturedStdout();
    }

    OEPub pub;
    // Plain pointers taken from the loaded instrument; this struct does not delete them.
    Instrument* instrument = nullptr;
    RowScript* script = nullptr;
};

// One path with what is expected of it. In the table, kind is 0 for the normalized "Dry//Wet" row,
// 2 for the integer "Steps" row and 4 for modules. The count is the number of array elements or
// list children that the path covers.
struct ResolveCase
{
    const char* path;
    bool found;
    int kind;
    int count;
    const char* output;
};

// Runs one case through either call. Both must agree on the result, the kind, the count and the
// printed text; they differ only in the pointer.
void checkResolve (PathsInstance& instance, const ResolveCase& c, bool describe)
{
    SCOPED_TRACE (std::string (describe ? "describe " : "resolve ") + "'" + c.path + "'");
    // A fresh value for each call, so nothing left from an earlier case can satisfy the checks.
    PathValue value;
    bool found = false;
    const auto output = instance.printed (
        [&]
        {
            found = describe ? instance.pub.describeValueAtPath (c.path, value)
                             : instance.pub.resolveValueAtPath (c.path, value);
        });

    EXPECT_EQ (found, c.found);
    EXPECT_EQ (output, c.output);

    // Kind and count are compared only for a path that was found, so the zeros in the missing
    // cases are not tested.
    if (c.found)
    {
        EXPECT_EQ (value.kind, c.kind);
        EXPECT_EQ (value.count, c.count);
        // A description carries no pointer, while a resolved value must have one.
        EXPECT_EQ (value.pointer == nullptr, describe);
    }
}
} // namespace

TEST (ValuePaths, ResolveAndDescribeFindRowsElementsAndModules)
{
    // Names match whatever their case, and an underscore matches a space or a slash, so "dry__wet"
    // finds "Dry//Wet". The empty path and "/" print a message and yet give the instrument itself.
    // A bad index prints its own line first when more path follows it, as in "Groups/5/Volume",
    // but "Groups/5" prints only the path. Cut to 32 bits, 4294967296 would become 0 and
    // 4294967297 would become 1, and both groups exist here.
    const ResolveCase cases[] = {
        {"/Voice Groups/0/Max Voices", true, 2, 1, ""},
        {"voice_groups/0/max_voices", true, 2, 1, ""},
        {"Voice_Groups/0/Max_Voices", true, 2, 1, ""},
        {"Groups", true, 4, 3, ""},
        {"Groups/2", true, 4, 1, ""},
        {"Groups/1/Volume", true, 0, 1, ""},
        {"Tune", true, 1, 1, ""},
        {"Name", true, 3, 1, ""},
        {"Scripts/0/Dry//Wet", true, 0, 1, ""},
        {"Scripts/0/dry__wet", true, 0, 1, ""},
        {"Scripts/0/Steps", true, 2, 4, ""},
        {"Scripts/0/Steps/3", true, 2, 1, ""},
        {"", true, 4, 1, "Path not found\n\n"},
        {"/", true, 4, 1, "Path not found\n/\n"},
        {"Groups/x", false, 0, 0, "Expected index in path\nPath not found\nGroups/x\n"},
        {"Groups/5/Volume", false, 0, 0, "Invalid index in path\nPath not found\nGroups/5/Volume\n"},
        {"Groups/5", false, 0, 0, "Path not found\nGroups/5\n"},
        {"Volume/Tune", false, 0, 0, "Path not found\nVolume/Tune\n"},
        {"Scripts/0/Steps/4", false, 0, 0, "Path not found\nScripts/0/Steps/4\n"},
        {"Scripts/0/Steps/1/Tune", false, 0, 0, "Path not found\nScripts/0/Steps/1/Tune\n"},
        {"Scripts/0/Dry/Wet", false, 0, 0, "Path not found\nScripts/0/Dry/Wet\n"},
        {"Groups/1/", false, 0, 0, "Path not found\nGroups/1/\n"},
        {"Volumes", false, 0, 0, "Path not found\nVolumes\n"},
        // Indices too long for 32 bits must not wrap around to an element that exists.
        {"Groups/4294967296", false, 0, 0, "Path not found\nGroups/4294967296\n"},
        {"Groups/4294967297/Name", false, 0, 0,
         "Invalid index in path\nPath not found\nGroups/4294967297/Name\n"},
        {"Groups/99999999999999999999999/Name", false, 0, 0,
         "Invalid index in path\nPath not found\nGroups/99999999999999999999999/Name\n"},
    };

    // Three groups give the indices 0 to 2, which the counts and the missing paths of the table
    // rely on.
    PathsInstance instance (3);

    for (const auto& c : cases)
    {
        checkResolve (instance, c, false);
        checkResolve (instance, c, true);
    }
}

TEST (ValuePaths, PointersLeadIntoTheLiveStorageOrToStateTexts)
{
    PathsInstance three (3);
    PathValue value, other;

    // Two spellings of one path must lead to the same address, not merely to equal values.
    ASSERT_TRUE (three.pub.resolveValueAtPath ("/Voice Groups/0/Max Voices", value));
    ASSERT_TRUE (three.pub.resolveValueAtPath ("voice_groups/0/max_voices", other));
    EXPECT_EQ (value.pointer, other.pointer);
    EXPECT_EQ (*static_cast<int32_t*> (value.pointer), 16);

    // A list gives its first child's state text, an element that child's.
    ASSERT_TRUE (three.pub.resolveValueAtPath ("Groups", value));
    EXPECT_EQ (std::string (static_cast<const char*> (value.pointer)), written (&three.group (0)));
    ASSERT_TRUE (three.pub.resolveValueAtPath ("Groups/2", value));
    // The text must name the group asked for, and it ends with a line break that belongs to the
    // module's text.
    const std::string second (static_cast<const char*> (value.pointer));
    EXPECT_EQ (second, written (&three.group (2)));
    EXPECT_NE (second.find ("G2"), std::string::npos);
    EXPECT_EQ (second.substr (second.size() - 2), "\r\n");

    ::testing::internal::CaptureStdout();
    // The empty path prints its message even though it succeeds. The capture only keeps that out
    // of the test log; the table above checks the wording.
    ASSERT_TRUE (three.pub.resolveValueAtPath ("", value));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ (std::string (static_cast<const char*> (value.pointer)), written (three.instrument));

    ASSERT_TRUE (three.pub.resolveValueAtPath ("Name", value));
    EXPECT_STREQ (static_cast<const char*> (value.pointer), "Paths");

    ASSERT_TRUE (three.pub.resolveValueAtPath ("Scripts/0/Steps/2", value));
    // "Steps" is the script's second row, so its values lie in storage[1], and the index at the
    // end of the path picks the element within them.
    EXPECT_EQ (value.pointer, &three.script->storage[1].integers[2]);

    ASSERT_TRUE (three.pub.resolveValueAtPath ("Scripts/0/Dry//Wet", value));
    EXPECT_EQ (value.pointer, &three.script->storage[0].numbers[0]);
    EXPECT_DOUBLE_EQ (*static_cast<double*> (value.pointer), 0.25);

    // With six groups the same path reaches the sixth.
    PathsInstance six (6);
    // With three groups this path is a miss, so the index is held against the list's actual size.
    ASSERT_TRUE (six.pub.resolveValueAtPath ("Groups/5", value));
    EXPECT_EQ (std::string (static_cast<const char*> (value.pointer)), written (&six.group (5)));
}

TEST (ValuePaths, ValueTextsComeFromTheRowAndNeverFromModules)
{
    PathsInstance instance (3);
    auto& instrument = *instance.instrument;
    char expected[256];

    // The expected text comes from the row's own formatter, so this test follows any change of the
    // number format and checks only that the path picks the right row.
    Param::formatValue (instrument.parameters[Instrument::rowVolume], expected, 0.5);
    EXPECT_EQ (instance.pub.valueToStringAtPath ("Volume", 0.5), expected);

    Param::formatValue (instrument.parameters[Instrument::rowSustainPedal], expected, 2.0);
    EXPECT_EQ (instance.pub.valueToStringAtPath ("sustain_pedal", 2.0), expected);
    // Pins one text outright, so the comparison above cannot pass with two equally empty results.
    EXPECT_EQ (std::string (expected), "Latch");

    // The script's own rows follow its fixed ones: "Dry//Wet" is at numFixedRows and "Steps" one
    // after it. An element is formatted by the row of its array, and the 9.0 is the value passed
    // in, not one that is stored.
    const auto& steps = instance.script->parameters[Script::numFixedRows + 1];
    Param::formatValue (steps, expected, 9.0);
    EXPECT_EQ (instance.pub.valueToStringAtPath ("Scripts/0/Steps/2", 9.0), expected);

    std::string output;

    // Several values are tried because the result must be empty whatever the number is. Lists,
    // elements, the root, an unknown name and a null path are covered.
    for (const double value : {0.0, 0.5, 1.0, 7.0})
    {
        output += instance.printed (
            [&]
            {
                EXPECT_EQ (instance.pub.valueToStringAtPath ("Groups/0", value), "");
                EXPECT_EQ (instance.pub.valueToStringAtPath ("Groups", value), "");
                EXPECT_EQ (instance.pub.valueToStringAtPath ("", value), "");
                EXPECT_EQ (instance.pub.valueToStringAtPath ("/", value), "");
                EXPECT_EQ (instance.pub.valueToStringAtPath ("Nope", value), "");
                EXPECT_EQ (instance.pub.valueToStringAtPath (nullptr, value), "");
            });
    }

    // Unlike resolving, formatting says nothing about a path that is merely not found.
    EXPECT_EQ (output, "");
    // A malformed index is still reported, but without the "Path not found" lines that resolving
    // adds.
    EXPECT_EQ (instance.printed ([&] { instance.pub.valueToStringAtPath ("Groups/x/Name", 1.0); }),
               "Expected index in path\n");
}

TEST (ValuePaths, WritesGoThroughTheInstrumentAsTheyWereRead)
{
    PathsInstance instance (3);
    auto& pub = instance.pub;

    double tune = 7.5;
    EXPECT_TRUE (pub.writeValueAtPath ("Tune", {ParameterType::Real, 1, &tune}));
    EXPECT_DOUBLE_EQ (instance.instrument->getNumber (Instrument::rowTune), 7.5);

    // The count of 4 covers the whole array, so one write replaces the four elements.
    int32_t steps[4] = {1, 2, 3, 4};
    EXPECT_TRUE (pub.writeValueAtPath ("Scripts/0/Steps", {ParameterType::Integer, 4, steps}));
    EXPECT_EQ (
        std::vector<int32_t> (instance.script->storage[1].integers, instance.script->storage[1].integers + 4),
        (std::vector<int32_t>{1, 2, 3, 4}));

    // A write to one element leaves its neighbours alone: 1, 2, 3, 4 becomes 1, 2, 99, 4.
    int32_t single = 99;
    EXPECT_TRUE (pub.writeValueAtPath ("Scripts/0/Steps/2", {ParameterType::Integer, 1, &single}));
    EXPECT_EQ (instance.script->storage[1].integers[2], 99);
    EXPECT_EQ (instance.script->storage[1].integers[0], 1);

    // A text is one text whatever the count says: nothing reads past the pointer.
    char name[] = "Renamed";
    EXPECT_TRUE (pub.writeValueAtPath ("Name", {ParameterType::Text, 5, name}));
    EXPECT_STREQ (instance.instrument->getText (Instrument::rowName), "Renamed");

    // A module read by path and written to another slot arrives as a copy.
    PathValue group;
    ASSERT_TRUE (pub.resolveValueAtPath ("Groups/1", group));
    // The text is kept in a string of the test's own, so the write does not depend on the pointer
    // that resolving gave.
    const std::string copied (static_cast<const char*> (group.pointer));
    EXPECT_TRUE (
        pub.writeValueAtPath ("Groups/3", {ParameterType::ModuleRef, 1, const_cast<char*> (copied.c_str())}));
    // With groups 0 to 2 present, index 3 is one past the end, and writing there adds a group. It
    // still bears the name "G1" of its source.
    ASSERT_EQ (instance.instrument->getList (Instrument::List::groups).size(), 4);
    EXPECT_STREQ (instance.group (3).getText (rowOf (instance.group (3), "Name")), "G1");

    ::testing::internal::CaptureStdout();
    // Three refusals: a path that goes on below a plain row, a null path, and the kind 9 for a row
    // that does exist. What they print is dropped unchecked.
    EXPECT_FALSE (pub.writeValueAtPath ("Volume/Tune", {ParameterType::Real, 1, &tune}));
    EXPECT_FALSE (pub.writeValueAtPath (nullptr, {ParameterType::Real, 1, &tune}));
    EXPECT_FALSE (pub.writeValueAtPath ("Tune", {9, 1, &tune}));
    ::testing::internal::GetCapturedStdout();
}

TEST (ValuePaths, ControllersAreAssignedAndClearedByPath)
{
    PathsInstance instance (3);
    auto& pub = instance.pub;
    auto& instrument = *instance.instrument;
    // The groups are of one module type, so the row found in group 0 also holds for group 1.
    const auto volume = rowOf (instance.group (0), "Volume");

    // Asks the instrument anew at each call, so a check sees the assignment as it is at that
    // moment.
    auto assignedTo = [&] (int controller) { return instrument.getController (controller); };

    pub.assignMidiControllerAtPath (7, "Groups/1/Volume");
    EXPECT_EQ (assignedTo (7).module, &instance.group (1));
    EXPECT_EQ (assignedTo (7).row, volume);

    // A path that does not exist clears the controller, whatever made it miss.
    for (const char* missing : {"Groups/9/Volume", "Nope", "Volume/Tune", static_cast<const char*> (nullptr)})
    {
        SCOPED_TRACE (missing != nullptr ? missing : "null");
        // Assigned again in each round; otherwise only the first miss would have anything to
        // clear.
        pub.assignMidiControllerAtPath (7, "Groups/1/Volume");
        ::testing::internal::CaptureStdout();
        pub.assignMidiControllerAtPath (7, missing);
        const auto output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ (assignedTo (7).module, nullptr);
        // strcmp must not be given a null pointer, so the null path is compared as an empty text.
        // Only the index out of range prints a line.
        EXPECT_EQ (output, std::strcmp (missing != nullptr ? missing : "", "Groups/9/Volume") == 0
                               ? "Invalid index in path\n"
                               : "");
    }

    // A list element is no row: the instrument refuses it and the assignment stays.
    pub.assignMidiControllerAtPath (7, "Groups/1/Volume");
    pub.assignMidiControllerAtPath (7, "Groups/2");
    EXPECT_EQ (assignedTo (7).module, &instance.group (1));

    // -1 clears the addressed module's controllers, or every one for a path not found.
    pub.assignMidiControllerAtPath (8, "Groups/0/Volume");
    pub.assignMidiControllerAtPath (-1, "Groups/1");
    EXPECT_EQ (assignedTo (7).module, nullptr);
    EXPECT_EQ (assignedTo (8).module, &instance.group (0));

    // Controller 9 is on the instrument itself, which shows that the clearing reaches beyond the
    // groups.
    pub.assignMidiControllerAtPath (9, "Tune");
    pub.assignMidiControllerAtPath (-1, "Nope");
    EXPECT_EQ (assignedTo (8).module, nullptr);
    EXPECT_EQ (assignedTo (9).module, nullptr);
}
