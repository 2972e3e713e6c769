/*
 * Ties the top module of an instrument tree to its fields and child lists, and keeps the
 * controller assignments and meters that point into the tree. An edit enters at setValueAtPath,
 * which finds the row, reads a new child from text, takes the render lock if the row's flags ask
 * for it and calls setParameter; the instrument's own list rows go on to setListChild. Every way
 * out passes finishEdit, which releases the lock and reports a failure. A module removed by an
 * edit goes through destroyChild, so that no controller or meter still points at it.
 */
#include <engine/instrument.h>

#include <engine/containers/data_file.h>
#include <engine/containers/effect_bus.h>
#include <engine/containers/group.h>
#include <engine/containers/mapping.h>
#include <engine/containers/midi_file.h>
#include <engine/containers/script.h>
#include <engine/containers/voice_group.h>
#include <engine/containers/wavetable.h>
#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/engine_output.h>
#include <engine/engine_text.h>
#include <engine/module_factory.h>
#include <engine/render_lock.h>
#include <engine/sample_pool.h>
#include <engine/state_text.h>
#include <engine/stream_server.h>
#include <engine/value_path.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OndrelEngine
{
namespace
{
// Both values lie within the mask 0xe0000000, for which setValueAtPath takes the render lock on a
// prepared instrument. Only the bits of rebuildingList also make it run prepare again before the
// change.
constexpr uint32_t rebuildingList = 0xc0000000u;
constexpr uint32_t lockedList = 0x20000000u;

constexpr Param row (const char* name, const char* unit, double minimum, double defaultValue, double maximum,
                     int32_t type, int32_t kind, const char* items = nullptr)
{
    return {name, unit, minimum, defaultValue, maximum, 0u, 1, type, kind, items, nullptr};
}

/** A child list; items names the one module type the list holds. */
constexpr Param listRow (const char* name, uint32_t flags, const char* childType)
{
    return {name, nullptr, 0.0, 0.0, 0.0, flags, 0, ParameterType::ModuleRef, 0, childType, nullptr};
}

// The order is fixed: row i belongs to entry i of the storage array in the constructor, and
// setParameter switches on the row numbers. A row added here needs an entry there and moves the
// first list row of both tables.
#define SV_INSTRUMENT_COMMON_ROWS                                                                            \
    moduleTypeRow ("Instrument"), row ("Name", nullptr, 0, 0, 0, ParameterType::Text, 0),                    \
        row ("Blob Number", nullptr, 0, 1, 999, ParameterType::Integer, 0, "None"),                          \
        row ("Blob Path", nullptr, 0, 0, 0, ParameterType::Text, 0),                                         \
        row ("Volume", "dB", -100, 0.629961, 12.04, ParameterType::Normalized, 6),                           \
        row ("Tune", nullptr, -36, 0, 36, ParameterType::Real, 23),                                          \
        row ("Output", nullptr, 1, 1, 999, ParameterType::Integer, 0),                                       \
        row ("Voices", nullptr, 0, 0, 999, ParameterType::Integer, ParameterKind::Status),                   \
        row ("Sustain Pedal", nullptr, 0, 1, 3, ParameterType::Integer, 0, "Off|On|Latch|Damper"),           \
        row ("Glide", nullptr, 0, 0, 2, ParameterType::Integer, 0, "Off|On|Auto"),                           \
        row ("Default Keyswitch", nullptr, 0, 36, 127, ParameterType::Integer, 10),                          \
        row ("Pitch Bend Range", "semi", 0, 12, 96, ParameterType::Integer, 0),                              \
        row ("Active Events", nullptr, 0, 0, 99999, ParameterType::Integer, ParameterKind::Status),          \
        row ("Script Defines", nullptr, 0, 0, 0, ParameterType::Text, 0),                                    \
        row ("Overview Size", "points", 0, 0, 4000, ParameterType::Integer, 0, "-"),                         \
        row ("Simultaneous Max", "notes", 0, 0, 127, ParameterType::Integer, 0, "-"),                        \
        row ("Version", nullptr, 0, 0, 0, ParameterType::Text, ParameterKind::NotAssignable),                \
        row ("Editor Data", nullptr, 0, 0, 0, ParameterType::Text, ParameterKind::NotAssignable),            \
        row ("Group Solo", nullptr, 0, 0, 1, ParameterType::Integer, ParameterKind::Internal, "Off|On"),     \
        row ("Bus Solo", nullptr, 0, 0, 1, ParameterType::Integer, ParameterKind::Internal, "Off|On")

// The order must follow the values of List, because the constructor pairs the row at first list
// row + i with lists[i], and getListRow adds the List value to the same base.
#define SV_INSTRUMENT_LIST_ROWS                                                                              \
    listRow ("Groups", rebuildingList, "Group"), listRow ("Mappings", rebuildingList, "Mapping"),            \
        listRow ("Voice Groups", rebuildingList, "VoiceGroup"),                                              \
        listRow ("FX Busses", lockedList, "EffectBus"), listRow ("Wavetables", rebuildingList, "Wavetable"), \
        listRow ("MIDI Files", lockedList, "MidiFile"), listRow ("Data Files", lockedList, "DataFile"),      \
        listRow ("Scripts", rebuildingList, "Script")

const Param drumParams[] = {
    SV_INSTRUMENT_COMMON_ROWS,
    row ("Pitch Mod Range", "semi", 0, 12, 96, ParameterType::Integer, 0),
    SV_INSTRUMENT_LIST_ROWS,
    endOfParams,
};

// The play edition has no "Pitch Mod Range": its lists start one row earlier.
const Param playParams[] = {
    SV_INSTRUMENT_COMMON_ROWS,
    SV_INSTRUMENT_LIST_ROWS,
    endOfParams,
};

#undef SV_INSTRUMENT_COMMON_ROWS
#undef SV_INSTRUMENT_LIST_ROWS

// The common rows take 0 to 19. The play table goes on with its lists at 20; the other one has
// "Pitch Mod Range" at 20 and its lists from 21.
constexpr int32_t drumFirstListRow = 21;
constexpr int32_t playFirstListRow = 20;

bool isPlayEdition() noexcept
{
    return getEdition() == Edition::play;
}

bool isNumericType (int32_t type) noexcept
{
    return type == ParameterType::Normalized || type == ParameterType::Real || type == ParameterType::Integer;
}

// The stride with which setValueAtPath walks the caller's array, chosen by the type of the data
// passed in and not by the row's: three integers lie at bytes 0, 4 and 8, three reals at 0, 8 and
// 16.
int32_t elementSize (int32_t type) noexcept
{
    return type == ParameterType::Integer ? 4 : 8;
}

bool hasType (const Module& module, const char* typeName) noexcept
{
    return module.typeName != nullptr && typeName != nullptr && std::strcmp (module.typeName, typeName) == 0;
}

/** The class each list's code uses its children as ("Groups" holds Group objects, and so on). */
bool hasListClass (Instrument::List list, Module& module) noexcept
{
    // The type name is only a text, so it does not prove the class. The code after setListChild's
    // check uses static_cast, which would be undefined on an object of another class.
    switch (list)
    {
        case Instrument::List::groups:
            return dynamic_cast<Group*> (&module) != nullptr;
        case Instrument::List::mappings:
            return dynamic_cast<Mapping*> (&module) != nullptr;
        case Instrument::List::voiceGroups:
            return dynamic_cast<VoiceGroup*> (&module) != nullptr;
        case Instrument::List::fxBusses:
            return dynamic_cast<EffectBus*> (&module) != nullptr;
        case Instrument::List::wavetables:
            return dynamic_cast<Wavetable*> (&module) != nullptr;
        case Instrument::List::midiFiles:
            return dynamic_cast<MidiFile*> (&module) != nullptr;
        case Instrument::List::dataFiles:
            return dynamic_cast<DataFile*> (&module) != nullptr;
        case Instrument::List::scripts:
            return dynamic_cast<Script*> (&module) != nullptr;
    }

    return false;
}

// The cast is unchecked and relies on setListChild having refused modules of another class.
template <typename Child, typename Function> void forEach (const ModuleList& list, Function&& function)
{
    for (auto* module : list)
        function (*static_cast<Child*> (module));
}
} // namespace

//==============================================================================
Instrument::Instrument (void* parentObject) : Module (parentObject)
{
    runtime.setInstrument (this);
    voicePool.setVoiceGroups (&lists[static_cast<int> (List::voiceGroups)]);
    resetControllerState();

    const bool play = isPlayEdition();
    // Sized for the longer table; in the play edition the last entry stays null and unused. Entry
    // 0 is null because the module type row has no field here. The other entries are addresses of
    // members, so the value entries read and write the instrument's fields directly.
    void* storage[drumFirstListRow + numLists] = {
        nullptr,
        &name,
        &blobNumber,
        &blobPath,
        &volume,
        &tune,
        &output,
        &noVoices,
        &runtime.sustainPedal,
        &runtime.glide,
        &defaultKeyswitch,
        &pitchBendRange,
        &runtime.activeEventCount,
        &runtime.scriptDefines,
        &overviewSize,
        &simultaneousMax,
        &versionText,
        &editorData,
        &groupSolo,
        &busSolo,
    };

    const auto firstList = play ? playFirstListRow : drumFirstListRow;

    if (!play)
        storage[rowPitchModRange] = &pitchModRange;

    // List number 2 goes to entry 22 in the play edition and to entry 23 otherwise.
    for (int i = 0; i < numLists; ++i)
        storage[firstList + i] = &lists[i];

    setupParameters (play ? playParams : drumParams, storage, false);

    simultaneousMax = 0;
    // These stores bypass setParameter, which otherwise derives version from the text, so both are
    // set here. A new instrument thus carries the engine's version until the "Version" row is set.
    versionText = duplicateText (getEngineVersionText());
    version = parseVersion (getEngineVersionText());
}

Instrument::~Instrument()
{
    // Data borrowed from the additional state becomes the data files' own, so that they free it.
    forEach<DataFile> (lists[static_cast<int> (List::dataFiles)],
                       [] (DataFile& file) { file.markDataOwned(); });

    // A module holds a plain pointer to a meter that this vector owns. It is cleared only if it
    // still points at this meter, since the module may have been given another one. This must come
    // before the lists are cleared, because it reads the modules.
    for (auto& attached : meters)
        if (attached.module != nullptr && attached.module->meter == attached.meter.get())
            attached.module->meter = nullptr;

    meters.clear();
    // No voice may outlive the groups and zones it plays, nor leave its descriptors in the
    // streaming server's queue.
    voicePool.freeAll();

    if (pool != nullptr)
        pool->getServer().detachRequests();
    // The runtime's pointers to the current script and MIDI file are dropped before the lists free
    // those modules.
    runtime.setChangeCallback (nullptr);
    runtime.currentScript = nullptr;
    runtime.currentMidiFile = nullptr;

    // Children go in this order; each list frees its own last first.
    for (auto list : {List::dataFiles, List::midiFiles, List::wavetables, List::fxBusses, List::voiceGroups,
                      List::mappings, List::groups, List::scripts})
        lists[static_cast<int> (list)].clear();

    // updateVoicesEntry may have pointed this entry into the first voice group, which the loop
    // above has just freed. It goes back to the instrument's own field before anything walks the
    // entries again.
    values[rowVoices].values = &noVoices;
    freeTexts();
}

void Instrument::registerType()
{
    registerModuleType ("Instrument", &createModuleOf<Instrument>);
}

// The edition is asked for at each call, but the table was chosen once in the constructor. The
// edition must therefore not change while an instrument lives, or every list row would be off by
// one.
int32_t Instrument::getListRow (List list) noexcept
{
    return (isPlayEdition() ? playFirstListRow : drumFirstListRow) + static_cast<int32_t> (list);
}

int32_t Instrument::getPitchModRangeRow() noexcept
{
    // No row has index -1, so a comparison with this result fails in the play edition, where row
    // 20 is the "Groups" list.
    return isPlayEdition() ? -1 : static_cast<int32_t> (rowPitchModRange);
}

void Instrument::attachToPool (SamplePool* samplePool) noexcept
{
    pool = samplePool;

    if (pool == nullptr)
        return;

    // The size may have been set while pool was still null, when setParameter had nowhere to pass
    // it on.
    pool->overviewSize = overviewSize;

    // Zones read before the pool was known find their samples now; those bound already stay.
    for (auto list : {List::groups, List::mappings})
        for (auto* mapping : getList (list))
            static_cast<Mapping*> (mapping)->bindSamples (*pool);
}

//==============================================================================
int32_t Instrument::parseVersion (const char* text) noexcept
{
    // "2.1.15" becomes (2 << 24) + (1 << 16) + 15 = 33619983, so later versions compare as larger
    // numbers. Characters other than digits and dots are skipped, missing parts count as 0 and a
    // third dot ends the reading. The cap of 100000 keeps the multiplication by ten from wrapping
    // on a long run of digits.
    uint32_t parts[3] = {};
    int part = 0;

    for (const char* c = text != nullptr ? text : ""; *c != 0 && part < 3; ++c)
    {
        if (*c >= '0' && *c <= '9')
            parts[part] = std::min (parts[part] * 10u + static_cast<uint32_t> (*c - '0'), 100000u);
        else if (*c == '.')
            ++part;
    }

    // A component too large for its field is held at the field's largest value, so that it can
    // never spill into the component above it (a state text is outside input).
    return static_cast<int32_t> ((std::min (parts[0], 255u) << 24) + (std::min (parts[1], 255u) << 16) +
                                 std::min (parts[2], 65535u));
}

// List rows change ownership and go to setListChild. Other rows are stored by the base class
// first, and the values derived from them are brought up to date afterwards, so a refused store
// leaves the derived values alone.
bool Instrument::setParameter (int32_t rowIndex, const ValueRef& ref)
{
    const auto firstList = getListRow (List::groups);

    if (rowIndex >= firstList && rowIndex < firstList + numLists)
        return setListChild (static_cast<List> (rowIndex - firstList), ref);

    if (!Module::setParameter (rowIndex, ref))
        return false;

    switch (rowIndex)
    {
        case rowVolume:
            // The gain is four times the cube of the stored value: 0.5 gives 0.5 and 1.0 gives
            // 4.0, about 12.04 dB. The default 0.629961 is close to the cube root of a quarter;
            // the tolerance makes it, and a rounded 0.63, exactly 1.
            gain = std::fabs (volume - 0.63) <= 0.001 ? 1.0f
                                                      : static_cast<float> (4.0 * volume * volume * volume);
            break;
        // Twelve semitones make one octave, so a tune of -6 becomes -0.5.
        case rowTune:
            tuneOctaves = tune / 12.0;
            break;
        case rowPitchBendRange:
            bendRangeOctaves = static_cast<float> (pitchBendRange) / 12.0f;
            break;
        case rowVersion:
            version = parseVersion (versionText != nullptr && *versionText != 0 ? versionText
                                                                                : getEngineVersionText());
            break;
        case rowOverviewSize:
            if (pool != nullptr)
                pool->overviewSize = overviewSize;
            break;
        // This row cannot be a case label, because its number belongs to the first list in the
        // play edition.
        default:
            if (rowIndex == getPitchModRangeRow())
                modRangeOctaves = static_cast<float> (pitchModRange) / 12.0f;
            break;
    }

    return true;
}

// The result tells who owns the incoming module. After false it is still the caller's; after true
// the list has taken it or it has already been deleted. A null module pointer asks for the child
// at ref.slot to be removed.
bool Instrument::setListChild (List list, const ValueRef& ref)
{
    auto& children = lists[static_cast<int> (list)];
    auto* incoming = ref.value != nullptr ? *static_cast<Module* const*> (ref.value) : nullptr;
    const auto& param = parameters[getListRow (list)];

    // Each list holds one type, and the code below uses its children as that type.
    if (incoming != nullptr && (!hasType (*incoming, param.items) || !hasListClass (list, *incoming)))
        return false;

    // The first voice group can be neither replaced nor removed. The change is taken and dropped,
    // so the list owns (and frees) a module handed to it here, as it would after an insert.
    if (list == List::voiceGroups && children.size() > 0 && ref.slot == 0)
    {
        delete incoming;
        return true;
    }

    if (incoming != nullptr && list == List::groups)
        static_cast<Group*> (incoming)->setVoicePool (&voicePool);

    if (incoming != nullptr && engineContext != nullptr)
    {
        // A new child of a prepared instrument is prepared before it joins.
        if (list == List::groups)
            static_cast<Group*> (incoming)->prepare (*engineContext, &playHost, &voicePool);
        else if (list == List::mappings)
            static_cast<Mapping*> (incoming)->prepare (*engineContext);
        else if (list == List::fxBusses)
            static_cast<EffectBus*> (incoming)->prepare (*engineContext);
    }

    // applyChange hands back the module it displaced, which is out of the list but still alive
    // until destroyChild below.
    Module* removed = nullptr;

    if (!children.applyChange (ref, removed))
        return false;

    // Done only once the list has accepted the module. On a prepared instrument the wavetable is
    // also given the context's retired storage; otherwise it gets null.
    if (incoming != nullptr)
    {
        if (list == List::wavetables)
            static_cast<Wavetable*> (incoming)->build (
                engineContext != nullptr ? &engineContext->retiredStorage : nullptr);
        else if (list == List::midiFiles)
            static_cast<MidiFile*> (incoming)->indexTracks();
    }

    // Pointers to the displaced module are dropped before it is freed; the runtime would otherwise
    // keep the address of a deleted script or MIDI file.
    if (removed != nullptr)
    {
        if (list == List::midiFiles && runtime.currentMidiFile == removed)
            runtime.currentMidiFile = nullptr;

        if (list == List::scripts && runtime.currentScript == removed)
            runtime.currentScript = nullptr;

        // Its waiting callbacks must not resume into a script that is gone.
        if (list == List::scripts)
            runtime.reset();

        destroyChild (removed);
    }

    // State that depends on the number or order of children is worked out again. Solo has to be
    // recounted even on a removal: if the only soloed group goes, the remaining groups must learn
    // that no solo is active.
    switch (list)
    {
        case List::groups:
            runtime.groupCount = std::min (children.size(), static_cast<int32_t> (maxScriptGroups));
            updateConditionRanges();
            updateGroupSolo (false);
            break;
        case List::voiceGroups:
            updateVoicesEntry();
            break;
        case List::fxBusses:
            numberFxBusses();
            updateBusSolo (false);
            break;
        default:
            break;
    }

    return true;
}

// The assignments must be cleared first. Finding them means walking up the parent pointers from
// each assigned module to this child, which needs the whole subtree alive.
void Instrument::destroyChild (Module* child)
{
    assignController (-1, child, 0);
    delete child;
}

// Points the "Voices" row straight at the counter of the first voice group, so the row shows the
// live number without being written. Without a voice group it shows the instrument's own field.
void Instrument::updateVoicesEntry() noexcept
{
    const auto& voiceGroups = lists[static_cast<int> (List::voiceGroups)];
    values[rowVoices].values =
        voiceGroups.size() > 0 ? &static_cast<VoiceGroup*> (voiceGroups[0])->voices : &noVoices;
}

int Instrument::getVoiceCount() const noexcept
{
    // Reads through the row's entry, so it follows whichever counter updateVoicesEntry last chose.
    return *static_cast<const int32_t*> (values[rowVoices].values);
}

void Instrument::numberFxBusses() noexcept
{
    // All buses are renumbered after each change, because a removal shifts those behind it: when
    // the first of three goes, codes -2 and -3 become -1 and -2.
    const auto& buses = lists[static_cast<int> (List::fxBusses)];

    // A negative output names an FX bus: -1 shows as "FX Bus 1".
    for (int32_t i = 0; i < buses.size(); ++i)
        static_cast<EffectBus*> (buses[i])->positionCode = -(i + 1);
}

// With force set, the groups are told that a solo is active whether or not one of them has it. Two
// passes are needed, because a solo on the last group also affects the gain of the first.
void Instrument::updateGroupSolo (bool force) noexcept
{
    const auto& groups = lists[static_cast<int> (List::groups)];
    groupSolo = force ? 1 : 0;

    if (!force)
        forEach<Group> (groups, [this] (Group& group) { groupSolo |= group.solo == Group::soloOn ? 1 : 0; });

    forEach<Group> (groups, [this] (Group& group) { group.updateGain (groupSolo != 0); });
}

void Instrument::updateBusSolo (bool force) noexcept
{
    const auto& buses = lists[static_cast<int> (List::fxBusses)];
    // Works as updateGroupSolo does, for the FX buses.
    busSolo = force ? 1 : 0;

    if (!force)
        forEach<EffectBus> (buses, [this] (EffectBus& bus) { busSolo |= bus.solo == 1 ? 1 : 0; });

    forEach<EffectBus> (buses, [this] (EffectBus& bus) { bus.updateGain (busSolo != 0); });
}

//==============================================================================
bool Instrument::isInside (const Module* module, const Module* ancestor) const noexcept
{
    // Assigned modules lie in this instrument's tree, so the walk up ends at the instrument.
    for (auto* current = module; current != nullptr && current != this;
         current = static_cast<const Module*> (current->parent))
        if (current == ancestor)
            return true;

    // The loop stops before comparing the instrument itself, so an assignment to one of the
    // instrument's own rows is matched here.
    return module == ancestor;
}

// Controller -1 clears instead of assigning: with a null module everything, otherwise whatever
// refers to that module or a module below it. With a valid controller, a null module clears that
// controller alone.
bool Instrument::assignController (int32_t controller, Module* module, int32_t rowIndex)
{
    if (controller == -1)
    {
        for (auto& entry : controllers)
        {
            // Only the pair seen is cleared: a learn the audio thread completes meanwhile stays.
            auto* seen = entry.load (std::memory_order_acquire);

            if (seen != nullptr && (module == nullptr || (seen->module != nullptr && isInside (seen->module, module))))
                entry.compare_exchange_strong (seen, nullptr, std::memory_order_acq_rel);
        }

        // A detached meter stays in the vector with a null module, and a later call for a
        // particular module skips it.
        for (auto it = meters.begin(); it != meters.end(); ++it)
        {
            if (module != nullptr && (it->module == nullptr || !isInside (it->module, module)))
                continue;

            if (it->module != nullptr && it->module->meter == it->meter.get())
                it->module->meter = nullptr;

            it->meter->attach (nullptr, 0.0, 0.0);
            it->module = nullptr;
        }

        return true;
    }

    if (controller < 0 || controller >= numControllers)
        return false;

    if (module != nullptr)
    {
        // Row 0 holds the module type and cannot be assigned.
        if (rowIndex < 1 || rowIndex >= module->parameterCount)
            return false;

        const auto& param = module->parameters[rowIndex];

        // An assignment names a row but no element, so a row with several values is refused, as
        // are texts, lists and rows the user may not drive.
        if (param.count > 1 || !isNumericType (param.type) || param.kind == ParameterKind::Internal ||
            param.kind == ParameterKind::NotAssignable || param.kind == ParameterKind::Status)
            return false;
    }

    // Module and row are published together as one pointer, so a reader cannot see the module of
    // one assignment with the row of another. The release store makes the filled pair visible to
    // whoever loads the pointer with acquire.
    controllers[controller].store (module != nullptr ? internAssignment (module, rowIndex) : nullptr,
                                   std::memory_order_release);
    return true;
}

// Equal pairs share one address, so assigning the same row again adds nothing. The controllers
// keep these addresses and other threads may be reading them, so the container must not move its
// elements when it grows, and a pair is not erased when its controller is cleared.
const Instrument::ControllerAssignment* Instrument::internAssignment (Module* module, int32_t rowIndex)
{
    const std::lock_guard<std::mutex> guard (assignmentPairsLock);

    for (const auto& pair : assignmentPairs)
        if (pair.module == module && pair.row == rowIndex)
            return &pair;

    assignmentPairs.push_back ({module, rowIndex});
    return &assignmentPairs.back();
}

void Instrument::addMeter (std::unique_ptr<ModuleMeter> newMeter, Module* module)
{
    if (newMeter != nullptr)
        meters.push_back ({std::move (newMeter), module});
}

// Walks up from the module and puts one step in front for each level, made of the list's row name
// and the zero-based position. The first FX bus gives "FX Busses/0/", and the instrument itself
// gives an empty path.
std::string Instrument::getModulePath (const Module* module) const
{
    std::string path;

    for (auto* current = module; current != nullptr && current != this;)
    {
        auto* holder = static_cast<Module*> (current->parent);

        // The chain ended before reaching this instrument, so the steps gathered so far would not
        // lead anywhere from here.
        if (holder == nullptr)
            return {};

        std::string step;

        for (int32_t r = 0; r < holder->parameterCount && step.empty(); ++r)
        {
            if (holder->parameters[r].type != ParameterType::ModuleRef)
                continue;

            const auto& entry = holder->getValueEntries()[r];
            auto** children = static_cast<Module**> (entry.values);

            for (int32_t i = entry.count; --i >= 0;)
            {
                if (children[i] == current)
                {
                    step = std::string (holder->parameters[r].name) + "/" + std::to_string (i) + "/";
                    break;
                }
            }
        }

        // A module its parent does not hold adds nothing, and neither do its ancestors.
        if (step.empty())
            return path;

        path.insert (0, step);
        current = holder;
    }

    return path;
}

//==============================================================================
bool Instrument::setValueAtPath (const char* path, int32_t valueType, const void* valuesIn, int32_t count)
{
    // Each failure below returns through finishEdit, and a new one must do so too: a plain return
    // after the lock is taken would leave it held.
    const auto target = findValueAtPath (*this, path);

    if (!target.isFound())
        return finishEdit (target.getMessage(), path);

    if (target.row < 0)
        return finishEdit ("Path not found", path);

    auto& module = *target.module;
    const auto& param = module.parameters[target.row];
    const auto& entry = module.getValueEntries()[target.row];
    const bool isList = param.type == ParameterType::ModuleRef;

    // A count of 0 or more is a slot for one value: 3 sets slot 3. A negative count is a number of
    // values from slot 0: -4 sets slots 0 to 3. An index in the path overrides the starting slot
    // in both cases.
    int32_t start = count >= 0 ? count : 0;
    int32_t numValues = count >= 0 ? 1 : -count;

    if (target.index >= 0)
        start = target.index;

    // Types: a real may set a normalised row or a single integer; a text may set a child list.
    const bool sameType = valueType == param.type;
    const bool realToNormalized = valueType == ParameterType::Real && param.type == ParameterType::Normalized;
    const bool realToInteger =
        valueType == ParameterType::Real && param.type == ParameterType::Integer && numValues == 1;
    const bool textToList = valueType == ParameterType::Text && isList;

    if (!(sameType || realToNormalized || realToInteger || textToList) || valuesIn == nullptr)
        return finishEdit ("Wrong data type", path);

    const char* const* texts = static_cast<const char* const*> (valuesIn);

    if (isList)
    {
        // For a list the caller passes the text of a module tree; a null text removes the child.
        const bool removing = texts[0] == nullptr;

        // One slot past the last child is valid for a new child but not for a removal: with three
        // children, slot 3 takes a text and refuses a null.
        if (start < 0 || start > entry.count || (removing && start >= entry.count))
            return finishEdit ("Invalid index in path", path);

        numValues = 1;
    }
    else
    {
        if (start < 0 || start >= entry.count)
            return finishEdit ("Invalid index in path", path);

        // Values past the end of the row are dropped without an error: starting at slot 2 of 4, a
        // count of -4 stores two.
        numValues = std::min (numValues, entry.count - start);
    }

    // The new child is read before anything changes, so that a bad text leaves the tree alone.
    std::unique_ptr<Module> child;

    if (isList && texts[0] != nullptr)
    {
        // The subtree goes below `module`, so its depth counts from there: repeated edits must not
        // build a tree deeper than a state text may be.
        int32_t depthOfOwner = 1;

        // The instrument counts as 1 and a module directly in one of its lists as 2. The bound on
        // depth also ends the walk if the parents do not lead back to this instrument.
        for (const Module* m = &module; m != this && m != nullptr && depthOfOwner <= maxModuleDepth;
             m = static_cast<const Module*> (m->parent))
            ++depthOfOwner;

        child.reset (readModuleTree (texts[0], &module, depthOfOwner));

        if (child == nullptr)
            return finishEdit ("Deserialize failed", path);
    }

    // An instrument that is not prepared is not being rendered, so it needs no lock. The child has
    // already been read from its text, which keeps that work out of the time the lock is held.
    if ((param.flags & 0xe0000000u) != 0 && isPrepared())
    {
        if (renderLock == nullptr)
            return finishEdit ("AudioRenderLock missing", path);

        // lockState is 0 without the lock, 1 with it, and 2 once prepare has also run under it.
        if (lockState == 0)
        {
            // finishEdit compares this position with the clock at the end to see whether time went
            // by during the edit.
            lockPosition = engineContext->sampleClock.load (std::memory_order_relaxed);

            if (!renderLock->lock())
                return finishEdit ("AudioRenderLock failed", path);

            lockState = 1;
        }

        // prepare runs before the child joins, so it does not reach the new module; setListChild
        // prepares a new group, mapping or FX bus itself.
        if ((param.flags & rebuildingList) != 0 && lockState != 2)
        {
            rebuilding = true;
            prepare (engineContext);
            rebuilding = false;
            lockState = 2;
        }
    }

    bool stored = true;

    if (isList)
    {
        // ValueRef takes the address of a module pointer, so a plain copy is needed. On a removal
        // raw is null and the release does nothing.
        auto* raw = child.get();

        // The list's owner refuses a child of another type; the child is then still ours.
        if (module.setParameter (target.row, {&raw, start}))
            child.release();
        else
            stored = false;
    }
    else
    {
        auto* bytes = static_cast<const uint8_t*> (valuesIn);
        const auto step = elementSize (valueType);

        for (int32_t i = 0; i < numValues; ++i, bytes += step)
        {
            if (realToInteger)
            {
                double real;
                // The bytes are copied because the caller's pointer carries no promise of type or
                // alignment. 2.5 is stored as 3 and -2.5 as -3.
                std::memcpy (&real, bytes, sizeof (real));
                const auto integer = roundHalfAwayFromZero (real);
                stored = module.setParameter (target.row, {&integer, start + i}) && stored;
            }
            else
            {
                // The call stands before "&& stored" so that one refused value does not keep the
                // later ones from being stored.
                stored = module.setParameter (target.row, {bytes, start + i}) && stored;
            }
        }
    }

    return finishEdit (stored ? nullptr : "Wrong data type", path);
}

// parent is a void pointer and is read back as a Module, so whoever sets it must have converted
// from a Module pointer; the dynamic_cast then tells whether it is a pool.
SamplePool* Instrument::getSamplePool() const noexcept
{
    // Before it joins its pool, an instrument read into the pool finds it as its parent; one that a
    // damaged state text nested inside another module has no pool.
    return pool != nullptr ? pool : dynamic_cast<SamplePool*> (static_cast<Module*> (parent));
}

RetiredStorage* Instrument::getRetiredStorage() const noexcept
{
    // Only a prepared instrument is rendered; before that nothing reads what its modules replace.
    return engineContext != nullptr ? &engineContext->retiredStorage : nullptr;
}

bool Instrument::finishEdit (const char* message, const char* path)
{
    // Comes before the unlock, so that after an edit that took the lock the rebuild also happens
    // under it.
    if (mappingsDirty)
        rebuildPending();

    if (lockState != 0)
    {
        if (pool != nullptr)
            pool->requestedGeneration.fetch_add (1, std::memory_order_acq_rel);

        // If no event can be allocated the notice is dropped and the edit still completes; the
        // unlock below must be reached either way.
        if (auto* event = runtime.allocateEvent())
        {
            event->kind = ScriptEvent::structureChanged;
            runtime.queueEvent (event);
        }

        if (engineContext != nullptr)
        {
            // With the lock taken at 48000 and the clock now at 48512, a wait due at 48200 ran out
            // meanwhile and is reported. If the clock has not moved, no block was missed and
            // nothing is sent.
            const auto clock = engineContext->sampleClock.load (std::memory_order_relaxed);

            // The blocks the audio thread skipped while the lock was held count against the
            // scripts' waits: a wait is due at its own frame of the clock, which ran on, so the
            // callback resumes at the next block where it would have resumed without the edit
            // (at once when that frame has passed). A wait that ran out meanwhile, with the host
            // playing on, is told to the scripts ("on listener"): their callback is late.
            if (engineContext->playing != 0 && clock != lockPosition && runtime.hasWaitDueBy (clock))
                if (auto* event = runtime.allocateEvent())
                {
                    event->kind = ScriptEvent::waitReachedZero;
                    runtime.queueEvent (event);
                }
        }

        // The state is cleared while the lock is still held, and the unlock comes last, after the
        // events are queued.
        lockState = 0;
        renderLock->unlock();
    }

    // A null message means success. A failure prints the message and the path as two lines, the
    // second empty for a null path.
    if (message == nullptr)
        return true;

    EngineOutput::printLine (message);
    EngineOutput::printLine (path != nullptr ? path : "");
    return false;
}

} // namespace OndrelEngine
