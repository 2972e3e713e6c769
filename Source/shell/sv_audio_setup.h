#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

//==============================================================================
/**
    Restores the audio device set-up saved for the account, and saves it again whenever it
    changes.

    On construction: registers the "Null Audio" device type with the manager, reads the saved
    set-up from the file and initialises the manager with no inputs and two outputs, from the
    saved "DEVICESETUP" element when the file holds one, otherwise (no file, unreadable XML, any
    other root element) with the default device; a saved device that fails to open falls back to
    the default device too. When still no device is open, as on a machine without a sound card,
    the "Null Audio" output is opened, so playback runs (silently, but paced like a real device)
    anyway.

    Afterwards, every change message from the manager writes the manager's state element to the
    file as an XML document (standard header, lines wrapped at 60 columns, CR LF line ends),
    replacing it. The manager has a state element only once a device was restored from the file
    or chosen explicitly (setAudioDeviceSetup() with treatAsChosenDevice true); before that
    nothing is written. The Null Audio fallback is never treated as chosen, so a saved device that
    is missing today stays in the file for the day it returns.

    Create, use and destroy it on the message thread. The manager must outlive this object.
*/
class SvAudioSetup : private juce::ChangeListener
{
public:
    /**
        Restores the set-up as described above.

        @param deviceManager  a manager that has not been initialised yet
        @param configFile     the saved set-up, normally getDefaultConfigFile(); it need not exist,
                              but its folder must, or the set-up cannot be saved
    */
    SvAudioSetup (juce::AudioDeviceManager& deviceManager, const juce::File& configFile);

    /** Stops listening to the manager; the device keeps running. */
    ~SvAudioSetup() override;

    //==============================================================================
    /**
        The saved set-up of the current account and server: "audio.cfg" in the account data
        folder, so each account keeps its own audio set-up. The folder is created when missing.
    */
    static juce::File getDefaultConfigFile();

    /** The file this object reads and writes. */
    const juce::File& getConfigFile() const noexcept { return configFile; }

private:
    //==============================================================================
    juce::AudioDeviceManager& manager;
    const juce::File configFile;

    void registerNullAudioType();
    void restore();
    void openNullAudioIfNothingIsOpen();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvAudioSetup)
};
