/*
 * Mixes two neighbouring layers of a multichannel voice down to one channel or one stereo pair,
 * once per block. Each block turns the modulated rows into a target position, moves the stored
 * position towards it and ramps the two layer weights from where the last block left them. The
 * voice state therefore carries the layer pair, the fraction between them and the final weights
 * from block to block. A glide that crosses a layer border is cut at the border and goes on with
 * the next pair in the following block.
 */
#include <modules/filter_crossfade.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

constexpr Param table[] = {
    moduleTypeRow ("FilterCrossfade"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Crossfade", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Equal Power", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Smooth", "s", 0.01, 0.0, 10.0, ParameterFlags::InfinityAtMaximum, 1, PT::Normalized, PK::Time, nullptr,
     nullptr},
    {"Output", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Mono|Stereo", nullptr},
    endOfParams};

/** The lift of an equal-power fade at fraction w: (w − w²) × e, 0 at both ends. */
inline float lift (float w, float e) noexcept
{
    // With e at its largest, 0.828427, the middle of a fade gets 0.25 × 0.828427 = 0.207, so both
    // weights are 0.707 there and their squares add up to 1.
    return (w - w * w) * e;
}
} // namespace

FilterCrossfade::FilterCrossfade (void* owner) noexcept : VoiceFilterBase (owner)
{
    void* storage[] = {nullptr, nullptr, nullptr, &crossfade, &equalPower, &smooth, &output};
    bindParameters (table, storage);
}

Module* FilterCrossfade::create (const char*, void* parent)
{
    return new FilterCrossfade (parent);
}

int32_t FilterCrossfade::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (VoiceState));
}

void FilterCrossfade::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    auto* state = static_cast<VoiceState*> (takeVoiceState (slotState, voice, getVoiceStateBytes()));

    if (state == nullptr)
        return;

    // A negative fraction makes the first block jump to its position instead of gliding from layer
    // 0.
    state->fraction = -1.0f;
    // Agrees with the rate set below: a smoothing of 0 means the base rate, so processVoice may
    // skip the update while "Smooth" stays at 0.
    state->lastSmoothing = 0.0f;
    state->baseRate = 100.0f * samplePeriod;
    state->rate = state->baseRate;
}

