// Groups read from a state text and played note by note through the instrument: which groups a
// note reaches under their conditions, and what out-of-range rows of a state text do.

#include "../engine_test_modules.h"

#include <engine/containers/condition.h>
#include <engine/containers/group.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/state_text.h>

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
#include "../voice/voice_test_support.h"

#include <common/sv_allocation_counter.h>
#endif

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace OndrelEngine;

namespace
{
/** An instrument read from a state text, prepared, whose groups' zone starts are watched. */
struct NotePlayer
{
    explicit NotePlayer (const std::string& groups, const std::string& more = {})
    {
        const std::string text =
            "{'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup', 'Max Voices':64}],"
            " 'Groups':[" +
            groups + "]" + more + "}";
        instrument.reset (static_cast<Instrument*> (readModuleTree (text.c_str(), nullptr)));

        if (instrument != nullptr)
            instrument->prepare (&context);
    }

    Group& group (int index) const
    {
        return *static_cast<Group*> (instrument->getList (Instrument::List::groups)[index]);
    }

    int numGroups() const { return instrument->getList (Instrument::List::groups).size(); }

    /** Plays one note on and off, and gives the groups that started a voice for it, as a text of
        their indices ("02" for groups 0 and 2, "-" for none). */
    std::string play (int key, int velocity = 100)
    {
        std::vector<uint32_t> before;

        for (int i = 0; i < numGroups(); ++i)
            before.push_back (group (i).playCount);

        instrument->handleMidi (0x90, key, velocity, 0.0f);
        instrument->handleMidi (0x80, key, 0, 0.0f);
        instrument->render (0, 64);
        instrument->advance (64);

        std::string reached;

        for (int i = 0; i < numGroups(); ++i)
            if (group (i).playCount != before[static_cast<size_t> (i)])
                reached += static_cast<char> ('0' + i);

        return reached.empty() ? "-" : reached;
    }

    engine_test::ScopedEngineTypes types;
    EngineContext context;
    std::unique_ptr<Instrument> instrument;
};

std::string groupWith (const std::string& conditions, const std::string& zone = "{'Module':'Zone'}")
{
    return "{'Module':'Group', 'Conditions':[" + conditions + "], 'Zones':[" + zone + "]}";
}

std::string controller (int cc, int from, int to, const char* next)
{
    return "{'Module':'ConditionController', 'CC':" + std::to_string (cc) +
           ", 'From':" + std::to_string (from) + ", 'To':" + std::to_string (to) + ", 'Next Condition':'" +
           next + "'}";
}
} // namespace

//==============================================================================
TEST (GroupNotes, RoundRobinAndKeyswitchPickTheGroupsNoteByNote)
{
    // Groups 0..2 take turns on a round robin of three, group 0 only under keyswitch 36..38 and
    // group 3 only under keyswitch 40, so keys 36..40 are keyswitches and 39 selects neither.
    // Every zone starts at key 48: the keyswitch notes themselves sound nothing.
    const std::string zone = "{'Module':'Zone', 'Low Key':48}";
    NotePlayer player (groupWith ("{'Module':'ConditionKeyswitch', 'From':36, 'To':38}, "
                                  "{'Module':'ConditionAlternate', 'Position':1}",
                                  zone) +
                           "," + groupWith ("{'Module':'ConditionAlternate', 'Position':2}", zone) + "," +
                           groupWith ("{'Module':'ConditionAlternate', 'Position':3}", zone) + "," +
                           groupWith ("{'Module':'ConditionKeyswitch', 'From':40, 'To':40}", zone),
                       ", 'Default Keyswitch':36");
    ASSERT_NE (player.instrument, nullptr);

    struct Step
    {
        int key;
        const char* groups;
    };

    // Every note-on moves the round robin, keyswitch notes too.
    const Step steps[] = {
        {60, "0"}, {60, "1"},  {37, "-"}, {60, "0"}, {39, "-"}, {60, "2"},
        {60, "-"}, // round robin 1, but keyswitch 39 is not group 0's
        {40, "-"}, {60, "23"}, {60, "3"}, {36, "-"}, {60, "2"}, {60, "0"},
    };

    for (size_t i = 0; i < std::size (steps); ++i)
        EXPECT_EQ (player.play (steps[i].key), steps[i].groups)
            << "note " << i << " (key " << steps[i].key << ")";
}

