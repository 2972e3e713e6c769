/*
 * Simulates guitar amplifiers sample by sample, in place, as chains of one-pole filters, tube
 * curves read from tables, a tone stack and a push-pull power stage. Each model's reset clears the
 * states and derives the coefficients that depend on the sample period; setParameter turns a knob
 * into smoothed targets, weights and further coefficients; process runs a block. reset must come
 * first, because setParameter computes with the period it stored. After a change of period the
 * knobs have to be set again, as reset does not recompute most of what they derived. Each block
 * ends with a check that restarts the model when a state is no longer finite.
 */
#include <engine/dsp/amp_models.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{
namespace
{
/** 2π as a float widened to double: the models' coefficients are defined with it. */
constexpr double twoPi = 6.2831854820251465;

/** tanh from exponentials, as the models were tuned with. Past 20 the quotient is exactly 1 in
    double precision, and the exponential would overflow (to inf / inf) for large arguments. */
inline double tangent (double value) noexcept
{
    if (value > 20.0)
        return 1.0;

    // Large negative values need no branch: the exponential falls to 0 and the quotient to -1. A
    // NaN fails the comparison above and passes through, for settleStates to notice.
    const double e = std::exp (2.0 * value);
    return (e - 1.0) / (e + 1.0);
}

/** A one-pole low-pass step. */
inline void lowPass (double& state, double input, double coefficient) noexcept
{
    // With a coefficient of 0.25 and a constant input of 1, a state at 0 moves to 0.25 and then to
    // 0.4375.
    state += coefficient * (input - state);
}

/** The value limited to [lower, 1]. */
inline double clip (double value, double lower) noexcept
{
    return std::min (std::max (value, lower), 1.0);
}

/** The power stage's push-pull pair of tangents: each half is biased by a low-passed copy of its
    own clipped drive (the pull half is driven by the negated signal). */
inline double pushPull (double drive, double& pushBias, double& pullBias, double coefficient,
                        double lowerLimit) noexcept
{
    // Both biases take their step before they are read, so the output already uses this sample's
    // bias. At zero drive equal biases cancel and the output is 0.
    lowPass (pushBias, clip (drive, lowerLimit), coefficient);
    lowPass (pullBias, clip (-drive, lowerLimit), coefficient);
    return tangent (drive + 1.3 * pushBias) - tangent (1.3 * pullBias - drive);
}

/** A stage driven hard builds up bias: a slow follower of the drive, clipped at 2, lifts the
    drive by twice its value. */
inline double liftByFollower (double drive, double& follower, double coefficient) noexcept
{
    // Only the upper side is capped. A drive of 3 with the follower at 0 and a coefficient of 0.1
    // moves the follower to 0.2 and returns 3.4.
    follower += coefficient * (std::min (drive, 2.0) - follower);
    return drive + 2.0 * follower;
}

/** A triode stage: the curve's output less its tracking bias, which follows that output. */
inline double tubeStage (const TubeTable& tube, double input, double& bias, double coefficient) noexcept
{
    // The bias moves after the output is taken, which makes the stage a slow high-pass: a constant
    // curve value of 1 with a coefficient of 0.1 comes out as 1, 0.9, 0.81 and so on towards 0.
    const double output = readTube (tube, input) - bias;
    bias += coefficient * output;
    return output;
}

/** Ends a block: states that decayed below any audible level become 0, so that a tail into silence
    never lingers among subnormal numbers (each one costs the processor a slow path), and the answer
    is false once any state is no longer finite (a NaN or an infinity came in): the model then
    starts afresh with its knobs as they are, or it would stay stuck on NaN. */
template <typename... States> bool settleStates (States&... states) noexcept
{
    bool finite = true;

    const auto settle = [&finite] (double& state)
    {
        // The flag stays false once a state has failed, but the remaining states are still
        // visited, so each of them is flushed.
        finite = finite && std::isfinite (state);

        if (std::abs (state) < 1.0e-30)
            state = 0.0;
    };

    (settle (states), ...);
    return finite;
}

/** The table position of the Fender's second stage, whose input is amplified 5.61 times. */
constexpr double fenderSecondStageScale = 186.81300016593923;
// The position the Fender's second stage reads when its input is 0; the scaled signal swings
// around it.
constexpr double tableRestPosition = 333.3330078125;
} // namespace

