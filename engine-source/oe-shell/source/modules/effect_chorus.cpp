/*
 * Builds a chorus and a flanger from shared parts: readers that follow a target distance behind a
 * delay line written backwards, and a sweep that smooths depth and delay. Once a block, each
 * effect advances its phase, turns it into a target distance for each reader and sets the reader's
 * rate to get there by the block's end. The chorus writes one mono sum and reads it with four
 * readers, two a side; the flanger keeps a line and a reader for each side and feeds its filtered
 * output back. Parameter changes mostly set targets, which process ramps towards, or jumps to
 * after idle.
 */
#include <modules/effect_chorus.h>

#include <engine/audio/mix_gains.h>
#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/random.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

/** Seconds of a "Depth" or "Delay" row: value² × 25 ms. */
inline float lineSeconds (double value) noexcept
{
    const float v = unitValue (value);
    return v * v * 0.025f;
}

/** Lines hold 70 ms; a few samples at least, so that any rate leaves room for the readers. */
inline int32_t lineLength (float sampleRate) noexcept
{
    // Depth and delay reach 25 ms each, so the furthest target, 50 ms and 1 sample, fits in the
    // 3360 samples held at 48000 Hz. The minimum of 4 keeps the range of limitDistance from
    // becoming empty.
    return std::max (positionToIndex (0.07 * static_cast<double> (sampleRate), 0, 1 << 24), 4);
}

/** A target distance the line can hold: from 1 sample to 2 short of its length. */
inline double limitDistance (double distance, const FloatBuffer& line) noexcept
{
    const double longest = static_cast<double> (line.getSize() - 2);
    return distance >= 1.0 ? (distance <= longest ? distance : longest) : 1.0; // NaN gives 1
}
} // namespace

//==============================================================================
void FractionalReader::place (const FloatBuffer& line, double distanceBehind) noexcept
{
    const int32_t length = line.getSize();
    const double d = limitDistance (distanceBehind, line);
    const int32_t whole = positionToIndex (d, 0, length - 1);
    // Older samples sit at higher indices, so the distance is added to the write position and
    // wrapped at the line's end.
    index = (line.position + whole) % length;
    fraction = static_cast<float> (d - whole);
    rate = 0.5f;
}

double FractionalReader::distance (const FloatBuffer& line) const noexcept
{
    int32_t d = index - line.position;

    // An index below the write position has wrapped past the end: in a line of 3360, index 10 with
    // position 3300 is 70 samples behind.
    if (d < 0)
        d += line.getSize();

    return static_cast<double> (d) + static_cast<double> (fraction);
}

void FractionalReader::retarget (const FloatBuffer& line, double target, int32_t count) noexcept
{
    // The distance changes by 1 - 2 * rate a sample, so 0.5 holds it. Going from 100 to 116 in 64
    // samples gives a change of 0.125 and rate 0.375. The limits 1 and 0.25 mean double and half
    // speed; a target they put out of reach is tried again next block from the distance actually
    // reached.
    const double change =
        (limitDistance (target, line) - distance (line)) * 0.5 / static_cast<double> (count);
    const double r = 0.5 - change;
    rate = r > 1.0 ? 1.0f : (change > 0.25 ? 0.25f : static_cast<float> (r));
}

float SmoothRandom::next (float increment) noexcept
{
    phase += increment;

    if (phase >= 1.0f)
    {
        phase -= 1.0f;
        // The finished move becomes the new start, so the walk has no jump. The next target lies
        // 0.2 to 0.8 further on, wrapped at 1, which rules out tiny moves: from 0.7 a draw of 0.5
        // gives 1.2, wrapped to 0.2, a step of -0.5. One subtraction of phase is enough while
        // increments stay below 1.
        start += step;
        const float draw = static_cast<float> (drawEngineRandom() & 0x7fffffffu) * (1.0f / 2147483648.0f);
        const float target = std::fmod (start + 0.2f + 0.6f * draw, 1.0f);
        step = target - start;
    }

    return start + step * (3.0f - 2.0f * phase) * phase * phase;
}

