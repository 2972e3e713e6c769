/*
 * Checks the encoding of 16-bit samples into a file with a 64-byte header, the decoding back, and
 * the resampling source. The encoder is tested both with ready samples and with an audio source it
 * pulls in blocks. A counting source records what it is asked for, so tests can see how much was
 * pulled and whether a refusal came before any work. Expected header bytes and sizes are written
 * out as numbers, which fixes the file layout independently of the decoder.
 */
#include "sampler_connection_helpers.h"

#include <elektron/sv_r8b_resampling_audio_source.h>
#include <elektron/sv_sample_file.h>

namespace samplefiletest
{
using namespace elektron::midi_rpc;
using Bytes = std::vector<std::uint8_t>;

/** A source of fixed samples that counts the blocks it was asked for and their lengths. */
class CountingSource : public juce::PositionableAudioSource
{
public:
    explicit CountingSource (std::vector<float> samplesToGive) : samples (std::move (samplesToGive)) {}

    void prepareToPlay (int, double) override { ++prepares; }
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        blockLengths.push_back (info.numSamples);

        for (int i = 0; i < info.numSamples; ++i)
        {
            const auto at = position + i;
            // Reading past the end gives silence. Only channel 0 is filled, so a caller must not
            // expect the others to be written.
            info.buffer->setSample (0, info.startSample + i,
                                    at < (juce::int64)samples.size() ? samples[(size_t)at] : 0.0f);
        }

        // Moves on even past the last sample, so an ended source keeps giving silence until its
        // position is set back.
        position += info.numSamples;
    }

    void setNextReadPosition (juce::int64 newPosition) override { position = newPosition; }
    juce::int64 getNextReadPosition() const override { return position; }
    juce::int64 getTotalLength() const override { return (juce::int64)samples.size(); }
    bool isLooping() const override { return looping; }
    void setLooping (bool shouldLoop) override { looping = shouldLoop; }

    std::vector<float> samples;
    juce::int64 position = 0;
    // Starts as true so that the resampler test can see looping being switched off.
    bool looping = true;
    int prepares = 0;
    std::vector<int> blockLengths;
};

Bytes header (const Bytes& file)
{
    return Bytes (file.begin(), file.begin() + std::min<size_t> (file.size(), 64));
}

TEST (SampleFile, HeaderAndSamplesAreBigEndian)
{
    // One second at 48 kHz without loop metadata: loop type 127 from 0 to the last sample.
    std::vector<std::int16_t> samples (48000, 0);
    samples[0] = 0x1234;
    // As a 16-bit value, -2 is 0xfffe, which gives the two last bytes of the file checked below.
    samples[47999] = -2;
    Bytes file;
    ASSERT_TRUE (encodeSampleFile (samples, file, 48000, 48000, 127, 0, 47999).success);

    // Bytes 4 to 7 are the payload size, 0x17700 = 96000 for 48000 samples of two bytes. Then come
    // the rate 0xbb80 = 48000, the loop start 0, the loop end 0xbb7f = 47999 and, in byte 20, the
    // loop type 127.
    const Bytes first21 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x77, 0x00, 0x00, 0x00, 0xbb,
                           0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xbb, 0x7f, 0x7f};
    EXPECT_EQ (Bytes (file.begin(), file.begin() + 21), first21);
    EXPECT_EQ (Bytes (file.begin() + 21, file.begin() + 64), Bytes (43, 0));
    ASSERT_EQ (file.size(), 96064u);
    EXPECT_EQ (file[64], 0x12);
    EXPECT_EQ (file[65], 0x34);
    EXPECT_EQ (file[96062], 0xff);
    EXPECT_EQ (file[96063], 0xfe);

    // Only the first count samples go in; fewer samples than the count is refused.
    ASSERT_TRUE (encodeSampleFile (samples, file, 0, 48000, 127, 0, 0).success);
    // A count of zero leaves the header alone, and the earlier content of the output is replaced,
    // not added to.
    EXPECT_EQ (file.size(), 64u);
    EXPECT_EQ (encodeSampleFile (samples, file, 48001, 48000, 127, 0, 0).errorMessage, "Invalid arguments");
}

TEST (SampleFile, AudioIsClampedAndTruncatedToSixteenBits)
{
    // Covers both full-scale values, values beyond them, exact halves, and one that falls between
    // two 16-bit steps.
    CountingSource source ({1.0f, 2.0f, -1.0f, -3.0f, 0.5f, -0.5f, 0.0f, 0.25f + 1.0f / 65536.0f});
    Bytes file;
    bool cancel = false;
    const auto result = encodeSampleFile (&source, file, 8, 44100.7, 3, 1, 6, cancel, {});
    ASSERT_TRUE (result.success) << result.errorMessage;

    // Samples are scaled by 32768: 1.0 would give 32768 and is held at 0x7fff, while 0.5 gives
    // 0x4000. The last one gives 8192.5 and becomes 8192 = 0x2000, so the fraction is cut off.
    const Bytes expected = {0x7f, 0xff, 0x7f, 0xff, 0x80, 0x00, 0x80, 0x00,
                            0x40, 0x00, 0xc0, 0x00, 0x00, 0x00, 0x20, 0x00};
    EXPECT_EQ (Bytes (file.begin() + 64, file.end()), expected);
    EXPECT_EQ (file[11], 0x44); // 44100: the fraction is dropped
    EXPECT_EQ (file[10], 0xac);
    EXPECT_EQ (file[20], 3);
}

