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

    struct ChannelState
    {
        float s1, s2; ///< the core's integrators
        float p1, p2; ///< the one-pole stages
    };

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
