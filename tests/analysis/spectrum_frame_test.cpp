/*
 * Checks the spectrum descriptors against values that can be worked out by hand, using small
 * synthetic power spectra in place of transformed audio. An AnalysisFrame owns the samples, and
 * its view() lends them to the functions under test as a SpectrumFrame, so the owner has to
 * outlive the view. The two axis helpers supply the frequency of each bin for that same layout,
 * which keeps the axes and the frames the same length. Later cases cover silence, single values,
 * mismatched sizes and the exact error texts. Exact comparisons mark results that must come out as
 * a defined value, while near comparisons allow for float rounding.
 */
#include <analysis/sv_spectrum_frame.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace SvAnalysis;

namespace spectrumtest
{
// The feature extraction's frame: a 2048-point power spectrum at 44100 Hz without the 0 Hz bin.
struct AnalysisFrame
{
    // Takes the vector by value and moves it in, so callers may pass a temporary or keep their own
    // copy to change later.
    explicit AnalysisFrame (std::vector<float> v) : values (std::move (v)) {}

    std::vector<float> values;

    // The fields are data, FFT size, bin count, layout and sample rate. The view holds a bare
    // pointer into values, so it must not be used after this object is gone or the vector has been
    // resized.
    SpectrumFrame view() const { return {values.data(), 2048, (int)values.size(), 2, 44100.0}; }
};

// All the energy sits in one bin, so the total equals the level and the centroid is that bin's
// frequency. The index must lie in 0 to 1023, as it isn't checked.
AnalysisFrame peakAt (int index, float level = 2.0f)
{
    std::vector<float> v (1024, 0.0f);
    v[(size_t)index] = level;
    return AnalysisFrame (v);
}

std::vector<float> linearAxis()
{
    // Entry i belongs to transform bin i + 1, because the frame leaves out 0 Hz: the axis runs
    // from about 21.53 Hz to 22050 Hz.
    std::vector<float> axis (1024);
    for (size_t i = 0; i < axis.size(); ++i)
        axis[i] = (float)(i + 1) * 44100.0f / 2048.0f;
    return axis;
}

std::vector<float> logAxis()
{
    // Natural logarithm of the frequency in kHz, so 1000 Hz maps to 0 and lower bins are negative.
    // It stays finite because the linear axis has no 0 Hz entry.
    auto axis = linearAxis();
    for (auto& f : axis)
        f = std::log (f / 1000.0f);
    return axis;
}

// Turns a refusal into text that a test can compare. An exception that isn't a std::runtime_error
// passes through and fails the calling test.
std::string errorText (const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "no error";
}
} // namespace spectrumtest

TEST (SpectrumFrameBins, FrequenciesAndIndicesFollowTheLayout)
{
    std::vector<float> values (1025, 1.0f);
    // Both frames share one buffer of ones, so a band sum equals the number of bins in the band.
    const SpectrumFrame withDc{values.data(), 2048, 1025, 1, 44100.0};
    const SpectrumFrame withoutDc{values.data(), 2048, 1024, 2, 44100.0};

    EXPECT_FLOAT_EQ (withDc.getFrequency (0), 0.0f);
    EXPECT_FLOAT_EQ (withoutDc.getFrequency (0), 21.533203125f);
    // 1000 * 2048 / 44100 is 46.44. Layout 2 starts one bin higher, so the same frequency becomes
    // 45.44 there and rounds to 45.
    EXPECT_EQ (withDc.getIndex (1000.0f), 46); // 46.44
    EXPECT_EQ (withoutDc.getIndex (1000.0f), 45);

    // Exactly two and a half bins: halves go to the even neighbour, after the layout's offset.
    const float twoAndAHalfBins = 2.5f * 44100.0f / 2048.0f;
    EXPECT_EQ (withDc.getIndex (twoAndAHalfBins), 2);
    EXPECT_EQ (withoutDc.getIndex (twoAndAHalfBins), 2); // 1.5 rounds up to 2

    // A band stops short of its upper index and never leaves the frame.
    EXPECT_FLOAT_EQ (getBandSum (withDc, 0.0f, 1000.0f), 46.0f);
    // Both limits lie outside the frame and are clamped to it, which gives all 1024 ones. The
    // reversed band below it is empty and sums to 0.
    EXPECT_FLOAT_EQ (getBandSum (withoutDc, -500.0f, 90000.0f), 1024.0f);
    EXPECT_FLOAT_EQ (getBandSum (withoutDc, 1000.0f, 500.0f), 0.0f);
}

