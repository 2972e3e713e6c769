/*
 * Limits in up to two stages, both driven by the peak of the block: maximizeBlock if "Maximize" is
 * on, then clipBlock or softOrHardBlock according to "Mode". Each stage returns a gain, and
 * process multiplies the two for the meter. The levels and the envelope persist between blocks and
 * are shared by the stages, so process also lets them fall while the input is silent. prepare
 * derives the rate-dependent coefficients and must run before process, which returns early without
 * a context.
 */
#include <modules/effect_limiter.h>

#include <modules/effect_side_input.h>
#include <modules/stereo_effect_block.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

// Rows 0 to 2 are the type, bypass and mods rows; the order here has to follow the table and the
// storage list.
enum Row : int32_t
{
    releaseRow = 3,
    modeRow,
    maximizeRow,
    driveRow
};
} // namespace

// clang-format off
const Param EffectLimiter::table[] = {
    moduleTypeRow ("EffectLimiter"),
    effectBypassParam,
    effectModsParam,
    {"Release", "s", 0.1, 0.5, 10.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Mode", nullptr, 0.0, 0.0, 2.0, 0u, 1, PT::Integer, 0, "Soft|Hard|Clip", nullptr},
    {"Maximize", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Drive", "dB", 0.0, 0.0, 60.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectLimiter::EffectLimiter (void* owner) noexcept : StereoDynamicsEffect (owner)
{
    void* storage[] = {nullptr, nullptr, nullptr, &release, &mode, &maximize, &drive};
    bindParameters (table, storage);
}

bool EffectLimiter::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    // Release needs the sample period, so before prepare the value is just stored and prepare
    // derives the coefficient. Drive does not depend on the rate and can be derived at any time.
    if (row == releaseRow && context != nullptr)
        updateRelease();
    else if (row == driveRow)
        updateDrive();

    return true;
}

void EffectLimiter::updateRelease() noexcept
{
    releaseCoefficient = timeCoefficient (context->samplePeriod, 5.5, 6.7, clampNormalised (release));
}

// Drive 0 dB gives 1 / (1.995 - 0.999), about 1.004, and 60 dB gives about 0.0005. A smaller value
// means more gain for quiet signals in maximizeBlock.
void EffectLimiter::updateDrive() noexcept
{
    // 1 / (10^((Drive dB + 6) / 20) - 0.999).
    headroomTarget =
        1.0f / (std::exp (6.907755f * static_cast<float> (clampNormalised (drive)) + 0.690775f) - 0.999f);
}

void EffectLimiter::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tailCounter = -1;
    const float t = engineContext.samplePeriod;
    // The attacks have time constants of about 0.34 ms and 3.7 ms; at 48 kHz the coefficients are
    // 0.060 and 0.0056.
    fastAttack = 1.0f - std::exp (-2981.0f * t);
    slowAttack = 1.0f - std::exp (-270.0f * t);
    smoothing = 235.2f * t;
    allpass0 = 1.0f - 263.886f * t;
    allpass1 = 1.0f - 1759.24f * t;
    updateRelease();
    updateDrive();
    headroom = headroomTarget;
    fastLevel = slowLevel = envelope = 0.0f;
    allpassState[0] = allpassState[1] = 0.0f;
}

float EffectLimiter::maximizeBlock (float* left, float* right, int frames, int32_t activeMode) noexcept
{
    // The block's peak before any sample changes: the gain heads for it from the first sample.
    float peak = 1.0e-6f;

    for (int i = 0; i < frames; ++i)
        peak = std::max (peak, std::max (std::abs (left[i]) + 1.0e-6f, std::abs (right[i])));

    // Moves 3 % of the way per block, whatever its length, so a turn of Drive does not jump.
    headroom += (headroomTarget - headroom) * 0.03f;
    // Chosen so that the two gain laws below meet: at a level of 1 both give 0.5.
    const float half = (headroom + 1.0f) * 0.5f;
    const float fall = activeMode == clip ? 4.0f * releaseCoefficient : smoothing;
    float gain = 1.0f;

    for (int i = 0; i < frames; ++i)
    {
        // Two smoothers in series: the fast level follows the peak and the slow level follows the
        // fast one, which rounds the onset of the gain change. In "Clip" the fall depends on
        // Release.
        fastLevel += (peak - fastLevel) * (peak > fastLevel ? smoothing : fall);
        slowLevel += (fastLevel - slowLevel) * smoothing;
        // Above 1 the product of level and gain stays at 0.5, for example 2 times 0.25. Below 1
        // the gain grows towards half / headroom as the level nears zero.
        gain = slowLevel > 1.0f ? 0.5f / slowLevel : half / (slowLevel + headroom);
        left[i] *= gain;
        right[i] *= gain;
    }

    // Divides by half / headroom, the gain at level zero, so silence gives 1 and the drive itself
    // does not show up as reduction.
    return headroom * gain / half;
}

// Between blocks envelope holds a reduction, inside this method a gain. The floor of 0.99 limits
// the decay to 1 % per block: a carried 0.4 becomes at least 0.396, a gain of at most 0.604. The
// envelope only feeds the returned gain; the samples are scaled by their own q.
float EffectLimiter::clipBlock (float* left, float* right, int frames) noexcept
{
    // The reduction carried from the last block decays, then the block's smallest gain is kept.
    envelope = 1.0f - std::max (1.0f - static_cast<float> (frames) * releaseCoefficient, 0.99f) * envelope;

    for (int i = 0; i < frames; ++i)
    {
        const float p = std::max (std::abs (right[i] + 1.0e-8f), std::abs (left[i] + 0.001f));

        if (p > 0.5f)
        {
            // An output peak of p² / (p² + 0.25): continuous at 0.5, approaching 1.
            const float q = p / (p * p + 0.25f);
            // Both channels take the same factor, which keeps the stereo balance. A peak of 1
            // gives q = 0.8, a peak of 2 gives 0.47 and comes out at 0.94.
            left[i] *= q;
            right[i] *= q;
            envelope = std::min (envelope, q);
        }
    }

    const float gain = envelope;
    envelope = 1.0f - gain;
    return gain;
}

float EffectLimiter::softOrHardBlock (float* left, float* right, int frames, int32_t activeMode,
                                      bool maximizing) noexcept
{
    // Two allpass-shifted copies reveal peaks between the samples' phases; measured over the
    // whole block before any sample changes.
    float peak = 1.0e-6f;

    for (int i = 0; i < frames; ++i)
    {
        const float u0 = left[i] + 1.0e-6f;
        const float y0 = allpassState[0] - allpass0 * u0;
        // A first-order allpass with one state per channel: it shifts phase without changing the
        // level of any frequency. Left and right use different coefficients.
        allpassState[0] = allpass0 * y0 + u0;
        const float u1 = right[i] + 1.0e-8f;
        const float y1 = allpassState[1] - allpass1 * u1;
        allpassState[1] = allpass1 * y1 + u1;
        peak = std::max ({peak, std::abs (y0), std::abs (u0), std::abs (y1), std::abs (u1)});
    }

    float gain = 1.0f;

    if (activeMode == soft)
    {
        for (int i = 0; i < frames; ++i)
        {
            // The envelope moves by a fraction per sample, so a sudden peak can pass above the
            // held level until it has caught up.
            envelope += (peak - envelope) * (peak > envelope ? fastAttack : releaseCoefficient);
            // Both laws give 2/3 at 0.75.
            gain = envelope >= 0.75f ? 0.5f / envelope : 1.0f - 0.5925926f * envelope * envelope;
            left[i] *= gain;
            right[i] *= gain;
        }

        return gain;
    }

    // The slower attack applies after the "Maximize" stage; what overshoots meanwhile is caught by
    // the clip below.
    const float rise = maximizing ? slowAttack : fastAttack;
    float u = 0.5f;

    for (int i = 0; i < frames; ++i)
    {
        envelope += (peak - envelope) * (peak > envelope ? rise : releaseCoefficient);
        // An envelope of 1 gives u = 0.333, a gain of 0.667; at two thirds and below the gain
        // stays at 1.
        u = envelope >= 0.666667f ? 0.333333f / envelope : 0.5f;
        // 2u·x clipped to ±1.
        left[i] = std::abs (u * left[i] + 0.5f) - std::abs (u * left[i] - 0.5f);
        right[i] = std::abs (u * right[i] + 0.5f) - std::abs (u * right[i] - 0.5f);
    }

    return 2.0f * u;
}

void EffectLimiter::process (AudioBus& bus, int32_t frames)
{
    // Declared ahead of the first return, so its lifetime covers each way out and ends after
    // meterValue has its final value.
    const MeterShownAtEnd shown (*this, &meterValue, 1);

    const int n = effectBlockLength (frames);

    if (context == nullptr || n == 0)
        return;

    const uint32_t written = bus.channels > 1 ? 3u : 1u;

    if ((bus.usedMask & 3u) == 0)
    {
        // While the envelopes fall the bus counts as carrying signal.
        if (slowLevel + envelope > 0.01f)
        {
            // Equals n single release steps towards zero, taken in one go.
            const float factor = std::pow (1.0f - releaseCoefficient, static_cast<float> (n));
            fastLevel *= factor;
            slowLevel *= factor;
            envelope *= factor;
            meterValue *= factor;
            bus.usedMask |= written;
        }
        else
        {
            // Fully decayed: -1 marks the effect as idle, and the next block with signal then
            // takes up the headroom target at once.
            meterValue = 0.0;
            tailCounter = -1;
        }

        return;
    }

    if (tailCounter == -1)
        headroom = headroomTarget;

    tailCounter = 0;
    const int32_t activeMode = limitRowInteger (mode, soft, clip);
    const bool maximizing = limitRowInteger (maximize, 0, 1) != 0;
    const auto channels = writableChannels (bus, spare, n);
    float relative = 1.0f;

    if (maximizing)
    {
        relative = maximizeBlock (channels.left, channels.right, n, activeMode);
    }
    else
    {
        // With "Maximize" off its state is kept in line with the output stage, so switching it on
        // starts from the present level and drive.
        fastLevel = slowLevel = envelope;
        headroom = headroomTarget;
    }

    const float gain = activeMode == clip
                           ? clipBlock (channels.left, channels.right, n)
                           : softOrHardBlock (channels.left, channels.right, n, activeMode, maximizing);
    // For example a relative gain of 0.5 and an output gain of 0.8 show a reduction of 0.6.
    meterValue = 1.0 - static_cast<double> (relative) * gain;
    bus.usedMask |= written;
}

} // namespace OndrelEngine
