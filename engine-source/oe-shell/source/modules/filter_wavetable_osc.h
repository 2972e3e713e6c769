#pragma once

#include <modules/voice_filter_base.h>

#include <cstdint>

namespace OndrelEngine
{
class PlayHost;
struct EngineContext;
struct WaveTableBlock;

/** Plays a wave of one of the instrument's wavetables (or a crossfade of two neighbours) at the
    voice's pitch and adds it to the voice's audio. The band-limited length is chosen from the
    pitch so that no more than 64,000/fs wave samples pass per output sample; the samples are read
    as a corrected staircase, optionally warped in one of eight ways. Pitch and wave changes are
    taken over at the next wrap of the wave. "Index" and an attached meter follow the playing
    wave. */
class FilterWavetableOsc final : public VoiceFilterBase
{
public:
    explicit FilterWavetableOsc (void* owner) noexcept;
    ~FilterWavetableOsc() override;

    /** Stores the row; "Wave" also shows the wave it names in "Index" (from 1). */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    void prepare (EngineContext& context, int poolSize, int voiceCount, int ordinal) noexcept override;
    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    void endVoice (void* slotState) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    enum Row : int32_t
    {
        tuneRow = 3,
        wavetableRow,
        waveRow,
        indexRow,
        smoothRow,
        randomPhaseRow,
        mixRow,
        outputRow,
        warpModeRow,
        warpRow
    };

    enum Target : int32_t
    {
        tuneTarget = 0,
        waveTarget,
        mixTarget,
        warpTarget,
        numTargets
    };

    enum WarpMode : int32_t
    {
        noWarp = 0,
        shapeWarp,
        clipWarp,
        flipWarp,
        noiseWarp,
        quantizeWarp,
        skewWarp,
        pwmWarp,
        syncWarp
    };

    /** The drum edition's rows; the play edition's end after "Mix" (no output choice, no warp). */
    static const Param table[];
    static const Param playTable[];

    double tune = 0.5;
    int32_t wavetable = 0;
    double wave = 0.0;
    int32_t index = 0;
    int32_t smooth = 0;
    double randomPhase = 0.0;
    double mix = 0.5;
    int32_t output = 0;
    int32_t warpMode = 0;
    double warp = 0.0;

    /** What an attached meter shows: the playing wave with its crossfade, 0..1. */
    double meterValue = 0.0;
    /** Voices playing through the module now. */
    int32_t activeVoices = 0;

    struct VoiceData
    {
        float sums[numTargets];
        /** Wave samples per output sample at the current length. */
        float step;
        float mixGain;
        float baseIncrement;
        /** The most wave samples an output sample may pass: 64,000/fs. */
        float levelLimit;
        /** The crossfade toward the next wave. */
        float fade;
        int32_t position;
        /** The current length; 0 until the first block. */
        int32_t length;
        int32_t waveIndex;
        /** What the next wrap takes over. */
        float nextStep;
        float nextFade;
        int32_t nextLength;
        int32_t nextWaveIndex;
        /** The last wave value, the fraction of a wave sample, the output and its correction. */
        float last;
        float fraction;
        float current;
        float pending;
        float dc;
        float output;
        const float* pitch;
        PlayHost* host;
        const WaveTableBlock* waves;
    };

private:
    /** Made for the play edition: always mono, no warp and no DC tracker, and the random start
        from the 15-bit generator. */
    const bool playEdition;
    EngineContext* context = nullptr;
    uint32_t displayStamp = 0xffffffffu;

    /** The wave a Wave value plays for M waves, its crossfade, and the number shown (from 1). */
    void chooseWave (float position, int32_t numWaves, int32_t& chosen, float& fade,
                     int32_t& shown) const noexcept;
    bool fetchWaves (VoiceData& state) noexcept;
};
} // namespace OndrelEngine
