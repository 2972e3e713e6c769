/*
 * Implements two stereo compressors, each a thin effect around a core that holds the gain law and
 * can run on its own. Parameter changes are stored in the effect's bound members, then translated
 * into the core's linear or logarithmic targets and coefficients. A block with signal starts the
 * core's ramps, runs one envelope shared by both channels and turns the returned factor into the
 * meter value. A block without signal only lets the envelope fall until the effect is idle, and
 * the idle mark makes the next signal start with its ramps already on target. Prepare must run
 * before process does any work.
 */
#include <modules/effect_compressor.h>

#include <modules/effect_tail.h>
#include <modules/stereo_effect_block.h>

#include <engine/engine_context.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

/** The inverse of a threshold row: 1000^(1 - v), the reciprocal of -60..0 dB. */
float inverseThresholdOf (double value) noexcept
{
    // Storing the reciprocal turns the per-sample division by the threshold into a multiplication.
    // Row value 0 gives about 1000, 0.5 about 31.6 and 1 exactly 1, so a peak of 0.1 at the middle
    // setting measures 3.16 thresholds.
    return static_cast<float> (std::exp (6.908 - 6.908 * clampNormalised (value)));
}

// The output row as a linear gain, exponential so that equal row steps are equal dB steps: 0 gives
// 1, 0.5 about 3.16 (10 dB) and 1 about 10 (20 dB). It can only raise the level.
float outputGainOf (double value) noexcept
{
    return static_cast<float> (std::exp (2.303 * clampNormalised (value)));
}

/** Before a block with signal: after idle each ramp takes its target, else it heads for it at
    `rampRate` per sample. */
void startRamps (std::initializer_list<ValueRamp*> ramps, bool afterIdle, float rampRate) noexcept
{
    for (auto* ramp : ramps)
    {
        if (afterIdle)
        {
            // Jumping is possible here because no signal was running through the old value. The
            // step must be cleared as well, since the cores add it on every sample and a leftover
            // one would carry the ramp off its target.
            ramp->current = ramp->target;
            ramp->step = 0.0f;
        }
        else
        {
            ramp->start (rampRate);
        }
    }
}

/** A block without signal, given the factor the envelope fell by (0 once it is idle): while it
    falls the meter falls with it and the bus counts as carrying signal. */
void fallSilent (float factor, AudioBus& bus, double& meterValue, int32_t& tailCounter) noexcept
{
    if (factor > 0.0f)
    {
        // The meter is scaled rather than recomputed, because no gain is calculated in a silent
        // block: a reading of 0.5 with a factor of 0.9 becomes 0.45.
        meterValue *= factor;
        bus.usedMask |= stereoChannelMask (bus);
    }
    else
    {
        meterValue = 0.0;
        // The idle mark: process hands it to startBlock as afterIdle when signal returns.
        tailCounter = -1;
    }
}

bool slamOn (int32_t slam) noexcept
{
    return limitRowInteger (slam, 0, 1) != 0;
}
} // namespace

//==============================================================================
void PeakCompressorCore::setThreshold (double value) noexcept
{
    inverseThreshold = inverseThresholdOf (value);
}

// The exponent is 1/R - 1 with R = 19v² + 1, so a level above the threshold leaves as level^(1/R).
// Row value 0.4 gives R = 4.04 and an exponent of about -0.75. Slam subtracts one more, which
// makes the output fall as the input rises, even at v = 0 where the exponent would otherwise be 0.
void PeakCompressorCore::setRatio (double value, bool slam) noexcept
{
    const double v = clampNormalised (value);
    exponent.target = static_cast<float> (1.0 / (19.0 * v * v + 1.0) - (slam ? 2.0 : 1.0));
}

// The offset runs from 0 at v = 0 to about 0.9 at v = 1. As compression begins where knee +
// envelope passes 1, the full knee starts it at an envelope of 0.1, which is 20 dB below the
// threshold.
void PeakCompressorCore::setKnee (double value) noexcept
{
    const double v = clampNormalised (value);
    knee.target = static_cast<float> (1.0 - std::exp (-2.303 * v * v));
}

