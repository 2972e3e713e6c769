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

/** Walks path from root. Prints nothing; the callers print the message they need. */
ValuePathTarget findValueAtPath (Module& root, const char* path) noexcept;
} // namespace OndrelEngine
