#pragma once

#include <modules/routed_filter.h>

#include <cstdint>

namespace OndrelEngine
{

/** A 2 × 2 matrix on a voice's first two channels, computed once at the voice's first block: mix,
    pan (each input channel panned by its own value), mid-side decoding, or a mono sum or
    difference. */
class FilterMatrix final : public RoutedFilter
{
public:
    explicit FilterMatrix (void* owner) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    enum Mode : int32_t
    {
        mixMode = 0,
        panMode,
        midSideMode,
        sumMode,
        differenceMode
    };

    /** The four gains of a mode for the left and right values l and r (0..1): ch0' = ll × ch0 +
        rl × ch1, ch1' = lr × ch0 + rr × ch1. */
    struct Gains
    {
        float ll, lr, rl, rr;
    };

    static Gains gainsFor (int32_t mode, float l, float r) noexcept;

    static const Param table[];

    int32_t mode = mixMode;
    double left = 0.0, right = 1.0;
};

/** Folds up to eight channels into a stereo pair with a smoothed left and right gain per channel:
    in place, or added into an FX bus or the instrument's default output ("To Bus"). */
class FilterDownmix final : public RoutedFilter
{
public:
    explicit FilterDownmix (void* owner) noexcept;

    /** Rows 5 to 20 also set the target gain of their channel and side. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    void prepare (EngineContext& context, int poolSize, int voiceCount, int ordinal) noexcept override;
    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    static constexpr int32_t firstGainRow = 5;
    static constexpr int32_t toBusRow = 21;

    static const Param table[];

    double smoothing = 10.0;
    int32_t smoothStart = 0;
    /** Percentages: Ch1 L, Ch1 R, Ch2 L, Ch2 R … Ch8 R. */
    double channelGains[16] = {100.0, 0.0, 0.0, 100.0};
    int32_t toBus = 0;

    float targetLeft[8] = {}, targetRight[8] = {};
    EngineContext* context = nullptr;
};

/** A level with phase inversion and a trim per channel, ramped over each block. */
class FilterGain final : public RoutedFilter
{
public:
    explicit FilterGain (void* owner) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    static const Param table[];

    double level = 0.629960525;
    int32_t invertPhase = 0;
    double trims[8] = {100.0, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0};
};

} // namespace OndrelEngine
