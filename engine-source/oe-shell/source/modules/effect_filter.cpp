/*
 * Runs two effects in place on the bus: a filter with ten modes, and a one-knob sweep from
 * low-pass to high-pass with a low and a high boost. Both glide cutoff and resonance toward
 * targets, count down a tail once the input stops, and share ZdfStep, a two-integrator filter
 * step. In the first, process() settles tail, channels, mode, cutoff and resonance, then hands the
 * block to one run function; modes share state banks, so changeMode() clears what the new mode
 * cannot continue from. In the second, parameter changes compute desired values, which process()
 * adopts at once or after fading out the old side. Both need prepare() first, because their
 * coefficients depend on the sample rate.
 */
#include <modules/effect_filter.h>

#include <engine/edition.h>
#include <engine/engine_context.h>
#include <modules/effect_side_input.h>
#include <modules/effect_tail.h>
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

constexpr float pi = 3.14159265358979f;
/** 20 Hz × e^(7.1309 v) spans 20 Hz to 25 kHz. */
constexpr float cutoffSpan = 7.1309f;
/** Guard samples behind the comb line: three frames beyond the read position. */
constexpr int32_t combGuard = 6;

/** Held to low..high, NaN giving low. */
float limited (float value, float low, float high) noexcept
{
    return value >= low ? (value <= high ? value : high) : low;
}

/** Moves `current` toward `target` by `share` of the distance, landing on it within 1e-4. */
void approach (float& current, float target, float share) noexcept
{
    if (current == target)
        return;

    // A share of 1 lands on the target at once; a larger one would overshoot.
    current += (target - current) * share;

    // The second test replaces a value that has become infinite or NaN, which no further step
    // could bring back.
    if (std::abs (target - current) < 1.0e-4f || !std::isfinite (current))
        current = target;
}

/** Channels 0 and 1 of a bus for the modes that read exactly two buffers; a bus of one channel
    lends a spare buffer as the second (its output is dropped). */
bool channelPair (AudioBus& bus, float* spare, int n, float*& left, float*& right) noexcept
{
    // On false the two pointers are left as they were, and the callers return without touching the
    // audio.
    if (bus.channels < 1 || bus.channelPointers[0] == nullptr)
        return false;

    // The right pointer may lead into the spare buffer, so that buffer has to live as long as the
    // pointers are used.
    const auto pair = writableChannels (bus, spare, n);
    left = pair.left;
    right = pair.right;
    return true;
}
} // namespace

//==============================================================================
float ZdfStep::damping (float r) noexcept
{
    // The damping falls with the square of 1 - r: it is 2 at r = 0, 0.5375 at r = 0.5 and 0.05 at
    // r = 1.
    const float u = 1.0f - r;

    // A resonance above 1 gets a fixed damping.
    if (u < 0.0f)
        return 0.1f;

    if (!(u <= 1.0f)) // also NaN
        return 2.0f;

    return 1.95f * u * u + 0.05f;
}

float ZdfStep::integratorGain (float wc) noexcept
{
    // The tangent grows without bound toward pi / 2, about 1.571, and turns negative beyond it, so
    // from 1.54 on the gain is held at tan (1.54). NaN fails the comparison and gets the held
    // value too.
    return wc < 1.54f ? std::tan (std::max (wc, 0.0f)) : 32.46114f;
}

