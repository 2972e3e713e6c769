/*
 * Turns the stored envelope settings into a list of points, each holding a level and the time and
 * curve of the segment that leads to the next point. The constructor lays out the five segments
 * and ties modulation inputs to them; after that setParameter stores a row and recomputes just the
 * points that depend on it. updateTimes is the shared step for the attack, hold, decay and release
 * times, and has to run again whenever one of its inputs changes.
 */
#include <modules/mod_source_adsr.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;

/** Above this "Release Curve" the release time is stretched by curve / this. */
constexpr double releaseStretchStart = 44.872;

/** A curve percentage as stored (any number) held to -100..100, NaN giving 0. */
double limitPercent (double percent) noexcept
{
    // NaN fails both comparisons and so ends at 0.
    return percent >= -100.0 ? std::min (percent, 100.0) : (percent < -100.0 ? -100.0 : 0.0);
}
} // namespace

// clang-format off
const Param ModSourceADSR::table[] = {
    moduleTypeRow ("ModSourceADSR"),
    ModSource::nameParam,
    ModSource::modRoutingsParam,
    {"Attack", "s", 0.01, 0.0, 16.0, 0, 1, PT::Normalized, ParameterKind::Time, nullptr, nullptr},
    {"Attack Curve", "%", -100.0, 0.0, 100.0, 0, 1, PT::Real, ParameterKind::Decimals0, nullptr, nullptr},
    {"Hold", "s", 0.01, 0.0, 16.0, 0, 1, PT::Normalized, ParameterKind::Time, nullptr, nullptr},
    {"Decay", "s", 0.01, 0.5, 16.0, 0, 1, PT::Normalized, ParameterKind::Time, nullptr, nullptr},
    {"Decay Curve", "%", -100.0, 50.0, 100.0, 0, 1, PT::Real, ParameterKind::Decimals0, nullptr, nullptr},
    {"Sustain", "dB", 0.01, 0.0, 0.0, 0, 1, PT::Normalized, ParameterKind::Fader, nullptr, nullptr},
    {"Release", "s", 0.01, 0.25, 16.0, 0, 1, PT::Normalized, ParameterKind::Time, nullptr, nullptr},
    {"Release Curve", "%", -100.0, 89.744, 100.0, 0, 1, PT::Real, ParameterKind::Decimals0, nullptr, nullptr},
    {"Hold End Level", "dB", 0.01, 1.0, 0.0, 0, 1, PT::Normalized, ParameterKind::Fader, nullptr, nullptr},
    {"Times x10", nullptr, 0.0, 0.0, 1.0, 0, 1, PT::Integer, ParameterKind::Switch, "Off|On", nullptr},
    {"Tempo Sync", nullptr, 0.0, 0.0, 1.0, 0, 1, PT::Integer, ParameterKind::Switch, "Off|On", nullptr},
    endOfParams,
};
// clang-format on

ModSourceADSR::ModSourceADSR (void* owner) noexcept : ModSource (owner)
{
    // Attack to 1, hold at 1 (curve -3), decay, the sustain looped while held, the release to 0.
    points[0].level = 0.0;
    points[1].level = 1.0;
    points[1].curve = -3.0;
    points[2].level = 1.0;
    points[3].time = 0.1;
    points[3].curve = -11.0;
    points[4].curve = -11.0;
    points[5].level = 0.0;
    // Five segments need six points: segment 3 runs between points 3 and 4, which setParameter
    // gives the same level, so the sustain loop is flat.
    segments = points;
    segmentCount = 5;
    sustainSegment = 3;
    loopEndSegment = 4;
    sustainHolds = true;

    // Attack, hold, decay and release times follow inputs 1, 2, 3 and 5 ("Attack" to "Release");
    // "Sustain" (input 4) shifts the decay's and the sustain's target, "Hold End Level" (input 6)
    // the hold's.
    const int32_t levels[numMappedInputs] = {noInput, noInput, 6, 4, 4};
    // Both lists are indexed by point. Entry 3 has no time input because the sustain loop keeps
    // its fixed time of 0.1.
    const int32_t times[numMappedInputs] = {1, 2, 3, noInput, 5};
    std::copy (std::begin (levels), std::end (levels), levelInputs);
    std::copy (std::begin (times), std::end (times), timeInputs);

    // The entries follow the table's row order, so a new row needs its entry at the same place in
    // both.
    void* storage[] = {nullptr,       &name,         &routings,   &attack,     &attackCurve,
                       &hold,         &decay,        &decayCurve, &sustain,    &release,
                       &releaseCurve, &holdEndLevel, &timesTen,   &syncToBeats};
    setupParameters (table, storage, true);
}

