/*
 * Builds small WAVE and AIFF files and content blobs in memory, byte by byte, and checks what the
 * engine reads back from them. The helpers write chunks in the byte order of their container;
 * SampleInfo then parses the bytes directly, or FilePool hands them to a SamplePool that opens
 * them by path. The SampleContent tests use no files: they fill in a StreamedSample by hand over a
 * ContentAdapter and read frame ranges into StreamChunks, either directly or through
 * SharedChunkCache, where the order of releasing chunks and destroying servers decides what stays
 * cached.
 */
#include "content_test_files.h"
#include "sample_test_content.h"

#include <engine/content/lossless_block_encoder.h>
#include <engine/content/sample_info.h>
#include <engine/sample_overview.h>
#include <engine/sample_pool.h>
#include <engine/shared_chunk_cache.h>
#include <engine/stream_server.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>

using namespace OndrelEngine;
using content_test::ByteWriter;
using content_test::MemoryFile;

namespace
{
// Follows the writer's byte order, so the same helper serves both containers: 0x0102 becomes 01 02
// when bigEndian is set and 02 01 otherwise. Set bigEndian before the first call, as bytes already
// written are not swapped.
void u16 (ByteWriter& w, uint16_t v)
{
    if (w.bigEndian)
        w.bytes.insert (w.bytes.end(), {static_cast<uint8_t> (v >> 8), static_cast<uint8_t> (v)});
    else
        w.bytes.insert (w.bytes.end(), {static_cast<uint8_t> (v), static_cast<uint8_t> (v >> 8)});
}

// Takes the format fields unchecked, so that a test can also build headers which must be refused,
// such as one with no channels or rate 0. An odd dataBytes gets no pad byte here. With withData
// false the file ends after "fmt ".
std::vector<uint8_t> wave (uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes,
                           bool withData = true)
{
    ByteWriter w;
    w.text ("RIFF").u32 (0).text ("WAVE");
    // The size of 14 covers "INFO" (4), "INAM" (4), its size word (4) and two characters. Standing
    // before "fmt ", this chunk makes a reader that expects the format at a fixed offset fail.
    w.text ("LIST").u32 (14).text ("INFO").text ("INAM").u32 (2).text ("ab"); // walked past
    w.text ("fmt ").u32 (16);
    u16 (w, tag);
    u16 (w, channels);
    // Bytes a second, then bytes a frame: 48000 Hz, 2 channels and 16 bits give 192000 and 4. For
    // the 4-bit compressed case the integer division makes the frame size 0.
    w.u32 (rate).u32 (rate * channels * bits / 8);
    u16 (w, static_cast<uint16_t> (channels * bits / 8));
    u16 (w, bits);

    if (withData)
        w.text ("data").u32 (dataBytes).fill (dataBytes, 0x22);

    return w.closeContainer().bytes;
}

// Shortens the file without touching its size words, so the data chunk still claims the bytes that
// are gone. The count must not exceed the size, or the unsigned subtraction wraps round.
std::vector<uint8_t> cut (std::vector<uint8_t> bytes, size_t count)
{
    bytes.resize (bytes.size() - count);
    return bytes;
}

// The big-endian counterpart of wave(), filled with 0x33. The 18 bytes of "COMM" are channels (2),
// frames (4), bits (2) and the rate as an 80-bit float (10).
std::vector<uint8_t> aiff (uint16_t channels, uint32_t frames, uint16_t bits)
{
    ByteWriter w;
    w.bigEndian = true;
    w.text ("FORM").u32 (0).text ("AIFF");
    w.text ("COMM").u32 (18);
    u16 (w, channels);
    w.u32 (frames);
    u16 (w, bits);
    // The exponent 0x400E less the bias 16383 is 15, and the mantissa starts with 0xAC44, which is
    // 44100 once its top bit is worth 2 to the 15th.
    w.bytes.insert (w.bytes.end(), {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}); // 44100
    const uint32_t data = frames * channels * bits / 8;
    // The chunk size counts the two zero words (offset and block size) besides the frames: 50 mono
    // frames of 24 bits make 150 bytes of data and a size of 158. As the offset is 0, the frames
    // follow directly.
    w.text ("SSND").u32 (8 + data).u32 (0).u32 (0).fill (data, 0x33);
    return w.closeContainer().bytes;
}

/** A chunk of the given bytes, padded to an even length as RIFF and AIFF files pad them. */
std::vector<uint8_t> chunkOf (const std::string& id, std::vector<uint8_t> body, bool bigEndian = false)
{
    ByteWriter w;
    w.bigEndian = bigEndian;
    w.text (id).u32 (static_cast<uint32_t> (body.size()));
    w.bytes.insert (w.bytes.end(), body.begin(), body.end());

    // The pad byte is left out of the size word written above: a 7-byte "inst" body keeps the size
    // 7 but takes 8 bytes, and the next chunk starts after the pad.
    if (body.size() % 2 != 0)
        w.bytes.push_back (0);

    return w.bytes;
}

std::vector<uint8_t> littleWords (std::initializer_list<uint32_t> words)
{
    ByteWriter w;
    for (auto word : words)
        w.u32 (word);
    return w.bytes;
}

/** 100 frames of 16-bit mono at 44100 Hz, with the chunks given before the frames. */
std::vector<uint8_t> waveWith (const std::vector<std::vector<uint8_t>>& chunks)
{
    // The numbers agree with each other: 44100 frames of 2 bytes make 88200 bytes a second, and
    // 200 bytes of data make 100 frames. The loop cases rely on that length of 100 to see an end
    // clipped or a start dropped.
    ByteWriter w;
    w.text ("RIFF").u32 (0).text ("WAVE");
    w.text ("fmt ").u32 (16);
    u16 (w, 1);
    u16 (w, 1);
    w.u32 (44100).u32 (88200);
    u16 (w, 2);
    u16 (w, 16);

    for (const auto& chunk : chunks)
        w.bytes.insert (w.bytes.end(), chunk.begin(), chunk.end());

    w.text ("data").u32 (200).fill (200, 0x22);
    return w.closeContainer().bytes;
}

/** A "smpl" chunk: unity note, pitch fraction and, when loopEnd is not 0, one loop (its end the
    last frame played). */
std::vector<uint8_t> samplerChunk (uint32_t unityNote, uint32_t pitchFraction, uint32_t loopStart = 0,
                                   uint32_t loopEnd = 0)
{
    // Nine words of header, 36 bytes. 22675 is the length of a frame in nanoseconds at 44100 Hz,
    // and the eighth word counts the loops that follow, so it must match whether a loop is
    // appended below.
    auto body = littleWords ({0, 0, 22675, unityNote, pitchFraction, 0, 0, loopEnd != 0 ? 1u : 0u, 0});

    if (loopEnd != 0)
    {
        // A loop record is six words: identifier, type, start, end, fraction and play count. It
        // brings the body from 36 to 60 bytes.
        const auto loop = littleWords ({0, 0, loopStart, loopEnd, 0, 0});
        body.insert (body.end(), loop.begin(), loop.end());
    }

    return chunkOf ("smpl", body);
}

// Writes a 24-byte body. As the cases below use the flags, 0x2 says that the root note counts and
// 0x1 marks a one-shot, whose beats are then not reported.
std::vector<uint8_t> acidChunk (uint32_t flags, uint16_t rootNote, uint32_t beats)
{
    ByteWriter w;
    w.u32 (flags);
    u16 (w, rootNote);
    u16 (w, 0);
    w.u32 (0).u32 (beats);
    u16 (w, 4);
    u16 (w, 4);
    w.u32 (0x42f00000); // 120.0f
    return chunkOf ("acid", w.bytes);
}

/** 50 frames of 16-bit mono AIFF with the chunks given between "COMM" and "SSND". */
std::vector<uint8_t> aiffWith (const std::vector<std::vector<uint8_t>>& chunks)
{
    auto bytes = aiff (1, 50, 16);
    // The container header takes 12 bytes, the "COMM" header 8 and its body 18, so the chunks go
    // in at byte 38, where "SSND" started.
    const size_t afterCommon = 12 + 8 + 18;

    // Each insertion goes to the same offset and pushes the earlier ones back, so walking the list
    // from its end leaves the chunks in the order given. This order matters to the case where
    // "INST" comes before "MARK".
    for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk)
        bytes.insert (bytes.begin() + static_cast<std::ptrdiff_t> (afterCommon), chunk->begin(), chunk->end());

