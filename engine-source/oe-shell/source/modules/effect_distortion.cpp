/*
 * Distorts the first two channels of a bus in place and mixes the result with the dry signal.
 * setParameter turns changed rows into gain targets, filter coefficients or curve points, while
 * process picks up mode, oversampling and rectifier itself at the start of a block. process then
 * settles which path runs, starts the gain ramps and hands the block to one of six instantiations
 * of run, which does the per-sample work. latchedMode and latchedOversample describe the running
 * path and can lag behind the rows while the wet gain fades. prepare has to come first, because
 * the coefficients depend on the context's sample period.
 */
#include <modules/effect_distortion.h>

#include <modules/stereo_pair_block.h>

#include <engine/edition.h>
#include <engine/engine_context.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

/** The tube stage's soft clip s (v + 0.1) with s (y) = y / (1 + |y|): slope 1 at v = −0.1,
    bounded by ±1, 0.09090909 at v = 0 (the callers take that back off). */
inline float tubeClip (float v) noexcept
{
    // Each branch is y / (1 + |y|) rearranged to need one division, and neither denominator drops
    // below 1. v = 0.9 gives 1 - 1 / 2 = 0.5, and v = -1.1 gives 1 / 2 - 1 = -0.5.
    return v > -0.1f ? 1.0f - 1.0f / (v + 1.1f) : 1.0f / (0.9f - v) - 1.0f;
}

constexpr float tubeRest = 0.09090909f;

/** y / (1 + |y|). */
inline float softClip (float y) noexcept
{
    return y / (1.0f + std::abs (y));
}

inline float lowPass (float& state, float input, float coefficient) noexcept
{
    // A coefficient of 1 makes the state equal to the input, so the filter passes the signal
    // through unchanged.
    state += (input - state) * coefficient;
    return state;
}

inline float highPass (float& state, float input, float coefficient) noexcept
{
    // The output is taken against the state from before this sample; moving the state first would
    // change the response.
    const float output = input - state;
    state += output * coefficient;
    return output;
}

/** Blends v towards |v| by r (skipped at 0, which the rectifier's smoothing snaps to). */
inline float rectified (float v, float r) noexcept
{
    // At r = 0.5 negative input is cancelled (half-wave), at r = 1 it is mirrored (full-wave): v =
    // -0.4 gives 0 and 0.4.
    return r == 0.0f ? v : v + (std::abs (v) - v) * r;
}

} // namespace

//==============================================================================
ShapeCurve::ShapeCurve() noexcept
{
    for (int32_t k = 0; k < pointCount; ++k)
        points[k] = static_cast<float> (k) * 0.02f - 1.0f;

    for (int32_t k = 0; k < pointCount; ++k)
        working[k + 1] = points[k];

    // The guards repeat the end points, so the spline has four values to read even in the first
    // and last segments. Input 1 lands in segment 100, which reads working[100] to working[103].
    working[0] = -1.0;
    working[pointCount + 1] = working[pointCount + 2] = working[pointCount + 3] = 1.0;
}

void ShapeCurve::pointChanged (int32_t index) noexcept
{
    if (index < 0 || index >= pointCount)
        return;

    const double stored = points[index];
    // A NaN fails both outer comparisons and ends up as 0, while infinities are held to -1 or 1.
    // points keeps the stored value, only the working copy is limited.
    working[index + 1] = stored >= -1.0 ? (stored <= 1.0 ? stored : 1.0) : (stored < -1.0 ? -1.0 : 0.0);

    if (index == 0)
        working[0] = working[1];

    if (index == 0 || index == pointCount - 1)
        working[pointCount + 1] = working[pointCount + 2] = working[pointCount + 3] = working[pointCount];
}

float ShapeCurve::evaluate (int32_t i, float t) const noexcept
{
    // Point i sits at working[i + 1], so q[1] and q[2] are the ends of the segment and q[0] and
    // q[3] only shape the slopes. The result is q[1] at t = 0 and q[2] at t = 1, but it can leave
    // -1..1 in between: the values -1, 1, 1, -1 give 1.25 at t = 0.5.
    const double* q = working + i;
    const double u = t;
    return static_cast<float> (
        (((0.5 * (q[3] - q[0]) + 1.5 * (q[1] - q[2])) * u + (q[0] - 2.5 * q[1] + 2.0 * q[2] - 0.5 * q[3])) *
             u +
         0.5 * (q[2] - q[0])) *
            u +
        q[1]);
}

