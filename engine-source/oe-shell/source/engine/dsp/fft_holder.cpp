#include <engine/dsp/fft_holder.h>

#include <engine/edition.h>

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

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

bool isPowerOfTwoOfAtLeastTwo (int n) noexcept
{
    return n >= 2 && (n & (n - 1)) == 0;
}

int checkedSize (int n)
{
    if (!isPowerOfTwoOfAtLeastTwo (n))
        throw std::invalid_argument ("an FFT holder's length is a power of two of at least 2");

    return n;
}
} // namespace

struct FftHolder::Plans
{
    explicit Plans (int n)
        : real (fftwf_alloc_real (static_cast<size_t> (n))),
          bins (fftwf_alloc_complex (static_cast<size_t> (n / 2 + 1)))
    {
        if (real == nullptr || bins == nullptr)
        {
            release();
            throw std::bad_alloc();
        }

        {
            const std::lock_guard<std::mutex> guard (plannerLock());
            forwardPlan = fftwf_plan_dft_r2c_1d (n, real, bins, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
            inversePlan = fftwf_plan_dft_c2r_1d (n, bins, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        }

        if (forwardPlan == nullptr || inversePlan == nullptr)
        {
            release();
            throw std::bad_alloc();
        }

        realAlignment = fftwf_alignment_of (real);
    }

    ~Plans() { release(); }

    void release() noexcept
    {
        const std::lock_guard<std::mutex> guard (plannerLock());

        if (forwardPlan != nullptr)
            fftwf_destroy_plan (forwardPlan);

        if (inversePlan != nullptr)
            fftwf_destroy_plan (inversePlan);

        fftwf_free (real);
        fftwf_free (bins);
        forwardPlan = inversePlan = nullptr;
        real = nullptr;
        bins = nullptr;
    }

    /** The plans run on any block whose alignment matches that of the arrays they were made for
        (FFTW's SIMD code depends on it), which saves the copy through the work buffer. */
    bool canRunOn (const float* data) const noexcept
    {
        return fftwf_alignment_of (const_cast<float*> (data)) == realAlignment;
    }

    float* real;
    fftwf_complex* bins;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
    int realAlignment = 0;
};

FftHolder::FftHolder (int n)
    : size (checkedSize (n)), conjugated (getEdition() == Edition::play), plans (std::make_unique<Plans> (n))
{
}

FftHolder::~FftHolder() = default;

void FftHolder::forward (float* data) const noexcept
{
    const int half = size / 2;
    const auto* bins = plans->bins;

    // FFTW reads the samples and leaves the half spectrum beside them; the packing then writes
    // over the samples in one pass.
    if (plans->canRunOn (data))
    {
        fftwf_execute_dft_r2c (plans->forwardPlan, data, plans->bins);
    }
    else
    {
        std::memcpy (plans->real, data, sizeof (float) * static_cast<size_t> (size));
        fftwf_execute (plans->forwardPlan);
    }

    data[0] = bins[0][0];
    data[1] = bins[half][0];

    if (conjugated)
    {
        for (int k = 1; k < half; ++k)
        {
            data[2 * k] = bins[k][0];
            data[2 * k + 1] = -bins[k][1];
        }
    }
    else
    {
        // Past bin 0 the packed spectrum is FFTW's bins themselves.
        std::memcpy (data + 2, bins + 1, sizeof (float) * 2 * static_cast<size_t> (half - 1));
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
    auto* bins = plans->bins;

    bins[0][0] = scale * data[0];
    bins[0][1] = 0.0f;
    bins[half][0] = scale * data[1];
    bins[half][1] = 0.0f;

    const float imaginaryScale = conjugated ? -scale : scale;

    for (int k = 1; k < half; ++k)
    {
        bins[k][0] = scale * data[2 * k];
        bins[k][1] = imaginaryScale * data[2 * k + 1];
    }

    if (plans->canRunOn (data))
    {
        fftwf_execute_dft_c2r (plans->inversePlan, bins, data);
    }
    else
    {
        fftwf_execute (plans->inversePlan);
        std::memcpy (data, plans->real, sizeof (float) * static_cast<size_t> (size));
    }
}

//==============================================================================
namespace
{
// GCC's and Clang's vector type of one SSE or NEON register: two complex values.
typedef float Floats4 __attribute__ ((vector_size (16)));

inline Floats4 load (const float* source) noexcept
{
    Floats4 v;
    std::memcpy (&v, source, sizeof (Floats4));
    return v;
}

inline void store (float* destination, Floats4 v) noexcept
{
    std::memcpy (destination, &v, sizeof (Floats4));
}

/** (a.re·b.re − a.im·b.im, a.im·b.re + a.re·b.im) for each complex value of the vectors. */
inline Floats4 complexProduct (Floats4 a, Floats4 b) noexcept
{
    const Floats4 bReal = __builtin_shufflevector (b, b, 0, 0, 2, 2);
    const Floats4 bImaginary = __builtin_shufflevector (b, b, 1, 1, 3, 3);
    const Floats4 aSwapped = __builtin_shufflevector (a, a, 1, 0, 3, 2) * Floats4{-1.0f, 1.0f, -1.0f, 1.0f};
    return a * bReal + aSwapped * bImaginary;
}

/** accumulator += x × y for the two complex values at index i (four floats). */
inline void multiplyAccumulatePair (float* accumulator, const float* x, const float* y, int i) noexcept
{
    store (accumulator + i, load (accumulator + i) + complexProduct (load (x + i), load (y + i)));
}

/** Runs whole steps of valuesPerStep complex values (two or four); returns the values done. */
template <int valuesPerStep>
int multiplyAccumulateSteps (float* accumulator, const float* x, const float* y, int count) noexcept
{
    int k = 0;

    for (; k + valuesPerStep <= count; k += valuesPerStep)
        for (int pair = 0; pair < valuesPerStep; pair += 2)
            multiplyAccumulatePair (accumulator, x, y, 2 * (k + pair));

    return k;
}
} // namespace

void complexMultiplyAccumulate (float* accumulator, const float* x, const float* y, int count) noexcept
{
    int k = getEdition() == Edition::play ? multiplyAccumulateSteps<4> (accumulator, x, y, count)
                                          : multiplyAccumulateSteps<2> (accumulator, x, y, count);

    for (; k < count; ++k)
    {
        const int i = 2 * k;
        const float xr = x[i], xi = x[i + 1], yr = y[i], yi = y[i + 1];
        accumulator[i] += xr * yr - xi * yi;
        accumulator[i + 1] += xi * yr + xr * yi;
    }
}
} // namespace OndrelEngine
