/*
 * Turns the stored settings of a zone into the values voices read, and ties the zone to a sample
 * in a pool by name. Row writes enter through setParameter, which stores them and then recomputes
 * the derived values, rebinds the sample or marks the mapping's lookup as stale. Binding sets the
 * status, the length and the bits telling what the sample knows of itself; applySampleInfo later
 * copies the chosen parts of that into the rows. Code that writes the fields directly skips
 * setParameter, so it has to call deriveAll and rangeChanged itself.
 */
#include <engine/containers/zone.h>

#include <engine/containers/container_host.h>
#include <engine/containers/mapping.h>
#include <engine/edition.h>
#include <engine/engine_text.h>
#include <engine/sample_pool.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
constexpr uint32_t sampleFlags = ContainerFlags::structural | ContainerFlags::sampleData;
constexpr uint32_t data = ContainerFlags::sampleData;
constexpr uint32_t range = ContainerFlags::keyVelocityRange;
// Frame positions are stored in 32-bit integers, whose largest value is 2147483647, so this bound
// fits.
constexpr double maxFrames = 1000000000.0;

// clang-format off
constexpr Param drumRows[] = {
    moduleTypeRow ("Zone"),
    { "Sample", nullptr, 0, 0, 0, sampleFlags, 1, PT::Text, 0, nullptr, nullptr },
    { "Status", nullptr, 0, 0, 2, 0, 1, PT::Integer, 2, "Not Found|Not Loaded|Loaded", nullptr },
    { "Volume", "dB", -36, 0, 36, 0, 1, PT::Real, 22, nullptr, nullptr },
    { "Pan", nullptr, -100, 0.5, 100, 0, 1, PT::Normalized, 9, nullptr, nullptr },
    { "Tune", nullptr, -36, 0, 36, 0, 1, PT::Real, 23, nullptr, nullptr },
    { "Root Key", nullptr, 0, 60, 127, 0, 1, PT::Integer, 10, nullptr, nullptr },
    { "Low Key", nullptr, 0, 0, 127, range, 1, PT::Integer, 10, nullptr, nullptr },
    { "High Key", nullptr, 0, 127, 127, range, 1, PT::Integer, 10, nullptr, nullptr },
    { "Low Vel", nullptr, 1, 1, 127, range, 1, PT::Integer, 0, nullptr, nullptr },
    { "High Vel", nullptr, 1, 127, 127, range, 1, PT::Integer, 0, nullptr, nullptr },
    { "Low Key Fade", nullptr, 0, 0, 127, 0, 1, PT::Integer, 0, "-", nullptr },
    { "High Key Fade", nullptr, 0, 0, 127, 0, 1, PT::Integer, 0, "-", nullptr },
    { "Low Vel Fade", nullptr, 0, 0, 127, 0, 1, PT::Integer, 0, "-", nullptr },
    { "High Vel Fade", nullptr, 0, 0, 127, 0, 1, PT::Integer, 0, "-", nullptr },
    { "Fade Curve", nullptr, -100, 0, 100, 0, 1, PT::Real, 21, nullptr, nullptr },
    { "Start", nullptr, 0, 0, maxFrames, data, 1, PT::Integer, 0, nullptr, nullptr },
    { "Start Mod Range", nullptr, 0, 0, maxFrames, data, 1, PT::Integer, 0, nullptr, nullptr },
    { "End", nullptr, 0, 0, maxFrames, data, 1, PT::Integer, 0, nullptr, nullptr },
    { "Length", nullptr, 0, 0, maxFrames, data, 1, PT::Integer, 2, nullptr, nullptr },
    { "Reverse", nullptr, 0, 0, 1, data, 1, PT::Integer, 1, "Off|On", nullptr },
    { "Loop", nullptr, 0, 0, 1, data, 1, PT::Integer, 1, "Off|On", nullptr },
    { "Loop Start", nullptr, 0, 0, maxFrames, data, 1, PT::Integer, 0, nullptr, nullptr },
    { "Loop End", nullptr, 0, 0, maxFrames, data, 1, PT::Integer, 0, nullptr, nullptr },
    { "Slice Length", "beats", 0, 0, 99, 0, 1, PT::Real, 25, nullptr, nullptr },
    { "Zone Param 1", nullptr, -1, 0.5, 1, 0, 1, PT::Normalized, 24, nullptr, nullptr },
    { "Zone Param 2", nullptr, -1, 0.5, 1, 0, 1, PT::Normalized, 24, nullptr, nullptr },
    { "Orig Tempo", "bpm", 0, 0, 999, 0, 1, PT::Real, 25, nullptr, nullptr },
    { "Slices", nullptr, 0, 0, maxFrames, 0, 0, PT::Integer, 0, nullptr, nullptr },
    { "Set From Sample", nullptr, 0, 0, 9999, data, 1, PT::Integer, 3, nullptr, nullptr },
    { "Sample Has", nullptr, 0, 0, 9999, data, 1, PT::Integer, 2, nullptr, nullptr },
    { "Loop Crossfade", nullptr, 0, 0, maxFrames, data, 1, PT::Integer, 0, nullptr, nullptr },
    { "Crossfade Curve", "%", 0, 0, 100, data, 1, PT::Real, 21, nullptr, nullptr },
    { "Force Preload", nullptr, 0, 0, 1, data, 1, PT::Integer, 2, "Off|On", nullptr },
    endOfParams,
};
// clang-format on