//==============================================================================
// clang-format off
const Param EffectFilter::table[] = {
    moduleTypeRow ("EffectFilter"),
    effectBypassParam,
    effectModsParam,
    {"Mode", nullptr, 0.0, 0.0, 9.0, 0u, 1, PT::Integer, 0, "LP12|LP24|LP+|BP6|HP12|HP+|Comb+|Comb-|SVF|Wah", nullptr},
    {"Cutoff", "Hz", 20.0, 0.549, 25000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Resonance", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"SVF Low/High", "%", -100.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"SVF Notch/Peak", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Smoothing", "ms", 0.0, 0.25, 20.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectFilter::EffectFilter (void* owner) noexcept
    : Effect (owner), playEdition (getEdition() == Edition::play)
{
    // Two rows are bound straight into svfValues, the parameter block of the state-variable mode.
    // The order has to match the table, whose first three rows have no storage here.
    void* storage[] = {
        nullptr,   nullptr, nullptr, &mode, &cutoff, &resonance, &svfValues.lowHigh, &svfValues.notchPeak,
        &smoothing};
    bindParameters (table, storage);
    // Starts settled, so the first block does not glide from an arbitrary position.
    cutoffCurrent = cutoffTarget;
    resonanceRamp.current = resonanceRamp.target;
}

// Mode has no case here because process() reads it every block. Smoothing needs the sample rate:
// without a context the value is only stored, and prepare() computes the factor from it later.
bool EffectFilter::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    if (row == cutoffRow)
        cutoffTarget = static_cast<float> (clampNormalised (cutoff));
    else if (row == resonanceRow)
        resonanceRamp.target = static_cast<float> (clampNormalised (resonance));
    else if (row == smoothingRow && context != nullptr)
        updateSmoothing();

    return true;
}

// smoothFactor is the share of the distance covered per sample; process() multiplies it by the
// block length. At 48 kHz a value of 0.25 gives 30 / 12000 = 0.0025, so a block of 64 samples
// covers 16 %. Values below 0.04 reach the cap at that rate.
void EffectFilter::updateSmoothing() noexcept
{
    const double v = smoothing;
    // Zero, a negative value and NaN all take the 1.0 branch and end at the cap, which is the
    // fastest setting.
    const double s = v > 0.0 ? 30.0 / (static_cast<double> (context->sampleRate) * v) : 1.0;
    // Never more than 1/64 of the way per sample: a full block lands on the target.
    smoothFactor = static_cast<float> (s >= 0.0 && s <= 1.0 / 64.0 ? s : 1.0 / 64.0);
}

void EffectFilter::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    const double rate = engineContext.sampleRate;
    tailCounter = -1;
    tailLength = positionToIndex (0.1 * rate, 0, INT32_MAX / 2);
    updateSmoothing();
    rememberedChannels = 0;
    // No mode is active, so the next processed block calls changeMode(), whichever mode is set,
    // and starts from cleared states.
    activeMode = none;
    // Multiplied by e^(7.1309 v), this gives the cutoff as a fraction of the sample rate.
    cutoffScale = static_cast<float> (20.0 / rate);
    // Room for the longest delay (the lowest cutoff) and the four frames a read spans.
    comb.setSize (2 * (4 + positionToIndex (0.05 * rate, 0, 1 << 22)), combGuard);
    // Negative means that no delay is set yet; runComb() then jumps to its target instead of
    // gliding.
    combDelay = -1.0f;
    combClearCounter = 0;
    // The constant is 20 pi, so the scaled cutoff is an angle, pi × frequency / rate, on the same
    // 20 Hz base.
    svfValues.cutoffScale = static_cast<float> (62.831856 / rate);
}

// Called by process() only when the mode differs from the active one. activeMode is still the old
// mode until the last line, and the tests depend on that.
void EffectFilter::changeMode (int32_t newMode) noexcept
{
    const auto steep = [] (int32_t m) { return m == lowPassSteep || m == highPassSteep; };
    // Coming from these, the first bank holds nothing the two-state modes can continue from.
    const bool firstBankStale =
        activeMode == none || steep (activeMode) || activeMode == combPlus || activeMode == combMinus;

    switch (newMode)
    {
        case lowPassSteep:
        case highPassSteep:
            // Both steep modes run the same crossovers and differ only in the output they take, so
            // a switch between them keeps the states.
            if (!steep (activeMode))
                for (auto& c : crossover)
                    c.clearState();
            break;
        case lowPass12:
        case bandPass6:
        case highPass12:
            // These modes keep the same two integrators in firstBank and mix their outputs
            // differently, so changing among them, or coming from LP24, carries on without a
            // restart.
            if (firstBankStale)
                std::memset (firstBank, 0, sizeof (firstBank));
            break;
        case lowPass24:
            if (firstBankStale)
                std::memset (firstBank, 0, sizeof (firstBank));
            // secondBank holds the two one-poles of LP24 but also the three states of the wah, so
            // it is cleared on every entry.
            std::memset (secondBank, 0, sizeof (secondBank));
            break;
        case combPlus:
        case combMinus:
            combDelay = -1.0f;
            std::memset (secondBank, 0, sizeof (secondBank));
            break;
        case stateVariable:
            svf = StateVariableCore{};
            break;
        case wah:
            // The wah runs on secondBank alone. firstBank is cleared as well because changeMode()
            // does not count it as stale when a two-state mode follows the wah.
            std::memset (firstBank, 0, sizeof (firstBank));
            std::memset (secondBank, 0, sizeof (secondBank));
            break;
        default:
            break;
    }

    activeMode = newMode;
}

