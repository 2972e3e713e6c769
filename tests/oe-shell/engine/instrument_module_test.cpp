/*
 * Checks an instrument as the root of a module tree: its derived values, its typed child lists,
 * MIDI controller assignments and edits by text path. Most tests share a fixture that registers
 * the engine's module types, builds one instrument and offers helpers to insert and remove
 * children. Children are made by the factory and handed over through setParameter on a list row,
 * which either takes ownership or refuses and leaves it with the caller. Later tests repeat such
 * edits through setValueAtPath, where each failure prints a message and the path, and where a
 * prepared instrument also needs its render lock.
 */
#include "engine_test_modules.h"
#include "engine_test_recorder.h"

#include <engine/containers/effect_bus.h>
#include <engine/containers/group.h>
#include <engine/containers/mod_routing.h>
#include <engine/containers/voice_group.h>
#include <engine/containers/zone.h>
#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/module_factory.h>
#include <engine/parameter_change.h>
#include <engine/render_lock.h>
#include <engine/sample_pool.h>
#include <engine/state_text.h>
#include <engine/stream_server.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace OndrelEngine;
using engine_test::addChild;
using engine_test::ChildModule;

namespace
{
// Members are built in order, so the types are registered before the instrument is made and
// unregistered only after it is destroyed.
struct InstrumentTest : ::testing::Test
{
    // The edition is shared by the whole program and decides the row layout. Putting it back keeps
    // a test that switched it from shifting the rows of later ones.
    ~InstrumentTest() override { setEdition (Edition::drum); }

    // List rows must be looked up at run time, because the first one is row 21 or row 20 depending
    // on the edition.
    static int32_t listRow (Instrument::List list) { return Instrument::getListRow (list); }

    /** Makes a module of type through the factory and puts it into parent's list row at slot; null
        when the list refuses it. */
    template <typename Child = Module>
    static Child* insert (Module& parent, int32_t row, const char* type, int32_t slot)
    {
        // The parent is passed at creation, but the module is in no list until the parent accepts
        // it below.
        Module* child = Module::create (type, &parent);

        if (child == nullptr)
            return nullptr;

        if (!parent.setParameter (row, {&child, slot}))
        {
            // A refused child still belongs to the caller and would leak without this.
            delete child;
            return nullptr;
        }

        // The cast is unchecked, so Child must be the class that the factory makes for the given
        // type name.
        return static_cast<Child*> (child);
    }

    template <typename Child = Module> Child* add (Instrument::List list, const char* type, int32_t slot)
    {
        return insert<Child> (instrument, listRow (list), type, slot);
    }

    // A null module at a slot asks for removal. The result says that the list took the request,
    // not that something went: it is true for the first voice group too, which stays.
    bool remove (Instrument::List list, int32_t slot)
    {
        Module* none = nullptr;
        return instrument.setParameter (listRow (list), {&none, slot});
    }

    bool setReal (const char* path, double value)
    {
        return instrument.setValueAtPath (path, ParameterType::Real, &value, 0);
    }

    engine_test::ScopedEngineTypes types;
    Instrument instrument{nullptr};
};

// Keeps the reported module and row pairs in order, so a test can check both the number of
// notifications and their target.
struct ChangeRecorder : ParameterChangeCallback
{
    void parameterChanged (Module* module, int row) override { changes.push_back ({module, row}); }
    std::vector<std::pair<Module*, int>> changes;
};
} // namespace

// The points fit gain = 4 × volume³: 0.5 gives 4 × 0.125 = 0.5 and 1.0 gives 4. Near the fader
// zero the result is set to exactly 1, as 0.63 alone would give about 1.0002.
TEST_F (InstrumentTest, VolumeGivesUnityGainNearTheFaderZero)
{
    struct Case
    {
        double volume;
        float gain;
    };

    const Case cases[] = {{0.63, 1.0f}, {0.6309, 1.0f}, {0.6291, 1.0f},
                          {1.0, 4.0f},  {0.5, 0.5f},    {0.0, 0.0f}};

    EXPECT_EQ (instrument.getGain(), 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.volume);
        ASSERT_TRUE (instrument.setParameter (Instrument::rowVolume, {&c.volume, 0}));
        EXPECT_FLOAT_EQ (instrument.getGain(), c.gain);
    }

    // The curve gives about 1.006 here, so this marks the upper edge of the range that is pulled
    // to unity.
    const double justOutside = 0.6312;
    instrument.setParameter (Instrument::rowVolume, {&justOutside, 0});
    EXPECT_NE (instrument.getGain(), 1.0f);
}

