#include "sv_dirty_resampler.h"

#include <foundation/sv_rounding.h>

#include <algorithm>
#include <cmath>

namespace SvAnalysis
{
DirtyResampler::DirtyResampler()
{
    for (int i = 0; i < channels * stagesPerChannel; ++i)
        filters.push_back (std::make_unique<juce::IIRFilter>());
}

DirtyResampler::~DirtyResampler() = default;

void DirtyResampler::setOutputRate (double rate, int newBlockSize)
{
    blockSize = newBlockSize;

    // A converter first given a block size of 0 would otherwise stay unconfigured until a rate
    // changed, and then copy its input through unconverted.
    if (rate != outputRate || !filtersSetUp)
    {
        outputRate = rate;
        updateFilters();
    }
}

void DirtyResampler::setInputRate (double rate)
{
    if (rate != inputRate)
    {
        inputRate = rate;
        updateFilters();
    }
}

void DirtyResampler::updateFilters()
{
    if (blockSize == 0 || inputRate < 10.0 || outputRate < 10.0 || channels == 0 || stagesPerChannel == 0)
        return;

    // A second-order Butterworth low-pass at fc for the higher of the two rates, written out as
    // JUCE's low-pass coefficient maker builds it.
    const auto fs = std::max (inputRate, outputRate);
    const auto fc = std::min (inputRate, outputRate) / 2.0 - 4000.0;
    const auto k = 1.0 / std::tan (juce::MathConstants<double>::pi * fc / fs);
    const auto b0 = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * k + k * k);
    const juce::IIRCoefficients coefficients (b0, 2.0 * b0, b0, 1.0, 2.0 * b0 * (1.0 - k * k),
                                              b0 * (1.0 - juce::MathConstants<double>::sqrt2 * k + k * k));

    for (auto& filter : filters)
    {
        filter->setCoefficients (coefficients); // takes the filter's lock and marks it active
        filter->reset();
    }

    filtersSetUp = true;
    cutOffFrequency = fc;
    downsampling = inputRate > outputRate;
    ratio = inputRate / outputRate;

    // The work buffer holds one block's worth of input plus the sample interpolation may read past
    // the filtered part, so that processing blocks of the announced size never allocates.
    if (downsampling)
        work.setSize (channels, getNumInputSamples (std::abs (blockSize)) + 1, false, false, true);
}

int DirtyResampler::getNumInputSamples (int numOutputSamples) const noexcept
{
    return roundHalfToEvenInt ((double)numOutputSamples * ratio);
}

const juce::IIRFilter& DirtyResampler::getFilter (int channel, int stage) const
{
    jassert (channel >= 0 && channel < channels && stage >= 0 && stage < stagesPerChannel);
    return *filters[(size_t)(channel * stagesPerChannel + stage)];
}

void DirtyResampler::filterChannel (int channel, float* samples, int numSamples) noexcept
{
    for (int stage = 0; stage < stagesPerChannel; ++stage)
        filters[(size_t)(channel * stagesPerChannel + stage)]->processSamples (samples, numSamples);
}

void DirtyResampler::interpolate (const float* source, int sourceLength, float* destination, int numOutputs,
                                  double step) noexcept
{
    if (sourceLength <= 0)
        return;

    double position = 0.0;

    for (int i = 0; i < numOutputs; ++i)
    {
        const auto k = (int)position;
        const auto v = source[k];

        if (k >= sourceLength - 1)
        {
            destination[i] = v; // the source is used up: the rest of the channel keeps its content
            return;
        }

        destination[i] = v + (source[k + 1] - v) * (float)(position - k);
        position += step;
    }
}

void DirtyResampler::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                              int numOutputSamples)
{
    // Channels without filters are not converted: a caller handing more is outside the contract.
    const auto numChannels = std::min ({input.getNumChannels(), output.getNumChannels(), channels});
    const auto n = std::min (numOutputSamples, output.getNumSamples());

    if (numChannels <= 0 || n <= 0)
        return;

    if (downsampling)
    {
        const auto m = std::min (getNumInputSamples (n), input.getNumSamples());
        // One unfiltered sample past the filtered part may be interpolated towards.
        const auto copied = std::min (m + 1, input.getNumSamples());

        if (work.getNumChannels() < numChannels || work.getNumSamples() < copied)
            work.setSize (std::max (numChannels, work.getNumChannels()), copied, false, false, true);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* samples = work.getWritePointer (c);
            std::copy_n (input.getReadPointer (c), copied, samples);
            filterChannel (c, samples, m);
            interpolate (samples, copied, output.getWritePointer (c), n, ratio);
        }
    }
    else
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* destination = output.getWritePointer (c); // also marks the buffer as not clear
            interpolate (input.getReadPointer (c), input.getNumSamples(), destination, n, ratio);
            filterChannel (c, destination, n);
        }
    }
}
} // namespace SvAnalysis
