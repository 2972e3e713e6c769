#pragma once

#include <juce_core/juce_core.h>

namespace svtest
{
/** Loopback ports held for a server that another program (or a later part of this one) starts.

    A port found free and then let go can be taken by anything in the meantime, an outgoing
    connection of another test run above all, and the server that was meant to listen on it
    then cannot. Each port here stays bound, without listening, for as long as this object
    lives: no free-port search and no outgoing connection gets it, while a server that binds
    with SO_REUSEADDR, as the program's local API does, can still listen on it.
*/
class ReservedLoopbackPorts
{
public:
    explicit ReservedLoopbackPorts (int count);
    ~ReservedLoopbackPorts();

    ReservedLoopbackPorts (const ReservedLoopbackPorts&) = delete;
    ReservedLoopbackPorts& operator= (const ReservedLoopbackPorts&) = delete;

    const juce::Array<int>& getPorts() const noexcept { return ports; }

    /** The ports as "P1,P2,...", as SONIVAULT_LOOPBACK_API_PORTS takes them. */
    juce::String toText() const;

private:
    juce::Array<int> ports;
    juce::Array<int> sockets;
};
} // namespace svtest
