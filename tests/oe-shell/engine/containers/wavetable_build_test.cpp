// The wavetable's band-limited tables: the default waves, each level's harmonics with its
// half-sample delay, lift and Nyquist factor, the wave data a build refuses, and the blocks a
// rebuild replaces while voices may still read them.

#include "../engine_test_modules.h"

#include <engine/containers/wavetable.h>
#include <engine/dsp/fft_holder.h>
#include <engine/edition.h>
#include <engine/instrument.h>
#include <engine/retired_storage.h>
#include <engine/voice/play_host.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

using namespace OndrelEngine;

namespace
{
constexpr double pi = 3.14159265358979323846;

void setWaves (Wavetable& table, int32_t slot, int32_t value)
{
    table.setParameter (Wavetable::wavesRow, {&value, slot});
}

/** A wavetable of `waves` waves of `harmonics` harmonics, harmonic k of wave m being
    (re, im) = (1000·(m + 1)/k, −500/k). */
void fill (Wavetable& table, int32_t harmonics, int32_t waves)
{
    setWaves (table, 0, harmonics);
    setWaves (table, 1, waves);

    for (int32_t m = 0; m < waves; ++m)
        for (int32_t k = 1; k <= harmonics; ++k)
            setWaves (table, 2 + m * harmonics + k - 1,
                      static_cast<int32_t> ((static_cast<uint32_t> (-500 / k) & 0xffffu) << 16 |
                                            (static_cast<uint32_t> (1000 * (m + 1) / k) & 0xffffu)));
}

/** Bin k of a table of n samples. */
std::complex<double> binOf (const float* samples, int32_t n, int32_t k)
{
    std::complex<double> sum;

    for (int32_t t = 0; t < n; ++t)
        sum += static_cast<double> (samples[t]) * std::polar (1.0, -2.0 * pi * k * t / n);

    return sum;
}
} // namespace

TEST (WavetableBuildTest, AnEmptyWavetableBuildsFourWavesOfThirtyTwoHarmonics)
{
    Wavetable table (nullptr);
    ASSERT_TRUE (table.build (nullptr));
    EXPECT_EQ (table.getValueEntries()[Wavetable::wavesRow].count, 130);
    EXPECT_EQ (table.getNumHarmonics(), 32);
    EXPECT_EQ (table.getNumWaves(), 4);

    const auto* block = table.getTables();
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (block->topLength, 64);
    EXPECT_EQ (block->numWaves, 4);
    EXPECT_GE (block->capacity, 2 * 64 * 4);
    EXPECT_EQ (reinterpret_cast<uintptr_t> (block->samples) % 64, 0u);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (block->samples[i], 0.0f) << "the first 2W floats";

    // The sine at every length: harmonic 1 of 13317 / 65536, doubled by the real inverse,
    // delayed by half a sample of that length and lifted by 1 + (1.48 / n)²; at length 2 it is
    // the Nyquist value, raised by 1.55 instead.
    const double amplitude = 2.0 * 13317.0 / 65536.0;

    for (int32_t n = 64; n >= 2; n /= 2)
    {
        SCOPED_TRACE (n);
        const float* sine = block->table (n, 3);

        for (int32_t t = 0; t < n; ++t)
        {
            const double expected =
                n == 2 ? 1.55 * amplitude / 2.0 * (t == 0 ? 1.0 : -1.0)
                       : amplitude * (1.0 + (1.48 / n) * (1.48 / n)) * std::cos (2.0 * pi * t / n + pi / n);
            EXPECT_NEAR (sine[t], expected, 2.0e-6) << "sample " << t;
        }
    }
}

TEST (WavetableBuildTest, EveryHalvedLevelHoldsTheHarmonicsBelowItsNyquist)
{
    Wavetable table (nullptr);
    fill (table, 16, 3);
    ASSERT_TRUE (table.build (nullptr));
    const auto* block = table.getTables();
    ASSERT_EQ (block->topLength, 32);

    for (int32_t m = 0; m < 3; ++m)
    {
        for (int32_t n = 32; n >= 4; n /= 2)
        {
            SCOPED_TRACE (testing::Message() << "wave " << m << " length " << n);
            const float* wave = block->table (n, m);
            EXPECT_NEAR (binOf (wave, n, 0).real(), 0.0, 1.0e-5) << "no DC";

            for (int32_t k = 1; k < n / 2; ++k)
            {
                // (re, −im) of the data, scaled by 2^−16, delayed by half a sample and lifted; the
                // inverse is not normalised, so a forward transform finds n times that.
                const std::complex<double> harmonic (1000 * (m + 1) / k, 500 / k);
                const auto expected = static_cast<double> (n) * harmonic / 65536.0 *
                                      std::polar (1.0, k * pi / n) * (1.0 + (1.48 * k / n) * (1.48 * k / n));
                const auto measured = binOf (wave, n, k);
                EXPECT_NEAR (measured.real(), expected.real(), 1.0e-5) << "harmonic " << k;
                EXPECT_NEAR (measured.imag(), expected.imag(), 1.0e-5) << "harmonic " << k;
            }

            // The harmonic at the level's Nyquist: its real part only, times 1.55.
            const double nyquist = 1.55 * static_cast<int32_t> (1000 * (m + 1) / (n / 2)) / 65536.0;
            EXPECT_NEAR (binOf (wave, n, n / 2).real(), n * nyquist, 1.0e-4);
        }
    }
}

