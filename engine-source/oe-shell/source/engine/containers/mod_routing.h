#pragma once

#include <engine/module.h>

#include <cstdint>

namespace OndrelEngine
{

/** Connects one modulation source to one destination of its owner: a group (the voice's Volume,
    Pan, Tune and Sample Start), a modulation source (its fixed slots and modulatable rows) or a
    per-voice module (its modulatable rows). The routing holds settings and the values it derives
    from them; the voices evaluate it.

    Each routing has its own copy of the row table: its "Dest" row lists the destinations its owner
    offers (built once, from the parent, when the routing is created), and its "Depth" row shows
    semitones or octaves when a pitch-like destination is chosen. */
class ModRouting : public Module
{
public:
    /** `parent` is the owning group, modulation source or per-voice module (or null); its table
        gives the routing's destinations. */
    explicit ModRouting (void* parent) noexcept;
    ~ModRouting() override;

    //==============================================================================
    /** Stores a row, then: "Active", "Invert" and "Depth" recompute the depth factor; "Source"
        and "Dest" recompute it for a group routing and update the Depth display; "Smooth" the
        smoothing coefficient; "Dest" the multiply flag (and a group routing's Dest below "Custom"
        clears "Custom Dest"); "Custom Dest" goes to setCustomDest. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    /** Stores a custom destination code; a non-zero code selects the "Custom" destination and
        makes the routing follow the voice's pitch when it targets a filter (bits 8..15 set, bit 19
        clear). */
    void setCustomDest (int32_t code) noexcept;

    /** A voice starts the routing: the block time becomes blockTime and the smoothing
        coefficient follows it. */
    void startVoice (float blockTime) const noexcept;

    /** The routing's own copy of the table. */
    const Param* getRows() const noexcept { return rows; }

    bool isGroupRouting() const noexcept { return groupRouting; }

    //==============================================================================
    enum Row : int32_t
    {
        activeRow = 1,
        sourceRow,
        ccRow,
        invertRow,
        depthRow,
        smoothRow,
        destRow,
        curveActiveRow,
        curveRow,
        useMidiChannelRow,
        freezeInReleaseRow,
        customDestRow,
        numRows
    };

    /** The "Source" values. */
    enum Source : int32_t
    {
        constantSource = 0,
        randomSource,
        randomPositiveSource,
        pitchBendSource,
        aftertouchSource,
        controllerSource,
        keySource,
        velocitySource,
        releaseTimerSource,
        glideSource, ///< the note's pitch offset to the note it glides from, 0 after the first block
        eventParameterSource, ///< "Event Param 0"; 1 to 3 follow
        releaseVelocitySource = eventParameterSource + 4,
        velocityInZoneSource,
        zoneParameter1Source,
        zoneParameter2Source,
        firstModSource, ///< "Mod 1"; "Mod 2" to "Mod 18" follow
        numModSources = 18
    };

    /** Dest entries of a group routing. */
    enum GroupDest : int32_t
    {
        volumeDest = 0,
        panDest,
        tuneDest,
        sampleStartDest,
        customDest
    };

    static constexpr int32_t curvePoints = 128;
    static const Param table[];

    int32_t active = 1, source = firstModSource, cc = 1, invert = 0, dest = 0, curveActive = 0;
    int32_t useMidiChannel = 0, freezeInRelease = 0, customDestCode = 0;
    double depth = 0.5, smooth = 0.0;
    double curve[curvePoints]{};

    // Derived from the rows.
    float depthFactor = 0.25f;
    float offsetTerm = 0.75f;
    bool multiplies = false;
    bool keyFollowsPitch = false;
    mutable float halfSmoothingTime = 0.0f;
    mutable float smoothingCoefficient = 0.0f;
    /** 0.001 until a voice starts the routing with its block time. */
    mutable float blockTime = 0.001f;
    /** The curve entry a voice looked up last (the editor shows it); written by the voices. */
    mutable double lastCurveIndex = -1.0;
    /** The Dest entry that scales in pitch units (-1: none) and its unit value: +12 for "semi",
        -10.2877 (log2 1250) for "oct". */
    int32_t tuneLikeDest = -1;
    float tuneLikeUnit = 0.0f;
    uint32_t multiplyBits = 0;

private:
    Param rows[numRows + 1];
    char destListInline[128]{};
    char* destListHeap = nullptr;
    bool groupRouting = false;

    void buildDestList (const Module* owner) noexcept;
    void updateDepth() noexcept;
    void updateSmoothing() const noexcept;
    void updateDepthDisplay() noexcept;
};

} // namespace OndrelEngine
