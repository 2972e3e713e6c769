// The lock-free audio FIFOs: their limits, the block record's layout and wrap, both FIFOs
// between two real threads over a long seeded stream, and their built-in unit test.

#include <zel/zel_audio_fifo.h>
#include <zel/zel_unit_tests.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
/** A buffer whose sample i of channel c is (first + i) * 16 + c, as a float: every sample of a
    stream differs from its neighbours, so a frame read twice, skipped or swapped shows.
*/
juce::AudioBuffer<float> makeNumberedBuffer (int numChannels, int numSamples, int first = 0)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, (float)((first + i) * 16 + c));

    return buffer;
}

void expectNumbered (const juce::AudioBuffer<float>& buffer, int first)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), (float)((first + i) * 16 + c))
                << "channel " << c << " sample " << i;
}

juce::uint32 readRecordWord (const float* afterHeader, int offset)
{
    juce::uint32 value = 0;
    std::memcpy (&value, reinterpret_cast<const char*> (afterHeader) - 12 + offset, 4);
    return value;
}

//==============================================================================
TEST (InterleavedFifo, HoldsOneFrameLessThanItsCapacityAndWraps)
{
    zel::InterleavedFifo fifo (8192, 2);

    EXPECT_FALSE (fifo.write (makeNumberedBuffer (2, 8192), 8192));
    ASSERT_TRUE (fifo.write (makeNumberedBuffer (2, 8191), 8191));
    EXPECT_FALSE (fifo.write (makeNumberedBuffer (2, 1), 1));

    juce::AudioBuffer<float> first (2, 100);
    ASSERT_TRUE (fifo.read (first));
    expectNumbered (first, 0);

    // Frames 8191 ... 8290 of the stream: the last one lands at index 8191, the rest wrap to 0.
    ASSERT_TRUE (fifo.write (makeNumberedBuffer (2, 100, 8191), 100));
    EXPECT_FALSE (fifo.write (makeNumberedBuffer (2, 1), 1));

    juce::AudioBuffer<float> rest (2, 8191);
    ASSERT_TRUE (fifo.read (rest));
    expectNumbered (rest, 100);
}

TEST (InterleavedFifo, RefusedCallsChangeNothing)
{
    zel::InterleavedFifo fifo (64, 2);
    ASSERT_TRUE (fifo.write (makeNumberedBuffer (2, 10), 10));

    // A count beyond the source would read past its end; other channel counts do not match.
    EXPECT_FALSE (fifo.write (makeNumberedBuffer (2, 10), 11));
    EXPECT_FALSE (fifo.write (makeNumberedBuffer (2, 10), -1));
    EXPECT_FALSE (fifo.write (makeNumberedBuffer (3, 10), 10));

    juce::AudioBuffer<float> tooMany (2, 11);
    juce::AudioBuffer<float> otherShape (1, 10);
    EXPECT_FALSE (fifo.read (tooMany));
    EXPECT_FALSE (fifo.read (otherShape));

    juce::AudioBuffer<float> exact (2, 10);
    ASSERT_TRUE (fifo.read (exact));
    expectNumbered (exact, 0);

    juce::AudioBuffer<float> one (2, 1);
    EXPECT_FALSE (fifo.read (one));
}

//==============================================================================
TEST (BlockFifo, RecordsAreLaidOutAsMarkerCountsAndChannelsAfterEachOther)
{
    zel::BlockFifo fifo (4096);
    ASSERT_TRUE (fifo.write (makeNumberedBuffer (3, 5), 5));

    auto block = fifo.read();
    ASSERT_NE (block, nullptr);
    ASSERT_EQ (block->getNumChannels(), 3);
    ASSERT_EQ (block->getNumSamples(), 5);
    expectNumbered (*block, 0);

    // The buffer refers to the record itself: header right before channel 0, channels back to back.
    const auto* channel0 = block->getReadPointer (0);
    EXPECT_EQ (readRecordWord (channel0, 0), 0x12341234u);
    EXPECT_EQ (readRecordWord (channel0, 4), 3u);
    EXPECT_EQ (readRecordWord (channel0, 8), 5u);
    EXPECT_EQ (block->getReadPointer (1), channel0 + 5);
    EXPECT_EQ (block->getReadPointer (2), channel0 + 10);
}

