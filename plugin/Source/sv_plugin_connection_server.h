#pragma once

#include "sv_plugin_command_handler.h"

#include <daw_link/sv_connection_agent.h>
#include <daw_link/sv_connection_server.h>

#include <juce_events/juce_events.h>

#include <atomic>

class ConnectionServer;

//==============================================================================
/**
    One application connected to a plug-in instance.

    It hands the application's messages to the command handler (the processor), which decides
    whether this client is the one allowed to steer playback (the active client: the one that
    last sent audio). Every connected client gets a "serverState" every 2000 ms; the processor
    sends "position" reports to the active client only, through sendPositionReport().

    Everything here runs on the message thread. The server owns its agents.
*/
class SvServerAgent : public SvConnectionAgent, private juce::Timer
{
public:
    /** Made by the server's accept thread; starts the 2000 ms server-state timer. */
    SvServerAgent (SvPluginCommandHandler&, ConnectionServer&);

    /** Stops the timer and closes the connection without a connectionLost() call. The handler
        must have been told (releaseAgent) before: the destructor does not touch it.
    */
    ~SvServerAgent() override;

    //==============================================================================
    /** Sends a "serverState" tree filled from the handler. Message thread. */
    void sendServerState();

    /** Sends a "position" report with the play position and the peak since the last report.
        Message thread.
    */
    void sendPositionReport (int position, float peak);

    /** Stops the server-state timer (used when the agent is retired). */
    void stopSendingState() { stopTimer(); }

protected:
    //==============================================================================
    void connectionLost() override;
    void logMessage (int level, const juce::String& text) override;
    void audioReceived (std::unique_ptr<juce::AudioBuffer<float>> buffer, double sampleRate, int midiRoot,
                        bool restartSample) override;
    void valueTreeReceived (const juce::ValueTree& tree) override;

private:
    void timerCallback() override;

    SvPluginCommandHandler& handler;
    ConnectionServer& server;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvServerAgent)
};

//==============================================================================
/**
    The plug-in instance's listening socket: accepts applications on a free port of 127.0.0.1
    (never any other interface) and keeps one SvServerAgent per connection.

    The agent list is changed under its lock (the accept thread appends, the message thread
    removes); getNumAgents() reads its length without the lock, as a display value.
*/
class ConnectionServer : public SvConnectionServer
{
public:
    /** The handler receives every client's commands; it must outlive the server. */
    explicit ConnectionServer (SvPluginCommandHandler&);

    /** Stops listening, then tells the handler about and deletes every agent, last first. */
    ~ConnectionServer() override;

    /** Starts listening on a free loopback port. There is no retry after a failure.
        @returns true when listening; getBoundPort() then gives the port
    */
    bool start();

    /** True once start() succeeded. */
    bool isListening() const noexcept { return listening; }

    /** The number of connected clients (no lock: a display value). */
    int getNumAgents() const noexcept { return numAgents.load(); }

    /** True when the agent is in the list. Message thread. */
    bool contains (const SvServerAgent*) const;

    /** Takes a lost agent out of the list, tells the handler and deletes the agent once the
        callback that reported the loss has returned. Message thread.
    */
    void retireAgent (SvServerAgent*);

protected:
    SvConnectionAgent* createConnectionObject() override;

private:
    SvPluginCommandHandler& handler;
    juce::OwnedArray<SvServerAgent, juce::CriticalSection> agents;
    juce::OwnedArray<SvServerAgent> retired; // lost agents waiting to be deleted; message thread
    std::atomic<int> numAgents{0};
    bool listening = false;

    void deleteRetiredAgents();

    JUCE_DECLARE_WEAK_REFERENCEABLE (ConnectionServer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionServer)
};