void EffectFilter::process (AudioBus& bus, int32_t frames)
{
    const int n = effectBlockLength (frames);

    // Without prepare() there is neither a context nor a comb line, and the bus is left as it is.
    if (context == nullptr || n == 0 || comb.getData() == nullptr)
        return;

    const int channels = std::clamp (bus.channels, 0, static_cast<int> (AudioBus::maxChannels));
    // One bit per existing channel: two channels give binary 11. Flags above that range are
    // ignored here.
    const uint32_t valid = (1u << channels) - 1u;
    const uint32_t flags = bus.usedMask & valid;
    // The play edition hears only channels 0 and 1 as signal.
    const bool hadSignal = (playEdition ? flags & 3u : flags) != 0;

    // 1. Any channel counts as signal; after idle the cutoff and resonance start at their targets.
    if (hadSignal)
    {
        // A negative counter means idle. Jumping to the targets lets a new sound start at the set
        // cutoff instead of sweeping from where the last one ended.
        if (tailCounter < 0)
        {
            cutoffCurrent = cutoffTarget;
            resonanceRamp.current = resonanceRamp.target;
            resonanceRamp.step = 0.0f;
        }

        tailCounter = tailLength;
    }
    else
    {
        if (tailCounter < 0)
        {
            rememberedChannels = 0;
            return;
        }

        // The block that takes the counter below zero is still processed; the next silent one
        // returns above. With 4800 samples of tail and blocks of 64, silent input and output give
        // 76 processed blocks.
        tailCounter -= n;
    }

    // 2. Every channel that carried signal since the tail began keeps being filtered (its ringing
    // too) and counts as written. The play edition remembers nothing: its pairs follow the bus's
    // flags of this block, and channels 0 and 1 count as written after it.
    if (playEdition)
    {
        rememberedChannels = flags;
    }
    else
    {
        // Bits are only added while the tail lasts and dropped when it ends, so a channel whose
        // input stops is filtered until its ringing is over.
        rememberedChannels |= flags;
        bus.usedMask = (bus.usedMask & ~valid) | rememberedChannels;
    }

    // 3. A new mode clears the states it cannot continue from.
    const int32_t newMode = limitRowInteger (mode, lowPass12, wah);

    if (newMode != activeMode)
        changeMode (newMode);

    const bool combMode = activeMode == combPlus || activeMode == combMinus;

    // 4. Cutoff, moving n × s of the way per block.
    approach (cutoffCurrent, cutoffTarget, static_cast<float> (n) * smoothFactor);
    // The default cutoff of 0.549 gives 20 × e^3.915, about 1003 Hz; at 48 kHz that is a fraction
    // of 0.0209 and wc is about 0.0656.
    const float fraction = std::exp (cutoffSpan * cutoffCurrent) * cutoffScale;
    const float wc = pi * fraction;
    // Held just below half the sample rate for the modes that take fc. wc needs no cap here
    // because integratorGain() and the one-poles of runZdf() bound it themselves.
    const float fc = std::min (fraction, 0.4999f);

    // 5. Resonance: a per-sample ramp for the combs, which feed it back every sample.
    if (combMode)
    {
        resonanceRamp.start (minuteFactor);
    }
    else
    {
        // The step is zeroed so that one left over from a comb mode does not linger; these modes
        // move the resonance once per block.
        resonanceRamp.step = 0.0f;
        approach (resonanceRamp.current, resonanceRamp.target, static_cast<float> (n) * smoothFactor);
    }

    // 6. The mode's filter.
    switch (activeMode)
    {
        case lowPassSteep:
        case highPassSteep:
            runSteep (bus, n, fc, activeMode == lowPassSteep);
            break;
        case stateVariable:
            runStateVariable (bus, n);
            break;
        case wah:
            runWah (bus, n, fc);
            break;
        case combPlus:
        case combMinus:
            runComb (bus, n, fc, activeMode == combPlus);
            break;
        default:
            runZdf (bus, n, activeMode, wc);
            break;
    }

    // Once a comb mode has been left, its old contents are wiped a little per block, so they are
    // not heard when a comb is chosen again much later.
    if (!combMode && combClearCounter > 0)
        clearCombProgressively (n);

    if (playEdition)
        bus.usedMask |= stereoChannelMask (bus);

    // 7. A tail that rings on after the input stopped keeps the effect running.
    if (!hadSignal && !bus.isSilent (n))
        tailCounter = tailLength;
}

