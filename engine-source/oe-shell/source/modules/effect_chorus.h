#pragma once

#include <engine/audio/float_buffer.h>
#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <modules/effect_tail.h>
#include <modules/stereo_effect_block.h>
#include <modules/stereo_pair_block.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace OndrelEngine
{

/** A moving reader on a delay line written backwards (one guard sample mirroring the first).
    Its position is a whole index plus a fraction, larger being older. Each sample it makes two
    half-steps of `rate` back toward newer samples and reads the linear interpolation after each;
    its output is the sum of both reads (a gain of 2). As the write position moves one sample back
    per sample, a rate of 0.5 keeps its distance behind the writer constant. */
struct FractionalReader
{
    int32_t index = 0;
    float fraction = 0.0f;
    float rate = 0.5f;

    /** Puts the reader `distance` samples (at least 0, below the line's length) behind the
        write position, at rate 0.5. */
    void place (const FloatBuffer& line, double distance) noexcept;

    /** The distance behind the write position now. */
    double distance (const FloatBuffer& line) const noexcept;

    /** Chooses the rate that reaches `target` samples behind the writer after `count` samples,
        the read speed held between half and twice normal (rates 0.25..1). */
    void retarget (const FloatBuffer& line, double target, int32_t count) noexcept;

    /** Two half-steps and the sum of their reads. */
    float read (const float* data, int32_t length) noexcept
    {
        float sum = 0.0f;

        for (int half = 0; half < 2; ++half)
        {
            fraction -= rate;

            if (fraction < 0.0f)
            {
                index = index == 0 ? length - 1 : index - 1;
                fraction += 1.0f;
            }

            const float a = data[index];
            sum += a + (data[index + 1] - a) * fraction;
        }

        return sum;
    }
};

/** Moves a backwards-written line's write position one sample back and stores `x` there,
    refreshing the guard sample when the first sample changes. */
inline void pushBackwards (FloatBuffer& line, float x) noexcept
{
    float* data = line.getData();
    const int32_t length = line.getSize();
    line.position = line.position == 0 ? length - 1 : line.position - 1;
    data[line.position] = x;

    if (line.position == 0)
        data[length] = x;
}

/** The smoothed random walk of the chorus's "Random" modulation: each time its phase passes 1 it
    picks a new target 0.2..0.8 away (modulo 1) from where it stands, and glides there along a
    smoothstep. */
struct SmoothRandom
{
    float phase = 0.0f;
    float start = 0.0f;
    float step = 0.0f;

    float next (float increment) noexcept;
};

/** An LFO phase after its step, back in -1..1: one turn (2) off once it reaches 1, and for steps
    longer than a turn (very low sample rates) the whole turns too; NaN gives 0. */
inline float wrapTurn (float h) noexcept
{
    if (h >= 1.0f)
        h -= 2.0f;

    if (h >= -1.0f && h < 1.0f)
        return h;

    if (!std::isfinite (h))
        return 0.0f;

    const float w = h - 2.0f * std::floor ((h + 1.0f) * 0.5f);
    return w >= -1.0f && w < 1.0f ? w : -1.0f;
}

/** The per-sample share of a gain ramp: a sixtieth of a second, or the block itself when the
    rate is so low that a block is longer (a longer ramp would pass its target and swing). */
inline float rampShare (float minuteFactor, int32_t count) noexcept
{
    const float wholeBlock = 1.0f / static_cast<float> (count > 0 ? count : 1);
    return minuteFactor < wholeBlock ? minuteFactor : wholeBlock;
}

/** The smoothstep of |x|: (3 - 2|x|) x². */
inline float smoothStep (float x) noexcept
{
    const float a = x < 0.0f ? -x : x;
    return (3.0f - 2.0f * a) * x * x;
}

/** The exponential rate law of the LFO rows: 0.1 at 0, 1 at 0.5, 10 at 1 (per second). */
inline float tenfoldRate (double value) noexcept
{
    return std::exp (4.6052f * unitValue (value) - 2.3026f);
}

/** The sweep of the chorus and the flanger: the LFO frequency of their "Rate" row and the
    readers' depth and delay in seconds, which glide block by block toward their rows' targets. */
struct LineSweep
{
    /** The rows both effects give the sweep. */
    enum Row : int32_t
    {
        rateRow = 3,
        depthRow,
        delayRow
    };

    float frequency = 1.0f;
    float depthTarget = 0.0f, delayTarget = 0.0f;
    float depthSeconds = 0.0f, delaySeconds = 0.0f;

    /** Follows a changed row; rows other than the three leave the sweep alone. */
    void setRow (int32_t row, double rate, double depth, double delay) noexcept;

    /** The first block after idle starts at the targets. */
    void jump() noexcept
    {
        depthSeconds = depthTarget;
        delaySeconds = delayTarget;
    }

    /** Moves `smoothing` (0..1) of the way toward the targets. */
    void glide (float smoothing) noexcept
    {
        depthSeconds += (depthTarget - depthSeconds) * smoothing;
        delaySeconds += (delayTarget - delaySeconds) * smoothing;
    }
};

//==============================================================================
/** "EffectChorus": one to four moving readers on a short mono line fed with the sum of both
    channels, modulated by a triangle ("Square"), a smoothed triangle ("Sine") or smoothed random
    walks ("Random"); the wet signal is damped and mixed with the dry input by the even mix law. */
class EffectChorus final : public Effect
{
public:
    explicit EffectChorus (void* parent) noexcept;
    ~EffectChorus() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        rateRow = LineSweep::rateRow,
        depthRow,
        delayRow,
        voicesRow,
        dryRow,
        wetRow,
        dampingRow,
        modulationRow,
        mixRow
    };

    enum Modulation : int32_t
    {
        squareModulation = 0,
        sineModulation,
        randomModulation
    };

    static const Param table[];
    /** The play edition's rows: its Modulation offers only "Square|Sine". */
    static const Param playTable[];

    /** The shape the stored Modulation selects (the play edition never selects "Random"). */
    int32_t modulationShape() const noexcept;

    /** The readers' modulation values (0..1) for a voice count (1..4) and shape (0..2). */
    void modulationValues (int32_t voiceCount, int32_t shape, float phaseIncrement, float m[4]) noexcept;

    double rate = 0.5, depth = 0.5, delay = 0.5;
    int32_t voices = 2;
    double dry = 1.0, wet = 0.89, damping = 1.0;
    int32_t modulation = 0;
    double mix = 0.5;

    LineSweep sweep;
    ValueRamp dryGain, wetGain;
    float dryMixGain = 1.0f, wetMixGain = 0.0f;
    float dampingCoefficient = 1.33f;
    float filterStates[2]{};
    float phase = 0.0f, secondPhase = 0.0f;
    int32_t activeVoices = 2;
    FloatBuffer line;
    FractionalReader readers[4];
    SmoothRandom randoms[4];
    EffectTail tail;
    const bool playEdition;

private:
    void updateDryTarget() noexcept;
    void updateWetTarget() noexcept;
    void updateDamping() noexcept;
    void resetRandoms() noexcept;
};

//==============================================================================
/** "EffectFlanger": one moving reader per channel on the channel's own line, the wet signal the
    inverted, slightly high-emphasised read fed back into the line, the right sweep offset by
    "Phase" (1 = half a cycle), cross-faded with the input by "Mix". */
class EffectFlanger final : public Effect
{
public:
    explicit EffectFlanger (void* parent) noexcept;
    ~EffectFlanger() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        rateRow = LineSweep::rateRow,
        depthRow,
        delayRow,
        feedbackRow,
        phaseRow,
        mixRow
    };

    static const Param table[];

    double rate = 0.25, depth = 0.25, delay = 0.1, feedback = 0.5, phaseOffset = 0.0, mix = 0.5;

    LineSweep sweep;
    float offsetTarget = 0.0f, offset = 0.0f;
    ValueRamp feedbackGain, mixGain;
    float wetStates[2]{};
    float phase = 0.0f;
    FloatBuffer lines[2];
    FractionalReader readers[2];
    EffectTail tail;
};

} // namespace OndrelEngine
