/*
 * Three voice filters that weight and combine channels: a stereo matrix, a fold of up to eight
 * channels to stereo, and a gain with channel trims. Parameters live in the module and are shared
 * by its voices, while startVoice sets up a state per voice that processVoice then works on in
 * place. The matrix fixes its gains in a voice's first block, the downmix glides each voice
 * towards shared targets, and the gain ramps linearly across a block. The downmix can also add its
 * result to an output bus, leaving the voice's own audio as it was.
 */
#include <modules/filter_channel_utils.h>

#include <engine/containers/group.h>
#include <engine/engine_context.h>
#include <engine/voice/play_host.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;
using PF = ParameterFlags;

constexpr int32_t threeDecimals = 24;

/** A plain percentage of a state text held to -100..100, NaN giving 0. */
float limitPercent (double value) noexcept
{
    return value >= -100.0 ? (value <= 100.0 ? static_cast<float> (value) : 100.0f)
                           : (value < -100.0 ? -100.0f : 0.0f);
}

//==============================================================================
struct MatrixState
{
    float sums[2]; ///< Left, Right
    FilterMatrix::Gains gains;
    // Set at voice start and cleared by the first block, which works out the gains.
    bool compute;
    bool identity;
};

struct DownmixState
{
    float sums[1]; ///< unused: the module has no modulation targets
    // The gains this voice has reached on its way to the module's shared targets.
    float currentLeft[8], currentRight[8];
    /** The voice's fade level when the voice sends to a bus, else null. */
    const float* fade;
    // The share of the remaining distance covered per sample: 10 ms at 44.1 kHz gives 1/441, and 1
    // means no smoothing.
    float coefficient;
    Voice* voice;
};

struct GainState
{
    float sums[1]; ///< Level (a factor)
    // The gain the last block ended on, without the inverted sign; a negative value means that no
    // block has run yet.
    float previousGain;
};

#define OE_CHANNEL_ROW(name, def)                                                                            \
    {                                                                                                        \
        name, "%", -100.0, def, 100.0, 0u, 1, PT::Real, threeDecimals, nullptr, nullptr                      \
    }
} // namespace