TEST (SpectrumFrameDescriptors, SinglePeakHasNoSpreadNoEntropyAndZerosInEveryBand)
{
    struct Case
    {
        int index;
        // Squared neighbour differences over summed squares: a peak of 2 inside the frame gives (4
        // + 4) / 4 = 2, and at index 0 it has one neighbour, giving 4 / 4 = 1. At index 1023 the
        // expected value is 0, so the step into the last bin doesn't count.
        float irregularity;
        float bandFlatness; // 1 when the peak lies above the bands and leaves them without energy
    };

    for (const auto& c : {Case{300, 2.0f, 0.0f}, Case{0, 1.0f, 0.0f}, Case{1023, 0.0f, 1.0f}})
    {
        SCOPED_TRACE (c.index);
        const auto frame = spectrumtest::peakAt (c.index);
        const auto shape =
            getSpectralShape (frame.view(), spectrumtest::linearAxis(), spectrumtest::logAxis());

        EXPECT_FLOAT_EQ (shape.total, 2.0f);
        EXPECT_FLOAT_EQ (shape.centroid, frame.view().getFrequency (c.index));
        EXPECT_EQ (shape.spread, 0.0f);
        EXPECT_EQ (shape.skewness, 0.0f);
        // With a spread of 0 the higher moments would divide by 0, so they are defined as 0 here.
        EXPECT_EQ (shape.kurtosis, 0.0f);
        EXPECT_EQ (shape.entropy, 0.0f);
        EXPECT_EQ (shape.bandFlatness, c.bandFlatness);
        EXPECT_FLOAT_EQ (shape.irregularity, c.irregularity);
        EXPECT_FLOAT_EQ (shape.logCentroid, std::log (frame.view().getFrequency (c.index) / 1000.0f));
        EXPECT_EQ (shape.repeatedSlope, shape.slope);
    }
}

TEST (SpectrumFrameDescriptors, FlatAndSilentFrames)
{
    const spectrumtest::AnalysisFrame flat (std::vector<float> (1024, 0.5f));
    const auto shape = getSpectralShape (flat.view(), spectrumtest::linearAxis(), spectrumtest::logAxis());

    EXPECT_NEAR (getDistanceFromFlat (flat.view()), 0.0f, 1e-9f);
    EXPECT_NEAR (shape.entropy, 1.0f, 1e-5f);
    EXPECT_NEAR (shape.bandFlatness, 1.0f, 1e-6f);
    // All weights are equal, so the centroid is the mean of bin numbers 1 to 1024, 512.5, times
    // the bin width: about 11036 Hz.
    EXPECT_NEAR (shape.centroid, (1.0f + 1024.0f) / 2.0f * 44100.0f / 2048.0f, 0.05f);
    EXPECT_EQ (shape.slope, 0.0f);
    EXPECT_EQ (getSlope (std::vector<float> (7, 3.0f)), 0.0f);

    const spectrumtest::AnalysisFrame silent (std::vector<float> (1024, 0.0f));
    const auto silentShape =
        getSpectralShape (silent.view(), spectrumtest::linearAxis(), spectrumtest::logAxis());
    // Silence has no total to divide by, and every exported value must still be a plain 0. Band
    // entropy asked for directly differs: a band without energy reads as 1, as checked below.
    for (float value : silentShape.toArray())
        EXPECT_EQ (value, 0.0f);

    EXPECT_EQ (getBandEntropy (silent.view(), 100.0f, 5000.0f), 1.0f);
    EXPECT_EQ (getDistanceFromFlat (silent.view()), 0.0f);
}

TEST (SpectrumFrameDescriptors, SlopeRisesWithATiltedSpectrum)
{
    // v = 1 + i over four values: S 10, X 6, XX 14, XV 20 -> (4*20 - 10*6) / (10 * (14 - 36)).
    EXPECT_FLOAT_EQ (getSlope ({1.0f, 2.0f, 3.0f, 4.0f}), 20.0f / -220.0f);
    // A single value has only index 0, so the index sums in the denominator vanish. In the next
    // case the value sum does. Both must return 0 instead of dividing by 0.
    EXPECT_EQ (getSlope ({5.0f}), 0.0f);
    EXPECT_EQ (getSlope ({0.0f, 0.0f, 0.0f}), 0.0f);
}

