#include <engine/dsp/fft_holder.h>

#include <fftw3.h>

#include <cassert>
#include <mutex>

namespace OndrelEngine
{
namespace
{
/** FFTW's planner is not thread-safe (its execution is): holders are made on loading threads of
    several engine instances at once. */
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

struct FftHolder::Plans
{
    explicit Plans (int n)
        : real (fftwf_alloc_real (static_cast<size_t> (n))),
          bins (fftwf_alloc_complex (static_cast<size_t> (n / 2 + 1)))
    {
        const std::lock_guard<std::mutex> guard (plannerLock());
        forwardPlan = fftwf_plan_dft_r2c_1d (n, real, bins, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        inversePlan = fftwf_plan_dft_c2r_1d (n, bins, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }

    ~Plans()
    {
        const std::lock_guard<std::mutex> guard (plannerLock());
        fftwf_destroy_plan (forwardPlan);
        fftwf_destroy_plan (inversePlan);
        fftwf_free (real);
        fftwf_free (bins);
    }

    float* real;
    fftwf_complex* bins;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
};

FftHolder::FftHolder (int n) : size (n), plans (std::make_unique<Plans> (n))
{
    assert (n >= 2 && (n & (n - 1)) == 0);
}

FftHolder::~FftHolder() = default;

void FftHolder::forward (float* data) const noexcept
{
    const int half = size / 2;

    for (int i = 0; i < size; ++i)
        plans->real[i] = data[i];

    fftwf_execute (plans->forwardPlan);

    data[0] = plans->bins[0][0];
    data[1] = plans->bins[half][0];

    for (int k = 1; k < half; ++k)
    {
        data[2 * k] = plans->bins[k][0];
        data[2 * k + 1] = plans->bins[k][1];
    }
}

void FftHolder::inverse (float* data) const noexcept
{
    inverseScaled (data, 1.0f / static_cast<float> (size));
}

void FftHolder::inverseUnscaled (float* data) const noexcept
{
    inverseScaled (data, 1.0f);
}

void FftHolder::inverseScaled (float* data, float scale) const noexcept
{
    const int half = size / 2;

    plans->bins[0][0] = scale * data[0];
    plans->bins[0][1] = 0.0f;
    plans->bins[half][0] = scale * data[1];
    plans->bins[half][1] = 0.0f;

    for (int k = 1; k < half; ++k)
    {
        plans->bins[k][0] = scale * data[2 * k];
        plans->bins[k][1] = scale * data[2 * k + 1];
    }

    fftwf_execute (plans->inversePlan);

    for (int i = 0; i < size; ++i)
        data[i] = plans->real[i];
}

void complexMultiplyAccumulate (float* accumulator, const float* x, const float* y, int count) noexcept
{
    // Real and imaginary parts gathered four at a time, so the compiler keeps the arithmetic in
    // vector registers; the spectra never overlap the accumulator.
    float* __restrict out = accumulator;
    const float* __restrict a = x;
    const float* __restrict b = y;
    int k = 0;

    for (; k + 4 <= count; k += 4)
    {
        float ar[4], ai[4], br[4], bi[4], re[4], im[4];

        for (int j = 0; j < 4; ++j)
        {
            ar[j] = a[2 * (k + j)];
            ai[j] = a[2 * (k + j) + 1];
            br[j] = b[2 * (k + j)];
            bi[j] = b[2 * (k + j) + 1];
        }

        for (int j = 0; j < 4; ++j)
        {
            re[j] = ar[j] * br[j] - ai[j] * bi[j];
            im[j] = ar[j] * bi[j] + ai[j] * br[j];
        }

        for (int j = 0; j < 4; ++j)
        {
            out[2 * (k + j)] += re[j];
            out[2 * (k + j) + 1] += im[j];
        }
    }

    for (; k < count; ++k)
    {
        const int i = 2 * k;
        const float xr = a[i], xi = a[i + 1], yr = b[i], yi = b[i + 1];
        out[i] += xr * yr - xi * yi;
        out[i + 1] += xr * yi + xi * yr;
    }
}
} // namespace OndrelEngine
