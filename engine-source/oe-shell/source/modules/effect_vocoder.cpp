/*
 * Splits a carrier and a modulator into bands and imposes the modulator's band levels on the
 * carrier. setParameter only sets ramp targets, smoothing and a change counter; process compares
 * that counter with the last design and calls designBands when they differ. For each sample
 * process then runs both signals through the resonators, sums the lanes and mixes in a dry signal.
 * The resonators, envelopes and previous samples carry over from block to block.
 */
#include <modules/effect_vocoder.h>

#include <modules/stereo_effect_block.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

constexpr double twoPi = 6.283185307179586;

/** One resonator stage: b += U (in - b - l), then l += S b with the new b; b is the band-pass
    output. */
inline float resonate (float& band, float& low, float u, float s, float in) noexcept
{
    band += u * (in - band - low);
    low += s * band;
    return band;
}

/** The coefficients U = ωq and S = ω/q of a resonator at e × the sample rate with bandwidth q; the
    exponential corrects the frequency warp towards the top of the range. */
void resonatorCoefficients (double e, double q, float& u, float& s) noexcept
{
    double omega = twoPi * e * std::exp ((((0.213 * q + 1.062) * q - 1.7) * e - 1.638 * q) * e);

    // The stage is stable while ω² + 2qω < 4. At the common rates every setting stays well inside;
    // below about 44 kHz the top bands (and a flat band's upper stage) can reach past half the
    // rate, where the recursion would grow without bound, so ω is held just inside the limit.
    const double limit = 0.99 * (std::sqrt (q * q + 4.0) - q);
    // The limit is the positive root of ω² + 2qω = 4, reduced by 1 %: q = 0.1 gives 1.902, then
    // 1.883.
    omega = std::min (omega, limit);
    u = static_cast<float> (omega * q);
    s = static_cast<float> (omega / q);
}
} // namespace

