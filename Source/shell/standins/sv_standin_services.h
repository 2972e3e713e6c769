#pragma once

#include <api/product_information_database.h>
#include <audition/sv_elektron_tempo_listener.h>
#include <api/sv_api.h>
#include <collections/sv_advanced_product_database.h>
#include <collections/sv_collections.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_archive_database.h>
#include <foundation/sv_startup_class_interface.h>
#include <foundation/z_backup_agent.h>
#include <network/curl_manager.h>
#include <network/curl_worker_thread.h>

#include <foundation/sv_message_manager.h>
#include <foundation/sv_thread_pool.h>
#include <foundation/z_file_logger.h>
#include <svsdk/sv_tag_manager.h>
#include <zel/zel_app_options.h>

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <mutex>

/*
    Stand-ins for the long-lived services that are not built yet.

    Each class carries the name and the constructor inputs of the service it stands for, so that
    the start-up agents already pass what the real service takes, and offers only what the agents,
    the session cycle and the status lamps ask of it. A stand-in does no real work: it becomes
    ready at once and keeps no data.

    When a service arrives, its stand-in is deleted from here and the README beside this file, and
    the agents include the real header instead; the agent list stays as it is.
*/

//==============================================================================
/**
    Stand-in for the hardware sampler link (its room: Source/elektron): it lists the MIDI ports
    once and again whenever the audio device manager announces a change, and talks to no device.
*/
class ElektronDeviceManager : private juce::ChangeListener
{
public:
    /** Told about the devices; the stand-in finds none, so it never calls the device events.
        The tempo events are those of ElektronTempoListener, empty unless overridden.
    */
    class ElektronListener : public ElektronTempoListener
    {
    public:
        ~ElektronListener() override = default;
        virtual void deviceConnected() = 0;
        virtual void deviceIdentified() = 0;
        virtual void deviceDisconnected() = 0;
        virtual void deviceCapabilitiesChanged (bool canReceiveSamples, bool canSendSamples,
                                                bool canBrowseProjects) = 0;
        virtual void transferFinished() = 0;

        void elektronTempoAvailable() override {}
        void elektronTempoGone() override {}
        void elektronTempoMessage (bool, double) override {}
    };

    explicit ElektronDeviceManager (juce::AudioDeviceManager& deviceManager);
    ~ElektronDeviceManager() override;

    int getNumScans() const noexcept { return numScans; }

    /** 0 while no device is connected; 1 and 2 are the connected states. */
    int getState() const noexcept { return state; }

    /** Adds a listener of every event, once. Any thread. */
    void addListener (ElektronListener* listener);
    void removeListener (ElektronListener* listener);

    /** Adds a listener of the tempo events only (the audition tempo), once. Any thread. */
    void addListener (ElektronTempoListener* listener) { tempoListeners.add (listener); }
    void removeListener (ElektronTempoListener* listener) { tempoListeners.remove (listener); }

    /** The tempo events, as the device input would deliver them, on the calling thread. The
        stand-in has no device input: only tests call these.
    */
    void sendTempoAvailable();
    void sendTempoGone();
    void sendTempoMessage (bool hasTempo, double bpm);

private:
    juce::AudioDeviceManager& audioDeviceManager;
    int numScans = 0;
    int state = 0;
    juce::ListenerList<ElektronListener, juce::Array<ElektronListener*, juce::CriticalSection>> listeners;
    juce::ListenerList<ElektronTempoListener, juce::Array<ElektronTempoListener*, juce::CriticalSection>>
        tempoListeners;

    void scanMidiDevices();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    JUCE_DECLARE_NON_COPYABLE (ElektronDeviceManager)
};
