/*
 * Turns blocks of audio into windowed FFT frames, and spectrogram frames back into audio, with one
 * work buffer serving as input, transform space and result. The forward paths run loadFrame, then
 * arrangeBins, then their own scaling; spectrogram repeats this per hop and copies each frame out
 * before the next one overwrites it. resynthesise fills the same buffer for the inverse, so it too
 * invalidates a frame returned earlier. The scaling mode is read when a transform runs, so
 * changing it between a forward and an inverse pass can change the level.
 */
#include "sv_stft.h"

#include <algorithm>
#include <cmath>

namespace SvAnalysis
{
namespace
{
int stftOrderOf (int fftSize) noexcept
{
    jassert (juce::isPowerOfTwo (fftSize) && fftSize >= 2);
    // For a power of two the highest set bit is its base-2 logarithm, the order the FFT object
    // expects: 1024 gives 10.
    return juce::findHighestSetBit ((juce::uint32)fftSize);
}

float stftDivisorFor (Stft::ScalingMode mode, int numBins) noexcept
{
    return mode == Stft::ScalingMode::byBinCount ? (float)numBins : 1.0f;
}
} // namespace

//==============================================================================
Stft::Stft (int fftSizeToUse, int hopSizeToUse, WindowType windowType, WindowNormalisation normalisation)
    : fftSize (fftSizeToUse), hopSize (hopSizeToUse), fft (stftOrderOf (fftSizeToUse)),
      workBuffer ((size_t)(2 * fftSizeToUse), 0.0f)
{
    jassert (hopSize > 0);

    // An empty window is what marks the rectangular case later: loadFrame and getWindow test for
    // it, and the type itself is not stored.
    if (windowType != WindowType::rectangular)
    {
        window.resize ((size_t)fftSize);
        fillWindow (window.data(), fftSize, windowType, normalisation);
    }
}

Stft::~Stft() = default;

int Stft::getNumBins (int binLayout) const noexcept
{
    switch (binLayout)
    {
        case 1:
            return fftSize / 2 + 1;
        case 2:
            return fftSize / 2;
        default:
            return fftSize;
    }
}

//==============================================================================
void Stft::loadFrame (const juce::dsp::AudioBlock<const float>& block, int frameOffset,
                      bool nonNegativeOnly) noexcept
{
    auto* x = workBuffer.data();
    // Clearing all 2N floats provides the zero padding around the block and wipes the bins of the
    // previous transform, which would otherwise leak into this frame.
    std::fill (workBuffer.begin(), workBuffer.end(), 0.0f);

    const auto numChannels = (int)block.getNumChannels();
    const auto start = juce::jlimit (0, fftSize, frameOffset);
    // Samples past N are cut: with N = 1024 and an offset of 1000, 24 samples of a 100-sample
    // block are used. An offset of N leaves no room, and the transform then runs on zeros.
    const auto length = juce::jlimit (0, fftSize - start, (int)block.getNumSamples());

    if (numChannels > 0 && length > 0)
    {
        std::copy_n (block.getChannelPointer (0), length, x + start);

        for (int c = 1; c < numChannels; ++c)
            juce::FloatVectorOperations::add (x + start, block.getChannelPointer ((size_t)c), length);

        const auto channels = (float)numChannels;

        if (!window.empty())
        {
            // The window and the channel average go in together, over the filled span alone, since
            // the other positions are already 0.
            for (int k = start; k < start + length; ++k)
                x[k] *= window[(size_t)k] / channels;
        }
        else if (numChannels > 1)
        {
            juce::FloatVectorOperations::multiply (x + start, 1.0f / channels, length);
        }
    }

    fft.performRealOnlyForwardTransform (x, nonNegativeOnly);
}

int Stft::arrangeBins (int binLayout) noexcept
{
    const auto numBins = getNumBins (binLayout);

    if (binLayout == 2)
    {
        // Bins 1 .. N/2 move down by one; the slot the Nyquist bin leaves behind is cleared so that
        // nothing stale follows the frame.
        auto* x = workBuffer.data();
        // With N = 8 the four bins in floats 2 to 9 move to 0 to 7, then floats 8 and 9 are
        // cleared. The forward copy works in place because the target starts below the source.
        std::copy (x + 2, x + 2 * (numBins + 1), x);
        x[2 * numBins] = 0.0f;
        x[2 * numBins + 1] = 0.0f;
    }

    return numBins;
}

SpectrumFrame Stft::powerSpectrum (const juce::dsp::AudioBlock<const float>& block, int binLayout,
                                   double sampleRate) noexcept
{
    // Only the full layout reads the bins above Nyquist.
    loadFrame (block, 0, binLayout == 1 || binLayout == 2);
    const auto numBins = arrangeBins (binLayout);
    const auto divisor = stftDivisorFor (scalingMode, numBins);

    // Power k is written over the real part of bin k / 2, which has already been read.
    auto* x = workBuffer.data();

    for (int k = 0; k < numBins; ++k)
    {
        const auto re = x[2 * k];
        const auto im = x[2 * k + 1];
        const auto power = re * re + im * im;
        x[k] = (std::isnan (power) ? 0.0f : power) / divisor;
    }

    return {x, fftSize, numBins, binLayout, sampleRate};
}

ComplexSpectrumFrame Stft::complexFrame (const juce::dsp::AudioBlock<const float>& block, int frameOffset,
                                         int binLayout, double sampleRate) noexcept
{
    loadFrame (block, frameOffset, binLayout == 1 || binLayout == 2);
    const auto numBins = arrangeBins (binLayout);

    if (scalingMode == ScalingMode::byBinCount)
    {
        const auto divisor = (float)numBins;

        for (int k = 0; k < 2 * numBins; ++k)
            workBuffer[(size_t)k] /= divisor;
    }

    return {reinterpret_cast<const std::complex<float>*> (workBuffer.data()), fftSize, numBins, binLayout,
            sampleRate};
}

//==============================================================================
ComplexSpectrogram Stft::spectrogram (const juce::dsp::AudioBlock<const float>& buffer, double sampleRate,
                                      int maxLength)
{
    constexpr int layout = 2;
    ComplexSpectrogram result (fftSize, layout, sampleRate);

    const auto length = std::min ((int)buffer.getNumSamples(), maxLength);

    if (buffer.getNumChannels() == 0 || length <= 0)
        return result;

    const auto firstStart = hopSize - fftSize;
    // Rounds up, so a last partly filled frame counts. With N = 1024, hop = 256 and length = 1000
    // the first start is -768 and 2023 / 256 gives 7 frames, the last starting at 768; an eighth
    // would start at 1024, past the end.
    const auto numFrames = std::max (0, (length - firstStart + hopSize - 1) / hopSize);
    result.resize (numFrames);

    const auto numBins = getNumBins (layout);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto frameStart = firstStart + i * hopSize;
        const auto first = std::max (0, frameStart);
        const auto last = std::min (length, frameStart + fftSize);
        const auto part = buffer.getSubBlock ((size_t)first, (size_t)std::max (0, last - first));

        // The offset is the silence before the audio begins: frame 0 of that example puts its 256
        // samples at position 768.
        const auto frame = complexFrame (part, first - frameStart, layout, sampleRate);
        std::copy_n (frame.values, numBins, result.getFrame (i));
    }

