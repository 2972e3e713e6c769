#include <foundation/sv_rex_audio_format.h>
#include <foundation/sv_rex_library.h>
#include <rex/sv_rex_fixture.h>
#include <rex/sv_rex_stand_in.h>

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace rexlibrarytest
{
/** A loop of `beats` quarter notes in one slice per beat; sample = channel × 1000 + slice + frame / 100000.
 */
sv_rex::Fixture loopOf (uint32_t channels, uint32_t rate, uint32_t tempo, uint32_t beats)
{
    return sv_rex::makeEvenlySlicedLoop (
        channels, rate, tempo, beats * kREXTicksPerQuarter, beats,
        [] (int slice, int frame, int channel)
        { return (float)(channel * 1000 + slice) + (float)frame / 100000.0f; });
}

juce::File writeLoop (const juce::File& file, const sv_rex::Fixture& fixture)
{
    const auto bytes = sv_rex::writeFixture (fixture);
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

/** A stream that records its deletion, so a test sees who deleted it. */
class WatchedStream : public juce::MemoryInputStream
{
public:
    WatchedStream (const std::string& bytes, bool& deletedFlag)
        : juce::MemoryInputStream (bytes.data(), bytes.size(), true), deleted (deletedFlag)
    {
    }
    ~WatchedStream() override { deleted = true; }

private:
    bool& deleted;
};

/** Claims more bytes than a signed 32-bit count can hold, and counts what is read of it. */
class HugeStream : public juce::InputStream
{
public:
    juce::int64 getTotalLength() override { return (juce::int64)std::numeric_limits<int32_t>::max() + 1; }
    bool isExhausted() override { return false; }
    int read (void* buffer, int bytes) override
    {
        ++reads;
        std::memset (buffer, 0, (size_t)bytes);
        return bytes;
    }
    juce::int64 getPosition() override { return 0; }
    bool setPosition (juce::int64) override { return false; }

    int reads = 0;
};
} // namespace rexlibrarytest

using namespace rexlibrarytest;

// The first reference starts the library, further ones only count, the last one stops it, and a
// later reference starts it again.
TEST (RexLibrary, StartsWithTheFirstReferenceAndStopsWithTheLast)
{
    ASSERT_EQ (sv_rex::getNumberOfStarts(), 0);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        {
            const RexLibraryReference first;
            EXPECT_TRUE (first->isInitialised());
            EXPECT_EQ (sv_rex::getNumberOfStarts(), 1);
            {
                const RexLibraryReference second;
                EXPECT_EQ (&second.get(), &first.get());
                EXPECT_EQ (sv_rex::getNumberOfStarts(), 1);
            }
            EXPECT_EQ (sv_rex::getNumberOfStarts(), 1);
        }
        EXPECT_EQ (sv_rex::getNumberOfStarts(), 0);
    }
}

