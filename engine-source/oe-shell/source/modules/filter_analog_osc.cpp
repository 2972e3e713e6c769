/*
 * Adds a synthesised mix of saw, pulse, triangle, sub square and noise to a voice's audio.
 * startVoice takes the voice's state and marks its phase as unset; the first block that is not
 * bypassed picks the start phase and builds the waveform there, and later blocks carry on from the
 * saved state. A block first fixes pitch, levels and pulse width, then its sample loop advances
 * the phase, handles the corners passed and filters the sum. In free phase mode endVoice leaves
 * its phase in the module for the next starting voice to consume.
 */
#include <modules/filter_analog_osc.h>

#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/random.h>
#include <engine/voice/voice.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace OndrelEngine
{
namespace
{
using PT = ParameterType;
using PK = ParameterKind;
using PF = ParameterFlags;

/** The modulation sums in target order: the first eight floats of a voice's state. */
enum Sum : int32_t
{
    // Tune, pulse width and sync are offsets that rest at 0, while the five levels are factors
    // that rest at 1; processVoice puts them back to these values once it has read them.
    tuneSum = 0,
    sawSum,
    pulseSum,
    pulseWidthSum,
    triangleSum,
    subSum,
    noiseSum,
    syncSum,
    numSums
};

/** One voice. */
struct AnalogVoice
{
    float sums[numSums];
    // Points into the voice's control block, so each block sees the current pitch, counted in
    // octaves.
    const float* pitch;
    /** φ in cycles; -1 until the first block. */
    float phase;
    /** β, where the next event lies, and π, where the current cycle ends (below 1 for the last,
        cut cycle of a synced period). */
    float nextEvent;
    float cycleEnd;
    /** σ: the synced cycles left in the sync period. */
    float syncCount;
    /** y and its slope per cycle. */
    float value;
    float slope;
    /** λ: the triangle level, taken over at the turns. */
    float triangleLevel;
    /** p and q, ±1: the pulse's and the sub square's sign. */
    float pulseSign;
    float subSign;
    /** δ and κ: the DC estimate and its coefficient. */
    float dc;
    float dcCoefficient;
    /** The corrections of the events, due at the next and the following output sample. */
    float correction0;
    float correction1;
    /** The output filter's state. */
    float filterState;
};

constexpr float drawScale = 4.656613e-10f;

/** A waveform level from a row value times its modulation: 0 up to 0, then v²/2 up to 1/2. */
inline float levelOf (double value, float sum) noexcept
{
    // A row at 0.5 with a factor of 1 gives 0.5 * 0.25 = 0.125, a quarter of the full level. The
    // negated test below also turns NaN into silence.
    const auto v = static_cast<float> (value * static_cast<double> (sum));

    if (!(v > 0.0f))
        return 0.0f;

    return v < 1.0f ? 0.5f * v * v : 0.5f;
}

/** A random value 0..1 and whether the drawn integer was odd. */
inline float randomUnit (bool playEdition, bool& odd) noexcept
{
    // One draw serves two purposes: its size gives the start phase and its lowest bit the sub
    // square's sign.
    if (playEdition)
    {
        const int32_t value = drawRandom15();
        odd = (value & 1) != 0;
        return static_cast<float> (value) * (1.0f / 32767.0f);
    }

    // Keeps 31 bits and scales them by 2^-31. The largest draws round up to exactly 1, which as a
    // start phase means that the cycle end falls due with the next sample.
    const uint32_t value = drawEngineRandom() & 0x7fffffffu;
    odd = (value & 1u) != 0;
    return static_cast<float> (value) * drawScale;
}

// clang-format off
#define OE_ANALOG_OSC_ROWS                                                                                 \
    moduleTypeRow ("FilterAnalogOsc"),                                                                     \
    voiceBypassParam,                                                                                 \
    voiceModRoutingsParam,                                                                               \
    {"Tune", nullptr, -36, 0.5, 36, 0, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},                \
    {"Saw", "%", 0, 1, 100, PF::Modulated, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},            \
    {"Pulse", "%", 0, 0, 100, PF::Modulated, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},          \
    {"Pulse Width", "%", 0, 0.5, 100, 0, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},              \
    {"Min Width", "%", 0, 1, 10, 0, 1, PT::Real, PK::Decimals2, nullptr, nullptr},                         \
    {"Triangle", "%", 0, 0, 100, PF::Modulated, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},       \
    {"Sub", "%", 0, 0, 100, PF::Modulated, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},            \
    {"Noise", "%", 0, 0, 100, PF::Modulated, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},          \
    {"DC Blocking", "Hz", 0, 20, 1000, PF::Modulated, 1, PT::Real, PK::Decimals1, nullptr, nullptr},       \
    {"Phase Mode", nullptr, 0, 2, 2, PF::Modulated, 1, PT::Integer, 0, "Reset|Free|Random", nullptr}

// The shared rows come first, so that a row number up to 12 means the same parameter in both
// tables.
const Param drumRows[] = {
    OE_ANALOG_OSC_ROWS,
    {"Sync", nullptr, 0, 0, 36, 0, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},
    {"Output", nullptr, 0, 0, 2, 0, 1, PT::Integer, 0, "Mono|Left|Right", nullptr},
    endOfParams,
};

const Param playRows[] = {
    OE_ANALOG_OSC_ROWS,
    endOfParams,
};
// clang-format on
#undef OE_ANALOG_OSC_ROWS
} // namespace

const Param* FilterAnalogOsc::getTable() noexcept
{
    return getEdition() == Edition::play ? playRows : drumRows;
}

FilterAnalogOsc::FilterAnalogOsc (void* owner) noexcept
    : VoiceFilterBase (owner), playEdition (getEdition() == Edition::play)
{
    // A slot's index is its row number, beginning with three rows that have no storage here. The
    // order must follow the tables: tune is row 3, output row 14.
    void* storage[] = {nullptr,   nullptr, nullptr, &tune,       &saw,       &pulse, &pulseWidth, &minWidth,
                       &triangle, &sub,    &noise,  &dcBlocking, &phaseMode, &sync,  &output};
    bindParameters (getTable(), storage);
}

int32_t FilterAnalogOsc::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (AnalogVoice));
}

