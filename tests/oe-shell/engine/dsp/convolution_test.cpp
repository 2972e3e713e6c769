/*
 * Checks a partitioned FFT convolver and the reverb built on it, comparing rendered audio with
 * results worked out independently: a plain time-domain sum, or the known place, size and energy
 * of a click's echo. A test subclass feeds the loader from a vector and opens the protected state,
 * so that a test can change loader fields between configuring and loading. The usual path is
 * setUp(), loadAll(), a settle() where the pre-delay moved, then render() over a click, a sine or
 * noise. At a frame step of 1 the loader's shaping delays the impulse by one frame, which is why
 * many expected positions carry an extra 1.
 */
#include <engine/dsp/convolution.h>

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include "dsp_test_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace OndrelEngine;

namespace
{
constexpr double pi = 3.14159265358979323846;

using dsp_test::noise;

/** The reverb engine with an impulse held in memory, as the reverb module would read it from a
    sample, and its state open to the tests. */
class TestConvolution : public Convolution
{
public:
    using Convolution::dryRamp;
    using Convolution::envelope;
    using Convolution::envelopeFactor;
    using Convolution::fadeCountdown;
    using Convolution::fadeGain;
    using Convolution::fadeStep;
    using Convolution::frameStep;
    using Convolution::headLeft;
    using Convolution::headRight;
    using Convolution::limitPeak;
    using Convolution::limitThreshold;
    using Convolution::normGain;
    using Convolution::preDelaySeconds;
    using Convolution::tailLeft;
    using Convolution::tailRight;
    using Convolution::wetRamp;
    using Convolution::widthRamp;

    /** Interleaved when stereo. */
    std::vector<float> impulse;
    // Divides the size of impulse, so it must never be 0 and must change together with impulse.
    int impulseChannels = 1;
    // Counted in frames, not samples. Reading only moves it forward, so it has to go back to 0
    // before the same impulse is loaded a second time.
    size_t readFrame = 0;

    /** Hands the impulse over and prepares for it at rate, the loader at rest (no resampling,
        envelope or fade); the wet path fully on, the dry path off. */
    void setUp (std::vector<float> frames, int numChannels, double rate, int engineBlockSize = 64)
    {
        impulse = std::move (frames);
        impulseChannels = numChannels;
        readFrame = 0;

        reset (rate);
        // The length is passed in frames: 2000 interleaved stereo samples configure 1000 frames.
        configure (static_cast<int> (impulse.size()) / numChannels, numChannels, engineBlockSize);

        // A test that wants resampling, an envelope or a fade overwrites these after setUp() and
        // before loadAll(); set any earlier, its values would be lost here.
        frameStep = 1.0;
        envelope = 1.0f;
        envelopeFactor = 1.0f;
        fadeCountdown = 0;
        fadeGain = 1.0f;
        fadeStep = 0.0f;
        setLevels (0.0f, 1.0f, 0.0f);
        startImpulseLoad();
    }

    /** Loads the whole impulse; returns what the finishing step returned. */
    float loadAll()
    {
        // The load is finished when a step returns something other than 0. The bound turns a load
        // that never ends into a test failure instead of a hang; the longest impulses here need
        // far fewer steps.
        for (int step = 0; step < 100000; ++step)
            if (const float result = loadImpulseStep(); result != 0.0f)
                return result;

        ADD_FAILURE() << "the impulse never finished loading";
        return 0.0f;
    }

    void setUpAndLoad (std::vector<float> frames, int numChannels, double rate, int engineBlockSize = 64)
    {
        setUp (std::move (frames), numChannels, rate, engineBlockSize);
        loadAll();
    }

    /** Jumps the dry, wet and width ramps to these values. */
    void setLevels (float dryGain, float wetLevel, float width)
    {
        // With current equal to target there is nothing left to ramp. A test that wants a glide
        // writes the target alone.
        dryRamp.current = dryRamp.target = dryGain;
        wetRamp.current = wetRamp.target = wetLevel;
        widthRamp.current = widthRamp.target = width;
    }

    /** Processes whole blocks in place. */
    void render (std::vector<float>& left, std::vector<float>& right, bool skipMultiply = false)
    {
        // Steps by the head block, which may be smaller than the engine block the stages were
        // configured for (64 for an engine block of 128). A remainder shorter than one block is
        // not processed and keeps its input: of 4098 frames, the last 2 stay as they were. Right
        // must be at least as long as left.
        const int n = getHeadBlock();

        for (size_t start = 0; start + static_cast<size_t> (n) <= left.size();
             start += static_cast<size_t> (n))
            processBlock (left.data() + start, right.data() + start, n, skipMultiply);
    }

    /** Runs frames of silence, so that the pre-delay's crossfades settle. */
    void settle (int frames)
    {
        // Also rounded down to whole blocks: 20000 frames in blocks of 64 run as 312 blocks, 19968
        // frames.
        std::vector<float> left (static_cast<size_t> (frames)), right (static_cast<size_t> (frames));
        render (left, right);
    }

protected:
    // The loader's source: copies up to maxFrames interleaved frames, advances readFrame and
    // returns the number of frames, not samples. An empty impulse gives 0 frames with moreRemain
    // false. readFrame must not lie past the end, as the unsigned subtraction would wrap.
    int readImpulseFrames (float* destination, int maxFrames, bool& moreRemain) noexcept override
    {
        const size_t frames = impulse.size() / static_cast<size_t> (impulseChannels);
        const size_t count = std::min (frames - readFrame, static_cast<size_t> (maxFrames));
        std::copy_n (impulse.begin() + static_cast<std::ptrdiff_t> (readFrame * impulseChannels),
                     count * static_cast<size_t> (impulseChannels), destination);
        readFrame += count;
        // Turns false in the same call that delivers the last frame, so the loader needs no
        // further empty read to learn that the impulse has ended.
        moreRemain = readFrame < frames;
        return static_cast<int> (count);
    }
};

// Here at and length count frames, and every channel gets the click: dirac (1000, 0, 4) sets
// samples 0 to 3 of 4000. at must be below length.
std::vector<float> dirac (size_t length, size_t at, int channels = 1)
{
    std::vector<float> frames (length * static_cast<size_t> (channels), 0.0f);

    for (int c = 0; c < channels; ++c)
        frames[at * static_cast<size_t> (channels) + static_cast<size_t> (c)] = 1.0f;

    return frames;
}

// The strict comparison keeps the earliest of equal peaks. A silent or empty signal gives 0, so a
// caller that expects a peak must check its size too.
size_t peakIndex (const std::vector<float>& signal)
{
    size_t best = 0;

    for (size_t i = 0; i < signal.size(); ++i)
        if (std::abs (signal[i]) > std::abs (signal[best]))
            best = i;

    return best;
}

// Sum of squares over [from, to), with to clipped to the signal's end. It adds up in double so
// that small samples are not lost in a large float sum.
double energyOf (const std::vector<float>& signal, size_t from = 0, size_t to = SIZE_MAX)
{
    double sum = 0.0;

    for (size_t i = from; i < std::min (to, signal.size()); ++i)
        sum += static_cast<double> (signal[i]) * signal[i];

    return sum;
}

// The upper end is clipped to the signal, the lower one is not: at must be at least radius, or the
// unsigned difference wraps, the loop never runs and the result is 0.
float largestAround (const std::vector<float>& signal, size_t at, size_t radius)
{
    float best = 0.0f;

    for (size_t i = at - radius; i <= at + radius && i < signal.size(); ++i)
        best = std::max (best, std::abs (signal[i]));

    return best;
}
} // namespace

