/*
 * Collects the tracks of one mixdown and sums them into a new stereo buffer. Tracks are added
 * first; render() then checks the length, picks the source kind and lets each track add itself in
 * turn. The key is derived from the tracks' source uuids alone, without rendering.
 */
#include "session_mix_job.h"

#include <cmath>
#include <limits>

SessionMixJob::SessionMixJob (double lengthInBeats, const SessionTimebase& timebaseToUse)
    : range (0.0, std::isfinite (lengthInBeats) ? juce::jmax (0.0, lengthInBeats) : 0.0),
      timebase (timebaseToUse)
{
}

void SessionMixJob::addTrack (std::unique_ptr<Track> track)
{
    if (track != nullptr)
        tracks.push_back (std::move (track));
}

SessionMixJob::Track* SessionMixJob::getTrack (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, getNumTracks()) ? tracks[(size_t)index].get() : nullptr;
}

juce::int64 SessionMixJob::getKey() const
{
    std::vector<juce::Uuid> uuids;

    for (auto& track : tracks)
        uuids.push_back (track->getSourceUuid());

    return makeKey (uuids);
}

juce::int64 SessionMixJob::makeKey (const std::vector<juce::Uuid>& trackSourceUuids)
{
    juce::String text;

    for (const auto& uuid : trackSourceUuids)
        text << uuid.toString();

    return text.hashCode64();
}

EditorAudio::Ptr SessionMixJob::render()
{
    // Cleared first, so a refused render leaves no older result behind.
    result.reset();

    // Written as a negation so that a NaN rate is refused too.
    if (!(timebase.sampleRate > 0.0))
        return {};

    const auto numSamples = beatsToSamples (timebase, range.getLength());

    // At 44.1 kHz the cap is 39,690,000 samples; the int check keeps the cast below from
    // overflowing at very high rates.
    if (numSamples < 1 || (double)numSamples > maxLengthSeconds * timebase.sampleRate ||
        numSamples > (juce::int64)std::numeric_limits<int>::max())
        return {};

    int kind = AudioSourceKind::localFile;

    for (auto& track : tracks)
        if (track->isUsed() && !track->isMuted())
            kind = juce::jmax (kind, track->getMaxSourceKind());

    auto mix = EditorAudio::create (2, (int)numSamples, {timebase, 0.0, false},
                                    (AudioSourceKind)juce::jlimit ((int)AudioSourceKind::localFile,
                                                                   (int)AudioSourceKind::noAudioYet, kind));

    // Muted tracks are called too: leaving out what is not audible is up to renderInto().
    for (auto& track : tracks)
        track->renderInto (*mix);

    result = mix;
    return result;
}
