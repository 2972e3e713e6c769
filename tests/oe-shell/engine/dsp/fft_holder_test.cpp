#include <engine/dsp/fft_holder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace OndrelEngine;

TEST (FftHolder, PacksDcAndNyquistIntoTheFirstPair)
{
    struct Case
    {
        std::vector<float> input, spectrum;
    };

    const Case cases[] = {
        {{1, 0, 0, 0}, {1, 1, 1, 0}},
        {{0, 1, 0, 0}, {1, -1, 0, -1}}, // X[1] = −i
        {{1, 1, 1, 1}, {4, 0, 0, 0}},
        {{1, -1, 1, -1}, {0, 4, 0, 0}},
    };

    FftHolder fft (4);

    for (const auto& c : cases)
    {
        auto data = c.input;
        fft.forward (data.data());

        for (size_t i = 0; i < data.size(); ++i)
            EXPECT_NEAR (data[i], c.spectrum[i], 1e-6f) << "bin value " << i;
    }
}

TEST (FftHolder, InverseUndoesForwardAtEveryLength)
{
    for (int n = 2; n <= 4096; n *= 2)
    {
        FftHolder fft (n);
        std::vector<float> input (static_cast<size_t> (n));

        for (int i = 0; i < n; ++i)
            input[static_cast<size_t> (i)] = std::sin (0.37f * static_cast<float> (i * i)) + 0.25f;

        auto data = input;
        fft.forward (data.data());
        auto unscaled = data;
        fft.inverse (data.data());
        fft.inverseUnscaled (unscaled.data());

        for (int i = 0; i < n; ++i)
        {
            ASSERT_NEAR (data[static_cast<size_t> (i)], input[static_cast<size_t> (i)], 1e-4f) << "n " << n;
            ASSERT_NEAR (unscaled[static_cast<size_t> (i)] / static_cast<float> (n),
                         input[static_cast<size_t> (i)], 1e-4f)
                << "n " << n;
        }
    }
}

TEST (FftHolder, ProductOfSpectraIsCircularConvolution)
{
    const int n = 16;
    FftHolder fft (n);
    std::vector<float> a (n, 0.0f), b (n, 0.0f), product (n, 0.0f);
    a[1] = 1.0f;
    a[2] = 0.5f;
    b[3] = 2.0f;

    fft.forward (a.data());
    fft.forward (b.data());

    // the real pair (DC, Nyquist) multiplies as two reals; the rest as complex values
    complexMultiplyAccumulate (product.data() + 2, a.data() + 2, b.data() + 2, n / 2 - 1);
    product[0] = a[0] * b[0];
    product[1] = a[1] * b[1];
    fft.inverse (product.data());

    for (int i = 0; i < n; ++i)
    {
        const float expected = i == 4 ? 2.0f : i == 5 ? 1.0f : 0.0f;
        EXPECT_NEAR (product[static_cast<size_t> (i)], expected, 1e-5f) << "sample " << i;
    }
}

TEST (FftHolder, MultiplyAccumulateAddsComplexProducts)
{
    const float x[] = {1, 2, 0, 1}, y[] = {3, 4, 0, 1};
    float accumulator[] = {0, 0, 0, 0};
    complexMultiplyAccumulate (accumulator, x, y, 2);

    const float expected[] = {-5, 10, -1, 0};

    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (accumulator[i], expected[i]);
}
