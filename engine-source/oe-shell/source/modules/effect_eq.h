#pragma once

#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{

/** "EffectEQ": a four-band equaliser on the bus's first two channels: a low shelf, two peaking
    mid bands and a high shelf, then an output gain. The shelves are one-pole low-passes of the sum
    of two successive samples, with contour terms that add a bump near the corner; the mid bands are
    two-integrator resonators whose band-pass output is added to the signal. A band at 0 dB is
    skipped, so the defaults pass the audio unchanged. */
class EffectEQ final : public Effect
{
public:
    explicit EffectEQ (void* parent) noexcept;
    ~EffectEQ() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        lowGainRow = 3,
        lowFreqRow,
        mid1GainRow,
        mid1FreqRow,
        mid1WidthRow,
        mid2GainRow,
        mid2FreqRow,
        mid2WidthRow,
        highGainRow,
        highFreqRow,
        outputRow,
        lowContourRow,
        highContourRow,
        typeRow
    };

    static const Param table[];

    /** The offset of a gain row's value: 0 within 0.001 of the middle, else (e^(4.6 (v - 0.5)) - 1)
        / 2, so that 1 + 2 × offset spans about ±19.98 dB. */
    static float gainOffset (double value) noexcept;

    /** The two coefficients (U, S) of a mid band for its normalised frequency and width, gain
        offset and "Type" at a sample rate. */
    static void bandCoefficients (float frequency, float width, float gain, int32_t type, float sampleRate,
                                  float& u, float& s) noexcept;

    double lowGain = 0.5, lowFreq = 0.25;
    double midGain[2] = {0.5, 0.5}, midFreq[2] = {0.5, 0.6902}, midWidth[2] = {0.5, 0.5};
    double highGain = 0.5, highFreq = 0.75;
    double output = 0.5, lowContour = 0.0, highContour = 0.0;
    int32_t type = 0;

    /** A value that follows its target once per block. */
    struct BlockRamp
    {
        float current = 0.0f, target = 0.0f;
    };

    struct Shelf
    {
        ValueRamp gain;
        BlockRamp coefficient;
    };

    struct Band
    {
        ValueRamp gain;
        BlockRamp frequency, width;
        float u = 0.0f, s = 0.0f;
        bool pending = true;
        /** Per channel: the previous input sample and the two integrators. */
        float previous[2]{}, bandPass[2]{}, lowPass[2]{};
    };

    Shelf lowShelf, highShelf;
    bool shelvesPending = true;
    Band bands[2];
    ValueRamp outputGain;

    /** Per channel: the shelf stage's previous input sample and its four low-passes. */
    float shelfPrevious[2]{}, lowA[2]{}, lowB[2]{}, highP[2]{}, highR[2]{};

    EffectTail tail;

private:
    void computeShelves() noexcept;
    void runShelves (float* const* samples, int channels, int frames) noexcept;
    void runBand (Band& band, float* const* samples, int channels, int frames) noexcept;
};

} // namespace OndrelEngine