TEST (SampleFile, AudioIsPulledInBlocksAndCanBeCancelled)
{
    CountingSource source (std::vector<float> (300000, 0.1f));
    Bytes file;
    bool cancel = false;
    int reports = 0;
    ASSERT_TRUE (encodeSampleFile (&source, file, 300000, 48000, 127, 0, 0, cancel,
                                   [&] (const ProgressInfo& info, bool&)
                                   {
                                       ++reports;
                                       EXPECT_EQ (info.fractionDone, 0.0f);
                                   })
                     .success);
    // Two full blocks of 131072 make 262144, which leaves 37856 of the 300000 samples. The last
    // block is asked for at just that length.
    EXPECT_EQ (source.blockLengths, (std::vector<int>{131072, 131072, 37856}));
    EXPECT_EQ (reports, 3);
    EXPECT_EQ (file.size(), 64u + 600000u);

    CountingSource cancelled (std::vector<float> (300000, 0.1f));
    // The callback asks to stop in its first report, so one block is pulled and no more.
    // Cancelling gives a failure with an empty message, which tells it apart from an error.
    const auto result = encodeSampleFile (&cancelled, file, 300000, 48000, 127, 0, 0, cancel,
                                          [] (const ProgressInfo&, bool& stop) { stop = true; });
    EXPECT_FALSE (result.success);
    EXPECT_TRUE (result.errorMessage.isEmpty());
    EXPECT_EQ (cancelled.blockLengths.size(), 1u);
}

TEST (SampleFile, ThePayloadLimit)
{
    // 33554432 samples are exactly the largest payload; one more is refused before anything is pulled.
    std::vector<std::int16_t> none;
    Bytes file;
    // Holds one sample more than the limit, so the refused call below has enough samples and can
    // only fail because of its size.
    std::vector<std::int16_t> largest (33554433, 0);
    EXPECT_TRUE (encodeSampleFile (largest, file, 33554432, 48000, 127, 0, 0).success);
    // 33554432 samples of two bytes are 67108864 bytes, with the header on top: the limit applies
    // to the payload alone.
    EXPECT_EQ (file.size(), 64u + 67108864u);
    EXPECT_EQ (encodeSampleFile (largest, file, 33554433, 48000, 127, 0, 0).errorMessage,
               "Maximum file size exceeded");

    CountingSource source ({});
    bool cancel = false;
    EXPECT_EQ (encodeSampleFile (&source, file, 33554433, 48000, 127, 0, 0, cancel, {}).errorMessage,
               "Maximum file size exceeded");
    // The count is checked before the source is prepared, so a refused call leaves the source
    // untouched.
    EXPECT_EQ (source.prepares, 0);
    EXPECT_EQ (encodeSampleFile (nullptr, file, 1, 48000, 127, 0, 0, cancel, {}).errorMessage,
               "Invalid arguments");
}

TEST (SampleFile, DecodingReadsBackWhatWasEncoded)
{
    // Includes both ends of the 16-bit range and a negative value, where a mistake in sign or byte
    // order would show.
    std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
    Bytes file;
    ASSERT_TRUE (encodeSampleFile (samples, file, 6, 96000, 5, 2, 4).success);

    // Filled beforehand to show that decoding replaces the old content and does not append to it.
    std::vector<std::int16_t> decoded = {9, 9};
    int count = 0, rate = 0, loopType = 0, loopStart = 0, loopEnd = 0;
    ASSERT_TRUE (decodeSampleFile (file, decoded, count, rate, loopType, loopStart, loopEnd).success);
    EXPECT_EQ (decoded, samples);
    EXPECT_EQ (count, 6);
    EXPECT_EQ (rate, 96000);
    EXPECT_EQ (loopType, 5);
    EXPECT_EQ (loopStart, 2);
    EXPECT_EQ (loopEnd, 4);
}

