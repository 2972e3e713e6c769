#include "content_test_files.h"

#include <engine/content/chunk_file.h>
#include <engine/edition.h>

#include <gtest/gtest.h>

#include <random>

#include <string>
#include <vector>

using namespace OndrelEngine;
using content_test::ByteWriter;
using content_test::MemoryFile;

namespace
{
std::string codeText (uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char> ((code >> shift) & 0xff);
    return text;
}

/** Records every chunk as "container/id:size" and refuses the chunk named refuse. */
class RecordingReader final : public ChunkFile
{
public:
    using ChunkFile::ChunkFile;

    bool handleChunk (uint32_t containerType, uint32_t chunkId, uint64_t chunkSize) override
    {
        seen.push_back (codeText (containerType) + "/" + codeText (chunkId) + ":" +
                        std::to_string (chunkSize));

        if (codeText (chunkId) == refuse)
            return false;

        return ChunkFile::handleChunk (containerType, chunkId, chunkSize);
    }

    std::vector<std::string> seen;
    std::string refuse;
};

struct WalkResult
{
    bool ok;
    std::vector<std::string> seen;
    std::string output;
};

WalkResult walk (const std::vector<uint8_t>& bytes, const std::string& refuse = {})
{
    MemoryFile file (bytes);
    RecordingReader reader (&file);
    reader.refuse = refuse;
    testing::internal::CaptureStdout();
    const bool ok = reader.readHeader();
    return {ok, reader.seen, testing::internal::GetCapturedStdout()};
}

ByteWriter wave()
{
    ByteWriter w;
    w.text ("RIFF").u32 (0).text ("WAVE");
    return w;
}

ByteWriter aiff()
{
    ByteWriter w;
    w.bigEndian = true;
    w.text ("FORM").u32 (0).text ("AIFF");
    return w;
}

class ChunkFileTest : public testing::Test
{
protected:
    ~ChunkFileTest() override { setEdition (Edition::drum); }
};

const std::string endedUnexpectedly = "Audio file ended unexpectedly!\n";
} // namespace

TEST_F (ChunkFileTest, WalksEachContainerKind)
{
    // A WAV with a LIST of two chunks inside, an AIFF, and a CAF whose chunks have 12-byte
    // headers and no container type.
    auto riff = wave();
    riff.chunk ("fmt ", 16)
        .text ("LIST")
        .u32 (4 + 8 + 2 + 8 + 4)
        .text ("INFO")
        .chunk ("INAM", 2)
        .chunk ("ICMT", 4)
        .chunk ("data", 8);
    riff.closeContainer();

    auto form = aiff();
    form.chunk ("COMM", 18).chunk ("SSND", 12).closeContainer();

    ByteWriter caf;
    caf.bigEndian = true;
    caf.text ("caff").u32 (0x00010000);
    caf.text ("desc").u64 (32).fill (32).text ("data").u64 (5).fill (5).text ("free").u64 (3).fill (3);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"RIFF", riff.bytes, {"WAVE/fmt :16", "WAVE/LIST:26", "INFO/INAM:2", "INFO/ICMT:4", "WAVE/data:8"}},
        {"FORM", form.bytes, {"AIFF/COMM:18", "AIFF/SSND:12"}},
        // An odd CAF chunk has no pad byte.
        {"caff", caf.bytes, {"caff/desc:32", "caff/data:5", "caff/free:3"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = walk (c.bytes);
        EXPECT_TRUE (result.ok);
        EXPECT_EQ (result.seen, c.expected);
        EXPECT_EQ (result.output, "");
    }
}