//==============================================================================
TEST (PartitionedConvolver, DirectAndSpreadMatchPlainConvolution)
{
    struct Case
    {
        // A spread of 1 selects the direct form, which takes a whole block a call; a larger one
        // splits the block's input over that many calls.
        int blockSize, spread, impulseLength, channel;
    };

    // The lengths sit on and around partition borders: 200 frames in blocks of 64 need 4
    // partitions with 8 real samples in the last, and 2049 in blocks of 2048 need 2 with a single
    // sample in the second.
    const Case cases[] = {
        {64, 1, 1, 0},     {64, 1, 64, 0},      {64, 1, 200, 0},     {32, 1, 4064, 0},    {256, 8, 256, 0},
        {256, 8, 1000, 1}, {2048, 32, 5000, 0}, {2048, 32, 5000, 1}, {2048, 64, 4096, 1}, {2048, 64, 2049, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "block " << c.blockSize << " spread " << c.spread << " impulse "
                                         << c.impulseLength << " channel " << c.channel);

        // A block of B samples convolved with a partition of B samples gives 2B − 1 samples, which
        // a transform of 2B holds without wrapping round.
        FftHolder fft (2 * c.blockSize);
        PartitionedConvolver convolver;
        // prepare() returns where the first input goes. After that each process call names the
        // next place, so the pointer has to be taken anew every time.
        float* input = convolver.prepare (c.blockSize, c.impulseLength, &fft, c.spread);
        ASSERT_EQ (convolver.getNumPartitions(), (c.impulseLength + c.blockSize - 1) / c.blockSize);

        const auto impulse = noise (static_cast<size_t> (c.impulseLength), 7);
        // The slot is the buffer for the next partition. addImpulsePartition() takes in what was
        // written there and returns the following slot, or nullptr once the last partition is in,
        // which ends the loop.
        float* slot = convolver.restartImpulse();

        for (int start = 0; slot != nullptr; start += c.blockSize)
        {
            // The rest of the last partition must be zeroed, as it counts as part of the impulse:
            // with 200 frames in blocks of 64 it starts at 192, takes 8 samples and 56 zeros.
            for (int i = 0; i < c.blockSize; ++i)
                slot[i] = start + i < c.impulseLength ? impulse[static_cast<size_t> (start + i)] : 0.0f;

            slot = convolver.addImpulsePartition();
        }

        EXPECT_EQ (convolver.getNumLoadedPartitions(), convolver.getNumPartitions());
        EXPECT_EQ (convolver.addImpulsePartition(), nullptr) << "a full convolver takes no more";
        EXPECT_EQ (convolver.getNumLoadedPartitions(), convolver.getNumPartitions());

        // The spread form answers late by two blocks less one chunk. For 2048 and 32 that is 4096
        // − 64 = 4032 frames, for 2048 and 64 it is 4096 − 32 = 4064. These are exactly the head
        // lengths for 64- and 32-frame blocks, so a tail impulse that begins where the head ends
        // comes out on time without further delay.
        const int latency = c.spread == 1 ? 0 : 2 * c.blockSize - c.blockSize / c.spread;
        // Room for the latency and the whole impulse, plus three blocks in which every partition
        // contributes.
        const int frames = c.impulseLength + latency + 3 * c.blockSize;
        const auto signal = noise (static_cast<size_t> (frames), 11);
        std::vector<float> output;
        const int chunk = c.blockSize / c.spread;

        for (int start = 0; start + chunk <= frames; start += chunk)
        {
            std::copy_n (signal.begin() + start, chunk, input);
            // The channel reaches the spread form alone. The expected result takes no account of
            // it, so 0 and 1 must give the same signal.
            const auto result =
                c.spread == 1 ? convolver.processDirect (false) : convolver.processSpread (c.channel, false);

            // Overlap-add: the finished output is the sum of this block's part and the part left
            // over from the block before.
            for (int i = 0; i < chunk; ++i)
                output.push_back (result.current[i] + result.overlap[i]);

            input = result.nextInput;
        }

        float worst = 0.0f;

        // The reference is the defining sum in double. While t is below the latency, at is
        // negative and the inner loop does not run, so the output is also required to be silent
        // until then.
        for (size_t t = 0; t < output.size(); ++t)
        {
            double expected = 0.0;
            const long at = static_cast<long> (t) - latency;

            for (long k = 0; k < c.impulseLength && k <= at; ++k)
                expected += static_cast<double> (impulse[static_cast<size_t> (k)]) *
                            signal[static_cast<size_t> (at - k)];

            worst = std::max (worst, std::abs (output[t] - static_cast<float> (expected)));
        }

        // The rounding error of a sum of noise terms grows about with the square root of their
        // number, and so does the tolerance: 0.016 for 64 frames, about 0.14 for 5000.
        EXPECT_LT (worst, 2.0e-3f * std::sqrt (static_cast<float> (c.impulseLength)));
    }
}

// A convolver of length 0 must still take input and hand out the next place to write, so that a
// caller can run an absent stage like any other.
TEST (PartitionedConvolver, WithoutPartitionsIsSilent)
{
    FftHolder fft (128);
    PartitionedConvolver convolver;
    float* input = convolver.prepare (64, 0, &fft, 1);
    EXPECT_EQ (convolver.getNumPartitions(), 0);
    EXPECT_EQ (convolver.addImpulsePartition(), nullptr);

    for (int block = 0; block < 4; ++block)
    {
        // A loud, constant input, repeated over several blocks, so that anything leaking through
        // directly or by way of the overlap would show.
        std::fill_n (input, 64, 1.0f);
        const auto result = convolver.processDirect (false);

        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (result.current[i] + result.overlap[i], 0.0f);

        input = result.nextInput;
    }
}

