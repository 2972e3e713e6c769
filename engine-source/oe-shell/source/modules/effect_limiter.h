#pragma once

#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <engine/engine_context.h>

#include <cstdint>

namespace OndrelEngine
{

/** "EffectLimiter": limits the bus's first two channels without a delay line. Each stage's gain
    heads for the peak of the whole block, measured before the stage changes any sample: an
    optional "Maximize" drive stage that holds the smoothed peak at half scale, then the output
    stage of "Mode" ("Soft" holds peaks at 0.5, "Hard" at two thirds with a clip at ±1, "Clip" a
    soft clipper above 0.5). A meter shows the gain reduction. */
class EffectLimiter : public Effect
{
public:
    explicit EffectLimiter (void* parent) noexcept;
    ~EffectLimiter() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Mode : int32_t
    {
        soft = 0,
        hard,
        clip
    };

    static const Param table[];

    double release = 0.5;
    int32_t mode = soft;
    int32_t maximize = 0;
    double drive = 0.0;

    // Derived values.
    float releaseCoefficient = 0.0f;
    float headroomTarget = 1.0f;
    float fastAttack = 0.0f, slowAttack = 0.0f, smoothing = 0.0f;
    float allpass0 = 0.0f, allpass1 = 0.0f;

    // State.
    float headroom = 1.0f;
    float fastLevel = 0.0f, slowLevel = 0.0f;
    /** The output stage's envelope ("Clip": the gain reduction carried to the next block). */
    float envelope = 0.0f;
    float allpassState[2]{};

    /** What a meter shows: 1 - the stages' relative gain of the last block. */
    double meterValue = 0.0;
    int32_t tailCounter = -1;

private:
    void updateRelease() noexcept;
    void updateDrive() noexcept;

    /** The "Maximize" stage; returns its gain relative to its largest. */
    float maximizeBlock (float* left, float* right, int frames, int32_t activeMode) noexcept;
    /** The output stages; each returns its last gain. */
    float clipBlock (float* left, float* right, int frames) noexcept;
    float softOrHardBlock (float* left, float* right, int frames, int32_t activeMode,
                           bool maximizing) noexcept;

    float spare[EngineContext::engineBlockSize]{};
};

} // namespace OndrelEngine