void PeakCompressorCore::setOutput (double value) noexcept
{
    outputGain.target = outputGainOf (value);
}

// Both coefficients depend on the sample period, which this core doesn't keep, so the caller has
// to pass it again after each change of rate or row.
void PeakCompressorCore::setTimes (double attackValue, double releaseValue, float samplePeriod) noexcept
{
    attack = timeCoefficient (samplePeriod, 7.8, 6.7, clampNormalised (attackValue));
    release = timeCoefficient (samplePeriod, 5.5, 6.7, clampNormalised (releaseValue));
}

void PeakCompressorCore::startBlock (bool afterIdle, float rampRate) noexcept
{
    startRamps ({&exponent, &knee, &outputGain}, afterIdle, rampRate);
}

float PeakCompressorCore::process (float* left, float* right, int frames) noexcept
{
    float factor = 1.0f;

    for (int i = 0; i < frames; ++i)
    {
        // The louder channel drives both, so the stereo image doesn't shift under compression. The
        // small offset gives zero input a tiny positive peak, so the envelope settles just above
        // zero instead of shrinking through ever smaller numbers.
        const float p = std::max (std::abs (left[i] + 1.0e-8f), std::abs (right[i])) * inverseThreshold;
        envelope += (p - envelope) * (p > envelope ? attack : release);
        outputGain.current += outputGain.step;
        knee.current += knee.step;

        float gain = outputGain.current;
        // The knee offset is added after the envelope's smoothing, so moving the knee never
        // disturbs the envelope itself.
        const float level = knee.current + envelope;

        // The ratio's ramp moves only while the signal is compressed.
        if (level > 1.0f)
        {
            exponent.current += exponent.step;
            // A level of 4 with an exponent of -0.7525 gives a factor of about 0.35, which brings
            // the signal to about 1.41 thresholds, a quarter of its original overshoot in dB.
            factor = std::pow (level, exponent.current);
            gain *= factor;
        }

        left[i] *= gain;
        right[i] *= gain;
    }

    // This is the factor of the last sample that compressed, not necessarily of the block's last
    // sample, and it leaves out the output gain so that the meter shows reduction alone.
    return factor;
}

float PeakCompressorCore::decay (int frames) noexcept
{
    if (!(envelope > 0.001f))
        return 0.0f;

    // The closed form of n release steps toward zero, each of which multiplies the envelope by 1 -
    // release. With a release of 0.001, 64 frames give about 0.938.
    const float factor = std::pow (1.0f - release, static_cast<float> (frames));
    envelope *= factor;
    return factor;
}

//==============================================================================
void BusCompressorCore::setDetectorFilter (double low, double high) noexcept
{
    lowValue = clampNormalised (low);
    highValue = clampNormalised (high);
    const bool wasOn = filterOn;
    // With both rows at 0 the filter is bypassed altogether and process leaves its states
    // untouched. They are therefore stale by the time it is switched on again.
    filterOn = lowValue + highValue > 0.0;

    // A filter switched back on starts from rest.
    if (filterOn && !wasOn)
    {
        std::fill (std::begin (lowState), std::end (lowState), 0.0f);
        std::fill (std::begin (highState), std::end (highState), 0.0f);
    }

    const double t = samplePeriod;
    // The corner rises with the square of the row, from 1 Hz at 0 through 81 Hz at 0.5 to 321 Hz
    // at 1, and is turned into a one-pole coefficient as 2π · f · t. Even at 0 it still removes DC
    // when the high row has the filter running.
    highPass = static_cast<float> (2.0 * 3.141592653589793 * (1.0 + 320.0 * lowValue * lowValue) * t);
    highWeight = static_cast<float> (4.0 * highValue);
    // The divisor holds the coefficient down as the sample period grows: at 44100 Hz the result is
    // about 0.46, where the numerator alone would give 0.57.
    highSmoothing = static_cast<float> (25132.742 * t / (1.0 + 10800.0 * t));
}