TEST (GroupNotes, ConditionChainsReadAsConjunctionsSeparatedByOr)
{
    // Conditions on controllers 1..3, each holding for values 64..127.
    struct Case
    {
        const char* nexts; // "Next Condition" of each condition, one letter each: a(nd), o(r), n(ot)
        int values[3];
        bool plays;
    };

    const Case cases[] = {
        // X And, Y Or, Z: (X and Y) or Z
        {"aoa", {100, 100, 0}, true},
        {"aoa", {100, 0, 0}, false},
        {"aoa", {0, 100, 0}, false},
        {"aoa", {0, 0, 100}, true},
        // X And Not, Y: X and not Y
        {"na", {100, 0, 0}, true},
        {"na", {100, 100, 0}, false},
        {"na", {0, 0, 0}, false},
        // X Or, Y And Not, Z: X or (Y and not Z)
        {"ona", {100, 100, 100}, true},
        {"ona", {0, 100, 0}, true},
        {"ona", {0, 100, 100}, false},
        {"ona", {0, 0, 0}, false},
        // X And Not, Y And Not, Z: X, not Y, and then Z tested against false as well
        {"nna", {100, 0, 0}, true},
        {"nna", {100, 0, 100}, false},
        // X Or, Y Or, Z: any one
        {"ooa", {0, 0, 100}, true},
        {"ooa", {0, 0, 0}, false},
    };

    for (const auto& c : cases)
    {
        std::string conditions;
        const std::string nexts = c.nexts;

        for (size_t i = 0; i < nexts.size(); ++i)
        {
            const char* next = nexts[i] == 'o' ? "Or" : (nexts[i] == 'n' ? "And Not" : "And");
            conditions += (i > 0 ? "," : "") + controller (static_cast<int> (i) + 1, 64, 127, next);
        }

        NotePlayer player (groupWith (conditions));
        ASSERT_NE (player.instrument, nullptr) << c.nexts;

        for (int cc = 0; cc < 3; ++cc)
            player.instrument->handleMidi (0xb0, cc + 1, c.values[cc], 0.0f);

        EXPECT_EQ (player.play (60), c.plays ? "0" : "-")
            << c.nexts << " with " << c.values[0] << ", " << c.values[1] << ", " << c.values[2];
    }
}

TEST (GroupNotes, AZoneStartingBeyondTheKeyboardIsNeverReached)
{
    // The chain walk compares the note with the zones' corners: for numbers this large their
    // arithmetic would overflow.
    NotePlayer player (groupWith ("", "{'Module':'Zone', 'Low Key':2147483647, 'Low Vel':2147483647},"
                                      "{'Module':'Zone', 'High Key':10}"));
    ASSERT_NE (player.instrument, nullptr);

    EXPECT_EQ (player.play (5), "0");
    EXPECT_EQ (player.play (127, 127), "-");
    EXPECT_EQ (player.group (0).findZone (127, 127), nullptr);
    EXPECT_EQ (player.group (0).findZone (5, 100), player.group (0).zones[1]);
}

TEST (GroupNotes, OutOfRangeNumbersOfAStateTextStayInsideTheTables)
{
    // A controller number beyond the controllers tests the last controller, never the positions
    // kept after them; a zone range beyond 0..127 covers the ends of the keyboard and no more.
    NotePlayer player (
        groupWith (controller (300, 64, 127, "And"),
                   "{'Module':'Zone', 'Low Key':-5, 'High Key':300, 'Low Vel':-1, 'High Vel':999}"));
    ASSERT_NE (player.instrument, nullptr);

    auto& condition = *static_cast<Condition*> (player.group (0).conditions[0]);
    EXPECT_GE (condition.source, 0);
    EXPECT_LE (condition.source, 127);

    EXPECT_EQ (player.play (60), "-");
    player.instrument->handleMidi (0xb0, 127, 100, 0.0f);

    for (const int key : {0, 60, 127})
        for (const int velocity : {1, 64, 127})
            EXPECT_EQ (player.play (key, velocity), "0") << key << "/" << velocity;

    auto& mapping = player.group (0);
    mapping.rebuild();

    for (int cell = 0; cell < Mapping::numLookupCells; ++cell)
        EXPECT_EQ (mapping.lookup[cell], mapping.zones[0]) << "cell " << cell;
}

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
namespace
{
/** Every module of the tree below `module`, itself first. */
void collectModules (Module& module, std::vector<Module*>& modules)
{
    modules.push_back (&module);

    for (int32_t row = 0; row < module.parameterCount; ++row)
    {
        if (module.parameters[row].type != ParameterType::ModuleRef)
            continue;

        const auto& entry = module.getValueEntries()[row];

        for (int32_t i = 0; i < entry.count; ++i)
            if (auto* child = static_cast<Module**> (entry.values)[i])
                collectModules (*child, modules);
    }
}
} // namespace