//==============================================================================
const Param FilterMatrix::table[] = {
    moduleTypeRow ("FilterMatrix"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Mode", nullptr, 0.0, 0.0, 4.0, 0u, 1, PT::Integer, 0, "Mix|Pan|M-S|L+R|L-R", nullptr},
    {"Left", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Right", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};

FilterMatrix::FilterMatrix (void* owner) noexcept : RoutedFilter (owner)
{
    void* storage[] = {nullptr, nullptr, nullptr, &mode, &left, &right};
    bindParameters (table, storage);
}

int32_t FilterMatrix::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (MatrixState));
}

// The result holds the gains from left to left, left to right, right to left and right to right,
// in that order. The default case is the plain mix, where l and r set how much of the right input
// each output takes: 0 and 1 leave the signal unchanged.
FilterMatrix::Gains FilterMatrix::gainsFor (int32_t modeNumber, float l, float r) noexcept
{
    switch (modeNumber)
    {
        case panMode:
        {
            // Lifts the middle of the pan: at 0.5 the extra is 0.208, so both sides get 0.708,
            // about -3 dB, instead of 0.5. At 0 and 1 it vanishes, so the ends stay exact.
            const float f = 0.8318f * (l - l * l);
            const float g = 0.8318f * (r - r * r);
            return {1.0f - l + f, l + f, 1.0f - r + g, r + g};
        }
        case midSideMode:
            // The left output is l * x + r * y and the right l * x - r * y, so the first channel
            // is read as mid and the second as side.
            return {l, l, r, -r};
        case sumMode:
            // The second output gets nothing, as processVoice reduces the voice to one channel in
            // this mode and in the next.
            return {l, 0.0f, r, 0.0f};
        case differenceMode:
            return {l, 0.0f, -r, 0.0f};
        default:
            return {1.0f - l, 1.0f - r, l, r};
    }
}

void FilterMatrix::startVoice (void*& slotState, Voice& voice, float) noexcept
{
    // The gains cannot be worked out yet, since they include modulation sums that the first block
    // reads.
    if (auto* state = startState<MatrixState> (slotState, voice))
        state->compute = true;
}

void FilterMatrix::processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept
{
    auto* state = static_cast<MatrixState*> (slotState);

    if (state == nullptr)
        return;

    // The gains hold for the voice's life: later changes reach only new voices.
    if (state->compute)
    {
        // This happens ahead of the bypass test, so a voice that starts bypassed also fixes its
        // gains in its first block.
        state->compute = false;
        const float l = clampUnit (static_cast<float> (left) + state->sums[0]);
        const float r = clampUnit (static_cast<float> (right) + state->sums[1]);
        state->gains = gainsFor (mode, l, r);
        const auto& g = state->gains;
        // Remembered so that a matrix that changes nothing costs no sample loop. Exact comparison
        // is enough, since positions of exactly 0 and 1 give exact gains.
        state->identity = (mode == mixMode || mode == panMode) && g.ll == 1.0f && g.lr == 0.0f &&
                          g.rl == 0.0f && g.rr == 1.0f;
    }

    // Cleared on every block, also when the gains are already fixed and the sums go unread.
    resetModulationSums (parameters, state->sums);

    if (bypass != 0 || channels < 2 || state->identity)
        return;

    if (mode == sumMode || mode == differenceMode)
        channels = 1;

    const auto g = state->gains;
    float* a = work.channels[0];
    float* b = work.channels[1];

    for (int i = 0; i < frames; ++i)
    {
        // Both inputs are read before either is overwritten, since the outputs go into the same
        // buffers.
        const float x = a[i], y = b[i];
        a[i] = g.ll * x + g.rl * y;
        b[i] = g.lr * x + g.rr * y;
    }
}

//==============================================================================
const Param FilterDownmix::table[] = {
    moduleTypeRow ("FilterDownmix"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Smoothing", "ms", 0.0, 10.0, 100.0, 0u, 1, PT::Real, PK::Decimals1, nullptr, nullptr},
    {"Smooth Start", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    OE_CHANNEL_ROW ("Ch1 L", 100.0),
    OE_CHANNEL_ROW ("Ch1 R", 0.0),
    OE_CHANNEL_ROW ("Ch2 L", 0.0),
    OE_CHANNEL_ROW ("Ch2 R", 100.0),
    OE_CHANNEL_ROW ("Ch3 L", 0.0),
    OE_CHANNEL_ROW ("Ch3 R", 0.0),
    OE_CHANNEL_ROW ("Ch4 L", 0.0),
    OE_CHANNEL_ROW ("Ch4 R", 0.0),
    OE_CHANNEL_ROW ("Ch5 L", 0.0),
    OE_CHANNEL_ROW ("Ch5 R", 0.0),
    OE_CHANNEL_ROW ("Ch6 L", 0.0),
    OE_CHANNEL_ROW ("Ch6 R", 0.0),
    OE_CHANNEL_ROW ("Ch7 L", 0.0),
    OE_CHANNEL_ROW ("Ch7 R", 0.0),
    OE_CHANNEL_ROW ("Ch8 L", 0.0),
    OE_CHANNEL_ROW ("Ch8 R", 0.0),
    {"To Bus", nullptr, 0.0, 0.0, 999.0, 0u, 1, PT::Integer, 0, "-", nullptr},
    endOfParams,
};

FilterDownmix::FilterDownmix (void* owner) noexcept : RoutedFilter (owner)
{
    // Five leading rows, sixteen gains and the bus row make 22 slots, in the order of the table.
    void* storage[22] = {nullptr, nullptr, nullptr, &smoothing, &smoothStart};

    for (int i = 0; i < 16; ++i)
        storage[firstGainRow + i] = &channelGains[i];

    storage[toBusRow] = &toBus;
    bindParameters (table, storage);
}

bool FilterDownmix::setParameter (int32_t row, const ValueRef& ref)
{
    if (!VoiceFilterBase::setParameter (row, ref))
        return false;

    // The gain rows alternate left and right per channel: index 5 is odd and 5 / 2 = 2, so it sets
    // the right gain of the third channel. The percentage becomes a factor from -1 to 1 here,
    // which saves the audio loop the conversion.
    if (row >= firstGainRow && row < firstGainRow + 16)
    {
        const int32_t index = row - firstGainRow;
        const float gain = limitPercent (channelGains[index]) * 0.01f;
        (index % 2 == 0 ? targetLeft : targetRight)[index / 2] = gain;
    }

    return true;
}

int32_t FilterDownmix::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (DownmixState));
}

void FilterDownmix::prepare (EngineContext& engineContext, int, int, int) noexcept
{
    context = &engineContext;
}

void FilterDownmix::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    auto* state = startState<DownmixState> (slotState, voice);

    if (state == nullptr)
        return;

    state->voice = &voice;

    for (int i = 0; i < 8; ++i)
    {
        // With Smooth Start on, the voice fades in from silence; otherwise it begins at the
        // targets and only later changes glide.
        state->currentLeft[i] = smoothStart != 0 ? 0.0f : targetLeft[i];
        state->currentRight[i] = smoothStart != 0 ? 0.0f : targetRight[i];
    }

    // A tiny smoothing time would make the coefficient overshoot: it is at most one step.
    state->coefficient =
        smoothing > 0.0 ? std::min (1.0f, static_cast<float> (samplePeriod / (smoothing * 0.001))) : 1.0f;
    // Decided at voice start: a voice begun without a bus has no fade pointer, and if a bus is
    // chosen later it sends at full level.
    state->fade = toBus != 0 ? &voice.fadeLevel : nullptr;
}

