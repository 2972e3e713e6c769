/*
 * Sums four parallel bands, each a resonant filter whose weighted outputs form a position on a
 * periodic 128-step curve. The setters derive targets and coefficients per band; process glides
 * weights and output gains once per block, works out what the curves give for silence and passes
 * that to run, which handles the samples. run filters the difference between the distorted sum and
 * the input and adds it back to the input, so Mix scales the difference, not the dry signal.
 * Cutoffs and bypass filters depend on the sample rate and are derived again in prepare.
 */
#include <modules/effect_multi_distortion.h>

#include <modules/effect_distortion.h>
#include <modules/ringing_tail.h>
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

/** The shape of curve n at m steps (0..32) from the centre. */
double curveShape (int n, int m) noexcept
{
    // Each shape is 0 at m = 0, so the two halves of the period join at the centre without a step.
    const double x = m;

    switch (n)
    {
        case 0:
            // A hard clip: linear up to step 8, flat from there on.
            return std::min (x / 8.0, 1.0);
        case 1:
        {
            const double t = std::min (x / 16.0, 1.0);
            return 1.0 - (1.0 - t) * (1.0 - t);
        }
        case 2:
        {
            const double t = std::min (x / 12.0, 1.0);
            // A cubic that reaches 1 at step 12 with zero slope, so it runs into the flat part
            // without a corner.
            return 1.5 * t - 0.5 * t * t * t;
        }
        case 3:
        case 4:
            return std::tanh (x / 8.0);
        case 5:
            // A hard clip with a notch: from step 23 it falls by 0.1 per step and stays at 0.5
            // from step 28.
            return m <= 23 ? std::min (x / 8.0, 1.0) : std::max (0.5, 1.0 - 0.1 * (x - 23.0));
        case 6:
            // A staircase: steps 1 and 2 give 1/8, steps 3 and 4 give 2/8, and so on up to 1 at
            // step 15.
            return std::min (std::floor ((x + 1.0) / 2.0) / 8.0, 1.0);
        case 7:
            // Like the hard clip, but with a dead zone: step 1 still gives 0, and full level comes
            // at step 9.
            return std::min (std::max ((x - 1.0) / 8.0, 0.0), 1.0);
        case 8:
        {
            const double t = std::min (x / 16.0, 1.0);
            return 3.0 * t * t - 2.0 * t * t * t;
        }
        case 9:
            // A straight line over all 32 steps, which the mirroring in the bank turns into a
            // triangle wave.
            return x / 32.0;
        default:
            // A quarter sine over 32 steps; mirrored, the bank holds one full sine period.
            return std::sin (3.14159265358979323846 * x / 64.0);
    }
}

/** Bias offsets in curve steps, swept up and down alternately within each group of ten. */
constexpr int32_t biasOffsets[10] = {0, 1, 3, 5, 8, 12, 16, 21, 26, 31};

// A multiple of 128, so masking a position with 127 leaves the offset from the centre. A float in
// the range just above it resolves 1/64 of a step.
constexpr float centre = 131072.0f;

