#include <modules/filter_tail_loop.h>

#include <engine/edition.h>
#include <engine/engine_context.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

constexpr Param delayParam{
    "Delay", "s",      0.0,
    1.0,     100.0,    ParameterFlags::Modulated | ParameterFlags::ModulationDestination,
    1,       PT::Real, PK::Decimals2,
    nullptr, nullptr};
constexpr Param tuneParam{"Tune", nullptr,        -36.0,         0.5,     36.0,   0u,
                          1,      PT::Normalized, PK::Decimals2, nullptr, nullptr};
constexpr Param dampingParam{"Damping", nullptr,       0.0,     1.0,    1.0, 0u, FilterTailLoop::keys,
                             PT::Real,  PK::Decimals2, nullptr, nullptr};
constexpr Param dampingSlopeParam{"Damping Slope", "%",           0.0,     100.0,  100.0, 0u, 1,
                                  PT::Real,        PK::Decimals0, nullptr, nullptr};
constexpr Param decayParam{"Decay",  nullptr,       0.0,     1.0,    1.0, 0u, FilterTailLoop::keys,
                           PT::Real, PK::Decimals2, nullptr, nullptr};
constexpr Param pitchModParam{"Pitch Mod", nullptr,     0.0,        0.0,      1.0,    0u,
                              1,           PT::Integer, PK::Switch, "Off|On", nullptr};
constexpr Param versionParam{"Version", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, 0, nullptr, nullptr};

constexpr Param drumTable[] = {moduleTypeRow ("FilterTailLoop"),
                               voiceBypassParam,
                               voiceModRoutingsParam,
                               delayParam,
                               tuneParam,
                               dampingParam,
                               dampingSlopeParam,
                               decayParam,
                               pitchModParam,
                               versionParam,
                               endOfParams};

// The play edition's loop has no per-key feedback gain: it always sustains.
constexpr Param playTable[] = {moduleTypeRow ("FilterTailLoop"),
                               voiceBypassParam,
                               voiceModRoutingsParam,
                               delayParam,
                               tuneParam,
                               dampingParam,
                               dampingSlopeParam,
                               pitchModParam,
                               versionParam,
                               endOfParams};

/** How far the loop may speed up relative to its own pitch (also bounds the loop values one
    output frame makes). NaN gives 0: the loop holds still rather than turning into NaN. */
float pitchRatio (float octaves) noexcept
{
    const float ratio = std::exp2 (octaves);
    return ratio >= 0.0f ? std::min (ratio, 16.0f) : 0.0f;
}

/** The indices move back one frame a stored value and wrap from below 0 to the ring's last frame. */
inline void stepBack (int32_t& index, int step) noexcept
{
    index -= step;

    if (index < 0)
        index += FilterTailLoop::ringFloats;
}

inline float readTaps (const float* ring, int32_t read, int step, int channel, const float* weights) noexcept
{
    const float* p = ring + read + channel;
    return weights[0] * p[0] + weights[1] * p[step] + weights[2] * p[2 * step] + weights[3] * p[3 * step];
}

/** Stores a value at the write index, and its copy behind the ring's end for the first samples. */
inline void store (float* ring, int32_t write, int channel, float value) noexcept
{
    const int32_t at = write + channel;
    ring[at] = value;

    if (at < FilterTailLoop::guardFloats)
        ring[FilterTailLoop::ringFloats + at] = value;
}
} // namespace

//==================================================================================================
FilterTailLoop::FilterTailLoop (void* owner) noexcept
    : VoiceFilterBase (owner), playEdition (getEdition() == Edition::play)
{
    std::fill (std::begin (damping), std::end (damping), 1.0);
    std::fill (std::begin (decay), std::end (decay), 1.0);

    if (playEdition)
    {
        void* storage[] = {nullptr, nullptr,       nullptr,   &delay,  &tune,
                           damping, &dampingSlope, &pitchMod, &version};
        bindParameters (playTable, storage);
    }
    else
    {
        void* storage[] = {nullptr, nullptr,       nullptr, &delay,    &tune,
                           damping, &dampingSlope, decay,   &pitchMod, &version};
        bindParameters (drumTable, storage);
    }
}

Module* FilterTailLoop::create (const char*, void* parent)
{
    return new FilterTailLoop (parent);
}

void FilterTailLoop::prepare (EngineContext& context, int, int, int) noexcept
{
    if (context.samplePeriod > 0.0f)
    {
        cutoffScale = 20.0 * static_cast<double> (context.samplePeriod);
        periodScale = 1.0 / (440.0 * static_cast<double> (context.samplePeriod));
    }
}

