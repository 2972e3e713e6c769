/*
 * Checks a phase vocoder by rendering synthetic signals through it and measuring the result:
 * length, pitch, level, correlation with the input and spectrum. A test writes the vocoder's
 * public settings, wraps its signal in an input object and calls the fixture's run, which starts
 * the vocoder on that input and collects blocks until it gets a null one. The vocoder pulls its
 * frames through the input's read, so a hook there lets a test act in the middle of a render.
 * Signals are deterministic, which makes exact comparison between two renders possible.
 */
#include <engine/dsp/fft_holder.h>
#include <engine/sample_pool.h>
#include <engine/voice/phase_vocoder.h>

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace OndrelEngine;

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr int block = PhaseVocoder::blockFrames;

/** Interleaved frames handed out as a voice would, with a hook into each read. */
class SignalInput final : public PhaseVocInput
{
public:
    SignalInput (std::vector<float> samples, int numChannels)
        : data (std::move (samples)), channels (numChannels)
    {
    }

    // count goes in as the frames wanted and comes back as the frames delivered, which is 0 once
    // the data is used up. The buffer is filled for the whole request either way, with zeros after
    // the last real frame.
    void read (float* frames, int& count) noexcept override
    {
        ++reads;
        // The division comes before the subtraction: 10 stereo samples at position 3 leave 10 / 2
        // − 3 = 2 frames.
        const int available = static_cast<int> (data.size()) / channels - position;
        const int delivered = std::max (0, std::min (count, available));

        for (int i = 0; i < count * channels; ++i)
            frames[i] = i < delivered * channels ? data[static_cast<size_t> (position * channels + i)] : 0.0f;

        position += delivered;
        count = delivered;

        // The hook runs last, when position, reads and count already include this read, so it may
        // look at them or call back into the vocoder. It gets the total of input frames delivered
        // so far.
        if (onRead)
            onRead (position);
    }

    std::vector<float> data;
    int channels;
    int position = 0;
    int reads = 0;
    std::function<void (int)> onRead;
};

std::vector<float> sine (int frames, double cyclesPerFrame, float level)
{
    std::vector<float> result (static_cast<size_t> (frames));

    for (int n = 0; n < frames; ++n)
        result[static_cast<size_t> (n)] = level * static_cast<float> (std::sin (twoPi * cyclesPerFrame * n));

    return result;
}

// Repeatable pseudo-random samples from a 32-bit generator that relies on unsigned wrap-around.
// The 16 bits above the lowest 8 are mapped to −level (for 0) up to just under +level (for 65535).
std::vector<float> noise (int frames, float level, uint32_t seed)
{
    std::vector<float> result (static_cast<size_t> (frames));

    for (auto& sample : result)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = level * (static_cast<float> ((seed >> 8) & 0xffffu) / 32768.0f - 1.0f);
    }

    return result;
}

// Goes by the length of left, so right must hold at least as many samples.
std::vector<float> interleave (const std::vector<float>& left, const std::vector<float>& right)
{
    std::vector<float> result (2 * left.size());

    for (size_t n = 0; n < left.size(); ++n)
    {
        result[2 * n] = left[n];
        result[2 * n + 1] = right[n];
    }

    return result;
}

// Goes by the length of x; y must not be shorter.
std::vector<float> sum (const std::vector<float>& x, const std::vector<float>& y)
{
    std::vector<float> result (x);

    for (size_t n = 0; n < result.size(); ++n)
        result[n] += y[n];

    return result;
}

/** One channel of interleaved frames. */
std::vector<float> channelOf (const std::vector<float>& frames, int channels, int channel)
{
    std::vector<float> result (frames.size() / static_cast<size_t> (channels));

    for (size_t n = 0; n < result.size(); ++n)
        result[n] = frames[n * static_cast<size_t> (channels) + static_cast<size_t> (channel)];

    return result;
}

