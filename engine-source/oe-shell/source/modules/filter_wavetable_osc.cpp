/*
 * Renders a voice from a stored wave as a staircase with smoothed steps and adds it to the audio
 * already in the voice's work buffers. startVoice sets up the voice's state; processVoice then
 * takes the routing sums for each block, fetches wave data when needed, and picks a wave and a
 * length that the sample loop adopts when the wave wraps. VoiceData holds what belongs to one
 * voice, while the shown index, the meter value and the voice count are shared by the module's
 * voices. prepare has to come before the voices start, because it zeroes that count.
 */
#include <modules/filter_wavetable_osc.h>

#include <modules/oscillator_support.h>

#include <engine/containers/container_host.h>
#include <engine/containers/group.h>
#include <engine/containers/wavetable.h>
#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/random.h>
#include <engine/voice/play_host.h>
#include <engine/voice/voice.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{
namespace
{
using PT = ParameterType;
using PK = ParameterKind;

float drawUnit() noexcept
{
    // The mask keeps 31 bits and the factor is about 2^-31, so the result spans 0..1: a draw of
    // 0x40000000 gives 0.5.
    return static_cast<float> (drawEngineRandom() & 0x7fffffffu) * 4.656613e-10f;
}

/** Linear interpolation inside a wave of `length` samples at a position in 0..length. */
float readBetween (const float* wave, int32_t length, float x) noexcept
{
    // At x == length the index is held to length - 1 and t becomes 1, so the read ends on wave[0],
    // the start of the next cycle. The mask in the return line wraps correctly only for a
    // power-of-two length.
    const int32_t i = positionToIndex (x, 0, length - 1);
    const float t = x - static_cast<float> (i);
    const float a = wave[i];
    return a + t * (wave[(i + 1) & (length - 1)] - a);
}
} // namespace

// clang-format off
#define OE_WAVETABLE_OSC_ROWS                                                                              \
    moduleTypeRow ("FilterWavetableOsc"),                                                                  \
    voiceBypassParam,                                                                                      \
    voiceModRoutingsParam,                                                                                 \
    {"Tune", nullptr, -36, 0.5, 36, 0u, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},               \
    {"Wavetable", nullptr, 0, 0, 999, 0u, 1, PT::Integer, 0, nullptr, nullptr},                            \
    {"Wave", "%", 0, 0, 100, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},                      \
    {"Index", nullptr, 0, 0, 9999, 0u, 1, PT::Integer, PK::Status, nullptr, nullptr},                      \
    {"Smooth", nullptr, 0, 0, 1, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},                       \
    {"Random Phase", "%", 0, 0, 100, 0u, 1, PT::Real, PK::Decimals0, nullptr, nullptr},                    \
    {"Mix", "%", 0, 0.5, 100, ParameterFlags::Modulated, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr}

