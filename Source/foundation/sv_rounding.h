#pragma once

#include <cmath>
#include <limits>

//==============================================================================
/** The nearest integer, exact halves to the even neighbour (2.5 gives 2, 3.5 gives 4), whatever
    the floating-point rounding mode. juce::roundToInt is not this: it rounds halves up.
*/
inline double roundHalfToEven (double value) noexcept
{
    const auto below = std::floor (value);
    const auto fraction = value - below;

    if (fraction > 0.5)
        return below + 1.0;

    if (fraction < 0.5)
        return below;

    return std::fmod (below, 2.0) == 0.0 ? below : below + 1.0;
}

/** roundHalfToEven() as an int; 0 for a value that no int holds (NaN, infinities, out of range). */
inline int roundHalfToEvenInt (double value) noexcept
{
    const auto rounded = roundHalfToEven (value);

    if (!(rounded > (double)std::numeric_limits<int>::min() &&
          rounded < (double)std::numeric_limits<int>::max()))
        return 0;

    return (int)rounded;
}
