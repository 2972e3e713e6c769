#pragma once

#include <engine/containers/peak_meter.h>
#include <engine/effect.h>
#include <modules/routed_filter.h>

#include <cstdint>

namespace OndrelEngine
{

/** Sends two chosen channels of its FX bus to an instrument output or another FX bus with a send
    level, optionally muting them on the bus itself. */
class EffectSend final : public Effect
{
public:
    explicit EffectSend (void* owner) noexcept;

    /** Also clears the meter levels; the gain starts unset (at its target, without a ramp). */
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        outputRow = 3,
        sendLevelRow,
        sourceLeftRow,
        sourceRightRow,
        muteSourceRow
    };

    static const Param table[];

    int32_t output = 0;
    double sendLevel = 0.629960525;
    int32_t sourceLeft = 1, sourceRight = 2, muteSource = 0;

    /** The gain reached at the end of the last block that sent. */
    float currentGain = 0.0f;
    /** The levels a meter shows while one is attached. */
    PeakMeter levels;
};

/** Sends the voice's audio at its place in the chain to an instrument output or an FX bus, per
    voice. The send can follow the voice's volume and pan, and a modulation at the voice's start can
    move it to a further FX bus. The voice's own audio is unchanged. */
class FilterSend final : public RoutedFilter
{
public:
    explicit FilterSend (void* owner) noexcept;

    void prepare (EngineContext& context, int poolSize, int voiceCount, int ordinal) noexcept override;
    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    enum Scaling : int32_t
    {
        noScaling = 0,
        volumeScaling,
        volumePanScaling,
        preFadeScaling,
        preFadePanScaling
    };

    /** The bus offset an "Output Mod" and its modulation sum choose at a voice's start; negated for
        FX bus codes so that it counts further buses. */
    static int32_t outputOffset (int32_t output, int32_t outputMod, float sum) noexcept;

    static const Param table[];

    int32_t output = 0;
    double sendLevel = 0.5;
    int32_t scaling = volumePanScaling, outputMod = 10;
    EngineContext* context = nullptr;
};

} // namespace OndrelEngine