// One two-integrator step serves four modes: run() returns the band-pass value and leaves the
// low-pass value in lp. The default case is the 12 dB low-pass.
void EffectFilter::runZdf (AudioBus& bus, int n, int32_t activeModeNow, float wc) noexcept
{
    ZdfStep step;
    step.set (ZdfStep::integratorGain (wc), ZdfStep::damping (resonanceRamp.current));
    const float g = step.g;
    const float k = step.k;
    // Coefficient of the two extra one-poles of LP24. The parabola reaches 1.4 - 0.4 = 1.0 at wc =
    // 1.4, so it meets the constant without a jump and the one-poles stay stable.
    const float g1 = wc < 1.4f ? wc - 0.204081f * wc * wc : 1.0f;
    const int channels = std::clamp (bus.channels, 0, static_cast<int> (AudioBus::maxChannels));

    for (int pair = 0; pair < AudioBus::maxChannels / 2; ++pair)
    {
        // Two bits per pair: if either channel carried signal, both are filtered.
        if (((rememberedChannels >> (2 * pair)) & 3u) == 0)
            continue;

        for (int c = 2 * pair; c < 2 * pair + 2 && c < channels; ++c)
        {
            float* x = bus.channelPointers[c];

            if (x == nullptr)
                continue;

            // The states are worked on in local copies, which have to be written back after the
            // loop.
            float ic1 = firstBank[c].s[0], ic2 = firstBank[c].s[1];
            float p1 = secondBank[c].s[0], p2 = secondBank[c].s[1];
            float lp = 0.0f;

            switch (activeModeNow)
            {
                case lowPass24:
                    for (int i = 0; i < n; ++i)
                    {
                        step.run (x[i], ic1, ic2, lp, g);
                        // The one-poles follow the resonant low-pass in series, each adding 6 dB
                        // per octave to its 12.
                        p1 += g1 * (lp - p1);
                        p2 += g1 * (p1 - p2);
                        x[i] = p2;
                    }
                    break;
                case bandPass6:
                    for (int i = 0; i < n; ++i)
                        x[i] = step.run (x[i], ic1, ic2, lp, g);
                    break;
                case highPass12:
                    for (int i = 0; i < n; ++i)
                    {
                        // The input is kept because the high-pass is what remains of it after k ×
                        // band-pass and low-pass are taken away.
                        const float in = x[i];
                        const float bp = step.run (in, ic1, ic2, lp, g);
                        x[i] = in - k * bp - lp;
                    }
                    break;
                default:
                    for (int i = 0; i < n; ++i)
                    {
                        step.run (x[i], ic1, ic2, lp, g);
                        x[i] = lp;
                    }
                    break;
            }

            // Denormal guard: states that have died away become exactly 0.
            const auto flush = [] (float v) { return std::abs (v) < 1.0e-8f ? 0.0f : v; };
            firstBank[c].s[0] = flush (ic1);
            firstBank[c].s[1] = flush (ic2);

            // In the other modes p1 and p2 are never changed, so there is nothing to store.
            if (activeModeNow == lowPass24)
            {
                secondBank[c].s[0] = flush (p1);
                secondBank[c].s[1] = flush (p2);
            }
        }
    }
}

void EffectFilter::runSteep (AudioBus& bus, int n, float fc, bool lowPass) noexcept
{
    float* channel[2]{};
    float spare[EngineContext::engineBlockSize];

    if (!channelPair (bus, spare, n, channel[0], channel[1]))
        return;

    // The coefficients are computed once and copied, so both channels are tuned alike.
    crossover[0].setCutoff (fc);
    crossover[1].copyCoefficients (crossover[0]);

    for (int c = 0; c < 2; ++c)
    {
        auto& x = crossover[c];
        float* samples = channel[c];

        for (int i = 0; i < n; ++i)
        {
            // tick() runs for every sample in either mode, so the crossover state stays current
            // for both outputs and changeMode() need not clear it between them.
            const float low = x.tick (samples[i] + 1.0e-8f);
            samples[i] = (lowPass ? low : x.highTimesTwo()) * 0.5f;
        }
    }

    // The pair is remembered as well as marked, so both channels count as ringing in later silent
    // blocks.
    rememberedChannels |= stereoChannelMask (bus);
    bus.usedMask |= stereoChannelMask (bus);
}

void EffectFilter::runStateVariable (AudioBus& bus, int n) noexcept
{
    float* left = nullptr;
    float* right = nullptr;
    float spare[EngineContext::engineBlockSize];

    if (!channelPair (bus, spare, n, left, right))
        return;

    svfValues.cutoff = cutoffCurrent;
    svfValues.resonance = resonanceRamp.current;

    // A high resonance is only allowed as far as the signal bounds it: a silent bus never
    // self-oscillates.
    if (svfValues.resonance > 0.77)
        svfValues.resonance =
            std::min (svfValues.resonance, 10.0 * static_cast<double> (bus.peak (n)) + 0.77);

    // lowHigh and notchPeak are parameter storage, so the clamping is done on a copy and the
    // stored rows keep their values.
    StateVariableCore::Parameters held = svfValues;
    held.lowHigh = clampNormalised (held.lowHigh);
    held.notchPeak = clampNormalised (held.notchPeak);
    svf.process (left, right, n, held);

    rememberedChannels |= stereoChannelMask (bus);
    bus.usedMask |= stereoChannelMask (bus);
}

