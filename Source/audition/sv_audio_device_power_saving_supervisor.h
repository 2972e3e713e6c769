#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <zel/zel_multi_async_updater.h>

#include <atomic>
#include <set>

//==============================================================================
/**
    Keeps the audio device open only while something needs it, so that an idle application does
    not keep the sound card (and the machine) awake.

    Anything that needs the device (a player, by its address) registers as a user; when the last
    user has gone the device is closed, and it is reopened for the next user. Users come and go
    from any thread: each change is queued and applied on the message thread in the order the
    calls were made, so a removeUser() that follows an addUser() always wins.

    While the supervisor is disabled it records users but never touches the device. It starts
    disabled; the application enables it where the user's settings allow power saving.

    Create and destroy it on the message thread, before and after every user.
*/
class AudioDevicePowerSavingSupervisor
{
public:
    //==============================================================================
    /** Told on the message thread after the supervisor may have opened or closed the device. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The device may have been opened or closed. */
        virtual void audioDeviceMayHaveChanged() = 0;
    };

    //==============================================================================
    /** The device manager must outlive the supervisor. */
    explicit AudioDevicePowerSavingSupervisor (juce::AudioDeviceManager& deviceManager);

    /** Drops the changes not yet applied. Message thread. */
    ~AudioDevicePowerSavingSupervisor();

    //==============================================================================
    /** Queues the registration of a user and then a device update. Any thread. The address
        only identifies the user: it is never dereferenced.
    */
    void addUser (const void* user);

    /** Queues the removal of a user and then a device update. Any thread. */
    void removeUser (const void* user);

    /** Queues a change of the enabled state and then a device update. Any thread. */
    void setEnabled (bool shouldBeEnabled);

    //==============================================================================
    /** Whether the supervisor may open and close the device (as of the last applied change). */
    bool isEnabled() const noexcept { return enabled.load(); }

    /** Whether the address is a registered user (as of the last applied change). Message thread. */
    bool isUser (const void* user) const;

    /** The number of registered users (as of the last applied change). Message thread. */
    int getNumUsers() const;

    //==============================================================================
    /** Adds a listener. Message thread. */
    void addListener (Listener* listener);

    /** Removes a listener. Message thread. */
    void removeListener (Listener* listener);

private:
    //==============================================================================
    void updateDevice();

    juce::AudioDeviceManager& deviceManager;
    std::atomic<bool> enabled{false}; // written on the message thread only
    std::set<const void*> users;      // message thread only
    juce::Array<Listener*> listeners; // message thread only

    // Declared last so that it goes first: no queued change runs on a half-destroyed object.
    zel::MultiAsyncUpdater queue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDevicePowerSavingSupervisor)
};
