/*
 * Sums the stereo input to mono and splits it at a crossover: the upper band goes into a short
 * delay line read by one moving reader per output channel plus a reflection reader, and the lower
 * band is filtered and level-modulated. Row changes pass through updateRow, which turns most of
 * them into stored coefficients; the rest are read directly once per block. prepare must run
 * before process, as it derives every coefficient and sizes the line. Each block then advances two
 * rotors, turns their phases into gain and delay targets, and ramps towards these sample by sample
 * while mixing in place.
 */
#include <modules/effect_rotary.h>

#include <engine/containers/effect_bus.h>
#include <engine/edition.h>
#include <engine/engine_context.h>
#include <modules/effect_side_input.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

/** A percentage row (plain 0..100) as 0..100, NaN giving 0. */
inline float percent (double value) noexcept
{
    return static_cast<float> (value >= 0.0 ? (value <= 100.0 ? value : 100.0) : 0.0);
}
} // namespace

// clang-format off
const Param EffectRotary::table[] = {
    moduleTypeRow ("EffectRotary"),
    effectBypassParam,
    effectModsParam,
    {"Speed", nullptr, 0.0, 1.0, 2.0, 0u, 1, PT::Integer, 0, "Stop|Slow|Fast", nullptr},
    {"Crossover", "Hz", 0.0, 0.5, 2000.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Balance", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Mic Angle", "deg", 0.0, 0.5, 180.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Bass Accel", "%", 0.0, 25.0, 100.0, 0u, 1, PT::Real, PK::Decimals0, nullptr, nullptr},
    {"Bass Slow", "Hz", 0.1, 0.5733, 10.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Bass Fast", "Hz", 0.1, 0.9117, 10.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Bass Amp Mod", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Horn Accel", "%", 0.0, 60.0, 100.0, 0u, 1, PT::Real, PK::Decimals0, nullptr, nullptr},
    {"Horn Slow", "Hz", 0.1, 0.4644, 10.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Horn Fast", "Hz", 0.1, 0.9376, 10.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Horn Amp Mod", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Horn Freq Mod", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Horn Reflections", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Bass Tone", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Mix", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectRotary::EffectRotary (void* parentObject) noexcept
    : Effect (parentObject), playEdition (getEdition() == Edition::play)
{
    // Entries pair with the table's rows by position, so a row added, removed or moved in one list
    // needs the same change in the other.
    void* storage[] = {nullptr,      nullptr,          nullptr,    &speed,    &crossover,
                       &balance,     &micAngle,        &bassAccel, &bassSlow, &bassFast,
                       &bassAmpMod,  &hornAccel,       &hornSlow,  &hornFast, &hornAmpMod,
                       &hornFreqMod, &hornReflections, &bassTone,  &mix};
    bindParameters (table, storage);
}

// Runs once per block. The speed closes a share of its gap to the selected one; capping that share
// at 1 stops a large count or acceleration from overshooting. Speeds are phase per sample, and the
// phase runs from -1 to 1, so one turn spans 2.
void EffectRotary::Rotor::advance (int32_t selected, int32_t count) noexcept
{
    const float glide = std::min (static_cast<float> (count) * acceleration, 1.0f);
    speed += (speeds[selected] - speed) * glide;
    phase += speed * static_cast<float> (count);
    phase = phase > 1.0f ? wrapTurn (phase) : phase;
}

bool EffectRotary::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    // Without a context there is no sample rate to derive from; prepare later recomputes each row
    // from its stored value.
    if (context == nullptr)
        return true;

    if (row == speedRow)
    {
        // The rotors take seconds to reach the new speed: keep processing them, input or not.
        tail.counter = tail.length;

        if (auto* bus = owningBus (*this))
            bus->wake();
    }
    else
    {
        updateRow (row);
    }

    return true;
}

void EffectRotary::updateTone() noexcept
{
    // Below 1 kHz the tone filters' coefficient would pass 1 and swing; it stops there.
    const float a = std::min (1000.0f / context->sampleRate, 1.0f);
    const float t = unitValue (bassTone);
    k1 = (1.0f - t) * a;
    k2 = a + t * t * t * (std::min (4.0f * crossoverQ, 1.0f) - a);
}

void EffectRotary::updateRow (int32_t row) noexcept
{
    const float sampleRate = context->sampleRate;

    switch (row)
    {
        case crossoverRow:
        {
            // Held below Nyquist, where the crossover's coefficient would reach its stability limit.
            const double fc = std::min (2000.0 * clampNormalised (crossover) + 2.0, 0.45 * sampleRate);
            const double w = 1.0 - std::cos (2.0 * 3.14159265358979323846 * fc / sampleRate);
            // Positive root of q² + wq - 2w = 0. At 1002 Hz and 44.1 kHz, w is about 0.0102 and q
            // about 0.138. The tone coefficients depend on q, so they are refreshed with it.
            crossoverQ = static_cast<float> (std::sqrt (w * w / 4.0 + 2.0 * w) - w / 2.0);
            updateTone();
            break;
        }
        case bassToneRow:
            updateTone();
            break;
        case balanceRow:
        {
            const float b = unitValue (balance);
            // Only one side is ever reduced: 0.5 leaves both gains at 1, 0.75 halves the bass and
            // 0.25 halves the horn.
            bassGain = b >= 0.5f ? 2.0f - 2.0f * b : 1.0f;
            hornGain = b >= 0.5f ? 1.0f : 2.0f * b;
            break;
        }
        case bassAccelRow:
            // Exponential scale from about 0.1 per second at 0 % through 1 at 50 % to 10 at 100 %,
            // divided down to a share per sample.
            bass.acceleration = std::exp (0.046052f * percent (bassAccel) - 2.3026f) / sampleRate;
            break;
        case hornAccelRow:
            horn.acceleration = std::exp (0.046052f * percent (hornAccel) - 2.3026f) / sampleRate;
            break;
        case bassSlowRow:
            // The factor 2 matches a phase that covers 2 per turn, so a rate in Hz becomes phase
            // per sample.
            bass.speeds[1] = 2.0f * tenfoldRate (bassSlow) / sampleRate;
            break;
        case bassFastRow:
            bass.speeds[2] = 2.0f * tenfoldRate (bassFast) / sampleRate;
            break;
        case hornSlowRow:
            horn.speeds[1] = 2.0f * tenfoldRate (hornSlow) / sampleRate;
            break;
        case hornFastRow:
            horn.speeds[2] = 2.0f * tenfoldRate (hornFast) / sampleRate;
            break;
        case hornFreqModRow:
        {
            const float m = unitValue (hornFreqMod);
            // Centre and swing grow together so the delay stays positive: at full modulation the
            // centre is 2.45 ms plus one sample and the rotor moves it by at most 0.875 ms either
            // way, since the phase curve peaks at 0.25.
            hornCentre = (0.0007f * m + 0.00175f) * sampleRate + 1.0f;
            hornSwing = 0.0035f * m * sampleRate;
            break;
        }
        case mixRow:
            mixGain.target = unitValue (mix);
            break;
        default:
            break;
    }
}

void EffectRotary::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);

    // Must precede the reader placement and rotor speeds below, which use hornCentre and the
    // speeds filled in here.
    for (int32_t row = crossoverRow; row <= mixRow; ++row)
        updateRow (row);

    tail.length = 5 * positionToIndex (engineContext.sampleRate, 0, 1 << 24);
    tail.counter = tail.length;

    if (auto* bus = owningBus (*this))
        bus->wake();

    bass.phase = horn.phase = 0.0f;
    band = low = tone1 = tone2 = 0.0f;
    // 10 ms holds the longest delay requested, about 4.2 ms for the reflection at full Horn Freq
    // Mod and zero Horn Reflections.
    line.setSize (std::max (positionToIndex (0.01 * engineContext.sampleRate, 0, 1 << 24), 4), 1);

    for (auto* reader : {&leftReader, &rightReader, &reflectionReader})
        reader->place (line, hornCentre);

    for (auto* gain : {&bassModulation, &leftModulation, &rightModulation})
    {
        gain->current = gain->target = 1.0f;
        gain->step = 0.0f;
    }

    const int32_t selected = limitRowInteger (speed, 0, 2);
    // The rotors start at the selected speed instead of gliding up to it.
    bass.speed = bass.speeds[selected];
    horn.speed = horn.speeds[selected];

    // The play edition keeps the mix ramp where it was: a fresh module fades its processed signal
    // in over the first blocks, and a new prepare does not interrupt a Mix change.
    if (!playEdition)
    {
        mixGain.current = mixGain.target;
        mixGain.step = 0.0f;
    }
}

void EffectRotary::process (AudioBus& bus, int32_t frames)
{
    if (line.getData() == nullptr)
        return;

    bool wasIdle = false;
    const int32_t n = effectBlockLength (frames);

    if (!startPairBlock (*this, tail, bus, n, wasIdle))
        return;

    float* const io[2] = {bus.channelPointers[0], bus.channelPointers[1]};

    // After an idle stretch the mix takes its target at once, with no ramp from an outdated value.
    if (wasIdle)
        mixGain.current = mixGain.target;

    // Rotors.
    const int32_t selected = limitRowInteger (speed, 0, 2);
    bass.advance (selected, n);
    horn.advance (selected, n);

    // Bass modulation.
    const float t = unitValue (bassTone);
    const float d = bass.phase;
    // A parabola standing in for a sine: phase -0.5 gives 0, 0 gives 0.5 and 0.5 gives 1.
    const float g = 0.5f + 2.0f * (1.0f - std::abs (d)) * d;
    const float g2 = g * g;
    const float h = g2 * g2;
    // Bass Tone blends the sharply peaked fourth power (tone 0) into the plain curve (tone 1).
    // Bass Amp Mod sets the depth around 0.5, so at zero depth the gain rests at half of bassGain.
    bassModulation.target = ((t * t * (g - h) + h - 0.5f) * unitValue (bassAmpMod) + 0.5f) * bassGain;

    // Horn: level and Doppler per microphone.
    const float ampMod = 4.0f * unitValue (hornAmpMod);
    const float phi = horn.phase;
    const float x = (1.0f - std::abs (phi)) * phi;
    // The right microphone sees the same rotor at an offset, where 1 is half a turn (180 degrees).
    // One subtraction is enough to wrap, as the sum cannot exceed 2.
    float psi = phi + unitValue (micAngle);

    if (psi > 1.0f)
        psi -= 2.0f;

    const float y = (1.0f - std::abs (psi)) * psi;
    const float reflections = unitValue (hornReflections);
    // x lies within ±0.25, so full Horn Amp Mod swings this gain between 0 and 2 times hornGain.
    leftModulation.target = (ampMod * x + 1.0f) * hornGain;
    rightModulation.target = (ampMod * y + 1.0f) * hornGain;
    leftReader.retarget (line, hornCentre + hornSwing * x, n);
    rightReader.retarget (line, hornCentre + hornSwing * y, n);
    // The reflection delay ignores the rotor: it moves from hornCentre plus half the swing towards
    // hornCentre as Horn Reflections rises.
    reflectionReader.retarget (line, hornCentre + hornSwing * (0.5f - 0.5f * reflections), n);

    for (auto* gain : {&bassModulation, &leftModulation, &rightModulation, &mixGain})
        gain->start (rampShare (minuteFactor, n));

    const float* data = line.getData();
    const int32_t length = line.getSize();
    const float q = crossoverQ;
    const float bassDirect = 0.1f * bassGain;

    for (int32_t i = 0; i < n; ++i)
    {
        const float left = io[0][i], right = io[1][i];
        // State-variable crossover: hp feeds the horn, low the bass. The tiny constant keeps the
        // recursive states from decaying into denormal numbers in silence.
        const float hp = left + right + 1.0e-8f - low - band;
        band += q * hp;
        low += q * band;
        // Written before the three reads below, so all of them see this sample's line.
        pushBackwards (line, hp * 0.25f);
        const float reflected = reflections * reflectionReader.read (data, length);

        tone1 += (low - tone1) * k1;
        // The second filter tracks what the first leaves over, so tone1 and tone2 share out the
        // low band; only tone2 receives the rotor's modulation.
        tone2 += (low - tone1 - tone2) * k2;
        bassModulation.current += bassModulation.step;
        const float bassOut = bassDirect * tone1 + bassModulation.current * tone2;

        mixGain.current += mixGain.step;
        leftModulation.current += leftModulation.step;
        // Crossfades from dry to wet: mix 0 returns the input and mix 1 only the rotor signal. The
        // bass part is identical in both channels.
        io[0][i] =
            left + mixGain.current * ((leftReader.read (data, length) + reflected) * leftModulation.current +
                                      bassOut - left);
        rightModulation.current += rightModulation.step;
        io[1][i] = right + mixGain.current *
                               ((rightReader.read (data, length) + reflected) * rightModulation.current +
                                bassOut - right);
    }
}

} // namespace OndrelEngine
