/*
 * Measures the shape of one spectrum frame: sums, entropy, roll-off, flatness, irregularity, flux
 * and the moments of its distribution. The frame converts between bin indices and frequencies, and
 * the band functions use that to turn limits in Hz into bin ranges. Nearly all sums go through one
 * lane-based helper. getSpectralShape() gathers the measures for a frame with energy, computing
 * each centroid before the spread and each spread before the skewness and kurtosis that depend on
 * it. Silent input takes an early exit throughout, so no measure divides by an empty sum.
 */
#include "sv_spectrum_frame.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace SvAnalysis
{
namespace
{
// Sums run in eight independent lanes so the compiler can keep them in vector registers; the
// lanes are added at the end in a fixed order, so results do not depend on the optimiser.
template <typename Term> float sumFrameLanes (int begin, int end, Term term) noexcept
{
    float lanes[8] = {};
    int i = begin;

    for (; i + 8 <= end; i += 8)
        for (int lane = 0; lane < 8; ++lane)
            lanes[lane] += term (i + lane);

    // The remaining terms, at most seven, go to the first lanes: 19 terms fill two blocks of eight
    // and then lanes 0 to 2. An empty or reversed range adds nothing and returns 0.
    for (int lane = 0; i < end; ++i, ++lane)
        lanes[lane] += term (i);

    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

// Bins from start up to but not including end; end may lie below start, which callers must treat
// as empty.
struct FrameBinRange
{
    int start, end;
};

// Both limits are rounded to the nearest bin, and the upper one is exclusive, so bands that share
// an edge do not count a bin twice. At 10 Hz per bin in layout 1, 20 to 250 Hz covers bins 2 to
// 24. Clamping keeps the range inside the frame, but a band wholly outside it comes out empty or
// reversed.
FrameBinRange getFrameBandRange (const SpectrumFrame& frame, float fLo, float fHi) noexcept
{
    return {std::max (0, frame.getIndex (fLo)), std::min (frame.getIndex (fHi), frame.numBins)};
}

// Entropy of the values as a distribution, over the log of their count: 1 when flat, 0 when one
// value holds everything. A range with nothing in it, or with only one value, has no shape to
// measure and counts as flat.
float getFrameNormalisedEntropy (const float* values, int count, float sum, float floor) noexcept
{
    if (sum == 0.0f || count <= 1)
        return 1.0f;

    const float entropy = -sumFrameLanes (0, count,
                                          [=] (int i)
                                          {
                                              const float x = values[i];
                                              // The logarithm of 0 is infinite while p * log(p)
                                              // tends to 0, so values at or below the floor add
                                              // nothing. The negated comparison also skips NaN.
                                              if (!(x > floor))
                                                  return 0.0f;
                                              const float p = x / sum;
                                              return p * std::log (p);
                                          });

    // Four equal values have p = 0.25 each and an entropy of log(4), so the quotient is 1. The
    // early return for a count of 1 avoids dividing by log(1) = 0.
    return entropy / std::log ((float)count);
}

void checkMomentListSizes (const std::vector<float>& axis, const std::vector<float>& weights,
                           const char* message)
{
    if (axis.size() != weights.size())
        throw std::runtime_error (message);
}

// Weighted mean of the third or fourth power of the distance from the centre, in units of spread.
// Any power other than 3 is treated as 4. The lists must have equal length, which the callers
// check first; with zero spread or zero weight the result is 0.
float getStandardisedMoment (const std::vector<float>& axis, const std::vector<float>& weights, float centre,
                             float spread, int power) noexcept
{
    if (axis.empty() || spread == 0.0f)
        return 0.0f;

    const float weightSum =
        sumFrameLanes (0, (int)weights.size(), [&] (int i) { return weights[(size_t)i]; });
    if (weightSum == 0.0f)
        return 0.0f;

    const float moment = sumFrameLanes (0, (int)axis.size(),
                                        [&] (int i)
                                        {
                                            const float z = (axis[(size_t)i] - centre) / spread;
                                            const float z2 = z * z;
                                            // Positions 1 and 3 with equal weights, centre 2 and
                                            // spread 1 give z = -1 and 1, so the third moment is 0
                                            // and the fourth is 1. Nothing is subtracted from the
                                            // fourth, so a normal distribution gives 3.
                                            return (power == 3 ? z2 * z : z2 * z2) * weights[(size_t)i];
                                        });

    return moment / weightSum;
}
} // namespace

float SpectrumFrame::getFrequency (int b) const noexcept
{
    // Layout 2 leaves out the bin at 0 Hz, so its index 0 stands for transform bin 1; getIndex()
    // takes the same offset off again.
    const int bin = binLayout == 2 ? b + 1 : b;
    return (float)sampleRate * (float)bin / (float)fftSize;
}

int SpectrumFrame::getIndex (float f) const noexcept
{
    float position = f * (float)fftSize * (float)(1.0 / sampleRate);
    if (binLayout == 2)
        position -= 1.0f;

    // The index is not clamped: it can be negative or beyond the last bin, and users must limit it
    // before reading values.
    return juce::roundToInt (position);
}

// The position in the array is what identifies a measure, for example 0 for the total and 9 for
// the log centroid, so reordering this list changes what readers of the array get.
std::array<float, 14> SpectralShape::toArray() const noexcept
{
    return {total,        centroid, spread,      skewness,  kurtosis,    slope,       bandFlatness,
            irregularity, entropy,  logCentroid, logSpread, logSkewness, logKurtosis, repeatedSlope};
}

//==============================================================================
float getTotal (const SpectrumFrame& frame) noexcept
{
    return sumFrameLanes (0, frame.numBins, [&] (int i) { return frame.values[i]; });
}

float getBandSum (const SpectrumFrame& frame, float fLo, float fHi) noexcept
{
    const auto range = getFrameBandRange (frame, fLo, fHi);
    return sumFrameLanes (range.start, range.end, [&] (int i) { return frame.values[i]; });
}

float getBandEntropy (const SpectrumFrame& frame, float fLo, float fHi) noexcept
{
    const auto range = getFrameBandRange (frame, fLo, fHi);
    const float sum = sumFrameLanes (range.start, range.end, [&] (int i) { return frame.values[i]; });

    // Written as a negation so that a NaN sum also takes this exit and counts as flat.
    if (!(sum > 0.0f))
        return 1.0f;

    return getFrameNormalisedEntropy (frame.values + range.start, range.end - range.start, sum, 0.0f);
}

// Walks from one end and adds up values until they reach amount, which is an absolute sum in the
// units of the frame's values and not a fraction of the total. The crossing is then interpolated
// between two bin frequencies.
float getRollOffFrequency (const SpectrumFrame& frame, float amount, bool fromTop) noexcept
{
    if (!(amount > 0.0f))
        return frame.getFrequency (fromTop ? frame.numBins - 1 : 0);

    const int step = fromTop ? -1 : 1;
    float before = 0.0f;

    for (int b = fromTop ? frame.numBins - 1 : 0; b >= 0 && b < frame.numBins; b += step)
    {
        const float x = frame.values[b];
        const float after = before + x;

        if (amount <= after)
        {
            // The neighbour on the side the walk came from. Starting at the bottom there is none
            // and 0 Hz is used; starting at the top it is one bin past the end, which is fine
            // because only its frequency is computed.
            const int previous = b - step;
            const float fPrevious = previous < 0 ? 0.0f : frame.getFrequency (previous);
            // With values 2 and 4 from the bottom and an amount of 4, the sum before bin 1 is 2,
            // so the fraction is 0.5 and the result lies halfway between bins 0 and 1. A zero
            // value would divide by zero and gives 0 instead.
            const float fraction = x == 0.0f ? 0.0f : (amount - before) / x;
            return fPrevious + (frame.getFrequency (b) - fPrevious) * fraction;
        }

        before = after;
    }

    // Reached when the whole frame adds up to less than amount.
    return 0.0f;
}

// Flatness of each band between neighbouring edges, averaged with the band energies as weights, so
// loud bands dominate and silent ones do not count. Fewer than two edges form no band and give 1.
float getBandFlatness (const SpectrumFrame& frame, const std::vector<float>& edges) noexcept
{
    double weightedFlatness = 0.0, energy = 0.0;

    for (size_t k = 0; k + 1 < edges.size(); ++k)
    {
        // An edge below its predecessor is raised to it, which makes that band empty.
        const auto range = getFrameBandRange (frame, edges[k], std::max (edges[k], edges[k + 1]));
        const int count = range.end - range.start;
        if (count <= 0)
            continue;

        const float* x = frame.values + range.start;
        double logSum = 0.0, sum = 0.0;
        bool holdsZero = false;

        for (int i = 0; i < count; ++i)
        {
            // One zero makes the geometric mean 0, so the flag stays set for the rest of the band
            // and no logarithm of 0 is taken.
            holdsZero = holdsZero || x[i] == 0.0f;
            sum += x[i];
            if (!holdsZero)
                logSum += std::log ((double)x[i]);
        }

        // Geometric mean over arithmetic mean: values 1 and 4 give 2 / 2.5 = 0.8, equal values
        // give 1.
        const double flatness = holdsZero ? 0.0 : std::exp (logSum / count) / (sum / count);
        const double bandEnergy =
            sumFrameLanes (range.start, range.end, [&] (int i) { return frame.values[i]; });

        weightedFlatness += bandEnergy * flatness;
        energy += bandEnergy;
    }

    return energy != 0.0 ? (float)(weightedFlatness / energy) : 1.0f;
}

float getIrregularity (const SpectrumFrame& frame) noexcept
{
    const float* x = frame.values;
    const int last = frame.numBins - 1;

    // The end is exclusive, so the last bin is left out here and serves below only as the
    // right-hand neighbour. Values 1, 0, 1 give squares of 1 and differences of 2, hence a result
    // of 2.
    const float squares = sumFrameLanes (0, last, [=] (int i) { return x[i] * x[i]; });
    if (!(squares > 0.0f))
        return 0.0f;

    const float differences = sumFrameLanes (0, last,
                                             [=] (int i)
                                             {
                                                 const float d = x[i] - x[i + 1];
                                                 return d * d;
                                             });

    return differences / squares;
}

// Sum of squared differences between the frame's shares and an even distribution. With two bins
// and all energy in one, it is 0.25 + 0.25 = 0.5.
float getDistanceFromFlat (const SpectrumFrame& frame) noexcept
{
    const float total = getTotal (frame);
    if (total == 0.0f)
        return 0.0f;

    const float flat = 1.0f / (float)frame.numBins;
    return sumFrameLanes (0, frame.numBins,
                          [&] (int i)
                          {
                              const float d = frame.values[i] / total - flat;
                              return d * d;
                          });
}

// Both frames are divided by their totals first, so a pure change of level gives no flux. A silent
// frame has no shares and is compared as if it were flat; two silent frames do not differ.
float getFlux (const SpectrumFrame& a, const SpectrumFrame& b)
{
    if (a.numBins != b.numBins || a.binLayout != b.binLayout)
        throw std::runtime_error ("trying to compare mismatched FFT frames!");

    const float totalA = getTotal (a), totalB = getTotal (b);

    if (totalA == 0.0f && totalB == 0.0f)
        return 0.0f;
    if (totalA == 0.0f)
        return getDistanceFromFlat (b);
    if (totalB == 0.0f)
        return getDistanceFromFlat (a);

    return sumFrameLanes (0, a.numBins,
                          [&] (int i)
                          {
                              const float d = b.values[i] / totalB - a.values[i] / totalA;
                              return d * d;
                          });
}

//==============================================================================
float getCentroid (const std::vector<float>& axis, const std::vector<float>& weights)
{
    checkMomentListSizes (axis, weights, "container size mismatch");

    const int n = (int)axis.size();
    const float weightSum = sumFrameLanes (0, n, [&] (int i) { return weights[(size_t)i]; });
    if (n == 0 || weightSum == 0.0f)
        return 0.0f;

    return sumFrameLanes (0, n, [&] (int i) { return axis[(size_t)i] * weights[(size_t)i]; }) / weightSum;
}

float getSpreadSquared (const std::vector<float>& axis, const std::vector<float>& weights, float centre)
{
    checkMomentListSizes (axis, weights, "vector size mismatch");

    const int n = (int)axis.size();
    const float weightSum = sumFrameLanes (0, n, [&] (int i) { return weights[(size_t)i]; });
    // Stricter than the test in getCentroid(): a negative or NaN weight sum also returns 0 here.
    if (n == 0 || !(weightSum > 0.0f))
        return 0.0f;

    return sumFrameLanes (0, n,
                          [&] (int i)
                          {
                              const float d = axis[(size_t)i] - centre;
                              return d * d * weights[(size_t)i];
                          }) /
           weightSum;
}

float getSkewness (const std::vector<float>& axis, const std::vector<float>& weights, float centre,
                   float spread)
{
    checkMomentListSizes (axis, weights, "vector size mismatch");
    return getStandardisedMoment (axis, weights, centre, spread, 3);
}

float getKurtosis (const std::vector<float>& axis, const std::vector<float>& weights, float centre,
                   float spread)
{
    checkMomentListSizes (axis, weights, "container size mismatch");
    return getStandardisedMoment (axis, weights, centre, spread, 4);
}

float getSlope (const std::vector<float>& values) noexcept
{
    const int n = (int)values.size();
    const float s = sumFrameLanes (0, n, [&] (int i) { return values[(size_t)i]; });
    const float x = sumFrameLanes (0, n, [] (int i) { return (float)i; });
    const float xx = sumFrameLanes (0, n, [] (int i) { return (float)i * (float)i; });
    const float xv = sumFrameLanes (0, n, [&] (int i) { return (float)i * values[(size_t)i]; });
    const float d = xx - x * x;

    if (s == 0.0f || d == 0.0f)
        return 0.0f;

    return ((float)n * xv - s * x) / (s * d);
}

SpectralShape getSpectralShape (const SpectrumFrame& frame, const std::vector<float>& linearAxis,
                                const std::vector<float>& logAxis)
{
    SpectralShape shape;
    shape.total = getTotal (frame);

    // A frame without energy gets the default values for every field; a NaN total ends here as
    // well and is not passed on.
    if (!(shape.total > 0.0f))
        return {};

    // Five edges form four bands.
    shape.bandFlatness = getBandFlatness (frame, {20.0f, 250.0f, 1000.0f, 4000.0f, 20000.0f});
    shape.irregularity = getIrregularity (frame);

    // The moment functions take vectors, so the values are copied once and shared by both axes.
    // Each axis needs exactly numBins entries, or the size check throws std::runtime_error.
    const std::vector<float> w (frame.values, frame.values + frame.numBins);

    shape.centroid = getCentroid (linearAxis, w);
    shape.slope = getSlope (w);
    // The moments below need the standard deviation and not its square, so the root is taken here.
    shape.spread = std::sqrt (getSpreadSquared (linearAxis, w, shape.centroid));
    shape.skewness = getSkewness (linearAxis, w, shape.centroid, shape.spread);
    shape.kurtosis = getKurtosis (linearAxis, w, shape.centroid, shape.spread);

    // Values this small are below what a logarithm of a float can tell apart from silence.
    shape.entropy = getFrameNormalisedEntropy (w.data(), frame.numBins, shape.total, 1e-44f);

    // The same weights are measured again along the second axis, with a centre and spread of its
    // own; the values from the linear axis must not be mixed in.
    shape.logCentroid = getCentroid (logAxis, w);
    shape.logSpread = std::sqrt (getSpreadSquared (logAxis, w, shape.logCentroid));
    shape.logSkewness = getSkewness (logAxis, w, shape.logCentroid, shape.logSpread);
    shape.logKurtosis = getKurtosis (logAxis, w, shape.logCentroid, shape.logSpread);
    shape.repeatedSlope = getSlope (w);

    return shape;
}
} // namespace SvAnalysis