constexpr int32_t numDrumRows = static_cast<int32_t> (std::size (drumRows)) - 1;

/** The play edition's zone has no "Crossfade Curve"; its "Force Preload" (row 32) is of kind 3. */
constexpr std::array<Param, numDrumRows> makePlayRows() noexcept
{
    std::array<Param, numDrumRows> rows{};

    // The drum table has 34 rows before its end mark. Rows 0 to 31 are copied unchanged, so every
    // value of the Row enum means the same row in both editions.
    for (int32_t row = 0; row < numDrumRows - 2; ++row)
        rows[static_cast<size_t> (row)] = drumRows[row];

    // Drum row 33 moves down to row 32, over the place of "Crossfade Curve", and the end mark
    // follows at 33.
    rows[numDrumRows - 2] = drumRows[numDrumRows - 1];
    rows[numDrumRows - 2].kind = ParameterKind::NotAssignable;
    rows[numDrumRows - 1] = endOfParams;
    return rows;
}

constexpr std::array<Param, numDrumRows> playRows = makePlayRows();

/** Slices grow to 32 values at first, then by half the slot asked for, and never beyond what a
    state text can hold (so that the growth of a huge slot cannot overflow). */
int32_t grownSliceCount (int32_t slot) noexcept
{
    if (slot < 25)
        return 32;

    // Slot 100 gives 150 values. The product is taken in 64 bits, and where half as much again
    // would pass the bound, the list grows just far enough to hold the slot.
    const int64_t grown = static_cast<int64_t> (slot) * 3 / 2;
    return grown > IntegerList::maximumLength ? slot + 1 : static_cast<int32_t> (grown);
}
} // namespace

// The constructor picks its storage by the same edition test; the two must agree, or row 32 would
// be described as one type and stored in a field of another.
const Param* Zone::getTable() noexcept
{
    return getEdition() == Edition::play ? playRows.data() : drumRows;
}

Zone::Zone (void* parentObject) noexcept : Module (parentObject)
{
    const bool drum = getEdition() != Edition::play;
    // One address per row, in table order, so a new row needs its entry at the same index here.
    // The slices have null because their block can move; they are attached below. In the play
    // edition entry 32 is "Force Preload" and the last entry lies past the end of its table.
    void* storage[] = {
        nullptr,       &sampleName,    &status,
        &volume,       &pan,           &tune,
        &rootKey,      &lowKey,        &highKey,
        &lowVel,       &highVel,       &lowKeyFade,
        &highKeyFade,  &lowVelFade,    &highVelFade,
        &fadeCurve,    &start,         &startModRange,
        &end,          &length,        &reverse,
        &loop,         &loopStart,     &loopEnd,
        &sliceLength,  &zoneParam1,    &zoneParam2,
        &origTempo,    nullptr,        &setFromSample,
        &sampleHas,    &loopCrossfade, drum ? static_cast<void*> (&crossfadeCurve) : &forcePreload,
        &forcePreload,
    };

    setupParameters (getTable(), storage, false);

    // Scripts read the slices on the audio thread: a replaced block waits for the block in
    // progress to finish.
    if (values != nullptr)
        slices.mirrorInto (values[slicesRow]);

    retireReplacedBlocks (slices, *this);
    deriveAll();
}

// Does nothing without a sample. Every state other than known and notFound counts as "Not Loaded".
void Zone::refreshStatus() noexcept
{
    if (sample == nullptr)
        return;

    const int32_t sampleState = sample->state.load (std::memory_order_acquire);
    status = sampleState == StreamedSample::known ? 2 : (sampleState == StreamedSample::notFound ? 0 : 1);
}

