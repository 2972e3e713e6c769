// The instrument plug-ins' content reading: deciphered reads of a content's first file (16 KiB at
// random offsets, 1 MiB in sequence) beside plain pread of the same bytes unenciphered, and the
// lossless block decoder beside turning 16-bit PCM into floats, in frames per second.
//
// The files (64 MiB each) are written to the temporary folder once and read from the page cache,
// so the rows time the reader's own work (positioning, deciphering, copying), not the disk.

#include <engine/content/encrypted_blob_file_reader.h>
#include <engine/content/lossless_block_decoder.h>
#include <engine/content/lossless_block_encoder.h>

#include <benchmark/benchmark.h>
#include <crypto++/aes.h>
#include <crypto++/modes.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace OndrelEngine;
namespace fs = std::filesystem;

// A whole number of both read sizes: a pass in sequence is 4096 reads of 16 KiB or 64 reads of 1
// MiB, with no short read at the end.
constexpr size_t contentBytes = 64u << 20;
constexpr uint32_t randomReadBytes = 16u << 10;
constexpr uint32_t sequentialReadBytes = 1u << 20;

ContentKey benchKey()
{
    // A key of the benchmark's own: deciphering costs the same whatever the key.
    return ContentKey::fromWords (0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543210u);
}

void writeFile (const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
}

/** The content files, made on first use and removed at exit. */
struct ContentFiles
{
    ContentFiles()
    {
        // The process id in the name keeps two runs at the same time apart; otherwise the first to
        // exit would remove the other's files.
        folder = fs::temp_directory_path() / ("oe-content-bench-" + std::to_string (::getpid()));
        fs::create_directories (folder);

        std::vector<uint8_t> logical (contentBytes);
        std::mt19937 generator (5);
        for (auto& byte : logical)
            byte = static_cast<uint8_t> (generator());
        // The magic is laid down lowest byte first (shifts of 0, 8, 16 and 24), over the random
        // bytes. It has to go in before the enciphering below, so that the sealed and the plain
        // file hold the same logical content.
        const uint32_t magic = contentBlobMagic;
        for (size_t i = 0; i < 4; ++i)
            logical[i] = static_cast<uint8_t> (magic >> (8 * i));

        // In counter mode these 16 bytes, one AES block, are the counter's starting value. The
        // mode XORs a key stream over the data, so the output is exactly as long as the input and
        // needs no padding.
        std::vector<uint8_t> iv (16, 0x5a);
        CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption encryption;
        const auto key = benchKey();
        encryption.SetKeyWithIV (key.data(), ContentKey::size, iv.data(), iv.size());
        std::vector<uint8_t> sealed (logical.size());
        encryption.ProcessData (sealed.data(), logical.data(), logical.size());
        // The IV goes after the content, not before it: byte n of the sealed file is still logical
        // byte n, and the file is just 16 bytes longer than the plain one.
        sealed.insert (sealed.end(), iv.begin(), iv.end());

        sealedPart1 = (folder / "sealed_part1.blob").string();
        plainPart1 = (folder / "plain_part1.blob").string();
        writeFile (sealedPart1, sealed);
        // The second parts hold a single byte. The reads that are timed all end within
        // contentBytes, so they stay inside the first part.
        writeFile (folder / "sealed_part2.blob", {0});
        writeFile (plainPart1, logical);
        writeFile (folder / "plain_part2.blob", {0});
    }

    ~ContentFiles() { fs::remove_all (folder); }

    fs::path folder;
    std::string sealedPart1;
    std::string plainPart1;
};

// The files are made by the first caller and shared by the later ones. The read benchmarks call
// this before their timing loop starts, so writing the files is not counted, and a run filtered to
// the decoder rows never writes them. As a local static, the object is destroyed at normal exit,
// which removes the folder.
ContentFiles& files()
{
    static ContentFiles shared;
    return shared;
}

// Offsets are drawn before the timing, so the loop pays for a table lookup and not for the
// generator. The fixed seed gives the reader and the pread rows the same offsets for the same read
// size. The modulus keeps each read inside the content: for 16 KiB the largest offset is 67108864
// - 16384 - 1 = 67092479, and that read ends one byte before the end.
std::vector<uint64_t> randomOffsets (uint32_t readBytes)
{
    std::mt19937_64 generator (11);
    std::vector<uint64_t> offsets (4096);
    for (auto& offset : offsets)
        offset = generator() % (contentBytes - readBytes);
    return offsets;
}

