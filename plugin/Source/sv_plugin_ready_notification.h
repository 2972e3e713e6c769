#pragma once

#include <daw_link/sv_connection_agent.h>

#include <juce_core/juce_core.h>

//==============================================================================
/**
    The start-up notice: one second after an instance starts, tells the application that a new
    instance exists by sending one "pluginStarted" message to its announcement port on
    127.0.0.1, so the application need not wait for its scan of the port-file folder.

    One attempt, no retry; anything the application might send back is ignored. The port is
    19280 unless the environment variable SONIVAULT_ANNOUNCE_PORT names another (tests use it).
*/
class SendPluginReadyNotification : public juce::Thread, public SvConnectionAgent
{
public:
    /** Creates the notice for a port; call startThread() to send it. */
    explicit SendPluginReadyNotification (int announcePort = getAnnouncePort());

    /** Asks the thread to stop (which cancels a notice not yet sent), waits up to 20 s for it
        and closes the connection.
    */
    ~SendPluginReadyNotification() override;

    /** The announcement port: SONIVAULT_ANNOUNCE_PORT when it holds a port number (1 to 65535),
        else 19280.
    */
    static int getAnnouncePort();

    /** True once the notice went out. */
    bool wasSent() const noexcept { return sent.load(); }

    /** Milliseconds waited before the notice is sent. */
    static constexpr int delayMs = 1000;

    /** Longest wait for the application to accept the connection. */
    static constexpr int connectTimeoutMs = 2000;

protected:
    void logMessage (int, const juce::String&) override {}
    void audioReceived (std::unique_ptr<juce::AudioBuffer<float>>, double, int, bool) override {}
    void valueTreeReceived (const juce::ValueTree&) override {}

private:
    void run() override;

    const int port;
    std::atomic<bool> sent{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SendPluginReadyNotification)
};
