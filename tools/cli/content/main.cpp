// sonivault-content: makes, describes, checks and unpacks an instrument plug-in's content files.
// Free of JUCE: it reads audio through the engine's own chunk walker and writes the content the
// engine's content manager and content file reader read.

#include <engine/content.h>
#include <engine/content/chunk_file.h>
#include <engine/content/content_location.h>
#include <engine/content/encrypted_blob_file_reader.h>
#include <engine/content/file_impl.h>
#include <engine/content/lossless_block_decoder.h>
#include <engine/content/lossless_block_encoder.h>

#include <crypto++/aes.h>
#include <crypto++/modes.h>
#include <crypto++/osrng.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace OndrelEngine;

namespace
{
// Written in lower case, because make lowers a file's extension before comparing; extract appends
// it to the instrument's name.
constexpr const char* instrumentExtension = ".instrument";
/** Milliseconds of each sample's start kept in the enciphered part. */
constexpr int startMilliseconds = 250;
// The most points an overview has; a sample with fewer frames gets one point per frame.
constexpr int overviewPoints = 256;
constexpr uint64_t maxPart1Bytes = uint64_t (1) << 32;

// Status 2 sets a wrong command line apart from a command that failed, which gives 1.
int usage()
{
    std::cerr << "usage: sonivault-content make [--lossless] <folder> <stem>\n"
                 "       sonivault-content info <stem>\n"
                 "       sonivault-content verify <stem>\n"
                 "       sonivault-content extract <stem> <instrument> <output folder>\n"
                 "<stem> is the content's path without \"_part1.blob\"; its key is <stem>.key\n"
                 "(made by make when missing) unless SONIVAULT_CONTENT_KEY is set. --lossless stores\n"
                 "16-bit mono and stereo samples as lossless blocks.\n";
    return 2;
}

// Writes little-endian whatever the machine's own order: 0x1234 is stored as 34 12. The put
// functions never grow the vector, so the caller must have sized it to hold the whole value.
void put16 (std::vector<uint8_t>& out, size_t at, uint16_t value)
{
    out[at] = static_cast<uint8_t> (value);
    out[at + 1] = static_cast<uint8_t> (value >> 8);
}

void put32 (std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t> (value >> (8 * i));
}

// The low half goes first, which keeps all eight bytes little-endian.
void put64 (std::vector<uint8_t>& out, size_t at, uint64_t value)
{
    put32 (out, at, static_cast<uint32_t> (value));
    put32 (out, at + 4, static_cast<uint32_t> (value >> 32));
}

// An empty file counts as read and gives an empty text, so a caller that needs content must test
// for that. A file that cannot be opened leaves the stream failed without end of file, and the
// answer is false.
bool readWhole (const fs::path& path, std::string& text)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return static_cast<bool> (in) || in.eof();
}

// Replaces any file already at the path. A size of 0 leaves an empty file, which is what make
// writes as part 2 when no sample has a tail.
bool writeWhole (const fs::path& path, const void* bytes, size_t size)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (static_cast<const char*> (bytes), static_cast<std::streamsize> (size));
    return static_cast<bool> (out);
}

//==================================================================================================
/** A WAVE file's format and where its audio lies. */
class WaveReader final : public ChunkFile
{
public:
    using ChunkFile::ChunkFile;

    // Picks up the format and the place of the audio as the chunks go by, and leaves other chunks
    // to the base class. The audio itself is not read here; readWave does that once the format has
    // been accepted.
    bool handleChunk (uint32_t containerType, uint32_t chunkId, uint64_t chunkSize) override
    {
        // The fields below reach up to byte 15, so a shorter format chunk is not taken.
        if (chunkId == fourCC ("fmt ") && chunkSize >= 16)
        {
            // 40 bytes cover the extensible form of the chunk; anything longer is not needed.
            const uint8_t* f = readBlock (static_cast<uint32_t> (std::min<uint64_t> (chunkSize, 40)));

            if (f == nullptr)
                return false;

            // The fields are put together as little-endian; readWave refuses big-endian files
            // after the walk, so values misread from one are not used.
            tag = static_cast<uint16_t> (f[0] | (f[1] << 8));
            channels = static_cast<uint16_t> (f[2] | (f[3] << 8));
            // The top byte is widened to unsigned first, because shifting a byte of 0x80 or more
            // by 24 would not fit a signed int.
            rate = static_cast<uint32_t> (f[4] | (f[5] << 8) | (f[6] << 16) | (uint32_t (f[7]) << 24));
            bits = static_cast<uint16_t> (f[14] | (f[15] << 8));

            // WAVE_FORMAT_EXTENSIBLE: the sub-format's first two bytes are the format tag.
            if (tag == 0xfffe && chunkSize >= 26)
                tag = static_cast<uint16_t> (f[24] | (f[25] << 8));

            return true;
        }

        if (chunkId == fourCC ("data"))
        {
            // The file stands at the chunk's first audio byte here, so this position is the one to
            // seek back to.
            dataOffset = file->position();
            dataBytes = chunkSize;
            return true;
        }

        return ChunkFile::handleChunk (containerType, chunkId, chunkSize);
    }

