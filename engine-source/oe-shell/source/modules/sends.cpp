/*
 * Sends a gain-scaled copy of passing audio to another bus, either from two chosen channels of an
 * effect bus or from one voice's work buffers. Both paths turn the level row into a gain of 4·s³,
 * ramp from the previous gain, and write through sendInto, which also flags the destination
 * channel. The effect keeps one running gain in the object. The voice version keeps its gains in a
 * SendState, which startVoice must set up before processVoice has anything to work on.
 */
#include <modules/sends.h>

#include <engine/audio/buffer_ops.h>
#include <engine/containers/effect_bus.h>
#include <engine/containers/group.h>
#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/voice/play_host.h>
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
using PF = ParameterFlags;

/** Output codes further out than this all name the default output. */
constexpr int64_t outputCodeLimit = 1000000;

/** Writes (into a channel without signal, which becomes flagged) or adds source × a gain ramp into
    channel `channel` of `bus` from `offset`; returns the gain reached. */
float sendInto (AudioBus& bus, int channel, int offset, const float* source, int frames, float gain,
                float step) noexcept
{
    float* destination = bus.channelPointers[channel] + offset;
    const uint32_t bit = 1u << channel;

    // Whatever an unflagged channel holds does not count as signal, so the first send overwrites
    // it and later ones add to it.
    if ((bus.usedMask & bit) == 0)
    {
        bus.usedMask |= bit;
        return copyWithGain (destination, source, frames, gain, step);
    }

    return mixWithGain (destination, source, frames, gain, step);
}

// The sums must stay the first member: RoutedFilter::getModulationDestination treats the state's
// address as a float array, so targets 0 and 1 land on sums[0] and sums[1].
struct SendState
{
    float sums[2]; ///< Send Level (a factor), Output Mod (added)
    float previousLeft, previousRight;
    /** -1 until the first block. */
    float previousSend;
    int32_t offset;
    Voice* voice;
};
} // namespace

