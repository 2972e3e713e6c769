#pragma once

#include <engine/containers/container_support.h>
#include <engine/module.h>
#include <engine/streamed_sample.h>

#include <atomic>
#include <cstdint>

namespace OndrelEngine
{

/** One sample bound to a key and velocity range of a mapping or group, with its playback settings.
    Zones are children of a Mapping's or Group's "Zones" list; the mapping's lookup finds them and
    the voices play them.

    The sample itself is bound by name: until the sample pool takes over the binding, the zone
    keeps the name as its "Sample" text and "Status", "Length" and "Sample Has" keep their
    defaults. */
class Zone : public Module
{
public:
    explicit Zone (void* parent) noexcept;
    ~Zone() override;

    //==============================================================================
    /** Stores a row and derives the zone's working values: the gain from "Volume", the pan offset,
        the tune in octaves, the fade-curve factor and the two zone parameters as -1..1. "Slices"
        grows when a slot at or beyond its length is set; "Set From Sample" is applied, not stored;
        a key or velocity range change marks a prepared parent's lookup as stale. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    //==============================================================================
    enum Row : int32_t
    {
        sampleRow = 1,
        statusRow,
        volumeRow,
        panRow,
        tuneRow,
        rootKeyRow,
        lowKeyRow,
        highKeyRow,
        lowVelRow,
        highVelRow,
        lowKeyFadeRow,
        highKeyFadeRow,
        lowVelFadeRow,
        highVelFadeRow,
        fadeCurveRow,
        startRow,
        startModRangeRow,
        endRow,
        lengthRow,
        reverseRow,
        loopRow,
        loopStartRow,
        loopEndRow,
        sliceLengthRow,
        zoneParam1Row,
        zoneParam2Row,
        origTempoRow,
        slicesRow,
        setFromSampleRow,
        sampleHasRow,
        loopCrossfadeRow
        // Then "Crossfade Curve" and "Force Preload" (drum edition), or "Force Preload" alone.
    };

    /** Binds the "Sample" name to its sample in pool (created there when new), or, with a null
        pool or no name, drops the binding; a zone bound to that name in that pool already keeps
        its binding. "Status" follows the sample's state; a known sample gives "Length", and "End"
        when that is 0. */
    void bindSample (SamplePool* pool);

    /** "Status" from the bound sample's state now: 0 "Not Found", 1 "Not Loaded", 2 "Loaded". */
    void refreshStatus() noexcept;

    /** "Status", and for a known sample "Length" and an "End" of 0, from the bound sample: what
        binding does, again once the pool has learnt of a sample bound before it knew it. */
    void updateFromSample() noexcept;

    /** Takes the settings that "Set From Sample" bits select from what the bound sample tells of
        itself, each only when the sample knows it: 0x1 "Root Key", 0x2 "Tune", 0x4 the key range,
        0x8 the velocity range, 0x800 "Volume" from its gain, 0x20 or 0x200 "Start", 0x20 or 0x400
        "End" = the length ("Start" 0 when not below it), 0x10 the loop (and the slice length, the
        original tempo and "Start Mod Range" when the sample knows its length in beats), then 0x80
        a one-key zone at "Root Key", 0x100 "Root Key" in the middle of the key range and 0x40
        "Start Mod Range" = the length, "Zone Param 1" from the sample's extra byte and its slices
        even over the zone's own. "Start Mod Range" ends within the length; the sample's slices
        are taken when the zone has none. Without a known sample nothing changes. */
    void applySampleInfo (int32_t bits);

    /** Takes the bound sample's slices (their count, each slice's start, then the sample's end)
        when it has some and the zone has none yet, or over the zone's own with force. */
    void copySlices (bool force);

    /** The "Sample Has" bits of a bound sample: 0x20, then 0x1 root key, 0x2 tune, 0x4 key
        range, 0x8 velocity range, 0x10 a loop, 0x40 slices, 0x800 a gain. */
    static int32_t knownSampleInfo (const StreamedSample& bound) noexcept;

    /** The descriptor table of the current edition (the play edition has no "Crossfade Curve"). */
    static const Param* getTable() noexcept;

    //==============================================================================
    /** Bits 16..31 count plays, bits 8..15 hold the key and 0..7 the velocity of the last start;
        written by the group that starts the zone. */
    uint32_t lastPlayed = 0;
    /** Next zone of the owning mapping's lookup chain. */
    Zone* next = nullptr;
    /** The owning mapping's "Active" value and purged state, set when the zone joins its list. */
    const int32_t* parentActive = nullptr;
    const std::atomic<bool>* parentPurged = nullptr;

    /** The bound sample (null while none is), and this zone's record among its users. */
    StreamedSample* sample = nullptr;
    SampleUser sampleUser;
    /** A voice asked the pool for the sample's missing data once already. */
    bool askedForData = false;

    char* sampleName = nullptr;
    int32_t status = 0;
    double volume = 0.0, pan = 0.5, tune = 0.0, fadeCurve = 0.0, zoneParam1 = 0.5, zoneParam2 = 0.5;
    int32_t rootKey = 60, lowKey = 0, highKey = 127, lowVel = 1, highVel = 127;
    int32_t lowKeyFade = 0, highKeyFade = 0, lowVelFade = 0, highVelFade = 0;
    int32_t start = 0, startModRange = 0, end = 0, length = 0, reverse = 0, loop = 0, loopStart = 0,
            loopEnd = 0;
    int32_t loopCrossfade = 0, setFromSample = 0, sampleHas = 0, forcePreload = 0;
    double sliceLength = 0.0, origTempo = 0.0, crossfadeCurve = 0.0;
    /** "Slices": element 0 the number of slices n, then n + 1 boundaries in frames. */
    IntegerList slices;

    // Derived from the rows.
    float gain = 1.0f;            ///< 10^(Volume / 20)
    float panOffset = 0.0f;       ///< Pan - 0.5
    float tuneOctaves = 0.0f;     ///< Tune / 12
    float fadeCurveFactor = 0.0f; ///< -Fade Curve / 100
    float zoneParameter1 = 0.0f;  ///< 2 × Zone Param 1 - 1
    float zoneParameter2 = 0.0f;  ///< 2 × Zone Param 2 - 1

private:
    SamplePool* boundPool = nullptr;

    bool setSlice (const ValueRef& ref);
    void deriveAll() noexcept;
    void rangeChanged();
};

} // namespace OndrelEngine
