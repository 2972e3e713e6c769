#include <api/sv_size_formatting.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct SizeCase
{
    juce::int64 bytes;
    int digits;
    const char* expected;
};

constexpr juce::int64 kb = 1024, mb = kb * kb, gb = mb * kb, tb = gb * kb;

const SizeCase sizeCases[] = {
    // Below one Kb there is no unit, and the digits still count: 1 byte needs decimals.
    {0, 2, "0"},
    {1, 2, "1.00"},
    {500, 2, "500"},
    {512, 2, "510"},
    {1023, 2, "1000"},

    // A unit once the logarithm reaches it.
    {1025, 2, "1.0Kb"},
    {1536, 2, "1.5Kb"},
    {1536, 3, "1.50Kb"},
    {10 * mb, 2, "10.0Mb"},
    {123456789, 2, "120Mb"},
    {2560 * mb, 2, "2.5Gb"},
    {3 * tb / 2, 2, "1.5Tb"},

    // Exact powers of 1024 fall just below the whole number and stay in the lower unit.
    {kb, 2, "1000"},
    {mb, 2, "1000Kb"},
    {gb, 2, "1000Mb"},
    {tb, 2, "1000Gb"},

    // Tb is the largest unit.
    {tb * kb, 2, "1000Tb"},
    {5 * tb * kb, 2, "5100Tb"},

    // Negative counts keep their sign in front of the number.
    {-2048, 2, "-2.0Kb"},
    {-1, 2, "-1.00"},
};

TEST (SizeFormatting, ByteSizesTakeTheUnitOfTheirLogarithm)
{
    for (auto& c : sizeCases)
        EXPECT_EQ (formatByteSize (c.bytes, c.digits), juce::String (c.expected))
            << c.bytes << " bytes with " << c.digits << " digits";
}

TEST (SizeFormatting, TheExtremeCountsAreFormattedWithoutOverflow)
{
    // The most negative count has no positive counterpart in 64 bits.
    EXPECT_EQ (formatByteSize (std::numeric_limits<juce::int64>::min(), 2), "-8400000Tb");
    EXPECT_EQ (formatByteSize (std::numeric_limits<juce::int64>::max(), 2), "8400000Tb");
}

struct SignificantCase
{
    double value;
    int digits;
    const char* expected;
};

const SignificantCase significantCases[] = {
    {0.0, 1, "0"},
    {0.0, 2, "0.0"},
    {0.0, 4, "0.000"},
    {0.001234, 2, "0.0012"},
    {-0.001234, 2, "-0.0012"},
    {9.96, 2, "10.0"}, // rounding up a place keeps the decimals of the smaller number
    {512.0, 2, "510"},
    {123456.0, 3, "123000"},
    {1.0, 2, "1.00"},
    {2.5, 1, "3"}, // halves round away from zero
    {-2.5, 1, "-3"},
    {0.25, 1, "0.3"},
};

TEST (SizeFormatting, NumbersKeepTheirSignificantDigits)
{
    for (auto& c : significantCases)
        EXPECT_EQ (formatSignificant (c.value, c.digits), juce::String (c.expected))
            << c.value << " with " << c.digits << " digits";
}
} // namespace
