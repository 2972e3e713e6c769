#include <modules/mod_source_lfo.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;

using Point = ModSource::Segment;

/** Five points a wave: four segments of a cycle and the level the last one ends at. A curve of 0
    holds the segment's start (the square's halves, the random steps). */
const Point waveTables[ModSourceLFO::numWaves][5] = {
    {{0, 0.25, -2.3}, {1, 0.25, 2.3}, {0, 0.25, -2.3}, {-1, 0.25, 2.3}, {0, 0, 0}},
    {{0, 0.25, 0.001}, {1, 0.25, 0.001}, {0, 0.25, 0.001}, {-1, 0.25, 0.001}, {0, 0, 0}},
    {{1, 0.5, 0}, {1, 0, 0.001}, {-1, 0.5, 0.001}, {-1, 0, 0.001}, {1, 0, 0}},
    {{1, 1, 0.001}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {1, 0, 0}},
    {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {{0, 1, 2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {{-1, 1, 0.001}, {1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {1, 0, 0}},
    {{1, 1, -3}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {1, 0, 0}},
    {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
};
} // namespace

// clang-format off
const Param ModSourceLFO::table[] = {
    moduleTypeRow ("ModSourceLFO"),
    ModSource::nameParam,
    ModSource::modRoutingsParam,
    {"Wave", nullptr, 0.0, 0.0, 8.0, 0, 1, PT::Integer, 0,
     "Sine|Triangle|Square|Saw|Random|Drift|Saw Up|Saw Exp|Random Mono", nullptr},
    {"Rate", nullptr, 0.01, 0.5, 100.0, 0, 1, PT::Normalized, ParameterKind::Frequency, nullptr, nullptr},
    {"Sync", nullptr, 0.0, 0.0, 1.0, 0, 1, PT::Integer, ParameterKind::Switch, "Hz|beats", nullptr},
    {"Retrigger", nullptr, 0.0, 1.0, 1.0, 0, 1, PT::Integer, ParameterKind::Switch, "Off|On", nullptr},
    {"Start Phase", "deg", 0.0, 0.0, 360.0, 0, 1, PT::Normalized, ParameterKind::Decimals0, nullptr, nullptr},
    {"Unipolar", nullptr, 0.0, 0.0, 1.0, 0, 1, PT::Integer, ParameterKind::Switch, "Off|On", nullptr},
    endOfParams,
};
// clang-format on

ModSourceLFO::ModSourceLFO (void* owner) noexcept : ModSource (owner)
{
    segments = points;
    segmentCount = 4;
    sustainSegment = 0;
    loopEndSegment = 4;
    cycleLength = 1.0;

    void* storage[] = {nullptr,      &name,      &routings,   &wave,    &rate,
                       &syncToBeats, &retrigger, &startPhase, &unipolar};
    setupParameters (table, storage, true);
}

ModSourceLFO::~ModSourceLFO()
{
    segments = nullptr;
}

double ModSourceLFO::rateOf (double normalised) noexcept
{
    return std::exp (9.2103405 * clampNormalised (normalised) - 4.6051702);
}

void ModSourceLFO::updateWave() noexcept
{
    const int32_t selected = limitRowInteger (wave, 0, numWaves - 1);
    const bool positive = unipolar != 0;
    std::copy (std::begin (waveTables[selected]), std::end (waveTables[selected]), points);

    if (positive)
        for (auto& point : points)
            point.level = (point.level + 1.0) * 0.5;

    // The random waves draw 1 - amount × u at each cycle: -1..1, or 0..1 when unipolar; a
    // negative amount shares the draw between voices at one song position.
    if (selected == random || selected == drift)
        randomAmount = positive ? 1.0f : 2.0f;
    else if (selected == randomMono)
        randomAmount = positive ? -1.0f : -2.0f;
    else
        randomAmount = 0.0f;
}

void ModSourceLFO::updateRate() noexcept
{
    const double x = rateOf (rate);
    timeScale = syncToBeats != 0 ? 1.0 / snapBeats (x) : x;
}

bool ModSourceLFO::setParameter (int32_t row, const ValueRef& ref)
{
    if (!ModSource::setParameter (row, ref))
        return false;

    switch (row)
    {
        case waveRow:
        case unipolarRow:
            updateWave();
            break;

        case rateRow:
            updateRate();
            break;

        case syncRow:
            // Seconds and beats do not mix: the voices start again.
            ++generation;
            updateRate();
            break;

        default:
            break;
    }

    return true;
}

} // namespace OndrelEngine
