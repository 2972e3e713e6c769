#pragma once

#include <modules/voice_filter_base.h>

#include <cstdint>

namespace OndrelEngine
{

/** "FilterMultiMode": six responses ("HP", "BP", "LP6", "LP12", "LP18", "LP24") from one two-pole
    state-variable core and two one-pole stages, with an optional soft limit on the core's
    integrators ("Peak Limit") that lets full resonance ring without running away. The cutoff
    law, the core and the stage coefficient are those of the two-pole filters. */
class FilterMultiMode final : public VoiceFilterBase
{
public:
    explicit FilterMultiMode (void* owner) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    static Module* create (const char* typeName, void* parent);

    enum Row : int32_t
    {
        cutoffRow = 3,
        resonanceRow,
        modeRow,
        peakLimitRow
    };

    enum Mode : int32_t
    {
        highPass = 0,
        bandPass,
        lowPass6,
        lowPass12,
        lowPass18,
        lowPass24
    };

    /** The core's damping at a resonance r: 2 − 3.9r + 1.95r² without the limiter (0.05 at full
        resonance), 2 − 3.9r + 1.85r² with it (−0.05: the core oscillates, held by the limiter). */
    static float damping (float resonance, bool limited) noexcept;

    struct ChannelState
    {
        float s1, s2, p1, p2;
    };

    struct VoiceState
    {
        float sums[2];
        float rampMarker;
        float previousDamping;
        ChannelState channel[VoiceWorkBuffers::maxChannels];
    };

    double cutoff = 0.549;
    double resonance = 0.0;
    int32_t mode = lowPass24;
    int32_t peakLimit = 0; ///< 0 "Off", 1..18 dB
    float cutoffScale = 0.0f;
};

} // namespace OndrelEngine
