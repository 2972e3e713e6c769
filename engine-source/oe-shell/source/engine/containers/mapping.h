#pragma once

#include <engine/module.h>

#include <atomic>
#include <cstdint>

namespace OndrelEngine
{

class SamplePool;
class Zone;
struct EngineContext;

/** A named set of zones with a fast key and velocity lookup: 128 keys × 8 velocity bands of 16,
    each cell the first zone of a chain sorted by (Low Key, Low Vel). The instrument keeps
    stand-alone mappings in its "Mappings" list; a Group is a mapping that plays. */
class Mapping : public Module
{
public:
    explicit Mapping (void* parent) noexcept;
    ~Mapping() override;

    //==============================================================================
    /** "Zones" takes only zones (another type is refused); a removed zone is forgotten by the
        instrument, destroyed, and the lookup rebuilt. Switching "Active" on or off counts a change in the
       instrument. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    /** Keeps the engine context (a mapping with a context is prepared) and rebuilds a stale
        lookup. */
    void prepare (EngineContext& engineContext) noexcept;

    /** Rebuilds the lookup from the zones; an unprepared mapping only marks it stale. */
    void rebuild() noexcept;

    /** The zone to play for a key and velocity (0..127), or null. Of all zones covering the point
        the first in (Low Key, Low Vel) order wins, ties going to the zone later in the list. An
        unprepared mapping rebuilds its lookup first. */
    Zone* findZone (int32_t key, int32_t velocity) noexcept;

    /** The zone's low corner as key × 256 + velocity, with both limited to 0..127 (a state text
        may hold any number): a chain walk stops at the first zone whose corner lies above the
        note's. */
    static int32_t lowCorner (const Zone& zone) noexcept;

    bool isPrepared() const noexcept { return context != nullptr; }
    bool isDirty() const noexcept { return dirty; }

    /** Rebuilds a stale lookup, or any lookup of an unprepared mapping (which stays stale). */
    void ensureLookup() noexcept;

    /** Binds every zone's sample in pool (after the instrument joined its pool). */
    void bindSamples (SamplePool& pool);

    /** Marks the lookup as stale (a zone's range changed); rebuilt before its next use. */
    void markDirty() noexcept { dirty = true; }

    //==============================================================================
    static constexpr int32_t numLookupCells = 1024;
    static const Param table[];

    int32_t active = 1;
    /** Purged by a script ("purge_group"): the zones keep no sample data resident and the group
        starts no voices until it is loaded again. Set on the audio thread, read by the streaming
        thread as it recomputes what stays resident. */
    std::atomic<bool> purged{false};
    EngineContext* context = nullptr;
    char* name = nullptr;
    ModuleList zones;
    Zone* lookup[numLookupCells]{};
    bool dirty = true;
    /** Counts the voices started on this mapping's zones. */
    uint32_t zoneStarts = 0;

protected:
    /** For Group: binds its own table, in which "Active" and "Zones" stand at other rows. */
    Mapping (void* parent, int32_t activeRow, int32_t zonesRow) noexcept;

    /** The change of the "Zones" row: zones only; a removed zone is destroyed. */
    bool editZones (const ValueRef& ref);

    /** Reacts to a stored "Active" value. */
    void activeChanged (int32_t previous);

    const int32_t activeRowIndex;
    const int32_t zonesRowIndex;

private:
    void buildLookup() noexcept;
};

} // namespace OndrelEngine
