#pragma once

#include <engine/content/file.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace content_test
{
/** A File over bytes in memory, so that the readers' tests build their files byte by byte. */
class MemoryFile final : public OndrelEngine::File
{
public:
    explicit MemoryFile (std::vector<uint8_t> contents) : bytes (std::move (contents)) {}

    uint64_t size() const override { return bytes.size(); }
    uint64_t position() const override { return pos; }

    bool seek (uint64_t newPosition) override
    {
        pos = newPosition;
        return true;
    }

    bool read (void* destination, uint32_t count) override
    {
        if (pos > bytes.size() || count > bytes.size() - pos)
        {
            pos = bytes.size();
            return false;
        }

        std::memcpy (destination, bytes.data() + pos, count);
        pos += count;
        return true;
    }

private:
    std::vector<uint8_t> bytes;
    uint64_t pos = 0;
};

/** Appends the parts of a chunk file in either byte order. */
struct ByteWriter
{
    bool bigEndian = false;
    std::vector<uint8_t> bytes;

    ByteWriter& text (const std::string& characters)
    {
        bytes.insert (bytes.end(), characters.begin(), characters.end());
        return *this;
    }

    ByteWriter& u32 (uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back (static_cast<uint8_t> (value >> (bigEndian ? 24 - 8 * i : 8 * i)));
        return *this;
    }

    ByteWriter& u64 (uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            bytes.push_back (static_cast<uint8_t> (value >> (bigEndian ? 56 - 8 * i : 8 * i)));
        return *this;
    }

    ByteWriter& fill (size_t count, uint8_t value = 0x11)
    {
        bytes.insert (bytes.end(), count, value);
        return *this;
    }

    /** A chunk header and size data bytes (no pad byte). */
    ByteWriter& chunk (const std::string& id, uint32_t size, uint8_t value = 0x11)
    {
        return text (id).u32 (size).fill (size, value);
    }

    /** Writes the container's size field at offset 4: everything after it. */
    ByteWriter& closeContainer (int64_t adjust = 0)
    {
        const auto size = static_cast<uint32_t> (static_cast<int64_t> (bytes.size()) - 8 + adjust);
        for (int i = 0; i < 4; ++i)
            bytes[4 + static_cast<size_t> (i)] =
                static_cast<uint8_t> (size >> (bigEndian ? 24 - 8 * i : 8 * i));
        return *this;
    }
};

/** A new folder in the system's temporary folder, its name beginning with the prefix, removed
    with everything in it at the end of the scope. */
struct TemporaryFolder
{
    explicit TemporaryFolder (const std::string& prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();

        if (::mkdtemp (pattern.data()) != nullptr)
            path = pattern;
        else
            ADD_FAILURE() << "no temporary folder could be made";
    }

    ~TemporaryFolder()
    {
        std::error_code ignored;

        if (!path.empty())
            std::filesystem::remove_all (path, ignored);
    }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    std::filesystem::path path;
};
} // namespace content_test
