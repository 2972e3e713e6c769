#pragma once

#include <modules/effect_tail.h>

#include <engine/audio_bus.h>
#include <engine/effect.h>

#include <cmath>
#include <cstdint>

namespace OndrelEngine
{

/** The coefficient of a one-pole filter with its corner at `e` × the sample rate: a polynomial
    fit of the exact law that reaches 1 (a pass-through) above 0.548. A low-pass moves its state
    by (input − state) × coefficient; a high-pass outputs input − state, then moves the state by
    that output × coefficient. */
inline float onePoleCoefficient (float e) noexcept
{
    if (e > 0.548f)
        return 1.0f;

    return e * (6.2831855f + 18.0f * (e * e - e));
}

//==============================================================================
/** A drawn transfer curve of 101 points over the inputs −1..1 (point k at k / 50 − 1), read by a
    Catmull-Rom spline. The points are a row's storage and are kept as stored; the curve reads a
    copy held to −1..1 (a stored NaN reads as 0), framed by one guard before the first point and
    three after the last, so that a lookup never needs a bound test. */
struct ShapeCurve
{
    static constexpr int32_t pointCount = 101;

    /** The identity line, in storage and in the working copy. */
    ShapeCurve() noexcept;

    /** Refreshes the working copy of point `index` after it was stored; the guards follow the
        end points. */
    void pointChanged (int32_t index) noexcept;

    /** The spline between point i and point i + 1 at fraction t (0..1); i in 0..100. */
    float evaluate (int32_t i, float t) const noexcept;

    /** The straight line between point i and point i + 1 at fraction t. */
    float interpolateLinear (int32_t i, float t) const noexcept
    {
        const float a = working[i + 1];
        return a + t * (working[i + 2] - a);
    }

    /** The spline's value for an input h (clamped to −1..1). */
    float lookUp (float h) const noexcept
    {
        int32_t i = 0;
        const float t = position (h, i);
        return evaluate (i, t);
    }

    /** The segment and fraction of an input h: 50 × clamp (h, −1, 1) + 50, lifted by a little
        more than 1/4000 of a step so that h = 0 never falls on a segment boundary. */
    static float position (float h, int32_t& segment) noexcept
    {
        float pos = (std::abs (h + 1.0f) - std::abs (h - 1.0f)) * 25.0f + 50.00025f;

        if (!(pos >= 0.0f)) // an infinite or NaN input
            pos = 0.00025f;

        segment = static_cast<int32_t> (pos);
        return pos - static_cast<float> (segment);
    }

    /** The curve's value at input 0: what silence would come out as. */
    float restValue() const noexcept { return evaluate (50, 0.00025177002f); }

    /** The stored points (a row's storage). */
    double points[pointCount];
    /** Front guard, the points held to −1..1, three end guards. */
    double working[pointCount + 4];
};

//==============================================================================
/** A fixed fifth-order low-pass made of two allpass branches (a second-order allpass followed by
    a first-order one, beside a second-order allpass), run at four times the sample rate. The sum
    of the branches is twice the low-pass: flat to 0.06 of its rate, at least 43 dB down from 0.125
    of it on. */
struct FastLowPass
{
    float x1 = 0.0f, x2 = 0.0f, w1 = 0.0f, w2 = 0.0f, q1 = 0.0f, q2 = 0.0f, r1 = 0.0f;

    /** One fast-rate sample in; twice the low-passed sample out. */
    float process (float x) noexcept
    {
        const float w = 0.81874f * x - 1.60069f * x1 + x2 + 1.60069f * w1 - 0.81874f * w2;
        const float r = -0.59678f * w + w1 + 0.59678f * r1;
        const float q = 0.50769f * x - 1.32693f * x1 + x2 + 1.32693f * q1 - 0.50769f * q2;
        x2 = x1;
        x1 = x;
        w2 = w1;
        w1 = w;
        q2 = q1;
        q1 = q;
        r1 = r;
        return r + q;
    }
};

//==============================================================================
/** A stereo distortion for FX buses: a transistor-like asymmetric hard clip, two tube-like soft
    clip stages or a drawn curve, between a one-pole low cut and high cut, with a rectifier, dry and
    wet gains and an optional path at four times the sample rate. A change of Mode or Oversample
    waits for the wet path to fade out, then starts the new path from cleared states and fades back
    in; the dry path is delayed to stay aligned with the oversampled wet path (not in the play
    edition, whose prepare also leaves the oversampling latched as it was, so that Oversample On
    starts with a pending switch). */
class EffectDistortion final : public Effect
{
public:
    explicit EffectDistortion (void* owner) noexcept;

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        driveRow = 3,
        modeRow,
        lowCutRow,
        highCutRow,
        dryRow,
        wetRow,
        rectifyRow,
        curveRow,
        mixRow,
        oversampleRow
    };

    enum Mode : int32_t
    {
        transistorMode = 0,
        tubeMode,
        curveMode
    };

    static const Param table[];

    double drive = 0.5, lowCut = 0.0, highCut = 1.0, dry = 0.0, wet = 0.629960525, rectify = 0.0, mix = 0.5;
    int32_t mode = transistorMode, oversample = 0;
    ShapeCurve curve;

    /** Per-channel filter states. */
    struct Channel
    {
        float highPass[2] = {}, lowPass[2] = {};
        FastLowPass interpolator, decimator;
        float phaseHighPass[4] = {};
        float previous = 0.0f; ///< the tube path's last interpolation point
    };

    ValueRamp driveGain, dryGain, wetGain;
    float dryBalance = 1.0f, wetBalance = 1.0f;
    /** The mode and oversampling the per-sample pass runs; -1 until the first signal. */
    int32_t latchedMode = -1;
    bool latchedOversample = false;
    float rectifier = 0.0f;
    float lowCoefficient = 0.0f, highCoefficient = 0.0f, dcCoefficient = 0.0f;
    Channel channels[2];
    float dryRing[6] = {};
    int32_t ringIndex = 1;
    EffectTail tail;
    /** The play edition's form: the oversampled paths mix the undelayed dry signal, and prepare
        leaves the latched oversampling as it was. */
    const bool playEdition;

private:
    void updateFilters() noexcept;
    void resetState() noexcept;
    int32_t selectedMode() const noexcept { return limitRowInteger (mode, transistorMode, curveMode); }
    float wetTarget() const noexcept;
    float dryTarget() const noexcept;

    template <int M, bool Over> void run (float* left, float* right, int32_t frames) noexcept;
};

} // namespace OndrelEngine