TEST (SpectrumFrameDescriptors, BandEntropyMeasuresHowEvenlyTheBandIsFilled)
{
    std::vector<float> v (1024, 0.0f);
    for (int i = 100; i < 108; ++i)
        v[(size_t)i] = 1.0f;
    v[500] = 3.0f;
    const spectrumtest::AnalysisFrame frame (v);
    const auto view = frame.view();

    // The band's upper index is excluded, so the frequency of bin 108 closes a band holding bins
    // 100 to 107, the eight equal values.
    const float band100 = view.getFrequency (100), band108 = view.getFrequency (108);
    EXPECT_NEAR (getBandEntropy (view, band100, band108), 1.0f, 1e-6f);                  // flat
    // Entropy is scaled by the log of the band's width: eight equal values among sixteen bins give
    // log 8 / log 16 = 3 / 4. A band one bin wide would divide by log 1 = 0 and is defined as 1.
    EXPECT_NEAR (getBandEntropy (view, band100, view.getFrequency (116)), 0.75f, 1e-6f); // 8 of 16
    EXPECT_EQ (getBandEntropy (view, view.getFrequency (490), view.getFrequency (510)), 0.0f);
    EXPECT_EQ (getBandEntropy (view, view.getFrequency (500), view.getFrequency (501)), 1.0f); // one value
}

TEST (SpectrumFrameDescriptors, RollOffInterpolatesInsideTheBinThatReachesTheAmount)
{
    std::vector<float> v (1024, 0.0f);
    v[0] = 1.0f;
    v[10] = 2.0f;
    v[1023] = 1.0f;
    const spectrumtest::AnalysisFrame frame (v);
    const auto view = frame.view();
    const float f9 = view.getFrequency (9), f10 = view.getFrequency (10);

    struct Case
    {
        float amount;
        bool fromTop;
        float expected;
    };

    // The total is 4. For amount 2 the sum is 1 before bin 10 and 3 after it, so the result lies
    // (2 - 1) / 2 = 0.5 of the way from bin 9 to bin 10. From the top, the walk enters bin 1023
    // from the position of bin 1024, one past the frame. Amount 0 gives the end bin itself, not
    // its outer neighbour.
    const Case cases[] = {
        {1.0f, false, view.getFrequency (0)}, // exactly the first value
        {2.0f, false, f9 + (f10 - f9) * 0.5f},
        {0.0f, false, view.getFrequency (0)},
        {0.0f, true, view.getFrequency (1023)},
        {0.5f, true, view.getFrequency (1024) + (view.getFrequency (1023) - view.getFrequency (1024)) * 0.5f},
        {5.0f, false, 0.0f}, // more than the total
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.amount) + (c.fromTop ? " from top" : ""));
        EXPECT_NEAR (getRollOffFrequency (view, c.amount, c.fromTop), c.expected, 1e-2f);
    }
}

TEST (SpectrumFrameDescriptors, IrregularityAndBandFlatnessOfAStructuredFrame)
{
    std::vector<float> alternating (1024);
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2 == 0 ? 1.0f : 3.0f;
    const spectrumtest::AnalysisFrame frame (alternating);

    // Every neighbouring difference is 2, over squares averaging 5.
    EXPECT_NEAR (getIrregularity (frame.view()), 4.0f / 5.0f, 1e-3f);

    // Geometric mean sqrt 3 over arithmetic mean 2 in every band.
    EXPECT_NEAR (getBandFlatness (frame.view(), {100.0f, 1000.0f, 8000.0f}), std::sqrt (3.0f) / 2.0f, 5e-3f);
    // One edge encloses no band, which counts as perfectly flat.
    EXPECT_EQ (getBandFlatness (frame.view(), {100.0f}), 1.0f);

    // A louder band weighs more: one band with a zero, one flat band holding three times the energy.
    const auto view = frame.view();
    const float lo = view.getFrequency (0), mid = view.getFrequency (10), hi = view.getFrequency (40);
    std::vector<float> twoBands (1024, 0.0f);
    // Bins 0 to 9 hold nine values of 10 / 9 and a zero, so they sum to 10 with flatness 0. Bins
    // 10 to 39 sum to 30 with flatness 1. Weighting by energy gives (0 * 10 + 1 * 30) / 40 = 0.75,
    // where a plain mean would give 0.5.
    for (int i = 0; i < 40; ++i)
        twoBands[(size_t)i] = i < 10 ? (i == 3 ? 0.0f : 10.0f / 9.0f) : 1.0f;
    const spectrumtest::AnalysisFrame twoBandFrame (twoBands);
    EXPECT_NEAR (getBandFlatness (twoBandFrame.view(), {lo, mid, hi}), 30.0f / 40.0f, 1e-5f);
}

