/*
 * Runs each stereo channel through a chain of allpass stages swept by an LFO and blends the result
 * with the input. setParameter turns rows into targets, and process glides the running values
 * toward them: depth and centres once per block, feedback and mix once per sample. process then
 * steps the LFO, derives one allpass coefficient per channel and gives run a linear step from the
 * old coefficient to the new. Filter state stays in channels between blocks. prepare has to run
 * before process, which reads the sample period from the context.
 */
#include <modules/effect_phaser.h>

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

/** Clears the stages from `first` on, so that a longer chain later starts from silence. */
inline void clearStages (EffectPhaser::Channel& channel, int32_t first) noexcept
{
    // With first = 8, the eight-stage case, the loop does nothing.
    for (int32_t s = first; s < 8; ++s)
        channel.stages[s][0] = channel.stages[s][1] = 0.0f;
}
} // namespace

// clang-format off
const Param EffectPhaser::table[] = {
    moduleTypeRow ("EffectPhaser"),
    effectBypassParam,
    effectModsParam,
    {"Rate", "Hz", 0.1, 0.5, 10.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Depth", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Feedback", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Center", "Hz", 100.0, 0.5, 10000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Spread", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Mix", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Poles", nullptr, 0.0, 1.0, 4.0, 0u, 1, PT::Integer, PK::Decimals0, "2|4|6|8|SS", nullptr},
    {"Invert Feedback", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"LFO Shape", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Feedback Low Cut", "Hz", 5.0, 0.0, 500.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectPhaser::EffectPhaser (void* owner) noexcept : Effect (owner)
{
    // Entries follow the order of table and the Row values; the three nulls stand for the shared
    // leading rows, so rate lands on row 3.
    void* storage[] = {nullptr, nullptr, nullptr, &rate,           &depth,    &feedback,      &center,
                       &spread, &mix,    &poles,  &invertFeedback, &lfoShape, &feedbackLowCut};
    bindParameters (table, storage);
}

float EffectPhaser::allpassCoefficient (float x) noexcept
{
    // The cubic falls steadily from 1 at x = 0; x = 0.01 gives about 0.941. With the floor at
    // -0.99, the magnitude stays below 1 for positive x, which the recursion in run needs to stay
    // stable.
    const float g = ((16.0f - 29.0f * x) * x - 6.1f) * x + 1.0f;
    return g < -0.99f ? -0.99f : g;
}

bool EffectPhaser::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    // "Poles" and "LFO Shape" have no case because process and lfoValue read those members
    // directly.
    switch (row)
    {
        case rateRow:
            // Exponential map: 0 gives 0.1 Hz, 0.5 gives 1 Hz and 1 gives 10 Hz.
            lfoFrequency = std::exp (4.6052f * unitValue (rate) - 2.3026f);
            break;
        case depthRow:
            updateDepth();
            break;
        case feedbackRow:
        case invertFeedbackRow:
            updateFeedback();
            break;
        case centerRow:
        case spreadRow:
            updateCentres();
            break;
        case mixRow:
            mixRamp.target = unitValue (mix);
            break;
        case feedbackLowCutRow:
            // The corner depends on the sample period, so without a context the work is left to
            // prepare.
            if (context != nullptr)
                updateFeedbackLowCut();
            break;
        default:
            break;
    }

    return true;
}

void EffectPhaser::updateDepth() noexcept
{
    const float d = unitValue (depth);
    // The target is an exponent for process: full depth sweeps the centres by a factor of e^3.5,
    // about 33, each way, while half depth gives 0.875, a factor of about 2.4.
    depthTarget = 3.5f * d * d + 1.0e-8f;
}

void EffectPhaser::updateFeedback() noexcept
{
    const float f = unitValue (feedback);
    // The curve rises quickly at first (0.5 gives 0.7425) and ends at 0.99, so the loop gain stays
    // below 1. Inversion only flips the sign.
    const float amount = (2.0f * f - f * f) * 0.99f;
    feedbackRamp.target = limitRowInteger (invertFeedback, 0, 1) != 0 ? -amount : amount;
}

void EffectPhaser::updateCentres() noexcept
{
    // 4.605 is ln 100 and 0.693 is ln 2. A centre of 0.5 is 1000 Hz, and full spread then puts
    // left at 500 Hz and right at 2000 Hz.
    const float c = 4.605f * unitValue (center);
    const float s = 0.693f * unitValue (spread);
    leftCentreTarget = 100.0f * std::exp (c - s);
    rightCentreTarget = 100.0f * std::exp (c + s);
}

void EffectPhaser::updateFeedbackLowCut() noexcept
{
    const float corner = 5.0f * std::exp (4.60517f * unitValue (feedbackLowCut));
    const float x = corner * context->samplePeriod;
    // Fits a one-pole coefficient that starts near 2πx and reaches 1 at about x = 0.548, so the
    // switch to the constant makes no jump.
    lowCutCoefficient = x > 0.548f ? 1.0f : x * (6.2831855f + 18.0f * (x * x - x));
}

void EffectPhaser::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tail.counter = -1;
    tail.length = static_cast<int32_t> (engineContext.sampleRate);
    // At this phase both the cosine and the triangle are zero, so the sweep starts from the centre
    // for those shapes.
    lfoPhase = -0.5f;

    for (auto& channel : channels)
        channel = Channel{};

    leftCoefficient = rightCoefficient = 0.0f;
    // Reads context unchecked, so it has to follow the base class's prepare.
    updateFeedbackLowCut();
}