    // aiff() has closed its container already, but the insertions made it longer, so it is closed
    // once more, with bigEndian set for the size word of a "FORM".
    ByteWriter w;
    w.bigEndian = true;
    w.bytes = std::move (bytes);
    return w.closeContainer().bytes;
}

/** An AIFF "INST" chunk with a sustain loop between markers 1 and 2 (play mode 0: none). */
std::vector<uint8_t> aiffInstrumentChunk (int8_t baseNote, int8_t detune, int16_t gain, uint16_t playMode)
{
    ByteWriter w;
    w.bigEndian = true;
    // Six single bytes: base note, detune, keys 36 to 84 and velocities 1 to 127. Seven words
    // follow: gain, the sustain loop's play mode and two marker numbers, then an empty release
    // loop. The casts keep the bits of negative values, so a gain of -3 is stored as 0xFFFD.
    w.bytes = {static_cast<uint8_t> (baseNote), static_cast<uint8_t> (detune), 36, 84, 1, 127};
    for (uint16_t word : {static_cast<uint16_t> (gain), playMode, uint16_t (1), uint16_t (2), uint16_t (0),
                          uint16_t (0), uint16_t (0)})
        u16 (w, word);
    return chunkOf ("INST", w.bytes, true);
}

// Markers carry the numbers 1 and 2 that aiffInstrumentChunk() refers to, with first and second as
// their frame positions. The body is 2 + 10 + 10 = 22 bytes, as each name with its count byte
// fills four.
std::vector<uint8_t> aiffMarkersChunk (uint32_t first, uint32_t second)
{
    ByteWriter w;
    w.bigEndian = true;
    u16 (w, 2);
    u16 (w, 1);
    w.u32 (first);
    w.bytes.insert (w.bytes.end(), {3, 'b', 'e', 'g'}); // a count byte and three: even already
    u16 (w, 2);
    w.u32 (second);
    w.bytes.insert (w.bytes.end(), {2, 'e', 'n', 0}); // padded to an even length
    return chunkOf ("MARK", w.bytes, true);
}

