/*
 * Shapes the tone of a voice with three independent filters: a bell, a two-sided shelf and a chain
 * of four blended low-passes. Each one prepares its state in startVoice, and processVoice then
 * takes the modulation sums, resets them, derives coefficients from the normalised rows and
 * filters the channels in place. The bell recomputes its coefficients only when an input changes,
 * while the other two do so every block and ramp most of them over 64 samples. A frequency scale
 * that startVoice derives from the sample period lives in the module, so startVoice has to run
 * before any block. Without a voice state the sound passes unchanged.
 */
#include <modules/filter_eq_shelf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OndrelEngine
{

namespace
{
constexpr int maxChannels = VoiceWorkBuffers::maxChannels;

// Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
constexpr int32_t stateBytes (size_t bytes) noexcept
{
    return static_cast<int32_t> ((bytes + 7u) & ~size_t (7));
}

//==============================================================================
struct EQState
{
    float sums[3]; ///< Freq, Width, Gain
    float lastFrequency, lastWidth, lastGain;
    // The peak gain of the bell is 1 + 2t, because the loop feeds in the sum of two input samples.
    float boost;   ///< t: the gain minus one, halved
    float damping; ///< o
    float step;    ///< m: the frequency coefficient
    float band[maxChannels];
    float low[maxChannels];
    float previousInput[maxChannels];
};

// Far outside what a normalised row plus its modulation reaches, so the first block finds a
// difference and computes the coefficients.
constexpr float notComputed = -999999.875f;

struct ShelfState
{
    float sums[3]; ///< Freq, Low Gain, High Gain
    float corner;  ///< 0 until the first block
    float lowPassGain;
    float highGain;
    float level[maxChannels];
};

struct DampingState
{
    float sums[2]; ///< Cutoff, Damping
    float amount;  ///< -1 until the first block
    float coefficients[4];
    float stages[maxChannels][4];
};
} // namespace

//==============================================================================
const Param FilterEQ::table[] = {
    moduleTypeRow ("FilterEQ"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Freq", "Hz", 40.0, 0.5, 16000.0, 0u, 1, ParameterType::Normalized, ParameterKind::Frequency, nullptr,
     nullptr},
    {"Width", "oct", 0.333, 0.5, 3.0, 0u, 1, ParameterType::Normalized, ParameterKind::Frequency, nullptr,
     nullptr},
    {"Gain", "dB", -20.0, 0.5, 20.0, 0u, 1, ParameterType::Normalized, ParameterKind::Decimals1, nullptr,
     nullptr},
    endOfParams,
};

FilterEQ::FilterEQ (void* owner) noexcept : VoiceFilterBase (owner)
{
    void* storage[] = {nullptr, &bypass, &modRoutings, &frequency, &width, &gain};
    bindParameters (table, storage);
}

int32_t FilterEQ::getVoiceStateBytes() const noexcept
{
    return stateBytes (sizeof (EQState));
}

void FilterEQ::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    // The row's lowest frequency in cycles per sample. The exponential in processVoice multiplies
    // it by up to about 400, which gives the 16 kHz at the top.
    frequencyScale = 40.0f * samplePeriod;
    auto* state =
        static_cast<EQState*> (takeVoiceState (slotState, voice, static_cast<int32_t> (sizeof (EQState))));

    if (state == nullptr)
        return;

    resetModulationSums (table, state->sums);
    state->lastFrequency = state->lastWidth = state->lastGain = notComputed;
}

