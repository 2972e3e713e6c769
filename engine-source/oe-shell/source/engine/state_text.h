#pragma once

#include <engine/module.h>

#include <cstddef>
#include <cstdint>

namespace OndrelEngine
{

/** The instrument state text: the JSON-like form of a module tree. Each object names its module
    type first ("Module") and then gives parameter values by row name. The reader is lenient
    (commas and colons are optional, strings may use single quotes, unknown names are skipped)
    but bounded: it refuses trees nested deeper than maxModuleDepth and reads at most
    maxVariableValues values into one variable-length row. Diagnostics go to the standard output,
    one line each. Reader and writer run on the thread that asks for them and touch only the tree
    being built or written. */

/** Deepest nesting of module objects that a state text may hold (the root counts as 1). */
constexpr int32_t maxModuleDepth = 64;

/** Most values read into one variable-length numeric row; later ones are read and ignored. */
constexpr int32_t maxVariableValues = 1000000;

//==============================================================================
/** A token of the state text. A string keeps its raw text (escapes not yet resolved, without the
    quotes); a number its value. */
struct StateToken
{
    enum Kind : int32_t
    {
        End = 0, ///< end of the text, or a byte that starts no token
        String = 1,
        Number = 2,
        ObjectStart = 3,
        ObjectEnd = 4,
        ArrayStart = 5,
        ArrayEnd = 6,
        True = 7,
        False = 8,
        Null = 9
    };

    int32_t kind = End;
    const char* start = nullptr;
    std::size_t length = 0;
    double number = 0.0;
};

/** Reads the token at `cursor` and moves the cursor past it. Bytes 0x01 to 0x20, "," and ":" are
    skipped first. An End token leaves the cursor on the byte that starts no token. */
StateToken nextToken (const char*& cursor) noexcept;

/** Copies a string token's raw text into `out` (room for rawLength + 1 bytes), resolving escapes;
    returns the length written. "\u" and its four hexadecimal digits produce nothing; an
    unknown escape keeps the character after the backslash. */
std::size_t unescapeText (char* out, const char* raw, std::size_t rawLength) noexcept;

/** Reads past one value: a scalar, or an array or object with everything nested in it. */
void skipValue (const char*& cursor) noexcept;

//==============================================================================
/** Builds the module tree of a NUL-terminated state text (a leading UTF-8 byte order mark is
    skipped), with `parent` as the root's parent. Returns the root, now owned by the caller, or
    null: silently when the text does not begin with "{", otherwise after printing what failed and
    " deserialize failed at line " with the line and the text before the failure. Nothing
    partial survives a failure. `depthAbove` is the number of modules the new root will have above
    it (for a subtree read into a list of a live tree), so that the whole tree stays within
    maxModuleDepth. */
Module* readModuleTree (const char* text, void* parent, int32_t depthAbove = 0);

/** Writes a module and its whole subtree: members one a line, indented by two spaces a level,
    CR LF line ends, a zone on one line. Returns a new text (free it with freeText) and sets
    `length` to its length when given; null (and 0) for a null module, a tree deeper than
    maxModuleDepth (it could not be read back) or when memory runs out. */
char* writeModuleTree (Module* module, std::size_t* length);

} // namespace OndrelEngine