void FilterDownmix::processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept
{
    auto* state = static_cast<DownmixState*> (slotState);

    if (state == nullptr || bypass != 0)
        return;

    // Channels the voice does not have are neither read nor glided; their gains wait where they
    // are.
    const int k = std::clamp (channels, 0, 8);
    const float c = state->coefficient;
    float* currentLeft = state->currentLeft;
    float* currentRight = state->currentRight;

    if (toBus == 0)
    {
        for (int s = 0; s < frames; ++s)
        {
            float outLeft = 0.0f, outRight = 0.0f;

            for (int i = 0; i < k; ++i)
            {
                // The targets are read for each sample, so a change made while the voice sounds is
                // approached smoothly from the current gain.
                if (currentLeft[i] != targetLeft[i])
                    currentLeft[i] += (targetLeft[i] - currentLeft[i]) * c;

                if (currentRight[i] != targetRight[i])
                    currentRight[i] += (targetRight[i] - currentRight[i]) * c;

                outLeft += currentLeft[i] * work.channels[i][s];
                outRight += currentRight[i] * work.channels[i][s];
            }

            // Written only after the inner loop has read the channels, because the first two are
            // inputs as well.
            work.channels[0][s] = outLeft;
            work.channels[1][s] = outRight;
        }

        // The fold always leaves stereo, even from a mono voice, whose first channel then feeds
        // both sides.
        channels = 2;
    }
    else
    {
        // FX bus "To Bus", or the instrument's default output (without the master gain).
        auto* host = state->voice->group != nullptr ? state->voice->group->playHost : nullptr;
        bool isFxBus = false;
        // Bus 3 is looked up as -3, and anything below 1 as 0.
        auto* bus = host != nullptr ? host->findOutputBus (toBus >= 1 ? -toBus : 0, isFxBus) : nullptr;
        // The voice's frames start partway into the engine block, so they are written from that
        // offset, and the count is cut to what remains of the block.
        const int offset =
            context != nullptr ? std::clamp (context->blockOffset, 0, EngineContext::engineBlockSize) : 0;
        const int count = std::min (frames, EngineContext::engineBlockSize - offset);
        const float f = state->fade != nullptr ? std::max (*state->fade, 0.0f) : 1.0f;

        // Without a stereo bus to write to, the block ends here with the gains not moved.
        if (bus == nullptr || bus->channels < 2 || bus->channelPointers[0] == nullptr ||
            bus->channelPointers[1] == nullptr)
            return;

        // Marks the bus's first two channels as holding signal.
        bus->usedMask |= 3u;
        float* outLeft = bus->channelPointers[0] + offset;
        float* outRight = bus->channelPointers[1] + offset;

        for (int s = 0; s < count; ++s)
        {
            for (int i = 0; i < k; ++i)
            {
                // The fade scales the target and not the output, so a change of the fade is
                // smoothed by the same glide.
                const float left = targetLeft[i] * f, right = targetRight[i] * f;

                if (currentLeft[i] != left)
                    currentLeft[i] += (left - currentLeft[i]) * c;

                if (currentRight[i] != right)
                    currentRight[i] += (right - currentRight[i]) * c;

                // Added on top of what the bus already holds; the voice's own buffers and channel
                // count stay untouched.
                outLeft[s] += currentLeft[i] * work.channels[i][s];
                outRight[s] += currentRight[i] * work.channels[i][s];
            }
        }
    }

    for (int i = 0; i < 8; ++i)
    {
        // The glide covers a fraction of the distance each time and may never quite arrive.
        // Snapping the last tiny rest makes the comparisons in the loops succeed, so settled gains
        // need no more arithmetic.
        if (std::abs (currentLeft[i] - targetLeft[i]) <= 1.0e-7f)
            currentLeft[i] = targetLeft[i];

        if (std::abs (currentRight[i] - targetRight[i]) <= 1.0e-7f)
            currentRight[i] = targetRight[i];
    }
}

