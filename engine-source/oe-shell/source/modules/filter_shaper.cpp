#include <modules/filter_shaper.h>

#include <engine/edition.h>
#include <engine/voice/voice.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;
using PF = ParameterFlags;

constexpr int maxChannels = VoiceWorkBuffers::maxChannels;

struct ShaperState
{
    float sums[1]; ///< Drive, added (one unit is 60 dB)
    float gain;    ///< the gain reached at the end of the last block; -1 before the first
    float dc[maxChannels];
    float history[2][4]; ///< the last four driven inputs of the first two channels
    float allpass[2][2]; ///< the decimator's two branch states of the first two channels
};

struct WaveshaperState
{
    float sums[2]; ///< Drive (multiplied into) and Bias (added to)
    /** The rows' gain and bias as written at the voice's start and after each block: the next
        block runs on them, modulated. */
    float gain, bias;
    bool offsetPending;
    float dcCoefficient;
    /** Per channel the DC blocker's state; in the play edition dc[0] is the shape of the bias
        alone at the voice's start, taken off every output sample. */
    float dc[maxChannels];
};

/** An exponent from a modulation sum held where the exponential stays a finite float (NaN gives 0). */
inline float limitExponent (float value) noexcept
{
    return value >= -80.0f ? (value <= 80.0f ? value : 80.0f) : (value < -80.0f ? -80.0f : 0.0f);
}

/** A gain or bias from the routings held to a finite range (NaN gives 0). */
inline float limitFinite (float value, float limit) noexcept
{
    return value >= -limit ? (value <= limit ? value : limit) : (value < -limit ? -limit : 0.0f);
}

inline float driveGain (double drive) noexcept
{
    return 0.1f * static_cast<float> (std::exp (6.908 * clampNormalised (drive)));
}

template <int Mode> inline float waveshape (float x, float g, float b) noexcept
{
    if constexpr (Mode == FilterWaveshaper::sineMode)
    {
        return std::sin (g * x + b);
    }
    else if constexpr (Mode == FilterWaveshaper::softMode)
    {
        const float t = g * x + b;

        if (std::abs (t) > 1.0f)
            return t > 0.0f ? 1.0f : -1.0f;

        return (2.0f - std::abs (t)) * t;
    }
    else if constexpr (Mode == FilterWaveshaper::satMode)
    {
        const float u = g * x + b;
        return u / (std::abs (u) + 1.0f);
    }
    else if constexpr (Mode == FilterWaveshaper::clipMode)
    {
        const float u = g * x + b;
        return (std::abs (u + 1.0f) - std::abs (u - 1.0f)) * 0.5f;
    }
    else
    {
        const float u = g * x + b;
        const float u2 = u * u;
        return u2 / (u2 + 0.1f);
    }
}

/** The mode's gain and bias as the shape reads them: "Sine" scales the bias to a quarter turn,
    "Soft" halves the gain (its curve has slope 2 at the origin). */
template <int Mode>
void shapeChannels (VoiceWorkBuffers& work, int frames, int channels, WaveshaperState& state, float gain,
                    float bias) noexcept
{
    float g = gain, b = bias;

    if constexpr (Mode == FilterWaveshaper::sineMode)
        b *= 1.5707964f;
    else if constexpr (Mode == FilterWaveshaper::softMode)
        g *= 0.5f;

    if (state.offsetPending)
    {
        state.offsetPending = false;

        for (int c = 0; c < channels; ++c)
            state.dc[c] = waveshape<Mode> (0.0f, g, b);
    }

    const float k = state.dcCoefficient;

    for (int c = 0; c < channels; ++c)
    {
        float* samples = work.channels[c];
        float s = state.dc[c];

        for (int i = 0; i < frames; ++i)
        {
            const float out = waveshape<Mode> (samples[i], g, b) - s;
            s += out * k;
            samples[i] = out;
        }

        state.dc[c] = s;
    }
}

/** The play edition's shape, with the mode's own scaling as above: the first channel only, less
    the constant offset taken at the voice's start (no DC blocker). */
