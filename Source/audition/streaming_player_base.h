#pragma once

#include "sv_audio_device_power_saving_supervisor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

//==============================================================================
/**
    What the streaming player needs of the player component that shows a sound's waveform and
    plays it on the application's device: a format manager for the formats the subclass
    registers, a way to hand over the sound once it can be read, and the three questions the
    component asks before it starts playing and before it deletes a player that was told to stop.

    The component polls isReadyToPlay() before it starts the transport, calls
    stopBackgroundWork() when it is told to stop and delete itself, and deletes the player only
    once canBeDeleted() answers true.
*/
class StreamingPlayerBase
{
public:
    StreamingPlayerBase (juce::AudioDeviceManager& deviceManagerToUse,
                         AudioDevicePowerSavingSupervisor& supervisorToUse)
        : deviceManager (deviceManagerToUse), supervisor (supervisorToUse)
    {
    }

    virtual ~StreamingPlayerBase() = default;

    /** Whether the transport may start now. Message thread. */
    virtual bool isReadyToPlay() = 0;

    /** Asks every thread of the player to end. Message thread. */
    virtual void stopBackgroundWork() = 0;

    /** Whether no thread of the player runs any more. Message thread. */
    virtual bool canBeDeleted() = 0;

protected:
    /** Installs the sound: the component owns both from now on and plays the reader on the audio
        thread. A null reader only frees thumbnailSource. Message thread.
    */
    virtual void setReader (juce::AudioFormatReader* reader, juce::InputSource* thumbnailSource) = 0;

    juce::AudioDeviceManager& deviceManager;
    AudioDevicePowerSavingSupervisor& supervisor;
    juce::AudioFormatManager formatManager;

    JUCE_DECLARE_NON_COPYABLE (StreamingPlayerBase)
};