// A band and a low integrator run on a pre-emphasised input, and the output is the scaled
// low-pass. secondBank holds band, low and previous input, in that order.
void EffectFilter::runWah (AudioBus& bus, int n, float fc) noexcept
{
    float* channel[2]{};
    float spare[EngineContext::engineBlockSize];

    if (!channelPair (bus, spare, n, channel[0], channel[1]))
        return;

    const float vc = cutoffCurrent;
    const float r = resonanceRamp.current;
    const float f = std::min (fc, 0.27f);
    // Damping falls as resonance rises and as the cutoff drops: r = 0.5 at vc = 0.549 gives
    // e^-1.57, about 0.21. It is 1 at vc = 0.81 and stays there above, and 0.1 is the floor.
    const float d = std::max (vc <= 0.81f ? std::exp (12.0f * r * (vc - 0.81f)) : 1.0f, 0.1f);
    const float b = 1.0f - std::cos (2.0f * pi * f);
    const float q = d * 0.5f * b;
    // w is the positive root of w² + 2qw = 2b. Without damping it would be 2 sin (pi f), the usual
    // tuning of this filter; the q terms correct it for the damping.
    const float w = std::sqrt (q * q + 2.0f * b) - q;
    float h = 0.00024f * context->sampleRate;

    // The top of the sweep is turned down.
    if (vc > 2.0f / 3.0f)
    {
        // t runs from 1 at vc = 2/3 to 0 at vc = 1, so the factor starts at 1 without a jump and
        // ends at 0.25.
        const float t = 3.0f - 3.0f * vc;
        h *= 0.75f * t * t * t * t + 0.25f;
    }

    for (int c = 0; c < 2; ++c)
    {
        float* x = channel[c];
        float band = secondBank[c].s[0], low = secondBank[c].s[1], previous = secondBank[c].s[2];

        for (int i = 0; i < n; ++i)
        {
            const float in = x[i];
            // Subtracting most of the previous input weakens the lows: a steady input keeps only
            // 1.5 % of its level.
            const float e = in - 0.985f * previous;
            previous = in;
            // band is updated before low, and low uses the new band value; the tuning of w relies
            // on that order.
            band += (e + 1.0e-8f - d * band - low) * w;
            low += w * band;
            x[i] = h * low;
        }

        secondBank[c].s[0] = band;
        secondBank[c].s[1] = low;
        secondBank[c].s[2] = previous;
    }

    rememberedChannels |= stereoChannelMask (bus);
    bus.usedMask |= stereoChannelMask (bus);
}

// The line is written downward, so position is the newest sample and higher offsets are older.
// Writes come in pairs, channel 0 first, which leaves channel 1 at the even index and channel 0 at
// the odd one.
void EffectFilter::writeComb (float value) noexcept
{
    float* data = comb.getData();
    const int32_t length = comb.getSize();
    const int32_t at = comb.position > 0 ? comb.position - 1 : length - 1;
    data[at] = value;

    // The guard behind the end mirrors the first samples, so that a read of four frames near the
    // end runs on into them.
    if (at < combGuard)
        data[length + at] = value;

    comb.position = at;
}

// Overwrites 2n samples per block to spread the cost: 4808 samples take 38 blocks of 64 frames. An
// even count keeps the channel order of the line.
void EffectFilter::clearCombProgressively (int n) noexcept
{
    combClearCounter -= 2 * n;

    for (int i = 0; i < 2 * n; ++i)
        writeComb (0.0f);
}

