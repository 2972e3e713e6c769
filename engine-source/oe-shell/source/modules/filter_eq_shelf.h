#pragma once

#include <modules/voice_filter_base.h>

namespace OndrelEngine
{

/** A peaking equaliser band, 40 Hz to 16 kHz, ±20 dB over 0.333 to 3 octaves; its coefficients
    are computed again only when a modulated value changes. Every channel has its own states. */
class FilterEQ final : public VoiceFilterBase
{
public:
    explicit FilterEQ (void* owner) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    double frequency = 0.5; ///< row 3
    double width = 0.5;     ///< row 4
    double gain = 0.5;      ///< row 5: 0.5 is 0 dB

    static const Param table[];

private:
    float frequencyScale = 40.0f / 44100.0f; ///< 40 Hz over the sample rate
};

/** A first-order low and high shelf with independent gains, ±20 dB each; the corner moves down as
    the low gain rises above the high gain. Equal gains make it an allpass. Every channel has its
    own state. */
class FilterShelf final : public VoiceFilterBase
{
public:
    explicit FilterShelf (void* owner) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    double frequency = 0.5; ///< row 3
    double lowGain = 0.5;   ///< row 4
    double highGain = 0.5;  ///< row 5

    static const Param table[];

private:
    float frequencyScale = 60.0f / 44100.0f;
};

/** High-frequency damping above a cutoff: four staggered one-pole low-pass stages, each mixed
    into the signal by the damping amount. Every channel has its own states. */
class FilterDamping final : public VoiceFilterBase
{
public:
    explicit FilterDamping (void* owner) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    double cutoff = 0.549; ///< row 3
    double damping = 0.5;  ///< row 4: 0 .. 24 dB an octave

    static const Param table[];

private:
    float frequencyScale = 10.0f / 44100.0f;
};

Module* createFilterEQ (const char* typeName, void* parent);
Module* createFilterShelf (const char* typeName, void* parent);
Module* createFilterDamping (const char* typeName, void* parent);

} // namespace OndrelEngine
