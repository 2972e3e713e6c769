#pragma once

#include <engine/audio/float_buffer.h>
#include <engine/audio_bus.h>
#include <engine/containers/peak_meter.h>
#include <engine/effect.h>
#include <engine/engine_context.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{

/** The pan law of the stereo and surround placers: a position 0..1 gives the gains 1 − p + w(p)
    and p + w(p) with w(p) = 0.8284 (p − p²): 1 and 0 at the ends, 0.7071 each in the middle. */
inline float panLawFirst (float p) noexcept
{
    return 1.0f - p + 0.8284f * (p - p * p);
}

inline float panLawSecond (float p) noexcept
{
    return p + 0.8284f * (p - p * p);
}

//==============================================================================
/** "EffectPan": a smoothed 2 × 2 matrix on channels 0 and 1 that sets the stereo width, pans,
    swaps, inverts and scales. */
class EffectPan final : public Effect
{
public:
    explicit EffectPan (void* parent) noexcept;
    ~EffectPan() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    /** Also clears the meter levels. */
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        widthRow = 3,
        panRow,
        swapRow,
        invertRow,
        gainRow
    };

    enum Invert : int32_t
    {
        invertOff = 0,
        invertBoth,
        invertLeft,
        invertRight
    };

    static const Param table[];

    double width = 0.6666667, pan = 0.5;
    int32_t swap = 0, invert = invertOff;
    double gain = 0.629960525;

    /** Left to left, left to right, right to left, right to right. */
    ValueRamp ll, lr, rl, rr;
    int32_t tailCounter = -1;
    PeakMeter levels;
    /** The play edition leaves the fallen meter levels in place when the bus goes silent. */
    const bool playEdition;

private:
    void updateTargets() noexcept;

    float spare[EngineContext::engineBlockSize]{};
};

//==============================================================================
/** "EffectSurroundPan": pans one channel of its bus over the four corner speakers of a
    six-channel layout on another bus (an instrument output or an FX bus), adding to what is
    there. Its own bus is unchanged. */
class EffectSurroundPan final : public Effect
{
public:
    explicit EffectSurroundPan (void* parent) noexcept;
    ~EffectSurroundPan() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    /** Also puts the pan back to idle: the next block with signal starts at the targets. */
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        inputChannelRow = 3,
        panRow,
        rearRow,
        gainRow,
        outputRow,
        channelLayoutRow
    };

    static const Param table[];

    /** The destination channel of each speaker (front left, front right, rear left, rear right)
        for each "Channel Layout". */
    static const int32_t speakerChannels[3][4];

    int32_t inputChannel = 0;
    double pan = 0.5, rear = 0.0, gain = 0.629960525;
    int32_t output = 0, channelLayout = 0;

    uint32_t inputMask = 1u;
    float targets[4]{}, gains[4]{};
    int32_t tailCounter = -1;

private:
    void updateTargets() noexcept;
};

//==============================================================================
/** "EffectWidth": delays channel 1 by up to 100 ms and trims its level, the delay-based widening
    of a stereo image. Every change of either is heard as a 1/60 s crossfade. */
class EffectWidth final : public Effect
{
public:
    explicit EffectWidth (void* parent) noexcept;
    ~EffectWidth() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        delayRow = 3,
        trimRow
    };

    static const Param table[];

    double delay = 0.5, trim = 0.5;

    /** Seconds and a linear gain (0.5 to 2). */
    double delaySeconds = 0.025;
    float trimGain = 1.0f;

    /** Channel 1's past, written downwards. */
    FloatBuffer buffer;
    int32_t newDistance = 0, oldDistance = 0;
    float newGain = 1.0f, oldGain = 1.0f, position = 0.0f;
    EffectTail tail;
};

} // namespace OndrelEngine
