/*
 * Turns the step sequencer's parameter rows into the looping segment list held in the ModSource
 * base: one point a step, one time unit long. The constructor lays out 16 steps and binds each row
 * to its field. After that setParameter lets the base store a value first, then rederives only the
 * state which that row feeds.
 */
#include <modules/mod_source_step_seq.h>

#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
} // namespace

// clang-format off
const Param ModSourceStepSeq::table[] = {
    moduleTypeRow ("ModSourceStepSeq"),
    ModSource::nameParam,
    ModSource::modRoutingsParam,
    {"Rate", "beats", 0.125, 0.25, 32.0, 0, 1, PT::Normalized, ParameterKind::Frequency, nullptr, nullptr},
    {"Steps", nullptr, 1.0, 16.0, 32.0, 0, 1, PT::Integer, 0, nullptr, nullptr},
    {"Sequence", nullptr, -12.0, 0.0, 12.0, 0, maxSteps, PT::Real, ParameterKind::Decimals2, nullptr, nullptr},
    {"Retrigger", nullptr, 0.0, 1.0, 1.0, 0, 1, PT::Integer, ParameterKind::Switch, "Off|On", nullptr},
    endOfParams,
};
// clang-format on

ModSourceStepSeq::ModSourceStepSeq (void* owner) noexcept : ModSource (owner)
{
    // Every step lasts one step and holds its level (curve 0).
    for (auto& point : points)
        point = {0.0, 1.0, 0.0};

    syncToBeats = 1;
    cycleLength = 16.0;
    segments = points;
    segmentCount = 16;
    sustainSegment = 0;
    loopEndSegment = 16;

    // One entry a table row, in the table's order; the type row has no storage.
    void* storage[] = {nullptr, &name, &routings, &rate, &steps, sequence, &retrigger};
    setupParameters (table, storage, true);
}

ModSourceStepSeq::~ModSourceStepSeq()
{
    segments = nullptr;
}

double ModSourceStepSeq::beatsPerStep (double normalised) noexcept
{
    // exp (5.545177) is 256, so the row spans 0.125 to 32 beats; 0.5 gives 0.125 × 16 = 2.
    return snapBeats (0.125 * std::exp (5.545177 * clampNormalised (normalised)));
}

bool ModSourceStepSeq::setParameter (int32_t row, const ValueRef& ref)
{
    if (!ModSource::setParameter (row, ref))
        return false;

    switch (row)
    {
        case rateRow:
            timeScale = 1.0 / beatsPerStep (rate);
            break;

        case stepsRow:
        {
            // The steps are the points the sequence runs through: 1..32 of the 33 held.
            const int32_t count = limitRowInteger (steps, 1, maxSteps);
            // Each point lasts 1, so 5 steps make a cycle of 5.0; all three fields must change
            // together.
            segmentCount = count;
            loopEndSegment = count;
            cycleLength = static_cast<double> (count);
            break;
        }

        case sequenceRow:
        {
            // The base refused slots outside the 32; a stored step of any size stays -12..12.
            const double value = sequence[ref.slot];
            // NaN fails both comparisons and becomes 0.
            const double limited =
                value >= -12.0 ? (value <= 12.0 ? value : 12.0) : (value < -12.0 ? -12.0 : 0.0);
            points[ref.slot].level = limited * (1.0 / 12.0);
            break;
        }

        default:
            break;
    }

    return true;
}

} // namespace OndrelEngine
