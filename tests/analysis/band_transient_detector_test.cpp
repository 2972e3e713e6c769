#include <common/sv_allocation_counter.h>

#include <analysis/sv_band_transient_detector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace svtest_transient
{
constexpr double transientRate = 44100.0;
constexpr int transientBlock = 512;

enum class Band
{
    high,
    low
};

/** A detector set up as the feature extraction sets up its two bands. */
std::unique_ptr<BandTransientDetector> makeDetector (Band band, int maxBlockSize = transientBlock,
                                                     juce::uint32 numChannels = 1)
{
    auto detector = std::make_unique<BandTransientDetector>();
    detector->thresholdDb = -60.0;
    detector->holdMs = 50.0;

    if (band == Band::high)
    {
        detector->highPassHz = 2000.0;
        detector->lowPassHz = 20000.0;
        detector->timeAMs = 1.0;
        detector->timeBMs = 10.0;
    }
    else
    {
        detector->highPassHz = 80.0;
        detector->lowPassHz = 150.0;
        detector->timeAMs = 20.0;
        detector->timeBMs = 100.0;
    }

    detector->prepare ({transientRate, (juce::uint32)maxBlockSize, numChannels});
    return detector;
}

/** The result of every block of a mono signal. */
std::vector<float> runDetector (BandTransientDetector& detector, const std::vector<float>& signal,
                                int blockSize = transientBlock)
{
    std::vector<float> results;

    for (std::size_t start = 0; start < signal.size(); start += (std::size_t)blockSize)
    {
        const float* channel = signal.data() + start;
        const auto length = juce::jmin ((std::size_t)blockSize, signal.size() - start);
        results.push_back (detector.processBlock (juce::dsp::AudioBlock<const float> (&channel, 1, length)));
    }

    return results;
}

float largest (const std::vector<float>& values)
{
    return *std::max_element (values.begin(), values.end());
}

/** Ten blocks of silence with one click in the sixth. */
std::vector<float> makeClick (float amplitude)
{
    std::vector<float> signal (10 * transientBlock, 0.0f);
    signal[5 * transientBlock + 100] = amplitude;
    return signal;
}

/** A 100 Hz tone that fades in over 20 ms after a second of silence, too slowly to click. */
std::vector<float> makeLowSwell()
{
    std::vector<float> signal (3 * 44100, 0.0f);
    const int fadeSamples = 882;

    for (int i = 44100; i < (int)signal.size(); ++i)
    {
        const auto t = i - 44100;
        const auto fade =
            t < fadeSamples ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * t / fadeSamples) : 1.0;
        signal[(std::size_t)i] =
            (float)(0.5 * fade * std::sin (juce::MathConstants<double>::twoPi * 100.0 * i / transientRate));
    }

    return signal;
}
} // namespace svtest_transient

using namespace svtest_transient;

// The hold slot is an eighth of the hold window, each length taken to the nearest integer with
// halves to even and at least one sample.
TEST (BandTransientDetector, SlotLengthIsAnEighthOfTheHoldRounded)
{
    struct Case
    {
        double sampleRate, holdMs;
        int slotLength;
    };

    const Case cases[] = {{44100.0, 50.0, 276}, {48000.0, 50.0, 300}, {1000.0, 20.0, 2},
                          {1000.0, 28.0, 4},    {44100.0, 0.0, 1},    {1000.0, 3.0, 1}};

    for (const auto& c : cases)
    {
        BandTransientDetector detector;
        detector.holdMs = c.holdMs;
        detector.timeAMs = 1.0;
        detector.timeBMs = 10.0;
        detector.prepare ({c.sampleRate, 256, 1});
        EXPECT_EQ (detector.getSlotLength(), c.slotLength) << c.sampleRate << " Hz, " << c.holdMs << " ms";
    }
}

TEST (BandTransientDetector, SilenceGivesNoTransient)
{
    for (auto band : {Band::high, Band::low})
    {
        auto detector = makeDetector (band);
        EXPECT_EQ (largest (runDetector (*detector, std::vector<float> (20 * transientBlock, 0.0f))), 0.0f);
        EXPECT_EQ (detector->getMaxResult(), 0.0f);
    }
}

// A click is a transient in the high band only, found in the block that holds it; the largest
// result stays at that value while later blocks are quieter.
TEST (BandTransientDetector, ClickIsAHighBandTransientInItsOwnBlock)
{
    const auto click = makeClick (0.25f);

    auto high = makeDetector (Band::high);
    const auto highResults = runDetector (*high, click);

    for (std::size_t block = 0; block < 5; ++block)
        EXPECT_EQ (highResults[block], 0.0f) << "block " << block;

    EXPECT_GT (highResults[5], 0.01f);
    EXPECT_EQ (largest (highResults), highResults[5]);
    EXPECT_EQ (high->getMaxResult(), highResults[5]);

    auto low = makeDetector (Band::low);
    EXPECT_EQ (largest (runDetector (*low, click)), 0.0f);
}