float EffectPhaser::lfoValue() const noexcept
{
    // Shape 0 gives s = -1 and a cosine, 0.5 a triangle, 1 the parabola 1 - 2·phase². All of them
    // peak at 1 for phase 0 and reach -1 at ±1; at phase 0.5 they give 0, 0 and 0.5.
    const float s = 2.0f * unitValue (lfoShape) - 1.0f;
    const float o = std::abs (lfoPhase);
    const float triangle = 1.0f - 2.0f * o;

    if (s >= 0.0f)
        return 1.0f - (2.0f * s * (o * o - o) + 2.0f * o);

    return triangle - (std::cos (3.14159265f * lfoPhase) - triangle) * s;
}

template <bool ss>
void EffectPhaser::run (float* left, float* right, int32_t frames, int32_t stageCount, float leftStep,
                        float rightStep, float p1, float p2) noexcept
{
    float* io[2] = {left, right};
    const float steps[2] = {leftStep, rightStep};
    float coefficients[2] = {leftCoefficient, rightCoefficient};

    for (int32_t i = 0; i < frames; ++i)
    {
        // Both ramps advance once per frame, outside the channel loop, so left and right get the
        // same gain.
        feedbackRamp.current += feedbackRamp.step;
        const float fb = feedbackRamp.current;
        mixRamp.current += mixRamp.step;
        const float wetShare = mixRamp.current;

        for (int c = 0; c < 2; ++c)
        {
            auto& channel = channels[c];
            const float g = coefficients[c];
            // The tiny offset keeps the recursive states out of the denormal range during silence.
            const float x = io[c][i] + 1.0e-8f;
            // The one-pole follows the previous sample's feedback source; subtracting it leaves
            // the part above the corner.
            channel.lowCut += (channel.feedbackSource - channel.lowCut) * lowCutCoefficient;
            float v = x + fb * (channel.feedbackSource - channel.lowCut);
            float taps[4] = {};

            for (int32_t s = 0; s < stageCount; ++s)
            {
                auto& stage = channel.stages[s];
                // Computes y[n] = g·y[n-1] - g·x[n] + x[n-1], so both slots must be read before
                // they are overwritten.
                const float y = g * (stage[0] - v) + stage[1];
                stage[1] = v;
                stage[0] = y;
                v = y;

                if constexpr (ss)
                    taps[s] = y;
            }

            if constexpr (ss)
            {
                // For a constant signal all four taps agree and the weights add up to 0.94.
                channel.feedbackSource = 0.15f * (taps[0] - taps[1]) + 0.37f * taps[2] + 0.57f * taps[3];
                const float m = x + wetShare * (taps[3] - x);
                float& a = channel.stages[4][0];
                float& b = channel.stages[4][1];
                // Two one-pole smoothers of the blended signal; their difference is a band, scaled
                // by the feedback. Zero feedback leaves m alone and inverted feedback flips the
                // band's sign.
                a = m + p1 * (a - m);
                b = m + p2 * (b - m);
                io[c][i] = m + fb * (a - b);
            }
            else
            {
                channel.feedbackSource = v;
                io[c][i] = x + wetShare * (v - x);
            }

            coefficients[c] += steps[c];
        }
    }

    leftCoefficient = coefficients[0];
    rightCoefficient = coefficients[1];
}

