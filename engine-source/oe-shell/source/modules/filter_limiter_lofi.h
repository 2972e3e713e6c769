#pragma once

#include <modules/routed_filter.h>

#include <cstdint>

namespace OndrelEngine
{

/** A peak limiter with a ceiling of 1 and an attack and release envelope, without look-ahead. */
class FilterLimiter final : public RoutedFilter
{
public:
    explicit FilterLimiter (void* owner) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    static const Param table[];

    double attack = 0.5, release = 0.5;
    /** -1 / sample rate, set by every voice start. */
    float negativePeriod = -1.0f / 44100.0f;
};

/** Reduces the sample rate (band-limited sample-and-hold steps with a two-sample correction, with
    jitter and key tracking) and the bit depth (rounding bias and a slew limit). */
class FilterLoFi final : public RoutedFilter
{
public:
    explicit FilterLoFi (void* owner) noexcept;

    /** "Bit Depth" also sets the number of levels. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    static constexpr int32_t bitDepthRow = 6;

    static const Param table[];

    double sampleRate = 0.5, jitter = 0.0, bitDepth = 1.0, bitBias = 0.0, slewRate = 1.0;
    int32_t keytrack = 1;

    /** Levels per unit, 2^(14 × Bit Depth + 1): 2 .. 32768. */
    double levels = 32768.0;
    /** 0.004 × the sample rate (the hold length at 250 Hz), set by every voice start. */
    float holdScale = 0.004f * 44100.0f;
};

/** A single-sideband frequency shifter: a Hilbert pair of allpass chains and a quadrature
    oscillator, with feedback and a dry/wet mix; the split modes shift the second channel the other
    way (a mono voice becomes stereo). */
class FilterFreqShifter final : public RoutedFilter
{
public:
    explicit FilterFreqShifter (void* owner) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    enum Mode : int32_t
    {
        upMode = 0,
        downMode,
        upDownMode,
        downUpMode
    };

    static const Param table[];

    int32_t mode = upMode, keytrack = 1;
    double range = 0.6, depth = 1.0, feedback = 0.0, mix = 1.0;
};

} // namespace OndrelEngine