//==============================================================================
const Param EffectSend::table[] = {
    moduleTypeRow ("EffectSend"),
    effectBypassParam,
    effectModsParam,
    {"Output", nullptr, -999.0, 0.0, 999.0, 0u, 1, PT::Integer, PK::Output, nullptr, nullptr},
    {"Send Level", "dB", -100.0, 0.629960525, 12.04, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Source Chan L", nullptr, 1.0, 1.0, 8.0, 0u, 1, PT::Integer, 0, nullptr, nullptr},
    {"Source Chan R", nullptr, 1.0, 2.0, 8.0, 0u, 1, PT::Integer, 0, nullptr, nullptr},
    {"Mute Source", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    endOfParams,
};

EffectSend::EffectSend (void* owner) noexcept : Effect (owner)
{
    // Entries stand in the table's row order, so a new row needs its entry at the same position.
    void* storage[] = {nullptr,    nullptr,     nullptr,      &output,
                       &sendLevel, &sourceLeft, &sourceRight, &muteSource};
    bindParameters (table, storage);
}

void EffectSend::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    levels.clear();
}

void EffectSend::process (AudioBus& bus, int32_t frames)
{
    const float meterRate = 0.5f * minuteFactor;
    const int n = effectBlockLength (frames);

    // 1. Without input the meter falls; while it shows something the bus keeps rendering.
    if (bus.usedMask == 0)
    {
        if (meter != nullptr && levels.decay (n, meterRate) > 0.0001)
        {
            bus.usedMask |= 3u;
        }
        else
        {
            // The play edition keeps its levels; both unset the gain.
            if (getEdition() != Edition::play)
                levels.clear();

            // A nonzero marker makes the next block with input start straight at its target gain
            // instead of ramping from an old one.
            preparedMarker = 0xffffffffu;
        }

        showOnMeter (levels.levels, levels.numLevels);
        return;
    }

    // 2., 3.
    const auto s = static_cast<float> (clampNormalised (sendLevel));
    float scale = 1.0f;
    auto* destination = sendDestination (*this, output, scale);
    // The cube gives the fader its curve: s = 0.62996 (the default) gives 4 × 0.25 = 1, or 0 dB,
    // and s = 1 gives 4, or 12.04 dB.
    const float target = 4.0f * s * s * s * scale;

    if (preparedMarker != 0)
    {
        currentGain = target;
        preparedMarker = 0;
    }

    // Channel numbers of a state text are held to the bus's eight.
    const int channelCount = std::clamp (bus.channels, 1, AudioBus::maxChannels);
    // Rows count from 1 and indices from 0. On a stereo bus a row of 8 becomes 7, then 1, the last
    // channel. Both rows may name the same channel, and the mask then has a single bit.
    const int left = std::min (limitRowInteger (sourceLeft, 1, 8) - 1, channelCount - 1);
    const int right = std::min (limitRowInteger (sourceRight, 1, 8) - 1, channelCount - 1);
    const uint32_t sourceMask = (1u << left) | (1u << right);

    // 4. The meter shows the two source channels.
    if (meter != nullptr)
    {
        const uint32_t flags = bus.usedMask;
        // The mask is narrowed just for the measurement and put back afterwards, because the send
        // loop below tests the same flags.
        bus.usedMask &= sourceMask;
        levels.fitTo (meter->valueCount);
        levels.update (bus, n, meterRate, currentGain);
        bus.usedMask = flags;
        showOnMeter (levels.levels, levels.numLevels);
    }

    // 5., 6.
    float e = currentGain;

    if (e + target != 0.0f && destination != nullptr)
    {
        float step = 0.0f;

        if (e != target)
        {
            // The step is worked out afresh each block from the remaining distance, so the gain
            // closes in without arriving: from 0 to 1 in 64-frame blocks it reaches 0.1, then
            // 0.19. This tolerance ends the approach by setting the gain to the target.
            if (std::abs (target - e) > 0.001f * (e + target) + 1.0000001e-6f)
                step = (target - e) / 640.0f;
            else
                e = target;
        }

        const int destinationChannels = std::clamp (destination->channels, 0, 2);
        bool sent = false;
        float reached = e;

        for (int i = 0; i < destinationChannels; ++i)
        {
            const int source = i == 0 ? left : right;

            if ((bus.usedMask & (1u << source)) == 0 || destination->channelPointers[i] == nullptr)
                continue;

            // Both channels start from the same e with the same step, so they stay matched and
            // either one's result can serve as the new gain.
            reached = sendInto (*destination, i, 0, bus.channelPointers[source], n, e, step);
            sent = true;
        }

        currentGain = sent ? reached : e;
    }

    // 7.
    if (muteSource != 0)
    {
        // Muting has to follow the send, which reads these same samples. Clearing the flags as
        // well tells later readers of the bus that the channels carry no signal.
        for (int c : {left, right})
            std::fill_n (bus.channelPointers[c], n, 0.0f);

        bus.usedMask &= ~sourceMask;
    }
}

//==============================================================================
const Param FilterSend::table[] = {
    moduleTypeRow ("FilterSend"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Output", nullptr, -999.0, 0.0, 999.0, 0u, 1, PT::Integer, PK::Output, nullptr, nullptr},
    {"Send Level", "dB", -100.0, 0.5, 12.04, PF::Modulated, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Scaling", nullptr, 0.0, 2.0, 4.0, 0u, 1, PT::Integer, 0,
     "None|Volume|Volume+Pan|Pre-Fade Vol|Pre Vol+Pan", nullptr},
    {"Output Mod", nullptr, 0.0, 10.0, 100.0, PF::ModulationDestination, 1, PT::Integer, 0, nullptr, nullptr},
    endOfParams,
};

FilterSend::FilterSend (void* owner) noexcept : RoutedFilter (owner)
{
    void* storage[] = {nullptr, nullptr, nullptr, &output, &sendLevel, &scaling, &outputMod};
    bindParameters (table, storage);
}

int32_t FilterSend::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (SendState));
}

void FilterSend::prepare (EngineContext& engineContext, int, int, int) noexcept
{
    // Kept for processVoice, which reads the current block offset from it.
    context = &engineContext;
}

int32_t FilterSend::outputOffset (int32_t outputCode, int32_t outputModRow, float sum) noexcept
{
    // Held in floating point before the truncation: a huge row or sum must not overflow it.
    const double product = static_cast<double> (outputModRow) * sum;
    // The nudge keeps the truncation from losing a whole step: row 10 with a sum of 0.7f gives
    // 6.9999999, which would become 6, but with 0.001 added becomes 7.
    const double rounded = sum >= 0.0f ? product + 0.001 : product - 0.001;
    const double limited = rounded >= -static_cast<double> (outputCodeLimit)
                               ? std::min (rounded, static_cast<double> (outputCodeLimit))
                               : -static_cast<double> (outputCodeLimit); // NaN too
    const auto offset = static_cast<int32_t> (limited);
    // A positive sum moves the code away from zero on either side: with an offset of 7, output 5
    // leads to 12 and output -2 to -9.
    return outputCode <= 0 ? -offset : offset;
}

void FilterSend::startVoice (void*& slotState, Voice& voice, float) noexcept
{
    // startState returns null when the arena is full; processVoice then finds a null slot and
    // leaves the voice unsent.
    if (auto* state = startState<SendState> (slotState, voice))
    {
        state->previousSend = -1.0f;
        state->voice = &voice;
    }
}

