#pragma once

#include <engine/audio/float_buffer.h>
#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{

class Instrument;

/** "EffectResonators": sympathetic resonance. The mono sum of the bus rings 72 resonators tuned
    to the twelve pitch classes over six octaves, from 4186.01 Hz down to about 69.3 Hz, following
    the instrument's tuning. Each octave runs at its own rate, an octave below the one above it,
    between a decimating and an interpolating half-band filter, so twelve coefficients serve every
    octave; the counter's trailing one-bits pick the octaves a sample reaches, so all 72 cost
    about as much as twelve at the full rate. The ringing is mixed in the middle and, 21 ms later
    and with opposite signs, on the sides for width.

    The instrument is found at construction, through the bus the effect is made for; an effect
    made without one plays at the standard tuning. */
class EffectResonators final : public Effect
{
public:
    explicit EffectResonators (void* owner) noexcept;

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        decayRow = 3,
        keytrackRow,
        widthRow,
        dryRow,
        wetRow,
        mixRow
    };

    static const Param table[];

    /** Pitch classes per octave, octaves that hold resonators, and the top class's frequency. */
    static constexpr int numClasses = 12;
    static constexpr int numRingingOctaves = 6;
    static constexpr double topFrequency = 4186.01;

    /** The largest sine argument of a coefficient, asin (0.8), which gives a coefficient of 1.6.
        A class whose argument lies above it (only at sample rates below about 29 kHz) stays
        silent: beyond it the recursion grows once the lowest octave's damping is large, and past
        half its octave's rate the class would ring at a folded, wrong pitch anyway. */
    static constexpr float maximumArgument = 0.92729522f;

    double decay = 0.5, keytrack = 0.25, width = 0.5, dry = 1.0, wet = 0.501, mix = 0.5;

    /** Four resonators evaluated together. Class p sits in vector p % 3, lane p / 3, so each lane
        holds classes three semitones apart and takes its own damping. */
    struct Lanes
    {
        float v[4] = {};
    };

    /** One octave: its resonators' band and low states, the half-band filters around them and
        the last values the octaves above and below read. Only the states that ever see signal
        are kept: the sections of the zero-stuffed interpolator that are fed only zeros stay 0. */
    struct Octave
    {
        Lanes band[3], low[3];
        float heldInput = 0.0f;          ///< stored on the even phase, filtered on the odd one
        float decimatorState[2] = {};    ///< the 0.208 and 0.682 sections
        float previousDecimated = 0.0f;  ///< the differentiator's memory
        float lastSum = 0.0f;            ///< the resonators' sum, interpolated again on the even phase
        float interpolatorState[2] = {}; ///< the 0.208 and 0.682 sections
        float upsampled = 0.0f;          ///< the interpolated output as it last stood
    };

    /** The six ringing octaves and the one below them, which only ever runs its even phase. */
    static constexpr int numOctaves = numRingingOctaves + 1;

    Lanes coefficients[3];
    Octave octaves[numOctaves];
    /** Counts samples; wraps at the modulus, whose six bits reach the seventh octave. */
    int32_t counter = 0;
    static constexpr int32_t modulus = 64;
    float lowPass[2] = {};
    float lowPassCoefficient = 1.0f;
    FloatBuffer sideDelay;
    ValueRamp widthRamp, dryRamp, wetRamp;
    float dryFactor = 1.0f, wetFactor = 1.0f;
    /** The tuning (octaves) the coefficients were computed for; none at construction. */
    double lastTuning = -999.9;
    EffectTail tail;

    /** The instrument's total tuning in octaves, or 0 without an instrument. */
    double getTuning() const noexcept;

private:
    void updateWetTarget() noexcept;
    void updateCoefficients (double tuning) noexcept;

    /** Feeds one mono sample through the octaves the counter reaches; returns the top
        octave's interpolated output. */
    float ring (float input, const Lanes& topDamping, float octaveStep) noexcept;

    const Instrument* instrument = nullptr;
    bool playEdition = false;
};

} // namespace OndrelEngine