//==============================================================================
void GuitarAmp::snapshot() noexcept
{
    // Called where the states have just been cleared: at the end of a reset and after a block that
    // ended with a state not finite.
    gain1.snap();
    gain2.snap();
    level.snap();
}

// Volume leaves the switch and shares the final return, so there is an answer even for a value
// that matches no case.
const SmoothedValue& GuitarAmp::getSmoothed (Smoothed which) const noexcept
{
    switch (which)
    {
        case Smoothed::gain1:
            return gain1;
        case Smoothed::gain2:
            return gain2;
        case Smoothed::volume:
            break;
    }

    return level;
}

// Stores the period and tells whether it changed, so that reset can skip the coefficients that
// depend on nothing else. A second call with the same period answers false.
bool GuitarAmp::takeSamplePeriod (float samplePeriod) noexcept
{
    if (samplePeriod == period)
        return false;

    period = samplePeriod;
    return true;
}

// Goes once before the sample loop; advanceSmoothing goes once at the end of each sample, after
// the gains were used.
void GuitarAmp::beginSmoothing() noexcept
{
    gain1.beginBlock();
    gain2.beginBlock();
    level.beginBlock();
}

void GuitarAmp::advanceSmoothing() noexcept
{
    gain1.advance();
    gain2.advance();
    level.advance();
}

// A cubic in b, the frequency as a fraction of the sample rate. It follows the one-pole value 1 -
// exp(-2πb) closely: 4800 Hz at 48 kHz gives b = 0.1 and a coefficient of about 0.466, where the
// linear form would give 0.628.
double GuitarAmp::lowPassCoefficient (double frequency) const noexcept
{
    const double b = frequency * static_cast<double> (period);
    return b * (twoPi + 18.0 * b * b - 18.0 * b);
}

// The first term alone, which is close enough for frequencies far below the sample rate: 5 Hz at
// 48 kHz gives about 0.00065.
double GuitarAmp::linearCoefficient (double frequency) const noexcept
{
    return twoPi * frequency * static_cast<double> (period);
}

//==============================================================================
Fender::Fender()
    : firstTube (getTubeTable (TubeStage::fenderFirst)), secondTube (getTubeTable (TubeStage::fenderSecond))
{
}

void Fender::clearStates() noexcept
{
    s0 = s1 = e = f = s4 = s5 = s6 = s7 = 0.0;
    bias2 = x = previousDrive = n = z = u = o = y = 0.0;

    // These do not start at 0. The bias is a running state; the feedback weight and the lower
    // limit are constants of the model that process reads but does not change.
    bias1 = 1.6827152649057098e-6;
    feedbackWeight = 0.02535000097155571;
    lowerLimit = -4.0;
}

void Fender::reset (float samplePeriod) noexcept
{
    clearStates();

    if (takeSamplePeriod (samplePeriod))
    {
        const double t = static_cast<double> (period);
        inputCoefficient = lowPassCoefficient (7000.0);
        // A bare rate without the 2π factor: 80 at 48 kHz gives a coefficient of about 0.0017, a
        // corner near 13 Hz.
        couplingCoefficient = 80.0 * t;
        toneCoefficient = 16000.0 * t;
        softStageCoefficient = lowPassCoefficient (5.0);
        firstBiasCoefficient = linearCoefficient (5.0);
        interstageCoefficient = lowPassCoefficient (6000.0);
        secondBiasCoefficient = linearCoefficient (35.0);
        feedbackCoefficient = linearCoefficient (70.0);
        powerBiasCoefficient = lowPassCoefficient (25.0);
        powerCoefficient = linearCoefficient (50.0);
        pushPullCoefficient = lowPassCoefficient (15.0);
    }

    snapshot();
}