//==============================================================================
const Param FilterGain::table[] = {
    moduleTypeRow ("FilterGain"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Level", "dB", -100.0, 0.629960525, 12.04, PF::Modulated, 1, PT::Normalized, PK::Fader, nullptr,
     nullptr},
    {"Invert Phase", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    OE_CHANNEL_ROW ("Ch1 Trim", 100.0),
    OE_CHANNEL_ROW ("Ch2 Trim", 100.0),
    OE_CHANNEL_ROW ("Ch3 Trim", 100.0),
    OE_CHANNEL_ROW ("Ch4 Trim", 100.0),
    OE_CHANNEL_ROW ("Ch5 Trim", 100.0),
    OE_CHANNEL_ROW ("Ch6 Trim", 100.0),
    OE_CHANNEL_ROW ("Ch7 Trim", 100.0),
    OE_CHANNEL_ROW ("Ch8 Trim", 100.0),
    endOfParams,
};

FilterGain::FilterGain (void* owner) noexcept : RoutedFilter (owner)
{
    void* storage[13] = {nullptr, nullptr, nullptr, &level, &invertPhase};

    // Slots 5 to 12 are the trims, following the order of the table's rows.
    for (int i = 0; i < 8; ++i)
        storage[5 + i] = &trims[i];

    bindParameters (table, storage);
}

int32_t FilterGain::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (GainState));
}

void FilterGain::startVoice (void*& slotState, Voice& voice, float) noexcept
{
    // No gain can be negative, so -1 makes the first block start straight at its target instead of
    // ramping up.
    if (auto* state = startState<GainState> (slotState, voice))
        state->previousGain = -1.0f;
}

void FilterGain::processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept
{
    auto* state = static_cast<GainState*> (slotState);

    if (state == nullptr)
        return;

    // Bypassed, the gain falls to 0, so that leaving bypass is silent for a block, then ramps.
    if (bypass != 0)
    {
        state->sums[0] = 0.0f;
        state->previousGain = 0.0f;
        return;
    }

    const float a = state->sums[0];
    const auto v = static_cast<float> (clampNormalised (level));
    // The cubic fader curve: the default 0.62996 cubed is 0.25, which gives exactly unity, and
    // full travel gives 4, or 12.04 dB. A modulation factor that is negative or NaN gives silence.
    const float target = a > 0.0f ? 4.0f * v * v * v * a : 0.0f;
    const float previous = state->previousGain;
    float gain = previous >= 0.0f ? previous : target;
    // From 0 to 1 over 64 frames the step is 1/64. The last sample then gets 63/64 and the next
    // block starts at the target, so the ramp joins without a repeated value. With no frames the
    // division is skipped.
    float step = previous >= 0.0f && frames > 0 && target != previous
                     ? (target - previous) / static_cast<float> (frames)
                     : 0.0f;
    // Stored before the sign is flipped below, because a negative value would read as a voice that
    // has not run yet.
    state->previousGain = target;
    state->sums[0] = 1.0f;

    // Gain and step flip together, so the ramp keeps its shape; switching the inversion itself is
    // not smoothed.
    if (invertPhase != 0)
    {
        gain = -gain;
        step = -step;
    }

    const int k = std::clamp (channels, 0, VoiceWorkBuffers::maxChannels);

    for (int c = 0; c < k; ++c)
    {
        // The trim is read once per block and applied without a ramp, and a negative one inverts
        // its channel.
        const float trim = limitPercent (trims[c]) * 0.01f;
        // Each channel runs the same ramp from its beginning.
        float g = gain;
        float* samples = work.channels[c];

        for (int i = 0; i < frames; ++i)
        {
            samples[i] *= trim * g;
            g += step;
        }
    }
}

} // namespace OndrelEngine