int32_t FilterTailLoop::getVoiceStateBytes() const noexcept
{
    return ((static_cast<int32_t> (sizeof (VoiceState)) + 7) & ~7) + ringBytes;
}

void FilterTailLoop::lagrangeWeights (float b, float weights[4]) noexcept
{
    const float b2 = b * b;
    const float b3 = b2 * b;
    weights[0] = (b3 - b) / 6.0f;
    weights[1] = -0.5f * b3 + 0.5f * b2 + b;
    weights[2] = 0.5f * b3 - b2 - 0.5f * b + 1.0f;
    weights[3] = -b3 / 6.0f + 0.5f * b2 - b / 3.0f;
}

double FilterTailLoop::lowpassCoefficient (double c) noexcept
{
    const double c2 = c * c;
    return 1.0 - 1.0 / (c2 * (3400.0 * c2 + 1430.0) + 37.0 * c + 1.0);
}

//==================================================================================================
void FilterTailLoop::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    // Asked for in every case: a voice with a tail loop renders on after its sample has ended.
    auto& controls = voice.getControlBlock (1);

    if (samplePeriod > 0.0f)
    {
        cutoffScale = 20.0 * static_cast<double> (samplePeriod);
        periodScale = 1.0 / (440.0 * static_cast<double> (samplePeriod));
    }

    auto* state = static_cast<VoiceState*> (
        takeVoiceState (slotState, voice, static_cast<int32_t> (sizeof (VoiceState))));

    if (state == nullptr)
        return;

    resetSums (state->sums);
    state->delaySamples = delay / static_cast<double> (samplePeriod);
    state->stage = Stage::firstBlock;
    state->countdown = -1.0;
    state->pitch = pitchMod != 0 ? &controls.pitch : nullptr;
    state->key = std::clamp (voice.key, 0, keys - 1);
    state->phase = 2.0f;

    if (!isBypassed())
        state->ring = static_cast<float*> (voice.allocate (ringBytes));
}

void FilterTailLoop::setUpLoop (VoiceState& state, int channels) const noexcept
{
    const int k = state.key;
    const double slope = dampingSlope >= 0.0 ? std::min (dampingSlope, 100.0) : 0.0;
    double d = slope * slope * 1.0e-4;
    const double mix = 1.0 - d;

    // Far beyond either end the cutoff is 0 or far above the rate; the clamp keeps the
    // exponential finite and a NaN row at the bottom of the range.
    double x = damping[k] - 0.25 * mix;
    x = x >= -10.0 ? std::min (x, 10.0) : (std::isnan (x) ? 0.0 : -10.0);
    const double a = lowpassCoefficient (cutoffScale * std::exp (7.1309 * x));

    // A gain above 1 would let the loop grow without bound.
    double g = playEdition ? 1.0 : clampNormalised (decay[k]);

    if (g < 1.0)
        g = 1.0 - std::pow (1.0 - g, 4.0);

    double h = 6.0 * tune + static_cast<double> (state.sums[tuneTarget]) - 3.0;

    if (state.pitch != nullptr)
    {
        state.startPitch = *state.pitch;
        h += static_cast<double> (state.startPitch) - (k - 60) / 12.0;
    }

    double length = std::exp2 (-(k - 69) / 12.0 - h) * periodScale;

    if (version != 0)
    {
        const double m = (a * length) * (a * length);
        d *= m / (m + 39.47842);
    }

    // The low-pass delays the loop by about d (1/a − 1) samples.
    length -= d * (1.0 / a - 1.0);

    // Rows far outside their ranges (or a low-pass that hardly moves) can make the length
    // infinite, NaN or negative: it is held to what the ring can loop before anything is derived
    // from it. Two frames stay free for the taps beyond the loop length.
    state.loopChannels = channels >= 2 ? 2 : 1;
    const double longest = static_cast<double> (ringFloats / state.loopChannels - 2);

    if (!(length >= 4.0))
        length = 4.0;
    else if (length > longest)
        length = longest;

    const double whole = std::floor (length);
    const int32_t n = static_cast<int32_t> (whole);
    state.fraction = static_cast<float> (1.0 - (length - whole));
    state.fadeStep = static_cast<float> (1.0 / (length + 8.0));
    state.fade = -1.0f;
    state.lowpass = static_cast<float> (a);
    state.dampingMix = static_cast<float> (mix);
    state.feedback = static_cast<float> (g);
    state.writeIndex = 0;
    state.readIndex = (n - 1) * state.loopChannels;

    // The taps read up to n + 2 frames back: what they reach before the input has been written
    // there starts silent.
    std::fill (state.ring, state.ring + (n + 3) * state.loopChannels, 0.0f);
    std::fill (state.ring + ringFloats, state.ring + ringFloats + guardFloats, 0.0f);
    state.stage = Stage::fadingIn;
}

