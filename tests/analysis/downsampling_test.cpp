#include <common/sv_allocation_counter.h>

#include <analysis/sv_downsampling.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace svtest_decim
{
using Chain = SvAnalysis::Downsampling<float>;
using Stage = Chain::DownsamplingStage;

std::vector<float> makeSine (double cyclesPerSample, std::size_t numSamples, double amplitude = 1.0)
{
    std::vector<float> samples (numSamples);

    for (std::size_t i = 0; i < numSamples; ++i)
        samples[i] =
            (float)(amplitude * std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * (double)i));

    return samples;
}

std::vector<float> makeNoise (std::size_t numSamples, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> samples (numSamples);

    for (auto& s : samples)
        s = distribution (generator);

    return samples;
}

juce::dsp::AudioBlock<const float> monoBlock (const std::vector<float>& samples, std::size_t start = 0,
                                              std::size_t count = 0)
{
    // A block refers to an array of channel pointers, which must outlive this call; every test
    // uses the block before asking for the next one.
    static thread_local const float* channel = nullptr;
    channel = samples.data() + start;
    return juce::dsp::AudioBlock<const float> (&channel, 1, count == 0 ? samples.size() - start : count);
}

std::vector<float> toVector (const juce::dsp::AudioBlock<float>& block, std::size_t channel = 0)
{
    const auto* p = block.getChannelPointer (channel);
    return std::vector<float> (p, p + block.getNumSamples());
}

/** Runs the whole signal through a prepared chain or stage in one block. */
template <typename Processor>
std::vector<float> processWhole (Processor& processor, const std::vector<float>& input)
{
    processor.initProcessing (input.size());
    processor.reset();
    return toVector (processor.process (monoBlock (input)));
}

/** The amplitude of a steady sine from its RMS, after the filters have settled. */
float steadyAmplitude (const std::vector<float>& output, std::size_t skip)
{
    double sum = 0.0;

    for (std::size_t i = skip; i < output.size(); ++i)
        sum += (double)output[i] * output[i];

    return (float)std::sqrt (2.0 * sum / (double)(output.size() - skip));
}

float toDecibels (float gain)
{
    return 20.0f * std::log10 (gain);
}

const Chain::FilterType filterTypes[] = {Chain::halfBandFIREquiripple, Chain::halfBandPolyphaseIIR};

std::unique_ptr<Stage> makeStage (Chain::FilterType type, float transitionWidth, float stopbandDb)
{
    if (type == Chain::halfBandFIREquiripple)
        return std::make_unique<SvAnalysis::Downsampling2TimesEquirippleFIR<float>> (1, transitionWidth,
                                                                                     stopbandDb);

    return std::make_unique<SvAnalysis::Downsampling2TimesPolyphaseIIR<float>> (1, transitionWidth,
                                                                                stopbandDb);
}
} // namespace svtest_decim

using namespace svtest_decim;

TEST (Downsampling, WithoutStagesCopiesTheInputUnchanged)
{
    Chain chain (2, 0, Chain::halfBandPolyphaseIIR);
    EXPECT_EQ (chain.getFactor(), 1u);
    EXPECT_EQ (chain.getLatencyInSamples(), 0.0f);

    const auto left = makeNoise (301, 1);
    const auto right = makeNoise (301, 2);
    const float* channels[] = {left.data(), right.data()};

    chain.initProcessing (301);
    const auto output = chain.process (juce::dsp::AudioBlock<const float> (channels, 2, 301));

    ASSERT_EQ (output.getNumChannels(), 2u);
    EXPECT_EQ (toVector (output, 0), left);
    EXPECT_EQ (toVector (output, 1), right);
}

TEST (Downsampling, OutputLengthIsTheInputLengthDividedByTheFactorRoundedDown)
{
    struct Case
    {
        std::uint64_t numStages;
        std::size_t inputSamples;
        std::size_t expectedOutputs;
    };

    const Case cases[] = {{1, 1000, 500}, {1, 1001, 500}, {2, 1003, 250}, {3, 1000, 125},
                          {3, 1007, 125}, {4, 15, 0},     {4, 4096, 256}};

    for (auto type : filterTypes)
    {
        for (const auto& c : cases)
        {
            Chain chain (1, c.numStages, type);
            EXPECT_EQ (chain.getFactor(), std::uint64_t (1) << c.numStages);

            const auto input = makeNoise (c.inputSamples, 3);
            chain.initProcessing (c.inputSamples);
            const auto output = chain.process (monoBlock (input));

            EXPECT_EQ (output.getNumChannels(), 1u);
            EXPECT_EQ (output.getNumSamples(), c.expectedOutputs)
                << "stages " << c.numStages << ", input " << c.inputSamples;
        }
    }
}

// Each stage as the chain builds it: stage n has a transition width of 0.06 (n = 0) or 0.12 and
// attenuates its stop band by 75 - 10 n dB while passing the pass band at unit gain.
TEST (Downsampling, EveryStageMeetsItsPassBandAndStopBand)
{
    for (auto type : filterTypes)
    {
        for (int n = 0; n < 4; ++n)
        {
            const float transitionWidth = n == 0 ? 0.06f : 0.12f;
            const float stopbandDb = -75.0f + 10.0f * (float)n;
            SCOPED_TRACE (testing::Message() << "type " << (int)type << ", stage " << n);

            const double passFrequency = 0.25 - transitionWidth / 2.0 - 0.02;
            auto stage = makeStage (type, transitionWidth, stopbandDb);
            EXPECT_NEAR (steadyAmplitude (processWhole (*stage, makeSine (passFrequency, 16384)), 2000), 1.0f,
                         0.01f);

            for (double stopFrequency : {0.25 + transitionWidth / 2.0 + 0.005, 0.35, 0.45, 0.495})
            {
                auto fresh = makeStage (type, transitionWidth, stopbandDb);
                const auto gain =
                    steadyAmplitude (processWhole (*fresh, makeSine (stopFrequency, 16384)), 2000);
                EXPECT_LE (toDecibels (gain), stopbandDb + 0.5f) << "at " << stopFrequency;
            }
        }
    }
}

