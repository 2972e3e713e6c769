#include <analysis/sv_mel_filter_bank.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace SvAnalysis;

namespace meltest
{
constexpr float valueSpacing = 44100.0f / 2048.0f;

SpectrumFrame analysisFrame (const std::vector<float>& values)
{
    return {values.data(), 2048, (int)values.size(), 2, 44100.0};
}

// The filter's weight for frame value b, or 0 where the filter stores nothing.
float weightAt (const MelFilter& filter, int b)
{
    const int offset = b - filter.startBlock * 4;
    if (offset < 0 || offset >= (int)filter.weights.size() * 4)
        return 0.0f;
    return filter.weights[(size_t)offset / 4][(size_t)offset % 4];
}

float weightSum (const MelFilter& filter)
{
    float sum = 0.0f;
    for (const auto& block : filter.weights)
        for (float w : block)
            sum += w;
    return sum;
}
} // namespace meltest

TEST (MelFilterBank, FortyOverlappingTrianglesFromZeroToTwentyKilohertz)
{
    const auto bank = createMelFilterBank();
    ASSERT_EQ (bank.size(), 40u);

    // The first filter starts at the first block, and the value at 21.5 Hz already lies on its slope.
    EXPECT_EQ (bank.front().startBlock, 0);
    EXPECT_GT (meltest::weightAt (bank.front(), 0), 0.0f);

    for (size_t i = 0; i < bank.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& filter = bank[i];
        ASSERT_FALSE (filter.weights.empty());

        // One peak, never above 1, rising then falling.
        int peak = 0;
        for (int b = 0; b < 1024; ++b)
            if (meltest::weightAt (filter, b) > meltest::weightAt (filter, peak))
                peak = b;

        const float top = meltest::weightAt (filter, peak);
        EXPECT_LE (top, 1.0f);
        EXPECT_GT (top, 0.3f);
        for (int b = filter.startBlock * 4; b < peak; ++b)
            ASSERT_LE (meltest::weightAt (filter, b), meltest::weightAt (filter, b + 1)) << b;
        for (int b = peak; b < 1023; ++b)
            ASSERT_GE (meltest::weightAt (filter, b), meltest::weightAt (filter, b + 1)) << b;

        // Neighbours overlap: the next filter's slope starts before this one ends.
        if (i + 1 < bank.size())
        {
            const int lastOfThis = filter.startBlock * 4 + (int)filter.weights.size() * 4 - 1;
            EXPECT_LE (bank[i + 1].startBlock * 4, lastOfThis);
        }
    }

    // Nothing reaches 20 kHz.
    const int valueAt20k = (int)(20000.0f / meltest::valueSpacing) - 1;
    for (int b = valueAt20k + 1; b < 1024; ++b)
        ASSERT_EQ (meltest::weightAt (bank.back(), b), 0.0f) << b;
}

TEST (MelFilterBank, FlatFrameGivesEachFiltersWeightSumAndSilenceGivesZeros)
{
    const auto bank = createMelFilterBank();

    const std::vector<float> ones (1024, 1.0f);
    const auto flatBands = applyMelFilterBank (bank, meltest::analysisFrame (ones));
    ASSERT_EQ (flatBands.size(), 40u);
    for (size_t i = 0; i < bank.size(); ++i)
        EXPECT_NEAR (flatBands[i], meltest::weightSum (bank[i]), 1e-4f) << i;

    // Band values grow with frequency on a flat frame, since mel bands widen.
    EXPECT_GT (flatBands.back(), 10.0f * flatBands.front());

    const std::vector<float> zeros (1024, 0.0f);
    const auto silentBands = applyMelFilterBank (bank, meltest::analysisFrame (zeros));
    for (float band : silentBands)
        EXPECT_EQ (band, 0.0f);

    for (float coefficient : computeMfcc (silentBands))
        EXPECT_NEAR (coefficient, 0.0f, 1e-3f);
}

TEST (MelFilterBank, ASingleToneLightsOnlyTheFiltersAroundIt)
{
    const auto bank = createMelFilterBank();
    std::vector<float> values (1024, 0.0f);
    const int b1000Hz = 45; // (45 + 1) x 21.53 = 990.5 Hz
    values[(size_t)b1000Hz] = 1.0f;

    const auto bands = applyMelFilterBank (bank, meltest::analysisFrame (values));

    int lit = 0;
    float total = 0.0f;
    for (size_t i = 0; i < bands.size(); ++i)
    {
        EXPECT_FLOAT_EQ (bands[i], meltest::weightAt (bank[i], b1000Hz)) << i;
        lit += bands[i] > 0.0f ? 1 : 0;
        total += bands[i];
    }

    // Between two centres the rising and falling slopes of neighbours share the value.
    EXPECT_EQ (lit, 2);
    EXPECT_NEAR (total, 1.0f, 0.01f);
}

TEST (MelCepstrum, CoefficientsAreTheCosineSumsOfTheLogBands)
{
    // Log bands shaped as the third cosine give only the third coefficient, of N / 2 times the
    // amplitude; a constant adds nothing to any coefficient.
    const int n = 40;
    std::vector<float> bands ((size_t)n);
    for (int i = 0; i < n; ++i)
        bands[(size_t)i] = std::exp (-4.0f + 2.0f * std::cos (3.14159265f * 3.0f * ((float)i + 0.5f) / n));

    const auto mfcc = computeMfcc (bands);
    ASSERT_EQ (mfcc.size(), 13u);
    for (size_t k = 0; k < mfcc.size(); ++k)
        EXPECT_NEAR (mfcc[k], k == 2 ? 40.0f : 0.0f, 1e-3f) << k;
}

TEST (MelCepstrum, ValuesAtOrBelowTheFloorCountAsMinusFifty)
{
    const float floorValue = std::exp (-50.0f);

    // A band at the floor must behave exactly like a silent band; a faint band above it keeps its log.
    std::vector<float> atFloor (40, 1.0f), silent (40, 1.0f), aboveFloor (40, 1.0f);
    atFloor[0] = floorValue;
    silent[0] = 0.0f;
    aboveFloor[0] = 1e-20f;

    EXPECT_EQ (computeMfcc (atFloor), computeMfcc (silent));
    EXPECT_NEAR (computeMfcc (aboveFloor)[0], std::log (1e-20f) * std::cos (3.14159265f * 0.5f / 40.0f),
                 1e-3f);

    // Band 0 alone at -50 against log 1 = 0 elsewhere: coefficient k is -50 cos (pi k 0.5 / 40).
    const auto mfcc = computeMfcc (silent);
    for (int k = 1; k <= 13; ++k)
        EXPECT_NEAR (mfcc[(size_t)k - 1], -50.0f * std::cos (3.14159265f * (float)k * 0.5f / 40.0f), 1e-3f)
            << k;
}