TEST (WavetableBuildTest, WaveDataItCannotBuildGivesTheDefaultWavesAndAWarning)
{
    struct Case
    {
        const char* what;
        int32_t harmonics, waves;
        bool fillAll;
        bool accepted;
    } cases[] = {
        {"the largest harmonic count", 4096, 2, true, true},
        {"one harmonic", 1, 3, true, true},
        {"a count that is not a power of two", 48, 2, true, false},
        {"more harmonics than the FFT takes", 8192, 1, true, false},
        {"no harmonics", 0, 4, true, false},
        {"a negative harmonic count", -32, 4, true, false},
        {"no waves", 32, 0, true, false},
        {"a negative wave count", 32, -4, true, false},
        {"harmonics missing from the data", 64, 4, false, false},
        {"a product that overflows 32 bits", 65536, 65536, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Wavetable table (nullptr);

        if (c.fillAll)
        {
            setWaves (table, 0, c.harmonics);
            setWaves (table, 1, c.waves);
        }
        else
        {
            // The wave count first, then a larger harmonic count: the list stays short.
            setWaves (table, 0, 1);
            setWaves (table, 1, c.waves > 0 && c.waves < 1000 ? c.waves : 1);
            setWaves (table, 0, c.harmonics);
        }

        testing::internal::CaptureStdout();
        ASSERT_TRUE (table.build (nullptr));
        const std::string printed = testing::internal::GetCapturedStdout();
        const auto* block = table.getTables();
        ASSERT_NE (block, nullptr);

        if (c.accepted)
        {
            EXPECT_EQ (block->topLength, 2 * c.harmonics);
            EXPECT_EQ (block->numWaves, c.waves);
            EXPECT_TRUE (printed.empty()) << printed;
        }
        else
        {
            EXPECT_EQ (table.getValueEntries()[Wavetable::wavesRow].count, 130);
            EXPECT_EQ (block->topLength, 64);
            EXPECT_EQ (block->numWaves, 4);
            EXPECT_NE (printed.find ("Wavetable"), std::string::npos) << "a warning";
        }
    }
}

TEST (WavetableBuildTest, ARebuildMarksTheBlockItReplacesAndRetiresTheOlderOnes)
{
    RetiredStorage retired;
    Wavetable table (nullptr);
    fill (table, 8, 2);
    ASSERT_TRUE (table.build (&retired));
    const auto* first = table.getTables();

    // The same size again: the block is rewritten in place.
    ASSERT_TRUE (table.build (&retired));
    EXPECT_EQ (table.getTables(), first);
    EXPECT_FALSE (first->replaced.load());

    fill (table, 64, 2);
    ASSERT_TRUE (table.build (&retired));
    const auto* second = table.getTables();
    ASSERT_NE (second, first);
    EXPECT_TRUE (first->replaced.load()) << "voices reading it move on";
    EXPECT_EQ (retired.pendingCount(), 0) << "they may still read it";

    fill (table, 256, 2);
    ASSERT_TRUE (table.build (&retired));
    EXPECT_TRUE (second->replaced.load());
    EXPECT_EQ (retired.pendingCount(), 1) << "the first block waits for the block in progress";
    retired.blockFinished();
    retired.collect();
    EXPECT_EQ (retired.pendingCount(), 0);

    // Without a list nothing renders: the older block is freed at once.
    fill (table, 1024, 2);
    ASSERT_TRUE (table.build (nullptr));
    EXPECT_EQ (retired.pendingCount(), 0);
    EXPECT_EQ (table.getTables()->topLength, 2048);
}

TEST (WavetableBuildTest, TheInstrumentBuildsItsWavetablesAndHandsThemToItsVoices)
{
    engine_test::ScopedEngineTypes types;
    Instrument instrument (nullptr);
    const int32_t row = Instrument::getListRow (Instrument::List::wavetables);
    Wavetable* inserted[2]{};

    for (int32_t slot = 0; slot < 2; ++slot)
    {
        Module* child = Module::create ("Wavetable", &instrument);
        ASSERT_TRUE (instrument.setParameter (row, {&child, slot}));
        inserted[slot] = static_cast<Wavetable*> (child);
        EXPECT_NE (inserted[slot]->getTables(), nullptr) << "built when it joins";
    }

    auto& host = instrument.getPlayHost();
    EXPECT_EQ (host.getWavetable (0), inserted[0]);
    EXPECT_EQ (host.getWavetable (1), inserted[1]);

    for (int32_t index : {-1, 2, INT_MAX, INT_MIN})
        EXPECT_EQ (host.getWavetable (index), nullptr) << index;
}

// The play edition's transforms keep the conjugate sign; the tables come out the same.
TEST (WavetableBuildTest, ThePlayEditionBuildsTheSameTables)
{
    const auto build = [] (Edition edition)
    {
        setEdition (edition);
        Wavetable table (nullptr);
        fill (table, 16, 3);
        const bool built = table.build (nullptr);
        setEdition (Edition::drum);
        EXPECT_TRUE (built);
        const auto* block = table.getTables();
        return std::vector<float> (block->samples, block->samples + 2 * block->topLength * block->numWaves);
    };

    const auto drum = build (Edition::drum);
    const auto play = build (Edition::play);
    ASSERT_EQ (drum.size(), play.size());

    for (size_t i = 0; i < drum.size(); ++i)
        ASSERT_NEAR (play[i], drum[i], 1.0e-6f) << "sample " << i;
}
