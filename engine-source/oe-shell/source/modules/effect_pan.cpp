/*
 * Places signals in the stereo or surround field with three independent effects. The stereo and
 * surround panners turn their parameters into target gains in updateTargets, and process glides
 * the running gains toward them; a tailCounter of -1 marks them idle, and the next block with
 * signal then starts at the targets. The stereo one rewrites its own bus, while the surround one
 * only reads its bus and writes to another. The width effect instead reads a delay line at two
 * points and crossfades between them, taking up new settings only when a crossfade ends.
 */
#include <modules/effect_pan.h>

#include <engine/audio/buffer_ops.h>
#include <engine/containers/effect_bus.h>
#include <engine/edition.h>
#include <engine/instrument.h>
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

/** The fader law of the "Gain" rows: 4 x³ (unity at 0.63). */
float faderGain (double value) noexcept
{
    // The top value 1 gives 4, the 12.04 dB at which the Gain rows end, and 0 gives exactly 0, so
    // the signal is fully off there.
    const auto x = static_cast<float> (clampNormalised (value));
    return 4.0f * x * x * x;
}

/** Turns on the ramp of each value and says whether any of them moves. */
bool startRamps (std::initializer_list<ValueRamp*> ramps, float rate) noexcept
{
    bool moving = false;

    // start has to stand left of the ||: with moving first, the short circuit would skip the
    // remaining ramps as soon as one of them moves.
    for (auto* ramp : ramps)
        moving = ramp->start (rate) || moving;

    return moving;
}
} // namespace

