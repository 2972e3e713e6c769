#include <controls/label_format.h>

#include <ui/ui_property.h>

#include <algorithm>
#include <locale>
#include <optional>
#include <sstream>
#include <string_view>

namespace
{
/** More decimals than a double carries for its usual magnitudes; beyond this the stream's
    buffer grows with the count (a count of 10^8 overruns the stack in the C++ library). */
constexpr int maximumDecimals = 15;

bool isDigit (char character) noexcept
{
    return character >= '0' && character <= '9';
}

bool startsWith (std::string_view text, size_t position, std::string_view prefix) noexcept
{
    return text.compare (position, prefix.size(), prefix) == 0;
}

/** Where a decimal placeholder starting at position ends (one past "VALUE"), with its count
    capped; nothing when the text there is not one. */
std::optional<std::pair<size_t, int>> decimalPlaceholderAt (std::string_view text, size_t position)
{
    if (!startsWith (text, position, "$."))
        return {};

    auto end = position + 2;
    auto count = 0;

    while (end < text.size() && isDigit (text[end]))
    {
        // Saturates rather than overflowing: a count of any length is simply "too many".
        count = std::min (count * 10 + (text[end] - '0'), maximumDecimals + 1);
        ++end;
    }

    if (end == position + 2 || !startsWith (text, end, "VALUE"))
        return {};

    return std::make_pair (end + 5, std::min (count, maximumDecimals));
}
} // namespace

std::string fixedDecimalText (double value, int decimals)
{
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream.setf (std::ios::fixed, std::ios::floatfield);
    stream.precision (std::clamp (decimals, 0, maximumDecimals));
    stream << value;
    return stream.str();
}

std::string expandLabelFormat (const std::string& format, const UiProperty& source, bool withTitle,
                               bool withValue)
{
    // Each value is read once, when a placeholder first asks for it, so that the whole text
    // shows one reading of the entry.
    std::optional<double> number;
    std::optional<std::string> valueText, displayText;

    std::string shown;
    shown.reserve (format.size());

    const std::string_view text (format);
    size_t position = 0;

    while (position < text.size())
    {
        const auto title = [&] (char character)
        {
            if (withTitle)
                shown += character;
        };
        const auto value = [&] (const std::string& inserted)
        {
            if (withValue)
                shown += inserted;
        };

        if (text[position] != '$')
        {
            title (text[position++]);
            continue;
        }

        if (const auto decimal = decimalPlaceholderAt (text, position))
        {
            if (!number)
                number = source.getDouble (-1.0);

            value (fixedDecimalText (*number, decimal->second));
            position = decimal->first;
        }
        else if (startsWith (text, position, "$VALUE"))
        {
            if (!valueText)
                valueText = source.getString ({});

            value (*valueText);
            position += 6;
        }
        else if (startsWith (text, position, "$TEXT_VALUE"))
        {
            if (!displayText)
                displayText = source.getDisplayText ({});

            value (*displayText);
            position += 11;
        }
        else if (startsWith (text, position, "$UNIT"))
        {
            value (source.getUnitText ({}));
            position += 5;
        }
        else
        {
            title (text[position++]);
        }
    }

    return shown;
}
