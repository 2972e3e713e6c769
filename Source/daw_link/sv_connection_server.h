#pragma once

#include "sv_connection_agent.h"

#include <juce_core/juce_core.h>

#include <memory>

//==============================================================================
/**
    Listens on a loopback port and hands each accepted connection to a new SvConnectionAgent.

    Use it in place of juce::InterprocessConnectionServer, whose connections read with JUCE's
    unguarded reader (see SvConnectionAgent). It listens on 127.0.0.1 only.

    Subclasses must call stop() in their destructor, since the listening thread calls
    createConnectionObject().
*/
class SvConnectionServer : private juce::Thread
{
public:
    SvConnectionServer();
    ~SvConnectionServer() override;

    /** Starts listening on 127.0.0.1 at portNumber, or at a free port when portNumber is 0.
        Stops any previous listener first.
        @returns true if the port could be opened
    */
    bool beginWaitingForSocket (int portNumber);

    /** Stops listening. Agents made so far are not touched. */
    void stop();

    /** The port being listened on, or -1 when not listening. */
    int getBoundPort() const noexcept;

protected:
    /** Called on the listening thread for each accepted connection. Return a new agent that your
        code owns and deletes (for instance kept in an OwnedArray, under a lock of yours), or
        nullptr to refuse the connection. The agent's connectionMade() follows on the message
        thread.
    */
    virtual SvConnectionAgent* createConnectionObject() = 0;

private:
    std::unique_ptr<juce::StreamingSocket> listener;
    mutable juce::CriticalSection listenerLock;

    void run() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvConnectionServer)
};
