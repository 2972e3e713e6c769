/*
 * Two LFO effects that scale the first two channels of a bus. The first works out one gain per
 * channel and block from a shaped cycle, then ramps and smooths it over the samples; setParameter
 * converts its rate and curves, process its segment bounds. The second runs its LFO on each sample
 * and refreshes its rate-dependent values in process once a change counter has moved. Both leave
 * the bus untouched while context is null.
 */
#include <modules/effect_tremolo.h>

#include <engine/edition.h>
#include <engine/engine_context.h>
#include <modules/effect_chorus.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

/** x modulo 1 into 0..1 (also for negative x); a non-finite x gives 0. */
inline double wrapUnit (double x) noexcept
{
    if (!std::isfinite (x))
        return 0.0;

    // Subtracting the floor handles negatives: -0.25 gives 0.75. A tiny negative x can round to
    // exactly 1.0, which the next line folds to 0.
    const double w = x - std::floor (x);
    return w < 1.0 ? w : 0.0;
}
} // namespace

// The coefficients of each row add up to 1, so every blend still runs from 0 at x = 0 to 1 at x =
// 1 and the segments built on it join without a jump.
void TremoloCurve::set (double value) noexcept
{
    // Rows: x³, linear, 1 - (1 - x)³, smoothstep; the value blends two neighbours.
    static constexpr float rows[4][3] = {
        {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {3.0f, -3.0f, 1.0f}, {0.0f, 3.0f, -2.0f}};
    // The factor stays below 3 so that row + 1 remains a valid row at value 1. The default 0.667
    // gives b = 2.0003, hence row 2 with f near 0: almost purely 1 - (1 - x)³.
    const double b = clampNormalised (value) * 2.999;
    const int32_t row = positionToIndex (b, 0, 2);
    const auto f = static_cast<float> (b - row);
    c1 = rows[row][0] + (rows[row + 1][0] - rows[row][0]) * f;
    c2 = rows[row][1] + (rows[row + 1][1] - rows[row][1]) * f;
    c3 = rows[row][2] + (rows[row + 1][2] - rows[row][2]) * f;
}

// clang-format off
const Param EffectTremoloPan::table[] = {
    moduleTypeRow ("EffectTremoloPan"),
    effectBypassParam,
    effectModsParam,
    {"Rate", nullptr, 0.05, 0.616, 20.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Sync", nullptr, 0.0, 1.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Hz|per beat", nullptr},
    {"Depth", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Symmetry", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Attack", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Attack Curve", nullptr, -1.0, 0.667, 2.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Release", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Release Curve", nullptr, -1.0, 0.667, 2.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Phase", "deg", 0.0, 0.0, 360.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Spread", "deg", 0.0, 0.0, 360.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectTremoloPan::EffectTremoloPan (void* parentObject) noexcept : Effect (parentObject)
{
    // Entries line up with the rows of the table and with Row: index 3 is the rate, as rateRow is.
    // A row inserted in the middle must go into all three.
    void* storage[] = {nullptr, nullptr,      nullptr,  &rate,         &sync,        &depth, &symmetry,
                       &attack, &attackCurve, &release, &releaseCurve, &phaseOffset, &spread};
    bindParameters (table, storage);
}

bool EffectTremoloPan::setParameter (int32_t row, const ValueRef& ref)
{
    // The base call comes first because the switch below converts the bound members. Rows not
    // listed there need no conversion; process reads them at every block.
    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        case rateRow:
            // An exponential law from 0.05 to 20 Hz, as exp(5.99146) is 400. The default 0.616
            // gives about 2.0 Hz.
            frequency = 0.05f * std::exp (5.99146455f * unitValue (rate));
            // For "per beat" the same number is rounded to 1/24 cycle: 2.004 becomes 48/24 = 2.
            // The lowest rate still rounds to 1/24, so a synced LFO never stands still.
            cyclesPerBeat = std::floor (static_cast<double> (frequency) * 24.0 + 0.5) / 24.0;
            break;
        case attackCurveRow:
            attackShape.set (attackCurve);
            break;
        case releaseCurveRow:
            releaseShape.set (releaseCurve);
            break;
        default:
            break;
    }

    return true;
}

// Marks the effect idle, so the next block with signal counts as a restart and sets phase and
// gains itself.
void EffectTremoloPan::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tail.counter = -1;
    // One second of tail, counted in samples.
    tail.length = positionToIndex (engineContext.sampleRate, 0, 1 << 24);
    phase = 0.0;
    gainsUnset = true;
    // The one-pole coefficient, about 0.083 at 48 kHz. Above 1 the smoother would overshoot its
    // target, hence the cap.
    smoothing = std::min (4000.0f / engineContext.sampleRate, 1.0f);
}

float EffectTremoloPan::shapeAt (float x) const noexcept
{
    if (x < highEnd)
        return 1.0f;

    if (x < highEnd + releaseLength)
        return 1.0f - releaseShape ((x - highEnd) / releaseLength);

    if (x < attackStart)
        return 0.0f;

    // With no attack, attackStart is 1 and only an x rounded up to 1.0f gets here; it takes the
    // high value instead of dividing by zero.
    return attackLength > 0.0f ? attackShape ((x - attackStart) / attackLength) : 1.0f;
}

void EffectTremoloPan::process (AudioBus& bus, int32_t frames)
{
    // Two or more values show the left and right gains, one their combination.
    const bool pair = meter != nullptr && meter->valueCount >= 2;
    const MeterShownAtEnd shown (*this, pair ? meterValues : &meterSingle, pair ? 2 : 1);

    float* const io[2] = {bus.channelPointers[0], bus.channelPointers[1]};
    // The tail counter and the free-running phase both advance by this limited n, not by frames.
    const int32_t n = std::min (frames, static_cast<int32_t> (EngineContext::engineBlockSize));

    if (context == nullptr || io[0] == nullptr || io[1] == nullptr || n <= 0)
        return;

    bool wasIdle = false;

    if (!tail.startBlock (bus, n, wasIdle))
    {
        meterValues[0] = meterValues[1] = meterSingle = 0.0;
        return;
    }

    // First block after idle or prepare: the free LFO starts from "Phase", and the gains jump to
    // their targets instead of gliding from values left over from earlier sound.
    if (wasIdle)
    {
        phase = clampNormalised (phaseOffset);
        gainsUnset = true;
    }

    // Both bits of usedMask are set at the end, so old content of an unused channel would turn
    // into signal if it were not cleared here.
    for (int c = 0; c < 2; ++c)
        if ((bus.usedMask & (1u << c)) == 0)
            std::fill_n (io[c], n, 0.0f);

    // Segment bounds of the cycle.
    const float e = unitValue (symmetry);
    // Attack takes its share of the high part e, release its share of the rest. Thus highEnd +
    // releaseLength never passes attackStart and the segments cannot overlap. All three settings
    // at 0.5 give a high hold to 0.25, release to 0.5, low hold to 0.75, attack to 1.
    attackLength = unitValue (attack) * e;
    releaseLength = unitValue (release) * (1.0f - e);
    highEnd = e - attackLength;
    attackStart = 1.0f - attackLength;

    if (sync != 0)
    {
        // Locked to the song: the same song position always gives the same phase.
        const double position = context->beatPosition;
        // A scriptBarStart of 0 or more takes precedence over barStart. A position before the
        // reference is used as it stands, without subtraction.
        const double reference = context->scriptBarStart >= 0.0 ? context->scriptBarStart : context->barStart;
        const double elapsed = position < reference ? position : position - reference;
        // The phase is computed afresh, not accumulated: 1.75 beats at 2 cycles per beat are 3.5
        // cycles, so phase 0.5. "Phase" therefore acts at once here, but in the free mode only at
        // a restart.
        phase = wrapUnit (elapsed * cyclesPerBeat + clampNormalised (phaseOffset));
    }
    else
    {
        phase += static_cast<double> (n) * frequency / context->sampleRate;

        if (phase > 1.0)
            phase -= 1.0;

        phase = wrapUnit (phase);
    }

    const float d = unitValue (depth);
    const auto x = static_cast<float> (phase);
    // Depth scales the distance from full gain: depth 0.5 at shape 0 gives 0.5, depth 0 gives a
    // constant 1.
    const float leftTarget = 1.0f - d * (1.0f - shapeAt (x));
    float rightTarget = leftTarget;
    const float s = unitValue (spread);

    if (s > 0.0f)
    {
        // Both x and s lie within 0..1, so one addition is enough to wrap: x = 0.1 with s = 0.25
        // gives -0.15, then 0.85.
        float behind = x - s;

        if (behind < 0.0f)
            behind += 1.0f;

        rightTarget = 1.0f - d * (1.0f - shapeAt (behind));
    }

    gains[0].target = leftTarget;
    gains[1].target = rightTarget;

    for (int c = 0; c < 2; ++c)
    {
        ValueRamp& gain = gains[c];

        if (gainsUnset)
        {
            gain.current = smoothed[c] = gain.target;
            gain.step = 0.0f;
        }
        else
        {
            // The step covers a 64th of the distance per sample. A 32-sample block stops halfway,
            // and the next one works out its step from the point reached.
            gain.step = (gain.target - gain.current) / 64.0f;
        }

        float g = gain.current, sm = smoothed[c];
        float* samples = io[c];

        for (int32_t i = 0; i < n; ++i)
        {
            // The one-pole follows the ramp and rounds the corners where its slope changes between
            // blocks.
            sm += (g - sm) * smoothing;
            samples[i] *= sm;
            g += gain.step;
        }

        gain.current = g;
        // A smoothed gain gliding toward 0 would otherwise sink into denormals within a few
        // blocks of a silent segment.
        smoothed[c] = std::abs (sm) > 1.0e-8f ? sm : 0.0f;
    }

    gainsUnset = false;
    bus.usedMask |= 3u;
    meterValues[0] = gains[0].current;
    meterValues[1] = gains[1].current;
    // A spread from 0.25 to 0.75 shows the pan position: left 1 and right 0 give 0, left 0 and
    // right 1 give 1, equal gains 0.5. Nearer to 0 or 1 the channels move almost together, so the
    // mean gain is shown.
    meterSingle = (s < 0.25f || s > 0.75f) ? 0.5 * (gains[0].current + gains[1].current)
                                           : 0.5 * (gains[1].current - gains[0].current + 1.0f);
}

//==============================================================================
// clang-format off
const Param EffectRhodesAutopan::table[] = {
    moduleTypeRow ("EffectRhodesAutopan"),
    effectBypassParam,
    effectModsParam,
    {"Shape", nullptr, 0.0, 1.0, 3.0, 0u, 1, PT::Integer, 0, "Square|Ramp|Tri|Sine", nullptr},
    {"Rate", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Depth", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectRhodesAutopan::EffectRhodesAutopan (void* parentObject) noexcept : Effect (parentObject)
{
    void* storage[] = {nullptr, nullptr, nullptr, &shape, &rate, &depth};
    bindParameters (table, storage);
}

Module* EffectRhodesAutopan::create (const char*, void* parentObject)
{
    return getEdition() == Edition::play ? nullptr : new EffectRhodesAutopan (parentObject);
}

// Any accepted row raises the counter; process then recomputes its derived values once, however
// many rows changed since the last block.
bool EffectRhodesAutopan::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    ++changes;
    return true;
}

// Raising the counter makes the next block recompute everything that depends on the sample rate.
// The smoothers start at 0, so the sound fades in.
void EffectRhodesAutopan::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    depthGain.current = depthGain.target = unitValue (depth);
    depthGain.step = 0.0f;
    phase = 0.0f;

    for (auto& channel : smoothers)
        channel[0] = channel[1] = 0.0f;

    ++changes;
}

// One cycle spans p = 0..2. The ramp climbs to 1 with a small drop of 0.01 past the threshold; the
// triangle and the last shape run from 1 down to 0 at p = 1 and back. The last is a polynomial
// close to a raised cosine: p = 0.5 gives q = 0.25 and 0.4375.
float EffectRhodesAutopan::shapeValue (int32_t which, float p, float squareThreshold) noexcept
{
    switch (which)
    {
        case 0:
            return p > squareThreshold ? 1.0f : 0.0f;
        case 1:
            return 0.5f * p - (p > squareThreshold ? 0.01f : 0.0f);
        case 2:
            return std::abs (p - 1.0f);
        default:
        {
            const float q = (p - 1.0f) * (p - 1.0f);
            return q * (2.0f - q);
        }
    }
}

void EffectRhodesAutopan::process (AudioBus& bus, int32_t frames)
{
    const MeterShownAtEnd shown (*this, &meterValue, 1);

    float* const io[2] = {bus.channelPointers[0], bus.channelPointers[1]};
    const int32_t n = std::min (frames, static_cast<int32_t> (EngineContext::engineBlockSize));

    if (context == nullptr || io[0] == nullptr || io[1] == nullptr || n <= 0)
        return;

    const int32_t form = limitRowInteger (shape, 0, 3);

    if (changes != changesSeen)
    {
        changesSeen = changes;
        const float r = unitValue (rate);
        // The LFO frequency in Hz. Both branches meet at 4.56 for r = 0.5; above that the cubic
        // term takes over and reaches about 625 at r = 1.
        const float f =
            r < 0.5f ? 4.23f * 2.0f * r + 0.33f : std::pow (2.0f * r - 1.0f, 3.0f) * 620.73f + 4.56f;
        const float sampleRate = context->sampleRate;
        // Smoothing speeds up with the rate, so that fast cycles are not flattened: about 0.277 at
        // r = 0.5 and 48 kHz.
        coefficient = std::min ((24696.0f * r + 882.0f + 15.6f * f) / sampleRate, 1.0f);
        threshold = 1.0f + 0.00024f * f;
        // The factor 2 matches a cycle length of 2 in phase.
        increment = 2.0f * f / sampleRate;
        depthGain.target = unitValue (depth);
    }

    // The smoothers and the depth ramp stand still in this branch; only the phase moves on.
    if ((bus.usedMask & 3u) == 0)
    {
        // Silence: the LFO runs on, and the bus is kept awake.
        phase = std::fmod (phase + static_cast<float> (n) * increment, 2.0f);

        for (int c = 0; c < 2; ++c)
            std::fill_n (io[c], n, 0.0f);

        bus.usedMask |= 3u;
        meterValue = shapeValue (form, phase, threshold);
        return;
    }

    depthGain.start (rampShare (minuteFactor, n));
    const bool used[2] = {(bus.usedMask & 1u) != 0, (bus.usedMask & 2u) != 0};
    const float g = coefficient;

    // Turns an amount h into a gain: h = 0 gives 1, h = 1 gives 0.045³, about 0.0001. The channels
    // get v and 1 - v, so at full depth one is open while the other is nearly shut; at depth 0
    // both stay at 1.
    const auto pan = [] (float h) noexcept
    {
        const float p = 1.0f - 2.67f * h + 2.67f * h * h - 0.955f * h * h * h;
        return p * p * p;
    };

    for (int32_t i = 0; i < n; ++i)
    {
        if (phase >= 2.0f)
            phase = phase < 4.0f ? phase - 2.0f : std::fmod (phase, 2.0f); // steps over 2 at very low rates

        const float v = shapeValue (form, phase, threshold);
        depthGain.current += depthGain.step;
        const float targets[2] = {pan (depthGain.current * v), pan (depthGain.current * (1.0f - v))};

        for (int c = 0; c < 2; ++c)
        {
            float* stage = smoothers[c];
            // Stage 1 reads the value stage 0 has just taken. Both run for an unused channel too,
            // so its gain is up to date when signal arrives.
            stage[0] += (targets[c] - stage[0]) * g;
            stage[1] += (stage[0] - stage[1]) * g;

            if (used[c])
                io[c][i] *= stage[1];
        }

        phase += increment;
    }

    meterValue = shapeValue (form, phase, threshold);
}

} // namespace OndrelEngine
