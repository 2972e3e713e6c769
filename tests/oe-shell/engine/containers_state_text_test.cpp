/*
 * Checks that a tree of instrument containers can be read from state text and written back, and
 * that a child in the wrong kind of list makes the read fail. The main test feeds one hand-written
 * text to the reader, walks down the resulting modules by list name to check converted values,
 * then writes the tree, reads that output and writes it again. Each test holds its tree through a
 * smart pointer to the root, and the references taken to children are valid only while that root
 * lives.
 */
#include "containers_test_types.h"

#include <engine/containers/condition.h>
#include <engine/containers/effect_mod.h>
#include <engine/containers/midi_file.h>
#include <engine/containers/mod_routing.h>
#include <engine/containers/zone.h>
#include <engine/engine_text.h>
#include <engine/state_text.h>

#include <memory>
#include <string>

using namespace containers_test;

namespace
{
/** Every container type once, as a hand-written instrument text with single quotes. */
const char* const everyContainer = R"({ 'Module':'TestInstrument', 'Pitch Bend Range':2,
  'Groups':[{ 'Module':'Group', 'Name':'Kick', 'Volume':0.25, 'Solo':'Ignore', 'Quality':'Sinc 8',
    'Conditions':[{'Module':'ConditionKeyswitch', 'From':24, 'To':26},
                  {'Module':'ConditionAlternate', 'Position':2, 'Next Condition':'Or'},
                  {'Module':'ConditionController', 'CC':11, 'From':0, 'To':63},
                  {'Module':'ConditionRandom', 'Next Condition':'And Not'}],
    'ModSources':[{'Module':'ModSourceADSR', 'Name':'Env',
                   'ModRoutings':[{'Module':'ModRouting', 'Dest':'Attack', 'Source':'Velocity'}]}],
    'ModRoutings':[{'Module':'ModRouting', 'Source':'Pitch Bend', 'Dest':'Tune', 'Depth':1,
                    'Curve':[-1, -0.5, 0.25]}],
    'Filters':[{'Module':'FilterTestLadder', 'Mode':'HP',
                'ModRoutings':[{'Module':'ModRouting', 'Dest':'Level', 'Custom Dest':0}]}],
    'Zones':[{'Module':'Zone', 'Sample':'Drums\\Kick "A".wav', 'Low Key':36, 'High Key':38,
              'Loop':'On', 'Slices':[3, 0, 100, 200, 300], 'Volume':-6}] }],
  'Mappings':[{'Module':'Mapping', 'Name':'Alt', 'Active':'Off', 'Zones':[{'Module':'Zone', 'Root Key':48}]}],
  'Voice Groups':[{'Module':'VoiceGroup', 'Max Voices':8, 'Voice Stealing':'Quietest'}],
  'FX Busses':[{'Module':'EffectBus', 'Name':'Room', 'Output':-2, 'Mute':'On',
    'Effects':[{'Module':'EffectTestDelay', 'Taps':3,
                'EffectMods':[{'Module':'EffectMod', 'Dest':'Feedback', 'Steps':[0.5, -0.5], 'Sync':'per beat'}]}]}],
  'Wavetables':[{'Module':'Wavetable', 'Name':'Basic', 'Waves':[1, 2, 100, 200]}],
  'MIDI Files':[{'Module':'MidiFile', 'Name':'Groove', 'Data':[0, 16777216, 10, 9437184]}],
  'Data Files':[{'Module':'DataFile', 'Text':'line one\nline two', 'Data':[7, -8, 9], 'Save Changes':'Patch'}],
  'Scripts':[{'Module':'Script', 'Script Path':'main.txt', 'Script':'on init\nend on', 'Bypass':'On'}] })";

// Copies the text into a string before handing the buffer back to freeText, so callers never hold
// engine memory. The length starts at 0, so a null text with an untouched length gives an empty
// string.
std::string written (Module* module)
{
    std::size_t length = 0;
    char* text = writeModuleTree (module, &length);
    std::string result (text != nullptr ? text : "", length);
    freeText (text);
    return result;
}

