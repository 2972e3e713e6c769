// The convolution reverb's engine over stereo impulses of 2 s and 10 s at 44.1 and 48 kHz: how many
// instances one core keeps in real time (seconds of audio processed per CPU second), in the engine's
// 64-frame blocks and in 32-frame blocks; and what loading an impulse costs.
//
// The impulses are decaying noise, loaded whole before the timing; the input is noise on both
// channels, so every stage works (a silent input costs the same: the engine does not look).

#include <engine/dsp/convolution.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using namespace OndrelEngine;

/** The engine with a stereo impulse held in memory. */
class BenchConvolution : public Convolution
{
public:
    BenchConvolution (double seconds, double rate, int engineBlockSize)
    {
        const auto frames = static_cast<size_t> (seconds * rate);
        impulse.resize (frames * 2);
        std::mt19937 generator (3);
        std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);

        // about 60 dB down at the end
        for (size_t i = 0; i < frames; ++i)
        {
            const auto gain =
                static_cast<float> (std::exp (-6.9 * static_cast<double> (i) / static_cast<double> (frames)));
            impulse[2 * i] = gain * distribution (generator);
            impulse[2 * i + 1] = gain * distribution (generator);
        }

        reset (rate);
        setQuality (1.0);
        configure (static_cast<int> (frames), 2, engineBlockSize);
        dryRamp.current = dryRamp.target = 0.7f;
        wetRamp.current = wetRamp.target = 0.3f;
    }

    /** Loads the whole impulse; returns the number of steps it took. */
    int load()
    {
        readFrame = 0;
        frameStep = 1.0;
        envelope = 1.0f;
        envelopeFactor = 1.0f;
        fadeCountdown = 0;
        startImpulseLoad();

        int steps = 1;

        while (loadImpulseStep() == 0.0f)
            ++steps;

        return steps;
    }

protected:
    int readImpulseFrames (float* destination, int maxFrames, bool& moreRemain) noexcept override
    {
        const size_t frames = impulse.size() / 2;
        const size_t count = std::min (frames - readFrame, static_cast<size_t> (maxFrames));
        std::copy_n (impulse.begin() + static_cast<std::ptrdiff_t> (2 * readFrame), 2 * count, destination);
        readFrame += count;
        moreRemain = readFrame < frames;
        return static_cast<int> (count);
    }

private:
    std::vector<float> impulse;
    size_t readFrame = 0;
};

void BM_Convolution (benchmark::State& state)
{
    const auto seconds = static_cast<double> (state.range (0));
    const auto rate = static_cast<double> (state.range (1));
    BenchConvolution convolution (seconds, rate, static_cast<int> (state.range (2)));
    convolution.load();

    const int n = convolution.getHeadBlock();
    // a second of input, played in a loop
    const auto inputFrames = static_cast<size_t> (rate);
    std::vector<float> input (inputFrames * 2);
    std::mt19937 generator (9);
    std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);

    for (auto& v : input)
        v = distribution (generator);

    std::vector<float> left (static_cast<size_t> (n)), right (static_cast<size_t> (n));
    size_t position = 0;
    int64_t frames = 0;

    for (auto _ : state)
    {
        std::copy_n (input.begin() + static_cast<std::ptrdiff_t> (position), n, left.begin());
        std::copy_n (input.begin() + static_cast<std::ptrdiff_t> (inputFrames + position), n, right.begin());
        position =
            position + 2 * static_cast<size_t> (n) <= inputFrames ? position + static_cast<size_t> (n) : 0;

        convolution.processBlock (left.data(), right.data(), n, false);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        frames += n;
    }

    // seconds of audio per CPU second: the instances one core keeps in real time
    state.counters["instances"] =
        benchmark::Counter (static_cast<double> (frames) / rate, benchmark::Counter::kIsRate);
}

void BM_ImpulseLoad (benchmark::State& state)
{
    BenchConvolution convolution (static_cast<double> (state.range (0)),
                                  static_cast<double> (state.range (1)), 64);
    int steps = 0;

    for (auto _ : state)
        steps = convolution.load();

    state.counters["steps"] = steps;
}
} // namespace

BENCHMARK (BM_Convolution)
    ->ArgNames ({"seconds", "rate", "block"})
    ->Args ({2, 44100, 64})
    ->Args ({2, 48000, 64})
    ->Args ({10, 44100, 64})
    ->Args ({10, 48000, 64})
    ->Args ({2, 48000, 32})
    ->Args ({10, 48000, 32});

BENCHMARK (BM_ImpulseLoad)
    ->ArgNames ({"seconds", "rate"})
    ->Args ({2, 48000})
    ->Args ({10, 48000})
    ->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
