#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace SvAnalysis
{
/** The median of the last `length` values fed, kept up to date one value at a time.

    A ring holds the values in arrival order and a second array holds the same values sorted; each new
    value replaces the oldest one with one removal and one insertion (an insertion-sort shift), so a
    sliding median over a whole spectrogram costs a few moves per value instead of a sort. Both arrays
    are allocated by the constructor only: feeding never allocates.
*/
class RunningMedian
{
public:
    /** Makes a median over `length` values, all zero to begin with. A length below 1 is treated as 1. */
    explicit RunningMedian (int length);

    /** Replaces the oldest value with `value`. The caller decides what to do with values that are not
        numbers: an unordered value would break the sorted copy, so feed none.
    */
    void feed (float value) noexcept;

    /** The middle value of the last `length` values fed (zeros standing in for values not yet fed); for
        an even length, the mean of the two middle values.
    */
    float getMedian() const noexcept;

    /** Forgets every value fed: the median starts again from `length` zeros. Allocates nothing. */
    void reset() noexcept;

    /** The number of values the median looks at. */
    int getLength() const noexcept { return length; }

private:
    std::vector<float> window, sorted;
    int writeIndex = 0;
    int length;

    JUCE_LEAK_DETECTOR (RunningMedian)
};
} // namespace SvAnalysis
