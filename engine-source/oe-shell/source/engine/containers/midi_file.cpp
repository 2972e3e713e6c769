#include <engine/containers/midi_file.h>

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

bool growIntegerListForSlot (IntegerList& list, int32_t slot, int32_t firstCapacity) noexcept
{
    if (slot < 0 || slot >= IntegerList::maximumLength)
        return false;

    if (slot < list.length)
        return true;

    int64_t capacity = list.capacity > 0 ? list.capacity : firstCapacity;

    while (capacity <= slot)
        capacity += capacity / 2;

    if (capacity > IntegerList::maximumLength)
        capacity = IntegerList::maximumLength;

    return list.reserve (static_cast<int32_t> (capacity)) && list.setLength (slot + 1);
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
    freeIndex();
    freeTexts();
}

bool MidiFile::setParameter (int32_t row, const ValueRef& ref)
{
    if (row == dataRow && row < parameterCount)
    {
        const int32_t* before = data.data;

        if (!growIntegerListForSlot (data, ref.slot, 128))
            return false;

        // The index points into the old block: it is built again when the file is set up.
        if (data.data != before)
            freeIndex();

        data.publish (values[dataRow]);
    }

    return Module::setParameter (row, ref);
}

void MidiFile::freeIndex() noexcept
{
    delete[] trackIndex;
    delete[] trackEvents;
    trackIndex = nullptr;
    trackEvents = nullptr;
}

bool MidiFile::indexTracks() noexcept
{
    if (data.length < 4)
        return true;

    freeIndex();
    tracks = byteOf (data.data[1], 3);
    headerValues[0] = byteOf (data.data[1], 0);
    headerValues[1] = byteOf (data.data[1], 1);

    const int32_t numEvents = data.length / 2 - 1;
    const int32_t* events = data.data + 2;
    trackIndex = new (std::nothrow) Track[static_cast<size_t> (tracks) + 1];

    // One block holds every track's events back to back, in data order.
    int32_t indexed = 0;

    for (int32_t i = 0; i < numEvents; ++i)
        if (byteOf (events[2 * i + 1], 3) < tracks)
            ++indexed;

    trackEvents = new (std::nothrow) int32_t[static_cast<size_t> (indexed) * 2 + 2];

    if (trackIndex == nullptr || trackEvents == nullptr)
    {
        freeIndex();
        return false;
    }

    trackIndex[0] = {events, numEvents};

    for (int32_t track = 0; track < tracks; ++track)
        trackIndex[track + 1] = {nullptr, 0};

    for (int32_t i = 0; i < numEvents; ++i)
    {
        const int32_t track = byteOf (events[2 * i + 1], 3);

        if (track < tracks)
            ++trackIndex[track + 1].count;
    }

    int32_t offset = 0;

    for (int32_t track = 0; track < tracks; ++track)
    {
        trackIndex[track + 1].events = trackEvents + offset * 2;
        offset += trackIndex[track + 1].count;
        trackIndex[track + 1].count = 0;
    }

    for (int32_t i = 0; i < numEvents; ++i)
    {
        const int32_t track = byteOf (events[2 * i + 1], 3);

        if (track >= tracks)
            continue;

        auto& entry = trackIndex[track + 1];
        auto* destination = const_cast<int32_t*> (entry.events) + entry.count * 2;
        destination[0] = events[2 * i];
        destination[1] = events[2 * i + 1];
        ++entry.count;
    }

    return true;
}

} // namespace OndrelEngine