TEST (GroupNotes, NotesVoicesAndNumericRowsAllocateNothing)
{
    struct ScopedEffectType
    {
        ScopedEffectType()
        {
            registerModuleType ("EffectTestDelay", &createModuleOf<containers_test::TestDelayEffect>);
        }
        ~ScopedEffectType() { unregisterModuleType ("EffectTestDelay"); }
    } effectType;

    // Round robin, keyswitches, random positions, a controller chain with "And Not", layered
    // zones, voice stealing by loudness and a group playing into an FX bus: the audio thread's
    // paths through the containers, and every numeric row a ramp or modulator may set meanwhile.
    const std::string layered = "{'Module':'Zone'}, {'Module':'Zone', 'Low Vel':40}";
    NotePlayer player (
        groupWith ("{'Module':'ConditionKeyswitch', 'From':36, 'To':38}, {'Module':'ConditionAlternate', "
                   "'Position':1}",
                   layered) +
            "," + groupWith ("{'Module':'ConditionAlternate', 'Position':2}", layered) + "," +
            groupWith ("{'Module':'ConditionRandom'}") + "," + groupWith ("{'Module':'ConditionRandom'}") +
            "," +
            groupWith ("{'Module':'ConditionRandom', 'Next Condition':'Or'}," +
                       controller (1, 64, 127, "And Not") + "," + controller (2, 64, 127, "And")) +
            ",{'Module':'Group', 'Output':-1, 'Voice Group':1, 'Zones':[" + layered + "]}",
        ", 'Voice Groups':[{'Module':'VoiceGroup', 'Max Voices':64},"
        " {'Module':'VoiceGroup', 'Max Voices':2, 'Voice Stealing':'Quietest', 'Per-Key Voices':1}],"
        " 'FX Busses':[{'Module':'EffectBus', 'Effects':[{'Module':'EffectTestDelay', 'EffectMods':["
        "     {'Module':'EffectMod', 'LFO':'On', 'Source':'MIDI CC'}, {'Module':'EffectMod', 'Source':'Prev "
        "Mod'}]}]}]");
    ASSERT_NE (player.instrument, nullptr);

    StreamedSample sample ("tone.wav", nullptr);
    sample.frames = 441000;
    sample.sampleRate = 44100.0f;
    std::vector<Module*> modules;
    collectModules (*player.instrument, modules);

    for (auto* module : modules)
    {
        if (auto* zone = dynamic_cast<Zone*> (module))
        {
            zone->sample = &sample;
            zone->end = sample.frames;
        }

        // A tone of its own keeps each voice playing until it is released or stolen.
        if (auto* group = dynamic_cast<Group*> (module))
        {
            Module* tone = new voice_test::ToneFilter (group);
            ASSERT_TRUE (group->setParameter (Group::filtersRow, {&tone, 0}));
        }
    }

    const auto notes = [&player]
    {
        auto& instrument = *player.instrument;

        for (int i = 0; i < 48; ++i)
        {
            instrument.handleMidi (0xb0, 1 + i % 2, (i * 37) % 128, 0.0f);
            instrument.handleMidi (0x90, i % 7 == 0 ? 36 + i % 3 : 50 + i % 20, 20 + i * 2, 0.0f);

            if (i % 3 == 0)
                instrument.handleMidi (0x80, 50 + (i + 5) % 20, 0, 0.0f);

            instrument.render (0, 64);
            instrument.advance (64);
        }
    };

    // Each numeric scalar row set to what it holds: a row whose change rebuilds the render
    // structures is set only under the render lock, never while rendering.
    const auto rows = [&modules]
    {
        for (auto* module : modules)
        {
            for (int32_t row = 1; row < module->parameterCount; ++row)
            {
                const auto& param = module->parameters[row];

                if (param.count != 1 || param.type < 0 || param.type > ParameterType::Integer ||
                    (param.flags & ParameterFlags::NeedsRenderLock) != 0)
                    continue;

                const auto& entry = module->getValueEntries()[row];

                if (param.type == ParameterType::Integer)
                {
                    const int32_t value = *static_cast<const int32_t*> (entry.values);
                    module->setParameter (row, {&value, 0});
                }
                else
                {
                    const double value = *static_cast<const double*> (entry.values);
                    module->setParameter (row, {&value, 0});
                }
            }
        }
    };

    notes(); // the first notes reach every path once
    EXPECT_EQ (svtest_alloc::countAllocationsDuring (notes), 0);
    EXPECT_GT (player.instrument->getVoicePool().getNumActive(), 0) << "voices played";
    EXPECT_EQ (svtest_alloc::countAllocationsDuring (rows), 0);
}
#endif
