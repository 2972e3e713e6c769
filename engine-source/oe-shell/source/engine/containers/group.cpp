/*
 * Plays one group's share of the notes: it finds the zones a note falls on, starts pool voices for
 * them and mixes those voices into an output bus block by block. Calls begin with prepare, which
 * supplies the engine context and voice pool; handleNote returns at once while either is null. A
 * note passes release handling, the conditions and the mapping choice before a voice is allocated.
 * render then walks the list from firstVoice, frees finished voices and glides towards the gain
 * that updateGain derives. Edits enter through setParameter, which hands child lists to editList
 * and refreshes derived values after plain stores.
 */
#include <engine/containers/group.h>

#include <engine/containers/condition.h>
#include <engine/containers/container_host.h>
#include <engine/containers/container_support.h>
#include <engine/containers/mod_routing.h>
#include <engine/containers/voice_group.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/filter.h>
#include <engine/modulation/mod_source.h>
#include <engine/script_runtime.h>
#include <engine/voice/play_host.h>
#include <engine/voice/voice_pool.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
constexpr uint32_t structural = ContainerFlags::structural;

bool isCondition (const Module& module)
{
    return dynamic_cast<const Condition*> (&module) != nullptr;
}

bool isModSource (const Module& module)
{
    return dynamic_cast<const ModSource*> (&module) != nullptr;
}

bool isRouting (const Module& module)
{
    return dynamic_cast<const ModRouting*> (&module) != nullptr;
}

// Goes by the type name, unlike the tests above, so a module can be accepted here without being a
// Filter object. That is why later code casts the list's entries dynamically and handles null.
bool isVoiceModule (const Module& module)
{
    return hasTypePrefix (module, "Filter");
}

// Two modules without a type name don't count as the same type, so they never raise each other's
// instance number.
bool sameTypeName (const Module& a, const Module& b) noexcept
{
    return a.typeName != nullptr && b.typeName != nullptr && std::strcmp (a.typeName, b.typeName) == 0;
}
} // namespace

