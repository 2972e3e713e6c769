#pragma once

#include <cmath>
#include <cstdint>

namespace OndrelEngine
{

/** Text and number helpers shared by the module model, the state text, the value texts and the
    script runtime. Texts made here are new[] buffers: free them with freeText. None of them
    allocates unless it says so, and none throws. */

/** A number as a 32-bit integer: truncated toward zero and held to the integer range (a plain
    cast of a larger value is undefined); NaN gives 0. */
inline int32_t truncateToInt (double value) noexcept
{
    if (!(value == value))
        return 0;

    if (value >= 2147483647.0)
        return 2147483647;

    if (value <= -2147483648.0)
        return -2147483647 - 1;

    return static_cast<int32_t> (value);
}

/** A number rounded to the nearest integer, halves away from zero (as the state texts and the
    script runtime round what they store as integers). */
inline int32_t roundHalfAwayFromZero (double value) noexcept
{
    return static_cast<int32_t> (value < 0.0 ? std::ceil (value - 0.5) : std::floor (value + 0.5));
}

/** An ASCII digit, whatever the C library's locale. */
inline bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

/** A new copy of a NUL-terminated text, or null for a null text (or when memory runs out). */
char* duplicateText (const char* text) noexcept;

/** Frees a text made by these helpers (or by writeModuleTree); null is fine. */
void freeText (char* text) noexcept;

/** Copies at most `maximum` characters of `source` (stopping at a NUL) and terminates; the
    destination holds at least maximum + 1 bytes. Returns the number of characters copied. */
int32_t copyText (char* destination, const char* source, int32_t maximum) noexcept;

/** A new buffer holding up to `size` bytes of `source` (stopping at a NUL), zero-filled to a
    size of `size` rounded up to a multiple of 8 plus 8, so that readers may look past the end. */
char* copyPadded (const char* source, int32_t size) noexcept;

/** Compares `length` characters ignoring ASCII case (a negative length: as many as `first` has);
    false when either text is null. */
bool equalsIgnoringCase (const char* first, const char* second, int32_t length) noexcept;

/** Compares two paths ignoring ASCII case, "/" and "\" counting as equal; false when either is
    null. */
bool samePath (const char* first, const char* second) noexcept;

/** Writes the decimal text of a value, NUL-terminated, into a buffer of at least 12 bytes; returns
    the length. */
int32_t formatInt (char* out, int32_t value) noexcept;

/** Writes a value with `decimals` decimals (0..17), rounding half up, NUL-terminated, into a
    buffer of at least 40 bytes; returns the length. No "-" for a value that rounds to zero.
    Magnitudes beyond the 32-bit integer range are written as far as they hold. */
int32_t formatFixed (char* out, double value, int32_t decimals) noexcept;

/** Reads a number at `text`: optional sign, digits, optional "." and fraction, optional exponent.
    Returns the value and sets `end` to the first character after the number (to `text` when
    nothing was read). */
double parseNumber (const char* text, const char** end) noexcept;

} // namespace OndrelEngine