// Knob values are expected from 0 to 1, though nothing here clamps them; an unknown number is
// ignored. The gains and the volume are set as targets for the smoothing, while the filter
// coefficients and tone weights change at once.
void Fender::setParameter (int number, float value) noexcept
{
    const double v = value;
    const double t = static_cast<double> (period);

    switch (number)
    {
        case gain:
        {
            // The bright filter falls from 17000 Hz at 0 to 4000 Hz at full gain.
            brightCoefficient = lowPassCoefficient (17000.0 - 13000.0 * v * v);
            const float exponential = std::exp (5.0f * (1.0f - value));
            softCoefficient = lowPassCoefficient (140.0 * static_cast<double> (exponential) + 2800.0);
            // gain1 feeds the unfiltered signal and gain2 the low-passed one. At 0.5 they are
            // about 0.89 and -0.63, so lows pass with their sum of 0.255 while highs keep nearly
            // 0.89. At 1 they are 1 and 0, and the bright filter drops out.
            gain1.target = (3.4 - 4.1 * v) * v + 1.7 * v * v * v;
            gain2.target = 0.56 * v * (v * v * v - 1.0) + v - gain1.target;
            break;
        }
        case bass:
            bassValue = v;
            // The cap at 1 also keeps a bass value of 0 from dividing by zero. At 48 kHz a bass of
            // 0.5 gives a leak of about 0.0104.
            leak = v > 250.0 * t ? 250.0 * t / v : 1.0;
            updateTone();
            break;
        case mid:
            midValue = v;
            midWeight = 0.063 * v;
            updateTone();
            break;
        case treble:
            trebleValue = v;
            updateTone();
            break;
        case volume:
            level.target = 2.0 * v * v;
            break;
        default:
            break;
    }
}

void Fender::updateTone() noexcept
{
    // The high weight has to be computed first, since the low weight is reduced by a fifth of it.
    // All three tone knobs call this because the bands share their weights.
    highWeight = trebleValue * 0.32 * (trebleValue + 1.0) + midValue * 0.0189;
    lowWeight = (1.0 - 0.2 * highWeight) * 160.0 * static_cast<double> (period);
}

void Fender::process (float* samples, int numSamples) noexcept
{
    beginSmoothing();

    for (int i = 0; i < numSamples; ++i)
    {
        // input low-pass and coupling high-pass (inverting)
        lowPass (s0, samples[i], inputCoefficient);
        // s1 follows the inverted input slowly, and subtracting it leaves a high-pass. It is read
        // here before its own step.
        const double d = -s0 - s1;
        s1 += couplingCoefficient * d;

        // passive tone stack ahead of the pre-amp
        e += d - leak * e;
        lowPass (f, d, toneCoefficient);
        // For a constant d the leaky sum e settles at d / leak, which can be many times d; the low
        // weight carries the sample period as a factor to bring that back to scale.
        const double toned = e * lowWeight + d * midWeight + (d - f) * highWeight;

        // bright filter and pre-amp gain
        lowPass (s4, toned, brightCoefficient);
        const double p = (s4 * gain2.current + toned * gain1.current) * 63.1;

        // soft stage: a slow follower of the clipped drive lifts the signal into the tube
        lowPass (s6, liftByFollower (p, s5, softStageCoefficient), softCoefficient);
        const double v = tubeStage (firstTube, s6, bias1, firstBiasCoefficient);

        lowPass (s7, v, interstageCoefficient);
        // Taking away half of the low-passed copy halves the lows and leaves the highs nearly
        // whole.
        const double position = (v - 0.5 * s7) * fenderSecondStageScale + tableRestPosition;
        const double q = readTubeAt (secondTube, position) * level.current - bias2;
        bias2 += secondBiasCoefficient * q;

        // phase inverter with the output's negative feedback
        const double previousX = x;
        // The feedback uses y from the previous sample, as this sample's output does not exist
        // yet, and x as it was before its step.
        lowPass (x, q, feedbackCoefficient);
        const double r = q - previousX - feedbackWeight * y;

        // power stage
        const double drive = 2.81 * r;
        // Adding the previous drive doubles slow signals and cancels one that alternates in sign
        // on each sample.
        const double hDrive = drive + previousDrive;
        previousDrive = drive;
        const double zNew = 6.31 * tangent (liftByFollower (hDrive, n, powerBiasCoefficient));

        // push-pull pair with tracking bias
        const double s = zNew - z;
        z += powerCoefficient * s;
        y = pushPull (s, u, o, pushPullCoefficient, lowerLimit);

        samples[i] = static_cast<float> (y);
        advanceSmoothing();
    }

    // Runs once per block, outside the sample loop. A state added to this model has to join both
    // this list and clearStates, or a NaN in it would outlive the restart.
    if (!settleStates (s0, s1, e, f, s4, s5, s6, s7, bias1, bias2, x, previousDrive, n, z, u, o, y))
    {
        clearStates();
        snapshot();
    }
}

//==============================================================================
Vox::Vox() : tube (getTubeTable (TubeStage::vox)) {}