/** Every block until the vocoder ends (or maxBlocks), end to end. */
std::vector<float> renderAll (PhaseVocoder& vocoder, int channels, int maxBlocks = 100000)
{
    // The vocoder must have been started. Each block is copied before the next one is asked for,
    // so nothing here depends on how long the returned pointer stays valid. The block limit keeps
    // a vocoder that never ends from hanging the test.
    std::vector<float> out;

    for (int n = 0; n < maxBlocks; ++n)
    {
        const float* frames = vocoder.nextBlock();

        if (frames == nullptr)
            break;

        out.insert (out.end(), frames, frames + block * channels);
    }

    return out;
}

// Covers from up to but not including to; the range must not be empty, since its length is the
// divisor.
double rms (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;

    for (int n = from; n < to; ++n)
        sum += static_cast<double> (x[static_cast<size_t> (n)]) * x[static_cast<size_t> (n)];

    return std::sqrt (sum / (to - from));
}

double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

// Normalised by both energies, so a pure gain change still gives 1; the tests compare levels
// separately. If either signal is all zero in the range, the result is NaN.
double correlation (const std::vector<float>& a, const std::vector<float>& b, int from, int to)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;

    for (int n = from; n < to; ++n)
    {
        const double x = a[static_cast<size_t> (n)], y = b[static_cast<size_t> (n)];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }

    return ab / std::sqrt (aa * bb);
}

/** Cycles per frame from the rising zero crossings between from and to. */
double zeroCrossingFrequency (const std::vector<float>& x, int from, int to)
{
    // A negative first means that no crossing has been found yet.
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int n = from; n + 1 < to; ++n)
    {
        const float a = x[static_cast<size_t> (n)], b = x[static_cast<size_t> (n + 1)];

        if (a < 0.0f && b >= 0.0f)
        {
            // Linear interpolation places the crossing between the two samples: a = −0.1 and b =
            // 0.3 give n + 0.25. Whole-frame positions would be too coarse for the tolerances used
            // below.
            last = n + a / (a - b);
            first = first < 0.0 ? last : first;
            ++crossings;
        }
    }

    // N crossings enclose N − 1 periods, so at least two are needed; with fewer the result is 0.
    return crossings > 1 ? (crossings - 1) / (last - first) : 0.0;
}

/** Frames from the first to the last whose level reaches threshold. */
int soundingLength (const std::vector<float>& x, float threshold)
{
    // Quiet stretches between the two outer frames count as sounding, so the zero crossings of a
    // sine do not shorten the result.
    int first = -1, last = -1;

    for (int n = 0; n < static_cast<int> (x.size()); ++n)
        if (std::fabs (x[static_cast<size_t> (n)]) >= threshold)
        {
            first = first < 0 ? n : first;
            last = n;
        }

    return first < 0 ? 0 : last - first + 1;
}

/** The levels of bins 0, step, 2 × step … of 2048 Hann-windowed frames from from on. */
std::vector<double> binLevels (const std::vector<float>& x, int from, int step)
{
    // Entry i of the result is bin i × step. x must hold at least 2048 samples after from, as
    // nothing here checks the range.
    FftHolder fft (2048);
    std::vector<float> frame (2048);

    for (int n = 0; n < 2048; ++n)
        frame[static_cast<size_t> (n)] =
            x[static_cast<size_t> (from + n)] * static_cast<float> (0.5 - 0.5 * std::cos (twoPi * n / 2048));

    fft.forward (frame.data());
    std::vector<double> levels;

    // The transform works in place and leaves bin k as a pair at 2k and 2k + 1. Bin 0 is real and
    // is read from its first slot alone.
    for (int k = 0; k < 1024; k += step)
        levels.push_back (
            k == 0 ? std::fabs (frame[0])
                   : std::hypot (frame[static_cast<size_t> (2 * k)], frame[static_cast<size_t> (2 * k + 1)]));

    return levels;
}

// Holds one vocoder and the work area it is started with. GoogleTest builds a new fixture for each
// test, so settings do not leak between tests, but within a test they stay from one run to the
// next unless the test or the vocoder changes them.
class PhaseVocoderTest : public ::testing::Test
{
protected:
    // Declared before the vocoder and therefore destroyed after it.
    std::unique_ptr<SharedWorkArea> work = std::make_unique<SharedWorkArea>();
    std::unique_ptr<PhaseVocoder> vocoder = std::make_unique<PhaseVocoder>();