Zone::~Zone()
{
    // The user record points back to this zone, so it has to leave the pool before the zone's
    // memory goes.
    bindSample (nullptr);
    freeTexts();
}

void Zone::bindSample (SamplePool* pool)
{
    // Letting go of a sample that stays would destroy it with its last user, and with it what the
    // pool knows of it.
    if (pool != nullptr && pool == boundPool && sample != nullptr &&
        samePath (sampleName, sample->path.c_str()))
    {
        // The binding stays, but the sample may have become known since, so its values are read
        // again.
        updateFromSample();
        return;
    }

    if (boundPool != nullptr && sampleUser.sample != nullptr)
        boundPool->releaseSampleUser (sampleUser);

    // Everything is cleared before the new lookup, so an empty name or a failed lookup leaves the
    // zone plainly unbound. Clearing askedForData lets a voice ask for the next sample's data.
    sampleUser = SampleUser{};
    sample = nullptr;
    boundPool = nullptr;
    askedForData = false;
    sampleHas = 0;

    if (pool == nullptr || sampleName == nullptr || sampleName[0] == 0)
        return;

    // The record is passed to the pool in the next call, so it has to name its zone by then.
    sampleUser.zone = this;
    sample = pool->findOrCreateSample (sampleName, sampleUser, false);
    // The pool is remembered only together with a sample; a null boundPool therefore means that
    // nothing is bound.
    boundPool = sample != nullptr ? pool : nullptr;

    updateFromSample();
}

void Zone::updateFromSample() noexcept
{
    if (sample == nullptr)
        return;

    refreshStatus();
    sampleHas = knownSampleInfo (*sample);

    // The frame count is used only once the state reads as known, with an acquire load ahead of
    // it.
    if (sample->state.load (std::memory_order_acquire) == StreamedSample::known)
    {
        length = sample->frames;

        // An end that was already set is kept: with 48000 frames an end of 0 becomes 48000, while
        // 30000 stays.
        if (end == 0)
            end = sample->frames;
    }
}

// Unknown values are marked by negative integers, a tune of -999 or less, a gain of 0 and null
// slices. A sample with root key 60, a loop from 100 to 5000 and nothing else gives 0x20 + 0x1 +
// 0x10 = 0x31.
int32_t Zone::knownSampleInfo (const StreamedSample& bound) noexcept
{
    int32_t known = 0x20;

    if (bound.rootKey >= 0)
        known |= 0x1;

    if (bound.tuneSemitones > -999.0)
        known |= 0x2;

    if (bound.lowKey >= 0 || bound.highKey >= 0)
        known |= 0x4;

    if (bound.lowVelocity >= 0 || bound.highVelocity >= 0)
        known |= 0x8;

    if (bound.loopStart >= 0 && bound.loopStart < bound.loopEnd)
        known |= 0x10;

    if (bound.slices != nullptr)
        known |= 0x40;

    if (bound.gainDecibels != 0.0)
        known |= 0x800;

    return known;
}

