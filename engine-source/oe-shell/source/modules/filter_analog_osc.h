#pragma once

#include <modules/voice_filter_base.h>

#include <cstdint>

namespace OndrelEngine
{
/** A band-limited "analog" oscillator added to the voice's audio: a mix of sawtooth, pulse (with
    width limits), triangle, a square an octave down and noise, with hard sync, a choice of start
    phase, a DC blocker and a mono, left or right output. Its tone keeps the voice rendering after
    the sample has ended.

    The waveform is piecewise linear in the phase; its corners are events (the pulse edge, the
    triangle's turn at half a cycle, the end of the cycle), and each event's jump and change of
    slope is spread over three output samples by a cubic correction, so the output lags the
    waveform by one sample. Levels and pitch are evaluated once per block.

    In "Free" phase mode the module keeps the phase of the voice that ended last, with the time it
    ended, and the next voice to start takes it over once, as if the oscillator had run on since.
    The play edition has no "Sync" and "Output" rows (no sync, always mono) and draws its random
    start phase and noise from the play edition's 15-bit generator. */
class FilterAnalogOsc final : public VoiceFilterBase
{
public:
    explicit FilterAnalogOsc (void* owner) noexcept;

    void prepare (EngineContext& context, int poolSize, int voiceCount, int ordinal) noexcept override;
    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    void endVoice (void* slotState) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    /** The drum edition's table, or the play edition's (rows 0 to 12), by the engine's edition. */
    static const Param* getTable() noexcept;

    enum Row : int32_t
    {
        tuneRow = 3,
        sawRow,
        pulseRow,
        pulseWidthRow,
        minWidthRow,
        triangleRow,
        subRow,
        noiseRow,
        dcBlockingRow,
        phaseModeRow,
        syncRow,
        outputRow
    };

    enum PhaseMode : int32_t
    {
        resetPhase = 0,
        freePhase,
        randomPhase
    };

    enum Output : int32_t
    {
        mono = 0,
        left,
        right
    };

    double tune = 0.5; ///< normalised: -36 .. +36 semitones
    double saw = 1.0;
    double pulse = 0.0;
    double pulseWidth = 0.5;
    double minWidth = 1.0; ///< percent, 0 .. 10
    double triangle = 0.0;
    double sub = 0.0;
    double noise = 0.0;
    double dcBlocking = 20.0; ///< Hz
    int32_t phaseMode = randomPhase;
    double sync = 0.0; ///< normalised: 0 .. 36 semitones
    int32_t output = mono;

    /** Set by every voice start: 32.703197 Hz (MIDI note 24) / fs, and for how many samples a noise
        value is held (1 up to 64 kHz, then the power of two that keeps the noise at 64 kHz). */
    float baseIncrement = 32.703197f / 44100.0f;
    int32_t noiseHold = 1;

    /** The phase the voice that ended last left in "Free" mode (0..2, the integer part holding the
        sub square's sign), -1 when none, and the engine's sample clock at that moment. Audio
        thread only. */
    float storedPhase = -1.0f;
    uint32_t storedClock = 0;

private:
    EngineContext* context = nullptr;
    bool playEdition = false;
};
} // namespace OndrelEngine
