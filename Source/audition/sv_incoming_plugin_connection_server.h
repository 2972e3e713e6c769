#pragma once

#include <daw_link/sv_connection_agent.h>
#include <daw_link/sv_connection_server.h>
#include <foundation/sv_message_manager.h>

#include <zel/zel_multi_async_updater.h>

class IncomingPluginConnectionServer;

//==============================================================================
/**
    One connection to the announcement port: a DAW plug-in instance that has just started, which
    sends one "pluginStarted" message and disconnects.

    Made by IncomingPluginConnectionServer on its listening thread and owned by it; every
    callback runs on the message thread. When the connection ends the agent disconnects and asks
    its server to delete it.
*/
class IncomingPluginConnectionAgent : public SvConnectionAgent
{
public:
    /** The bus and the server must outlive the agent (the server deletes it). */
    IncomingPluginConnectionAgent (SimpleMessageManager& bus, IncomingPluginConnectionServer& server);

    /** Disconnects without notification. */
    ~IncomingPluginConnectionAgent() override;

protected:
    //==============================================================================
    /** Disconnects and hands the agent back to its server for deletion. */
    void connectionLost() override;

    /** Announcements have nothing worth logging: does nothing. */
    void logMessage (int level, const juce::String& text) override;

    /** No sound is expected here: the buffer is dropped. */
    void audioReceived (std::unique_ptr<juce::AudioBuffer<float>> buffer, double sampleRate, int midiRoot,
                        bool restartSample) override;

    /** Posts message 5 for a "pluginStarted" tree (its properties are not read); any other tree
        is ignored.
    */
    void valueTreeReceived (const juce::ValueTree& tree) override;

private:
    SimpleMessageManager& messageBus;
    IncomingPluginConnectionServer& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IncomingPluginConnectionAgent)
};

//==============================================================================
/**
    The application's announcement port: a DAW plug-in instance that has just started connects
    to 127.0.0.1 on this port and sends "pluginStarted", which becomes message 5 on the message
    bus, so the application can look for the new instance without waiting for its folder
    watcher.

    It listens from construction, on 127.0.0.1 only, at getAnnouncementPort(). When the port
    cannot be opened (another copy of the application holds it) nothing is reported and the
    application runs on without announcements; isListening() tells.

    Connections are accepted on the listening thread and read by the link's own guarded reader:
    a peer that breaks the framing, announces an oversized frame or sends a malformed payload is
    disconnected, and the server keeps serving. At most maxConnections connections are held at
    once; further ones are refused until some have ended.

    Create and destroy it on the message thread.
*/
class IncomingPluginConnectionServer : public SvConnectionServer
{
public:
    /** The bus message posted for each announcement (no content). */
    using PluginStartedMessage = SimpleMessageManager::MessageNoContent<5>;

    /** The environment variable that moves the announcement port, for tests; the plug-in reads
        the same variable.
    */
    static constexpr const char* portVariableName = "SONIVAULT_ANNOUNCE_PORT";

    /** The most connections held at once: an announcement lasts one message, so more than a few
        at a time means a peer is holding connections open.
    */
    static constexpr int maxConnections = 32;

    //==============================================================================
    /** Starts listening at getAnnouncementPort(). The bus must outlive the server. */
    explicit IncomingPluginConnectionServer (SimpleMessageManager& bus);

    /** Stops listening, then deletes every connection (each waits at most 1000 ms for its
        reading thread) without notification.
    */
    ~IncomingPluginConnectionServer() override;

    //==============================================================================
    /** The announcement port: SONIVAULT_ANNOUNCE_PORT when it holds a port number from 1 to
        65535, else 19280.
    */
    static int getAnnouncementPort();

    /** Whether the port was opened. */
    bool isListening() const noexcept { return listening; }

    /** The number of connections currently held. Any thread. */
    int getNumConnections() const;

protected:
    /** Makes an agent for an accepted connection and keeps it, or refuses the connection when
        maxConnections are already held. Listening thread.
    */
    SvConnectionAgent* createConnectionObject() override;

private:
    //==============================================================================
    friend class IncomingPluginConnectionAgent;

    /** Deletes an agent whose connection has ended, once its callback has returned. */
    void connectionEnded (IncomingPluginConnectionAgent* agent);

    SimpleMessageManager& messageBus;
    bool listening = false;

    mutable juce::CriticalSection agentsLock; // guards agents
    juce::OwnedArray<IncomingPluginConnectionAgent> agents;

    // Declared last so that it goes first: no queued deletion runs on a half-destroyed server.
    zel::MultiAsyncUpdater deletions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IncomingPluginConnectionServer)
};
