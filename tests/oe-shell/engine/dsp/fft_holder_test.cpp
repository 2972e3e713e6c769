/*
 * Checks the in-place real FFT of FftHolder and the complexMultiplyAccumulate helper against
 * hand-worked spectra, a direct double-precision sum and a direct circular convolution. Each test
 * fills a block, transforms it in place and reads the packed spectrum: DC at index 0, Nyquist at
 * index 1, then a real and an imaginary value for each bin from 1 to n/2 − 1. Tests that multiply
 * spectra handle that first pair apart from the other bins before they transform back. The edition
 * is state shared by the whole process, so tests that need the play edition set it in a scope
 * around the holder's construction and use.
 */
#include <engine/dsp/fft_holder.h>
#include <engine/edition.h>

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include "dsp_test_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <vector>

using namespace OndrelEngine;

namespace
{
/** Sets the edition for one test and puts the default back, also when the test fails. */
struct ScopedEdition
{
    // The destructor sets drum and not the edition that was active before, so a scope nested in
    // another would end both.
    explicit ScopedEdition (Edition edition) { setEdition (edition); }
    ~ScopedEdition() { setEdition (Edition::drum); }
};

using dsp_test::noise;

/** (1 + 2i)(3 + 4i) = −5 + 10i and i·i = −1, accumulated onto zeros. */
void expectTwoKnownProducts()
{
    // Two complex values each, as real and imaginary floats side by side; the count of 2 passed
    // below therefore covers four floats. The first product has the real part 1·3 − 2·4 = −5 and
    // the imaginary part 1·4 + 2·3 = 10.
    const float x[] = {1, 2, 0, 1}, y[] = {3, 4, 0, 1};
    float accumulator[] = {0, 0, 0, 0};
    complexMultiplyAccumulate (accumulator, x, y, 2);

    const float expected[] = {-5, 10, -1, 0};

    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (accumulator[i], expected[i]) << "float " << i;
}

/** X[k] = Σ x[n]·e^(−2πi·k·n/N), in double precision. */
std::complex<double> directBin (const std::vector<float>& x, size_t k)
{
    // Costs n sine and cosine pairs for each bin, which is why the long transforms are compared at
    // selected bins only.
    const auto n = x.size();
    std::complex<double> sum;

    // k·t stays exact: at the longest length used here, 65536, it is at most 32768·65535, just
    // below 2^31.
    for (size_t t = 0; t < n; ++t)
    {
        // the angle's argument reduced modulo N first, so that long transforms keep their precision
        const double angle =
            -2.0 * 3.14159265358979323846 * static_cast<double> ((k * t) % n) / static_cast<double> (n);
        sum += static_cast<double> (x[t]) * std::complex<double> (std::cos (angle), std::sin (angle));
    }

    return sum;
}
} // namespace

// Runs in the default drum edition, where the imaginary parts keep the sign of e^(−2πi·k·n/N).
TEST (FftHolder, PacksDcAndNyquistIntoTheFirstPair)
{
    struct Case
    {
        std::vector<float> input, spectrum;
    };

    // With four points the order is X[0], X[2], Re X[1], Im X[1]. The alternating input has all
    // its energy at Nyquist, so its 4 lands at index 1, while the constant input puts its 4 at
    // index 0.
    const Case cases[] = {
        {{1, 0, 0, 0}, {1, 1, 1, 0}},
        {{0, 1, 0, 0}, {1, -1, 0, -1}}, // X[1] = −i
        {{1, 1, 1, 1}, {4, 0, 0, 0}},
        {{1, -1, 1, -1}, {0, 4, 0, 0}},
    };

    FftHolder fft (4);

    for (const auto& c : cases)
    {
        // The transform overwrites its argument, so it works on a copy of the constant case.
        auto data = c.input;
        fft.forward (data.data());

        for (size_t i = 0; i < data.size(); ++i)
            EXPECT_NEAR (data[i], c.spectrum[i], 1e-6f) << "bin value " << i;
    }
}

