/*
 * Provides what modulation sources share: a list of routings, a segment buffer, and helpers for
 * beat lengths, curve shapes and random levels. Edits to the routing row go through setParameter,
 * which changes the list first and then destroys the module taken out; other rows go to Module.
 * The helpers for beats and curves depend only on their arguments. Random levels draw on the
 * engine's shared generator and, for negative amounts, on a value held for the current song
 * position.
 */
#include <engine/modulation/mod_source.h>

#include <engine/containers/container_support.h>
#include <engine/containers/mod_routing.h>
#include <engine/engine_context.h>
#include <engine/engine_text.h>
#include <engine/random.h>

#include <cmath>
#include <new>

namespace OndrelEngine
{

namespace
{
bool isRouting (const Module& module)
{
    return dynamic_cast<const ModRouting*> (&module) != nullptr;
}

/** u in [0, 1) from the engine's shared generator. */
double drawUnit() noexcept
{
    // Keeps 31 bits and divides by 2 to the 31st, so the largest result stays just below 1.
    return static_cast<double> (drawEngineRandom() & 0x7fffffffu) * (1.0 / 2147483648.0);
}
} // namespace

ModSource::ModSource (void* owner) noexcept : Module (owner) {}

ModSource::~ModSource()
{
    delete[] ownedSegments;
    segments = nullptr;
    routings.clear();

    // Only the base's own text: a subclass frees the texts of its rows itself.
    if (name != nameParam.items)
        freeText (name);

    name = nullptr;
}

bool ModSource::setParameter (int32_t row, const ValueRef& ref)
{
    if (row != modRoutingsRow)
        return Module::setParameter (row, ref);

    Module* inserted = nullptr;
    Module* removed = nullptr;

    if (!editChildList (routings, ref, isRouting, inserted, removed))
        return false;

    destroyRemovedChild (*this, removed);
    return true;
}

// Reserves one element more than count. The old buffer is released only after the new one exists,
// so a failure leaves the source unchanged; on success, earlier pointers into segments are
// invalid.
bool ModSource::allocateSegments (int32_t count) noexcept
{
    if (count < 0)
        return false;

    auto* fresh = new (std::nothrow) Segment[static_cast<size_t> (count) + 1];

    if (fresh == nullptr)
        return false;

    delete[] ownedSegments;
    ownedSegments = fresh;
    segments = fresh;
    segmentCount = count;
    return true;
}

double ModSource::snapBeats (double beats) noexcept
{
    if (!std::isfinite (beats))
        return beats;

    const double whole = std::floor (beats);
    // Rounds the fraction to hundredths: 1.333 gives 33 and snaps to 1 + 1/3. Fractions such as
    // 0.125 appear under two cases because they may have been shortened to 0.12 or 0.13.
    const auto hundredths = static_cast<int> ((beats - whole) * 100.0 + 0.5);

    switch (hundredths)
    {
        case 0:
            return whole;
        case 12:
        case 13:
            return whole + 0.125;
        case 16:
        case 17:
            return whole + 1.0 / 6.0;
        case 25:
            return whole + 0.25;
        case 33:
            return whole + 1.0 / 3.0;
        case 37:
        case 38:
            return whole + 0.375;
        case 50:
            return whole + 0.5;
        case 62:
        case 63:
            return whole + 0.625;
        case 66:
        case 67:
            return whole + 2.0 / 3.0;
        case 75:
            return whole + 0.75;
        case 83:
            return whole + 5.0 / 6.0;
        case 87:
        case 88:
            return whole + 0.875;
        case 100:
            return whole + 1.0;
        default:
            break;
    }

    if (whole != 0.0)
        return beats;

    // Short lengths below one beat snap to the fine fractions.
    switch (hundredths)
    {
        case 1:
        case 2:
            return 0.015625;
        case 3:
            return 0.03125;
        case 4:
            return 1.0 / 24.0;
        case 5:
            return 0.046875;
        case 6:
            return 0.0625;
        case 8:
            return 1.0 / 12.0;
        case 9:
            return 0.09375;
        case 19:
            return 0.1875;
        default:
            return beats;
    }
}

double ModSource::curveCoefficient (double percent) noexcept
{
    // Percentages from -100 to 100 keep the angle within 1.25 radians, short of the tangent's pole
    // near 1.57. 100 gives about -16.
    const double coefficient = 5.3 * std::tan (-1.25 * percent / 100.0);

    // A coefficient of 0 would mean "hold and jump"; a curve setting of 0 means a straight line.
    return std::abs (coefficient) < 0.001 ? 0.001 : coefficient;
}

void ModSource::setCurveShape (Segment& point, double fraction) noexcept
{
    // NaN fails every comparison here and ends up as 0, a straight line.
    const double limited =
        fraction >= -1.0 ? (fraction <= 1.0 ? fraction : 1.0) : (fraction < -1.0 ? -1.0 : 0.0);
    point.curve = curveCoefficient (limited * 100.0);
}

double ModSource::randomLevel() const noexcept
{
    // Positive amounts draw anew on each call. Negative ones give a level between 0 and the
    // amount's magnitude that stays the same while the song position does, so calls at one
    // position agree.
    if (randomAmount >= 0.0f)
        return drawUnit() * randomAmount;

    const double songPosition = engineContext != nullptr ? engineContext->beatPosition : 0.0;

    if (hasHeldRandom && songPosition == heldStamp)
        return heldRandom;

    heldRandom = -drawUnit() * randomAmount;
    heldStamp = songPosition;
    hasHeldRandom = true;
    return heldRandom;
}

} // namespace OndrelEngine