// The stage applied first sees the input's top octave: with one stage that is the 75 dB stage,
// with three it is the 55 dB one. The stage applied last has the narrowest transition band, so a
// tone close to its pass-band edge still comes through whole.
TEST (Downsampling, ChainOrdersItsStagesFromNarrowestAtTheLowestRate)
{
    for (auto type : filterTypes)
    {
        SCOPED_TRACE (testing::Message() << "type " << (int)type);
        const auto nearNyquist = makeSine (0.495, 32768);

        Chain one (1, 1, type);
        EXPECT_LE (toDecibels (steadyAmplitude (processWhole (one, nearNyquist), 2000)), -74.5f);

        Chain three (1, 3, type);
        EXPECT_LE (toDecibels (steadyAmplitude (processWhole (three, nearNyquist), 500)), -54.5f);

        Chain threeAgain (1, 3, type);
        const auto nearLastEdge = makeSine (0.21 / 4.0, 32768);
        EXPECT_NEAR (steadyAmplitude (processWhole (threeAgain, nearLastEdge), 500), 1.0f, 0.01f);
    }
}

// The reported latency is the delay in output samples: a slow sine comes out as the same sine
// shifted by that many output samples, and a constant settles at the same constant.
TEST (Downsampling, LatencyIsTheDelayInOutputSamplesAndDcPassesAtUnitGain)
{
    for (auto type : filterTypes)
    {
        for (std::uint64_t numStages = 1; numStages <= 4; ++numStages)
        {
            SCOPED_TRACE (testing::Message() << "type " << (int)type << ", stages " << numStages);
            Chain chain (1, numStages, type);
            const auto factor = (double)chain.getFactor();
            const auto latency = (double)chain.getLatencyInSamples();
            EXPECT_GT (latency, 0.0);

            const double frequency = 0.002;
            const auto output = processWhole (chain, makeSine (frequency, 65536));

            for (std::size_t j = output.size() / 2; j < output.size(); ++j)
            {
                const auto expected = std::sin (juce::MathConstants<double>::twoPi * frequency *
                                                ((double)j - latency) * factor);
                ASSERT_NEAR (output[j], expected, 0.01) << "output " << j;
            }

            Chain dcChain (1, numStages, type);
            const auto settled = processWhole (dcChain, std::vector<float> (16384, 0.5f));
            const auto settleAfter = (std::size_t) (8.0 * latency) + 200;
            ASSERT_LT (settleAfter, settled.size());

            // Each stage's gain at 0 Hz is 1 within its pass-band ripple, which equals its
            // stop-band ripple.
            double ripple = 0.0;

            for (std::uint64_t n = 0; n < numStages; ++n)
                ripple += std::pow (10.0, (-75.0 + 10.0 * (double)n) / 20.0);

            for (std::size_t j = settleAfter; j < settled.size(); ++j)
                ASSERT_NEAR (settled[j], 0.5f, 0.5 * ripple + 1.0e-4) << "output " << j;
        }
    }
}

// The filter state carries from block to block, and reset() starts the signal again from silence.
TEST (Downsampling, BlocksFormOneSignalAndResetStartsAfresh)
{
    const auto input = makeNoise (8192, 7);
    const std::size_t blockSizes[] = {16, 1024, 8, 512, 2048, 4584};

    for (auto type : filterTypes)
    {
        SCOPED_TRACE (testing::Message() << "type " << (int)type);
        Chain whole (2, 3, type);
        const auto expected = processWhole (whole, input);

        Chain blockwise (2, 3, type);
        blockwise.initProcessing (4584);

        // Dirty state that reset() must clear.
        const auto noise = makeNoise (4584, 8);
        blockwise.process (monoBlock (noise));
        blockwise.reset();

        std::vector<float> collected;
        std::size_t start = 0;

        for (auto size : blockSizes)
        {
            const auto part = toVector (blockwise.process (monoBlock (input, start, size)));
            collected.insert (collected.end(), part.begin(), part.end());
            start += size;
        }

        ASSERT_EQ (collected.size(), expected.size());

        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_FLOAT_EQ (collected[i], expected[i]) << "output " << i;
    }
}

TEST (Downsampling, DoesNothingBeforeInitProcessing)
{
    Chain chain (1, 2, Chain::halfBandFIREquiripple);
    chain.reset();

    const auto input = makeNoise (256, 9);
    const auto output = chain.process (monoBlock (input));
    EXPECT_EQ (output.getNumChannels(), 0u);
    EXPECT_EQ (output.getNumSamples(), 0u);
}

TEST (Downsampling, ProcessAllocatesNothing)
{
    const auto input = makeNoise (1024, 10);

    for (auto type : filterTypes)
    {
        for (std::uint64_t numStages : {0, 3})
        {
            Chain chain (1, numStages, type);
            chain.initProcessing (1024);

            const auto allocations = svtest_alloc::countAllocationsDuring (
                [&]
                {
                    for (int i = 0; i < 4; ++i)
                        chain.process (monoBlock (input));
                    chain.reset();
                });

            EXPECT_EQ (allocations, 0) << "type " << (int)type << ", stages " << numStages;
        }
    }
}
