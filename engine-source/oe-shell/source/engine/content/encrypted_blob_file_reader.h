#pragma once

#include <engine/content.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OndrelEngine
{
/** The first four bytes of every content's logical byte sequence, stored little-endian. */
constexpr uint32_t contentBlobMagic = 0x62B14567u;

/** The 16-byte AES-128 key that a content's first file is enciphered with. It is a setting of the
    installation, handed in by whoever opens the content: never part of the program, never
    printed. The bytes are wiped when the key goes. */
class ContentKey
{
public:
    static constexpr size_t size = 16;

    ContentKey() = default;
    explicit ContentKey (const std::array<uint8_t, size>& keyBytes) noexcept : bytes (keyBytes) {}
    ~ContentKey();

    ContentKey (const ContentKey&) = default;
    ContentKey& operator= (const ContentKey&) = default;

    /** The key from four 32-bit words, each most significant byte first. */
    static ContentKey fromWords (uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) noexcept;

    const uint8_t* data() const noexcept { return bytes.data(); }

private:
    std::array<uint8_t, size> bytes{};
};

/** Reads a content's logical byte sequence from its two files, the stem followed by
    "_part1.blob" and "_part2.blob": part 1's bytes come first, then part 2's.

    Part 1 is either plain (it starts with contentBlobMagic) or enciphered with AES-128 in counter
    mode, the 16-byte initial counter block stored after the ciphertext. Only the 16-byte blocks a
    read touches are read and deciphered, through two fixed 1 MiB buffers, so random access costs
    no more than the bytes asked for and no read allocates. Part 2 is always plain.

    A read answers true only when every byte asked for was copied: a range that starts in part 1
    and ends in part 2, a range past the end of part 2, or a failed or short file read answers
    false. Files are read by position (nothing is left half-read for the next call), and one lock
    inside the reader serialises every call, so the loading and the streaming threads may share
    a reader.
*/
class EncryptedBlobFileReader final : public IBlobAccess
{
public:
    /** The largest run deciphered in one step: the blocks it touches (one more when it ends on a
        block boundary) still fit the 1 MiB buffers. */
    static constexpr uint32_t decipherChunk = 1048544;
    static constexpr size_t bufferSize = 1048576;

    /** A closed reader with both buffers allocated. */
    EncryptedBlobFileReader();
    ~EncryptedBlobFileReader() override;

    /** Opens the content whose part 1 is at part1Path, which must end with "_part1.blob" (case
        matters); part 2's path has every "_part1.blob" of it replaced by "_part2.blob", a folder
        name's too. An enciphered part 1 is keyed with key and checked by its deciphered magic, so a
        wrong key answers false. False too when already open, when either file cannot be opened, or
        when part 1 is too short to hold the magic (and, enciphered, its counter block). */
    bool open (const std::string& part1Path, const ContentKey& key);

    /** Copies size logical bytes at offset into destination; false when the reader is not open or
        not all of them can be read (see the class comment). A zero-size read of an open reader
        answers true. */
    bool read (void* destination, uint64_t offset, uint32_t size) override;

    /** The part-1 path given to a successful open (empty before). */
    std::string getPath() const;

private:
    struct Cipher;

    mutable std::mutex lock;
    int part1 = -1;
    int part2 = -1;
    std::string part1Path;
    std::string part2Path;
    bool isOpen = false;
    bool enciphered = false;
    uint64_t part1Length = 0;
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    std::unique_ptr<Cipher> cipher;

    bool readDeciphered (void* destination, uint64_t offset, uint32_t size);
    void closeFiles() noexcept;

    EncryptedBlobFileReader (const EncryptedBlobFileReader&) = delete;
    EncryptedBlobFileReader& operator= (const EncryptedBlobFileReader&) = delete;
};
} // namespace OndrelEngine
