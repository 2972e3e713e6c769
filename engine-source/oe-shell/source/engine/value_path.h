#pragma once

#include <cstdint>

namespace OndrelEngine
{
class Module;

/** Where a value path leads inside a module tree: "/"-separated row names (matched as
    Module::findParameter matches them) and, after a row that is not a scalar, an element index;
    after the index of a child list the path may go on inside that child. The empty path and "/"
    name the root itself.
*/
struct ValuePathTarget
{
    enum class Status
    {
        found,
        notFound,
        expectedIndex,
        invalidIndex
    };

    Status status = Status::notFound;
    /** The module whose row the path names (the root for the whole tree). */
    Module* module = nullptr;
    /** The row, or -1 when the path names the root itself. */
    int32_t row = -1;
    /** The element index the path ends with, or -1 when it ends at the row. */
    int32_t index = -1;

    bool isFound() const noexcept { return status == Status::found; }

    /** The message for a path that was not found ("Path not found", "Expected index in path",
        "Invalid index in path"), or null when found. */
    const char* getMessage() const noexcept;
};

/** What a value path addresses, as the engine instance hands it out. */
struct PathValue
{
    /** The row's ParameterType: 0 normalised, 1 real, 2 integer, 3 text, 4 a module. */
    int kind = 0;
    /** 1, or the row's current element count when the path ends at the row. */
    int count = 1;
    /** The first addressed element: a double (kinds 0 and 1) or an int32_t (kind 2); for kind 3
        the element's text (a char*), for kind 4 a module's state text. Null for a row without
        elements. */
    void* pointer = nullptr;
};

/** Walks path from root. Prints nothing; the callers print the message they need. */
ValuePathTarget findValueAtPath (Module& root, const char* path) noexcept;
} // namespace OndrelEngine
