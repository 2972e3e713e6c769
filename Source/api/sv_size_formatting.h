#pragma once

#include <juce_core/juce_core.h>

/** A byte count as a short text with a fixed number of significant digits and a binary unit:
    "510", "1.5Kb", "-2.0Kb", "120Mb", "2.5Gb", "5100Tb" (no blank before the unit, "0" for 0).

    The unit is chosen from the natural logarithm in double precision, so an exact power of 1024
    still counts in the unit below it (1048576 gives "1000Kb"); Tb is the largest unit. Pure,
    any thread.
*/
juce::String formatByteSize (juce::int64 byteCount, int significantDigits);

/** A number rounded (half away from zero) to that many significant digits and written in fixed
    notation with as many decimals as the digits still need: 0.001234 gives "0.0012", 9.96 gives
    "10.0" and 512 gives "510" with 2 digits. Zero gives "0", or "0." and digits - 1 zeros when
    two or more digits are asked for. Pure, any thread.
*/
juce::String formatSignificant (double value, int significantDigits);
