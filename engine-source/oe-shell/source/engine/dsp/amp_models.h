#pragma once

#include <engine/dsp/tube_tables.h>

namespace OndrelEngine
{
/** A value that glides toward its target: each processing call fixes a per-sample step of 0.0003
    of the remaining distance, added after every sample. The value never passes its target, so a
    call longer than 3333 samples settles on it instead of overshooting. */
struct SmoothedValue
{
    double current = 0.0;
    double target = 0.0;
    double step = 0.0;

    /** Fixes the step for the samples of one processing call. */
    void beginBlock() noexcept { step = 0.0003 * (target - current); }

    /** Adds the step, stopping at the target. */
    void advance() noexcept
    {
        current += step;

        if ((step > 0.0 && current > target) || (step < 0.0 && current < target))
            current = target;
    }

    /** Jumps to the target. */
    void snap() noexcept
    {
        current = target;
        step = 0.0;
    }
};

//==============================================================================
/** A guitar amplifier model processing a mono signal in place at an oversampled rate: one-pole
    filters, two triode stages read from transfer tables, a tone stack and a push-pull power stage
    of hyperbolic tangents with tracking bias. All state and arithmetic are in doubles.

    The owner calls reset with the processing rate's sample period, then setParameter for the
    numbers 0 to 4, then snapshot; later knob changes call setParameter alone and glide. Nothing
    here allocates or locks after construction.
*/
class GuitarAmp
{
public:
    /** The parameter numbers; each takes a normalised value from 0 to 1. */
    enum Parameter
    {
        gain = 0,
        bass = 1,
        mid = 2,
        treble = 3,
        volume = 4
    };

    virtual ~GuitarAmp() = default;

    GuitarAmp (const GuitarAmp&) = delete;
    GuitarAmp& operator= (const GuitarAmp&) = delete;

    /** Clears every filter and bias state, sets the model's fixed starting values, recomputes the
        rate's coefficients when samplePeriod (seconds) differs from the last one, then snaps the
        smoothed values. Knob-derived coefficients are not recomputed: set the parameters again
        after a reset, before processing. */
    virtual void reset (float samplePeriod) noexcept = 0;

    /** Moves the two pre-amp gains and the volume to their targets at once. */
    virtual void snapshot() noexcept;

    /** Processes numSamples samples in place. A block that brings a NaN or an infinity into the
        chain ends with the chain reset, so that the next block sounds again. */
    virtual void process (float* samples, int numSamples) noexcept = 0;

    /** Sets parameter number (see Parameter) to value, normalised 0 to 1. The gains and the volume
        become targets to glide toward; the tone coefficients change at once. Other numbers are
        ignored. */
    virtual void setParameter (int number, float value) noexcept = 0;

    //==============================================================================
    /** The smoothed values every model keeps. */
    enum class Smoothed
    {
        gain1,
        gain2,
        volume
    };

    /** One of the smoothed values, for meters and inspection. */
    const SmoothedValue& getSmoothed (Smoothed which) const noexcept;

    /** The sample period the coefficients were computed for (0 before the first reset). */
    float getSamplePeriod() const noexcept { return period; }

protected:
    GuitarAmp() = default;

    /** Stores samplePeriod and answers true when it differs from the stored one. */
    bool takeSamplePeriod (float samplePeriod) noexcept;

    /** Fixes the smoothed values' steps for one processing call. */
    void beginSmoothing() noexcept;

    /** Advances the smoothed values after a sample. */
    void advanceSmoothing() noexcept;

    /** The coefficient of a one-pole low-pass at frequency Hz (a cubic correction of 2π f T). */
    double lowPassCoefficient (double frequency) const noexcept;

    /** The plain linear coefficient 2π f T. */
    double linearCoefficient (double frequency) const noexcept;

    float period = 0.0f;
    SmoothedValue gain1, gain2, level;
};

//==============================================================================
/** A clean American combo: the tone stack sits before the pre-amp, two stages of the same triode
    curve, and a power stage with negative feedback and no output filter. */
class Fender final : public GuitarAmp
{
public:
    Fender();

    void reset (float samplePeriod) noexcept override;
    void process (float* samples, int numSamples) noexcept override;
    void setParameter (int number, float value) noexcept override;

private:
    const TubeTable& firstTube;
    const TubeTable& secondTube;

