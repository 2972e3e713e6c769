#pragma once

#include <modules/voice_filter_base.h>

#include <cstdint>

namespace OndrelEngine
{

/** "FilterCrossfade" (drum edition only): treats the channels of a multichannel voice as layers,
    single channels ("Mono") or stereo pairs ("Stereo"), and crossfades through them by a
    position ("Crossfade", 0 the first layer, 1 the last) that glides towards its target at a
    rate set by "Smooth"; "Equal Power" lifts the middle of each fade. The voice comes out mono
    or stereo. Voices with fewer channels than two layers need are left as they are. */
class FilterCrossfade final : public VoiceFilterBase
{
public:
    explicit FilterCrossfade (void* owner) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    static Module* create (const char* typeName, void* parent);

    //==============================================================================
    enum Row : int32_t
    {
        crossfadeRow = 3,
        equalPowerRow,
        smoothRow,
        outputRow
    };

    enum Target : int32_t
    {
        crossfadeTarget = 0,
        equalPowerTarget,
        smoothTarget,
        numTargets
    };

    struct VoiceState
    {
        float sums[numTargets];
        int32_t layers;   ///< the layer count of the last block
        float fraction;   ///< w: between layer t and t + 1; −1 before the first block
        int32_t layer;    ///< t
        float weights[2]; ///< of layers t and t + 1 at the end of the last block
        float lastSmoothing;
        float baseRate; ///< 100 × seconds per sample
        float rate;     ///< the position's approach per frame
    };

    double crossfade = 0.0;
    double equalPower = 0.0;
    double smooth = 0.0;
    int32_t output = 0;
};

} // namespace OndrelEngine