TEST (FftHolder, InverseUndoesForwardAtEveryLength)
{
    // Length 2 is the smallest one allowed and has no bins besides DC and Nyquist.
    for (int n = 2; n <= 4096; n *= 2)
    {
        FftHolder fft (n);
        std::vector<float> input (static_cast<size_t> (n));

        // The squared index makes the frequency change along the block, so the signal is not
        // periodic in a simple way, and the 0.25 adds a constant part. At i = 4095 the square is
        // 16769025, which a float still holds exactly.
        for (int i = 0; i < n; ++i)
            input[static_cast<size_t> (i)] = std::sin (0.37f * static_cast<float> (i * i)) + 0.25f;

        auto data = input;
        fft.forward (data.data());
        // Both inverses need the same spectrum and each overwrites its block, so the copy is taken
        // before the first of them runs.
        auto unscaled = data;
        fft.inverse (data.data());
        fft.inverseUnscaled (unscaled.data());

        for (int i = 0; i < n; ++i)
        {
            ASSERT_NEAR (data[static_cast<size_t> (i)], input[static_cast<size_t> (i)], 1e-4f) << "n " << n;
            // inverseUnscaled leaves out the factor 1/n, so its result is n times the input and is
            // divided here.
            ASSERT_NEAR (unscaled[static_cast<size_t> (i)] / static_cast<float> (n),
                         input[static_cast<size_t> (i)], 1e-4f)
                << "n " << n;
        }
    }
}

// Multiplying two spectra bin by bin and transforming back must give the circular convolution
// without any further scaling.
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
    // A complex multiply of this pair would mix the two bins and give DC·DC − Nyquist·Nyquist at
    // index 0. The multiply above skips two floats and covers the 7 complex bins left of 16
    // points.
    product[0] = a[0] * b[0];
    product[1] = a[1] * b[1];
    fft.inverse (product.data());

    for (int i = 0; i < n; ++i)
    {
        // The impulses at 1 and 2 are each shifted by 3 and doubled: 1.0·2 lands at sample 4 and
        // 0.5·2 = 1 at sample 5. Nothing wraps past sample 15.
        const float expected = i == 4 ? 2.0f : i == 5 ? 1.0f : 0.0f;
        EXPECT_NEAR (product[static_cast<size_t> (i)], expected, 1e-5f) << "sample " << i;
    }
}

TEST (FftHolder, MultiplyAccumulateAddsComplexProducts)
{
    expectTwoKnownProducts();
}

TEST (FftHolder, ForwardMatchesADirectTransformAndInverseUndoesItUpToSixtyFourThousandPoints)
{
    for (int n = 2; n <= 1 << 16; n *= 2)
    {
        SCOPED_TRACE (testing::Message() << "n " << n);
        FftHolder fft (n);
        // Seeding with the length gives each length its own signal, which repeats on every run.
        const auto input = noise (static_cast<size_t> (n), static_cast<unsigned> (n));
        const int half = n / 2;

        // every bin of the shorter transforms; of the longer ones the edges and a spread between
        std::vector<int> bins;

        // For n = 2048 the step is 1024 / 32 + 1 = 33, which visits the 32 bins 0, 33, … 1023;
        // above 1024 points the number of direct sums thus stays small at every length.
        for (int k = 0; k <= half; k += n <= 1024 ? 1 : half / 32 + 1)
            bins.push_back (k);

        // These two may already be in the list, and for n = 2 the first is bin 0; a repeated bin
        // is just compared twice. They make sure that the last complex bin and Nyquist are covered
        // whatever the step.
        bins.push_back (half - 1);
        bins.push_back (half);

        auto data = input;
        fft.forward (data.data());

        // rounding grows with the length: about √N · log N units of the values' size
        const double tolerance = 2.0e-6 * std::sqrt (static_cast<double> (n)) * std::log2 (2.0 * n);

        for (const int k : bins)
        {
            const auto expected = directBin (input, static_cast<size_t> (k));
            // Valid for the bins between DC and Nyquist only. For k = half it equals n, one past
            // the end of the block, so Nyquist is read from index 1 instead.
            const auto i = static_cast<size_t> (2 * k);

            if (k == 0)
            {
                EXPECT_NEAR (data[0], expected.real(), tolerance) << "DC";
            }
            else if (k == half)
            {
                EXPECT_NEAR (data[1], expected.real(), tolerance) << "Nyquist";
            }
            else
            {
                EXPECT_NEAR (data[i], expected.real(), tolerance) << "real part of bin " << k;
                EXPECT_NEAR (data[i + 1], expected.imag(), tolerance) << "imaginary part of bin " << k;
            }
        }

        // a block off FFTW's alignment goes through the work buffer, to the same values
        if (n <= 4096)
        {
            // One float more than the transform needs, so that a block of full length can start at
            // index 1, four bytes past the vector's start.
            std::vector<float> shifted (input.size() + 1);
            std::copy (input.begin(), input.end(), shifted.begin() + 1);
            fft.forward (shifted.data() + 1);

            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_NEAR (shifted[i + 1], data[i], tolerance)
                    << "spectrum value " << i << " off alignment";

            // The tolerance below is tight and does not grow with n, because the scaled inverse
            // brings the values back into [−1, 1].
            fft.inverse (shifted.data() + 1);

            for (size_t t = 0; t < input.size(); ++t)
                ASSERT_NEAR (shifted[t + 1], input[t], 1e-5f) << "sample " << t << " off alignment";
        }

        // Taken before inverse overwrites the spectrum that inverseUnscaled still needs.
        auto unscaled = data;
        fft.inverse (data.data());
        fft.inverseUnscaled (unscaled.data());

        for (size_t t = 0; t < input.size(); ++t)
        {
            ASSERT_NEAR (data[t], input[t], 1e-5f) << "sample " << t;
            // The expected values carry the factor n, so the allowed error is scaled by n as well.
            ASSERT_NEAR (unscaled[t], static_cast<float> (n) * input[t], 1e-5f * static_cast<float> (n))
                << "sample " << t;
        }
    }
}

