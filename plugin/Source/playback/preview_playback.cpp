/*
 * Turns one decoded preview into output, adding it sample by sample into a block that other
 * sources may already have written to. render() takes the host's state first, then either plays
 * freely from the stored position or derives that position from the host's beat position, and both
 * paths end in renderSamples(). State and gain ramp work as a pair: a stopped or paused playback
 * keeps sounding until its ramp ends, so callers change the state at once and let later blocks
 * finish the fade. setSampleRate() must come before rendering, because the ramp length, the
 * duration and the beat arithmetic depend on it.
 */
#include "preview_playback.h"

#include <cmath>
#include <cstdint>

namespace
{
// Rounds to the nearest integer, ties to even, as the default floating-point mode does.
int64_t roundToEven (double value) noexcept
{
    return (int64_t)std::nearbyint (value);
}

// Values beyond this cannot be a sample index or a sample count; clamping before the
// integer conversion keeps extreme host positions from overflowing.
constexpr double indexLimit = 1.0e15;

double clampIndex (double value) noexcept
{
    return juce::jlimit (-indexLimit, indexLimit, value);
}
} // namespace

//==============================================================================
bool HostTransport::hasUsableGrid() const noexcept
{
    // The metre is checked as well as the tempo because the bar length divides by the denominator
    // and the loop length divides by the bar length.
    return std::isfinite (bpm) && bpm > 0.0 && timeSigNumerator > 0 && timeSigDenominator > 0 &&
           std::isfinite (ppqPosition);
}

//==============================================================================
PreviewPlayback::PreviewPlayback (SharedAudioBuffer audioToPlay) : audio (std::move (audioToPlay)) {}

int PreviewPlayback::getNumSamples() const noexcept
{
    return audio != nullptr ? audio->getNumSamples() : 0;
}

void PreviewPlayback::setSampleRate (double newSampleRate) noexcept
{
    if (!std::isfinite (newSampleRate) || newSampleRate <= 0.0)
        return;

    // The duration assumes one preview sample per output sample, so it is measured at the host's
    // rate: 88200 samples last 2 s at 44100 Hz, where the ramp is 882 samples.
    sampleRate = newSampleRate;
    duration = getNumSamples() / newSampleRate;

    // SmoothedValue::reset sets the ramp length and lands the value on its target.
    gain.reset ((int)std::floor (newSampleRate * 0.02));
}

void PreviewPlayback::fadeOut() noexcept
{
    // The ramp starts from the present gain, so a fade-out that interrupts a fade-in does not
    // jump.
    gain.setTargetValue (0.0f);
}

void PreviewPlayback::fadeIn() noexcept
{
    gain.setTargetValue (1.0f);
}

void PreviewPlayback::start (bool fade) noexcept
{
    if (state == playing)
        return;

    state = playing;

    if (fade)
        fadeIn();
    else
        gain.setCurrentAndTargetValue (1.0f);
}

void PreviewPlayback::stop() noexcept
{
    if (state == stopped)
        return;

    // Unlike paused, this state is not resumed by setHostPlaying(); only start() leaves it.
    state = stopped;
    fadeOut();
}

void PreviewPlayback::pauseWithFade() noexcept
{
    if (state != playing)
        return;

    state = paused;
    fadeOut();
}

void PreviewPlayback::setHostPlaying (bool hostIsPlaying) noexcept
{
    // Only a change of transport acts, so a preview paused by a note-on while the host runs stays
    // paused until the host stops and starts again.
    if (hostIsPlaying == hostPlaying)
        return;

    hostPlaying = hostIsPlaying;

    if (hostIsPlaying && state == paused)
    {
        state = playing;
        fadeIn();
    }
    else if (!hostIsPlaying && state == playing)
    {
        state = paused;
        fadeOut();
    }
}

void PreviewPlayback::restartGainRampFromSilence() noexcept
{
    // The target has to drop to 0 first: with a target already at 1, setting it to 1 again would
    // start no ramp.
    gain.setCurrentAndTargetValue (0.0f);
    gain.setTargetValue (1.0f);
}

