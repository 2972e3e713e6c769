/*
 * Holds the arithmetic of grain playback: the resampler turns input frames into output frames at a
 * given ratio, and the free functions work out grain weights, length, travel and start. The
 * resampler keeps its state between calls, so a stream may be split over several blocks if the
 * caller moves its input on by the returned count. The free functions keep no state.
 */
#include <engine/voice/sample_oscillator.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

int SampleOscResampler::process (float* left, float* right, int frames, const float* inputLeft,
                                 const float* inputRight, int inputFrames, double ratio) noexcept
{
    const int channels = inputRight != nullptr ? 2 : 1;
    // The lower limit keeps the division by ratio below finite; the upper one bounds the input
    // frames taken per output frame.
    ratio = std::isfinite (ratio) ? std::clamp (ratio, 1.0e-6, SampleOsc::maxRatio) : 1.0;
    int taken = 0;

    for (int i = 0; i < frames; ++i)
    {
        phase += ratio;
        float carry[2]{};

        while (phase >= 1.0)
        {
            phase -= 1.0;
            // g is the share of this output step left after the input frame arrived, from 0 up to
            // but not including 1.
            const auto g = static_cast<float> (phase / ratio);
            // With no input at all the index is -1 and the last value is held, so the difference
            // is 0.
            const int at = std::min (taken, inputFrames - 1);

            for (int c = 0; c < channels; ++c)
            {
                const float* input = c == 0 ? inputLeft : inputRight;
                const float value = at >= 0 && input != nullptr ? input[at] : last[c];
                const float difference = value - last[c];
                last[c] = value;
                next[c] += difference * g - difference;
                const float q = (g * g - g) * difference * 0.25f;
                current[c] += q;
                carry[c] -= q;
            }

            if (taken < inputFrames)
                ++taken;
        }

        left[i] = current[0];

        if (right != nullptr)
            right[i] = current[channels - 1];

        for (int c = 0; c < channels; ++c)
        {
            // Output lags by this two-stage shift: at ratio 1 from a reset state, output frame 2
            // is input frame 0.
            current[c] = next[c] + last[c];
            next[c] = carry[c];
        }
    }

    return taken;
}

namespace SampleOsc
{
int32_t mappingIndex (int32_t mappingRow, int32_t mappingCount) noexcept
{
    return mappingRow >= 1 && mappingRow <= mappingCount ? mappingRow - 1 : -1;
}

float levelTarget (float mix) noexcept
{
    if (!(mix > 0.0f))
        return 0.0f;

    return mix >= 1.0f ? 1.0f : mix * mix;
}

void grainWeights (double h, double equalPower, float& incoming, float& outgoing) noexcept
{
    h = std::isnan (h) ? 0.0 : std::clamp (h, 0.0, 1.0);
    const double w = (3.0 - 2.0 * h) * h * h;
    double a = w, b = 1.0 - w;

    if (equalPower > 0.0)
    {
        // Zero at both ends of the fade; at h = 0.5 and equalPower 100 it adds 0.207, so both
        // weights are about 0.707.
        const double bump = (h - h * h) * (h - h * h) * equalPower * 0.03312;
        a += bump;
        b += bump;
    }

    incoming = static_cast<float> (a);
    outgoing = static_cast<float> (b);
}

double grainLength (double size, double scale, double minimum) noexcept
{
    // Without this test, std::min would turn NaN into 1.5, the longest grain.
    if (std::isnan (size))
        return minimum;

    return std::max (minimum, scale * std::exp (std::min (1.5, size) * 9.2103405));
}

double grainStep (double speed, double unityRatio, double tempoFactor) noexcept
{
    // Speed 0.75 gives one times unityRatio, 1 gives twice, 0 twice backwards.
    return (speed * 4.0 - 2.0) * unityRatio * tempoFactor;
}

double deGlitchPeriod (double sampleRate, double rootKey, double zoneTune) noexcept
{
    // Key 69 untuned at 44100 Hz gives about 200.5 frames, two periods of 440 Hz.
    return 2.0 * sampleRate * std::exp (-2.101178439 - (rootKey - zoneTune) * 0.05776226505);
}

double alignToPeriod (double target, double position, double period) noexcept
{
    if (!(period > 0.0))
        return target;

    const double periods = (target - position) / period;
    // floor keeps this at or behind target even when target lies before position; a tie goes to
    // behind.
    const double behind = position + std::floor (periods) * period;
    const double ahead = behind + period;
    return target - behind <= ahead - target ? behind : ahead;
}

int64_t framePosition (double position, int64_t startFrame, int64_t endFrame) noexcept
{
    position = std::isnan (position) ? 0.0 : std::clamp (position, 0.0, 1.0);
    const double frame = std::floor (static_cast<double> (endFrame - startFrame) * position + static_cast<double> (startFrame));
    // The bounds are sorted because startFrame may lie after endFrame, and std::clamp needs them
    // in order.
    return static_cast<int64_t> (std::clamp (frame, static_cast<double> (std::min (startFrame, endFrame)),
                                             static_cast<double> (std::max (startFrame, endFrame))));
}
} // namespace SampleOsc

} // namespace OndrelEngine