void FilterCrossfade::processVoice (void* slotState, VoiceWorkBuffers& work, int frames,
                                    int& channels) noexcept
{
    auto* state = static_cast<VoiceState*> (slotState);

    if (state == nullptr)
        return;

    const bool stereo = output != 0;

    if (isBypassed() || channels < (stereo ? 4 : 2))
    {
        // The sums are put back on this way out too, so that modulation of a skipped block does
        // not reach a later one.
        resetSums (state->sums);
        return;
    }

    frames = std::clamp (frames, 0, VoiceWorkBuffers::maxFrames);
    // At least 2 after the channel check above, which the layer clamps below depend on.
    const int layers = std::min (channels, VoiceWorkBuffers::maxChannels) / (stereo ? 2 : 1);

    // 1.
    const float target = clampUnit (static_cast<float> (crossfade) + state->sums[crossfadeTarget]);
    const float e = clampUnit (static_cast<float> (equalPower) + state->sums[equalPowerTarget]) * 0.828427f;
    const float s = static_cast<float> (smooth) + state->sums[smoothTarget];
    resetSums (state->sums);

    // 2. "Smooth" at its top freezes the position.
    if (s != state->lastSmoothing)
    {
        state->lastSmoothing = s;
        // The exponential runs from nearly the base rate down to about a thousandth of it: at s =
        // 0.5 the factor is 0.03, roughly 3 a second instead of 100.
        state->rate =
            s > 0.99f ? 0.0f : (s >= 0.01f ? state->baseRate * std::exp (-6.977f * s) : state->baseRate);
    }

    // 3. The position never reaches the last layer, so layer t + 1 always exists.
    const float position = target * (static_cast<float> (layers) - 1.0001f);
    // The weights the last block ended on; ramping from them keeps the gain free of steps between
    // blocks.
    float from[2] = {state->weights[0], state->weights[1]};
    int moved = 0;

    // A changed layer count also jumps, since the stored layer may not exist any more. Even a
    // frozen position is taken over at once here.
    if (state->fraction < 0.0f || layers != state->layers)
    {
        // 4.
        state->layers = layers;
        state->layer = std::clamp (static_cast<int32_t> (std::floor (position)), 0, layers - 2);
        state->fraction = position - static_cast<float> (state->layer);
        const float a = lift (state->fraction, e);
        state->weights[0] = from[0] = 1.0f - state->fraction + a;
        state->weights[1] = from[1] = state->fraction + a;
    }
    else if (std::abs (static_cast<float> (state->layer) + state->fraction - position) > 0.0001f)
    {
        // 5. One block's approach, at most the whole distance.
        const float current = static_cast<float> (state->layer) + state->fraction;
        const float approach = std::min (static_cast<float> (frames) * state->rate, 1.0f);
        const float q = current + approach * (position - current);

        if (static_cast<int32_t> (std::floor (q)) == state->layer)
        {
            state->fraction = q - static_cast<float> (state->layer);
        }
        else
        {
            moved = q > current ? 1 : -1;
            // Stops at the border with one layer at full weight. From layer 1, fraction 0.8, a
            // step to 2.3 ends this block at fraction 1, which is layer 2 alone.
            state->fraction = moved > 0 ? 1.0f : 0.0f;
        }

        const float a = lift (state->fraction, e);
        state->weights[0] = 1.0f - state->fraction + a;
        state->weights[1] = state->fraction + a;
    }

    // 6.
    const int t = state->layer;
    const float steps = frames > 0 ? 1.0f / static_cast<float> (frames) : 0.0f;
    const float step0 = (state->weights[0] - from[0]) * steps;
    const float step1 = (state->weights[1] - from[1]) * steps;

    if (stereo)
    {
        const float* a0 = work.channels[2 * t];
        const float* a1 = work.channels[2 * t + 1];
        const float* b0 = work.channels[2 * t + 2];
        const float* b1 = work.channels[2 * t + 3];

        for (int i = 0; i < frames; ++i)
        {
            // Counting from i + 1 lands the last frame on the new weights, where the next block
            // starts.
            const float wa = from[0] + step0 * static_cast<float> (i + 1);
            const float wb = from[1] + step1 * static_cast<float> (i + 1);
            const float left = wa * a0[i] + wb * b0[i];
            const float right = wa * a1[i] + wb * b1[i];
            // Channels 0 and 1 are also the inputs when t is 0, so each frame is read before it is
            // overwritten.
            work.channels[0][i] = left;
            work.channels[1][i] = right;
        }

        channels = 2;
    }
    else
    {
        const float* a = work.channels[t];
        const float* b = work.channels[t + 1];

        for (int i = 0; i < frames; ++i)
        {
            const float wa = from[0] + step0 * static_cast<float> (i + 1);
            const float wb = from[1] + step1 * static_cast<float> (i + 1);
            work.channels[0][i] = wa * a[i] + wb * b[i];
        }

        channels = 1;
    }

    // 7. The next layer takes over where this one ended, one layer a block, so the sound stays
    // continuous.
    if (moved != 0)
    {
        state->layer = std::clamp (t + moved, 0, layers - 2);
        // The same point seen from the neighbouring pair: fraction 1 of layers 1 and 2 becomes
        // fraction 0 of layers 2 and 3. The weights below swap in the same way, so the next ramp
        // starts at the gain just heard.
        state->fraction = 1.0f - state->fraction;
        state->weights[0] = moved > 0 ? 1.0f : 0.0f;
        state->weights[1] = moved > 0 ? 0.0f : 1.0f;
    }
}

} // namespace OndrelEngine