TEST_F (ChunkFileTest, TruncationsAndOverrunsFollowTheRulesForEachContainer)
{
    // RIFF size 2 bytes past the end of the file: read to the end, silently.
    auto longRiff = wave();
    longRiff.chunk ("fmt ", 16).chunk ("data", 4).closeContainer (2);

    // An AIFF "SSND" one byte longer than the file: accepted silently.
    auto longSound = aiff();
    longSound.chunk ("COMM", 18).text ("SSND").u32 (9).fill (8).closeContainer();

    // Any other chunk one byte short ends the walk with a message; the chunks before it stand.
    auto longComm = aiff();
    longComm.chunk ("MARK", 2).text ("COMM").u32 (19).fill (18).closeContainer();

    // A chunk that claims far more than the file (as a signed size, negative) ends the walk too.
    auto hugeChunk = wave();
    hugeChunk.chunk ("fmt ", 16).text ("data").u32 (0xfffffff8u).fill (40).closeContainer();

    // A CAF size that is negative in its low half ends the walk instead of moving backwards.
    ByteWriter negativeCaf;
    negativeCaf.bigEndian = true;
    negativeCaf.text ("caff")
        .u32 (0x00010000)
        .text ("desc")
        .u64 (4)
        .fill (4)
        .text ("free")
        .u64 (0xfffffff0u)
        .fill (64);

    // A CAF data chunk of unknown size (all bits set) reaches to the end of the file.
    ByteWriter openCaf;
    openCaf.bigEndian = true;
    openCaf.text ("caff")
        .u32 (0x00010000)
        .text ("desc")
        .u64 (4)
        .fill (4)
        .text ("data")
        .u64 (~0ull)
        .fill (100);

    // The file is cut inside the header of the second chunk.
    auto cutHeader = wave();
    cutHeader.chunk ("fmt ", 16).text ("da");
    cutHeader.closeContainer (100);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        std::vector<std::string> expected;
        std::string output;
    };
    const Case cases[] = {
        {"RIFF size past the file", longRiff.bytes, true, {"WAVE/fmt :16", "WAVE/data:4"}, ""},
        {"SSND one byte over", longSound.bytes, true, {"AIFF/COMM:18", "AIFF/SSND:9"}, ""},
        {"COMM one byte over", longComm.bytes, true, {"AIFF/MARK:2"}, endedUnexpectedly},
        {"huge chunk size", hugeChunk.bytes, true, {"WAVE/fmt :16"}, endedUnexpectedly},
        {"negative CAF size", negativeCaf.bytes, true, {"caff/desc:4"}, endedUnexpectedly},
        {"CAF size unknown", openCaf.bytes, true, {"caff/desc:4", "caff/data:100"}, ""},
        {"cut in a chunk header", cutHeader.bytes, true, {"WAVE/fmt :16"}, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = walk (c.bytes);
        EXPECT_EQ (result.ok, c.ok);
        EXPECT_EQ (result.seen, c.expected);
        EXPECT_EQ (result.output, c.output);
    }
}

TEST_F (ChunkFileTest, RefusesWhatIsNotAChunkFile)
{
    auto tinyList = wave();
    tinyList.chunk ("fmt ", 16)
        .text ("LIST")
        .u32 (8)
        .text ("INFO")
        .fill (4)
        .chunk ("data", 4)
        .closeContainer();

    auto refused = wave();
    refused.chunk ("fmt ", 16).chunk ("data", 4).chunk ("smpl", 4).closeContainer();

    // Containers nested far deeper than any real file: refused, never a deep recursion.
    ByteWriter deep;
    deep.text ("RIFF").u32 (0).text ("WAVE");
    for (int level = 0; level < 4000; ++level)
        deep.text ("LIST").u32 (static_cast<uint32_t> (12 * (4000 - level) + 4)).text ("INFO");
    deep.chunk ("data", 4).closeContainer();

    ByteWriter sizeEleven;
    sizeEleven.text ("RIFF").u32 (3).text ("WAV");

    ByteWriter notAudio;
    notAudio.text ("OggS").fill (40);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string refuse;
        std::vector<std::string> expected;
        std::string output;
    };
    const Case cases[] = {
        {"empty file", {}, "", {}, ""},
        {"eleven bytes", sizeEleven.bytes, "", {}, ""},
        {"eleven bytes claiming more",
         ByteWriter{false, {'R', 'I', 'F', 'F', 100, 0, 0, 0, 'W', 'A', 'V'}}.bytes,
         "",
         {},
         endedUnexpectedly},
        {"unknown signature", notAudio.bytes, "", {}, "Audio file header not recognized!\n"},
        {"LIST below 12 bytes",
         tinyList.bytes,
         "",
         {"WAVE/fmt :16", "WAVE/LIST:8"},
         "Audio file chunk could not be read!\n"},
        {"handler refuses",
         refused.bytes,
         "data",
         {"WAVE/fmt :16", "WAVE/data:4"},
         "Audio file chunk could not be read!\n"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = walk (c.bytes, c.refuse);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.seen, c.expected);
        EXPECT_EQ (result.output, c.output);
    }

    const auto deepResult = walk (deep.bytes);
    EXPECT_FALSE (deepResult.ok);
    EXPECT_EQ (deepResult.seen.size(), static_cast<size_t> (ChunkFile::maxNesting));
}

