/*
 * Applies each change of users or of the enabled state as a queued call on the message thread, so
 * the user set, the listener list and the device need no lock. Every applied change ends in
 * updateDevice(), which compares the set with the device: no users closes it, at least one reopens
 * it if it is closed. Queries answer from what has been applied, so isUser() may still be false
 * right after addUser().
 */
#include "sv_audio_device_power_saving_supervisor.h"

AudioDevicePowerSavingSupervisor::AudioDevicePowerSavingSupervisor (juce::AudioDeviceManager& manager)
    : deviceManager (manager)
{
}

AudioDevicePowerSavingSupervisor::~AudioDevicePowerSavingSupervisor() = default;

//==============================================================================
void AudioDevicePowerSavingSupervisor::addUser (const void* user)
{
    queue.callOnMessageThread (
        [this, user]
        {
            // The set holds an address once: two addUser() calls with the same address count as
            // one user, and a single removeUser() ends it.
            users.insert (user);
            updateDevice();
        });
}

void AudioDevicePowerSavingSupervisor::removeUser (const void* user)
{
    queue.callOnMessageThread (
        [this, user]
        {
            users.erase (user);
            updateDevice();
        });
}

void AudioDevicePowerSavingSupervisor::setEnabled (bool shouldBeEnabled)
{
    queue.callOnMessageThread (
        [this, shouldBeEnabled]
        {
            // Stored before the update, which returns early while disabled; switching on with no
            // users therefore closes the device in this same call.
            enabled = shouldBeEnabled;
            updateDevice();
        });
}

bool AudioDevicePowerSavingSupervisor::isUser (const void* user) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return users.count (user) > 0;
}

int AudioDevicePowerSavingSupervisor::getNumUsers() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return (int)users.size();
}

//==============================================================================
void AudioDevicePowerSavingSupervisor::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.addIfNotAlreadyThere (listener);
}

void AudioDevicePowerSavingSupervisor::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.removeAllInstancesOf (listener);
}

//==============================================================================
void AudioDevicePowerSavingSupervisor::updateDevice()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!enabled.load())
        return;

    if (users.empty())
    {
        deviceManager.closeAudioDevice();
    }
    else if (deviceManager.getAudioDeviceSetup().outputDeviceName.isNotEmpty() &&
             deviceManager.getCurrentAudioDevice() == nullptr)
    {
        // Reopens the device that was closed, with the set-up it had; a failure leaves the
        // application without sound, as a missing device does, until the next update.
        deviceManager.restartLastAudioDevice();
    }

    // Last to first, so that a listener may remove itself.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* listener = listeners[i])
            listener->audioDeviceMayHaveChanged();
}
