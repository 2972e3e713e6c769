#pragma once

#include "sv_audio_device_power_saving_supervisor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

//==============================================================================
/**
    Plays one sound on the application's audio device without the loop editor: a temporary
    audio file (FilePlayer) or a preview that is still downloading (a subclass that fills its
    reader as the bytes arrive).

    The audition player installs one at a time, calls play(), and gets rid of it with
    stopAndDelete(): the player stops, lets go of the device and its display, asks the subclass
    to end its background work, and deletes itself once the subclass reports that nothing runs
    any more. Nobody else deletes a player once stopAndDelete() has been called.

    What the user sees is a separate component (LightweightPlayerView in the user interface),
    attached through setDisplay(): it draws the waveform and the play cursor, and a click on it
    seeks and plays through seekAndPlay().

    Threads: everything here runs on the message thread, the audio callback aside, which runs
    on the device's thread inside the framework's source player and transport. The player is a
    user of the power-saving supervisor for its whole life, so the device stays open while it
    exists. The device manager and the supervisor must outlive it.
*/
class LightweightPlayer : public juce::MultiTimer, private juce::ChangeListener
{
public:
    //==============================================================================
    /** The timers of a player. The play cursor's timer belongs to the display. */
    enum TimerId
    {
        startWhenReadyTimer = 1, // polls isReadyToPlay() after play()
        deleteWhenDoneTimer = 2  // polls canBeDeleted() after stopAndDelete()
    };

    static constexpr int startWhenReadyIntervalMs = 50;
    static constexpr int deleteWhenDoneIntervalMs = 500;

    //==============================================================================
    /** Told on the message thread whenever the transport starts or stops. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** @param playing  the transport's playing state when the change was handled */
        virtual void lightweightPlayerChanged (LightweightPlayer& player, bool playing) = 0;
    };

    //==============================================================================
    /**
        What draws a player's sound. Called on the message thread.

        The source given to soundArrived() may read data the player owns (a download's memory
        block), so a display must have stopped every read through it when playerReleased()
        returns.
    */
    class Display
    {
    public:
        virtual ~Display() = default;

        /** The player has a sound: the source reads it for drawing; ownership passes. A user's
            file comes as a RegularFileInputSource, whose reader is best made by
            createRegularFileReader() so that it stops where the file's audio does.
        */
        virtual void soundArrived (std::unique_ptr<juce::InputSource> thumbnailSource) = 0;

        /** The player no longer shows anything (stopAndDelete() or destruction): drop the
            source and forget the player, which detaches the display before this returns.
        */
        virtual void playerReleased() = 0;
    };

    //==============================================================================
    /** Makes a silent player without a sound and registers it as a user of the device. */
    LightweightPlayer (juce::AudioDeviceManager& deviceManager, AudioDevicePowerSavingSupervisor& supervisor);

    /** Leaves the device (waiting for an audio block in progress), releases the display and
        gives the device up. Message thread.
    */
    ~LightweightPlayer() override;

    //==============================================================================
    /** Starts playing as soon as isReadyToPlay() answers true, checked every 50 ms. */
    void play();

    /** Stops, and cancels a play() still waiting. A player that was already stopped is rewound
        to the start: pressing stop twice goes back to the beginning.
    */
    void stop();

    /**
        Stops as stop() does, then leaves the device and the display, ends the background work
        and deletes the player once canBeDeleted(), checked every 500 ms. Call it once, instead
        of deleting the player; the listeners hear nothing more.
    */
    void stopAndDelete();

    /** Whether the transport plays. */
    bool isPlaying() const;

    /** Moves to a position (in the transport's samples, limited to its length) and plays from
        there at once. Does nothing without a sound.
    */
    void seekAndPlay (juce::int64 position);

    //==============================================================================
    /** Adds a listener unless it is there already. */
    void addListener (Listener* listener);

    /** Removes a listener; it is not called again once this returns. */
    void removeListener (Listener* listener);

    /** Attaches the display, or none. A sound that is already there is handed to it at once.
        One display at a time; the one attached before is told nothing.
    */
    void setDisplay (Display* newDisplay);

    //==============================================================================
    /** The audition volume, linear; the audio callback reads it lock-free. Any thread. */
    void setGain (float newGain) noexcept { sourcePlayer.setGain (newGain); }

    float getGain() const noexcept { return sourcePlayer.getGain(); }

    //==============================================================================
    /** Whether a sound has been set; an empty sound counts. */
    bool hasSound() const noexcept { return readerSource != nullptr; }

    /** Whether the sound turned out to be unreadable: nothing will ever play. */
    bool isUnreadable() const noexcept { return unreadable; }

    /** Where the transport reads next, in its own samples (the device's rate once it runs). */
    juce::int64 getNextReadPosition() const;

    /** The sound's length in the transport's samples; 0 without a sound. Positions of the
        display and of seekAndPlay() are in these samples, so they stay right when the device
        runs at another rate than the sound.
    */
    juce::int64 getTotalLength() const;

    /** The sound's length in its own sample frames; 0 without a sound. */
    double getLengthInSamples() const noexcept { return lengthInSamples; }

    double getLengthInSeconds() const noexcept { return lengthInSeconds; }

    /** The sound's own sample rate; 0 without a sound. */
    double getSampleRate() const noexcept { return sampleRate; }

    /** Whether stopAndDelete() has been called. */
    bool isBeingDeleted() const noexcept { return deleting; }

    //==============================================================================
    /** Runs the timers of TimerId. Called by the timers; public so that tests can run a check
        at a chosen moment. Timer 2 may delete the player.
    */
    void timerCallback (int timerId) override;

    //==============================================================================
    /** Whether playback may start: the sound is there, or enough of it. */
    virtual bool isReadyToPlay() = 0;

    /** Asks the subclass's threads to end; must not wait for them. */
    virtual void stopBackgroundWork() = 0;

    /** Whether every thread of the subclass has ended, so that the player may be deleted. */
    virtual bool canBeDeleted() = 0;

