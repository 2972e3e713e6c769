#include "sv_size_formatting.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace
{
/** Fixed notation with the "C" decimal point, whatever the process locale says. */
juce::String writeFixed (double value, int decimals)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << std::fixed << std::setprecision (decimals) << value;
    return juce::String (out.str());
}
} // namespace

juce::String formatSignificant (double value, int significantDigits)
{
    if (value == 0.0)
        return significantDigits < 2 ? juce::String ("0")
                                     : "0." + juce::String::repeatedString ("0", significantDigits - 1);

    if (!std::isfinite (value))
        return juce::String (value);

    const auto e = (int)std::ceil (std::log10 (std::abs (value)));
    const auto decimals = significantDigits - e;
    const auto scale = std::pow (10.0, (double)decimals);
    auto rounded = std::round (value * scale) / scale;

    // Values near the ends of the double range overflow the scale; they are written unrounded
    // rather than as "nan".
    if (!std::isfinite (rounded))
        rounded = value;

    return writeFixed (rounded, juce::jmax (decimals, 0));
}

juce::String formatByteSize (juce::int64 byteCount, int significantDigits)
{
    static const char* const units[] = {"", "Kb", "Mb", "Gb", "Tb"};

    const juce::String sign (byteCount < 0 ? "-" : "");

    // Negated in unsigned arithmetic, so the most negative count has a magnitude too.
    const auto magnitude =
        byteCount < 0 ? (juce::uint64)0 - (juce::uint64)byteCount : (juce::uint64)byteCount;

    if (magnitude == 0)
        return "0";

    const auto m = (double)magnitude;

    // 0.14426950408889633 is 1 / ln 1024. Taken from the logarithm, an exact power of 1024 lands
    // just below the whole number and counts in the unit beneath it; the texts are kept that way.
    auto unit = (int)std::floor (std::log (m) * 0.14426950408889633);
    unit = juce::jlimit (0, 4, unit);

    return sign + formatSignificant (m * std::pow (1024.0, (double)-unit), significantDigits) + units[unit];
}
