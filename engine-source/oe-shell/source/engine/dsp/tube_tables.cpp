#include <engine/dsp/tube_tables.h>

#include <cmath>

namespace OndrelEngine
{
namespace
{
/** What a stage's curve must pass through: its values at the entries 0, 333, 334, 400, 1000 and
    3666 (inputs −10, 0, 0.02, 2, 20 and 100), and its output at rest (input 0, between entries
    333 and 334): the starting value of the stage's bias tracker in its model (0 for a stage whose
    bias starts cleared). */
struct CurveKnots
{
    double ceiling, atRest, justAbove, atTwo, atTwenty, floor;
    double restOutput;
};

constexpr double curve1[] = {2.31959, 0.01, -0.02001, -2.32773, -5.81662, -7.91657};
constexpr double curve2[] = {2.19726, 0.00999, -0.02002, -2.51347, -3.57979, -5.00982};
constexpr double curve3[] = {2.87431, 0.00999, -0.02002, -2.06025, -20.56842, -27.94285};
constexpr double curve4[] = {1.90986, 0.01, -0.02002, -1.77669, -2.57855, -3.72334};

constexpr CurveKnots knots (const double (&curve)[6], double restOutput)
{
    return {curve[0], curve[1], curve[2], curve[3], curve[4], curve[5], restOutput};
}

// in the order of TubeStage
constexpr CurveKnots knotsOfStage[5] = {
    knots (curve1, 1.7556540115037933e-6),
    knots (curve3, -7.749958967906423e-7),
    knots (curve2, 0.0),
    knots (curve4, 1.6827152649057098e-6),
    knots (curve4, 0.0),
};

constexpr int restEntry = 333;
constexpr int lastEntry = 3666;
constexpr double entriesPerUnit = 33.3;

/** Cubic Hermite interpolation over [x0, x1] with end slopes d0, d1 (per entry). */
double hermite (double x, double x0, double x1, double y0, double y1, double d0, double d1)
{
    const double h = x1 - x0;
    const double s = (x - x0) / h;
    const double s2 = s * s;
    const double s3 = s2 * s;
    return (2.0 * s3 - 3.0 * s2 + 1.0) * y0 + (s3 - 2.0 * s2 + s) * h * d0 + (3.0 * s2 - 2.0 * s3) * y1 +
           (s3 - s2) * h * d1;
}

TubeTable buildCurve (const CurveKnots& knots)
{
    TubeTable table{};

    // Shift the two entries around rest together (within the rounding of the given values)
    // so that interpolating at input 0 gives the rest output.
    const float restFraction = static_cast<float> (tubeTablePosition (0.0)) - static_cast<float> (restEntry);
    const double nominalRest = knots.atRest + (knots.justAbove - knots.atRest) * restFraction;
    const double shift = knots.restOutput - nominalRest;
    const double atRest = knots.atRest + shift;
    const double justAbove = knots.justAbove + shift;
    const double restSlope = justAbove - atRest; // per entry: a gain of −1 per unit input

    // Cut-off side: a tanh shoulder from the rest value up to the ceiling, its steepness chosen so
    // that it meets the rest segment's slope at entry 333.
    const double rise = knots.ceiling - atRest;
    const double span = restEntry / entriesPerUnit;
    double steepness = 1.0 / rise;

    for (int iteration = 0; iteration < 60; ++iteration)
        steepness = -restSlope * entriesPerUnit * std::tanh (steepness * span) / rise;

    for (int i = 0; i <= restEntry; ++i)
    {
        const double below = (restEntry - i) / entriesPerUnit;
        table[static_cast<size_t> (i)] =
            static_cast<float> (atRest + rise * std::tanh (steepness * below) / std::tanh (steepness * span));
    }

    // Grid-current side: a monotone cubic Hermite curve through the remaining knots. The inner
    // slopes are the geometric means of the neighbouring secants, the first continues the rest
    // segment and the last flattens toward the floor; any pair outside the monotone region is
    // scaled back into it.
    constexpr int numKnots = 4;
    const double xs[numKnots] = {restEntry + 1, 400, 1000, lastEntry};
    const double ys[numKnots] = {justAbove, knots.atTwo, knots.atTwenty, knots.floor};
    double secants[numKnots - 1];

    for (int k = 0; k < numKnots - 1; ++k)
        secants[k] = (ys[k + 1] - ys[k]) / (xs[k + 1] - xs[k]);

    double slopes[numKnots] = {restSlope, -std::sqrt (secants[0] * secants[1]),
                               -std::sqrt (secants[1] * secants[2]), 0.25 * secants[2]};

    for (int k = 0; k < numKnots - 1; ++k)
    {
        const double a = slopes[k] / secants[k];
        const double b = slopes[k + 1] / secants[k];
        const double radius = std::sqrt (a * a + b * b);

        if (radius > 3.0)
        {
            slopes[k] *= 3.0 / radius;
            slopes[k + 1] *= 3.0 / radius;
        }
    }

    for (int k = 0; k < numKnots - 1; ++k)
        for (int i = static_cast<int> (xs[k]); i <= static_cast<int> (xs[k + 1]); ++i)
            table[static_cast<size_t> (i)] = static_cast<float> (
                hermite (i, xs[k], xs[k + 1], ys[k], ys[k + 1], slopes[k], slopes[k + 1]));

    table[lastEntry + 1] = table[lastEntry];

    // The entries are floats now: step entry 333 by a few units in the last place to the reading
    // nearest the rest output.
    const auto restError = [&]
    { return std::abs (static_cast<double> (readTube (table, 0.0)) - knots.restOutput); };

    for (int attempt = 0; attempt < 64; ++attempt)
    {
        const float current = table[restEntry];
        const double error = restError();
        table[restEntry] = std::nextafter (current, knots.restOutput > readTube (table, 0.0) ? 1.0f : -1.0f);

        if (restError() >= error)
        {
            table[restEntry] = current;
            break;
        }
    }

    return table;
}
} // namespace

const TubeTable& getTubeTable (TubeStage stage)
{
    static const std::array<TubeTable, 5> tables = {
        buildCurve (knotsOfStage[0]), buildCurve (knotsOfStage[1]), buildCurve (knotsOfStage[2]),
        buildCurve (knotsOfStage[3]), buildCurve (knotsOfStage[4])};
    return tables[static_cast<size_t> (stage)];
}
} // namespace OndrelEngine