void Vox::clearStates() noexcept
{
    s0 = s1 = s2 = s3 = s4 = e = f = 0.0;
    bias2 = n = z = w = u = o = 0.0;

    bias1 = 1.7556540115037933e-6;
    lowerLimit = -4.0;
}

void Vox::reset (float samplePeriod) noexcept
{
    clearStates();

    if (takeSamplePeriod (samplePeriod))
    {
        const double t = static_cast<double> (period);
        inputCoefficient = lowPassCoefficient (9000.0);
        couplingCoefficient = linearCoefficient (550.0);
        softStageCoefficient = lowPassCoefficient (5.0);
        firstBiasCoefficient = 150.0 * t;
        toneCoefficient = 44000.0 * t;
        secondBiasCoefficient = linearCoefficient (3.0);
        powerCoefficient = linearCoefficient (8.0);
        outputCoefficient = lowPassCoefficient (100.0);
        pushPullCoefficient = lowPassCoefficient (10.0);
    }

    // Set on each reset, whether or not the period changed, and valid until the gain knob is next
    // set.
    brightCoefficient = lowPassCoefficient (8000.0);
    snapshot();
}

void Vox::setParameter (int number, float value) noexcept
{
    const double v = value;
    const double t = static_cast<double> (period);

    switch (number)
    {
        case gain:
        {
            const double below = 1.0 - v;
            // From 18500 Hz at 0 down to 6500 Hz at full gain.
            brightCoefficient = lowPassCoefficient (12000.0 * below * below + 6500.0);
            softCoefficient = lowPassCoefficient (20000.0 * below + 4000.0);
            const double centred = v - 0.5;
            // The two laws meet at 0.1: the line gives 0.3196, and the cubic gives 3.6 * (-0.4)^3
            // + 0.55 = 0.3196. Changing one of them alone would put a jump in the knob.
            gain1.target = v > 0.1 ? 3.6 * centred * centred * centred + 0.55 : 3.196 * v;
            gain2.target = (v * v * v - 1.0) * 0.56 * v + v - gain1.target;
            break;
        }
        case bass:
            bassValue = v;
            // The divisor runs from 0.035 at 0 to 0.48 at 1, so it does not reach zero within the
            // knob's range.
            leak = 200.0 * t / (0.445 * v * (2.0 - v) + 0.035);
            updateTone();
            break;
        case mid:
            midValue = v;
            updateTone();
            break;
        case treble:
            trebleValue = v;
            // The high weight depends on treble alone and is set here; updateTone is still needed
            // because treble also lowers the low weight.
            highWeight = 0.3 * v * (v + 1.0);
            updateTone();
            break;
        case volume:
            level.target = 16.0 * v * v;
            break;
        default:
            break;
    }
}

void Vox::updateTone() noexcept
{
    const double above = bassValue - 0.9;
    // Above 0.9 the bass knob takes the direct path away: at 1 the cut is 0.06 - 6 * 0.01 = 0, and
    // the mid weight with it.
    const double bassCut = bassValue > 0.9 ? 0.06 - 6.0 * above * above : 0.06;
    midWeight = (3.0 * midValue * midValue + 0.25) * bassCut;
    // A steady input v makes e settle at v / leak, so the subtracted term removes midValue * v
    // from it, whatever the leak is.
    lowWeight = (330.0 - 132.0 * trebleValue) * static_cast<double> (period) - midValue * leak;
}

void Vox::process (float* samples, int numSamples) noexcept
{
    beginSmoothing();

    for (int i = 0; i < numSamples; ++i)
    {
        lowPass (s0, samples[i], inputCoefficient);
        const double d = -s0 - s1;
        s1 += couplingCoefficient * d;

        lowPass (s2, d, brightCoefficient);
        const double p = (s2 * gain2.current + d * gain1.current) * 63.1;

        // The follower lifts the drive before the soft low-pass, so the tube reads the lifted and
        // smoothed signal.
        lowPass (s4, liftByFollower (p, s3, softStageCoefficient), softCoefficient);
        const double v = tubeStage (tube, s4, bias1, firstBiasCoefficient);

        // tone stack after the pre-amp
        e += v - leak * e;
        lowPass (f, v, toneCoefficient);
        // The volume is applied inside the tone sum, ahead of the bias and the power stage, so it
        // also sets how hard that stage is driven.
        const double t = (e * lowWeight + v * midWeight + (v - f) * highWeight) * level.current - bias2;
        bias2 += secondBiasCoefficient * t;

        // single-ended power stage
        const double zNew = tangent (liftByFollower (t, n, softStageCoefficient));
        double s = zNew - z;
        z += powerCoefficient * s;

        lowPass (w, s, outputCoefficient);
        // Steady signals keep 0.71 of their size here, while fast ones pass almost unchanged.
        s -= 0.29 * w;
        const double drive = 20.0 * s;

        samples[i] = static_cast<float> (pushPull (drive, u, o, pushPullCoefficient, lowerLimit));
        advanceSmoothing();
    }

    if (!settleStates (s0, s1, s2, s3, s4, bias1, e, f, bias2, n, z, w, u, o))
    {
        clearStates();
        snapshot();
    }
}