    // 1 is integer PCM and 3 is floating point, the two kinds readWave accepts.
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;
    uint32_t rate = 0;
    uint64_t dataOffset = 0;
    // The size the chunk header claims, which may exceed what the file holds. It stays 0 when no
    // data chunk was met, and readWave takes that as no audio.
    uint64_t dataBytes = 0;
};

// One WAVE file held whole in memory until make has laid out its head, tail and overview.
struct Sample
{
    // Relative to the source folder, with forward slashes; this is the name stored in the sample
    // index.
    std::string path;
    // Interleaved frames, byte for byte as in the file.
    std::vector<uint8_t> audio;
    int32_t frames = 0;
    float rate = 0.0f;
    uint16_t channels = 0;
    // Bits per value: 16 or 24 for integers, 32 for floats.
    int16_t format = 0;
};

// Fills everything but the path, which the caller sets. The error text is worded to follow the
// file's name in a message.
bool readWave (const fs::path& file, Sample& sample, std::string& error)
{
    FileImpl input;

    if (!input.open (file.string()))
    {
        error = "cannot be read";
        return false;
    }

    WaveReader reader (&input);

    if (!reader.readHeader() || reader.isBigEndian() || reader.isCafFile() || reader.dataBytes == 0)
    {
        error = "is not a WAVE file with audio";
        return false;
    }

    const bool pcm = reader.tag == 1 && (reader.bits == 16 || reader.bits == 24);
    const bool floats = reader.tag == 3 && reader.bits == 32;

    if ((!pcm && !floats) || reader.channels < 1 || reader.channels > 8 || reader.rate == 0)
    {
        error = "is not 16- or 24-bit PCM or 32-bit float, 1 to 8 channels";
        return false;
    }

    // A stereo 24-bit frame is 2 * 24 / 8 = 6 bytes.
    const uint64_t frameBytes = uint64_t (reader.channels) * reader.bits / 8;
    // The division drops an incomplete last frame: 1003 bytes of 4-byte frames give 250 frames,
    // and the last 3 bytes are left out.
    const uint64_t frames = reader.dataBytes / frameBytes;

    // The frame count must fit the signed 32-bit field of Sample, and the byte count the 32-bit
    // length passed to read.
    if (frames == 0 || frames > uint64_t (INT32_MAX) || frames * frameBytes > UINT32_MAX)
    {
        error = "holds no frames or too many";
        return false;
    }

    sample.audio.resize (static_cast<size_t> (frames * frameBytes));

    // The chunk walk has moved the file position, so the audio is sought again. The read fails
    // when the header promised more bytes than the file has.
    if (!input.seek (reader.dataOffset) ||
        !input.read (sample.audio.data(), static_cast<uint32_t> (sample.audio.size())))
    {
        error = "ends before its audio does";
        return false;
    }

    sample.frames = static_cast<int32_t> (frames);
    sample.rate = static_cast<float> (reader.rate);
    sample.channels = reader.channels;
    sample.format = static_cast<int16_t> (reader.bits);
    return true;
}

// The index counts single values, not frames: channel c of frame f is at f * channels + c. Integer
// formats give -1 up to just under 1.
float valueAt (const Sample& sample, size_t index)
{
    const uint8_t* p = sample.audio.data();

    switch (sample.format)
    {
        case 16:
            // The cast to int16_t restores the sign: the bytes 00 80 make 0x8000, which is -32768
            // and so -1.0.
            return static_cast<float> (static_cast<int16_t> (p[2 * index] | (p[2 * index + 1] << 8))) /
                   32768.0f;
        case 24:
        {
            // The three bytes go into the top of a 32-bit word so that their sign bit becomes the
            // word's own. The bytes 00 00 40 make 0x40000000, and dividing by 2^31 gives 0.5.
            const int32_t v =
                static_cast<int32_t> ((uint32_t (p[3 * index]) << 8) | (uint32_t (p[3 * index + 1]) << 16) |
                                      (uint32_t (p[3 * index + 2]) << 24));
            return static_cast<float> (v) / 2147483648.0f;
        }
        default:
        {
            float v = 0.0f;
            std::memcpy (&v, p + 4 * index, 4);
            // NaN and infinity count as silence, because makeOverview rounds the value to an
            // integer and neither has one.
            return std::isfinite (v) ? v : 0.0f;
        }
    }
}

/** The stored overview: header, minimum and maximum of each point, zero bytes up to a multiple of
    four (at least one). */
