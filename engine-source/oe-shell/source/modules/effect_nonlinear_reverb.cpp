/*
 * Sums the bus to mono, filters it and feeds it as integers to four loops that lie end to end in
 * one ring written downwards, with the input's history behind them. processSamples fills the ring
 * and reads the wet output from it, and step moves all its points together. rebuild links
 * setParameter to process: -1 plays, 0 asks for a new layout, and a positive value is where
 * clearing goes on. prepare has to come first, since process returns at once without a context or
 * ring.
 */
#include <modules/effect_nonlinear_reverb.h>

#include <engine/audio/mix_gains.h>
#include <engine/containers/effect_bus.h>
#include <modules/effect_side_input.h>
#include <modules/stereo_effect_block.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;
using ReverbParts::onePoleCoefficient;

// Samples at rates up to 64 kHz. Each offset has to stay below its loop, because layoutTaps sets
// the tap that far before the loop's end: the first lies 959 - 99 = 860 samples behind its
// section's write point.
constexpr int32_t baseLoops[] = {959, 1131, 1271, 1477};
constexpr int32_t baseOffsets[] = {99, 123, 171, 203};
constexpr float inputScale = 16777216.0f; // 2^24
constexpr float outputScale = 1.0490417e-8f;

/** The loops and offsets grow with the rate: twice above 64 kHz, four times above 128 kHz. */
int32_t rateFactor (float sampleRate) noexcept
{
    return sampleRate > 128000.0f ? 4 : sampleRate > 64000.0f ? 2 : 1;
}

/** The longest echo span in samples: Time at its end, half a second. */
int32_t longestSpan (float sampleRate) noexcept
{
    return static_cast<int32_t> (0.5f * sampleRate);
}

/** A float to a 32-bit integer, truncated toward 0; held inside the range (NaN gives 0). */
inline int32_t toInteger (float x) noexcept
{
    // The limit is the largest float below 2^31; converting anything beyond the integer range is
    // undefined. The negated comparison also catches NaN, which then fails both sign tests.
    if (!(std::abs (x) < 2147483520.0f))
        return x > 0.0f ? 2147483520 : (x < 0.0f ? -2147483520 : 0);

    return static_cast<int32_t> (x);
}

inline int32_t wrapDown (int32_t index, int32_t size) noexcept
{
    return index == 0 ? size - 1 : index - 1;
}
} // namespace

// clang-format off
const Param EffectNonLinearReverb::table[] = {
    moduleTypeRow ("EffectNonLinearReverb"),
    effectBypassParam,
    effectModsParam,
    {"Time", "ms", 0.0, 0.4, 500.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Low Cut", "Hz", 20.0, 0.25, 2000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"High Cut", "kHz", 2.0, 0.75, 20.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Dry", "dB", -100.0, 1.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Wet", "dB", -100.0, 0.629960525, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Mix", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Input Trim", "dB", -100.0, 1.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectNonLinearReverb::EffectNonLinearReverb (void* owner) noexcept : Effect (owner)
{
    void* storage[] = {nullptr, nullptr, nullptr, &time, &lowCut, &highCut, &dry, &wet, &mix, &inputTrim};
    bindParameters (table, storage);
    rebuild = -1;
    updateLevels();
}

void EffectNonLinearReverb::updateLevels() noexcept
{
    float wetGain = 0.0f;
    dryMix = mixGains (static_cast<float> (clampNormalised (mix)), wetGain);
    wetMix = wetGain;
    const double d = clampNormalised (dry), t = clampNormalised (inputTrim);
    dryRamp.target = static_cast<float> (d * d) * dryMix;

    // During a rebuild process holds the wet target at 0, and a new Wet or Mix must not lift it.
    // process derives the target again from wet and wetMix once the ring plays.
    if (rebuild < 0)
    {
        const double w = clampNormalised (wet);
        wetRamp.target = static_cast<float> (w * w) * wetMix;
    }

    inputRamp.target = static_cast<float> (t * t * t) * inputScale;
}

void EffectNonLinearReverb::updateFilters() noexcept
{
    const float sr = context->sampleRate;
    lowCoefficient = onePoleCoefficient (static_cast<float> (ReverbParts::lowCornerHz (lowCut) / sr));
    highCoefficient = onePoleCoefficient (static_cast<float> (ReverbParts::highCornerHz (highCut) / sr));
}

bool EffectNonLinearReverb::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        case timeRow:
            // Only a request, so the old layout goes on sounding while the wet output fades. A
            // change during clearing starts layout and clearing again.
            rebuild = 0;

            if (auto* bus = owningBus (*this))
                bus->wake();

            break;
        case lowCutRow:
        case highCutRow:
            // prepare calls updateFilters itself and so picks up values set before there was a
            // context.
            if (context != nullptr)
                updateFilters();

            break;
        case dryRow:
        case wetRow:
        case mixRow:
        case inputTrimRow:
            updateLevels();
            break;
        default:
            break;
    }

    return true;
}

