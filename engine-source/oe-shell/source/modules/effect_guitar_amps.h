#pragma once

#include <engine/audio_bus.h>
#include <engine/dsp/amp_models.h>
#include <engine/effect.h>
#include <engine/engine_context.h>
#include <modules/effect_distortion.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{

/** "EffectGuitarAmps": one channel of the bus through one of four guitar amplifier models, run at
    four times the sample rate below 64 kHz, twice below 128 kHz and at the rate itself above,
    between two fixed allpass-pair low-passes, then written to that channel (or, in "Mono", to
    both) with an output gain. The effect owns all four models; only the selected one runs, and a
    model that becomes active is prepared afresh with all five tone controls and snapped to them. */
class EffectGuitarAmps final : public Effect
{
public:
    explicit EffectGuitarAmps (void* owner) noexcept;

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        modelRow = 3,
        gainRow,
        bassRow,
        midRow,
        trebleRow,
        volumeRow,
        outputRow,
        modeRow
    };

    enum Model : int32_t
    {
        fender = 0,
        vox,
        marshall,
        marshallHotRod
    };

    enum Mode : int32_t
    {
        mono = 0,
        leftOnly,
        rightOnly
    };

    /** The oversampling factor at a sample rate: 4, 2 or 1. */
    static int32_t oversamplingFor (float sampleRate) noexcept;

    /** The model that Model selects (it receives the tone controls at once), and the one that last
        ran (null before the first prepare). */
    GuitarAmp& getSelectedModel() noexcept { return *selected; }
    GuitarAmp* getActiveModel() noexcept { return active; }
    GuitarAmp& getModel (Model which) noexcept;

    static const Param table[];

    int32_t model = fender;
    /** Gain, Bass, Mid, Treble, Volume: the models' controls 0 to 4. */
    double controls[5] = {0.5, 0.5, 0.5, 0.5, 1.0};
    double output = 0.629960525;
    int32_t mode = mono;

    int32_t oversampling = 4;
    ValueRamp outputGain;
    EffectTail tail;

private:
    void activateSelected() noexcept;

    Fender fenderModel;
    Vox voxModel;
    Marshall marshallModel;
    MarshallHotRod hotRodModel;
    GuitarAmp* selected = &fenderModel;
    GuitarAmp* active = nullptr;
    float modelPeriod = 0.0f;
    FastLowPass interpolator, decimator;
    float work[4 * EngineContext::engineBlockSize] = {};
};

} // namespace OndrelEngine