void FilterSend::processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept
{
    auto* state = static_cast<SendState*> (slotState);

    if (state == nullptr)
        return;

    // 1. Bypassed: the next block after it sends nothing, later ones fade in from 0.
    if (bypass != 0)
    {
        state->sums[0] = 0.0f;
        state->sums[1] = 0.0f;
        state->previousSend = 0.0f;
        return;
    }

    // 2.
    const float a = state->sums[0];
    const auto s = static_cast<float> (clampNormalised (sendLevel));
    float b = a > 0.0f ? 4.0f * s * s * s * a : 0.0f;
    // The level sum is a factor, so it goes back to 1 once read, while the additive output sum
    // goes back to 0. Otherwise one block's modulation would carry into the next.
    state->sums[0] = 1.0f;

    // 3. The destination is chosen once, at the first block.
    const bool first = state->previousSend < 0.0f;

    if (first)
    {
        // Later modulation no longer moves this voice, but the Output row itself is read every
        // block and still does.
        state->offset = outputOffset (output, outputMod, state->sums[1]);
        // The marker must go before the silence test below: -1 plus a gain of 1 would come to 0
        // and pass for silence.
        state->previousSend = 0.0f;
    }

    state->sums[1] = 0.0f;

    // 4.
    const int32_t scalingMode = limitRowInteger (scaling, noScaling, preFadePanScaling);
    const Voice& voice = *state->voice;

    if (scalingMode != noScaling)
    {
        b *= voice.controls.gain * 1.414f;

        if ((scalingMode == volumeScaling || scalingMode == volumePanScaling) && voice.group != nullptr)
            b *= voice.group->gain;
    }

    // 5.
    auto* host = voice.group != nullptr ? voice.group->playHost : nullptr;
    // Added in 64 bits, so an extreme row value plus the offset cannot overflow before the clamp.
    const auto code = static_cast<int32_t> (
        std::clamp (static_cast<int64_t> (output) + state->offset, -outputCodeLimit, outputCodeLimit));
    bool isFxBus = false;
    auto* destination = host != nullptr ? host->findOutputBus (code, isFxBus) : nullptr;

    // Effect buses receive the send without the master gain.
    if (destination != nullptr && !isFxBus)
        b *= host->getMasterGain();

    if (destination == nullptr || state->previousSend + b == 0.0f)
    {
        // Storing b even when nothing is sent gives the next block's ramp a current starting
        // point.
        state->previousLeft = state->previousRight = state->previousSend = b;
        return;
    }

    // 6. The pan law: b on both sides at the centre, 0 and 1.414 × b at the extremes.
    float leftGain = b, rightGain = b;
    const float p = voice.controls.pan;

    // The even modes 0, 2 and 4 apply the pan; 1 and 3 keep b on both sides.
    if (scalingMode % 2 == 0 && p != 0.5f)
    {
        // At p = 0.25, q is 0.2197, giving 0.573 × b on the right and 1.280 × b on the left.
        const float q = (p - p * p) * 1.1715711f;
        rightGain = (q + 1.4142135f * p) * b;
        leftGain = (q - 1.4142135f * p + 1.4142135f) * b;
    }

    // 7. Ramps over the block, none in the first.
    const float startLeft = first ? leftGain : state->previousLeft;
    const float startRight = first ? rightGain : state->previousRight;
    const float startSend = first ? b : state->previousSend;
    const float perFrame = frames > 0 ? 1.0f / static_cast<float> (frames) : 0.0f;

    // 8.
    const int offset =
        context != nullptr ? std::clamp (context->blockOffset, 0, EngineContext::engineBlockSize) : 0;
    // The voice may start partway into the engine block, so the count is cut to what remains after
    // the offset and the write stays inside the destination's block.
    const int count = std::clamp (frames, 0, EngineContext::engineBlockSize - offset);
    const int voiceChannels = std::clamp (channels, 1, VoiceWorkBuffers::maxChannels);
    const int destinationChannels = std::clamp (destination->channels, 0, AudioBus::maxChannels);

    auto send = [&] (int to, int from, float start, float end)
    {
        if (to < destinationChannels && destination->channelPointers[to] != nullptr)
            sendInto (*destination, to, offset, work.channels[from], count, start, (end - start) * perFrame);
    };

    if (destinationChannels == 1)
    {
        // A mono destination takes the voice's first channel alone, at the unpanned gain.
        send (0, 0, startSend, b);
    }
    else if (voiceChannels == 1)
    {
        // A mono voice feeds its one channel to both sides, and the pan gains place it.
        send (0, 0, startLeft, leftGain);
        send (1, 0, startRight, rightGain);
    }
    else
    {
        // Channels map one to one, with pan on the first two only; voice channels beyond the
        // destination's count are dropped.
        for (int c = 0; c < voiceChannels && c < destinationChannels; ++c)
        {
            if (c == 0)
                send (0, 0, startLeft, leftGain);
            else if (c == 1)
                send (1, 1, startRight, rightGain);
            else
                send (c, c, startSend, b);
        }
    }

    // 9.
    state->previousLeft = leftGain;
    state->previousRight = rightGain;
    state->previousSend = b;
}

} // namespace OndrelEngine