/** Reads through the content reader: range(0) 1 reads at random offsets, 0 in sequence. */
void runReader (benchmark::State& state, const std::string& part1, uint32_t readBytes)
{
    EncryptedBlobFileReader reader;
    // Both the sealed and the plain file are opened with the same key and read through the same
    // calls, so the loop below is identical for the two.
    if (!reader.open (part1, benchKey()))
    {
        state.SkipWithError ("the content did not open");
        return;
    }

    const bool random = state.range (0) == 1;
    const auto offsets = randomOffsets (readBytes);
    std::vector<uint8_t> destination (readBytes);
    size_t next = 0;
    uint64_t position = 0;

    for (auto _ : state)
    {
        const uint64_t offset = random ? offsets[next++ % offsets.size()] : position;
        // Moves on only if another whole read fits after this one, else starts again at 0. With 1
        // MiB reads, at 62 MiB the sum is 64 MiB, which is not above the limit, so 63 MiB comes
        // next; at 63 MiB the sum is 65 MiB and the position returns to 0.
        position = position + readBytes + readBytes > contentBytes ? 0 : position + readBytes;

        if (!reader.read (destination.data(), offset, readBytes))
            state.SkipWithError ("a read failed");

        benchmark::DoNotOptimize (destination.data());
    }

    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * readBytes);
}

// The baseline keeps the offsets, the wrap and the destination size of runReader, so that the rows
// differ only in the call that fetches the bytes. Change the two loops together, or they stop
// being comparable.
void runPread (benchmark::State& state, uint32_t readBytes)
{
    const int descriptor = ::open (files().plainPart1.c_str(), O_RDONLY | O_CLOEXEC);
    const bool random = state.range (0) == 1;
    const auto offsets = randomOffsets (readBytes);
    std::vector<uint8_t> destination (readBytes);
    size_t next = 0;
    uint64_t position = 0;

    for (auto _ : state)
    {
        const uint64_t offset = random ? offsets[next++ % offsets.size()] : position;
        position = position + readBytes + readBytes > contentBytes ? 0 : position + readBytes;

        // The offset travels with the call, so there is no separate seek to time. Fewer bytes than
        // asked for count as a failure too, as does a descriptor of -1 from a failed open.
        if (::pread (descriptor, destination.data(), readBytes, static_cast<off_t> (offset)) !=
            static_cast<ssize_t> (readBytes))
            state.SkipWithError ("a read failed");

        benchmark::DoNotOptimize (destination.data());
    }

    ::close (descriptor);
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * readBytes);
}

void BM_DecipheredRead16K (benchmark::State& state)
{
    runReader (state, files().sealedPart1, randomReadBytes);
}
void BM_PlainReaderRead16K (benchmark::State& state)
{
    // The same reader on the unenciphered file: set beside the deciphered row it shows what
    // deciphering adds, and beside the pread row what the reader itself adds.
    runReader (state, files().plainPart1, randomReadBytes);
}
void BM_Pread16K (benchmark::State& state)
{
    runPread (state, randomReadBytes);
}
void BM_DecipheredRead1M (benchmark::State& state)
{
    runReader (state, files().sealedPart1, sequentialReadBytes);
}
void BM_PlainReaderRead1M (benchmark::State& state)
{
    runReader (state, files().plainPart1, sequentialReadBytes);
}
void BM_Pread1M (benchmark::State& state)
{
    runPread (state, sequentialReadBytes);
}

// range(0): 1 random offsets, 0 in sequence
BENCHMARK (BM_DecipheredRead16K)->Arg (1)->Arg (0);
BENCHMARK (BM_PlainReaderRead16K)->Arg (1)->Arg (0);
BENCHMARK (BM_Pread16K)->Arg (1)->Arg (0);
BENCHMARK (BM_DecipheredRead1M)->Arg (0)->Arg (1);
BENCHMARK (BM_PlainReaderRead1M)->Arg (0)->Arg (1);
BENCHMARK (BM_Pread1M)->Arg (0)->Arg (1);

//==================================================================================================
constexpr int signalFrames = 1 << 20;
constexpr int channels = 2;

/** A stereo signal in 16-bit range: a few partials with a little noise, as recorded
    instruments are, or (kind 1) white noise, the encoder's worst case. */
