#pragma once

#include <engine/audio/float_buffer.h>
#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <modules/effect_chorus.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{

/** "EffectRotary": a two-rotor speaker cabinet. The mono sum is split by a crossover; the low band
    gets a tone filter and the bass rotor's amplitude modulation, the high band goes into a short
    line read by one moving reader per microphone (Doppler and level following the horn) and a
    fixed reader for reflections. Each rotor glides between "Stop", "Slow" and "Fast" with its own
    acceleration; a change of "Speed" keeps the bus running while the rotors change speed. */
class EffectRotary final : public Effect
{
public:
    explicit EffectRotary (void* parent) noexcept;
    ~EffectRotary() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        speedRow = 3,
        crossoverRow,
        balanceRow,
        micAngleRow,
        bassAccelRow,
        bassSlowRow,
        bassFastRow,
        bassAmpModRow,
        hornAccelRow,
        hornSlowRow,
        hornFastRow,
        hornAmpModRow,
        hornFreqModRow,
        hornReflectionsRow,
        bassToneRow,
        mixRow
    };

    static const Param table[];

    int32_t speed = 1;
    double crossover = 0.5, balance = 0.5, micAngle = 0.5;
    double bassAccel = 25.0, bassSlow = 0.5733, bassFast = 0.9117, bassAmpMod = 0.5;
    double hornAccel = 60.0, hornSlow = 0.4644, hornFast = 0.9376, hornAmpMod = 0.5;
    double hornFreqMod = 0.5, hornReflections = 0.0, bassTone = 1.0, mix = 1.0;

    /** One rotor: its phase increments per sample for "Stop", "Slow" and "Fast", its
        acceleration per sample, and its current speed and phase (-1..1). */
    struct Rotor
    {
        float speeds[3]{};
        float acceleration = 0.0f;
        float speed = 0.0f;
        float phase = 0.0f;

        /** Glides toward the selected speed and turns for `count` samples. */
        void advance (int32_t selected, int32_t count) noexcept;
    };

    Rotor bass, horn;
    float crossoverQ = 0.0f, k1 = 0.0f, k2 = 0.0f;
    float bassGain = 1.0f, hornGain = 1.0f;
    float hornCentre = 0.0f, hornSwing = 0.0f;
    float band = 0.0f, low = 0.0f, tone1 = 0.0f, tone2 = 0.0f;
    FloatBuffer line;
    FractionalReader leftReader, rightReader, reflectionReader;
    ValueRamp bassModulation, leftModulation, rightModulation, mixGain;
    EffectTail tail;
    /** The play edition's prepare leaves the mix ramp as it was. */
    const bool playEdition;

private:
    void updateRow (int32_t row) noexcept;
    void updateTone() noexcept;
};

} // namespace OndrelEngine
