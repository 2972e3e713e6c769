#pragma once

#include "audio_region.h"
#include "region_factory.h"

//==============================================================================
/**
    What an audio lane asks of the track it lies on: the item the track plays and the format its
    regions count in. The track implements it; it must outlive the factories it is given to.
    Message thread only.
*/
class AudioLaneTrack
{
public:
    virtual ~AudioLaneTrack() = default;

    /** The track's source item; the null uuid when it has none. */
    virtual juce::Uuid getSourceUuid() const = 0;

    /** The track's loaded source audio, or null while none has arrived. */
    virtual EditorAudio::Ptr getSourceAudio() const = 0;

    /** The source's length in beats, for audio that carries no tempo of its own. */
    virtual double getSourceLengthInBeats() const = 0;

    /** The output sample rate and the tempo (times the track's tempo multiplier) regions count in. */
    virtual SessionTimebase getRegionTiming() const = 0;

    /** Semitones the track adds to its regions' own pitch. */
    virtual double getTranspose() const = 0;
};

//==============================================================================
/**
    Makes the audio regions of a track's lane, bound to the session (handed to every region) and
    the track; owns neither. Message thread.
*/
class AudioRegionFactory : public RegionFactory
{
public:
    /** The length a new region gets while the track holds no audio yet. */
    static constexpr double placeholderLength = 1.0 / 1024.0;

    /** Both may be null: regions without a session never load audio, and without a track they
        count at AudioRegion's default timing and play no item.
    */
    AudioRegionFactory (AudioRegionSession* session, AudioLaneTrack* track);
    ~AudioRegionFactory() override;

    /** An AudioRegion on a "region" tree (null for any other tree), with the track's timing and
        transpose. The region takes the session's undo manager: the one passed is not used.
    */
    std::unique_ptr<EditorRegion> createRegion (juce::ValueTree state, juce::UndoManager* undoManager) override;

    /** An AudioRegion on a new "region" tree that plays the track's item from its start: as long
        as the track's audio (in beats at the audio's tempo, or the source's length in beats when
        the audio has no tempo), or placeholderLength while the track holds no audio.
    */
    std::unique_ptr<EditorRegion> createNewRegion (juce::UndoManager* undoManager) override;

    AudioRegionSession* getSession() const noexcept { return session; }
    AudioLaneTrack* getTrack() const noexcept { return track; }

private:
    AudioRegionSession* session = nullptr;
    AudioLaneTrack* track = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioRegionFactory)
};