    std::vector<float> run (SignalInput& input, int maxBlocks = 100000)
    {
        vocoder->start (input, input.channels, *work);
        return renderAll (*vocoder, input.channels, maxBlocks);
    }
};
} // namespace

//==================================================================================================
TEST_F (PhaseVocoderTest, AtRateOneTheOutputIsTheInputWithoutDelay)
{
    constexpr int frames = 30000;
    const struct
    {
        const char* name;
        std::vector<float> signal;
    } cases[] = {
        {"sine", sine (frames, 0.01, 0.5f)},
        {"noise", noise (frames, 0.5f, 7)},
        {"short sine", sine (3000, 0.003, 0.8f)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int length = static_cast<int> (c.signal.size());

        // The same object twice: nothing of one note carries into the next.
        for (int note = 0; note < 2; ++note)
        {
            SignalInput input (c.signal, 1);
            const auto out = run (input);

            // The input's last frames play out, and then it ends within a few blocks.
            ASSERT_GE (static_cast<int> (out.size()), length);
            EXPECT_LE (static_cast<int> (out.size()), (length / block + 9) * block);
            // Comparing from frame 0 without any offset is what shows the missing delay: one frame
            // of lag on the 0.01 sine would already lower the correlation to cos (2 pi × 0.01) =
            // 0.998, and on the noise to about 0.
            EXPECT_GT (correlation (out, c.signal, 0, length), 0.999);
            EXPECT_NEAR (decibels (rms (out, 0, length) / rms (c.signal, 0, length)), 0.0, 0.1);
            EXPECT_LT (rms (out, length, static_cast<int> (out.size())), 1.0e-3);
        }
    }
}

TEST_F (PhaseVocoderTest, StretchingChangesTheLengthAndKeepsPitchAndLevel)
{
    constexpr int frames = 44100;
    constexpr double frequency = 0.01;
    const auto signal = sine (frames, frequency, 0.5f);

    for (float rate : {0.5f, 0.25f, 2.0f, 1.5f})
    {
        SCOPED_TRACE (rate);
        vocoder->rate = rate;
        SignalInput input (signal, 1);
        const auto out = run (input);
        // rate is input frames per output frame: 44100 frames at 0.25 become 176400, at 2 they
        // become 22050.
        const double expected = frames / rate;

        EXPECT_NEAR (soundingLength (out, 0.25f), expected, 0.05 * expected);
        // 4096 frames are left out at each end so that the note's start and end do not disturb the
        // pitch and level readings.
        const int from = 4096, to = static_cast<int> (expected) - 4096;
        EXPECT_NEAR (zeroCrossingFrequency (out, from, to), frequency, frequency * 0.001);
        EXPECT_NEAR (decibels (rms (out, from, to) / rms (signal, 0, frames)), 0.0, 0.5);
    }
}

TEST_F (PhaseVocoderTest, StereoGoesThroughAsMidAndSideAndKeepsEachChannel)
{
    constexpr int frames = 30000;
    const auto a = sine (frames, 0.01, 0.5f), b = sine (frames, 0.0137, 0.3f);
    std::vector<float> half (a), inverted (a), silence (frames, 0.0f);

    for (auto& x : half)
        x *= 0.5f;

    for (auto& x : inverted)
        x = -x;

    // The pairs load mid and side differently. "Panned" puts the same tone in the sum and the
    // difference at 3 to 1 (1.5 a and 0.5 a); in "antiphase and a tone" the sum is only b while
    // the difference is 2 a − b, so the two carry different mixtures.
    const struct
    {
        const char* name;
        std::vector<float> left, right;
        std::vector<float> rates;
    } cases[] = {
        {"left only", a, silence, {1.0f, 0.5f}},
        {"right only", silence, b, {1.0f, 0.5f, 2.0f}},
        {"a tone a side", a, b, {1.0f, 0.5f, 2.0f}},
        {"panned", a, half, {1.0f, 0.5f}},
        // The mid is silent: the side carries its own phase.
        {"antiphase", a, inverted, {1.0f, 0.5f, 2.0f}},
        {"antiphase and a tone", a, sum (inverted, b), {1.0f, 0.5f}},
    };

    for (const auto& c : cases)
        for (float rate : c.rates)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at rate " << rate);
            vocoder->rate = rate;
            SignalInput input (interleave (c.left, c.right), 2);
            const auto out = run (input);
            const int to = static_cast<int> (frames / rate) - 4096;

            for (int channel = 0; channel < 2; ++channel)
            {
                SCOPED_TRACE (channel == 0 ? "left" : "right");
                const auto& in = channel == 0 ? c.left : c.right;
                const auto got = channelOf (out, 2, channel);
                const double inLevel = rms (in, 0, frames);

                // A silent channel has no level or pitch to compare with, and its level would be a
                // zero divisor. What is checked instead is that nothing leaks over from the other
                // side.
                if (inLevel == 0.0)
                {
                    EXPECT_LT (rms (got, 0, to), 1.0e-4);
                    continue;
                }

                EXPECT_NEAR (decibels (rms (got, 4096, to) / inLevel), 0.0, 0.5);
                EXPECT_NEAR (zeroCrossingFrequency (got, 4096, to), zeroCrossingFrequency (in, 0, frames),
                             1.0e-5);

                // Only at rate 1 does each output frame line up with the input frame of the same
                // index, so only there can the waveforms themselves be compared.
                if (rate == 1.0f)
                {
                    EXPECT_GT (correlation (got, in, 0, frames), 0.9999);
                }
            }
        }
}

