#pragma once

#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{

/** A cubic curve on 0..1: ((c3 x + c2) x + c1) x, blended between four fixed shapes (x³, linear,
    1 - (1 - x)³, smoothstep) by a 0..1 value. */
struct TremoloCurve
{
    float c1 = 0.0f, c2 = 0.0f, c3 = 0.0f;

    void set (double value) noexcept;

    float operator() (float x) const noexcept { return ((c3 * x + c2) * x + c1) * x; }
};

/** "EffectTremoloPan": each LFO cycle is shaped into hold, release, hold and attack segments with
    their own curves; the LFO runs free in Hz or, "per beat", locked to the song position, and the
    right channel may run behind by "Spread", which turns the tremolo into an auto-panner. */
class EffectTremoloPan final : public Effect
{
public:
    explicit EffectTremoloPan (void* parent) noexcept;
    ~EffectTremoloPan() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        rateRow = 3,
        syncRow,
        depthRow,
        symmetryRow,
        attackRow,
        attackCurveRow,
        releaseRow,
        releaseCurveRow,
        phaseRow,
        spreadRow
    };

    static const Param table[];

    /** The cycle's gain (0..1) at phase x (0..1) for the block's segment bounds. */
    float shapeAt (float x) const noexcept;

    double rate = 0.616;
    int32_t sync = 1;
    double depth = 1.0, symmetry = 0.5, attack = 0.5, attackCurve = 0.667, release = 0.5,
           releaseCurve = 0.667, phaseOffset = 0.0, spread = 0.0;

    float frequency = 2.0f;
    double cyclesPerBeat = 2.0;
    TremoloCurve attackShape, releaseShape;
    /** Segment bounds of the current block: end of the high hold, release length, start of the
        attack, attack length. */
    float highEnd = 0.5f, releaseLength = 0.25f, attackStart = 0.75f, attackLength = 0.25f;

    double phase = 0.0;
    ValueRamp gains[2];
    float smoothed[2]{};
    bool gainsUnset = true;
    float smoothing = 0.0f;
    EffectTail tail;

    /** What a meter shows: the left and right gains (two or more values), or for one value the
        pan position with a wide spread and the mean gain otherwise. */
    double meterValues[2]{};
    double meterSingle = 0.0;
};

//==============================================================================
/** "EffectRhodesAutopan": a fixed-character auto-panner with four LFO shapes, a rate law that
    reaches audio rates and two smoothing stages whose speed follows the rate. It never lets its
    bus go idle: on a silent bus its LFO runs on. Made only in the drum edition. */
class EffectRhodesAutopan final : public Effect
{
public:
    explicit EffectRhodesAutopan (void* parent) noexcept;
    ~EffectRhodesAutopan() override { freeTexts(); }

    /** The type's creator: null in the play edition, which has no such module. */
    static Module* create (const char* typeName, void* parent);

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        shapeRow = 3,
        rateRow,
        depthRow
    };

    static const Param table[];

    /** The LFO value of a shape (0..3) at phase p (0..2). */
    static float shapeValue (int32_t shape, float p, float threshold) noexcept;

    int32_t shape = 1;
    double rate = 0.5, depth = 1.0;

    uint32_t changes = 0, changesSeen = 0;
    float increment = 0.0f, coefficient = 0.0f, threshold = 1.0f;
    ValueRamp depthGain;
    float phase = 0.0f;
    /** [channel][stage]. */
    float smoothers[2][2]{};

    /** What a meter shows: the LFO value. */
    double meterValue = 0.0;
};

} // namespace OndrelEngine