template <int Mode>
void shapeFirstChannel (VoiceWorkBuffers& work, int frames, const WaveshaperState& state, float gain,
                        float bias) noexcept
{
    const float b = Mode == FilterWaveshaper::sineMode ? bias * 1.5707964f : bias;
    const float offset = state.dc[0];
    float* samples = work.channels[0];

    for (int i = 0; i < frames; ++i)
        samples[i] = waveshape<Mode> (samples[i], gain, b) - offset;
}
} // namespace

//==============================================================================
const Param FilterShaper::table[] = {
    moduleTypeRow ("FilterShaper"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Drive", "dB", -20.0, 0.3334, 40.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Curve", nullptr, -1.0, 0.0, 1.0, 0u, ShapeCurve::pointCount, PT::Real, PK::Decimals2, nullptr, nullptr},
    {"Oversample", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    endOfParams,
};

FilterShaper::FilterShaper (void* owner) noexcept : RoutedFilter (owner)
{
    void* storage[] = {nullptr, nullptr, nullptr, &drive, curve.points, &oversample};
    bindParameters (table, storage);
    curve = ShapeCurve();
}

bool FilterShaper::setParameter (int32_t row, const ValueRef& ref)
{
    if (!RoutedFilter::setParameter (row, ref))
        return false;

    if (row == driveRow)
        baseGain = driveGain (drive);
    else if (row == curveRow)
        curve.pointChanged (ref.slot);

    return true;
}

int32_t FilterShaper::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (ShaperState));
}

void FilterShaper::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    dcCoefficient = 160.0f * samplePeriod;

    if (auto* state = startState<ShaperState> (slotState, voice))
        state->gain = -1.0f;
}

void FilterShaper::processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept
{
    auto* state = static_cast<ShaperState*> (slotState);

    if (state == nullptr)
        return;

    if (bypass != 0)
    {
        resetSums (state->sums);
        return;
    }

    // 2., 3. The block's gain: the row's, moved by its modulation; a ramp across the block after
    // the first.
    const float m = state->sums[0];
    const float target = m != 0.0f ? baseGain * std::exp (limitExponent (6.908f * m)) : baseGain;
    resetSums (state->sums);

    float start = target, step = 0.0f;

    if (state->gain > 0.0f && frames > 0)
    {
        start = state->gain;
        step = (target - start) / static_cast<float> (frames);
    }

    state->gain = target;

    const int count = std::clamp (channels, 0, maxChannels);
    const int n = std::clamp (frames, 0, VoiceWorkBuffers::maxFrames);
    const bool oversampled = oversample != 0 && count <= 2;
    const float k = dcCoefficient;

    for (int c = 0; c < count; ++c)
    {
        float* samples = work.channels[c];
        float s = state->dc[c];
        float g = start;

        if (!oversampled)
        {
            for (int i = 0; i < n; ++i)
            {
                const float out = curve.lookUp (g * samples[i]) - s;
                s += out * k;
                samples[i] = out;
                g += step;
            }
        }
        else
        {
            // The curve runs on the input and on a four-point estimate half-way to the next one;
            // a two-branch polyphase half-band brings the pair back to the voice's rate.
            float* h = state->history[c];
            float a1 = state->allpass[c][0], a2 = state->allpass[c][1];

            for (int i = 0; i < n; ++i)
            {
                h[0] = h[1];
                h[1] = h[2];
                h[2] = h[3];
                h[3] = g * samples[i];
                const float u = curve.lookUp (h[1]);
                const float w = curve.lookUp (0.5625f * (h[1] + h[2]) - 0.0625f * (h[0] + h[3]));
                const float y1 = 0.682f * u + a1;
                a1 = u - 0.682f * y1;
                const float y2 = 0.208f * w + a2;
                a2 = w - 0.208f * y2;
                const float out = 0.5f * (y1 + y2) - s;
                s += out * k;
                samples[i] = out;
                g += step;
            }

            state->allpass[c][0] = a1;
            state->allpass[c][1] = a2;
        }

        flushTiny (s);
        state->dc[c] = s;
    }
}