void EffectNonLinearReverb::layoutTaps() noexcept
{
    const float sr = context->sampleRate;
    const int32_t factor = rateFactor (sr);
    int32_t total = 0;

    for (int k = 0; k < numSections; ++k)
    {
        loop[k] = baseLoops[k] * factor;
        offset[k] = baseOffsets[k] * factor;
        total += loop[k];
    }

    // The floor of 35 ms keeps m above the longest loop at 44.1 kHz: 1543 samples against 1477.
    const double seconds = std::max (0.5 * clampNormalised (time), 0.035);
    const int32_t m = std::min (static_cast<int32_t> (seconds * sr), longestSpan (sr));
    int32_t start = 0;

    for (int k = 0; k < numSections; ++k)
    {
        // At 44.1 kHz and Time 0.4, m is 8820 and the first span 9 * 959 = 8631: an impulse sounds
        // nine times, 959 samples apart, and the tenth pass is cancelled.
        span[k] = m - m % loop[k];
        writes[k] = start;
        start += loop[k];
        taps[k] = start - offset[k];
        // The input's history starts at total, so this point reads the input of span[k] samples
        // ago.
        cancels[k] = total + span[k];
    }

    writes[numSections] = total;
}

void EffectNonLinearReverb::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    const float sr = engineContext.sampleRate;
    tail.length = static_cast<int32_t> (0.7f * sr);
    tail.counter = -1;

    // Every read point lies within S + m of the write point: the ring holds at least that much,
    // also at low rates where 0.7 s is shorter.
    int32_t loops = 0;

    for (const int32_t a : baseLoops)
        loops += a * rateFactor (sr);

    ringSize = std::max (static_cast<int32_t> (0.7f * sr), loops + longestSpan (sr) + 1);

    if (ringSize > ringCapacity)
    {
        ring = std::make_unique<int32_t[]> (static_cast<size_t> (ringSize));
        ringCapacity = ringSize;
    }

    std::memset (ring.get(), 0, sizeof (int32_t) * static_cast<size_t> (ringSize));

    allpassB.prepare (static_cast<int32_t> (0.01f * sr), 0.45f);
    allpassA.prepare (static_cast<int32_t> (0.00585f * sr), 0.55f);
    lowState = highState = 0.0f;
    updateFilters();
    layoutTaps();
    // Has to precede updateLevels, which sets the wet target only while no rebuild runs.
    rebuild = -1;
    updateLevels();
}

float EffectNonLinearReverb::feed (float left, float right) noexcept
{
    // On silent input the allpasses get 1e-8 instead of zero; scaled by 2^24 that is 0.17, which
    // toInteger still truncates to 0.
    const float s = allpassA.tick (allpassB.tick (left + right + 1.0e-8f));
    const float d = s - lowState;
    lowState += d * lowCoefficient;
    highState += (d - highState) * highCoefficient;
    return highState;
}

void EffectNonLinearReverb::step() noexcept
{
    for (auto& index : writes)
        index = wrapDown (index, ringSize);

    for (int k = 0; k < numSections; ++k)
    {
        taps[k] = wrapDown (taps[k], ringSize);
        cancels[k] = wrapDown (cancels[k], ringSize);
    }
}