void FilterAnalogOsc::prepare (EngineContext& engineContext, int, int, int) noexcept
{
    context = &engineContext;
    // A phase kept from before would be paired with a clock that no longer fits, so none is left
    // to take over.
    storedPhase = -1.0f;
    storedClock = 0;
}

void FilterAnalogOsc::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    // With tune at its middle, which adds three octaves, a pitch of 0 sounds at 32.7 * 8 = 261.6
    // Hz.
    baseIncrement = 32.703197f * samplePeriod;

    // The noise keeps the bandwidth it has at 64 kHz: above, each value is held for 2, 4 …
    // samples. (A period that is no positive number holds nothing.)
    noiseHold = 1;

    // At 96 kHz one period is about 10.4 µs, below 15.6 µs, so the hold becomes 2; at 192 kHz it
    // becomes 4. It stays a power of two, which the noise loop's mask relies on.
    while (noiseHold < 4096 && static_cast<float> (noiseHold) * samplePeriod < 1.5625e-5f)
        noiseHold *= 2;

    auto* state = static_cast<AnalogVoice*> (
        takeVoiceState (slotState, voice, static_cast<int32_t> (sizeof (AnalogVoice))));

    if (state == nullptr)
        return;

    resetSums (state->sums);
    state->pitch = &voice.getControlBlock (1).pitch;
    // The start phase waits for the first block, because the waveform's start value needs the
    // modulated levels read there.
    state->phase = -1.0f;

    // The row is outside input: held to its range, NaN giving no blocking.
    const double cutoff = dcBlocking > 0.0 ? std::min (dcBlocking, 1000.0) : 0.0;
    // This is 2π times cutoff over sample rate: 20 Hz at 44.1 kHz gives about 0.00285. At 0 the DC
    // estimate keeps its start value.
    state->dcCoefficient = 6.2831855f * static_cast<float> (cutoff) * samplePeriod;
}

void FilterAnalogOsc::endVoice (void* slotState) noexcept
{
    const auto* state = static_cast<const AnalogVoice*> (slotState);

    if (state == nullptr || limitRowInteger (phaseMode, resetPhase, randomPhase) != freePhase)
        return;

    // The sub square spans two cycles, so its sign is packed in as a whole cycle: phase 0.3 with a
    // positive sign is kept as 1.3.
    storedPhase = state->phase + (state->subSign > 0.0f ? 1.0f : 0.0f);
    storedClock = context != nullptr ? context->sampleClock.load (std::memory_order_relaxed) : 0u;
}

