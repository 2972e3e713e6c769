#include <common/sv_test_support.h>
#include <foundation/sv_waveform_preview_data.h>

#include "wav_fixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

/** Lets GoogleTest show a column as its three numbers rather than as raw bytes. */
void PrintTo (const WaveformPreviewData::Column& column, std::ostream* out)
{
    *out << "{ level " << (int)column.level << ", hue " << (int)column.hue << ", saturation "
         << (int)column.saturation << " }";
}

namespace
{
using Column = WaveformPreviewData::Column;

constexpr double sampleRate = 44100.0;
const std::array<double, 2> crossovers{200.0, 3500.0};

std::function<float (int, int)> sine (double frequency, double amplitude)
{
    return [=] (int, int i)
    {
        const double phase = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
        return (float)(amplitude * std::sin (phase));
    };
}

juce::AudioBuffer<float> seededNoise (int numChannels, int numSamples, float amplitude)
{
    juce::Random random (20240611);
    return svtest::makeTestAudio (numChannels, numSamples,
                                  [&] (int, int) { return amplitude * (2.0f * random.nextFloat() - 1.0f); });
}

WaveformPreviewData computeOf (juce::AudioBuffer<float> audio, double audioSampleRate = sampleRate)
{
    return WaveformPreviewData::compute (crossovers, audio, audioSampleRate);
}

juce::MemoryBlock blockOf (std::initializer_list<int> firstBytes, size_t size, int fill = 0)
{
    juce::MemoryBlock block (size);
    block.fillWith ((juce::uint8)fill);
    size_t i = 0;

    for (auto b : firstBytes)
        block[i++] = (char)b;

    return block;
}

/** A preview with every column different, so that a byte-order or offset mistake shows. */
WaveformPreviewData distinctColumns()
{
    WaveformPreviewData data (1);

    for (int k = 0; k < WaveformPreviewData::numColumns; ++k)
        data.columns[(size_t)k] = {(juce::uint8) (k % 64), (juce::uint8) ((k * 7) % 64),
                                   (juce::uint8) ((k * 3) % 16)};

    return data;
}

bool isRedDominant (const Column& c)
{
    return c.hue <= 10 || c.hue >= 53;
} // within 60 degrees of red
bool isBlueDominant (const Column& c)
{
    return c.hue >= 32 && c.hue <= 52;
} // within 60 degrees of blue
} // namespace

//==============================================================================
TEST (WaveformPreviewColumns, ColumnLengthIsTheSampleCountOver200RoundedUp)
{
    struct Case
    {
        int numSamples, columnLength, numFilledColumns;
    };

    const Case cases[] = {
        {20000, 100, 200}, {1000, 5, 200},
        {1003, 6, 168}, // 1003 / 6 rounded up: the last 32 columns have nothing to cover
        {199, 1, 199},     {1, 1, 1},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.numSamples);

        // A lone spike lights exactly the column that holds it, which pins both ends of a column.
        const int lastSample = c.numSamples - 1;

        for (int spikeAt : {0, c.columnLength - 1, c.columnLength, lastSample / 2, lastSample})
        {
            if (spikeAt > lastSample)
                continue;

            SCOPED_TRACE ("spike at " + juce::String (spikeAt));
            auto spike = svtest::makeTestAudio (1, c.numSamples,
                                                [=] (int, int i) { return i == spikeAt ? 0.5f : 0.0f; });
            auto data = computeOf (spike);

            for (int k = 0; k < WaveformPreviewData::numColumns; ++k)
            {
                const int expected = k == spikeAt / c.columnLength ? 41 : 0;
                ASSERT_EQ ((int)data.columns[(size_t)k].level, expected) << "column " << k;
            }
        }

        // A steady signal fills every column that covers samples; the rest stay entirely 0.
        auto data = computeOf (svtest::makeTestAudio (1, c.numSamples, [] (int, int) { return 0.5f; }));
        EXPECT_EQ (data.state, 1);

        for (int k = 0; k < WaveformPreviewData::numColumns; ++k)
        {
            SCOPED_TRACE ("column " + juce::String (k));

            if (k < c.numFilledColumns)
            {
                EXPECT_EQ ((int)data.columns[(size_t)k].level, 41);
                EXPECT_GT ((int)data.columns[(size_t)k].saturation, 0);
            }
            else
            {
                EXPECT_EQ (data.columns[(size_t)k], Column{});
            }
        }
    }
}