std::vector<uint8_t> makeOverview (const Sample& sample)
{
    const int points = std::min<int> (overviewPoints, sample.frames);
    // Three header bytes, two bytes per point and at least one zero, rounded up to four: 256
    // points use 515 bytes and take 516, 3 points use 9 and take 12.
    std::vector<uint8_t> out ((2 * size_t (points) + 4 + 3) / 4 * 4, 0);
    out[0] = 1;
    // The point count is split over two bytes: its low four bits sit in the upper half of this one
    // and the rest in the next. 100 points give 4 * 16 + 1 = 65 here and 6 there.
    out[1] = static_cast<uint8_t> ((points % 16) * 16 + 1);
    out[2] = static_cast<uint8_t> (points / 16);

    // Maps -1 to 1 onto 1 to 255 with silence at 128, so a stored level is never 0. 0.5 gives 192,
    // while 1.0 would give 256 and is held at 255.
    auto level = [] (float value)
    {
        const long v = std::lround (128.0 + 128.0 * value);
        return static_cast<uint8_t> (v <= 0 ? 1 : v >= 256 ? 255 : v);
    };

    for (int k = 0; k < points; ++k)
    {
        // Each point starts where the one before it ended, so no frame is skipped. With 1000
        // frames and 256 points, the first covers frames 0 to 2 and the second 3 to 6.
        const size_t first = size_t (sample.frames) * size_t (k) / size_t (points);
        const size_t last = std::max (first + 1, size_t (sample.frames) * size_t (k + 1) / size_t (points));
        // The limits start reversed so that the first value in range replaces both. All channels
        // go into the same pair.
        float low = 1.0f;
        float high = -1.0f;

        for (size_t f = first; f < last; ++f)
            for (size_t c = 0; c < sample.channels; ++c)
            {
                const float v = valueAt (sample, f * sample.channels + c);
                low = std::min (low, v);
                high = std::max (high, v);
            }

        out[3 + 2 * size_t (k)] = level (low);
        out[4 + 2 * size_t (k)] = level (high);
    }

    return out;
}