void LineSweep::setRow (int32_t row, double rate, double depth, double delay) noexcept
{
    // A new rate counts from the next block, while depth and delay only set targets, since a
    // sudden change of distance would be heard.
    switch (row)
    {
        case rateRow:
            frequency = tenfoldRate (rate);
            break;
        case depthRow:
            depthTarget = lineSeconds (depth);
            break;
        case delayRow:
            delayTarget = lineSeconds (delay);
            break;
        default:
            break;
    }
}

//==============================================================================
// clang-format off
// The rows both editions list before Modulation.
#define OE_CHORUS_ROWS_BEFORE_MODULATION                                                          \
    moduleTypeRow ("EffectChorus"),                                                               \
    effectBypassParam,                                                                            \
    effectModsParam,                                                                              \
    {"Rate", "Hz", 0.1, 0.5, 10.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},       \
    {"Depth", "ms", 0.0, 0.5, 32.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},      \
    {"Delay", "ms", 0.0, 0.5, 32.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},      \
    {"Voices", nullptr, 1.0, 2.0, 4.0, 0u, 1, PT::Integer, 0, nullptr, nullptr},                  \
    {"Dry", "dB", -100.0, 1.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},          \
    {"Wet", "dB", -100.0, 0.89, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},         \
    {"Damping", "kHz", 1.0, 1.0, 25.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr}

const Param EffectChorus::table[] = {
    OE_CHORUS_ROWS_BEFORE_MODULATION,
    {"Modulation", nullptr, 0.0, 0.0, 2.0, 0u, 1, PT::Integer, 0, "Square|Sine|Random", nullptr},
    {"Mix", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};

// The play edition's rows: the same but for a Modulation without "Random".
const Param EffectChorus::playTable[] = {
    OE_CHORUS_ROWS_BEFORE_MODULATION,
    {"Modulation", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, 0, "Square|Sine", nullptr},
    {"Mix", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};

#undef OE_CHORUS_ROWS_BEFORE_MODULATION
// clang-format on

EffectChorus::EffectChorus (void* parentObject) noexcept
    : Effect (parentObject), playEdition (getEdition() == Edition::play)
{
    // One storage list serves both tables, so their rows must keep the same order and number.
    void* storage[] = {nullptr, nullptr, nullptr, &rate,    &depth,      &delay,
                       &voices, &dry,    &wet,    &damping, &modulation, &mix};
    bindParameters (playEdition ? playTable : table, storage);
}

int32_t EffectChorus::modulationShape() const noexcept
{
    // The play edition has no random walks: any stored value but 0 (a 2 too) is "Sine".
    if (playEdition)
        return modulation != 0 ? sineModulation : squareModulation;

    return limitRowInteger (modulation, squareModulation, randomModulation);
}

bool EffectChorus::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    sweep.setRow (row, rate, depth, delay);

    switch (row)
    {
        case dryRow:
            updateDryTarget();
            break;
        case dampingRow:
            updateDamping();
            break;
        case mixRow:
            // The call returns the dry share and writes the wet one to wetMixGain, so both targets
            // need refreshing; the wet one follows after the switch.
            dryMixGain = mixGainsEven (unitValue (mix), wetMixGain);
            updateDryTarget();
            break;
        default:
            break;
    }

    // Runs for every row, as wet, voices and mix all enter into it. It may undo the zero target of
    // a pending voice change, which process sets again in its next block.
    updateWetTarget();
    return true;
}

void EffectChorus::updateDryTarget() noexcept
{
    const float d = unitValue (dry);
    dryGain.target = d * d * dryMixGain;
}

void EffectChorus::updateWetTarget() noexcept
{
    const float w = unitValue (wet);
    // Below three voices process doubles one reader instead of adding two, and the factor here is
    // about half as large.
    wetGain.target = w * w * wetMixGain * (limitRowInteger (voices, 1, 4) >= 3 ? 0.25f : 0.13f);
}

void EffectChorus::updateDamping() noexcept
{
    if (context == nullptr)
        return;

    // Damping 0 gives 1 kHz and 1 gives about 25 kHz. The curve rises to about 1.33 at x = 0.5234,
    // where the fixed value takes over almost without a step. A coefficient above 1 overshoots,
    // but below 2 the one-pole filter stays stable.
    const float kHz = std::exp (3.2189f * unitValue (damping));
    const float x = kHz * 1000.0f / context->sampleRate;
    dampingCoefficient = x > 0.5234f ? 1.33f : x * (6.2831855f + 15.0f * (x * x - x));
}

void EffectChorus::resetRandoms() noexcept
{
    // Each walk starts where the four-voice triangle starts its reader.
    randoms[0] = {0.0f, 0.0f, 0.7f};
    // Order matters: modulationValues gives walk 3 to reader 1 and walk 1 to reader 3, so walk 3
    // is the one that starts at 1.
    randoms[1] = {0.0f, 0.5f, 0.1f};
    randoms[2] = {0.0f, 0.5f, -0.1f};
    randoms[3] = {0.0f, 1.0f, -0.6f};
}

void EffectChorus::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    const int32_t length = lineLength (engineContext.sampleRate);
    line.setSize (length, 1);
    tail.counter = -1;
    tail.length = length + 1;
    phase = secondPhase = 0.0f;
    filterStates[0] = filterStates[1] = 0.0f;
    updateDamping();
    resetRandoms();
    activeVoices = limitRowInteger (voices, 1, 4);

    static constexpr float startValues[4][4] = {{0.0f, 0.0f, 0.0f, 0.0f},
                                                {0.0f, 0.0f, 1.0f, 1.0f},
                                                {0.0f, 0.25f, 0.25f, 1.0f},
                                                {0.0f, 1.0f, 0.5f, 0.5f}};
    const double sampleRate = engineContext.sampleRate;

    // The start values equal the triangle at phase 0 for each voice count, so the readers begin on
    // their targets. The line must have its size and activeVoices its value before this.
    for (int k = 0; k < 4; ++k)
        readers[k].place (line, 1.0 + sampleRate * (sweep.delayTarget +
                                                    sweep.depthTarget * startValues[activeVoices - 1][k]));
}

