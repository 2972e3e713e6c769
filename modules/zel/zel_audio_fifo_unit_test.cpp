/*
 * Sends patterned buffers through both FIFOs and compares the bits of the samples that come back.
 * One pattern function serves both the fill and the check helper, so a sample that is lost, moved
 * or swapped between channels shows up as a mismatch. Writes and reads alternate on a single
 * thread, so this covers layout and wrapping but not concurrent use.
 */
#include "zel_audio_fifo.h"
#include "zel_unit_tests.h"

#include <cstring>

namespace zel
{

/** The audio FIFOs' own test, run by the application's test mode: blocks of many shapes pass
    through both FIFOs and come back bit for bit.
*/
class InterleavedFifoTest : public juce::UnitTest
{
public:
    InterleavedFifoTest() : juce::UnitTest ("AudioStreamFifoInterleaved", "sonivault") {}

    void runTest() override
    {
        // Tries the two helpers against each other with no FIFO between, so a later mismatch
        // points to the FIFO.
        beginTest ("fifo test code test");
        {
            juce::AudioBuffer<float> buffer (3, 44100);
            fillWithPattern (buffer);
            checkPattern (buffer, 3, 44100);
        }

        beginTest ("interleaved fifo");

        for (int numChannels = 1; numChannels <= 7; ++numChannels)
        {
            // One ring serves all 33 lengths (20 to 1940 frames), 32340 frames in total, so its
            // positions wrap three times.
            InterleavedFifo fifo (8192, numChannels);

            for (int n = 20; n < 2000; n += 60)
            {
                juce::AudioBuffer<float> source (numChannels, n);
                fillWithPattern (source);
                expect (fifo.write (source, n), "failed to send");

                juce::AudioBuffer<float> received (numChannels, n);
                expect (fifo.read (received), "failed to receieve");
                checkPattern (received, numChannels, n);
            }
        }

        beginTest ("block fifo");
        {
            BlockFifo fifo (262144);
            // The fixed seed gives the same channel counts, 1 to 15, on each run.
            juce::Random random (1234);

            for (int n = 20; n < 2000; n += 60)
            {
                const auto numChannels = random.nextInt (15) + 1;
                juce::AudioBuffer<float> source (numChannels, n);
                fillWithPattern (source);
                expect (fifo.write (source, n), "failed to send");

                auto block = fifo.read();
                expect (block != nullptr, "failed to receieve");

                if (block != nullptr)
                    checkPattern (*block, numChannels, n);

                // Comes after the check because the block's channels point into the ring, which
                // the producer may reuse from here on.
                fifo.finishRead();
            }
        }
    }

private:
    /** Sample i of channel c holds the bits of the integer i | (c << 24), which tells every
        sample of a block from every other.
    */
    static juce::uint32 patternValue (int sample, int channel)
    {
        // Sample 5 of channel 2 gives 0x02000005; indices must stay below 2^24 to keep clear of
        // the channel bits.
        return (juce::uint32)sample | ((juce::uint32)channel << 24);
    }

    static void fillWithPattern (juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto bits = patternValue (i, c);
                // Copied as bits because many patterns are denormal as floats, and float
                // arithmetic could flush them to zero.
                std::memcpy (buffer.getWritePointer (c) + i, &bits, sizeof (bits));
            }
    }

    void checkPattern (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
    {
        expectEquals (buffer.getNumChannels(), numChannels);
        expectEquals (buffer.getNumSamples(), numSamples);

        // A failed expectation only records the failure, so this return keeps the loops within the
        // buffer.
        if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != numSamples)
            return;

        for (int i = 0; i < numSamples; ++i)
            for (int c = 0; c < numChannels; ++c)
            {
                const auto expected = patternValue (i, c);
                juce::uint32 actual = 0;
                std::memcpy (&actual, buffer.getReadPointer (c) + i, sizeof (actual));
                expect (actual == expected, "error in returned buffer: expected " +
                                                juce::String::toHexString ((int)expected) + " but got " +
                                                juce::String::toHexString ((int)actual));
            }
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterleavedFifoTest)
};

/** The test's single instance, made (and so registered with JUCE) on the first call. */
juce::UnitTest& getInterleavedFifoTest()
{
    static InterleavedFifoTest instance;
    return instance;
}

} // namespace zel