TEST_F (ChunkFileTest, OddChunksRealignOnTheNextIdentifierAsEachEditionReadsIt)
{
    // An odd chunk followed by a stray non-zero byte, then an identifier one byte later.
    auto strayInWave = wave();
    strayInWave.chunk ("fmt ", 3).fill (1, 0x7f).chunk ("data", 4).closeContainer();
    auto strayInAiff = aiff();
    strayInAiff.chunk ("COMM", 3).fill (1, 0x7f).chunk ("SSND", 12).closeContainer();
    // A proper zero pad byte, in both byte orders.
    auto paddedWave = wave();
    paddedWave.chunk ("fmt ", 3).fill (1, 0).chunk ("data", 4).closeContainer();
    auto paddedAiff = aiff();
    paddedAiff.chunk ("COMM", 3).fill (1, 0).chunk ("SSND", 12).closeContainer();
    // No pad byte at all: the identifier follows at once.
    auto unpaddedWave = wave();
    unpaddedWave.chunk ("fmt ", 3).chunk ("data", 4).closeContainer();
    // The fourth byte after the stray one is a digit: the play edition takes it as an identifier
    // character, the drum edition only takes letters and the blank.
    auto digitId = wave();
    digitId.chunk ("fmt ", 3).fill (1, 0x7f).chunk ("ds64", 4).closeContainer();

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::string> drum;
        std::vector<std::string> play;
    };
    const std::vector<std::string> wavePair{"WAVE/fmt :3", "WAVE/data:4"};
    const std::vector<std::string> aiffPair{"AIFF/COMM:3", "AIFF/SSND:12"};
    // Read without the pad byte, the next identifier takes the stray byte and its size field an
    // identifier character: a size far past the file, which ends the walk.
    const Case cases[] = {
        {"stray byte in WAV", strayInWave.bytes, wavePair, wavePair},
        {"stray byte in AIFF", strayInAiff.bytes, {"AIFF/COMM:3"}, aiffPair},
        {"zero pad in WAV", paddedWave.bytes, wavePair, wavePair},
        {"zero pad in AIFF", paddedAiff.bytes, aiffPair, aiffPair},
        {"no pad in WAV", unpaddedWave.bytes, wavePair, wavePair},
        {"digit ends the identifier", digitId.bytes, {"WAVE/fmt :3"}, {"WAVE/fmt :3", "WAVE/ds64:4"}},
    };

    for (const auto& c : cases)
    {
        for (const auto edition : {Edition::drum, Edition::play})
        {
            SCOPED_TRACE (testing::Message() << c.name << (edition == Edition::play ? " (play)" : " (drum)"));
            setEdition (edition);
            const auto result = walk (c.bytes);
            const auto& expected = edition == Edition::play ? c.play : c.drum;
            EXPECT_TRUE (result.ok);
            EXPECT_EQ (result.seen, expected);
            const bool misaligned = expected.size() == 1;
            EXPECT_EQ (result.output, misaligned && edition == Edition::drum ? endedUnexpectedly : "");
        }
    }
}