/** A pool whose file samples open the named byte arrays. */
struct FilePool
{
    // Keyed by the path without the leading "<" that sample names carry. Looked up at the moment
    // of opening, so a test may add files after construction, as long as it does so before asking
    // the pool for the sample.
    std::map<std::string, std::vector<uint8_t>> files;
    SamplePool pool{std::make_unique<StreamServer> (nullptr, nullptr, false)};

    FilePool()
    {
        // The function captures this, so a FilePool must stay where it was built; a copied or
        // moved one would still look in the old object's map. A null return stands for a missing
        // file, which the pool turns into the state notFound.
        pool.openFile = [this] (const std::string& path) -> std::unique_ptr<File>
        {
            auto found = files.find (path);
            if (found == files.end())
                return nullptr;
            return std::make_unique<MemoryFile> (found->second);
        };
    }
};
} // namespace

TEST (SampleInfo, ReadsTheFormatOfWaveAiffFilesAndRefusesWhatCannotPlay)
{
    // Valid rows have 100 frames or fewer by division: 400 bytes of 16-bit stereo are 400 / 4 =
    // 100. Refused rows fail for one reason at a time: nine channels come with 900 bytes, which is
    // 50 whole frames, while 5 bytes of 24-bit stereo fall short of a 6-byte frame. The cut file
    // still holds 300 of its 330 bytes, yet is refused as a whole, not shortened.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool valid;
        // The format is the number of bits, made negative for the big-endian samples of AIFF:
        // 24-bit gives 24 from a WAVE file and -24 from an AIFF file.
        int channels, format, frames;
        double rate;
    } cases[] = {
        {"wave 16-bit stereo", wave (1, 2, 48000, 16, 400), true, 2, 16, 100, 48000.0},
        {"wave float mono", wave (3, 1, 44100, 32, 400), true, 1, 32, 100, 44100.0},
        {"data chunk running past the file", cut (wave (1, 1, 44100, 24, 330), 30), false, 0, 0, 0, 0.0},
        {"wave 24-bit mono", wave (1, 1, 44100, 24, 300), true, 1, 24, 100, 44100.0},
        {"aiff 24-bit mono", aiff (1, 50, 24), true, 1, -24, 50, 44100.0},
        {"aiff 16-bit stereo", aiff (2, 10, 16), true, 2, -16, 10, 44100.0},
        {"no data chunk", wave (1, 2, 48000, 16, 0, false), false, 0, 0, 0, 0.0},
        {"compressed wave", wave (2, 1, 44100, 4, 400), false, 0, 0, 0, 0.0},
        {"no channels", wave (1, 0, 44100, 16, 400), false, 0, 0, 0, 0.0},
        {"nine channels", wave (1, 9, 44100, 16, 900), false, 0, 0, 0, 0.0},
        {"rate 0", wave (1, 1, 0, 16, 400), false, 0, 0, 0, 0.0},
        {"data shorter than a frame", wave (1, 2, 44100, 24, 5), false, 0, 0, 0, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MemoryFile file (c.bytes);
        SampleInfo info (&file);
        ASSERT_EQ (info.readHeader(), c.valid);

        // After a refusal the fields are not looked at, so the zeros in those rows are fillers and
        // promise nothing about what readHeader() leaves behind.
        if (!c.valid)
            continue;

        EXPECT_EQ (info.channels, c.channels);
        EXPECT_EQ (info.format, c.format);
        EXPECT_EQ (info.frames, c.frames);
        EXPECT_DOUBLE_EQ (info.sampleRate, c.rate);
        // Must come before the next check, which uses the offset as an index. That check works
        // because the frames are one repeated byte and end the file, so the byte at the offset has
        // to equal the last one.
        ASSERT_LT (info.dataOffset, c.bytes.size());
        EXPECT_EQ (c.bytes[info.dataOffset], c.bytes.back()) << "the offset lands on the frames";
    }
}

