#pragma once

#include <juce_core/juce_core.h>

#include <complex>
#include <memory>

namespace SvAnalysis
{
/** Frame-major spectral values of a whole sample in 64-byte-aligned storage.

    binLayout gives the values per frame: 1 for fftSize/2 + 1 (bins 0 .. fftSize/2), 2 for fftSize/2
    (bins 1 .. fftSize/2), anything else for fftSize. Storage grows by powers of two and is only given back
    with the object, so a spectrogram reused for results of the same size allocates nothing.
*/
template <typename ValueType> class BasicSpectrogram
{
public:
    /** An empty spectrogram of the given transform format. */
    BasicSpectrogram (int fftSize = 0, int binLayout = 1, double sampleRate = 44100.0) noexcept;

    /** Takes over the other's storage; the other is left empty. */
    BasicSpectrogram (BasicSpectrogram&&) noexcept;
    BasicSpectrogram& operator= (BasicSpectrogram&&) noexcept;

    //==============================================================================
    /** Changes the transform format and forgets the stored frames; the storage is kept for reuse. */
    void setFormat (int newFftSize, int newBinLayout, double newSampleRate) noexcept;

    /** Makes room for `numFrames` frames, keeping the frames stored and zeroing the values of frames
        beyond the old count. Throws std::bad_alloc when the storage cannot grow.
    */
    void resize (int numFrames);

    //==============================================================================
    int getFftSize() const noexcept { return fftSize; }
    int getBinLayout() const noexcept { return binLayout; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumFrames() const noexcept { return numFrames; }

    /** Values per frame, following the bin layout. */
    int getValuesPerFrame() const noexcept;

    /** numFrames * valuesPerFrame. */
    size_t getNumValues() const noexcept { return (size_t)numFrames * (size_t)getValuesPerFrame(); }

    /** How many values the storage holds before it must grow. */
    size_t getCapacity() const noexcept { return capacity; }

    /** All values, frame after frame; aligned to 64 bytes. Null before the first growth. */
    ValueType* getValues() noexcept { return values; }
    const ValueType* getValues() const noexcept { return values; }

    /** The values of one frame; the index must be below getNumFrames(). */
    ValueType* getFrame (int frame) noexcept { return values + (size_t)frame * (size_t)getValuesPerFrame(); }
    const ValueType* getFrame (int frame) const noexcept
    {
        return values + (size_t)frame * (size_t)getValuesPerFrame();
    }

private:
    int fftSize, binLayout, numFrames = 0;
    double sampleRate;
    std::unique_ptr<char[]> allocation;
    ValueType* values = nullptr;
    size_t capacity = 0;

    JUCE_LEAK_DETECTOR (BasicSpectrogram)
};

/** Real values: powers, magnitudes or masks. */
using Spectrogram = BasicSpectrogram<float>;

/** Complex values, real part first. */
using ComplexSpectrogram = BasicSpectrogram<std::complex<float>>;

extern template class BasicSpectrogram<float>;
extern template class BasicSpectrogram<std::complex<float>>;

//==============================================================================
/** re² + im² of every value. Throws SpecException when a power is not a number (an infinite power is
    kept). `result` takes the format and frame count of `x`.
*/
void getPowerSpectrogram (const ComplexSpectrogram& x, Spectrogram& result);
Spectrogram getPowerSpectrogram (const ComplexSpectrogram& x);

/** Sliding median of length `length` along time (across frames, per value index) or along frequency
    (across the values of each frame), zero beyond the ends; values that are not numbers count as 0.
    Along frequency, length / 2 must not exceed the values per frame.
*/
Spectrogram medianFilter (const Spectrogram& s, int length, bool alongTime);

/** b / (a + b) where a + b > 0, else 0: the share of the second argument, over the values both hold;
    further values are 0. `result` takes the format and frame count of `a` and allocates nothing when
    its storage is already large enough.
*/
void getSoftMask (const Spectrogram& a, const Spectrogram& b, Spectrogram& result);
Spectrogram getSoftMask (const Spectrogram& a, const Spectrogram& b);

/** x scaled by the mask (by 1 - mask when `complement`), over the values both hold; further values are
    0. `result` takes the format and frame count of `x` and allocates nothing when its storage is
    already large enough.
*/
void applyMask (const ComplexSpectrogram& x, const Spectrogram& mask, bool complement,
                ComplexSpectrogram& result);
ComplexSpectrogram applyMask (const ComplexSpectrogram& x, const Spectrogram& mask, bool complement);
} // namespace SvAnalysis
