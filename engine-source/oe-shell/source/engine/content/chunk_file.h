#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace OndrelEngine
{
class File;

/** Walks the chunk structure of an uncompressed audio file (RIFF/WAVE, FORM/AIFF or AIFC, and
    Core Audio Format) and hands every chunk to handleChunk; a subclass decides what the chunks
    mean. It reads none of the audio itself.

    The file is outside input: every size is checked against the file and the container, a chunk
    whose size cannot be right ends the walk (it never seeks backwards or loops), nesting is
    bounded, and readBlock never reads past the chunk being handled or the file.

    A reader lives for one parse around a file its caller opened and keeps open; readHeader runs
    once. The drum edition prints "Audio file header not recognized!", "Audio file ended
    unexpectedly!" and "Audio file chunk could not be read!" where they apply; the play edition
    prints nothing and is a little stricter about a container running past the end of the file.
*/
class ChunkFile
{
public:
    /** A four-character code as the walker compares it: the first character is the most
        significant byte. */
    static constexpr uint32_t fourCC (const char (&code)[5]) noexcept
    {
        return (static_cast<uint32_t> (static_cast<unsigned char> (code[0])) << 24) |
               (static_cast<uint32_t> (static_cast<unsigned char> (code[1])) << 16) |
               (static_cast<uint32_t> (static_cast<unsigned char> (code[2])) << 8) |
               static_cast<uint32_t> (static_cast<unsigned char> (code[3]));
    }

    /** Containers nested deeper than this (LIST in LIST ...) fail the walk. */
    static constexpr int maxNesting = 16;

    /** file may be null (readHeader then fails); it is not owned. */
    explicit ChunkFile (File* file) noexcept;
    virtual ~ChunkFile();

    //==============================================================================================
    /** Reads and checks the file header from the start of the file, then walks the top-level
        chunks. True when the walk succeeds (a truncated file succeeds with the chunks it holds). */
    virtual bool readHeader();

    /** Walks the chunks in the next size bytes from the file's current position, the 4-byte
        container type first unless the file is CAF. */
    bool readChunks (uint64_t size);

    /** Called for every chunk with the file at the start of its data; may read any part of the
        chunk (the walker seeks past it afterwards). False aborts the walk. The base descends into
        "LIST" and "CAT " containers and accepts every other chunk. */
    virtual bool handleChunk (uint32_t containerType, uint32_t chunkId, uint64_t chunkSize);

    //==============================================================================================
    /** Reads count bytes from the current position into the reader's block (freeing the block
        read before) and returns it; null when the range runs past the chunk being handled or the
        file, or allocation or reading fails. The block stays valid until the next readBlock or the
        reader's destruction. */
    const uint8_t* readBlock (uint32_t count);

    /** Reverses count bytes in place (big-endian fields into native order and back). */
    static void reverseBytes (void* bytes, size_t count) noexcept;

    bool isBigEndian() const noexcept { return bigEndian; }
    bool isLittleEndian() const noexcept { return littleEndian; }
    bool isCafFile() const noexcept { return isCaf; }
    File* getFile() const noexcept { return file; }

protected:
    /** Sizes are big-endian: "FORM" and "caff" files. */
    bool bigEndian = false;
    bool littleEndian = true;
    File* file = nullptr;
    std::unique_ptr<uint8_t[]> block;
    /** 12-byte chunk headers, no container type, no pad bytes. */
    bool isCaf = false;

private:
    /** Where readBlock must stop: the end of the chunk being handled, or of the file. */
    uint64_t readLimit = 0;
    int nesting = 0;

    bool readChunkHeader (uint32_t& chunkId, uint64_t& chunkSize, bool& allOnes);
    bool nextIsPadded();
    void report (const char* message) const;

    ChunkFile (const ChunkFile&) = delete;
    ChunkFile& operator= (const ChunkFile&) = delete;
};
} // namespace OndrelEngine
