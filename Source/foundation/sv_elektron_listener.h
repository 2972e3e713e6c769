#pragma once

//==============================================================================
/**
    What the Elektron device manager tells about the hardware sampler: connection changes, port
    changes and the device's tempo. Every call arrives on the message thread, from the last
    registered listener to the first.

    It sits here, below both, so that the services that follow the device (the audition tempo)
    need not link the device code. The manager names it ElektronDeviceManager::ElektronListener.
    A listener removes itself from the manager before it is destroyed; the manager never deletes
    one, hence no virtual destructor.
*/
class ElektronDeviceListener
{
public:
    /** A connection attempt has begun (the device is starting). */
    virtual void elektronConnectionStarted() = 0;

    /** The device answered as the instrument and is connected. */
    virtual void elektronConnected() = 0;

    /** The device is disconnected (also when a connection attempt failed). */
    virtual void elektronDisconnected() = 0;

    /** A port scan found other ports than before.

        @param elektronPortPresent  an input port that may be the instrument is there
        @param deviceConnected      the device is connected after the scan
        @param preferredPortsFound  the scan started a connection to the ports used last
    */
    virtual void elektronMidiPortsChanged (bool elektronPortPresent, bool deviceConnected,
                                           bool preferredPortsFound) = 0;

    /** A tempo read gave a new value, or the device turned out to have no tempo (tempoSupported
        false, bpm 9.0).
    */
    virtual void elektronTempoChanged (bool tempoSupported, double bpm) = 0;

protected:
    ElektronDeviceListener() = default;
    ~ElektronDeviceListener() = default;
    ElektronDeviceListener (const ElektronDeviceListener&) = default;
    ElektronDeviceListener& operator= (const ElektronDeviceListener&) = default;
};
