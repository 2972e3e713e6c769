#pragma once

#include <engine/audio_bus.h>
#include <engine/effect.h>

#include <cstdint>

namespace OndrelEngine
{

/** A stereo saturator for FX buses: below the High Bypass split each channel is driven through a
    pre-emphasis of a low and a high first-order shelf into a hard clip and a cubic density curve,
    then through the exact inverse shelves; above the split it passes untouched. For signals below
    the clip the emphasis pair cancels. */
class EffectSaturation final : public Effect
{
public:
    explicit EffectSaturation (void* owner) noexcept;

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        threshRow = 3,
        driveRow,
        lowDriveRow,
        highDriveRow,
        densityRow,
        highBypassRow
    };

    static const Param table[];

    /** The coefficient of the saturator's one-poles for a corner at `e` × the sample rate. A corner
        at or above half the rate counts as half the rate, which keeps the coefficient at 1.329
        (the filters diverge once it passes 2). */
    static float coefficient (double e) noexcept;

    double thresh = 0.5, drive = 0.0, lowDrive = 0.5, highDrive = 0.5, density = 0.75, highBypass = 0.5;

    /** One first-order shelf stage: its previous input and its state. */
    struct Shelf
    {
        float previous = 0.0f, state = 0.0f;

        float process (float t, float k) noexcept
        {
            state += (t + previous - state) * k;
            previous = t;
            return state;
        }
    };

    struct Channel
    {
        float split = 0.0f;
        Shelf lowPre, highPre, lowPost, highPost;
    };

    ValueRamp inputGain, highPreGain, highPostWeight, outputGain;
    float densitySmoothed = 0.75f, splitCoefficient = 0.0f, splitTarget = 0.0f;
    float lowPreGain = 0.0f, lowPostGain = 0.0f, lowPreCoefficient = 0.0f, lowPostCoefficient = 0.0f;
    float highPreCoefficient = 0.0f, highPostCoefficient = 0.0f;
    Channel channels[2];
    int32_t tailCounter = -1, tailLength = 0;

private:
    void updateGains() noexcept;
    void updateLowShelf() noexcept;
    void updateHighShelf() noexcept;
    void updateSplit() noexcept;
};

} // namespace OndrelEngine
