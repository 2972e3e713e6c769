#include "engine_test_modules.h"
#include "engine_test_recorder.h"

#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/parameter_change.h>
#include <engine/render_lock.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OndrelEngine;
using engine_test::addChild;
using engine_test::ChildModule;

namespace
{
struct InstrumentTest : ::testing::Test
{
    ~InstrumentTest() override { setEdition (Edition::drum); }

    static int32_t listRow (Instrument::List list) { return Instrument::getListRow (list); }

    ChildModule* add (Instrument::List list, const char* type, int32_t slot)
    {
        return addChild (instrument, listRow (list), type, slot);
    }

    bool setReal (const char* path, double value) { return instrument.setValueAtPath (path, ParameterType::Real, &value, 0); }

    Instrument instrument { nullptr };
};

struct ChangeRecorder : ParameterChangeCallback
{
    void parameterChanged (Module* module, int row) override { changes.push_back ({ module, row }); }
    std::vector<std::pair<Module*, int>> changes;
};
} // namespace

TEST_F (InstrumentTest, VolumeGivesUnityGainNearTheFaderZero)
{
    struct Case
    {
        double volume;
        float gain;
    };

    const Case cases[] = { { 0.63, 1.0f }, { 0.6309, 1.0f }, { 0.6291, 1.0f }, { 1.0, 4.0f }, { 0.5, 0.5f }, { 0.0, 0.0f } };

    EXPECT_EQ (instrument.getGain(), 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.volume);
        ASSERT_TRUE (instrument.setParameter (Instrument::rowVolume, { &c.volume, 0 }));
        EXPECT_FLOAT_EQ (instrument.getGain(), c.gain);
    }

    const double justOutside = 0.6312;
    instrument.setParameter (Instrument::rowVolume, { &justOutside, 0 });
    EXPECT_NE (instrument.getGain(), 1.0f);
}

TEST_F (InstrumentTest, TuningRowsAreKeptInOctaves)
{
    const double tune = -18.0;
    const int32_t bend = 24, mod = 6;

    instrument.setParameter (Instrument::rowTune, { &tune, 0 });
    instrument.setParameter (Instrument::rowPitchBendRange, { &bend, 0 });
    instrument.setParameter (Instrument::getPitchModRangeRow(), { &mod, 0 });

    EXPECT_DOUBLE_EQ (instrument.getTuneOctaves(), -1.5);
    EXPECT_FLOAT_EQ (instrument.getBendRangeOctaves(), 2.0f);
    EXPECT_FLOAT_EQ (instrument.getModRangeOctaves(), 0.5f);
}