void FilterEQ::processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept
{
    auto* state = static_cast<EQState*> (slotState);

    if (state == nullptr)
        return;

    const float frequencyIn = static_cast<float> (frequency + static_cast<double> (state->sums[0]));
    const float widthIn = static_cast<float> (width + static_cast<double> (state->sums[1]));
    const float gainIn = static_cast<float> (gain + static_cast<double> (state->sums[2]));
    // Comes before the bypass test, so a bypassed block does not leave its modulation behind for a
    // later one.
    resetModulationSums (table, state->sums);

    if (bypass != 0)
        return;

    // Saves the exponentials, cosine and root below while nothing moves. The comparison uses the
    // unclamped values, so modulation beyond a row's end still causes a recomputation, with the
    // same result.
    if (frequencyIn != state->lastFrequency || widthIn != state->lastWidth || gainIn != state->lastGain)
    {
        state->lastFrequency = frequencyIn;
        state->lastWidth = widthIn;
        state->lastGain = gainIn;

        // The middle of the row gives exactly 0, a flat response. The top gives (9.97 - 1) / 2 =
        // 4.49 and the bottom (0.1 - 1) / 2 = -0.45, so a cut stays above -0.5, where the peak
        // gain 1 + 2t would reach 0.
        const double t = (std::exp ((clampNormalised (gainIn) - 0.5) * 4.6) - 1.0) * 0.5;
        const double wd = clampNormalised (widthIn);
        // The damping depends on the gain as well as the width: a larger boost lowers it. With
        // both rows in the middle it is 3.36 × 0.5 × 0.36, about 0.6.
        const double o = (5.38 * wd + 0.67) * wd * (0.185 / (t + 0.65) + 0.075);
        const double beta = 1.0 - std::cos (2.0 * M_PI * static_cast<double> (frequencyScale) *
                                            std::exp (5.99146 * clampNormalised (frequencyIn)));
        const double kappa = o * beta * 0.5;
        state->boost = static_cast<float> (t);
        state->damping = static_cast<float> (o);
        // The positive root of m² + o × beta × m = 2 × beta. Without damping it is 2 × sin (w / 2)
        // for the angular frequency w per sample, the usual tuning of this two-integrator loop;
        // the o term corrects it for the width.
        state->step = static_cast<float> (std::sqrt (kappa * kappa + 2.0 * beta) - kappa);
    }

    const float t = state->boost;
    const float o = state->damping;
    const float m = state->step;
    const int used = std::clamp (channels, 0, VoiceWorkBuffers::maxChannels);

    for (int c = 0; c < used; ++c)
    {
        float* io = work.channels[c];
        float b = state->band[c];
        float l = state->low[c];
        float x1 = state->previousInput[c];

        for (int i = 0; i < frames; ++i)
        {
            const float x = io[i];
            // Summing two neighbouring inputs cancels the drive at half the sample rate, so the
            // bell fades out there. The small constant keeps the integrators from decaying into
            // denormals.
            b += (((x + x1) * t - b) * o - l + 1.0e-8f) * m;
            io[i] = x + b;
            // Uses the band value just updated. The tuning of m counts on this order, and swapping
            // the two updates would change the loop's frequency and stability.
            l += b * m;
            x1 = x;
        }

        state->band[c] = b;
        state->low[c] = l;
        state->previousInput[c] = x1;
    }
}

//==============================================================================
const Param FilterShelf::table[] = {
    moduleTypeRow ("FilterShelf"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Freq", "Hz", 40.0, 0.5, 16000.0, 0u, 1, ParameterType::Normalized, ParameterKind::Frequency, nullptr,
     nullptr},
    {"Low Gain", "dB", -20.0, 0.5, 20.0, 0u, 1, ParameterType::Normalized, ParameterKind::Decimals1, nullptr,
     nullptr},
    {"High Gain", "dB", -20.0, 0.5, 20.0, 0u, 1, ParameterType::Normalized, ParameterKind::Decimals1, nullptr,
     nullptr},
    endOfParams,
};

FilterShelf::FilterShelf (void* owner) noexcept : VoiceFilterBase (owner)
{
    void* storage[] = {nullptr, &bypass, &modRoutings, &frequency, &lowGain, &highGain};
    bindParameters (table, storage);
}

int32_t FilterShelf::getVoiceStateBytes() const noexcept
{
    return stateBytes (sizeof (ShelfState));
}

void FilterShelf::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    frequencyScale = 60.0f * samplePeriod;
    auto* state = static_cast<ShelfState*> (
        takeVoiceState (slotState, voice, static_cast<int32_t> (sizeof (ShelfState))));

    // Only the sums are set here. The first-block test in processVoice needs the corner to be 0 in
    // the block that takeVoiceState delivers.
    if (state != nullptr)
        resetModulationSums (table, state->sums);
}