//==============================================================================
const Param EffectDistortion::table[] = {
    moduleTypeRow ("EffectDistortion"),
    effectBypassParam,
    effectModsParam,
    {"Drive", "dB", 0.0, 0.5, 60.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Mode", nullptr, 0.0, 0.0, 2.0, 0u, 1, PT::Integer, 0, "Transistor|Tube|Curve...", nullptr},
    {"Low Cut", "Hz", 20.0, 0.0, 1000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"High Cut", "kHz", 1.0, 1.0, 25.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Dry", "dB", -100.0, 0.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Wet", "dB", -100.0, 0.629960525, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Rectify", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Curve", nullptr, -1.0, 0.0, 1.0, 0u, ShapeCurve::pointCount, PT::Real, PK::Decimals2, nullptr, nullptr},
    {"Mix", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Oversample", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    endOfParams,
};

EffectDistortion::EffectDistortion (void* owner) noexcept
    : Effect (owner), playEdition (getEdition() == Edition::play)
{
    // The entries follow the order of table and of the Row enum, with null for the three rows
    // before driveRow. A new row has to be added at the same position in all three.
    void* storage[] = {nullptr, nullptr, nullptr,  &drive,       &mode, &lowCut,    &highCut,
                       &dry,    &wet,    &rectify, curve.points, &mix,  &oversample};
    bindParameters (table, storage);

    // The defaults filled the curve with zeros: it starts as the identity line.
    curve = ShapeCurve();
}

float EffectDistortion::wetTarget() const noexcept
{
    // The fader position is squared, so the default of about 0.63 gives a gain of about 0.4 at a
    // centred mix.
    const float w = unitValue (wet);
    return wetBalance * w * w;
}

float EffectDistortion::dryTarget() const noexcept
{
    const float d = unitValue (dry);
    return dryBalance * d * d;
}

bool EffectDistortion::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        case driveRow:
            // drive 0, 0.5 and 1 give gains of 1, about 5.6 and about 31.6. Each path applies this
            // gain twice, so the full range comes to about 1000, which is the row's 60 dB.
            driveGain.target = static_cast<float> (std::exp (3.454 * clampNormalised (drive)));
            break;
        case lowCutRow:
        case highCutRow:
            // While a mode change is pending, or before the first signal, the coefficients stay as
            // they are; process recalculates them when it adopts the new mode.
            if (selectedMode() == latchedMode)
                updateFilters();
            break;
        case dryRow:
            dryGain.target = dryTarget();
            break;
        case wetRow:
            // During a pending switch this target does not last: process sets it back to 0 in each
            // block until the switch is made.
            wetGain.target = wetTarget();
            break;
        case curveRow:
            curve.pointChanged (ref.slot);
            break;
        case mixRow:
            // The balances add up to 2: a mix of 0.5 leaves both at 1, and 0.25 gives 0.5 wet and
            // 1.5 dry. Both targets are products with a balance, so both are renewed.
            wetBalance = 2.0f * unitValue (mix);
            dryBalance = 2.0f - wetBalance;
            wetGain.target = wetTarget();
            dryGain.target = dryTarget();
            break;
        default:
            break;
    }

    return true;
}

void EffectDistortion::updateFilters() noexcept
{
    if (context == nullptr)
        return;

    const float period = context->samplePeriod;
    // Exponential laws: the low cut runs from 20 Hz to about 1000 Hz and the high cut from 1 kHz
    // to about 25 kHz. At 44100 Hz the top of the high cut is about 0.566 of the sample rate,
    // beyond the limit of 0.548, so its coefficient is 1 and the filter passes everything.
    const float low = 20.0f * std::exp (3.912f * unitValue (lowCut));
    const float high = 1000.0f * std::exp (3.218f * unitValue (highCut));
    lowCoefficient = onePoleCoefficient (low * period);
    highCoefficient = onePoleCoefficient (high * period);
}

void EffectDistortion::resetState() noexcept
{
    for (auto& channel : channels)
        channel = Channel();

    std::fill (std::begin (dryRing), std::end (dryRing), 0.0f);
    // run uses slots ringIndex and ringIndex - 1, so the index has to stay odd; 1 is a valid start
    // for both ring lengths.
    ringIndex = 1;
    dcCoefficient = context != nullptr ? onePoleCoefficient (10.0f * context->samplePeriod) : 0.0f;
}

void EffectDistortion::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tail.counter = -1;
    tail.length = static_cast<int32_t> (0.25f * engineContext.sampleRate);
    updateFilters();
    resetState();
    rectifier = unitValue (rectify);
    // No selectable mode equals -1, so the first restart adopts the chosen mode without a fade.
    latchedMode = -1;

    // The play edition keeps the oversampling it last ran with: a different row waits for the
    // pending switch of the first block.
    if (!playEdition)
        latchedOversample = oversample != 0;
}