TEST (WaveformPreviewColumns, DigitalSilenceGivesBlackLevelZeroColumns)
{
    for (int numSamples : {0, 1003, 20000})
    {
        SCOPED_TRACE (numSamples);
        juce::AudioBuffer<float> silence (2, numSamples);
        silence.clear();
        auto data = computeOf (silence);

        EXPECT_EQ (data.state, 1);

        for (auto& column : data.columns)
            ASSERT_EQ (column, Column{});
    }
}

TEST (WaveformPreviewColumns, FullScaleSquareWaveReachesTheTopLevel)
{
    auto data = computeOf (
        svtest::makeTestAudio (1, 20000, [] (int, int i) { return (i / 50) % 2 == 0 ? 1.0f : -1.0f; }));

    for (auto& column : data.columns)
        ASSERT_EQ ((int)column.level, 63);
}

TEST (WaveformPreviewColumns, SteadySignalGivesHandComputedColumns)
{
    // A constant c passes the low-pass and is removed by the high-passes. Long after the start the
    // low band's followed energy is c * c, so its byte is 20 * log10 (c) + 60 and the other two are 1:
    // a pure red whose saturation is 15 * (byte - 1) / byte.
    struct Case
    {
        float value;
        int level;      // round ((min (63 p, 63) + limit (2 * 20 log10 p + 63)) / 2)
        int saturation; // from the low byte
    };

    const Case cases[] = {
        {1.0f, 63, 15},  // byte 60: 14.75
        {0.5f, 41, 15},  // 41.23; byte 54: 14.72
        {-0.5f, 41, 15}, // the level takes the magnitude
        {0.1f, 15, 15},  // 14.65; byte 40: 14.625
        {0.02f, 1, 14},  // 0.63 (the decibel half is 0); byte 26: 14.42
        {0.002f, 0, 12}, // 0.06; byte 6: exactly 12.5, which rounds to the even 12
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        auto data = computeOf (svtest::makeTestAudio (1, 20000, [&] (int, int) { return c.value; }));

        for (auto& column : data.columns)
            ASSERT_EQ ((int)column.level, c.level);

        EXPECT_EQ ((int)data.columns.back().hue, 0);
        EXPECT_EQ ((int)data.columns.back().saturation, c.saturation);
    }
}

TEST (WaveformPreviewColumns, ColumnForRoundsHalvesToEven)
{
    // Energies that land on given band bytes: low byte = dB / 2 + 60, the others dB / 2 + 65.
    const auto low = [] (int byte) { return std::pow (10.0, (byte - 60) / 10.0); };
    const auto upper = [] (int byte) { return std::pow (10.0, (byte - 65) / 10.0); };

    struct Case
    {
        const char* name;
        double peak, lowEnergy, middleEnergy, highEnergy;
        Column expected;
    };

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    const Case cases[] = {
        {"empty column", 0.0, 0.0, 0.0, 0.0, {0, 0, 0}},
        {"peak 1/63: level 0.5 rounds to 0", 1.0 / 63.0, 0.0, 0.0, 0.0, {0, 0, 0}},
        {"peak 3/63: 3 + 10.12 halved", 3.0 / 63.0, 0.0, 0.0, 0.0, {7, 0, 0}},
        {"peak 0.5", 0.5, 0.0, 0.0, 0.0, {41, 0, 0}},
        {"peak above full scale", 2.0, 0.0, 0.0, 0.0, {63, 0, 0}},
        {"red 6: saturation 12.5 rounds to 12", 0.0, low (6), 0.0, 0.0, {0, 0, 12}},
        {"green 6: hue 21", 0.0, 0.0, upper (6), 0.0, {0, 21, 12}},
        {"blue 6: hue 42", 0.0, 0.0, 0.0, upper (6), {0, 42, 12}},
        {"yellow 60 60 1: hue 10.5 rounds to 10", 0.0, low (60), upper (60), 0.0, {0, 10, 15}},
        {"cyan 1 30 30: hue 31.5 rounds to 32, saturation 14.5 to 14",
         0.0,
         0.0,
         upper (30),
         upper (30),
         {0, 32, 14}},
        {"red 10 1 2: hue 61.83, saturation 13.5 rounds to 14", 0.0, low (10), 0.0, upper (2), {0, 62, 14}},
        {"grey 30 30 30: no hue", 0.0, low (30), upper (30), upper (30), {0, 0, 0}},
        {"energies beyond a byte stay red", 0.0, 1.0e40, 0.0, 0.0, {0, 0, 15}},
        {"infinite peak", inf, 0.0, 0.0, 0.0, {63, 0, 0}},
        {"not a number", nan, nan, nan, nan, {0, 0, 0}},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto column =
            WaveformPreviewData::columnFor (c.peak, c.lowEnergy, c.middleEnergy, c.highEnergy);

        EXPECT_EQ ((int)column.level, (int)c.expected.level);
        EXPECT_EQ ((int)column.hue, (int)c.expected.hue);
        EXPECT_EQ ((int)column.saturation, (int)c.expected.saturation);
    }
}

