/*
 * Turns parameter changes into smoothed targets and runs the audio in place through both shelves,
 * the two mid bands and the output gain, in that order. Setting a parameter stores it and leaves
 * targets and pending flags behind; process() makes the coefficients from them when the next block
 * runs. Gains move by a step per sample, while frequencies, widths and shelf coefficients move
 * once per block. After an idle stretch the smoothed values jump to their targets, and a stage
 * that is flat and settled is skipped. prepare() has to come before process(), which returns at
 * once without a context.
 */
#include <modules/effect_eq.h>

#include <engine/engine_context.h>
#include <modules/stereo_effect_block.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

void snap (ValueRamp& ramp) noexcept
{
    ramp.current = ramp.target;
    ramp.step = 0.0f;
}

/** Moves a once-per-block value by (target - current) × frames × rate; true when it moved. */
bool advanceBlockRamp (EffectEQ::BlockRamp& ramp, int frames, float rate) noexcept
{
    // Exact equality is the settled state; the snap below makes sure it is reached, since steps by
    // a share of the distance only creep nearer. The block that lands still returns true, so
    // runBand() keeps its band pending for one more block.
    if (ramp.current == ramp.target)
        return false;

    // frames × rate must not exceed 1, or the value would overshoot its target. A product of 0.1
    // covers a tenth of the remaining distance.
    ramp.current += (ramp.target - ramp.current) * static_cast<float> (frames) * rate;

    if (std::abs (ramp.target - ramp.current) < 0.0001f)
        ramp.current = ramp.target;

    return true;
}
} // namespace

// clang-format off
const Param EffectEQ::table[] = {
    moduleTypeRow ("EffectEQ"),
    effectBypassParam,
    effectModsParam,
    {"Low Gain", "dB", -20.0, 0.5, 20.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Low Freq", "Hz", 50.0, 0.25, 800.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Mid 1 Gain", "dB", -20.0, 0.5, 20.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Mid 1 Freq", "Hz", 40.0, 0.5, 16000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Mid 1 Width", "oct", 0.333, 0.5, 3.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Mid 2 Gain", "dB", -20.0, 0.5, 20.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Mid 2 Freq", "Hz", 40.0, 0.6902, 16000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Mid 2 Width", "oct", 0.333, 0.5, 3.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"High Gain", "dB", -20.0, 0.5, 20.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"High Freq", "kHz", 1.0, 0.75, 16.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Output", "dB", -20.0, 0.5, 20.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Low Contour", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"High Contour", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Type", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::NotAssignable, "I|II", nullptr},
    endOfParams,
};
// clang-format on

EffectEQ::EffectEQ (void* parentObject) noexcept : Effect (parentObject)
{
    // One pointer per table row in table order; the first three rows have no storage here. A new
    // row needs its pointer at the same index and its entry in the Row enum, on which
    // setParameter() switches.
    void* storage[] = {nullptr,     nullptr,      nullptr,     &lowGain,     &lowFreq,     &midGain[0],
                       &midFreq[0], &midWidth[0], &midGain[1], &midFreq[1],  &midWidth[1], &highGain,
                       &highFreq,   &output,      &lowContour, &highContour, &type};
    bindParameters (table, storage);
}

float EffectEQ::gainOffset (double value) noexcept
{
    const float v = unitValue (value);

    // The dead zone gives exactly 0, the value process() compares against to skip a flat stage;
    // 0.5005 still counts as the middle.
    if (std::abs (v - 0.5f) <= 0.001f)
        return 0.0f;

    // For v = 0.75 this is (e^1.15 - 1) / 2, about 1.08, so 1 + 2 × offset is about 3.16, or +10
    // dB.
    return (std::exp (4.6f * (v - 0.5f)) - 1.0f) * 0.5f;
}