void EffectDistortion::process (AudioBus& bus, int32_t frames)
{
    bool restart = false;

    if (!startPairBlock (*this, tail, bus, frames, restart))
        return;

    float* left = bus.channelPointers[0];
    float* right = bus.channelPointers[1];

    // 1. A restart takes the gains at their targets and a new mode at once.
    if (restart)
    {
        // Without this the gains would glide in from wherever they stood when the signal last
        // stopped.
        driveGain.current = driveGain.target;
        dryGain.current = dryGain.target;
        wetGain.current = wetGain.target;

        if (selectedMode() != latchedMode)
        {
            latchedMode = selectedMode();
            updateFilters();
        }
    }

    // 2. The rectifier follows its row per block.
    rectifier += (unitValue (rectify) - rectifier) * 0.01f;

    if (rectifier < 0.001f)
        rectifier = 0.0f;

    // 3. A new mode or oversampling waits until the wet path has faded out.
    const bool wantOversample = oversample != 0;

    if (selectedMode() != latchedMode || wantOversample != latchedOversample)
    {
        // The level is tested once per block, so the old path keeps running until a block begins
        // with the wet gain at 0.001 or less. Clearing the filter states then cannot be heard as a
        // click in the wet signal.
        if (wetGain.current <= 0.001f)
        {
            latchedMode = selectedMode();
            latchedOversample = wantOversample;
            updateFilters();
            resetState();
            wetGain.target = wetTarget();
        }
        else
        {
            wetGain.target = 0.0f;
        }
    }

    // 4.
    driveGain.start (minuteFactor);
    dryGain.start (minuteFactor);
    wetGain.start (minuteFactor);

    // 5.
    switch ((latchedMode < 0 ? selectedMode() : latchedMode) * 2 + (latchedOversample ? 1 : 0))
    {
        // The case number is mode × 2, plus 1 when oversampled: the tube mode with oversampling is
        // 1 × 2 + 1 = 3. Choosing here keeps tests of mode and oversampling out of the sample
        // loop.
        case 0:
            run<transistorMode, false> (left, right, frames);
            break;
        case 1:
            run<transistorMode, true> (left, right, frames);
            break;
        case 2:
            run<tubeMode, false> (left, right, frames);
            break;
        case 3:
            run<tubeMode, true> (left, right, frames);
            break;
        case 4:
            run<curveMode, false> (left, right, frames);
            break;
        default:
            run<curveMode, true> (left, right, frames);
            break;
    }
}

