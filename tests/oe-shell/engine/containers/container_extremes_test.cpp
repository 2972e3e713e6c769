// A state text is outside input: an instrument whose every container row holds the far ends of
// its type, NaN or infinities still prepares, takes notes and renders its voices and FX bus
// without a stray access (the sanitizer run sees those) or a non-finite sample.

#include "../containers_test_types.h"
#include "../engine_test_modules.h"
#include "../voice/voice_test_support.h"

#include <engine/audio_bus.h>
#include <engine/containers/condition.h>
#include <engine/containers/effect_bus.h>
#include <engine/containers/group.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/state_text.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace OndrelEngine;

namespace
{
// Depth-first walk that lists a module before its children, so the root is at index 0; setEveryRow
// relies on that to leave the instrument out. The list holds bare pointers and is a snapshot:
// children added later are missing until the tree is collected again.
void collectModules (Module& module, std::vector<Module*>& modules)
{
    modules.push_back (&module);

    for (int32_t row = 0; row < module.parameterCount; ++row)
    {
        if (module.parameters[row].type != ParameterType::ModuleRef)
            continue;

        // The entry's count is the number of children held now, not the row's fixed count. An
        // empty slot among them is stepped over.
        const auto& entry = module.getValueEntries()[row];

        for (int32_t i = 0; i < entry.count; ++i)
            if (auto* child = static_cast<Module**> (entry.values)[i])
                collectModules (*child, modules);
    }
}

/** The rows that decide whether a note plays at all: left alone when the voices are to play. */
bool gatesNotes (const Module& module, const char* rowName)
{
    // A condition's rows count whatever they are called, so the name list below matters for other
    // modules, chiefly groups and zones.
    if (dynamic_cast<const Condition*> (&module) != nullptr)
        return true;

    // Names are compared exactly. If one of these rows is renamed in its table, it is no longer
    // held back here and the runs that must sound may fall silent.
    for (const char* name : {"Low Key", "High Key", "Low Vel", "High Vel", "Active", "Mute", "Solo",
                             "Alternate Mapping", "Mapping Shift", "Release Trigger"})
        if (std::strcmp (rowName, name) == 0)
            return true;

    return false;
}

/** Every numeric row of every container below the instrument (not the instrument's own, nor
    the stand-in effect's and tone's): each scalar, and each element of a fixed array. */
void setEveryRow (const std::vector<Module*>& modules, double real, int32_t integer, bool keepNotesPlaying)
{
    for (size_t m = 1; m < modules.size(); ++m)
    {
        auto& module = *modules[m];

        // The test is on the base class. The modulators below an effect are entries of their own
        // in the list, so they still get the extreme values.
        if (dynamic_cast<Effect*> (&module) != nullptr || dynamic_cast<Filter*> (&module) != nullptr)
            continue;

        // Row 0 holds the module's type name, so the numeric rows start at 1.
        for (int32_t row = 1; row < module.parameterCount; ++row)
        {
            const auto& param = module.parameters[row];

            // Text rows and child lists have types above Integer and drop out here. A count of 0
            // marks a row without fixed length, such as a zone's "Slices", which has no slot to
            // write.
            if (param.type < 0 || param.type > ParameterType::Integer || param.count == 0 ||
                (keepNotesPlaying && gatesNotes (module, param.name)))
                continue;

            for (int32_t slot = 0; slot < param.count; ++slot)
            {
                // The value is handed over by address, so the variable behind it must have the
                // row's own type: int32_t for Integer rows, double for the others.
                if (param.type == ParameterType::Integer)
                    module.setParameter (row, {&integer, slot});
                else
                    module.setParameter (row, {&real, slot});
            }
        }
    }
}

// One tree that reaches the main container types at once: two voice groups, a mapping, a bus whose
// second modulator takes the first as source, and two groups, the first with four kinds of
// condition.
const char* const instrumentText =
    "{'Module':'Instrument',"
    " 'Voice Groups':[{'Module':'VoiceGroup', 'Max Voices':8},"
    "                 {'Module':'VoiceGroup', 'Max Voices':2, 'Per-Key Voices':1, 'Exclusive Group':1}],"
    " 'Mappings':[{'Module':'Mapping', 'Zones':[{'Module':'Zone'}]}],"
    " 'FX Busses':[{'Module':'EffectBus', 'Effects':[{'Module':'EffectTestDelay',"
    "     'EffectMods':[{'Module':'EffectMod', 'LFO':'On'}, {'Module':'EffectMod', 'Source':'Prev Mod'}]}]}],"
    " 'Groups':[{'Module':'Group', 'Output':-1, 'Voice Group':1,"
    "            'Conditions':[{'Module':'ConditionAlternate'}, {'Module':'ConditionKeyswitch'},"
    "                          {'Module':'ConditionController'}, {'Module':'ConditionRandom'}],"
    "            'Zones':[{'Module':'Zone'}, {'Module':'Zone'}]},"
    "           {'Module':'Group', 'Alternate Mapping':1, 'Zones':[{'Module':'Zone'}]}]}";
} // namespace