TEST (BlockFifo, BlocksStayReservedUntilReleased)
{
    zel::BlockFifo fifo (262144);
    const auto big = makeNumberedBuffer (15, 1940); // 116412 bytes a record

    EXPECT_EQ (fifo.read(), nullptr);
    ASSERT_TRUE (fifo.write (big, 1940));
    ASSERT_TRUE (fifo.write (makeNumberedBuffer (15, 1940, 1), 1940));
    EXPECT_FALSE (fifo.write (big, 1940));

    auto first = fifo.read();
    auto again = fifo.read();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getReadPointer (0), first->getReadPointer (0));
    EXPECT_FALSE (fifo.write (big, 1940));

    fifo.finishRead();
    EXPECT_TRUE (fifo.write (big, 1940));

    auto second = fifo.read();
    ASSERT_NE (second, nullptr);
    expectNumbered (*second, 1);
}

TEST (BlockFifo, ARecordRunningPastTheRingsEndComesBackWholeAndTheNextOneWraps)
{
    zel::BlockFifo fifo (4096);

    // 12 + 4 * 771 = 3096 bytes: the next record starts 1000 bytes before the ring's end.
    ASSERT_TRUE (fifo.write (makeNumberedBuffer (1, 771), 771));
    auto filler = fifo.read();
    ASSERT_NE (filler, nullptr);
    const auto* ringStart = reinterpret_cast<const char*> (filler->getReadPointer (0)) - 12;
    fifo.finishRead();

    // 12 + 4 * 2 * 200 = 1612 bytes, 612 of them past the end.
    ASSERT_TRUE (fifo.write (makeNumberedBuffer (2, 200, 7), 200));
    auto across = fifo.read();
    ASSERT_NE (across, nullptr);
    EXPECT_EQ (reinterpret_cast<const char*> (across->getReadPointer (0)) - 12, ringStart + 3096);
    expectNumbered (*across, 7);

    // The bytes at the ring's start stand for the overflow, so they stay taken until released.
    EXPECT_FALSE (fifo.write (makeNumberedBuffer (1, 620), 620));
    fifo.finishRead();

    ASSERT_TRUE (fifo.write (makeNumberedBuffer (1, 10, 3), 10));
    auto wrapped = fifo.read();
    ASSERT_NE (wrapped, nullptr);
    EXPECT_EQ (reinterpret_cast<const char*> (wrapped->getReadPointer (0)) - 12, ringStart + 612);
    expectNumbered (*wrapped, 3);
}

TEST (BlockFifo, RefusesBlocksAReaderCouldNotGetPast)
{
    zel::BlockFifo fifo (4096);
    const auto source = makeNumberedBuffer (17, 4);
    juce::HeapBlock<const float*> none (1);

    EXPECT_FALSE (fifo.write (none.get(), 0, 4));
    EXPECT_FALSE (fifo.write (source.getArrayOfReadPointers(), 17, 4));
    EXPECT_FALSE (fifo.write (source.getArrayOfReadPointers(), 16, -1));
    EXPECT_FALSE (fifo.write (source, 5));                                // beyond the buffer's length
    EXPECT_FALSE (fifo.write (source.getArrayOfReadPointers(), 1, 1024)); // 4108 bytes, more than the ring
    EXPECT_EQ (fifo.read(), nullptr);

    // The ring is still usable, and a block of the most channels passes.
    ASSERT_TRUE (fifo.write (source.getArrayOfReadPointers(), 16, 4));
    auto block = fifo.read();
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (block->getNumChannels(), 16);
    expectNumbered (*block, 0);
}

//==============================================================================
/** A deterministic stream: the producer and the consumer each make their own copy from the same
    seed, so the consumer knows exactly what must arrive, in what shapes.
*/
struct SeededAudioStream
{
    explicit SeededAudioStream (juce::int64 seed) : values (seed), shapes (seed + 1) {}

    float nextValue() { return values.nextFloat() * 2.0f - 1.0f; }
    int nextLength (int maxLength) { return shapes.nextInt (maxLength) + 1; }
    int nextChannelCount() { return shapes.nextInt (zel::BlockFifo::maxChannels) + 1; }

    juce::Random values, shapes;
};

constexpr juce::int64 audioStreamSeed = 20261218;

