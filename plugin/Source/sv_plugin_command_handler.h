#pragma once

#include <daw_link/sv_daw_link_messages.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

class SvServerAgent;

//==============================================================================
/**
    What the connection server does with the applications' messages: the plug-in's processor
    carries them out. The server and its agents know only this, so they can run without a
    processor.

    Every command names the agent it came from, since only one client at a time (the active
    client, the one that last sent audio) may steer playback; the handler decides which one that
    is. An agent pointer is an identity: the handler must not keep it past releaseAgent().

    Message thread only.
*/
class SvPluginCommandHandler
{
public:
    virtual ~SvPluginCommandHandler() = default;

    /** The state every client is sent every 2000 ms. */
    virtual dawlink::ServerState getServerState() const = 0;

    /** A client sent audio to preview: the sender becomes the active client.
        @param buffer             the audio, owned from here on (may be null)
        @param sender             the agent it came from
        @param messageSampleRate  the audio's sample rate
        @param midiRoot           the MIDI note at which the audio plays unpitched
        @param restartSample      play from the start rather than from the current position
    */
    virtual void setAudio (std::unique_ptr<juce::AudioBuffer<float>> buffer, SvServerAgent* sender,
                           double messageSampleRate, int midiRoot, bool restartSample) = 0;

    /** A client sent its playback state (playing, looping, gain...). */
    virtual void applyClientState (SvServerAgent* sender, const dawlink::ClientState& state) = 0;

    /** A client asked for the preview to start again from its beginning. */
    virtual void restartPlayback (SvServerAgent* sender) = 0;

    /** A client moved the play position (in samples of its audio). */
    virtual void setPlaybackPosition (SvServerAgent* sender, int position, bool resetBeatOffset) = 0;

    /** A client is going away: after this call its agent is never named again, and is deleted
        soon.
    */
    virtual void releaseAgent (SvServerAgent* agent) = 0;
};
