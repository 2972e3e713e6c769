#pragma once

#include <engine/modulation/mod_source.h>

namespace OndrelEngine
{

/** An envelope: attack, hold, decay, a sustain held while the note is, and a release to 0.

    Five segments: 0 attack (0 → 1), 1 hold (1 → "Hold End Level"), 2 decay (→ "Sustain"),
    3 sustain (looped while the note is held), 4 release (from the current value to 0). A sustain of
    0 finishes the envelope after its decay. */
class ModSourceADSR : public ModSource
{
public:
    explicit ModSourceADSR (void* owner) noexcept;
    ~ModSourceADSR() override;

    bool setParameter (int32_t row, const ValueRef& ref) override;

    /** The time of a normalised time row: exp(7.45228 v - 4.67969) seconds above 0.01 (0.01 s at
        0.01, 16 s at 1), v itself at or below; a stored value outside 0..1 counts as its end. */
    static double timeOf (double value) noexcept;

    enum Row : int32_t
    {
        attackRow = 3,
        attackCurveRow,
        holdRow,
        decayRow,
        decayCurveRow,
        sustainRow,
        releaseRow,
        releaseCurveRow,
        holdEndLevelRow,
        timesTenRow,
        tempoSyncRow
    };

    static const Param table[];

    double attack = 0.0, attackCurve = 0.0, hold = 0.0, decay = 0.5, decayCurve = 50.0, sustain = 0.0;
    double release = 0.25, releaseCurve = 89.744, holdEndLevel = 1.0;
    int32_t timesTen = 0;
    /** 2 with "Tempo Sync" (the times count in beats and are doubled), else 1. */
    float timeMultiplier = 1.0f;

private:
    Segment points[6];

    void updateTimes() noexcept;
};

} // namespace OndrelEngine
