#pragma once

#include <cstddef>

//==============================================================================
/**
    Replaces the character references of HTML text by the characters they stand for, written as
    UTF-8: the named references of HTML 4 (plus "&apos;"), and numeric ones in decimal ("&#65;")
    or hexadecimal ("&#x41;", "&#X41;").

    Both texts are zero-terminated byte strings (UTF-8 or ASCII). The output is never longer
    than the input, so a destination as large as the source (with its terminating zero) always
    suffices; with a null source the destination is decoded in place.

    A reference that cannot be decoded is copied unchanged: an unknown name, a name not followed
    directly by its ";", a number with anything but digits before the ";", a negative value, a
    value beyond U+10FFFF (however many digits it has) and a UTF-16 surrogate (U+D800 to U+DFFF,
    which UTF-8 cannot carry). A number without digits ("&#;", "&#x;") reads as 0 and gives a
    zero byte. Pure: any thread.

    @returns the bytes written, not counting the terminating zero
*/
std::size_t decodeCharacterReferences (char* destination, const char* source);

/** One named reference: the name with its ";" ("amp;") and the code point it stands for. */
struct NamedCharacterReference
{
    const char* name;
    char32_t codePoint;
};

/** The table of named references in ascending byte order of their names, and its size. */
const NamedCharacterReference* getNamedCharacterReferences (std::size_t& numReferences) noexcept;
