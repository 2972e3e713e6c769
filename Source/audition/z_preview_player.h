#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <zel/zel_multi_async_updater.h>

#include <atomic>
#include <functional>
#include <memory>

//==============================================================================
/**
    A sound handed to a player: the samples and the rate they were made at.

    The render thread makes it and shares it with the players through a shared pointer; nobody
    changes it once it has been handed over, so players read it from any thread without a lock.
    A sound may still be growing: its buffer has its final length, but only the frames below
    getNumReadableFrames() are written yet, and those never change again.
*/
struct PlayerAudio
{
    virtual ~PlayerAudio() = default;

    juce::AudioBuffer<float> buffer;
    double sampleRate = 44100.0;

    /** Applied to every sample as it is played, before any fade: (gain * sample), rounded once. */
    float gain = 1.0f;

    /** True when there is at least one channel and one sample frame to play. */
    bool hasSound() const noexcept { return buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0; }

    /** How many frames from the start may be read now; all of them unless the sound is still
        growing. Rises to the buffer's length and never falls. Any thread, the audio thread too:
        it must neither lock nor allocate.
    */
    virtual int getNumReadableFrames() const noexcept { return buffer.getNumSamples(); }
};

//==============================================================================
/**
    What the loop editor's render thread plays through: the local audition player, which plays
    on the application's audio device, or the remote preview player, which plays inside a DAW
    plug-in. The two are interchangeable.

    The operations are called from the render thread and the message thread. Listener
    notifications are queued from any thread and delivered on the message thread; destroying a
    player drops the ones not yet delivered, so create and destroy players on the message thread.
*/
class Player
{
public:
    //==============================================================================
    /** Receives a player's notifications, always on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The player is now at this sample frame of its current sound. */
        virtual void playPositionChanged (int position) = 0;

        /** The player became available or unavailable, or its connection changed. */
        virtual void playerStateChanged() = 0;

        /** The play state changed; the local player sends 1 when a sound ended without looping. */
        virtual void playStateChanged (int state) = 0;
    };

    //==============================================================================
    /** Creates a player with no sound, no listeners and a rate of 44100. */
    Player() = default;

    /** Drops the notifications not yet delivered. Message thread. */
    virtual ~Player();

    //==============================================================================
    /** Stops playback. */
    virtual void stop() = 0;

    /** Starts or resumes playback of the current sound. */
    virtual void play() = 0;

    /** Plays the current sound from sample frame 0. */
    virtual void playFromStart() = 0;

    /** Whether the sound starts again from frame 0 when it reaches its end. */
    virtual void setLooping (bool shouldLoop) = 0;

    /** Whether this player can play now. */
    virtual bool isAvailable() = 0;

    /**
        Gives the player a new sound.

        @param audio     the sound; null or empty means "no sound"
        @param midiRoot  the MIDI note at which the sound plays at its own pitch
        @param restart   true to start the new sound from its beginning, false to continue at the
                         position the old one had reached
    */
    virtual void setAudio (std::shared_ptr<const PlayerAudio> audio, int midiRoot, bool restart) = 0;

    /**
        Gives the player a sound that holds the current sound's frames from the start on, and
        perhaps more (a growing sound's finished form): playback goes on where it is, without a
        jump or a crossfade. The default is setAudio() with restart false.

        @param fromLevel  the new sound's frames are the current ones times 1 / fromLevel (a
                          copy scaled down, say): the new sound starts at this level and ramps to
                          its own over a fade's length, so no step can be heard; 1 when they are
                          the same frames
    */
    virtual void continueWithAudio (std::shared_ptr<const PlayerAudio> fullerAudio, int midiRoot, float fromLevel)
    {
        juce::ignoreUnused (fromLevel);
        setAudio (std::move (fullerAudio), midiRoot, false);
    }

    /**
        Jumps to a sample frame of the current sound.

        @param resetBeatOffset  only the remote player uses it: clears the bar alignment the
                                plug-in keeps while it follows the host's transport
    */
    virtual void setPosition (int position, bool resetBeatOffset) = 0;

    //==============================================================================
    /** Adds a listener unless it is already there. Any thread. */
    void addListener (Listener* listener);

    /** Removes a listener. Remove it on the message thread: a notification already running on
        that thread may otherwise still reach it.
    */
    void removeListener (Listener* listener);

    //==============================================================================
    /** Stores the output rate; when it changed, records the analytics value "notifySampleRate". */
    void setSampleRate (double newSampleRate);

    /** The output sample rate, 44100 until a device or plug-in reports another. */
    double getSampleRate() const noexcept { return sampleRate.load(); }

    /** Returns the largest output magnitude since the last call and starts again from 0: the
        level meter's way of reading the level. Any thread.
    */
    float takeLevel() noexcept { return level.exchange (0.0f); }

    /** The sound last given to setAudio(), or null. */
    std::shared_ptr<const PlayerAudio> getAudio() const;

protected:
    //==============================================================================
    /** Queues playPositionChanged() for every listener. Any thread but the audio thread. */
    void postPlayPositionChanged (int position);

    /** Queues playerStateChanged() for every listener. Any thread but the audio thread. */
    void postPlayerStateChanged();

    /** Queues playStateChanged() for every listener. Any thread but the audio thread. */
    void postPlayStateChanged (int state);

    /** Remembers the sound last given to setAudio(). */
    void storeAudio (std::shared_ptr<const PlayerAudio> newAudio);

    /** Raises the level to the given magnitude if it is larger. Lock-free: the audio thread's way. */
    void raiseLevel (float magnitude) noexcept;

    /** Largest output magnitude since the level was last taken. */
    std::atomic<float> level{0.0f};

    /** Set by play(), cleared by stop(); the remote player's own record of what it asked for. */
    std::atomic<bool> playing{false};

private:
    //==============================================================================
    void postToListeners (std::function<void (Listener&)> call);

    std::atomic<double> sampleRate{44100.0};

    mutable juce::CriticalSection audioLock; // guards audio; never taken on the audio thread
    std::shared_ptr<const PlayerAudio> audio;

    juce::CriticalSection listenerLock; // guards listeners; not held while they are called
    juce::Array<Listener*> listeners;

    // Declared last so that it goes first: no queued notification outlives the listener list.
    zel::MultiAsyncUpdater callbacks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Player)
};
