#pragma once

#include <engine/audio/float_buffer.h>
#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <engine/engine_context.h>
#include <modules/effect_tail.h>

#include <cmath>
#include <cstdint>

namespace OndrelEngine
{

namespace ReverbParts
{
/** The one-pole coefficient for a corner at e = frequency / sample rate: 1 above 0.548, else
    e × (2π + 18 (e² − e)). */
inline float onePoleCoefficient (float e) noexcept
{
    return e > 0.548f ? 1.0f : e * (6.2831855f + 18.0f * (e * e - e));
}

/** The corner of a low row ("Low Cut", "Low Damping"): 20 Hz × 100^x, 20 Hz to 2 kHz. */
inline double lowCornerHz (double x) noexcept
{
    return 20.0 * std::exp (4.60517 * clampNormalised (x));
}

/** The corner of a high row ("High Cut", "Damping"): 2 kHz × 10^x, 2 to 20 kHz. */
inline double highCornerHz (double x) noexcept
{
    return 2000.0 * std::exp (2.52573 * clampNormalised (x));
}

/** A delay line written backwards: the position steps down, wrapping from 0 to the end. */
inline int32_t stepBack (int32_t position, int32_t size) noexcept
{
    return position == 0 ? size - 1 : position - 1;
}

/** An allpass over a buffer of n samples, delay n − 1: y = γ x + the delayed sample, the line
    keeps x − γ y. */
struct BufferAllpass
{
    FloatBuffer buffer;
    int32_t readIndex = 0;
    float coefficient = 0.0f;

    /** Sizes (at least one sample) and clears the line; the read index one step behind the write
        position. Allocates. */
    void prepare (int32_t size, float newCoefficient);

    float tick (float x) noexcept
    {
        const int32_t size = buffer.getSize();
        float* data = buffer.getData();
        buffer.position = stepBack (buffer.position, size);
        readIndex = stepBack (readIndex, size);
        const float y = coefficient * x + data[readIndex];
        data[readIndex] = y;
        data[buffer.position] = x - coefficient * y;
        return y;
    }
};
} // namespace ReverbParts

//==============================================================================
/** "EffectReverb": the simple bus reverb. A mono feed (pre-delay, low cut, a high cut that dips
    while the pre-delay changes, two input allpasses) drives four feedback lines, each starting
    with an allpass and damped, mixed by a scaled Householder reflection; left is line 0 − line 3,
    right line 1 − line 2. "Time" sets the feedback gain and the allpass coefficients together. */
class EffectReverb : public Effect
{
public:
    explicit EffectReverb (void* parent) noexcept;
    ~EffectReverb() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        timeRow = 3,
        preDelayRow,
        lowCutRow,
        highCutRow,
        dampingRow,
        dryRow,
        wetRow,
        lowDampingRow,
        mixRow,
        inputTrimRow
    };

    static const Param table[];
    /** The play edition's rows: the same, but Time without "inf" at its maximum (flags 0). */
    static const Param playTable[];
    static constexpr int numLines = 4;

    double time = 0.5, preDelay = 0.283, lowCut = 0.5, highCut = 0.7, damping = 0.7;
    double dry = 1.0, wet = 0.629960525, lowDamping = 0.0, mix = 0.5, inputTrim = 1.0;

    // Derived values.
    double preDelaySeconds = 0.0;
    double lowCutHz = 0.0, highCutHz = 0.0, dampingHz = 0.0, lowDampingHz = 0.0;
    float feedback = 0.0f, lineCoefficient = 0.0f, inputCoefficient = 0.2f;
    uint32_t changeCounter = 0, appliedChanges = 0;
    float lowCutCoefficient = 0.0f, highCutTarget = 1.0f, highCutNow = 1.0f;
    float dampingCoefficient = 0.0f, lowDampingCoefficient = 0.0f;
    float dryMix = 1.0f, wetMix = 1.0f;
    ValueRamp inputRamp, dryRamp, wetRamp;

    // State.
    FloatBuffer preDelayLine;
    int32_t preDelayDistance = 0;
    ReverbParts::BufferAllpass inputA, inputB;
    struct Line
    {
        ReverbParts::BufferAllpass allpass;
        /** The rest of the line behind the allpass, whose oldest sample is the feedback read. */
        FloatBuffer delay;
        float dampState = 0.0f;
        float lastOutput = 0.0f;
    };
    Line lines[numLines];
    float cutState = 0.0f, highState = 0.0f;
    float lowDampState[2] = {};
    EffectTail tail;

private:
    void updateTime() noexcept;
    void updateLevels() noexcept;
    void updateCoefficients() noexcept;

    float spare[EngineContext::engineBlockSize]{};
};

} // namespace OndrelEngine
