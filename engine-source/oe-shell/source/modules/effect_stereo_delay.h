#pragma once

#include <engine/audio/float_buffer.h>
#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <engine/engine_context.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{

/** The delays' level law: a normalised row held to 0..1 (NaN giving 0), squared. */
inline float squaredUnit (double value) noexcept
{
    const auto v = static_cast<float> (clampNormalised (value));
    return v * v;
}

/** "EffectDelay": a stereo echo of up to four seconds on the bus's first two channels. The time is
    free (seconds) or tied to the tempo (beats), one side may be shortened by "Ratio", and the
    echo feeds back in one of five routings through a one-pole damping low-pass. A change of the
    time, the ratio or the routing moves the line's readers with a 50 ms crossfade, so no click and
    no pitch sweep is heard. */
class EffectDelay final : public Effect
{
public:
    explicit EffectDelay (void* parent) noexcept;
    ~EffectDelay() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        timeRow = 3,
        syncRow,
        feedbackRow,
        feedbackModeRow,
        ratioRow,
        dryRow,
        wetRow,
        dampingRow,
        mixRow,
        inputTrimRow
    };

    enum FeedbackMode : int32_t
    {
        stereo = 0,
        cross,
        leftOnly,
        rightOnly,
        pingPong
    };

    static const Param table[];

    double time = 0.5;
    int32_t sync = 0;
    double feedback = 0.5;
    int32_t feedbackMode = stereo;
    double ratio = 0.5;
    double dry = 1.0, wet = 0.629960525, damping = 1.0, mix = 0.5, inputTrim = 1.0;

    /** Left and right frames interleaved (left at even indices); the write position moves down
        by 2 a sample. */
    FloatBuffer line;
    /** Four seconds of samples: the longest delay and the tail length. */
    int32_t maxDelay = 0;
    /** Float indices into the line of the readers in use and of those faded out; -1 while unset. */
    int32_t newLeft = -1, newRight = -1, oldLeft = -1, oldRight = -1;
    /** 0..1 through the crossfade from the old readers to the new ones. */
    float progress = 1.0f;
    float dampingCoefficient = 1.0f;
    float filterLeft = 0.0f, filterRight = 0.0f;
    ValueRamp trimGain, feedbackGain, dryGain, wetGain;
    float mixDry = 1.0f, mixWet = 1.0f;
    bool clearPending = false;
    EffectTail tail;
    /** The play edition keeps the line's contents when Bypass goes back to Off. */
    const bool playEdition;

private:
    void updateDamping() noexcept;
    void updateMix() noexcept;
    void updateFeedback() noexcept;
    /** Places the new readers for the current rows and the tempo. */
    void placeReaders() noexcept;

    float spare[EngineContext::engineBlockSize]{};
};

} // namespace OndrelEngine
