#pragma once

#include "sv_spectrogram.h"
#include "sv_spectrum_frame.h"
#include "sv_window_functions.h"

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <vector>

namespace SvAnalysis
{
/** A view of one frame of complex bins. It points into the work buffer of the Stft that made it,
    so it is only valid until that object's next transform.
*/
struct ComplexSpectrumFrame
{
    /** numBins values. */
    const std::complex<float>* values = nullptr;

    /** Length N of the transform that produced the frame. */
    int fftSize = 0;

    /** Number of values. */
    int numBins = 0;

    /** The same bin layouts as SpectrumFrame::binLayout: 0 all N bins, 1 bins 0 .. N/2, 2 bins 1 .. N/2. */
    int binLayout = 1;

    /** Rate of the signal that was transformed. */
    double sampleRate = 44100.0;
};

//==============================================================================
/**
    The framing and transform object of the analysers: it mixes a block of samples to one windowed
    frame, runs a real FFT on it in place, and gives back a power spectrum, a complex frame, a whole
    complex spectrogram, or the overlap-added signal of a spectrogram.

    Bin layouts (the `binLayout` of the results): 0 keeps all N complex bins; 1 keeps the N/2 + 1
    bins from 0 Hz to Nyquist, bin k at k * rate / N; 2 drops the 0 Hz bin and keeps N/2 bins, bin k
    at (k + 1) * rate / N, the last one being Nyquist.

    The work buffer and the window are allocated by the constructor; a frame transform allocates
    nothing. An object belongs to one analyser on one thread: the frames it returns point into its
    work buffer and are overwritten by the next call.
*/
class Stft
{
public:
    /** How the transforms are scaled. */
    enum class ScalingMode
    {
        /** Nothing is scaled. */
        none = 0,
        /** Power spectra, complex frames and spectrogram frames are divided by their bin count. */
        byBinCount = 1,
        /** Forward results are left as they are; resynthesised frames are multiplied by 1 / N. */
        resynthesisByLength = 2
    };

    /** Makes a transform of fftSize points (a power of two, at least 2) that advances by hopSize
        samples between the frames of a spectrogram. A windowType of rectangular means no window at
        all; any other type is built once with fillWindow and the normalisation. The scaling mode
        starts as byBinCount.
    */
    Stft (int fftSize, int hopSize, WindowType windowType, WindowNormalisation normalisation);

    /** Frees the buffers; nothing runs in the background. */
    ~Stft();

    //==============================================================================
    /** The transform length N. */
    int getFftSize() const noexcept { return fftSize; }

    /** The hop between spectrogram frames. */
    int getHopSize() const noexcept { return hopSize; }

    /** The number of bins a result in this layout holds: N for 0, N/2 + 1 for 1, N/2 for 2. */
    int getNumBins (int binLayout) const noexcept;

    /** The N window values the frames are multiplied by, or nullptr when the object has no window. */
    const float* getWindow() const noexcept { return window.empty() ? nullptr : window.data(); }

    /** Changes how later transforms are scaled. */
    void setScalingMode (ScalingMode newMode) noexcept { scalingMode = newMode; }

    /** The current scaling mode. */
    ScalingMode getScalingMode() const noexcept { return scalingMode; }

    //==============================================================================
    /** Builds one frame from the block and transforms it in place.

        The block's samples go to frame positions from frameOffset on (clamped to 0 .. N); as many as
        fit before N are used and every other position is 0. The channels are averaged and the window,
        if any, applied on the way in. The result is N interleaved complex bins in the work buffer;
        with nonNegativeOnly the bins above N/2 need not be computed, so read only bins 0 .. N/2.
        Allocates nothing.
    */
    void loadFrame (const juce::dsp::AudioBlock<const float>& block, int frameOffset,
                    bool nonNegativeOnly) noexcept;

    /** The power spectrum (re^2 + im^2, a value that is not a number becomes 0) of the block loaded at
        frame offset 0, in the given bin layout, divided by its bin count in the byBinCount mode.

        The result points into the work buffer: it is overwritten by the next call on this object.
        Allocates nothing.
    */
    SpectrumFrame powerSpectrum (const juce::dsp::AudioBlock<const float>& block, int binLayout,
                                 double sampleRate) noexcept;

    /** The complex bins of the block loaded at frameOffset, in the given bin layout, divided by their
        bin count in the byBinCount mode.

        The result points into the work buffer: it is overwritten by the next call on this object.
        Allocates nothing.
    */
    ComplexSpectrumFrame complexFrame (const juce::dsp::AudioBlock<const float>& block, int frameOffset,
                                       int binLayout, double sampleRate) noexcept;

    //==============================================================================
    /** The complex spectrogram (bin layout 2, scaled like complexFrame) of the first min (length,
        maxLength) samples of the buffer.

        The first frame starts at hop - N, so it is centred on sample hop - N/2, and every further one
        starts a hop later, as long as its start is below that length; the parts of a frame before the
        start or past the end of the analysed samples are 0. A buffer without channels or samples gives
        a spectrogram without frames.
    */
    ComplexSpectrogram spectrogram (const juce::dsp::AudioBlock<const float>& buffer, double sampleRate,
                                    int maxLength);

    /** Overlap-adds the inverse transforms of a spectrogram made by an object of the same N and hop
        into a new mono buffer of (frames + 1) * hop - N samples (none when that is not above 0). Frame
        i lands at sample hop - N + i * hop; the parts that fall outside the buffer are dropped. The
        0 Hz bin, which the spectrogram does not keep, is taken as 0.
    */
    juce::AudioBuffer<float> resynthesise (const ComplexSpectrogram& spectrogram);

private:
    //==============================================================================
    int fftSize, hopSize;
    juce::dsp::FFT fft;
    std::vector<float> window;
    /** 2N floats: the frame on the way in, the interleaved complex bins on the way out. */
    std::vector<float> workBuffer;
    ScalingMode scalingMode = ScalingMode::byBinCount;

    /** Moves the transformed bins into the layout and returns how many there are. */
    int arrangeBins (int binLayout) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Stft)
};
} // namespace SvAnalysis
