#include <modules/filter_comb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OndrelEngine
{

namespace
{
enum Target
{
    tuneTarget,
    feedbackTarget,
    dampingTarget,
    mixTarget,
    targetCount
};

/** Everything a voice keeps, in the voice's arena; the delay line is a second block. */
struct CombState
{
    float sums[targetCount];
    float allpass;   ///< the allpass coefficient; firstBlock before the first block
    float gain;      ///< the feedback gain
    float mix;       ///< the wet gain, -1 .. 1
    float crossfade; ///< 0 at the "from" tap .. 1 at the "to" tap
    float damped[2];
    float allpassOut[2];
    float dcLevel[2];
    int32_t writeIndex;
    int32_t fromTap;
    int32_t toTap;
    int32_t valid; ///< set once the "from" tap has reached samples written in this voice
    int32_t processed;
    const float* pitch;
    float* line;
};

constexpr float firstBlock = -8.0f;
constexpr float crossfadeStep = 1.0f / 64.0f;
constexpr float crossfadeDone = 0.9921875f;
constexpr int32_t processedLimit = 1 << 30;

/** A float index of the line brought into 0 .. lineFloats - 1, whatever its distance. */
int32_t wrapIndex (int64_t index) noexcept
{
    const int64_t wrapped = index % FilterComb::lineFloats;
    return static_cast<int32_t> (wrapped < 0 ? wrapped + FilterComb::lineFloats : wrapped);
}

/** An index of the line (0 .. lineFloats - 1) moved on by 0 .. 2 floats, wrapped. */
inline int32_t nextIndex (int32_t index, int32_t step) noexcept
{
    const int32_t next = index + step;
    return next >= FilterComb::lineFloats ? next - FilterComb::lineFloats : next;
}
} // namespace

const Param FilterComb::table[] = {
    moduleTypeRow ("FilterComb"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Tune", "Hz", 30.0, 0.3728118, 10000.0, 0u, 1, ParameterType::Normalized, ParameterKind::Frequency,
     nullptr, nullptr},
    {"Keytrack", nullptr, 0.0, 0.0, 1.0, 0u, 1, ParameterType::Integer, ParameterKind::Switch, "Off|On",
     nullptr},
    {"Feedback", "%", -100.0, 0.5, 100.0, 0u, 1, ParameterType::Normalized, ParameterKind::Decimals2, nullptr,
     nullptr},
    {"Damping", "Hz", 20.0, 1.0, 25000.0, 0u, 1, ParameterType::Normalized, ParameterKind::Frequency, nullptr,
     nullptr},
    {"Stiffness", "%", 0.0, 0.0, 100.0, 0u, 1, ParameterType::Real, ParameterKind::Decimals1, nullptr,
     nullptr},
    {"Mix", "%", -100.0, 1.0, 100.0, 0u, 1, ParameterType::Normalized, ParameterKind::Decimals0, nullptr,
     nullptr},
    {"Mix Mode", nullptr, 0.0, 1.0, 1.0, 0u, 1, ParameterType::Integer, 0, "Pre|Post", nullptr},
    endOfParams,
};

FilterComb::FilterComb (void* owner) noexcept : VoiceFilterBase (owner)
{
    void* storage[] = {nullptr,   &bypass,  &modRoutings, &tune, &keytrack,
                       &feedback, &damping, &stiffness,   &mix,  &mixMode};
    bindParameters (table, storage);
}

int32_t FilterComb::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> ((sizeof (CombState) + 7u) & ~size_t (7)) + lineBytes;
}

void FilterComb::startVoice (void*& slotState, Voice& voice, float period) noexcept
{
    samplePeriod = period > 0.0f ? period : 1.0f / 44100.0f;
    longestPeriod = 0.033333335f / samplePeriod;
    dcCoefficient = 20.0f * samplePeriod;

    auto* state = static_cast<CombState*> (
        takeVoiceState (slotState, voice, static_cast<int32_t> (sizeof (CombState))));

    if (state == nullptr)
        return;

    resetModulationSums (table, state->sums);
    state->allpass = firstBlock;
    state->pitch = &voice.getControlBlock (0).pitch;

    // The line is not cleared: the valid flag keeps the wet path silent until the reads reach
    // samples of this voice.
    if (bypass == 0)
        state->line = static_cast<float*> (voice.allocate (lineBytes));
}