// clang-format off
const Param Group::table[] = {
    moduleTypeRow ("Group"),
    {"Name", nullptr, 0, 0, 0, 0, 1, PT::Text, 0, nullptr, nullptr},
    {"Active", nullptr, 0, 1, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Volume", "dB", -100, 0.5, 12.04, 0, 1, PT::Normalized, 6, nullptr, nullptr},
    {"Pan", nullptr, -100, 0.5, 100, 0, 1, PT::Normalized, 9, nullptr, nullptr},
    {"Tune", nullptr, -36, 0, 36, 0, 1, PT::Real, 23, nullptr, nullptr},
    {"Tracking", "%", -200, 100, 200, 0, 1, PT::Real, 22, nullptr, nullptr},
    {"Output", nullptr, -999, 0, 999, 0, 1, PT::Integer, 8, nullptr, nullptr},
    {"Voice Group", nullptr, 0, 0, 999, 0, 1, PT::Integer, 17, "-", nullptr},
    {"Voices", nullptr, 0, 0, 999, 0, 1, PT::Integer, 4, nullptr, nullptr},
    {"Quality", nullptr, 0, 3, 6, 0, 1, PT::Integer, 0, "Eco|Mid|High|Lagrange|Hermite|Sinc 8|Vintage",
     nullptr},
    {"Release Trigger", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Release Timer", "s", 0, 0, 999, 0, 1, PT::Real, 23, nullptr, nullptr},
    {"Sample Start", "%", 0, 0, 100, 0, 1, PT::Normalized, 21, nullptr, nullptr},
    {"Loop Follows Start", nullptr, 0, 0, 3, 0, 1, PT::Integer, 0, "Off|On|Quantized|Quant+Phase", nullptr},
    {"Mapping Shift", nullptr, -128, 0, 128, 0, 1, PT::Integer, 0, nullptr, nullptr},
    {"Alternate Mapping", nullptr, 0, 0, 9999, 0, 1, PT::Integer, 0, "-", nullptr},
    {"De-glitch Start", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Mute", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Solo", nullptr, 0, 0, 2, 0, 1, PT::Integer, 0, "Off|On|Ignore", nullptr},
    {"Conditions", nullptr, 0, 0, 0, structural, 0, PT::ModuleRef, 0, nullptr, nullptr},
    {"ModSources", nullptr, 0, 0, 0, structural, 0, PT::ModuleRef, 0, nullptr, nullptr},
    {"ModRoutings", nullptr, 0, 0, 0, structural, 0, PT::ModuleRef, 0, nullptr, nullptr},
    {"Filters", nullptr, 0, 0, 0, structural, 0, PT::ModuleRef, 0, nullptr, nullptr},
    {"Zones", nullptr, 0, 0, 0, structural, 0, PT::ModuleRef, 0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

Group::Group (void* parentObject) noexcept : Mapping (parentObject, activeRow, zonesRow)
{
    // Entry i is the storage of table row i, so this list, the table and the row constants must
    // keep one order. Row 0, the module type, has no storage.
    void* storage[] = {
        nullptr,
        &name,
        &active,
        &volume,
        &pan,
        &tune,
        &tracking,
        &output,
        &voiceGroup,
        &voices,
        &quality,
        &releaseTrigger,
        &releaseTimer,
        &sampleStart,
        &loopFollowsStart,
        &mappingShift,
        &alternateMapping,
        &deglitchStart,
        &mute,
        &solo,
        &conditions,
        &modSources,
        &modRoutings,
        &filters,
        &zones,
    };

    setupParameters (table, storage, false);
    updateGain (false);
}

Group::~Group()
{
    // Routings and conditions may refer to the sources and modules, so they go first.
    modRoutings.clear();
    conditions.clear();
    filters.clear();
    modSources.clear();
    zones.clear();
    freeTexts();
}

// Solo "On" wins even over Mute. "Ignore" keeps the group audible while another group is soloed,
// but Mute still silences it. With soloActive true, a group whose Solo is "Off" gets the gain of
// an inaudible one.
void Group::updateGain (bool soloActive) noexcept
{
    const bool audible = solo == soloOn || (mute == 0 && (!soloActive || solo == soloIgnore));
    gain = cubicVolumeGain (audible, volume, 0.5, 8.0);
}

void Group::prepare (EngineContext& engineContext, PlayHost* instrument, VoicePool* pool) noexcept
{
    // Negative gains mean that no block came before, so the next render takes its target at once
    // instead of gliding from an old level.
    outputGain = -1.0f;
    previousOutputGain = -1.0f;
    meterHold = 0;
    playHost = instrument;

    // A null pool keeps the one from an earlier call.
    if (pool != nullptr)
        voicePool = pool;

    // The base class gets the context first, because prepareModule does nothing while context is
    // null.
    Mapping::prepare (engineContext);

    for (int32_t i = 0; i < filters.size(); ++i)
    {
        // Instance numbers count within one type, in list order: types A, B, A get 1, 1, 2.
        int ordinal = 1;

        for (int32_t j = 0; j < i; ++j)
            if (sameTypeName (*filters[j], *filters[i]))
                ++ordinal;

        prepareModule (*filters[i], ordinal);
    }

    makeRoomForVoiceStates();
}

void Group::prepareModule (Module& module, int ordinal) noexcept
{
    auto* filter = dynamic_cast<Filter*> (&module);

    if (filter == nullptr || context == nullptr)
        return;

    int32_t maxVoices = 0;

    if (voicePool != nullptr)
    {
        // A voice group number the pool doesn't know falls back to group 0; if that is missing
        // too, the filter is told 0 voices.
        auto* budget = voicePool->getVoiceGroup (voiceGroup);

        if (budget == nullptr)
            budget = voicePool->getVoiceGroup (0);

        maxVoices = budget != nullptr ? budget->maxVoices : 0;
    }

    filter->prepare (*context, voicePool != nullptr ? voicePool->getSize() : 0, maxVoices, ordinal);
}

// Adds up the state one voice needs for all filters, with 8 bytes between neighbours that have
// state. Sizes 100, 0 and 60 give 100 + 8 + 60 = 168: the stateless module adds neither bytes nor
// a gap. The sum is kept in 64 bits and limited to the int32_t maximum.
int32_t Group::getVoiceStateBytes() const noexcept
{
    int64_t sum = 0;
    bool earlier = false;

    for (auto* module : filters)
    {
        auto* filter = dynamic_cast<const Filter*> (module);
        const int32_t bytes = filter != nullptr ? filter->getVoiceStateBytes() : 0;

        if (bytes <= 0)
            continue;

        sum += (earlier ? 8 : 0) + static_cast<int64_t> (bytes);
        earlier = true;
    }

    return static_cast<int32_t> (std::min<int64_t> (sum, std::numeric_limits<int32_t>::max()));
}

void Group::makeRoomForVoiceStates() noexcept
{
    if (voicePool == nullptr)
        return;

    const int32_t bytes = getVoiceStateBytes();

    // Stopping here when the arena is already large enough matters, because growing it ends voices
    // that are still playing.
    if (bytes <= voicePool->getArenaBytes())
        return;

    // The modules of a voice that still plays keep their state in the scratch pool being
    // replaced: such voices end first, so that none reads freed memory.
    voicePool->freeAll();

    try
    {
        voicePool->grow (voicePool->getSize(), bytes);
    }
    catch (const std::bad_alloc&)
    {
        // The voices keep their pools; a module that finds no room plays without its state.
    }
}

float Group::getTuneModulation() const noexcept
{
    return playHost != nullptr ? playHost->getTuneOctaves() : 0.0f;
}

// Evaluates the list from left to right with no precedence beyond the "Or" splits. For A Or B And
// Not C, a failing A moves on to B; B must then hold and C must fail. An empty list lets every
// note through.
bool Group::conditionsPass (const int32_t* state) const noexcept
{
    const int32_t count = conditions.size();

    if (count == 0)
        return true;

    // Conjunctions separated by "Or": a term is tested against true, or against false after an
    // "And Not"; the first conjunction that holds lets the note through.
    bool expected = true;
    bool matched = false;

    for (int32_t i = 0; i < count; ++i)
    {
        const auto& condition = *static_cast<const Condition*> (conditions[i]);
        const int32_t source = condition.source;
        // A null state or a source outside the table reads as 0, so such a condition still holds
        // when its range includes 0.
        const int32_t value =
            state != nullptr && source >= 0 && source < PlayHost::conditionStateSize ? state[source] : 0;
        const bool ok = condition.from <= value && value <= condition.to;
        matched = ok == expected;

        if (condition.next == Condition::nextOr)
        {
            if (matched)
                return true;

            // A new conjunction starts by expecting true, whatever the "And Not" before it asked
            // for.
            expected = true;
            continue;
        }

        if (!matched)
        {
            // The conjunction has failed, so its remaining terms are skipped up to the one that
            // carries the "Or"; the loop's own increment then lands on the first term after it.
            // Without a later "Or" nothing can pass any more.
            int32_t j = i + 1;

            while (j < count && static_cast<const Condition*> (conditions[j])->next != Condition::nextOr)
                ++j;

            if (j >= count)
                return false;

            i = j;
            expected = true;
            continue;
        }

        expected = condition.next == Condition::nextAnd;
    }

    return matched;
}

// Handles both note-on and note-off. An ordinary group starts voices on note-on and releases them
// on note-off, while a release-trigger group ignores note-on and starts its voices on note-off.
void Group::handleNote (ScriptEvent& note, bool isRelease) noexcept
{
    if (context == nullptr || voicePool == nullptr)
        return;

    // A state text may hold any shift: the difference is taken wide before it is limited.
    const int32_t key = static_cast<int32_t> (
        std::clamp (static_cast<int64_t> (note.note) - mappingShift, int64_t{0}, int64_t{127}));
    const int32_t velocity = std::clamp (note.value, 0, 127);

    if (isRelease)
    {
        // This comes before the purge, condition and "Active" checks, so a group switched off
        // while a note sounds still releases that note's voices. Only this group's voices are
        // touched, since the event's list can hold those of other groups.
        if (releaseTrigger == 0)
        {
            for (auto* voice = note.voices; voice != nullptr; voice = voice->nextOfEvent)
                if (voice->group == this && voice->state == Voice::playing)
                    voice->release();

            return;
        }

        if (note.releaseStartsNothing)
            return;
    }
    else if (releaseTrigger != 0)
    {
        return;
    }

    // A purged group has let its samples go: it starts nothing until it is loaded again.
    if (purged.load (std::memory_order_relaxed))
        return;

    if (!conditionsPass (playHost != nullptr ? playHost->getConditionState() : nullptr))
        return;

    if (active == 0)
        return;

    Mapping* source = this;
    // Both numbers come from outside (a state text, a script): their sum is taken wide, and one
    // beyond any mapping plays nothing.
    const int64_t number = static_cast<int64_t> (alternateMapping) + note.mappingOffset;

    // A number of 0 or less selects the group's own zones: an alternate mapping of 3 with an
    // offset of -3 does so, while an offset of 1 asks the host for mapping 4.
    if (number >= 1)
        source = playHost != nullptr && number <= std::numeric_limits<int32_t>::max()
                     ? playHost->getMapping (static_cast<int32_t> (number))
                     : nullptr;

    if (source == nullptr)
        return;

    // Must run before the table is read below.
    source->ensureLookup();

    // The key takes the high part, so points sort by key first and velocity second: key 60 at
    // velocity 100 gives 60 * 256 + 100 = 15460.
    const int32_t point = key * 256 + velocity;
    const uint32_t clock = context->sampleClock.load (std::memory_order_relaxed);

    // Every zone holding the note plays (layers), in the chain's order.
    for (auto* zone = source->lookup[key * 8 + velocity / 16]; zone != nullptr; zone = zone->next)
    {
        // Ending the walk here relies on the chain being sorted by rising low corner; in any other
        // order, later layers would be lost.
        if (point < lowCorner (*zone))
            break;

        // A cell spans 16 velocities, so a zone in its chain may still miss the exact one and has
        // to be tested in full.
        if (key < zone->lowKey || key > zone->highKey || velocity < zone->lowVel || velocity > zone->highVel)
            continue;

        // Voices compare keys with each other (per-key limits, highest and lowest first): they
        // all count the event's own key, shifted or not.
        auto* voice = voicePool->allocate (*this, voiceGroup, std::clamp (note.note, 0, 127), clock);

        // With no voice to be had, the remaining layers are dropped as well.
        if (voice == nullptr)
            return;

        voice->start (note, *zone, isRelease);

        if (zoneWatcher != nullptr && zoneWatcher->currentZone != zone)
        {
            zoneWatcher->currentZone = zone;
            zoneWatcher->zoneChanged (*zone);
        }

        // The upper 16 bits count starts and the lower ones hold key and velocity, so repeating
        // the same note still changes the value. The key stored is the shifted one.
        zone->lastPlayed = ((zone->lastPlayed >> 16) + 1) << 16 | static_cast<uint32_t> (key) << 8 |
                           static_cast<uint32_t> (velocity);
        ++source->zoneStarts;
        ++playCount;
    }
}

// Voices add into the shared scratch bus 0, which is then mixed into the destination and cleared.
// With no voices the bus is left alone, and only the meter and the gain markers are updated.
void Group::render (int offset, int frames) noexcept
{
    if (firstVoice == nullptr || context == nullptr)
    {
        // A meter keeps the last position an eighth of a second, then drops to 0.
        if (meter != nullptr && meterPosition > 0.0f && context != nullptr)
        {
            // The first empty block only sets the hold time, and later blocks count it down. At
            // 48000 Hz it is 6000 samples, so with 512-frame blocks the twelfth countdown drops
            // the meter to 0.
            if (meterHold == 0)
                meterHold = static_cast<int32_t> (context->sampleRate) >> 3;
            else if ((meterHold -= frames) <= 0)
                meterHold = 0, meterPosition = 0.0f;

            const double shown = meterPosition;
            showOnMeter (&shown, 1);
        }

        previousOutputGain = -1.0f;
        outputGain = -1.0f;
        return;
    }

    auto& bus = context->scratchBuses[0];

    for (auto* voice = firstVoice; voice != nullptr;)
    {
        // Fetched before rendering, because a finished voice is freed below and its link can't be
        // relied on afterwards.
        auto* next = voice->nextInGroup;

        if (!voice->render (work, bus, frames))
        {
            // Noted before the free, which can change firstVoice.
            const bool wasNewest = voice == firstVoice;
            voicePool->free (*voice);

            // The display follows the newest voice that remains.
            if (wasNewest && firstVoice != nullptr && zoneWatcher != nullptr && firstVoice->zone != nullptr &&
                zoneWatcher->currentZone != firstVoice->zone)
            {
                zoneWatcher->currentZone = firstVoice->zone;
                zoneWatcher->zoneChanged (*firstVoice->zone);
            }
        }

        voice = next;
    }

    if (meter != nullptr && firstVoice != nullptr)
    {
        // The position as a fraction of the length: 24000 in a length of 96000 shows 0.25.
        meterPosition = static_cast<float> (clampNormalised (
            static_cast<double> (firstVoice->reader.position) * firstVoice->reader.inverseLength));
        meterHold = 0;
        const double shown = meterPosition;
        showOnMeter (&shown, 1);
    }

    bool toFxBus = false;
    AudioBus* destination = nullptr;

    if (playHost != nullptr)
        destination = playHost->findOutputBus (output, toFxBus);
    else if (context->numOutputBuses > 0)
        destination = &context->outputBuses[0];

    // The host's master gain is left out when the group feeds an FX bus.
    const float target = toFxBus || playHost == nullptr ? gain : gain * playHost->getMasterGain();

    // Each block covers 5 % of the remaining distance: from 1 towards 0 the gain goes 0.95, then
    // 0.9025. It snaps once within 0.0001, as the steps alone would only approach the target.
    if (outputGain < 0.0f || std::abs (outputGain - target) <= 0.0001f)
        outputGain = target;
    else
        outputGain += (target - outputGain) * 0.05f;

    if (previousOutputGain < 0.0f)
        previousOutputGain = outputGain;

    if (destination != nullptr)
        bus.mixInto (*destination, offset, frames, previousOutputGain, outputGain);

    // Cleared even when no destination was found; otherwise this block's sound would remain in the
    // shared bus.
    bus.clear (frames);
}

int32_t Group::countModulationTargets (const Module& module) noexcept
{
    int32_t targets = 0;

    // Rows 0 to 2 are never counted, whatever their type or flags.
    for (int32_t row = 3; row < module.parameterCount; ++row)
    {
        const auto& param = module.parameters[row];

        if (param.type == ParameterType::Normalized ||
            (param.flags & ParameterFlags::ModulationDestination) != 0)
            ++targets;
    }

    return targets;
}

// An insertion or removal shifts only the entries from its slot onwards, so earlier counts stay
// valid. Slots past the end of the list are set to 0, and a negative position recounts everything.
void Group::countTargetsFrom (int32_t position) noexcept
{
    for (int32_t i = position < 0 ? 0 : position; i < maxVoiceModules; ++i)
        modulationTargets[i] = i < filters.size() ? countModulationTargets (*filters[i]) : 0;
}

bool Group::editList (ModuleList& list, int32_t row, const ValueRef& ref)
{
    // Indexed by row - conditionsRow, so the order must match the four consecutive list rows, from
    // conditions to filters.
    static const ChildTypeTest tests[] = {isCondition, isModSource, isRouting, isVoiceModule};
    Module* inserted = nullptr;
    Module* removed = nullptr;

    if (!editChildList (list, ref, tests[row - conditionsRow], inserted, removed))
        return false;

    destroyRemovedChild (*this, removed);
    auto* host = findContainerHost (this);

    if (row == conditionsRow)
    {
        if (inserted != nullptr)
            static_cast<Condition*> (inserted)->attachToInstrument (host);

        if (host != nullptr)
            host->conditionsChanged();
    }
    else if (row == filtersRow)
    {
        // A module joining a group that already plays is prepared at once; its instance number
        // counts every other module of its type in the list.
        if (inserted != nullptr && isPrepared())
        {
            int ordinal = 1;

            for (auto* other : filters)
                if (other != inserted && sameTypeName (*other, *inserted))
                    ++ordinal;

            prepareModule (*inserted, ordinal);
        }

        auto* filter = dynamic_cast<Filter*> (inserted);

        // The new filter may need more state per voice than the arena holds, which can end playing
        // voices; filters without state skip this.
        if (filter != nullptr && filter->getVoiceStateBytes() != 0 && isPrepared())
            makeRoomForVoiceStates();

        countTargetsFrom (ref.slot);
    }

    return true;
}

bool Group::setParameter (int32_t row, const ValueRef& ref)
{
    switch (row)
    {
        case voicesRow:
            return false; // the allocator's count of the group's voices, a read-out
        case conditionsRow:
            return editList (conditions, row, ref);
        case modSourcesRow:
            return editList (modSources, row, ref);
        case modRoutingsRow:
            return editList (modRoutings, row, ref);
        case filtersRow:
            return editList (filters, row, ref);
        default:
            break;
    }

    // A group's own rows, "Active" included, are plain stores; only its zones are the mapping's.
    if (row == zonesRow)
        return editZones (ref);

    // The value is stored first, since the derived values below are computed from the members.
    if (!Module::setParameter (row, ref))
        return false;

    switch (row)
    {
        case volumeRow:
        case muteRow:
        {
            auto* host = findContainerHost (this);
            updateGain (host != nullptr && host->isGroupSoloActive());
            break;
        }

        case tuneRow:
            // Semitones become octaves, so 7 gives about 0.583 and the limits give -3 and 3.
            tuneOctaves = limitRowReal (tune, -36.0, 36.0, 0.0) / 12.0;
            break;

        case releaseTimerRow:
            // A timer of 4 s gives 0.25; zero gives 0 rather than a division by zero.
            releaseTimerReciprocal = releaseTimer > 0.0 ? 1.0 / releaseTimer : 0.0;
            break;

        case soloRow:
            // Solo bears on the gain of other groups too, so the host is told instead of only this
            // gain being refreshed. Before prepare, the value is just stored.
            if (isPrepared())
                if (auto* host = findContainerHost (this))
                    host->groupSoloChanged();
            break;

        default:
            break;
    }

    return true;
}

} // namespace OndrelEngine
