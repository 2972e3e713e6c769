#pragma once

#include <modules/effect_tail.h>

#include <engine/audio_bus.h>
#include <engine/effect.h>

#include <cmath>
#include <cstdint>

namespace OndrelEngine
{

/** Eleven periodic transfer curves of 128 steps, one period each, read cyclically: step 0 is
    the centre, positive inputs count up from it and negative ones down from 127. Each is built
    from a shape g(m) on 0..32 steps, mirrored so that each half is symmetric about its middle. */
struct MultiDistortionCurveBank
{
    static constexpr int32_t curveCount = 11;
    static constexpr int32_t length = 128;

    /** The bank, built on first use (a module's constructor uses it first, off the audio thread). */
    static const MultiDistortionCurveBank& get() noexcept;

    float curves[curveCount][length];

private:
    MultiDistortionCurveBank() noexcept;
};

/** Up to four distortion bands in parallel on a stereo bus: each band reads a panned mix of the
    two channels, weights the low-, band- and high-pass outputs of its own state-variable filter,
    drives them into a periodic curve with a bias offset, and returns to the outputs at its level
    and pan. The band sum replaces the input only between the Low Bypass and High Bypass corners;
    Mix blends it with the input. */
class EffectMultiDistortion final : public Effect
{
public:
    explicit EffectMultiDistortion (void* owner) noexcept;

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    static constexpr int32_t bandCount = 4;
    static constexpr int32_t firstBandRow = 3;
    static constexpr int32_t rowsPerBand = 8;
    static constexpr int32_t lowBypassRow = 35, highBypassRow = 36, mixRow = 37, modeRow = 38;

    enum BandRow : int32_t
    {
        bandOnRow = 0,
        curveRow,
        cutoffRow,
        resonanceRow,
        tiltRow,
        driveRow,
        levelRow,
        panRow
    };

    static const Param table[];
    /** The play edition's rows: the same without "Mode" (38 rows); it always plays "Dirty". */
    static const Param playTable[];

    /** The eight rows of a band and what the band derives from them. */
    struct Band
    {
        int32_t on = 1, curve = 0;
        double cutoff = 0.5, resonance = 0.1104, tilt = 0.5, drive = 0.25, level = 0.629960525, pan = 0.0;

        float frequency = 0.0f, damping = 1.0f;
        float bandPass = 0.0f, lowPass = 0.0f;
        float weightTargets[3] = {}, weights[3] = {}; ///< low-, band-, high-pass
        float gain = 0.0f, panPosition = 0.0f;
        float outputTargets[2] = {}, outputs[2] = {};
        int32_t curveIndex = 0;
        int32_t biasSteps = 0;
        float offset = 131072.0f;
        int32_t lowBound = 131072 - 32, highBound = 131072 + 32;
    };

    Band bands[bandCount];
    double lowBypass = 0.0, highBypass = 1.0, mix = 0.5;
    int32_t mode = 0;

    float lowBypassCoefficient = 0.0f, highBypassCoefficient = 0.0f;
    float highBypassState[2] = {}, lowBypassState[2] = {};
    ValueRamp mixRamp;
    EffectTail tail;

    /** The curve step of a filtered value v on a band whose centre sits at `offset` (131072 plus
        the bias): the step index, held to low..high while still a float (NaN to low), and the
        fraction returned. "Dirty" takes the fraction from the single-precision sum v + offset,
        which keeps only 1/64 of a step there; "Clean" takes it from v at full precision. The
        fraction of a held index is the unheld one. */
    static float stepPosition (bool clean, float v, float offset, int32_t low, int32_t high,
                               int32_t& index) noexcept
    {
        const float s = v + offset;
        float fraction;

        if (s > static_cast<float> (low) && s < static_cast<float> (high))
        {
            index = static_cast<int32_t> (s);
            const auto whole = static_cast<float> (index);
            fraction = clean ? v - (whole - offset) : s - whole;
        }
        else
        {
            index = s >= static_cast<float> (high) ? high : low;
            const float whole = std::trunc (s);
            fraction = clean ? v - (whole - offset) : s - whole;

            if (!(std::abs (fraction) < 1.0f))
                fraction = 0.0f;
        }

        return fraction;
    }

    /** Which curve and which bias offset (in curve steps) a Curve value selects. */
    static void selectCurve (int32_t curveValue, int32_t& curve, int32_t& offsetSteps) noexcept;

private:
    void updateGain (Band& band) noexcept;
    void updateCurve (Band& band) noexcept;
    void updateCutoff (Band& band) noexcept;
    void updateWeights (Band& band) noexcept;
    void updateBypassFilters() noexcept;

    template <bool Clean>
    void run (float* left, float* right, int32_t frames, float correctionLeft,
              float correctionRight) noexcept;
};

} // namespace OndrelEngine