//==============================================================================
// clang-format off
const Param EffectPan::table[] = {
    moduleTypeRow ("EffectPan"),
    effectBypassParam,
    effectModsParam,
    {"Width", "%", 0.0, 0.6666667, 150.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Pan", nullptr, -100.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Pan, nullptr, nullptr},
    {"Swap Channels", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Invert Phase", nullptr, 0.0, 0.0, 3.0, 0u, 1, PT::Integer, 0, "Off|On|Left Only|Right Only", nullptr},
    {"Gain", "dB", -100.0, 0.629960525, 12.04, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectPan::EffectPan (void* owner) noexcept : Effect (owner), playEdition (getEdition() == Edition::play)
{
    // Entry i belongs to row i of the table, so both have to keep the same order; the first three
    // rows get no storage here.
    void* storage[] = {nullptr, nullptr, nullptr, &width, &pan, &swap, &invert, &gain};
    bindParameters (table, storage);
}

bool EffectPan::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    updateTargets();
    return true;
}

void EffectPan::updateTargets() noexcept
{
    const auto w = static_cast<float> (clampNormalised (width));
    const auto px = static_cast<float> (clampNormalised (pan));
    const bool swapped = limitRowInteger (swap, 0, 1) != 0;
    const int32_t inversion = limitRowInteger (invert, invertOff, invertRight);
    const float g = faderGain (gain);
    const float e = 2.0f * px;

    // Width 100 % puts the inputs at 0 and 1, 0 % both in the middle, 150 % beyond the ends.
    float a = swapped ? 0.5f + 0.75f * w : 0.5f - 0.75f * w;
    float b = swapped ? 0.5f - 0.75f * w : 0.5f + 0.75f * w;

    // Pan moves both positions toward one end; a position at or beyond that end stays.
    for (float* q : {&a, &b})
    {
        // With px = 0.75 and full width, e - 1 is 0.5: a goes from 0 to 0.5 and b stays at 1. With
        // px = 0.25, e is 0.5: b goes from 1 to 0.5 and a stays at 0. In the middle e is 1 and
        // nothing moves.
        if (px > 0.5f)
        {
            if (*q < 1.0f)
                *q += (e - 1.0f) * (1.0f - *q);
        }
        else if (*q > 0.0f)
        {
            *q *= e;
        }
    }

    // The sign belongs to the input, not the output: "Left Only" flips the left input in both
    // outputs, also after a swap.
    const float gL = inversion == invertBoth || inversion == invertLeft ? -g : g;
    const float gR = inversion == invertBoth || inversion == invertRight ? -g : g;
    // A position outside 0..1 gives one negative gain. At 150 % width a is -0.25, which makes ll
    // about 0.99 and lr about -0.51 at unity gain, so the left input is subtracted on the right.
    ll.target = panLawFirst (a) * gL;
    lr.target = panLawSecond (a) * gL;
    rl.target = panLawFirst (b) * gR;
    rr.target = panLawSecond (b) * gR;
}

void EffectPan::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tailCounter = -1;
    levels.clear();
}

void EffectPan::process (AudioBus& bus, int32_t frames)
{
    const int n = effectBlockLength (frames);
    const uint32_t channelMask = stereoChannelMask (bus);

    if (context == nullptr || n == 0 || channelMask == 0)
        return;

    const float meterRate = 0.5f * minuteFactor;

    // Without signal only a falling meter keeps the bus running.
    if ((bus.usedMask & 3u) == 0)
    {
        if (meter != nullptr && levels.decay (n, meterRate) > 1.0e-4)
        {
            bus.usedMask |= channelMask;
        }
        else
        {
            if (!playEdition)
                levels.clear();

            // Reached only once the meter has fallen or there is none. While it still falls the
            // counter stays, and a returning signal glides on from the current gains instead of
            // jumping.
            tailCounter = -1;
        }

        showOnMeter (levels.levels, levels.numLevels);
        return;
    }

    if (tailCounter < 0)
    {
        // After idling there is nothing to glide from, so the matrix starts at its targets;
        // parameter changes made in silence are not heard as a sweep.
        for (auto* value : {&ll, &lr, &rl, &rr})
        {
            value->current = value->target;
            value->step = 0.0f;
        }
    }

    tailCounter = 0;
    const bool moving = startRamps ({&ll, &lr, &rl, &rr}, minuteFactor);
    const auto channels = writableChannels (bus, spare, n);
    float* left = channels.left;
    float* right = channels.right;

    if (moving)
    {
        for (int i = 0; i < n; ++i)
        {
            ll.current += ll.step;
            lr.current += lr.step;
            rl.current += rl.step;
            rr.current += rr.step;
            // Both inputs are held first, because the left output overwrites the sample that the
            // right output still needs.
            const float l = left[i], r = right[i];
            left[i] = ll.current * l + rl.current * r;
            right[i] = lr.current * l + rr.current * r;
        }

        bus.usedMask |= channelMask;
    }
    else if (std::abs (lr.current) + std::abs (rl.current) >= 1.0e-6f)
    {
        for (int i = 0; i < n; ++i)
        {
            const float l = left[i], r = right[i];
            left[i] = ll.current * l + rl.current * r;
            right[i] = lr.current * l + rr.current * r;
        }

        bus.usedMask |= channelMask;
    }
    else
    {
        // Without crossfeed each channel depends only on itself, so a silent one stays silent and
        // usedMask needs no new bits, unlike in the two branches above.
        copyWithGain (left, left, n, ll.current, 0.0f);
        copyWithGain (right, right, n, rr.current, 0.0f);
    }

    if (meter != nullptr)
    {
        // The levels are fitted to the meter's value count before they are measured. The bus
        // already holds the result here, so the meter shows the level after the matrix.
        levels.fitTo (meter->valueCount);
        levels.update (bus, n, meterRate, 1.0f);
        showOnMeter (levels.levels, levels.numLevels);
    }
}

//==============================================================================
// clang-format off
const Param EffectSurroundPan::table[] = {
    moduleTypeRow ("EffectSurroundPan"),
    effectBypassParam,
    effectModsParam,
    {"Input Channel", nullptr, 0.0, 0.0, 7.0, 0u, 1, PT::Integer, 0, "1|2|3|4|5|6|7|8", nullptr},
    {"Pan", nullptr, -100.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Pan, nullptr, nullptr},
    {"Rear", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Gain", "dB", -100.0, 0.629960525, 12.04, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Output", nullptr, -999.0, 0.0, 999.0, 0u, 1, PT::Integer, PK::Output, nullptr, nullptr},
    {"Channel Layout", nullptr, 0.0, 0.0, 2.0, 0u, 1, PT::Integer, 0,
     "L R C LFE Ls Rs|L R Ls Rs C LFE|L C R Ls Rs LFE", nullptr},
    endOfParams,
};
// clang-format on

const int32_t EffectSurroundPan::speakerChannels[3][4] = {{0, 1, 4, 5}, {0, 1, 2, 3}, {0, 2, 3, 4}};

EffectSurroundPan::EffectSurroundPan (void* owner) noexcept : Effect (owner)
{
    void* storage[] = {nullptr, nullptr, nullptr, &inputChannel, &pan, &rear, &gain, &output, &channelLayout};
    bindParameters (table, storage);
}

bool EffectSurroundPan::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        case inputChannelRow:
            // A stored channel beyond the bus's eight would shift the mask past its bits.
            inputMask = 1u << limitRowInteger (inputChannel, 0, AudioBus::maxChannels - 1);
            break;
        case panRow:
        case rearRow:
        case gainRow:
            updateTargets();
            break;
        // Output and Channel Layout need no work here, since process reads both afresh in every
        // block.
        default:
            break;
    }

    return true;
}