TEST (WaveformPreviewColumns, ChannelsAreMixedIntoChannelZeroInPlace)
{
    const int numSamples = 4410;
    auto signal = sine (440.0, 0.8);

    // Opposite channels cancel: the mix is silence, and the caller's buffer shows it.
    auto cancelling = svtest::makeTestAudio (
        2, numSamples, [&] (int c, int i) { return c == 0 ? signal (c, i) : -signal (c, i); });
    auto silent = WaveformPreviewData::compute (crossovers, cancelling, sampleRate);

    for (auto& column : silent.columns)
        ASSERT_EQ (column, Column{});

    for (int i = 0; i < numSamples; ++i)
        ASSERT_EQ (cancelling.getSample (0, i), 0.0f) << i;

    // Three channels a, b, c look like one channel holding (a + b + c) / 3.
    auto noise = seededNoise (3, numSamples, 0.9f);
    auto mixed = svtest::makeTestAudio (1, numSamples,
                                        [&] (int, int i)
                                        {
                                            return (float)(((double)noise.getSample (0, i) +
                                                            noise.getSample (1, i) + noise.getSample (2, i)) /
                                                           3.0);
                                        });

    EXPECT_EQ (computeOf (noise).columns, computeOf (mixed).columns);
}

TEST (WaveformPreviewColumns, CrossoversAboveNyquistLeaveTheBandsBeyondThemSilent)
{
    // At 6 kHz the upper crossover of 3.5 kHz lies above Nyquist, where the bilinear high-pass
    // would be unstable and blow the blue byte up; nothing can be above Nyquist, so blue stays 1
    // and every column's hue lies between red and green.
    auto data = computeOf (seededNoise (1, 6000, 0.5f), 6000.0);

    for (auto& column : data.columns)
    {
        EXPECT_LE ((int)column.hue, 21);
        EXPECT_GT ((int)column.saturation, 0);
        EXPECT_GT ((int)column.level, 0);
    }
}

//==============================================================================
TEST (WaveformPreviewBlock, WritesStateOneAsLevelHueSaturationHighByteFirst)
{
    WaveformPreviewData data (1);
    data.columns[0] = {63, 63, 15};  // 0xffff
    data.columns[1] = {1, 2, 3};     // 1024 + 32 + 3 = 0x0423
    data.columns[199] = {42, 21, 5}; // 43008 + 336 + 5 = 0xa955

    juce::MemoryBlock block;
    data.writeBlock (block);

    ASSERT_EQ (block.getSize(), 401u);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    EXPECT_EQ (bytes[0], 1);
    EXPECT_EQ (bytes[1], 0xff);
    EXPECT_EQ (bytes[2], 0xff);
    EXPECT_EQ (bytes[3], 0x04);
    EXPECT_EQ (bytes[4], 0x23);
    EXPECT_EQ (bytes[399], 0xa9);
    EXPECT_EQ (bytes[400], 0x55);

    for (int offset = 5; offset < 399; ++offset)
        ASSERT_EQ (bytes[offset], 0) << offset;
}

TEST (WaveformPreviewBlock, WritesOtherStatesAsOneByteOrNothing)
{
    struct Case
    {
        int state;
        std::vector<juce::uint8> expected;
    };

    const Case cases[] = {{0, {}}, {2, {2}}, {7, {7}}, {255, {255}}};

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.state);

        // The block starts full, to show that writing replaces it rather than appending.
        juce::MemoryBlock block (401, true);
        WaveformPreviewData (c.state).writeBlock (block);

        ASSERT_EQ (block.getSize(), c.expected.size());

        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ ((juce::uint8)block[i], c.expected[i]);
    }
}

