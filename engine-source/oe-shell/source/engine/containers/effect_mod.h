#pragma once

#include <engine/effect.h>

#include <algorithm>
#include <cstdint>

namespace OndrelEngine
{

struct EngineContext;

/** One entry of an effect's "EffectMods" list: modulates one normalised row of its effect once per
    block, from a controller, the bus's envelope or the previous modulator, optionally through a
    step LFO and a 128-point curve.

    Each modulator has its own copy of the row table: its "Dest" row lists the owning effect's
    Normalized rows (built once, from the parent, when the modulator is created; "-" when the effect
    has none, and the modulator then never attaches). */
class EffectMod : public EffectModBase
{
public:
    /** `parent` is the owning effect (or null); its Normalized rows are the modulator's
        destinations. */
    explicit EffectMod (void* parent) noexcept;
    ~EffectMod() override;

    //==============================================================================
    /** Stores a row, then derives: "Rate Mod" the rate exponent, "Depth Mod" the depth-mod factor,
        "Invert" and "Depth" the depth factor; "Dest" of an attached modulator attaches again.
        "Steps" grows to slot + 1 for a slot at or beyond its length, up to 128 steps; a slot of 128
        or more is ignored. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    /** Resolves the effect row that "Dest" selects (the Dest-th Normalized row of the parent
        effect); called by the effect when the modulator joins its list. */
    void bindToEffect() override;

    /** Takes the bus's engine context, envelope and previous-mod value (the modulator's output
        slot), starts the smoothed source at its current value, derives the timing, starts the
        steps and writes once. */
    void prepareForBus (EngineContext& engineContext, float& busEnvelope, float& busPreviousMod) noexcept;

    /** One block of `frames` samples: smooths the source, applies the curve and the step LFO,
        puts the result into the output slot and writes base + result × depth into the target.
        Bit 0 or 1 of restartCode restarts the steps (silence, a transport jump). */
    void update (int32_t frames, int32_t restartCode) noexcept;

    /** The position steps are counted from: the context's sync position, or its last bar start
        while that is unset. */
    static double referencePosition (const EngineContext& engineContext) noexcept;

    /** The value the modulator adds its result to. */
    double getBase() const noexcept { return base; }

    /** True when the modulator is the last of the modulators on its row: it limits to 0..1 and
        writes the effect itself. */
    bool isLastInChain() const noexcept { return lastInChain; }

    /** The effect row the modulator drives, or 0 when none. */
    int32_t getAttachedRow() const noexcept { return attachedRow; }

    const Param* getRows() const noexcept { return rows; }

    //==============================================================================
    enum Row : int32_t
    {
        activeRow = 1,
        sourceRow,
        ccRow,
        smoothRow,
        lfoRow,
        stepsRow,
        startRow,
        lengthRow,
        rateRow,
        syncRow,
        retrigRow,
        randomizeRow,
        rampRow,
        rateModRow,
        depthModRow,
        invertRow,
        depthRow,
        destRow,
        curveActiveRow,
        curveRow,
        numRows
    };

    static constexpr int32_t maxSteps = 128;
    static constexpr int32_t curvePoints = 128;
    static const Param table[];

    int32_t active = 1, source = 0, cc = 1, lfo = 0, start = 0, length = 16, sync = 0, retrig = 1;
    int32_t invert = 0, dest = 0, curveActive = 0;
    double smooth = 0.0, rate = 0.5, randomize = 0.0, ramp = 1.0, rateMod = 0.5, depthMod = 0.5, depth = 0.5;
    /** Up to 128 steps, then two values for the editor (the current position). */
    double steps[maxSteps + 2]{};
    int32_t stepCount = 0;
    /** 128 points, then a 0 and the current curve index for the editor. */
    double curve[curvePoints + 2]{};

    // Derived from the rows.
    float rateModExponent = 0.0f;
    float depthModFactor = 0.0f;
    float depthFactor = 0.25f;

private:
    Param rows[numRows + 1];
    EngineContext* context = nullptr;
    const float constantOne = 1.0f;
    const float* sourceValue = &constantOne;
    float* envelopeValue = nullptr;
    float* outputSlot = nullptr;
    double smoothingCoefficient = 1.0;
    double smoothed = 0.0;
    double stepRate = 0.0;
    double phase = 0.0, rampLength = 0.0;
    double currentStep = 0.0, nextStepValue = 0.0;
    int32_t stepIndex = 0;
    uint32_t lastClock = 0;
    double base = 0.0;
    double* target = nullptr;
    bool lastInChain = false;
    char destListInline[128]{};
    char* destListHeap = nullptr;
    int32_t attachedRow = 0;
    bool attached = false;

    void buildDestList (const Module* effect) noexcept;
    void deriveAll() noexcept;
    void updateSource() noexcept;
    void updateSmoothing() noexcept;
    void updateRate() noexcept;
    void startSteps (bool synced) noexcept;
    void nextStep() noexcept;
    int32_t clampedLength() const noexcept { return std::clamp (length, 1, maxSteps); }
    int32_t clampedStart() const noexcept { return std::clamp (start, 0, maxSteps - 1); }
    double stepAt (int32_t index) const noexcept { return steps[std::clamp (index, 0, maxSteps - 1)]; }
    void detach() noexcept;
    void attachTo (int32_t row) noexcept;
    void rederive (int32_t row) noexcept;
    Effect* getEffect() const noexcept;
};

} // namespace OndrelEngine
