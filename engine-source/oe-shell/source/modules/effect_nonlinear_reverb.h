#pragma once

#include <modules/effect_reverb.h>

#include <cstdint>
#include <memory>

namespace OndrelEngine
{

/** "EffectNonLinearReverb": a gated reverb. Four sections, each a loop of fixed length with gain
    exactly 1, sum the input over and over and subtract the same input again after the whole number
    of loop periods closest below "Time", so that every echo pattern ends exactly; they work in
    32-bit integers (the input scaled by 2^24), so the subtraction cancels without a remainder.
    A "Time" change fades the wet output out, lays the ring out again and clears it over a few
    blocks, then fades back in. */
class EffectNonLinearReverb : public Effect
{
public:
    explicit EffectNonLinearReverb (void* parent) noexcept;
    ~EffectNonLinearReverb() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        timeRow = 3,
        lowCutRow,
        highCutRow,
        dryRow,
        wetRow,
        mixRow,
        inputTrimRow
    };

    static const Param table[];
    static constexpr int numSections = 4;

    double time = 0.4, lowCut = 0.25, highCut = 0.75, dry = 1.0, wet = 0.629960525, mix = 0.5,
           inputTrim = 1.0;

    /** The ring's length: 0.7 s, and never less than the longest layout needs. */
    int32_t getRingSize() const noexcept { return ringSize; }
    /** The loop length and the span of echoes (a whole number of loops) of section k. */
    int32_t getLoopLength (int k) const noexcept { return loop[k]; }
    int32_t getEchoSpan (int k) const noexcept { return span[k]; }
    bool isRebuilding() const noexcept { return rebuild >= 0; }

private:
    void updateFilters() noexcept;
    void updateLevels() noexcept;
    void layoutTaps() noexcept;
    /** The input chain: allpasses and the low and high cuts; returns the filtered feed. */
    float feed (float left, float right) noexcept;
    void processSamples (float* left, float* right, int n) noexcept;
    void step() noexcept;

    std::unique_ptr<int32_t[]> ring;
    int32_t ringSize = 0;
    int32_t ringCapacity = 0;
    /** Write points w0..w4, taps t0..t3, cancelling reads e0..e3. */
    int32_t writes[numSections + 1] = {};
    int32_t taps[numSections] = {};
    int32_t cancels[numSections] = {};
    int32_t loop[numSections] = {};
    int32_t offset[numSections] = {};
    int32_t span[numSections] = {};
    int32_t rebuild = -1;

    ReverbParts::BufferAllpass allpassA, allpassB;
    float lowState = 0.0f, highState = 0.0f;
    float lowCoefficient = 0.0f, highCoefficient = 1.0f;
    float dryMix = 1.0f, wetMix = 0.0f;
    ValueRamp inputRamp, dryRamp, wetRamp;
    EffectTail tail;

    float spare[EngineContext::engineBlockSize]{};
};

} // namespace OndrelEngine