std::vector<int32_t> makeSignal (int kind)
{
    // The fixed seed makes the signal of a kind the same on each call, so the decoder and the PCM
    // rows work on equal frames.
    std::mt19937 generator (21);
    std::normal_distribution<double> noise (0.0, kind == 1 ? 9000.0 : 40.0);
    std::vector<int32_t> values (static_cast<size_t> (signalFrames) * channels);

    for (int frame = 0; frame < signalFrames; ++frame)
        for (int c = 0; c < channels; ++c)
        {
            const double t = frame / 44100.0;
            // The channel number is added as a phase in radians to the 220 Hz partial only. The
            // 1320 Hz partial is equal in both channels, so the two are related but not identical.
            const double tone = kind == 1 ? 0.0
                                          : 9000.0 * std::sin (2 * M_PI * 220 * t + c) +
                                                3000.0 * std::sin (2 * M_PI * 1320 * t);
            // The clamp matters mostly for white noise: with a deviation of 9000, full scale lies
            // about 3.6 deviations out, so a few values would pass it. BM_Pcm16Copy narrows these
            // values to int16_t and depends on the range being kept.
            values[static_cast<size_t> (frame) * channels + static_cast<size_t> (c)] =
                static_cast<int32_t> (std::lround (std::clamp (tone + noise (generator), -32768.0, 32767.0)));
        }

    return values;
}

/** range(0): the signal kind; range(1): frames per request (64 as a voice asks, or 4096). */
void BM_LosslessDecode (benchmark::State& state)
{
    const auto signal = makeSignal (static_cast<int> (state.range (0)));
    const auto words = LosslessBlockEncoder::encode (signal.data(), channels, signalFrames);
    const int request = static_cast<int> (state.range (1));
    std::vector<float> out (static_cast<size_t> (request) * channels);

    // The decoder carries its place in the stream from call to call, while each call is handed the
    // whole word array. The variable done follows that place in frames, so the two must be reset
    // together.
    LosslessBlockDecoder decoder;
    int done = 0;

    for (auto _ : state)
    {
        // Starts over before a request would run past the signal. Both request sizes divide the
        // 1048576 frames exactly, so the whole signal is used: 256 calls of 4096 frames, or 16384
        // calls of 64, for each reset.
        if (done + request > signalFrames)
        {
            decoder.reset();
            done = 0;
        }

        decoder.decode (out.data(), channels, request, 1.0f, words.data(),
                        static_cast<uint32_t> (words.size()));
        done += request;
        benchmark::DoNotOptimize (out.data());
    }

    // Asked once, after the timing, so that the check costs the loop nothing.
    if (decoder.hasFailed())
        state.SkipWithError ("the decoder failed");

    state.counters["frames_per_s"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * request, benchmark::Counter::kIsRate);
    // Compressed bits over all values of both channels. The signal has 2097152 values, so 1048576
    // words would give 16.0, the size of plain 16-bit PCM; a lower figure means the encoder saved
    // space.
    state.counters["bits_per_value"] =
        static_cast<double> (words.size()) * 32.0 / static_cast<double> (signal.size());
}

/** The reference: the same frames stored as 16-bit PCM, scaled into floats. */
void BM_Pcm16Copy (benchmark::State& state)
{
    const auto signal = makeSignal (static_cast<int> (state.range (0)));
    std::vector<int16_t> pcm (signal.begin(), signal.end());
    const int request = static_cast<int> (state.range (1));
    std::vector<float> out (static_cast<size_t> (request) * channels);
    // Maps -32768 to exactly -1.0 and 32767 to just under 1.0.
    const float scale = 1.0f / 32768.0f;
    int done = 0;

    for (auto _ : state)
    {
        if (done + request > signalFrames)
            done = 0;

        const int16_t* in = pcm.data() + static_cast<size_t> (done) * channels;
        for (int i = 0; i < request * channels; ++i)
            out[static_cast<size_t> (i)] = static_cast<float> (in[i]) * scale;

        done += request;
        benchmark::DoNotOptimize (out.data());
    }

    state.counters["frames_per_s"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * request, benchmark::Counter::kIsRate);
}

BENCHMARK (BM_LosslessDecode)->Args ({0, 64})->Args ({0, 4096})->Args ({1, 64})->Args ({1, 4096});
// Signal kind 0 is enough here, since scaling does the same work whatever the values are.
BENCHMARK (BM_Pcm16Copy)->Args ({0, 64})->Args ({0, 4096});
} // namespace

BENCHMARK_MAIN();