// Eight rows per band. Their order has to agree with the band-relative row numbers that the
// constructor and setParameter use. The pan defaults place bands 1 and 3 on the left and bands 2
// and 4 on the right, with the first two switched on.
#define OE_MULTI_DISTORTION_BAND(n, panDefault, onDefault, resonanceKind, tiltKind)                           \
    {"Band " #n, nullptr, 0.0, onDefault, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},            \
        {#n " Curve", nullptr, -100.0, 0.0, 100.0, 0u, 1, PT::Integer, PK::Decimals2, nullptr, nullptr},      \
        {#n " Cutoff", "Hz", 31.25, 0.5, 8000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},     \
        {#n " Resonance", "%", -12.4, 0.1104, 100.0, 0u, 1, PT::Normalized, resonanceKind, nullptr, nullptr}, \
        {#n " Tilt", "%", -100.0, 0.5, 100.0, 0u, 1, PT::Normalized, tiltKind, nullptr, nullptr},             \
        {#n " Drive", "dB", -20.0, 0.25, 60.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},       \
        {#n " Level", "dB", -100.0, 0.629960525, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},    \
    {                                                                                                         \
#n " Pan", nullptr, -100.0, panDefault, 100.0, 0u, 1, PT::Normalized, PK::Pan, nullptr, nullptr       \
    }
} // namespace

//==============================================================================
MultiDistortionCurveBank::MultiDistortionCurveBank() noexcept
{
    // One period per curve: indices 0 to 64 hold the positive half with its outermost point at 32,
    // the rest the negative half with its outermost point at 96. Mirroring about those points
    // makes a position beyond 32 steps fold back towards zero.
    for (int n = 0; n < curveCount; ++n)
    {
        // Curve 4 is tanh above the centre and the notched clip of curve 5 below it.
        const int below = n == 4 ? 5 : n;

        for (int k = 0; k <= 64; ++k)
            curves[n][k] = static_cast<float> (curveShape (n, std::min (k, 64 - k)));

        for (int k = 64; k < length; ++k)
            curves[n][k] = static_cast<float> (-curveShape (below, std::min (k - 64, 128 - k)));
    }
}

const MultiDistortionCurveBank& MultiDistortionCurveBank::get() noexcept
{
    // Built on the first call and shared by all effects; C++ makes the initialisation of a local
    // static happen once, even with several threads.
    static const MultiDistortionCurveBank bank;
    return bank;
}

//==============================================================================
// Every row before "Mode": the two editions' tables differ only in that last row.
#define OE_MULTI_DISTORTION_ROWS                                                                             \
    moduleTypeRow ("EffectMultiDistortion"), effectBypassParam, effectModsParam,                             \
        OE_MULTI_DISTORTION_BAND (1, 0.0, 1.0, PK::Decimals0, PK::Decimals1),                                \
        OE_MULTI_DISTORTION_BAND (2, 1.0, 1.0, PK::Decimals0, PK::Decimals1),                                \
        OE_MULTI_DISTORTION_BAND (3, 0.0, 0.0, PK::Decimals0, PK::Decimals1),                                \
        OE_MULTI_DISTORTION_BAND (4, 1.0, 0.0, PK::Decimals1, 0),                                            \
        {"Low Bypass", "Hz", 10.0, 0.0, 1000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},     \
        {"High Bypass", "kHz", 1.0, 1.0, 25.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},      \
    {                                                                                                        \
        "Mix", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr                  \
    }

// Three leading rows, four bands of eight and four global rows; the storage list in the
// constructor is laid out the same way.
const Param EffectMultiDistortion::table[] = {
    OE_MULTI_DISTORTION_ROWS,
    {"Mode", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Dirty|Clean", nullptr},
    endOfParams,
};

const Param EffectMultiDistortion::playTable[] = {
    OE_MULTI_DISTORTION_ROWS,
    endOfParams,
};

#undef OE_MULTI_DISTORTION_ROWS
#undef OE_MULTI_DISTORTION_BAND

EffectMultiDistortion::EffectMultiDistortion (void* owner) noexcept : Effect (owner)
{
    // Builds the shared curves now, so that the first process call does not have to compute them.
    MultiDistortionCurveBank::get();

    // Rows left at null are the type, bypass and mods rows; the 4 makes room for the two bypass
    // filters, Mix and Mode.
    void* storage[firstBandRow + bandCount * rowsPerBand + 4] = {};

    for (int b = 0; b < bandCount; ++b)
    {
        Band& band = bands[b];
        void** rows = storage + firstBandRow + b * rowsPerBand;
        rows[bandOnRow] = &band.on;
        rows[curveRow] = &band.curve;
        rows[cutoffRow] = &band.cutoff;
        rows[resonanceRow] = &band.resonance;
        rows[tiltRow] = &band.tilt;
        rows[driveRow] = &band.drive;
        rows[levelRow] = &band.level;
        rows[panRow] = &band.pan;
    }

    storage[lowBypassRow] = &lowBypass;
    storage[highBypassRow] = &highBypass;
    storage[mixRow] = &mix;
    storage[modeRow] = &mode;
    // Without its row the mode stays 0: the play edition always forms the fraction "Dirty".
    bindParameters (getEdition() == Edition::play ? playTable : table, storage);
}

// The tens digit picks the curve and the units digit the bias. Odd curves read the offsets
// backwards, so the bias does not jump where the curve changes: 9 and 10 both give 31 steps, 19
// and 20 both give 0. 37 means curve 3 with offset 3, and -37 selects the same; the sign is used
// in updateCurve.
void EffectMultiDistortion::selectCurve (int32_t curveValue, int32_t& curve, int32_t& offsetSteps) noexcept
{
    // Beyond ±100 there is no curve: the value is held to the range.
    const int32_t magnitude = std::abs (limitRowInteger (curveValue, -100, 100));
    curve = std::min (magnitude / 10, MultiDistortionCurveBank::curveCount - 1);
    const int32_t s = magnitude % 10;
    offsetSteps = biasOffsets[curve % 2 == 0 ? s : 9 - s];
}

bool EffectMultiDistortion::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    if (row >= firstBandRow && row < firstBandRow + bandCount * rowsPerBand)
    {
        // With three leading rows and eight per band, row 14 is 11 rows in: band index 1, inner
        // row 3, which is "2 Resonance".
        Band& band = bands[(row - firstBandRow) / rowsPerBand];

        switch ((row - firstBandRow) % rowsPerBand)
        {
            case bandOnRow:
            case levelRow:
                updateGain (band);
                break;
            case panRow:
                // updateGain reads panPosition, so it has to be refreshed first.
                band.panPosition = unitValue (band.pan);
                updateGain (band);
                break;
            case curveRow:
                updateCurve (band);
                break;
            case cutoffRow:
                updateCutoff (band);
                break;
            case resonanceRow:
                updateGain (band);
                updateWeights (band);
                break;
            default:
                // Tilt and Drive, which act through the filter weights; Tilt also affects the
                // damping.
                updateWeights (band);
                break;
        }

        return true;
    }

    if (row == lowBypassRow || row == highBypassRow)
        updateBypassFilters();
    else if (row == mixRow)
        mixRamp.target = unitValue (mix);

    return true;
}

void EffectMultiDistortion::updateGain (Band& band) noexcept
{
    // The factor is 1 at either side and 1.25 in the centre, so a centred band sends 0.625 to each
    // channel rather than 0.5. Level follows a cube law: the default gives 0.25.
    const float p = band.panPosition;
    const float v = unitValue (band.level);
    // A band that is off gets zero targets, so its outputs glide down instead of being cut. Its
    // filter goes on running in run.
    band.gain = limitRowInteger (band.on, 0, 1) != 0 ? (p + 1.0f - p * p) * v * v * v : 0.0f;
    band.outputTargets[0] = band.gain * (1.0f - p);
    band.outputTargets[1] = band.gain * p;
}

void EffectMultiDistortion::updateCurve (Band& band) noexcept
{
    selectCurve (band.curve, band.curveIndex, band.biasSteps);
    // The position that silence maps to; the bias moves it away from the curve's zero crossing and
    // makes the distortion asymmetric.
    band.offset = centre + static_cast<float> (band.biasSteps);

    // Negative Curve values run on through the periodic curve and fold back.
    if (band.curve >= 0)
    {
        // Holds the position to 32 steps either side of the centre, where the curve has its
        // outermost points, so large signals stay there.
        band.lowBound = 131072 - 32;
        band.highBound = 131072 + 32;
    }
    else
    {
        band.lowBound = -(1 << 30);
        band.highBound = 1 << 30;
    }
}

void EffectMultiDistortion::updateCutoff (Band& band) noexcept
{
    // Without a sample rate nothing can be derived yet; prepare calls this again for each band.
    if (context == nullptr)
        return;

    // 5.545180 is ln 256, so the range is 31.25 Hz to 8 kHz and the default 0.5 gives 500 Hz.
    const auto f = static_cast<float> (31.25 * std::exp (5.545180 * clampNormalised (band.cutoff)));
    const float e = f * context->samplePeriod;
    // The filter runs while F² + 2·F·damping < 4; held below 1.2 it runs at every damping (the
    // top cutoff gives 1.005 at 48 kHz and 1.09 at 44.1 kHz, so only low sample rates meet it).
    band.frequency = std::min (6.2831855f * e - 1.5f * e * e, 1.2f);
}

void EffectMultiDistortion::updateWeights (Band& band) noexcept
{
    const float r = unitValue (band.resonance);
    const float t = unitValue (band.tilt);
    // 1 with Tilt in the middle, 0 at either end.
    const float fl = 1.0f - std::abs (2.0f * t - 1.0f);
    float wl, wb, wh;

    // Both branches give weights that add up to 1. Above a third of Resonance, Tilt fades from low
    // through band to high: 0.25 gives 0.5, 0.5 and 0. Below it low and high sound together: the
    // defaults give about 0.33 for each of the three.
    if (r > 0.3333f)
    {
        wl = t < 0.5f ? 1.0f - 2.0f * t : 0.0f;
        wh = t > 0.5f ? 2.0f * t - 1.0f : 0.0f;
        wb = 1.0f - wl - wh;
    }
    else
    {
        wb = 3.0f * r * fl;
        wl = (1.0f - t) * (1.0f - wb);
        wh = t * (1.0f - wb);
    }

    // The 1.01 keeps the damping above zero at full Resonance, where it is between 0.01 and 0.015,
    // so the filter still settles. At the default settings the product is 1.35 and is held to 1.
    band.damping = std::min ((0.5f * fl + 1.0f) * (1.01f - r), 1.0f);
    // Converts signal level to curve steps: 6.4 with Drive at its lowest, about 36 at the default
    // and 6400 at the top. A full-scale signal at the default therefore reaches well beyond the 8
    // steps at which the hard clip saturates.
    const auto l = static_cast<float> (6.4 * std::exp (6.907760 * clampNormalised (band.drive)));
    band.weightTargets[0] = l * wl + 1.0e-8f;
    band.weightTargets[1] = l * wb + 1.0e-8f;
    band.weightTargets[2] = l * wh + 1.0e-8f;
}

void EffectMultiDistortion::updateBypassFilters() noexcept
{
    if (context == nullptr)
        return;

    const float y = unitValue (lowBypass);
    // The lowest tenth of the knob is stretched four times to reach lower, with 0 giving -0.3. At
    // 0.1 both laws give 0.1, so there is no jump.
    const float z = y >= 0.1f ? y : 4.0f * y - 0.3f;
    const float period = context->samplePeriod;
    lowBypassCoefficient = onePoleCoefficient (2.0f * std::exp (6.2146f * z) * period);
    highBypassCoefficient =
        onePoleCoefficient (1000.0f * std::exp (3.218f * unitValue (highBypass)) * period);
}

void EffectMultiDistortion::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tail.counter = -1;
    tail.length = static_cast<int32_t> (0.25f * engineContext.sampleRate);

    for (auto& band : bands)
    {
        // Old filter memory is dropped, and the cutoff is derived for the new sample period.
        // Curves, weights and gains do not depend on the rate and stay as they are.
        band.bandPass = band.lowPass = 0.0f;
        updateCutoff (band);
    }

    for (int c = 0; c < 2; ++c)
        highBypassState[c] = lowBypassState[c] = 0.0f;

    updateBypassFilters();
}

void EffectMultiDistortion::process (AudioBus& bus, int32_t frames)
{
    // Read before the bus goes to startPairBlock, so that it describes the input of this block; it
    // decides at the end whether the tail is checked.
    const bool input = (bus.usedMask & 3u) != 0;
    bool restart = false;

    if (!startPairBlock (*this, tail, bus, frames, restart))
        return;

    float* left = bus.channelPointers[0];
    float* right = bus.channelPointers[1];

    // 1. A restart starts the mix, the weights and the output gains at their targets.
    if (restart)
    {
        // There is nothing audible to glide from after a pause, and a ramp from stale values would
        // colour the first samples.
        mixRamp.current = mixRamp.target;

        for (auto& band : bands)
        {
            std::copy (std::begin (band.weightTargets), std::end (band.weightTargets), band.weights);
            std::copy (std::begin (band.outputTargets), std::end (band.outputTargets), band.outputs);
        }
    }

    // 2., 3. The band settings glide per block.
    mixRamp.start (minuteFactor);
    // The block length divided by 1280, so 64 frames cover 5 % of the remaining way and longer
    // blocks correspondingly more.
    const float k = static_cast<float> (frames) * 0.00078125f;
    float correction[2] = {};
    const auto& bank = MultiDistortionCurveBank::get();

    for (auto& band : bands)
    {
        for (int w = 0; w < 3; ++w)
            band.weights[w] += (band.weightTargets[w] - band.weights[w]) * k;

        // The outputs have to move before the correction below is formed, as run uses these same
        // values for the whole block.
        for (int c = 0; c < 2; ++c)
            band.outputs[c] += (band.outputTargets[c] - band.outputs[c]) * k;

        // 4. What each band gives for silence is taken off, so that a bias leaves no offset.
        const float rest = bank.curves[band.curveIndex][band.biasSteps & 127];
        // For example the hard clip with a bias of 12 steps gives 1 for silence, and that times
        // the band's output gain would be a constant offset.
        correction[0] += rest * band.outputs[0];
        correction[1] += rest * band.outputs[1];
    }

    // Mode is fixed for the block and passed as a template argument, so the sample loop does not
    // test it at run time.
    if (limitRowInteger (mode, 0, 1) != 0)
        run<true> (left, right, frames, correction[0], correction[1]);
    else
        run<false> (left, right, frames, correction[0], correction[1]);

    // 5. Without input the tail lasts while anything is heard.
    if (!input)
        holdTailWhileRinging (tail, left, right, frames);
}

template <bool Clean>
void EffectMultiDistortion::run (float* left, float* right, int32_t frames, float correctionLeft,
                                 float correctionRight) noexcept
{
    const auto& bank = MultiDistortionCurveBank::get();
    const float cHi = highBypassCoefficient, cLo = lowBypassCoefficient;

    for (int32_t n = 0; n < frames; ++n)
    {
        // The small offset keeps silent input from being exactly zero.
        const float xL = left[n] + 1.0e-8f;
        const float xR = right[n] + 1.0e-8f;
        float sumL = 0.0f, sumR = 0.0f;

        for (auto& band : bands)
        {
            // Pan also chooses what the band hears: 0 takes the left input, 1 the right and 0.5
            // their mean.
            const float u = xL + (xR - xL) * band.panPosition;
            // A state variable filter. The damping scales the input along with the feedback, so
            // the band-pass peak stays near unity as Resonance sharpens it.
            const float hp = (u - band.bandPass) * band.damping - band.lowPass;
            const float v =
                band.weights[1] * band.bandPass + band.weights[0] * band.lowPass + band.weights[2] * hp;
            // The order matters: hp and v use the states of the previous sample, while the
            // low-pass integrates the band-pass value just updated. The stability limit given in
            // updateCutoff belongs to this arrangement.
            band.bandPass += band.frequency * hp;
            band.lowPass += band.frequency * band.bandPass;

            int32_t i = 0;
            const float fraction = stepPosition (Clean, v, band.offset, band.lowBound, band.highBound, i);

            // The position may lie below 0 (negative Curve values): a true modulo of the period.
            const float* curve = bank.curves[band.curveIndex];
            const float a = curve[i & 127];
            // Linear interpolation between neighbouring steps; the mask on i + 1 joins index 127
            // to index 0.
            const float y = a + fraction * (curve[(i + 1) & 127] - a);
            sumL += y * band.outputs[0];
            sumR += y * band.outputs[1];
        }

        // What the distortion adds to the input. Only this difference is filtered, so outside the
        // range of the two bypass filters the dry signal passes unchanged, even at full Mix.
        const float wL = sumL - correctionLeft - xL;
        const float wR = sumR - correctionRight - xR;
        // A low-pass set by High Bypass; subtracting the slower state then removes what lies below
        // Low Bypass. The difference is taken before that state is updated.
        highBypassState[0] += (wL - highBypassState[0]) * cHi;
        highBypassState[1] += (wR - highBypassState[1]) * cHi;
        const float dL = highBypassState[0] - lowBypassState[0];
        const float dR = highBypassState[1] - lowBypassState[1];
        lowBypassState[0] += dL * cLo;
        lowBypassState[1] += dR * cLo;

        mixRamp.current += mixRamp.step;
        const float m = mixRamp.current;
        // At Mix 0 this is the input; at Mix 1 the corrected band sum replaces it within the
        // filtered range.
        left[n] = (dL + xL - xL) * m + xL;
        right[n] = (dR + xR - xR) * m + xR;
    }
}

} // namespace OndrelEngine
