/*
 * Implements three stereo effects that rework a bus in place: a noise and hum generator, a
 * sample-rate and bit-depth reducer, and an octave-down bass generator. In each of them
 * setParameter stores a row and refreshes what derives from it, and process turns those values
 * into per-sample output with gains that ramp across the block. Values that depend on the sample
 * rate need the engine context, so rows loaded before prepare leave them alone or at a fallback,
 * and prepare computes them afresh. When sound returns after silence, the ramps jump to their
 * targets and the running state restarts, so nothing stale glides in.
 */
#include <modules/effect_grunge_lofi.h>

#include <engine/audio/mix_gains.h>
#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/random.h>
#include <modules/stereo_effect_block.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

// Fader taper for gains: 0.5 gives 0.125, and 0.7937 gives about 0.5.
inline float cube (float x) noexcept
{
    return x * x * x;
}

/** A plain-unit row held to its range, NaN giving the low end. */
inline double limitReal (double value, double low, double high) noexcept
{
    // The low comparison comes first because NaN fails it and so lands on the low end; std::clamp
    // would hand NaN through.
    return value >= low ? (value <= high ? value : high) : low;
}
} // namespace

//==============================================================================
// clang-format off
const Param EffectGrunge::table[] = {
    moduleTypeRow ("EffectGrunge"),
    effectBypassParam,
    effectModsParam,
    {"Bandwidth", "kHz", 4.0, 1.0, 16.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Noise", "%", 0.0, 0.0, 100.0, 0u, noiseLevels, PT::Real, PK::Decimals0, nullptr, nullptr},
    {"Hum", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Frequency", "Hz", 50.0, 60.0, 400.0, 0u, 1, PT::Real, 0, nullptr, nullptr},
    {"Harmonics", "%", -100.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Buzz", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Modulate", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Dry", "dB", -100.0, 1.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectGrunge::EffectGrunge (void* owner) noexcept
    : Effect (owner), playEdition (getEdition() == Edition::play)
{
    // One entry for each table row, in table order; a row added to or moved in the table needs the
    // same change here and in the Row enum. The first three rows have no storage of their own
    // here.
    void* storage[] = {nullptr,    nullptr,    nullptr, &bandwidth, noise, &hum,
                       &frequency, &harmonics, &buzz,   &modulate,  &dry};
    bindParameters (table, storage);
    // A new grunge starts with half of the base noise level.
    noise[0] = 50.0;
}

bool EffectGrunge::setParameter (int32_t row, const ValueRef& ref)
{
    // The base class handles the row first, so the code below already reads the new value; if it
    // refuses, the derived values stay as they were.
    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        case bandwidthRow:
            if (context != nullptr)
                updateBandwidth();
            break;
        case humRow:
            // The gain needs no rate: a level loaded before the first prepare is kept.
            humGain.target = cube (unitValue (hum));

            if (context != nullptr)
                updateHumIncrement();
            break;
        case frequencyRow:
            if (context != nullptr)
                updateHumIncrement();
            break;
        case dryRow:
            dryGain.target = cube (unitValue (dry));
            break;
        default:
            break;
    }

    return true;
}

void EffectGrunge::updateBandwidth() noexcept
{
    // The exponent is close to ln 4, so the hold rate runs from 6000 to 24000 Hz. At a sample rate
    // of 48000 this gives increments of 0.125 to 0.5, a new value every eighth to every second
    // sample. The cap of 1 means one new value per sample at most.
    const float holdRate = 6000.0f * std::exp (1.3862899f * unitValue (bandwidth));
    holdIncrement = std::min (holdRate * context->samplePeriod, 1.0f);
}

void EffectGrunge::updateHumIncrement() noexcept
{
    // The phase spans two units, from -1 to 1, hence the factor 2: 60 Hz at 48000 gives 0.0025 a
    // sample, or 800 samples a cycle.
    humIncrement = 2.0 * limitReal (frequency, 50.0, 400.0) / static_cast<double> (context->sampleRate);
}

void EffectGrunge::prepare (EngineContext& engineContext)
{
    // Must come first: the two update methods below read the context without a null check.
    Effect::prepare (engineContext);
    updateBandwidth();
    // A negative counter means idle: process then returns at once without input, and resets its
    // state when input arrives.
    tail.counter = -1;
    tail.length = static_cast<int32_t> (0.25f * engineContext.sampleRate);
    humValue = 0.0f;
    humPhase = 0.0;
    floorDecay = 0.9999f;
    updateHumIncrement();
}

void EffectGrunge::process (AudioBus& bus, int32_t frames)
{
    const int32_t n = effectBlockLength (frames);

    if (context == nullptr || n == 0 || bus.channels < 2)
        return;

    const float m = unitValue (modulate);
    float floorFactor = 1.0f;

    if ((bus.usedMask & 3u) != 0)
    {
        // Waking from idle. With the hold phase at 0, the first decrement goes below zero, so the
        // first sample already draws a fresh value instead of repeating an old one.
        if (tail.counter < 0)
        {
            humGain.current = humGain.target;
            dryGain.current = dryGain.target;
            noiseState = rightNoise = heldLeft = heldRight = holdPhase = 0.0f;
        }

        // Every block with input rewinds the tail and restores the floor. At full Modulate the
        // floor is 0, so noise and hum sound only as far as the input does; at zero Modulate it is
        // a constant 0.1.
        tail.counter = tail.length;
        floorGain = (1.0f - m) * 0.1f;
    }
    else
    {
        if (tail.counter < 0)
            return;

        // The floor fades first; the tail counts only once it is inaudible.
        floorFactor = floorDecay;

        // Falling from 0.1 to 0.0001 at 0.9999 a sample takes about 6900 samples, and only after
        // that does the quarter-second tail run down. With full Modulate the floor is already 0
        // and the countdown starts at once.
        if (floorGain < 0.0001f)
            tail.counter -= n;
    }

    humGain.start (minuteFactor);
    dryGain.start (minuteFactor);
    // Maps 0..1 to -1..1; the default of 0.5 gives 0, which means no feedback and a plain
    // parabolic wave.
    const double t = 2.0 * clampNormalised (harmonics) - 1.0;
    float levels[noiseLevels];

    for (int32_t k = 0; k < noiseLevels; ++k)
    {
        const auto percent = static_cast<float> (limitReal (noise[k], 0.0, 100.0));
        // Squared percentage: 100 gives 1, 50 gives 0.25.
        levels[k] = percent * percent * 0.0001f;
    }

    float* left = bus.channelPointers[0];
    float* right = bus.channelPointers[1];

    for (int32_t i = 0; i < n; ++i)
    {
        const float inL = left[i];
        const float inR = right[i];

        // A parabolic sine over the phase -1..1; its last value bent back into the phase adds
        // harmonics (the negated magnitude for negative amounts).
        const double fb = t > 0.0 ? humValue * t : -std::abs (humValue) * t;
        // Wraps the phase into -1..1. Adding 3 keeps the argument of fmod positive, since fmod
        // keeps the sign of its input: a sum of 1.0025 becomes 4.0025, then 0.0025, then -0.9975.
        const double d = std::fmod (humIncrement + humPhase + fb + 3.0, 2.0) - 1.0;
        // The feedback is taken out again, so it bends only the point being read and does not add
        // up into a change of pitch.
        humPhase = d - fb;
        // Peaks at 0.25 in magnitude, where d is 0.5 or -0.5, which also keeps the feedback within
        // 0.25.
        humValue = static_cast<float> ((1.0 - std::abs (d)) * d);
        humGain.current += humGain.step;
        const float hv = humGain.current * humValue;

        // The hum phase above moves on at every sample, whatever the hold rate; only its audible
        // value is held.
        holdPhase -= holdIncrement;

        if (holdPhase < 0.0f)
        {
            holdPhase += 1.0f;
            // Taken before the new draw, so the right noise and the level choice below rest on the
            // previous noise value.
            const float magnitude = std::abs (noiseState) + 0.00001f;
            // Both generators are scaled to -1..1: the 15-bit draw by 2/32767, the 31-bit draw by
            // 2 to the power of -30.
            const float u = playEdition ? static_cast<float> (drawRandom15()) * (2.0f / 32767.0f) - 1.0f
                                        : static_cast<float> (drawEngineRandom() & 0x7fffffffu) *
                                                  9.31322574615478515625e-10f -
                                              1.0f;
            noiseState += (u - noiseState) * 0.99f;
            // Makes the right channel's noise without a second draw, by stretching the remainder
            // to -1..1: a magnitude of 0.537 leaves 0.037 and gives -0.26.
            rightNoise = std::fmod (magnitude, 0.1f) * 20.0f - 1.0f;

            // Quiet noise samples get the extra levels, one more for each quarter further down.
            float level = levels[0];
            // A magnitude of 0.05 is below 0.25 and 0.0625 but not 0.015625, so levels 0, 1 and 2
            // add up.
            float threshold = 0.25f;

            for (int32_t k = 1; k < noiseLevels && magnitude < threshold; ++k, threshold *= 0.25f)
                level += levels[k];

            // The signed input sample itself scales the noise and hum, with the floor added on top
            // of it.
            heldLeft = (inL * m + floorGain) * (noiseState * level + hv);
            heldRight = (rightNoise * level + hv) * (inR * m + floorGain);
        }

        floorGain *= floorFactor;
        dryGain.current += dryGain.step;
        left[i] = dryGain.current * inL + heldLeft;
        right[i] = dryGain.current * inR + heldRight;
    }

    // Tail blocks arrive with these bits clear, yet now carry sound.
    bus.usedMask |= 3u;
}

//==============================================================================
// clang-format off
const Param EffectLoFi::table[] = {
    moduleTypeRow ("EffectLoFi"),
    effectBypassParam,
    effectModsParam,
    {"Sample Rate", "kHz", 2.0, 0.5, 50.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Jitter", "%", 0.0, 0.0, 50.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Mix", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Bit Depth", nullptr, 2.0, 1.0, 16.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Bit Bias", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Slew Rate", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectLoFi::EffectLoFi (void* owner) noexcept : Effect (owner), playEdition (getEdition() == Edition::play)
{
    void* storage[] = {nullptr, nullptr, nullptr, &sampleRate, &jitter, &mix, &bitDepth, &bitBias, &slewRate};
    bindParameters (table, storage);
}

bool EffectLoFi::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        case sampleRateRow:
            // Needs no context check here, as updateRate falls back to an increment of 1 without
            // one.
            updateRate();
            break;
        case jitterRow:
        {
            const float j = unitValue (jitter);
            // Either generator's largest draw shortens a hold increment by 0.5 × Jitter².
            jitterScale = 0.5f * j * j * (playEdition ? 1.0f / 32767.0f : 4.656612873077392578125e-10f);
            break;
        }
        case mixRow:
            mixRamp.target = unitValue (mix);
            break;
        case bitDepthRow:
            // Full range gives 32768 levels (16 bits), the middle 256 (9 bits) and zero 2 (2
            // bits).
            levels = std::exp2 (14.0f * unitValue (bitDepth) + 1.0f);
            break;
        default:
            break;
    }

    return true;
}

void EffectLoFi::updateRate() noexcept
{
    // Runs from 2000 Hz to just over 50000 Hz, so the top setting passes the test below and takes
    // every sample, even where the engine runs faster than 50 kHz.
    const float holdRate = 2000.0f * std::exp (3.2189f * unitValue (sampleRate));

    if (holdRate >= 50000.0f || context == nullptr)
        baseIncrement = 1.0f;
    else
        baseIncrement = std::min (holdRate * context->samplePeriod, 1.0f);
}

void EffectLoFi::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    holdPhase = 0.0f;
    holdIncrement = 1.0f;
    running = false;
    updateRate();
}

void EffectLoFi::process (AudioBus& bus, int32_t frames)
{
    const int32_t n = effectBlockLength (frames);

    if (context == nullptr || n == 0 || bus.channels < 2)
        return;

    if ((bus.usedMask & 3u) == 0)
    {
        // The block stays untouched, and the next one with input starts with cleared held values.
        running = false;
        return;
    }

    if (!running)
    {
        heldLeft = heldRight = holdPhase = 0.0f;
        mixRamp.current = mixRamp.target;
        running = true;
    }

    mixRamp.start (minuteFactor);
    const float bias = unitValue (bitBias);
    const float slew = unitValue (slewRate);
    float* left = bus.channelPointers[0];
    float* right = bus.channelPointers[1];

    const auto nextIncrement = [this]
    {
        const auto draw = playEdition ? static_cast<float> (drawRandom15())
                                      : static_cast<float> (drawEngineRandom() & 0x7fffffffu);
        // The draw can only shrink the increment, so jitter lengthens holds and never shortens
        // them. With a base of 0.25 and Jitter at 0.5, increments lie between about 0.219 and
        // 0.25.
        return (1.0f - draw * jitterScale) * baseIncrement;
    };

    // The plain path needs both full bit depth and nearly full slew; Bit Bias has no effect there.
    if (levels < 32768.0f || slew < 0.99f)
    {
        const float q = levels;
        // Without bias this rounds to the nearest level, with full bias it rounds down. For q = 2
        // and x = 0.3, floor(1001.1) gives 0.5, while floor(1000.6) gives 0.
        const float offset = 1000.5f - 0.5f * bias;
        // The largest move per hold step: 0.0016 at zero slew, about 0.13 at half, 1 at full.
        const float limit = std::pow (0.8f * slew + 0.2f, 4.0f);
        const auto quantise = [q, offset, limit] (float x, float held)
        {
            const float t = (std::floor (x * q + offset) - 1000.0f) / q;
            // Limiting comes after rounding, so a held value on its way to a distant target may
            // lie between two levels.
            return std::clamp (t, held - limit, held + limit);
        };

        for (int32_t i = 0; i < n; ++i)
        {
            holdPhase -= holdIncrement;

            if (holdPhase < 0.0f)
            {
                holdPhase += 1.0f;
                holdIncrement = nextIncrement();
                heldLeft = quantise (left[i], heldLeft);
                heldRight = quantise (right[i], heldRight);
            }

            mixRamp.current += mixRamp.step;
            // The input is read before it is overwritten: a mix of 0 leaves it as it is, 1
            // replaces it with the held value.
            left[i] += (heldLeft - left[i]) * mixRamp.current;
            right[i] += (heldRight - right[i]) * mixRamp.current;
        }
    }
    else
    {
        for (int32_t i = 0; i < n; ++i)
        {
            holdPhase -= holdIncrement;

            if (holdPhase < 0.0f)
            {
                holdPhase += 1.0f;
                holdIncrement = nextIncrement();
                heldLeft = left[i];
                heldRight = right[i];
            }

            mixRamp.current += mixRamp.step;
            left[i] += (heldLeft - left[i]) * mixRamp.current;
            right[i] += (heldRight - right[i]) * mixRamp.current;
        }
    }

    bus.usedMask |= 3u;
}

//==============================================================================
// clang-format off
const Param EffectSubBass::table[] = {
    moduleTypeRow ("EffectSubBass"),
    effectBypassParam,
    effectModsParam,
    {"Max Freq", "Hz", 35.0, 0.5, 560.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Tone", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Dry", "dB", -100.0, 1.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Wet", "dB", -100.0, 0.7937, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Mix", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectSubBass::EffectSubBass (void* owner) noexcept : Effect (owner)
{
    void* storage[] = {nullptr, nullptr, nullptr, &maxFreq, &tone, &dry, &wet, &mix};
    bindParameters (table, storage);
}

bool EffectSubBass::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        case maxFreqRow:
        case toneRow:
            if (context != nullptr)
                updateFilters();
            break;
        case mixRow:
            // Sets both mix factors, one by return value and one through the argument, so it has
            // to run before updateGains multiplies them in.
            dryMix = mixGainsEven (unitValue (mix), wetMix);
            updateGains();
            break;
        case dryRow:
        case wetRow:
            updateGains();
            break;
        default:
            break;
    }

    return true;
}

void EffectSubBass::updateGains() noexcept
{
    dryGain.target = cube (unitValue (dry)) * dryMix;
    wetGain.target = cube (unitValue (wet)) * wetMix;
}

void EffectSubBass::updateFilters() noexcept
{
    const float period = context->samplePeriod;
    const float t = unitValue (tone);
    // The exponent is close to ln 16: 35 Hz at zero, 140 Hz in the middle, 560 Hz at the top.
    const auto inputCorner = static_cast<float> (35.0 * std::exp (2.77259 * clampNormalised (maxFreq)));
    // The cubed Tone opens slowly, from about 45 Hz at zero to 122 Hz in the middle, then reaches
    // about 134 kHz at the top; the cap of 0.5 below holds that to half the sample rate.
    const auto outputCorner = static_cast<float> (35.0 * std::exp (8.0 * t * t * t + 0.25));
    inputFilter.setCutoff (inputCorner * period);
    outputFilter.setCutoff (std::min (outputCorner * period, 0.5f));
}

void EffectSubBass::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tail.counter = -1;
    tail.length = static_cast<int32_t> (0.5f * engineContext.sampleRate);
    updateFilters();
    inputFilter.clearState();
    outputFilter.clearState();
}

void EffectSubBass::process (AudioBus& bus, int32_t frames)
{
    bool restart = false;
    // A length of 0 means there is nothing to render; restart comes back true when the running
    // state has to begin anew.
    const int32_t n = startStereoBlock (*this, tail, bus, frames, restart);

    if (n == 0)
        return;

    if (restart)
    {
        sign = 1.0f;
        previous = 0.0f;
        dryGain.current = dryGain.target;
        wetGain.current = wetGain.target;
    }

    dryGain.start (minuteFactor);
    wetGain.start (minuteFactor);
    float* left = bus.channelPointers[0];
    float* right = bus.channelPointers[1];

    for (int32_t i = 0; i < n; ++i)
    {
        const float inL = left[i];
        const float inR = right[i];
        // The tiny constant keeps the filter input off exact zero when both channels are silent.
        const float v = inputFilter.tick (inL + inR + 1.0e-8f);

        // One flip per input cycle makes a full period out of two: 80 Hz in gives 40 Hz out. The
        // strict and the inclusive comparison together count a pass through exact zero once: -1,
        // 0, 1 flips at the 1 only.
        if (v > 0.0f && previous <= 0.0f)
            sign = -sign;

        previous = v;
        wetGain.current += wetGain.step;
        // The sign changes where v is near zero, so the product has little jump; the wet gain goes
        // in before the filter, which smooths its changes too.
        const float sub = outputFilter.tick (v * sign * wetGain.current);
        dryGain.current += dryGain.step;
        left[i] = dryGain.current * inL + sub;
        right[i] = sub + dryGain.current * inR;
    }

    bus.usedMask |= 3u;
}

} // namespace OndrelEngine
