#pragma once

//==============================================================================
/**
    What a connected hardware sampler tells about its tempo, as the audition tempo hears it from
    the Elektron device manager.

    The manager calls these on its own threads (MIDI input among them); an implementation that
    keeps message-thread state must hand the calls over to the message thread itself.
*/
class ElektronTempoListener
{
public:
    virtual ~ElektronTempoListener() = default;

    /** A device that sends its tempo is connected. */
    virtual void elektronTempoAvailable() = 0;

    /** The device that sent its tempo is gone. */
    virtual void elektronTempoGone() = 0;

    /** A tempo report of the device.

        @param hasTempo  false when the device says it has no tempo to offer any more
        @param bpm       the device's tempo; meaningful only when hasTempo is true, and taken
                         from the device as it is (it may be out of range or not a number)
    */
    virtual void elektronTempoMessage (bool hasTempo, double bpm) = 0;
};
