#pragma once

#include <modules/voice_filter_base.h>

#include <cstdint>

namespace OndrelEngine
{

/** "FilterTailLoop": waits "Delay" seconds after the voice starts, then captures one period of the
    voice's own audio at its key's pitch (shifted by "Tune") into a ring and turns it into a
    damped feedback loop that replaces the voice's signal, so that a decaying sample gets an
    endless or slowly decaying tail.

    The ring is read by 4-point Lagrange interpolation and damped by a one-pole low-pass whose
    share ("Damping Slope") and cutoff ("Damping") are set per key; "Decay" is the loop's
    feedback gain per key. The loop fades in over one loop length after the ring has filled;
    from then on the input is no longer used. With "Pitch Mod" the countdown and the loop follow
    the voice's pitch relative to its key. */
class FilterTailLoop final : public VoiceFilterBase
{
public:
    explicit FilterTailLoop (void* owner) noexcept;

    void prepare (EngineContext& context, int poolSize, int voiceCount, int ordinal) noexcept override;

    /** Requests the voice's pitch input (which keeps the voice rendering after its sample ends),
        then takes the per-voice record and, when not bypassed, the ring from the voice's arena;
        without the ring the voice passes through unchanged. */
    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;

    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;

    /** The record and the ring. */
    int32_t getVoiceStateBytes() const noexcept override;

    static Module* create (const char* typeName, void* parent);

    /** The 4-point Lagrange weights of a fraction b: b = 1 reads the second tap, b = 0 the third,
        so that the four taps at n − 1 … n + 2 frames give a delay of n + 1 − b. */
    static void lagrangeWeights (float b, float weights[4]) noexcept;

    /** The one-pole coefficient for a cutoff c given as a fraction of the sample rate: a rational
        stand-in for 1 − e^(−2πc) that stays within 0..1 for every c ≥ 0. */
    static double lowpassCoefficient (double c) noexcept;

    //==============================================================================
    enum Row : int32_t
    {
        delayRow = 3,
        tuneRow,
        dampingRow,
        dampingSlopeRow,
        decayRow ///< the play edition has no "Decay": its rows go on with "Pitch Mod"
    };

    enum Target : int32_t
    {
        delayTarget = 0, ///< multiplies "Delay"; read in the first block only
        tuneTarget,
        numTargets
    };

    static constexpr int keys = 128;
    /** The ring: 12,800 samples (mono) or 6,400 interleaved frames (stereo), with copies of its
        first samples behind the end so that the interpolation's taps never wrap. */
    static constexpr int ringFloats = 12800;
    static constexpr int guardFloats = 8;
    static constexpr int32_t ringBytes = (ringFloats + guardFloats) * static_cast<int32_t> (sizeof (float));

    enum class Stage : int32_t
    {
        firstBlock,
        countingDown,
        fadingIn,
        looping,
        off
    };

    /** A voice's record; the ring follows in the arena. */
    struct VoiceState
    {
        /** The routings' factor on "Delay" and their sum on "Tune". */
        float sums[numTargets];
        Stage stage;
        double delaySamples; ///< "Delay" at the voice's start
        double countdown;
        int32_t key;
        int32_t loopChannels;
        int32_t writeIndex;
        int32_t readIndex;
        float fraction; ///< b of the Lagrange weights
        float fade;     ///< −1 rising to 1
        float fadeStep;
        float lowpass;      ///< a
        float dampingMix;   ///< H: the share of the unfiltered value
        float feedback;     ///< g
        float phase;        ///< the resampler's position between the last two loop values
        float startPitch;   ///< the voice's pitch when the loop was set up
        float last[2][2];   ///< per channel: the older and the newer loop value
        float smooth[2];    ///< the low-pass states
        const float* pitch; ///< the voice's pitch with "Pitch Mod", else null
        float* ring;        ///< null without room in the arena: the voice is left alone
    };

    double delay = 1.0;
    double tune = 0.5;
    double damping[keys];
    double dampingSlope = 100.0;
    double decay[keys];
    int32_t pitchMod = 0;
    int32_t version = 0;

private:
    const bool playEdition;
    /** 20 Hz over the sample rate, and the sample rate over 440 Hz. */
    double cutoffScale = 20.0 / 44100.0;
    double periodScale = 44100.0 / 440.0;

    void setUpLoop (VoiceState& state, int channels) const noexcept;
    /** Runs the fill and crossfade from the block's start; returns the frames done (fewer than
        `frames` when the loop took over within the block). */
    int fadeIn (VoiceState& state, VoiceWorkBuffers& work, int frames, int channels) const noexcept;
    void loop (VoiceState& state, VoiceWorkBuffers& work, int from, int frames, int channels) const noexcept;
};

} // namespace OndrelEngine
