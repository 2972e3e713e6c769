#pragma once

//==============================================================================
/**
    Hears the host tempo that a connected DAW plug-in reports, as the audition tempo takes it from
    the remote preview player.

    The player calls it on the message thread when a state report it accepts carries a tempo
    other than the one before; holding back small drifts is the listener's business.
*/
class DawTempoListener
{
public:
    virtual ~DawTempoListener() = default;

    /** The plug-in reported a new host tempo (always a finite number). */
    virtual void dawTempoChangeReceived (double bpm) = 0;
};
