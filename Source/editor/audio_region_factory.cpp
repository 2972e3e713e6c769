/*
 * Turns "region" trees into AudioRegion objects for one lane. Both ways of making a region end in
 * createRegion(), which adds the track's current timing and transpose; createNewRegion() first
 * fills a fresh tree with a source and a length.
 */
#include "audio_region_factory.h"

AudioRegionFactory::AudioRegionFactory (AudioRegionSession* sessionToUse, AudioLaneTrack* trackToUse)
    : session (sessionToUse), track (trackToUse)
{
}

AudioRegionFactory::~AudioRegionFactory() = default;

std::unique_ptr<EditorRegion> AudioRegionFactory::createRegion (juce::ValueTree state, juce::UndoManager*)
{
    if (! state.hasType (RegionIds::region))
        return {};

    if (track == nullptr)
        return std::make_unique<AudioRegion> (state, session);

    return std::make_unique<AudioRegion> (state, session, track->getRegionTiming(), track->getTranspose());
}

std::unique_ptr<EditorRegion> AudioRegionFactory::createNewRegion (juce::UndoManager* undoManager)
{
    juce::ValueTree state (RegionIds::region);
    auto length = placeholderLength;

    if (track != nullptr)
    {
        state.setProperty (AudioRegionIds::sourceUuid, track->getSourceUuid().toDashedString(), nullptr);

        if (const auto audio = track->getSourceAudio())
        {
            const auto& timebase = audio->getSpec().timebase;

            // Both values must be positive, since the sample rate divides and a zero tempo would
            // give a length of zero. For example, 96000 samples at 48000 Hz last 2 seconds, which
            // at tempo 120 is 2 * 120 / 60 = 4 beats.
            if (timebase.tempo > 0.0 && timebase.sampleRate > 0.0)
                length = (double) audio->getNumSamples() / timebase.sampleRate * timebase.tempo / 60.0;
            else
                length = track->getSourceLengthInBeats();
        }
    }
    else
    {
        state.setProperty (AudioRegionIds::sourceUuid, juce::Uuid::null().toDashedString(), nullptr);
    }

    // Written without an undo manager, so filling in the new tree adds no undo step.
    state.setProperty (RegionIds::length, length, nullptr);
    return createRegion (state, undoManager);
}