// Each channel is fed back through the delay line, with the sign telling the two comb modes apart.
// The delay glides per sample, and so does the resonance.
void EffectFilter::runComb (AudioBus& bus, int n, float fc, bool positive) noexcept
{
    float* channel[2]{};
    float spare[EngineContext::engineBlockSize];

    if (!channelPair (bus, spare, n, channel[0], channel[1]))
        return;

    const float* data = comb.getData();
    const int32_t length = comb.getSize();
    // Set again on every comb block, so leaving the mode starts a wipe of the whole line.
    combClearCounter = length;

    // The delay comes from the cutoff, which is held to the buffer's range: the longest delay
    // leaves the four frames of a read within the line, however the rows were set.
    const float longest = static_cast<float> (length / 2 - 4);
    // The read adds 2 samples to this delay, so they are taken off here: 1 kHz at 48 kHz gives 48
    // - 2 = 46, and the sample that comes back is 48 old, one period.
    const float target = limited (1.0f / std::max (fc, cutoffScale) - 2.0f, 0.0f, longest);
    float delayStep = 0.0f;

    // A fresh line jumps to its delay, as there is no earlier pitch to glide from.
    if (combDelay < 0.0f || std::abs (combDelay - target) <= 1.0e-8f)
        combDelay = target;
    else
        delayStep = (target - combDelay) * minuteFactor * 3.0f;

    const float r = resonanceRamp.current;
    // The factor of about 0.995 keeps the feedback below 1 even at full resonance, so the loop
    // decays.
    float feedback = positive ? r * (0.995f - 0.0025f * fc) : r * 0.995f;
    const float sign = positive ? 1.0f : -1.0f;

    for (int i = 0; i < n; ++i)
    {
        const int32_t at = comb.position;
        // The stepped value is held to the range again for each sample, since the read index below
        // relies on it.
        const float delay = limited (combDelay, 0.0f, longest);
        const auto whole = static_cast<int32_t> (delay);
        const float d = delay - static_cast<float> (whole);

        int32_t read = at + 2 * whole;

        // at is below length and 2 × whole is at most length - 8, so one subtraction is enough.
        if (read >= length)
            read -= length;

        // Cubic weights over four frames, newest first: the line is read at delay + 1 frames.
        const float w0 = -d * (d - 1.0f) * (d - 2.0f) / 6.0f;
        const float w1 = (d + 1.0f) * (d - 1.0f) * (d - 2.0f) / 2.0f;
        const float w2 = -(d + 1.0f) * d * (d - 2.0f) / 2.0f;
        const float w3 = (d + 1.0f) * d * (d - 1.0f) / 6.0f;
        // With d = 0 only w1 is 1 and the others are 0, so a whole delay reads a single frame
        // unchanged.
        const float* t = data + read; // channel 1 at even, channel 0 at odd offsets
        const float delayed0 = sign * (w0 * t[1] + w1 * t[3] + w2 * t[5] + w3 * t[7]) - 1.0e-8f;
        const float delayed1 = sign * (w0 * t[0] + w1 * t[2] + w2 * t[4] + w3 * t[6]) - 1.0e-8f;

        feedback += resonanceRamp.step;
        // Both inputs are taken before the outputs overwrite the buffers further down.
        const float x0 = channel[0][i];
        const float x1 = channel[1][i];
        writeComb (feedback * delayed0 + 0.5f * x0 + 1.0e-8f);
        writeComb (feedback * delayed1 + 0.5f * x1 + 1.0e-8f);

        // Each output also takes the input as written two samples before.
        channel[0][i] = delayed0 + data[at + 3];
        channel[1][i] = delayed1 + data[at + 2];
        combDelay += delayStep;
    }

    // The constant is 1 / 0.995 and brings the feedback back to the scale of the resonance ramp.
    resonanceRamp.current = feedback * 1.0050251f;

    rememberedChannels |= stereoChannelMask (bus);
    bus.usedMask |= stereoChannelMask (bus);
}

