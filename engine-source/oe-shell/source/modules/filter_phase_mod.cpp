#include <modules/filter_phase_mod.h>

#include <engine/engine_context.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OndrelEngine
{

namespace
{
enum Target
{
    delayTarget,
    feedbackTarget,
    mixTarget,
    targetCount
};

struct PhaseModState
{
    float sums[targetCount];
    float delay; ///< D, samples
    float feedback;
    float mix; ///< -1 until the first block
    int32_t writeIndex;
    int32_t wrapped;   ///< set once the ring has been filled
    float left, right; ///< the last delayed outputs, fed back
    const float* pitch;
    float* ring;
};

constexpr int32_t firstWrite = 8;
constexpr int32_t wrapLength = FilterPhaseMod::ringFloats - firstWrite;

/** Four-point Lagrange interpolation over a0..a3, a2 being the frame `q` frames ago and f the
    fraction beyond it toward a1. */
inline float lagrange (const float* at, float f) noexcept
{
    const float f2 = f * f;
    const float f3 = f2 * f;
    return at[0] * ((f3 - f) * (1.0f / 6.0f)) + at[2] * (-0.5f * f3 + 0.5f * f2 + f) +
           at[4] * (0.5f * f3 - f2 - 0.5f * f + 1.0f) +
           at[6] * (-f3 * (1.0f / 6.0f) + 0.5f * f2 - f * (1.0f / 3.0f));
}
} // namespace

const Param FilterPhaseMod::table[] = {
    moduleTypeRow ("FilterPhaseMod"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Delay", "ms", 0.1, 0.5, 20.0, 0u, 1, ParameterType::Normalized, ParameterKind::Frequency, nullptr,
     nullptr},
    {"Delay Mod", nullptr, 0.0, 0.0, 3.0, 0u, 1, ParameterType::Integer, 0, "Lin|Log|Audio|Audio^2", nullptr},
    {"Keytrack", nullptr, 0.0, 0.0, 1.0, 0u, 1, ParameterType::Integer, ParameterKind::Switch, "Off|On",
     nullptr},
    {"Feedback", "%", 0.0, 0.0, 100.0, 0u, 1, ParameterType::Normalized, ParameterKind::Decimals0, nullptr,
     nullptr},
    {"Mix", "%", 0.0, 1.0, 100.0, 0u, 1, ParameterType::Normalized, ParameterKind::Decimals0, nullptr,
     nullptr},
    {"Invert Phase", nullptr, 0.0, 0.0, 1.0, 0u, 1, ParameterType::Integer, ParameterKind::Switch, "Off|On",
     nullptr},
    endOfParams,
};

FilterPhaseMod::FilterPhaseMod (void* owner) noexcept : VoiceFilterBase (owner)
{
    void* storage[] = {nullptr,   &bypass,   &modRoutings, &delay,      &delayMode,
                       &keytrack, &feedback, &mix,         &invertPhase};
    bindParameters (table, storage);
}

int32_t FilterPhaseMod::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> ((sizeof (PhaseModState) + 7u) & ~size_t (7)) + ringBytes;
}

void FilterPhaseMod::prepare (EngineContext& context, int, int, int) noexcept
{
    // A rate the engine never sets keeps the reads finite.
    twentyMs = context.sampleRate > 0.0f && context.sampleRate < 1.0e7f ? 0.02f * context.sampleRate : 882.0f;
}

void FilterPhaseMod::startVoice (void*& slotState, Voice& voice, float) noexcept
{
    auto* state = static_cast<PhaseModState*> (
        takeVoiceState (slotState, voice, static_cast<int32_t> (sizeof (PhaseModState))));

    if (state == nullptr)
        return;

    resetModulationSums (table, state->sums);
    state->mix = -1.0f;
    state->writeIndex = firstWrite;
    state->pitch = &voice.getControlBlock (1).pitch;

    if (bypass == 0)
    {
        state->ring = static_cast<float*> (voice.allocate (ringBytes));

        if (state->ring != nullptr)
            std::memset (state->ring, 0, sizeof (float) * firstWrite);
    }
}