void BusCompressorCore::setDetectorTimes (double attackRow, double releaseRow) noexcept
{
    detectorAttackValue = clampNormalised (attackRow);
    detectorReleaseValue = clampNormalised (releaseRow);

    // Below 1 % of the range the detector follows the peak at once.
    auto coefficient = [this] (double v)
    { return v < 0.01 ? 1.0f : timeCoefficient (samplePeriod, 7.8, 6.7, v); };
    // A coefficient of 1 makes the detector equal to the new peak in a single step.
    detectorAttack = coefficient (detectorAttackValue);
    detectorRelease = coefficient (detectorReleaseValue);
}

void BusCompressorCore::setThreshold (double value) noexcept
{
    inverseThreshold = inverseThresholdOf (value);
}

// The gain envelope is a logarithm, so the ratio is a plain slope: the output overshoot is (1 +
// target) times the input overshoot. A value of 0.5 halves it, 1 holds the output at the
// threshold, and Slam goes one further so that louder input comes out quieter.
void BusCompressorCore::setRatio (double value, bool slam) noexcept
{
    ratio.target = static_cast<float> (-(slam ? 1.0 : 0.0) - clampNormalised (value));
}

void BusCompressorCore::setTimes (double attackRow, double releaseRow) noexcept
{
    attackValue = clampNormalised (attackRow);
    releaseValue = clampNormalised (releaseRow);
    attack = timeCoefficient (samplePeriod, 7.8, 6.7, attackValue);
    release = timeCoefficient (samplePeriod, 5.5, 6.7, releaseValue);
}

void BusCompressorCore::setOutput (double value) noexcept
{
    outputGain.target = outputGainOf (value);
}

// Squaring gives finer control near zero: a row value of 0.5 mixes in 0.25 of the dry signal.
void BusCompressorCore::setMix (double value) noexcept
{
    const double v = clampNormalised (value);
    mix.target = static_cast<float> (v * v);
}

void BusCompressorCore::prepare (float period) noexcept
{
    samplePeriod = period;
    // The period has to be stored first, as the setters called here read it. Ramps are not
    // touched; they take their targets when the caller starts the next block as after idle.
    updateCoefficients();
    std::fill (std::begin (lowState), std::end (lowState), 0.0f);
    std::fill (std::begin (highState), std::end (highState), 0.0f);
    std::fill (std::begin (allpassState), std::end (allpassState), 0.0f);
    detector = 0.0f;
    gainEnvelope = 0.0f;
}

void BusCompressorCore::updateCoefficients() noexcept
{
    // The setters are run again on their own stored, already clamped values, which is why the core
    // keeps the rows and not just the coefficients.
    setDetectorFilter (lowValue, highValue);
    setDetectorTimes (detectorAttackValue, detectorReleaseValue);
    setTimes (attackValue, releaseValue);
    allpass0 = 1.0f - 263.886f * samplePeriod;
    allpass1 = 1.0f - 1759.24f * samplePeriod;
}

void BusCompressorCore::startBlock (bool afterIdle, float rampRate) noexcept
{
    startRamps ({&ratio, &outputGain, &mix}, afterIdle, rampRate);
}

