/*
 * Checks the window shapes that fillWindow writes into a caller's buffer, by known samples,
 * symmetry, sums and side lobes. makeWindow hands the tests a filled buffer whose start value
 * shows whether a sample was written at all, and highestSideLobeDb reduces a window to one figure
 * in dB through a direct transform. The tests share these two helpers but no state, so they can
 * run in any order.
 */
#include <analysis/sv_window_functions.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

using SvAnalysis::WindowType;

namespace windowtest
{
std::vector<float> makeWindow (int n, WindowType type, SvAnalysis::WindowNormalisation normalisation = 0)
{
    // At least one element is allocated even for n = 0, so the empty case has a sample to look at:
    // it must still hold -7, a value none of the expected shapes contains.
    std::vector<float> w ((size_t)std::max (n, 1), -7.0f);
    SvAnalysis::fillWindow (w.data(), n, type, normalisation);
    return w;
}

// Largest side lobe relative to the main lobe, in dB, from a finely zero-padded transform.
double highestSideLobeDb (const std::vector<float>& w)
{
    const int points = 8192;
    // The window is real, so the upper half of the spectrum mirrors the lower one and half the
    // points are enough.
    std::vector<double> magnitude (points / 2);

    for (int k = 0; k < points / 2; ++k)
    {
        std::complex<double> sum;
        for (size_t i = 0; i < w.size(); ++i)
            sum += (double)w[i] * std::polar (1.0, -2.0 * M_PI * (double)k * (double)i / points);
        magnitude[(size_t)k] = std::abs (sum);
    }

    // Walks down the main lobe until the magnitude stops falling. Searching from there keeps the
    // main lobe, measured at bin 0, from counting as a side lobe; a side lobe of 0.01 times
    // magnitude[0] gives -40 dB.
    size_t firstMinimum = 1;
    while (firstMinimum + 1 < magnitude.size() && magnitude[firstMinimum + 1] < magnitude[firstMinimum])
        ++firstMinimum;

    const double sideLobe = *std::max_element (magnitude.begin() + (long)firstMinimum, magnitude.end());
    return 20.0 * std::log10 (sideLobe / magnitude[0]);
}
} // namespace windowtest

TEST (WindowFunctions, ShapesHaveTheirKnownEndsAndCentres)
{
    struct Case
    {
        WindowType type;
        int n;
        float first, middle;
    };

    // Odd lengths put a sample exactly on the centre, where every cosine shape peaks.
    const Case cases[] = {
        {WindowType::blackmanHarris, 65, 0.00006f, 1.0f},
        {WindowType::blackman, 65, 0.0f, 1.0f},
        {WindowType::blackmanNuttall, 65, 0.0003628f, 1.0f},
        {WindowType::nuttall, 65, 0.0f, 1.0f},
        {WindowType::hamming, 65, 0.08f, 1.0f},
        {WindowType::hann, 65, 0.0f, 1.0f},
        {WindowType::sine, 65, 0.0f, 1.0f},
        {WindowType::rectangular, 65, 1.0f, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int)c.type);
        const auto w = windowtest::makeWindow (c.n, c.type);

        EXPECT_NEAR (w.front(), c.first, 1e-5f);
        EXPECT_NEAR (w[(size_t)c.n / 2], c.middle, 1e-5f);

        for (int i = 0; i < c.n / 2; ++i)
            ASSERT_NEAR (w[(size_t)i], w[(size_t)(c.n - 1 - i)], 1e-5f) << "asymmetric at " << i;
    }
}

TEST (WindowFunctions, TriangleIsComputedOverTheWholeLength)
{
    // Sample i is i / 2 up to the peak at i = 2, then falls towards a zero that would lie at i =
    // 4. The ends therefore differ, which is why this shape is not in the symmetry table above.
    const auto w = windowtest::makeWindow (4, WindowType::triangular);
    EXPECT_EQ (w, (std::vector<float>{0.0f, 0.5f, 1.0f, 0.5f}));
}

TEST (WindowFunctions, HammingOfTheAnalysisFrameNormalisedForPower)
{
    const auto plain = windowtest::makeWindow (2048, WindowType::hamming);
    EXPECT_NEAR (plain.front(), 0.08f, 1e-6f);
    EXPECT_NEAR (plain.back(), 0.08f, 1e-6f);
    EXPECT_NEAR (plain[1023], 1.0f, 1e-5f);

    const double sum = std::accumulate (plain.begin(), plain.end(), 0.0);
    // 0.54 * 2048 = 1105.92, less 0.46 for the cosine: its 2048 samples cover one period with both
    // ends included and add up to 1.
    EXPECT_NEAR (sum, 1105.46, 0.01);

    // The mean of the plain window is 1105.46 / 2048 = 0.5398, and the factor expected for
    // normalisation 2 is one over its square root, 1.361.
    const auto scaled = windowtest::makeWindow (2048, WindowType::hamming, 2);
    for (size_t i : {(size_t)0, (size_t)700, (size_t)1023, (size_t)2047})
        EXPECT_NEAR (scaled[i] / plain[i], 1.361f, 0.001f) << i;
}

TEST (WindowFunctions, MeanNormalisationGivesAUnitMean)
{
    for (auto type : {WindowType::rectangular, WindowType::blackmanHarris, WindowType::triangular})
    {
        SCOPED_TRACE ((int)type);
        const auto w = windowtest::makeWindow (1024, type, 1);
        EXPECT_NEAR (std::accumulate (w.begin(), w.end(), 0.0) / 1024.0, 1.0, 1e-4);
    }

    const auto ones = windowtest::makeWindow (16, WindowType::rectangular, 1);
    EXPECT_TRUE (std::all_of (ones.begin(), ones.end(), [] (float x) { return x == 1.0f; }));
}

TEST (WindowFunctions, ChebyshevIsSymmetricPeaksAtOneAndHoldsItsSideLobesAt40Db)
{
    for (int n : {31, 64})
    {
        SCOPED_TRACE (n);
        const auto w = windowtest::makeWindow (n, WindowType::chebyshev);

        EXPECT_FLOAT_EQ (*std::max_element (w.begin(), w.end()), 1.0f);
        for (int i = 0; i < n / 2; ++i)
            ASSERT_NEAR (w[(size_t)i], w[(size_t)(n - 1 - i)], 1e-6f);

        // Odd lengths are exactly equiripple; even lengths place the centre half a sample further
        // out and give up a few dB, which the analysis accepts.
        if (n % 2 != 0)
            EXPECT_NEAR (windowtest::highestSideLobeDb (w), -40.0, 0.1);
        else
            EXPECT_LT (windowtest::highestSideLobeDb (w), -36.0);
    }
}

TEST (WindowFunctions, WindowsTooShortToShapePassTheSignal)
{
    for (auto type : {WindowType::hann, WindowType::chebyshev, WindowType::triangular})
    {
        SCOPED_TRACE ((int)type);
        // A single sample is exactly 1 even though normalisation 2 is asked for, and a length of
        // zero leaves the buffer as it was.
        EXPECT_EQ (windowtest::makeWindow (1, type, 2), std::vector<float>{1.0f});
        EXPECT_EQ (windowtest::makeWindow (0, type, 2), std::vector<float>{-7.0f});
    }
}
