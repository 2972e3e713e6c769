#include "sv_onset_tracker.h"

#include <aubio/aubio.h>

#include <cstdint>

namespace
{
/*
    aubio's detector settings, chosen on synthesised kicks, snares, hats and clicks so that each
    hit gives exactly one onset, close enough to its attack for a 1/64-beat grid at 180 BPM:

    - "hfc" (high-frequency content) reacts to the broadband attack that every drum hit and click
      has, and hardly to the decay of a noise hat or snare, which retrigger the flux and phase
      methods (up to twice as many onsets as hits on a kick, snare and hat pattern).
    - A hop of about 3 ms (128 frames at 44.1 kHz) with a window four hops long: with twice that
      hop a quarter of the 20 ms clicks of a click track went unnoticed. The timing error stays
      near 2 ms; aubio compensates its own look-ahead delay in the positions it reports, which can
      therefore lie a little before a hit at the very start of the stream.
    - The peak-picking threshold 0.3 sits above the ripple of a noise hat's decay yet below the
      softest hit of a pattern (a hat 20 dB under the kick).
    - The shortest gap between onsets is the creator's (30 ms in the analysis): shorter than a
      1/16 note at 240 BPM (62 ms), longer than the rattle of one hit's attack.
    - Blocks quieter than -70 dBFS give no onsets, so fades and dither stay silent.
*/
constexpr const char* onsetMethod = "hfc";
constexpr float onsetThreshold = 0.3f;
constexpr float onsetSilenceDb = -70.0f;

/** About 3 ms: 64 frames up to 40 kHz, 128 at 44.1 and 48 kHz, 256 at 96 kHz. */
int getOnsetHopSize (int sampleRate) noexcept
{
    int hop = 64;

    while (hop < 4096 && sampleRate >= hop * 2 * 320)
        hop *= 2;

    return hop;
}
} // namespace

struct OnsetTracker::Detector
{
    Detector (int rate, double shortestGapMs)
    {
        const auto hopSize = (uint_t)getOnsetHopSize (rate);
        onset = new_aubio_onset (onsetMethod, 4 * hopSize, hopSize, (uint_t)rate);
        input = new_fvec (hopSize);
        output = new_fvec (1);

        if (onset != nullptr)
        {
            aubio_onset_set_threshold (onset, onsetThreshold);
            aubio_onset_set_silence (onset, onsetSilenceDb);
            aubio_onset_set_minioi_ms (onset, (smpl_t)shortestGapMs);
        }
    }

    ~Detector()
    {
        if (onset != nullptr)
            del_aubio_onset (onset);

        if (input != nullptr)
            del_fvec (input);

        if (output != nullptr)
            del_fvec (output);
    }

    bool isValid() const noexcept { return onset != nullptr && input != nullptr && output != nullptr; }

    aubio_onset_t* onset = nullptr;
    fvec_t* input = nullptr;
    fvec_t* output = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Detector)
};

OnsetTracker::OnsetTracker (int rate, int channels, int trackerMode, double shortestGapMs)
    : sampleRate (rate), numChannels (channels), mode (trackerMode)
{
    if (rate < 1 || channels < 1 || trackerMode != 1 || !(shortestGapMs >= 0.0))
        return;

    detector = std::make_unique<Detector> (rate, shortestGapMs);

    if (!detector->isValid())
        detector.reset();
    else
        hop.resize ((size_t)getOnsetHopSize (rate));
}

OnsetTracker::~OnsetTracker() = default;

bool OnsetTracker::isValid() const noexcept
{
    return detector != nullptr;
}

bool OnsetTracker::hasFailed() const noexcept
{
    return detector == nullptr || failed;
}

void OnsetTracker::reset()
{
    if (detector != nullptr)
        aubio_onset_reset (detector->onset);

    hopFill = 0;
    framesFed = 0;
    complete = false;
    failed = false;
    onsets.clear();
}

void OnsetTracker::process (const float* const* channels, int numFrames)
{
    if (detector == nullptr)
        return;

    if (complete || channels == nullptr)
    {
        failed = true;
        return;
    }

    const auto gain = 1.0f / (float)numChannels;

    for (int i = 0; i < numFrames; ++i)
    {
        float sum = 0.0f;

        for (int c = 0; c < numChannels; ++c)
            sum += channels[c][i];

        hop[(size_t)hopFill++] = sum * gain;

        if (hopFill == (int)hop.size())
            processHop();
    }
}

void OnsetTracker::inputComplete()
{
    if (detector == nullptr || complete)
        return;

    // The detector reports an onset only some hops after its attack; silence pushes the last
    // ones out. The extra frames lie past the end of the stream and add no onsets of their own.
    const auto flushFrames =
        (juce::int64)aubio_onset_get_delay (detector->onset) + 5 * (juce::int64)hop.size();
    const auto stopAt = framesFed + flushFrames;

    while (framesFed < stopAt)
    {
        while (hopFill < (int)hop.size())
            hop[(size_t)hopFill++] = 0.0f;

        processHop();
    }

    complete = true;
}

void OnsetTracker::processHop()
{
    for (size_t i = 0; i < hop.size(); ++i)
        detector->input->data[i] = hop[i];

    aubio_onset_do (detector->onset, detector->input, detector->output);
    framesFed += (juce::int64)hop.size();
    hopFill = 0;

    if (detector->output->data[0] <= 0.0f)
        return;

    // aubio reports unsigned positions less its delay; one in the first hops would wrap around.
    auto position = (juce::int64)aubio_onset_get_last (detector->onset);

    if (position > framesFed)
        position -= (juce::int64)1 << (8 * sizeof (uint_t));

    onsets.push_back (juce::jmax ((juce::int64)0, position));
}