TEST (SampleInfo, TellsHowAFileWantsToBePlayedFromItsSamplerChunks)
{
    // In order: root note 48, fine tune -20 cents, gain 6 dB, keys 40 to 55, velocities 10 to 100.
    // In semitones the tune is -0.2. The 7-byte body also exercises the padding in chunkOf().
    const std::vector<uint8_t> instrument = chunkOf ("inst", {48, static_cast<uint8_t> (-20), 6, 40, 55, 10, 100});

    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // -1 means that the file does not tell. The limits are judged one by one: in the row with
        // values off the keyboard, note 200, low key 128 and low velocity 0 become -1, while high
        // key 3 and high velocity 127 are kept.
        int rootKey, lowKey, highKey, lowVelocity, highVelocity;
        // An unknown tune is -999.0, as 0 is a real tuning. A "smpl" fraction of 0 counts as
        // untold, whereas a detune of 0 in "INST" gives 0.0. The fraction is out of 2 to the 32nd,
        // so 0x80000000 gives -0.5, and the 90 cents of one "inst" row end at 0.5.
        double tune, gain;
        // The end is the frame after the last one played. A "smpl" loop names its last frame, so
        // 10 to 89 becomes 10 to 90, and 20 to 300 is clipped to the 100 frames. AIFF markers are
        // taken as they are: 5 and 45 stay 5 and 45.
        int loopStart, loopEnd;
        double beats;
    } cases[] = {
        {"nothing told", waveWith ({}), -1, -1, -1, -1, -1, -999.0, 0.0, -1, -1, 0.0},
        {"inst over smpl, whichever comes first",
         waveWith ({samplerChunk (50, 0x40000000u, 10, 89), instrument}), 48, 40, 55, 10, 100, -0.2, 6.0, 10, 90,
         0.0},
        {"smpl alone: the fraction tunes down, a loop to the last frame",
         waveWith ({samplerChunk (62, 0x80000000u, 0, 99)}), 62, -1, -1, -1, -1, -0.5, 0.0, 0, 100, 0.0},
        {"a loop running past the frames ends with them", waveWith ({samplerChunk (60, 0, 20, 300)}), 60, -1, -1,
         -1, -1, -999.0, 0.0, 20, 100, 0.0},
        {"a loop starting past the frames is dropped", waveWith ({samplerChunk (60, 0, 150, 180)}), 60, -1, -1,
         -1, -1, -999.0, 0.0, -1, -1, 0.0},
        {"a loop ending before it starts is dropped", waveWith ({samplerChunk (60, 0, 50, 20)}), 60, -1, -1, -1,
         -1, -999.0, 0.0, -1, -1, 0.0},
        {"inst values off the keyboard stay unknown",
         waveWith ({chunkOf ("inst", {200, 90, 0, 128, 3, 0, 127})}), -1, -1, 3, -1, 127, 0.5, 0.0, -1, -1, 0.0},
        {"inst cut short is walked past", waveWith ({chunkOf ("inst", {48, 0, 6})}), -1, -1, -1, -1, -1, -999.0,
         0.0, -1, -1, 0.0},
        {"acid loop: root and beats", waveWith ({acidChunk (0x2, 57, 4)}), 57, -1, -1, -1, -1, -999.0, 0.0, -1,
         -1, 4.0},
        {"acid one-shot has no beats", waveWith ({acidChunk (0x3, 57, 4)}), 57, -1, -1, -1, -1, -999.0, 0.0, -1,
         -1, 0.0},
        {"acid without its root flag", waveWith ({acidChunk (0x0, 57, 8)}), -1, -1, -1, -1, -1, -999.0, 0.0, -1,
         -1, 8.0},
        {"aiff INST, its loop between markers told later",
         aiffWith ({aiffInstrumentChunk (60, 10, -3, 1), aiffMarkersChunk (5, 45)}), 60, 36, 84, 1, 127, 0.1,
         -3.0, 5, 45, 0.0},
        {"aiff INST without a sustain loop", aiffWith ({aiffMarkersChunk (5, 45), aiffInstrumentChunk (60, 0, 0, 0)}),
         60, 36, 84, 1, 127, 0.0, 0.0, -1, -1, 0.0},
        {"aiff loop naming markers that are not there", aiffWith ({aiffInstrumentChunk (60, 0, 0, 1)}), 60, 36, 84,
         1, 127, 0.0, 0.0, -1, -1, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MemoryFile file (c.bytes);
        SampleInfo info (&file);
        ASSERT_TRUE (info.readHeader()) << "what tells how to play never stops the frames playing";
        EXPECT_EQ (info.rootKey, c.rootKey);
        EXPECT_EQ (info.lowKey, c.lowKey);
        EXPECT_EQ (info.highKey, c.highKey);
        EXPECT_EQ (info.lowVelocity, c.lowVelocity);
        EXPECT_EQ (info.highVelocity, c.highVelocity);
        // Compared with a margin because a value such as -0.2 has no exact binary form; the gains
        // and beats are whole numbers and can be compared exactly.
        EXPECT_NEAR (info.tuneSemitones, c.tune, 1.0e-9);
        EXPECT_EQ (info.gainDecibels, c.gain);
        EXPECT_EQ (info.loopStart, c.loopStart);
        EXPECT_EQ (info.loopEnd, c.loopEnd);
        EXPECT_EQ (info.beats, c.beats);
    }
}