void EffectNonLinearReverb::processSamples (float* left, float* right, int n) noexcept
{
    int32_t* r = ring.get();

    for (int i = 0; i < n; ++i)
    {
        inputRamp.current += inputRamp.step;
        dryRamp.current += dryRamp.step;
        wetRamp.current += wetRamp.step;

        const int32_t g = toInteger (inputRamp.current * feed (left[i], right[i]));
        const auto G = static_cast<uint32_t> (g);

        // every read before any write; the sums wrap, so the cancelling stays exact
        const int32_t v = r[taps[0]], w = r[taps[1]], x = r[taps[2]], y = r[taps[3]];
        // writes[k + 1] is also where section k ends, so these are the values each section wrote
        // one loop ago, fetched before the next section overwrites them.
        const int32_t p0 = r[writes[1]], p1 = r[writes[2]], p2 = r[writes[3]], p3 = r[writes[4]];
        const int32_t sections[] = {p0, p1, p2, p3};

        // Each section computes y[n] = y[n - loop] + g[n] - g[n - span]. Unsigned arithmetic wraps
        // modulo 2^32, where signed overflow would be undefined.
        for (int k = 0; k < numSections; ++k)
            r[writes[k]] = static_cast<int32_t> (static_cast<uint32_t> (sections[k]) + G -
                                                 static_cast<uint32_t> (r[cancels[k]]));

        r[writes[numSections]] = g;
        step();

        const float scale = wetRamp.current * outputScale;
        // 64 bits hold four 32-bit values without overflow. Each side gets two loop ends and two
        // earlier taps, none shared with the other side.
        const auto sumLeft = static_cast<float> (static_cast<int64_t> (x) + p3 + w + p0);
        const auto sumRight = static_cast<float> (static_cast<int64_t> (p2) + y + p1 + v);
        left[i] = sumLeft * scale + dryRamp.current * left[i];
        right[i] = sumRight * scale + dryRamp.current * right[i];
    }
}

void EffectNonLinearReverb::process (AudioBus& bus, int32_t frames)
{
    const int n = effectBlockLength (frames);

    if (context == nullptr || n == 0 || ring == nullptr)
        return;

    bool restart = false;

    if (!tail.startBlock (bus, n, restart))
        return;

    if (restart)
    {
        inputRamp.current = inputRamp.target;
        dryRamp.current = dryRamp.target;
        wetRamp.current = wetRamp.target;
    }

    const auto stereo = writableChannels (bus, spare, n);
    bus.usedMask |= bus.channels > 1 ? 3u : 1u;
    const float r = minuteFactor;
    dryRamp.start (r);

    if (rebuild < 0)
    {
        const double w = clampNormalised (wet);
        wetRamp.target = static_cast<float> (w * w) * wetMix;
        inputRamp.start (r);
        wetRamp.start (r);
        processSamples (stereo.left, stereo.right, n);
        return;
    }

    wetRamp.target = 0.0f;

    // The old layout keeps running until its echoes have faded below 0.001; laying out earlier
    // would cut them off.
    if (wetRamp.current >= 0.001f)
    {
        inputRamp.start (r);
        wetRamp.start (r);
        processSamples (stereo.left, stereo.right, n);
        return;
    }

    // Silent enough: lay the ring out for the new Time and clear it a piece per block.
    if (rebuild == 0)
    {
        layoutTaps();
        // The cleared ring is then fed with a fade-in.
        inputRamp.current = 0.0f;
    }

    // With 64 frames a block clears 2048 entries, so a ring of 30870 takes 16 blocks. The last
    // piece is shortened to end at the ring's end.
    const int32_t piece = std::min (32 * n, ringSize - rebuild);
    std::memset (ring.get() + rebuild, 0, sizeof (int32_t) * static_cast<size_t> (piece));
    rebuild = rebuild + 32 * n >= ringSize ? -1 : rebuild + 32 * n;

    // The feed's result is dropped, but the allpasses and filters have to keep following the
    // input, or the new ring would start from stale states. Only the dry signal is heard.
    for (int i = 0; i < n; ++i)
    {
        dryRamp.current += dryRamp.step;
        feed (stereo.left[i], stereo.right[i]);
        stereo.left[i] *= dryRamp.current;
        stereo.right[i] *= dryRamp.current;
    }
}

} // namespace OndrelEngine