//==============================================================================
// clang-format off
const Param EffectMasterFilter::table[] = {
    moduleTypeRow ("EffectMasterFilter"),
    effectBypassParam,
    effectModsParam,
    {"Cutoff", "%", -100.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Low Reso", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Low Reso Track", "%", -100.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"High Reso", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"High Reso Track", "%", -100.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Low Boost", "dB", 0.0, 0.0, 12.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Low Freq", "Hz", 40.0, 0.333, 160.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"High Boost", "dB", 0.0, 0.0, 12.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"High Freq", "kHz", 1.0, 0.6, 8.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectMasterFilter::EffectMasterFilter (void* owner) noexcept : Effect (owner)
{
    // The first three rows have no storage; the other nine lie in rows[] in table order, which is
    // why rows[row - cutoffRow] finds a row's value.
    void* storage[12] = {nullptr, nullptr, nullptr};

    for (int i = 0; i < 9; ++i)
        storage[3 + i] = &rows[i];

    bindParameters (table, storage);
}

bool EffectMasterFilter::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    // The range test keeps the index inside rows[] for the rows before the cutoff.
    const auto v = static_cast<float> (
        row >= cutoffRow && row <= highFreqRow ? clampNormalised (rows[row - cutoffRow]) : 0.0);

    // The sweep and the two frequencies need the sample rate; before prepare() their rows are only
    // stored. The boost targets do not need it and are set at once.
    if (row >= cutoffRow && row <= highResoTrackRow)
    {
        if (context != nullptr)
            configureSweep();
    }
    else if (row == lowBoostRow)
        lowBoost.target = 4.0f * (v + 1.0f) * v;
    else if (row == lowFreqRow && context != nullptr)
        updateLowFreq();
    else if (row == highBoostRow)
        highBoost.target = (v + 1.0f) * v;
    else if (row == highFreqRow && context != nullptr)
        updateHighFreq();

    return true;
}

// Computes what the knob asks for without touching the running filter. process() takes the wet
// amount and frequency over only when the active side matches, while the resonance target applies
// to either side.
void EffectMasterFilter::configureSweep() noexcept
{
    const auto value = [this] (int32_t row)
    { return static_cast<float> (clampNormalised (rows[row - cutoffRow])); };
    float a = 2.0f * value (cutoffRow);
    float reso = 0.0f, track = 0.0f;

    // The left half is the low-pass, the right half the high-pass; both fade to dry at the centre.
    if (a <= 1.0f)
    {
        desiredSide = lowPassSide;
        // Full effect up to a = 0.8, then a linear fade: a knob at 0.45 gives a = 0.9 and a wet
        // share of 0.5. On the other side 0.55 gives a = 0.1 and 0.5 as well.
        computedWet = a < 0.8f ? 1.0f : 5.0f - 5.0f * a;
        reso = value (lowResoRow);
        track = value (lowResoTrackRow);
    }
    else
    {
        desiredSide = highPassSide;
        a -= 1.0f;
        computedWet = a <= 0.2f ? 5.0f * a : 1.0f;
        reso = value (highResoRow);
        track = value (highResoTrackRow);
    }

    // Tracking at its middle, 0.5, leaves the resonance alone. At 1 the factor becomes 2a, so a
    // resonance of 0.6 is 0.3 at a = 0.25 and reaches the limit of 1 near the top.
    resonanceTarget = limited (reso * (1.0f - (track - 0.5f) * 4.0f * (0.5f - a)), 0.0f, 1.0f);
    // At the centre the low-pass side stands at 25 kHz and the high-pass side at 20 Hz, so both
    // are almost open where they fade out.
    computedFrequency = std::exp (7.1309 * static_cast<double> (a)) * 62.83185307179586 /
                        static_cast<double> (context->sampleRate);
}

void EffectMasterFilter::updateLowFreq() noexcept
{
    const auto v = static_cast<float> (clampNormalised (rows[lowFreqRow - cutoffRow]));
    // The constants are 2 pi × 120 and 2 pi × 40, so the corner runs linearly from 40 to 160 Hz;
    // the default of 0.333 is about 80 Hz.
    lowBoostCoefficient = (753.98224f * v + 251.32742f) / context->sampleRate;
}

void EffectMasterFilter::updateHighFreq() noexcept
{
    const auto v = static_cast<float> (clampNormalised (rows[highFreqRow - cutoffRow]));
    // Held where the one-poles stay stable: below about 25 kHz the top frequency would take the
    // coefficient past 2 and the boost would diverge.
    const float b = std::min (2000.0f * std::exp (2.079f * v) / context->sampleRate, 0.6f);
    // At 48 kHz the top of the row gives b of about 0.333 and coefficients of about 1.06 and 0.44.
    // At the cap of 0.6 the first is about 1.76, still below 2.
    highBoostCoefficient = b * ((b * b - b) * 13.94f + 6.2831855f);
    const float bh = highBoostCoefficient;
    highBoostCoefficient2 = ((0.046f * bh * bh + 0.105f) * bh + 0.25f) * bh;
}

// The sweep and both boost corners are recomputed because they contain the sample rate. The tail
// is half a second, 24000 samples at 48 kHz.
void EffectMasterFilter::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tailCounter = -1;
    tailLength = positionToIndex (0.5 * static_cast<double> (engineContext.sampleRate), 0, INT32_MAX / 2);
    configureSweep();
    updateLowFreq();

    for (auto& c : channel)
        c = ChannelState{};

    updateHighFreq();
}

