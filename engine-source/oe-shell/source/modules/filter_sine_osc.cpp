/*
 * Adds a sine to a voice's samples, or multiplies them by the sine or by a square of the same
 * pitch. startVoice must run first: it sets the module's phase scale, the pitch pointer and the
 * starting amplitude that processVoice reads. Each block turns Tune, Mix and their modulation sums
 * into a target increment and gain, then ramps to them from the values the last block left in the
 * voice's state. The phase covers only half a cycle, and the sign of the amplitude tells the two
 * halves apart.
 */
#include <modules/filter_sine_osc.h>

#include <engine/voice/voice.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{
namespace
{
using PT = ParameterType;
using PK = ParameterKind;

/** One voice: the two modulation sums first (Tune, Mix), then the oscillator. */
struct SineVoice
{
    float tuneSum;
    float mixSum;
    const float* pitch;
    /** 0 until the first block: then nothing ramps. */
    float previousIncrement;
    float previousMix;
    /** Cycles within the current half cycle, -0.25 to 0.25. */
    float phase;
    /** ±1 / 0.013423179, so that the polynomial peaks at ±1; the sign is the half cycle's. */
    float amplitude;
};

constexpr float peakAmplitude = 74.498f;
// Times peakAmplitude this gives about 1, so the square made from the signed amplitude swings
// between -1 and 1 before the gain.
constexpr float squareScale = 0.013423179f;

/** The sine of a half cycle at phase g (-0.25..0.25), scaled by amplitude and gain. */
inline float sinePolynomial (float g, float amplitude, float gain) noexcept
{
    const float g2 = g * g;
    return amplitude * g * (g2 * (g2 - 0.5523188f) + 0.084306195f) * gain;
}
} // namespace

// clang-format off
const Param FilterSineOsc::table[] = {
    moduleTypeRow ("FilterSineOsc"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Tune", "Hz", 2, 0.52916251, 20000, 0, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Keytrack", nullptr, 0, 1, 1, 0, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Mix", "%", 0, 0.5, 100, 0, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Ring Mod", nullptr, 0, 0, 2, 0, 1, PT::Integer, 0, "Off|On|Hard", nullptr},
    endOfParams,
};
// clang-format on

FilterSineOsc::FilterSineOsc (void* owner) noexcept : VoiceFilterBase (owner)
{
    // One entry for each table row, in the table's order; the first three rows get no storage
    // here.
    void* storage[] = {nullptr, nullptr, nullptr, &tune, &keytrack, &mix, &ringMod};
    bindParameters (table, storage);
}

int32_t FilterSineOsc::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (SineVoice));
}

void FilterSineOsc::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    // The 2 is the Tune row's lowest frequency in Hz, so the exponential in processVoice needs no
    // further factor.
    phaseScale = 2.0f * samplePeriod;
    auto* state = static_cast<SineVoice*> (
        takeVoiceState (slotState, voice, static_cast<int32_t> (sizeof (SineVoice))));

    if (state == nullptr)
        return;

    // Kept as a pointer and read again in each block, so the tone follows pitch changes while the
    // voice plays.
    state->pitch = &voice.getControlBlock (1).pitch;
    state->amplitude = peakAmplitude;
}