void EffectChorus::modulationValues (int32_t voiceCount, int32_t shape, float phaseIncrement,
                                     float m[4]) noexcept
{
    // A cycle spans 2 units, from -1 to 1, so the absolute value is one triangle a cycle. u runs a
    // quarter cycle ahead, wrapped into the same span: h = 0.75 gives -0.75.
    const float h = phase;
    const float t = std::abs (h);
    const float u = h >= 0.5f ? h - 1.5f : h + 0.5f;
    const float v = std::abs (u);

    // Shape 0, listed as "Square", moves the readers along straight triangle ramps. All four
    // values are filled for any voice count, because process retargets all four readers.
    if (shape == 0)
    {
        switch (voiceCount)
        {
            case 1:
                m[0] = m[1] = m[2] = m[3] = t;
                break;
            case 2:
                m[0] = m[1] = t;
                m[2] = m[3] = 1.0f - t;
                break;
            case 3:
                m[0] = t;
                // Readers 0 and 1 feed the left and 2 and 3 the right, so a value shared by 1 and
                // 2 puts the third voice in the middle.
                m[1] = m[2] = 0.5f * v;
                m[3] = 1.0f - t;
                break;
            default:
                m[0] = t;
                m[1] = 1.0f - t;
                m[2] = v;
                m[3] = 1.0f - v;
                break;
        }
    }
    else if (shape == 1)
    {
        const float g = secondPhase;
        const float g2 = g >= 0.5f ? g - 1.5f : g + 0.5f;

        switch (voiceCount)
        {
            case 1:
                m[0] = m[1] = m[2] = m[3] = smoothStep (h);
                break;
            case 2:
                m[0] = m[1] = smoothStep (h);
                m[2] = m[3] = smoothStep (g);
                break;
            case 3:
                m[0] = smoothStep (h);
                m[1] = m[2] = smoothStep (g);
                m[3] = smoothStep (u);
                break;
            default:
                m[0] = smoothStep (h);
                m[1] = smoothStep (g);
                m[2] = smoothStep (u);
                m[3] = smoothStep (g2);
                break;
        }
    }
    else
    {
        static constexpr float scales[4] = {1.0f, 1.414f, 0.8307f, 1.213f};
        float r[4] = {};

        // Only the walks in use advance; the others hold their place until more voices are chosen.
        // The differing scales keep the walks from turning at the same moments.
        for (int k = 0; k < std::max (voiceCount, 1); ++k)
            r[k] = randoms[k].next (scales[k] * phaseIncrement);

        switch (voiceCount)
        {
            case 1:
                m[0] = m[1] = m[2] = m[3] = r[0];
                break;
            case 2:
                m[0] = m[1] = r[0];
                m[2] = m[3] = r[1];
                break;
            case 3:
                m[0] = r[0];
                m[1] = m[2] = r[2];
                m[3] = r[1];
                break;
            default:
                m[0] = r[0];
                m[1] = r[3];
                m[2] = r[2];
                m[3] = r[1];
                break;
        }
    }
}

