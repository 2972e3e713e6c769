#pragma once

#include <memory>

namespace OndrelEngine
{
/** A real FFT of one power-of-two length N (at least 2), transforming in place.

    The spectrum is packed into N floats: index 0 holds X[0], index 1 holds X[N/2] (both real),
    and indices 2k, 2k + 1 the real and imaginary parts of X[k] for k = 1 … N/2 − 1, with
    X[k] = Σ x[n]·e^(−2πi·k·n/N). The inverse takes the same layout and scales by 1/N, so a forward
    transform followed by an inverse one gives the input back.

    The play edition's holders keep the opposite sign of the imaginary parts (index 2k + 1 holds
    −Im X[k], the complex conjugate) and expect it back in the inverse; the edition is read once,
    when the holder is made. Round trips and products of spectra come out the same in both; code
    that reads phases or rotates bins sees the edition's sign.

    Everything is made in the constructor: the transforms allocate nothing, so they are safe on the
    audio thread. One holder serves one thread at a time (it has one work buffer).
*/
class FftHolder
{
public:
    /** Makes the transform and its work buffer.
        @throws std::invalid_argument when size is not a power of two of at least 2 (the packing
                writes two floats, and the layout needs an even length) */
    explicit FftHolder (int size);
    ~FftHolder();

    FftHolder (const FftHolder&) = delete;
    FftHolder& operator= (const FftHolder&) = delete;

    int getSize() const noexcept { return size; }

    /** True when this holder keeps the conjugate sign (made in the play edition). */
    bool isConjugated() const noexcept { return conjugated; }

    /** N real samples in, the packed spectrum out. */
    void forward (float* data) const noexcept;

    /** The packed spectrum in, N real samples out, scaled by 1/N. */
    void inverse (float* data) const noexcept;

    /** As inverse, without the scaling: the result is N times the signal. */
    void inverseUnscaled (float* data) const noexcept;

private:
    struct Plans;

    int size;
    bool conjugated;
    std::unique_ptr<Plans> plans;

    void inverseScaled (float* data, float scale) const noexcept;
};

/** accumulator[k] += x[k] × y[k] for count interleaved complex values (real, imaginary, …).

    Written for vector steps: two complex values a step (four in the play edition, which works in
    wider steps), so count is meant to be even, and the arrays are best 16-byte aligned. A count
    that does not fill the last step is finished one value at a time; nothing past count is read
    or written. Pair 0 of a packed spectrum holds two real values; a caller that multiplies packed
    spectra puts that pair right itself.
*/
void complexMultiplyAccumulate (float* accumulator, const float* x, const float* y, int count) noexcept;
} // namespace OndrelEngine