void FilterComb::processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept
{
    auto* state = static_cast<CombState*> (slotState);

    if (state == nullptr)
        return;

    float sums[targetCount];
    std::memcpy (sums, state->sums, sizeof (sums));
    resetModulationSums (table, state->sums);

    const int lineChannels = std::min (std::clamp (channels, 0, VoiceWorkBuffers::maxChannels), 2);

    if (state->line == nullptr || lineChannels == 0 || frames <= 0)
        return;

    const float T = samplePeriod;

    // Feedback, slightly above unity at the ends to make up for the DC blocker.
    const double b = clampNormalised (feedback + static_cast<double> (sums[feedbackTarget]));
    const float newGain = static_cast<float> ((2.0 * b - 1.0) * (1.0 + 10.0 * T));

    // Damping: none at the row's top.
    float e = 1.0f;

    if (!(damping >= 1.0))
    {
        const double w =
            20.0 * T *
            std::exp (7.1309 * clampNormalised (damping + static_cast<double> (sums[dampingTarget])));
        e = static_cast<float> (1.0 - 1.0 / ((3400.0 * w * w + 1430.0) * w * w + 37.0 * w + 1.0));
    }

    // The period: never longer than 30 Hz.
    double p = -5.809143 * (tune + static_cast<double> (sums[tuneTarget]));

    if (keytrack != 0 && state->pitch != nullptr)
        p -= 0.6931472 * static_cast<double> (*state->pitch);

    const double g = p < 0.0 ? std::exp (p) : 1.0;
    const double h = (0.017 * g + 1.0) * g * static_cast<double> (longestPeriod);

    // Dispersion: up to half the period.
    const double stiffnessPercent = std::clamp (std::isnan (stiffness) ? 0.0 : stiffness, 0.0, 100.0);
    const double s = std::floor (stiffnessPercent * 0.005 * h);

    // Whole samples and the allpass's part, the damping stage's own delay taken off. The whole
    //    part is held to what the line holds: at high sample rates a low Tune would otherwise
    //    reach past the line and read samples just written.
    const int32_t longestTap = lineFloats / lineChannels;
    double o = std::max (h - (1.0 / static_cast<double> (e) - 1.0), s + 2.0);
    o = std::min (o, s + 0.62 + static_cast<double> (longestTap));
    const int32_t u = positionToIndex (o - s - 0.62, 0, longestTap);
    const double rest = o - static_cast<double> (u);

    // The allpass coefficient.
    double newAllpass = 0.0;

    if (s == 0.0)
    {
        newAllpass = (1.0 - rest) / (1.0 + rest);
    }
    else
    {
        const double omega = (newGain < 0.0f ? 0.5 : 1.0) * M_PI / h;
        const double t = std::tan ((rest - 1.0) * omega);
        newAllpass = std::clamp (-t / (t * std::cos (2.0 * omega) + std::sin (2.0 * omega)), -0.9999, 0.9999);

        if (std::isnan (newAllpass))
            newAllpass = 0.0;
    }

    // The wet gain, -1 .. 1 on a square law.
    const double A = clampNormalised (mix + static_cast<double> (sums[mixTarget])) - 0.5;
    const float newMix = static_cast<float> (4.0 * A * std::abs (A));

    // Where the new delay reads.
    const int32_t newTap =
        wrapIndex (static_cast<int64_t> (state->writeIndex) - static_cast<int64_t> (u) * lineChannels);

    // Ramps and the tap crossfade.
    float allpassStep = 0.0f;
    float mixStep = 0.0f;

    if (state->allpass == firstBlock)
    {
        state->gain = newGain;
        state->allpass = static_cast<float> (newAllpass);
        state->mix = newMix;
        state->fromTap = newTap;
        state->toTap = newTap;
    }
    else
    {
        state->gain += (newGain - state->gain) * 0.03f;
        allpassStep = (static_cast<float> (newAllpass) - state->allpass) * (1.0f / 64.0f);
        mixStep = (newMix - state->mix) * 0.0015625f;

        if (state->crossfade >= crossfadeDone)
        {
            state->crossfade = 0.0f;

            if (state->valid != 0 && state->processed > u)
            {
                state->fromTap = state->toTap;
                state->toTap = newTap;
            }
        }
    }

    const bool post = mixMode != 0;
    float* line = state->line;
    float* io[2] = {work.channels[0], work.channels[1]};

    // The running values in locals: the line and the buffers are floats too, and the compiler
    // would otherwise read the state back after every store.
    float k = state->gain, a = state->allpass, lambda = state->mix, F = state->crossfade;
    float damped[2] = {state->damped[0], state->damped[1]};
    float allpassOut[2] = {state->allpassOut[0], state->allpassOut[1]};
    float dcLevel[2] = {state->dcLevel[0], state->dcLevel[1]};
    int32_t writeIndex = state->writeIndex, fromTap = state->fromTap, toTap = state->toTap;
    bool valid = state->valid != 0;
    const float dc = dcCoefficient;

    for (int i = 0; i < frames; ++i)
    {
        for (int c = 0; c < lineChannels; ++c)
        {
            const float x = io[c][i];

            // The crossfaded read, damped, then dispersed by the allpass.
            float z = damped[c];
            const float previous = z;

            if (valid)
            {
                const float from = line[nextIndex (fromTap, c)];
                const float to = line[nextIndex (toTap, c)];
                z += (from + (to - from) * F - z) * e;
                damped[c] = z;
            }

            const float y = a * (z - allpassOut[c]) + previous;
            allpassOut[c] = y;

            // The DC tracker, taken out of the feedback.
            dcLevel[c] += (y - dcLevel[c]) * dc;
            const float blocked = y - dcLevel[c];

            // "Pre" feeds and keeps only what the wet gain leaves of the input.
            float dry = x;
            float fed = blocked * k;

            if (!post)
            {
                const float amount = std::abs (lambda);
                fed *= amount;
                dry = (1.0f - amount) * x;
            }

            line[nextIndex (writeIndex, c)] = dry + fed + 1.0e-8f;
            io[c][i] = dry + lambda * y;
        }

        // One frame on.
        writeIndex = nextIndex (writeIndex, lineChannels);
        toTap = nextIndex (toTap, lineChannels);

        if (fromTap + lineChannels >= lineFloats)
            valid = true;

        fromTap = nextIndex (fromTap, lineChannels);
        F = std::min (F + crossfadeStep, 1.0f);
        a += allpassStep;
        lambda += mixStep;
    }

    state->gain = k;
    state->allpass = a;
    state->mix = lambda;
    state->crossfade = F;

    for (int c = 0; c < 2; ++c)
    {
        state->damped[c] = damped[c];
        state->allpassOut[c] = allpassOut[c];
        state->dcLevel[c] = dcLevel[c];
    }

    state->writeIndex = writeIndex;
    state->fromTap = fromTap;
    state->toTap = toTap;
    state->valid = valid ? 1 : 0;

    if (state->processed < processedLimit)
        state->processed += frames;
}

Module* createFilterComb (const char* typeName, void* parent)
{
    (void)typeName;
    return new FilterComb (parent);
}

} // namespace OndrelEngine