void FilterAnalogOsc::processVoice (void* slotState, VoiceWorkBuffers& work, int frames,
                                    int& channels) noexcept
{
    auto* state = static_cast<AnalogVoice*> (slotState);

    if (state == nullptr)
        return;

    float* sums = state->sums;

    if (isBypassed())
    {
        // The phase stands still while bypassed, and a voice bypassed from its start still picks
        // its start phase in the first active block.
        resetSums (sums);
        return;
    }

    frames = std::clamp (frames, 0, VoiceWorkBuffers::maxFrames);

    // 2. Where the tone goes.
    if (channels < 1)
        channels = 1;

    const int32_t route = playEdition ? mono : limitRowInteger (output, mono, right);
    float* first = work.channels[0];
    float* second = nullptr;

    if (route == mono)
    {
        second = channels >= 2 ? work.channels[1] : nullptr;
    }
    else
    {
        // A mono voice is widened first, as otherwise the tone could not lie on one side only.
        if (channels == 1)
        {
            std::copy_n (work.channels[0], frames, work.channels[1]);
            channels = 2;
        }

        first = work.channels[route == left ? 0 : 1];
    }

    // 3. Hard sync: the oscillator runs 8^S times faster and restarts every 8^S cycles. S stays
    // within the row's range, so that a cycle never becomes too short to end within a sample.
    float syncAmount = 0.0f;

    if (!playEdition)
    {
        // An S of 1/3 gives three thirds of an octave, so the pitch doubles and the ratio is
        // 8^(1/3) = 2 cycles for each restart. The restart rate thus stays at the unsynced pitch.
        const float s = static_cast<float> (sync) + sums[syncSum];
        syncAmount = s > 0.0f ? std::min (s, 1.0f) : 0.0f;
    }

    float tuneOctaves = sums[tuneSum];
    float ratio = 1.0f;

    if (syncAmount != 0.0f)
    {
        tuneOctaves += 3.0f * syncAmount;
        ratio = std::exp (2.0794415f * syncAmount);
    }

    // 4.
    float inc =
        std::exp (0.6931472f * (tuneOctaves + *state->pitch) + 4.158883f * static_cast<float> (tune)) *
        baseIncrement;
    // At most 0.6 of a cycle passes per sample, which keeps the number of events in one sample
    // small.
    inc = inc > 0.0f ? std::min (inc, 0.6f) : 0.0f; // NaN gives 0
    sums[tuneSum] = 0.0f;
    sums[syncSum] = 0.0f;

    // 5.
    const float e = levelOf (saw, sums[sawSum]);
    const float g = levelOf (pulse, sums[pulseSum]);
    const float l = levelOf (triangle, sums[triangleSum]);
    const float o = levelOf (sub, sums[subSum]);
    const float n = levelOf (noise, sums[noiseSum]);
    // The levels are now fixed for this block, and the factors go back to neutral for the next
    // one.
    sums[sawSum] = sums[pulseSum] = sums[triangleSum] = sums[subSum] = sums[noiseSum] = 1.0f;

    // 6.
    const float u = static_cast<float> (pulseWidth) + sums[pulseWidthSum];
    const float m = static_cast<float> (minWidth > 0.0 ? std::min (minWidth, 10.0) : 0.0) / 100.0f;
    // With a minimum of 1 percent the edge stays between 0.01 and about 0.99. The upper limit lies
    // below 1, so that the edge cannot coincide with the end of a full cycle.
    const float omega = (u < m || std::isnan (u)) ? m : std::min (u, 0.999999f - m);
    sums[pulseWidthSum] = 0.0f;

    float phi = state->phase;
    float beta = state->nextEvent;
    float cycleEnd = state->cycleEnd;
    float syncCount = state->syncCount;
    float y = state->value;
    float s = state->slope;
    float lambda = state->triangleLevel;
    float p = state->pulseSign;
    float q = state->subSign;
    float a0 = state->correction0;
    float a1 = state->correction1;

    // 7. The first block picks the start phase.
    if (phi < 0.0f)
    {
        lambda = l;
        int32_t mode = limitRowInteger (phaseMode, resetPhase, randomPhase);

        if (mode == freePhase)
        {
            if (storedPhase >= 0.0f)
            {
                const uint32_t now =
                    context != nullptr ? context->sampleClock.load (std::memory_order_relaxed) : 0u;
                // The unsigned difference stays right when the clock wraps between the two
                // readings.
                const auto elapsed = static_cast<float> (now - storedClock);
                // Runs the old phase on at this voice's increment, modulo the two cycles of the
                // sub square. A kept 1.3 plus 10.4 elapsed cycles is 11.7, which leaves 1.7: phase
                // 0.7 with a positive sign.
                phi = std::fmod (elapsed * inc + storedPhase, 2.0f);
                // Taken over only once; a further voice starting before another has ended finds
                // nothing and starts at random.
                storedPhase = -1.0f;

                if (phi >= 1.0f)
                {
                    phi -= 1.0f;
                    q = 1.0f;
                }
                else
                {
                    q = -1.0f;
                }
            }
            else
            {
                // No phase is waiting, so the random branch below takes over.
                mode = randomPhase;
            }
        }

        if (mode == resetPhase)
        {
            phi = 0.0f;
            q = -1.0f;
        }
        else if (mode == randomPhase)
        {
            bool odd = false;
            phi = randomUnit (playEdition, odd);
            q = odd ? 1.0f : -1.0f;
        }

        float trianglePart;

        if (phi >= 0.5f)
        {
            beta = 1.0f;
            s = 4.0f * lambda - 2.0f * e;
            trianglePart = 4.0f * lambda * (phi - 0.5f) - lambda;
        }
        else
        {
            beta = 0.5f;
            s = -2.0f * e - 4.0f * lambda;
            trianglePart = lambda - 4.0f * lambda * phi;
        }

        // The saw falls from e to -e over the cycle, and the triangle runs from its level down to
        // the negative at 0.5 and back. The sub adds a constant that changes sign with each cycle.
        y = trianglePart + e - 2.0f * e * phi + q * o;
        p = omega <= phi ? -1.0f : 1.0f;
        y += p * g;

        if (p > 0.0f && omega < beta)
            beta = omega;

        // The start value itself becomes the first output, before the phase has moved; from here
        // on the output runs one sample behind.
        a0 = y;
        a1 = 0.0f;
        syncCount = ratio;
        cycleEnd = 1.0f;
        // This is the pulse's mean: width 0.25 at level 0.5 gives -0.25. Starting from it spares
        // the blocker from having to settle at the onset.
        state->dc = (2.0f * omega - 1.0f) * g;
    }

    float dc = state->dc;
    const float kappa = state->dcCoefficient;
    float z = state->filterState;

    // 8. The samples.
    for (int i = 0; i < frames; ++i)
    {
        phi += inc;
        y += inc * s;
        float sigma = 0.0f;

        // At most one pulse edge, one turn and one cycle end (two with a cut synced cycle) fall
        // within a sample; the bound only guards against values no setting produces.
        for (int events = 0; beta <= phi && events < 8; ++events)
        {
            // The time since the event as a fraction of a sample: with inc 0.1, a phase of 1.03
            // and an event at 1 it is 0.3. The test avoids dividing by 0 when the phase stands
            // still.
            const float k = inc > 0.0f ? (phi - beta) / inc : 0.0f;
            float h = 0.0f;
            float kink = 0.0f;

            // Exact comparison works because nextEvent is only ever assigned copies of cycleEnd,
            // 0.5 or the pulse width. The cycle end is tested first, so it wins when a cut cycle
            // ends exactly at 0.5.
            if (beta == cycleEnd)
            {
                p = 1.0f;
                q = -q;
                phi -= cycleEnd;
                s = -4.0f * lambda - 2.0f * e;
                // The value is rebuilt from the phase instead of being stepped on, so rounding
                // errors of the running sum do not outlive the cycle.
                y = e * inc + e + lambda + phi * s + g + q * o;
                beta = std::min (omega, 0.5f);

                if (cycleEnd == 1.0f)
                {
                    h = 2.0f * g + 2.0f * e + 2.0f * q * o;
                }
                else
                {
                    // A cut cycle jumps from wherever its parts had got to. At a cycle end of 0.75
                    // the triangle rises by its level and the saw by 1.5 e.
                    h = 4.0f * lambda * (0.5f - std::abs (cycleEnd - 0.5f)) + 2.0f * cycleEnd * e +
                        2.0f * q * o;

                    // The pulse jumps up only if it had already fallen in this cycle.
                    if (cycleEnd > omega)
                        h += 2.0f * g;
                }

                // Only past the half is the triangle rising, so only then does its slope turn over
                // here. The kink is the negative of the slope change per sample.
                if (cycleEnd > 0.5f)
                    kink = 8.0f * lambda * inc;

                // This comes after slope, value and jump have used the old level; the new one
                // counts from the next turn.
                lambda = l;

                // With a ratio of 2.83 the running pattern is two full cycles and one of 0.83.
                // With a ratio of 1 this always yields full cycles.
                if (syncCount > 1.0f)
                {
                    syncCount -= 1.0f;
                    cycleEnd = 1.0f;
                }
                else
                {
                    cycleEnd = syncCount;
                    syncCount = ratio;

                    if (cycleEnd < beta)
                        beta = cycleEnd;
                }
            }
            else if (beta == 0.5f)
            {
                beta = (0.5f < omega && omega < cycleEnd) ? omega : cycleEnd;
                s = 4.0f * lambda - 2.0f * e;
                kink = -8.0f * lambda * inc;

                // A width of exactly 0.5 has its edge here, as does one modulated to below 0.5
                // while the pulse was still high. If the pulse has already fallen, p + 1 is 0 and
                // nothing jumps.
                if (omega <= 0.5f)
                {
                    h = -(p + 1.0f) * g;
                    p = -1.0f;
                }

                y = p * g + e - lambda + e * inc - 2.0f * e * phi + 4.0f * lambda * (phi - 0.5f) + q * o;
                lambda = l;
            }
            else
            {
                beta = (beta < 0.5f && 0.5f < cycleEnd) ? 0.5f : cycleEnd;
                h = -(p + 1.0f) * g;
                p = -1.0f;
                y += h;
            }

            if (h != 0.0f || kink != 0.0f)
            {
                // For k = 0.5 a step h comes out as about 0.02 h, 0.5 h and 0.98 h on three
                // successive outputs. The first part goes into the sample still held back in a0,
                // which is why the output has to lag.
                const float cubic = k * k * k / 6.0f;
                const float middle = (k * k - k) / 2.0f + 1.0f / 6.0f;
                a0 += (h - kink) * cubic;
                sigma += (cubic - middle) * h;
                a1 += (middle + k - 1.0f - 2.0f * cubic) * h + (cubic - middle) * kink;
            }
        }

        const float x = a0;
        a0 = y + a1;
        a1 = sigma;

        // A one-pole treble lift: together with the next line the gain is 0.9 for slow signals and
        // about 2.57 at half the sample rate.
        const float w = 1.4f * (x - dc + 1.0e-8f - z) + z;
        const float sample = w - 0.1f * z;
        z = w;
        // The estimate follows what is left after subtracting it, so it settles where the filtered
        // tone has no mean.
        dc += kappa * w;

        first[i] += sample;

        if (second != nullptr)
            second[i] += sample;
    }

    state->phase = phi;
    state->nextEvent = beta;
    state->cycleEnd = cycleEnd;
    state->syncCount = syncCount;
    state->value = y;
    state->slope = s;
    state->triangleLevel = lambda;
    state->pulseSign = p;
    state->subSign = q;
    state->correction0 = a0;
    state->correction1 = a1;
    state->dc = dc;
    state->filterState = z;

    // The noise: a logistic map from a new random value every block, held above 64 kHz.
    if (n > 0.0f)
    {
        const float amplitude = 2.0f * n;
        bool odd = false;
        float chaos = randomUnit (playEdition, odd);
        float value = 0.0f;
        const int hold = noiseHold;

        for (int i = 0; i < frames; ++i)
        {
            // The mask is true on each multiple of hold, which must therefore be a power of two.
            if ((i & (hold - 1)) == 0)
            {
                // The map stays within 0 and 1, so the noise lies between about -0.513 and 0.487
                // times the amplitude. It is added directly, past the DC blocker and the output
                // filter.
                chaos = 3.9995f * chaos * (1.0f - chaos);
                value = (chaos - 0.513f) * amplitude;
            }

            first[i] += value;

            if (second != nullptr)
                second[i] += value;
        }
    }
}
} // namespace OndrelEngine
