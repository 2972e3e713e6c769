#pragma once

#include <engine/module.h>

#include <cstdint>

namespace OndrelEngine
{

/** The type test of a child list: true when `module` may join the list. */
using ChildTypeTest = bool (*) (const Module& module);

/** True when the module's type name begins with `prefix` (the families whose base classes belong to
    the module layer: "Filter", "ModSource", "Effect"). */
bool hasTypePrefix (const Module& module, const char* prefix) noexcept;

/** True when the module's type name is exactly `name`. */
bool hasTypeName (const Module& module, const char* name) noexcept;

/** The change a state text or an edit asks of one of a container's child lists, with the list's
    type test: a child of another type is refused (false, nothing changes, the child stays the
    caller's), as is an insertion outside 0..size. A null module removes the child at the slot and
    hands it back through `removed` (null when the slot holds none); `inserted` is the new child or
    null. */
bool editChildList (ModuleList& list, const ValueRef& ref, ChildTypeTest accepts, Module*& inserted,
                    Module*& removed) noexcept;

/** Deletes a child taken out of one of `parent`'s lists (nothing for null), after the instrument
    above forgets it: a controller may still be learned onto one of its rows. */
void destroyRemovedChild (const Module& parent, Module* removed);

/** The volume law of groups and buses: silent when not audible; exactly one within 0.001 of
    unityVolume (where the law gives about one), so that a stored unity level passes the signal
    unchanged; otherwise scale * volume^3, the volume held to 0..1 (NaN silent). */
float cubicVolumeGain (bool audible, double volume, double unityVolume, double scale) noexcept;

/** A Real row's value where a container derives a working value from it (a gain, a tune): held
    to low..high, NaN giving `ifNaN` (the row's default), so that no non-finite value reaches the
    audio. */
inline double limitRowReal (double value, double low, double high, double ifNaN) noexcept
{
    return value != value ? ifNaN : (value < low ? low : (value > high ? high : value));
}

//==============================================================================
/** The storage of a variable-length Integer row (count 0): "Data" of MIDI and data files, a
    wavetable's "Waves", a zone's "Slices". A state text is outside input, so the length is bounded
    by maximumLength; growing past it is refused. A block replaced while the audio thread may still
    read it goes to the engine's retired list (retireReplacedBlocks below). */
class IntegerList
{
public:
    IntegerList() = default;
    ~IntegerList();

    IntegerList (const IntegerList&) = delete;
    IntegerList& operator= (const IntegerList&) = delete;

    /** The most values a list holds (the reader takes at most as many from a state text). */
    static constexpr int32_t maximumLength = 1000000;

    /** Makes room for `capacity` values, keeping the values held; new values are 0. Returns false
        when the capacity is above maximumLength or memory runs out. */
    bool reserve (int32_t capacity) noexcept;

    /** Sets the length (at most the capacity; new values are 0). */
    bool setLength (int32_t length) noexcept;

    /** Frees the values (not a borrowed block, see borrow). */
    void release() noexcept;

    /** Uses `block` of `length` values, which the list does not own (until it grows). */
    void borrow (int32_t* block, int32_t length) noexcept;

    /** Makes a borrowed block the list's own, so that release frees it. */
    void adoptBorrowed() noexcept { borrowed = false; }

    /** Keeps replaced blocks until the next growth instead of freeing them at once. */
    void keepPreviousBlock (bool keep) noexcept { keepsPrevious = keep; }

    /** Where replaced blocks go when the audio thread may still read them: `retire` takes over
        the block (allocated with new[]) and frees it once no block in progress can read it. */
    struct RetiredBlockHook
    {
        void (*retire) (void* owner, int32_t* block) noexcept = nullptr;
        void* owner = nullptr;
    };

    /** Hands every block replaced from now on to hook, instead of keeping it one growth longer
        (two growths within one audio block would otherwise free what that block reads). A hook
        without a retire function restores the one-growth rule. */
    void setRetiredBlockHook (RetiredBlockHook hook) noexcept { retiredBlockHook = hook; }

    /** Points a row entry at the values and their length. */
    void publish (ValueEntry& entry) const noexcept;

    /** Keeps `entry` pointing at the values and their length from now on. A growth points the
        entry at the new block before it lets go of the old one, so that a reader that finds the
        old block through the entry did so before it was handed over. */
    void mirrorInto (ValueEntry& entry) noexcept
    {
        mirror = &entry;
        publish (entry);
    }

    int32_t* data = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;
    bool borrowed = false;

private:
    int32_t* previous = nullptr;
    bool keepsPrevious = false;
    RetiredBlockHook retiredBlockHook;
    ValueEntry* mirror = nullptr;
};

/** Hands every block that `list` replaces to the retired list of the engine that renders `owner`
    (the instrument above it, once prepared), or frees it at once while no engine renders `owner`:
    nothing reads it then. `owner` must outlive the list's growths; its parents must be modules up
    to the instrument. */
void retireReplacedBlocks (IntegerList& list, const Module& owner) noexcept;

/** Row flags of the container tables. */
namespace ContainerFlags
{
constexpr uint32_t sampleData = 0x08000000u;       ///< zone rows the sample's own data can fill
constexpr uint32_t keyVelocityRange = 0x10000000u; ///< a zone's key and velocity range rows
constexpr uint32_t lockedList = 0x20000000u;       ///< assigning during a load takes the render lock
constexpr uint32_t textRebuild = 0x40000000u;      ///< a data file's "Text"
constexpr uint32_t structural = 0xC0000000u;       ///< takes the lock and rebuilds the render structures
} // namespace ContainerFlags

} // namespace OndrelEngine