// Looks up the row of the list parameter by name, then takes the value entry of that same row as
// an array of module pointers. Neither row nor index is checked, so the name must belong to the
// owner and the item must exist. A module of another type throws std::bad_cast, which fails the
// test instead of reading wrong fields.
template <typename T> T& child (Module& owner, const char* listName, int32_t index = 0)
{
    const int32_t row = Module::findParameter (owner.parameters, listName, -1);
    auto* module = static_cast<Module**> (owner.getValueEntries()[row].values)[index];
    return dynamic_cast<T&> (*module);
}
} // namespace

TEST_F (ContainersTest, AStateTextWithEveryContainerReadsAndWritesBack)
{
    std::unique_ptr<Module> root (readModuleTree (everyContainer, nullptr));
    ASSERT_NE (root, nullptr);
    auto& instrument = dynamic_cast<TestInstrument&> (*root);

    auto& group = child<Group> (instrument, "Groups");
    EXPECT_STREQ (group.name, "Kick");
    EXPECT_EQ (group.solo, Group::soloIgnore);
    // Item texts are stored as numbers: 'Sinc 8' becomes 5.
    EXPECT_EQ (group.quality, 5);
    EXPECT_FLOAT_EQ (group.gain, 0.125f);
    ASSERT_EQ (group.conditions.size(), 4);
    // The alternate condition keeps its 'Position' of 2 in the field that other conditions use for
    // the upper end of a range; likewise 'CC' 11 lands in source below.
    EXPECT_EQ (child<Condition> (group, "Conditions", 1).to, 2);
    EXPECT_EQ (child<Condition> (group, "Conditions", 1).next, Condition::nextOr);
    EXPECT_EQ (child<Condition> (group, "Conditions", 2).source, 11);
    // The host is the root instrument, not the group that directly owns the condition.
    EXPECT_EQ (child<Condition> (group, "Conditions", 0).host, &instrument);

    // Each routing reads "Dest" against its own owner's list.
    auto& sourceRouting = child<ModRouting> (child<Module> (group, "ModSources"), "ModRoutings");
    EXPECT_EQ (sourceRouting.dest, 2);
    auto& groupRouting = child<ModRouting> (group, "ModRoutings");
    EXPECT_EQ (groupRouting.dest, ModRouting::tuneDest);
    // Depth 1 with a 'Pitch Bend Range' of 2 semitones gives 2 / 12, a depth in octaves.
    EXPECT_FLOAT_EQ (groupRouting.depthFactor, 2.0f / 12.0f) << "scaled by the instrument's bend range";
    EXPECT_DOUBLE_EQ (groupRouting.curve[1], -0.5);
    auto& filterRouting = child<ModRouting> (child<Module> (group, "Filters"), "ModRoutings");
    EXPECT_TRUE (filterRouting.multiplies);

    auto& zone = child<Zone> (group, "Zones");
    // The raw literal holds two backslashes, which the reader unescapes to one; the double quotes
    // need no escape inside single quotes.
    EXPECT_STREQ (zone.sampleName, "Drums\\Kick \"A\".wav");
    EXPECT_EQ (zone.highKey, 38);
    // Five slice values were given, yet the entry keeps its full 32.
    EXPECT_EQ (zone.getValueEntries()[Zone::slicesRow].count, 32);
    // -6 dB is 10^(-6/20), about 0.501.
    EXPECT_FLOAT_EQ (zone.gain, 0.5011872f);

    auto& bus = child<EffectBus> (instrument, "FX Busses");
    auto& effect = child<TestDelayEffect> (bus, "Effects");
    EXPECT_EQ (effect.taps, 3);
    auto& mod = child<EffectMod> (effect, "EffectMods");
    // The attached row indexes the parameters of the effect that owns the modulator, so 'Feedback'
    // is resolved there.
    EXPECT_EQ (std::string (effect.parameters[mod.getAttachedRow()].name), "Feedback");
    EXPECT_EQ (mod.getValueEntries()[EffectMod::stepsRow].count, 16) << "given steps replace the first ones";
    EXPECT_DOUBLE_EQ (mod.steps[1], -0.5);

    // Unlike the slices and steps, this count follows the text: four numbers give four.
    EXPECT_EQ (child<MidiFile> (instrument, "MIDI Files").getValueEntries()[MidiFile::dataRow].count, 4);

    // What is written reads back into the same text.
    const std::string first = written (root.get());
    // The comparison is between two written texts, because the hand-written one differs in quoting
    // and leaves out values the writer adds.
    std::unique_ptr<Module> again (readModuleTree (first.c_str(), nullptr));
    ASSERT_NE (again, nullptr) << first;
    EXPECT_EQ (written (again.get()), first);

    // Names of list items are written as texts, so they survive a change of item values.
    EXPECT_NE (first.find ("\"Dest\": \"Feedback\""), std::string::npos);
    EXPECT_NE (first.find ("\"Voice Stealing\": \"Quietest\""), std::string::npos);
    EXPECT_NE (first.find ("\"Text\": \"line one\\nline two\""), std::string::npos);
}