// The list holds negative values, zero, the power of two that is too short (1), and even lengths
// such as 12 and 1000 that halving does not bring down to 1.
TEST (FftHolder, LengthsThatAreNoPowerOfTwoOfAtLeastTwoAreRefused)
{
    for (const int n : {-8, -1, 0, 1, 3, 6, 12, 1000})
        EXPECT_THROW (FftHolder{n}, std::invalid_argument) << "n " << n;
}

TEST (FftHolder, ThePlayEditionKeepsTheConjugateSignAndGivesTheSameSignalsBack)
{
    {
        // The block around this scope ends before the comparison of the editions below, so the
        // drum half of that comparison runs in drum again.
        const ScopedEdition play (Edition::play);
        FftHolder fft (4);
        EXPECT_TRUE (fft.isConjugated());

        struct Case
        {
            std::vector<float> input, spectrum;
        };

        // An impulse at sample 3 gives X[1] = e^(−2πi·3/4) = +i, so the play edition stores −1 in
        // the last slot. DC and Nyquist are real and do not change.
        const Case cases[] = {
            {{1, 0, 0, 0}, {1, 1, 1, 0}},
            {{0, 1, 0, 0}, {1, -1, 0, 1}}, // X[1] = −i, kept as its conjugate
            {{0, 0, 0, 1}, {1, -1, 0, -1}},
        };

        for (const auto& c : cases)
        {
            auto data = c.input;
            fft.forward (data.data());

            for (size_t i = 0; i < data.size(); ++i)
                EXPECT_NEAR (data[i], c.spectrum[i], 1e-6f) << "bin value " << i;

            fft.inverse (data.data());

            for (size_t i = 0; i < data.size(); ++i)
                EXPECT_NEAR (data[i], c.input[i], 1e-6f) << "sample " << i;
        }
    }

    // The same signals through both editions: conjugate spectra, and a product of spectra that
    // comes back as the same circular convolution.
    const int n = 64;
    const auto a = noise (n, 3), b = noise (n, 4);

    // Builds its holder inside the call, so the edition active at the call decides the sign. The
    // same multiply serves both editions because the product of two conjugates is the conjugate of
    // the product.
    const auto convolveThroughSpectra = [&] (std::vector<float>& spectrumOfA)
    {
        FftHolder fft (n);
        auto x = a, y = b;
        std::vector<float> product (n, 0.0f);
        fft.forward (x.data());
        fft.forward (y.data());
        // Copied out here so that the caller can compare the spectra of the two editions.
        spectrumOfA = x;
        complexMultiplyAccumulate (product.data() + 2, x.data() + 2, y.data() + 2, n / 2 - 1);
        product[0] = x[0] * y[0];
        product[1] = x[1] * y[1];
        fft.inverse (product.data());
        return product;
    };

    std::vector<float> drumSpectrum, playSpectrum;
    const auto drum = convolveThroughSpectra (drumSpectrum);
    std::vector<float> play;

    {
        const ScopedEdition edition (Edition::play);
        play = convolveThroughSpectra (playSpectrum);
    }

    for (int i = 0; i < n; ++i)
    {
        const auto u = static_cast<size_t> (i);
        // From index 3 on, the odd indices hold imaginary parts, which change sign. Index 1 is odd
        // too but holds the real Nyquist value, hence i > 1. The comparison is exact, since
        // changing a sign rounds nothing.
        const float sign = i > 1 && i % 2 == 1 ? -1.0f : 1.0f;
        EXPECT_EQ (playSpectrum[u], sign * drumSpectrum[u]) << "spectrum value " << i;

        double expected = 0.0;

        // The reference sum in the time domain. Adding n keeps the index from going negative: i =
        // 0 and k = 63 read b[1].
        for (int k = 0; k < n; ++k)
            expected +=
                static_cast<double> (a[static_cast<size_t> (k)]) * b[static_cast<size_t> ((i - k + n) % n)];

        EXPECT_NEAR (drum[u], expected, 1e-5) << "sample " << i;
        EXPECT_NEAR (play[u], expected, 1e-5) << "sample " << i;
    }
}