void FilterShelf::processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept
{
    auto* state = static_cast<ShelfState*> (slotState);

    if (state == nullptr)
        return;

    float sums[3];
    std::memcpy (sums, state->sums, sizeof (sums));
    resetModulationSums (table, state->sums);

    if (bypass != 0)
        return;

    // Gains 0.1 .. 10 (-20 .. +20 dB).
    const double a =
        std::exp (clampNormalised (lowGain + static_cast<double> (sums[1])) * 4.60517 - 2.302585);
    const double b =
        std::exp (clampNormalised (highGain + static_cast<double> (sums[2])) * 4.60517 - 2.302585);
    // At low frequencies the loop puts out twice this gain minus the high gain, which leaves a.
    // With a = 10 and b = 1 the target is 5.5, and 2 × 5.5 - 1 = 10.
    const float lowPassTarget = static_cast<float> ((a + b) * 0.5);

    // The first block starts at the gains without a ramp.
    if (state->corner == 0.0f)
    {
        state->lowPassGain = lowPassTarget;
        state->highGain = static_cast<float> (b);
    }

    // The corner moves down as the low gain rises above the high gain.
    double psi = static_cast<double> (frequencyScale) *
                 std::exp (5.99146 * clampNormalised (frequency + static_cast<double> (sums[0])));

    if (a > 0.7 * b)
        psi *= a > 1.3 * b ? 0.2 : 1.93333 - 1.33333 * a / b;

    // The curve bends the corner so that it stays below 2, the limit beyond which the one-pole
    // would become unstable. At psi = 2 it gives 12.566 / 6.4 = 1.963, the constant used above
    // that point.
    psi = psi >= 2.0 ? 1.9634954 : psi * 2.0 * M_PI / (2.7 * psi + 1.0);
    state->corner = static_cast<float> (psi);

    // Both gains ramp over 64 samples.
    const float highStep = (static_cast<float> (b) - state->highGain) * (1.0f / 64.0f);
    const float lowPassStep = (lowPassTarget - state->lowPassGain) * (1.0f / 64.0f);
    // Held for the whole block; only the two gains move from sample to sample.
    const float corner = state->corner;
    const int used = std::clamp (channels, 0, VoiceWorkBuffers::maxChannels);

    for (int c = 0; c < used; ++c)
    {
        float* io = work.channels[c];
        float s = state->level[c];
        float d = state->lowPassGain;
        float f = state->highGain;

        for (int i = 0; i < frames; ++i)
        {
            const float x = io[i];
            const float E = s + (d * x - s) * corner;
            // The low-passed part is the old plus the new state. At half the sample rate these
            // cancel, leaving only the input at the high gain with its sign turned; at low
            // frequencies they add up to twice the low-pass gain.
            io[i] = s + E - f * x;
            s = E;
            d += lowPassStep;
            f += highStep;
        }

        flushTiny (s);
        state->level[c] = s;
    }

    // Advanced once after the loop, not per channel: each channel has to run through the same ramp
    // from the same start.
    state->lowPassGain += lowPassStep * static_cast<float> (frames);
    state->highGain += highStep * static_cast<float> (frames);
}

//==============================================================================
const Param FilterDamping::table[] = {
    moduleTypeRow ("FilterDamping"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Cutoff", "Hz", 20.0, 0.549, 25000.0, 0u, 1, ParameterType::Normalized, ParameterKind::Frequency,
     nullptr, nullptr},
    {"Damping", "dB/oct", 0.0, 0.5, 24.0, 0u, 1, ParameterType::Normalized, ParameterKind::Decimals1, nullptr,
     nullptr},
    endOfParams,
};

FilterDamping::FilterDamping (void* owner) noexcept : VoiceFilterBase (owner)
{
    void* storage[] = {nullptr, &bypass, &modRoutings, &cutoff, &damping};
    bindParameters (table, storage);
}

int32_t FilterDamping::getVoiceStateBytes() const noexcept
{
    return stateBytes (sizeof (DampingState));
}

void FilterDamping::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    frequencyScale = 10.0f * samplePeriod;
    auto* state = static_cast<DampingState*> (
        takeVoiceState (slotState, voice, static_cast<int32_t> (sizeof (DampingState))));

    if (state == nullptr)
        return;

    resetModulationSums (table, state->sums);
    // A computed amount lies in 0..1, so a negative one can only mean that no block has set it
    // yet.
    state->amount = -1.0f;
}

