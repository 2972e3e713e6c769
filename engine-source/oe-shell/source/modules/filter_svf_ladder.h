#pragma once

#include <modules/voice_filter_base.h>

#include <cstdint>

namespace OndrelEngine
{

/** One branch pair of the half-band allpass filter both cores use at the doubled rate: two
    first-order allpass branches (0.208 and 0.682), each with two alternating states so that it acts
    on every second doubled-rate sample, and the held previous sub-sample. */
struct HalfBandPair
{
    float p1, p2; ///< the 0.208 branch's states
    float q1, q2; ///< the 0.682 branch's states
    float held;   ///< the previous doubled-rate sample

    /** out = a·in + s; s ← in − a·out. */
    static float allpass (float in, float a, float& s) noexcept
    {
        const float out = a * in + s;
        s = in - a * out;
        return out;
    }
};

/** The state-variable core at twice the sample rate: its coefficients ramp over 64 samples, its
    damping rises with the signal's energy (bounding the resonance peak and the self-oscillation)
    and a half-band allpass pair brings it back to the sample rate. The record is also a voice's
    whole state: the modulation sums come first. */
struct StateVariableCore
{
    /** The values the core reads each block: four normalised rows and the cutoff scale
        (π × 20 Hz / fs). */
    struct Parameters
    {
        double cutoff;
        double resonance;
        double lowHigh;   ///< 0 low-pass .. 0.5 middle .. 1 high-pass
        double notchPeak; ///< 0: the middle is a notch; 1: the middle is the band-pass output
        float cutoffScale;
    };

    struct Channel
    {
        float low, band, high;
    };

    /** Filters `count` samples of `left` (and of `right` unless it is null; a mono call touches
        only the left channel's states) in place and puts the modulation sums back to 0. */
    void process (float* left, float* right, int count, const Parameters& parameters) noexcept;

    float sums[4]; ///< Cutoff, Resonance, Low/High, Notch/Peak
    float f;       ///< frequency coefficient; 0 until the first block has run
    float d;       ///< damping target
    float q;       ///< damping in use
    float wL, wB, wH;
    Channel channel[2];
    HalfBandPair decimator[2];
};

//==============================================================================
/** "FilterStateVariable": a state-variable filter whose output morphs from low-pass through
    band-pass (or a notch) to high-pass. */
class FilterStateVariable final : public VoiceFilterBase
{
public:
    explicit FilterStateVariable (void* owner) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    static Module* create (const char* typeName, void* parent);

    enum Row : int32_t
    {
        cutoffRow = 3,
        resonanceRow,
        lowHighRow,
        notchPeakRow
    };

    StateVariableCore::Parameters values{0.549, 0.0, 0.0, 1.0, 0.0f};
};

//==============================================================================
/** "FilterLadder": a four-stage one-pole ladder at twice the sample rate with a saturating,
    DC-blocked resonance feedback and seven outputs (six in the play edition, built when the
    edition is play at construction). Above 85 % resonance a voice starts from a
    random seed, so that it oscillates without input. */
class FilterLadder final : public VoiceFilterBase
{
public:
    explicit FilterLadder (void* owner) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    static Module* create (const char* typeName, void* parent);

    /** The feedback saturator: p = |v + 0.55| − |v − 0.45|, then 2p − p|p| − 0.19 (0 at 0,
        within −1.19..0.81). */
    static float saturate (float v) noexcept;

    enum Row : int32_t
    {
        cutoffRow = 3,
        resonanceRow,
        resoLowCutRow,
        modeRow
    };

    enum Mode : int32_t
    {
        highPass = 0,
        bandPass,
        lowPass6,
        lowPass12,
        lowPass18,
        lowPass24,
        highPass6
    };

    struct Channel
    {
        float s1, s2, s3, s4;
        float z; ///< the feedback's DC blocker
    };

    struct VoiceState
    {
        float sums[2];
        float g; ///< stage coefficient; 0 until the first block has run
        float k; ///< feedback gain (never positive)
        Channel channel[2];
        HalfBandPair interpolator[2];
    };

    double cutoff = 0.549;
    double resonance = 0.0;
    double resoLowCut = 20.0; ///< Hz
    float cutoffScale = 0.0f;
    int32_t mode = lowPass24;

private:
    /** The play edition's ladder has six modes (no "HP6"). */
    const bool playEdition;
};

} // namespace OndrelEngine