float BusCompressorCore::process (float* left, float* right, const float* detectLeft,
                                  const float* detectRight, int frames) noexcept
{
    float factor = 1.0f;

    for (int i = 0; i < frames; ++i)
    {
        // The detection samples are copied before left and right are written, so the detector
        // pointers may be the very channels being compressed.
        float x[2] = {detectLeft[i] + 1.0e-8f, detectRight[i] + 1.0e-8f};

        if (filterOn)
        {
            // A one-pole high-pass with the high band weighted: 12.5 % removes it, more brings
            // it back inverted.
            for (int c = 0; c < 2; ++c)
            {
                const float a = lowState[c];
                const float next = a + (x[c] - a) * highSmoothing;
                // The bracket is twice the smoothed signal minus twice the input, close to zero
                // for slow signals and large for fast ones. At a weight of 0.5 the input cancels
                // out and just the average of the two smoothed values remains. Subtracting
                // highState, which slowly follows the result, then takes out the lows.
                x[c] = x[c] + (a + next - 2.0f * x[c]) * highWeight - highState[c];
                lowState[c] = next;
                highState[c] += highPass * x[c];
            }
        }

        // Two allpass-shifted copies reveal peaks that fall between the samples' phases.
        const float y0 = allpassState[0] - allpass0 * x[0];
        allpassState[0] = allpass0 * y0 + x[0];
        const float rectified = std::abs (x[1]);
        const float y1 = allpassState[1] - allpass1 * rectified;
        allpassState[1] = allpass1 * y1 + rectified;

        // The 0.0001 offset keeps the peak above zero for silent input, so the logarithm below has
        // a finite value to work on.
        const float p = std::max (std::max (std::abs (x[0] + 1.0e-4f), rectified),
                                  std::max (std::abs (y0), std::abs (y1)));
        detector += (p - detector) * (p > detector ? detectorAttack : detectorRelease);

        // Natural-log distance from the threshold: 0 at the threshold, about 1.39 at four times it
        // and -0.69 at half of it.
        float overshoot = std::log (detector * inverseThreshold);

        // Without negative overshoot the release heads for 0 and slows down as it gets there. From
        // an envelope of 0.1 with a coefficient of 0.01 and a signal at half the threshold, smooth
        // steps to 0.099, while the other modes aim at -0.69 and step to about 0.092.
        if (mode == smooth)
            overshoot = std::max (overshoot, 0.0f);

        outputGain.current += outputGain.step;
        gainEnvelope += (overshoot - gainEnvelope) * (overshoot > gainEnvelope ? attack : release);

        float gain = outputGain.current;

        if (gainEnvelope > 0.0f)
        {
            ratio.current += ratio.step;
            // Equal to level^ratio: an envelope of 1.39 (four times the threshold) with a ratio of
            // -0.5 gives 0.5. As in the peak core, the ratio's ramp advances only on compressed
            // samples.
            factor = std::exp (ratio.current * gainEnvelope);
            gain *= factor;
        }
        else if (mode == fast)
        {
            // "Punch" keeps a negative envelope, so an onset after a quiet passage gets through.
            gainEnvelope = 0.0f;
        }

        mix.current += mix.step;
        // Blending the gain toward 1 equals mixing in the dry input, without needing a copy of it.
        // The output gain is already included, so it lifts the compressed share alone, and a full
        // mix leaves the signal unchanged.
        gain += (1.0f - gain) * mix.current;
        left[i] *= gain;
        right[i] *= gain;
    }

    return factor;
}

float BusCompressorCore::decay (int frames) noexcept
{
    // The limit is in log units here, where 0.001 is a gain change of at most about 0.2 % even
    // with Slam. A negative envelope kept by punch mode counts as idle at once.
    if (!(gainEnvelope > 0.001f))
        return 0.0f;

    const float factor = std::pow (1.0f - release, static_cast<float> (frames));
    gainEnvelope *= factor;
    // The next signal's peak is then followed from zero instead of from the level before the
    // silence.
    detector = 0.0f;
    return factor;
}

