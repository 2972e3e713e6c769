#pragma once

#include <engine/audio/float_buffer.h>
#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{

/** "EffectBeatCutter": records the last three seconds of the bus and, on every step of a swung
    tempo grid, decides at random (within a per-beat mask and probability rows) whether the next
    slice is gated and filtered, repeats an earlier slice, plays backwards or at double or half
    speed. Consecutive slices are joined by a short cross-fade.

    The line holds interleaved frames written downwards (left at the lower index), so a player
    that moves toward lower indices plays forwards.

    The play edition draws from the engine's 15-bit generator, allows only gating on the first
    step of a beat and after a beat of silence, and repeats by carrying on from the read position
    of the slice that was playing. */
class EffectBeatCutter final : public Effect
{
public:
    explicit EffectBeatCutter (void* owner) noexcept;

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    /** Starts the next slice, the current one fading out over the cross-fade; with `closeGate`
        it only closes the gate of the slice that plays (a gated slice falls silent, or to its
        filtered part). */
    void nextSlice (bool closeGate) noexcept;

    enum Row : int32_t
    {
        gridRow = 3,
        swingRow,
        gridPerBeatRow,
        beatMaskRow,
        canGateRow,
        gateLengthRow,
        gateDepthRow,
        gateFilterRow,
        filterRandomRow,
        canRepeatRow,
        canReverseRow,
        reverseOffsetRow,
        canRepitchRow,
        smoothRow,
        mixRow
    };

    /** Bits of a mask digit: what the steps of its beat may do. */
    enum MaskBits : uint32_t
    {
        mayGate = 1u,
        mayRepeat = 2u,
        mayReverseOrRepitch = 4u
    };

    static const Param table[];

    /** The mask packed three bits a beat, beat b of the eight-beat cycle at bits 3b..3b+2, beat 0
        being the leftmost digit of the eight-digit form (leading zeros count). A digit above 7
        counts as digit - 8; the value is first held to the row's range. */
    static uint32_t packMask (int32_t mask) noexcept;

    /** The step length in beats of a "Grid" value (held to the list). */
    static double gridStepLength (int32_t grid) noexcept;

    int32_t grid = 6;
    double swing = 0.5;
    int32_t gridPerBeat = 4;
    int32_t beatMask = 77777777;
    double canGate = 1.0, gateLength = 0.7, gateDepth = 1.0, gateFilter = 0.5, filterRandom = 0.0;
    double canRepeat = 0.25, canReverse = 0.0, reverseOffset = 0.1, canRepitch = 0.0;
    double smooth = 0.25, mix = 1.0;

    /** One slice reader: its position and step in floats (2 a frame per sample forwards,
        negative backwards, 4 double and 1 half speed), its gate gain and its state-variable
        filter, of which `amount` is mixed in. */
    struct Player
    {
        int32_t position = 0;
        int32_t step = 2;
        float gain = 0.0f;
        float coefficient = 1.0f;
        bool highPass = false;
        float amount = 0.0f;
        float band[2] = {};
        float low[2] = {};
    };

    FloatBuffer line;
    /** The song position the grid counts from (beats), and the last anchor position seen. */
    double reference = -1.0;
    double lastAnchor = -1.0;
    /** The 0-based index of the next step: 2q + 1 within the first step of pair q, else 2q + 2. */
    int64_t stepNumber = 0;
    int32_t repeatStart = 0;
    uint32_t repeatCount = 0;
    Player current, previous;
    /** 1 at a slice change, down to 0 over the cross-fade. */
    float crossfade = 0.0f;
    bool gated = false;
    bool gateClosed = false;
    int32_t crossfadeLength = 1;
    float crossfadeStep = 1.0f;
    uint32_t packedMask = 0xffffffu;
    double stepLength = 0.25;
    double firstLength = 0.25;
    ValueRamp mixRamp;
    EffectTail tail;
    const bool playEdition;

private:
    void updateStepLengths() noexcept;
    void updateCrossfade() noexcept;
    /** Starts again from live input after idle. */
    void wake() noexcept;
    /** Any float index, however far outside, taken into the line by a true modulo. */
    int32_t wrap (double position) const noexcept;
    /** The filtered frame a player reads; then it moves on by its step. */
    void play (Player& player, float& left, float& right) noexcept;
};

} // namespace OndrelEngine
