#include <engine/content/encrypted_blob_file_reader.h>

#include <crypto++/aes.h>
#include <crypto++/modes.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace OndrelEngine;
namespace fs = std::filesystem;

namespace
{
/** The content key of the tests: SONIVAULT_TEST_CONTENT_KEY (32 hexadecimal digits) when set, so
    that a run can use an installation's key, else one made from a fixed seed. */
ContentKey testKey()
{
    if (const char* text = std::getenv ("SONIVAULT_TEST_CONTENT_KEY");
        text != nullptr && std::string (text).size() == 32)
    {
        std::array<uint8_t, 16> bytes{};
        for (size_t i = 0; i < 16; ++i)
            bytes[i] = static_cast<uint8_t> (std::stoul (std::string (text + 2 * i, 2), nullptr, 16));
        return ContentKey (bytes);
    }

    std::mt19937 generator (20240611u);
    return ContentKey::fromWords (generator(), generator(), generator(), generator());
}

std::vector<uint8_t> seededBytes (size_t count, uint32_t seed)
{
    std::mt19937 generator (seed);
    std::vector<uint8_t> bytes (count);
    for (auto& byte : bytes)
        byte = static_cast<uint8_t> (generator());
    return bytes;
}

/** A content's logical bytes: the magic, then seeded bytes. */
std::vector<uint8_t> logicalPart1 (size_t count, uint32_t seed = 1)
{
    auto bytes = seededBytes (count, seed);
    const uint32_t magic = contentBlobMagic;
    for (size_t i = 0; i < 4 && i < count; ++i)
        bytes[i] = static_cast<uint8_t> (magic >> (8 * i));
    return bytes;
}

void writeFile (const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
}

/** Part 1 as the content tool stores it: the counter-mode ciphertext, then the counter block. */
std::vector<uint8_t> encipher (const std::vector<uint8_t>& plain, const ContentKey& key, uint32_t ivSeed = 7)
{
    auto iv = seededBytes (16, ivSeed);
    // A counter block near the top of its low word: deciphering must carry into the next byte.
    iv[15] = 0xf0;
    iv[14] = 0xff;
    CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption encryption;
    encryption.SetKeyWithIV (key.data(), ContentKey::size, iv.data(), iv.size());
    std::vector<uint8_t> file (plain.size());
    encryption.ProcessData (file.data(), plain.data(), plain.size());
    file.insert (file.end(), iv.begin(), iv.end());
    return file;
}

class BlobReaderTest : public testing::Test
{
protected:
    BlobReaderTest()
    {
        folder = fs::temp_directory_path() / ("blob-reader-" + std::to_string (::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all (folder);
        fs::create_directories (folder);
    }

    ~BlobReaderTest() override { fs::remove_all (folder); }

    /** Writes both parts under stem (a path below the folder) and returns part 1's path. */
    std::string makeContent (const std::string& stem, const std::vector<uint8_t>& part1,
                             const std::vector<uint8_t>& part2, bool cipher)
    {
        const auto base = folder / stem;
        fs::create_directories (base.parent_path());
        writeFile (base.string() + "_part1.blob", cipher ? encipher (part1, key) : part1);
        writeFile (base.string() + "_part2.blob", part2);
        return base.string() + "_part1.blob";
    }

    fs::path folder;
    ContentKey key = testKey();
};
} // namespace

TEST_F (BlobReaderTest, ReadsSpansOfBothPartsAsOneByteSequence)
{
    // Part 1 a little over two deciphering steps, so that chunked reads are seen.
    const size_t l1 = 2 * EncryptedBlobFileReader::decipherChunk + 1000;
    const auto part1 = logicalPart1 (l1);
    const auto part2 = seededBytes (5000, 2);
    std::vector<uint8_t> logical = part1;
    logical.insert (logical.end(), part2.begin(), part2.end());

    struct Span
    {
        const char* name;
        uint64_t offset;
        uint32_t size;
        bool ok;
    };
    const Span spans[] = {
        {"magic", 0, 4, true},
        {"one block from 16", 16, 16, true},
        {"unaligned inside a block", 5, 7, true},
        {"one step at an aligned offset", 16 * 1000, EncryptedBlobFileReader::decipherChunk, true},
        {"one byte more: two steps", 16 * 1000, EncryptedBlobFileReader::decipherChunk + 1, true},
        {"unaligned over two steps", 3, 2 * EncryptedBlobFileReader::decipherChunk - 5, true},
        {"ending exactly at the end of part 1", l1 - 100, 100, true},
        {"the last byte of part 1", l1 - 1, 1, true},
        {"starting exactly at part 2", l1, 100, true},
        {"all of part 2", l1, 5000, true},
        {"zero bytes", 77, 0, true},
        {"zero bytes far past the end", 1u << 30, 0, true},
        {"crossing from part 1 into part 2", l1 - 10, 20, false},
        {"past the end of part 2", l1 + 4990, 20, false},
        {"far past the end", uint64_t{1} << 62, 16, false},
        {"the largest offset", UINT64_MAX, 1, false},
    };

    for (const bool cipher : {true, false})
    {
        EncryptedBlobFileReader reader;
        ASSERT_TRUE (reader.open (makeContent (cipher ? "sealed" : "plain", part1, part2, cipher), key));

        for (const auto& span : spans)
        {
            SCOPED_TRACE (testing::Message() << span.name << (cipher ? " (enciphered)" : " (plain)"));
            std::vector<uint8_t> got (span.size + 8u, 0xee);
            EXPECT_EQ (reader.read (got.data() + 4, span.offset, span.size), span.ok);

            // Nothing is written outside the destination, and a failed read leaves the next read
            // of the same reader working.
            EXPECT_EQ (got[0], 0xee);
            EXPECT_EQ (got[got.size() - 1], 0xee);

            if (span.ok && span.size > 0)
            {
                EXPECT_TRUE (std::equal (got.begin() + 4, got.begin() + 4 + span.size,
                                         logical.begin() + static_cast<ptrdiff_t> (span.offset)));
            }

            uint8_t first[4] = {};
            ASSERT_TRUE (reader.read (first, 0, 4));
            EXPECT_TRUE (std::equal (first, first + 4, logical.begin()));
        }
    }
}

TEST_F (BlobReaderTest, RandomReadsMatchThePlainBytes)
{
    const auto part1 = logicalPart1 (300000, 3);
    const auto part2 = seededBytes (1000, 4);
    EncryptedBlobFileReader reader;
    ASSERT_TRUE (reader.open (makeContent ("random", part1, part2, true), key));

    std::mt19937 generator (99);
    for (int i = 0; i < 500; ++i)
    {
        const auto offset = generator() % part1.size();
        const auto size =
            static_cast<uint32_t> (1 + generator() % std::min<size_t> (70000, part1.size() - offset));
        std::vector<uint8_t> got (size);
        ASSERT_TRUE (reader.read (got.data(), offset, size)) << offset << " " << size;
        ASSERT_TRUE (std::equal (got.begin(), got.end(), part1.begin() + static_cast<ptrdiff_t> (offset)))
            << offset << " " << size;
    }
}

TEST_F (BlobReaderTest, OpenRefusesWhatItCannotRead)
{
    const auto part1 = logicalPart1 (4096);
    const auto part2 = seededBytes (64, 5);
    const auto good = makeContent ("Good", part1, part2, true);

    // The same stem with the suffix in capitals, and other names.
    writeFile (folder / "Good_PART1.BLOB", encipher (part1, key));
    writeFile (folder / "Good_PART2.BLOB", part2);
    writeFile (folder / "other.blob", encipher (part1, key));
    writeFile (folder / "alone_part1.blob", encipher (part1, key));
    // Too short: three plain bytes of the magic, and an enciphered magic without its whole
    // counter block.
    writeFile (folder / "tiny_part1.blob", {0x67, 0x45, 0xb1});
    writeFile (folder / "tiny_part2.blob", part2);
    auto cut = encipher (part1, key);
    cut.resize (19);
    writeFile (folder / "cut_part1.blob", cut);
    writeFile (folder / "cut_part2.blob", part2);
    // Not content at all: deciphered, the first word is not the magic.
    writeFile (folder / "noise_part1.blob", seededBytes (4096, 6));
    writeFile (folder / "noise_part2.blob", part2);

    std::mt19937 generator (31337);
    const auto wrongKey = ContentKey::fromWords (generator(), generator(), generator(), generator());

    struct Case
    {
        const char* name;
        std::string path;
        const ContentKey* key;
    };
    const Case cases[] = {
        {"capital suffix", (folder / "Good_PART1.BLOB").string(), &key},
        {"not a part 1", (folder / "other.blob").string(), &key},
        {"no suffix at all", "", &key},
        {"part 2 missing", (folder / "alone_part1.blob").string(), &key},
        {"no such file", (folder / "missing_part1.blob").string(), &key},
        {"three bytes", (folder / "tiny_part1.blob").string(), &key},
        {"counter block cut", (folder / "cut_part1.blob").string(), &key},
        {"not content", (folder / "noise_part1.blob").string(), &key},
        {"wrong key", good, &wrongKey},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EncryptedBlobFileReader reader;
        EXPECT_FALSE (reader.open (c.path, *c.key));
        uint8_t byte = 0;
        EXPECT_FALSE (reader.read (&byte, 0, 1));
        EXPECT_FALSE (reader.read (&byte, 0, 0));
        EXPECT_EQ (reader.getPath(), "");
    }
}

TEST_F (BlobReaderTest, OpensOnceAndTellsPlainFromEncipheredByTheMagic)
{
    const auto part1 = logicalPart1 (1000);
    const auto part2 = seededBytes (100, 8);
    const auto first = makeContent ("first", part1, part2, true);
    const auto second = makeContent ("second", logicalPart1 (1000, 9), seededBytes (100, 10), false);

    EncryptedBlobFileReader reader;
    ASSERT_TRUE (reader.open (first, key));
    EXPECT_FALSE (reader.open (second, key));
    EXPECT_FALSE (reader.open (first, key));
    EXPECT_EQ (reader.getPath(), first);

    std::vector<uint8_t> got (1000);
    ASSERT_TRUE (reader.read (got.data(), 0, 1000));
    EXPECT_EQ (got, part1);

    // A plain part 1 followed by 16 bytes that could pass for a counter block is still plain: its
    // length is the whole file, so the 16 bytes are content and part 2 starts after them.
    auto withTail = part1;
    const auto tail = seededBytes (16, 11);
    withTail.insert (withTail.end(), tail.begin(), tail.end());
    EncryptedBlobFileReader plain;
    ASSERT_TRUE (plain.open (makeContent ("tailed", withTail, part2, false), key));
    std::vector<uint8_t> end (16);
    ASSERT_TRUE (plain.read (end.data(), 1000, 16));
    EXPECT_EQ (end, tail);
    std::vector<uint8_t> start (4);
    ASSERT_TRUE (plain.read (start.data(), 1016, 4));
    EXPECT_TRUE (std::equal (start.begin(), start.end(), part2.begin()));
}

TEST_F (BlobReaderTest, EveryPart1InThePathBecomesPart2)
{
    // The folder's name carries the suffix too: part 2 lies in the folder renamed alike.
    const auto part1 = logicalPart1 (500);
    const auto part2 = seededBytes (50, 12);
    fs::create_directories (folder / "kit_part1.blob");
    fs::create_directories (folder / "kit_part2.blob");
    writeFile (folder / "kit_part1.blob" / "drums_part1.blob", encipher (part1, key));
    writeFile (folder / "kit_part2.blob" / "drums_part2.blob", part2);
    // A decoy part 2 beside part 1, which must not be read.
    writeFile (folder / "kit_part1.blob" / "drums_part2.blob", seededBytes (50, 13));

    EncryptedBlobFileReader reader;
    ASSERT_TRUE (reader.open ((folder / "kit_part1.blob" / "drums_part1.blob").string(), key));
    std::vector<uint8_t> got (50);
    ASSERT_TRUE (reader.read (got.data(), 500, 50));
    EXPECT_EQ (got, part2);
}

TEST_F (BlobReaderTest, ThreadsSharingAReaderEachGetTheirOwnBytes)
{
    const auto part1 = logicalPart1 (200000, 14);
    const auto part2 = seededBytes (200000, 15);
    EncryptedBlobFileReader reader;
    ASSERT_TRUE (reader.open (makeContent ("shared", part1, part2, true), key));

    // A loading thread reading part 1 and a streaming thread reading part 2, at once: without the
    // reader's lock they would share one deciphering buffer and keystream position.
    std::vector<int> mismatches (4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back (
            [&, t]
            {
                std::mt19937 generator (static_cast<uint32_t> (t));
                const auto& source = t % 2 == 0 ? part1 : part2;
                const uint64_t base = t % 2 == 0 ? 0 : part1.size();
                std::vector<uint8_t> got (4096);

                for (int i = 0; i < 300; ++i)
                {
                    const auto offset = generator() % (source.size() - got.size());
                    if (!reader.read (got.data(), base + offset, static_cast<uint32_t> (got.size())) ||
                        !std::equal (got.begin(), got.end(),
                                     source.begin() + static_cast<ptrdiff_t> (offset)))
                        ++mismatches[static_cast<size_t> (t)];
                }
            });
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (mismatches, std::vector<int> (4, 0));
}