void FilterPhaseMod::processVoice (void* slotState, VoiceWorkBuffers& work, int frames,
                                   int& channels) noexcept
{
    auto* state = static_cast<PhaseModState*> (slotState);

    if (state == nullptr)
        return;

    float sums[targetCount];
    std::memcpy (sums, state->sums, sizeof (sums));
    resetModulationSums (table, state->sums);

    const int used = std::clamp (channels, 0, VoiceWorkBuffers::maxChannels);

    if (bypass != 0 || state->ring == nullptr || used == 0 || frames <= 0)
        return;

    const float S = twentyMs;
    const int32_t mode = limitRowInteger (delayMode, linearMode, audioSquaredMode);

    // The target delay, halved for every octave the voice rises with "Keytrack". A delay
    //       far beyond the longest read (NaN or infinite rows, huge sums) is held there.
    const double n = static_cast<double> (sums[delayTarget]);
    const double g = mode == linearMode ? 1.0 + n : 1.0;
    const double b = mode == linearMode ? 1.0 : 1.0 + n;
    const double pitch = keytrack != 0 && state->pitch != nullptr ? static_cast<double> (*state->pitch) : 0.0;
    double target =
        std::exp (5.298317 * b * delay - 0.693147 * pitch - 5.298317) * static_cast<double> (S) * g;
    const double farthest = 4.0 * static_cast<double> (std::max (S, longestRead));
    target = target > 0.0 ? std::min (target, farthest) : 0.0;

    // Feedback at most 0.99 (a NaN sum gives none), mix 0..1.
    const double rawFeedback = 0.99 * clampNormalised (feedback) + static_cast<double> (sums[feedbackTarget]);
    const double phi = rawFeedback > 0.0 ? std::min (rawFeedback, 0.99) : 0.0;
    const double mu = clampNormalised (mix + static_cast<double> (sums[mixTarget]));
    const float sign = invertPhase != 0 ? -1.0f : 1.0f;

    // The first block takes its values at once; then the delay glides over 64 samples, the
    // feedback and mix over 640.
    float delayStep = 0.0f, feedbackStep = 0.0f, mixStep = 0.0f;

    if (state->mix < 0.0f)
    {
        state->delay = static_cast<float> (target);
        state->feedback = static_cast<float> (phi);
        state->mix = static_cast<float> (mu);
    }
    else
    {
        delayStep = (static_cast<float> (target) - state->delay) * (1.0f / 64.0f);
        feedbackStep = (static_cast<float> (phi) - state->feedback) * (1.0f / 640.0f);
        mixStep = (static_cast<float> (mu) - state->mix) * (1.0f / 640.0f);
    }

    // 0.1 ms, but at least one frame: below 10 kHz the four-frame window would otherwise reach the
    // frame about to be written (stale memory before the ring has wrapped).
    const float shortest = std::max (0.005f * S, 1.0f);
    const float longest = std::min (1.49f * S, longestRead);
    const bool stereo = used >= 2;
    float* left = work.channels[0];
    float* right = work.channels[1];
    float* ring = state->ring;
    int32_t w = state->writeIndex;
    bool wrapped = state->wrapped != 0;
    // The running values in locals: the ring and the buffers are floats too, and the compiler
    // would otherwise read the state back after every store.
    float D = state->delay, fb = state->feedback, mixGain = state->mix;
    float lastLeft = state->left, lastRight = state->right;

    for (int i = 0; i < frames; ++i)
    {
        const float x = left[i];
        const float z = stereo ? right[i] : x;

        // Write; at the end the last four frames are copied before the start, so that reads
        //    never test for the wrap.
        ring[w] = fb * lastLeft + x + 1.0e-8f;
        ring[w + 1] = fb * lastRight + z + 1.0e-8f;
        w += 2;

        if (w >= ringFloats)
        {
            std::memcpy (ring, ring + wrapLength, sizeof (float) * firstWrite);
            w = firstWrite;
            wrapped = true;
        }

        // The read delay.
        float r = D;

        if (mode == audioMode)
            r = D + (D - shortest) * x;
        else if (mode == audioSquaredMode)
            r = shortest + (D - shortest) * x * x;

        r = r > shortest ? std::min (r, longest) : shortest;

        // Read, four frames around r.
        const auto q = static_cast<int32_t> (r);
        const float f = r - static_cast<float> (q);
        int32_t s = w - 2 * q - 6;

        if (s < 0)
            s = wrapped ? s + wrapLength : 0;

        lastLeft = sign * lagrange (ring + s, f);
        lastRight = sign * lagrange (ring + s + 1, f);

        // The delayed signal mixed with the dry one.
        left[i] = x + (lastLeft - x) * mixGain;

        if (stereo)
            right[i] = z + (lastRight - z) * mixGain;

        fb += feedbackStep;
        mixGain += mixStep;
        D += delayStep;
    }

    state->delay = D;
    state->feedback = fb;
    state->mix = mixGain;
    state->left = lastLeft;
    state->right = lastRight;
    state->wrapped = wrapped ? 1 : 0;
    state->writeIndex = w;
}

Module* createFilterPhaseMod (const char* typeName, void* parent)
{
    (void)typeName;
    return new FilterPhaseMod (parent);
}

} // namespace OndrelEngine
