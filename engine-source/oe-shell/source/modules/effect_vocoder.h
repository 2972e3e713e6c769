#pragma once

#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <engine/engine_context.h>
#include <modules/effect_side_input.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{

/** "EffectVocoder": a channel vocoder of 4 to 24 bands. Each band runs the modulator through two
    resonators in series, follows the level of what comes out, and lets that envelope shape the
    same band of the carrier (again two resonators). Carrier and modulator are the bus's two
    channels ("Right Channel" modulates channel 0 with channel 1), or this bus and the next bus of
    the instrument's list, either way round. Bands run four at a time, one group of four lanes per
    step; the band design is redone at the next block after a row it depends on changed. */
class EffectVocoder final : public Effect
{
public:
    explicit EffectVocoder (void* owner) noexcept;

    /** Stops listening to the next bus, so that the bus's listener count drops with the effect. */
    ~EffectVocoder() override;

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        modInputRow = 3,
        bandsRow,
        lowFreqRow,
        highFreqRow,
        resonanceRow,
        bandShapeRow,
        smoothingRow,
        stereoSpreadRow,
        gainRow,
        mixRow
    };

    enum ModInput : int32_t
    {
        rightChannel = 0, ///< carrier channel 0, modulator channel 1
        nextBus,          ///< carrier this bus, modulator the next bus
        thisBus           ///< carrier the next bus, modulator this bus
    };

    enum BandShape : int32_t
    {
        bell = 0, ///< both resonators of a band on its centre
        flat      ///< the two resonators spread around the centre, a wider flat top
    };

    static constexpr int lanes = 4;
    static constexpr int maxGroups = 6;

    /** The "Mod Input" value in use: the stored value held to its list. */
    int32_t source() const noexcept { return limitRowInteger (modInput, rightChannel, thisBus); }

    /** The number of bands the "Bands" row asks for: 4 × (index + 1), the index held to 0..5. */
    int32_t bandCount() const noexcept { return 4 * limitRowInteger (bands, 0, maxGroups - 1) + 4; }

    static const Param table[];

    int32_t modInput = rightChannel, bands = 2, bandShape = flat;
    double lowFreq = 0.477, highFreq = 1.0, resonance = 0.33, smoothing = 0.2578, stereoSpread = 0.0,
           gain = 0.629960525, mix = 0.5;

    /** Four bands: the coefficients of their two resonator stages, each resonator's band and low
        state (carrier and modulator, stage 1 and 2), the envelope and its smoothing coefficient. */
    struct alignas (16) BandGroup
    {
        float u1[lanes]{}, s1[lanes]{}, u2[lanes]{}, s2[lanes]{};
        float carrierBand1[lanes]{}, carrierLow1[lanes]{}, carrierBand2[lanes]{}, carrierLow2[lanes]{};
        float modulatorBand1[lanes]{}, modulatorLow1[lanes]{}, modulatorBand2[lanes]{},
            modulatorLow2[lanes]{};
        float envelope[lanes]{};
        float smoothing[lanes]{};
    };

    BandGroup groups[maxGroups];

    /** Raised by every change of a row the band design reads; the design follows at the next
        block when it no longer matches. Unsigned, so that an effect modulator moving such a row
        every block wraps the count instead of overflowing it. */
    uint32_t changeCounter = 0;
    uint32_t designCounter = 0;
    /** The bands of the current design. */
    int32_t designedBands = 12;

    ValueRamp carrierGain, spread, dryGain, wetGain;
    float previousCarrier = 0.0f;
    float previousModulator[2] = {}; ///< the modulator one and two samples back
    EffectTail tail;
    SidechainListener listener;

private:
    void designBands() noexcept;
    void updateSmoothing() noexcept;
    void updateMix() noexcept;

    float spare[EngineContext::engineBlockSize]{};
    float silence[EngineContext::engineBlockSize]{};
};

} // namespace OndrelEngine
