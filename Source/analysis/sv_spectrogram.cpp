/*
 * Stores spectral frames in one growing aligned block and derives powers, medians and masks from
 * them. Complex values become powers, medians of those powers along time or frequency can be
 * compared as a soft mask, and the mask scales the complex values again. The functions that write
 * into a result call setFormat() first and resize() second, which leaves the result zeroed, so
 * values that the later loop does not reach stay 0.
 */
#include "sv_spectrogram.h"

#include "sv_analysis_exceptions.h"
#include "sv_running_median.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace SvAnalysis
{
namespace
{
constexpr size_t spectrogramAlignment = 64;

// Smallest power of two that is not below n, and 1 for n = 0; 1025 values, for example, get room
// for 2048.
size_t spectrogramCapacityFor (size_t n) noexcept
{
    size_t p = 1;

    while (p < n)
        p <<= 1;

    return p;
}

// A NaN compares false with everything and so has no place in an ordering; it enters the median as
// 0.
float spectrogramMedianInput (float v) noexcept
{
    return std::isnan (v) ? 0.0f : v;
}
} // namespace

//==============================================================================
template <typename ValueType>
BasicSpectrogram<ValueType>::BasicSpectrogram (int fftSizeToUse, int binLayoutToUse, double rate) noexcept
    : fftSize (fftSizeToUse), binLayout (binLayoutToUse), sampleRate (rate)
{
}

// The aligned pointer points into the allocation, so both move together; the heap block itself
// stays where it is and the pointer remains valid. Frame count, pointer and capacity of the source
// are reset so that it never describes storage it has lost.
template <typename ValueType>
BasicSpectrogram<ValueType>::BasicSpectrogram (BasicSpectrogram&& other) noexcept
    : fftSize (other.fftSize), binLayout (other.binLayout), numFrames (std::exchange (other.numFrames, 0)),
      sampleRate (other.sampleRate), allocation (std::move (other.allocation)),
      values (std::exchange (other.values, nullptr)), capacity (std::exchange (other.capacity, 0))
{
}

template <typename ValueType>
BasicSpectrogram<ValueType>& BasicSpectrogram<ValueType>::operator= (BasicSpectrogram&& other) noexcept
{
    fftSize = other.fftSize;
    binLayout = other.binLayout;
    sampleRate = other.sampleRate;
    numFrames = std::exchange (other.numFrames, 0);
    // This releases the block held so far, so the old values pointer dangles until the next line
    // replaces it.
    allocation = std::move (other.allocation);
    values = std::exchange (other.values, nullptr);
    capacity = std::exchange (other.capacity, 0);
    return *this;
}

template <typename ValueType>
void BasicSpectrogram<ValueType>::setFormat (int newFftSize, int newBinLayout, double newSampleRate) noexcept
{
    fftSize = newFftSize;
    binLayout = newBinLayout;
    sampleRate = newSampleRate;
    // With no frames counted as stored, the next resize() zeroes everything it hands out, although
    // the old numbers are still in the block.
    numFrames = 0;
}

template <typename ValueType> int BasicSpectrogram<ValueType>::getValuesPerFrame() const noexcept
{
    // For a transform length of 2048 the layouts give 1025, 1024 and 2048 values.
    if (binLayout == 1)
        return fftSize / 2 + 1;

    if (binLayout == 2)
        return fftSize / 2;

    return fftSize;
}

template <typename ValueType> void BasicSpectrogram<ValueType>::resize (int newNumFrames)
{
    jassert (newNumFrames >= 0);
    // Taken before numFrames changes, since it marks where the kept values end and the zeroing
    // begins.
    const auto stored = getNumValues();
    const auto need = (size_t)std::max (0, newNumFrames) * (size_t)std::max (0, getValuesPerFrame());

    if (capacity < need)
    {
        const auto newCapacity = spectrogramCapacityFor (need);
        // The size is rounded up to whole 64-byte blocks, and 63 spare bytes let the start move
        // forward to an aligned address. A need of 1025 floats gives 2048 values, 8192 bytes, and
        // an allocation of 8255.
        const auto bytes = (newCapacity * sizeof (ValueType) + spectrogramAlignment - 1) /
                           spectrogramAlignment * spectrogramAlignment;
        auto newAllocation = std::make_unique<char[]> (bytes + spectrogramAlignment - 1);

        const auto address = reinterpret_cast<std::uintptr_t> (newAllocation.get());
        // Adding 63 and clearing the low six bits rounds the address up: 100 becomes 128, and 128
        // stays 128.
        const auto aligned =
            (address + spectrogramAlignment - 1) & ~(std::uintptr_t) (spectrogramAlignment - 1);
        auto* newValues = reinterpret_cast<ValueType*> (aligned);

        if (stored > 0)
            std::memcpy (newValues, values, stored * sizeof (ValueType));

        // The members change only after the allocation and the copy have succeeded, so a
        // std::bad_alloc leaves the spectrogram as it was.
        allocation = std::move (newAllocation);
        values = newValues;
        capacity = newCapacity;
    }

    // Runs without growth too, because reused storage may hold values of frames dropped earlier.
    // When shrinking, stored is at least need and nothing is written.
    for (auto i = stored; i < need; ++i)
        values[i] = ValueType();

    numFrames = std::max (0, newNumFrames);
}

template class BasicSpectrogram<float>;
template class BasicSpectrogram<std::complex<float>>;

//==============================================================================
void getPowerSpectrogram (const ComplexSpectrogram& x, Spectrogram& result)
{
    result.setFormat (x.getFftSize(), x.getBinLayout(), x.getSampleRate());
    result.resize (x.getNumFrames());

    const auto* in = x.getValues();
    auto* out = result.getValues();
    const auto count = x.getNumValues();
    bool anyNaN = false;

    for (size_t i = 0; i < count; ++i)
    {
        const auto re = in[i].real(), im = in[i].imag();
        out[i] = re * re + im * im;
        // The flag is collected over the whole loop and tested afterwards, so result is already
        // filled when the exception leaves.
        anyNaN |= std::isnan (out[i]);
    }

    if (anyNaN)
        throw SpecException();
}

Spectrogram getPowerSpectrogram (const ComplexSpectrogram& x)
{
    Spectrogram result;
    getPowerSpectrogram (x, result);
    return result;
}

Spectrogram medianFilter (const Spectrogram& s, int length, bool alongTime)
{
    Spectrogram result (s.getFftSize(), s.getBinLayout(), s.getSampleRate());
    result.resize (s.getNumFrames());

    const auto half = std::max (1, length) / 2;
    const auto numFrames = s.getNumFrames();
    const auto perFrame = s.getValuesPerFrame();
    RunningMedian median (length);

    if (alongTime)
    {
        // One value index at a time; a spectrogram shorter than half the length gets its windows shifted
        // towards the start rather than reading past its end.
        const auto lead = std::min (numFrames, half);

        for (int v = 0; v < perFrame; ++v)
        {
            median.reset();

            // Output trails input by lead frames. With five frames and length 3, lead is 1: frame
            // 0 is written after frames 0 and 1 were fed, and frame 4 after one closing zero.
            for (int fed = 1; fed <= lead + numFrames; ++fed)
            {
                median.feed (fed <= numFrames ? spectrogramMedianInput (s.getFrame (fed - 1)[v]) : 0.0f);

                if (const auto t = fed - lead - 1; t >= 0)
                    result.getFrame (t)[v] = median.getMedian();
            }
        }

        return result;
    }

    jassert (half <= perFrame);

    // The closing zeros of one frame are the leading zeros of the next, so one median serves every frame.
    for (int f = 0; f < numFrames; ++f)
    {
        const auto* in = s.getFrame (f);
        auto* out = result.getFrame (f);

        for (int fed = 1; fed <= perFrame + half; ++fed)
        {
            median.feed (fed <= perFrame ? spectrogramMedianInput (in[fed - 1]) : 0.0f);

            if (const auto b = fed - half - 1; b >= 0)
                out[b] = median.getMedian();
        }
    }

    return result;
}

void getSoftMask (const Spectrogram& a, const Spectrogram& b, Spectrogram& result)
{
    // The result must be a different object from a and b, because this drops its frames before the
    // inputs are read.
    result.setFormat (a.getFftSize(), a.getBinLayout(), a.getSampleRate());
    result.resize (a.getNumFrames());

    const auto count = std::min (a.getNumValues(), b.getNumValues());
    const auto* av = a.getValues();
    const auto* bv = b.getValues();
    auto* out = result.getValues();

    // Branch-free so that the compiler can work four values at a time.
    for (size_t i = 0; i < count; ++i)
    {
        const auto sum = av[i] + bv[i];
        // Powers of 1 in a and 3 in b give 0.75. A NaN sum fails the comparison and gives 0.
        out[i] = sum > 0.0f ? bv[i] / sum : 0.0f;
    }
}

Spectrogram getSoftMask (const Spectrogram& a, const Spectrogram& b)
{
    Spectrogram result;
    getSoftMask (a, b, result);
    return result;
}

void applyMask (const ComplexSpectrogram& x, const Spectrogram& mask, bool complement,
                ComplexSpectrogram& result)
{
    result.setFormat (x.getFftSize(), x.getBinLayout(), x.getSampleRate());
    result.resize (x.getNumFrames());

    const auto count = std::min (x.getNumValues(), mask.getNumValues());
    const auto* in = reinterpret_cast<const float*> (x.getValues());
    const auto* m = mask.getValues();
    auto* out = reinterpret_cast<float*> (result.getValues());

    // std::complex<float> is laid out as two floats, real part first.
    for (size_t i = 0; i < count; ++i)
    {
        // The gains with and without complement add up to 1, so two calls with the same mask split
        // x into two parts that sum to x, apart from rounding.
        const auto gain = complement ? 1.0f - m[i] : m[i];
        out[2 * i] = in[2 * i] * gain;
        out[2 * i + 1] = in[2 * i + 1] * gain;
    }
}

ComplexSpectrogram applyMask (const ComplexSpectrogram& x, const Spectrogram& mask, bool complement)
{
    ComplexSpectrogram result;
    applyMask (x, mask, complement, result);
    return result;
}
} // namespace SvAnalysis