ModSourceADSR::~ModSourceADSR()
{
    // Drops the pointer to the points before the base destructor runs, so that one finds null.
    segments = nullptr;
}

double ModSourceADSR::timeOf (double value) noexcept
{
    const double v = clampNormalised (value);
    // The exponential runs from 0.01 at v = 0.01 to 16 at v = 1, with 0.5 giving about 0.39. Below
    // 0.01 the value is used as the time itself, which joins without a jump and lets the time
    // reach exactly 0.
    return v > 0.01 ? std::exp (7.45228 * v - 4.67969) : v;
}

void ModSourceADSR::updateTimes() noexcept
{
    const double scale = timeMultiplier;
    points[0].time = timeOf (attack) * scale;
    points[1].time = timeOf (hold) * scale;
    points[2].time = timeOf (decay) * scale;

    // A release curve beyond its middle also stretches the release, so that its slow tail lasts.
    const double curve = limitPercent (releaseCurve);
    // The default curve of 89.744 gives a stretch of 2, and 100 gives about 2.23. The factor
    // starts from 1 at the threshold, so the release time does not jump there.
    const double stretch = curve > releaseStretchStart ? curve / releaseStretchStart : 1.0;
    points[4].time = timeOf (release) * scale * stretch;
}

bool ModSourceADSR::setParameter (int32_t row, const ValueRef& ref)
{
    // The base call comes first because the cases below read the members it has stored.
    if (!ModSource::setParameter (row, ref))
        return false;

    switch (row)
    {
        case attackRow:
        case holdRow:
        case decayRow:
        case releaseRow:
            updateTimes();
            break;

        case attackCurveRow:
            setCurveShape (points[0], limitPercent (attackCurve) * 0.01);
            break;

        case decayCurveRow:
            setCurveShape (points[2], limitPercent (decayCurve) * 0.01);
            break;

        case releaseCurveRow:
            setCurveShape (points[4], limitPercent (releaseCurve) * 0.01);
            // The release time depends on the curve as well, through its stretch.
            updateTimes();
            break;

        case sustainRow:
        {
            const double s = clampNormalised (sustain);
            // Cubing gives a fader-like response: a setting of 0.5 becomes a level of 0.125.
            // Points 3 and 4 must change together, or the sustain loop would slope.
            const auto level = static_cast<float> (s * s * s);
            points[3].level = level;
            points[4].level = level;
            // Set only for a level of exactly 0, and cleared again by a nonzero one.
            stopsAtSustain = level == 0.0f;
            break;
        }

        case holdEndLevelRow:
        {
            const double level = clampNormalised (holdEndLevel);
            points[2].level = level * level * level;
            break;
        }

        case timesTenRow:
            // This factor is kept apart from the point times, which updateTimes does not scale by
            // it, so they need no recomputing here.
            timeScale = timesTen != 0 ? 0.1 : 1.0;
            break;

        case tempoSyncRow:
            // updateTimes reads the multiplier, so it has to be set first; with sync on, the four
            // stored times double.
            timeMultiplier = syncToBeats != 0 ? 2.0f : 1.0f;
            updateTimes();
            break;

        default:
            break;
    }

    return true;
}

} // namespace OndrelEngine