void FilterDamping::processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept
{
    auto* state = static_cast<DampingState*> (slotState);

    if (state == nullptr)
        return;

    float sums[2];
    std::memcpy (sums, state->sums, sizeof (sums));
    resetModulationSums (table, state->sums);

    if (bypass != 0)
        return;

    // The amount of damping and the spacing of the stages' corners.
    const double rho = clampNormalised (damping + static_cast<double> (sums[1]));
    // Maps 0 to 0 and 1 to 1, bent upwards in between: 0.5 gives 1.3 × 0.5 = 0.65.
    const float newAmount = static_cast<float> ((1.6 - 0.6 * rho) * rho);
    // More damping moves the corners closer together, from a factor of 4.75 down to 1.75, which
    // makes the slope steeper.
    const double spacing = 4.75 - 3.0 * rho;

    // The stages' corners, the lowest at the cutoff, each next one `spacing` times higher.
    const double x = static_cast<double> (frequencyScale) *
                     std::exp (7.1309 * clampNormalised (cutoff + static_cast<double> (sums[0])));
    float newCoefficients[4];
    // For small x this is close to 2π × x, the usual one-pole coefficient. The cubic reaches
    // almost exactly 1 at x = 0.548, so the switch to the constant makes no audible step.
    double c = x > 0.548 ? 1.0 : ((x * x - x) * 18.0 + 6.2831855) * x;

    for (int stage = 0; stage < 4; ++stage)
    {
        newCoefficients[stage] = static_cast<float> (c);
        // Held to 1, where a stage simply follows its input. A first coefficient of 0.1 with a
        // spacing of 3.25 gives 0.1, 0.325, 1 and 1.
        c = std::min (c * spacing, 1.0);
    }

    // The first block takes its values at once, the later ones ramp over 64 samples.
    if (state->amount < 0.0f)
    {
        state->amount = newAmount;
        std::memcpy (state->coefficients, newCoefficients, sizeof (newCoefficients));
    }

    const float amountStep = (newAmount - state->amount) * (1.0f / 64.0f);
    float coefficientSteps[4];

    for (int stage = 0; stage < 4; ++stage)
        coefficientSteps[stage] = (newCoefficients[stage] - state->coefficients[stage]) * (1.0f / 64.0f);

    const int used = std::clamp (channels, 0, VoiceWorkBuffers::maxChannels);

    // No damping: nothing to do, and nothing to remember.
    if (state->amount == 0.0f && amountStep == 0.0f)
    {
        // Clearing the stages keeps old samples from sounding when damping returns. The
        // coefficients stay where they are on this path, and a later ramp starts from there.
        std::memset (state->stages, 0, sizeof (state->stages));
        return;
    }

    for (int ch = 0; ch < used; ++ch)
    {
        float* io = work.channels[ch];
        float s[4] = {state->stages[ch][0], state->stages[ch][1], state->stages[ch][2], state->stages[ch][3]};
        float f = state->amount;
        float c1 = state->coefficients[0], c2 = state->coefficients[1];
        float c3 = state->coefficients[2], c4 = state->coefficients[3];

        for (int i = 0; i < frames; ++i)
        {
            float v = io[i];
            // The stages run from the highest corner to the lowest, each fed with the previous
            // one's blend. An amount of 0 passes the input through, and 1 leaves just the
            // low-passed signal.
            s[3] += (v - s[3]) * c4;
            v += (s[3] - v) * f;
            s[2] += (v - s[2]) * c3;
            v += (s[2] - v) * f;
            s[1] += (v - s[1]) * c2;
            v += (s[1] - v) * f;
            s[0] += (v - s[0]) * c1;
            io[i] = v + (s[0] - v) * f;

            f += amountStep;
            c1 += coefficientSteps[0];
            c2 += coefficientSteps[1];
            c3 += coefficientSteps[2];
            c4 += coefficientSteps[3];
        }

        for (int stage = 0; stage < 4; ++stage)
        {
            flushTiny (s[stage]);
            state->stages[ch][stage] = s[stage];
        }
    }

    // The ramps ran in local copies for each channel, so the shared values move on once, by the
    // number of frames processed.
    state->amount += amountStep * static_cast<float> (frames);

    for (int stage = 0; stage < 4; ++stage)
        state->coefficients[stage] += coefficientSteps[stage] * static_cast<float> (frames);
}

//==============================================================================
Module* createFilterEQ (const char* typeName, void* parent)
{
    (void)typeName;
    return new FilterEQ (parent);
}

Module* createFilterShelf (const char* typeName, void* parent)
{
    (void)typeName;
    return new FilterShelf (parent);
}

Module* createFilterDamping (const char* typeName, void* parent)
{
    (void)typeName;
    return new FilterDamping (parent);
}

} // namespace OndrelEngine
