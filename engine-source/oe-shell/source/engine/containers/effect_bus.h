#pragma once

#include <engine/audio_bus.h>
#include <engine/containers/peak_meter.h>
#include <engine/module.h>

#include <cstdint>

namespace OndrelEngine
{

class Effect;
struct EngineContext;

/** One entry of the instrument's "FX Busses": a chain of effects with a volume, mute and solo, and
    an output ("Output": -n FX bus n, 1..n an instrument output, anything else the default
    output). Groups and sends write audio into the bus during a block; the bus then runs its
    effects in list order and adds the result into its output. */
class EffectBus : public Module
{
public:
    explicit EffectBus (void* parent) noexcept;
    ~EffectBus() override;

    //==============================================================================
    /** Stores a row, then: "Volume" and "Mute" recompute the gain; "Solo" of a prepared bus makes
        the instrument recompute its bus solo state. "Effects" takes only effects (another type is
        refused): a new effect of a prepared bus is prepared first; a removed one is forgotten by
        the instrument and destroyed. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    /** The target gain: 0 unless "Solo" is "On", or "Mute" is off and no bus is soloed or "Solo"
        is not "Off"; otherwise 4 × Volume³, exactly 1 within 0.001 of 0.63. */
    void updateGain (bool busSoloActive) noexcept;

    /** Restarts the bus for the engine context (its audio made and cleared, 8 channels of one
        engine block) and prepares its effects in list order. */
    void prepare (EngineContext& engineContext);

    /** Once per block after rendering: runs the effects on what the block wrote into the bus
        (an effect whose "Bypass" changed crossfades through the context's scratch bus at the fade
        rate), meters the result, then adds it into destination (unless it is null or the bus
        itself) with the gain moving toward the target gain × outputScale, and clears the bus.
        nextBus, when given, lends its signal flags to a silent bus whose effects listen to it as
        a side input. An idle bus without input costs nothing. */
    void advance (int frames, AudioBus* destination, float outputScale,
                  const AudioBus* nextBus = nullptr) noexcept;

    /** Prepares one effect for this bus: its active level from "Bypass", then the effect itself. */
    void prepareEffect (Effect& effect);

    /** Makes the next render run the effects even without input (effects whose change needs their
        tail processed call it). */
    void wake() noexcept { idle = false; }

    bool isPrepared() const noexcept { return context != nullptr; }

    //==============================================================================
    enum Row : int32_t
    {
        nameRow = 1,
        volumeRow,
        outputRow,
        muteRow,
        soloRow,
        effectsRow
    };

    static const Param table[];

    char* name = nullptr;
    double volume = 0.629960525;
    int32_t output = 0, mute = 0, solo = 0;
    ModuleList effects;

    /** What groups and sends write into during a block. */
    AudioBus bus;

    /** -(list index + 1), written by the instrument whenever its bus list changes. */
    int32_t positionCode = 0;
    EngineContext* context = nullptr;
    /** Written by an envelope follower on the bus; read by effect modulators. */
    float envelope = 0.0f;
    /** Effects of this bus that read the next bus as a side input. */
    int32_t sidechainListeners = 0;
    /** The output of the last effect modulator that ran in this block ("Prev Mod"). */
    float previousMod = 0.0f;
    float fadeRate = 0.0f;
    float previousGain = 1.0f, targetGain = 1.0f;
    double lastReferencePosition = -1.0;
    int32_t silentSamples = 1000000;
    bool idle = true;
    /** Blocks rendered with signal. */
    int32_t blocksWithSignal = 0;
    /** The levels shown while a meter is attached to the bus. */
    PeakMeter levels;

private:
    /** Counts silence and transport jumps into the effect modulators' restart code: bit 0 after
        more than a second of silence, bit 1 when the reference position moved by other than a
        bar. */
    int32_t restartCodeForBlock (bool hasSignal) noexcept;

    /** Runs an effect whose level is between bypassed and active through the scratch bus, so that
        the bus becomes (1 - g²) × dry + g × processed for the level g of each sample. */
    void crossfadeEffect (Effect& effect, int frames) noexcept;
};

} // namespace OndrelEngine
