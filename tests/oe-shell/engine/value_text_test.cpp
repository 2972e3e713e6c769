/*
 * Checks how a parameter row turns a number into display text and typed text back into a number.
 * The rows at the top cover the different kinds, units, item lists and a flag, and the tables run
 * them through Param::formatValue and Param::parseValue. Further tests join the two directions,
 * look items up by value and by text, and push integer kinds to the ends of the 32-bit range. For
 * normalized rows the number is a position from 0 to 1, which the kind's curve maps onto the row's
 * range.
 */
#include <engine/module.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace OndrelEngine;

namespace
{
// Fills in the fields that the rows here share. The item list and the flags come last because few
// rows need them.
constexpr Param row (const char* unit, double minimum, double defaultValue, double maximum, int32_t type,
                     int32_t kind, const char* items = nullptr, uint32_t flags = 0u)
{
    return {"Row", unit, minimum, defaultValue, maximum, flags, 1, type, kind, items, nullptr};
}

constexpr auto normalized = ParameterType::Normalized;
constexpr auto real = ParameterType::Real;
constexpr auto integer = ParameterType::Integer;

const Param volume = row ("dB", -1000.0, 0.629961, 12.04, normalized, ParameterKind::Fader);
const Param cutoff = row ("Hz", 20.0, 0.5, 25000.0, normalized, ParameterKind::Frequency);
const Param release = row ("s", 0.001, 0.5, 10.0, normalized, ParameterKind::Time);
const Param note = row (nullptr, 0.0, 60.0, 127.0, integer, ParameterKind::Note);
// Position 0.25 lies at -50 in the range from -100 to 100, which shows as "50 L".
const Param pan = row (nullptr, -100.0, 0.5, 100.0, normalized, ParameterKind::Pan);
const Param frontBack = row ("F|B", -100.0, 0.5, 100.0, normalized, ParameterKind::Pan);
const Param blob = row (nullptr, 0.0, 0.0, 100.0, integer, 0, "None");
// Items count from the minimum, so "One" is 1, the empty item is 2 and "Three" is 3. The maximum
// of 4 has no item.
const Param mode = row (nullptr, 1.0, 1.0, 4.0, integer, 0, "One||Three");
const Param depth = row ("%", 0.0, 0.5, 100.0, normalized, ParameterKind::SquareLaw);
// The square is taken from the centre with its sign kept: position 0.25 is -0.5 from the centre,
// squared -0.25, times 4 gives -1.
const Param bipolar = row (nullptr, -4.0, 0.5, 4.0, normalized, ParameterKind::SquareLaw);
const Param gain = row (nullptr, 0.0, 1.0, 2.0, real, ParameterKind::LinearGain);
const Param output = row (nullptr, -8.0, 0.0, 64.0, integer, ParameterKind::Output);
const Param balance = row (nullptr, 0.0, 0.5, 200.0, normalized, ParameterKind::Balance);
// The flag replaces the text at the top of the range, so position 1.0 shows "inf" and not 20
// seconds.
const Param decay =
    row ("s", 0.1, 0.5, 20.0, normalized, ParameterKind::Time, nullptr, ParameterFlags::InfinityAtMaximum);
const Param fine = row ("ct", -1.0, 0.0, 1.0, real, ParameterKind::Decimals4);
const Param ratioRow = row (nullptr, 0.0, 0.5, 1.0, normalized, 3);
const Param delay = row ("ms", 0.0, 100.0, 5000.0, real, 3);
const Param kiloHertz = row ("kHz", 0.0, 1.0, 20.0, real, 3);

/** Where a time row shows `seconds` (the inverse of its curve above 1 %). */
double timePosition (const Param& p, double seconds)
{
    // Dividing by 1.0101... is multiplying by 0.99, as the logarithmic part fills the upper 99 %
    // of the positions. The minimum lands at 0.01 and the maximum at 1. For 0.25 s in the release
    // row, log (250) / log (10000) is about 0.5995, which gives about 0.6035.
    return std::log (seconds / p.minimum) / std::log (p.maximum / p.minimum) / 1.010101010101 + 0.01;
}

std::string text (const Param& p, double value)
{
    char out[256];
    Param::formatValue (p, out, value);
    return out;
}

struct FormatCase
{
    const Param* row;
    double value;
    const char* expected;
};

// The expected number is in what the row stores, so a position for normalized rows and the plain
// value for others. The tolerance is wider where the expected number is itself rounded.
struct ParseCase
{
    const Param* row;
    const char* text;
    double expected;
    double tolerance;
};
} // namespace

