#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sv
{

/**
    The device's end of a pair of loopback MIDI ports: it publishes "NAME.in" (what the device
    sends; the program's MIDI input NAME) and "NAME.out" (what it receives; the program's MIDI
    output NAME) as listening UNIX sockets, takes any number of connections on each, and runs
    them all on one thread of its own.

    Every SysEx message that arrives on a connection of NAME.out goes to the frame handler, on
    that thread; whatever is sent goes to every connection of NAME.in. A port can be made to
    refuse connections while its file stays (as a port another program holds), or be unplugged
    (its file removed and its connections closed).

    All members may be called from any thread, the handler's own included.
*/
class LoopbackMidiDevice
{
public:
    using Bytes = std::vector<juce::uint8>;

    /** The two ports, named from the program's side: the input carries what the device sends. */
    enum class Port
    {
        input,
        output
    };

    /** Called on the device's thread with each complete SysEx (F0 to F7) received. */
    using FrameHandler = std::function<void (const Bytes& sysEx)>;

    LoopbackMidiDevice();

    /** Stops, removing the socket files. */
    ~LoopbackMidiDevice();

    /** Publishes both ports of the device named deviceName in the folder and starts listening.
        A socket file left behind by a device that has gone is replaced; a port that answers is not.
        @returns false with the reason in error when a port cannot be published
    */
    bool start (const juce::File& folder, const juce::String& deviceName, FrameHandler handler,
                juce::String& error);

    /** Closes every connection, stops listening and removes both socket files. The handler is
        not running once this returns. Calling it from the handler is not allowed.
    */
    void stop();

    //==============================================================================
    /** Sends the bytes to every connection of the input port, after delayMs when above 0.
        Connections made before the bytes leave receive them.
    */
    void send (Bytes bytes, int delayMs = 0);

    /** While on, the port's file stays but nothing can connect to it; connections already made stay. */
    void setRefusing (Port port, bool shouldRefuse);

    /** Removes the port's file and closes its connections; it stays gone until the device is restarted. */
    void unplug (Port port);

    /** Connections currently open on the port. */
    int getNumConnections (Port port) const;

private:
    class IoThread;

    std::unique_ptr<IoThread> thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopbackMidiDevice)
};

} // namespace sv
