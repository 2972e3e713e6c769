/*
 * Checks the engine's limiting of stored values and its numbering of modulation targets, using
 * tables of inputs with expected results. The first test feeds integers, normalised doubles and
 * positions to one limiting function each, with both edges and values far outside. The second
 * builds small parameter tables and follows them through counting, target-to-row lookup and the
 * reset of the sums.
 */
#include <engine/module.h>

#include <gtest/gtest.h>

#include <climits>
#include <limits>

using namespace OndrelEngine;

namespace
{
// Comparisons with NaN are false, so a limit made of plain comparisons can let it through; here it
// must come out as 0.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
} // namespace

TEST (ModuleValueLimits, StoredValuesBecomeIndicesOnlyInsideTheirRange)
{
    struct IntegerCase
    {
        int32_t value, low, high, expected;
    } integers[] = {
        {INT_MIN, 1, 127, 1}, {0, 1, 127, 1}, {1, 1, 127, 1}, {64, 1, 127, 64}, {128, 1, 127, 127}, {INT_MAX, 0, 1000000, 1000000},
    };

    for (const auto& c : integers)
        EXPECT_EQ (limitRowInteger (c.value, c.low, c.high), c.expected) << c.value;

    struct NormalisedCase
    {
        double value, expected;
    } normalised[] = {{notANumber, 0.0}, {-infinity, 0.0}, {-0.5, 0.0}, {0.25, 0.25}, {1.0, 1.0}, {1.5, 1.0}, {infinity, 1.0}};

    for (const auto& c : normalised)
        EXPECT_EQ (clampNormalised (c.value), c.expected) << c.value;

    // The position is limited before the conversion: a cast of NaN, an infinity or 1e300 to int
    // is undefined, which the sanitizer run reports.
    struct PositionCase
    {
        // A position is rounded down, not towards zero: -2.5 in -5..5 gives -3, while 2.999 gives
        // 2.
        double position;
        int32_t low, high, expected;
    } positions[] = {
        {notANumber, 0, 4095, 0},     {-infinity, 0, 4095, 0},       {-1.0e300, -5, 5, -5}, {-0.5, 0, 10, 0},
        {2.999, 0, 10, 2},     {-2.5, -5, 5, -3},        {10.0, 0, 10, 10},     {1.0e300, 0, 10, 10},
        {infinity, 0, INT_MAX, INT_MAX}, {3.0e9, 0, INT_MAX, INT_MAX},
    };

    for (const auto& c : positions)
        EXPECT_EQ (positionToIndex (c.position, c.low, c.high), c.expected) << c.position;
}

// Targets are the Normalized rows and the flagged others after the header rows; a level row
// multiplies (its sum starts at 1), the rest add (start at 0).
TEST (ModulationTargets, AreNumberedInRowOrderAndResetToTheirStart)
{
    const Param table[] = {
        moduleTypeRow ("FilterTest"),
        {"Bypass", nullptr, 0, 0, 1, 0u, 1, ParameterType::Integer, ParameterKind::Switch, "Off|On", nullptr},
        {"ModRoutings", nullptr, 0, 0, 0, 0xc0000000u, 0, ParameterType::ModuleRef, 0, nullptr, nullptr},
        {"Cutoff", nullptr, 0, 0.5, 1, 0u, 1, ParameterType::Normalized, 0, nullptr, nullptr},
        {"Mode", nullptr, 0, 0, 3, 0u, 1, ParameterType::Integer, 0, nullptr, nullptr},
        {"Ratio", nullptr, 0, 1, 16, ParameterFlags::ModulationDestination, 1, ParameterType::Real, 0, nullptr, nullptr},
        {"Level", nullptr, 0, 1, 1, ParameterFlags::Modulated, 1, ParameterType::Normalized, 6, nullptr, nullptr},
        endOfParams,
    };

    // Cutoff counts by its type, Ratio by its flag, and Level once although it has both; Mode has
    // neither.
    EXPECT_EQ (countModulationTargets (table), 3);

    // Rows count from 0 with the type row included, so Cutoff is row 3. Target numbers outside
    // 0..2 give -1.
    struct Case
    {
        int32_t target, row;
    } cases[] = {{0, 3}, {1, 5}, {2, 6}, {3, -1}, {-1, -1}};

    for (const auto& c : cases)
        EXPECT_EQ (modulationTargetRow (table, c.target), c.row) << c.target;

    // Each sum begins away from its expected start, so a skipped write shows; the fourth is a
    // guard behind the three targets.
    float sums[4] = {0.7f, -2.0f, 0.25f, 9.0f};
    resetModulationSums (table, sums);
    EXPECT_EQ (sums[0], 0.0f);
    EXPECT_EQ (sums[1], 0.0f);
    EXPECT_EQ (sums[2], 1.0f);
    EXPECT_EQ (sums[3], 9.0f) << "nothing past the last target is written";

    const Param headerOnly[] = {moduleTypeRow ("FilterBare"), endOfParams};
    EXPECT_EQ (countModulationTargets (headerOnly), 0);
    EXPECT_EQ (modulationTargetRow (headerOnly, 0), -1);
}