TEST_F (ChunkFileTest, PlayEditionIsSilentAndStricterAboutContainersPastTheFile)
{
    setEdition (Edition::play);

    struct Case
    {
        const char* name;
        int64_t sizePastFile;
        bool ok;
    };
    const Case cases[] = {{"exact", 0, true},
                          {"2 past", 2, true},
                          {"12 past", 12, true},
                          {"13 past", 13, false},
                          {"far past", 100000, false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto riff = wave();
        riff.chunk ("fmt ", 16).chunk ("data", 4).closeContainer (c.sizePastFile);
        const auto result = walk (riff.bytes);
        EXPECT_EQ (result.ok, c.ok);
        EXPECT_EQ (result.output, "");
        if (c.ok)
        {
            EXPECT_EQ (result.seen, (std::vector<std::string>{"WAVE/fmt :16", "WAVE/data:4"}));
        }
    }

    // The drum edition's messages stay unprinted.
    auto longComm = aiff();
    longComm.chunk ("MARK", 2).text ("COMM").u32 (19).fill (18).closeContainer();
    EXPECT_EQ (walk (longComm.bytes).output, "");
    ByteWriter notAudio;
    notAudio.text ("OggS").fill (40);
    EXPECT_EQ (walk (notAudio.bytes).output, "");
    auto refused = wave();
    refused.chunk ("fmt ", 16).closeContainer();
    const auto refusal = walk (refused.bytes, "fmt ");
    EXPECT_FALSE (refusal.ok);
    EXPECT_EQ (refusal.output, "");
}

TEST_F (ChunkFileTest, ReadBlockStaysWithinTheChunkAndTheFile)
{
    /** Asks for blocks of several sizes inside one chunk. */
    struct BlockReader final : ChunkFile
    {
        using ChunkFile::ChunkFile;

        bool handleChunk (uint32_t, uint32_t, uint64_t chunkSize) override
        {
            const auto size = static_cast<uint32_t> (chunkSize);
            const auto start = getFile()->position();
            whole = readBlock (size) != nullptr;
            getFile()->seek (start);
            past = readBlock (size + 1) != nullptr;
            getFile()->seek (start + 2);
            tail = readBlock (size - 2) != nullptr;
            getFile()->seek (start);
            huge = readBlock (0xffffffffu) != nullptr;
            return true;
        }

        bool whole = false, past = true, tail = false, huge = true;
    };

    // In a chunk that fits the file, and in an "SSND" chunk that claims one byte more than the
    // file holds.
    auto fits = aiff();
    fits.chunk ("SSND", 10).chunk ("MARK", 2).closeContainer();
    auto overrun = aiff();
    overrun.text ("SSND").u32 (11).fill (10).closeContainer();

    for (const auto* bytes : {&fits.bytes, &overrun.bytes})
    {
        MemoryFile file (*bytes);
        BlockReader reader (&file);
        EXPECT_TRUE (reader.readHeader());
        EXPECT_EQ (reader.whole, bytes == &fits.bytes);
        EXPECT_FALSE (reader.past);
        EXPECT_EQ (reader.tail, bytes == &fits.bytes);
        EXPECT_FALSE (reader.huge);
    }
}

TEST_F (ChunkFileTest, EveryTruncationAndCorruptionOfAFileIsWalkedSafely)
{
    auto riff = wave();
    riff.chunk ("fmt ", 16)
        .text ("LIST")
        .u32 (4 + 8 + 3 + 1)
        .text ("INFO")
        .chunk ("INAM", 3)
        .fill (1, 0)
        .chunk ("data", 40)
        .chunk ("smpl", 9)
        .fill (1, 0);
    riff.closeContainer();
    auto form = aiff();
    form.chunk ("COMM", 18).chunk ("MARK", 5).fill (1, 0).chunk ("SSND", 64).closeContainer();
    ByteWriter caf;
    caf.bigEndian = true;
    caf.text ("caff").u32 (0x00010000).text ("desc").u64 (32).fill (32).text ("data").u64 (50).fill (50);

    for (const auto* whole : {&riff.bytes, &form.bytes, &caf.bytes})
    {
        const auto complete = walk (*whole);
        ASSERT_TRUE (complete.ok);

        // Cut at every length: whatever is walked is the start of what the whole file holds.
        for (size_t length = 0; length <= whole->size(); ++length)
        {
            SCOPED_TRACE (testing::Message() << "cut to " << length << " of " << whole->size());
            const auto cut = walk (
                std::vector<uint8_t> (whole->begin(), whole->begin() + static_cast<ptrdiff_t> (length)));
            ASSERT_LE (cut.seen.size(), complete.seen.size());
            for (size_t i = 0; i < cut.seen.size(); ++i)
                EXPECT_EQ (cut.seen[i], complete.seen[i]);
        }

        // Bytes overwritten at random after the signature: any outcome but a crash or a hang.
        std::mt19937 generator (static_cast<uint32_t> (whole->size()));
        for (int round = 0; round < 300; ++round)
        {
            auto damaged = *whole;
            for (int hits = 0; hits < 4; ++hits)
                damaged[4 + generator() % (damaged.size() - 4)] = static_cast<uint8_t> (generator());
            walk (damaged);
        }
    }
}