//==============================================================================
const Param FilterWaveshaper::table[] = {
    moduleTypeRow ("FilterWaveshaper"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Mode", nullptr, 0.0, 0.0, 4.0, 0u, 1, PT::Integer, 0, "Sine|Soft|Sat|Clip|Tine", nullptr},
    {"Drive", "dB", -20.0, 0.3334, 40.0, PF::Modulated, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},
    {"Bias", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},
    endOfParams,
};

// The play edition's waveshaper knows two shapes, so its stored 1 is "Tine".
const Param FilterWaveshaper::playTable[] = {
    moduleTypeRow ("FilterWaveshaper"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Mode", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, 0, "Sine|Tine", nullptr},
    {"Drive", "dB", -20.0, 0.3334, 40.0, PF::Modulated, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},
    {"Bias", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},
    endOfParams,
};

FilterWaveshaper::FilterWaveshaper (void* owner) noexcept
    : RoutedFilter (owner), playEdition (getEdition() == Edition::play)
{
    void* storage[] = {nullptr, nullptr, nullptr, &mode, &drive, &bias};
    bindParameters (playEdition ? playTable : table, storage);
}

float FilterWaveshaper::rowGain() const noexcept
{
    return driveGain (drive);
}

int32_t FilterWaveshaper::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (WaveshaperState));
}

void FilterWaveshaper::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    if (auto* state = startState<WaveshaperState> (slotState, voice))
    {
        state->gain = rowGain();
        state->bias = static_cast<float> (clampNormalised (bias));
        state->offsetPending = true;
        state->dcCoefficient = 64.0f * samplePeriod;

        if (playEdition)
        {
            // No DC blocker: the bias's own shape, taken once here, is what every sample loses.
            state->offsetPending = false;
            state->dc[0] = limitRowInteger (mode, sineMode, 1) == sineMode
                               ? waveshape<sineMode> (0.0f, state->gain, state->bias * 1.5707964f)
                               : waveshape<tineMode> (0.0f, state->gain, state->bias);
        }
    }
}

void FilterWaveshaper::processVoice (void* slotState, VoiceWorkBuffers& work, int frames,
                                     int& channels) noexcept
{
    auto* state = static_cast<WaveshaperState*> (slotState);

    if (state == nullptr)
        return;

    // While bypassed the held gain and bias fall to 0: the first block after it runs on the
    // modulation alone.
    if (bypass != 0)
    {
        state->gain = 0.0f;
        state->bias = 0.0f;
        resetSums (state->sums);
        return;
    }

    // 2. This block runs on the values written after the last one, modulated; the rows' values
    // are written for the next, so a change is heard one block late.
    const float gain = limitFinite (state->gain * state->sums[0], 1.0e6f);
    const float offset = limitFinite (state->bias + state->sums[1], 1.0e6f);
    resetSums (state->sums);
    state->gain = rowGain();
    state->bias = static_cast<float> (clampNormalised (bias));

    const int count = std::clamp (channels, 0, maxChannels);
    const int n = std::clamp (frames, 0, VoiceWorkBuffers::maxFrames);

    if (playEdition)
    {
        if (count > 0)
        {
            if (limitRowInteger (mode, sineMode, 1) == sineMode)
                shapeFirstChannel<sineMode> (work, n, *state, gain, offset);
            else
                shapeFirstChannel<tineMode> (work, n, *state, gain, offset);
        }

        return;
    }

    switch (limitRowInteger (mode, sineMode, tineMode))
    {
        case sineMode:
            shapeChannels<sineMode> (work, n, count, *state, gain, offset);
            break;
        case softMode:
            shapeChannels<softMode> (work, n, count, *state, gain, offset);
            break;
        case satMode:
            shapeChannels<satMode> (work, n, count, *state, gain, offset);
            break;
        case clipMode:
            shapeChannels<clipMode> (work, n, count, *state, gain, offset);
            break;
        default:
            shapeChannels<tineMode> (work, n, count, *state, gain, offset);
            break;
    }
}

} // namespace OndrelEngine