const Param FilterWavetableOsc::table[] = {
    OE_WAVETABLE_OSC_ROWS,
    {"Output", nullptr, 0, 0, 2, 0u, 1, PT::Integer, 0, "Mono|Left|Right", nullptr},
    {"Warp Mode", nullptr, 0, 0, 8, 0u, 1, PT::Integer, 0, "-|Shape|Clip|Flip|Noise|Quantize|Skew|PWM|Sync", nullptr},
    {"Warp", "%", 0, 0, 100, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};

const Param FilterWavetableOsc::playTable[] = {
    OE_WAVETABLE_OSC_ROWS,
    endOfParams,
};
// clang-format on
#undef OE_WAVETABLE_OSC_ROWS

FilterWavetableOsc::FilterWavetableOsc (void* owner) noexcept
    : VoiceFilterBase (owner), playEdition (getEdition() == Edition::play)
{
    // One entry per row, in the order of the Row enum; the first three rows have no storage here.
    // The play table ends after "Mix", so the last three entries go unused there and output,
    // warpMode and warp keep their defaults.
    void* const storage[] = {nullptr, nullptr,      nullptr, &tune,   &wavetable, &wave, &index,
                             &smooth, &randomPhase, &mix,    &output, &warpMode,  &warp};
    bindParameters (playEdition ? playTable : table, storage);
}

FilterWavetableOsc::~FilterWavetableOsc()
{
    freeTexts();
}

bool FilterWavetableOsc::setParameter (int32_t row, const ValueRef& ref)
{
    if (!VoiceFilterBase::setParameter (row, ref))
        return false;

    if (row == waveRow)
    {
        // The instrument above, once the module is in one, tells how many waves there are.
        auto* instrument = dynamic_cast<Instrument*> (findContainerHost (this));
        auto* source = instrument != nullptr ? instrument->getWavetable (wavetable) : nullptr;
        const auto* tables = source != nullptr ? source->getTables() : nullptr;

        // Taking 0.0001 off the count keeps a Wave of 1 inside the list: with 4 waves, 3.9999
        // gives index 3, shown as 4. Without an instrument or its tables, the index stays as it
        // was.
        if (tables != nullptr && tables->numWaves > 0)
            index =
                positionToIndex ((static_cast<double> (tables->numWaves) - 0.0001) * clampNormalised (wave),
                                 0, tables->numWaves - 1) +
                1;
    }

    return true;
}

void FilterWavetableOsc::prepare (EngineContext& engineContext, int, int, int) noexcept
{
    context = &engineContext;
    activeVoices = 0;
}

int32_t FilterWavetableOsc::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (VoiceData));
}

void FilterWavetableOsc::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    // processVoice recognises a fresh voice by length 0, a null waves pointer and a fraction of 0.
    // None of these is set here, so they must arrive zeroed from takeVoiceState. A voice that gets
    // no state is not counted either, which matches endVoice ignoring a null slot.
    auto* state = static_cast<VoiceData*> (takeVoiceState (slotState, voice, getVoiceStateBytes()));

    if (state == nullptr)
        return;

    resetSums (state->sums);
    state->pitch = &voice.getControlBlock (1).pitch;
    state->host = voice.group != nullptr ? voice.group->playHost : nullptr;
    state->baseIncrement = oscillatorLowestNote * samplePeriod;
    state->levelLimit = 64000.0f * samplePeriod;
    ++activeVoices;
}

void FilterWavetableOsc::endVoice (void* slotState) noexcept
{
    if (slotState == nullptr)
        return;

    activeVoices = std::max (0, activeVoices - 1);

    // Only the last voice to end clears the meter; until then it belongs to the voices still
    // playing.
    if (activeVoices == 0)
    {
        meterValue = 0.0;
        showOnMeter (&meterValue, 1);
    }
}

void FilterWavetableOsc::chooseWave (float position, int32_t numWaves, int32_t& chosen, float& fade,
                                     int32_t& shown) const noexcept
{
    // A single wave plays alone: there is no neighbour to fade into.
    if (numWaves <= 1)
    {
        chosen = 0;
        fade = 0.0f;
        shown = 1;
        return;
    }

    // With 4 waves, a position of 0.6 gives x = 2.4: wave 2, a fade of 0.4 toward wave 3, and 3 as
    // the number shown.
    const float x = position * static_cast<float> (numWaves);
    const int32_t h = positionToIndex (x, 0, numWaves);

    // The last wave is played as a full fade from the one before it, so the chosen wave still has
    // a neighbour above it. With 4 waves, a position of 0.8 gives h = 3, hence wave 2 with fade 1.
    // This holds with "Smooth" off too, or the last wave could not be reached.
    if (h > numWaves - 2)
    {
        chosen = numWaves - 2;
        fade = 1.0f;
        shown = numWaves;
        return;
    }

    chosen = h;
    fade = smooth != 0 ? x - static_cast<float> (h) : 0.0f;
    shown = h + 1;
}

bool FilterWavetableOsc::fetchWaves (VoiceData& s) noexcept
{
    // Returns true only when new data was taken, which tells processVoice to restart the values
    // tied to the old block. False covers both "still current" and "none found", so the caller
    // must also test waves for null. A changed wavetable number alone does not cause a fetch here
    // while the held block is not marked replaced.
    if (s.waves != nullptr && !s.waves->replaced.load (std::memory_order_acquire))
        return false;

    s.waves = playableWaves (s.host, wavetable);
    return s.waves != nullptr;
}

