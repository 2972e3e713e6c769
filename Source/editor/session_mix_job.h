#pragma once

#include "editor_audio.h"
#include "editor_types.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class GrowingAudio;

//==============================================================================
/**
    The front of a session's mix that can be played before the mix is rendered: a stretch still
    being made whose frames are, sample for sample, the first frames of the mix that will be
    rendered once it is complete. Empty (null audio) when the session has none.
*/
struct ProvisionalMix
{
    /** The growing audio; its first numFrames frames (once ready) are the mix's. */
    std::shared_ptr<const GrowingAudio> audio;

    /** How many of the growing audio's frames are the mix's: at most the mix's length. */
    int numFrames = 0;

    /** The gain the mix applies to them (the track's volume): each mix sample is the growing
        sample times this gain, rounded once.
    */
    float gain = 1.0f;

    /** The key of the mix job that will render the complete mix (SessionMixJob::getKey()). */
    juce::int64 mixKey = 0;
};

/** How a mix made now follows the front of a ProvisionalMix. */
enum class ProvisionalContinuation
{
    none,        ///< it is made of something else
    sameFrames,  ///< it holds the front's frames unchanged: playback goes on in it seamlessly
    scaledFrames ///< it holds them scaled down (the stretch peaked above 1): the same sound, quieter
};

//==============================================================================
/**
    One render of the session's mixdown: the tracks that take part, the length of the mix and the
    timebase it is rendered at, and the rendered result.

    The session makes the job on the render thread while that thread holds the message-thread
    lock, filling it with detached copies of its tracks (mute and solo already applied to them),
    so that render() can run afterwards without any lock while the live tracks go on changing.
    The session then accepts the job, again under the lock, and the render thread destroys it.

    The job only knows its tracks through the Track interface, so the mix itself does not depend
    on how a track renders.
*/
class SessionMixJob
{
public:
    //==============================================================================
    /** What the job needs of a track taking part in the mix. The job owns these objects. */
    class Track
    {
    public:
        virtual ~Track() = default;

        /** The item the track plays; its text form goes into the job key. */
        virtual juce::Uuid getSourceUuid() const = 0;

        /** Not loading, with an audio source and at least one region. */
        virtual bool isUsed() const = 0;

        /** The track's "mute" as the job sees it (solo applied). */
        virtual bool isMuted() const = 0;

        /** The highest AudioSourceKind of the track's audio (0 without regions). */
        virtual int getMaxSourceKind() const = 0;

        /** Adds the track's audible audio into the mix. Runs on the render thread, no lock. */
        virtual void renderInto (EditorAudio& mix) = 0;
    };

    /** Mixes longer than this are refused (they would need hundreds of megabytes of memory):
        the render gives no audio.
    */
    static constexpr double maxLengthSeconds = 900.0;

    //==============================================================================
    /** A job over the beats 0 .. lengthInBeats (a negative length counts as 0), no tracks yet. */
    SessionMixJob (double lengthInBeats, const SessionTimebase& timebase);

    /** Appends a track; the tracks render in the order they were added. Null is ignored. */
    void addTrack (std::unique_ptr<Track> track);

    int getNumTracks() const noexcept { return (int)tracks.size(); }

    /** The track at an index, or null outside 0 .. getNumTracks() - 1. */
    Track* getTrack (int index) const noexcept;

    /** The mix span in beats: always starting at 0. */
    juce::Range<double> getRange() const noexcept { return range; }

    const SessionTimebase& getTimebase() const noexcept { return timebase; }

    //==============================================================================
    /** A 64-bit hash of the source uuids of the tracks, in track order: equal keys mean the mix
        is made of the same items in the same places.
    */
    juce::int64 getKey() const;

    /** The key a job of tracks with these source uuids, in track order, has. */
    static juce::int64 makeKey (const std::vector<juce::Uuid>& trackSourceUuids);

    /**
        Renders the mix: a silent two-channel EditorAudio of the mix length, at the job's
        timebase and of the highest source kind among the used, unmuted tracks, into which every
        track adds its audio in order. The result is kept in the job and returned.

        @returns null when the sample rate is not positive, the mix is shorter than one sample or
                 longer than maxLengthSeconds
    */
    EditorAudio::Ptr render();

    /** The audio of the last render(), or null. */
    EditorAudio::Ptr getResult() const { return result; }

private:
    //==============================================================================
    juce::Range<double> range;
    SessionTimebase timebase;
    std::vector<std::unique_ptr<Track>> tracks;
    EditorAudio::Ptr result;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionMixJob)
};
