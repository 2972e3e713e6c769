/*
 * Filters audio in place through one equaliser band and computes the curve a graph draws for it. A
 * call runs prepare, setParameters and processBuffer in that order: the first clears the channel
 * filters and raises the recompute flag, the second stores the values, and the third designs
 * coefficients from them for the channel filters. The static makeCoefficients serves both the
 * audio path and the graph, so a shape changed there changes in both.
 */
#include "eq_band.h"

#include <algorithm>
#include <cmath>
#include <complex>

//==============================================================================
void ChannelBiquad::setCoefficients (const juce::IIRCoefficients& newCoefficients) noexcept
{
    target = newCoefficients;

    // The new set applies from the next sample, running or not: a band's values are heard from the
    // first sample of the processing call that brings them, never one call late.
    current = newCoefficients;

    // A running filter keeps s1 and s2, so its output carries on through a change of coefficients
    // instead of restarting from silence.
    if (fresh)
    {
        s1 = 0.0f;
        s2 = 0.0f;
        fresh = false;
    }
}

void ChannelBiquad::processSamples (float* samples, int numSamples) noexcept
{
    const auto b0 = current.coefficients[0];
    const auto b1 = current.coefficients[1];
    const auto b2 = current.coefficients[2];
    const auto a1 = current.coefficients[3];
    const auto a2 = current.coefficients[4];
    auto z1 = s1;
    auto z2 = s2;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i];
        const auto y = b0 * x + z1;
        // z1 needs the old z2, so these two updates cannot swap places. With b0 0.5, b1 0.25, a1
        // -0.5, and b2 and a2 0, the input 1, 0 gives y 0.5 and z1 0.25 + 0.25 = 0.5, then y 0.5
        // again.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        samples[i] = y;
    }

    s1 = z1;
    s2 = z2;
}

void ChannelBiquad::reset() noexcept
{
    s1 = 0.0f;
    s2 = 0.0f;
    current = target;
}

//==============================================================================
void EqBandFilter::prepare (double newSampleRate, int newBlockLength, int newNumChannels)
{
    sampleRate = newSampleRate;
    blockLength = newBlockLength;
    numChannels = std::max (0, newNumChannels);

    // Surplus filters go first so that only the survivors are reset; those appended below are
    // fresh, with a clear state.
    if (channelFilters.size() > (size_t)numChannels)
        channelFilters.resize ((size_t)numChannels);

    for (auto& filter : channelFilters)
        filter.reset();

    channelFilters.resize ((size_t)numChannels);

    // Looking at the flag on the call's first sample designs the call's coefficients before any
    // sample is filtered, so a new channel is filtered from its first sample as well.
    samplesUntilCheck = 0;
    needsRecompute = true;
}

void EqBandFilter::setParameters (const Parameters& newParameters) noexcept
{
    on = newParameters.on;
    // A new frequency, gain or q does not raise the flag itself. It reaches the filters through
    // the flag prepare() has set; without that call the old coefficients stay at work.
    frequency = newParameters.frequency;
    gain = newParameters.gain;
    q = newParameters.q;

    if (newParameters.type != type)
    {
        type = newParameters.type;
        needsRecompute = true;
    }
}

juce::IIRCoefficients EqBandFilter::makeCoefficients() const noexcept
{
    return makeCoefficients (type, sampleRate, frequency, q, gain);
}

juce::IIRCoefficients EqBandFilter::makeCoefficients (int bandType, double rate, double hz, double bandQ,
                                                      double gainFactor) noexcept
{
    switch (bandType)
    {
        case lowShelf:
            return juce::IIRCoefficients::makeLowShelf (rate, hz, bandQ, (float)gainFactor);
        case highShelf:
            return juce::IIRCoefficients::makeHighShelf (rate, hz, bandQ, (float)gainFactor);
        case lowCut:
            return juce::IIRCoefficients::makeHighPass (rate, hz, (double)(float)bandQ);
        case highCut:
            return juce::IIRCoefficients::makeLowPass (rate, hz, (double)(float)bandQ);
        default:
            return juce::IIRCoefficients::makePeakFilter (rate, hz, bandQ, (float)gainFactor);
    }
}

