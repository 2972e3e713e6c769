/*
 * Turns dry samples into reverberated ones in place, one at a time. The input feeds a channel's
 * parallel combs, whose sum runs through the series all-passes, the tone shelf and the high-pass
 * before it is mixed with the dry sample. The gain, damping and feedback setters only set smoother
 * targets, and the process loops advance the smoothers. A new tone reaches the filters only
 * through updateToneFilter().
 */
#include "reverb_processor.h"

#include <cmath>

namespace
{
constexpr int reverbCombTunings[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int reverbAllPassTunings[] = {556, 441, 341, 225};
// Added to each delay of the second channel so that the two wet signals differ: the first comb is
// 1116 samples long on the left and 1139 on the right.
constexpr int reverbStereoSpread = 23;

template <typename Line> void sizeReverbLine (Line& line, int length)
{
    if ((int)line.buffer.size() != length)
        line.buffer.assign ((size_t)length, 0.0f);
    else
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);

    line.index = 0;
}
} // namespace

//==============================================================================
void ReverbProcessor::Biquad::setCoefficients (const juce::IIRCoefficients& c) noexcept
{
    // juce::IIRCoefficients holds b0, b1, b2, a1, a2 already divided by a0.
    b0 = c.coefficients[0];
    b1 = c.coefficients[1];
    b2 = c.coefficients[2];
    a1 = c.coefficients[3];
    a2 = c.coefficients[4];
}

float ReverbProcessor::Biquad::process (float x) noexcept
{
    auto y = b0 * x + z1;
    // z1 takes the old z2, so it has to be updated first.
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;

    // A decaying tail would otherwise sink into denormals.
    if (std::abs (y) < 1.0e-8f)
        y = 0.0f;

    return y;
}

//==============================================================================
ReverbProcessor::ReverbProcessor()
{
    for (auto& filter : toneFilter)
        filter.clearState();

    for (auto& filter : highPassFilter)
        filter.clearState();

    for (auto* smoother :
         {&dampingSmoother, &feedbackSmoother, &dryGainSmoother, &wetGain1Smoother, &wetGain2Smoother})
        smoother->setCurrentAndTargetValue (0.0f);

    prepareFixed44100();
}

void ReverbProcessor::prepareFixed44100()
{
    sampleRate = 44100.0f;
    const auto rate = juce::roundToInt (44100.0);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto spread = channel == 0 ? 0 : reverbStereoSpread;

        for (int k = 0; k < numCombs; ++k)
        {
            sizeReverbLine (combs[(size_t)channel][(size_t)k],
                            (reverbCombTunings[k] + spread) * rate / 44100);
            // Only combs have this damping memory, so sizeReverbLine() does not touch it and it is
            // cleared here.
            combs[(size_t)channel][(size_t)k].last = 0.0f;
        }

        for (int k = 0; k < numAllPasses; ++k)
            sizeReverbLine (allPasses[(size_t)channel][(size_t)k],
                            (reverbAllPassTunings[k] + spread) * rate / 44100);
    }

    for (auto* smoother :
         {&dampingSmoother, &feedbackSmoother, &dryGainSmoother, &wetGain1Smoother, &wetGain2Smoother})
        smoother->reset (smoothingSteps);

    // A second-order high-pass at 160 Hz, Q 1/sqrt(2), at 44.1 kHz: it keeps the rumble the
    // combs build up out of the wet signal.
    juce::IIRCoefficients highPass;
    highPass.coefficients[0] = 0.98400992f;
    // b1 is -2 * b0 and b2 equals b0, so the three sum to 0 and a constant offset is blocked.
    highPass.coefficients[1] = -1.96801984f;
    highPass.coefficients[2] = 0.98400992f;
    highPass.coefficients[3] = -1.96776414f;
    highPass.coefficients[4] = 0.96827555f;

    for (auto& filter : highPassFilter)
        filter.setCoefficients (highPass);

    for (auto& filter : toneFilter)
        filter.clearState();
}

//==============================================================================
void ReverbProcessor::setGains (float dryGain, float wetGain1, float wetGain2) noexcept
{
    dryGainSmoother.setTargetValue (dryGain);
    wetGain1Smoother.setTargetValue (wetGain1);
    wetGain2Smoother.setTargetValue (wetGain2);
}

