/*
 * Runs a stereo echo through one interleaved circular buffer whose write position moves downwards,
 * so older frames lie at higher indices. setParameter sets ramp targets for the levels, while
 * process reads the time, sync, ratio and routing rows itself. placeReaders turns those rows into
 * new read positions when the previous crossfade has ended, and process blends from the old pair
 * to the new one. prepare must come first, as it sizes the line and marks the readers as unset.
 */
#include <modules/effect_stereo_delay.h>

#include <engine/audio/buffer_ops.h>
#include <engine/audio/mix_gains.h>
#include <engine/edition.h>
#include <modules/effect_side_input.h>
#include <modules/ringing_tail.h>
#include <modules/stereo_effect_block.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

/** The shortest delay in samples, whatever the rows say. */
constexpr double shortestDelay = 10.0;
} // namespace

// clang-format off
const Param EffectDelay::table[] = {
    moduleTypeRow ("EffectDelay"),
    effectBypassParam,
    effectModsParam,
    {"Time", nullptr, 0.0, 0.5, 4.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"Sync", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "sec|beats", nullptr},
    {"Feedback", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Feedback Mode", nullptr, 0.0, 0.0, 4.0, 0u, 1, PT::Integer, 0, "Stereo|Cross|Left|Right|Ping Pong", nullptr},
    {"Ratio", nullptr, -50.0, 0.5, 50.0, 0u, 1, PT::Normalized, PK::Balance, nullptr, nullptr},
    {"Dry", "dB", -100.0, 1.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Wet", "dB", -100.0, 0.629960525, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Damping", "kHz", 1.0, 1.0, 20.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Mix", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Input Trim", "dB", -100.0, 1.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectDelay::EffectDelay (void* owner) noexcept : Effect (owner), playEdition (getEdition() == Edition::play)
{
    // One slot per table row in the same order, with null for the three shared leading rows;
    // timeRow = 3 depends on this.
    void* storage[] = {nullptr, nullptr, nullptr, &time,    &sync, &feedback, &feedbackMode,
                       &ratio,  &dry,    &wet,    &damping, &mix,  &inputTrim};
    bindParameters (table, storage);
}

bool EffectDelay::setParameter (int32_t row, const ValueRef& ref)
{
    // Read before the base class stores the new value, since leaving bypass can only be recognised
    // by comparing the two.
    const int32_t bypassBefore = bypass;

    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        case bypassRow:
            // Coming back from a bypass starts from a silent line (in the play edition the echoes
            // left in it sound again).
            if (bypassBefore != 0 && bypass == 0 && !playEdition)
                clearPending = true;

            updateFeedback();
            break;
        case feedbackRow:
            updateFeedback();
            break;
        case dryRow:
            // The target combines the row with the share last set by updateMix, so moving Dry or
            // Wet keeps the current mix.
            dryGain.target = squaredUnit (dry) * mixDry;
            break;
        case wetRow:
            wetGain.target = squaredUnit (wet) * mixWet;
            break;
        case dampingRow:
            if (context != nullptr)
                updateDamping();
            break;
        case mixRow:
            updateMix();
            break;
        case inputTrimRow:
        {
            // Cubed, unlike the squared levels of the other rows: 0.5 gives 0.125.
            const auto v = static_cast<float> (clampNormalised (inputTrim));
            trimGain.target = v * v * v;
            break;
        }
        default:
            break;
    }

    return true;
}

void EffectDelay::updateFeedback() noexcept
{
    // While bypassed the echoes drain during the bus's bypass fade.
    feedbackGain.target = bypass != 0 ? 0.0f : squaredUnit (feedback);
}

void EffectDelay::updateMix() noexcept
{
    // Has to come before the two targets, which both use the shares it sets.
    mixDry = mixGains (static_cast<float> (clampNormalised (mix)), mixWet);
    wetGain.target = squaredUnit (wet) * mixWet;
    dryGain.target = squaredUnit (dry) * mixDry;
}

void EffectDelay::updateDamping() noexcept
{
    // Runs from 1 kHz at 0 to about 20 kHz at 1. At 48 kHz the top gives w = 0.417 and a
    // coefficient near 0.8. The polynomial reaches 1 at about w = 0.548, so the switch to a fully
    // open filter there makes no jump. The context must be set, as it is used without a check.
    const auto kiloHertz = static_cast<float> (std::exp (clampNormalised (damping) * 2.9957));
    const float w = kiloHertz * 1000.0f / context->sampleRate;
    dampingCoefficient = w > 0.548f ? 1.0f : w * (6.2831855f + 18.0f * (w * w - w));
}

void EffectDelay::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    // The floor of 16 frames keeps the shortest delay of 10 inside the line at any sample rate.
    maxDelay = std::max (static_cast<int32_t> (4.0f * engineContext.sampleRate), 16);
    tail.counter = -1;
    tail.length = maxDelay;
    line.setSize (2 * maxDelay, 0);
    filterLeft = filterRight = 0.0f;
    updateDamping();
    // Unset readers together with a finished fade make the next processed block place them anew.
    newLeft = newRight = oldLeft = oldRight = -1;
    progress = 1.0f;
    clearPending = false;
}

void EffectDelay::placeReaders() noexcept
{
    oldLeft = newLeft;
    oldRight = newRight;
    progress = 0.0f;

    const int32_t mode = limitRowInteger (feedbackMode, stereo, pingPong);
    const double base =
        limitRowInteger (sync, 0, 1) != 0 ? 4.0 * context->samplesPerBeat : static_cast<double> (maxDelay);
    // Squaring gives finer steps at short times: the middle of the row is a quarter of the base,
    // one second when not synced.
    const double t = clampNormalised (time);
    const double r = clampNormalised (ratio);
    // Length factor of the shortened side, from 1 with the ratio centred down to 0.5 at either
    // end.
    const double k = 1.0 - std::abs (r - 0.5);
    double d = t * t * base;

    // The two hops of a ping-pong together last twice the delay.
    if (mode == pingPong)
        d = d * 2.0 / (k + 1.0);

    // A tempo that no caller should give (an infinite beat) still ends the halving.
    if (!(d <= 1.0e12))
        d = d == d ? static_cast<double> (maxDelay) : shortestDelay;

    // Halving rather than clamping keeps a synced echo on a binary division of the beat: 300000
    // frames with room for 192000 become 150000.
    while (d > maxDelay)
        d *= 0.5;

    d = std::max (d, shortestDelay);

    const auto shortened = static_cast<int32_t> (k * d);
    const auto full = static_cast<int32_t> (d);
    const int32_t leftDelay = r < 0.5 ? shortened : full;
    const int32_t rightDelay = r < 0.5 ? full : shortened;
    const int32_t length = line.getSize();

    // A delay of maxDelay wraps onto the write position itself. That still works because process
    // reads a slot before overwriting it. The sum is even, so adding 1 below for the right slot
    // cannot pass the end of the line.
    newLeft = (line.position + 2 * leftDelay) % length;
    newRight = (line.position + 2 * rightDelay) % length;

    // "Cross" reads the left echo from the right slot; every other routing reads the right echo
    // there.
    if (mode == cross)
        newLeft += 1;
    else
        newRight += 1;

    // On the first placement there is nothing to fade from, and an index of -1 must not reach the
    // line.
    if (oldLeft < 0 || oldRight < 0)
    {
        oldLeft = newLeft;
        oldRight = newRight;
    }
}

void EffectDelay::process (AudioBus& bus, int32_t frames)
{
    const int n = effectBlockLength (frames);
    const uint32_t channelMask = stereoChannelMask (bus);

    if (context == nullptr || n == 0 || channelMask == 0 || line.getData() == nullptr)
        return;

    float* data = line.getData();
    const int32_t length = line.getSize();

    if (clearPending)
    {
        clearPending = false;
        std::fill_n (data, length, 0.0f);

        // The readers keep their distances from the write position, which starts again at 0.
        for (int32_t* reader : {&newLeft, &newRight, &oldLeft, &oldRight})
        {
            // Moves each reader by the same amount as the write position, so delays and left or
            // right slots are kept: position 100 and reader 40 in a line of 1000 give 940.
            if (*reader >= 0)
                *reader = (*reader - line.position + length) % length;
        }

        line.position = 0;
    }

    // Taken now because the end of this method marks the channels as used, which would hide a
    // silent input.
    const bool hadInput = (bus.usedMask & 3u) != 0;
    bool wasIdle = false;

    if (!tail.startBlock (bus, n, wasIdle))
        return;

    if (wasIdle)
    {
        for (auto* ramp : {&trimGain, &feedbackGain, &dryGain, &wetGain})
        {
            // After an idle stretch the levels start at their targets instead of gliding from
            // stale values, and the finished fade lets the readers be placed in this block.
            ramp->current = ramp->target;
            ramp->step = 0.0f;
        }

        progress = 1.0f;
    }

    const float rate = minuteFactor;

    for (auto* ramp : {&trimGain, &feedbackGain, &dryGain, &wetGain})
        ramp->start (rate);

    // A running fade is never retargeted; changes made meanwhile wait until it ends. With
    // unchanged rows the new pair matches the old one and the fade is inaudible.
    if (progress >= 1.0f)
        placeReaders();

    // A 50 ms fade, shortened to end with the block that would overrun it, so that the next
    // block takes up any change.
    float step = 20.0f * context->samplePeriod;

    if (static_cast<float> (n) * step + progress > 1.0f)
        step = (1.0001f - progress) / static_cast<float> (n);

    const int32_t mode = limitRowInteger (feedbackMode, stereo, pingPong);
    const auto channels = writableChannels (bus, spare, n);
    float* left = channels.left;
    float* right = channels.right;
    const float coefficient = dampingCoefficient;
    int32_t write = line.position;

    for (int i = 0; i < n; ++i)
    {
        // Both inputs are read before any output is written, as the channels may share the spare
        // buffer.
        const float inLeft = left[i];
        const float inRight = right[i];
        progress += step;

        const float previousLeft = data[oldLeft];
        const float previousRight = data[oldRight];
        // The damping filter sits inside the feedback loop, so each repeat is duller than the one
        // before.
        filterLeft += (previousLeft + (data[newLeft] - previousLeft) * progress - filterLeft) * coefficient;
        filterRight +=
            (previousRight + (data[newRight] - previousRight) * progress - filterRight) * coefficient;
        const float echoLeft = filterLeft;
        const float echoRight = filterRight;

        trimGain.current += trimGain.step;
        feedbackGain.current += feedbackGain.step;
        const float trim = trimGain.current;
        const float fb = feedbackGain.current;

        if (mode == pingPong)
        {
            // The mono input enters the left slot, passes undiminished to the right slot after one
            // hop, and returns after the second. fb is applied twice there, once for each hop:
            // with fb = 0.5 the echoes run 1, 1, 0.25, 0.25. The small offset keeps the loop out
            // of denormal numbers.
            data[write] = (inLeft + inRight) * trim * 0.5f + fb * fb * echoRight + 1.0e-8f;
            data[write + 1] = echoLeft + 1.0e-8f;
        }
        else
        {
            // "Cross" needs no case here, since its readers are already swapped: echoLeft then
            // comes from the right slot.
            data[write] = inLeft * trim + fb * (mode == rightOnly ? echoRight : echoLeft) + 1.0e-8f;
            data[write + 1] = inRight * trim + fb * (mode == leftOnly ? echoLeft : echoRight) + 1.0e-8f;
        }

        dryGain.current += dryGain.step;
        wetGain.current += wetGain.step;
        left[i] = dryGain.current * inLeft + wetGain.current * echoLeft;
        right[i] = dryGain.current * inRight + wetGain.current * echoRight;

        // Everything moves together, which keeps the delays constant. The line's length is even,
        // so wrapping preserves the slot: 0 goes to length - 2 and 1 to length - 1.
        for (int32_t* position : {&write, &newLeft, &newRight, &oldLeft, &oldRight})
        {
            *position -= 2;

            if (*position < 0)
                *position += length;
        }
    }

    line.position = write;
    bus.usedMask |= channelMask;

    if (!hadInput)
        holdTailWhileRinging (tail, bus, channelMask, n);
}

} // namespace OndrelEngine