void EffectMasterFilter::process (AudioBus& bus, int32_t frames)
{
    const int n = effectBlockLength (frames);
    const uint32_t pair = stereoChannelMask (bus);

    if (context == nullptr || n == 0 || pair == 0)
        return;

    const auto clearIntegrators = [this]
    {
        for (auto& c : channel)
            c.ic1 = c.ic2 = 0.0f;
    };

    // 1. Tail; after idle every value starts at its target, on the side asked for.
    if ((bus.usedMask & pair) != 0)
    {
        if (tailCounter < 0)
        {
            // The wet amount and the side are taken over directly, so a change made while idle
            // needs no fade.
            wet.current = wet.target = computedWet;
            frequencyCurrent = frequencyTarget = static_cast<float> (computedFrequency);
            resonanceCurrent = resonanceTarget;
            lowBoost.current = lowBoost.target;
            highBoost.current = highBoost.target;
            wet.step = lowBoost.step = highBoost.step = 0.0f;
            activeSide = desiredSide;
            clearIntegrators();
        }

        tailCounter = tailLength;
    }
    else
    {
        if (tailCounter < 0)
            return;

        tailCounter -= n;
    }

    bus.usedMask |= pair;

    // 2. A change of sides fades the filter out first, then jumps to the new side's frequency.
    if (activeSide == desiredSide)
    {
        wet.target = computedWet;
        frequencyTarget = static_cast<float> (computedFrequency);
    }
    else
    {
        wet.target = 0.0f;

        // The jump waits until the old side is practically inaudible. wet.target is still 0 in
        // this block; the next one finds the sides equal and fades the new filter in.
        if (wet.current < 0.001f)
        {
            activeSide = desiredSide;
            frequencyCurrent = frequencyTarget = static_cast<float> (computedFrequency);
            // The integrators hold the old side's signal at a very different frequency, so the new
            // side starts from zero.
            clearIntegrators();
        }
    }

    // 3. Ramps.
    wet.start (minuteFactor);
    lowBoost.start (minuteFactor);
    highBoost.start (minuteFactor);
    const float share = static_cast<float> (n) * minuteFactor;
    approach (frequencyCurrent, frequencyTarget, share);
    approach (resonanceCurrent, resonanceTarget, share);

    float* samples[2] = {bus.channelPointers[0], pair == 3u ? bus.channelPointers[1] : nullptr};
    const int channels = pair == 3u ? 2 : 1;

    for (int c = 0; c < channels; ++c)
        if (samples[c] == nullptr)
            return;

    // 4. The filter, while it is heard or fading.
    if (wet.target > 0.001f || wet.step != 0.0f)
    {
        const float u = static_cast<float> (clampNormalised (rows[0]));
        ZdfStep step;
        step.set (ZdfStep::integratorGain (frequencyCurrent), ZdfStep::damping (resonanceCurrent));
        // The right channel's low-pass sits slightly lower, which widens the sweep.
        const float lowGain[2] = {step.g, step.g * (u >= 0.75f ? 0.1f * u + 0.9f : 0.975f)};
        const bool lowPass = activeSide == lowPassSide;

        for (int i = 0; i < n; ++i)
        {
            wet.current += wet.step;
            const float w = wet.current;

            for (int c = 0; c < channels; ++c)
            {
                auto& s = channel[c];
                const float x = samples[c][i];
                float lp = 0.0f;
                const float bp = step.run (x + 1.0e-8f, s.ic1, s.ic2, lp, lowGain[c]);
                // Both forms blend dry and filtered by w: with w = 0 they give x, with w = 1 the
                // low-pass or x - k × bp - lp, the high-pass.
                samples[c][i] = lowPass ? x + w * (lp - x) : x - w * (step.k * bp + lp);
            }
        }
    }

    // 5. The boosts, while either is set or fading.
    if (lowBoost.target + highBoost.target > 0.0f || lowBoost.step != 0.0f || highBoost.step != 0.0f)
    {
        const float bL = lowBoostCoefficient, bH = highBoostCoefficient, bH2 = highBoostCoefficient2;

        for (int i = 0; i < n; ++i)
        {
            lowBoost.current += lowBoost.step;
            highBoost.current += highBoost.step;
            const float low = lowBoost.current, high = highBoost.current;

            for (int c = 0; c < channels; ++c)
            {
                auto& s = channel[c];
                const float x = samples[c][i] + 1.0e-8f;
                // The two low one-poles are in series, so l2 has to use the l1 just updated.
                s.l1 += bL * (x - s.l1);
                s.l2 += bL * (s.l1 - s.l2);
                s.h1 += bH * (x + s.previous - s.h1);
                s.h2 += bH2 * (x + s.previous - s.h2);
                // Stored after both high one-poles have used the old value, since their input is
                // the sum of two successive samples. A steady input brings h1 and h2 to 2x, so the
                // high boost adds nothing there.
                s.previous = x;
                samples[c][i] =
                    x + low * (s.l2 - 0.2f * s.l1) + high * ((2.0f * x - s.h1) + 0.6f * (s.h2 - s.h1));
            }
        }
    }
}

} // namespace OndrelEngine