TEST_F (PhaseVocoderTest, AClickInSteadySoundResetsThePhasesAndStaysAClick)
{
    // Without the onset found, a bin that already held sound keeps its running phase and the
    // click's energy smears over a whole frame (its peak falls to about a tenth).
    constexpr int frames = 44100, clickAt = 20300;
    vocoder->resetThreshold = 4.0f;

    for (float level : {0.02f, 0.05f})
        for (float rate : {0.5f, 0.25f})
        {
            SCOPED_TRACE (testing::Message() << "noise " << level << " at rate " << rate);
            vocoder->rate = rate;
            auto signal = noise (frames, level, 12345);
            signal[clickAt] += 1.0f;
            SignalInput input (signal, 1);
            const auto out = run (input);

            // Compares magnitudes, as the click may come out with either sign.
            const auto peak = std::max_element (
                out.begin(), out.end(), [] (float x, float y) { return std::fabs (x) < std::fabs (y); });
            const auto at = static_cast<double> (peak - out.begin());
            EXPECT_GT (std::fabs (*peak), 0.35f);
            // Played where the frames that hold it are played.
            EXPECT_GE (at, (clickAt - 2048) / rate);
            // With the click at 20300 and rate 0.5, the peak must lie between 36504 and 42648: up
            // to one 2048-frame window of input early, or 2048 output frames late.
            EXPECT_LE (at, clickAt / rate + 2048);
        }
}