protected:
    //==============================================================================
    /**
        Installs the sound: the transport plays the reader (rewound, stopped) on the device and
        the display receives the source for drawing. A null reader changes nothing (the source
        is freed). Message thread.
    */
    void setReader (std::unique_ptr<juce::AudioFormatReader> reader,
                    std::unique_ptr<juce::InputSource> thumbnailSource);

    /** Records that the sound could not be read, so the display says so instead of waiting. */
    void setUnreadable() noexcept { unreadable = true; }

    /** Takes the sound off the device and the display and frees it; a subclass calls it before
        it frees what the reader or the display's source read from. Safe to call again.
    */
    void releaseSound();

    /** The formats the subclass reads its sound with; it registers them. */
    juce::AudioFormatManager formatManager;

private:
    //==============================================================================
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** Takes the player off its display and the device, and stops listening to the transport. */
    void leaveDisplayAndDevice();
    void releaseDisplay();

    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;

    AudioDevicePowerSavingSupervisor& supervisor;
    juce::AudioDeviceManager& deviceManager;

    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    juce::AudioTransportSource transport;
    juce::AudioSourcePlayer sourcePlayer;
    bool onDevice = false;

    Display* display = nullptr;
    std::unique_ptr<juce::InputSource> pendingThumbnailSource; // kept until a display takes it

    double lengthInSamples = 0.0;
    double lengthInSeconds = 0.0;
    double sampleRate = 0.0;
    bool unreadable = false;
    bool deleting = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LightweightPlayer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LightweightPlayer)
};

//==============================================================================
/**
    Plays a local audio file in any of the framework's basic formats (WAV, AIFF, FLAC, Ogg
    Vorbis, MP3). The file is read when the player is made; a file that no format reads leaves
    the player silent and unreadable.

    With deleteWhenDone the file is a temporary copy that the player deletes when it goes; a
    failure to delete it is logged as a warning.
*/
class FilePlayer : public LightweightPlayer
{
public:
    FilePlayer (juce::AudioDeviceManager& deviceManager, AudioDevicePowerSavingSupervisor& supervisor,
                const juce::File& file, bool deleteWhenDone);

    ~FilePlayer() override;

    /** True: the whole file is there. */
    bool isReadyToPlay() override { return true; }

    /** Nothing runs in the background. */
    void stopBackgroundWork() override {}

    /** True: nothing runs in the background. */
    bool canBeDeleted() override { return true; }

    const juce::File& getFile() const noexcept { return file; }

private:
    const juce::File file;
    const bool deleteWhenDone;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilePlayer)
};