// clang-format off
const Param EffectVocoder::table[] = {
    moduleTypeRow ("EffectVocoder"),
    effectBypassParam,
    effectModsParam,
    {"Mod Input", nullptr, 0.0, 0.0, 2.0, 0u, 1, PT::Integer, 0, "Right Channel|Next Bus|This Bus", nullptr},
    {"Bands", nullptr, 0.0, 2.0, 5.0, 0u, 1, PT::Integer, 0, "4|8|12|16|20|24", nullptr},
    {"Low Freq", "Hz", 40.0, 0.477, 400.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"High Freq", "kHz", 1.0, 1.0, 10.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Resonance", "%", 0.0, 0.33, 100.0, 0u, 1, PT::Normalized, 0, nullptr, nullptr},
    {"Band Shape", nullptr, 0.0, 1.0, 1.0, 0u, 1, PT::Integer, 0, "Bell|Flat", nullptr},
    {"Smoothing", "s", 0.001, 0.2578, 10.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},
    {"Stereo Spread", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, 0, nullptr, nullptr},
    {"Gain", "dB", -100.0, 0.629960525, 12.04, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Mix", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectVocoder::EffectVocoder (void* owner) noexcept : Effect (owner)
{
    void* storage[] = {nullptr,    nullptr,    nullptr,    &modInput,     &bands, &lowFreq, &highFreq,
                       &resonance, &bandShape, &smoothing, &stereoSpread, &gain,  &mix};
    bindParameters (table, storage);
}

EffectVocoder::~EffectVocoder()
{
    listener.stop();
    freeTexts();
}

// The base call comes first, as source() and the conversions below read the bound members.
bool EffectVocoder::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        // Either side-bus source reads the next bus.
        case modInputRow:
            listener.listen (*this, source() != rightChannel);
            break;
        case resonanceRow:
        case bandShapeRow:
        {
            const auto r = unitValue (resonance);
            const bool isFlat = limitRowInteger (bandShape, bell, flat) == flat;
            // Higher resonance narrows the bands and lets less through, so the carrier gain grows
            // with it: at r = 0.33 about 26.5 for Bell and twice that for Flat. The target moves
            // at once, while the coefficients wait for the next block.
            carrierGain.target = isFlat ? 360.0f * r * r * r + 40.0f : 180.0f * r * r * r + 20.0f;
            ++changeCounter;
            break;
        }
        case bandsRow:
        case lowFreqRow:
        case highFreqRow:
            ++changeCounter;
            break;
        case smoothingRow:
            updateSmoothing();
            break;
        case stereoSpreadRow:
            // From 0.5 (both outputs alike) down to 0 (even bands left, odd bands right).
            spread.target = 0.5f - 0.5f * unitValue (stereoSpread);
            break;
        case gainRow:
        case mixRow:
            updateMix();
            break;
        default:
            break;
    }

    return true;
}

void EffectVocoder::updateSmoothing() noexcept
{
    // The coefficient needs the sample rate; prepare calls this again once there is one.
    if (context == nullptr)
        return;

    const double v = clampNormalised (smoothing);
    // At 99 % and above the envelopes hold.
    const float coefficient =
        v < 0.99
            ? static_cast<float> (1000.0 * std::exp (-8.0 * v) / static_cast<double> (context->sampleRate))
            : 0.0f;

    // Fills unused groups as well, so that raising "Bands" later finds them ready.
    for (auto& group : groups)
        std::fill_n (group.smoothing, lanes, coefficient);
}

// The vocoded signal peaks at mix 0.5 and is gone at both ends, where only a dry source is left:
// the modulator at 0, the carrier at 1. At 0.25, e is 0.5, so dry is 0.75 and wet half its peak.
// The default gain has a cube of 0.25, giving a peak of 4.
void EffectVocoder::updateMix() noexcept
{
    const float m = unitValue (mix);
    const float d = std::abs (m - 0.5f);
    const float e = 1.0f - 2.0f * d;
    const float g = unitValue (gain);
    dryGain.target = m >= 0.5f ? 2.0f * d : 1.0f - e * e;
    wetGain.target = 16.0f * g * g * g * e;
}

// Spaces the bands evenly in pitch from "Low Freq" to "High Freq" and writes the coefficients
// only; filter states and envelopes carry on, so a redesign does not cut the sound.
void EffectVocoder::designBands() noexcept
{
    designCounter = changeCounter;
    designedBands = bandCount();

    if (context == nullptr)
        return;

    const int32_t n = designedBands;
    const double a = clampNormalised (lowFreq);
    const double h = clampNormalised (highFreq);
    const double r = clampNormalised (resonance);
    // The step between neighbouring bands; exp(3.2189) is 25, the distance from 40 Hz to 1 kHz.
    // The defaults with 12 bands give 1.495, from about 120 Hz to 10 kHz. At least 4 bands exist,
    // so n - 1 is never 0.
    const double ratio = std::exp (((h - a) * 2.30126 + 3.2189) / static_cast<double> (n - 1));
    // Bandwidth follows the spacing, so fewer bands become wider ones. It stays positive even at
    // full resonance.
    const double q = (0.2 - 0.18 * r) * ratio;
    // Flat tunes the stages to centre / s and centre × s. With q = 0.21, s is 1.105 and a 120 Hz
    // band gets resonators near 109 and 133 Hz.
    const double s = limitRowInteger (bandShape, bell, flat) == flat ? 0.5 * q + 1.0 : 1.0;
    double e = 40.0 * std::exp (2.3026 * a) / static_cast<double> (context->sampleRate) / s;

    for (int32_t i = 0; i < n; ++i)
    {
        auto& group = groups[i / lanes];
        const int lane = i % lanes;
        resonatorCoefficients (e, q, group.u1[lane], group.s1[lane]);

        if (s * s != 1.0)
        {
            resonatorCoefficients (e * s * s, q, group.u2[lane], group.s2[lane]);
        }
        else
        {
            group.u2[lane] = group.u1[lane];
            group.s2[lane] = group.s1[lane];
        }

        e *= ratio;
    }
}

void EffectVocoder::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tail.counter = -1;
    tail.length = static_cast<int32_t> (0.5f * engineContext.sampleRate);

    // This wipes coefficients and smoothing along with the states, so designBands and
    // updateSmoothing must come after it. Both counters are equal by then, which is why the design
    // is called directly.
    for (auto& group : groups)
        group = BandGroup{};

    previousCarrier = 0.0f;
    previousModulator[0] = previousModulator[1] = 0.0f;
    designCounter = 0;
    changeCounter = 0;
    designBands();
    updateSmoothing();
}

