/*
 * Converts parameter values to display text and typed text back to values, steered by the row's
 * kind, type, unit and item list. formatValue writes into the caller's buffer through the append
 * helpers, which share one running length. parseValue tries item names, note names and a custom
 * formatter before it reads a number and scales it by the unit. Rows of normalised type then pass
 * through normalize, which maps the number to a position in the range, while other rows are
 * clamped to their limits.
 */
#include <engine/module.h>

#include <engine/engine_text.h>

#include <cmath>
#include <cstring>

namespace OndrelEngine
{

namespace
{
/** The decimal digits of |n| without a sign, NUL-terminated (at most 20 digits), also for the
    smallest integers, whose magnitude has no signed form. */
void formatMagnitude (char* out, int64_t n) noexcept
{
    char digits[24];
    int count = 0;
    // The negation is done in unsigned arithmetic, where the smallest 64-bit integer yields 2^63
    // instead of overflowing.
    auto magnitude = n < 0 ? 0u - static_cast<uint64_t> (n) : static_cast<uint64_t> (n);

    // The body runs before the test, so zero still produces the digit "0".
    do
    {
        digits[count++] = static_cast<char> ('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0u);

    int length = 0;

    // Digits were collected from the lowest up, so they are copied backwards: 305 is held as 5, 0,
    // 3.
    while (count > 0)
        out[length++] = digits[--count];

    out[length] = 0;
}

bool hasUnit (const Param& row) noexcept
{
    return row.unit != nullptr && row.unit[0] != 0;
}

// The comparison is case-sensitive, and a null unit begins with nothing, not even an empty prefix.
bool unitBegins (const Param& row, const char* prefix) noexcept
{
    return row.unit != nullptr && std::strncmp (row.unit, prefix, std::strlen (prefix)) == 0;
}

char lowerAscii (char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c;
}

/** Appends a text at `length` and terminates; never writes past the 256-byte buffer. */
void append (char* out, int32_t& length, const char* text) noexcept
{
    while (*text != 0 && length < 255)
        out[length++] = *text++;

    out[length] = 0;
}

void appendNumber (char* out, int32_t& length, double value, int32_t decimals) noexcept
{
    char number[48];
    formatFixed (number, value, decimals);
    append (out, length, number);
}

/** A space and the unit, when the row has one. */
void appendUnit (const Param& row, char* out, int32_t& length) noexcept
{
    if (hasUnit (row))
    {
        append (out, length, " ");
        append (out, length, row.unit);
    }
}

// A NaN fails both comparisons and comes back unchanged.
double clampTo (double value, double low, double high) noexcept
{
    return value < low ? low : (value > high ? high : value);
}

// An integer row shows its item name if the value has one, otherwise a number without decimals. A
// normalised row is first mapped onto its range: with limits 20 and 220, 0.25 is shown as 70.
// Other types are printed as they are.
void formatPlain (const Param& row, char* out, int32_t& length, double value, int32_t decimals) noexcept
{
    if (row.type == ParameterType::Integer)
    {
        const char* item = nullptr;
        int32_t itemLength = 0;

        if (Param::itemText (row, truncateToInt (value), item, itemLength))
        {
            char text[32];
            // An item is cut to 31 bytes to leave room for the terminator, which the pointer into
            // the item list does not provide.
            const int32_t shown = itemLength < 31 ? itemLength : 31;
            std::memcpy (text, item, static_cast<std::size_t> (shown));
            text[shown] = 0;
            append (out, length, text);
            return;
        }

        decimals = 0;
    }
    else if (row.type == ParameterType::Normalized)
    {
        value = row.minimum + (row.maximum - row.minimum) * value;
    }

    appendNumber (out, length, value, decimals);
    appendUnit (row, out, length);
}

/** Reads the note name that ends at the digit `digit` of `text`, or returns false. */
bool readNoteName (const Param& row, const char* text, const char* digit, double& result) noexcept
{
    int32_t octave = *digit - '0';
    const char* cursor = digit;

    if (cursor > text && cursor[-1] == '-')
    {
        // A minus directly before the digit belongs to the octave, so "C-1" is read as octave -1
        // and gives note 12.
        octave = -octave;
        --cursor;
    }

    int32_t accidental = 0;
    const auto isLetter = [] (char c) { return (c >= 'A' && c <= 'G') || (c >= 'a' && c <= 'g'); };

    if (cursor > text && cursor[-1] == '#')
    {
        accidental = 1;
        --cursor;
    }
    else if (cursor - text >= 3 && (static_cast<unsigned char> (cursor[-3]) & 0xf0u) == 0xe0u)
    {
        // Any three-byte character here stands for the sharp sign.
        accidental = 1;
        cursor -= 3;
    }
    else if (cursor - text >= 2 && cursor[-1] == 'b' && isLetter (cursor[-2]))
    {
        // A "b" is a flat only behind another note letter. "bb3" is therefore B flat, while the
        // "b" of "b3" is the note itself.
        accidental = -1;
        --cursor;
    }

    if (cursor == text || !isLetter (cursor[-1]))
        return false;

    static const int32_t letterNotes[] = {9, 11, 0, 2, 4, 5, 7}; // A to G
    const int32_t letter = letterNotes[lowerAscii (cursor[-1]) - 'a'];
    // Adding 2 to the octave mirrors the 2 subtracted in formatValue: "C3" gives 0 + 5 * 12 = 60,
    // and "A#2" gives 9 + 48 + 1 = 58.
    const double note = letter + (octave + 2) * 12 + accidental;
    result = clampTo (note, row.minimum, row.maximum);
    return true;
}

// Undoes the sign-keeping square d * |d| that formatValue uses for ranges reaching below zero.
double signedSquareRoot (double v) noexcept
{
    return v < 0.0 ? -std::sqrt (-v) : std::sqrt (v);
}

double linear (const Param& row, double v) noexcept
{
    // The limits are tested before the division, so a row whose limits are equal gives 0 or 1 and
    // does not divide by zero.
    if (v <= row.minimum)
        return 0.0;

    if (v >= row.maximum)
        return 1.0;

    return (v - row.minimum) / (row.maximum - row.minimum);
}

// Takes v in the row's unit and returns its position in the range. The text is needed as well
// because a pan side is written as a letter behind the number.
double normalize (const Param& row, const char* text, double v) noexcept
{
    const double minimum = row.minimum;
    const double maximum = row.maximum;

    switch (row.kind)
    {
        case ParameterKind::SquareLaw:
            if (minimum >= 0.0)
            {
                if (v <= minimum)
                    return 0.0;

                if (v >= maximum)
                    return 1.0;

                // With limits 0 and 100, 25 gives the square root of 0.25, which is 0.5;
                // formatValue squares that back to 25.
                return std::sqrt ((v - minimum) / (maximum - minimum));
            }

            // The roots of both limits span the range. With limits -4 and 4, a value of 1 gives (2
            // + 1) / (2 + 2) = 0.75.
            return (std::sqrt (-minimum) + signedSquareRoot (v)) /
                   (std::sqrt (maximum) + std::sqrt (-minimum));

        case ParameterKind::Fader:
            // The divisor is 60 because the fader follows a cubic law, 20 * log10 (x^3) = 60 *
            // log10 (x). With a maximum of 6, -12 gives 10^-0.3, about 0.5.
            return v >= maximum ? 1.0 : std::pow (10.0, (v - maximum) / 60.0);

        case ParameterKind::LinearGain:
            return v >= maximum ? 1.0 : (std::pow (10.0, (v - maximum) / 20.0) + 1.0) / 2.0;

        case ParameterKind::Pan:
            // Only a number without a minus looks for a side letter, so "-30 L" is not turned back
            // to the right.
            if (v >= 0.0)
            {
                for (const char* c = text; *c != 0; ++c)
                {
                    // Digits, blanks, points and signs lie at or below '9' and are passed over.
                    // The unsigned cast makes bytes of multi-byte characters count as letters;
                    // only the first letter found decides.
                    if (static_cast<unsigned char> (*c) > '9')
                    {
                        const char side = hasUnit (row) ? row.unit[0] : 'L';

                        if (lowerAscii (*c) == lowerAscii (side))
                            v = -v;

                        break;
                    }
                }
            }

            return linear (row, v);

        case ParameterKind::Time:
            // Above the minimum the scale is logarithmic and fills 0.01 to 1. With limits 1 and
            // 100, a value of 10 gives 0.99 * 0.5 + 0.01 = 0.505.
            if (v > minimum)
                return v >= maximum ? 1.0
                                    : 0.99 * std::log (v / minimum) / std::log (maximum / minimum) + 0.01;

            // The lowest hundredth is a straight line from 0 to the minimum, since a logarithm
            // cannot reach zero. Both parts meet at 0.01.
            return v <= 0.0 ? 0.0 : 0.01 * v / minimum;

        case ParameterKind::Frequency:
            if (v <= minimum)
                return 0.0;

            if (v >= maximum)
                return 1.0;

            // Equal ratios take equal distances: with limits 20 and 20000, 200 lies at one third.
            return std::log (v / minimum) / std::log (maximum / minimum);

        case ParameterKind::Balance:
            return linear (row, v < 0.0 ? -100.0 - v : 100.0 - v);

        default:
            return linear (row, v);
    }
}
} // namespace

//==============================================================================
bool Param::itemText (const Param& row, int32_t value, const char*& text, int32_t& length) noexcept
{
    if (row.items == nullptr)
        return false;

    // The difference is taken in 64 bits because a large value minus a negative minimum may exceed
    // 32 bits.
    const int64_t index = static_cast<int64_t> (value) - truncateToInt (row.minimum);

    if (index < 0)
        return false;

    const char* item = row.items;

    // Passes one bar per index step. For "Off|On|Auto" with minimum 0, the value 2 passes two bars
    // and lands on "Auto"; running out of bars means the value has no name.
    for (int64_t i = 0; i < index; ++i)
    {
        item = std::strchr (item, '|');

        if (item == nullptr)
            return false;

        ++item;
    }

    const char* itemEnd = std::strchr (item, '|');
    // The result points into the row's own list and ends at a bar or the terminator, so callers
    // must use the length.
    text = item;
    length = static_cast<int32_t> (itemEnd != nullptr ? itemEnd - item
                                                      : static_cast<std::ptrdiff_t> (std::strlen (item)));
    return true;
}

// Finds the item equal to the text and returns its position counted from the minimum: "Saw" in
// "Sine|Saw" with minimum 1 gives 2. Case matters, the first of several equal items wins, and
// value stays untouched when none matches.
bool Param::itemValue (const Param& row, const char* text, int32_t maximumLength, int32_t& value) noexcept
{
    if (row.items == nullptr || text == nullptr)
        return false;

    int32_t itemNumber = truncateToInt (row.minimum);
    const char* item = row.items;

    for (;;)
    {
        int32_t compared = 0;

        while (compared < maximumLength && text[compared] != 0 && item[compared] != 0 &&
               item[compared] != '|' && item[compared] == text[compared])
            ++compared;

        // The length is tested first, so that no character beyond maximumLength is read.
        const bool textEnded = compared == maximumLength || text[compared] == 0;
        const bool itemEnded = item[compared] == 0 || item[compared] == '|';

        // Both must end together, otherwise "Sa" would match "Saw".
        if (textEnded && itemEnded)
        {
            value = itemNumber;
            return true;
        }

        const char* next = std::strchr (item, '|');

        if (next == nullptr)
            return false;

        item = next + 1;
        ++itemNumber;
    }
}

//==============================================================================
void Param::formatValue (const Param& row, char* out, double x) noexcept
{
    // The buffer must hold 256 bytes. It is terminated at once, and length then tracks the end of
    // the text through each append.
    int32_t length = 0;
    out[0] = 0;
    const double minimum = row.minimum;
    const double maximum = row.maximum;
    const bool infinityAtMaximum = (row.flags & ParameterFlags::InfinityAtMaximum) != 0;

    switch (row.kind)
    {
        case ParameterKind::SquareLaw:
        {
            double v;

            if (minimum >= 0.0)
            {
                v = minimum + (maximum - minimum) * x * x;
            }
            else
            {
                const double d = (std::sqrt (maximum) + std::sqrt (-minimum)) * x - std::sqrt (-minimum);
                v = d * std::fabs (d);
            }

            appendNumber (out, length, v, maximum <= 10.0 ? 3 : 2);
            appendUnit (row, out, length);
            return;
        }

        case ParameterKind::Fader:
        {
            // Catches zero before the logarithm; at the threshold the cubic law is already about
            // 138 dB below the maximum.
            if (x < 0.005)
            {
                append (out, length, "-inf");
                return;
            }

            double decibels = 20.0 * std::log10 (x * x * x) + maximum;

            // Values that close to zero are shown as plain zero, without a leftover minus sign.
            if (std::fabs (decibels) <= 0.05)
                decibels = 0.0;

            appendNumber (out, length, decibels, 1);
            appendUnit (row, out, length);
            return;
        }

        case ParameterKind::LinearGain:
            if (x == 0.0)
            {
                append (out, length, "-");
                return;
            }

            // The magnitude supplies the level and the sign only the phase mark, so -0.5 shows
            // about -6.0 dB followed by the mark.
            appendNumber (out, length, 20.0 * std::log10 (std::fabs (x)), 1);
            append (out, length, " dB");

            if (x < 0.0)
                append (out, length, " \xc3\x98"); // "Ø": the phase is inverted

            return;

        case ParameterKind::Output:
        {
            const int32_t n = truncateToInt (x);

            if (n == 0)
            {
                append (out, length, "Inst");
            }
            else
            {
                // The sign selects the bus label and is not printed: -2 becomes "FX Bus 2", while
                // 3 becomes "3".
                if (n < 0)
                    append (out, length, "FX Bus ");

                char number[24];
                formatMagnitude (number, n);
                append (out, length, number);
            }

            return;
        }

        // For ascending limits and x from 0 up the scaled part is not negative, so adding 0.5
        // before truncating rounds to nearest. With limits -100 and 100, 0.25 gives 50 - 100 =
        // -50, shown as "50 L" when the unit has no bar.
        case ParameterKind::Pan:
        {
            // In 64 bits: both truncations may sit at the ends of the 32-bit range.
            const int64_t n = static_cast<int64_t> (truncateToInt ((maximum - minimum) * x + 0.5))
                              + truncateToInt (minimum);

            if (n == 0)
            {
                append (out, length, "0");
                return;
            }

            char number[24];
            formatMagnitude (number, n);
            append (out, length, number);
            append (out, length, " ");

            // A unit with a bar carries both side labels, the left one before it and the right one
            // after it.
            const char* bar = row.unit != nullptr ? std::strchr (row.unit, '|') : nullptr;

            if (bar == nullptr)
            {
                append (out, length, n < 0 ? "L" : "R");
            }
            else if (n < 0)
            {
                char left[128];
                const auto leftLength = static_cast<std::size_t> (bar - row.unit) < sizeof (left) - 1
                                            ? static_cast<std::size_t> (bar - row.unit)
                                            : sizeof (left) - 1;
                std::memcpy (left, row.unit, leftLength);
                left[leftLength] = 0;
                append (out, length, left);
            }
            else
            {
                append (out, length, bar + 1);
            }

            return;
        }

        case ParameterKind::Note:
        {
            static const char* const names[] = {
                "C", "C\xe2\x99\xaf", "D", "D\xe2\x99\xaf", "E", "F", "F\xe2\x99\xaf",
                "G", "G\xe2\x99\xaf", "A", "A\xe2\x99\xaf", "B"};
            const int32_t n = truncateToInt (x);
            // The second modulo brings negative remainders into 0 to 11: -1 becomes 11, a B, and
            // its octave is (-1 - 11) / 12 - 2 = -3.
            const int32_t pitch = ((n % 12) + 12) % 12;
            // In 64 bits, so that the lowest integer still has an octave.
            const auto octave = static_cast<int32_t> ((static_cast<int64_t> (n) - pitch) / 12 - 2);
            char number[12];
            append (out, length, names[pitch]);
            formatInt (number, octave);
            append (out, length, number);
            append (out, length, " (");
            formatInt (number, n);
            append (out, length, number);
            append (out, length, ")");
            return;
        }

        case ParameterKind::Time:
        {
            if (infinityAtMaximum && x > 0.9998)
            {
                append (out, length, "inf");
                return;
            }

            // The factor is 1 / 0.99, which stretches the part from 0.01 to 1 over the whole
            // logarithmic span and so matches normalize.
            const double v = x <= 0.01 ? x * minimum * 100.0
                                       : minimum * std::pow (maximum / minimum, (x - 0.01) * 1.010101010101);

            // Fractions of a second are shown in thousandths by putting an "m" before the unit:
            // 0.25 with unit "s" reads "250 ms".
            if (v < 1.0 && unitBegins (row, "s"))
            {
                appendNumber (out, length, v * 1000.0, v < 0.1 ? 1 : 0);
                append (out, length, " m");
                append (out, length, row.unit);
                return;
            }

            appendNumber (out, length, v, 2);
            appendUnit (row, out, length);
            return;
        }

        case ParameterKind::Frequency:
        {
            if (infinityAtMaximum && x > 0.9998)
            {
                append (out, length, "inf");
                return;
            }

            double v = std::exp (std::log (minimum) + (std::log (maximum) - std::log (minimum)) * x);
            // The threshold lies just where one decimal would round up to 1000.0. From there 1500
            // with unit "Hz" reads "1.50 kHz".
            const bool kilo = v > 999.95 && unitBegins (row, "H");

            if (kilo)
                v /= 1000.0;

            appendNumber (out, length, v, v < 100.0 ? 2 : 1);

            if (hasUnit (row))
            {
                append (out, length, kilo ? " k" : " ");
                append (out, length, row.unit);
            }

            return;
        }

        case ParameterKind::Balance:
        {
            int32_t left = 100;
            int32_t right = 100;

            // One side moves while the other stays at 100. At 0.5 the factor is zero, which gives
            // "100:100".
            if (x >= 0.5)
                right = truncateToInt ((maximum - 100.0) * (2.0 * x - 1.0)) + 100;
            else
                left = truncateToInt ((minimum + 100.0) * (2.0 * x - 1.0)) + 100;

            char number[12];
            formatInt (number, left);
            append (out, length, number);
            append (out, length, ":");
            formatInt (number, right);
            append (out, length, number);
            return;
        }

        case ParameterKind::Decimals0:
            formatPlain (row, out, length, x, 0);
            return;
        case ParameterKind::Decimals1:
            formatPlain (row, out, length, x, 1);
            return;
        case ParameterKind::Decimals2:
            formatPlain (row, out, length, x, 2);
            return;
        case ParameterKind::Decimals4:
            formatPlain (row, out, length, x, 4);
            return;

        case ParameterKind::Custom:
            // The formatter writes straight into the buffer, outside the length limit of append.
            // Without a formatter the value is shown with three decimals.
            if (row.formatter != nullptr)
            {
                row.formatter->getText (out, x);
                return;
            }

            break;

        default:
            break;
    }

    formatPlain (row, out, length, x, 3);
}

//==============================================================================
double Param::parseValue (const Param& row, const char* text) noexcept
{
    if (text == nullptr)
        return row.defaultValue;

    while (*text != 0 && static_cast<unsigned char> (*text) <= 0x20)
        ++text;

    if (*text == 0)
        return row.defaultValue;

    int32_t item = 0;

    // Items go before numbers, so that an item that itself contains digits is matched as a whole.
    // The item's number is returned without clamping.
    if (row.items != nullptr && itemValue (row, text, 999, item))
        return item;

    const char* digit = text;

    while (*digit != 0 && !isDigit (*digit))
        ++digit;

    // A fader text without digits, such as the "-inf" that formatValue writes, means the bottom of
    // the range.
    if (*digit == 0)
        return row.kind == ParameterKind::Fader ? 0.0 : row.defaultValue;

    if (row.type == ParameterType::Integer && row.kind == ParameterKind::Note)
    {
        double note = 0.0;

        // A bare number such as "60" has no note letter and falls through to the number reading
        // below.
        if (readNoteName (row, text, digit, note))
            return note;
    }

    if (row.kind == ParameterKind::Custom && row.formatter != nullptr)
        return row.formatter->valueFromText (text);

    // The sign and a decimal mark may stand right before the first digit (".5", "-,5").
    const bool markBefore = digit > text && (digit[-1] == '.' || digit[-1] == ',');
    // Steps back over a leading decimal mark to find the sign, so "-.5" is negative.
    const char* signAt = markBefore ? digit - 1 : digit;
    const bool negative = signAt > text && signAt[-1] == '-';
    const bool unit = hasUnit (row);

    double number = 0.0;
    const char* cursor = digit;

    if (!markBefore)
    {
        while (isDigit (*cursor))
            number = number * 10.0 + (*cursor++ - '0');
    }

    bool kiloMark = false;

    // With a unit, a "k" may stand in place of the decimal mark: "4k7" is read as 4.7 and then
    // multiplied to 4700, unless the unit itself begins with "k".
    if (markBefore || *cursor == '.' || *cursor == ',' || (unit && (*cursor == 'k' || *cursor == 'K')))
    {
        if (!markBefore)
        {
            kiloMark = *cursor == 'k' || *cursor == 'K';
            ++cursor;
        }

        double scale = 0.1;

        while (isDigit (*cursor))
        {
            number += (*cursor++ - '0') * scale;
            scale *= 0.1;
        }
    }

    if (kiloMark && !unitBegins (row, "k"))
        number *= 1000.0;

    if (negative)
        number = -number;

    while (*cursor != 0 && static_cast<unsigned char> (*cursor) <= 0x20)
        ++cursor;

    if (unit)
    {
        const char letter = *cursor;

        // A prefix typed after the number is converted to the row's unit. "2 kHz" on an "Hz" row
        // is scaled here; in "2kHz" the "k" was already consumed as a mark, so the letter is "H"
        // and no second scaling follows.
        if (unitBegins (row, "Hz") && (letter == 'k' || letter == 'K'))
            number *= 1000.0;
        else if (unitBegins (row, "kH") && (letter == 'h' || letter == 'H'))
            number /= 1000.0;
        else if (std::strcmp (row.unit, "ms") == 0 && (letter == 's' || letter == 'S'))
            number *= 1000.0;
        else if ((std::strcmp (row.unit, "s") == 0 || unitBegins (row, "se")) &&
                 (letter == 'm' || letter == 'M'))
            number /= 1000.0;
    }

    if (row.type != ParameterType::Normalized)
        return clampTo (number, row.minimum, row.maximum);

    return normalize (row, text, number);
}

} // namespace OndrelEngine