//==============================================================================
namespace
{
constexpr double marshallFirstBias = -7.749958967906423e-7;
} // namespace

Marshall::Marshall()
    : Marshall (Voicing{170.0, 0.602, 800.0, 0.369, 0.0, 6.3, 10000.0, 20000.0, 400.0, false})
{
}

Marshall::Marshall (const Voicing& v)
    : voicing (v), firstTube (getTubeTable (TubeStage::marshallFirst)),
      secondTube (getTubeTable (TubeStage::marshallSecond))
{
}

// Runs the same Marshall code with another voicing, which reset, setParameter and process read
// from the stored struct.
MarshallHotRod::MarshallHotRod()
    : Marshall (Voicing{120.0, 0.5, 400.0, 0.5, 1500.0, 39.8, 5000.0, 5000.0, 400.0, true})
{
}

void Marshall::clearStates() noexcept
{
    s1 = s2 = s3 = s4 = s5 = s6 = s7 = 0.0;
    bias2 = e = f = h = x = k = n = z = u = o = y = q = 0.0;

    bias1 = marshallFirstBias;
    feedbackWeight1 = -0.028350000464916203;
    feedbackWeight2 = -0.9900000095367432;
    lowerLimit = -8.0;
}

void Marshall::reset (float samplePeriod) noexcept
{
    clearStates();

    if (takeSamplePeriod (samplePeriod))
    {
        inputCoefficient1 = lowPassCoefficient (voicing.inputFrequency1);
        inputCoefficient2 = lowPassCoefficient (voicing.inputFrequency2);
        preampCoefficient = lowPassCoefficient (voicing.preampFrequency);
        softCoefficient = lowPassCoefficient (voicing.softFrequency);
        feedbackFilterCoefficient = lowPassCoefficient (voicing.feedbackFrequency);
        slowCoefficient = lowPassCoefficient (5.0);
        firstBiasCoefficient = linearCoefficient (5.0);
        toneBiasCoefficient = linearCoefficient (4.0);
        powerCoefficient = linearCoefficient (7.0);
        outputCoefficient = linearCoefficient (50.0);
        pushPullCoefficient = lowPassCoefficient (10.0);
        toneCoefficient = 14000.0 * static_cast<double> (period);
    }

    // A voicing with a fixed bright frequency gets its coefficient here, because the hot gain law
    // does not write one; the other law sets it from the gain knob.
    if (voicing.fixedBrightFrequency > 0.0)
        brightCoefficient = lowPassCoefficient (voicing.fixedBrightFrequency);

    snapshot();
}

void Marshall::setParameter (int number, float value) noexcept
{
    const double v = value;

    switch (number)
    {
        case gain:
            if (voicing.hotGainLaw)
            {
                const double g = v * v;
                // The knob is squared first. The two pieces meet at g = 0.295, a knob value near
                // 0.54: the line gives 0.5434 and the curve 0.5435.
                gain1.target = g > 0.295 ? 0.5 * g * g + 0.5 : 1.842 * g;
                gain2.target = (g * g * g - 1.0) * 0.56 * g + g - gain1.target;
            }
            else
            {
                // The rising piece reaches (10 - 5) * 0.2 = 1 exactly at 0.2, where the constant
                // takes over. gain2 is again what the total law leaves after gain1.
                gain1.target = v > 0.2 ? 1.0 : (10.0 - 25.0 * v) * v;
                gain2.target = (v * v * v - 1.0) * 0.56 * v + v - gain1.target;
                // Not a steady fall: 3200 Hz at 0, about 643 Hz near 0.68 and 1200 Hz at 1.
                brightCoefficient = lowPassCoefficient (5500.0 * v * v - 7500.0 * v + 3200.0);
            }
            break;
        case bass:
            bassValue = v;
            toneLeak = 250.0 * static_cast<double> (period) / (0.119 * v + 0.053);
            // The second tube's bias speed hangs on the bass knob. reset does not set it, so the
            // knob has to be set after a change of period.
            secondBiasCoefficient = 0.12 * toneLeak;
            updateTone();
            break;
        case mid:
            midValue = v;
            midWeight = 0.45 * v;
            updateTone();
            break;
        case treble:
            trebleValue = v;
            updateTone();
            break;
        case volume:
            level.target = v * v;
            break;
        default:
            break;
    }
}