// The rows take semitones and the getters return them divided by 12: -18 becomes -1.5, 24 becomes
// 2 and 6 becomes 0.5.
TEST_F (InstrumentTest, TuningRowsAreKeptInOctaves)
{
    const double tune = -18.0;
    const int32_t bend = 24, mod = 6;

    instrument.setParameter (Instrument::rowTune, {&tune, 0});
    instrument.setParameter (Instrument::rowPitchBendRange, {&bend, 0});
    // This row comes from a function, not a constant, since only one of the two editions has it.
    instrument.setParameter (Instrument::getPitchModRangeRow(), {&mod, 0});

    EXPECT_DOUBLE_EQ (instrument.getTuneOctaves(), -1.5);
    EXPECT_FLOAT_EQ (instrument.getBendRangeOctaves(), 2.0f);
    EXPECT_FLOAT_EQ (instrument.getModRangeOctaves(), 0.5f);
}

// Major takes the top 8 bits, minor the next 8 and patch the low 16, so 1.9.99 packs to 0x01, 0x09
// and 0x0063.
TEST_F (InstrumentTest, VersionTextsPackIntoMajorMinorPatch)
{
    struct Case
    {
        const char* text;
        int32_t packed;
    };

    // Missing parts count as 0, a fourth part is ignored and letters before the digits are
    // skipped. Parts too large for their field stop at its maximum instead of spilling over: minor
    // 256 becomes 0xff and patch 70000 becomes 0xffff.
    const Case cases[] = {
        {"2.0.4", 0x2000004},     {"1.2", 0x1020000},
        {"3", 0x3000000},         {"1.9.99", 0x1090063},
        {"v2.1.3", 0x2010003},    {"1.2.3.4", 0x1020003},
        {"2.x0.5", 0x2000005},    {"1.256.0", 0x1ff0000},
        {"2.0.70000", 0x200ffff}, {"300", static_cast<int32_t> (0xff000000u)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (Instrument::parseVersion (c.text), c.packed);

        const char* text = c.text;
        // The same text goes through the row as well, to show that storing it refreshes the packed
        // number.
        instrument.setParameter (Instrument::rowVersion, {&text, 0});
        EXPECT_EQ (instrument.getVersion(), c.packed);
    }

    // An empty or null text falls back to the number that 2.0.4 packs to, while the stored text
    // itself stays empty.
    const char* empty = "";
    instrument.setParameter (Instrument::rowVersion, {&empty, 0});
    EXPECT_EQ (instrument.getVersion(), 0x2000004);
    EXPECT_STREQ (instrument.getText (Instrument::rowVersion), "");

    const char* none = nullptr;
    instrument.setParameter (Instrument::rowVersion, {&none, 0});
    EXPECT_EQ (instrument.getVersion(), 0x2000004);
}

// One row is present only in the drum edition, which moves each list row by one: the lists start
// at 21 with it and at 20 without it.
TEST_F (InstrumentTest, EditionsDifferInVersionAndThePitchModRow)
{
    struct Case
    {
        Edition edition;
        const char* version;
        int32_t firstListRow;
        bool hasPitchModRange;
    };

    const Case cases[] = {{Edition::drum, "2.0.4", 21, true}, {Edition::play, "2.0.3", 20, false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        setEdition (c.edition);
        // Built after the edition is set, because the fixture's instrument already has the rows of
        // the edition it was made under.
        Instrument built (nullptr);

        EXPECT_STREQ (built.getText (Instrument::rowVersion), c.version);
        EXPECT_EQ (built.getVersion(), Instrument::parseVersion (c.version));
        EXPECT_EQ (Instrument::getListRow (Instrument::List::groups), c.firstListRow);
        EXPECT_EQ (built.parameterCount, c.firstListRow + Instrument::numLists);
        EXPECT_STREQ (built.parameters[c.firstListRow].name, "Groups");
        // Scripts is the eighth list, 7 rows after Groups, in both editions.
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
    // A name that was never set reads as null, not as an empty text, so callers have to check
    // before using it.
    EXPECT_EQ (instrument.getText (Instrument::rowName), nullptr);

    const int32_t glide = 2;
    instrument.setParameter (Instrument::rowGlide, {&glide, 0});
    // The runtime's glide field follows the row at once, without a separate update call.
    EXPECT_EQ (instrument.getScriptRuntime().glide, 2);
}

// A slot may be at most the current size. With two groups slot 2 appends, while with three groups
// slot 5 would leave a gap and is refused.
TEST_F (InstrumentTest, ListsHoldOnlyTheirOwnTypeAndInsertUpToTheirEnd)
{
    ASSERT_NE (add (Instrument::List::groups, "Group", 0), nullptr);
    ASSERT_NE (add (Instrument::List::groups, "Group", 1), nullptr);
    auto* appended = add (Instrument::List::groups, "Group", 2);

    const auto& groups = instrument.getList (Instrument::List::groups);
    ASSERT_EQ (groups.size(), 3);
    EXPECT_EQ (groups[2], appended);
    // The script runtime keeps its own group count, which has to follow each change of the list.
    EXPECT_EQ (instrument.getScriptRuntime().groupCount, 3);

    EXPECT_EQ (add (Instrument::List::groups, "Group", 5), nullptr);
    EXPECT_EQ (add (Instrument::List::groups, "Mapping", 0), nullptr);
    EXPECT_EQ (add (Instrument::List::mappings, "Group", 0), nullptr)
        << "a group is a mapping class, but not of that type";
    EXPECT_EQ (add (Instrument::List::scripts, "Group", 0), nullptr);
    EXPECT_EQ (groups.size(), 3);

    const struct
    {
        Instrument::List list;
        const char* type;
    } accepted[] = {{Instrument::List::mappings, "Mapping"},   {Instrument::List::voiceGroups, "VoiceGroup"},
                    {Instrument::List::fxBusses, "EffectBus"}, {Instrument::List::wavetables, "Wavetable"},
                    {Instrument::List::midiFiles, "MidiFile"}, {Instrument::List::dataFiles, "DataFile"},
                    {Instrument::List::scripts, "Script"}};

    // A zone belongs in none of these lists, so offering one to each after its proper type must
    // leave the size at 1.
    for (const auto& entry : accepted)
    {
        SCOPED_TRACE (entry.type);
        EXPECT_NE (add (entry.list, entry.type, 0), nullptr);
        EXPECT_EQ (add (entry.list, "Zone", 0), nullptr);
        EXPECT_EQ (instrument.getList (entry.list).size(), 1);
    }

    // A stand-in that only carries a list's type name is not that class either.
    auto* impostor = new ChildModule ("Group", &instrument);
    Module* value = impostor;
    // The class is checked and not only the type name, since code that casts list entries to Group
    // would otherwise read the wrong object.
    EXPECT_FALSE (instrument.setParameter (listRow (Instrument::List::groups), {&value, 0}));
    // The refusal left the module with the test, which has to free it.
    delete impostor;
}

// The pool is found through the parent, and an instrument as parent must not be mistaken for one.
TEST_F (InstrumentTest, OnlyAPoolParentIsTakenForTheSamplePool)
{
    SamplePool pool{std::make_unique<StreamServer> (nullptr, nullptr, false)};
    Instrument readIntoThePool{&pool};
    EXPECT_EQ (readIntoThePool.getSamplePool(), &pool);

    Instrument nested{&instrument};
    EXPECT_EQ (nested.getSamplePool(), nullptr);

    // A damaged state text with an instrument inside another one's groups, whose zone names a
    // sample: the zone binds to no pool, and the whole read is refused.
    testing::internal::CaptureStdout();
    // The unique_ptr frees the tree if the read succeeds by mistake, so a failing check does not
    // leak as well.
    std::unique_ptr<Module> root (readModuleTree ("{'Module':'Instrument', 'Groups':{'Module':'Instrument', "
                                                  "'Groups':{'Module':'Group', 'Zones':{'Module':'Zone', "
                                                  "'Sample':'Kick.wav'}}}}",
                                                  nullptr));
    // The output is swallowed and not compared, as only the refusal matters here.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ (root, nullptr);
}

// The voice group at slot 0 can be neither removed nor replaced. Requests to do so still return
// true, which tells the caller that the matter is dealt with.
TEST_F (InstrumentTest, FirstVoiceGroupStaysAndShowsItsVoices)
{
    auto* first = add<VoiceGroup> (Instrument::List::voiceGroups, "VoiceGroup", 0);
    ASSERT_NE (first, nullptr);
    // Written straight to the field, with no notification, so the instrument must read the group's
    // count when asked and not keep a copy.
    first->voices = 7;
    EXPECT_EQ (instrument.getNumber (Instrument::rowVoices), 7.0);
    EXPECT_EQ (instrument.getVoiceCount(), 7);

    EXPECT_TRUE (remove (Instrument::List::voiceGroups, 0));
    EXPECT_EQ (instrument.getList (Instrument::List::voiceGroups).size(), 1);

    // There is no delete for this module: the call returns true, so ownership has passed to the
    // instrument, which drops it.
    Module* replacement = Module::create ("VoiceGroup", &instrument);
    EXPECT_TRUE (instrument.setParameter (listRow (Instrument::List::voiceGroups), {&replacement, 0}))
        << "taken (and dropped), so that a reader does not keep it";
    EXPECT_EQ (instrument.getList (Instrument::List::voiceGroups)[0], first);

    const char* text = "{ 'Module':'VoiceGroup' }";
    EXPECT_TRUE (instrument.setValueAtPath ("Voice Groups/0", ParameterType::Text, &text, 0));
    EXPECT_EQ (instrument.getList (Instrument::List::voiceGroups)[0], first);

    // The list appears twice in the text. The second one aims at slot 0 again and is dropped, so
    // the group named 'a' from the first remains.
    Instrument* duplicated = static_cast<Instrument*> (
        readModuleTree ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup', 'Name':'a'}], "
                        "'Voice Groups':[{'Module':'VoiceGroup'}] }",
                        nullptr));
    ASSERT_NE (duplicated, nullptr);
    EXPECT_EQ (duplicated->getList (Instrument::List::voiceGroups).size(), 1);
    EXPECT_STREQ (duplicated->getList (Instrument::List::voiceGroups)[0]->getText (VoiceGroup::nameRow), "a");
    delete duplicated;

    // The protection covers slot 0 only. A second voice group comes and goes like any other child.
    ASSERT_NE (add (Instrument::List::voiceGroups, "VoiceGroup", 1), nullptr);
    EXPECT_TRUE (remove (Instrument::List::voiceGroups, 1));
    EXPECT_EQ (instrument.getList (Instrument::List::voiceGroups).size(), 1);
    EXPECT_EQ (instrument.getVoiceCount(), 7);
}

// The code is -(index + 1), so slots 0, 1 and 2 hold -1, -2 and -3.
TEST_F (InstrumentTest, FxBussesAreNumberedInListOrder)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NE (add (Instrument::List::fxBusses, "EffectBus", i), nullptr);

    // Looks the bus up in the list on each call, so after the removal it reads the busses that
    // moved down.
    auto code = [this] (int i)
    { return static_cast<EffectBus*> (instrument.getList (Instrument::List::fxBusses)[i])->positionCode; };

    EXPECT_EQ (code (0), -1);
    EXPECT_EQ (code (1), -2);
    EXPECT_EQ (code (2), -3);

    // The bus that was at slot 1 had code -2 and must now have -1. Codes are tied to the position,
    // not to the bus.
    remove (Instrument::List::fxBusses, 0);
    EXPECT_EQ (code (0), -1);
    EXPECT_EQ (code (1), -2);
}

// The instrument's solo row is derived from its children: it is 1 while a group is soloed, and
// then the gain of each group is worked out again.
TEST_F (InstrumentTest, SoloStatesFollowTheChildren)
{
    const int32_t on = Group::soloOn, ignore = Group::soloIgnore;

    auto* soloed = add<Group> (Instrument::List::groups, "Group", 0);
    auto* other = add<Group> (Instrument::List::groups, "Group", 1);
    auto* ignoring = add<Group> (Instrument::List::groups, "Group", 2);
    ignoring->setParameter (Group::soloRow, {&ignore, 0});
    soloed->setParameter (Group::soloRow, {&on, 0});
    // Adding a group after the solo is set checks that a list change keeps the solo state instead
    // of resetting it.
    add (Instrument::List::groups, "Group", 3);

    EXPECT_EQ (instrument.getNumber (Instrument::rowGroupSolo), 1.0);
    EXPECT_EQ (instrument.getNumber (Instrument::rowBusSolo), 0.0);
    EXPECT_EQ (other->gain, 0.0f) << "silent while another group is soloed";
    EXPECT_EQ (ignoring->gain, 1.0f) << "Ignore keeps a group audible";
    EXPECT_EQ (soloed->gain, 1.0f);

    // Removing the soloed group has to end the solo, or the remaining groups would stay silent
    // with nothing left to switch off.
    remove (Instrument::List::groups, 0);
    EXPECT_EQ (instrument.getNumber (Instrument::rowGroupSolo), 0.0);
    EXPECT_EQ (other->gain, 1.0f);

    // Busses keep a solo state of their own; the group row is already back at 0 when this one
    // becomes 1.
    auto* bus = add<EffectBus> (Instrument::List::fxBusses, "EffectBus", 0);
    bus->setParameter (EffectBus::soloRow, {&on, 0});
    add (Instrument::List::fxBusses, "EffectBus", 1);
    EXPECT_EQ (instrument.getNumber (Instrument::rowBusSolo), 1.0);
}

// Slots 1 to 119 stand for MIDI controllers and slot 0 is the learn slot. From 120 on, MIDI uses
// the numbers for channel mode messages, so they cannot be assigned.
TEST_F (InstrumentTest, ControllersTakeOnlyScalarNumericRowsThatMayBeAssigned)
{
    auto* group = add<Group> (Instrument::List::groups, "Group", 0);
    auto* routing = insert (*group, Group::modRoutingsRow, "ModRouting", 0);
    ASSERT_NE (routing, nullptr);
    const auto curveRow = Module::findParameter (routing->parameters, "Curve", -1);
    ChildModule generic ("Generic", nullptr);

    struct Case
    {
        const char* name;
        int32_t controller;
        Module* module;
        int32_t row;
        bool assigned;
    };

    // The order matters. Controller 7 is assigned first and then cleared, so the refused cases
    // after it, most of which aim at 7, must leave it empty.
    const Case cases[] = {
        {"a group's volume", 7, group, Group::volumeRow, true},
        {"a real row", 8, group, Group::tuneRow, true},
        {"the learn slot", 0, group, Group::outputRow, true},
        {"the last controller", 119, &instrument, Instrument::rowVolume, true},
        {"clearing a controller", 7, nullptr, 0, true},
        {"controller 120", 120, group, Group::soloRow, false},
        {"controller -2", -2, group, Group::soloRow, false},
        {"row 0", 7, group, 0, false},
        {"a row past the table", 7, group, 99, false},
        {"a status row", 7, group, Group::voicesRow, false},
        {"a fixed array", 7, routing, curveRow, false},
        {"a text row", 7, group, Group::nameRow, false},
        {"a child list", 7, group, Group::zonesRow, false},
        {"the version", 7, &instrument, Instrument::rowVersion, false},
        {"an internal row", 7, &instrument, Instrument::rowGroupSolo, false},
        {"a generic status row", 7, &generic, ChildModule::rowVoices, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (instrument.assignController (c.controller, c.module, c.row), c.assigned);
    }

    // Proves that no refused assignment was stored, beyond having returned false.
    EXPECT_EQ (instrument.getController (7).module, nullptr);
    EXPECT_EQ (instrument.getController (8).module, group);
    EXPECT_EQ (instrument.getController (0).module, group);
    EXPECT_EQ (instrument.getController (119).module, &instrument);
}

// Assignments point at modules, so they have to go before a removed module is deleted. Otherwise
// the next controller message would reach freed memory.
TEST_F (InstrumentTest, ForgettingAModuleClearsItsDescendantsToo)
{
    auto* group = add<Group> (Instrument::List::groups, "Group", 0);
    auto* zone = insert (*group, Group::zonesRow, "Zone", 0);
    auto* other = add<Group> (Instrument::List::groups, "Group", 1);
    ASSERT_NE (zone, nullptr);

    instrument.assignController (1, group, Group::volumeRow);
    // The zone is a child of the group removed below. Its assignment must go too, although only
    // the group is named in the removal.
    instrument.assignController (2, zone, Zone::volumeRow);
    instrument.assignController (3, other, Group::volumeRow);

    remove (Instrument::List::groups, 0);

    EXPECT_EQ (instrument.getController (1).module, nullptr);
    EXPECT_EQ (instrument.getController (2).module, nullptr);
    EXPECT_EQ (instrument.getController (3).module, other);

    // This zone is removed through its group's own row, without a call on the instrument, which
    // has to hear of it all the same.
    auto* laterZone = insert (*other, Group::zonesRow, "Zone", 0);
    instrument.assignController (4, laterZone, Zone::volumeRow);
    Module* none = nullptr;
    other->setParameter (Group::zonesRow, {&none, 0});
    EXPECT_EQ (instrument.getController (4).module, nullptr)
        << "a group's own removals reach the instrument too";

    // Controller -1 with no module clears the whole table, including the assignment to the group
    // that is still there.
    instrument.assignController (-1, nullptr, 0);
    EXPECT_EQ (instrument.getController (3).module, nullptr);
}

// A row waits in slot 0 until the next controller from 1 to 119 arrives. That controller takes
// over the assignment, and the same message already sets the value.
TEST_F (InstrumentTest, LearnSlotMovesToTheNextControllerAndSetsTheRow)
{
    auto* group = add<Group> (Instrument::List::groups, "Group", 0);
    ChangeRecorder changes;
    instrument.getScriptRuntime().setChangeCallback (&changes);
    engine_test::RuntimeRecorder scripts;
    instrument.getScriptRuntime().setListener (&scripts);

    ASSERT_TRUE (instrument.assignController (0, group, Group::outputRow));
    // A number above 119 must leave the learn slot alone and pass on to the scripts as ordinary
    // MIDI.
    instrument.handleMidi (0xb0, 120, 127, 0.0f);
    EXPECT_EQ (instrument.getController (0).module, group) << "controller 120 never learns";
    EXPECT_EQ (scripts.midi.size(), 1u);

    // Taken after the assignment, so only the change made by the controller message is counted.
    const auto changesBefore = group->changeCount;
    // Sent on another channel than the message before, since learning does not depend on the
    // channel.
    instrument.handleMidi (0xb3, 7, 96, 0.0f);

    EXPECT_EQ (instrument.getController (0).module, nullptr);
    EXPECT_EQ (instrument.getController (7).module, group);
    // -999 + 1998 × 96 / 127 = 511.3 rounds to 511.
    EXPECT_EQ (group->output, 511);
    EXPECT_EQ (group->changeCount, changesBefore + 1);
    EXPECT_EQ (instrument.parameterChangeCount, 1u);
    ASSERT_EQ (changes.changes.size(), 1u);
    EXPECT_EQ (changes.changes[0].first, group);
    EXPECT_EQ (changes.changes[0].second, static_cast<int> (Group::outputRow));
    EXPECT_EQ (scripts.midi.size(), 1u) << "a learned controller does not reach the scripts";

    instrument.assignController (1, &instrument, Instrument::rowVolume);
    // Value 127 maps to the top of the row's range, volume 1.0, which gives gain 4.
    instrument.handleMidi (0xb0, 1, 127, 0.0f);
    EXPECT_FLOAT_EQ (instrument.getGain(), 4.0f);
}

// A path is the list name and the index for each level, with a slash at the end. The root has an
// empty path.
TEST_F (InstrumentTest, ModulePathsNameListsAndIndices)
{
    auto* first = add<Group> (Instrument::List::groups, "Group", 0);
    Module* zone = nullptr;

    for (int i = 0; i < 4; ++i)
        zone = insert (*first, Group::zonesRow, "Zone", i);

    add (Instrument::List::scripts, "Script", 0);
    auto* secondScript = add (Instrument::List::scripts, "Script", 1);

    EXPECT_EQ (instrument.getModulePath (zone), "Groups/0/Zones/3/");
    EXPECT_EQ (instrument.getModulePath (secondScript), "Scripts/1/");
    EXPECT_EQ (instrument.getModulePath (&instrument), "");

    // It names the group as its parent but is in none of its lists, so no path leads to it and the
    // result is empty.
    ChildModule stray ("Zone", first);
    EXPECT_EQ (instrument.getModulePath (&stray), "");
}

// A failed edit prints the message and then the path, each on its own line, and changes nothing.
TEST_F (InstrumentTest, EditsAtPathsReportEachFailureWithThePath)
{
    auto* group = add<Group> (Instrument::List::groups, "Group", 0);
    add (Instrument::List::groups, "Group", 1);
    ASSERT_NE (insert (*group, Group::modRoutingsRow, "ModRouting", 0), nullptr);

    struct Case
    {
        const char* path;
        int32_t type;
        const char* message;
    };

    // A name is looked up first, then the index is parsed and checked against the size, and the
    // data type is compared with the row. "Groups/2" fails because the text is null, which means
    // removal, and two groups end at slot 1.
    const Case cases[] = {
        {"Nothing", ParameterType::Real, "Path not found"},
        {"", ParameterType::Real, "Path not found"},
        {"/", ParameterType::Real, "Path not found"},
        {"Volume/0", ParameterType::Real, "Path not found"},
        {"Groups/0/Volume/x", ParameterType::Real, "Path not found"},
        {"Groups/x", ParameterType::Text, "Expected index in path"},
        {"Groups/", ParameterType::Text, "Expected index in path"},
        {"Groups/5/Solo", ParameterType::Integer, "Invalid index in path"},
        {"Groups/0/ModRoutings/0/Curve/128", ParameterType::Real, "Invalid index in path"},
        {"Groups/2", ParameterType::Text, "Invalid index in path"},
        {"Volume", ParameterType::Text, "Wrong data type"},
        {"Name", ParameterType::Integer, "Wrong data type"},
        {"Groups/0/ModRoutings/0/Curve", ParameterType::Integer, "Wrong data type"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // Text values are passed as the address of a text pointer. This one is null, which asks
        // for removal when the path names a list slot.
        const void* noText = nullptr;
        const double real = 1.0;
        const int32_t integer = 1;
        // The pointer must match the declared type, because the callee knows the kind of data only
        // from that argument.
        const void* pointer = c.type == ParameterType::Integer ? static_cast<const void*> (&integer)
                              : c.type == ParameterType::Text  ? static_cast<const void*> (&noText)
                                                               : static_cast<const void*> (&real);
        testing::internal::CaptureStdout();
        EXPECT_FALSE (instrument.setValueAtPath (c.path, c.type, pointer, 0));
        EXPECT_EQ (testing::internal::GetCapturedStdout(), std::string (c.message) + "\n" + c.path + "\n");
    }

    // Several cases carried a null text to the group list, so an unchanged size shows that none of
    // them removed a group.
    EXPECT_EQ (instrument.getList (Instrument::List::groups).size(), 2);
}

TEST_F (InstrumentTest, EditsAtPathsStoreConvertedValues)
{
    auto* group = add<Group> (Instrument::List::groups, "Group", 0);
    auto* routing = insert<ModRouting> (*group, Group::modRoutingsRow, "ModRouting", 0);
    ASSERT_NE (routing, nullptr);
    const auto curveRow = Module::findParameter (routing->parameters, "Curve", -1);

    // Halves round away from zero when a real is stored in an integer row: 2.5 becomes 3 and -2.5
    // becomes -3.
    EXPECT_TRUE (setReal ("Groups/0/Output", 2.5));
    EXPECT_EQ (group->output, 3);
    // Names in a path match whatever their case, and a slash at the front, as below, is allowed.
    EXPECT_TRUE (setReal ("groups/0/output", -2.5));
    EXPECT_EQ (group->output, -3);
    EXPECT_TRUE (setReal ("/Volume", 1.0));
    EXPECT_FLOAT_EQ (instrument.getGain(), 4.0f);
    EXPECT_TRUE (setReal ("Groups/0/Volume", 0.25));
    EXPECT_DOUBLE_EQ (group->volume, 0.25);

    const double curve[] = {0.1, 0.2, 0.3, 0.4, 0.5};
    // A negative count is a number of values: -5 writes five, starting at the slot in the path or
    // at 0. Value 3 of the row is then 0.4.
    EXPECT_TRUE (instrument.setValueAtPath ("Groups/0/ModRoutings/0/Curve", ParameterType::Real, curve, -5));
    EXPECT_DOUBLE_EQ (routing->getNumber (curveRow, 3), 0.4);
    // The curve has 128 values, so from slot 126 only the first two of the five fit and the other
    // three are left out.
    EXPECT_TRUE (
        instrument.setValueAtPath ("Groups/0/ModRoutings/0/Curve/126", ParameterType::Real, curve, -5));
    EXPECT_DOUBLE_EQ (routing->getNumber (curveRow, 126), 0.1);
    EXPECT_DOUBLE_EQ (routing->getNumber (curveRow, 127), 0.2) << "cut to the values the row holds";
    // With a count of 9 a single value, the first of the array, goes to slot 9.
    EXPECT_TRUE (instrument.setValueAtPath ("Groups/0/ModRoutings/0/Curve", ParameterType::Real, curve, 9));
    EXPECT_DOUBLE_EQ (routing->getNumber (curveRow, 9), 0.1) << "a count at or above 0 is the slot";

    const char* name = "kick";
    EXPECT_TRUE (instrument.setValueAtPath ("Groups/0/Name", ParameterType::Text, &name, 0));
    EXPECT_STREQ (group->getText (Group::nameRow), "kick");
    // A different address shows that the text was copied, so the caller's buffer need not outlive
    // the call.
    EXPECT_NE (group->getText (Group::nameRow), name);

    const char* none = nullptr;
    EXPECT_TRUE (instrument.setValueAtPath ("Groups/0", ParameterType::Text, &none, 0));
    EXPECT_EQ (instrument.getList (Instrument::List::groups).size(), 0);
}

// Adding or removing a module in a prepared instrument needs the render lock. Without a lock, or
// when it refuses, the edit fails and the tree stays as it was.
TEST_F (InstrumentTest, StructuralEditOfAPreparedInstrumentHoldsTheRenderLockUntilItEnds)
{
    add (Instrument::List::groups, "Group", 0);
    add (Instrument::List::groups, "Group", 1);
    EngineContext context;
    // From here on the list edits made by path need the lock. The two groups above were added
    // before, when none was required.
    instrument.prepare (&context);
    const char* none = nullptr;

    testing::internal::CaptureStdout();
    EXPECT_FALSE (instrument.setValueAtPath ("Groups/0", ParameterType::Text, &none, 0));
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "AudioRenderLock missing\nGroups/0\n");
    EXPECT_EQ (instrument.getList (Instrument::List::groups).size(), 2);

    // Counts the calls and can be told to refuse, which shows whether each successful lock is
    // paired with exactly one unlock.
    struct WatchingLock : AudioRenderLock
    {
        bool lock() override
        {
            ++locks;
            return !refuse;
        }
        void unlock() override { ++unlocks; }
        // Always false, so an edit that succeeds must have used the blocking lock.
        bool tryLock() override { return false; }
        bool refuse = false;
        int locks = 0, unlocks = 0;
    } lock;

    instrument.setRenderLock (&lock);
    lock.refuse = true;
    testing::internal::CaptureStdout();
    EXPECT_FALSE (instrument.setValueAtPath ("Groups/0", ParameterType::Text, &none, 0));
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "AudioRenderLock failed\nGroups/0\n");
    // A lock that was refused must not be released.
    EXPECT_EQ (lock.unlocks, 0);
    EXPECT_EQ (instrument.getList (Instrument::List::groups).size(), 2);

    lock.refuse = false;
    EXPECT_TRUE (instrument.setValueAtPath ("Groups/0", ParameterType::Text, &none, 0));
    // The count includes the refused attempt, so there are two locks but only one unlock.
    EXPECT_EQ (lock.locks, 2);
    EXPECT_EQ (lock.unlocks, 1);
    EXPECT_EQ (instrument.getLockState(), 0);
    EXPECT_EQ (instrument.getList (Instrument::List::groups).size(), 1);
    // Exactly one event is queued: the two refused edits told the scripts nothing.
    EXPECT_EQ (instrument.getScriptRuntime().getNumQueuedEvents(), 1) << "structure changed";

    const char* groupText = "{ 'Module':'Group', 'Name':'added' }";
    EXPECT_TRUE (instrument.setValueAtPath ("Groups/1", ParameterType::Text, &groupText, 0));
    EXPECT_EQ (lock.locks, 3);
    EXPECT_EQ (lock.unlocks, 2);
    auto* added = static_cast<Group*> (instrument.getList (Instrument::List::groups)[1]);
    EXPECT_TRUE (added->isPrepared()) << "a group joining a prepared instrument is prepared";

    EXPECT_TRUE (setReal ("Volume", 0.5));
    EXPECT_EQ (lock.locks, 3) << "a scalar edit takes no lock";
}

// The text is read into a new module, which is then offered to the list under the same type and
// slot rules as a module inserted directly.
TEST_F (InstrumentTest, TextAtAListSlotInsertsTheModuleItDescribes)
{
    auto* group = add<Group> (Instrument::List::groups, "Group", 0);
    const char* zoneText = "{ 'Module':'Zone', 'Root Key':48 }";

    EXPECT_TRUE (instrument.setValueAtPath ("Groups/0/Zones/0", ParameterType::Text, &zoneText, 0));
    // Here the path stops at the list and the last argument gives the slot, which is one past the
    // single zone and so appends.
    EXPECT_TRUE (instrument.setValueAtPath ("Groups/0/Zones", ParameterType::Text, &zoneText, 1));
    ASSERT_EQ (group->zones.size(), 2);
    EXPECT_EQ (group->zones[1]->getNumber (Zone::rootKeyRow), 48.0);
    // The parent must be the group that holds the list, not the instrument on which the edit was
    // called.
    EXPECT_EQ (group->zones[1]->parent, group);

    struct Case
    {
        const char* path;
        const char* text;
        const char* message;
    };

    // The first two texts fail while being read. The next two describe valid modules of the wrong
    // type for their list, and the last aims past the end, as slot 3 of two zones leaves a gap.
    const Case cases[] = {
        {"Groups/0/Zones/0", "{ 'Module':'NoSuchType' }", "Deserialize failed"},
        {"Groups/0/Zones/0", "{ 'Module':'Zone', 'Root Key': }", "Deserialize failed"},
        {"Groups/0/Zones/0", "{ 'Module':'Group' }", "Wrong data type"},
        {"Groups/1", "{ 'Module':'Zone' }", "Wrong data type"},
        {"Groups/0/Zones/3", "{ 'Module':'Zone' }", "Invalid index in path"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        testing::internal::CaptureStdout();
        EXPECT_FALSE (instrument.setValueAtPath (c.path, ParameterType::Text, &c.text, 0));
        const auto output = testing::internal::GetCapturedStdout();
        // Only the end of the output is compared, because reading a faulty text may print details
        // of its own first.
        const std::string ending = std::string (c.message) + "\n" + c.path + "\n";
        // Stops the test if the output is too short, since the subtraction below is unsigned and
        // would wrap to a huge position.
        ASSERT_GE (output.size(), ending.size());
        EXPECT_EQ (output.substr (output.size() - ending.size()), ending);
    }

    // Both lists keep their size, so a module that was read but then refused did not stay in the
    // tree.
    EXPECT_EQ (group->zones.size(), 2);
    EXPECT_EQ (instrument.getList (Instrument::List::groups).size(), 1);
}
