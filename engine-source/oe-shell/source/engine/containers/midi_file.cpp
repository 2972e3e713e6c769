#include <engine/containers/midi_file.h>

#include <engine/engine_context.h>
#include <engine/engine_output.h>
#include <engine/instrument.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;

int32_t byteOf (int32_t word, int index) noexcept
{
    return static_cast<int32_t> ((static_cast<uint32_t> (word) >> (8 * index)) & 0xffu);
}
} // namespace

RetiredStorage* findRetiredStorage (const Module& module) noexcept
{
    auto* instrument = dynamic_cast<Instrument*> (findContainerHost (&module));
    auto* context = instrument != nullptr ? instrument->getEngineContext() : nullptr;
    return context != nullptr ? &context->retiredStorage : nullptr;
}

bool growDataList (Module& owner, IntegerList& list, int32_t row, int32_t slot,
                   int32_t firstCapacity) noexcept
{
    if (slot < 0 || slot >= IntegerList::maximumLength)
    {
        // A state text or a script asked for it; the audio thread must not print.
        if (!EngineOutput::isOnAudioThread())
        {
            char line[160];
            std::snprintf (line, sizeof (line),
                           "%s \"Data\": slot %d refused, a list holds at most %d values",
                           owner.typeName != nullptr ? owner.typeName : "module", static_cast<int> (slot),
                           static_cast<int> (IntegerList::maximumLength));
            EngineOutput::printLine (line);
        }

        return false;
    }

    if (slot < list.length)
        return true;

    int64_t capacity = list.capacity > 0 ? list.capacity : firstCapacity;

    while (capacity <= slot)
        capacity += capacity / 2;

    if (capacity > IntegerList::maximumLength)
        capacity = IntegerList::maximumLength;

    // The replaced block is held back until the row entry points at the new one: a block that
    // starts after the retirement must not still find the old pointer.
    struct Replaced
    {
        static void keep (void* owner, int32_t* block) noexcept
        {
            static_cast<Replaced*> (owner)->block = block;
        }
        int32_t* block = nullptr;
    } replaced;

    list.setRetiredBlockHook ({&Replaced::keep, &replaced});
    const bool grown = list.reserve (static_cast<int32_t> (capacity)) && list.setLength (slot + 1);
    list.setRetiredBlockHook ({});

    if (row < owner.parameterCount)
        list.publish (owner.values[row]);

    RetiredStorage::retireOrFree (findRetiredStorage (owner), replaced.block,
                                  [] (void* block) noexcept { delete[] static_cast<int32_t*> (block); });
    return grown;
}

// clang-format off
const Param MidiFile::table[] = {
    moduleTypeRow ("MidiFile"),
    {"Name", nullptr, 0, 0, 0, 0, 1, PT::Text, 0, nullptr, nullptr},
    {"Tracks", nullptr, 0, 0, 255, 0, 1, PT::Integer, 2, nullptr, nullptr},
    {"Data", nullptr, 0, 0, 0, 0, 0, PT::Integer, 15, nullptr, nullptr},
    {"File Path", nullptr, 0, 0, 0, 0, 1, PT::Text, 0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

MidiFile::MidiFile (void* parentObject) noexcept : Module (parentObject)
{
    void* storage[] = {nullptr, &name, &tracks, nullptr, &filePath};
    setupParameters (table, storage, false);
}

MidiFile::~MidiFile()
{
    delete[] trackIndex;
    delete[] trackEvents;
    freeTexts();
}

bool MidiFile::setParameter (int32_t row, const ValueRef& ref)
{
    if (row == dataRow && row < parameterCount)
    {
        const int32_t* before = data.data;

        if (!growDataList (*this, data, dataRow, ref.slot, 128))
            return false;

        // The index points into the old block: it is built again when the file is set up.
        if (data.data != before)
            retireIndex();
    }

    return Module::setParameter (row, ref);
}

void MidiFile::retireIndex() noexcept
{
    auto* index = trackIndex;
    auto* events = trackEvents;
    trackIndex = nullptr;
    trackEvents = nullptr;

    auto* retired = findRetiredStorage (*this);
    RetiredStorage::retireOrFree (retired, index,
                                  [] (void* block) noexcept { delete[] static_cast<Track*> (block); });
    RetiredStorage::retireOrFree (retired, events,
                                  [] (void* block) noexcept { delete[] static_cast<int32_t*> (block); });
}

int32_t MidiFile::findEvent (int32_t time, const int32_t* events, int32_t count) noexcept
{
    if (events == nullptr || count <= 0 || time < 1)
        return 0;

    auto timeAt = [events] (int32_t i) { return events[2 * i]; };
    const int32_t lastTime = timeAt (count - 1);

    // Checked before the guess divides by the last time: here it is at least time, so at least 1.
    if (lastTime < time)
        return count;

    // low: every event before it is earlier than time; high: its event is not.
    int32_t low = 0;
    int32_t high = count - 1;
    const auto guess = static_cast<int32_t> (static_cast<int64_t> (time) * (count - 1) / lastTime);

    if (timeAt (guess) < time)
        low = guess + 1;
    else
        high = guess;

    constexpr int32_t linearSpan = 8;

    while (high - low > linearSpan)
    {
        const int32_t middle = low + (high - low) / 2;

        if (timeAt (middle) < time)
            low = middle + 1;
        else
            high = middle;
    }

    while (low < high && timeAt (low) < time)
        ++low;

    return low;
}

bool MidiFile::indexTracks() noexcept
{
    if (data.length < 4)
        return true;

    retireIndex();
    tracks = byteOf (data.data[1], 3);
    headerValues[0] = byteOf (data.data[1], 0);
    headerValues[1] = byteOf (data.data[1], 1);

    const int32_t numEvents = data.length / 2 - 1;
    const int32_t* events = data.data + 2;

    // One block holds every track's events back to back, in data order. An event naming a track
    // the header does not have is left in the list of all events only.
    int32_t indexed = 0;

    for (int32_t i = 0; i < numEvents; ++i)
        if (byteOf (events[2 * i + 1], 3) < tracks)
            ++indexed;

    auto* index = new (std::nothrow) Track[static_cast<size_t> (tracks) + 1];
    auto* copies = new (std::nothrow) int32_t[static_cast<size_t> (indexed) * 2 + 2];

    if (index == nullptr || copies == nullptr)
    {
        delete[] index;
        delete[] copies;
        return false;
    }

    index[0] = {events, numEvents};

    for (int32_t track = 0; track < tracks; ++track)
        index[track + 1] = {nullptr, 0};

    for (int32_t i = 0; i < numEvents; ++i)
    {
        const int32_t track = byteOf (events[2 * i + 1], 3);

        if (track < tracks)
            ++index[track + 1].count;
    }

    int32_t offset = 0;

    for (int32_t track = 0; track < tracks; ++track)
    {
        index[track + 1].events = copies + offset * 2;
        offset += index[track + 1].count;
        index[track + 1].count = 0;
    }

    for (int32_t i = 0; i < numEvents; ++i)
    {
        const int32_t track = byteOf (events[2 * i + 1], 3);

        if (track >= tracks)
            continue;

        auto& entry = index[track + 1];
        auto* destination = copies + (entry.events - copies) + entry.count * 2;
        destination[0] = events[2 * i];
        destination[1] = events[2 * i + 1];
        ++entry.count;
    }

    // Published complete: until here a reader saw no index at all.
    trackEvents = copies;
    trackIndex = index;
    return true;
}

} // namespace OndrelEngine