template <int M, bool Over> void EffectDistortion::run (float* left, float* right, int32_t frames) noexcept
{
    float* io[2] = {left, right};
    const float r = rectifier;
    const float lowC = lowCoefficient, highC = highCoefficient, dcC = dcCoefficient;
    const float rest = M == curveMode ? curve.restValue() : 0.0f;
    // The index steps down by 2 and wraps to this value. With 5 it goes 1, 5, 3, 1, a delay of
    // three samples; with 3 it goes 1, 3, 1, a delay of two, for the tube path, which has no
    // interpolation filter.
    const int32_t ringWrap = M == tubeMode ? 3 : 5;
    // The curve paths take the offset that kept their filters off denormals back after the gain.
    const float offset = M == curveMode ? 1.0e-8f : 0.0f;

    for (int32_t n = 0; n < frames; ++n)
    {
        driveGain.current += driveGain.step;
        const float d = driveGain.current;
        float shaped[2];
        float dryIn[2] = {io[0][n], io[1][n]};

        // The dry signal waits as long as the oversampled filters delay the wet one (the play
        // edition mixes it undelayed).
        if (Over && !playEdition)
        {
            for (int c = 0; c < 2; ++c)
            {
                // The two channels are interleaved: the left one uses the odd slot, the right one
                // the even slot below it. The old value is read before the new one replaces it,
                // which is what makes the delay.
                const int32_t slot = ringIndex - c;
                const float x = dryIn[c];
                dryIn[c] = dryRing[slot];
                dryRing[slot] = x;
            }

            ringIndex -= 2;

            if (ringIndex < 0)
                ringIndex = ringWrap;
        }

        for (int c = 0; c < 2; ++c)
        {
            Channel& ch = channels[c];
            const float x = io[c][n];

            if constexpr (M == transistorMode && !Over)
            {
                const float v = 0.5f * d * d * rectified (x, r) + 1.0e-8f;
                const float h = highPass (ch.highPass[0], v, lowC);
                // This is 2h between -0.6 and 0.4, held at 0.8 above and -1.2 below, and 0 at h =
                // 0. The slope of 2 undoes the factor 0.5 in v, so small signals get a gain of d².
                const float clip = std::abs (h + 0.6f) - std::abs (h - 0.4f) - 0.2f;
                shaped[c] = lowPass (ch.lowPass[0], clip, highC) - 1.0e-8f;
            }
            else if constexpr (M == transistorMode)
            {
                // No factor 0.5 here: feeding one sample and three zeros quarters the level and
                // the interpolator doubles it, which leaves half.
                const float v = d * d * x + 1.0e-8f;
                float decimated = 0.0f;

                for (int k = 0; k < 4; ++k)
                {
                    const float u = ch.interpolator.process (k == 3 ? v : 0.0f);
                    // Each of the four phases has its own high-pass state, updated once per output
                    // sample, so the coefficient designed for the normal sample rate still fits.
                    const float h = highPass (ch.phaseHighPass[k], rectified (u, r), lowC);
                    const float out = ch.decimator.process (std::abs (h + 0.6f) - std::abs (h - 0.4f));

                    // One output in four is kept, but the decimator has to process all four
                    // because its states depend on each input. The 0.5 takes back its doubling.
                    if (k == 0)
                        decimated = 0.5f * out;
                }

                // The clip in the loop rests at 0.2 and that offset is removed once here. The
                // high-pass at 10 Hz then takes out the constant part that the uneven clipping
                // adds.
                const float l = lowPass (ch.lowPass[0], decimated - 0.2f, highC);
                shaped[c] = highPass (ch.highPass[1], l - 1.0e-8f, dcC);
            }
            else if constexpr (M == tubeMode)
            {
                const float l1 = lowPass (ch.lowPass[0], 2.0f * d * x, highC);
                // Subtracting the resting value makes silence come out as 0, so the gain of the
                // next stage does not amplify a constant.
                const float h1 = highPass (ch.highPass[0], tubeClip (l1) - tubeRest, lowC);
                const float l2 = lowPass (ch.lowPass[1], h1 * d, highC);

                if constexpr (!Over)
                {
                    const float b = rectified (tubeClip (l2) - tubeRest, r);
                    shaped[c] = highPass (ch.highPass[1], b, lowC);
                }
                else
                {
                    // The second stage runs on a straight line through four sub-samples.
                    const float step = (l2 + 0.1f - ch.previous) * 0.25f;
                    // ch.previous already includes the 0.1 bias of tubeClip, so the plain softClip
                    // fits here. Going from 0.1 to l2 = 0.4 the step is 0.1 and the points are
                    // 0.2, 0.3, 0.4 and 0.5, which ends exactly on l2 + 0.1.
                    float first = 0.0f;

                    for (int k = 0; k < 4; ++k)
                    {
                        ch.previous += step;
                        const float out = ch.decimator.process (softClip (ch.previous));

                        if (k == 0)
                            first = out;
                    }

                    const float b = rectified (first - tubeRest, r);
                    shaped[c] = highPass (ch.highPass[1], 0.5f * b, lowC);
                }
            }
            else if constexpr (!Over)
            {
                const float v = d * d * rectified (x, r) + 1.0e-8f;
                const float h = highPass (ch.highPass[0], v, lowC);
                const float y = curve.lookUp (h) - rest;
                shaped[c] = lowPass (ch.lowPass[0], y + 1.0e-8f, highC);
            }
            else
            {
                // The factor 2 makes up for the interpolator's halving. Unlike in the transistor
                // path, the rectifier and the low cut run at the normal rate and only the curve is
                // read four times per sample.
                const float v = 2.0f * d * d * rectified (x, r) + 1.0e-8f;
                const float h = highPass (ch.highPass[0], v, lowC);
                float decimated = 0.0f;

                for (int k = 0; k < 4; ++k)
                {
                    const float u = ch.interpolator.process (k == 3 ? h : 0.0f);
                    int32_t i = 0;
                    const float t = ShapeCurve::position (u, i);
                    // The oversampled path reads straight lines between the points instead of the
                    // spline, which is less work for four lookups per channel and sample.
                    const float out = ch.decimator.process (curve.interpolateLinear (i, t) - rest);

                    if (k == 0)
                        decimated = 0.5f * out;
                }

                shaped[c] = lowPass (ch.lowPass[0], decimated + 1.0e-8f, highC);
            }
        }

        dryGain.current += dryGain.step;
        wetGain.current += wetGain.step;
        const float D = dryGain.current, W = wetGain.current;

        // The bus is overwritten only now, because the shaping loop still reads its input from the
        // same buffers.
        for (int c = 0; c < 2; ++c)
            io[c][n] = D * dryIn[c] + W * shaped[c] - offset;
    }
}

} // namespace OndrelEngine