void EffectChorus::process (AudioBus& bus, int32_t frames)
{
    if (line.getData() == nullptr)
        return;

    bool wasIdle = false;
    const int32_t n = effectBlockLength (frames);

    if (!startPairBlock (*this, tail, bus, n, wasIdle))
        return;

    float* const io[2] = {bus.channelPointers[0], bus.channelPointers[1]};

    // Nothing is sounding after idle, so a new voice count and all targets can be taken at once
    // instead of fading.
    if (wasIdle)
    {
        activeVoices = limitRowInteger (voices, 1, 4);
        updateWetTarget();
        sweep.jump();
        dryGain.current = dryGain.target;
        wetGain.current = wetGain.target;
    }

    const float sampleRate = context->sampleRate;
    // The share covered grows with the block: 64 samples at 48000 Hz cover 0.02 of the way. The
    // limit of 1 keeps long blocks from overshooting.
    sweep.glide (std::min (15.0f * static_cast<float> (n) / sampleRate, 1.0f));

    const float increment = 2.0f * sweep.frequency * static_cast<float> (n) / sampleRate;
    phase = wrapTurn (phase + increment);
    // The second phase runs at about 0.636 of the rate, so the sine voices drift against each
    // other instead of repeating one fixed pattern.
    secondPhase += 0.63622f * increment;
    secondPhase = secondPhase > 1.0f ? wrapTurn (secondPhase) : secondPhase;

    // A new voice count waits until the wet signal has faded out.
    const int32_t wanted = limitRowInteger (voices, 1, 4);

    if (wanted != activeVoices)
    {
        // Switching voices sends readers to other distances, which is hidden by doing it below a
        // wet gain of 0.01. Until then the target is set to 0 in each block; updateWetTarget then
        // brings the sound back with the new count's factor.
        if (wetGain.current < 0.01f)
        {
            activeVoices = wanted;
            updateWetTarget();
        }
        else
        {
            wetGain.target = 0.0f;
        }
    }

    dryGain.start (rampShare (minuteFactor, n));
    wetGain.start (rampShare (minuteFactor, n));

    float m[4];
    modulationValues (activeVoices, modulationShape(), increment, m);

    for (int k = 0; k < 4; ++k)
        readers[k].retarget (
            line, m[k] * sampleRate * sweep.depthSeconds + sampleRate * sweep.delaySeconds + 1.0f, n);

    const float* data = line.getData();
    const int32_t length = line.getSize();
    const bool wide = activeVoices >= 3;
    const float k = dampingCoefficient;

    for (int32_t i = 0; i < n; ++i)
    {
        const float left = io[0][i], right = io[1][i];
        pushBackwards (line, left + right);
        dryGain.current += dryGain.step;

        // Readers 1 and 3 are read below three voices too, though not heard, so that they keep up
        // with the line.
        const float r1 = readers[0].read (data, length);
        const float r2 = readers[1].read (data, length);
        const float r3 = readers[2].read (data, length);
        const float r4 = readers[3].read (data, length);
        const float wetLeft = wide ? r1 + r2 : 2.0f * r1;
        const float wetRight = wide ? r3 + r4 : 2.0f * r3;

        filterStates[0] += (wetLeft - filterStates[0]) * k;
        filterStates[1] += (wetRight - filterStates[1]) * k;
        wetGain.current += wetGain.step;
        io[0][i] = dryGain.current * left + wetGain.current * filterStates[0];
        io[1][i] = dryGain.current * right + wetGain.current * filterStates[1];
    }
}

