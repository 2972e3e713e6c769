/*
 * Copies and compares C strings and converts numbers to and from text by hand, so the results do
 * not depend on the C library's locale. The functions share no state. formatFixed and parseNumber
 * both rest on powerOfTen, whose exact table keeps short decimals accurate. Buffers from
 * duplicateText and copyPadded belong to the caller and go back through freeText; the other
 * writers rely on the caller's buffer being large enough.
 */
#include <engine/engine_text.h>

#include <cmath>
#include <cstring>
#include <new>

namespace OndrelEngine
{

namespace
{
char lowerAscii (char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c;
}

/** Powers of ten that doubles hold exactly; larger ones are computed. */
double powerOfTen (int exponent) noexcept
{
    static constexpr double exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

    if (exponent >= 0 && exponent <= 22)
        return exact[exponent];

    // Reached for exponents above 22. parseNumber turns a negative exponent positive and divides,
    // because 0.1 has no exact double while 10 has.
    return std::pow (10.0, exponent);
}

} // namespace

char* duplicateText (const char* text) noexcept
{
    if (text == nullptr)
        return nullptr;

    const auto length = std::strlen (text);
    auto* copy = new (std::nothrow) char[length + 1];

    if (copy != nullptr)
        std::memcpy (copy, text, length + 1);

    return copy;
}

void freeText (char* text) noexcept
{
    delete[] text;
}

int32_t copyText (char* destination, const char* source, int32_t maximum) noexcept
{
    int32_t length = 0;

    if (source != nullptr)
        while (length < maximum && source[length] != 0)
        {
            destination[length] = source[length];
            ++length;
        }

    // A null source also ends here, with an empty text and a length of 0. With maximum 4, "Volume"
    // gives "Volu" and the NUL goes to index 4, hence the extra byte.
    destination[length] = 0;
    return length;
}

char* copyPadded (const char* source, int32_t size) noexcept
{
    if (size < 0)
        size = 0;

    // Size 5 gives 8 + 8 = 16 bytes, size 8 also 16 and size 0 still 8, so at least 8 zero bytes
    // follow the text. The empty brackets zero the buffer; without them the tail would be
    // indeterminate.
    const size_t capacity = (static_cast<size_t> (size) + 7u) / 8u * 8u + 8u;
    auto* buffer = new (std::nothrow) char[capacity]();

    if (buffer != nullptr && source != nullptr)
        for (int32_t i = 0; i < size && source[i] != 0; ++i)
            buffer[i] = source[i];

    return buffer;
}

bool equalsIgnoringCase (const char* first, const char* second, int32_t length) noexcept
{
    if (first == nullptr || second == nullptr)
        return false;

    // With a negative length this is a prefix test: "Vol" matches "Volume" because three
    // characters are compared. A shorter second text is not read past its end, as its NUL differs
    // from the character in first and ends the loop.
    const auto count = length < 0 ? static_cast<int32_t> (std::strlen (first)) : length;

    for (int32_t i = 0; i < count; ++i)
    {
        if (lowerAscii (first[i]) != lowerAscii (second[i]))
            return false;

        if (first[i] == 0)
            return true;
    }

    return true;
}

bool samePath (const char* first, const char* second) noexcept
{
    if (first == nullptr || second == nullptr)
        return false;

    for (;; ++first, ++second)
    {
        char a = lowerAscii (*first);
        char b = lowerAscii (*second);

        if (a == '\\')
            a = '/';

        if (b == '\\')
            b = '/';

        if (a != b)
            return false;

        if (a == 0)
            return true;
    }
}

int32_t formatInt (char* out, int32_t value) noexcept
{
    char digits[12];
    int count = 0;
    // Unsigned, so that the smallest value has a magnitude too.
    auto magnitude = value < 0 ? 0u - static_cast<uint32_t> (value) : static_cast<uint32_t> (value);

    // Digits come out lowest first and are reversed below. The test stands at the end so that 0
    // still gives one digit.
    do
    {
        digits[count++] = static_cast<char> ('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0u);

    int32_t length = 0;

    if (value < 0)
        out[length++] = '-';

    while (count > 0)
        out[length++] = digits[--count];

    out[length] = 0;
    return length;
}

int32_t formatFixed (char* out, double value, int32_t decimals) noexcept
{
    if (decimals < 0)
        decimals = 0;

    // The limit keeps the text within 40 bytes: sign, 19 integer digits, point, 17 decimals and
    // NUL make 39.
    if (decimals > 17)
        decimals = 17;

    // A stored value that is not a number (from a hand-written text) is written as zero, so that
    // the text stays readable.
    if (!std::isfinite (value))
        value = 0.0;

    const double half = 0.5 / powerOfTen (decimals);
    double magnitude = std::fabs (value);
    int32_t length = 0;

    // The sign is decided before half is added. With 2 decimals half is 0.005, so -0.004 becomes
    // 0.009 and prints "0.00", while -1.256 becomes 1.261 and prints "-1.26".
    if (value < 0.0 && magnitude >= half)
        out[length++] = '-';

    magnitude += half;

    // Integer parts beyond the 64-bit range are written at the largest one.
    const double largest = 9.2e18;
    const double whole = std::floor (magnitude < largest ? magnitude : largest);
    auto integer = static_cast<uint64_t> (whole);
    double fraction = magnitude < largest ? magnitude - whole : 0.0;

    char digits[24];
    int count = 0;

    do
    {
        digits[count++] = static_cast<char> ('0' + integer % 10u);
        integer /= 10u;
    } while (integer != 0u);

    while (count > 0)
        out[length++] = digits[--count];

    if (decimals > 0)
    {
        out[length++] = '.';

        for (int32_t i = 0; i < decimals; ++i)
        {
            fraction *= 10.0;
            auto digit = static_cast<int> (fraction);
            digit = digit < 0 ? 0 : (digit > 9 ? 9 : digit);
            fraction -= digit;
            out[length++] = static_cast<char> ('0' + digit);
        }
    }

    out[length] = 0;
    return length;
}

double parseNumber (const char* text, const char** end) noexcept
{
    const char* p = text;
    bool negative = false;

    if (*p == '-' || *p == '+')
        negative = *p++ == '-';

    // Digits go into one integer-valued mantissa; the decimals become part of the exponent, so
    // that a short decimal (as the writer makes them) reads back to its nearest double.
    double mantissa = 0.0;
    // For "-12.5e1" the mantissa is 125, the decimal leaves the exponent at -1, the written 1
    // brings it back to 0, and the result is -125.
    int64_t exponent = 0;

    while (isDigit (*p))
        mantissa = mantissa * 10.0 + (*p++ - '0');

    if (*p == '.')
    {
        ++p;

        while (isDigit (*p))
        {
            mantissa = mantissa * 10.0 + (*p++ - '0');

            if (exponent > -100000)
                --exponent;
        }
    }

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        bool negativeExponent = false;

        if (*p == '-' || *p == '+')
            negativeExponent = *p++ == '-';

        int64_t written = 0;

        while (isDigit (*p))
        {
            // Stops the value from overflowing on a long run of digits: written stays below a
            // million, while p still moves past the digits that are left out.
            if (written < 100000)
                written = written * 10 + (*p - '0');

            ++p;
        }

        exponent += negativeExponent ? -written : written;
    }

    double value = mantissa;

    if (exponent < -600)
        value = 0.0;
    else if (exponent > 600)
        value = mantissa == 0.0 ? 0.0 : HUGE_VAL;
    else if (exponent < 0)
        value = mantissa / powerOfTen (static_cast<int> (-exponent));
    else if (exponent > 0)
        value = mantissa * powerOfTen (static_cast<int> (exponent));

    if (end != nullptr)
        *end = p;

    return negative ? -value : value;
}

} // namespace OndrelEngine