TEST (SampleFiles, AFileSampleKnowsWhatItsFileTellsOfPlayingIt)
{
    // The three chunks disagree on purpose: "smpl" says root 50 but "inst" wins with 48, and the
    // "acid" root of 0 lacks its flag and is ignored. The loop still comes from "smpl" and the
    // beats from "acid", so one sample gathers fields from all three.
    FilePool files;
    files.files["/samples/pad.wav"] =
        waveWith ({chunkOf ("inst", {48, static_cast<uint8_t> (-20), 6, 40, 55, 10, 100}),
                   samplerChunk (50, 0, 10, 89), acidChunk (0x0, 0, 2)});
    files.files["/samples/plain.wav"] = waveWith ({});

    SampleUser padUser, plainUser;
    auto* pad = files.pool.findOrCreateSample ("</samples/pad.wav", padUser, false);
    auto* plain = files.pool.findOrCreateSample ("</samples/plain.wav", plainUser, false);
    ASSERT_NE (pad, nullptr);
    ASSERT_NE (plain, nullptr);
    ASSERT_EQ (pad->state.load(), StreamedSample::known);

    EXPECT_EQ (pad->frames, 100);
    EXPECT_EQ (pad->sampleRate, 44100.0f);
    EXPECT_EQ (pad->channels, 1);
    EXPECT_EQ (pad->rootKey, 48);
    EXPECT_EQ (pad->lowKey, 40);
    EXPECT_EQ (pad->highKey, 55);
    EXPECT_EQ (pad->lowVelocity, 10);
    EXPECT_EQ (pad->highVelocity, 100);
    EXPECT_NEAR (pad->tuneSemitones, -0.2, 1.0e-9);
    EXPECT_EQ (pad->gainDecibels, 6.0);
    EXPECT_EQ (pad->loopStart, 10);
    EXPECT_EQ (pad->loopEnd, 90);
    EXPECT_EQ (pad->beats, 2.0);

    // A file that tells nothing leaves every field at what marks it unknown.
    EXPECT_EQ (plain->rootKey, -1);
    EXPECT_EQ (plain->lowKey, -1);
    EXPECT_EQ (plain->lowVelocity, -1);
    EXPECT_EQ (plain->tuneSemitones, -999.0);
    EXPECT_EQ (plain->gainDecibels, 0.0);
    EXPECT_EQ (plain->loopStart, -1);
    EXPECT_EQ (plain->loopEnd, -1);
    EXPECT_EQ (plain->beats, 0.0);

    // Each user is released while both it and the pool are alive; the users are declared after the
    // pool and so go out of scope before it.
    files.pool.releaseSampleUser (padUser);
    files.pool.releaseSampleUser (plainUser);
}

TEST (SampleFiles, NamesStartingWithALessThanSignOpenTheirFile)
{
    FilePool files;
    files.files["/samples/tone.wav"] = wave (1, 1, 44100, 24, 300);
    // Set before any sample is made or read, since the overview built by the full read further
    // down is expected to have the size for 16.
    files.pool.overviewSize = 16;

    SampleUser present, missing, resolved;
    // Backslashes in the request come back as forward slashes in the sample's path, which is also
    // how the file is found under its key in the map. Names that cannot be opened still yield a
    // sample, so failure shows in its state and not as a null pointer.
    auto* sample = files.pool.findOrCreateSample ("<\\samples\\tone.wav", present, false);
    auto* absent = files.pool.findOrCreateSample ("</samples/absent.wav", missing, false);
    auto* named = files.pool.findOrCreateSample (">tone", resolved, false);

    ASSERT_NE (sample, nullptr);
    EXPECT_EQ (sample->path, "</samples/tone.wav");
    EXPECT_EQ (sample->state.load(), StreamedSample::known);
    EXPECT_EQ (sample->frames, 100);
    EXPECT_EQ (sample->format, 24);
    EXPECT_EQ (absent->state.load(), StreamedSample::notFound);
    EXPECT_EQ (named->state.load(), StreamedSample::notFound) << "no content resolves the name";

    // Reading the whole sample also builds its overview and slices.
    StreamChunk whole (sample, 0, 100);
    ASSERT_TRUE (sample->readRegion (whole));
    EXPECT_EQ (whole.state.load(), StreamChunk::loaded);
    EXPECT_EQ (whole.bytes, 300);
    EXPECT_EQ (whole.data[0], 0x22);
    ASSERT_NE (sample->overview, nullptr);
    EXPECT_EQ (sample->overviewBytes, SampleOverview::sizeFor (16));
    ASSERT_NE (sample->slices, nullptr) << "and looks for its onsets";
    // The first entry holds the number of slices and the positions follow it, so slices[1] is the
    // one onset, expected within the first 256 frames.
    ASSERT_EQ (sample->slices[0], 1) << "a constant signal starts once";
    EXPECT_LT (sample->slices[1], 256);

    // The sample has 100 frames and the range ends at 101. The read is refused outright instead of
    // being cut to the 50 frames that exist, and no data is left in the chunk.
    StreamChunk pastTheEnd (sample, 50, 101);
    EXPECT_FALSE (sample->readRegion (pastTheEnd));
    EXPECT_EQ (pastTheEnd.state.load(), StreamChunk::empty);
    EXPECT_EQ (pastTheEnd.data, nullptr);

    for (auto* user : {&present, &missing, &resolved})
        files.pool.releaseSampleUser (*user);

    EXPECT_EQ (files.pool.getNumSamples(), 0);
}