void EffectSurroundPan::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tailCounter = -1;
}

void EffectSurroundPan::updateTargets() noexcept
{
    const auto p = static_cast<float> (clampNormalised (pan));
    const auto r = static_cast<float> (clampNormalised (rear));
    const float g = faderGain (gain);
    // The four gains are products of two pan laws. Pan in the middle, Rear 0 and unity gain give
    // 0.707 to each front speaker and 0 to the rear; Rear at one half gives 0.5 to all four.
    const float left = panLawFirst (p) * g, right = panLawSecond (p) * g;
    const float front = panLawFirst (r), back = panLawSecond (r);
    targets[0] = left * front;
    targets[1] = right * front;
    targets[2] = left * back;
    targets[3] = right * back;
}

void EffectSurroundPan::process (AudioBus& bus, int32_t frames)
{
    const int n = effectBlockLength (frames);
    const int source = limitRowInteger (inputChannel, 0, AudioBus::maxChannels - 1);

    if (context == nullptr || n == 0)
        return;

    // A silent or absent input channel puts the effect back to idle, so the next signal starts at
    // the targets. The range check has to come before the pointer is read.
    if ((bus.usedMask & inputMask) == 0 || source >= bus.channels || bus.channelPointers[source] == nullptr)
    {
        tailCounter = -1;
        return;
    }

    float factor = 1.0f;
    auto* destination = sendDestination (*this, output, factor);

    if (destination == nullptr)
        return;

    if (tailCounter < 0)
    {
        // The send factor is part of the running gain, as it is of the goal below; leaving it out
        // would make the first block glide from a wrong level.
        for (int k = 0; k < 4; ++k)
            gains[k] = factor * targets[k];
    }

    tailCounter = 0;
    const auto* layout = speakerChannels[limitRowInteger (channelLayout, 0, 2)];
    const float* input = bus.channelPointers[source];

    for (int k = 0; k < 4; ++k)
    {
        // A corner that is off and has finished fading leaves the destination and its mask
        // untouched.
        if (targets[k] == 0.0f && gains[k] == 0.0f)
            continue;

        const float goal = factor * targets[k];
        float step = 0.0f;

        // The step is a fraction of the remaining distance, so the gain nears its goal without
        // landing on it. Snapping within 1e-6 lets a gain headed for 0 become exactly 0, which the
        // skip above depends on.
        if (std::abs (goal - gains[k]) > 1.0e-6f)
            step = (goal - gains[k]) * minuteFactor;
        else
            gains[k] = goal;

        const int channel = layout[k];

        // A destination with fewer channels than the layout's speakers loses those corners.
        if (channel >= destination->channels || destination->channelPointers[channel] == nullptr)
            continue;

        float* out = destination->channelPointers[channel];
        const uint32_t bit = 1u << channel;

        // A channel whose bit is set already carries signal and is added to. Otherwise its old
        // contents do not count, so the first writer replaces them and sets the bit.
        if ((destination->usedMask & bit) != 0)
        {
            gains[k] = mixWithGain (out, input, n, gains[k], step);
        }
        else
        {
            destination->usedMask |= bit;
            gains[k] = copyWithGain (out, input, n, gains[k], step);
        }
    }
}