TEST (BandTransientDetector, LowSwellIsALowBandTransientOnly)
{
    const auto swell = makeLowSwell();

    auto low = makeDetector (Band::low);
    const auto lowResults = runDetector (*low, swell);
    EXPECT_GT (largest (lowResults), 0.01f);

    // Once the tone is steady the slow envelope has caught up with it.
    const auto steadyFrom = lowResults.begin() + (long)(2 * 44100 / transientBlock);
    EXPECT_LT (*std::max_element (steadyFrom, lowResults.end()), 0.1f * largest (lowResults));

    auto high = makeDetector (Band::high);
    EXPECT_LT (largest (runDetector (*high, swell)), 0.1f * largest (lowResults));
}

// The floor keeps quiet material from counting as a transient; at -100 dB or below there is none.
TEST (BandTransientDetector, ThresholdSetsTheFloorOfTheSlowEnvelope)
{
    const auto quietClick = makeClick (2.0e-4f);

    struct Case
    {
        double thresholdDb;
        bool transientFound;
    };

    for (const auto& c : {Case{-60.0, false}, Case{-100.0, true}, Case{-120.0, true}})
    {
        auto detector = makeDetector (Band::high);
        detector->thresholdDb = c.thresholdDb;
        detector->update();
        EXPECT_EQ (largest (runDetector (*detector, quietClick)) > 0.0f, c.transientFound)
            << c.thresholdDb << " dB";
    }
}

TEST (BandTransientDetector, ChannelsAreMixedToTheirMean)
{
    const auto click = makeClick (0.25f);
    const auto silence = std::vector<float> (click.size(), 0.0f);

    auto mono = makeDetector (Band::high);
    const auto monoResults = runDetector (*mono, click);

    struct Case
    {
        const std::vector<float>* second;
        float expectedScale;
    };

    // The same click in both channels is the mono click; beside silence it is half as strong.
    for (const auto& c : {Case{&click, 1.0f}, Case{&silence, 0.5f}})
    {
        auto stereo = makeDetector (Band::high, transientBlock, 2);
        const float* channels[] = {click.data() + 5 * transientBlock, c.second->data() + 5 * transientBlock};

        for (int block = 0; block < 5; ++block)
        {
            const float* quiet[] = {silence.data(), silence.data()};
            stereo->processBlock (juce::dsp::AudioBlock<const float> (quiet, 2, transientBlock));
        }

        const auto result =
            stereo->processBlock (juce::dsp::AudioBlock<const float> (channels, 2, transientBlock));
        EXPECT_NEAR (result, c.expectedScale * monoResults[5], 1.0e-3f * monoResults[5]);
    }
}

// update() restarts the detector: the same signal gives the same results as at the start.
// Blocks longer than the prepared size are taken in pieces with the same outcome.
TEST (BandTransientDetector, UpdateRestartsAndLongBlocksAreTakenInPieces)
{
    std::mt19937 generator (11);
    std::uniform_real_distribution<float> noise (-0.1f, 0.1f);
    auto signal = makeClick (0.5f);

    for (std::size_t i = 3000; i < signal.size(); ++i)
        signal[i] += noise (generator);

    auto detector = makeDetector (Band::high);
    const auto first = runDetector (*detector, signal);
    detector->update();
    EXPECT_EQ (runDetector (*detector, signal), first);

    auto small = makeDetector (Band::high, 128);
    const auto inPieces = runDetector (*small, signal);
    ASSERT_EQ (inPieces.size(), first.size());

    for (std::size_t block = 0; block < first.size(); ++block)
        EXPECT_FLOAT_EQ (inPieces[block], first[block]) << "block " << block;
}

TEST (BandTransientDetector, ProcessBlockAllocatesNothing)
{
    auto detector = makeDetector (Band::high, transientBlock, 2);
    const auto click = makeClick (0.25f);
    const float* channels[] = {click.data(), click.data()};

    const auto allocations = svtest_alloc::countAllocationsDuring (
        [&]
        {
            for (int i = 0; i < 8; ++i)
                detector->processBlock (juce::dsp::AudioBlock<const float> (channels, 2, transientBlock));
        });

    EXPECT_EQ (allocations, 0);
}