TEST (FftHolder, MultiplyAccumulateCoversExactlyItsCountInEitherStep)
{
    // counts that fill the two- and four-value steps and ones that leave a rest
    for (const auto edition : {Edition::drum, Edition::play})
    {
        const ScopedEdition scoped (edition);

        for (int count = 1; count <= 11; ++count)
        {
            SCOPED_TRACE (testing::Message()
                          << (edition == Edition::play ? "play" : "drum") << " count " << count);
            // The count is in complex values, the buffers in floats. Eight floats beyond the count
            // serve as a guard area that a step running too far would change.
            const auto floats = static_cast<size_t> (2 * count);
            const auto x = noise (floats + 8, 21), y = noise (floats + 8, 22);
            auto accumulator = noise (floats + 8, 23);
            // The call adds to what is already there, so the old values are needed both for the
            // expected sums and for the guard area.
            const auto before = accumulator;

            complexMultiplyAccumulate (accumulator.data(), x.data(), y.data(), count);

            for (size_t k = 0; k < static_cast<size_t> (count); ++k)
            {
                const std::complex<float> product = std::complex<float> (x[2 * k], x[2 * k + 1]) *
                                                    std::complex<float> (y[2 * k], y[2 * k + 1]);
                EXPECT_FLOAT_EQ (accumulator[2 * k], before[2 * k] + product.real()) << "value " << k;
                EXPECT_FLOAT_EQ (accumulator[2 * k + 1], before[2 * k + 1] + product.imag()) << "value " << k;
            }

            // Compared exactly: floats past the count must not be touched at all, not even
            // rewritten with a rounded value.
            for (size_t i = floats; i < accumulator.size(); ++i)
                EXPECT_EQ (accumulator[i], before[i]) << "float " << i << " lies past the count";
        }

        expectTwoKnownProducts();
    }
}

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
TEST (FftHolder, TransformsAndMultiplyAllocateNothing)
{
    for (const auto edition : {Edition::drum, Edition::play})
    {
        const ScopedEdition scoped (edition);
        // Built outside the counted section, so only the transforms and the multiply are measured.
        FftHolder fft (2048);
        // one block on FFTW's alignment and one a float off it, which goes through the work buffer
        std::vector<float> block (2048 + 1 + 16, 0.5f), other (2048 + 16, 0.25f);

        for (const size_t offset : {size_t{0}, size_t{1}})
        {
            float* data = block.data() + offset;
            const auto allocations = svtest_alloc::countAllocationsDuring (
                [&]
                {
                    fft.forward (data);
                    fft.inverse (data);
                    fft.forward (data);
                    fft.inverseUnscaled (data);
                    // Treats the whole block as 1024 complex values, the first pair included. The
                    // numbers do not matter here, only that the call allocates nothing.
                    complexMultiplyAccumulate (other.data(), data, data, 1024);
                });
            EXPECT_EQ (allocations, 0) << "offset " << offset;
        }
    }
}
#endif
