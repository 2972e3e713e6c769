/*
 * Serves byte ranges of content that is split over two files, deciphering part 1 with AES in
 * counter mode when it is enciphered. open derives the second path from the first, tells a plain
 * part 1 from an enciphered one by its first four bytes, and proves the key by deciphering them.
 * read then treats both files as one run of bytes: offsets below part1Length go to part 1, the
 * rest to part 2, which is read as stored. One mutex covers open, read and getPath, because they
 * share the descriptors, buffers, cipher and paths.
 */
#include <engine/content/encrypted_blob_file_reader.h>

#include <crypto++/aes.h>
#include <crypto++/modes.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace OndrelEngine
{
namespace
{
constexpr const char* part1Suffix = "_part1.blob";
constexpr const char* part2Suffix = "_part2.blob";
// Both suffixes have this length, and endsWith relies on it for whichever suffix it is given.
constexpr size_t suffixLength = 11;
constexpr uint64_t blockSize = 16;
constexpr uint64_t counterBlockSize = 16;

/** Reads exactly count bytes at position; false on any failure or a short file. */
bool readAt (int descriptor, void* destination, size_t count, uint64_t position) noexcept
{
    // Written as a subtraction so that the check cannot wrap; past it, every position in the loop
    // fits off_t.
    if (position > static_cast<uint64_t> (std::numeric_limits<off_t>::max()) - count)
        return false;

    auto* target = static_cast<uint8_t*> (destination);

    while (count > 0)
    {
        const ssize_t got = ::pread (descriptor, target, count, static_cast<off_t> (position));

        if (got < 0 && errno == EINTR)
            continue;

        // Zero means the file ended early. The destination may already hold part of the data by
        // then.
        if (got <= 0)
            return false;

        target += got;
        count -= static_cast<size_t> (got);
        position += static_cast<uint64_t> (got);
    }

    return true;
}

bool sizeOf (int descriptor, uint64_t& size) noexcept
{
    struct stat status
    {
    };

    if (::fstat (descriptor, &status) != 0 || status.st_size < 0)
        return false;

    size = static_cast<uint64_t> (status.st_size);
    return true;
}

uint32_t littleEndianWord (const uint8_t* bytes) noexcept
{
    return static_cast<uint32_t> (bytes[0]) | (static_cast<uint32_t> (bytes[1]) << 8) |
           (static_cast<uint32_t> (bytes[2]) << 16) | (static_cast<uint32_t> (bytes[3]) << 24);
}

bool endsWith (const std::string& text, const char* suffix) noexcept
{
    return text.size() >= suffixLength &&
           text.compare (text.size() - suffixLength, suffixLength, suffix) == 0;
}

std::string replaceEvery (std::string text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that contained the searched
    // text would not be replaced again.
    for (size_t at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
        text.replace (at, from.size(), to);

    return text;
}
} // namespace

//==================================================================================================
ContentKey::~ContentKey()
{
    volatile uint8_t* wipe = bytes.data();

    for (size_t i = 0; i < size; ++i)
        wipe[i] = 0;
}

ContentKey ContentKey::fromWords (uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) noexcept
{
    std::array<uint8_t, size> keyBytes{};
    const uint32_t words[] = {w0, w1, w2, w3};

    // The most significant byte of each word comes first: 0x01020304 gives the bytes 1, 2, 3, 4.
    for (size_t i = 0; i < 4; ++i)
        for (size_t b = 0; b < 4; ++b)
            keyBytes[i * 4 + b] = static_cast<uint8_t> (words[i] >> (24 - 8 * b));

    ContentKey key (keyBytes);
    // The destructor of ContentKey clears only its own bytes, so this local array is cleared
    // separately.
    volatile uint8_t* wipe = keyBytes.data();

    for (size_t i = 0; i < size; ++i)
        wipe[i] = 0;

    return key;
}

//==================================================================================================
struct EncryptedBlobFileReader::Cipher
{
    // Keyed once in open and repositioned for every chunk, so it may only be used with the lock
    // held.
    CryptoPP::CTR_Mode<CryptoPP::AES>::Decryption decryption;
};

EncryptedBlobFileReader::EncryptedBlobFileReader()
    : input (bufferSize), output (bufferSize), cipher (std::make_unique<Cipher>())
{
}

EncryptedBlobFileReader::~EncryptedBlobFileReader()
{
    closeFiles();
}

// Takes no lock itself: open calls it with the mutex held, and std::mutex cannot be locked twice
// by one thread. The -1 makes repeated calls harmless.
void EncryptedBlobFileReader::closeFiles() noexcept
{
    if (part1 >= 0)
        ::close (part1);

    if (part2 >= 0)
        ::close (part2);

    part1 = -1;
    part2 = -1;
}

std::string EncryptedBlobFileReader::getPath() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return isOpen ? part1Path : std::string();
}

bool EncryptedBlobFileReader::open (const std::string& path, const ContentKey& key)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (isOpen || !endsWith (path, part1Suffix))
        return false;

    const std::string secondPath = replaceEvery (path, part1Suffix, part2Suffix);
    closeFiles();
    part1 = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    part2 = ::open (secondPath.c_str(), O_RDONLY | O_CLOEXEC);

    uint64_t fileSize = 0;
    uint8_t magic[4];

    // The order matters: the descriptors are checked before they are used.
    if (part1 < 0 || part2 < 0 || !sizeOf (part1, fileSize) || !readAt (part1, magic, sizeof (magic), 0))
    {
        closeFiles();
        return false;
    }

    if (littleEndianWord (magic) == contentBlobMagic)
    {
        enciphered = false;
        // A plain part 1 has no counter block at its end, so the whole file is content.
        part1Length = fileSize;
    }
    else
    {
        uint8_t counterBlock[counterBlockSize];

        if (fileSize < sizeof (magic) + counterBlockSize ||
            !readAt (part1, counterBlock, sizeof (counterBlock), fileSize - counterBlockSize))
        {
            closeFiles();
            return false;
        }

        enciphered = true;
        // The trailing counter block is not content. In a file of 1016 bytes, 1000 are, and offset
        // 1000 is the first byte of part 2.
        part1Length = fileSize - counterBlockSize;

        try
        {
            cipher->decryption.SetKeyWithIV (key.data(), ContentKey::size, counterBlock,
                                             sizeof (counterBlock));
        }
        catch (const std::exception&)
        {
            closeFiles();
            return false;
        }

        // A wrong key yields other bytes here, which is how it is noticed. part1Length and the
        // cipher must be set up before this call.
        if (!readDeciphered (magic, 0, sizeof (magic)) || littleEndianWord (magic) != contentBlobMagic)
        {
            closeFiles();
            return false;
        }
    }

    // Set only after every check has passed, so a failed open leaves the reader closed and open
    // can be tried again.
    part1Path = path;
    part2Path = secondPath;
    isOpen = true;
    return true;
}