//==============================================================================
TEST (Convolution, HeadAndTailSplitAtTheHeadLength)
{
    struct Case
    {
        // The last three are expected values. For a mono impulse they hold for the left stages,
        // while the right ones must have no partitions at all.
        int engineBlock, length, channels, headBlock, headPartitions, tailPartitions;
    };

    // H is 64 × 63 = 4032 frames with 64-frame blocks, 32 × 127 = 4064 with 32-frame blocks
    const Case cases[] = {
        {64, 2, 1, 64, 1, 0},      {64, 4031, 2, 64, 63, 0},         {64, 4032, 1, 64, 63, 0},
        {64, 4033, 2, 64, 63, 1},  {64, 4032 + 2049, 1, 64, 63, 2},  {32, 4064, 2, 32, 127, 0},
        {32, 4065, 1, 32, 127, 1}, {32, 4064 + 2048, 2, 32, 127, 1}, {128, 4033, 1, 64, 63, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "engine block " << c.engineBlock << " length " << c.length
                                         << " channels " << c.channels);

        // the impulse's energy sits on its last frame (the loader's shaping moves it one on)
        TestConvolution convolution;
        // With the click on frame length − 2 and the shaping's one frame, the echo falls on frame
        // length − 1. For a length of 4033 that is frame 4032, the very first of the tail, so a
        // gap or an overlap at the seam would move or change the peak.
        convolution.setUpAndLoad (
            dirac (static_cast<size_t> (c.length), static_cast<size_t> (c.length - 2), c.channels),
            c.channels, 44100.0, c.engineBlock);

        EXPECT_EQ (convolution.getHeadBlock(), c.headBlock);
        EXPECT_EQ (convolution.headLeft.getNumPartitions(), c.headPartitions);
        EXPECT_EQ (convolution.tailLeft.getNumPartitions(), c.tailPartitions);
        EXPECT_EQ (convolution.headRight.getNumPartitions(), c.channels == 2 ? c.headPartitions : 0);
        EXPECT_EQ (convolution.tailRight.getNumPartitions(), c.channels == 2 ? c.tailPartitions : 0);
        EXPECT_EQ (convolution.tailLeft.getNumLoadedPartitions(), c.tailPartitions);
        EXPECT_EQ (convolution.getLoaderState(),
                   c.channels == 2 ? Convolution::loaderStereo : Convolution::loaderMono);

        const size_t click = 100;
        // 4096 frames more than the impulse leave room for the click at 100 and its latest echo.
        std::vector<float> left (static_cast<size_t> (c.length + 4096)), right (left.size());
        left[click] = right[click] = 0.5f;
        convolution.render (left, right);

        for (const auto* channel : {&left, &right})
        {
            EXPECT_EQ (peakIndex (*channel), click + static_cast<size_t> (c.length - 1));
            EXPECT_NEAR (std::abs ((*channel)[peakIndex (*channel)]), 0.5f, 0.05f);
        }
    }
}

// The configured length fixes the size of the stages, while the source decides how much there is
// to read. Loading has to end properly whichever of the two runs out first.
TEST (Convolution, ImpulseShorterOrLongerThanConfiguredLoadsWhatFits)
{
    struct Case
    {
        const char* name;
        int configured;
        std::vector<float> frames;
        // Offsets in frames from the input click, with the shaping's frame already added: a click
        // at 50 is listed as an echo at 51.
        std::vector<size_t> echoes, silent;
    };

    auto clicks = [] (size_t length, std::vector<size_t> at)
    {
        std::vector<float> frames (length, 0.0f);

        for (auto i : at)
            frames[i] = 1.0f;

        return frames;
    };

    // A configured length of 100 rounds up to two partitions of 64, so the click at 50 is heard
    // and the one at 3000 is not.
    const Case cases[] = {
        // the stages hold 128 frames; what the owner has beyond them is left out
        {"longer", 100, clicks (20000, {50, 3000}), {51}, {3001}},
        {"shorter", 5000, clicks (1000, {500}), {501}, {}},
        {"empty", 5000, {}, {}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestConvolution convolution;
        // Done by hand because setUp() would configure for the impulse's own length, and here the
        // two must differ.
        convolution.impulse = c.frames;
        convolution.reset (44100.0);
        convolution.configure (c.configured, 1, 64);
        convolution.setLevels (0.0f, 1.0f, 0.0f);
        convolution.startImpulseLoad();
        // Even an empty impulse must report that it finished, or a caller waiting for the result
        // would wait for ever.
        EXPECT_NE (convolution.loadAll(), 0.0f);
        EXPECT_EQ (convolution.getLoaderState(), Convolution::loaderMono);

        std::vector<float> left (8192), right (8192);
        left[100] = right[100] = 1.0f;
        convolution.render (left, right);

        for (float v : left)
            ASSERT_TRUE (std::isfinite (v));

        for (auto echo : c.echoes)
            EXPECT_GT (largestAround (left, 100 + echo, 0), 0.1f) << echo;

        for (auto quiet : c.silent)
            EXPECT_LT (largestAround (left, 100 + quiet, 1), 1.0e-3f) << quiet;

        if (c.echoes.empty())
        {
            // Exactly zero, not just small: with the dry path off and no impulse, nothing may
            // reach the output.
            EXPECT_EQ (energyOf (left), 0.0);
        }
    }
}

TEST (Convolution, QualityNarrowsTheBandOfBothStages)
{
    struct Case
    {
        double quality, rate;
        // The expected number of frequency bins in use, out of 64 or 32 for the head (its block
        // size) and 2048 for the tail.
        int engineBlock, headBins, tailBins;
    };

    // Bins are rate / (2 × block) apart. At 48000 the head's are 375 Hz and the tail's about 11.7
    // Hz, so 6 and 171 bins reach 2250 and 2004 Hz: two very different counts for nearly the same
    // band, which keeps the reverb's colour steady where the tail takes over. A rate of 0 gives no
    // spacing to work with and leaves the full band.
    const Case cases[] = {
        {0.0, 48000.0, 64, 6, 171},   {0.0, 44100.0, 64, 6, 186},   {0.0, 48000.0, 32, 3, 171},
        {0.5, 48000.0, 64, 17, 540},  {0.9, 44100.0, 32, 24, 1477}, {0.99, 48000.0, 64, 64, 2048},
        {1.0, 44100.0, 64, 64, 2048}, {0.0, 0.0, 64, 64, 2048},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << "quality " << c.quality << " rate " << c.rate << " block " << c.engineBlock);
        TestConvolution convolution;
        // Quality is set before the stages are configured here, and after it in the next test; it
        // has to take hold in either order. 10000 frames in two channels make sure that all four
        // stages exist.
        convolution.reset (c.rate);
        convolution.setQuality (c.quality);
        convolution.configure (10000, 2, c.engineBlock);

        for (const auto* stage : {&convolution.headLeft, &convolution.headRight})
            EXPECT_EQ (stage->getActiveBins(), c.headBins);

        for (const auto* stage : {&convolution.tailLeft, &convolution.tailRight})
            EXPECT_EQ (stage->getActiveBins(), c.tailBins);
    }
}

