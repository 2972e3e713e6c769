#pragma once

#include <modules/voice_filter_base.h>

#include <cstdint>

namespace OndrelEngine
{

/** The cutoff law the one- and two-pole filters share: a normalised position (stored value plus
    its modulation sum, unclamped) on 20 Hz × 1250^x, so 0 is 20 Hz and 1 is 25 kHz. */
struct PoleCutoff
{
    /** The cutoff scale of the two-pole filters: π × 20 Hz / fs. */
    static float twoPoleScale (float samplePeriod) noexcept { return 62.831852f * samplePeriod; }

    /** The cutoff scale of the one-pole filters: 20 Hz / fs. */
    static float onePoleScale (float samplePeriod) noexcept { return 20.0f * samplePeriod; }

    /** 1250^position. */
    static float ratio (float position) noexcept;

    /** The prewarped gain tan(w) of w = π f / fs, held at tan 1.54 from w = 1.54 on (and for a
        NaN w) so that the core stays finite up to and beyond Nyquist. */
    static float prewarp (float w) noexcept;

    /** The coefficient of the one-pole stages that follow the two-pole core (2w − 1.5w² +
        0.39213w³ from the ratio and the scale), 1 from w = 1.727 on. */
    static float stageCoefficient (float scale, float ratio, float w) noexcept;
};

/** The damping k of the two-pole core for a resonance (stored plus modulation): 2 at 0 (no peak),
    0.05 at 1, held at those ends beyond them (and 0.05 for NaN). */
float twoPoleDamping (float resonance) noexcept;

/** The "Cutoff" and "Resonance" rows of the one- and two-pole filters and of those that share
    their cutoff law. */
inline constexpr Param poleCutoffParam{
    "Cutoff", "Hz",   20.0, 0.549, 25000.0, 0u, 1, ParameterType::Normalized, ParameterKind::Frequency,
    nullptr,  nullptr};
inline constexpr Param poleResonanceParam{
    "Resonance", "%", 0.0, 0.0, 100.0, 0u, 1, ParameterType::Normalized, 0, nullptr, nullptr};

/** The damping ramp the high-pass output of the two-pole core takes over a block: over 64
    samples from the previous block's value to `k`, whatever the block's length. The first block
    (no marker yet) jumps and sets the marker to `t`. */
struct DampingRamp
{
    float start, step;
};

inline DampingRamp startDampingRamp (float k, float t, float& rampMarker, float previousDamping) noexcept
{
    if (rampMarker == 0.0f)
    {
        rampMarker = t;
        return {k, 0.0f};
    }

    return {previousDamping, (k - previousDamping) / 64.0f};
}

/** The per-channel state of the two-pole core and its two one-pole stages. */
struct TwoPoleChannel
{
    float s1, s2; ///< the core's integrators
    float p1, p2; ///< the one-pole stages
};

/** Runs `sample (state, x, i)` over the channels' samples in place, two channels in one pass
    (their recursions are independent, so the pair costs little more than one), an odd last
    channel alone; states that decayed to almost nothing become 0 after the block. */
template <typename Sample>
inline void runTwoPoleChannels (TwoPoleChannel* states, float (*buffers)[VoiceWorkBuffers::maxFrames],
                                int channels, int count, Sample&& sample) noexcept
{
    auto flush = [] (TwoPoleChannel& s)
    {
        flushTiny (s.s1);
        flushTiny (s.s2);
        flushTiny (s.p1);
        flushTiny (s.p2);
    };

    int c = 0;

    for (; c + 1 < channels; c += 2)
    {
        auto left = states[c], right = states[c + 1];
        float* l = buffers[c];
        float* r = buffers[c + 1];

        for (int i = 0; i < count; ++i)
        {
            l[i] = sample (left, l[i], i);
            r[i] = sample (right, r[i], i);
        }

        flush (left);
        flush (right);
        states[c] = left;
        states[c + 1] = right;
    }

    if (c < channels)
    {
        auto single = states[c];
        float* x = buffers[c];

        for (int i = 0; i < count; ++i)
            x[i] = sample (single, x[i], i);

        flush (single);
        states[c] = single;
    }
}

//==============================================================================
/** "FilterLP6" and "FilterHP6": one-pole low-pass and high-pass filters whose coefficient ramps
    over each block from the previous block's value. */
class FilterOnePole final : public VoiceFilterBase
{
public:
    enum class Response
    {
        lowPass,
        highPass
    };

    FilterOnePole (void* owner, Response response) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    /** The coefficient the response uses at a normalised frequency u = f / fs. */
    static float coefficient (Response response, float u) noexcept;

    static Module* createLowPass (const char* typeName, void* parent);
    static Module* createHighPass (const char* typeName, void* parent);

    enum Row : int32_t
    {
        cutoffRow = 3
    };

    struct VoiceState
    {
        float sums[1];
        float previousCoefficient;
        float state[VoiceWorkBuffers::maxChannels];
    };

    double cutoff = 0.549;
    float cutoffScale = 0.0f;

private:
    Response response;
};

//==============================================================================
/** "FilterLP12", "FilterHP12", "FilterBP6" and "FilterLP24": the low-pass, high-pass and band-pass
    outputs of one two-pole state-variable core, and the low-pass followed by two one-pole
    stages. The high-pass ramps its damping over 64 samples. */
class FilterTwoPole final : public VoiceFilterBase
{
public:
    enum class Response
    {
        lowPass12,
        highPass12,
        bandPass6,
        lowPass24
    };

    FilterTwoPole (void* owner, Response response) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    static Module* createLowPass12 (const char* typeName, void* parent);
    static Module* createHighPass12 (const char* typeName, void* parent);
    static Module* createBandPass6 (const char* typeName, void* parent);
    static Module* createLowPass24 (const char* typeName, void* parent);

    enum Row : int32_t
    {
        cutoffRow = 3,
        resonanceRow
    };

    using ChannelState = TwoPoleChannel;

    struct VoiceState
    {
        float sums[2];
        float rampMarker;      ///< 0 until the first block has run
        float previousDamping; ///< where the next block's damping ramp starts
        ChannelState channel[VoiceWorkBuffers::maxChannels];
    };

    double cutoff = 0.549;
    double resonance = 0.0;
    float cutoffScale = 0.0f;

private:
    Response response;
};

//==============================================================================
/** "FilterMS12": a two-pole filter, low-pass or high-pass, whose feedback path saturates. Each
    channel of the voice is filtered with its own three states. */
class FilterMS12 final : public VoiceFilterBase
{
public:
    explicit FilterMS12 (void* owner) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    static Module* create (const char* typeName, void* parent);

    /** Twice u clipped to ±1, then z × (0.5 − 0.04175 z²): at most 0.666 in magnitude. */
    static float saturate (float u) noexcept;

    enum Row : int32_t
    {
        cutoffRow = 3,
        resonanceRow,
        modeRow,
        tweakRow
    };

    struct VoiceState
    {
        float sums[3]; ///< Cutoff, Resonance, Tweak (Tweak's sum is read by nothing)
        float s[VoiceWorkBuffers::maxChannels][3];
    };

    double cutoff = 0.549;
    double resonance = 0.0;
    int32_t mode = 0;
    double tweak = 0.0; ///< stored and shown only: it does not change the sound
    float cutoffScale = 0.0f;
};

} // namespace OndrelEngine