bool EncryptedBlobFileReader::read (void* destination, uint64_t offset, uint32_t size)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (!isOpen)
        return false;

    if (size == 0)
        return true;

    if (offset >= part1Length)
        return readAt (part2, destination, size, offset - part1Length);

    // A range from part 1 into part 2 is never asked for by a sound index.
    if (size > part1Length - offset)
        return false;

    if (!enciphered)
        return readAt (part1, destination, size, offset);

    return readDeciphered (destination, offset, size);
}

// The caller must hold the lock, since the buffers and the cipher are shared. On failure, earlier
// chunks may already have been copied to destination.
bool EncryptedBlobFileReader::readDeciphered (void* destination, uint64_t offset, uint32_t size)
{
    auto* target = static_cast<uint8_t*> (destination);

    for (uint32_t done = 0; done < size;)
    {
        const uint32_t chunk = std::min (size - done, decipherChunk);
        const uint64_t position = offset + done;
        const uint64_t aligned = position - position % blockSize;
        // Every block the chunk touches, and one more when it ends on a block boundary: at most
        // 1 048 575 bytes, and never past the counter block that ends the file.
        const uint64_t end = position + chunk;
        // Position 20 with a chunk of 10 gives aligned 16, end 30 and span 16; a chunk of 12 ends
        // on a boundary at 32 and gives span 32. The span exceeds the chunk by at most 31 bytes,
        // which the buffers must have room for.
        const auto span = static_cast<size_t> (end - end % blockSize - aligned + blockSize);

        if (!readAt (part1, input.data(), span, aligned))
            return false;

        try
        {
            // Counter mode derives its key stream from the position alone, so a range can be
            // deciphered without what precedes it.
            cipher->decryption.Seek (aligned);
            cipher->decryption.ProcessData (output.data(), input.data(), span);
        }
        catch (const std::exception&)
        {
            return false;
        }

        // Drops the bytes before position that were read only for alignment, four of them for
        // position 20.
        std::memcpy (target + done, output.data() + (position - aligned), chunk);
        done += chunk;
    }

    return true;
}
} // namespace OndrelEngine