void EffectPhaser::process (AudioBus& bus, int32_t frames)
{
    bool restart = false;
    const int32_t n = startStereoBlock (*this, tail, bus, frames, restart);

    if (n == 0)
        return;

    if (restart)
    {
        // After a restart the values jump to their targets instead of gliding from wherever the
        // last sound left them.
        depthCurrent = depthTarget;
        leftCentre = leftCentreTarget;
        rightCentre = rightCentreTarget;
        feedbackRamp.current = feedbackRamp.target;
        mixRamp.current = mixRamp.target;
    }

    const float rampRate = minuteFactor;
    feedbackRamp.start (rampRate);
    mixRamp.start (rampRate);
    const float blockRate = rampRate * static_cast<float> (n);
    depthCurrent += (depthTarget - depthCurrent) * blockRate;
    leftCentre += (leftCentreTarget - leftCentre) * blockRate;
    rightCentre += (rightCentreTarget - rightCentre) * blockRate;

    const float period = context->samplePeriod;
    // One LFO cycle spans two units of phase: 480 frames at 48 kHz and 1 Hz advance it by 0.02.
    // The single wrap is enough while a block covers at most one cycle.
    lfoPhase += 2.0f * lfoFrequency * static_cast<float> (n) * period;

    if (lfoPhase > 1.0f)
        lfoPhase -= 2.0f;

    const float k = std::exp (depthCurrent * lfoValue());
    const float leftTarget = allpassCoefficient (leftCentre * k * period);
    const float rightTarget = allpassCoefficient (rightCentre * k * period);

    if (restart)
    {
        // Makes both steps zero, so the first block runs at a constant coefficient.
        leftCoefficient = leftTarget;
        rightCoefficient = rightTarget;
    }

    const float perSample = 1.0f / static_cast<float> (n);
    const float leftStep = (leftTarget - leftCoefficient) * perSample;
    const float rightStep = (rightTarget - rightCoefficient) * perSample;
    float* left = bus.channelPointers[0];
    float* right = bus.channelPointers[1];
    const int32_t setting = limitRowInteger (poles, twoPoles, ssPoles);

    if (setting == ssPoles)
    {
        // Both smoothing poles hold for the whole block and are kept at or above zero. With equal
        // centres at 1 kHz, k = 1 and 48 kHz they come to about 0.88 and 0.59.
        const float p1 = std::max (std::min (leftCoefficient, rightCoefficient), 0.0f);
        const float p2 =
            std::max (allpassCoefficient (4.0f * std::min (leftCentre, rightCentre) * k * period), 0.0f);
        run<true> (left, right, n, 4, leftStep, rightStep, p1, p2);

        // Starts at 5, not 4, because the fifth stage's slots hold the smoothers that the next
        // block continues from.
        for (auto& channel : channels)
            clearStages (channel, 5);
    }
    else
    {
        // Settings 0 to 3 give 2, 4, 6 and 8 stages.
        const int32_t stageCount = 2 * (setting + 1);
        run<false> (left, right, n, stageCount, leftStep, rightStep, 0.0f, 0.0f);

        for (auto& channel : channels)
            clearStages (channel, stageCount);
    }

    bus.usedMask |= 3u;
}

} // namespace OndrelEngine