TEST (Convolution, LowQualityKeepsLowsAndRemovesHighs)
{
    const double rate = 48000.0;
    const int frames = 48000;

    // level of a sine through an impulse that is one click at the given frame
    const auto level = [&] (double quality, double frequency, size_t clickAt)
    {
        TestConvolution convolution;
        // 64 frames stay within the head. A click at 5000 lies beyond its 4032 frames and is
        // played by the tail.
        convolution.setUp (dirac (clickAt + 64, clickAt), 1, rate);
        convolution.setQuality (quality);
        convolution.loadAll();

        std::vector<float> left (frames), right (frames);

        // A cosine, because 24000 Hz is half the rate: a sine would be 0 at every frame there,
        // while the cosine alternates between 1 and −1.
        for (int i = 0; i < frames; ++i)
            left[static_cast<size_t> (i)] = right[static_cast<size_t> (i)] =
                static_cast<float> (std::cos (2.0 * pi * frequency * i / rate));

        convolution.render (left, right);
        // The root mean square of the second half, which leaves out the silence before the delayed
        // echo and the onset. A full-scale cosine gives about 0.71, or 1 at half the rate, so the
        // 0.5 asked for below means that it passed nearly whole.
        return std::sqrt (energyOf (left, frames / 2) / (frames / 2));
    };

    struct Case
    {
        const char* stage;
        size_t clickAt;
    };

    for (const auto& c : {Case{"head", 0}, Case{"tail", 5000}})
    {
        SCOPED_TRACE (c.stage);
        const double lowFull = level (1.0, 300.0, c.clickAt);
        EXPECT_NEAR (level (0.0, 300.0, c.clickAt) / lowFull, 1.0, 0.12) << "the lows pass";
        EXPECT_GT (lowFull, 0.5);

        for (const double high : {12000.0, 24000.0})
        {
            SCOPED_TRACE (high);
            const double highFull = level (1.0, high, c.clickAt);
            EXPECT_GT (highFull, 0.5) << "at full quality everything passes";
            EXPECT_LT (level (0.0, high, c.clickAt), 0.1 * highFull) << "at the lowest only the lows";
        }
    }
}

//==============================================================================
TEST (Convolution, DiracImpulseGivesTheClickBack)
{
    struct Case
    {
        int channels, engineBlock;
        double preDelay;
        float width;
        // the click goes into the left input, and also into the right one when both
        bool clickBoth;
        // The size of the click expected on each side; 0 asks for silence there.
        float expectLeft, expectRight;
    };

    // A mono impulse hears the average of both inputs, so 0.6 on the left alone gives 0.3 on each
    // side. With a stereo impulse each side answers itself at width 0, the sides are swapped at
    // width 1, and 0.5 shares the click equally.
    const Case cases[] = {
        {1, 64, 0.0, 0.0f, true, 0.6f, 0.6f},   {1, 32, 0.01, 0.0f, true, 0.6f, 0.6f},
        {1, 64, 0.05, 0.0f, false, 0.3f, 0.3f}, {2, 64, 0.0, 0.0f, false, 0.6f, 0.0f},
        {2, 32, 0.02, 0.0f, false, 0.6f, 0.0f}, {2, 64, 0.01, 1.0f, false, 0.0f, 0.6f},
        {2, 64, 0.01, 0.5f, false, 0.3f, 0.3f},
    };

    const double rate = 44100.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "channels " << c.channels << " block " << c.engineBlock
                                         << " pre-delay " << c.preDelay << " width " << c.width);

        TestConvolution convolution;
        convolution.setUp (dirac (1000, 0, c.channels), c.channels, rate, c.engineBlock);
        EXPECT_FLOAT_EQ (convolution.loadAll(), static_cast<float> (125.0 / rate));
        // Once finished, a further step returns 0 again, so the finishing value is seen exactly
        // once per load.
        EXPECT_FLOAT_EQ (convolution.loadImpulseStep(), 0.0f) << "loaded once";
        // setUp() put the width at 0, so the case's own value has to come after it.
        convolution.setLevels (0.0f, 1.0f, c.width);
        convolution.preDelaySeconds = c.preDelay;
        // Nearly half a second at this rate, well over the sixth of a second a pre-delay crossfade
        // takes. Without it the click would be split between the old and the new tap.
        convolution.settle (20000);

        const size_t click = 1000;
        std::vector<float> left (8192), right (8192);
        left[click] = 0.6f;
        right[click] = c.clickBoth ? 0.6f : 0.0f;
        convolution.render (left, right);

        // A pre-delay of 0.05 s is 2205 frames at 44100, so the peak may fall on 3205 or 3206, the
        // second being the shaping's frame.
        const size_t expectedAt = click + static_cast<size_t> (c.preDelay * rate);

        for (const auto& [output, expected] :
             {std::pair{&left, c.expectLeft}, std::pair{&right, c.expectRight}})
        {
            if (expected == 0.0f)
            {
                EXPECT_LT (energyOf (*output), 1.0e-6) << "the other channel stays dry";
                continue;
            }

            const size_t at = peakIndex (*output);
            EXPECT_GE (at, expectedAt);
            EXPECT_LE (at, expectedAt + 1) << "within a sample of the pre-delay";

            // Energy is compared instead of height, because the shaping can share a click between
            // neighbouring frames. Half a decibel allows about 12 percent.
            const double decibels = 10.0 * std::log10 (energyOf (*output) / (expected * expected));
            EXPECT_LT (std::abs (decibels), 0.5) << "the click's energy";

            // one peak: everything else is far below it
            const float peak = std::abs ((*output)[at]);
            float rest = 0.0f;

            // Skips the peak and its two neighbours. Written as i + 1 < at, since at − 1 would
            // wrap if the peak were at 0.
            for (size_t i = 0; i < output->size(); ++i)
                if (i + 1 < at || i > at + 1)
                    rest = std::max (rest, std::abs ((*output)[i]));

            EXPECT_LT (rest, 0.05f * peak);
        }
    }
}