TEST_F (PhaseVocoderTest, FormantCorrectionReadsTheEnvelopeAtTheRatio)
{
    // Harmonics every 8 bins under one formant at bin 320 (harmonic 40).
    constexpr int frames = 30000, spacing = 8;
    std::vector<float> signal (frames, 0.0f);
    uint32_t seed = 99;

    for (int h = 1; h < 128; ++h)
    {
        const double bin = spacing * h;
        // The constant 0.05 keeps the harmonics far from the formant strong enough to measure in
        // decibels.
        const double amplitude = 0.005 * (0.05 + std::exp (-std::pow ((bin - 320.0) / 60.0, 2.0)));
        seed = seed * 1664525u + 1013904223u;
        // Scattered start phases keep the harmonics from adding up to one sharp pulse per period.
        // The upper 24 bits divided by 2^24 give a fraction of a cycle below 1.
        const double phase = twoPi * (seed >> 8) / 16777216.0;

        for (int n = 0; n < frames; ++n)
            signal[static_cast<size_t> (n)] +=
                static_cast<float> (amplitude * std::sin (twoPi * bin / 2048 * n + phase));
    }

    // With this step, entry h is harmonic h, because the harmonics sit exactly on multiples of 8
    // bins. Entry 0 is bin 0, which has no harmonic.
    const auto before = binLevels (signal, 16384, spacing);

    for (float ratio : {2.0f, 0.5f, 1.5f})
    {
        SCOPED_TRACE (ratio);
        vocoder->formantRatio = ratio;
        SignalInput input (signal, 1);
        const auto after = binLevels (run (input), 16384, spacing);

        // Played back at ratio times the speed, the output would have the input's formant.
        const auto loudest = std::max_element (after.begin() + 1, after.end()) - after.begin();
        // Harmonic 40 is expected at 20 for ratio 2, at 80 for 0.5 and near 26.7 for 1.5.
        EXPECT_NEAR (static_cast<double> (loudest), 40.0 / ratio, 1.0);

        // The second condition keeps the interpolation below inside the 128 measured levels. At
        // ratio 1.5, harmonic 27 reads position 40.5, halfway between the input's harmonics 40 and
        // 41.
        for (int h = 1; h < 127 && h * ratio < 126; ++h)
        {
            const double source = h * ratio;
            const int below = static_cast<int> (source);
            const double envelope =
                before[static_cast<size_t> (below)] +
                (before[static_cast<size_t> (below + 1)] - before[static_cast<size_t> (below)]) *
                    (source - below);

            // Positions below 1 would interpolate from the empty entry 0. At ratio 0.5 this skips
            // harmonic 1, which reads position 0.5.
            if (below >= 1)
            {
                EXPECT_NEAR (decibels (after[static_cast<size_t> (h)] / envelope), 0.0, 2.5)
                    << "harmonic " << h;
            }
        }
    }
}

TEST_F (PhaseVocoderTest, TheTailRingsOnDecayingToItsEnd)
{
    constexpr int frames = 20000;
    constexpr double frequency = 0.01;
    const auto signal = sine (frames, frequency, 0.5f);

    const struct
    {
        float decay;
        double factor; // per block
        // Each limit leaves room for a fall of about e^−24: 1000 blocks at 0.9764, 300 at 0.9217
        // or 25000 at 0.999.
        int maxBlocks;
    } cases[] = {
        {0.5f, 1.0 + 0.034 * std::log (0.5), 1000},
        {0.1f, 1.0 + 0.034 * std::log (0.1), 300},
        // At 1 and above the tail would never fall: it still ends, slowly.
        {1.0f, 0.999, 25000},
        {8.0f, 0.999, 25000},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.decay);
        vocoder->tailAllowed = true;
        vocoder->tailDecay = c.decay;
        SignalInput input (signal, 1);
        const auto out = run (input, 100000);
        const int blocks = static_cast<int> (out.size()) / block;

        // The vocoder clears this flag itself during the note, which is why it is set again for
        // each case.
        EXPECT_FALSE (vocoder->tailAllowed);
        EXPECT_LE (blocks, frames / block + c.maxBlocks);
        // The last block must already be near silence, so that the end of the note is not heard as
        // a cut.
        EXPECT_LT (rms (out, static_cast<int> (out.size()) - block, static_cast<int> (out.size())), 1.0e-5);

        // From its first blocks on, the tail falls by the factor every block and keeps the pitch.
        const int from = (frames / block + 4) * block, span = 20;
        // The measurement starts on a block boundary, since the decay is a factor per block, and
        // needs span + 1 whole blocks of tail.
        ASSERT_GT (static_cast<int> (out.size()), from + (span + 1) * block);
        const double fall =
            rms (out, from + span * block, from + (span + 1) * block) / rms (out, from, from + block);
        // Over 20 blocks the level falls by factor^20; dividing the logarithm by 20 gives the
        // decay of one block. For a decay of 0.5 that is ln 0.9764 = −0.0239.
        EXPECT_NEAR (std::log (fall) / span, std::log (c.factor), 0.002);
        EXPECT_NEAR (zeroCrossingFrequency (out, from, from + span * block), frequency, frequency * 0.001);
    }
}