TEST (AudioFifosBetweenThreads, InterleavedStreamArrivesExactlyAsSent)
{
    constexpr int numChannels = 3;
    constexpr int totalFrames = 2000000;
    zel::InterleavedFifo fifo (4096, numChannels);

    std::thread producer (
        [&]
        {
            SeededAudioStream stream (audioStreamSeed);
            juce::AudioBuffer<float> chunk (numChannels, 1000);

            for (int sent = 0; sent < totalFrames;)
            {
                const auto n = juce::jmin (stream.nextLength (1000), totalFrames - sent);

                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < numChannels; ++c)
                        chunk.setSample (c, i, stream.nextValue());

                while (!fifo.write (chunk, n))
                    std::this_thread::yield();

                sent += n;
            }
        });

    // The consumer reads in lengths of its own, so its reads straddle the producer's writes.
    SeededAudioStream expected (audioStreamSeed);
    juce::Random readLengths (audioStreamSeed + 2);
    int received = 0, mismatches = 0;

    while (received < totalFrames)
    {
        juce::AudioBuffer<float> chunk (numChannels,
                                        juce::jmin (readLengths.nextInt (1500) + 1, totalFrames - received));

        while (!fifo.read (chunk))
            std::this_thread::yield();

        for (int i = 0; i < chunk.getNumSamples(); ++i)
            for (int c = 0; c < numChannels; ++c)
                if (chunk.getSample (c, i) != expected.nextValue())
                    ++mismatches;

        received += chunk.getNumSamples();
    }

    producer.join();
    EXPECT_EQ (mismatches, 0);
}

TEST (AudioFifosBetweenThreads, BlocksArriveExactlyAsSentInOrder)
{
    constexpr int numBlocks = 20000;
    zel::BlockFifo fifo (65536);

    std::thread producer (
        [&]
        {
            SeededAudioStream stream (audioStreamSeed);
            juce::AudioBuffer<float> block (zel::BlockFifo::maxChannels, 512);

            for (int b = 0; b < numBlocks; ++b)
            {
                const auto numChannels = stream.nextChannelCount();
                const auto numSamples = stream.nextLength (512);

                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < numSamples; ++i)
                        block.setSample (c, i, stream.nextValue());

                while (!fifo.write (block.getArrayOfReadPointers(), numChannels, numSamples))
                    std::this_thread::yield();
            }
        });

    SeededAudioStream expected (audioStreamSeed);
    int wrongShapes = 0, mismatches = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        std::unique_ptr<juce::AudioBuffer<float>> block;

        while ((block = fifo.read()) == nullptr)
            std::this_thread::yield();

        const auto numChannels = expected.nextChannelCount();
        const auto numSamples = expected.nextLength (512);

        if (block->getNumChannels() != numChannels || block->getNumSamples() != numSamples)
        {
            ++wrongShapes;
            break;
        }

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                if (block->getSample (c, i) != expected.nextValue())
                    ++mismatches;

        fifo.finishRead();
    }

    producer.join();
    EXPECT_EQ (wrongShapes, 0);
    EXPECT_EQ (mismatches, 0);
}

//==============================================================================
/** Keeps the runner's log lines, so a test can see which sections ran and what failed. */
class FifoUnitTestRunner : public juce::UnitTestRunner
{
public:
    void logMessage (const juce::String& message) override { log << message << "\n"; }

    juce::String log;
};

TEST (InterleavedFifoUnitTest, RunsItsThreeSectionsWithoutFailures)
{
    auto& test = zel::getInterleavedFifoTest();
    EXPECT_EQ (test.getName(), "AudioStreamFifoInterleaved");

    FifoUnitTestRunner runner;
    runner.runTests ({&test});

    ASSERT_EQ (runner.getNumResults(), 3) << runner.log;

    for (int i = 0; i < runner.getNumResults(); ++i)
    {
        const auto* result = runner.getResult (i);
        EXPECT_EQ (result->failures, 0) << result->subcategoryName << "\n" << runner.log;
        EXPECT_GT (result->passes, 0) << result->subcategoryName;
    }

    EXPECT_EQ (runner.getResult (0)->subcategoryName, "fifo test code test");
    EXPECT_EQ (runner.getResult (1)->subcategoryName, "interleaved fifo");
    EXPECT_EQ (runner.getResult (2)->subcategoryName, "block fifo");
}

} // namespace
