#pragma once

#include "sv_audio_device_power_saving_supervisor.h"
#include "z_preview_player.h"
#include "z_sample_player_voice.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

//==============================================================================
/**
    Plays what the user auditions on the application's audio device.

    Eight voices take turns: a new sound goes to a voice that is free, so the old sound fades out
    on its voice while the new one fades in on another. The player keeps the audio device in use
    (through the power-saving supervisor) from its construction and from every play() or
    playFromStart() until, checked every deviceReleaseDelayMs, no voice plays any more.

    Threads: the Player operations come from the render thread and the message thread; the audio
    callback runs on the device's thread and never waits, allocates or posts. It publishes the
    play position and the end of a sound through atomics, and a message-thread timer turns them
    into listener notifications while the player uses the device.

    Create and destroy it on the message thread. The device manager and the supervisor must
    outlive it.
*/
class LocalAuditionPlayer : public Player,
                            public juce::AudioIODeviceCallback,
                            public SamplePlayerController,
                            private juce::ChangeListener,
                            private juce::Timer
{
public:
    /** How long the player keeps the device after a play request before it checks whether it
        still needs it, in milliseconds.
    */
    static constexpr int defaultDeviceReleaseDelayMs = 5241;

    /** How often the play position and the end of a sound are passed on to the listeners. */
    static constexpr int notificationIntervalMs = 20;

    /** The number of voices. */
    static constexpr int numVoices = 8;

    //==============================================================================
    /**
        Registers with the device manager (as audio callback and change listener) and with the
        supervisor as a user of the device.

        @param deviceManager         the application's device manager
        @param supervisor            the application's power-saving supervisor
        @param deviceReleaseDelayMs  the period of the check that gives the device up; tests
                                     shorten it
    */
    LocalAuditionPlayer (juce::AudioDeviceManager& deviceManager,
                         AudioDevicePowerSavingSupervisor& supervisor,
                         int deviceReleaseDelayMs = defaultDeviceReleaseDelayMs);

    /** Unregisters from the device manager (waiting for an audio block in progress) and gives the
        device up. Message thread.
    */
    ~LocalAuditionPlayer() override;

    //==============================================================================
    /** Fades the current voice out; it stops by itself once silent. */
    void stop() override;

    /** Asks for the device and resumes the current voice where it is (fading in), or from frame
        0 at full level at once when it is at the start or had played to its end.
    */
    void play() override;

    /** Asks for the device and plays the current sound from frame 0 at full level at once. */
    void playFromStart() override;

    /** Sounds wrap to frame 0 at their end without a crossfade while this is on. */
    void setLooping (bool shouldLoop) override;

    /** Always true: the local device is always there to fall back to. */
    bool isAvailable() override;

    /**
        Gives the player a new sound (midiRoot is not used here).

        The sound goes to the first voice that is not playing (voice 0 when all play). With
        restart false it continues at the frame the current voice had reached, wrapped into its
        own length, and sounds once the voice plays. The voice that was current fades out and
        lets go of its sound. A null or empty sound fades every voice out and clears the player's
        sound.
    */
    void setAudio (std::shared_ptr<const PlayerAudio> audio, int midiRoot, bool restart) override;

    /** The current voice takes the sound in place: its heads keep their places and fades. */
    void continueWithAudio (std::shared_ptr<const PlayerAudio> audio, int midiRoot, float fromLevel) override;

    /** Moves the current voice to a sample frame with a crossfade. */
    void setPosition (int position, bool resetBeatOffset) override;

    /** Sets the linear output gain, reached over a 0.02 s ramp. Any thread. */
    void setGain (float newGain);

    //==============================================================================
    /** Whether the sounds loop. Any thread. */
    bool isLooping() const noexcept override { return looping.load(); }

    /** Notes the end of the current voice's sound for the listeners (playStateChanged (1)).
        Audio thread.
    */
    void voiceFinished (SamplePlayerVoice& voice) noexcept override;

    /** The index (0 to numVoices - 1) of the voice that plays the current sound. */
    int getCurrentVoiceIndex() const noexcept { return currentVoice.load(); }

    /** One of the voices, for inspection. */
    const SamplePlayerVoice& getVoice (int index) const { return *voices[(size_t)index]; }

    //==============================================================================
    /** Renders all voices, applies the output gain and raises the level. Device thread. */
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;

    /** Takes the device's sample rate and prepares the output gain. Called before the first block
        while no block runs.
    */
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;

    /** Resets the level to 0. */
    void audioDeviceStopped() override;

private:
    //==============================================================================
    /** Passes what the audio thread published on to the listeners, on the message thread. */
    class NotificationPump : public juce::Timer
    {
    public:
        explicit NotificationPump (LocalAuditionPlayer& p) : player (p) {}
        ~NotificationPump() override { stopTimer(); }

        void timerCallback() override { player.passOnNotifications(); }

    private:
        LocalAuditionPlayer& player;
    };

    //==============================================================================
    juce::AudioDeviceManager& deviceManager;
    AudioDevicePowerSavingSupervisor& supervisor;
    const int deviceReleaseDelayMs;

    std::array<std::unique_ptr<SamplePlayerVoice>, numVoices> voices;

    // Control operations take controlLock so that choosing and switching voices happens as one
    // step; the audio thread never takes it and reads currentVoice lock-free.
    juce::CriticalSection controlLock;
    std::atomic<int> currentVoice{0};
    std::atomic<bool> looping{false};

    // The output gain belongs to the audio thread once the device has started; other threads
    // only set the target it moves to.
    juce::dsp::Gain<float> outputGain;
    std::atomic<float> targetGain{1.0f};

    // Published by the audio thread, consumed by the notification pump.
    std::atomic<int> pendingSoundEnds{0};

    // Set while the player counts as a user of the device; changed under controlLock.
    std::atomic<bool> usesDevice{false};

    // Message thread only.
    bool restartAttempted = false;
    int lastNotifiedPosition = 0;
    NotificationPump notificationPump{*this};

    void requestDevice();
    void passOnNotifications();
    SamplePlayerVoice& getCurrentVoice() noexcept { return *voices[(size_t)currentVoice.load()]; }
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LocalAuditionPlayer)
};