TEST_F (PhaseVocoderTest, TheTailTiltDampsHighBinsFaster)
{
    constexpr int frames = 20000;
    // Tones exactly on bins 20 and 400, so that with a step of 20 they appear as entries 1 and 20
    // of the measured levels.
    auto signal = sine (frames, 20.0 / 2048, 0.3f);
    const auto high = sine (frames, 400.0 / 2048, 0.3f);

    for (int n = 0; n < frames; ++n)
        signal[static_cast<size_t> (n)] += high[static_cast<size_t> (n)];

    for (float tilt : {1.0f, 0.8f, 0.5f})
    {
        SCOPED_TRACE (tilt);
        vocoder->tailAllowed = true;
        vocoder->tailDecay = 0.5f;
        vocoder->tailTilt = tilt;
        SignalInput input (signal, 1);
        const auto out = run (input);

        // Against the low tone, the high one loses 0.004 × (1 − tilt)² × 380 of its level per block.
        const int from = (frames / block + 4) * block, span = 10;
        const auto start = binLevels (out, from, 20), later = binLevels (out, from + span * block, 20);
        // Dividing by the low tone at both times cancels the decay the two tones share and leaves
        // only the effect of the tilt.
        const double relative = (later[20] / later[1]) / (start[20] / start[1]);
        // The damping compounds per bin, hence the exponent 400 − 20 = 380. A tilt of 0.5 gives
        // 0.999^380 = 0.684 per block, about −33 dB over the ten blocks; a tilt of 1 gives 0 dB.
        const double perBlock = std::pow (1.0 - 0.004 * (1.0 - tilt) * (1.0 - tilt), 380);
        EXPECT_NEAR (decibels (relative), decibels (std::pow (perBlock, span)), 1.0);
    }
}

TEST_F (PhaseVocoderTest, WithoutATailTheInputPlaysOutAndEnds)
{
    const auto signal = sine (20000, 0.01, 0.5f);
    const struct
    {
        bool allowed;
        float decay;
    } cases[] = {{false, 0.5f}, {true, 0.0f}, {true, -1.0f}};

    // A tail needs both the permission and a decay above 0. Lacking either, the note must end
    // within the same number of blocks as a plain one.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.allowed << " " << c.decay);
        vocoder->tailAllowed = c.allowed;
        vocoder->tailDecay = c.decay;
        SignalInput input (signal, 1);
        const auto out = run (input);

        EXPECT_FALSE (vocoder->hasRingingTail());
        EXPECT_LE (out.size(), static_cast<size_t> ((20000 / block + 9) * block));
        EXPECT_GT (correlation (out, signal, 0, 20000), 0.999);
    }
}