void EffectVocoder::process (AudioBus& bus, int32_t frames)
{
    const int32_t n = effectBlockLength (frames);

    if (context == nullptr || n == 0)
        return;

    const int32_t from = source();
    const AudioBus* side = from != rightChannel ? nextBusOf (*this) : nullptr;
    // Signal on either bus keeps the effect running, so a carrier can still ring out after its
    // modulator stops, and the other way round.
    const uint32_t flags = bus.usedMask | (side != nullptr ? side->usedMask : 0u);

    // The tail rule on this bus's and the side bus's signal together.
    const bool restart = tail.counter < 0;

    if ((flags & 3u) != 0)
    {
        tail.counter = tail.length;
    }
    else
    {
        if (tail.counter < 0)
            return;

        tail.counter -= n;
    }

    ValueRamp* ramps[] = {&carrierGain, &spread, &dryGain, &wetGain};

    // After prepare or an idle stretch the ramps jump to their targets instead of gliding from old
    // values.
    for (auto* ramp : ramps)
    {
        if (restart)
            ramp->current = ramp->target;

        ramp->start (minuteFactor);
    }

    // An envelope left from earlier sound would open its band before the modulator has any level.
    if (restart)
        for (auto& group : groups)
            std::fill_n (group.envelope, lanes, 0.0f);

    // Stands after the idle return, so changes made while idle add up to a single redesign.
    if (designCounter != changeCounter)
        designBands();

    const auto channels = writableChannels (bus, spare, n);
    // Without a side bus both pointers lead to a buffer of zeros, and the sample loop needs no
    // test for it.
    const float* side0 = side != nullptr ? sideChannel (*side, 0, silence) : silence;
    const float* side1 = side != nullptr ? sideChannel (*side, 1, silence) : silence;

    // The signals that stand for carrier and modulator, each as the two channels summed (the
    // bus's two channels for "Right Channel" scaled by 2 instead), and the two dry sources: the
    // carrier's from the middle of Mix up, the modulator's below.
    const float* carrierA = channels.left;
    const float* carrierB = channels.right;
    const float* modulatorA = side0;
    const float* modulatorB = side1;

    if (from == thisBus)
    {
        std::swap (carrierA, modulatorA);
        std::swap (carrierB, modulatorB);
    }

    // Must use the same threshold as updateMix. The dry gain's target is 0 at the midpoint, where
    // the source switches.
    const bool carrierDry = unitValue (mix) >= 0.5f;
    const float* dry0 = carrierDry ? carrierA : modulatorA;
    const float* dry1 = carrierDry ? carrierB : modulatorB;

    if (from == rightChannel)
        dry0 = dry1 = carrierDry ? channels.left : channels.right;

    // bandCount yields multiples of 4, so no group is partly used: 12 bands are 3 groups.
    const int32_t activeGroups = designedBands / lanes;

    for (int32_t i = 0; i < n; ++i)
    {
        float carrier, modulator;

        if (from == rightChannel)
        {
            carrier = 2.0f * channels.left[i];
            modulator = 2.0f * channels.right[i];
        }
        else
        {
            carrier = carrierA[i] + carrierB[i];
            modulator = modulatorA[i] + modulatorB[i];
        }

        // Taken before the outputs are written, because the dry pointers can refer to the very
        // channels overwritten at the end of this pass.
        const float drySample0 = dry0[i];
        const float drySample1 = dry1[i];

        carrierGain.current += carrierGain.step;
        // Adding the previous sample cancels content at half the sample rate. The modulator's
        // difference over two samples cancels that and any constant offset as well.
        const float carrierIn = (carrier + previousCarrier) * carrierGain.current;
        previousCarrier = carrier;
        const float modulatorIn = modulator - previousModulator[1];
        // The older sample has to be moved first, or both slots would hold the same value.
        previousModulator[1] = previousModulator[0];
        previousModulator[0] = modulator;

        float laneSum[lanes] = {};

        for (int32_t g = 0; g < activeGroups; ++g)
        {
            auto& b = groups[g];

            for (int k = 0; k < lanes; ++k)
            {
                const float c1 = resonate (b.carrierBand1[k], b.carrierLow1[k], b.u1[k], b.s1[k], carrierIn);
                const float m1 =
                    resonate (b.modulatorBand1[k], b.modulatorLow1[k], b.u1[k], b.s1[k], modulatorIn);
                // The envelope is applied between the two stages, so the second resonator also
                // filters what the level changes add. It is the value from the previous sample, as
                // the update follows below.
                const float c2 =
                    resonate (b.carrierBand2[k], b.carrierLow2[k], b.u2[k], b.s2[k], c1 * b.envelope[k]);
                const float m2 = resonate (b.modulatorBand2[k], b.modulatorLow2[k], b.u2[k], b.s2[k], m1);
                b.envelope[k] += (std::abs (m2) - b.envelope[k]) * b.smoothing[k];
                laneSum[k] += c2;
            }
        }

        // Lanes 0 and 2 hold the even-numbered bands of every group, lanes 1 and 3 the odd ones.
        const float even = laneSum[0] + laneSum[2];
        const float odd = laneSum[1] + laneSum[3];
        spread.current += spread.step;
        dryGain.current += dryGain.step;
        wetGain.current += wetGain.step;
        // With even = 1 and odd = 0.4, a spread value of 0.5 gives x = 0.7 and 0.3 on both sides;
        // a value of 0 gives 1 on the left and -0.4 on the right.
        const float x = (even + odd) * spread.current;
        channels.left[i] = dryGain.current * drySample0 + wetGain.current * (even - x);
        channels.right[i] = dryGain.current * drySample1 + wetGain.current * (x - odd);
    }

    // Applies to tail blocks too, when the bus itself came in silent.
    bus.usedMask |= stereoChannelMask (bus);
}

} // namespace OndrelEngine