    // knobs
    double bassValue = 0.0, midValue = 0.0, trebleValue = 0.0;
    // knob-derived coefficients
    double brightCoefficient = 0.0, softCoefficient = 0.0, leak = 1.0;
    double lowWeight = 0.0, midWeight = 0.0, highWeight = 0.0;
    // rate coefficients
    double inputCoefficient = 0.0, couplingCoefficient = 0.0, toneCoefficient = 0.0;
    double softStageCoefficient = 0.0, firstBiasCoefficient = 0.0, interstageCoefficient = 0.0;
    double secondBiasCoefficient = 0.0, feedbackCoefficient = 0.0, powerBiasCoefficient = 0.0;
    double powerCoefficient = 0.0, pushPullCoefficient = 0.0;
    // fixed values
    double feedbackWeight = 0.0, lowerLimit = 0.0;
    // states
    double s0 = 0.0, s1 = 0.0, e = 0.0, f = 0.0, s4 = 0.0, s5 = 0.0, s6 = 0.0, s7 = 0.0;
    double bias1 = 0.0, bias2 = 0.0, x = 0.0, previousDrive = 0.0, n = 0.0, z = 0.0;
    double u = 0.0, o = 0.0, y = 0.0;

    void updateTone() noexcept;
    /** Clears the filter and bias states and sets the fixed starting values; the coefficients stay. */
    void clearStates() noexcept;
};

//==============================================================================
/** A British class-A combo: one triode stage, the tone stack after it, and a single-ended power
    stage driven hard into a push-pull pair of tangents. */
class Vox final : public GuitarAmp
{
public:
    Vox();

    void reset (float samplePeriod) noexcept override;
    void process (float* samples, int numSamples) noexcept override;
    void setParameter (int number, float value) noexcept override;

private:
    const TubeTable& tube;

    double bassValue = 0.0, midValue = 0.0, trebleValue = 0.0;
    double brightCoefficient = 0.0, softCoefficient = 0.0, leak = 0.0;
    double lowWeight = 0.0, midWeight = 0.0, highWeight = 0.0;
    double inputCoefficient = 0.0, couplingCoefficient = 0.0, softStageCoefficient = 0.0;
    double firstBiasCoefficient = 0.0, toneCoefficient = 0.0, secondBiasCoefficient = 0.0;
    double powerCoefficient = 0.0, outputCoefficient = 0.0, pushPullCoefficient = 0.0;
    double lowerLimit = 0.0;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, bias1 = 0.0, e = 0.0, f = 0.0;
    double bias2 = 0.0, n = 0.0, z = 0.0, w = 0.0, u = 0.0, o = 0.0;

    void updateTone() noexcept;
    /** Clears the filter and bias states and sets the fixed starting values; the coefficients stay. */
    void clearStates() noexcept;
};

//==============================================================================
/** A British stack: two input high-passes and a bright filter before the pre-amp, two triode
    curves, the tone stack after them, and a power stage inside a feedback loop, with an output
    high-pass. MarshallHotRod is the same chain with hotter constants. */
class Marshall : public GuitarAmp
{
public:
    Marshall();

    void reset (float samplePeriod) noexcept override;
    void process (float* samples, int numSamples) noexcept override;
    void setParameter (int number, float value) noexcept override;

protected:
    /** The constants in which the two variants of the chain differ. */
    struct Voicing
    {
        double inputFrequency1, inputWeight1;
        double inputFrequency2, inputWeight2;
        /** The bright filter's fixed frequency, or 0 when the gain knob sets it. */
        double fixedBrightFrequency;
        double preampFactor;
        double preampFrequency, softFrequency, feedbackFrequency;
        /** The gain knob's law: squared first and with a softer knee on the hot variant. */
        bool hotGainLaw;
    };

    explicit Marshall (const Voicing& voicing);

private:
    const Voicing voicing;
    const TubeTable& firstTube;
    const TubeTable& secondTube;

    double bassValue = 0.0, midValue = 0.0, trebleValue = 0.0;
    double brightCoefficient = 0.0, toneLeak = 0.0, secondBiasCoefficient = 0.0;
    double lowWeight = 0.0, midWeight = 0.0, highWeight = 0.0;
    double inputCoefficient1 = 0.0, inputCoefficient2 = 0.0, preampCoefficient = 0.0;
    double softCoefficient = 0.0, feedbackFilterCoefficient = 0.0, slowCoefficient = 0.0;
    double firstBiasCoefficient = 0.0, toneBiasCoefficient = 0.0, powerCoefficient = 0.0;
    double outputCoefficient = 0.0, pushPullCoefficient = 0.0, toneCoefficient = 0.0;
    double feedbackWeight1 = 0.0, feedbackWeight2 = 0.0, lowerLimit = 0.0;
    double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0, s6 = 0.0, s7 = 0.0;
    double bias1 = 0.0, bias2 = 0.0, e = 0.0, f = 0.0, h = 0.0, x = 0.0, k = 0.0;
    double n = 0.0, z = 0.0, u = 0.0, o = 0.0, y = 0.0, q = 0.0;

    void updateTone() noexcept;
    /** Clears the filter and bias states and sets the fixed starting values; the coefficients stay. */
    void clearStates() noexcept;
};

/** The hot-rodded British stack: lower input filters, a fixed bright filter, six times the pre-amp
    drive and darker pre-amp and soft stages. */
class MarshallHotRod final : public Marshall
{
public:
    MarshallHotRod();
};
} // namespace OndrelEngine