TEST (Convolution, FrameStepResamplesTheImpulse)
{
    // a click at frame 1200 of the owner's impulse lands at 1200 / step output frames, plus the
    // loader's shaping (about one and a half impulse frames)
    for (const double step : {0.5, 0.75, 1.0, 1.5, 2.0, 3.0})
    {
        SCOPED_TRACE (step);
        TestConvolution convolution;
        convolution.impulse = dirac (2400, 1200);
        convolution.reset (44100.0);
        // The stages must hold the impulse at its resampled length: 4800 frames for a step of 0.5,
        // 800 for a step of 3.
        convolution.configure (static_cast<int> (std::ceil (2400 / step)), 1, 64);
        convolution.setLevels (0.0f, 1.0f, 0.0f);
        convolution.frameStep = step;
        convolution.startImpulseLoad();
        convolution.loadAll();

        std::vector<float> left (8192), right (8192);
        left[64] = right[64] = 0.5f;
        convolution.render (left, right);

        // For a step of 0.75 the click belongs at 64 + 1600 = 1664, and up to 1667 is accepted,
        // since one and a half impulse frames of shaping are 2 output frames. For a step of 3 the
        // range is 464 to 465.
        const auto expected = static_cast<size_t> (64 + 1200 / step);
        EXPECT_GE (peakIndex (left), expected);
        EXPECT_LE (peakIndex (left), expected + 1 + static_cast<size_t> (1.5 / step));
        // 0.25 is the energy of the 0.5 click. It holds for every step, so resampling must not
        // change the loudness.
        EXPECT_LT (std::abs (10.0 * std::log10 (energyOf (left) / 0.25)), 0.5)
            << "normalised to the click's energy";
    }
}

TEST (Convolution, EnvelopeAndFadeShapeTheImpulse)
{
    // an impulse of 16 clicks 256 frames apart answers a click with 16 echoes that show its shape
    std::vector<float> train (16 * 256, 0.0f);

    for (size_t k = 0; k < 16; ++k)
        train[k * 256] = 1.0f;

    struct Case
    {
        const char* name;
        float envelopeFactor;
        int fadeCountdown;
        float fadeStep;
        // the expected size of echo k relative to the first, or a negative value for "any"
        std::vector<double> relative;
    };

    // Between neighbouring clicks lie 256 multiplications by the factor, here to about 0.77.
    const double d = std::pow (0.999, 256.0);
    // The gain held after the rise, relative to the first echo: 511 steps of growth lie between
    // them, a factor of about 161.
    const double rise = std::pow (1.01, 512.0 - 1.0);
    // In the fade, echo 4 at frame 1024 has taken one step and echo 11 at frame 2816 has taken
    // 1793. Echo 12 at frame 3072 would be 2049 steps down, below 0, so it and the later ones must
    // be silent and not return inverted.
    const Case cases[] = {
        {"decaying", 0.999f, 0, 0.0f, {1.0, d, d * d, d * d * d, d * d * d * d}},
        // from frame 1024 the gain falls by 1/2048 a frame and stops at 0
        {"fading",
         1.0f,
         1024,
         -1.0f / 2048.0f,
         {1.0, 1.0, 1.0, 1.0, 1.0 - 1.0 / 2048.0, 1.0 - 257.0 / 2048.0, 1.0 - 513.0 / 2048.0,
          1.0 - 769.0 / 2048.0, 1.0 - 1025.0 / 2048.0, 1.0 - 1281.0 / 2048.0, 1.0 - 1537.0 / 2048.0,
          1.0 - 1793.0 / 2048.0, 0.0, 0.0, 0.0, 0.0}},
        // rising past 100 (at frame 463) stops at the end of that partition (frame 512)
        {"rising", 1.01f, 0, 0.0f, {1.0, -1.0, rise, rise, rise, rise, rise, rise}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestConvolution convolution;
        convolution.setUp (train, 1, 44100.0);
        // Set after setUp(), which has put neutral values here, and before the first loading step.
        convolution.envelopeFactor = c.envelopeFactor;
        convolution.fadeCountdown = c.fadeCountdown;
        convolution.fadeStep = c.fadeStep;
        convolution.loadAll();

        const size_t click = 64;
        std::vector<float> left (8192), right (8192);
        left[click] = right[click] = 1.0f;
        convolution.render (left, right);

        // Sizes are taken relative to the first echo, as normalisation scales the whole impulse by
        // an amount that depends on its shape.
        const double first = largestAround (left, click + 1, 1);
        ASSERT_GT (first, 1.0e-4);

        for (size_t k = 0; k < c.relative.size(); ++k)
        {
            if (c.relative[k] < 0.0)
                continue;

            const double echo = largestAround (left, click + 1 + 256 * k, 1) / first;
            // One percent absolute up to a size of 1, relative above it, so the held echo of about
            // 161 may be off by 1.6.
            EXPECT_NEAR (echo, c.relative[k], 0.01 * std::max (1.0, c.relative[k])) << "echo " << k;
        }
    }
}

// While the impulse is incomplete the stages already hold partitions at an unknown loudness, so
// the output has to be the dry signal alone. The second round checks that loading over a finished
// impulse mutes the wet signal again.
TEST (Convolution, WetIsSilentUntilTheImpulseIsWholeAndNormalised)
{
    const double rate = 48000.0;
    const int length = 4032 + 3 * 2048;
    TestConvolution convolution;
    convolution.setUp (noise (static_cast<size_t> (length) * 2, 3), 2, rate);
    convolution.setLevels (1.0f, 1.0f, 0.0f);

    const int n = convolution.getHeadBlock();
    std::vector<float> left (static_cast<size_t> (n)), right (left.size());
    // Runs on through both rounds, so the sine continues without a jump from block to block.
    long frame = 0;

    // one partition a block: the 63 of the head, then the 3 of the tail
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "first load" : "loading again");
        int steps = 0;
        float finished = 0.0f;

        while (finished == 0.0f && steps < 1000)
        {
            ASSERT_EQ (convolution.getLoaderState(), Convolution::loaderCalculating);
            finished = convolution.loadImpulseStep();
            ++steps;

            // Leaves before rendering, as the wet signal may be heard from this point on and the
            // block would no longer match the dry one.
            if (finished != 0.0f)
                break;

            EXPECT_EQ (convolution.normGain, 0.0f);

            for (int i = 0; i < n; ++i, ++frame)
            {
                left[static_cast<size_t> (i)] =
                    static_cast<float> (std::sin (0.05 * static_cast<double> (frame)));
                right[static_cast<size_t> (i)] = 0.5f * left[static_cast<size_t> (i)];
            }

            // The comparison is exact: a dry gain of 1 must return the samples unchanged and the
            // muted wet path must add nothing.
            const auto dryLeft = left, dryRight = right;
            convolution.processBlock (left.data(), right.data(), n, false);
            ASSERT_EQ (left, dryLeft) << "step " << steps;
            ASSERT_EQ (right, dryRight) << "step " << steps;
        }

        // 66 steps for 66 partitions: the step that loads the last one also normalises and reports
        // the end.
        EXPECT_EQ (steps, 63 + 3);
        EXPECT_FLOAT_EQ (finished, static_cast<float> (125.0 / rate));
        EXPECT_EQ (convolution.getLoaderState(), Convolution::loaderStereo);
        EXPECT_GT (convolution.normGain, 0.0f);

        // now the wet signal joins the dry one
        double wetEnergy = 0.0;

        for (int block = 0; block < 20; ++block)
        {
            for (int i = 0; i < n; ++i, ++frame)
                left[static_cast<size_t> (i)] = right[static_cast<size_t> (i)] =
                    static_cast<float> (std::sin (0.05 * static_cast<double> (frame)));

            const auto dryLeft = left;
            convolution.processBlock (left.data(), right.data(), n, false);

            // The dry gain is 1, so subtracting the input leaves the wet signal.
            for (int i = 0; i < n; ++i)
                wetEnergy += std::pow (left[static_cast<size_t> (i)] - dryLeft[static_cast<size_t> (i)], 2.0);
        }

        EXPECT_GT (wetEnergy, 1.0);

        // Without this the source would stand at its end and the second load would find no frames.
        convolution.readFrame = 0;
        convolution.startImpulseLoad();
    }
}