bool EffectEQ::setParameter (int32_t row, const ValueRef& ref)
{
    // This has to come first: the cases below read the new value back from the bound members.
    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        case lowGainRow:
            // A shelf's corner depends on its gain as well, so a gain change also asks for new
            // shelf coefficients.
            lowShelf.gain.target = gainOffset (lowGain);
            shelvesPending = true;
            break;
        case highGainRow:
            highShelf.gain.target = gainOffset (highGain);
            shelvesPending = true;
            break;
        case lowFreqRow:
        case highFreqRow:
            shelvesPending = true;
            break;
        case mid1GainRow:
        case mid2GainRow:
        {
            auto& band = bands[row == mid1GainRow ? 0 : 1];
            // bandCoefficients() uses the gain offset for the width, so a new gain makes the
            // band's coefficients stale too.
            band.gain.target = gainOffset (midGain[row == mid1GainRow ? 0 : 1]);
            band.pending = true;
            break;
        }
        case mid1FreqRow:
        case mid2FreqRow:
        {
            const int k = row == mid1FreqRow ? 0 : 1;
            // The target stays normalised, so the glide runs in octaves rather than hertz;
            // bandCoefficients() does the conversion.
            bands[k].frequency.target = unitValue (midFreq[k]);
            bands[k].pending = true;
            break;
        }
        case mid1WidthRow:
        case mid2WidthRow:
        {
            const int k = row == mid1WidthRow ? 0 : 1;
            bands[k].width.target = unitValue (midWidth[k]);
            bands[k].pending = true;
            break;
        }
        case outputRow:
            // The middle gives exactly 1, for which process() leaves the samples alone.
            outputGain.target = 1.0f + 2.0f * gainOffset (output);
            break;
        default:
            // The contours are read every block, "Type" whenever a band's coefficients are made.
            break;
    }

    return true;
}

void EffectEQ::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tail.counter = -1;
    // A quarter of a second, 12000 samples at 48 kHz.
    tail.length = static_cast<int32_t> (0.25f * engineContext.sampleRate);
    // The shelf and band coefficients contain the sample rate, so they are remade here even if no
    // parameter has moved.
    shelvesPending = true;

    for (int c = 0; c < 2; ++c)
        shelfPrevious[c] = lowA[c] = lowB[c] = highP[c] = highR[c] = 0.0f;

    for (auto& band : bands)
    {
        band.pending = true;

        for (int c = 0; c < 2; ++c)
            band.previous[c] = band.bandPass[c] = band.lowPass[c] = 0.0f;
    }
}

// Sets only the coefficients' targets; process() moves the current values. It reads the gain rows,
// not the gain ramps, so a corner heads for its final place while the gain is still fading.
void EffectEQ::computeShelves() noexcept
{
    const float rate = context->sampleRate;
    // The default low frequency of 0.25 gives 50 × e^0.693, about 100 Hz. The highest gain
    // multiplies that by e^-1.15 and gives about 32 Hz, the lowest by e^1.15 and gives about 316
    // Hz.
    const float vLowGain = unitValue (lowGain);
    const float vHighGain = unitValue (highGain);

    // Boosting moves the low corner down, cutting moves it up.
    lowShelf.coefficient.target =
        314.15927f * std::exp (2.773f * unitValue (lowFreq)) / rate * std::exp (-2.3f * (vLowGain - 0.5f));

    // m is the corner as a fraction of the sample rate. At 44.1 kHz the top of the row gives about
    // 0.36296, so the cap acts only at lower rates.
    const double m =
        std::min (1000.0 * std::exp (2.773 * static_cast<double> (unitValue (highFreq))) / rate, 0.363);
    const double g = vHighGain;
    // z falls from 0.31 at g = 0 to 0.101 at g = 1, so neither division below meets zero.
    const double z = (0.13 * g - 0.339) * g + 0.31;
    // With g = 0.5 and 8 kHz at a rate of 48 kHz, z is 0.173 and m about 0.167, which gives a
    // coefficient of about 0.72.
    highShelf.coefficient.target =
        static_cast<float> (0.2 / z - 0.2 / (z + m) + ((10.5 - 11.7 * g) * g + 3.3) * m * m);
}