TEST (WaveformPreviewBlock, ReadsStateAndColumnsByBlockShape)
{
    juce::MemoryBlock full;
    distinctColumns().writeBlock (full);

    juce::MemoryBlock longer (full);
    longer.append ("xyz", 3);

    const auto readable = distinctColumns().columns;
    const decltype (readable) zeros{};

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        int state;
        const std::array<Column, 200>& columns;
    };

    const Case cases[] = {
        {"empty", {}, 0, zeros},
        {"first byte 0", blockOf ({0}, 1), 2, zeros},
        {"first byte 0 with column bytes", blockOf ({0}, 401, 0x5a), 2, zeros},
        {"state 1 in 300 bytes", blockOf ({1}, 300, 0x5a), 1, zeros},
        {"state 1 in 400 bytes", blockOf ({1}, 400, 0x5a), 1, zeros},
        {"state 1 in 401 bytes", full, 1, readable},
        {"state 1 with bytes beyond 401", longer, 1, readable},
        {"state 2", blockOf ({2}, 1), 2, zeros},
        {"state 9 with column bytes", blockOf ({9}, 401, 0x5a), 9, zeros},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        WaveformPreviewData constructed (c.block);
        EXPECT_EQ (constructed.state, c.state);
        EXPECT_EQ (constructed.columns, c.columns);

        // Reading into a preview that already holds data replaces all of it.
        auto reused = distinctColumns();
        reused.readBlock (c.block);
        EXPECT_EQ (reused.state, c.state);
        EXPECT_EQ (reused.columns, c.columns);
    }
}

TEST (WaveformPreviewBlock, ComputedPreviewSurvivesBlockAndBase64)
{
    auto computed = computeOf (seededNoise (2, 30011, 0.7f));
    ASSERT_EQ (computed.state, 1);

    juce::MemoryBlock block;
    computed.writeBlock (block);

    WaveformPreviewData fromBlock (block);
    EXPECT_EQ (fromBlock.state, 1);
    EXPECT_EQ (fromBlock.columns, computed.columns);

    // Standard Base64: 401 bytes are 133 full groups and one of two bytes, which ends in one '='.
    const auto text = juce::Base64::toBase64 (block.getData(), block.getSize());
    EXPECT_EQ (text.length(), 536);
    EXPECT_TRUE (text.endsWith ("=") && !text.endsWith ("=="));

    WaveformPreviewData fromText (text);
    EXPECT_EQ (fromText.state, 1);
    EXPECT_EQ (fromText.columns, computed.columns);
}

TEST (WaveformPreviewBlock, ReadsStandardBase64AndIgnoresBrokenText)
{
    struct Case
    {
        const char* text;
        int state;
    };

    const Case cases[] = {
        {"", 0},       {"AQ==", 1}, // the byte 1 alone: state 1, columns 0
        {"Ag==", 2},   {"AA==", 2}, // a stored 0 means "no data"
        {"/w==", 255},              // '/' is 63
        {"+w==", 251},              // '+' is 62
        {"Ag", 0},                  // no padding
        {"A g==", 0},               // a foreign character
        {"!!!!", 0},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        WaveformPreviewData data (juce::String (c.text));

        EXPECT_EQ (data.state, c.state);
        EXPECT_EQ (data.columns, (std::array<Column, 200>{}));
    }

    // The text form of a full block: 'A'-'Z', 'a'-'z', '0'-'9', '+' and '/' all read.
    auto expected = distinctColumns();
    juce::MemoryBlock block;
    expected.writeBlock (block);
    const auto text = juce::Base64::toBase64 (block.getData(), block.getSize());

    EXPECT_EQ (WaveformPreviewData (text).columns, expected.columns);
}

//==============================================================================
namespace
{
class WaveformPreviewFiles : public ::testing::Test
{
protected:
    struct Fixture
    {
        const char* name;
        std::function<juce::AudioBuffer<float>()> make;
    };