//==============================================================================
TEST (Convolution, PreDelayChangeCrossfadesBetweenTheTaps)
{
    const double rate = 44100.0;
    TestConvolution convolution;
    convolution.setUpAndLoad (dirac (500, 0, 2), 2, rate);
    convolution.preDelaySeconds = 0.01;
    // Lets the first delay settle completely, so that the change below starts from a single tap.
    convolution.settle (20000);

    convolution.preDelaySeconds = 0.02;
    // The taps are 441 and 882 frames long. With clicks 512 apart, echoes come at 512k + 442 and
    // 512k + 883, at least 71 frames from each other, so a window of one frame either way sees a
    // single echo. 24 clicks cover about 0.28 s, longer than the fade.
    const size_t spacing = 512, clicks = 24;
    std::vector<float> left (spacing * clicks + 2048), right (left.size());

    for (size_t k = 0; k < clicks; ++k)
        left[k * spacing] = 1.0f; // left only: odd taps would move it to the right

    convolution.render (left, right);
    EXPECT_LT (energyOf (right), 1.0e-6);

    // Each echo shows the fade's position when it left the line: 1 − fade through the old tap, the
    // fade through the new one. Together they must trace one rising fade.
    std::vector<std::pair<size_t, double>> fade;

    for (size_t k = 0; k < clicks; ++k)
    {
        const size_t early = k * spacing + 441 + 1, late = k * spacing + 882 + 1;
        fade.emplace_back (early, 1.0 - largestAround (left, early, 1));
        fade.emplace_back (late, largestAround (left, late, 1));
    }

    // Ordered by the time of each echo, so that readings from both taps form one curve.
    std::sort (fade.begin(), fade.end());
    size_t fadeStart = 0, fadeEnd = 0;

    for (size_t i = 0; i < fade.size(); ++i)
    {
        SCOPED_TRACE (fade[i].first);
        EXPECT_GE (fade[i].second, -0.01);
        EXPECT_LE (fade[i].second, 1.01);

        if (i > 0)
        {
            EXPECT_GE (fade[i].second, fade[i - 1].second - 0.01) << "one fade, rising";
        }

        // The start is the last reading below 5 percent, the end the first above 95 percent; 0
        // stands for an end not found yet.
        fadeStart = fade[i].second < 0.05 ? fade[i].first : fadeStart;
        fadeEnd = fadeEnd == 0 && fade[i].second > 0.95 ? fade[i].first : fadeEnd;
    }

    EXPECT_LT (fade.front().second, 0.1) << "the old tap first";
    EXPECT_GT (fade.back().second, 0.99) << "the new tap at last";

    // about a sixth of a second from one tap to the other, not a jump
    const double seconds = static_cast<double> (fadeEnd - fadeStart) / rate;
    // Wide limits, because the fade is seen only at the echoes, which are up to 441 frames (10 ms)
    // apart.
    EXPECT_GT (seconds, 0.12);
    EXPECT_LT (seconds, 0.2);
}

