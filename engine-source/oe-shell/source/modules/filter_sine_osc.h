#pragma once

#include <modules/voice_filter_base.h>

#include <cstdint>

namespace OndrelEngine
{
/** A sine oscillator at a frequency of its own, optionally following the voice's pitch, added to
    the voice's audio or multiplying it (ring modulation with the sine, or with a band-limited
    square for "Hard"). Its tone keeps the voice rendering after the sample has ended.

    Frequency and mix ramp linearly across each block from where the previous block left them;
    the first block starts at its values. The sine is a fifth-order polynomial over a half cycle
    whose sign flips at every fold, so no transcendental function runs per sample. */
class FilterSineOsc final : public VoiceFilterBase
{
public:
    explicit FilterSineOsc (void* owner) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    enum Row : int32_t
    {
        tuneRow = 3,
        keytrackRow,
        mixRow,
        ringModRow
    };

    enum RingMod : int32_t
    {
        ringOff = 0,
        ringOn,
        ringHard
    };

    static const Param table[];

    double tune = 0.0; ///< normalised: 2 Hz × 10000^tune
    int32_t keytrack = 1;
    double mix = 0.0; ///< normalised; the gain is its square
    int32_t ringMod = ringOff;

    /** 2 / sample rate, set by every voice start. */
    float phaseScale = 2.0f / 44100.0f;
};
} // namespace OndrelEngine