void FilterSineOsc::processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept
{
    auto* state = static_cast<SineVoice*> (slotState);

    if (state == nullptr)
        return;

    if (isBypassed())
    {
        // The sums are cleared here too, so modulation from bypassed blocks does not reach the
        // first block after them. Phase and ramp values stay as they were.
        state->tuneSum = 0.0f;
        state->mixSum = 0.0f;
        return;
    }

    frames = std::clamp (frames, 0, VoiceWorkBuffers::maxFrames);

    // f = 2 Hz × 10000^(Tune + sum) × 2^pitch; the increment is f / fs, at most half a cycle.
    float exponent = 9.210341f * static_cast<float> (tune + static_cast<double> (state->tuneSum));

    // The pitch counts in octaves: 0.6931472 is ln 2, so a pitch of 1 doubles the frequency.
    if (keytrack > 0)
        exponent += 0.6931472f * *state->pitch;

    float increment = std::exp (exponent) * phaseScale;
    increment = increment > 0.0f ? std::min (increment, 0.5f) : 0.0f; // NaN gives 0

    const auto mixValue = static_cast<float> (mix + static_cast<double> (state->mixSum));
    // The gain is the square of the limited mix: 0.5 gives 0.25. NaN fails the first comparison
    // and gives 0.
    const float mixGain = mixValue > 0.0f ? (mixValue < 1.0f ? mixValue * mixValue : 1.0f) : 0.0f;
    state->tuneSum = 0.0f;
    state->mixSum = 0.0f;

    if (state->previousIncrement == 0.0f)
    {
        state->previousIncrement = increment;
        state->previousMix = mixGain;
    }

    // Leaves before the divisions by frames, but after the sums have been used up.
    if (frames == 0)
        return;

    const float startIncrement = state->previousIncrement;
    const float startMix = state->previousMix;
    const float incrementStep = (increment - startIncrement) / static_cast<float> (frames);
    const float mixStep = (mixGain - startMix) / static_cast<float> (frames);
    const int32_t mode = limitRowInteger (ringMod, ringOff, ringHard);
    float g = state->phase;
    float amplitude = state->amplitude;

    if (channels < 1)
        channels = 1;

    const int numChannels = std::min (channels, VoiceWorkBuffers::maxChannels);

    if (numChannels == 2 && mode != ringHard)
    {
        // Both channels in one pass.
        float* left = work.channels[0];
        float* right = work.channels[1];

        for (int i = 0; i < frames; ++i)
        {
            const float d = startIncrement + static_cast<float> (i) * incrementStep;
            const float m = startMix + static_cast<float> (i) * mixStep;

            // One fold is enough because the increment is at most 0.5: a phase of 0.25 can reach
            // 0.75, which folds back to 0.25.
            if (g > 0.25f)
            {
                g -= 0.5f;
                amplitude = -amplitude;
            }

            const float v = sinePolynomial (g, amplitude, m);
            g += d;

            if (mode == ringOff)
            {
                left[i] += v;
                right[i] += v;
            }
            else
            {
                // The dry part shrinks as the tone grows: a gain of 0 leaves the input unchanged,
                // 1 multiplies it by the bare tone, and 0.25 moves the factor between 0.5 and 1.
                left[i] *= v + 1.0f - m;
                right[i] *= v + 1.0f - m;
            }
        }
    }
    else
    {
        // The tone is rendered once for all channels. "Hard" needs the buffer as well, since an
        // edge changes the sample before it.
        float tone[VoiceWorkBuffers::maxFrames];

        for (int i = 0; i < frames; ++i)
        {
            const float d = startIncrement + static_cast<float> (i) * incrementStep;
            const float m = startMix + static_cast<float> (i) * mixStep;

            if (mode == ringHard)
            {
                float v = amplitude * m * squareScale;

                if (g > 0.25f)
                {
                    // The edge fell r samples before this one: this sample and the one before
                    // share the step, which keeps the square band-limited.
                    const float r = d > 0.0f ? std::min ((g - 0.25f) / d, 1.0f) : 0.0f;
                    // Here v still has the old half cycle's sign, so the flip must come later.
                    // With d = 0.01 and g = 0.255, r is 0.5: this sample becomes 0 and the one
                    // before is scaled by 1.25.
                    v *= 1.0f - 2.0f * r;

                    if (i > 0 && d < 0.025f)
                        tone[i - 1] *= r + 1.0f - r * r;

                    g -= 0.5f;
                    amplitude = -amplitude;
                }

                tone[i] = v;
            }
            else
            {
                if (g > 0.25f)
                {
                    g -= 0.5f;
                    amplitude = -amplitude;
                }

                tone[i] = sinePolynomial (g, amplitude, m);
            }

            g += d;
        }

        for (int c = 0; c < numChannels; ++c)
        {
            float* x = work.channels[c];

            if (mode == ringOff)
            {
                for (int i = 0; i < frames; ++i)
                    x[i] += tone[i];
            }
            else
            {
                for (int i = 0; i < frames; ++i)
                    x[i] *= tone[i] + 1.0f - (startMix + static_cast<float> (i) * mixStep);
            }
        }
    }

    // The phase may be stored past 0.25; the next block's first sample folds it.
    state->phase = g;
    state->amplitude = amplitude;
    // This is the value the ramp would have at the next sample, so the next block carries on
    // without repeating a step: 0.010 to 0.014 over four frames plays 0.010 to 0.013, and the next
    // block starts at 0.014.
    state->previousIncrement = startIncrement + static_cast<float> (frames) * incrementStep;
    state->previousMix = startMix + static_cast<float> (frames) * mixStep;
}
} // namespace OndrelEngine