TEST (Convolution, PreDelayStaysInsideTheLine)
{
    const double rate = 44100.0;
    // 0.21 s is 9261 frames at 44100, and the longest usable delay is one less, 9260.
    const size_t longest = static_cast<size_t> (0.21 * rate) - 1; // the line holds 0.21 s

    struct Case
    {
        double seconds;
        size_t delay;
    };

    // 0.2099 s is 9256.59 frames and is cut down to 9256. From 0.21 s upwards the delay stays at
    // 9260, and a negative one becomes 0.
    const Case cases[] = {{0.1, 4410},    {0.2099, 9256},  {0.21, longest},
                          {0.5, longest}, {30.0, longest}, {-1.0, 0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        TestConvolution convolution;
        convolution.setUpAndLoad (dirac (500, 0, 2), 2, rate);
        convolution.preDelaySeconds = c.seconds;
        convolution.settle (20000);

        std::vector<float> left (16384), right (16384);
        left[100] = right[100] = 1.0f;
        convolution.render (left, right);

        EXPECT_EQ (peakIndex (left), 100 + c.delay + 1);
        EXPECT_EQ (peakIndex (right), 100 + c.delay + 1);
        // Nearly the whole click, so the delay comes from one settled tap and not from a fade
        // still under way.
        EXPECT_GT (std::abs (left[peakIndex (left)]), 0.97f);
    }
}

TEST (Convolution, StartUpLimiterHoldsTheWetUnderARisingThreshold)
{
    TestConvolution convolution;
    convolution.setUpAndLoad (dirac (500, 0, 2), 2, 48000.0);
    // A threshold other than 0 switches the limiter on; it is set back to 0 when the limiter has
    // ended, which the test checks after rendering.
    convolution.limitThreshold = 0.5f;
    convolution.limitPeak = 0.0f;

    // about 69 000 frames until the threshold passes 1 (× 1.00001 a frame)
    const int frames = 90000;
    std::vector<float> left (frames), right (frames);

    // An amplitude of 2 stays above the threshold all the way from 0.5 to 1, so the limiter is at
    // work in every window checked.
    for (int i = 0; i < frames; ++i)
        left[static_cast<size_t> (i)] = right[static_cast<size_t> (i)] =
            2.0f * static_cast<float> (std::sin (2.0 * pi * 500.0 * i / 48000.0));

    convolution.render (left, right);
    EXPECT_EQ (convolution.limitThreshold, 0.0f) << "the limiter ended itself";

    const auto peakBetween = [&] (int from, int to)
    {
        float peak = 0.0f;

        for (int i = from; i < to; ++i)
            peak = std::max (peak, std::abs (left[static_cast<size_t> (i)]));

        return peak;
    };

    // Stops at 68000, shortly before the threshold reaches 1 and the limiter lets go.
    for (int from = 0; from < 68000; from += 4000)
    {
        SCOPED_TRACE (from);
        // The threshold rises within a window, so the limit is its value at the window's end: 0.5
        // × e^0.04, about 0.52, for the first.
        const float limit = 0.5f * static_cast<float> (std::exp (1.0e-5 * (from + 4000)));
        EXPECT_LE (peakBetween (from, from + 4000), limit * 1.01f) << "held under the threshold";
        EXPECT_GT (peakBetween (from, from + 4000), 0.5f * 0.98f) << "and brought up to it";

        // a held gain, so the sine keeps its shape instead of being clipped flat
        const double rms = std::sqrt (
            energyOf (left, static_cast<size_t> (from), static_cast<size_t> (from + 4000)) / 4000.0);
        // A pure sine has a ratio of about 0.71 between its root mean square and its peak;
        // flattening the tops would push it towards 1.
        EXPECT_NEAR (rms / peakBetween (from, from + 4000), std::sqrt (0.5), 0.03);
    }

    EXPECT_NEAR (peakBetween (80000, 90000), 2.0f, 0.2f) << "free after it ended";
}

// A reset at an unchanged rate has to clear the delay lines and the convolvers' history but leave
// the loaded partitions alone, so that no new load is needed.
TEST (Convolution, ResetAtTheSameRateForgetsTheSignalAndKeepsTheImpulse)
{
    const double rate = 48000.0;
    TestConvolution convolution;
    convolution.setUpAndLoad (dirac (6000, 5000, 2), 2, rate);

    // Too short for the echo, which is due at 10 + 5001 = 5011. Had it survived the reset, it
    // would appear at frame 2963 of the silence rendered next.
    std::vector<float> left (2048), right (2048);
    left[10] = right[10] = 1.0f;
    convolution.render (left, right);
    convolution.reset (rate);

    std::vector<float> later (8192), laterRight (8192);
    convolution.render (later, laterRight);
    EXPECT_LT (energyOf (later) + energyOf (laterRight), 1.0e-8) << "the pending echo is gone";

    std::fill (later.begin(), later.end(), 0.0f);
    later[10] = 1.0f;
    convolution.render (later, laterRight);
    // The same echo as before the reset, although nothing was loaded since.
    EXPECT_EQ (peakIndex (later), 10u + 5001u);
}

// In a transform one NaN spreads to every bin and would stay in the input history for as long as
// the impulse lasts. The bad sample must therefore be replaced before it gets there. The dry path
// is off, so this concerns the wet signal alone.
TEST (Convolution, ANaNOrInfiniteInputReverberatesAsSilence)
{
    const double rate = 44100.0;
    const float badValues[] = {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
    const auto impulse = noise (2 * 9000, 7);

    for (const auto bad : badValues)
    {
        SCOPED_TRACE (bad);
        TestConvolution convolution;
        convolution.setUpAndLoad (impulse, 2, rate);
        auto left = noise (16384, 3), right = noise (16384, 4);
        // Different frames for the two sides, so each has to be cleaned on its own account.
        left[100] = bad;
        right[1000] = bad;
        convolution.render (left, right);

        // The same seeds give the same noise, with zeros in place of the bad samples. The
        // comparison is exact, so the good samples of the same block must not be touched.
        auto withSilence = noise (16384, 3), rightWithSilence = noise (16384, 4);
        withSilence[100] = rightWithSilence[1000] = 0.0f;
        TestConvolution reference;
        reference.setUpAndLoad (impulse, 2, rate);
        reference.render (withSilence, rightWithSilence);

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (left[i], withSilence[i]) << "left sample " << i;
            ASSERT_EQ (right[i], rightWithSilence[i]) << "right sample " << i;
        }
    }
}

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
// Covers loading and playing in one run: 127 head and 5 tail partitions take 132 steps, and the
// rest of the 3000 blocks play the finished impulse.
TEST (Convolution, LoadingAndProcessingAllocateNothing)
{
    TestConvolution convolution;
    convolution.setUp (noise ((4032 + 5 * 2048) * 2, 5), 2, 48000.0, 32);
    convolution.setLevels (0.7f, 0.5f, 0.2f);
    // Rising from 0.3 to 1 would take about 120000 frames, more than the 96000 rendered here, so
    // the limiter stays active throughout.
    convolution.limitThreshold = 0.3f;

    const int n = convolution.getHeadBlock();
    // Allocated before counting begins, as are the stages in setUp().
    std::vector<float> left (static_cast<size_t> (n)), right (left.size());

    const int allocations = svtest_alloc::countAllocationsDuring (
        [&]
        {
            for (int block = 0; block < 3000; ++block)
            {
                convolution.loadImpulseStep();
                // Integer division: the delay jumps by 0.04 s every 500 blocks, up to 0.2 s. 500
                // blocks of 32 frames last a third of a second, so each crossfade can finish
                // before the next change.
                convolution.preDelaySeconds = (block / 500) * 0.04;
                convolution.wetRamp.target = (block / 300) % 2 == 0 ? 1.0f : 0.2f;
                // A new quality on each block, even while the impulse is still loading.
                convolution.setQuality ((block % 7) / 7.0);

                for (int i = 0; i < n; ++i)
                    left[static_cast<size_t> (i)] = right[static_cast<size_t> (i)] =
                        static_cast<float> (std::sin (0.01 * (block * n + i)));

                convolution.processBlock (left.data(), right.data(), n, block % 11 == 0);
            }
        });

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (convolution.getLoaderState(), Convolution::loaderStereo);
}
#endif

// The caller may hand over any number of frames. Samples must be gathered into blocks inside
// without adding a delay that depends on the size of the call.
TEST (Convolution, OutputDoesNotDependOnHowTheInputIsCutIntoCalls)
{
    struct Case
    {
        int channels, engineBlock;
    };

    const Case impulses[] = {{1, 64}, {2, 64}, {4, 64}, {2, 32}};
    // None of these divides evenly into the head blocks except 1, and 100 is longer than a block,
    // so a single call has to cross block borders.
    const int callSizes[] = {1, 17, 63, 100};
    const size_t frames = 12000;
    const auto inputLeft = noise (frames, 7);
    const auto inputRight = noise (frames, 8);

    // A reference cut into whole head blocks, then the same input in other sizes; the pre-delay
    // and the levels change halfway, so that the crossfade and the ramps run too.
    const auto run = [&] (const Case& c, int callSize)
    {
        TestConvolution convolution;
        // longer than the head, so that the tail stage takes part
        convolution.setUpAndLoad (noise (6000 * static_cast<size_t> (c.channels), 3), c.channels, 48000.0,
                                  c.engineBlock);
        convolution.setLevels (0.5f, 1.0f, 0.2f);
        convolution.preDelaySeconds = 0.001;

        std::vector<float> left = inputLeft, right = inputRight;
        // where the settings change: a call ends there in every run
        const size_t change = 94 * 64;

        for (size_t start = 0; start < frames;)
        {
            const size_t limit = start < change ? change : frames;
            // Cuts the call short at the change. In calls of 17 the last one before it starts at
            // 6001 and takes 15 frames.
            const int n = static_cast<int> (std::min (limit - start, static_cast<size_t> (callSize)));
            convolution.processBlock (left.data() + start, right.data() + start, n, false);
            start += static_cast<size_t> (n);

            if (start == change)
            {
                convolution.preDelaySeconds = 0.003;
                // Only the target moves, so the level glides and the ramp is tested across the
                // call borders.
                convolution.wetRamp.target = 0.5f;
            }
        }

        return std::pair{left, right};
    };

    for (const auto& c : impulses)
    {
        const auto reference = run (c, c.engineBlock);
        ASSERT_GT (energyOf (reference.first, 7000), 1.0) << "the wet signal is there";

        for (const int callSize : callSizes)
        {
            SCOPED_TRACE (testing::Message() << "channels " << c.channels << " block " << c.engineBlock
                                             << " calls of " << callSize);
            const auto cut = run (c, callSize);
            float worst = 0.0f;

            for (size_t i = 0; i < frames; ++i)
                worst = std::max ({worst, std::abs (cut.first[i] - reference.first[i]),
                                   std::abs (cut.second[i] - reference.second[i])});

            // A small tolerance instead of equality, as different cuts may round the ramps and
            // sums differently.
            EXPECT_LT (worst, 1.0e-5f);
        }
    }
}

TEST (Convolution, FourChannelImpulseCrossesTheSides)
{
    // Impulse channels: left to left, left to right, right to left, right to right. One of them
    // set at a time, a click into one input comes out where that channel leads, and nowhere else.
    struct Case
    {
        int setChannel;
        bool clickLeft;
        float expectLeft, expectRight;
    };

    // Channel 1 leads from left to right, so a left click comes out on the right, while a right
    // click finds no path through it and both sides stay silent.
    const Case cases[] = {
        {1, true, 0.0f, 0.6f},  {1, false, 0.0f, 0.0f}, {0, true, 0.6f, 0.0f},
        {2, false, 0.6f, 0.0f}, {3, false, 0.0f, 0.6f}, {2, true, 0.0f, 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << "channel " << c.setChannel << " click " << (c.clickLeft ? "left" : "right"));
        std::vector<float> impulse (1000 * 4, 0.0f);
        // The impulse is interleaved, so the first four samples are frame 0 of the four channels.
        impulse[static_cast<size_t> (c.setChannel)] = 1.0f;

        TestConvolution convolution;
        convolution.setUpAndLoad (impulse, 4, 44100.0);
        EXPECT_EQ (convolution.getLoaderState(), Convolution::loaderTrueStereo);
        convolution.settle (4096);

        std::vector<float> left (8192), right (8192);
        (c.clickLeft ? left : right)[1000] = 0.6f;
        convolution.render (left, right);

        for (const auto& [output, expected] :
             {std::pair{&left, c.expectLeft}, std::pair{&right, c.expectRight}})
        {
            if (expected == 0.0f)
            {
                EXPECT_LT (energyOf (*output), 1.0e-6);
                continue;
            }

            const double decibels = 10.0 * std::log10 (energyOf (*output) / (expected * expected));
            EXPECT_LT (std::abs (decibels), 0.5) << "normalised as a one-channel impulse is";
            // The click goes in at 1000, and the shaping may move it by one frame.
            EXPECT_LE (peakIndex (*output), 1001u);
        }
    }
}

TEST (Convolution, ImpulseWithFewerChannelsThanConfiguredUsesItsOwnLayout)
{
    // Stages sized for four channels, a stereo impulse loaded into them: each side to its own.
    TestConvolution convolution;
    convolution.setUp (dirac (1000, 0, 4), 4, 44100.0);
    // Swapped before any loading step has run, so readFrame is still 0. Samples and channel count
    // change together, since the source divides one by the other.
    convolution.impulse = dirac (1000, 0, 2);
    convolution.impulseChannels = 2;
    // Starts over with the layout given here instead of the four channels configured.
    convolution.startImpulseLoad (2);
    EXPECT_EQ (convolution.getImpulseChannels(), 2);
    convolution.loadAll();
    EXPECT_EQ (convolution.getLoaderState(), Convolution::loaderStereo);
    convolution.settle (4096);

    std::vector<float> left (4096), right (4096);
    left[100] = 0.6f;
    convolution.render (left, right);
    // The click's own energy is 0.36, so nearly all of it must come back on the side it went in.
    EXPECT_GT (energyOf (left), 0.3);
    EXPECT_LT (energyOf (right), 1.0e-6);
}