//==============================================================================
// clang-format off
const Param EffectCompressor::table[] = {
    moduleTypeRow ("EffectCompressor"),
    effectBypassParam,
    effectModsParam,
    {"Threshold", "dB", -60.0, 0.5, 0.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Ratio", ": 1", 1.0, 0.4, 20.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"Soft Knee", "dB", 0.0, 0.0, 20.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"Slam", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Attack", "s", 0.001, 0.5, 1.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},
    {"Release", "s", 0.01, 0.5, 10.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},
    {"Output", "dB", 0.0, 0.0, 20.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    endOfParams,
};
// clang-format on

namespace
{
// The values are indices into the table above and must keep its order; they start at 3 because the
// type, bypass and mods rows come first.
enum CompressorRow : int32_t
{
    thresholdRow = 3,
    ratioRow,
    kneeRow,
    slamRow,
    attackRow,
    releaseRow,
    outputRow
};
} // namespace

EffectCompressor::EffectCompressor (void* owner) noexcept : StereoDynamicsEffect (owner)
{
    // One entry per table row in the same order, so a row added to the table needs its entry at
    // the same place here and in the enum. The three leading rows have no member in this class.
    void* storage[] = {nullptr,   nullptr, nullptr, &threshold, &ratio,
                       &softKnee, &slam,   &attack, &release,   &output};
    bindParameters (table, storage);
}

bool EffectCompressor::setParameter (int32_t row, const ValueRef& ref)
{
    // The base call comes first because the cases below read the bound members rather than ref. If
    // it refuses the row, the core keeps its settings.
    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        case thresholdRow:
            core.setThreshold (threshold);
            break;
        case ratioRow:
        case slamRow:
            core.setRatio (ratio, slamOn (slam));
            break;
        case kneeRow:
            core.setKnee (softKnee);
            break;
        case attackRow:
        case releaseRow:
            // Before prepare there is no sample period to derive the coefficients from; prepare
            // computes them from the stored rows.
            if (context != nullptr)
                core.setTimes (attack, release, context->samplePeriod);
            break;
        case outputRow:
            core.setOutput (output);
            break;
        default:
            break;
    }

    return true;
}

void EffectCompressor::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    // Marks the effect idle, so the first block with signal starts at the current settings instead
    // of gliding there.
    tailCounter = -1;
    core.reset();
    core.setThreshold (threshold);
    core.setRatio (ratio, slamOn (slam));
    core.setKnee (softKnee);
    core.setOutput (output);
    core.setTimes (attack, release, engineContext.samplePeriod);
}

void EffectCompressor::process (AudioBus& bus, int32_t frames)
{
    // Declared before the first return so that it lives through every path and ends after
    // meterValue has been set for the block.
    const MeterShownAtEnd shown (*this, &meterValue, 1);

    const int n = effectBlockLength (frames);

    if (context == nullptr || n == 0)
        return;

    if ((bus.usedMask & 3u) == 0)
    {
        fallSilent (core.decay (n), bus, meterValue, tailCounter);
        return;
    }

    // The idle test must come before tailCounter is cleared on the next line, or the ramps would
    // never jump to their targets.
    core.startBlock (tailCounter == -1, minuteFactor);
    tailCounter = 0;
    const auto channels = writableChannels (bus, spare, n);
    meterValue = 1.0 - core.process (channels.left, channels.right, n);
    bus.usedMask |= stereoChannelMask (bus);
}