void FilterWavetableOsc::processVoice (void* slotState, VoiceWorkBuffers& work, int frames,
                                       int& channels) noexcept
{
    auto* state = stateToProcess<VoiceData> (slotState);

    if (state == nullptr)
        return;

    auto& s = *state;
    // f counts wave cycles per output sample; multiplied by a length it becomes wave samples per
    // output sample.
    const float f = tunedIncrement (*s.pitch, s.sums[tuneTarget], tune, s.baseIncrement);

    // The routings' factors on the stored Mix.
    const float mixEntry = static_cast<float> (mix) * s.sums[mixTarget];
    const float gainTarget = squaredGain (mixEntry);
    const bool fetched = fetchWaves (s);

    // Without a wavetable (a "Wavetable" beyond the instrument's list) the voice renders nothing.
    if (s.waves == nullptr)
    {
        // The sums are reset on this exit as well, so that this block's modulation is not carried
        // into the next one.
        resetSums (s.sums);
        return;
    }

    // With new data the gain jumps to its target, so the block does not ramp from a value that
    // belonged to earlier data or to no data.
    if (fetched)
        s.mixGain = gainTarget;

    const auto& data = *s.waves;
    const int32_t numWaves = data.numWaves;
    const int32_t topLength = data.topLength;
    int32_t chosen = 0, shown = 1;
    float fade = 0.0f;
    chooseWave (static_cast<float> (clampNormalised (wave + s.sums[waveTarget])), numWaves, chosen, fade,
                shown);

    // The display follows the first voice that renders in a block.
    if (context != nullptr)
    {
        const uint32_t stamp = context->sampleClock.load (std::memory_order_relaxed);

        if (stamp != displayStamp)
        {
            displayStamp = stamp;
            index = shown;
            // Wave 2 of 4 with a fade of 0.4 shows 2.4 / 3 = 0.8. The lower bound of 1 avoids
            // dividing by zero for a single wave.
            meterValue = (static_cast<double> (chosen) + fade) / std::max (1, numWaves - 1);
            showOnMeter (&meterValue, 1);
        }
    }

    // The play edition neither warps nor tracks DC: it plays the wave as "-" does.
    const int32_t mode = playEdition ? noWarp : limitRowInteger (warpMode, noWarp, syncWarp);
    float w = playEdition ? 0.0f : clampUnit (static_cast<float> (warp) + s.sums[warpTarget]);
    float chaos = 0.0f;

    // Turns the 0..1 warp amount into the number each mode uses in the sample loop. Clip runs from
    // 0.5, which leaves values in -1..1 unchanged, to about 27.3; skew from 0.1 to 1.9, with 1 as
    // the unwarped middle; sync from 1 to about 16 passes through the wave per cycle.
    switch (mode)
    {
        case shapeWarp:
            w = -3.0f * w;
            break;
        case clipWarp:
            w = std::exp (4.0f * w) * 0.5f;
            break;
        case noiseWarp:
            chaos = drawUnit();
            break;
        case quantizeWarp:
            // The floor keeps the divisor of the later fmod above zero, since fmod by zero gives
            // NaN.
            w = w >= 0.0001f ? std::exp (4.3f * w - 5.0f) : 0.0001f;
            break;
        case skewWarp:
            w = 1.8f * w + 0.1f;
            break;
        case pwmWarp:
            // The extra 0.0001 keeps the division finite at full warp, where w becomes about
            // 10001; at half warp it is about 2.
            w = 1.0001f / (1.0001f - w);
            break;
        case syncWarp:
            w = std::exp (2.772f * w);
            break;
        default:
            break;
    }

    const float dcRate = mode != noWarp ? 0.3f * f : 0.0f;

    // With a rate of 0 the tracker would freeze at its last value, so it is cleared when no warp
    // is active.
    if (mode == noWarp)
        s.dc = 0.0f;

    // The sums may be reset only here, after tune, mix, wave and warp have all been read.
    resetSums (s.sums);

    // The shortest length whose harmonics stay below the limit at this pitch.
    int32_t length = topLength;
    float step = f * static_cast<float> (topLength);

    // Example with topLength 2048, f = 0.01 and a limit of 1.45: a step of 20.48 is halved four
    // times, giving length 128 and step 1.28.
    while (step > s.levelLimit && length > 2)
    {
        length /= 2;
        step *= 0.5f;
    }

    if (length == 2 && step >= 0.9f)
        step = 0.9f;

    // A new voice has no wrap to wait for, and a length above the current data's longest table
    // cannot be read, so both cases take the new length and step at once.
    if (s.length == 0 || s.length > topLength)
    {
        s.length = length;
        s.step = step;
        s.position = 0;
    }

    s.nextLength = length;
    s.nextStep = step;
    s.nextFade = fade;
    s.nextWaveIndex = chosen;

    // The old wave index and fade refer to other data, so they are replaced now instead of at the
    // next wrap, and the position is held inside the current length.
    if (fetched)
    {
        s.fade = fade;
        s.waveIndex = chosen;
        s.position = std::clamp (s.position, 0, s.length - 1);
        const auto spread = static_cast<float> (std::clamp (randomPhase, 0.0, 100.0));

        // A fraction of exactly 0 marks a voice that has not moved yet, so data replaced during a
        // note normally keeps the running phase.
        if (spread > 0.0f && s.fraction == 0.0f)
        {
            // Either draw's largest value at 100 % starts at 0.99 of the wave.
            const float scale = playEdition ? 3.0213323e-7f : 4.6100467e-12f;
            const auto draw = playEdition ? static_cast<float> (drawRandom15())
                                          : static_cast<float> (drawEngineRandom() & 0x7fffffffu);
            const float start = spread * scale * static_cast<float> (s.length) * draw;
            s.position = positionToIndex (start, 0, s.length - 1);
            s.fraction = start - static_cast<float> (s.position);
            // Loading the value at the start point makes the first correction measure the step
            // from there and not from 0.
            s.last = data.table (s.length, s.waveIndex)[s.position];
        }
    }

    // The wave a block reads may change at a wrap; the data stays the same block.
    int32_t waveIndex = std::min (s.waveIndex, numWaves - 1);
    const float* current = data.table (s.length, waveIndex);
    const float* next = data.table (s.length, std::min (waveIndex + 1, numWaves - 1));
    frames = std::clamp (frames, 0, VoiceWorkBuffers::maxFrames);
    const int32_t route = playEdition ? 0 : limitRowInteger (output, 0, 2);

    // To place the oscillator on one side of a mono voice, the existing audio is first copied to
    // the second channel, so it stays in the middle.
    if (route != 0 && channels == 1)
    {
        std::copy_n (work.channels[0], frames, work.channels[1]);
        channels = 2;
    }

    float* mono = route == 2 ? work.channels[1] : work.channels[0];
    float* second = route == 0 && channels >= 2 ? work.channels[1] : nullptr;
    const float gainStart = s.mixGain;
    const float gainStep = frames > 0 ? (gainTarget - gainStart) / static_cast<float> (frames) : 0.0f;

    for (int n = 0; n < frames; ++n)
    {
        float later = 0.0f;

        // The limit can exceed 1 (1.33 at 48 kHz), so one output sample may pass more than one
        // wave sample.
        while (s.fraction >= 1.0f)
        {
            // The correction below counts from where this wave sample was passed, before any
            // change a wrap brings.
            s.fraction -= 1.0f;
            // Converts the overshoot to output samples: a fraction of 0.3 at a step of 0.6 means
            // the wave sample was passed half an output sample ago.
            const float since = s.fraction / s.step;

            if (++s.position >= s.length)
            {
                // The fraction is measured in wave samples, whose duration changes with the
                // length. Going from step 0.6 to 1.2 turns 0.3 into 0.6, which is still half an
                // output sample.
                if (s.nextLength != s.length)
                    s.fraction *= s.nextStep / s.step;

                s.step = s.nextStep;
                s.length = s.nextLength;
                s.fade = s.nextFade;
                s.waveIndex = std::min (s.nextWaveIndex, numWaves - 1);
                s.position = 0;
                waveIndex = s.waveIndex;
                current = data.table (s.length, waveIndex);
                next = data.table (s.length, std::min (waveIndex + 1, numWaves - 1));
            }

            const int32_t i = s.position;
            const auto k = static_cast<float> (s.length);
            float p;

            // Modes up to noiseWarp alter the value read, later ones alter the position it is read
            // from, so the order of the WarpMode values matters.
            if (mode <= noiseWarp)
            {
                p = current[i];

                if (s.fade != 0.0f)
                    p += s.fade * (next[i] - p);

                switch (mode)
                {
                    case shapeWarp:
                        p += w * p * std::abs (p);
                        break;
                    case clipWarp:
                        p = std::abs (w * p + 0.5f) - std::abs (w * p - 0.5f);
                        break;
                    case flipWarp:
                        if (static_cast<float> (i) < k * w)
                            p = -p;
                        break;
                    case noiseWarp:
                        // A logistic map, which keeps a value from 0..1 in that range; the sample
                        // is then scaled by a factor between 1 - w and 1.
                        chaos = 3.9995f * chaos * (1.0f - chaos);
                        p *= (chaos - 1.0f) * w + 1.0f;
                        break;
                    default:
                        break;
                }
            }
            else
            {
                auto x = static_cast<float> (i);

                switch (mode)
                {
                    case quantizeWarp:
                        x -= std::fmod (x, k * w);
                        break;
                    case skewWarp:
                        // Both halves meet at 0.5 * k * w, so the bent position has no jump, and
                        // it still runs from 0 to k.
                        x = x >= 0.5f * k ? k - (k - x) * (2.0f - w) : x * w;
                        break;
                    case pwmWarp:
                        x *= w;
                        // The wave is squeezed into the first 1 / w of the cycle, and the rest
                        // holds its first sample.
                        if (x > k)
                            x = 0.0f;
                        break;
                    default:
                        x = std::fmod (x * w, k);
                        break;
                }

                p = readBetween (current, s.length, x);

                if (s.fade != 0.0f)
                    p += s.fade * (readBetween (next, s.length, x) - p);
            }

            // The step from the last value is spread over this and the next two samples.
            const float delta = p - s.last;
            // For a step of 1 passed just now (m = 0), the output reaches 0, 1/6, 5/6 and then 1
            // over successive samples; at m = 0.5 it reaches about 0.02, 0.5, 0.98 and 1. The
            // pending and later terms are negative or zero because last already contains the whole
            // step.
            const float m = since;
            const float q = m * m * m / 6.0f;
            s.current += q * delta;
            s.pending += (0.5f * m * m + 0.5f * m - 2.0f * q - 0.8333333f) * delta;
            later += (0.5f * (m - m * m) + q - 1.0f / 6.0f) * delta;
            s.last = p;
        }

        s.dc += dcRate * (s.current - s.dc + 1.0e-8f);
        // A coefficient above 1 makes this filter lift the highs, by about 3 at half the sample
        // rate, against the threefold loss there from the step smoothing; a constant level passes
        // unchanged.
        s.output += 1.51f * ((s.current - s.dc) * s.mixGain - s.output);
        mono[n] += s.output;

        if (second != nullptr)
            second[n] += s.output;

        s.fraction += s.step;
        // current must take the pending correction before later replaces it, otherwise the
        // corrections would land one sample early.
        s.current = s.last + s.pending;
        s.pending = later;
        s.mixGain += gainStep;
    }

    // Sets the end of the ramp directly, so rounding from the repeated additions does not build up
    // across blocks; with no frames the gain stays unchanged.
    s.mixGain = gainStart + gainStep * static_cast<float> (frames);
}
} // namespace OndrelEngine
