// The engine's real FFT holder beside the bare FFTW calls it wraps: a forward and an inverse
// transform of N points, so that the difference is what the packed layout costs.
//
// The holder works in place on the caller's block and packs FFTW's half spectrum into N floats;
// the bare rows run FFTW's own plans on their own arrays, with nothing packed. A block on FFTW's
// alignment is transformed where it is; one a float off it goes through the holder's work buffer.

#include <engine/dsp/fft_holder.h>
#include <engine/edition.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
using namespace OndrelEngine;

std::vector<float> noise (size_t count)
{
    std::mt19937 generator (5);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> values (count);

    for (auto& v : values)
        v = distribution (generator);

    return values;
}

/** range(0): N; range(1): the block's offset from FFTW's alignment in floats (0 or 1). */
void runHolder (benchmark::State& state, Edition edition)
{
    const auto n = static_cast<int> (state.range (0));
    const auto offset = static_cast<size_t> (state.range (1));
    setEdition (edition);
    FftHolder fft (n);
    setEdition (Edition::drum);

    // fftwf_malloc aligns for FFTW's vector code; the offset moves the block off it
    auto* storage = fftwf_alloc_real (static_cast<size_t> (n) + 1);
    float* data = storage + offset;
    const auto input = noise (static_cast<size_t> (n));
    std::copy (input.begin(), input.end(), data);

    for (auto _ : state)
    {
        fft.forward (data);
        fft.inverse (data);
        benchmark::DoNotOptimize (data);
        benchmark::ClobberMemory();
    }

    fftwf_free (storage);
    state.counters["points/s"] = benchmark::Counter (static_cast<double> (n) * static_cast<double> (state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void BM_FftHolder (benchmark::State& state)
{
    runHolder (state, Edition::drum);
}

void BM_FftHolderPlayEdition (benchmark::State& state)
{
    runHolder (state, Edition::play);
}

void BM_BareFftw (benchmark::State& state)
{
    const auto n = static_cast<int> (state.range (0));
    auto* real = fftwf_alloc_real (static_cast<size_t> (n));
    auto* bins = fftwf_alloc_complex (static_cast<size_t> (n / 2 + 1));
    auto forward = fftwf_plan_dft_r2c_1d (n, real, bins, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    auto inverse = fftwf_plan_dft_c2r_1d (n, bins, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    const auto input = noise (static_cast<size_t> (n));
    std::copy (input.begin(), input.end(), real);
    const float scale = 1.0f / static_cast<float> (n);

    for (auto _ : state)
    {
        fftwf_execute (forward);
        fftwf_execute (inverse);

        // the 1/N of the holder's inverse, which a caller of the bare calls adds in a pass of its
        // own (and which keeps the values from growing N-fold a round)
        for (int i = 0; i < n; ++i)
            real[i] *= scale;

        benchmark::DoNotOptimize (real);
        benchmark::ClobberMemory();
    }

    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);
    fftwf_free (real);
    fftwf_free (bins);
    state.counters["points/s"] = benchmark::Counter (static_cast<double> (n) * static_cast<double> (state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void sizesAndOffsets (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({"n", "offset"});

    for (const int n : {256, 2048, 16384})
        for (const int offset : {0, 1})
            b->Args ({n, offset});
}

/** The convolution's multiply-accumulate over the bins of a 4096-point spectrum (2048 complex
    values), in the drum edition's two-value steps and the play edition's four-value ones. */
void BM_ComplexMultiplyAccumulate (benchmark::State& state)
{
    const auto count = static_cast<int> (state.range (0));
    setEdition (state.range (1) != 0 ? Edition::play : Edition::drum);
    auto* x = fftwf_alloc_real (static_cast<size_t> (2 * count));
    auto* y = fftwf_alloc_real (static_cast<size_t> (2 * count));
    auto* sum = fftwf_alloc_real (static_cast<size_t> (2 * count));
    const auto values = noise (static_cast<size_t> (2 * count));
    std::copy (values.begin(), values.end(), x);
    std::copy (values.rbegin(), values.rend(), y);
    std::fill_n (sum, 2 * count, 0.0f);

    for (auto _ : state)
    {
        complexMultiplyAccumulate (sum, x, y, count);
        benchmark::DoNotOptimize (sum);
        benchmark::ClobberMemory();
    }

    setEdition (Edition::drum);
    fftwf_free (x);
    fftwf_free (y);
    fftwf_free (sum);
}
} // namespace

BENCHMARK (BM_FftHolder)->Apply (sizesAndOffsets);
BENCHMARK (BM_FftHolderPlayEdition)->ArgNames ({"n", "offset"})->Args ({256, 0})->Args ({2048, 0})->Args ({16384, 0});
BENCHMARK (BM_BareFftw)->ArgName ("n")->Arg (256)->Arg (2048)->Arg (16384);
BENCHMARK (BM_ComplexMultiplyAccumulate)->ArgNames ({"count", "play"})->Args ({2048, 0})->Args ({2048, 1});

BENCHMARK_MAIN();