TEST (SampleContent, ReadsSpanTheHeadAndTheTailOrMapTheHead)
{
    sample_test::MemoryContent content;
    content.blob = sample_test::countingBytes (4000);
    ContentAdapter adapter (&content);

    // The sample's bytes lie in two separate places of the blob: the head of 400 bytes at offset
    // 100 and the tail from offset 2000. At 4 bytes a frame the head ends after frame 99, and
    // frame 100 is the first one at 2000.
    StreamedSample sample ("Drums/Kick.wav", nullptr);
    sample.state = StreamedSample::known;
    sample.content = &adapter;
    sample.channels = 2;
    sample.format = 16; // 4 bytes a frame
    sample.frames = 200;
    sample.dataOffset = 100;
    sample.headBytes = 400; // frames 0..99
    sample.tailOffset = 2000;

    // Frame 10 lies at 100 + 10 * 4 = 140. Frame 150 is 50 frames into the tail, at 2000 + 200.
    // The range 90 to 110 starts at 460 and takes ten frames from the head, then jumps to 2000 for
    // the other ten.
    const struct
    {
        const char* name;
        int32_t start, end;
        std::vector<uint64_t>
            firstBytesAt; // blob offsets of the chunk's first byte and of its byte at the head's end
    } cases[] = {
        {"within the head", 10, 20, {140}},
        {"within the tail", 150, 160, {2000 + 200}},
        {"across the boundary", 90, 110, {460, 2000}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StreamChunk chunk (&sample, c.start, c.end);
        ASSERT_TRUE (sample.readRegion (chunk));
        EXPECT_EQ (chunk.bytes, (c.end - c.start) * 4);
        EXPECT_EQ (chunk.data[0], content.blob[c.firstBytesAt[0]]);

        if (c.firstBytesAt.size() > 1)
        {
            // Bytes of the chunk that come from the head: (100 - 90) * 4 = 40. Checking bytes 39
            // and 40 shows that the two parts meet without a gap or an overlap.
            const auto inHead = static_cast<size_t> ((100 - c.start) * 4);
            EXPECT_EQ (chunk.data[inHead - 1], content.blob[c.firstBytesAt[0] + inHead - 1]);
            EXPECT_EQ (chunk.data[inHead], content.blob[c.firstBytesAt[1]]);
        }
    }

    // A head the content holds in memory is read in place.
    content.mappable = true;
    // Comparing pointers, not bytes, proves that nothing was copied. A borrowed chunk points into
    // memory it does not own, here the blob, which has to outlive it.
    StreamChunk mapped (&sample, 10, 20);
    ASSERT_TRUE (sample.readRegion (mapped));
    EXPECT_TRUE (mapped.borrowed);
    EXPECT_EQ (mapped.data, content.blob.data() + 140);

    // A read the content fails leaves the chunk empty.
    content.mappable = false;
    // Frame 150 now starts at 3990 + 200 = 4190, beyond the 4000 bytes of the blob, so the content
    // cannot deliver it.
    sample.tailOffset = 3990;
    StreamChunk failed (&sample, 150, 160);
    EXPECT_FALSE (sample.readRegion (failed));
    EXPECT_EQ (failed.state.load(), StreamChunk::empty);
    EXPECT_EQ (failed.data, nullptr);
}

TEST (SampleContent, TwoInstancesWithTheSameContentShareALoadedChunk)
{
    sample_test::MemoryContent content;
    content.blob = sample_test::countingBytes (4000);
    ContentAdapter first (&content), second (&content);
    // The servers are held by pointer so that the test can end each instance at a chosen moment;
    // the cache lets go of a content's chunks when its last server goes.
    auto serverA = std::make_unique<StreamServer> (&first, nullptr, false);
    auto serverB = std::make_unique<StreamServer> (&second, nullptr, false);

    // The two samples differ in nothing but their adapter, as two instances playing the same
    // content would. The 2000 bytes of head hold the ranges asked for below, so a load costs one
    // read of the content.
    const auto makeSample = [] (ContentAdapter* adapter)
    {
        auto sample = std::make_unique<StreamedSample> ("Drums/Kick.wav", nullptr);
        sample->state = StreamedSample::known;
        sample->content = adapter;
        sample->contentIndex = 1;
        sample->frames = 1000;
        sample->headBytes = 2000;
        return sample;
    };

    auto sampleA = makeSample (&first);
    auto sampleB = makeSample (&second);
    StreamChunk chunkA (sampleA.get(), 0, 500), chunkB (sampleB.get(), 0, 500), other (sampleB.get(), 0, 256);

    ASSERT_TRUE (SharedChunkCache::loadSharedChunk (chunkA, content.uuid));
    ASSERT_TRUE (SharedChunkCache::loadSharedChunk (chunkB, content.uuid));
    EXPECT_EQ (content.reads.load(), 1) << "the second instance takes the cached chunk";
    EXPECT_EQ (chunkA.data, chunkB.data);
    EXPECT_TRUE (chunkA.borrowed && chunkB.borrowed);

    // Frames 0 to 256 lie inside the cached 0 to 500, yet they are read again: chunks are shared
    // for an equal range, not for a contained one.
    ASSERT_TRUE (SharedChunkCache::loadSharedChunk (other, content.uuid));
    EXPECT_EQ (content.reads.load(), 2) << "a different range is read";
    EXPECT_EQ (SharedChunkCache::getNumCachedChunks (content.uuid), 2);

    // The cached chunk has two users, so the first release leaves the count at 2 and the data
    // readable through chunkB. The second release drops it, leaving the chunk of 0 to 256, which
    // is deliberately not released.
    SharedChunkCache::releaseSharedChunk (chunkA, content.uuid);
    EXPECT_EQ (SharedChunkCache::getNumCachedChunks (content.uuid), 2) << "still used by the second instance";
    EXPECT_EQ (chunkB.data[10], content.blob[10]);

    SharedChunkCache::releaseSharedChunk (chunkB, content.uuid);
    EXPECT_EQ (SharedChunkCache::getNumCachedChunks (content.uuid), 1);

    // The content stays cached while one instance has it; the last one frees what is left.
    serverA.reset();
    EXPECT_EQ (SharedChunkCache::getNumCachedChunks (content.uuid), 1);
    serverB.reset();
    EXPECT_EQ (SharedChunkCache::getNumCachedChunks (content.uuid), 0);
    other.data = nullptr; // borrowed from the cache, which freed it
}

TEST (SampleContent, AnInstanceRegisteredWithoutAnIdentifierNeverSharesLater)
{
    sample_test::MemoryContent content;
    content.blob = sample_test::countingBytes (4000);
    content.uuid.clear(); // the index has not loaded yet
    ContentAdapter adapter (&content);
    // Created while the identifier is still empty. The content gains one afterwards, so by the
    // time this server is destroyed, asking the content again would give the identifier under
    // which the later server is registered.
    auto early = std::make_unique<StreamServer> (&adapter, nullptr, false);

    content.uuid = "5a3c9e1e-0000-4000-8000-000000000118";
    StreamServer late (&adapter, nullptr, false);
    early.reset(); // must not take the later instance's registration with it

    StreamedSample sample ("Kick.wav", nullptr);
    sample.state = StreamedSample::known;
    sample.content = &adapter;
    sample.contentIndex = 0;
    sample.frames = 100;
    sample.headBytes = 400;

    // Both chunks cover the same range of the same sample, so differing data pointers can come
    // only from one of them staying out of the cache. The final release concerns just the shared
    // one.
    StreamChunk alone (&sample, 0, 100), shared (&sample, 0, 100);
    ASSERT_TRUE (SharedChunkCache::loadSharedChunk (alone, ""));
    ASSERT_TRUE (SharedChunkCache::loadSharedChunk (shared, content.uuid));
    EXPECT_FALSE (alone.borrowed) << "read on its own, owned by its chunk";
    EXPECT_NE (alone.data, shared.data);
    EXPECT_EQ (SharedChunkCache::getNumCachedChunks (content.uuid), 1);
    SharedChunkCache::releaseSharedChunk (shared, content.uuid);
}

TEST (SampleContent, LosslessSamplesReadTheirFirstFramesFromTheHeadAndTheRestFromTheirBlocks)
{
    // Blocks of 4096 split the 10000 frames into three, the last with 10000 - 8192 = 1808. The
    // head repeats the first 1000 frames as floats, although the blocks also start at frame 0.
    constexpr int channels = 2, frames = 10000, blockFrames = 4096, headFrames = 1000;
    // A fixed seed repeats the same noise on each run, over the full 16-bit range, so both
    // extremes can reach the encoder.
    std::mt19937 random (117);
    std::uniform_int_distribution<int> noise (-32768, 32767);
    std::vector<int32_t> values (frames * channels);
    for (auto& v : values)
        v = noise (random);

    // Blocks one by one, so that the table knows where each starts.
    std::vector<uint32_t> words, starts;
    for (int first = 0; first < frames; first += blockFrames)
    {
        // Taken before the block is appended, so it is the block's own start in bytes from the
        // first block, which makes the first entry 0. The words are 32 bits wide, hence the factor
        // 4.
        starts.push_back (static_cast<uint32_t> (words.size() * 4));
        const auto block = LosslessBlockEncoder::encode (values.data() + first * channels, channels,
                                                         std::min (blockFrames, frames - first), blockFrames);
        words.insert (words.end(), block.begin(), block.end());
    }

    // The head is laid out as the number of blocks, their starts, the frames in a block, the total
    // of words, then the interleaved floats. With three blocks that is 4 + 12 + 8 + 8000 = 8024
    // bytes, which is also where the tail begins.
    ByteWriter head;
    head.u32 (static_cast<uint32_t> (starts.size()));
    for (auto s : starts)
        head.u32 (s);
    head.u32 (blockFrames).u32 (static_cast<uint32_t> (words.size()));
    for (int i = 0; i < headFrames * channels; ++i)
    {
        const float f = values[static_cast<size_t> (i)] / 32768.0f;
        uint32_t bits;
        // Copies the bit pattern of the float, so that it can be written as a word in the writer's
        // byte order; a cast would convert the value instead.
        std::memcpy (&bits, &f, 4);
        head.u32 (bits);
    }

    sample_test::MemoryContent content;
    content.blob = head.bytes;
    // Appends the words lowest byte first, whatever the byte order of the machine running the
    // test.
    for (auto w : words)
        for (int b = 0; b < 4; ++b)
            content.blob.push_back (static_cast<uint8_t> (w >> (8 * b)));

    ContentAdapter adapter (&content);
    StreamedSample sample ("Bass/Low.wav", nullptr);
    sample.state = StreamedSample::known;
    sample.content = &adapter;
    sample.encoding = 1;
    sample.frames = frames;
    sample.channels = channels;
    sample.headBytes = static_cast<uint32_t> (head.bytes.size());
    sample.tailOffset = head.bytes.size();
    sample.tailBytes = static_cast<uint32_t> (words.size() * 4);

    // Frame 5000 is number 904 of the second block, so decoding must start partway in. The range
    // 4000 to 4200 takes 96 frames from the first block and 104 from the second, and 9900 to 10000
    // ends with the short last block.
    const struct
    {
        const char* name;
        int32_t start, end;
    } cases[] = {{"in the head", 10, 20},
                 {"within a block", 5000, 5100},
                 {"across blocks", 4000, 4200},
                 {"the last frames", 9900, 10000},
                 {"the whole sample", 0, frames}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StreamChunk chunk (&sample, c.start, c.end);
        ASSERT_TRUE (sample.readRegion (chunk));
        EXPECT_TRUE (chunk.isFloat);
        ASSERT_EQ (chunk.bytes, (c.end - c.start) * channels * 4);
        const auto* floats = reinterpret_cast<const float*> (chunk.data);

        // The first and last values suffice to show a shifted or short range, since neighbouring
        // noise values differ almost surely. Dividing by 32768 matches the scale of the floats in
        // the head.
        for (int i : {0, (c.end - c.start) * channels - 1})
            EXPECT_FLOAT_EQ (floats[i], values[static_cast<size_t> (c.start * channels + i)] / 32768.0f) << i;
    }

    // A table that claims more blocks than its head holds is refused.
    StreamedSample broken ("Bass/Broken.wav", nullptr);
    broken.state = StreamedSample::known;
    broken.content = &adapter;
    broken.encoding = 1;
    broken.frames = frames;
    broken.channels = channels;
    // The count, three starts and two closing words need 24 bytes, but this head ends after 16.
    // The reader has to hold the count against the head's size before it relies on the table.
    broken.headBytes = 16;
    broken.tailOffset = sample.tailOffset;
    broken.tailBytes = sample.tailBytes;
    StreamChunk chunk (&broken, 5000, 5100);
    EXPECT_FALSE (broken.readRegion (chunk));
    EXPECT_EQ (chunk.data, nullptr);
}