TEST_F (InstrumentTest, VersionTextsPackIntoMajorMinorPatch)
{
    struct Case
    {
        const char* text;
        int32_t packed;
    };

    const Case cases[] = {
        { "2.0.4", 0x2000004 }, { "1.2", 0x1020000 },     { "3", 0x3000000 },     { "1.9.99", 0x1090063 },
        { "v2.1.3", 0x2010003 }, { "1.2.3.4", 0x1020003 }, { "2.x0.5", 0x2000005 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (Instrument::parseVersion (c.text), c.packed);

        const char* text = c.text;
        instrument.setParameter (Instrument::rowVersion, { &text, 0 });
        EXPECT_EQ (instrument.getVersion(), c.packed);
    }

    const char* empty = "";
    instrument.setParameter (Instrument::rowVersion, { &empty, 0 });
    EXPECT_EQ (instrument.getVersion(), 0x2000004);
    EXPECT_STREQ (instrument.getText (Instrument::rowVersion), "");

    const char* none = nullptr;
    instrument.setParameter (Instrument::rowVersion, { &none, 0 });
    EXPECT_EQ (instrument.getVersion(), 0x2000004);
}

TEST_F (InstrumentTest, EditionsDifferInVersionAndThePitchModRow)
{
    struct Case
    {
        Edition edition;
        const char* version;
        int32_t firstListRow;
        bool hasPitchModRange;
    };

    const Case cases[] = { { Edition::drum, "2.0.4", 21, true }, { Edition::play, "2.0.3", 20, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        setEdition (c.edition);
        Instrument built (nullptr);

        EXPECT_STREQ (built.getText (Instrument::rowVersion), c.version);
        EXPECT_EQ (built.getVersion(), Instrument::parseVersion (c.version));
        EXPECT_EQ (Instrument::getListRow (Instrument::List::groups), c.firstListRow);
        EXPECT_EQ (built.parameterCount, c.firstListRow + Instrument::numLists);
        EXPECT_STREQ (built.parameters[c.firstListRow].name, "Groups");
        EXPECT_STREQ (built.parameters[c.firstListRow + 7].name, "Scripts");
        EXPECT_EQ (Module::findParameter (built.parameters, "Pitch Mod Range", -1) >= 0, c.hasPitchModRange);
    }
}

TEST_F (InstrumentTest, DefaultsOfTheRowsTheScriptsAndHostRead)
{
    EXPECT_EQ (instrument.getNumber (Instrument::rowBlobNumber), 1.0);
    EXPECT_EQ (instrument.getNumber (Instrument::rowSustainPedal), 1.0);
    EXPECT_EQ (instrument.getNumber (Instrument::rowDefaultKeyswitch), 36.0);
    EXPECT_EQ (instrument.getNumber (Instrument::rowPitchBendRange), 12.0);
    EXPECT_EQ (instrument.getNumber (Instrument::rowSimultaneousMax), 0.0);
    EXPECT_EQ (instrument.getNumber (Instrument::rowVoices), 0.0);
    EXPECT_EQ (instrument.getText (Instrument::rowName), nullptr);

    const int32_t glide = 2;
    instrument.setParameter (Instrument::rowGlide, { &glide, 0 });
    EXPECT_EQ (instrument.getScriptRuntime().glide, 2);
}

TEST_F (InstrumentTest, ListsHoldOnlyTheirOwnTypeAndInsertUpToTheirEnd)
{
    ASSERT_NE (add (Instrument::List::groups, "Group", 0), nullptr);
    ASSERT_NE (add (Instrument::List::groups, "Group", 1), nullptr);
    auto* appended = add (Instrument::List::groups, "Group", 2);

    const auto& groups = instrument.getList (Instrument::List::groups);
    ASSERT_EQ (groups.size(), 3);
    EXPECT_EQ (groups[2], appended);
    EXPECT_EQ (instrument.getScriptRuntime().groupCount, 3);

    EXPECT_EQ (add (Instrument::List::groups, "Group", 5), nullptr);
    EXPECT_EQ (add (Instrument::List::groups, "Mapping", 0), nullptr);
    EXPECT_EQ (add (Instrument::List::scripts, "Group", 0), nullptr);
    EXPECT_EQ (groups.size(), 3);

    const struct
    {
        Instrument::List list;
        const char* type;
    } accepted[] = { { Instrument::List::mappings, "Mapping" },       { Instrument::List::voiceGroups, "VoiceGroup" },
                     { Instrument::List::fxBusses, "EffectBus" },    { Instrument::List::wavetables, "Wavetable" },
                     { Instrument::List::midiFiles, "MidiFile" },    { Instrument::List::dataFiles, "DataFile" },
                     { Instrument::List::scripts, "Script" } };

    for (const auto& entry : accepted)
    {
        SCOPED_TRACE (entry.type);
        EXPECT_NE (add (entry.list, entry.type, 0), nullptr);
        EXPECT_EQ (add (entry.list, "Group", 0), nullptr);
        EXPECT_EQ (instrument.getList (entry.list).size(), 1);
    }
}

TEST_F (InstrumentTest, FirstVoiceGroupStaysAndShowsItsVoices)
{
    auto* first = add (Instrument::List::voiceGroups, "VoiceGroup", 0);
    ASSERT_NE (first, nullptr);
    first->voices = 7;
    EXPECT_EQ (instrument.getNumber (Instrument::rowVoices), 7.0);
    EXPECT_EQ (instrument.getVoiceCount(), 7);

    Module* none = nullptr;
    EXPECT_TRUE (instrument.setParameter (listRow (Instrument::List::voiceGroups), { &none, 0 }));
    EXPECT_EQ (instrument.getList (Instrument::List::voiceGroups).size(), 1);

    auto* replacement = new ChildModule ("VoiceGroup", &instrument);
    Module* value = replacement;
    instrument.setParameter (listRow (Instrument::List::voiceGroups), { &value, 0 });
    EXPECT_EQ (instrument.getList (Instrument::List::voiceGroups)[0], first);
    delete replacement;

    ASSERT_NE (add (Instrument::List::voiceGroups, "VoiceGroup", 1), nullptr);
    EXPECT_TRUE (instrument.setParameter (listRow (Instrument::List::voiceGroups), { &none, 1 }));
    EXPECT_EQ (instrument.getList (Instrument::List::voiceGroups).size(), 1);
    EXPECT_EQ (instrument.getVoiceCount(), 7);
}

TEST_F (InstrumentTest, FxBussesAreNumberedInListOrder)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NE (add (Instrument::List::fxBusses, "EffectBus", i), nullptr);

    auto output = [this] (int i) {
        return static_cast<ChildModule*> (instrument.getList (Instrument::List::fxBusses)[i])->output;
    };

    EXPECT_EQ (output (0), -1);
    EXPECT_EQ (output (1), -2);
    EXPECT_EQ (output (2), -3);

    Module* none = nullptr;
    instrument.setParameter (listRow (Instrument::List::fxBusses), { &none, 0 });
    EXPECT_EQ (output (0), -1);
    EXPECT_EQ (output (1), -2);
}

TEST_F (InstrumentTest, SoloStatesFollowTheChildren)
{
    auto* soloed = add (Instrument::List::groups, "Group", 0);
    soloed->solo = 1;
    add (Instrument::List::groups, "Group", 1);
    EXPECT_EQ (instrument.getNumber (Instrument::rowGroupSolo), 1.0);
    EXPECT_EQ (instrument.getNumber (Instrument::rowBusSolo), 0.0);

    Module* none = nullptr;
    instrument.setParameter (listRow (Instrument::List::groups), { &none, 0 });
    EXPECT_EQ (instrument.getNumber (Instrument::rowGroupSolo), 0.0);

    auto* ignoring = add (Instrument::List::fxBusses, "EffectBus", 0);
    ignoring->solo = 2;
    add (Instrument::List::fxBusses, "EffectBus", 1);
    EXPECT_EQ (instrument.getNumber (Instrument::rowBusSolo), 0.0);
}

TEST_F (InstrumentTest, ControllersTakeOnlyScalarNumericRowsThatMayBeAssigned)
{
    auto* group = add (Instrument::List::groups, "Group", 0);

    struct Case
    {
        const char* name;
        int32_t controller;
        Module* module;
        int32_t row;
        bool assigned;
    };

    const Case cases[] = {
        { "a group's integer row", 7, group, ChildModule::rowSolo, true },
        { "the learn slot", 0, group, ChildModule::rowOutput, true },
        { "the last controller", 119, &instrument, Instrument::rowVolume, true },
        { "clearing a controller", 7, nullptr, 0, true },
        { "controller 120", 120, group, ChildModule::rowSolo, false },
        { "controller -2", -2, group, ChildModule::rowSolo, false },
        { "row 0", 7, group, 0, false },
        { "a row past the table", 7, group, 99, false },
        { "a status row", 7, group, ChildModule::rowVoices, false },
        { "a fixed array", 7, group, ChildModule::rowLevels, false },
        { "a text row", 7, group, ChildModule::rowLabel, false },
        { "a child list", 7, group, ChildModule::rowZones, false },
        { "the version", 7, &instrument, Instrument::rowVersion, false },
        { "an internal row", 7, &instrument, Instrument::rowGroupSolo, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (instrument.assignController (c.controller, c.module, c.row), c.assigned);
    }

    EXPECT_EQ (instrument.getController (7).module, nullptr);
    EXPECT_EQ (instrument.getController (0).module, group);
    EXPECT_EQ (instrument.getController (119).module, &instrument);
}

TEST_F (InstrumentTest, ForgettingAModuleClearsItsDescendantsToo)
{
    auto* group = add (Instrument::List::groups, "Group", 0);
    auto* zone = addChild (*group, ChildModule::rowZones, "Zone", 0);
    auto* other = add (Instrument::List::groups, "Group", 1);

    instrument.assignController (1, group, ChildModule::rowSolo);
    instrument.assignController (2, zone, ChildModule::rowOutput);
    instrument.assignController (3, other, ChildModule::rowSolo);

    Module* none = nullptr;
    instrument.setParameter (listRow (Instrument::List::groups), { &none, 0 });

    EXPECT_EQ (instrument.getController (1).module, nullptr);
    EXPECT_EQ (instrument.getController (2).module, nullptr);
    EXPECT_EQ (instrument.getController (3).module, other);

    instrument.assignController (-1, nullptr, 0);
    EXPECT_EQ (instrument.getController (3).module, nullptr);
}

TEST_F (InstrumentTest, LearnSlotMovesToTheNextControllerAndSetsTheRow)
{
    auto* group = add (Instrument::List::groups, "Group", 0);
    ChangeRecorder changes;
    instrument.getScriptRuntime().setChangeCallback (&changes);
    engine_test::RuntimeRecorder scripts;
    instrument.getScriptRuntime().setListener (&scripts);

    ASSERT_TRUE (instrument.assignController (0, group, ChildModule::rowOutput));
    instrument.handleMidi (0xb0, 120, 127, 0.0f);
    EXPECT_EQ (instrument.getController (0).module, group);
    EXPECT_EQ (scripts.midi.size(), 1u);

    instrument.handleMidi (0xb3, 7, 96, 0.0f);

    EXPECT_EQ (instrument.getController (0).module, nullptr);
    EXPECT_EQ (instrument.getController (7).module, group);
    // -16 + 32 × 96 / 127 = 8.19 rounds to 8.
    EXPECT_EQ (group->output, 8);
    EXPECT_EQ (group->changeCount, 1);
    EXPECT_EQ (instrument.parameterChangeCount, 1u);
    ASSERT_EQ (changes.changes.size(), 1u);
    EXPECT_EQ (changes.changes[0].first, group);
    EXPECT_EQ (changes.changes[0].second, static_cast<int> (ChildModule::rowOutput));
    EXPECT_EQ (scripts.midi.size(), 1u) << "a learned controller does not reach the scripts";

    instrument.assignController (1, &instrument, Instrument::rowVolume);
    instrument.handleMidi (0xb0, 1, 127, 0.0f);
    EXPECT_FLOAT_EQ (instrument.getGain(), 4.0f);
}

TEST_F (InstrumentTest, ModulePathsNameListsAndIndices)
{
    auto* first = add (Instrument::List::groups, "Group", 0);
    ChildModule* zone = nullptr;

    for (int i = 0; i < 4; ++i)
        zone = addChild (*first, ChildModule::rowZones, "Zone", i);

    add (Instrument::List::scripts, "Script", 0);
    auto* secondScript = add (Instrument::List::scripts, "Script", 1);

    EXPECT_EQ (instrument.getModulePath (zone), "Groups/0/Zones/3/");
    EXPECT_EQ (instrument.getModulePath (secondScript), "Scripts/1/");
    EXPECT_EQ (instrument.getModulePath (&instrument), "");

    ChildModule stray ("Zone", first);
    EXPECT_EQ (instrument.getModulePath (&stray), "");
}

TEST_F (InstrumentTest, EditsAtPathsReportEachFailureWithThePath)
{
    add (Instrument::List::groups, "Group", 0);
    add (Instrument::List::groups, "Group", 1);

    struct Case
    {
        const char* path;
        int32_t type;
        int32_t count;
        const char* message;
    };

    const Case cases[] = {
        { "Nothing", ParameterType::Real, 0, "Path not found" },
        { "", ParameterType::Real, 0, "Path not found" },
        { "Volume/0", ParameterType::Real, 0, "Path not found" },
        { "Groups/x", ParameterType::Text, 0, "Expected index in path" },
        { "Groups/5/Solo", ParameterType::Integer, 0, "Invalid index in path" },
        { "Groups/1/Levels/4", ParameterType::Real, 0, "Invalid index in path" },
        { "Groups/2", ParameterType::Text, 0, "Invalid index in path" },
        { "Volume", ParameterType::Text, 0, "Wrong data type" },
        { "Name", ParameterType::Integer, 0, "Wrong data type" },
        { "Groups/1/Levels", ParameterType::Integer, 0, "Wrong data type" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const void* value = nullptr;
        const double real = 1.0;
        const int32_t integer = 1;
        const void* pointer = c.type == ParameterType::Integer ? static_cast<const void*> (&integer)
                              : c.type == ParameterType::Text  ? static_cast<const void*> (&value)
                                                               : static_cast<const void*> (&real);
        testing::internal::CaptureStdout();
        EXPECT_FALSE (instrument.setValueAtPath (c.path, c.type, pointer, c.count));
        EXPECT_EQ (testing::internal::GetCapturedStdout(), std::string (c.message) + "\n" + c.path + "\n");
    }

    EXPECT_EQ (instrument.getList (Instrument::List::groups).size(), 2);
}

TEST_F (InstrumentTest, EditsAtPathsStoreConvertedValues)
{
    auto* group = add (Instrument::List::groups, "Group", 0);

    EXPECT_TRUE (setReal ("Groups/0/Output", 2.5));
    EXPECT_EQ (group->output, 3);
    EXPECT_TRUE (setReal ("groups/0/output", -2.5));
    EXPECT_EQ (group->output, -3);
    EXPECT_TRUE (setReal ("/Volume", 1.0));
    EXPECT_FLOAT_EQ (instrument.getGain(), 4.0f);

    const double levels[] = { 0.1, 0.2, 0.3, 0.4, 0.5 };
    EXPECT_TRUE (instrument.setValueAtPath ("Groups/0/Levels", ParameterType::Real, levels, -5));
    EXPECT_DOUBLE_EQ (group->levels[3], 0.4);
    EXPECT_TRUE (instrument.setValueAtPath ("Groups/0/Levels/2", ParameterType::Real, levels, -5));
    EXPECT_DOUBLE_EQ (group->levels[2], 0.1);
    EXPECT_DOUBLE_EQ (group->levels[3], 0.2);

    const char* label = "kick";
    EXPECT_TRUE (instrument.setValueAtPath ("Groups/0/Label", ParameterType::Text, &label, 0));
    EXPECT_STREQ (group->label, "kick");
    EXPECT_NE (group->label, label);

    const char* none = nullptr;
    EXPECT_TRUE (instrument.setValueAtPath ("Groups/0", ParameterType::Text, &none, 0));
    EXPECT_EQ (instrument.getList (Instrument::List::groups).size(), 0);
}

TEST_F (InstrumentTest, StructuralEditOfAPreparedInstrumentHoldsTheRenderLockUntilItEnds)
{
    add (Instrument::List::groups, "Group", 0);
    add (Instrument::List::groups, "Group", 1);
    EngineContext context;
    instrument.prepare (&context);
    const char* none = nullptr;

    testing::internal::CaptureStdout();
    EXPECT_FALSE (instrument.setValueAtPath ("Groups/0", ParameterType::Text, &none, 0));
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "AudioRenderLock missing\nGroups/0\n");
    EXPECT_EQ (instrument.getList (Instrument::List::groups).size(), 2);

    struct WatchingLock : AudioRenderLock
    {
        bool lock() override
        {
            ++locks;
            return ! refuse;
        }
        void unlock() override { ++unlocks; }
        bool tryLock() override { return false; }
        bool refuse = false;
        int locks = 0, unlocks = 0;
    } lock;

    instrument.setRenderLock (&lock);
    lock.refuse = true;
    testing::internal::CaptureStdout();
    EXPECT_FALSE (instrument.setValueAtPath ("Groups/0", ParameterType::Text, &none, 0));
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "AudioRenderLock failed\nGroups/0\n");
    EXPECT_EQ (lock.unlocks, 0);
    EXPECT_EQ (instrument.getList (Instrument::List::groups).size(), 2);

    lock.refuse = false;
    EXPECT_TRUE (instrument.setValueAtPath ("Groups/0", ParameterType::Text, &none, 0));
    EXPECT_EQ (lock.locks, 2);
    EXPECT_EQ (lock.unlocks, 1);
    EXPECT_EQ (instrument.getLockState(), 0);
    EXPECT_EQ (instrument.getList (Instrument::List::groups).size(), 1);
    EXPECT_EQ (instrument.getScriptRuntime().getNumQueuedEvents(), 1) << "structure changed";

    EXPECT_TRUE (setReal ("Volume", 0.5));
    EXPECT_EQ (lock.locks, 2) << "a scalar edit takes no lock";
}