//==============================================================================
// clang-format off
const Param EffectFlanger::table[] = {
    moduleTypeRow ("EffectFlanger"),
    effectBypassParam,
    effectModsParam,
    {"Rate", "Hz", 0.1, 0.25, 10.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Depth", "ms", 0.0, 0.25, 12.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"Delay", "ms", 0.0, 0.1, 12.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"Feedback", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Phase", "deg", 0.0, 0.0, 180.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Mix", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectFlanger::EffectFlanger (void* parentObject) noexcept : Effect (parentObject)
{
    void* storage[] = {nullptr, nullptr, nullptr, &rate, &depth, &delay, &feedback, &phaseOffset, &mix};
    bindParameters (table, storage);
}

bool EffectFlanger::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    sweep.setRow (row, rate, depth, delay);

    switch (row)
    {
        case feedbackRow:
            // The factor 0.95 keeps the feedback gain below 1 even at 100 %, so that echoes die
            // away.
            feedbackGain.target = 0.95f * unitValue (feedback);
            break;
        case phaseRow:
            offsetTarget = unitValue (phaseOffset);
            break;
        case mixRow:
            mixGain.target = unitValue (mix);
            break;
        default:
            break;
    }

    return true;
}

void EffectFlanger::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    const int32_t length = lineLength (engineContext.sampleRate);
    tail.counter = -1;
    tail.length = 2 * length;
    phase = 0.0f;

    for (int c = 0; c < 2; ++c)
    {
        lines[c].setSize (length, 1);
        wetStates[c] = 0.0f;
        readers[c].place (lines[c], 1.0 + engineContext.sampleRate * (sweep.delayTarget + sweep.depthTarget));
    }
}

void EffectFlanger::process (AudioBus& bus, int32_t frames)
{
    if (lines[0].getData() == nullptr)
        return;

    bool wasIdle = false;
    const int32_t n = effectBlockLength (frames);

    if (!startPairBlock (*this, tail, bus, n, wasIdle))
        return;

    float* const io[2] = {bus.channelPointers[0], bus.channelPointers[1]};

    if (wasIdle)
    {
        sweep.jump();
        offset = offsetTarget;
        feedbackGain.current = feedbackGain.target;
        mixGain.current = mixGain.target;
    }

    const float sampleRate = context->sampleRate;
    const float smoothing = std::min (15.0f * static_cast<float> (n) / sampleRate, 1.0f);
    sweep.glide (smoothing);
    offset += (offsetTarget - offset) * smoothing;
    feedbackGain.start (rampShare (minuteFactor, n));
    mixGain.start (rampShare (minuteFactor, n));

    phase = wrapTurn (phase + 2.0f * sweep.frequency * static_cast<float> (n) / sampleRate);
    // A cycle spans 2 units, so an offset of 1 is half a cycle, the 180 degrees at the top of the
    // Phase row. The offset glides, which keeps the right side from jumping when the row moves.
    const float rightPhase = wrapTurn (phase + offset);

    const float modulationOf[2] = {smoothStep (phase), smoothStep (rightPhase)};
    const int32_t length = lines[0].getSize();

    for (int c = 0; c < 2; ++c)
    {
        readers[c].retarget (
            lines[c],
            modulationOf[c] * sampleRate * sweep.depthSeconds + sampleRate * sweep.delaySeconds + 1.0f, n);

        FractionalReader& reader = readers[c];
        FloatBuffer& line = lines[c];
        const float* data = line.getData();
        float* samples = io[c];
        float w = wetStates[c];
        // The sides are processed one after the other, so each ramps local copies from the same
        // start. The members move on once, after both; advancing them here would start the right
        // side where the left ended.
        float fb = feedbackGain.current, wetMix = mixGain.current;

        for (int32_t i = 0; i < n; ++i)
        {
            const float input = samples[i];
            // Filters and inverts at once: a steady read of 1 settles w at -0.5. The read comes
            // before the write because the sample written depends on w.
            w -= 1.33f * (reader.read (data, length) * 0.5f + w);
            fb += feedbackGain.step;
            // The small constant keeps a fading feedback loop out of denormal numbers, which are
            // slow to compute on many processors.
            pushBackwards (line, fb * w + input + 1.0e-8f);
            wetMix += mixGain.step;
            samples[i] = input + wetMix * (w - input);
        }

        wetStates[c] = w;
    }

    feedbackGain.current += feedbackGain.step * static_cast<float> (n);
    mixGain.current += mixGain.step * static_cast<float> (n);
}

} // namespace OndrelEngine