// The order of the steps matters: the one-key zone and the middle root key build on keys set
// earlier, and the loop step may move an end set before it. Callers pass any mix of bits, and a
// bit whose value the sample lacks mostly leaves its row alone, though the loop bit without a
// valid loop switches the loop off.
void Zone::applySampleInfo (int32_t bits)
{
    if (sample == nullptr || sample->state.load (std::memory_order_acquire) != StreamedSample::known)
        return;

    // What a sample file tells is outside input as much as a state text: keys and velocities
    // are held to the keyboard, positions to the sample.
    const StreamedSample& info = *sample;
    // Never negative, since std::clamp below needs an upper bound that is not under its lower
    // bound of 0.
    const int32_t frames = std::max (info.frames, 0);
    const int32_t lowKeyBefore = lowKey, highKeyBefore = highKey;
    const int32_t lowVelBefore = lowVel, highVelBefore = highVel;

    if ((bits & 0x1) != 0 && info.rootKey >= 0)
        rootKey = std::min (info.rootKey, 127);

    if ((bits & 0x2) != 0 && info.tuneSemitones > -999.0 && std::isfinite (info.tuneSemitones))
        tune = info.tuneSemitones;

    if ((bits & 0x4) != 0)
    {
        if (info.lowKey >= 0)
            lowKey = std::min (info.lowKey, 127);

        if (info.highKey >= 0)
            highKey = std::min (info.highKey, 127);
    }

    if ((bits & 0x8) != 0)
    {
        if (info.lowVelocity >= 0)
            lowVel = std::clamp (info.lowVelocity, 1, 127);

        if (info.highVelocity >= 0)
            highVel = std::clamp (info.highVelocity, 1, 127);
    }

    // NaN is tested apart because std::clamp would pass it through; an infinite gain simply ends
    // at 36 or -36.
    if ((bits & 0x800) != 0 && info.gainDecibels != 0.0 && !std::isnan (info.gainDecibels))
        volume = std::clamp (info.gainDecibels, -36.0, 36.0);

    if ((bits & (0x20 | 0x200)) != 0)
        start = std::clamp (info.startFrame, 0, frames);

    if ((bits & (0x20 | 0x400)) != 0)
    {
        end = frames;

        // A start kept from a longer sample, say 50000 with 48000 frames, would leave nothing to
        // play.
        if (start >= end)
            start = 0;
    }

    if ((bits & 0x10) != 0)
    {
        if (info.loopStart >= 0 && info.loopStart < info.loopEnd)
        {
            // A loop end one past the last frame names the sample's end.
            loop = 1;
            loopStart = std::min (info.loopStart, frames);
            loopEnd = std::min (info.loopEnd, frames);
        }
        else
        {
            // Without a valid loop the whole sample is set as the range, even when the end bits
            // were not given.
            loop = 0;
            loopStart = 0;
            end = loopEnd = frames;
        }

        // A known length in beats turns the loop on even when the branch above turned it off; it
        // then runs from 0 to the last frame. For example, 96000 frames at 48000 Hz with 4 beats
        // give 48000 × 4 × 60 / 96000 = 120 bpm.
        if (info.beats > 0.0 && std::isfinite (info.beats))
        {
            loop = 1;
            sliceLength = info.beats;
            // A sample of no frames has no tempo.
            origTempo = frames > 0 ? static_cast<double> (info.sampleRate) * info.beats * 60.0 / frames : 0.0;
            startModRange = frames;
        }
    }

    if ((bits & 0x80) != 0)
        lowKey = highKey = rootKey;

    // Stored keys may lie outside the keyboard, so the sum is taken in 64 bits. Keys 36 and 47
    // give 41. Together with 0x80 this changes nothing, as both keys then equal the root key.
    if ((bits & 0x100) != 0)
        rootKey = static_cast<int32_t> ((static_cast<int64_t> (lowKey) + highKey) / 2);

    if ((bits & 0x40) != 0)
    {
        startModRange = frames;

        // The value counts millionths: 750000 becomes 0.75, which deriveAll turns into 0.5 on the
        // scale from -1 to 1.
        if (info.extraParameter >= 0)
            zoneParam1 = info.extraParameter * 0.000001;
    }

    // Runs whatever the bits are, as does the copying of slices into a zone that has none.
    startModRange = std::min (startModRange, frames);
    copySlices ((bits & 0x40) != 0);
    deriveAll();

    // The rows were written directly, so the lookup is told here, once for all four limits and
    // only when one really changed.
    if (lowKey != lowKeyBefore || highKey != highKeyBefore || lowVel != lowVelBefore ||
        highVel != highVelBefore)
        rangeChanged();

    sample->updatePreloads (false);
}

void Zone::copySlices (bool force)
{
    if (sample == nullptr || sample->slices == nullptr || (slices.length > 0 && !force))
        return;

    // The sample holds its onsets; the zone its slice count, then every slice's start and the
    // end of the last one.
    const int32_t* onsets = sample->slices.get();
    // Two places are kept free within the largest length, for the count in front and the sample's
    // end behind.
    const int32_t count = limitRowInteger (onsets[0], 0, IntegerList::maximumLength - 2);
    const int32_t wanted = count + 2;

    // The length first covers both the old and the new list, so every write below lands inside it,
    // and it is cut to the exact size last. Three slices over a list of 32 keep 32 while being
    // written, then 5: 3, 0, 12000, 24000, 48000 for a sample of 48000 frames. If memory runs out,
    // no value has been overwritten.
    if (!slices.reserve (wanted) || !slices.setLength (std::max (slices.length, wanted)))
        return;

    slices.data[0] = count;

    for (int32_t i = 1; i <= count; ++i)
        slices.data[i] = onsets[i];

    slices.data[count + 1] = std::max (sample->frames, 0);
    slices.setLength (wanted);
}