TEST (SpectrumFrameDescriptors, FluxComparesShapesNotLevels)
{
    const auto peak = spectrumtest::peakAt (10);
    const auto louderPeak = spectrumtest::peakAt (10, 50.0f);
    const auto otherPeak = spectrumtest::peakAt (20);
    const spectrumtest::AnalysisFrame silent (std::vector<float> (1024, 0.0f));

    EXPECT_EQ (getFlux (peak.view(), peak.view()), 0.0f);
    EXPECT_EQ (getFlux (peak.view(), louderPeak.view()), 0.0f);
    // Once scaled to a total of 1, the peaks differ by 1 at bin 10 and by 1 at bin 20, which makes
    // 2. The level cancels out, hence the exact 0 for the louder peak.
    EXPECT_FLOAT_EQ (getFlux (peak.view(), otherPeak.view()), 2.0f);
    // A silent frame has no shape of its own and is compared as if it were flat, whichever side it
    // is on.
    EXPECT_FLOAT_EQ (getFlux (silent.view(), peak.view()), getDistanceFromFlat (peak.view()));
    EXPECT_FLOAT_EQ (getFlux (peak.view(), silent.view()), getDistanceFromFlat (peak.view()));
    EXPECT_EQ (getFlux (silent.view(), silent.view()), 0.0f);
}

TEST (SpectrumFrameDescriptors, MismatchedInputsAreRefusedWithTheirMessages)
{
    std::vector<float> values (1025, 1.0f);
    const SpectrumFrame full{values.data(), 2048, 1025, 1, 44100.0};
    const SpectrumFrame shorter{values.data(), 2048, 1024, 1, 44100.0};
    // Same bin count but another layout: equal indices would stand for different frequencies, so
    // matching sizes are not enough.
    const SpectrumFrame otherLayout{values.data(), 2048, 1025, 3, 44100.0};
    const std::vector<float> three{1, 2, 3}, two{1, 2};

    EXPECT_EQ (spectrumtest::errorText ([&] { getFlux (full, shorter); }),
               "trying to compare mismatched FFT frames!");
    EXPECT_EQ (spectrumtest::errorText ([&] { getFlux (full, otherLayout); }),
               "trying to compare mismatched FFT frames!");
    // The wording differs between the functions, \"container\" for centroid and kurtosis and
    // \"vector\" for spread and skewness, and the comparison is exact.
    EXPECT_EQ (spectrumtest::errorText ([&] { getCentroid (three, two); }), "container size mismatch");
    EXPECT_EQ (spectrumtest::errorText ([&] { getKurtosis (three, two, 1, 1); }), "container size mismatch");
    EXPECT_EQ (spectrumtest::errorText ([&] { getSpreadSquared (three, two, 1); }), "vector size mismatch");
    EXPECT_EQ (spectrumtest::errorText ([&] { getSkewness (three, two, 1, 1); }), "vector size mismatch");
}

TEST (SpectrumFrameDescriptors, MomentsOfAKnownDistribution)
{
    // Weights 1, 2, 1 on 0, 1, 2: mean 1, variance 0.5, symmetric, fourth moment (1 + 1) / 4 / 0.25.
    const std::vector<float> axis{0.0f, 1.0f, 2.0f}, weights{1.0f, 2.0f, 1.0f};
    // The function returns the variance, while skewness and kurtosis take its square root.
    const float spread = std::sqrt (getSpreadSquared (axis, weights, 1.0f));

    EXPECT_FLOAT_EQ (getCentroid (axis, weights), 1.0f);
    EXPECT_FLOAT_EQ (spread * spread, 0.5f);
    EXPECT_NEAR (getSkewness (axis, weights, 1.0f, spread), 0.0f, 1e-6f);
    // This is the plain fourth moment ratio, with no 3 subtracted for a normal distribution.
    EXPECT_FLOAT_EQ (getKurtosis (axis, weights, 1.0f, spread), 2.0f);

    // Leaning to the top: a negative skew.
    EXPECT_LT (getSkewness (axis, {1.0f, 1.0f, 6.0f}, getCentroid (axis, {1.0f, 1.0f, 6.0f}), spread), 0.0f);

    EXPECT_EQ (getCentroid ({}, {}), 0.0f);
    EXPECT_EQ (getCentroid (axis, {0.0f, 0.0f, 0.0f}), 0.0f);
    EXPECT_EQ (getKurtosis (axis, weights, 1.0f, 0.0f), 0.0f);
}
