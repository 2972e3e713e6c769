#pragma once

#include <cstdint>

namespace OndrelEngine
{

class Module;
class RetiredStorage;
class SamplePool;

/** What the container modules (groups, mappings, zones, conditions, routings, FX buses) ask of the
    instrument that holds them. The instrument implements it; a container finds it by walking up its
    parents (see findContainerHost), so a tree read from a state text reaches its instrument while
    it is being read. Every call comes from the thread that changes a row, never from the audio
    thread. */
class ContainerHost
{
public:
    virtual ~ContainerHost() = default;

    /** Where the controller values of getControllerValues keep pitch bend and channel aftertouch,
        and how many values a block holds. */
    static constexpr int32_t pitchBendValue = 128;
    static constexpr int32_t aftertouchValue = 129;
    static constexpr int32_t numControllerValues = 130;

    /** The controller values that modulation reads, unlike the calls below also on the audio
        thread: controllers 0 to 127 (0..1), then pitch bend (-1..1) and channel aftertouch (0..1).
        channel -1 gives the values of all channels, any other the values of that channel of the
        note record. The block stays where it is for the host's life; null when the host keeps
        none. */
    virtual const float* getControllerValues (int32_t channel) const noexcept
    {
        (void)channel;
        return nullptr;
    }

    /** True while any group has "Solo" "On" (the instrument's "Group Solo"). */
    virtual bool isGroupSoloActive() const noexcept = 0;

    /** True while any FX bus has "Solo" "On" (the instrument's "Bus Solo"). */
    virtual bool isBusSoloActive() const noexcept = 0;

    /** A prepared group's "Solo" changed: recompute the group solo state and every group's gain. */
    virtual void groupSoloChanged() = 0;

    /** A prepared bus's "Solo" changed: recompute the bus solo state and every bus's gain. */
    virtual void busSoloChanged() = 0;

    /** A condition was changed, inserted or removed: recompute the keyswitch range, the round-robin
        length and the random count. */
    virtual void conditionsChanged() = 0;

    /** `module` is about to be destroyed by its owner: drop the controller assignments and meters
        that refer to it or to anything below it. */
    virtual void forgetModule (Module& module) = 0;

    /** The key or velocity lookup of a prepared mapping became stale: rebuild the flagged mappings
        before the next use. */
    virtual void mappingsBecameDirty() = 0;

    /** A change the script side and the host poll for (a mapping switched on or off, a routing's
        display changed): bumps the instrument's change counter. */
    virtual void countChange() = 0;

    /** The "Pitch Bend Range" and "Pitch Mod Range" rows in octaves (the play edition has no pitch
        mod range: 0). */
    virtual float getPitchBendRangeOctaves() const noexcept = 0;
    virtual float getPitchModRangeOctaves() const noexcept = 0;

    /** The pool the instrument's zones bind their samples in, or null before it joined one. */
    virtual SamplePool* getSamplePool() const noexcept { return nullptr; }

    /** Where storage that a module below replaces goes while the audio thread may still read it:
        the retired list of the engine that renders the instrument, or null while none does (the
        old storage can then be freed at once). */
    virtual RetiredStorage* getRetiredStorage() const noexcept { return nullptr; }
};

/** The host above `module`: the nearest ancestor that is a ContainerHost, or null. Only modules
    have modules as parents; the walk stops at the first host, so the root instrument's own parent
    (the sample pool) is never looked at. A module made by hand with another kind of parent must
    not be asked. */
ContainerHost* findContainerHost (const Module* module) noexcept;

} // namespace OndrelEngine