void EqBandFilter::process (float* const* channels, int numViewChannels, int startSample,
                            int numSamples) noexcept
{
    const auto channelsToFilter = std::min (numViewChannels, (int)channelFilters.size());
    int pos = 0;

    while (pos < numSamples)
    {
        if (samplesUntilCheck <= 0)
        {
            if (needsRecompute)
            {
                const auto coefficients = makeCoefficients();

                // Every filter gets the set, even one beyond this view's channels, because the
                // flag is cleared for all of them at once.
                for (auto& filter : channelFilters)
                    filter.setCoefficients (coefficients);

                needsRecompute = false;
            }

            samplesUntilCheck = checkInterval;
        }

        // A chunk ends at the next look at the flag or at the end of the range. After prepare(),
        // 100 samples run as 32, 32, 32 and 4, leaving 28 in the counter.
        const auto chunk = std::min (samplesUntilCheck, numSamples - pos);

        for (int channel = 0; channel < channelsToFilter; ++channel)
        {
            auto& filter = channelFilters[(size_t)channel];

            // A fresh filter's b0, b1 and b2 are 0, which would silence the channel, so it is
            // passed over.
            if (!filter.isFresh() && chunk > 0)
                filter.processSamples (channels[channel] + startSample + pos, chunk);
        }

        samplesUntilCheck -= chunk;
        pos += chunk;
    }
}

void EqBandFilter::processBuffer (juce::AudioBuffer<float>& buffer) noexcept
{
    if (on)
        process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, buffer.getNumSamples());
}

//==============================================================================
double getBiquadMagnitude (const juce::IIRCoefficients& c, double frequency, double sampleRate) noexcept
{
    const auto b0 = (double)c.coefficients[0];
    const auto b1 = (double)c.coefficients[1];
    const auto b2 = (double)c.coefficients[2];
    const auto a1 = (double)c.coefficients[3];
    const auto a2 = (double)c.coefficients[4];
    // Half the sample rate gives w = pi. At frequency 0, w is 0 and the result reduces to |(b0 +
    // b1 + b2) / (1 + a1 + a2)|.
    const auto w = juce::MathConstants<double>::twoPi * frequency / sampleRate;

    // H multiplied above and below by z^2, evaluated at z = e^(jw).
    const std::complex<double> numerator (b0 * std::cos (2.0 * w) + b1 * std::cos (w) + b2,
                                          b0 * std::sin (2.0 * w) + b1 * std::sin (w));
    const std::complex<double> denominator (std::cos (2.0 * w) + a1 * std::cos (w) + a2,
                                            std::sin (2.0 * w) + a1 * std::sin (w));
    return std::abs (numerator / denominator);
}

std::vector<double> computeEqBandResponse (const juce::String& typeName, double frequency, double q,
                                           double gain, int count, int step, float graphWidth)
{
    constexpr double graphSampleRate = 44100.0;

    auto type = (int)EqBandFilter::bell;

    // The comparison is exact, so these names must match EqEffect::getTypeNames(). A renamed
    // option would be drawn as a bell while the audio path, which goes by index, kept its shape.
    if (typeName == "LowShelf")
        type = EqBandFilter::lowShelf;
    else if (typeName == "HighShelf")
        type = EqBandFilter::highShelf;
    else if (typeName == "LowCut")
        type = EqBandFilter::lowCut;
    else if (typeName == "HighCut")
        type = EqBandFilter::highCut;

    const auto coefficients = EqBandFilter::makeCoefficients (type, graphSampleRate, frequency, q, gain);

    std::vector<double> values;
    values.reserve ((size_t)std::max (0, count));

    for (int i = 0; i < count; ++i)
    {
        const auto x = (float)(i * step);
        // 1.30103 is log10 (20) and the factor 3 spans three decades: x = 0 gives 20 Hz, half the
        // width about 632 Hz.
        const auto f = std::pow (10.0f, x / graphWidth * 3.0f + 1.30103f);
        values.push_back (getBiquadMagnitude (coefficients, (double)f, graphSampleRate));
    }

    return values;
}