// The product u × s is e², which sets the centre frequency, and the ratio u / s is q², which sets
// how wide the band is.
void EffectEQ::bandCoefficients (float frequency, float width, float gain, int32_t bandType, float sampleRate,
                                 float& u, float& s) noexcept
{
    // The exponent maps 0 to 40 Hz, 0.5 to 800 Hz and 1 to 16 kHz. e is a fraction of the sample
    // rate until the warp step turns it into an angle.
    float e = 40.0f * std::exp (5.99146f * frequency) / sampleRate;
    const bool second = limitRowInteger (bandType, 0, 1) == 1;
    const float k1 = second ? 2.7972f : 0.9842f;
    const float k2 = second ? 1.134f : 0.399f;
    const float w2 = width * width;
    // The gain offset goes no lower than about -0.45, so the divisor stays positive and q with it;
    // s is later divided by q. A larger gain makes q smaller.
    const float q = (k1 * w2 + 0.125356f) / (gain + 0.65f) + k2 * w2 + 0.05082f;
    const double qd = q, ed = e;
    const double warp = std::exp ((((0.213 * qd + 1.062) * qd - 1.7) * ed - 1.638 * qd) * ed);
    e = 6.2831855f * e * static_cast<float> (warp);

    if (e * q > 1.9f)
        e = 1.9f / q;

    // At rates below 44.1 kHz the top of the frequency range lies near or beyond the Nyquist
    // frequency, where the resonator would grow without bound; its pole pair stays inside the
    // unit circle while e² + 2eq < 4. At 44.1 kHz and above the law never comes this close.
    if (e * (e + 2.0f * q) > 3.99f)
        e = std::sqrt (q * q + 3.99f) - q;

    // After the second limit e is the positive root of e² + 2qe = 3.99, about 1.56 for q = 0.5.
    // That limit only lowers e, so u stays within the 1.9 set by the first.
    u = e * q;
    s = e / q;
}

// For a steady input the sum is 2x, so a settles at 2x × fl and the output at x (1 + 2 fl), while
// 2x - p vanishes. At the top of the spectrum successive samples cancel, p dies away and the high
// shelf adds 2x × fh.
void EffectEQ::runShelves (float* const* samples, int channels, int frames) noexcept
{
    const float rl = lowShelf.coefficient.current;
    const float rh = highShelf.coefficient.current;
    const float cl = 1.2f * unitValue (lowContour);
    // The high contour weakens as its coefficient rises: the factor is 1.2 at rh = 0 and 0.624 at
    // rh = 1.
    const float ch = (1.2f - 1.152f * rh * 0.5f) * unitValue (highContour);
    float fl = lowShelf.gain.current, fh = highShelf.gain.current;

    for (int i = 0; i < frames; ++i)
    {
        // Advanced outside the channel loop, once per frame, so both channels get the same gain.
        fl += lowShelf.gain.step;
        fh += highShelf.gain.step;

        for (int c = 0; c < channels; ++c)
        {
            const float x = samples[c][i];
            const float sum = x + shelfPrevious[c];
            shelfPrevious[c] = x;
            float& a = lowA[c];
            float& b = lowB[c];
            float& p = highP[c];
            float& r = highR[c];
            // b follows twice as fast as a, and r half as fast as p, so a - b and r - p vanish
            // once a steady signal has settled.
            a += rl * (fl * sum - a);
            b += 2.0f * rl * (fl * sum - b);
            p += rh * (sum - p);
            r += rh * 0.5f * (sum - r);
            samples[c][i] = x + a + cl * (a - b) + fh * ((2.0f * x - p) + ch * (r - p));
        }
    }

    lowShelf.gain.current = fl;
    highShelf.gain.current = fh;
}

