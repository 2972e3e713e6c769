/*
 * Resolves the numbers and names a script passes in to keys, zones, files, modules and parameters
 * of the current instrument, then reads or changes what they name. Zone ids and module addresses
 * are packed integers: findZone and zoneById encode and decode the first kind, and resolveModule
 * splits the second by number range. Parameter values cross the script border as int32 millionths
 * through toScript and setNumber. Bad input is answered with null, 0, -1, false or no action, so
 * callers have to test what they get. Key edits and accepted parameter writes raise change
 * counters.
 */
#include <engine/script_runtime.h>

#include <engine/containers/data_file.h>
#include <engine/containers/effect_bus.h>
#include <engine/containers/group.h>
#include <engine/containers/mapping.h>
#include <engine/containers/midi_file.h>
#include <engine/containers/mod_routing.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/modulation/mod_source.h>
#include <engine/module.h>
#include <engine/script/script_context.h>
#include <engine/script/script_program.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace OndrelEngine
{
namespace
{
// Radix of a zone id: container index times this, plus the one-based zone position. Zone index 4
// of group 2 is 2000005, and the same place in mapping 2 is -2000005.
constexpr int32_t zonesPerContainer = 1000000;

const ModuleList* instrumentList (const Instrument* instrument, Instrument::List list) noexcept
{
    return instrument != nullptr ? &instrument->getList (list) : nullptr;
}

/** The groups (for group >= 0) or the mappings (group < 0: mapping -group - 1), and the index. */
Mapping* containerOf (const Instrument* instrument, int32_t group) noexcept
{
    // Groups and mappings share one signed number: 0 is group 0, -1 is mapping 0 and -2 is mapping
    // 1.
    const auto* list =
        instrumentList (instrument, group >= 0 ? Instrument::List::groups : Instrument::List::mappings);
    const int32_t index = group >= 0 ? group : -group - 1;

    if (list == nullptr || index < 0 || index >= list->size())
        return nullptr;

    // The cast to Mapping works for both lists because Group derives from it; callers that need a
    // Group cast again, after making sure the number was not negative.
    return static_cast<Mapping*> ((*list)[index]);
}
} // namespace

//==============================================================================
void ScriptRuntime::updateKeys (int32_t first, int32_t last, int32_t colour, const char* name) noexcept
{
    // The whole range is checked before anything is written, so a bad range changes no key and
    // leaves the counters alone.
    if (first < 0 || first > last || last > 127)
        return;

    for (int32_t key = first; key <= last; ++key)
    {
        // A negative colour keeps the present one. Otherwise the low five bits are replaced and
        // the upper bits of the entry survive: colour 37 is stored as 5.
        if (colour >= 0)
            keyboard.colours[key] = (keyboard.colours[key] & ~31u) | (static_cast<uint32_t> (colour) & 31u);

        if (name != nullptr)
        {
            // strncpy leaves no terminator when the name fills the limit, so the last position is
            // zeroed separately. A longer name is cut at maxNameLength.
            std::strncpy (keyboard.names[key], name, KeyboardDisplay::maxNameLength);
            keyboard.names[key][KeyboardDisplay::maxNameLength] = 0;
        }
    }

    // Raised once for a call, however many keys it covered.
    ++keyboard.changeCount;
    ++keySelectionChangeCount;
}

void ScriptRuntime::setKeyColour (int32_t key, int32_t colour) noexcept
{
    // The null name makes updateKeys leave the key's text as it is.
    updateKeys (key, key, colour, nullptr);
}

void ScriptRuntime::setKeySelected (int32_t key, bool selected) noexcept
{
    if (key < 0 || key > 127)
        return;

    // Selections are packed eight keys to a byte: key 60 is bit 4 of byte 7.
    const auto bit = static_cast<uint8_t> (1u << (key % 8));

    if (selected)
        selectedKeys[key / 8] |= bit;
    else
        selectedKeys[key / 8] &= static_cast<uint8_t> (~bit);

    ++keyboard.changeCount;
    ++keySelectionChangeCount;
}

//==============================================================================
int32_t ScriptRuntime::findZone (const char* name) const noexcept
{
    // 0 serves as "not found" because the one-based zone position keeps real ids away from it.
    if (name == nullptr || instrument == nullptr)
        return 0;

    // Groups are searched before mappings and the first match wins, so a sample name used in both
    // yields the group's zone.
    for (const auto list : {Instrument::List::groups, Instrument::List::mappings})
    {
        const auto& containers = instrument->getList (list);

        for (int32_t c = 0; c < containers.size(); ++c)
        {
            const auto& zones = static_cast<Mapping*> (containers[c])->zones;

            for (int32_t z = 0; z < zones.size(); ++z)
            {
                const auto* zone = static_cast<const Zone*> (zones[z]);

                if (zone->sampleName != nullptr && std::strcmp (zone->sampleName, name) == 0)
                {
                    // The + 1 also lets the first zone of mapping 0 be told from "none": it
                    // becomes -1, where a zero-based position would give 0 for both lists.
                    const int32_t id = c * zonesPerContainer + z + 1;
                    return list == Instrument::List::groups ? id : -id;
                }
            }
        }
    }

    return 0;
}

// Reverses the packing done by findZone. Ids that were never handed out, such as 0 or 1000000,
// give a zone index of -1 and end as null.
Zone* ScriptRuntime::zoneById (int32_t zoneId) const noexcept
{
    const bool inGroup = zoneId > 0;
    // Widened before the sign is turned, since the lowest int32 has no positive counterpart in 32
    // bits.
    const int64_t magnitude = inGroup ? zoneId : -static_cast<int64_t> (zoneId);
    const auto container = static_cast<int32_t> (magnitude / zonesPerContainer);
    const auto zone = static_cast<int32_t> (magnitude % zonesPerContainer) - 1;
    // A mapping index is turned back into the negative form containerOf expects: index 0 becomes
    // -1.
    const auto* owner = containerOf (instrument, inGroup ? container : -container - 1);

    if (owner == nullptr || zone < 0 || zone >= owner->zones.size())
        return nullptr;

    return static_cast<Zone*> (owner->zones[zone]);
}

// Answers two questions by the value of zone: below 1 it returns the number of zones, otherwise
// the scaled length of that one-based zone. A missing container or zone gives -1.
int32_t ScriptRuntime::zoneInfo (int32_t group, int32_t zone) const noexcept
{
    const auto* owner = containerOf (instrument, group);

    if (owner == nullptr)
        return -1;

    if (zone < 1)
        return owner->zones.size();

    if (zone > owner->zones.size())
        return -1;

    const auto* record = static_cast<const Zone*> (owner->zones[zone - 1]);
    // The slice length is divided by beatsPerSecond and scaled by a million, so a length of 4 at 2
    // beats per second returns 2000000.
    return static_cast<int32_t> (std::lround (record->sliceLength * 1000000.0 / beatsPerSecond));
}

// Returns where a slice starts (mode 1) or how long it is (other modes), in microseconds of the
// sample's own rate. Slices are counted from zero, and whatever cannot be resolved gives 0.
int32_t ScriptRuntime::sliceTiming (int32_t zoneId, int32_t mode, int32_t slice) const noexcept
{
    const auto* zone = zoneById (zoneId);

    if (zone == nullptr || zone->slices.length < 1 || zone->sample == nullptr ||
        zone->sample->sampleRate <= 0.0f)
        return 0;

    // The array holds the slice count followed by the bounds, and n slices need n + 1 bounds. The
    // stored count is therefore capped at length - 2: six elements allow at most four slices. An
    // array of one element gives -1, which the next test turns away for any slice.
    const int32_t count = std::min (zone->slices.data[0], zone->slices.length - 2);

    if (slice < 0 || slice >= count)
        return 0;

    const int32_t* bounds = zone->slices.data + 1;
    // One bound becomes double before the subtraction, so the difference is not taken in int32. At
    // 44100 frames a second, 22050 frames come out as 500000.
    const double frames = mode == 1 ? bounds[slice] : static_cast<double> (bounds[slice + 1]) - bounds[slice];
    return static_cast<int32_t> (frames * 1000000.0 / zone->sample->sampleRate);
}

//==============================================================================
DataFile* ScriptRuntime::findDataFile (const char* name, int32_t index) const noexcept
{
    const auto* files = instrumentList (instrument, Instrument::List::dataFiles);

    if (files == nullptr)
        return nullptr;

    // A name that matches nothing falls through to the index, unlike in findMidiFile.
    if (name != nullptr)
    {
        for (auto* module : *files)
        {
            auto* file = static_cast<DataFile*> (module);

            if (file->name != nullptr && std::strcmp (file->name, name) == 0)
                return file;
        }
    }

    return index >= 0 && index < files->size() ? static_cast<DataFile*> ((*files)[index]) : nullptr;
}

// With a name, the index is purely an output: it receives the position of the match and keeps its
// old value when there is none. Without a name it is the input.
MidiFile* ScriptRuntime::findMidiFile (const char* name, int32_t& index) const noexcept
{
    const auto* files = instrumentList (instrument, Instrument::List::midiFiles);

    if (files == nullptr)
        return nullptr;

    if (name != nullptr)
    {
        for (int32_t i = 0; i < files->size(); ++i)
        {
            auto* file = static_cast<MidiFile*> ((*files)[i]);

            if (file->name != nullptr && std::strcmp (file->name, name) == 0)
            {
                index = i;
                return file;
            }
        }

        // No fallback to the index here: a wrong name must not select some other file.
        return nullptr;
    }

    return index >= 0 && index < files->size() ? static_cast<MidiFile*> ((*files)[index]) : nullptr;
}

// Finds the next event of one kind in a track of the current file and records it in midiCursor.
// start is an event index, or a position when byPosition is set. Returns the position of the
// event, or -1 when none is left; a negative channel accepts all sixteen.
int32_t ScriptRuntime::findMidiEvent (int32_t track, int32_t channel, int32_t start, int32_t command,
                                      bool byPosition) noexcept
{
    const auto* file = static_cast<const MidiFile*> (currentMidiFile);

    if (file == nullptr || file->getTrackIndex() == nullptr)
    {
        midiCursor.clearAll();
        return -1;
    }

    // Track numbers are shifted by one, so -1 selects the first index entry and the index has
    // getNumTracks() + 1 entries. A track outside that range returns 0 and leaves the cursor where
    // it was.
    if (track + 1 < 0 || track + 1 > file->getNumTracks())
        return 0;

    const auto& entry = file->getTrackIndex()[track + 1];
    // Each event takes two 32-bit values, eight bytes: the position first, then four single bytes
    // read at offsets 4 to 7.
    const auto* bytes = reinterpret_cast<const uint8_t*> (entry.events);
    int32_t first = std::max (start, 0);

    if (byPosition)
    {
        first = 0;

        // Stops at the first event at or after start, which is the right place as long as the
        // events are in ascending position.
        while (first < entry.count && entry.events[first * 2] < start)
            ++first;
    }

    for (int32_t i = first; i < entry.count; ++i)
    {
        const uint8_t status = bytes[i * 8 + 6];

        // The upper half of the status byte is the command and the lower half the channel: 146
        // matches command 144 on channel 2. The command must be passed with its low four bits
        // clear, or nothing matches.
        if ((status & 240) == command && (channel < 0 || (status & 15) == channel))
        {
            midiCursor.track = track + 1;
            midiCursor.index = i;
            midiCursor.position = entry.events[i * 2];
            midiCursor.byteTwo = bytes[i * 8 + 4];
            midiCursor.byteOne = bytes[i * 8 + 5];
            midiCursor.status = status;
            midiCursor.trackByte = bytes[i * 8 + 7];
            return midiCursor.position;
        }
    }

    // Only the event part is cleared when the track runs out, whereas a missing file clears the
    // whole cursor.
    midiCursor.clearEvent();
    return -1;
}

//==============================================================================
void ScriptRuntime::formatReal (ScriptCallContext& context, int32_t cellIndex, int32_t digits) noexcept
{
    float value;
    // The cell's value slot carries the bits of a float, so they are copied across rather than
    // converted as a number.
    std::memcpy (&value, &context.cells[cellIndex].value, sizeof (value));
    char text[64];
    // With ten decimals at most, the largest float needs 39 digits, a point, ten decimals and a
    // sign, 51 characters, which fits the buffer.
    std::snprintf (text, sizeof (text), "%.*f", std::clamp (digits, 0, 10), static_cast<double> (value));
    context.setCellText (cellIndex, text);
}

void ScriptRuntime::setModDestination (int32_t group, int32_t routing, int32_t module, int32_t target,
                                       bool invert) noexcept
{
    // Negative numbers have to be turned away here: containerOf would read them as mappings, and
    // the cast to Group below would then be wrong.
    if (group < 0 || group >= groupCount)
        return;

    auto* owner = static_cast<Group*> (containerOf (instrument, group));

    if (owner == nullptr || routing < 1 || routing > owner->modRoutings.size())
        return;

    // Packs module and target into one number. Module 2 with target 3 gives 514, while module 0
    // with target 3 stays 3, because the one is subtracted only for a nonzero module.
    int32_t destination = module * 256 + target - (module != 0 ? 1 : 0);

    // The invert flag sits in bit 18, above the packed number for module values below 1024.
    if (invert)
        destination |= 1 << 18;

    static_cast<ModRouting*> (owner->modRoutings[routing - 1])->setCustomDest (destination);
}
//==============================================================================
namespace
{
// Child numbers within a container: filters or effects start at 0, then conditions, modulation
// sources and zones follow from their bases. Child 2050 is modulation source 2 and child 4096 is
// zone 0.
constexpr int32_t conditionBase = 1024, modSourceBase = 2048, zoneBase = 4096;
// Container numbers start with groups at 0, and each base opens the range of the next kind, up to
// the base after it. Container 1048578 is bus 2.
constexpr int32_t busBase = 1048576, mappingBase = 2097152, voiceGroupBase = 4194304;
constexpr int32_t midiBase = 16777216, dataBase = 33554432, scriptBase = 67108864;

Module* childAt (const ModuleList& list, int32_t index) noexcept
{
    return index >= 0 && index < list.size() ? list[index] : nullptr;
}

/** The entry of a numeric row of a module, or null. */
const Param* numericRow (const Module& module, int32_t parameter) noexcept
{
    // Row 0 is refused along with numbers past the end, so scripts cannot reach a module's first
    // row by number.
    if (parameter < 1 || parameter >= module.parameterCount)
        return nullptr;

    const auto& row = module.parameters[parameter];
    const bool numeric = row.type == ParameterType::Normalized || row.type == ParameterType::Real ||
                         row.type == ParameterType::Integer;
    return numeric ? &row : nullptr;
}

// Converts to the millionths scripts calculate in: 0.5 becomes 500000. The range ends near
// 2147.48, and larger values stick at the int32 limit.
int32_t toScript (double value) noexcept
{
    const double scaled = std::round (value * 1000000.0);

    // Only NaN differs from itself. It has to be caught before the cast, as clamp would let it
    // through.
    if (!(scaled == scaled))
        return 0;

    return static_cast<int32_t> (std::clamp (scaled, -2147483648.0, 2147483647.0));
}

// The caller passes the row from numericRow, because the type decides whether setParameter is
// given an int32_t or a double to read. Integer rows round halves away from zero: 2500000 is
// stored as 3.
bool setNumber (Module& module, const Param& row, int32_t parameter, int32_t slot, int32_t value) noexcept
{
    const double number = value / 1000000.0;

    if (row.type == ParameterType::Integer)
    {
        const auto integer = static_cast<int32_t> (std::lround (number));
        return module.setParameter (parameter, {&integer, slot});
    }

    return module.setParameter (parameter, {&number, slot});
}
} // namespace

// Turns a script's address into a module; -1 means "not given" for child and routing, and
// container -1 is the instrument itself. Child and routing exclude each other, and a routing
// exists only under a group. Numbers that fall in no range, or past the end of a list, give null.
Module* ScriptRuntime::resolveModule (int32_t container, int32_t child, int32_t routing,
                                      bool& shifted) const noexcept
{
    shifted = false;

    if (instrument == nullptr)
        return nullptr;

    const auto list = [this] (Instrument::List which) -> const ModuleList&
    { return instrument->getList (which); };
    Module* owner = nullptr;

    if (container == -1)
        owner = instrument;
    else if (container >= 0 && container < busBase)
        owner = childAt (list (Instrument::List::groups), container);
    else if (container >= busBase && container < mappingBase)
        owner = childAt (list (Instrument::List::fxBusses), container - busBase);
    else if (container >= mappingBase && container < voiceGroupBase)
        owner = childAt (list (Instrument::List::mappings), container - mappingBase);
    else if (container >= voiceGroupBase && container < midiBase)
        owner = childAt (list (Instrument::List::voiceGroups), container - voiceGroupBase);
    else if (container >= midiBase && container < dataBase)
        owner = childAt (list (Instrument::List::midiFiles), container - midiBase);
    else if (container >= dataBase && container < scriptBase)
        owner = childAt (list (Instrument::List::dataFiles), container - dataBase);
    else if (container >= scriptBase)
        owner = childAt (list (Instrument::List::scripts), container - scriptBase);

    // With no child asked for, the answer is the container itself or one of a group's modulation
    // routings.
    if (owner == nullptr || child == -1)
    {
        if (owner == nullptr || routing == -1)
            return owner;

        const bool isGroup = container >= 0 && container < busBase;
        return isGroup ? childAt (static_cast<Group*> (owner)->modRoutings, routing) : nullptr;
    }

    if (routing != -1)
        return nullptr;

    const bool isGroup = container >= 0 && container < busBase;
    const bool isBus = container >= busBase && container < mappingBase;
    const bool isMapping = container >= mappingBase && container < voiceGroupBase;

    // Buses are settled first because their effects use the same low child numbers as a group's
    // filters.
    if (isBus)
        return child >= 0 && child < conditionBase ? childAt (static_cast<EffectBus*> (owner)->effects, child)
                                                   : nullptr;

    if (isMapping || isGroup)
    {
        // Zones are the one child kind that groups and mappings have in common, so this test comes
        // before mappings are turned away.
        if (child >= zoneBase && child < busBase)
            return childAt (static_cast<Mapping*> (owner)->zones, child - zoneBase);

        if (!isGroup)
            return nullptr;

        auto* group = static_cast<Group*> (owner);

        if (child >= 0 && child < conditionBase)
            return childAt (group->filters, child);

        if (child >= conditionBase && child < modSourceBase)
            return childAt (group->conditions, child - conditionBase);

        if (child >= modSourceBase && child < zoneBase)
            return childAt (group->modSources, child - modSourceBase);
    }

    // Reached for the remaining container kinds, which have no addressable children, and for group
    // children outside the ranges above.
    return nullptr;
}

// A null meter counts as failure, so this call cannot be used to take a meter off a module.
bool ScriptRuntime::attachMeter (ModuleMeter* meter, int32_t container, int32_t child) noexcept
{
    bool shifted = false;
    auto* module = meter != nullptr ? resolveModule (container, child, -1, shifted) : nullptr;

    if (module == nullptr)
        return false;

    module->setMeter (meter);
    return true;
}

namespace
{
/** Writes a waveform control's binding as its row text. Scripts call this on the audio thread,
    so the text is put together in place, without formatting functions that may allocate. */
void writeWaveformText (ScriptControl& control) noexcept
{
    char text[ScriptControl::textSize] = {};
    char* at = text;
    // One byte is held back, so the zero-filled buffer keeps its terminator even when the text is
    // cut.
    char* const end = text + sizeof (text) - 1;

    const auto append = [&] (const char* label, int32_t value)
    {
        for (; *label != 0 && at < end; ++label)
            *at++ = *label;

        // When a number does not fit, to_chars returns the end pointer, and the appends that
        // follow then add nothing.
        at = std::to_chars (at, end, value).ptr;
    };

    append ("group ", control.waveformGroup);
    append (" zone ", control.waveformZone);
    append (" start ", control.waveformView[0]);
    append (" end ", control.waveformView[1]);
    append (" gain ", control.waveformView[2]);
    // The whole buffer is copied, so nothing of a longer earlier text remains.
    std::memcpy (control.displayText, text, sizeof (text));
}
} // namespace

// Binds the control to a group and its first zone. Group -1 unbinds it, while any other negative
// number or a missing group is refused and leaves the control untouched.
bool ScriptRuntime::attachWaveform (ScriptControl& control, int32_t group) noexcept
{
    const auto* owner = group >= 0 ? containerOf (instrument, group) : nullptr;

    if (control.valueType != ScriptControl::waveformValue || (group != -1 && owner == nullptr))
        return false;

    control.waveformGroup = group;
    // The id of the group's first zone, so group 2 gives 2000001. An empty group gives 0, meaning
    // no zone.
    control.waveformZone = owner != nullptr && owner->zones.size() > 0 ? group * zonesPerContainer + 1 : 0;
    writeWaveformText (control);
    return true;
}

// An unknown zone id still counts as success: it clears the binding to zone 0 and group -1.
bool ScriptRuntime::attachWaveformZone (ScriptControl& control, int32_t zoneId) noexcept
{
    if (control.valueType != ScriptControl::waveformValue)
        return false;

    const bool found = zoneById (zoneId) != nullptr;
    control.waveformZone = found ? zoneId : 0;
    // A mapping's zone belongs to no group.
    control.waveformGroup = found && zoneId > 0 ? zoneId / zonesPerContainer : -1;
    writeWaveformText (control);
    return true;
}

// Start and end are millionths of the whole sample and are clamped to it; gain has a lower limit
// alone.
bool ScriptRuntime::setWaveform (ScriptControl& control, int32_t start, int32_t end, int32_t gain) noexcept
{
    if (control.valueType != ScriptControl::waveformValue)
        return false;

    constexpr int32_t wholeSample = 1000000;
    control.waveformView[0] = std::clamp (start, 0, wholeSample);
    control.waveformView[1] = std::clamp (end, 0, wholeSample);
    control.waveformView[2] = std::max (gain, 0);
    writeWaveformText (control);
    return true;
}

// Reads or writes one numeric parameter in script units. A write returns 0 whether or not it was
// accepted; a read returns the first value and, for a parameter with several, also fills the
// caller's array.
int32_t ScriptRuntime::moduleParameter (Module& module, int32_t parameter, int32_t value,
                                        ScriptVariable* variable, bool write) noexcept
{
    const auto* row = numericRow (module, parameter);

    if (row == nullptr)
        return 0;

    if (write)
    {
        // A change that rebuilds the render structures allocates: not from a running script.
        if ((row->flags & ParameterFlags::RebuildsRendering) != 0)
            return 0;

        if (setNumber (module, *row, parameter, 0, value))
        {
            // Counted and announced only after the module accepted the value, so a refused write
            // causes no update.
            ++module.changeCount;
            notifyParameterChanged (&module, parameter);
        }

        return 0;
    }

    const int32_t count = module.getValueEntries()[parameter].count;

    // The copy stops at the shorter of the two lengths, so a small script array receives just the
    // leading values.
    if (count > 1 && variable != nullptr && variable->kind <= 1 && variable->integers != nullptr)
        for (int32_t i = 0; i < std::min (count, variable->getNumElements()); ++i)
            variable->integers[i] = toScript (module.getNumber (parameter, i));

    return toScript (module.getNumber (parameter, 0));
}

// Transfers several values in one call, with values as source or destination according to write.
// Returns how many slots were gone through, after capping count to what the parameter holds.
int32_t ScriptRuntime::moduleParameters (Module& module, int32_t parameter, int32_t* values, int32_t count,
                                         bool write) noexcept
{
    const auto* row = numericRow (module, parameter);

    if (row == nullptr || values == nullptr || count <= 0)
        return 0;

    const int32_t n = std::min (count, module.getValueEntries()[parameter].count);

    if (write && (row->flags & ParameterFlags::RebuildsRendering) != 0)
        return 0;

    for (int32_t i = 0; i < n; ++i)
    {
        if (write)
            setNumber (module, *row, parameter, i, values[i]);
        else
            values[i] = toScript (module.getNumber (parameter, i));
    }

    // A block write raises the counter and notifies once, not once a slot.
    if (write && n > 0)
    {
        ++module.changeCount;
        notifyParameterChanged (&module, parameter);
    }

    return n;
}

// Reorders a bus's effects by the slot numbers given, moving pointers in place without allocation.
// Slots not named follow in their former order: with four effects and the list 2, 0, 2, 1 the
// result is 2, 0, 1, 3, because reading stops at the repeated 2.
void ScriptRuntime::changeEffectOrder (int32_t chain, const int32_t* slots, int32_t count) noexcept
{
    constexpr int32_t maxSlots = 64;

    // Takes a plain bus index as well as a container number: 1048577 and 1 both mean bus 1.
    if (chain >= busBase && chain < mappingBase)
        chain -= busBase;

    auto* bus = static_cast<EffectBus*> (
        instrument != nullptr ? childAt (instrument->getList (Instrument::List::fxBusses), chain) : nullptr);

    if (bus == nullptr || slots == nullptr)
        return;

    auto& effects = bus->effects;
    // Effects beyond the first 64 stay where they are.
    const int32_t size = std::min (effects.size(), maxSlots);
    Module* reordered[maxSlots] = {};
    bool taken[maxSlots] = {};
    int32_t placed = 0;

    for (int32_t k = 0; k < std::min (count, size); ++k)
    {
        const int32_t slot = slots[k];

        if (slot < 0 || slot >= size || taken[slot])
            break;

        taken[slot] = true;
        reordered[placed++] = effects[slot];
    }

    // This pass puts each remaining slot in exactly once, so placed ends equal to size and no
    // effect is lost or doubled by the copy.
    for (int32_t slot = 0; slot < size; ++slot)
        if (!taken[slot])
            reordered[placed++] = effects[slot];

    std::copy_n (reordered, size, effects.items);
}

void ScriptRuntime::restartModSource (ModSourceVoiceState& slot) noexcept
{
    const auto* source = slot.source;

    if (source != nullptr && engineContext != nullptr)
    {
        slot.start (*source, *engineContext);
        return;
    }

    // Without a source or an engine context nothing can start, so the state goes back to its
    // defaults. The source pointer was read beforehand and is put back, since the reset wipes it.
    slot = ModSourceVoiceState{};
    slot.source = source;
}

} // namespace OndrelEngine