TEST (ContainerExtremes, AnInstrumentWithEveryRowAtItsFarEndsPlaysAndRenders)
{
    engine_test::ScopedEngineTypes types;
    // Must come before readModuleTree, since the text names this type.
    registerModuleType ("EffectTestDelay", &createModuleOf<containers_test::TestDelayEffect>);

    // Reals and integers are used in pairs by index, so both arrays need the same length. Run 7
    // gives i = 2: -1e300 goes with -1, and the rows that gate notes are set too.
    const double reals[] = {std::numeric_limits<double>::quiet_NaN(), 1.0e300, -1.0e300,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    const int32_t integers[] = {INT_MAX, INT_MIN, -1, 1000000, 128};

    for (size_t run = 0; run < 2 * std::size (reals); ++run)
    {
        // The first runs leave the rows that let notes through, so that voices play.
        const bool keepNotesPlaying = run < std::size (reals);
        const size_t i = run % std::size (reals);
        SCOPED_TRACE (run);
        std::unique_ptr<Instrument> instrument (
            static_cast<Instrument*> (readModuleTree (instrumentText, nullptr)));
        ASSERT_NE (instrument, nullptr);

        AudioBus output;
        output.channels = 2;
        output.allocate (64);
        EngineContext context;
        context.outputBuses = &output;
        context.numOutputBuses = 1;

        StreamedSample sample ("tone.wav", nullptr);
        sample.frames = 44100;
        sample.sampleRate = 44100.0f;
        std::vector<Module*> modules;
        collectModules (*instrument, modules);

        for (auto* module : modules)
        {
            if (auto* zone = dynamic_cast<Zone*> (module))
                zone->sample = &sample;

            if (auto* group = dynamic_cast<Group*> (module))
            {
                // Declared as Module* because a child row takes the address of a module pointer.
                Module* tone = new voice_test::ToneFilter (group);
                ASSERT_TRUE (group->setParameter (Group::filtersRow, {&tone, 0}));
            }
        }

        // The groups gained a filter since the first walk, so the tree is listed anew. The same
        // list serves the change at block 20.
        modules.clear();
        collectModules (*instrument, modules);
        setEveryRow (modules, reals[i], integers[i], keepNotesPlaying);
        instrument->prepare (&context);

        int played = 0;

        for (int block = 0; block < 40; ++block)
        {
            instrument->handleMidi (0xb0, block % 128, (block * 41) % 128, 0.0f);
            // The velocity stays within 1 to 127, because a note-on with velocity 0 counts as a
            // note-off in MIDI. Block 10 plays key 130 % 128 = 2 at velocity 1 + 290 % 127 = 37.
            instrument->handleMidi (0x90, (block * 13) % 128, 1 + (block * 29) % 127, 0.0f);

            // Every fourth block releases the key struck three blocks earlier, as block 7 does
            // with block 4's key 52. The other keys stay held, so voices pile up and stealing is
            // put under load.
            if (block % 4 == 3)
                instrument->handleMidi (0x80, ((block - 3) * 13) % 128, 0, 0.0f);

            // Rows change again while voices play, as ramps and modulators change them.
            if (block == 20)
                setEveryRow (modules, reals[(i + 1) % std::size (reals)],
                             integers[(i + 1) % std::size (integers)], keepNotesPlaying);

            instrument->render (0, 64);
            instrument->advance (64);
            played = std::max (played, instrument->getVoicePool().getNumActive());

            // What a voice takes from its zone and group to read its sample stays finite.
            for (auto* voice = instrument->getVoicePool().getFirstActive(); voice != nullptr;
                 voice = voice->nextInDefault)
            {
                ASSERT_TRUE (std::isfinite (voice->controls.baseIncrement)) << "block " << block;
                ASSERT_TRUE (std::isfinite (voice->controls.crossfadeGain)) << "block " << block;
            }

            for (int c = 0; c < output.channels; ++c)
                for (int k = 0; k < 64; ++k)
                    ASSERT_TRUE (std::isfinite (output.channelPointers[c][k])) << "block " << block;

            output.clear (64);
        }

        // Once the gating rows hold extremes too, silence is a valid outcome, so just the first
        // five runs must have sounded.
        if (keepNotesPlaying)
        {
            EXPECT_GT (played, 0) << "voices played";
        }

        // The zones point at the local sample and the context at the local output. Locals die in
        // reverse order, which would take the sample before the instrument, so the instrument is
        // destroyed here while both still exist.
        instrument.reset();
        output.free();
    }

    unregisterModuleType ("EffectTestDelay");
}