    static std::vector<Fixture> fixtures()
    {
        constexpr int length = 22050;
        return {
            {"low sine", [] { return svtest::makeTestAudio (1, length, sine (60.0, 0.5)); }},
            {"high sine", [] { return svtest::makeTestAudio (1, length, sine (10000.0, 0.5)); }},
            {"noise", [] { return seededNoise (1, length, 0.5f); }},
            {"stereo low left high right",
             []
             {
                 auto lowSine = sine (60.0, 0.5), highSine = sine (10000.0, 0.5);
                 return svtest::makeTestAudio (
                     2, length, [=] (int c, int i) { return c == 0 ? lowSine (c, i) : highSine (c, i); });
             }},
        };
    }

    /** Writes the audio with the given format; fails the test when the format refuses. */
    juce::File write (juce::AudioFormat& format, const juce::String& name,
                      const juce::AudioBuffer<float>& audio, int bitsPerSample, int qualityIndex = 0)
    {
        auto file = folder / (name + format.getFileExtensions()[0]);
        auto stream = file.createOutputStream();

        if (stream == nullptr)
        {
            ADD_FAILURE() << "cannot create " << file.getFullPathName();
            return file;
        }

        // The writer takes the stream on success; on failure some formats have already deleted
        // it, so it is handed over before the call and never touched again (a format that
        // refuses without deleting leaks it, in a test that has failed anyway).
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.release(), sampleRate, (unsigned int)audio.getNumChannels(),
                                    bitsPerSample, {}, qualityIndex));

        if (writer == nullptr)
        {
            ADD_FAILURE() << format.getFormatName() << " writer refused " << name;
            return file;
        }

        EXPECT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
        return file;
    }

    static void expectBlockAndTextRoundTrip (const WaveformPreviewData& data)
    {
        juce::MemoryBlock block;
        data.writeBlock (block);
        ASSERT_EQ (block.getSize(), 401u);

        const WaveformPreviewData fromBlock (block);
        EXPECT_EQ (fromBlock.state, 1);
        EXPECT_EQ (fromBlock.columns, data.columns);

        const WaveformPreviewData fromText (juce::Base64::toBase64 (block.getData(), block.getSize()));
        EXPECT_EQ (fromText.state, 1);
        EXPECT_EQ (fromText.columns, data.columns);
    }

    /** The columns away from the start, where the filters have settled. */
    static std::vector<Column> settledColumns (const WaveformPreviewData& data)
    {
        return {data.columns.begin() + 20, data.columns.end() - 5};
    }

    svtest::TempFolder folder;
};
} // namespace

TEST_F (WaveformPreviewFiles, EveryFormatGivesColouredPreviewsThatSurviveStorage)
{
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    struct Format
    {
        juce::AudioFormat& format;
        int bitsPerSample, qualityIndex;
    };

    const Format formats[] = {{wav, 16, 0}, {wav, 32, 0}, {flac, 24, 5}, {ogg, 32, 6}};

    for (auto& f : formats)
    {
        for (auto& fixture : fixtures())
        {
            const auto name = juce::String (fixture.name).replaceCharacter (' ', '_') + "_" +
                              juce::String (f.bitsPerSample);
            SCOPED_TRACE (f.format.getFormatName() + " " + name);

            const auto file = write (f.format, name, fixture.make(), f.bitsPerSample, f.qualityIndex);
            const auto data = WaveformPreviewData::computeFromFile (file);
            ASSERT_EQ (data.state, 1);
            expectBlockAndTextRoundTrip (data);

            int loudest = 0;

            for (auto& column : settledColumns (data))
            {
                // A column of the low sine may sit near a zero crossing, so only the loudest one
                // shows the amplitude of 0.5.
                loudest = std::max (loudest, (int)column.level);
                EXPECT_GT ((int)column.level, 0);
                EXPECT_GT ((int)column.saturation, 0);

                // The low sine leaves almost all energy in the low band, the high sine in the high band.
                if (juce::String (fixture.name) == "low sine")
                {
                    EXPECT_TRUE (isRedDominant (column)) << "hue " << (int)column.hue;
                }

                if (juce::String (fixture.name) == "high sine")
                {
                    EXPECT_TRUE (isBlueDominant (column)) << "hue " << (int)column.hue;
                }
            }

            // Lossy coding moves the peaks of noise about, but hardly those of a pure tone.
            if (juce::String (fixture.name).contains ("sine"))
            {
                EXPECT_GE (loudest, 38);
                EXPECT_LE (loudest, 43);
            }
        }
    }
}

