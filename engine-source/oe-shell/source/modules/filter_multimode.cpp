/*
 * Filters a voice's audio in place, one block per call, through a state-variable core whose
 * band-pass and low-pass values are combined or smoothed into the chosen response. startVoice must
 * come first: it stores the cutoff scale for the sample period in the module, shared by its
 * voices, and takes the voice's own state. processVoice turns cutoff, resonance and their
 * modulation sums into one MultiModeBlock and runs multiModeSample with it over the channels.
 * Integrators and the damping ramp stay in VoiceState, so each block continues the one before.
 */
#include <modules/filter_multimode.h>

#include <modules/filter_pole.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
// The row order must match the storage array in the constructor and the Row enum, and the "Mode"
// names must follow the Mode enum. Cutoff's default is a position, not Hz: 20 × 1250^0.549 is
// about 1003 Hz.
constexpr Param multiModeTable[] = {
    moduleTypeRow ("FilterMultiMode"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Cutoff", "Hz", 20.0, 0.549, 25000.0, 0u, 1, ParameterType::Normalized, ParameterKind::Frequency,
     nullptr, nullptr},
    {"Resonance", "%", 0.0, 0.0, 100.0, 0u, 1, ParameterType::Normalized, 0, nullptr, nullptr},
    {"Mode", nullptr, 0.0, 5.0, 5.0, 0u, 1, ParameterType::Integer, 0, "HP|BP|LP6|LP12|LP18|LP24", nullptr},
    {"Peak Limit", "dB", 0.0, 0.0, 18.0, 0u, 1, ParameterType::Integer, 0, "Off", nullptr},
    endOfParams};

/** Twice z clipped to ±level, then y × (0.5 − q y²): unit gain for small values, ±0.666 × level
    beyond ±level. */
float limitState (float z, float level, float q) noexcept
{
    const float y = std::abs (z + level) - std::abs (z - level);
    return y * (0.5f - q * y * y);
}

/** The coefficients and choices of one block. */
struct MultiModeBlock
{
    float g, h, t, a;
    float dampingStart, dampingStep;
    float level, q; ///< the limiter's
    int32_t response;
    bool stereoPath, limitBand, limitLow;
};

inline float multiModeSample (FilterMultiMode::ChannelState& s, float x, int i,
                              const MultiModeBlock& b) noexcept
{
    // The loop bp = s1 + t × hp, hp = x − k × bp − lp, lp = s2 + t × bp is solved for bp
    // beforehand, which gives g and h. From rest with t = 1 and k = 2 both are 0.25, so x = 1
    // gives bp = lp = 0.25 and s1 = s2 = 0.5.
    const float bp = b.g * s.s1 + b.h * (x - s.s2);
    const float lp = s.s2 + b.t * bp;
    s.s1 = 2.0f * bp - s.s1;
    // Both forms are equal on paper, as lp is s2 + t × bp; they differ only in rounding.
    s.s2 = b.stereoPath ? 2.0f * lp - s.s2 : s.s2 + 2.0f * b.t * bp;

    // bp and lp are already taken, so the limit shapes the state the next sample starts from, not
    // this sample's output.
    if (b.limitBand)
        s.s1 = limitState (s.s1, b.level, b.q);
    else if (b.limitLow)
        s.s2 = limitState (s.s2, b.level, b.q);

    // These stages run for every response, so a voice switched to LP18 or LP24 finds them already
    // following lp.
    s.p1 += (lp - s.p1) * b.a;
    s.p2 += (s.p1 - s.p2) * b.a;

    switch (b.response)
    {
        case FilterMultiMode::highPass:
            return x - (b.dampingStart + static_cast<float> (i) * b.dampingStep) * bp - lp;
        case FilterMultiMode::bandPass:
            return bp;
        case FilterMultiMode::lowPass6:
            // At zero resonance (damping 2) this sum is (s + 1) / (s + 1)², a single pole, hence 6
            // dB per octave.
            return bp + lp;
        case FilterMultiMode::lowPass12:
            return lp;
        case FilterMultiMode::lowPass18:
            return s.p1;
        default:
            return s.p2;
    }
}

void flushChannel (FilterMultiMode::ChannelState& s) noexcept
{
    flushTiny (s.s1);
    flushTiny (s.s2);
    flushTiny (s.p1);
    flushTiny (s.p2);
}
} // namespace

FilterMultiMode::FilterMultiMode (void* owner) noexcept : VoiceFilterBase (owner)
{
    void* storage[] = {nullptr, nullptr, nullptr, &cutoff, &resonance, &mode, &peakLimit};
    bindParameters (multiModeTable, storage);
}

