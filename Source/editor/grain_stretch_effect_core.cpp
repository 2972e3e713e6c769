/*
 * Lays grains from a copy of the input over the buffer, one each period, while a slower read
 * position picks where each grain starts. process() keeps the grain clock and read position, and
 * copyGrain() writes one grain with a fade-in over the tail left by the grain before. The copy is
 * essential: the read position falls behind the write position, so reading the buffer itself would
 * pick up finished output.
 */
#include "grain_stretch_effect_core.h"

#include <cmath>

namespace
{
/** Grain length in samples for a rate; at least one sample, so a wild rate cannot stall. */
int grainStretchPeriod (double sampleRate, float grainFreq) noexcept
{
    // 44100 Hz at 100 grains per second gives 441 samples. A frequency of 0 gives infinity, which
    // the next test turns into 1.
    const auto period = sampleRate / (double)grainFreq;

    if (!std::isfinite (period) || period < 1.0)
        return 1;

    // The cap keeps the cast within int and leaves room for process() to add a fade of up to half
    // the period.
    return (int)juce::jmin (period, 1.0e9);
}

int grainStretchFade (int period, bool hard) noexcept
{
    // A period of 441 gives 44 samples when hard, else 220. Integer division makes very short
    // periods fade over 0 samples, a plain cut.
    return hard ? period / 10 : period / 2;
}
} // namespace

//==============================================================================
double GrainStretcher::readStepFor (float stretch) noexcept
{
    if (stretch >= 99.9f)
        return 0.0;

    // Each 20 units of stretch halve the speed: 0 gives 1, 20 gives 0.5 and 40 gives 0.25.
    return std::pow (32.0, -(double)stretch / 100.0);
}

float GrainStretcher::fadeGain (float x) noexcept
{
    static const float table[16] = {0.0f,         0.104528463f, 0.207911691f, 0.309016994f,
                                    0.406736643f, 0.5f,         0.587785252f, 0.669130606f,
                                    0.743144825f, 0.809016994f, 0.866025404f, 0.913545458f,
                                    0.951056516f, 0.978147601f, 0.994521895f, 1.0f};

    // For example, x = 0.5 lands at 7.5, halfway between entries 7 and 8, so about 0.706.
    const auto position = juce::jlimit (0.0f, 1.0f, x) * 15.0f;

    // At x = 1 the next entry would be a 17th: the last entry is the value there.
    const auto index = juce::jmin ((int)position, 14);
    const auto fraction = position - (float)index;
    return table[index] + (table[index + 1] - table[index]) * fraction;
}

//==============================================================================
void GrainStretcher::copyGrain (juce::AudioBuffer<float>& audio, int destination, int sourceStart, int count,
                                int fadeLength) const noexcept
{
    const auto sourceLength = source.getNumSamples();
    const auto audioLength = audio.getNumSamples();

    if (sourceStart < 0 || sourceStart >= sourceLength || destination >= audioLength)
        return;

    // Clips the grain to what is left of both the source and the buffer.
    const auto copied = juce::jmin (count, sourceLength - sourceStart, audioLength - destination);
    const auto faded = juce::jmin (fadeLength, copied);

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        auto* out = audio.getWritePointer (channel, destination);
        const auto* in = source.getReadPointer (channel, sourceStart);

        for (int q = 0; q < faded; ++q)
        {
            // Divides by the full fade length, not the clipped one, so a grain cut off by the end
            // keeps its slope. A zero length never gets here.
            const auto x = (float)q / (float)fadeLength;
            out[q] = out[q] * fadeGain (1.0f - x) + in[q] * fadeGain (x);
        }

        for (int q = faded; q < copied; ++q)
            out[q] = in[q];
    }
}

void GrainStretcher::process (juce::AudioBuffer<float>& audio, const Settings& settings)
{
    const auto numSamples = audio.getNumSamples();
    const auto numChannels = audio.getNumChannels();

    if (numSamples <= 0 || numChannels <= 0)
        return;

    source.setSize (numChannels, numSamples, false, false, true);

    for (int channel = 0; channel < numChannels; ++channel)
        source.copyFrom (channel, 0, audio, channel, 0, numSamples);

    const auto rate = settings.sampleRate;
    auto period = grainStretchPeriod (rate, settings.grainFreq);
    auto fade = grainStretchFade (period, settings.hard);
    auto step = readStepFor (settings.stretch);

    double readPosition = 0.0;
    int countdown = 0;
    auto previousFade = fade;

    for (int i = 0; i < numSamples; ++i)
    {
        // Grains start exactly one period apart: with 441 set at sample 0, the count is down to 1
        // after sample 440 and sample 441 starts the next grain.
        if (countdown >= 2)
        {
            --countdown;
        }
        else
        {
            const auto start = (int)juce::jmin (std::floor (readPosition), (double)numSamples);
            // The extra fade samples form the tail under the next grain's fade-in. That tail is
            // only as long as the previous grain's fade, hence the smaller of the two.
            copyGrain (audio, i, start, fade + period, juce::jmin (previousFade, fade));
            previousFade = fade;
            countdown = period;
        }

        if (settings.stretchPerSample != nullptr)
            step = readStepFor (settings.stretchPerSample[i]);

        readPosition += step;

        if (settings.grainFreqPerSample != nullptr)
        {
            // A new period leaves the running countdown alone, so it applies from the next grain
            // on.
            period = grainStretchPeriod (rate, settings.grainFreqPerSample[i]);
            fade = grainStretchFade (period, settings.hard);
        }
    }
}