TEST (SampleFile, DecodingACorruptFile)
{
    sampler_connection::CapturedLog log;
    std::vector<std::int16_t> hundred (100, 7);
    Bytes file;
    ASSERT_TRUE (encodeSampleFile (hundred, file, 100, 48000, 127, 0, 99).success);

    std::vector<std::int16_t> decoded;
    int count = 0, rate = 0, loopType = 0, loopStart = 0, loopEnd = 0;

    struct Case
    {
        // Two bytes make a sample, so 240 announces 120 samples and 160 announces 80, while the
        // file really holds 100 (200 bytes).
        std::uint8_t payloadLow; // the header's payload bytes, low byte (the high ones are 0)
        int expectedCount;
        int logLines;
    };

    // A header that says 120 samples is filled up with silence (logged once); one that says 80
    // keeps all 100 (logged before and after).
    for (const auto& each : {Case{240, 120, 1}, Case{160, 100, 2}})
    {
        // A new log for each case, so the number of lines expected is not mixed with those of the
        // case before.
        sampler_connection::CapturedLog caseLog;
        auto changed = file;
        changed[6] = 0;
        changed[7] = each.payloadLow;
        ASSERT_TRUE (decodeSampleFile (changed, decoded, count, rate, loopType, loopStart, loopEnd).success);
        EXPECT_EQ (count, each.expectedCount);
        ASSERT_EQ (decoded.size(), (size_t)each.expectedCount);
        // The last real sample must survive in both cases; in the padded one, index 100 onwards is
        // silence.
        EXPECT_EQ (decoded[99], 7);
        EXPECT_EQ (decoded.back(), each.expectedCount == 120 ? 0 : 7);
        EXPECT_EQ (
            caseLog.startingWith ("File is corrupt on device! SampleHeader indicates numSamples=").size(),
            each.logLines);
    }

    EXPECT_EQ (decodeSampleFile ({}, decoded, count, rate, loopType, loopStart, loopEnd).errorMessage,
               "No source data.");

    // Shorter than its header, or announcing more than the largest file: refused, nothing reserved.
    const Bytes shortFile (file.begin(), file.begin() + 63);
    EXPECT_EQ (decodeSampleFile (shortFile, decoded, count, rate, loopType, loopStart, loopEnd).errorMessage,
               "File is corrupt on device");

    auto huge = file;
    // Together the two bytes give 0x04000002 = 67108866, one sample more than the largest payload
    // of 67108864.
    huge[4] = 0x04;
    huge[7] = 0x02; // 4000002 hex bytes
    EXPECT_EQ (decodeSampleFile (huge, decoded, count, rate, loopType, loopStart, loopEnd).errorMessage,
               "File is corrupt on device");
}

TEST (ResamplingSource, PullsWholeBlocksUntilEnoughIsProduced)
{
    const int block = 131072;
    std::vector<float> sine (300000);

    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] =
            0.5f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * (double)i / 44100.0);

    CountingSource input (sine);
    R8bResamplingAudioSource resampler (&input, 44100.0);
    resampler.prepareToPlay (block, 48000.0);
    // The resampler has switched looping off, so the input can run out and end in silence.
    EXPECT_FALSE (input.isLooping());

    juce::AudioBuffer<float> out (2, block);
    out.clear();
    // A marker in the second channel, which must still be there after the resampler has written
    // its output.
    out.setSample (1, 10, 0.75f);

    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 0));
    EXPECT_TRUE (input.blockLengths.empty()) << "a request for nothing pulls nothing";

    // One block at 44.1 kHz gives more than a block at 48 kHz; the surplus waits, and the second
    // request needs one more input block.
    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, block));
    // 131072 samples at 44.1 kHz become about 142663 at 48 kHz. That covers the first request and
    // leaves about 11600, too few for a second one.
    EXPECT_EQ (input.blockLengths, std::vector<int> ({block}));
    // A separate buffer, because the first block in out is still needed for the comparison with
    // the sine.
    juce::AudioBuffer<float> second (1, block);
    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&second, 0, block));
    EXPECT_EQ (input.blockLengths, std::vector<int> ({block, block}));
    EXPECT_EQ (out.getSample (1, 10), 0.75f) << "only channel 0 is written";

    // Away from the start the output is the same 441 Hz sine at the new rate.
    double worst = 0.0;

    // Skips both ends of the block, so the start of the signal does not count in the comparison.
    for (int i = 20000; i < 120000; ++i)
    {
        const double expected =
            0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * (double)i / 48000.0);
        worst = std::max (worst, std::abs (expected - out.getSample (0, i)));
    }

    // The expected sine has no delay added, so the output must also be aligned in time: a shift of
    // one sample would already cause an error of about 0.029.
    EXPECT_LT (worst, 0.01);

    // A source that has ended gives silence, which is still converted.
    for (int i = 0; i < 4; ++i)
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, block));

    // The input's 300000 samples become about 326500, and this last block starts at 655360, long
    // after the sine has ended. A small limit is used instead of exact zero, since the silence
    // still passes through the conversion.
    EXPECT_LT (out.getMagnitude (0, 0, block), 1.0e-4f);
    resampler.releaseResources();
}
} // namespace samplefiletest