//==============================================================================
double PreviewPlayback::getLoopLengthInBeats (double durationSeconds, double bpm, int numerator,
                                              int denominator) noexcept
{
    if (!std::isfinite (bpm) || bpm <= 0.0 || numerator <= 0 || denominator <= 0 ||
        !std::isfinite (durationSeconds))
        return 0.0;

    // Beats are quarter notes whatever the denominator: 6/8 gives 6 / 8 * 4 = 3 per bar.
    const auto beatsPerBar = (double)numerator / (double)denominator * 4.0;
    const auto barSeconds = beatsPerBar / bpm * 60.0;
    const auto tolerance = barSeconds * 0.01;
    const auto needed = durationSeconds + tolerance;

    if (barSeconds > needed)
        return beatsPerBar;

    if (2.0 * barSeconds > needed)
        return 2.0 * beatsPerBar;

    const auto groupSeconds = 4.0 * barSeconds;

    // The smallest whole number of four-bar groups that is longer than the preview
    // plus the tolerance, as for the shorter loops.
    const auto groups = std::floor (needed / groupSeconds) + 1.0;
    // For example, 9 s at 120 bpm in 4/4: a bar is 2 s, needed is 9.02 s and a group is 8 s, so
    // floor(1.13) + 1 = 2 groups, or 32 beats.
    return groups * 4.0 * beatsPerBar;
}

void PreviewPlayback::render (juce::AudioBuffer<float>& block, const HostTransport& host) noexcept
{
    // Both values are taken before the early return: applyBeatOffsetFor() relies on the tempo, and
    // a paused preview could not resume if the host's start were noticed only while sounding.
    tempo = host.bpm;
    setHostPlaying (host.isPlaying);

    if (block.getNumSamples() <= 0 || (state != playing && !gain.isSmoothing()))
        return;

    // A host that reports no usable tempo or metre cannot give a bar grid: play freely
    // rather than divide by zero.
    if (hostPlaying && host.hasUsableGrid() && sampleRate > 0.0 && getNumSamples() > 0)
        renderSynchronised (block, host);
    else
        renderSamples (block, 0, block.getNumSamples());
}

void PreviewPlayback::renderSynchronised (juce::AudioBuffer<float>& block, const HostTransport& host) noexcept
{
    const auto loopBeats =
        getLoopLengthInBeats (duration, tempo, host.timeSigNumerator, host.timeSigDenominator);

    if (loopBeats <= 0.0)
    {
        renderSamples (block, 0, block.getNumSamples());
        return;
    }

    const auto numSamples = (int64_t)getNumSamples();
    const auto samplesPerBeat = 60.0 / tempo * sampleRate;
    // fmod keeps the sign of its input, so a host position before zero (pre-roll) gives a negative
    // h.
    const auto h = std::fmod ((double)beatOffset + host.ppqPosition, loopBeats);

    // The modulo repeats a preview shorter than its loop. With 44100 samples at 44100 Hz and 120
    // bpm, h = 3 beats is sample 66150, which becomes 22050.
    auto target = roundToEven (clampIndex (h * samplesPerBeat)) % numSamples;

    if (target < 0)
        target += numSamples;

    // One sample of drift is left alone: correcting it would click for nothing.
    if (std::abs ((int64_t)position - target) > 1)
        position = (int)target;

    // The loop can end partway through a repeat of the preview, so its end is worked out from
    // beats and not from the preview's length.
    const auto samplesToLoopEnd = roundToEven (clampIndex ((loopBeats - h) * samplesPerBeat));
    const auto blockLength = block.getNumSamples();

    if (samplesToLoopEnd < (int64_t)blockLength)
    {
        // With 100 samples left in a 512-sample block, 100 are played from the old position and
        // 412 from sample 0.
        const auto first = (int)juce::jmax ((int64_t)0, samplesToLoopEnd);
        renderSamples (block, 0, first);
        position = 0;
        renderSamples (block, first, blockLength - first);
    }
    else
    {
        renderSamples (block, 0, blockLength);
    }
}