void EffectEQ::runBand (Band& band, float* const* samples, int channels, int frames) noexcept
{
    if (band.pending)
    {
        const float rate = minuteFactor;
        // The ramps move before the coefficients are made, so this block already uses the new
        // position. The gain used is the one at the start of the block.
        const bool frequencyMoved = advanceBlockRamp (band.frequency, frames, rate);
        const bool widthMoved = advanceBlockRamp (band.width, frames, rate);
        bandCoefficients (band.frequency.current, band.width.current, band.gain.current, type,
                          context->sampleRate, band.u, band.s);

        // The coefficients follow a moving gain, frequency or width until all three settle.
        if (!frequencyMoved && !widthMoved && band.gain.step == 0.0f)
            band.pending = false;
    }

    const float u = band.u, s = band.s;
    float g = band.gain.current;

    for (int i = 0; i < frames; ++i)
    {
        g += band.gain.step;

        for (int c = 0; c < channels; ++c)
        {
            const float x = samples[c][i];
            // At the centre frequency the terms in u and s cancel and the band-pass output is
            // about 2x × g, so the peak gain is 1 + 2g, the same law as the output row. The tiny
            // constant keeps the decaying states out of the denormal range.
            const float v = (x + band.previous[c]) * g - band.bandPass[c] - band.lowPass[c] + 1.0e-8f;
            band.bandPass[c] += u * v;
            band.lowPass[c] += s * band.bandPass[c];
            band.previous[c] = x;
            samples[c][i] = x + band.bandPass[c];
        }
    }

    band.gain.current = g;
}

void EffectEQ::process (AudioBus& bus, int32_t frames)
{
    const int n = effectBlockLength (frames);
    const uint32_t channelMask = stereoChannelMask (bus);

    if (context == nullptr || n == 0 || channelMask == 0)
        return;

    // This comes before the idle case below, which copies the coefficient targets.
    if (shelvesPending)
    {
        computeShelves();
        shelvesPending = false;
    }

    bool wasIdle = false;

    if (!tail.startBlock (bus, n, wasIdle))
        return;

    if (wasIdle)
    {
        snap (lowShelf.gain);
        snap (highShelf.gain);
        lowShelf.coefficient.current = lowShelf.coefficient.target;
        highShelf.coefficient.current = highShelf.coefficient.target;

        for (auto& band : bands)
        {
            snap (band.gain);
            band.frequency.current = band.frequency.target;
            band.width.current = band.width.target;
        }

        snap (outputGain);
    }

    // The steps also decide below which stages run, so they are set before those tests.
    const float rate = minuteFactor;
    lowShelf.gain.start (rate);
    highShelf.gain.start (rate);
    bands[0].gain.start (rate);
    bands[1].gain.start (rate);
    outputGain.start (rate);

    const int channels = channelMask == 3u ? 2 : 1;
    float* const samples[2] = {bus.channelPointers[0], bus.channelPointers[1]};

    // Testing the steps as well keeps the shelves running while a gain is still fading to 0 dB.
    if (lowShelf.gain.target != 0.0f || highShelf.gain.target != 0.0f || lowShelf.gain.step != 0.0f ||
        highShelf.gain.step != 0.0f)
    {
        advanceBlockRamp (lowShelf.coefficient, n, rate);
        advanceBlockRamp (highShelf.coefficient, n, rate);
        runShelves (samples, channels, n);
    }
    else
    {
        // With both shelves flat a jump of the coefficients is not heard, and the next boost
        // starts at the right corner.
        lowShelf.coefficient.current = lowShelf.coefficient.target;
        highShelf.coefficient.current = highShelf.coefficient.target;
    }

    // A flat band still runs while it is pending, so its ramps settle before it is skipped.
    for (auto& band : bands)
        if (band.gain.current != 0.0f || band.pending)
            runBand (band, samples, channels, n);

    if (outputGain.step != 0.0f)
    {
        float gain = outputGain.current;

        for (int i = 0; i < n; ++i)
        {
            gain += outputGain.step;

            for (int c = 0; c < channels; ++c)
                samples[c][i] *= gain;
        }

        outputGain.current = gain;
    }
    else if (outputGain.current != 1.0f)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                samples[c][i] *= outputGain.current;
    }

    // A ringing tail can write to channels the input left unmarked, so the processed channels are
    // marked here.
    bus.usedMask |= channelMask;
}

} // namespace OndrelEngine
