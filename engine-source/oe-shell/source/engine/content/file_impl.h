#pragma once

#include <engine/content/file.h>

#include <string>

namespace OndrelEngine
{
/** A File on disk, read by position (pread), so that other readers of the same file are not
    disturbed. Sizes and positions are 64-bit. */
class FileImpl final : public File
{
public:
    FileImpl() = default;
    ~FileImpl() override;

    /** Opens path for reading; false when it cannot be opened, is not a regular file or is empty
        (the file is then closed). Any file open before is closed first. */
    bool open (const std::string& path);
    void close() noexcept;
    bool isOpen() const noexcept { return descriptor >= 0; }

    uint64_t size() const override { return length; }
    uint64_t position() const override { return current; }
    bool seek (uint64_t newPosition) override;
    bool read (void* destination, uint32_t count) override;

private:
    int descriptor = -1;
    uint64_t length = 0;
    uint64_t current = 0;

    FileImpl (const FileImpl&) = delete;
    FileImpl& operator= (const FileImpl&) = delete;
};
} // namespace OndrelEngine
