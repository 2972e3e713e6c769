#pragma once

#include <engine/audio/float_buffer.h>

#include <cstdint>
#include <memory>

namespace OndrelEngine
{

/** One delay line of the Reverb2 networks: a ring written forwards at `pos` and read `delay`
    samples behind it, with a damping low-pass and a low/high band split on the damped read. The
    same gains serve as allpass coefficients when a network runs the line as an allpass. */
class ReverbLine
{
public:
    ReverbLine() = default;

    /** Gives the line `length` samples (reallocating only when that differs and is not 0), clears
        them and puts the position and both filter states at 0. Not for the audio thread. */
    void setSize (int32_t length);

    /** Clears the samples, the position and both filter states. */
    void clear() noexcept;

    /** samples[pos] = x, then pos advances. */
    void write (float x) noexcept
    {
        samples[pos] = x;
        advance();
    }

    /** The sample `delay` behind the position through the damping low-pass, split at the
        crossover into a high band (× highGain) and a low band (× lowGain). Leaves pos alone. */
    float readDamped() noexcept
    {
        const float s = samples[behind (delay)];
        dampState += (s + 1.0e-8f - dampState) * damping;
        lowState += (dampState - lowState) * crossover;
        return (dampState - lowState) * highGain + lowState * lowGain;
    }

    /** A plain delay: returns the sample `delay` behind and writes x. */
    float delayed (float x) noexcept
    {
        const float r = samples[behind (delay)];
        write (x);
        return r;
    }

    /** A Schroeder allpass of coefficient highGain over `delay` samples. */
    float allpass (float x) noexcept
    {
        const float v = samples[behind (delay)] - highGain * x;
        write (highGain * v + x);
        return v;
    }

    /** An allpass of coefficient g whose inner tap `innerTap` behind is replaced in place; the
        line's own read (readDamped) is the outer delay. */
    float nestedAllpass (float x, float g) noexcept
    {
        const int32_t tap = behind (innerTap);
        const float t = samples[tap] - g * x;
        samples[tap] = t;
        write (g * t + x);
        return g * t;
    }

    float highGain = 0.0f;
    float crossover = 1.0f;
    float lowGain = 0.0f;
    float damping = 1.0f;
    int32_t innerTap = 0;
    float lowState = 0.0f;
    float dampState = 0.0f;
    int32_t size = 0;
    int32_t pos = 0;
    int32_t delay = 1;
    std::unique_ptr<float[]> samples;

private:
    int32_t behind (int32_t distance) const noexcept
    {
        const int32_t i = pos - distance;
        return i < 0 ? i + size : i;
    }

    void advance() noexcept
    {
        if (++pos >= size)
            pos = 0;
    }
};

//==============================================================================
/** A smooth random walk of a modulated delay: every 1/increment samples it picks a new point
    20 % to 80 % of the range away (wrapped into the range) from the engine's shared generator,
    and glides there on a smoothstep. */
struct RandomGlide
{
    float phase = 0.0f;
    float increment = 0.0f;
    float value = 0.0f;
    float step = 0.0f;
    float range = 0.0f;

    /** Advances by n samples and returns the glide's position. */
    float next (int32_t n) noexcept;
};

/** A fractional read of a backwards-written FloatBuffer whose distance to the write position
    glides toward a target: each read moves the read index back by 2 × rate samples (a rate of
    0.5 keeps the delay), with a four-point interpolation that may read the buffer's guard
    samples. */
struct ModulatedTap
{
    FloatBuffer* buffer = nullptr;
    int32_t index = 0;
    float fraction = -0.0f;
    float rate = 0.5f;

    /** Attaches the tap at the buffer's write position with the delay held. */
    void bind (FloatBuffer& source) noexcept;

    /** Chooses the rate that brings the delay to `target` samples after 1/k reads (held to
        0.25..1). */
    void setTarget (float target, float k) noexcept;

    float read() noexcept;
};

//==============================================================================
/** The sixteen lines, the modulation pair and the eight networks of "EffectReverb2". The effect
    fills the mode values (type, coefficient, lengths, tap gains), runs setLineGains when the
    decay settings change and hands over its two work buffers once a block. */
class Reverb2Network
{
public:
    static constexpr int32_t numLines = 16;
    static constexpr int32_t maxBlock = 64;

    /** Sets every line's gains from the decay rows: x_Time and x_LowMult normalised, the mode's
        negative-feedback flag and the bypass. The per-pass gains follow the mode's table lengths,
        not the scaled delays, so Size lengthens the tail without changing them. */
    void setLineGains (double time, double lowMult, bool negative, bool bypassed) noexcept;

    /** Turns the work buffers (left: the diffused input, right: the diffuser's second stage)
        into the wet left and right samples in place; n ≤ maxBlock. With `modulated` the two
        modulated delays act on the network's named signals, otherwise those pass unchanged. */
    void process (float* left, float* right, int32_t n, bool modulated) noexcept;

    ReverbLine lines[numLines];
    FloatBuffer modulationBuffers[2];
    ModulatedTap taps[2];
    RandomGlide glides[2];

    int32_t type = 0;            ///< 0..7
    float coefficient = 0.0f;    ///< the mode's network coefficient p, 0..1
    int32_t lengths[numLines]{}; ///< the mode's unscaled lengths
    float leftGains[numLines]{}; ///< tap gains, used unscaled
    float rightGains[numLines]{};

private:
    template <int32_t Type> void run (float* left, float* right, int32_t n, bool modulated) noexcept;

    float modulate (int32_t which, float v, bool modulated) noexcept
    {
        if (!modulated)
            return v;

        modulationBuffers[which].push (v);
        return taps[which].read();
    }
};

} // namespace OndrelEngine
