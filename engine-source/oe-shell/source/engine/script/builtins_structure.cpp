/*
 * Gives scripts access to an instrument's structure: groups, mappings, zones, modules, meters,
 * waveforms, MIDI files and data files. Each builtin reads its arguments from the cells that end
 * at index, then either lowers index by their number or passes that number to result or textResult
 * along with the answer. Most of the work is done by context.runtime; when it is null, builtins
 * that answer give a fixed fallback and the others change nothing. The MIDI builtins share the
 * runtime's currentMidiFile and midiCursor: loading chooses the file and resets the cursor,
 * navigation copies an event into the cursor, and the readers return fields of that copy.
 */
#include <engine/script/builtins_functions.h>

#include <engine/containers/data_file.h>
#include <engine/containers/group.h>
#include <engine/containers/mapping.h>
#include <engine/containers/midi_file.h>
#include <engine/containers/zone.h>
#include <engine/instrument.h>
#include <engine/script_runtime.h>
#include <engine/voice/voice.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OndrelEngine
{
using namespace BuiltinArgs;

namespace
{
// A null runtime gives a null instrument, so callers need only one check before they use the
// lists.
const Instrument* instrumentOf (const ScriptCallContext& context) noexcept
{
    return context.runtime != nullptr ? context.runtime->getInstrument() : nullptr;
}

/** The index of the first module of a list whose name (a mapping's or a group's) equals text. */
int32_t findByName (const ScriptCallContext& context, Instrument::List list, const char* name) noexcept
{
    if (const auto* instrument = instrumentOf (context))
    {
        const auto& modules = instrument->getList (list);

        for (int32_t i = 0; i < modules.size(); ++i)
        {
            // The cast is unchecked and groups go through it too, so list must be one whose
            // modules can all be read as a Mapping. Unnamed modules are skipped, because strcmp
            // must not be given null.
            const auto* mapping = static_cast<const Mapping*> (modules[i]);

            if (mapping->name != nullptr && std::strcmp (mapping->name, name) == 0)
                return i;
        }
    }

    return -1;
}

//==============================================================================
// MIDI file cursor.

int32_t byteOf (int32_t word, int n) noexcept
{
    // Byte 0 is the lowest. The word is made unsigned first so that a set top bit is not dragged
    // down by the shift: for 0x01903C64, bytes 0 to 3 are 100, 60, 144 and 1.
    return static_cast<int32_t> ((static_cast<uint32_t> (word) >> (8 * n)) & 255u);
}

const MidiFile* currentFile (const ScriptCallContext& context) noexcept
{
    const auto* file = context.runtime != nullptr
                           ? static_cast<const MidiFile*> (context.runtime->currentMidiFile)
                           : nullptr;
    // A file without a track index counts as no file, so callers may index the tracks of whatever
    // is returned without a further check. A non-null return also proves that context.runtime is
    // not null.
    return file != nullptr && file->getTrackIndex() != nullptr ? file : nullptr;
}

/** The track entry for a track argument (-1 all events), or null when it names none. */
const MidiFile::Track* trackOf (const MidiFile& file, int32_t track) noexcept
{
    // Entry 0 holds all events and track t sits at entry t + 1, so the index has one entry more
    // than getNumTracks(). With two tracks, the arguments -1, 0 and 1 give entries 0, 1 and 2, and
    // 2 gives null.
    return track + 1 >= 0 && track + 1 <= file.getNumTracks() ? &file.getTrackIndex()[track + 1] : nullptr;
}

/** Makes event `i` of track entry `entry` the current one; returns its position. */
int32_t select (ScriptRuntime::MidiCursor& cursor, const MidiFile::Track& track, int32_t entry,
                int32_t i) noexcept
{
    // Events are stored as pairs of words, the position and then the packed bytes, so event i
    // starts at word i * 2. There is no range check here: callers must make sure that i is at
    // least 0 and below track.count.
    const int32_t* event = track.events + i * 2;
    // This is the entry number, not the script's track argument; builtinMidiNoteLength takes 1 off
    // again before it calls trackOf.
    cursor.track = entry;
    cursor.index = i;
    cursor.position = event[0];
    // The packed word holds the second data byte lowest, then the first data byte, the status and
    // the track byte.
    cursor.byteTwo = static_cast<uint8_t> (byteOf (event[1], 0));
    cursor.byteOne = static_cast<uint8_t> (byteOf (event[1], 1));
    cursor.status = static_cast<uint8_t> (byteOf (event[1], 2));
    cursor.trackByte = static_cast<uint8_t> (byteOf (event[1], 3));
    return cursor.position;
}

// Leaves no event current. The 0 it returns looks the same to a script as an event at position 0;
// builtinMidiIndex tells them apart, since it answers -1 here. cursor.track is not set here.
int32_t deselect (ScriptRuntime::MidiCursor& cursor) noexcept
{
    cursor.index = -1;
    cursor.clearEvent();
    return 0;
}

/** The first event of a track at or after position. */
int32_t findPosition (const MidiFile::Track& track, int32_t position) noexcept
{
    // Binary search, which needs the events in ascending order of position. Everything before low
    // is earlier than position and everything from high on is not. With positions 0, 480, 480 and
    // 960, a search for 480 returns 1, the first of the equal ones; a search for 961 returns 4,
    // which is track.count and no valid event.
    int32_t low = 0, high = track.count;

    while (low < high)
    {
        const int32_t middle = low + (high - low) / 2;

        if (track.events[middle * 2] < position)
            low = middle + 1;
        else
            high = middle;
    }

    return low;
}

/** Runs a navigation step on a valid track: without a file the whole copy is cleared and the
    result is -1; an invalid track gives 0 and changes nothing. */
template <typename Step>
void navigate (ScriptCallContext& context, int32_t& index, int32_t n, Step&& step) noexcept
{
    const auto* file = currentFile (context);

    if (file == nullptr)
    {
        if (context.runtime != nullptr)
            context.runtime->midiCursor.clearAll();

        return result (context, index, n, -1);
    }

    const int32_t track = integer (context, index, 1, n);
    const auto* entry = trackOf (*file, track);

    if (entry == nullptr)
        return result (context, index, n, 0);

    // The step runs before result does, and its return value becomes the script's answer. It
    // receives the entry number, track + 1, because that is what select stores in the cursor.
    result (context, index, n, step (context.runtime->midiCursor, *entry, track + 1));
}

// Serves the readers that take no arguments, hence the 0 passed to result. It does not ask for a
// current file: the answer is whatever the cursor holds at the moment.
template <typename Read> void readCurrent (ScriptCallContext& context, int32_t& index, Read&& read) noexcept
{
    result (context, index, 0, context.runtime != nullptr ? read (context.runtime->midiCursor) : 0);
}
} // namespace

//==============================================================================
void builtinFindGroup (ScriptCallContext& context, int32_t& index) noexcept
{
    result (context, index, 1, findByName (context, Instrument::List::groups, text (context, index, 1, 1)));
}

// Mappings are numbered from 1 here, while builtinFindGroup answers with the plain list index. The
// first mapping gives 1 and the third gives 3; a miss stays -1 instead of turning into 0.
void builtinFindMapping (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t found = findByName (context, Instrument::List::mappings, text (context, index, 1, 1));
    result (context, index, 1, found >= 0 ? found + 1 : -1);
}

void builtinFindZone (ScriptCallContext& context, int32_t& index) noexcept
{
    const char* name = text (context, index, 1, 1);
    result (context, index, 1, context.runtime != nullptr ? context.runtime->findZone (name) : 0);
}

namespace
{
// The resolved module decides through shifted how its parameter numbers are to be read, so callers
// pass the flag on to rowOf. They set it to false beforehand, because it is left untouched when
// there is no runtime.
Module* moduleAt (const ScriptCallContext& context, int32_t container, int32_t child, int32_t routing,
                  bool& shifted) noexcept
{
    return context.runtime != nullptr ? context.runtime->resolveModule (container, child, routing, shifted)
                                      : nullptr;
}

/** The row a script's parameter number names (scripts number some modules' rows one lower). */
int32_t rowOf (int32_t parameter, bool shifted) noexcept
{
    // For a shifted module 0 stays 0, 1 becomes 2 and 5 becomes 6. Without the shift the number is
    // the row itself.
    return shifted && parameter >= 1 ? parameter + 1 : parameter;
}
} // namespace

// Searches the rows in order and stops at the first name that matches exactly. The answer is a
// script's parameter number, ready for the builtins that read or set parameters, or -1 when the
// module or the name is not found.
void builtinFindModuleParameter (ScriptCallContext& context, int32_t& index) noexcept
{
    bool shifted = false;
    const auto* module = moduleAt (context, integer (context, index, 1, 4), integer (context, index, 2, 4),
                                   integer (context, index, 3, 4), shifted);
    const char* name = text (context, index, 4, 4);
    int32_t found = -1;

    if (module != nullptr)
    {
        // Rows from 999 on are not searched, however many the module has.
        const int32_t rows = std::min (module->parameterCount, 999);

        for (int32_t row = 0; row < rows && found < 0; ++row)
            if (module->parameters[row].name != nullptr &&
                std::strcmp (module->parameters[row].name, name) == 0)
                found = shifted && row > 1 ? row - 1 : row;
    }

    result (context, index, 4, found);
}

void builtinGetModuleParameter (ScriptCallContext& context, int32_t& index) noexcept
{
    bool shifted = false;
    auto* module = moduleAt (context, integer (context, index, 1, 5), integer (context, index, 2, 5),
                             integer (context, index, 3, 5), shifted);
    const int32_t parameter = integer (context, index, 4, 5);
    // The last argument matters for its variable, not its value: the variable is handed to
    // moduleParameter along with the row, and its control is told afterwards.
    auto* variable = cell (context, index, 5, 5).reference;
    // A non-null module can only have come from a runtime, so the runtime needs no check of its
    // own here. The value is fetched before result is called, while the argument cells are still
    // in place.
    const int32_t value =
        module != nullptr
            ? context.runtime->moduleParameter (*module, rowOf (parameter, shifted), 0, variable, false)
            : 0;
    tellControl (variable);
    result (context, index, 5, value);
}

void scriptSetModuleParameter (ScriptCallContext& context, int32_t& index) noexcept
{
    bool shifted = false;
    auto* module = moduleAt (context, integer (context, index, 1, 5), integer (context, index, 2, 5),
                             integer (context, index, 3, 5), shifted);
    const int32_t parameter = integer (context, index, 4, 5);
    const int32_t value = integer (context, index, 5, 5);
    // All arguments are already in locals, so they can be dropped first, and this happens whether
    // or not the module was found.
    index -= 5;

    if (module != nullptr)
        context.runtime->moduleParameter (*module, rowOf (parameter, shifted), value, nullptr, true);
}

namespace
{
// Shared by the two builtins that move a run of parameters. It takes index by value and leaves the
// arguments in place, so each caller has to drop the four itself. The routing is fixed at -1, as
// the scripts give none.
int32_t moveParameters (ScriptCallContext& context, int32_t index, bool write) noexcept
{
    bool shifted = false;
    auto* module =
        moduleAt (context, integer (context, index, 1, 4), integer (context, index, 2, 4), -1, shifted);
    const int32_t parameter = integer (context, index, 3, 4);
    const auto& arrayCell = cell (context, index, 4, 4);
    auto* array = integerVariable (arrayCell);

    // The element the script names must exist, since the pointer and the count below are both
    // worked out from it.
    if (module == nullptr || array == nullptr || !array->holdsIndex (arrayCell.index))
        return 0;

    // The run starts at the named element and may go up to the array's end: for element 3 of a
    // 10-element array, 7 elements are offered.
    const int32_t moved = context.runtime->moduleParameters (
        *module, rowOf (parameter, shifted), array->integers + arrayCell.index,
        array->getNumElements() - arrayCell.index, write);

    // Only reading changes the array, so only then does its control need to hear of it.
    if (!write)
        tellControl (array);

    return moved;
}
} // namespace

void builtinGetModuleParameters (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t moved = moveParameters (context, index, false);
    result (context, index, 4, moved);
}

void builtinSetModuleParameters (ScriptCallContext& context, int32_t& index) noexcept
{
    // The arguments are dropped after the move, because moveParameters still finds them through
    // index. The count it returns is not passed on to the script.
    moveParameters (context, index, true);
    index -= 4;
}

void builtinSetModDestination (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t group = integer (context, index, 1, 5);
    const int32_t routing = integer (context, index, 2, 5);
    const int32_t module = integer (context, index, 3, 5);
    const int32_t target = integer (context, index, 4, 5);
    const bool invert = integer (context, index, 5, 5) != 0;
    index -= 5;

    if (context.runtime != nullptr)
        context.runtime->setModDestination (group, routing, module, target, invert);
}

// For each voice of a sounding note, takes over the chosen modulation slots from a voice of
// another event that plays the same zone, or restarts them where there is no such voice.
void builtinSetModSources (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t noteId = integer (context, index, 1, 4);
    const int32_t otherId = integer (context, index, 2, 4);
    const auto sources = static_cast<uint32_t> (integer (context, index, 3, 4));
    const bool restart = integer (context, index, 4, 4) != 0;
    index -= 4;

    auto* runtime = context.runtime;
    auto* note = runtime != nullptr && noteId > 0 ? runtime->findEvent (noteId) : nullptr;

    // Only a note-on event is worked on. An id of 0 or less, or one that is not found, ends here
    // as well.
    if (note == nullptr || note->kind != ScriptEvent::noteOn)
        return;

    // Without another event no voice has a twin, so every chosen slot of the note is restarted.
    const auto* other = otherId > 0 ? runtime->findEvent (otherId) : nullptr;

    for (auto* voice = note->voices; voice != nullptr; voice = voice->nextOfEvent)
    {
        // The voice of the other event that plays the same zone, if any.
        const Voice* twin = nullptr;

        for (auto* candidate = other != nullptr ? other->voices : nullptr;
             candidate != nullptr && twin == nullptr; candidate = candidate->nextOfEvent)
            if (candidate->zone == voice->zone)
                twin = candidate;

        // The limit of 32 is there because sources has 32 bits, and shifting by 32 or more would
        // be undefined.
        for (int32_t i = 0; i < Voice::maxModSources && i < 32; ++i)
        {
            // Bit i stands for slot i: a value of 5 chooses slots 0 and 2 and leaves the others as
            // they are.
            if ((sources >> i & 1u) == 0)
                continue;

            auto& slot = voice->modSlots[i];

            if (twin != nullptr)
            {
                // The whole slot is copied, its source included, so the voice goes on with the
                // twin's state. With restart set, the copied source then begins anew; an empty
                // slot has nothing to begin.
                slot = twin->modSlots[i];

                if (restart && slot.source != nullptr)
                    slot.begin();
            }
            else
            {
                // Here the slot is restarted whatever the restart argument says, since there is no
                // state to carry on from.
                runtime->restartModSource (slot);
            }
        }
    }
}

void builtinGetNumZones (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t group = integer (context, index, 1, 1);
    // Shares zoneInfo with builtinGetSliceLength; the -1 takes the place of a zone number. A
    // script that passes -1 as the zone there makes this same call.
    result (context, index, 1, context.runtime != nullptr ? context.runtime->zoneInfo (group, -1) : -1);
}

void builtinGetSliceLength (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t group = integer (context, index, 1, 2);
    const int32_t zone = integer (context, index, 2, 2);
    result (context, index, 2, context.runtime != nullptr ? context.runtime->zoneInfo (group, zone) : -1);
}

void builtinGetSampleLength (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* zone =
        context.runtime != nullptr ? context.runtime->zoneById (integer (context, index, 1, 1)) : nullptr;
    int32_t microseconds = 0;

    // The rate check keeps the division from dividing by zero. At a rate of 8000, a length of 8000
    // gives 125 * 8000 = 1000000 microseconds. The product is capped as a double, because
    // converting one too large for int32_t would be undefined; the cap is a little under 36
    // minutes.
    if (zone != nullptr && zone->sample != nullptr && zone->sample->sampleRate > 0.0f)
        microseconds = static_cast<int32_t> (
            std::min (1000000.0 / zone->sample->sampleRate * zone->length, 2147483647.0));

    result (context, index, 1, microseconds);
}

void builtinNumSlices (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* zone =
        context.runtime != nullptr ? context.runtime->zoneById (integer (context, index, 1, 1)) : nullptr;
    // The first element is the stored count, so the list must have at least one element before it
    // is read. The count is then held to the list's length less 2: a stored 12 in a list of 10
    // gives 8. The inner max keeps the upper bound at 0 for a list of one, since clamp needs its
    // bounds in order.
    const bool any = zone != nullptr && zone->slices.length > 0;
    result (context, index, 1,
            any ? std::clamp (zone->slices.data[0], 0, std::max (zone->slices.length - 2, 0)) : 0);
}

void builtinSliceStart (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t zone = integer (context, index, 1, 2);
    const int32_t slice = integer (context, index, 2, 2);
    // Differs from builtinSliceLength only in the second argument to sliceTiming, 1 here and 2
    // there.
    result (context, index, 2,
            context.runtime != nullptr ? context.runtime->sliceTiming (zone, 1, slice) : 0);
}

void builtinSliceLength (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t zone = integer (context, index, 1, 2);
    const int32_t slice = integer (context, index, 2, 2);
    result (context, index, 2,
            context.runtime != nullptr ? context.runtime->sliceTiming (zone, 2, slice) : 0);
}

void builtinGetPurgeState (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t group = integer (context, index, 1, 1);
    auto* runtime = context.runtime;
    // Uses the same call as builtinPurgeGroup, with askPurgeState in the place of a new state.
    result (context, index, 1, runtime != nullptr ? runtime->changePurge (group, ScriptRuntime::askPurgeState) : 0);
}

void builtinPurgeGroup (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t group = integer (context, index, 1, 2);
    const int32_t state = integer (context, index, 2, 2);
    index -= 2;

    if (context.runtime != nullptr)
        context.runtime->changePurge (group, state);
}

void builtinGroupName (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t group = integer (context, index, 1, 1);
    const auto* instrument = instrumentOf (context);
    const char* name = "";

    if (instrument != nullptr)
    {
        const auto& list =
            instrument->getList (group >= 0 ? Instrument::List::groups : Instrument::List::mappings);
        // Negative numbers name mappings, counted from -1: -1 is the first in the list and -3 the
        // one at index 2. An index outside the list or a module without a name gives an empty
        // text.
        const int32_t i = group >= 0 ? group : -group - 1;

        if (i >= 0 && i < list.size() && static_cast<const Mapping*> (list[i])->name != nullptr)
            name = static_cast<const Mapping*> (list[i])->name;
    }

    textResult (context, index, 1, name);
}

void builtinSetEffectOrder (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t chain = integer (context, index, 1, 2);
    const auto& arrayCell = cell (context, index, 2, 2);
    const auto* array = integerVariable (arrayCell);
    // Lowering index does not touch the cells, so arrayCell can still be read below. The order is
    // taken from the element the script names up to the array's end.
    index -= 2;

    if (context.runtime != nullptr && array != nullptr && array->holdsIndex (arrayCell.index))
        context.runtime->changeEffectOrder (chain, array->integers + arrayCell.index,
                                            array->getNumElements() - arrayCell.index);
}

namespace
{
/** "M_BUS" and the address base after it. */
constexpr int32_t busBase = 1048576, mappingBase = 2097152;

/** The meter of the control bound to the variable a cell refers to (a level meter's), or null. */
ModuleMeter* meterOf (const ScriptCell& argument) noexcept
{
    // A variable with no control, or an argument that is no variable at all, gives null.
    auto* variable = argument.reference;
    return variable != nullptr && variable->control != nullptr ? variable->control->getMeter() : nullptr;
}

/** The declaration of the control bound to the variable a cell refers to, or null. */
ScriptControl* declarationOf (const ScriptCell& argument) noexcept
{
    auto* variable = argument.reference;
    return variable != nullptr && variable->control != nullptr ? variable->control->getDeclaration() : nullptr;
}
} // namespace

void builtinAttachLevelMeter (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* meter = meterOf (cell (context, index, 1, 5));
    // With the sum below, bus -1 becomes address 1048576 and bus 0 becomes 1048577. The upper
    // bound keeps the address under mappingBase: the highest bus let through, 1048574, gives
    // 2097151.
    const int32_t bus = integer (context, index, 5, 5);
    index -= 5;

    // The group, slot and channel name nothing here. The bus is counted from -1: -1 is the
    // first FX bus, 0 the second and so on (the instrument's own output is attach_meter's -1, -1).
    if (context.runtime != nullptr && bus >= -1 && bus < mappingBase - busBase - 1)
        context.runtime->attachMeter (meter, busBase + 1 + bus, -1);
}

void builtinAttachMeter (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* meter = meterOf (cell (context, index, 1, 3));
    const int32_t container = integer (context, index, 2, 3);
    const int32_t child = integer (context, index, 3, 3);
    index -= 3;

    if (context.runtime != nullptr)
        context.runtime->attachMeter (meter, container, child);
}

void builtinAttachWaveform (ScriptCallContext& context, int32_t& index) noexcept
{
    // A waveform row is reached through its declaration, not through a meter. The calls that
    // follow take it by reference, so it must be checked for null first.
    auto* control = declarationOf (cell (context, index, 1, 2));
    const int32_t group = integer (context, index, 2, 2);
    index -= 2;

    if (context.runtime != nullptr && control != nullptr)
        context.runtime->attachWaveform (*control, group);
}

void builtinAttachZone (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* control = declarationOf (cell (context, index, 1, 3));
    const int32_t zone = integer (context, index, 2, 3);
    // The third argument (the display's flags) changes nothing that the row shows.
    index -= 3;

    if (context.runtime != nullptr && control != nullptr)
        context.runtime->attachWaveformZone (*control, zone);
}

void builtinSetWaveform (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* control = declarationOf (cell (context, index, 1, 4));
    const int32_t start = integer (context, index, 2, 4);
    const int32_t end = integer (context, index, 3, 4);
    const int32_t gain = integer (context, index, 4, 4);
    index -= 4;

    if (context.runtime != nullptr && control != nullptr)
        context.runtime->setWaveform (*control, start, end, gain);
}

//==============================================================================
// MIDI files.

void builtinLoadMidiFile (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto& argument = cell (context, index, 1, 1);
    int32_t found = -1;

    if (auto* runtime = context.runtime)
    {
        // The cursor is cleared before the search, so a failed load loses the current event too,
        // while currentMidiFile stays as it was.
        runtime->midiCursor.clearAll();
        const bool byName = argument.reference != nullptr && argument.reference->isText();
        int32_t fileIndex = argument.value;

        // A text argument is looked up by name, any other by number. As the only argument, its
        // cell is the one at index, which is where cellText reads. The answer is fileIndex as it
        // stands after the search, not the argument again.
        if (auto* file = runtime->findMidiFile (byName ? context.cellText (index) : nullptr, fileIndex))
        {
            runtime->currentMidiFile = file;
            runtime->midiCursor.track = -1;
            // With no event selected, builtinMidiNext starts at event 0. The track of -1 makes
            // builtinMidiNoteLength answer 0 until an event has been selected.
            runtime->midiCursor.index = -1;
            found = fileIndex;
        }
    }

    result (context, index, 1, found);
}

void builtinMidiFileName (ScriptCallContext& context, int32_t& index) noexcept
{
    int32_t fileIndex = integer (context, index, 1, 1);
    // Looks the file up by number only and does not make it the current one.
    const auto* file =
        context.runtime != nullptr ? context.runtime->findMidiFile (nullptr, fileIndex) : nullptr;
    textResult (context, index, 1, file != nullptr && file->name != nullptr ? file->name : "");
}

void builtinMidiNumTracks (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* file = currentFile (context);
    result (context, index, 0, file != nullptr ? file->getNumTracks() : 0);
}

void builtinMidiNumEvents (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* file = currentFile (context);
    // A track of -1 counts the events of the entry that holds them all.
    const auto* track = file != nullptr ? trackOf (*file, integer (context, index, 1, 1)) : nullptr;
    result (context, index, 1, track != nullptr ? track->count : 0);
}

void builtinMidiBarTicks (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* file = currentFile (context);
    int32_t ticks = 0;

    if (file != nullptr)
    {
        const int32_t numerator = file->headerValues[0];
        const int32_t denominator = file->headerValues[1];
        // A 4/4 bar has 3840 ticks, so 3/4 gives 3 * 3840 / 4 = 2880 and 7/8 gives 3360. A header
        // with a zero in either place is treated as 4/4, which also avoids dividing by zero.
        // Without a file the answer is 0.
        ticks = numerator == 0 || denominator == 0 ? 3840 : numerator * 3840 / denominator;
    }

    result (context, index, 0, ticks);
}

void builtinMidiFirst (ScriptCallContext& context, int32_t& index) noexcept
{
    navigate (context, index, 1,
              [] (ScriptRuntime::MidiCursor& cursor, const MidiFile::Track& track, int32_t entry)
              { return track.count > 0 ? select (cursor, track, entry, 0) : deselect (cursor); });
}

void builtinMidiLast (ScriptCallContext& context, int32_t& index) noexcept
{
    navigate (context, index, 1,
              [] (ScriptRuntime::MidiCursor& cursor, const MidiFile::Track& track, int32_t entry) {
                  // An empty track has no last event; without the check, select would be given -1.
                  return track.count > 0 ? select (cursor, track, entry, track.count - 1) : deselect (cursor);
              });
}

void builtinMidiNext (ScriptCallContext& context, int32_t& index) noexcept
{
    navigate (context, index, 1,
              [] (ScriptRuntime::MidiCursor& cursor, const MidiFile::Track& track, int32_t entry)
              {
                  // From the unselected state, -1, this gives event 0. Stepping past the end
                  // deselects, so one more call starts over at the first event. The index is used
                  // as it is for whichever track is named, even if the cursor was last on another
                  // one.
                  const int32_t next = std::max (cursor.index + 1, 0);
                  return next < track.count ? select (cursor, track, entry, next) : deselect (cursor);
              });
}

void builtinMidiPrevious (ScriptCallContext& context, int32_t& index) noexcept
{
    navigate (context, index, 1,
              [] (ScriptRuntime::MidiCursor& cursor, const MidiFile::Track& track, int32_t entry)
              {
                  const int32_t previous = cursor.index - 1;

                  // Stepping back from event 0 deselects, and further steps back stay there. The
                  // comparison with track.count matters when the index comes from a longer track
                  // than the one named now.
                  if (cursor.index < 0 || previous < 0 || previous >= track.count)
                      return deselect (cursor);

                  return select (cursor, track, entry, previous);
              });
}

void builtinMidiNextAt (ScriptCallContext& context, int32_t& index) noexcept
{
    // Read here and captured, because the step is given only the cursor and the track, not the
    // script's arguments.
    const int32_t position = integer (context, index, 2, 2);
    navigate (context, index, 2,
              [position] (ScriptRuntime::MidiCursor& cursor, const MidiFile::Track& track, int32_t entry)
              {
                  // An empty track must be handled first, as the fallback to event 0 below would
                  // otherwise read an event that does not exist.
                  if (track.count == 0)
                      return deselect (cursor);

                  const int32_t at = findPosition (track, position);
                  // When nothing lies at or after the position, the search wraps to the first
                  // event. With events at 0, 480 and 960, position 500 selects index 2 and
                  // position 1000 selects index 0.
                  return select (cursor, track, entry, at < track.count ? at : 0);
              });
}

void builtinMidiPreviousAt (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t position = integer (context, index, 2, 2);
    navigate (context, index, 2,
              [position] (ScriptRuntime::MidiCursor& cursor, const MidiFile::Track& track, int32_t entry)
              {
                  // The event just before the first one at or after position is the last one
                  // strictly earlier: with events at 0, 480 and 960, position 480 selects index 0.
                  // Position 0 and an empty track both give -1 and deselect; there is no wrapping
                  // here.
                  const int32_t before = findPosition (track, position) - 1;
                  return before >= 0 ? select (cursor, track, entry, before) : deselect (cursor);
              });
}

void builtinMidiEvent (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t wanted = integer (context, index, 2, 2);
    navigate (context, index, 2,
              [wanted] (ScriptRuntime::MidiCursor& cursor, const MidiFile::Track& track, int32_t entry)
              {
                  if (wanted < 0 || wanted >= track.count)
                  {
                      // Clears the event without setting cursor.index to -1 first, as deselect
                      // does.
                      cursor.clearEvent();
                      return 0;
                  }

                  return select (cursor, track, entry, wanted);
              });
}

void builtinMidiFindEvent (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t track = integer (context, index, 1, 4);
    const int32_t channel = integer (context, index, 2, 4);
    const int32_t start = integer (context, index, 3, 4);
    const int32_t command = integer (context, index, 4, 4);
    // The closing false is all that differs from builtinMidiFindEventAt, which passes true.
    result (context, index, 4,
            context.runtime != nullptr
                ? context.runtime->findMidiEvent (track, channel, start, command, false)
                : -1);
}

void builtinMidiFindEventAt (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t track = integer (context, index, 1, 4);
    const int32_t channel = integer (context, index, 2, 4);
    const int32_t start = integer (context, index, 3, 4);
    const int32_t command = integer (context, index, 4, 4);
    result (context, index, 4,
            context.runtime != nullptr ? context.runtime->findMidiEvent (track, channel, start, command, true)
                                       : -1);
}

void builtinMidiPosition (ScriptCallContext& context, int32_t& index) noexcept
{
    readCurrent (context, index, [] (const ScriptRuntime::MidiCursor& c) { return c.position; });
}

void builtinMidiByteOne (ScriptCallContext& context, int32_t& index) noexcept
{
    readCurrent (context, index,
                 [] (const ScriptRuntime::MidiCursor& c) { return static_cast<int32_t> (c.byteOne); });
}

void builtinMidiByteTwo (ScriptCallContext& context, int32_t& index) noexcept
{
    readCurrent (context, index,
                 [] (const ScriptRuntime::MidiCursor& c) { return static_cast<int32_t> (c.byteTwo); });
}

void builtinMidiChannel (ScriptCallContext& context, int32_t& index) noexcept
{
    // The low four bits of a channel message's status are its channel, from 0: status 147 is
    // channel 3. builtinMidiCommand keeps the high four bits, 144 in this case.
    readCurrent (context, index, [] (const ScriptRuntime::MidiCursor& c) { return c.status & 15; });
}

void builtinMidiCommand (ScriptCallContext& context, int32_t& index) noexcept
{
    readCurrent (context, index, [] (const ScriptRuntime::MidiCursor& c) { return c.status & 240; });
}

void builtinMidiTrackIndex (ScriptCallContext& context, int32_t& index) noexcept
{
    // This is the track byte packed with the event, not cursor.track, which is 0 for every event
    // selected from the entry that holds all tracks.
    readCurrent (context, index,
                 [] (const ScriptRuntime::MidiCursor& c) { return static_cast<int32_t> (c.trackByte); });
}

void builtinMidiIndex (ScriptCallContext& context, int32_t& index) noexcept
{
    const bool file = currentFile (context) != nullptr;
    // The answer is -1 both without a file and with no event selected.
    result (context, index, 0, file ? context.runtime->midiCursor.index : -1);
}

void builtinMidiNoteLength (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* file = currentFile (context);
    int32_t length = 0;

    if (file != nullptr)
    {
        const auto& cursor = context.runtime->midiCursor;
        const auto* track = trackOf (*file, cursor.track - 1);

        // Statuses 144 to 159 are note-on messages on the 16 channels; for any other event the
        // length stays 0.
        if (track != nullptr && cursor.index >= 0 && cursor.status >= 144 && cursor.status <= 159)
        {
            for (int32_t i = cursor.index + 1; i < track->count; ++i)
            {
                const int32_t word = track->events[i * 2 + 1];

                // The note ends at the first later event with the same note number, the same track
                // byte and a status 16 lower, which is the note-off on the same channel: 144 is
                // matched by 128. The track byte keeps equal notes of different tracks apart in
                // the entry that holds all events.
                if (byteOf (word, 1) == cursor.byteOne && byteOf (word, 2) == cursor.status - 16 &&
                    byteOf (word, 3) == cursor.trackByte)
                {
                    // For a note at 480 whose note-off is at 720, the length is 240 ticks. If no
                    // matching event follows, it stays 0.
                    length = track->events[i * 2] - cursor.position;
                    break;
                }
            }
        }
    }

    result (context, index, 0, length);
}

//==============================================================================
// Data files.

void builtinLoadArray (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* variable = cell (context, index, 1, 2).reference;
    const auto& fileCell = cell (context, index, 2, 2);
    const bool byName = fileCell.reference != nullptr && fileCell.reference->isText();
    // The file is the last argument, so its cell is the one at index; the lookup must come before
    // result is called.
    const auto* file =
        context.runtime != nullptr
            ? context.runtime->findDataFile (byName ? context.cellText (index) : nullptr, fileCell.value)
            : nullptr;
    int32_t filled = 0;

    if (file != nullptr && variable != nullptr)
    {
        const int32_t elements = variable->getNumElements();

        if (variable->kind == 1 && variable->integers != nullptr)
        {
            // The shorter side decides: 4 values loaded into 10 elements fill the first 4, and the
            // other 6 keep what they held.
            filled = std::min (elements, file->data.length);
            std::copy_n (file->data.data, filled, variable->integers);
        }
        else if (variable->isText() && variable->texts != nullptr && file->text != nullptr)
        {
            // One line per element; a line longer than an element continues in the next one.
            constexpr int32_t maxLine = ScriptVariable::textSize - 1;
            // Each pass of the loop fills one element, until the text or the elements run out. The
            // text "a", an empty line and "b" fill three elements, the second of them with an
            // empty text.
            const char* at = file->text;

            while (*at != 0 && filled < elements)
            {
                // The elements lie one after another in a single block, each textSize characters
                // wide.
                char* element =
                    variable->texts + static_cast<std::size_t> (filled) * ScriptVariable::textSize;
                int32_t length = 0;

                while (*at != 0 && *at != '\n' && length < maxLine)
                {
                    // Carriage returns are dropped and do not count towards the length, so files
                    // with either kind of line ending load alike.
                    if (*at != '\r')
                        element[length++] = *at;

                    ++at;
                }

                // maxLine is one less than an element's size, which leaves room for this closing
                // zero.
                element[length] = 0;
                ++filled;

                // The line break is skipped only if the line ended at it. A line cut off for its
                // length goes on with its next character in the next element.
                if (*at == '\n')
                    ++at;
            }

            variable->kind = 3;
        }

        // The control is told even when nothing was filled.
        tellControl (variable);
    }

    result (context, index, 2, filled);
}

void builtinSaveArray (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* variable = integerVariable (cell (context, index, 1, 2));
    const int32_t fileIndex = integer (context, index, 2, 2);
    index -= 2;

    auto* file = context.runtime != nullptr ? context.runtime->findDataFile (nullptr, fileIndex) : nullptr;

    // Copies into the file's existing data and never past its length: 100 elements saved to a file
    // of 64 values write the first 64. A shorter array leaves the values after it as they were.
    if (variable != nullptr && file != nullptr && file->data.data != nullptr)
        std::copy_n (variable->integers, std::min (variable->getNumElements(), file->data.length),
                     file->data.data);
}
} // namespace OndrelEngine