//==============================================================================
// clang-format off
const Param EffectWidth::table[] = {
    moduleTypeRow ("EffectWidth"),
    effectBypassParam,
    effectModsParam,
    {"Delay", "ms", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"Trim", "dB", -6.0, 0.5, 6.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectWidth::EffectWidth (void* owner) noexcept : Effect (owner)
{
    void* storage[] = {nullptr, nullptr, nullptr, &delay, &trim};
    bindParameters (table, storage);
}

bool EffectWidth::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    if (row == delayRow)
    {
        // The square gives finer control over short delays: 0.5 is 25 ms and 1 is 100 ms. process
        // picks up the new value at its next crossfade.
        const double x = clampNormalised (delay);
        delaySeconds = 0.1 * x * x;
    }
    else if (row == trimRow)
    {
        // 0.5 to 2: ±6 dB.
        trimGain = static_cast<float> (std::exp ((clampNormalised (trim) - 0.5) * 1.38629));
    }

    return true;
}

void EffectWidth::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    // At 48 kHz this is 5280 samples, against 4800 for the longest delay. The tail gets the same
    // length, so the effect runs on until the delayed signal has left the line.
    const auto length = std::max (static_cast<int32_t> (0.11f * engineContext.sampleRate), 1);
    tail.counter = -1;
    tail.length = length;
    buffer.setSize (length, 0);
    newGain = oldGain = 0.0f;
    position = 0.0f;
}

void EffectWidth::process (AudioBus& bus, int32_t frames)
{
    const int n = effectBlockLength (frames);

    if (context == nullptr || n == 0 || bus.channels < 2 || buffer.getData() == nullptr)
        return;

    bool wasIdle = false;

    if (!tail.startBlock (bus, n, wasIdle))
        return;

    const int32_t length = buffer.getSize();
    // The longest delay (100 ms) stays inside the 110 ms buffer.
    const auto distance = [this, length]
    { return std::clamp (static_cast<int32_t> (context->sampleRate * delaySeconds), 0, length - 1); };

    if (wasIdle)
    {
        // Both read points start equal, so the first crossfade blends two identical reads and no
        // old setting is heard.
        newGain = oldGain = trimGain;
        position = 0.0f;
        newDistance = oldDistance = distance();
    }

    float* data = buffer.getData();
    float* samples = bus.channelPointers[1];
    int32_t write = buffer.position;

    for (int i = 0; i < n; ++i)
    {
        // At 1 the output comes wholly from the new point, so making it the old one causes no
        // jump. Settings changed during a crossfade wait for this moment. Subtracting 1 instead of
        // resetting keeps the overshoot, and with it the average crossfade time.
        if (position >= 1.0f)
        {
            oldGain = newGain;
            newGain = trimGain;
            oldDistance = newDistance;
            newDistance = distance();
            position -= 1.0f;
        }

        // The line is written downwards, so higher indices hold older samples.
        if (--write < 0)
            write = length - 1;

        // Written before the reads, so a distance of 0 returns the current sample. It also saves
        // the input before samples[i] is overwritten.
        data[write] = samples[i];
        // write and the distances are at most length - 1, so a sum passes the end by less than one
        // length and a single subtraction wraps it.
        const int32_t oldAt = write + oldDistance, newAt = write + newDistance;
        const float o = data[oldAt >= length ? oldAt - length : oldAt] * oldGain;
        const float v = data[newAt >= length ? newAt - length : newAt] * newGain;
        samples[i] = o + (v - o) * position;
        position += minuteFactor;
    }

    buffer.position = write;
    bus.usedMask |= 3u;
}

} // namespace OndrelEngine
