#pragma once

#include <modules/voice_filter_base.h>

#include <cstdint>

namespace OndrelEngine
{
class PlayHost;
struct WaveTableBlock;

/** A four-operator phase-modulation oscillator at the voice's pitch, added to the voice's audio.
    Operator 1 always sounds; operators 2 to 4 sound or modulate a lower operator's phase, and
    operator 4 can modulate itself. The operators are bendable sine polynomials, or waves of one
    of the instrument's wavetables. Modulator levels fall for notes above "HF Damping". */
class FilterFMOsc final : public VoiceFilterBase
{
public:
    explicit FilterFMOsc (void* owner) noexcept;
    ~FilterFMOsc() override;

    /** Stores the row, then derives the damping ratio, an operator's gain or its wave shape. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    enum Row : int32_t
    {
        tuneRow = 3,
        hfDampingRow,
        wavetableRow,
        op1Row,
        op1WaveRow,
        op1LevelRow,
        op2Row,
        op2RatioRow,
        op2WaveRow,
        op2LevelRow,
        op2DestRow,
        op3Row,
        op3RatioRow,
        op3WaveRow,
        op3LevelRow,
        op3DestRow,
        op4Row,
        op4RatioRow,
        op4WaveRow,
        op4FeedbackRow,
        op4LevelRow,
        op4DestRow,
        startPhaseRow
    };

    /** The modulation targets in order; the levels multiply, the others add. */
    enum Target : int32_t
    {
        tuneTarget = 0,
        op1LevelTarget,
        op2RatioTarget,
        op2LevelTarget,
        op3RatioTarget,
        op3LevelTarget,
        op4RatioTarget,
        op4LevelTarget,
        startPhaseTarget,
        numTargets
    };

    static const Param table[];

    double tune = 0.5;
    int32_t hfDamping = 72;
    int32_t wavetable = -1;
    int32_t opOn[4] = {1, 1, 1, 1};
    int32_t opWave[4] = {1, 1, 1, 1};
    double opLevel[4] = {0.6935, 0.0, 0.0, 0.0};
    /** Operators 2 to 4 (index 0 unused). */
    double opRatio[4] = {1.0, 1.0, 1.0, 1.0};
    int32_t opDest[4] = {0, 1, 0, 3};
    double op4Feedback = 0.0;
    double startPhase = 0.0;

    /** Derived: the damping note relative to 32.703197 Hz, each operator's gain (0 when off) and
        polynomial shape. */
    float dampingRatio = 4.0f;
    float gain[4]{};
    float shape[4]{};

    struct VoiceData
    {
        float sums[numTargets];
        /** -1 in the first until the first block. */
        float gains[4];
        float phases[4];
        /** The phase offsets the modulators applied for the last sample. */
        float offsets[4];
        float feedback;
        float previousY4;
        float dc;
        float dcCoefficient;
        const float* pitch;
        PlayHost* host;
        const WaveTableBlock* waves;
        /** "Wavetable" + 1 at the last look-up (0 at first: none). */
        int64_t lookedUp;
        bool lookupDue;
    };

private:
    float baseIncrement = 0.0f;

    void derive (int32_t row) noexcept;
    void fetchWaves (VoiceData& state) noexcept;
};
} // namespace OndrelEngine