// The last argument of each limit is the default of that row. A stored volume of 50 dB stays 50 in
// its row but gives the gain of 36 dB, about 63; -6 dB gives about 0.5 and a tune of 7 semitones
// 0.583 octaves.
void Zone::deriveAll() noexcept
{
    // The stored rows stay as a state text gave them; what the voices read stays in range.
    gain = static_cast<float> (std::pow (10.0, limitRowReal (volume, -36.0, 36.0, 0.0) / 20.0));
    panOffset = static_cast<float> (limitRowReal (pan, 0.0, 1.0, 0.5) - 0.5);
    tuneOctaves = static_cast<float> (limitRowReal (tune, -36.0, 36.0, 0.0) / 12.0);
    fadeCurveFactor = static_cast<float> (-limitRowReal (fadeCurve, -100.0, 100.0, 0.0) / 100.0);
    zoneParameter1 = static_cast<float> (2.0 * limitRowReal (zoneParam1, 0.0, 1.0, 0.5) - 1.0);
    zoneParameter2 = static_cast<float> (2.0 * limitRowReal (zoneParam2, 0.0, 1.0, 0.5) - 1.0);
}

bool Zone::setSlice (const ValueRef& ref)
{
    if (ref.slot < 0)
        return false;

    if (ref.slot >= slices.length)
    {
        if (ref.slot >= IntegerList::maximumLength)
            return false;

        // The length grows along with the capacity, so writing slot 40 into an empty list makes it
        // 60 long. From then on copySlices leaves the list alone unless forced.
        const int32_t wanted = grownSliceCount (ref.slot);

        if (!slices.reserve (wanted) || !slices.setLength (wanted))
            return false;
    }

    return Module::setParameter (slicesRow, ref);
}

void Zone::rangeChanged()
{
    // The parent is an untyped pointer that must point to a Module. A null parent or one that is
    // no Mapping ends here, and so does a mapping that is not prepared yet.
    auto* mapping = dynamic_cast<Mapping*> (static_cast<Module*> (parent));

    if (mapping == nullptr || !mapping->isPrepared())
        return;

    mapping->markDirty();

    if (auto* host = findContainerHost (mapping))
        host->mappingsBecameDirty();
}

// Rows that need more than storing are handled in the first switch and return from it. The others
// are stored by Module first, and the second switch then refreshes what depends on them, so a
// refused write changes no derived value.
bool Zone::setParameter (int32_t row, const ValueRef& ref)
{
    switch (row)
    {
        case sampleRow:
        {
            const char* name = ref.value != nullptr ? *static_cast<const char* const*> (ref.value) : nullptr;

            // The same sample under another case or slash direction keeps its binding.
            if (samePath (name, sampleName))
                return true;

            // The text has to be stored before binding, because bindSample looks the sample up by
            // sampleName.
            if (!Module::setParameter (row, ref))
                return false;

            // A zone of an instrument that has joined its pool binds at once; one read before that
            // is bound when the instrument joins it.
            auto* mapping =
                parent != nullptr ? dynamic_cast<Mapping*> (static_cast<Module*> (parent)) : nullptr;
            auto* host = mapping != nullptr ? findContainerHost (mapping) : nullptr;
            // A zone without a host falls back on the pool it is already bound to. The unbinding
            // branch below is thus reached only when a host exists but has no pool.
            SamplePool* pool = host != nullptr ? host->getSamplePool() : boundPool;

            if (pool != nullptr)
                bindSample (pool);
            else if (boundPool != nullptr)
                bindSample (nullptr);

            return true;
        }

        case slicesRow:
            return setSlice (ref);

        case setFromSampleRow:
        {
            // Applied to the bound sample's information, never stored.
            if (row >= parameterCount || ref.value == nullptr || ref.slot > 0)
                return false;

            // The value is a set of bits. The row reports success even when no known sample is
            // bound and nothing changes.
            applySampleInfo (*static_cast<const int32_t*> (ref.value));
            return true;
        }

        default:
            break;
    }

    if (!Module::setParameter (row, ref))
        return false;

    switch (row)
    {
        case volumeRow:
        case panRow:
        case tuneRow:
        case fadeCurveRow:
        case zoneParam1Row:
        case zoneParam2Row:
            deriveAll();
            break;

        case lowKeyRow:
        case highKeyRow:
        case lowVelRow:
        case highVelRow:
            rangeChanged();
            break;

        default:
            break;
    }

    return true;
}

} // namespace OndrelEngine