void Marshall::updateTone() noexcept
{
    // Mid takes treble away: with treble at 1 the weight is 0.9 for a mid of 0 and 0.495 for a mid
    // of 1. The low weight below needs this result first.
    highWeight = (0.45 * trebleValue - 0.2025 * midValue * trebleValue) * (trebleValue + 1.0);
    lowWeight = (1400.0 - 420.00001668930054 * highWeight) * static_cast<double> (period) -
                0.315 * midValue * toneLeak;
}

void Marshall::process (float* samples, int numSamples) noexcept
{
    const double preampFactor = voicing.preampFactor;
    beginSmoothing();

    for (int i = 0; i < numSamples; ++i)
    {
        // two input high-passes (inverting) and the bright filter
        double d = -static_cast<double> (samples[i]);
        lowPass (s1, d, inputCoefficient1);
        // Lows keep 1 minus the weight, so a weight of 0.602 leaves about 0.4 of them.
        d -= voicing.inputWeight1 * s1;
        lowPass (s2, d, inputCoefficient2);
        d -= voicing.inputWeight2 * s2;
        lowPass (s3, d, brightCoefficient);

        lowPass (s4, (s3 * gain2.current + d * gain1.current) * preampFactor, preampCoefficient);

        const double v = tubeStage (firstTube, s4, bias1, firstBiasCoefficient);

        // The second input filter's coefficient is used again between the tubes, so changing its
        // frequency moves both filters.
        lowPass (s5, v, inputCoefficient2);
        const double p = (v - 0.5 * s5) * 39.8;

        lowPass (s7, liftByFollower (p, s6, slowCoefficient), softCoefficient);
        const double stage2 = tubeStage (secondTube, s7, bias2, secondBiasCoefficient);

        // tone stack after the pre-amp
        e += stage2 - toneLeak * e;
        lowPass (f, stage2, toneCoefficient);
        // The volume acts before the phase inverter, and h removes the slow offset that remains
        // after it.
        const double t = (stage2 * midWeight + e * lowWeight + (stage2 - f) * highWeight) * level.current - h;
        h += toneBiasCoefficient * t;

        // the output's feedback into the phase inverter
        lowPass (x, y, feedbackFilterCoefficient);
        // y still holds the previous sample's output. The inner weight of -0.99 cancels nearly all
        // of y - x, the fast part, so mostly lows are fed back, with a negative sign.
        const double feedback = t + feedbackWeight1 * (y + feedbackWeight2 * (y - x));
        // k is the previous sample's value, so this adds two neighbours as the Fender's power
        // stage does.
        const double s = feedback + k;
        k = feedback;

        // power stage
        const double zNew = 4.0 * tangent (liftByFollower (4.0 * s, n, slowCoefficient));
        const double r = zNew - z;
        z += powerCoefficient * r;

        // push-pull pair with tracking bias, then the output high-pass
        y = pushPull (r, u, o, pushPullCoefficient, lowerLimit);

        // Keeps the filter state from before its step, so the sample written is the output less
        // the slow part gathered up to the previous sample.
        const double previousQ = q;
        lowPass (q, y, outputCoefficient);
        samples[i] = static_cast<float> (y - previousQ);
        advanceSmoothing();
    }

    // After a restart the knob weights and coefficients are kept; only the running states go back
    // to their starting values.
    if (!settleStates (s1, s2, s3, s4, s5, s6, s7, bias1, bias2, e, f, h, x, k, n, z, u, o, y, q))
    {
        clearStates();
        snapshot();
    }
}
} // namespace OndrelEngine
