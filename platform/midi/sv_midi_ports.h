#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

namespace sv
{

/**
    An open MIDI input: an instrument's port through ALSA, or a loopback port.

    Complete messages (SysEx from F0 to F7, at most MidiStreamParser::maxSysExBytes long; longer
    ones are dropped and logged) reach the callback given when it was opened, on the port's own
    thread, between start() and stop(). The callback's source argument is the JUCE input for an
    ALSA port and nullptr for a loopback port.

    Stop the port (or delete it) before the callback goes away.
*/
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;

    /** The name and identifier it was opened with, as the port lists show them. */
    virtual juce::MidiDeviceInfo getDeviceInfo() const = 0;

    /** Starts delivering messages. */
    virtual void start() = 0;

    /** Stops delivering messages; returns once the callback is no longer running.

        It waits for a callback under way to return: never call it (nor delete the port) while
        holding a lock that the callback takes, or both wait for ever. Take the port out from
        under the lock and stop it after releasing the lock.
    */
    virtual void stop() = 0;
};

/**
    An open MIDI output: an instrument's port through ALSA, or a loopback port.

    sendMessageNow() may be called from any thread. A loopback output has no background thread
    (nothing is scheduled on it): its thread calls are kept only so that both kinds are driven alike.
*/
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    /** The name and identifier it was opened with, as the port lists show them. */
    virtual juce::MidiDeviceInfo getDeviceInfo() const = 0;

    /** Sends the message's bytes at once. A loopback output whose other end has gone drops
        them and logs it.
    */
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;

    virtual void startBackgroundThread() = 0;
    virtual void stopBackgroundThread() = 0;
    virtual bool isBackgroundThreadRunning() const = 0;
};

/**
    Lists and opens the MIDI ports the program can use: JUCE's ALSA MIDI ports, and the loopback
    ports of $SONIVAULT_MIDI_LOOPBACK_DIR (only when the variable is set).

    JUCE names an ALSA port by its sequencer address ("24-0"), which can change when the instrument
    is plugged in again; the lists give ALSA ports an identifier that stays, made of the client's
    and the port's names, so that a stored choice of port still finds it. Opening maps it back.

    A loopback port is a UNIX-domain stream socket carrying raw MIDI bytes. A device named NAME
    publishes "NAME.in" (listed as the MIDI input NAME: what the device sends) and "NAME.out"
    (the MIDI output NAME: what it receives); the port's identifier is the file name. A loopback
    port is listed while its file is there, and is gone when its file is.

    The lists may be read from any thread; JUCE's own ALSA lists are best read on the message thread.
*/
struct MidiPorts
{
    /** ALSA inputs first, then the loopback inputs sorted by name. */
    static juce::Array<juce::MidiDeviceInfo> getAvailableInputs();

    /** ALSA outputs first, then the loopback outputs sorted by name. */
    static juce::Array<juce::MidiDeviceInfo> getAvailableOutputs();

    /** Opens the input with this identifier (one of getAvailableInputs()).
        @returns nullptr when there is no such port or it cannot be opened (another program holds
                 it, or a loopback port's device does not accept the connection)
    */
    static std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                                     juce::MidiInputCallback* callback);

    /** Opens the output with this identifier (one of getAvailableOutputs()).
        @returns nullptr when there is no such port or it cannot be opened
    */
    static std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier);

    //==============================================================================
    /** JUCE's ALSA ports with identifiers that stay: "alsa:" + client name + ":" + port name, and
        " #2", " #3"… for the second and later ports of the same names, in JUCE's order. The
        client name of a port comes from clientNameOf (given JUCE's identifier); a port whose
        client has no name keeps JUCE's identifier.
    */
    static juce::Array<juce::MidiDeviceInfo>
    withStableAlsaIdentifiers (const juce::Array<juce::MidiDeviceInfo>& juceList,
                               const std::function<juce::String (const juce::String& juceIdentifier)>& clientNameOf);

    //==============================================================================
    /** The loopback folder, or an invalid file when $SONIVAULT_MIDI_LOOPBACK_DIR is not set. */
    static juce::File getLoopbackFolder();

    /** Where a device named NAME publishes what it sends ("NAME.in") and what it receives ("NAME.out"). */
    static juce::File getLoopbackInputFile (const juce::File& folder, const juce::String& deviceName);
    static juce::File getLoopbackOutputFile (const juce::File& folder, const juce::String& deviceName);
};

} // namespace sv
