#pragma once

#include <modules/effect_distortion.h>
#include <modules/routed_filter.h>

#include <cstdint>

namespace OndrelEngine
{

/** A per-voice drive into a drawn transfer curve, optionally at twice the sample rate for voices
    of one or two channels, followed by a DC blocker of about 25 Hz. */
class FilterShaper final : public RoutedFilter
{
public:
    explicit FilterShaper (void* owner) noexcept;

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    enum Row : int32_t
    {
        driveRow = 3,
        curveRow,
        oversampleRow
    };

    static const Param table[];

    double drive = 0.3334;
    int32_t oversample = 0;
    ShapeCurve curve;

    /** The drive row's gain, 0.1 × e^(6.908 × Drive): −20..40 dB. */
    float baseGain = 1.0f;
    /** The DC blocker's coefficient, 160 × the sample period, set at every voice start. */
    float dcCoefficient = 160.0f / 44100.0f;
};

/** A per-voice drive and bias into one of five fixed transfer functions, followed by a DC blocker
    of about 10 Hz that starts at the bias's own offset, so a voice starts without a step. The
    play edition's form has two shapes, "Sine" and "Tine", shapes only the first channel and takes
    a constant offset off instead of the DC blocker. */
class FilterWaveshaper final : public RoutedFilter
{
public:
    explicit FilterWaveshaper (void* owner) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    enum Row : int32_t
    {
        modeRow = 3,
        driveRow,
        biasRow
    };

    enum Mode : int32_t
    {
        sineMode = 0,
        softMode,
        satMode,
        clipMode,
        tineMode
    };

    static const Param table[];
    /** The play edition's rows: Mode offers "Sine|Tine" only (a stored 1 is "Tine"). */
    static const Param playTable[];

    int32_t mode = sineMode;
    double drive = 0.3334, bias = 0.0;

private:
    float rowGain() const noexcept;

    /** The play edition's form: two shapes, the first channel only, and instead of a DC blocker
        the shape of the bias alone at the voice's start taken off every sample. */
    const bool playEdition;
};

} // namespace OndrelEngine