//==============================================================================
// clang-format off
const Param EffectBusCompressor::table[] = {
    moduleTypeRow ("EffectBusCompressor"),
    effectBypassParam,
    effectModsParam,
    {"Detector LF", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Detector HF", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Detector Att", "s", 0.001, 0.0, 1.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},
    {"Detector Rel", "s", 0.001, 0.0, 1.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},
    {"Detector Mode", nullptr, 0.0, 1.0, 2.0, 0u, 1, PT::Integer, 0, "Punch|Fast|Smooth", nullptr},
    {"Threshold", "dB", -60.0, 0.5, 0.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Ratio", ": 1", 1.0, 1.0, 20.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"Slam", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Attack", "s", 0.001, 0.25, 1.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},
    {"Release", "s", 0.01, 0.5, 10.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},
    {"Output", "dB", 0.0, 0.5, 20.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Parallel Mix", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Sidechain", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|Next Bus", nullptr},
    endOfParams,
};
// clang-format on

namespace
{
// These names carry a prefix where needed because both unnamed namespaces are one scope in this
// source, and names such as thresholdRow are already taken by the enum above.
enum BusCompressorRow : int32_t
{
    detectorLowRow = 3,
    detectorHighRow,
    detectorAttackRow,
    detectorReleaseRow,
    detectorModeRow,
    busThresholdRow,
    busRatioRow,
    busSlamRow,
    busAttackRow,
    busReleaseRow,
    busOutputRow,
    parallelMixRow,
    sidechainRow
};
} // namespace

EffectBusCompressor::EffectBusCompressor (void* owner) noexcept : StereoDynamicsEffect (owner)
{
    void* storage[] = {nullptr,         nullptr,          nullptr,       &detectorLow, &detectorHigh,
                       &detectorAttack, &detectorRelease, &detectorMode, &threshold,   &ratio,
                       &slam,           &attack,          &release,      &output,      &parallelMix,
                       &sidechain};
    bindParameters (table, storage);
}

bool EffectBusCompressor::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        case detectorLowRow:
        case detectorHighRow:
            core.setDetectorFilter (detectorLow, detectorHigh);
            break;
        case detectorAttackRow:
        case detectorReleaseRow:
            // No context check is needed here: this core keeps a sample period of its own, with a
            // usable default, and prepare derives the coefficients again from the real one.
            core.setDetectorTimes (detectorAttack, detectorRelease);
            break;
        case detectorModeRow:
            core.mode = limitRowInteger (detectorMode, 0, 2);
            break;
        case busThresholdRow:
            core.setThreshold (threshold);
            break;
        case busRatioRow:
        case busSlamRow:
            core.setRatio (ratio, slamOn (slam));
            break;
        case busAttackRow:
        case busReleaseRow:
            core.setTimes (attack, release);
            break;
        case busOutputRow:
            core.setOutput (output);
            break;
        case parallelMixRow:
            core.setMix (parallelMix);
            break;
        // Any stored value but "Off" reads the next bus.
        case sidechainRow:
            listener.listen (*this, sidechain != 0);
            break;
        default:
            break;
    }

    return true;
}

void EffectBusCompressor::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tailCounter = -1;
    core.mode = limitRowInteger (detectorMode, 0, 2);
    core.setThreshold (threshold);
    core.setRatio (ratio, slamOn (slam));
    core.setOutput (output);
    core.setMix (parallelMix);
    // The rows are written straight into the core instead of through its setters, since
    // core.prepare derives all the coefficients from them with the new period. They must be in
    // place before that call.
    core.lowValue = clampNormalised (detectorLow);
    core.highValue = clampNormalised (detectorHigh);
    core.detectorAttackValue = clampNormalised (detectorAttack);
    core.detectorReleaseValue = clampNormalised (detectorRelease);
    core.attackValue = clampNormalised (attack);
    core.releaseValue = clampNormalised (release);
    core.prepare (engineContext.samplePeriod);
}

void EffectBusCompressor::process (AudioBus& bus, int32_t frames)
{
    const MeterShownAtEnd shown (*this, &meterValue, 1);

    const int n = effectBlockLength (frames);

    if (context == nullptr || n == 0)
        return;

    const AudioBus* side = listener.isListening() ? nextBusOf (*this) : nullptr;
    // Signal on either bus keeps the compressor running, so its envelope goes on following the
    // side input while its own bus is silent and the gain is already reduced when sound arrives.
    const uint32_t flags = bus.usedMask | (side != nullptr ? side->usedMask : 0u);

    if ((flags & 3u) == 0)
    {
        fallSilent (core.decay (n), bus, meterValue, tailCounter);
        return;
    }

    core.startBlock (tailCounter == -1, minuteFactor);
    tailCounter = 0;
    const auto channels = writableChannels (bus, spare, n);
    // Without a side bus, whether switched off or because there is none, detection falls back on
    // the channels being compressed.
    const float* detectLeft = side != nullptr ? sideChannel (*side, 0, silence) : channels.left;
    const float* detectRight = side != nullptr ? sideChannel (*side, 1, silence) : channels.right;
    meterValue = 1.0 - core.process (channels.left, channels.right, detectLeft, detectRight, n);
    bus.usedMask |= stereoChannelMask (bus);
}

} // namespace OndrelEngine