TEST (ValueText, EveryKindFormats)
{
    // Units change with the size of the value: 0.25 s shows in ms and 25000 Hz in kHz. The sharp
    // sign is written as UTF-8 bytes, and its literal is split before the "3" because a hex escape
    // would take in the digit that follows.
    const FormatCase cases[] = {
        {&volume, 0.629961, "0.0 dB"},
        {&volume, 1.0, "12.0 dB"},
        {&volume, 0.004, "-inf"},
        {&volume, 0.5, "-6.0 dB"},
        {&cutoff, 1.0, "25.00 kHz"},
        {&cutoff, 0.0, "20.00 Hz"},
        {&release, timePosition (release, 0.25), "250 ms"},
        {&release, timePosition (release, 0.05), "50.0 ms"},
        {&release, 0.01, "1.0 ms"}, // the linear start below 1 %
        {&release, 1.0, "10.00 s"},
        {&decay, 1.0, "inf"},
        {&note, 60.0, "C3 (60)"},
        {&note, 61.0,
         "C\xe2\x99\xaf"
         "3 (61)"},
        {&note, 0.0, "C-2 (0)"},
        {&pan, 0.25, "50 L"},
        {&pan, 0.75, "50 R"},
        {&pan, 0.5, "0"},
        {&frontBack, 0.0, "100 F"},
        {&frontBack, 1.0, "100 B"},
        {&blob, 0.0, "None"},
        {&blob, 5.0, "5"},
        {&mode, 2.0, ""}, // an empty item between two bars is an item
        {&mode, 3.0, "Three"},
        {&mode, 4.0, "4"}, // beyond the list
        {&mode, 0.0, "0"}, // before the list
        {&depth, 0.5, "25.00 %"},
        {&bipolar, 0.25, "-1.000"},
        {&bipolar, 1.0, "4.000"},
        {&gain, 0.0, "-"},
        {&gain, 1.0, "0.0 dB"},
        {&gain, -0.5, "-6.0 dB \xc3\x98"},
        {&output, 0.0, "Inst"},
        {&output, -2.0, "FX Bus 2"},
        {&output, 3.0, "3"},
        {&balance, 0.5, "100:100"},
        {&balance, 1.0, "100:200"},
        {&balance, 0.25, "50:100"},
        {&fine, 0.5, "0.5000 ct"},
        {&fine, -0.00001, "0.0000 ct"}, // rounds to zero: no sign
        {&ratioRow, 0.25, "0.250"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (text (*c.row, c.value), c.expected);
    }
}

TEST (ValueText, TextsParseBackInTheRowsUnits)
{
    const double exact = 1e-9;
    // Blank text gives the default, and "20" dB is held to the maximum at position 1. Note names
    // count from C-2 as 0, so "G9" would be 11 * 12 + 7 = 139 and is held to 127. A typed unit is
    // converted to the row's own: "0.25 s" is 250 in a row of ms. A comma serves as the decimal
    // mark too.
    const ParseCase cases[] = {
        {&volume, "0 dB", 0.63, 0.001},
        {&volume, "-inf", 0.0, exact},
        {&volume, "20", 1.0, exact},
        {&volume, "   ", 0.629961, exact},
        {&release, "250 ms", 0.99 * std::log (0.25 / 0.001) / std::log (10.0 / 0.001) + 0.01, 1e-9},
        {&release, "0", 0.0, exact},
        {&note,
         "C\xe2\x99\xaf"
         "3",
         61.0, exact},
        {&note, "Db3", 61.0, exact},
        {&note, "C#3", 61.0, exact},
        {&note, "c-2", 0.0, exact},
        {&note, "B3", 71.0, exact},
        {&note, "Bb3", 70.0, exact},
        {&note, "G9", 127.0, exact}, // held to the range
        {&note, "72", 72.0, exact},  // no letter: a number
        {&pan, "50 L", 0.25, exact},
        {&pan, "50 R", 0.75, exact},
        {&pan, "-50", 0.25, exact},
        {&frontBack, "50 f", 0.25, exact},
        {&blob, "None", 0.0, exact},
        {&blob, "7", 7.0, exact},
        {&blob, "nothing", 0.0, exact},
        {&mode, "Three", 3.0, exact},
        {&depth, "25", 0.5, exact},
        {&bipolar, "-1", 0.25, exact},
        {&balance, "50:100", 0.25, exact},
        {&ratioRow, ".5", 0.5, exact},
        {&ratioRow, "-,5", 0.0, exact},
        {&delay, "0.25 s", 250.0, exact},
        {&delay, "1,5", 1.5, exact},
        {&kiloHertz, "500 Hz", 0.5, exact},
        {&kiloHertz, "2k5", 2.5, exact}, // a kilo unit takes "k" as the mark only
        {&fine, "-.25", -0.25, exact},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_NEAR (Param::parseValue (*c.row, c.text), c.expected, c.tolerance);
    }

    // A null text gives the default, just as a blank one does.
    EXPECT_EQ (Param::parseValue (volume, nullptr), volume.defaultValue);
}

TEST (ValueText, KiloHertzTextsMeanTheSameFrequency)
{
    // The position of 2200 Hz on the logarithmic curve from 20 to 25000 Hz, about 0.659. In "2k2"
    // the k stands where the decimal mark would be.
    const double expected = std::log (2200.0 / 20.0) / std::log (25000.0 / 20.0);

    for (const char* typed : {"2.2 kHz", "2k2", "2200", "2,2k"})
    {
        SCOPED_TRACE (typed);
        EXPECT_NEAR (Param::parseValue (cutoff, typed), expected, 1e-9);
    }
}

TEST (ValueText, FormattedTextsReadBackToTheirValue)
{
    for (double x : {0.1, 0.37, 0.5, 0.9})
    {
        SCOPED_TRACE (x);
        // The text holds only a few digits, so the way back through it is close but not exact.
        EXPECT_NEAR (Param::parseValue (cutoff, text (cutoff, x).c_str()), x, 0.002);
        EXPECT_NEAR (Param::parseValue (release, text (release, x).c_str()), x, 0.002);
        EXPECT_NEAR (Param::parseValue (depth, text (depth, x).c_str()), x, 0.002);
    }

    // Whole note numbers lose nothing in the text and must come back exactly.
    for (int n : {0, 13, 60, 61, 127})
        EXPECT_EQ (Param::parseValue (note, text (note, n).c_str()), n);
}

TEST (ValueText, ItemsAreFoundByValueAndByText)
{
    const char* item = nullptr;
    int32_t length = 0;

    ASSERT_TRUE (Param::itemText (mode, 3, item, length));
    // The item is read with its length and not as a terminated text.
    EXPECT_EQ (std::string (item, static_cast<std::size_t> (length)), "Three");
    ASSERT_TRUE (Param::itemText (mode, 2, item, length));
    // A length of 0 with a true result is an item that is empty, unlike the values 0 and 4, which
    // have none.
    EXPECT_EQ (length, 0);
    EXPECT_FALSE (Param::itemText (mode, 0, item, length));
    EXPECT_FALSE (Param::itemText (mode, 4, item, length));
    // A row without an item list has no item for any value.
    EXPECT_FALSE (Param::itemText (volume, 0, item, length));

    int32_t value = -1;
    // The length is an upper limit: 999 is far beyond the text, which then ends at its terminator.
    EXPECT_TRUE (Param::itemValue (mode, "One", 999, value));
    EXPECT_EQ (value, 1);
    EXPECT_TRUE (Param::itemValue (mode, "Three and more", 5, value)); // compared up to the length
    EXPECT_EQ (value, 3);
    EXPECT_TRUE (Param::itemValue (mode, "", 999, value)); // the empty item
    EXPECT_EQ (value, 2);
    EXPECT_FALSE (Param::itemValue (mode, "one", 999, value)); // case counts
    EXPECT_FALSE (Param::itemValue (mode, "Thre", 999, value));
    EXPECT_FALSE (Param::itemValue (mode, "Three", 4, value)); // "Thre" is no item
}

// Stored values are outside input: the integer kinds show the far ends of the 32-bit range
// without overflowing on the way (the sanitizer run checks the arithmetic).
TEST (ValueText, IntegerKindsShowTheEndsOfTheirRange)
{
    // These rows hide the ones of the same name above. Their ranges are small on purpose, as the
    // values tested lie far outside and must be shown as they are.
    const Param output{"Output", nullptr, -16, 0, 16, 0u, 1, ParameterType::Integer, ParameterKind::Output, nullptr, nullptr};
    const Param note{"Root Key", nullptr, 0, 60, 127, 0u, 1, ParameterType::Integer, ParameterKind::Note, nullptr, nullptr};
    // The range itself lies beyond 32 bits here, and the larger expected text, 4294967294, is
    // twice 2147483647.
    const Param wide{"Pan", nullptr, 3.0e9, 0.5, 9.0e9, 0u, 1, ParameterType::Normalized, ParameterKind::Pan, nullptr, nullptr};

    // The lowest value has no positive counterpart in 32 bits, so "FX Bus 2147483648" needs a
    // wider type for the negation. Octaves round down: -2147483648 / 12 gives -178956971 with 4
    // left over, which is an E, and two octaves less make -178956973.
    struct Case
    {
        const Param* row;
        double value;
        const char* expected;
    } cases[] = {
        {&output, -2147483648.0, "FX Bus 2147483648"},
        {&output, 2147483647.0, "2147483647"},
        {&note, -2147483648.0, "E-178956973 (-2147483648)"},
        {&note, 2147483647.0, "G178956968 (2147483647)"},
        {&wide, 1.0, "4294967294 R"},
        {&wide, 0.0, "2147483647 R"},
    };

    char text[256];

    for (const auto& c : cases)
    {
        Param::formatValue (*c.row, text, c.value);
        EXPECT_STREQ (text, c.expected) << c.row->name << " " << c.value;
    }
}