// Existing files with one of the four extensions, in any case, are REX loops; the format's own
// list has only two of them. A decoder is made only for such a file, at the rate truncated.
TEST (RexLibrary, HandlesExistingFilesWithTheLoopExtensions)
{
    svtest::TempFolder folder;
    const RexLibraryReference library;
    ASSERT_TRUE ((folder / "Loop.rex").createDirectory());

    const struct
    {
        const char* name;
        bool create, handled;
    } cases[] = {
        {"Loop.RX2", true, true},      {"Loop.rcy", true, true},   {"Loop.rex2", true, true},
        {"Loop.Rex", true, true},      {"Loop.rex", false, false}, {"Missing.rx2", false, false},
        {"Loop.rex.bak", true, false}, {"Loop.wav", true, false},  {"rx2", true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder / c.name;

        if (c.create)
        {
            ASSERT_TRUE (file.replaceWithText ("x"));
        }

        EXPECT_EQ (library->canHandle (file), c.handled);
        EXPECT_EQ (library->createDecoder (file, 44100.0) != nullptr, c.handled);
    }

    EXPECT_FALSE (library->canHandle (juce::File()));
    EXPECT_EQ (library->getExtensions(), juce::StringArray (".rcy", ".rx2", ".rex2", ".rex"));
    EXPECT_EQ (RexAudioFormat().getFileExtensions(), juce::StringArray (".rx2", ".rex"));

    const auto decoder = library->createDecoder (folder / "Loop.RX2", 22050.9);
    ASSERT_NE (decoder, nullptr);
    EXPECT_EQ (decoder->getSampleRate(), 22050);
}

// Rendering a loop at a tempo and rate: the frame count follows the loop's length at that tempo,
// the audio its slices, mono loops render one channel (the library refuses a second buffer for
// them), and tempos outside (0, 1000) ask for the loop's own.
TEST (RexDecoder, RendersTheWholeLoopAtTheAskedTempoAndRate)
{
    svtest::TempFolder folder;
    const RexLibraryReference library;

    const struct
    {
        const char* what;
        uint32_t channels, rate, tempo, beats;
        int outputRate;
        float askedTempo;
        int frames;
        bool ownAudio; // the rendering is the loop's own frames, unchanged
    } cases[] = {
        {"two bars, 120 BPM, 44.1 kHz", 2, 44100, 120000, 8, 0, 0.0f, 176400, true},
        {"mono", 1, 44100, 120000, 8, 0, 0.0f, 176400, true},
        {"a negative tempo", 1, 44100, 120000, 8, 0, -90.0f, 176400, true},
        {"a tempo of 1000", 1, 44100, 120000, 8, 0, 1000.0f, 176400, true},
        {"a tempo of 1500", 1, 44100, 120000, 8, 0, 1500.0f, 176400, true},
        {"the own tempo and rate asked for", 2, 44100, 120000, 8, 44100, 120.0f, 176400, true},
        {"140.5 BPM", 2, 44100, 120000, 8, 0, 140.5f, (int)(44100.0 * 1000.0 * 122880 / (140500.0 * 256)),
         false},
        {"60 BPM at 48 kHz", 1, 44100, 120000, 4, 48000, 60.0f, 192000, false},
        {"a loop of its own rate below the library's lowest", 1, 8000, 120000, 1, 0, 0.0f, 4000, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = writeLoop (folder / "loop.rx2", loopOf (c.channels, c.rate, c.tempo, c.beats));
        const auto decoder = library->createDecoder (file, c.outputRate);
        ASSERT_NE (decoder, nullptr);

        juce::AudioBuffer<float> buffer (3, 10);
        ASSERT_TRUE (decoder->render (c.askedTempo, buffer)) << decoder->getLastError();
        EXPECT_FALSE (decoder->hasFailed());
        EXPECT_EQ (decoder->getLastError(), "");
        EXPECT_EQ (decoder->getNumChannels(), (int)c.channels);
        EXPECT_EQ (decoder->getSampleRate(), c.outputRate > 0 ? c.outputRate : (int)c.rate);
        EXPECT_FLOAT_EQ (decoder->getTempo(), 120.0f); // thousandths times the float 0.001
        ASSERT_EQ (buffer.getNumChannels(), (int)c.channels);
        ASSERT_EQ (buffer.getNumSamples(), c.frames);

        const auto beatFrames = c.frames / (int)c.beats;
        const auto lastChannel = (int)c.channels - 1;

        if (c.beats > 1)
        {
            EXPECT_NEAR (buffer.getSample (lastChannel, beatFrames + 1), lastChannel * 1000 + 1, 0.01);
        }

        if (c.ownAudio)
        {
            EXPECT_EQ (buffer.getSample (lastChannel, 0), (float)(lastChannel * 1000));
            EXPECT_EQ (buffer.getSample (lastChannel, c.frames - 1),
                       (float)(lastChannel * 1000 + (int)c.beats - 1) + (float)(beatFrames - 1) / 100000.0f);
        }
    }
}

// Every failure is recorded with its text and makes render() answer false; the frame count is
// computed in 64 bits and checked before any memory is asked for.
TEST (RexDecoder, RecordsEachFailureWithItsText)
{
    svtest::TempFolder folder;
    const RexLibraryReference library;

    const auto withField = [] (sv_rex::Fixture fixture, uint32_t sv_rex::Fixture::*field, uint32_t value)
    {
        fixture.*field = value;
        return fixture;
    };
    const auto loop = loopOf (1, 44100, 120000, 4);
    const auto corrupt = rexErrorText (106);

    const struct
    {
        const char* what;
        std::string bytes;
        float tempo;
        juce::String error;
        int frames; // left in the buffer
    } cases[] = {
        {"a real REX file", std::string ("CAT \x00\x00\x01\x00REX2", 12) + std::string (100, '\0'), 0.0f,
         corrupt, 0},
        {"some other file", "RIFF....WAVEfmt ", 0.0f, corrupt, 0},
        {"a tempo the library refuses", sv_rex::writeFixture (loop), 10.0f, "REXSetPreviewTempo failed",
         88200 * 12},
        {"an own tempo the library refuses",
         sv_rex::writeFixture (withField (loop, &sv_rex::Fixture::tempo, 500000)), 0.0f,
         "REXSetPreviewTempo failed", 21168},
        // 10000 BPM: 256 × the tempo does not fit 32 bits, and 32-bit arithmetic would ask for a
        // negative count.
        {"an own tempo whose product overflows 32 bits",
         sv_rex::writeFixture (withField (loop, &sv_rex::Fixture::tempo, 10000000)), 0.0f,
         "REXSetPreviewTempo failed", 1058},
        {"an own tempo of 0", sv_rex::writeFixture (withField (loop, &sv_rex::Fixture::tempo, 0)), 0.0f,
         RexDecoder::invalidLoopText, 0},
        {"an own rate of 0", sv_rex::writeFixture (withField (loop, &sv_rex::Fixture::sampleRate, 0)), 0.0f,
         RexDecoder::invalidLoopText, 0},
        {"a length of 0", sv_rex::writeFixture (withField (loop, &sv_rex::Fixture::lengthInTicks, 0)), 0.0f,
         RexDecoder::invalidLoopText, 0},
        // Refused by the library as it opens the loop: its longest loop would ask for gigabytes.
        {"an own rate above any format's",
         sv_rex::writeFixture (withField (loop, &sv_rex::Fixture::sampleRate, 2000000)), 0.0f, corrupt, 0},
        {"a loop longer than the longest",
         sv_rex::writeFixture (withField (loop, &sv_rex::Fixture::lengthInTicks, 0x7fffffff)), 20.0f,
         RexDecoder::invalidLoopText, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryInputStream stream (c.bytes.data(), c.bytes.size(), false);
        RexDecoder decoder (stream);
        juce::AudioBuffer<float> buffer;
        EXPECT_FALSE (decoder.render (c.tempo, buffer));
        EXPECT_TRUE (decoder.hasFailed());
        EXPECT_EQ (decoder.getLastError(), c.error);
        EXPECT_EQ (buffer.getNumSamples(), c.frames);
    }

    // Nothing to read, nothing to open, or more than the library can take in one count: the file
    // is refused before a byte of the oversized one is read.
    juce::MemoryInputStream empty (nullptr, 0, false);
    RexDecoder fromEmpty (empty);
    EXPECT_FALSE (fromEmpty.open());
    EXPECT_EQ (fromEmpty.getLastError(), "REX file read error");

    HugeStream huge;
    RexDecoder fromHuge (huge);
    EXPECT_FALSE (fromHuge.open());
    EXPECT_EQ (fromHuge.getLastError(), "REX file read error");
    EXPECT_EQ (huge.reads, 0);

    RexDecoder missing (folder / "missing.rx2", 44100);
    juce::AudioBuffer<float> buffer;
    EXPECT_FALSE (missing.render (0.0f, buffer));
    EXPECT_EQ (missing.getLastError(), "Unable to open: missing.rx2");
}

TEST (RexDecoder, ErrorTextsAreTheLibrarysOwnAndEmptyForUnknownCodes)
{
    const struct
    {
        int code;
        const char* text;
    } cases[] = {
        {106, "The format of this file is unknown or the file is corrupt."},
        {108,
         "This ReCycle file cannot be used because its \"Bars\" and \"Beats\" settings have not been set."},
        {203,
         "Invalid size. The fSize field of the REXInfo or REXSliceInfo structure was not set up correctly. "
         "Please set the field to \"sizeof(REXInfo)\" or \"sizeof(REXSliceInfo)\" prior to the function "
         "call."},
        {206, "Invalid sample rate. The sample rate must be in the range 11025 Hz - 1000000 Hz, inclusive."},
        {210, "Invalid tempo. The preview tempo must be in the range 20 BPM - 450 BPM, inclusive."},
        {666, "Undefined error. If this happens, you've found a bug in the REX DLL."},
        {1, ""},
        {2, ""},
        {300, ""},
        {-106, ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ (rexErrorText (c.code), juce::String (c.text)) << c.code;

    for (const auto code : {105, 107, 200, 201, 202, 204, 205, 207, 208, 209})
        EXPECT_NE (rexErrorText (code), "") << code;
}

// The format reads REX loops only, never writes, and hands out no reader for a loop that did not
// render; the caller keeps the stream unless it asked for it to be deleted.
TEST (RexAudioFormat, MakesReadersOnlyForLoopsThatRender)
{
    const RexLibraryReference library;
    RexAudioFormat format;
    EXPECT_EQ (format.getFormatName(), "REX");
    EXPECT_EQ (format.getPossibleSampleRates(),
               juce::Array<int> ({8000, 11025, 12000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400,
                                  192000, 352800, 384000}));
    EXPECT_EQ (format.getPossibleBitDepths(), juce::Array<int> ({32}));
    EXPECT_TRUE (format.canDoMono());
    EXPECT_TRUE (format.canDoStereo());
    juce::MemoryOutputStream out;
    EXPECT_EQ (format.createWriterFor (&out, 44100.0, 2, 32, {}, 0), nullptr);

    const auto good = sv_rex::writeFixture (loopOf (2, 22050, 97500, 4));
    auto slow = loopOf (1, 22050, 120000, 4);
    slow.tempo = 10000; // the library plays no loop at 10 BPM

    const struct
    {
        const char* what;
        std::string bytes;
        bool made;
    } cases[] = {
        {"a loop", good, true},
        {"an empty file", "", false},
        {"a real REX file", "CAT " + std::string (100, 'x'), false},
        {"a loop that does not render", sv_rex::writeFixture (slow), false},
    };

    for (const auto& c : cases)
        for (const auto deleteOnFailure : {false, true})
        {
            SCOPED_TRACE (juce::String (c.what) + (deleteOnFailure ? ", deleted on failure" : ""));
            bool deleted = false;
            auto* stream = new WatchedStream (c.bytes, deleted);
            std::unique_ptr<juce::AudioFormatReader> reader (
                format.createReaderFor (stream, deleteOnFailure));
            EXPECT_EQ (reader != nullptr, c.made);
            EXPECT_EQ (deleted, !c.made && deleteOnFailure);

            if (reader == nullptr && !deleteOnFailure)
                delete stream;
        }

    bool deleted = false;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new WatchedStream (good, deleted), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), "REX");
    EXPECT_EQ (reader->sampleRate, 22050.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->lengthInSamples, sv_rex::framesOfTicks (4 * kREXTicksPerQuarter, 97500, 22050));
    EXPECT_FLOAT_EQ ((float)dynamic_cast<RexLoopReader&> (*reader).getTempo(), 97.5f);
    reader.reset();
    EXPECT_TRUE (deleted);
}

// A reader copies from the loop it rendered: zeros past the end, null destinations skipped, and
// false (after the zeros) for a loop whose rendering failed.
TEST (RexLoopReader, CopiesTheRenderedLoop)
{
    const RexLibraryReference library;
    const auto bytes = sv_rex::writeFixture (loopOf (2, 11025, 120000, 2)); // 11025 frames
    RexLoopReader reader (new juce::MemoryInputStream (bytes.data(), bytes.size(), true));
    ASSERT_FALSE (reader.hasFailed());
    ASSERT_EQ (reader.lengthInSamples, 11025);
    EXPECT_FLOAT_EQ ((float)reader.getTempo(), 120.0f);

    const auto read = [] (RexLoopReader& from, float* left, float* right, juce::int64 start, int count)
    {
        std::fill (left, left + count, 7.0f);
        std::fill (right, right + count, 7.0f);
        int* destinations[2] = {reinterpret_cast<int*> (left), reinterpret_cast<int*> (right)};
        return from.readSamples (destinations, 2, 0, start, count);
    };

    // The last two frames are the second slice's last: 1 (left) and 1001 (right) plus frame / 100000.
    float left[4], right[4];
    EXPECT_TRUE (read (reader, left, right, 11023, 4));
    EXPECT_NEAR (left[0], 1.0f, 0.1f);
    EXPECT_NEAR (right[1], 1001.0f, 0.1f);
    EXPECT_EQ (left[2], 0.0f);
    EXPECT_EQ (right[3], 0.0f);

    EXPECT_TRUE (read (reader, left, right, 20000, 4)); // all past the end
    EXPECT_EQ (juce::jmax (left[0], left[3], right[0], right[3]), 0.0f);

    int* onlyRight[2] = {nullptr, reinterpret_cast<int*> (right)};
    EXPECT_TRUE (reader.readSamples (onlyRight, 2, 0, 0, 2));
    EXPECT_EQ (right[0], 1000.0f);

    auto slow = loopOf (1, 11025, 120000, 2);
    slow.tempo = 10000;
    const auto slowBytes = sv_rex::writeFixture (slow);
    RexLoopReader failed (new juce::MemoryInputStream (slowBytes.data(), slowBytes.size(), true));
    ASSERT_TRUE (failed.hasFailed());
    ASSERT_GT (failed.lengthInSamples, 0);
    EXPECT_FALSE (read (failed, left, right, failed.lengthInSamples - 2, 4));
    EXPECT_EQ (left[2], 0.0f);
    EXPECT_EQ (left[3], 0.0f);
}

// Two readers built at once on two threads render in parallel, while the calls the library
// needs serialised never overlap.
TEST (RexLoopReader, ReadersBuiltOnTwoThreadsNeverOverlapSerialisedCalls)
{
    const RexLibraryReference library;
    const auto bytes = sv_rex::writeFixture (loopOf (2, 44100, 120000, 8));
    sv_rex::resetMostOverlappingSerialisedCalls();

    const auto build = [&bytes]
    {
        for (int i = 0; i < 20; ++i)
        {
            RexLoopReader reader (new juce::MemoryInputStream (bytes.data(), bytes.size(), true));
            EXPECT_FALSE (reader.hasFailed());
            EXPECT_EQ (reader.lengthInSamples, 176400);
        }
    };

    std::thread first (build), second (build);
    first.join();
    second.join();
    EXPECT_EQ (sv_rex::getMostOverlappingSerialisedCalls(), 1);
}