TEST_F (ContainersTest, AChildOfTheWrongTypeFailsTheWholeRead)
{
    struct WrongCase
    {
        const char* what;
        const char* text;
    };

    // The last case puts the wrong child after a valid zone, two levels down, and still expects no
    // tree at all.
    const WrongCase cases[] = {
        {"a zone among conditions", "{'Module':'Group', 'Conditions':[{'Module':'Zone'}]}"},
        {"a group among zones", "{'Module':'Mapping', 'Zones':[{'Module':'Group'}]}"},
        {"a routing among sources", "{'Module':'Group', 'ModSources':[{'Module':'ModRouting'}]}"},
        {"an effect among voice modules", "{'Module':'Group', 'Filters':[{'Module':'EffectTestDelay'}]}"},
        {"a modulator among effects", "{'Module':'EffectBus', 'Effects':[{'Module':'EffectMod'}]}"},
        {"a nested one",
         "{'Module':'TestInstrument', 'Groups':[{'Module':'Group', 'Zones':[{'Module':'Zone'}, "
         "{'Module':'Mapping'}]}]}"},
    };

    for (const auto& wrong : cases)
    {
        SCOPED_TRACE (wrong.what);
        // Capturing has to start before the read and end before the checks, since the failure
        // message goes to stdout. The checks are EXPECTs, so one failing case doesn't stop the
        // rest.
        testing::internal::CaptureStdout();
        std::unique_ptr<Module> root (readModuleTree (wrong.text, nullptr));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ (root, nullptr);
        EXPECT_NE (printed.find (" deserialize failed at line "), std::string::npos) << printed;
    }
}

TEST_F (ContainersTest, AZoneIsWrittenOnOneLine)
{
    std::unique_ptr<Module> mapping (
        readModuleTree ("{'Module':'Mapping', 'Zones':[{'Module':'Zone', 'Low Key':12}]}", nullptr));
    ASSERT_NE (mapping, nullptr);
    const std::string text = written (mapping.get());
    const auto zoneStart = text.find ("{ \"Module\": \"Zone\",");
    ASSERT_NE (zoneStart, std::string::npos) << text;
    // The writer ends lines with a carriage return and line feed, so the cut leaves neither in
    // zoneLine.
    const auto lineEnd = text.find ("\r\n", zoneStart);
    const std::string zoneLine = text.substr (zoneStart, lineEnd - zoneStart);
    // 'High Key' was not in the input, so its 127 shows that defaults are written too, on the same
    // line as the given value.
    EXPECT_NE (zoneLine.find ("\"Low Key\": 12, \"High Key\": 127"), std::string::npos) << zoneLine;
    EXPECT_EQ (zoneLine.substr (zoneLine.size() - 2), " }") << zoneLine;
}