void PreviewPlayback::renderSamples (juce::AudioBuffer<float>& block, int startOffset, int count) noexcept
{
    if (count <= 0 || (state != playing && !gain.isSmoothing()) || audio == nullptr)
        return;

    const auto numSamples = audio->getNumSamples();
    const auto numSourceChannels = audio->getNumChannels();
    const auto numOutputs = juce::jmin (2, block.getNumChannels());

    if (numSamples <= 0 || numSourceChannels <= 0 || numOutputs <= 0)
        return;

    const float level = numSourceChannels == 1 ? monoLevel : 1.0f;
    // A mono source feeds both outputs; of a source with more channels, only the first two are
    // read.
    const float* sources[2] = {audio->getReadPointer (0),
                               audio->getReadPointer (numSourceChannels > 1 ? 1 : 0)};
    float* outputs[2] = {block.getWritePointer (0), numOutputs > 1 ? block.getWritePointer (1) : nullptr};
    // Under a running host the preview repeats even when looping is off, since it has to fill the
    // bar grid.
    const bool mayWrap = hostPlaying || looping;

    for (int i = 0; i < count; ++i)
    {
        const auto g = gain.getNextValue();

        if (position >= 0 && position < numSamples)
        {
            const auto offset = startOffset + i;

            for (int ch = 0; ch < numOutputs; ++ch)
                outputs[ch][offset] += g * level * sources[ch][position];
        }

        // Position and ramp advance even when nothing is added, so a negative position counts up
        // in silence to 0, and one past the end wraps or ends after a single sample.
        ++position;

        if (position >= numSamples)
        {
            if (mayWrap)
            {
                position = 0;
            }
            else
            {
                // Only a playing preview pauses: a stopped one that runs out during its
                // fade-out must stay stopped, or a host start would resume it.
                if (state == playing)
                    state = paused;

                // Ends any ramp still running. With the state no longer playing, the next render()
                // then returns early instead of continuing a fade past the end.
                gain.setCurrentAndTargetValue (1.0f);
                return;
            }
        }
    }
}

//==============================================================================
void PreviewPlayback::applyBeatOffsetFor (int requestedPosition, bool reset) noexcept
{
    if (reset || sampleRate <= 0.0 || !std::isfinite (tempo) || tempo <= 0.0)
    {
        beatOffset = 0;
        return;
    }

    const auto beatsPerSample = 1.0 / sampleRate / 60.0 * tempo;
    // The 0.2 lets a preview slightly short of a whole beat count as complete: 15.9 beats become
    // 16.
    const auto wholeBeats = (int64_t)std::floor (clampIndex (getNumSamples() * beatsPerSample + 0.2));

    if (wholeBeats <= 0)
    {
        beatOffset = 0;
        return;
    }

    const auto requestedBeat = (int64_t)std::floor (clampIndex (requestedPosition * beatsPerSample));
    const auto playingBeat = (int64_t)std::floor (clampIndex (position * beatsPerSample));

    // The playing beat already includes the old offset, so that is removed to find the host's own
    // beat; for 16 beats, playing beat 1 with offset 12 gives -11, wrapped to 5.
    auto hostBeat = playingBeat - beatOffset;

    if (hostBeat < 0)
        hostBeat += wholeBeats;

    // Both beats are reduced to their four-beat group before subtracting, so the shift is a
    // multiple of 4. With the host on beat 5 and beat 10 requested, it is 4 * (2 - 1) = 4, and
    // playback lands on beat 9, keeping its place within the group.
    auto groupShift = 4 * (requestedBeat / 4 - hostBeat / 4);

    if (groupShift < 0)
        groupShift += wholeBeats;

    // beatOffset takes effect when the next synchronised block computes its target; position is
    // not moved here.
    beatOffset = (int)(groupShift % wholeBeats);
}