//==================================================================================================
void FilterTailLoop::processVoice (void* slotState, VoiceWorkBuffers& work, int frames,
                                   int& channels) noexcept
{
    auto* state = static_cast<VoiceState*> (slotState);

    if (state == nullptr)
        return;

    frames = std::clamp (frames, 0, VoiceWorkBuffers::maxFrames);

    if (isBypassed() || state->ring == nullptr || channels < 1 || state->stage == Stage::off)
    {
        resetSums (state->sums);
        return;
    }

    if (state->stage == Stage::firstBlock)
    {
        state->countdown = state->delaySamples * static_cast<double> (state->sums[delayTarget]);
        state->stage = state->countdown >= 1.0 ? Stage::countingDown : Stage::off;
    }

    if (state->stage == Stage::countingDown)
    {
        const float rate = state->pitch != nullptr
                               ? pitchRatio (*state->pitch - static_cast<float> (state->key - 60) / 12.0f)
                               : 1.0f;
        state->countdown -= static_cast<double> (frames) * static_cast<double> (rate);

        if (state->countdown > 0.0)
        {
            resetSums (state->sums);
            return;
        }

        setUpLoop (*state, channels);
    }

    int done = 0;

    if (state->stage == Stage::fadingIn)
        done = fadeIn (*state, work, frames, channels);

    if (state->stage == Stage::looping && done < frames)
        loop (*state, work, done, frames, channels);

    flushTiny (state->smooth[0]);
    flushTiny (state->smooth[1]);
    resetSums (state->sums);
}

int FilterTailLoop::fadeIn (VoiceState& state, VoiceWorkBuffers& work, int frames,
                            int channels) const noexcept
{
    float weights[4];
    lagrangeWeights (state.fraction, weights);
    const int step = state.loopChannels;
    const float a = state.lowpass;
    const float mix = state.dampingMix;
    int i = 0;

    while (i < frames)
    {
        stepBack (state.writeIndex, step);
        stepBack (state.readIndex, step);
        state.fade = std::min (state.fade + state.fadeStep, 1.0f);
        const float fade = state.fade;

        for (int c = 0; c < step; ++c)
        {
            float* channel = work.channels[c < channels ? c : 0];
            const float input = channel[i];
            // The loop value runs from the start, so that its low-pass has followed the ring
            // by the time the crossfade reaches it.
            const float v = readTaps (state.ring, state.readIndex, step, c, weights);
            float& s = state.smooth[c];
            s += (v - s) * a;
            const float y = s + mix * (v - s);
            const float out = fade > 0.0f ? input + (y - input) * fade : input;
            store (state.ring, state.writeIndex, c, out);
            state.last[c][0] = state.last[c][1];
            state.last[c][1] = out;

            if (c < channels)
                channel[i] = out;
        }

        ++i;

        if (fade >= 1.0f)
        {
            state.stage = Stage::looping;
            break;
        }
    }

    return i;
}

void FilterTailLoop::loop (VoiceState& state, VoiceWorkBuffers& work, int from, int frames,
                           int channels) const noexcept
{
    float weights[4];
    lagrangeWeights (state.fraction, weights);
    const int step = state.loopChannels;
    const float a = state.lowpass;
    const float mix = state.dampingMix;
    const float g = state.feedback;
    const float ratio = state.pitch != nullptr ? pitchRatio (*state.pitch - state.startPitch) : 1.0f;

    for (int i = from; i < frames; ++i)
    {
        // The phase starts at 2, so the first frame makes the two values it plays between.
        while (state.phase >= 1.0f)
        {
            state.phase -= 1.0f;
            stepBack (state.writeIndex, step);
            stepBack (state.readIndex, step);

            for (int c = 0; c < step; ++c)
            {
                const float v = g * readTaps (state.ring, state.readIndex, step, c, weights);
                float& s = state.smooth[c];
                s += (v - s) * a;
                float y = s + mix * (v - s);
                flushTiny (y);
                store (state.ring, state.writeIndex, c, y);
                state.last[c][0] = state.last[c][1];
                state.last[c][1] = y;
            }
        }

        for (int c = 0; c < step && c < channels; ++c)
            work.channels[c][i] = state.last[c][0] + (state.last[c][1] - state.last[c][0]) * state.phase;

        state.phase += ratio;
    }
}

} // namespace OndrelEngine
