#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace elektron::midi_rpc
{
/**
    The content hash by which an instrument finds a file on its drives: lookup3 in its big-endian
    form over the data followed by 16 zero bytes, every state word starting at 43FA243A hex, with
    the lowest bit of the result set. The instrument hashes its own files the same way, so any
    difference here means a file is not found.

    Feed it with update (any split gives the same result), then finalize once and read hashValue;
    totalBytes then counts the 16 trailer bytes too.
*/
class SampleHash
{
public:
    SampleHash();
    explicit SampleHash (const std::vector<std::uint8_t>& bytes);

    /** Adds the bytes; the caller counts them into totalBytes. */
    void update (const std::uint8_t* data, std::size_t length);

    /** Appends the trailer and computes the result; a second call changes nothing. */
    void finalize();

    std::uint32_t s0, s1, s2;
    std::uint8_t buffer[1200];
    std::uint32_t bufferedBytes = 0;
    std::uint32_t hashValue = 0;
    bool finalized = false;
    std::uint32_t totalBytes = 0;

private:
    void mixBlock (const std::uint8_t* block);
};
} // namespace elektron::midi_rpc