TEST_F (WaveformPreviewFiles, StereoFileLooksLikeItsMonoMix)
{
    // 32-bit float WAV stores the samples exactly, so the file's mix equals the buffer's mix.
    juce::WavAudioFormat wav;
    auto stereo = fixtures().back().make();
    auto mono = svtest::makeTestAudio (
        1, stereo.getNumSamples(),
        [&] (int, int i)
        { return (float)(((double)stereo.getSample (0, i) + stereo.getSample (1, i)) / 2.0); });

    const auto fromStereo = WaveformPreviewData::computeFromFile (write (wav, "stereo", stereo, 32));
    const auto fromMono = WaveformPreviewData::computeFromFile (write (wav, "mono", mono, 32));

    ASSERT_EQ (fromStereo.state, 1);
    EXPECT_EQ (fromStereo.columns, fromMono.columns);
    EXPECT_EQ (fromStereo.columns, computeOf (stereo).columns);
}

// Real libraries hold AIFF files called ".wav" and WAV files called ".aif": each shows the preview
// of the sound it holds, as under its own name, and one cut off before its first chunk is
// unreadable under either name.
TEST_F (WaveformPreviewFiles, FilesNamedForAnotherFormatLookLikeWhatTheyHold)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    const auto audio = fixtures().back().make();
    const auto wavFile = write (wav, "sound", audio, 16);
    const auto aiffFile = write (aiff, "sound", audio, 16);

    const auto copyAs = [this] (const juce::File& from, const juce::String& name, size_t bytes)
    {
        juce::MemoryBlock data;
        EXPECT_TRUE (from.loadFileAsData (data));
        const auto copy = folder / name;
        EXPECT_TRUE (copy.replaceWithData (data.getData(), juce::jmin (bytes, data.getSize())));
        return copy;
    };

    const auto whole = std::numeric_limits<size_t>::max();
    const auto fromWav = WaveformPreviewData::computeFromFile (wavFile);
    const auto fromAiff = WaveformPreviewData::computeFromFile (aiffFile);
    ASSERT_EQ (fromWav.state, 1);
    ASSERT_EQ (fromAiff.state, 1);
    EXPECT_EQ (fromAiff.columns, fromWav.columns);

    const auto aiffAsWav = WaveformPreviewData::computeFromFile (copyAs (aiffFile, "aiff.wav", whole));
    EXPECT_EQ (aiffAsWav.state, 1);
    EXPECT_EQ (aiffAsWav.columns, fromAiff.columns);

    const auto wavAsAiff = WaveformPreviewData::computeFromFile (copyAs (wavFile, "wav.aif", whole));
    EXPECT_EQ (wavAsAiff.state, 1);
    EXPECT_EQ (wavAsAiff.columns, fromWav.columns);

    // "FORM", its size and "AIFF": a header with nothing after it.
    for (const auto* name : {"cut.aif", "cut aiff.wav"})
    {
        SCOPED_TRACE (name);
        const auto cut = WaveformPreviewData::computeFromFile (copyAs (aiffFile, name, 12));
        EXPECT_EQ (cut.state, 2);
        EXPECT_EQ (cut.columns, (std::array<Column, 200>{}));
    }
}

TEST_F (WaveformPreviewFiles, UnreadableFilesGiveStateTwo)
{
    const auto textFile = folder / "notes.wav";
    ASSERT_TRUE (textFile.replaceWithText ("these are not samples"));

    const auto emptyFile = folder / "empty.flac";
    ASSERT_TRUE (emptyFile.create());

    const juce::File cases[] = {folder / "missing.wav", textFile, emptyFile, folder.get()};

    for (auto& file : cases)
    {
        SCOPED_TRACE (file.getFileName());
        const auto data = WaveformPreviewData::computeFromFile (file);

        EXPECT_EQ (data.state, 2);
        EXPECT_EQ (data.columns, (std::array<Column, 200>{}));
    }
}

TEST_F (WaveformPreviewFiles, AudioFileWithoutSamplesGivesAnEmptyComputedPreview)
{
    juce::WavAudioFormat wav;
    const auto file = write (wav, "nothing", juce::AudioBuffer<float> (1, 0), 16);
    const auto data = WaveformPreviewData::computeFromFile (file);

    EXPECT_EQ (data.state, 1);
    EXPECT_EQ (data.columns, (std::array<Column, 200>{}));
}
