#pragma once

#include <cstdint>

namespace OndrelEngine
{
/** A read-only file as the engine's readers see it: a size, a current position, seeking to an
    absolute position and reading. The readers never assume more, so a file on disk and bytes in
    memory read alike. Not thread-safe: one reader at a time.
*/
class File
{
public:
    virtual ~File() = default;

    /** The file's length in bytes. */
    virtual uint64_t size() const = 0;

    /** Where the next read starts. */
    virtual uint64_t position() const = 0;

    /** Moves to an absolute position; false when that is not possible (the position is then
        unchanged). Seeking to the end of the file or past it is allowed; reads there fail. */
    virtual bool seek (uint64_t position) = 0;

    /** Reads exactly count bytes and moves on by count; false when fewer are there or reading
        fails (how far the position moved is then unspecified). */
    virtual bool read (void* destination, uint32_t count) = 0;
};
} // namespace OndrelEngine
