/*
 * Passes a module's measurements to readers on other threads: update() copies the plain values
 * array into the shown array by relaxed atomic stores, and attach() zeroes both.
 */
#include <engine/containers/script_meter.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{
ScriptMeter::ScriptMeter (int32_t numValues)
{
    // A count of 0 still gets one element, and 5000 gets 1024.
    valueCount = std::clamp (numValues, 1, maxValues);
    ownValues = std::make_unique<double[]> (static_cast<std::size_t> (valueCount));
    shown = std::make_unique<double[]> (static_cast<std::size_t> (valueCount));
    values = ownValues.get();
}

ScriptMeter::~ScriptMeter()
{
    // A module that went before has detached the meter already: `attached` is alive or null.
    if (attached != nullptr && attached->meter == this)
        attached->meter = nullptr;
}

void ScriptMeter::attach (Module* module, double, double)
{
    // A module that has since taken up another meter keeps it.
    if (attached != nullptr && attached != module && attached->meter == this)
        attached->meter = nullptr;

    attached = module;
    std::fill (values, values + valueCount, 0.0);

    for (int32_t i = 0; i < valueCount; ++i)
    {
        double zero = 0.0;
        __atomic_store (&shown[static_cast<std::size_t> (i)], &zero, __ATOMIC_RELAXED);
    }
}

void ScriptMeter::update()
{
    for (int32_t i = 0; i < valueCount; ++i)
    {
        const double value = values[i];
        // std::clamp would let NaN through, so non-finite values become 0: 1.5 shows as 1, but
        // infinity as 0.
        double held = std::isfinite (value) ? std::clamp (value, 0.0, 1.0) : 0.0;
        __atomic_store (&shown[static_cast<std::size_t> (i)], &held, __ATOMIC_RELAXED);
    }
}
} // namespace OndrelEngine