// Makes a random (version 4) UUID in lower case.
std::string newUuid (CryptoPP::AutoSeededRandomPool& random)
{
    uint8_t bytes[16];
    random.GenerateBlock (bytes, sizeof (bytes));
    // These two lines set the fixed bits of that version: the upper half of byte 6 becomes 4, and
    // the top two bits of byte 8 become 10, so 0xff turns into 0xbf.
    bytes[6] = static_cast<uint8_t> ((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<uint8_t> ((bytes[8] & 0x3f) | 0x80);
    static const char digits[] = "0123456789abcdef";
    std::string text;

    for (int i = 0; i < 16; ++i)
    {
        // Hyphens before these bytes give the usual groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';

        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }

    return text;
}

/** The key of the content at stem: the test variable, else its key file, made when missing. */
bool contentKey (const std::string& stem, bool makeWhenMissing, ContentKey& key)
{
    const auto part1 = stem + "_part1.blob";

    if (ContentLocation::readKey (part1, key))
        return true;

    const auto keyFile = ContentLocation::keyFilePath (part1);

    // A key file that exists but gives no key is left alone even when making, since replacing it
    // would lose the key of any content enciphered with it.
    if (!makeWhenMissing || fs::exists (keyFile))
    {
        std::cerr << "no content key: " << keyFile << " holds none\n";
        return false;
    }

    std::array<uint8_t, ContentKey::size> bytes{};
    CryptoPP::AutoSeededRandomPool random;
    random.GenerateBlock (bytes.data(), bytes.size());
    key = ContentKey (bytes);
    // The local copy of the key bytes is cleared as soon as the key has been made from them.
    std::fill (bytes.begin(), bytes.end(), uint8_t (0));

    // make writes its content only after this succeeds, so a new key that cannot be kept never
    // enciphers anything.
    if (!ContentLocation::writeKeyFile (keyFile, key))
    {
        std::cerr << "cannot write the key file " << keyFile << "\n";
        return false;
    }

    return true;
}

//==================================================================================================
/** Stored lossless: the head holds the block table (count d, the byte offset of each block from
    the tail's start, then the frames per block and the word count) and the first frames as 32-bit
    floats; the tail holds the blocks. */
struct LosslessForm
{
    std::vector<uint8_t> head;
    std::vector<uint8_t> tail;
};

// Subtracting one and masking clears the lowest set bit, so only a single-bit value leaves
// nothing: 8 & 7 is 0, but 6 & 5 is 4. Zero needs its own test.
bool isPowerOfTwo (uint32_t value) noexcept
{
    return value != 0 && (value & (value - 1)) == 0;
}

/** Words of the block that starts at word: its header and packed values; 0 when it cannot be. */
uint32_t blockWords (const std::vector<uint32_t>& words, size_t at, int channels)
{
    // The block's first word carries the value width in its low byte and the frame count in its
    // upper 16 bits.
    const uint32_t width = words[at] & 0xff;
    const auto frames = static_cast<int16_t> (words[at] >> 16);

    if (width < 1 || width > 32 || frames <= 0)
        return 0;

    // Widths that are powers of two share out all 32 bits of a word, others only 30: width 8 packs
    // 4 values in a word, width 12 packs 2.
    const uint32_t perWord = isPowerOfTwo (width) ? 32 / width : 30 / width;
    const uint32_t values = uint32_t (frames) * uint32_t (channels);
    // Five header words plus the packed words, rounded up. 100 stereo frames are 200 values: at
    // width 8 that is 5 + 50 = 55 words, at width 5 with 6 to a word 5 + 34 = 39.
    return 5 + (values + perWord - 1) / perWord;
}

// Needs 16-bit audio, which make checks first. An empty form means the blocks could not be walked,
// and make then stores the sample as plain audio.
LosslessForm makeLossless (const Sample& sample, uint64_t headFrames)
{
    LosslessForm form;
    const size_t count = size_t (sample.frames) * sample.channels;
    std::vector<int32_t> values (count);

    for (size_t i = 0; i < count; ++i)
        values[i] = static_cast<int16_t> (sample.audio[2 * i] | (sample.audio[2 * i + 1] << 8));

    const auto words = LosslessBlockEncoder::encode (values.data(), sample.channels, sample.frames);
    std::vector<uint32_t> starts;

    // Blocks differ in length, so each start is found by stepping over the block before it. A
    // length of 0 has to end the walk, or it would never advance.
    for (size_t at = 0; at < words.size();)
    {
        const uint32_t n = blockWords (words, at, sample.channels);

        if (n == 0)
            return {};

        // Starts are stored in bytes, at 4 to a word: after a first block of 55 words the second
        // starts at 220.
        starts.push_back (static_cast<uint32_t> (at * 4));
        at += n;
    }

    // A sample shorter than the head contributes only the frames it has.
    const uint64_t floatValues = std::min<uint64_t> (headFrames, uint64_t (sample.frames)) * sample.channels;
    // One count, the starts, then two more numbers, each of 4 bytes. With two blocks the starts
    // are at 4 and 8, the frames per block at 12, the word count at 16 and the floats from 20 on.
    form.head.assign ((1 + starts.size() + 2) * 4 + floatValues * 4, 0);
    put32 (form.head, 0, static_cast<uint32_t> (starts.size()));

    for (size_t k = 0; k < starts.size(); ++k)
        put32 (form.head, 4 + 4 * k, starts[k]);

    put32 (form.head, 4 + 4 * starts.size(), LosslessBlockEncoder::defaultBlockFrames);
    put32 (form.head, 8 + 4 * starts.size(), static_cast<uint32_t> (words.size()));
    const size_t floatsAt = (3 + starts.size()) * 4;

    for (size_t i = 0; i < floatValues; ++i)
    {
        // The same scale as valueAt uses for 16-bit audio.
        const float value = static_cast<float> (values[i]) / 32768.0f;
        uint32_t bits = 0;
        std::memcpy (&bits, &value, 4);
        put32 (form.head, floatsAt + 4 * i, bits);
    }

    // The tail holds the blocks of the whole sample, including the frames that the head repeats as
    // floats, so decodeLossless can work from the tail alone.
    form.tail.resize (words.size() * 4);

    for (size_t i = 0; i < words.size(); ++i)
        put32 (form.tail, 4 * i, words[i]);

    return form;
}

//==================================================================================================
int make (const fs::path& folder, const std::string& stem, bool lossless)
{
    if (!fs::is_directory (folder))
    {
        std::cerr << folder.string() << " is not a folder\n";
        return 1;
    }

    std::vector<fs::path> instrumentFiles;
    std::vector<fs::path> waveFiles;

    for (const auto& item : fs::recursive_directory_iterator (folder))
    {
        if (!item.is_regular_file())
            continue;

        // Lowered so that names such as KICK.WAV are found too.
        auto extension = item.path().extension().string();
        std::transform (extension.begin(), extension.end(), extension.begin(),
                        [] (unsigned char c) { return std::tolower (c); });

        // State texts count only directly in the given folder, while WAVE files are taken from any
        // depth.
        if (extension == instrumentExtension && item.path().parent_path() == folder)
            instrumentFiles.push_back (item.path());
        else if (extension == ".wav")
            waveFiles.push_back (item.path());
    }

    // Directory iteration has no fixed order; sorting gives the same folder the same layout each
    // time.
    std::sort (instrumentFiles.begin(), instrumentFiles.end());
    std::sort (waveFiles.begin(), waveFiles.end());

    if (instrumentFiles.empty())
    {
        std::cerr << "no " << instrumentExtension << " state text in " << folder.string() << "\n";
        return 1;
    }

    // Data area of part 1: state texts, the sample index, the heads and the overviews.
    std::vector<uint8_t> data;
    nlohmann::json instruments = nlohmann::json::array();

    for (const auto& file : instrumentFiles)
    {
        std::string text;

        // Only the first character is looked at, the same test that verify applies to the stored
        // text.
        if (!readWhole (file, text) || text.empty() || text[0] != '{')
        {
            std::cerr << file.string() << " is not a state text\n";
            return 1;
        }

        // The offset must be taken before the text is appended. Texts of 300 and 200 bytes get
        // offsets 0 and 300, and the sample index then starts at 500.
        instruments.push_back (
            {{"name", file.stem().string()}, {"at_byte", data.size()}, {"size_bytes", text.size()}});
        data.insert (data.end(), text.begin(), text.end());
    }

    std::vector<Sample> samples;

    for (const auto& file : waveFiles)
    {
        Sample sample;
        std::string error;
        // extract later looks for this exact path in the state text to decide which samples an
        // instrument uses.
        sample.path = fs::relative (file, folder).generic_string();

        // The path is copied into a fixed-size index entry from byte 52 on, so its length has to
        // be bounded.
        if (sample.path.size() >= 252)
        {
            std::cerr << file.string() << ": its path is too long\n";
            return 1;
        }

        if (!readWave (file, sample, error))
        {
            std::cerr << file.string() << " " << error << "\n";
            return 1;
        }

        samples.push_back (std::move (sample));
    }

    const uint64_t indexAt = data.size();
    // The whole index is reserved, filled with zeros, before any head is appended, and its entries
    // are filled in place as the offsets become known. A field left at zero means no tail or plain
    // audio.
    data.resize (data.size() + samples.size() * OEContentManager::sampleEntryBytes, 0);
    std::vector<uint8_t> part2;

    for (size_t k = 0; k < samples.size(); ++k)
    {
        const auto& sample = samples[k];
        // Kept as an offset and not a pointer, because data grows in this loop and may move.
        const size_t entry = static_cast<size_t> (indexAt) + k * OEContentManager::sampleEntryBytes;
        const uint64_t frameBytes = uint64_t (sample.channels) * uint64_t (std::abs (sample.format)) / 8;
        // Rounded up to a whole frame: 44100 Hz gives 11025 frames, and 22050 Hz gives 5513
        // instead of 5512.5.
        const uint64_t headFrames = uint64_t (std::ceil (double (sample.rate) * startMilliseconds / 1000.0));
        LosslessForm form;

        // Other formats are stored as plain audio even when lossless was asked for.
        if (lossless && sample.format == 16 && sample.channels <= 2)
            form = makeLossless (sample, headFrames);

        if (form.tail.empty())
        {
            // A sample of 250 milliseconds or less goes wholly into the head and leaves the tail
            // empty.
            const uint64_t headBytes = std::min<uint64_t> (sample.audio.size(), headFrames * frameBytes);
            form.head.assign (sample.audio.begin(),
                              sample.audio.begin() + static_cast<std::ptrdiff_t> (headBytes));
            form.tail.assign (sample.audio.begin() + static_cast<std::ptrdiff_t> (headBytes),
                              sample.audio.end());
        }
        else
        {
            // Marks the entry as lossless; plain entries keep the 0 from the resize.
            put32 (data, entry + 32, 1);
        }

        // Both sizes go into 32-bit fields of the entry.
        if (form.head.size() > UINT32_MAX || form.tail.size() > UINT32_MAX)
        {
            std::cerr << sample.path << " is too large to store\n";
            return 1;
        }

        // The head begins at the present end of data, so its offset is written before the bytes
        // are appended. The overview below follows the same order.
        put64 (data, entry, data.size());
        put32 (data, entry + 24, static_cast<uint32_t> (form.head.size()));
        data.insert (data.end(), form.head.begin(), form.head.end());

        if (!form.tail.empty())
        {
            // Offsets into part 2 count from the data base too; fixed once part 1's length is known.
            put64 (data, entry + 8, part2.size());
            put32 (data, entry + 28, static_cast<uint32_t> (form.tail.size()));
            part2.insert (part2.end(), form.tail.begin(), form.tail.end());
        }

        const auto overview = makeOverview (sample);
        put64 (data, entry + 16, data.size());
        put32 (data, entry + 36, static_cast<uint32_t> (overview.size()));
        data.insert (data.end(), overview.begin(), overview.end());

        put32 (data, entry + 40, static_cast<uint32_t> (sample.frames));
        uint32_t rateBits = 0;
        // The rate is stored as the bit pattern of a 32-bit float, not as an integer.
        std::memcpy (&rateBits, &sample.rate, 4);
        put32 (data, entry + 44, rateBits);
        put16 (data, entry + 48, sample.channels);
        put16 (data, entry + 50, static_cast<uint16_t> (sample.format));
        std::memcpy (data.data() + entry + 52, sample.path.data(), sample.path.size());
    }

    // A tail's logical offset is part 1's length plus its place in part 2; from the data base
    // that is the data area's length in part 1 plus its place.
    for (size_t k = 0; k < samples.size(); ++k)
    {
        // This pass needs the final size of data, so it comes after the last append. With 1000
        // bytes of data, a tail at place 64 in part 2 gets the offset 1064.
        const size_t entry = static_cast<size_t> (indexAt) + k * OEContentManager::sampleEntryBytes;
        uint32_t tailBytes = 0;
        std::memcpy (&tailBytes, data.data() + entry + 28, 4);

        if (tailBytes != 0)
        {
            uint64_t at = 0;
            std::memcpy (&at, data.data() + entry + 8, 8);
            put64 (data, entry + 8, at + data.size());
        }
    }

    CryptoPP::AutoSeededRandomPool random;
    // Offsets in this index count from the start of the data area, not of the file, so the length
    // of the index text itself does not shift them.
    const nlohmann::json index = {
        {"version", {{"major", 1}, {"minor", 1}, {"patch", 0}}},
        {"uuid", newUuid (random)},
        {"instruments", instruments},
        {"sample_starts_msec", startMilliseconds},
        {"sample_index",
         {{"at_byte", indexAt}, {"size_bytes", samples.size() * OEContentManager::sampleEntryBytes}}},
    };
    // The 8 header bytes count towards the multiple: a text of 300 characters gets 12 blanks,
    // which makes 320 in all. The outer remainder adds none when the length already fits.
    std::string indexText = index.dump();
    // Blanks up to a multiple of 16, as filler after the closing brace.
    indexText.append ((16 - (indexText.size() + 8) % 16) % 16, ' ');

    // Part 1 begins with the magic number and the padded length of the index text, followed by
    // that text and the data area.
    std::vector<uint8_t> part1 (8);
    put32 (part1, 0, contentBlobMagic);
    put32 (part1, 4, static_cast<uint32_t> (indexText.size()));
    part1.insert (part1.end(), indexText.begin(), indexText.end());
    part1.insert (part1.end(), data.begin(), data.end());

    if (part1.size() >= maxPart1Bytes)
    {
        std::cerr << "the content's first part would be larger than 4 GiB\n";
        return 1;
    }

    ContentKey key;

    // Asked for only after all input has been read and laid out, so a folder that is refused
    // leaves no new key file behind.
    if (!contentKey (stem, true, key))
        return 1;

    // A new initial counter for each run, because the key file is used again and counter mode
    // repeats its key stream when both key and counter are the same.
    uint8_t iv[16];
    random.GenerateBlock (iv, sizeof (iv));
    CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption encryption;
    encryption.SetKeyWithIV (key.data(), ContentKey::size, iv, sizeof (iv));
    // Counter mode keeps the length, so the extra 16 bytes are exactly the room for the initial
    // counter, which is appended unenciphered for the reader to use.
    std::vector<uint8_t> enciphered (part1.size() + sizeof (iv));
    encryption.ProcessData (enciphered.data(), part1.data(), part1.size());
    std::memcpy (enciphered.data() + part1.size(), iv, sizeof (iv));

    // Only part 1 is enciphered; the tails in part 2 are written as they stand.
    if (!writeWhole (stem + "_part1.blob", enciphered.data(), enciphered.size()) ||
        !writeWhole (stem + "_part2.blob", part2.data(), part2.size()))
    {
        std::cerr << "cannot write the content files of " << stem << "\n";
        return 1;
    }

    std::cout << "made " << stem << ": " << instrumentFiles.size() << " instruments, " << samples.size()
              << " samples\n";
    return 0;
}

//==================================================================================================
/** An opened content: its reader and the engine's manager over it. */
struct OpenContent
{
    // The adapter points at the reader and the manager is given the adapter's address. The members
    // must stay in this order, and an opened object must not be copied or moved.
    EncryptedBlobFileReader reader;
    BlobAccessAdapter adapter{&reader};
    OEContentManager manager;

    bool open (const std::string& stem)
    {
        ContentKey key;

        // Opening never makes a key, since a new one could not decipher content that already
        // exists.
        if (!contentKey (stem, false, key))
            return false;

        if (!reader.open (stem + "_part1.blob", key))
        {
            std::cerr << "cannot open " << stem << "_part1.blob with its key\n";
            return false;
        }

        manager.setBlobAccess (&adapter);

        // An empty UUID is taken as the sign that no usable index was found.
        if (manager.getUuid().empty())
        {
            std::cerr << stem << " has no valid content index\n";
            return false;
        }

        return true;
    }
};

// Lists what the index says and the size of each state text without reading any audio; verify is
// the command that does.
int info (const std::string& stem)
{
    OpenContent content;

    if (!content.open (stem))
        return 1;

    std::vector<SampleIndexEntry> entries;
    content.manager.readSampleIndex (entries);
    std::cout << "uuid " << content.manager.getUuid() << "\n";

    for (const auto& name : content.manager.getInstrumentNames())
        std::cout << "instrument " << name << " (" << content.manager.getInstrumentMetadata (name).size()
                  << " bytes)\n";

    for (const auto& entry : entries)
        std::cout << "sample " << (entry.path.empty() ? "(malformed)" : entry.path) << " " << entry.frames
                  << " frames " << entry.sampleRate << " Hz " << entry.channels << " ch " << entry.format
                  << " bits" << (entry.encoding == 1 ? " lossless" : "") << "\n";

    std::cout << entries.size() << " samples\n";
    return 0;
}

/** Reads a sample's whole audio (head, then tail); false when any byte cannot be read. */
bool readAudio (OEContentManager& manager, const SampleIndexEntry& entry, std::vector<uint8_t>& audio)
{
    // The buffer is sized anew for each sample, so it can be used again between calls. The sum is
    // made in size_t because the two sizes together may pass 32 bits.
    audio.assign (size_t (entry.headBytes) + entry.tailBytes, 0);
    return (entry.headBytes == 0 || manager.readBlob (audio.data(), entry.dataOffset, entry.headBytes)) &&
           (entry.tailBytes == 0 ||
            manager.readBlob (audio.data() + entry.headBytes, entry.tailOffset, entry.tailBytes));
}

/** The 16-bit frames of a lossless sample, decoded from its tail; false when decoding fails. */
bool decodeLossless (const SampleIndexEntry& entry, const std::vector<uint8_t>& audio,
                     std::vector<uint8_t>& pcm)
{
    // The tail is a run of 32-bit words, so a length that is not a multiple of 4 cannot be one.
    if (entry.channels < 1 || entry.channels > 2 || entry.tailBytes == 0 || entry.tailBytes % 4 != 0)
        return false;

    std::vector<uint32_t> words (entry.tailBytes / 4);
    // readAudio puts the tail right behind the head, so the blocks start at headBytes; the floats
    // in the head are not used.
    std::memcpy (words.data(), audio.data() + entry.headBytes, entry.tailBytes);
    std::vector<float> frames (size_t (entry.frames) * entry.channels);
    LosslessBlockDecoder decoder;
    decoder.decode (frames.data(), entry.channels, entry.frames, 1.0f, words.data(),
                    static_cast<uint32_t> (words.size()));

    if (decoder.hasFailed())
        return false;

    pcm.resize (frames.size() * 2);

    for (size_t i = 0; i < frames.size(); ++i)
    {
        // Undoes the division by 32768. The clamp comes before the cast because 1.0 would give
        // 32768, one more than 16 bits can hold.
        const auto value =
            static_cast<int16_t> (std::lround (std::clamp (frames[i] * 32768.0f, -32768.0f, 32767.0f)));
        pcm[2 * i] = static_cast<uint8_t> (value);
        pcm[2 * i + 1] = static_cast<uint8_t> (static_cast<uint16_t> (value) >> 8);
    }

    return true;
}

// Carries on after a damaged instrument or sample and counts it, so one run reports them all; only
// an unreadable index ends it early.
int verify (const std::string& stem)
{
    OpenContent content;

    if (!content.open (stem))
        return 1;

    int faults = 0;

    for (const auto& name : content.manager.getInstrumentNames())
    {
        const auto text = content.manager.getInstrumentMetadata (name);

        if (text.empty() || text[0] != '{')
        {
            std::cerr << "instrument " << name << ": its state text cannot be read\n";
            ++faults;
        }
    }

    std::vector<SampleIndexEntry> entries;

    if (!content.manager.readSampleIndex (entries))
    {
        std::cerr << "the sample index cannot be read\n";
        return 1;
    }

    std::vector<uint8_t> audio;
    std::vector<uint8_t> overview;

    for (size_t k = 0; k < entries.size(); ++k)
    {
        const auto& entry = entries[k];
        const uint64_t frameBytes = uint64_t (entry.channels) * uint64_t (std::abs (entry.format)) / 8;
        // Sized before the test below, which reads the overview straight into it.
        overview.assign (entry.overviewBytes, 0);

        std::vector<uint8_t> pcm;

        // The order matters: readAudio fills the buffer that the size and decoding tests then use.
        // Plain audio must match its frame count exactly, so 1000 stereo 16-bit frames need 4000
        // bytes. An overview must begin with the 1 that makeOverview writes. A sample counts as
        // one fault however many tests it would fail.
        if (entry.path.empty() || !readAudio (content.manager, entry, audio) ||
            (entry.encoding == 0 && audio.size() != frameBytes * uint64_t (entry.frames)) ||
            (entry.encoding == 1 && !decodeLossless (entry, audio, pcm)) || entry.encoding > 1 ||
            (entry.overviewBytes != 0 &&
             (!content.manager.readBlob (overview.data(), entry.overviewOffset, entry.overviewBytes) ||
              overview[0] != 1)))
        {
            std::cerr << "sample " << k << " " << entry.path << ": cannot be read whole\n";
            ++faults;
        }
    }

    std::cout << content.manager.getInstrumentNames().size() << " instruments and " << entries.size()
              << " samples, " << faults << " faults\n";
    return faults == 0 ? 0 : 1;
}

// Writes a plain 44-byte header and the audio behind it; the audio must already be PCM or float,
// so lossless samples are decoded first.
bool writeWave (const fs::path& path, const SampleIndexEntry& entry, const std::vector<uint8_t>& audio)
{
    const bool floats = entry.format == 32;
    const uint16_t bits = static_cast<uint16_t> (std::abs (entry.format));
    std::vector<uint8_t> header (44, 0);
    std::memcpy (header.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44: 4000 bytes of audio
    // give 4036.
    put32 (header, 4, static_cast<uint32_t> (36 + audio.size()));
    std::memcpy (header.data() + 8, "WAVEfmt ", 8);
    put32 (header, 16, 16);
    put16 (header, 20, floats ? 3 : 1);
    put16 (header, 22, entry.channels);
    put32 (header, 24, static_cast<uint32_t> (entry.sampleRate));
    // Bytes per second: 44100 Hz in 16-bit stereo gives 176400.
    put32 (header, 28, static_cast<uint32_t> (entry.sampleRate) * entry.channels * bits / 8);
    put16 (header, 32, static_cast<uint16_t> (entry.channels * bits / 8));
    put16 (header, 34, bits);
    std::memcpy (header.data() + 36, "data", 4);
    put32 (header, 40, static_cast<uint32_t> (audio.size()));
    header.insert (header.end(), audio.begin(), audio.end());

    // RIFF chunks are padded to an even length, and the pad byte is not counted in the data size.
    // An odd number of mono 24-bit frames needs it.
    if (audio.size() % 2 != 0)
        header.push_back (0);

    return writeWhole (path, header.data(), header.size());
}

int extract (const std::string& stem, const std::string& instrument, const fs::path& output)
{
    OpenContent content;

    if (!content.open (stem))
        return 1;

    const auto names = content.manager.getInstrumentNames();

    // Checked before the output folder is made, so an unknown name leaves nothing on disk.
    if (std::find (names.begin(), names.end(), instrument) == names.end())
    {
        std::cerr << stem << " holds no instrument " << instrument << "\n";
        return 1;
    }

    const auto text = content.manager.getInstrumentMetadata (instrument);
    std::vector<SampleIndexEntry> entries;
    std::error_code error;
    // The error code is not looked at here; without the folder, the write of the state text below
    // fails and is reported.
    fs::create_directories (output, error);

    if (text.empty() || !content.manager.readSampleIndex (entries) ||
        !writeWhole (output / (instrument + instrumentExtension), text.data(), text.size()))
    {
        std::cerr << "cannot extract " << instrument << "\n";
        return 1;
    }

    // The samples the state text names.
    int written = 0;
    std::vector<uint8_t> audio;

    for (const auto& entry : entries)
    {
        // A sample belongs to the instrument when its stored path occurs anywhere in the state
        // text. Entries with no path or an unknown encoding are passed over.
        if (entry.path.empty() || text.find (entry.path) == std::string::npos || entry.encoding > 1)
            continue;

        // Stored paths are relative and stay below the output folder.
        const fs::path relative = fs::path (entry.path).lexically_normal();

        // Normalising has moved any ".." that climbs out to the front, so the first element is
        // enough to test: "a/../../b.wav" becomes "../b.wav" and is skipped.
        if (relative.is_absolute() || relative.empty() || *relative.begin() == "..")
            continue;

        fs::create_directories ((output / relative).parent_path(), error);

        std::vector<uint8_t> pcm;
        bool read = readAudio (content.manager, entry, audio);

        if (read && entry.encoding == 1)
        {
            read = decodeLossless (entry, audio, pcm);
            // From here on audio holds 16-bit PCM for either encoding, which is what writeWave
            // expects.
            audio.swap (pcm);
        }

        // The first failure ends the command, and files written before it stay in the output
        // folder.
        if (!read || !writeWave (output / relative, entry, audio))
        {
            std::cerr << "cannot extract the sample " << entry.path << "\n";
            return 1;
        }

        ++written;
    }

    std::cout << "extracted " << instrument << " and " << written << " samples into " << output.string()
              << "\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);

    // The filesystem, JSON and Crypto++ calls report some failures by throwing; those end here
    // with a message and status 1.
    try
    {
        if (args.size() == 3 && args[0] == "make")
            return make (args[1], args[2], false);
        if (args.size() == 4 && args[0] == "make" && args[1] == "--lossless")
            return make (args[2], args[3], true);
        if (args.size() == 2 && args[0] == "info")
            return info (args[1]);
        if (args.size() == 2 && args[0] == "verify")
            return verify (args[1]);
        if (args.size() == 4 && args[0] == "extract")
            return extract (args[1], args[2], args[3]);
    }
    catch (const std::exception& failure)
    {
        std::cerr << "failed: " << failure.what() << "\n";
        return 1;
    }

    // Reached when neither the command nor its number of arguments matches one of the forms above.
    return usage();
}
