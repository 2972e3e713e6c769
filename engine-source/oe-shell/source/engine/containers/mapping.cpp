/*
 * Turns the key and velocity ranges of the zones into a table of 1024 cells, each pointing into
 * one sorted chain of zones, and finds the zone that plays for a note. An edit of the zone list
 * ends in rebuild, which fills the table when a context is set and otherwise marks it stale.
 * findZone calls ensureLookup first, so a stale table is built again before a cell is read. The
 * cells and the chain links inside the zones belong together and are both rewritten by
 * buildLookup.
 */
#include <engine/containers/mapping.h>

#include <engine/containers/container_host.h>
#include <engine/containers/container_support.h>
#include <engine/containers/zone.h>

#include <algorithm>
#include <iterator>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;

// The filter for new children of the list; the casts to Zone below rely on it.
bool isZone (const Module& module)
{
    return dynamic_cast<const Zone*> (&module) != nullptr;
}

/** Keys and velocities of a state text are outside input: the lookup clamps them to 0..127. */
int32_t clampMidi (int32_t value) noexcept
{
    return std::clamp (value, 0, 127);
}

// Eight cells per key, one for each 16 velocities: Low Key 60 with Low Vel 40 gives 60 × 8 + 2 =
// 482.
int32_t lowCell (const Zone& zone) noexcept
{
    return clampMidi (zone.lowKey) * 8 + clampMidi (zone.lowVel) / 16;
}

int32_t highCell (const Zone& zone) noexcept
{
    return clampMidi (zone.highKey) * 8 + clampMidi (zone.highVel) / 16;
}
} // namespace

// clang-format off
const Param Mapping::table[] = {
    moduleTypeRow ("Mapping"),
    {"Name", nullptr, 0, 0, 0, 0, 1, PT::Text, 0, nullptr, nullptr},
    {"Active", nullptr, 0, 1, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Zones", nullptr, 0, 0, 0, ContainerFlags::structural, 0, PT::ModuleRef, 0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

Mapping::Mapping (void* parentObject) noexcept : Mapping (parentObject, 2, 3)
{
    // One address per table row, in table order, with none for the type row; a new row needs its
    // entry here.
    void* storage[] = {nullptr, &name, &active, &zones};
    setupParameters (table, storage, false);
}

Mapping::Mapping (void* parentObject, int32_t activeRow, int32_t zonesRow) noexcept
    : Module (parentObject), activeRowIndex (activeRow), zonesRowIndex (zonesRow)
{
}

Mapping::~Mapping()
{
    zones.clear();
    freeTexts();
}

bool Mapping::editZones (const ValueRef& ref)
{
    Module* inserted = nullptr;
    Module* removed = nullptr;

    if (!editChildList (zones, ref, isZone, inserted, removed))
        return false;

    if (inserted != nullptr)
    {
        // The zone keeps addresses, so a later change of either value reaches it without another
        // call.
        static_cast<Zone*> (inserted)->parentActive = &active;
        static_cast<Zone*> (inserted)->parentPurged = &purged;
    }

    destroyRemovedChild (*this, removed);
    rebuild();
    return true;
}

void Mapping::activeChanged (int32_t previous)
{
    // Only a change between zero and non-zero counts; going from 1 to 2 does not.
    if ((previous != 0) != (active != 0))
        if (auto* host = findContainerHost (this))
            host->countChange();
}

bool Mapping::setParameter (int32_t row, const ValueRef& ref)
{
    if (row == zonesRowIndex)
        return editZones (ref);

    // Read before the store overwrites it, because activeChanged compares the old value with the
    // new one.
    const int32_t previous = active;

    if (!Module::setParameter (row, ref))
        return false;

    if (row == activeRowIndex)
        activeChanged (previous);

    return true;
}

void Mapping::prepare (EngineContext& engineContext) noexcept
{
    context = &engineContext;

    if (dirty)
        rebuild();
}

void Mapping::rebuild() noexcept
{
    // Inserting many zones before prepare therefore does not rebuild the table for each of them.
    if (context == nullptr)
    {
        dirty = true;
        return;
    }

    buildLookup();
}

void Mapping::buildLookup() noexcept
{
    dirty = false;
    std::fill (std::begin (lookup), std::end (lookup), nullptr);

    if (zones.size() == 0)
        return;

    // Bucket by the low corner; within a bucket a zone goes before the first of lower-or-equal
    // Low Vel that is not smaller, so a later zone of the same Low Vel comes first.
    Zone* heads[numLookupCells]{};
    // The tails let the buckets be joined without walking each one. With 8-byte pointers the two
    // arrays take 16 KB of stack.
    Zone* tails[numLookupCells]{};

    for (auto* child : zones)
    {
        auto* zone = static_cast<Zone*> (child);
        const int32_t bucket = lowCell (*zone);
        Zone** link = &heads[bucket];

        while (*link != nullptr && clampMidi ((*link)->lowVel) < clampMidi (zone->lowVel))
            link = &(*link)->next;

        zone->next = *link;
        *link = zone;

        if (zone->next == nullptr)
            tails[bucket] = zone;
    }

    Zone* first = nullptr;
    Zone* last = nullptr;

    for (int32_t bucket = 0; bucket < numLookupCells; ++bucket)
    {
        if (heads[bucket] == nullptr)
            continue;

        if (last != nullptr)
            last->next = heads[bucket];
        else
            first = heads[bucket];

        last = tails[bucket];
    }

    // cell only moves forward, so each cell keeps the first zone in chain order that reaches it.
    // Keys 60..62 with velocities 32..95 claim cells 482 to 501, among them 486 (key 60, velocity
    // 96), which the zone does not cover; findZone therefore compares the exact ranges.
    int32_t cell = 0;

    for (auto* zone = first; zone != nullptr; zone = zone->next)
    {
        const int32_t startCell = lowCell (*zone);
        const int32_t endCell = highCell (*zone);

        if (cell < startCell)
            cell = startCell;

        for (; cell <= endCell; ++cell)
            lookup[cell] = zone;
    }
}

int32_t Mapping::lowCorner (const Zone& zone) noexcept
{
    return clampMidi (zone.lowKey) * 256 + clampMidi (zone.lowVel);
}

void Mapping::ensureLookup() noexcept
{
    if (context == nullptr || dirty)
        buildLookup();

    // buildLookup has cleared the mark; setting it again makes prepare build the table once more.
    if (context == nullptr)
        dirty = true;
}

void Mapping::bindSamples (SamplePool& pool)
{
    for (auto* child : zones)
        static_cast<Zone*> (child)->bindSample (&pool);
}

Zone* Mapping::findZone (int32_t key, int32_t velocity) noexcept
{
    if (key < 0 || key > 127 || velocity < 0 || velocity > 127)
        return nullptr;

    ensureLookup();

    const int32_t point = key * 256 + velocity;

    for (auto* zone = lookup[key * 8 + velocity / 16]; zone != nullptr; zone = zone->next)
    {
        // Corners never fall along the chain, so no later zone can hold the note: key 60, velocity
        // 100 is point 15460, and a zone starting at velocity 110 has corner 15470.
        if (point < lowCorner (*zone))
            return nullptr;

        if (zone->lowKey <= key && key <= zone->highKey && zone->lowVel <= velocity &&
            velocity <= zone->highVel)
            return zone;
    }

    return nullptr;
}

} // namespace OndrelEngine