Module* FilterMultiMode::create (const char*, void* parent)
{
    return new FilterMultiMode (parent);
}

int32_t FilterMultiMode::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (VoiceState));
}

void FilterMultiMode::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    cutoffScale = PoleCutoff::twoPoleScale (samplePeriod);
    takeVoiceState (slotState, voice, getVoiceStateBytes());
}

float FilterMultiMode::damping (float r, bool limited) noexcept
{
    return 2.0f - 3.9f * r + r * r * (limited ? 1.85f : 1.95f);
}

void FilterMultiMode::processVoice (void* slotState, VoiceWorkBuffers& work, int frames,
                                    int& channelCount) noexcept
{
    auto* state = static_cast<VoiceState*> (slotState);

    if (state == nullptr)
        return;

    if (isBypassed())
    {
        // Sums gathered while bypassed are dropped, so they do not reach the first block after it;
        // the integrators keep their values.
        resetSums (state->sums);
        return;
    }

    const float ratio = PoleCutoff::ratio (static_cast<float> (cutoff) + state->sums[0]);
    const float w = cutoffScale * ratio;
    const float t = PoleCutoff::prewarp (w);
    const float a = PoleCutoff::stageCoefficient (cutoffScale, ratio, w);

    // A stored resonance is used as it is unless it is modulated; only a value that is not a
    // finite number is held to 0..1 (it would turn the whole voice into NaN).
    float r = static_cast<float> (resonance);

    if (state->sums[1] != 0.0f || !std::isfinite (r))
        r = clampUnit (r + state->sums[1]);

    resetSums (state->sums);

    const int32_t limit = limitRowInteger (peakLimit, 0, 18);
    const bool limited = limit != 0;
    const float k = damping (r, limited);
    // A higher setting gives a lower level: 1 gives about 3.72 and 18 about 0.50, some 18 dB below
    // the 4 that 0 would give.
    const float level =
        (2.0f - 0.072f * static_cast<float> (limit)) * (2.0f - 0.072f * static_cast<float> (limit));
    // Dividing by level² keeps the curve's shape the same at every level: at the clip point q × y²
    // is 4 × 0.04175 = 0.167.
    const float q = 0.04175f / (level * level);
    const float g = 1.0f / (1.0f + t * (t + k));
    const float h = g * t;

    const int32_t response = limitRowInteger (mode, highPass, lowPass24);
    const int count = std::clamp (frames, 0, VoiceWorkBuffers::maxFrames);
    const int channels = std::clamp (channelCount, 0, VoiceWorkBuffers::maxChannels);

    // A stereo low-pass voice takes one pass that needs no damping ramp; every other case ramps
    // the damping the high-pass output uses over 64 samples, the first block jumping.
    const bool stereoPath = channels == 2 && response > bandPass;
    float dampingStart = k;
    float dampingStep = 0.0f;

    if (!stereoPath)
    {
        if (state->rampMarker != 0.0f)
        {
            dampingStart = state->previousDamping;
            dampingStep = (k - dampingStart) / 64.0f;
        }
        else
        {
            // Any non-zero value marks the ramp as started.
            state->rampMarker = t;
        }
    }

    const bool limitBand = limited && response == bandPass;
    const bool limitLow = limited && response != bandPass;

    const MultiModeBlock block{g,     h, t,        a,          dampingStart, dampingStep,
                               level, q, response, stereoPath, limitBand,    limitLow};
    int c = 0;

    // Two channels in one pass: their recursions are independent, so the pair costs little more
    // than one channel.
    for (; c + 1 < channels; c += 2)
    {
        auto left = state->channel[c], right = state->channel[c + 1];
        float* leftSamples = work.channels[c];
        float* rightSamples = work.channels[c + 1];

        for (int i = 0; i < count; ++i)
        {
            leftSamples[i] = multiModeSample (left, leftSamples[i], i, block);
            rightSamples[i] = multiModeSample (right, rightSamples[i], i, block);
        }

        flushChannel (left);
        flushChannel (right);
        state->channel[c] = left;
        state->channel[c + 1] = right;
    }

    if (c < channels)
    {
        auto single = state->channel[c];
        float* x = work.channels[c];

        for (int i = 0; i < count; ++i)
            x[i] = multiModeSample (single, x[i], i, block);

        flushChannel (single);
        state->channel[c] = single;
    }

    // Stores where the ramp got to, not its target: 32 frames from 2.0 toward 1.0 leave 1.5.
    if (!stereoPath)
        state->previousDamping =
            limitBand || channels == 0 ? k : dampingStart + static_cast<float> (count) * dampingStep;
}

} // namespace OndrelEngine
