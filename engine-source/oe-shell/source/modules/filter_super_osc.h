#pragma once

#include <modules/voice_filter_base.h>

#include <cstdint>

namespace OndrelEngine
{
struct EngineContext;

/** A stack of one to seven detuned sawtooth oscillators at the voice's pitch, each with a square
    sub-oscillator an octave below, band-limited by corrections at every wrap, added to the
    voice's audio. A new voice repeats the phase relation between the first two saws of the voice
    rendered last, so that retriggered notes sound alike. */
class FilterSuperOsc final : public VoiceFilterBase
{
public:
    explicit FilterSuperOsc (void* owner) noexcept;
    ~FilterSuperOsc() override;

    /** Stores the row; "Oscillators" and "Detune" set the detune ratios for the count. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    void prepare (EngineContext& context, int poolSize, int voiceCount, int ordinal) noexcept override;
    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    enum Row : int32_t
    {
        oscillatorsRow = 3,
        tuneRow,
        detuneRow,
        mixRow,
        subRow
    };

    enum Target : int32_t
    {
        tuneTarget = 0,
        detuneTarget,
        mixTarget,
        subTarget,
        numTargets
    };

    static constexpr int32_t maxOscillators = 7;
    static const Param table[];

    int32_t oscillators = 4;
    double tune = 0.5;
    double detune = 0.25;
    double mix = 0.5;
    double sub = 0.0;

    /** Each oscillator's step to the next, before the spread. */
    float ratios[maxOscillators] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    /** The phase of saw 0 less that of saw 1 at the end of the last rendered block. */
    float relation = 0.33f;

    struct VoiceData
    {
        float sums[numTargets];
        const float* pitch;
        /** The mix gain of the last sample; -1 before the first block. */
        float mixGain;
        float subGain;
        /** Bit i: oscillator i's sub square is high. */
        uint32_t subBits;
        /** Wrap corrections due at the next two samples. */
        float corrections[2];
        float phases[maxOscillators];
    };

private:
    /** Made for the play edition: start phases and sub states come from the 15-bit generator. */
    const bool playEdition;
    float baseIncrement = 0.0f;

    void setRatios() noexcept;
};
} // namespace OndrelEngine