void ReverbProcessor::setDampingAndFeedback (float damping, float feedback) noexcept
{
    dampingSmoother.setTargetValue (damping);
    feedbackSmoother.setTargetValue (feedback);
}

void ReverbProcessor::updateToneFilter() noexcept
{
    const auto x = filterTone;
    // Both branches give 0 dB or less: a tone of 0.75 or 0.25 gives -6 dB, a factor of about 0.5.
    // At 0.5 the factor is 1, so changing from one shelf type to the other there makes no step in
    // the response.
    const auto decibels = x >= 0.5f ? (x - 0.5f) * -24.0f : (0.5f - x) * -24.0f;
    const auto factor = juce::Decibels::decibelsToGain (decibels, -100.0f);

    const auto coefficients =
        x >= 0.5f ? juce::IIRCoefficients::makeLowShelf ((double)sampleRate, 1000.0, 1.0, factor)
                  : juce::IIRCoefficients::makeHighShelf ((double)sampleRate, 600.0, 1.0, factor);

    for (auto& filter : toneFilter)
        filter.setCoefficients (coefficients);
}

//==============================================================================
float ReverbProcessor::wetOfChannel (int channel, float input, float damping, float feedback) noexcept
{
    float wet = 0.0f;

    for (auto& comb : combs[(size_t)channel])
    {
        // The slot holds the sample written one line length ago; it must be read before the new
        // one overwrites it.
        const auto out = comb.buffer[(size_t)comb.index];
        // A one-pole low-pass inside the loop: with damping 0.2, last becomes 0.8 * out + 0.2 *
        // last, so highs fade faster than lows with each pass.
        comb.last = out * (1.0f - damping) + comb.last * damping;
        comb.buffer[(size_t)comb.index] = input + comb.last * feedback;

        if (++comb.index >= (int)comb.buffer.size())
            comb.index = 0;

        // The undamped output is summed, so an impulse's first echo is unfiltered and damping
        // shows from the second.
        wet += out;
    }

    auto x = wet;

    for (auto& allPass : allPasses[(size_t)channel])
    {
        const auto b = allPass.buffer[(size_t)allPass.index];
        // The write needs the stage's input, so x is replaced only afterwards. With an empty line
        // an input of 1 gives -1 and stores 1; one line length later 1 comes out and 0.5 is
        // stored.
        allPass.buffer[(size_t)allPass.index] = x + b * 0.5f;

        if (++allPass.index >= (int)allPass.buffer.size())
            allPass.index = 0;

        x = b - x;
    }

    return highPassFilter[(size_t)channel].process (toneFilter[(size_t)channel].process (x));
}

void ReverbProcessor::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Each smoother advances once per sample, and both channels then use the same value, so
        // left and right share one ramp.
        const auto damping = dampingSmoother.getNextValue();
        const auto feedback = feedbackSmoother.getNextValue();
        const auto input = (left[i] + right[i]) * gain;

        const auto wetLeft = wetOfChannel (0, input, damping, feedback);
        const auto wetRight = wetOfChannel (1, input, damping, feedback);

        const auto dry = dryGainSmoother.getNextValue();
        const auto wet1 = wetGain1Smoother.getNextValue();
        const auto wet2 = wetGain2Smoother.getNextValue();

        left[i] = wetRight * wet2 + wetLeft * wet1 + dry * left[i];
        right[i] = wetLeft * wet2 + wetRight * wet1 + dry * right[i];
    }
}

void ReverbProcessor::processMono (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto damping = dampingSmoother.getNextValue();
        const auto feedback = feedbackSmoother.getNextValue();
        const auto wet = wetOfChannel (0, samples[i] * gain, damping, feedback);

        const auto dry = dryGainSmoother.getNextValue();
        // The second wet gain's smoother is not advanced here, so a ramp pending on it waits for
        // the next stereo block.
        const auto wet1 = wetGain1Smoother.getNextValue();

        samples[i] = wet * wet1 + dry * samples[i];
    }
}
