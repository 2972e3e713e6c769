#include "library_attribute_values.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace
{
//==============================================================================
const char* const sqliteSpaces = " \t\n\v\f\r";

bool isAsciiDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

/** True when the text is a number as SQLite reads one: a sign, digits with an optional fraction
    (at least one digit in all), an optional exponent with digits. Nothing else, no blanks.
*/
bool isNumberLiteral (const juce::String& text, bool& hasFractionOrExponent)
{
    auto p = text.getCharPointer();
    hasFractionOrExponent = false;

    if (*p == '+' || *p == '-')
        ++p;

    int numDigits = 0;

    while (isAsciiDigit (*p))
    {
        ++p;
        ++numDigits;
    }

    if (*p == '.')
    {
        hasFractionOrExponent = true;
        ++p;

        while (isAsciiDigit (*p))
        {
            ++p;
            ++numDigits;
        }
    }

    if (numDigits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        hasFractionOrExponent = true;
        ++p;

        if (*p == '+' || *p == '-')
            ++p;

        if (!isAsciiDigit (*p))
            return false;

        while (isAsciiDigit (*p))
            ++p;
    }

    return p.isEmpty();
}

/** Reads a text of digits with an optional sign as a 64-bit integer; false when it overflows
    (SQLite then stores it as a real).
*/
bool readInt64 (const juce::String& text, juce::int64& result)
{
    auto p = text.getCharPointer();
    const bool negative = *p == '-';

    if (*p == '+' || *p == '-')
        ++p;

    juce::uint64 magnitude = 0;
    const juce::uint64 limit = negative ? (juce::uint64)std::numeric_limits<juce::int64>::max() + 1
                                        : (juce::uint64)std::numeric_limits<juce::int64>::max();

    for (; !p.isEmpty(); ++p)
    {
        const auto digit = (juce::uint64) (*p - '0');

        if (magnitude > (limit - digit) / 10)
            return false;

        magnitude = magnitude * 10 + digit;
    }

    result = negative ? (juce::int64) (0 - magnitude) : (juce::int64)magnitude;
    return true;
}
} // namespace

//==============================================================================
/**
    True when SQLite would turn the text into a number whose text, as the attribute reads give
    it back, is not the text itself: '007' (7), '1.50' (1.5), '1e3' (1000), ' 12' (12), '1.0' (1),
    '+5' (5). The column's INTEGER affinity converts every text that is a number literal, with
    blanks around it allowed; '12', '-3' and '2.5' come back as they went in and may be stored as
    numbers, so that sums, orderings and numeric searches see them.
*/
bool sqliteWouldAlterText (const juce::String& text)
{
    if (text.isEmpty())
        return false;

    // The blanks SQLite skips around a number.
    const auto trimmed = text.trimCharactersAtStart (sqliteSpaces).trimCharactersAtEnd (sqliteSpaces);

    bool hasFractionOrExponent = false;

    if (!isNumberLiteral (trimmed, hasFractionOrExponent))
        return false;

    // A number never reads back with blanks around it.
    if (trimmed.length() != text.length())
        return true;

    if (!hasFractionOrExponent)
    {
        juce::int64 value = 0;

        // Too large for 64 bits: stored as a real, which reads back in another form.
        if (!readInt64 (trimmed, value))
            return true;

        return juce::String (value) != text;
    }

    const auto value = trimmed.getDoubleValue();

    // A whole real becomes an integer in this column, losing the point or the exponent; beyond
    // 64 bits it stays a real. Either way, keeping the text exact is the safe choice.
    if (std::isfinite (value) && value == std::floor (value))
        return true;

    return juce::var (value).toString() != text;
}

/** Binds a text value of an attribute: as text when SQLite keeps it readable as it is, else as
    a blob of its UTF-8 bytes, which the column's affinity leaves alone.
*/
void bindAttributeText (SqliteStatement& statement, int index, const juce::String& text)
{
    if (sqliteWouldAlterText (text))
    {
        const auto utf8 = text.toUTF8();
        statement.bindBlob (index, utf8.getAddress(), utf8.sizeInBytes() - 1);
    }
    else
    {
        statement.bindText (index, text);
    }
}

/** A value column as a var, by the storage class SQLite holds it in. A blob is a text that had
    to be kept from the column's affinity; NULL and a finished or failed statement give the
    empty text. Never a void var.
*/
juce::var readAttributeValue (const SqliteStatement& statement, int column)
{
    auto* handle = statement.getHandle();

    if (handle == nullptr || statement.done || statement.failed)
        return juce::String();

    switch (sqlite3_column_type (handle, column))
    {
        case SQLITE_INTEGER:
            return statement.getInt64 (column);
        case SQLITE_FLOAT:
            return statement.getDouble (column);
        case SQLITE_TEXT:
            return statement.getText (column);

        case SQLITE_BLOB:
        {
            const auto* data = static_cast<const char*> (sqlite3_column_blob (handle, column));
            const auto numBytes = sqlite3_column_bytes (handle, column);
            return data != nullptr ? juce::String::fromUTF8 (data, numBytes) : juce::String();
        }

        default:
            return juce::String();
    }
}

void bindAttributeValue (SqliteStatement& statement, int index, const juce::var& value)
{
    if (value.isDouble() || value.isInt() || value.isInt64())
        statement.bindVar (index, value);
    else
        bindAttributeText (statement, index, value.toString());
}