    return result;
}

juce::AudioBuffer<float> Stft::resynthesise (const ComplexSpectrogram& spectrogramToInvert)
{
    const auto numFrames = spectrogramToInvert.getNumFrames();
    const auto length = std::max (0, (numFrames + 1) * hopSize - fftSize);
    juce::AudioBuffer<float> result (1, length);
    result.clear();

    if (length == 0)
        return result;

    // The limit keeps a spectrogram with longer frames from writing past bin N/2 of this
    // transform.
    const auto numBins = std::min (spectrogramToInvert.getValuesPerFrame(), fftSize / 2);
    // The division by bin count made in the byBinCount mode is not undone here; frames are added
    // unscaled in that mode.
    const auto scale = scalingMode == ScalingMode::resynthesisByLength ? 1.0f / (float)fftSize : 1.0f;
    auto* x = workBuffer.data();
    auto* out = result.getWritePointer (0);

    for (int i = 0; i < numFrames; ++i)
    {
        // Back into transform order: bin 0 is 0 Hz, which the spectrogram does not keep.
        std::fill (workBuffer.begin(), workBuffer.end(), 0.0f);
        const auto* frame = spectrogramToInvert.getFrame (i);

        for (int k = 0; k < numBins; ++k)
        {
            x[2 * (k + 1)] = frame[k].real();
            x[2 * (k + 1) + 1] = frame[k].imag();
        }

        fft.performRealOnlyInverseTransform (x);

        // This must stay the same start as in spectrogram, or the frames would land shifted
        // against the audio they came from.
        const auto frameStart = hopSize - fftSize + i * hopSize;
        const auto first = std::max (0, frameStart);
        const auto last = std::min (length, frameStart + fftSize);

        for (int n = first; n < last; ++n)
            out[n] += x[n - frameStart] * scale;
    }

    return result;
}
} // namespace SvAnalysis