TEST_F (PhaseVocoderTest, FinishingEndsAtOnceOrRingsOutWithoutReadingMore)
{
    const auto signal = sine (40000, 0.01, 0.5f);

    const struct
    {
        const char* name;
        bool tail;
        int finishAt; // input frames read when the duration runs out
        bool rings;
    } cases[] = {
        {"tail", true, 10240, true},
        {"no tail", false, 10240, false},
        {"tail, at the very start", true, 2048, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vocoder->tailAllowed = c.tail;
        vocoder->tailDecay = 0.3f;
        SignalInput input (signal, 1);
        // Stays at −1 if the hook never fires, which makes the check on the read count fail
        // instead of passing unnoticed.
        int readsAtFinish = -1;
        input.onRead = [&] (int position)
        {
            // The position is compared for equality, so finishAt must be a total at which a read
            // really ends. finish is also called only if the ringing state is the expected one,
            // which puts that state under test too. The call comes from inside the vocoder's own
            // read.
            if (position == c.finishAt && vocoder->hasRingingTail() == c.rings)
            {
                readsAtFinish = input.reads;
                vocoder->finish();
            }
        };

        const auto out = run (input);

        ASSERT_EQ (input.reads, readsAtFinish) << "reads go on after the end";

        if (c.rings)
        {
            // The tail goes on from where the input stopped and dies away.
            EXPECT_GT (static_cast<int> (out.size()), c.finishAt + 50 * block);
            // The sine itself has an RMS of 0.35, so the tail must still be at more than half that
            // level shortly after the input stops.
            EXPECT_GT (rms (out, c.finishAt + 2048, c.finishAt + 4096), 0.2);
            EXPECT_LT (rms (out, static_cast<int> (out.size()) - block, static_cast<int> (out.size())),
                       1.0e-5);
        }
        else
        {
            EXPECT_LT (static_cast<int> (out.size()), c.finishAt);
        }
    }
}

TEST_F (PhaseVocoderTest, ANaNOrInfiniteInputFrameIsStretchedAsSilence)
{
    // One bad value would otherwise stay in the accumulated phases and the transient detector's
    // average for the rest of the note.
    const auto signal = interleave (noise (20000, 0.5f, 3), sine (20000, 0.004, 0.5f));
    auto withSilence = signal;
    // Sample 2001 = 2 × 1000 + 1 is the right channel of frame 1000. The left sample of that frame
    // keeps its value, so the expected output has only the bad sample replaced by zero.
    withSilence[2001] = 0.0f;
    vocoder->rate = 0.75f;
    SignalInput clean (withSilence, 2);
    const auto expected = run (clean);

    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE (bad);
        auto poisoned = signal;
        poisoned[2001] = bad;
        // The same vocoder renders all three bad inputs in turn, so anything left over from one of
        // them would also show up in the next.
        SignalInput input (poisoned, 2);
        const auto out = run (input);
        ASSERT_EQ (out.size(), expected.size());

        // The match must be exact. A NaN in the output fails as well, since it equals nothing.
        for (size_t n = 0; n < out.size(); ++n)
            ASSERT_EQ (out[n], expected[n]) << "sample " << n;
    }
}

TEST_F (PhaseVocoderTest, RefusesChannelCountsItCannotHold)
{
    EXPECT_EQ (vocoder->nextBlock(), nullptr) << "before start";

    for (int channels : {0, 3, 8})
    {
        SCOPED_TRACE (channels);
        // The input object divides by its own channel count, so it gets 1 where the vocoder is
        // offered 0.
        SignalInput input (std::vector<float> (static_cast<size_t> (8 * 4096), 0.5f),
                           channels == 0 ? 1 : channels);
        vocoder->start (input, channels, *work);

        EXPECT_EQ (vocoder->nextBlock(), nullptr);
        // The count must be refused before any input is read.
        EXPECT_EQ (input.reads, 0);
    }
}

// The sanitizer builds replace the allocator themselves, so only the normal build counts.
#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
TEST_F (PhaseVocoderTest, StartingAndRenderingAllocateNothing)
{
    const auto mono = sine (20000, 0.01, 0.5f);
    const auto stereo = interleave (mono, noise (20000, 0.2f, 3));
    // Signals and inputs are built before counting starts, because their vectors allocate.
    SignalInput inputs[] = {SignalInput (mono, 1), SignalInput (stereo, 2)};
    int blocks = 0;

    const auto allocations = svtest_alloc::countAllocationsDuring (
        [&]
        {
            for (float formant : {1.0f, 1.3f})
                for (auto& input : inputs)
                {
                    // Rewinding lets the second formant pass reuse the same input; a new one would
                    // allocate inside the counted section.
                    input.position = 0;
                    vocoder->rate = 0.7f;
                    vocoder->formantRatio = formant;
                    vocoder->tailAllowed = true;
                    vocoder->tailDecay = 0.2f;
                    vocoder->start (input, input.channels, *work);

                    // Blocks are only counted here, as collecting them in a vector would allocate.
                    while (vocoder->nextBlock() != nullptr)
                        ++blocks;
                }
        });

    // Guards against a count of zero that comes from rendering nothing. Each of the four runs
    // stretches 20000 frames to about 28571 at rate 0.7, so together they must exceed this number
    // of blocks.
    EXPECT_GT (blocks, 4 * 20000 / block);
    EXPECT_EQ (allocations, 0);
}
#endif
