#include <engine/script_runtime.h>

#include <engine/containers/data_file.h>
#include <engine/containers/group.h>
#include <engine/containers/mapping.h>
#include <engine/containers/midi_file.h>
#include <engine/containers/mod_routing.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/script/script_context.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace OndrelEngine
{
namespace
{
constexpr int32_t zonesPerContainer = 1000000;

const ModuleList* instrumentList (const Instrument* instrument, Instrument::List list) noexcept
{
    return instrument != nullptr ? &instrument->getList (list) : nullptr;
}

/** The groups (for group >= 0) or the mappings (group < 0: mapping -group - 1), and the index. */
Mapping* containerOf (const Instrument* instrument, int32_t group) noexcept
{
    const auto* list = instrumentList (instrument, group >= 0 ? Instrument::List::groups : Instrument::List::mappings);
    const int32_t index = group >= 0 ? group : -group - 1;

    if (list == nullptr || index < 0 || index >= list->size())
        return nullptr;

    return static_cast<Mapping*> ((*list)[index]);
}
} // namespace

//==============================================================================
void ScriptRuntime::updateKeys (int32_t first, int32_t last, int32_t colour, const char* name) noexcept
{
    if (first < 0 || first > last || last > 127)
        return;

    for (int32_t key = first; key <= last; ++key)
    {
        if (colour >= 0)
            keyboard.colours[key] = (keyboard.colours[key] & ~31u) | (static_cast<uint32_t> (colour) & 31u);

        if (name != nullptr)
        {
            std::strncpy (keyboard.names[key], name, KeyboardDisplay::maxNameLength);
            keyboard.names[key][KeyboardDisplay::maxNameLength] = 0;
        }
    }

    ++keyboard.changeCount;
    ++keySelectionChangeCount;
}

void ScriptRuntime::setKeyColour (int32_t key, int32_t colour) noexcept
{
    updateKeys (key, key, colour, nullptr);
}

void ScriptRuntime::setKeySelected (int32_t key, bool selected) noexcept
{
    if (key < 0 || key > 127)
        return;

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
    if (name == nullptr || instrument == nullptr)
        return 0;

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
                    const int32_t id = c * zonesPerContainer + z + 1;
                    return list == Instrument::List::groups ? id : -id;
                }
            }
        }
    }

    return 0;
}

Zone* ScriptRuntime::zoneById (int32_t zoneId) const noexcept
{
    const bool inGroup = zoneId > 0;
    const int64_t magnitude = inGroup ? zoneId : -static_cast<int64_t> (zoneId);
    const auto container = static_cast<int32_t> (magnitude / zonesPerContainer);
    const auto zone = static_cast<int32_t> (magnitude % zonesPerContainer) - 1;
    const auto* owner = containerOf (instrument, inGroup ? container : -container - 1);

    if (owner == nullptr || zone < 0 || zone >= owner->zones.size())
        return nullptr;

    return static_cast<Zone*> (owner->zones[zone]);
}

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
    return static_cast<int32_t> (std::lround (record->sliceLength * 1000000.0 / beatsPerSecond));
}

int32_t ScriptRuntime::sliceTiming (int32_t zoneId, int32_t mode, int32_t slice) const noexcept
{
    const auto* zone = zoneById (zoneId);

    if (zone == nullptr || zone->slices.length < 1 || zone->sample == nullptr || zone->sample->sampleRate <= 0.0f)
        return 0;

    const int32_t count = std::min (zone->slices.data[0], zone->slices.length - 2);

    if (slice < 0 || slice >= count)
        return 0;

    const int32_t* bounds = zone->slices.data + 1;
    const double frames = mode == 1 ? bounds[slice] : static_cast<double> (bounds[slice + 1]) - bounds[slice];
    return static_cast<int32_t> (frames * 1000000.0 / zone->sample->sampleRate);
}

//==============================================================================
DataFile* ScriptRuntime::findDataFile (const char* name, int32_t index) const noexcept
{
    const auto* files = instrumentList (instrument, Instrument::List::dataFiles);

    if (files == nullptr)
        return nullptr;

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

        return nullptr;
    }

    return index >= 0 && index < files->size() ? static_cast<MidiFile*> ((*files)[index]) : nullptr;
}

int32_t ScriptRuntime::findMidiEvent (int32_t track, int32_t channel, int32_t start, int32_t command,
                                      bool byPosition) noexcept
{
    const auto* file = static_cast<const MidiFile*> (currentMidiFile);

    if (file == nullptr || file->getTrackIndex() == nullptr)
    {
        midiCursor.clearAll();
        return -1;
    }

    if (track + 1 < 0 || track + 1 > file->getNumTracks())
        return 0;

    const auto& entry = file->getTrackIndex()[track + 1];
    const auto* bytes = reinterpret_cast<const uint8_t*> (entry.events);
    int32_t first = std::max (start, 0);

    if (byPosition)
    {
        first = 0;

        while (first < entry.count && entry.events[first * 2] < start)
            ++first;
    }

    for (int32_t i = first; i < entry.count; ++i)
    {
        const uint8_t status = bytes[i * 8 + 6];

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

    midiCursor.clearEvent();
    return -1;
}

//==============================================================================
void ScriptRuntime::formatReal (ScriptCallContext& context, int32_t cellIndex, int32_t digits) noexcept
{
    float value;
    std::memcpy (&value, &context.cells[cellIndex].value, sizeof (value));
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", std::clamp (digits, 0, 10), static_cast<double> (value));
    context.setCellText (cellIndex, text);
}

void ScriptRuntime::setModDestination (int32_t group, int32_t routing, int32_t module, int32_t target,
                                       bool invert) noexcept
{
    if (group < 0 || group >= groupCount)
        return;

    auto* owner = static_cast<Group*> (containerOf (instrument, group));

    if (owner == nullptr || routing < 1 || routing > owner->modRoutings.size())
        return;

    int32_t destination = module * 256 + target - (module != 0 ? 1 : 0);

    if (invert)
        destination |= 1 << 18;

    static_cast<ModRouting*> (owner->modRoutings[routing - 1])->setCustomDest (destination);
}
} // namespace OndrelEngine
