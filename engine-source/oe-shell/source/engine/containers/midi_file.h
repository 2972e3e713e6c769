#pragma once

#include <engine/containers/container_support.h>
#include <engine/module.h>

#include <cstdint>

namespace OndrelEngine
{
class RetiredStorage;

/** A MIDI file's events in a compact pre-parsed form, with a per-track index, for the scripts.
    "Data" holds 32-bit integers read as bytes: an 8-byte header (byte 7 the number of tracks, bytes
    4 and 5 two further header values), then 8-byte events whose first word is the time in ticks and
    whose byte 7 is the 0-based track. The instrument keeps its MIDI files in "MIDI Files" and
    indexes each one when it is inserted. */
class MidiFile : public Module
{
public:
    explicit MidiFile (void* parent) noexcept;
    ~MidiFile() override;

    /** Stores a row; a "Data" slot at or beyond the length first grows the list to that slot + 1
        (the storage by half its capacity, from 128 values). A slot beyond the million values a
        state text may hold is refused with a warning. A growth drops the track index (it points
        into the old block) until the file is indexed again; the old block and index go to the
        engine's retired list, since a script on the audio thread may be reading them. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    /** Builds the track index from "Data" (nothing with fewer than 4 values): sets "Tracks" and
        the two header values, then copies each event (two integers) into its track's array in data
        order. Events naming a track at or beyond the header's count stay only in the list of all
        events. Returns false when memory runs out (the index is then empty). It allocates: the
        instrument calls it on the loading thread as the file joins, under the render lock. */
    bool indexTracks() noexcept;

    /** The index of the first of `count` events (two integers each, time first, in time order)
        whose time is not before `time`: 0 for a time below 1 or no events, `count` when the last
        event is earlier. Starts at the guess proportional to time over the last event's time,
        narrows the range by halving and finishes with a short linear walk; events out of order
        still give an index within 0..count. */
    static int32_t findEvent (int32_t time, const int32_t* events, int32_t count) noexcept;

    /** One entry of the track index: events of two integers each and their count. */
    struct Track
    {
        const int32_t* events = nullptr;
        int32_t count = 0;
    };

    /** Entry 0 holds all events, entry t + 1 those of track t; getNumTracks() + 1 entries. */
    const Track* getTrackIndex() const noexcept { return trackIndex; }
    int32_t getNumTracks() const noexcept { return trackIndex != nullptr ? tracks : 0; }

    enum Row : int32_t
    {
        nameRow = 1,
        tracksRow,
        dataRow,
        filePathRow
    };

    static const Param table[];

    char* name = nullptr;
    int32_t tracks = 0;
    IntegerList data;
    char* filePath = nullptr;
    int32_t headerValues[2]{};

private:
    Track* trackIndex = nullptr;
    int32_t* trackEvents = nullptr;

    /** Drops the index, handing its arrays to the engine's retired list. */
    void retireIndex() noexcept;
};

/** Grows the "Data" list of `owner` (a MIDI or data file) for a slot at or beyond its length: the
    storage by half its capacity (from `firstCapacity`), the length to slot + 1. A negative slot or
    one beyond IntegerList::maximumLength is refused, with a warning when not on the audio thread.
    The block a growth replaces goes to the retired list of the engine that renders the owner's
    instrument (freed at once when there is none), after the row entry shows the new block. */
bool growDataList (Module& owner, IntegerList& list, int32_t row, int32_t slot,
                   int32_t firstCapacity) noexcept;

/** The retired list of the engine that renders `module`'s instrument, or null while the module
    belongs to no prepared instrument (nothing renders it, so replaced storage may go at once). */
RetiredStorage* findRetiredStorage (const Module& module) noexcept;

} // namespace OndrelEngine
