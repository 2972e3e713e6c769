/*
 * Passes each client's messages to the command handler and manages the lifetime of the agents that
 * carry them. createConnectionObject() adds an agent to the locked list, and from then on its
 * timer sends the server state while its receive callbacks call the handler with the agent as
 * sender. A lost connection goes through retireAgent(), which unlists the agent, has the handler
 * release it, and parks it in a second list until a posted message deletes it.
 */
#include "sv_plugin_connection_server.h"

#include <daw_link/sv_daw_link_messages.h>

//==============================================================================
SvServerAgent::SvServerAgent (SvPluginCommandHandler& h, ConnectionServer& s) : handler (h), server (s)
{
    // The timer first fires after a full interval, so it sends nothing during the first 2000 ms.
    startTimer (2000);
}

SvServerAgent::~SvServerAgent()
{
    stopTimer();
    disconnect();
}

void SvServerAgent::sendServerState()
{
    sendValueTree (dawlink::writeServerState (handler.getServerState()));
}

void SvServerAgent::sendPositionReport (int position, float peak)
{
    sendValueTree (dawlink::makePositionReport (position, (double)peak));
}

void SvServerAgent::timerCallback()
{
    sendServerState();
}

void SvServerAgent::connectionLost()
{
    SvConnectionAgent::connectionLost();

    // An agent that has already been taken off the list is not retired a second time.
    if (server.contains (this))
        server.retireAgent (this);
}

void SvServerAgent::logMessage (int, const juce::String&)
{
    // The plug-in keeps no log: it runs inside somebody else's program.
}

void SvServerAgent::audioReceived (std::unique_ptr<juce::AudioBuffer<float>> buffer, double sampleRate,
                                   int midiRoot, bool restartSample)
{
    logMessage (logInfo, "rx audio");
    handler.setAudio (std::move (buffer), this, sampleRate, midiRoot, restartSample);
}

// The tree's type selects the command; a tree of any other type is ignored.
void SvServerAgent::valueTreeReceived (const juce::ValueTree& tree)
{
    if (tree.hasType (dawlink::ids::clientState))
    {
        logMessage (logInfo, "rx client state");
        handler.applyClientState (this, dawlink::readClientStateMessage (tree));
    }
    else if (tree.hasType (dawlink::ids::restart))
    {
        logMessage (logInfo, "rx restart");
        handler.restartPlayback (this);
    }
    else if (tree.hasType (dawlink::ids::position))
    {
        logMessage (logInfo, "rx position");
        // A tree without the reset property yields a void value, which reads as false.
        handler.setPlaybackPosition (this, dawlink::readPosition (tree),
                                     (bool)tree[dawlink::ids::resetBeatOffset]);
    }
}

//==============================================================================
ConnectionServer::ConnectionServer (SvPluginCommandHandler& h) : handler (h) {}

ConnectionServer::~ConnectionServer()
{
    // Accepting ends first, so that no new agent joins the list while it is being emptied.
    stop();

    const juce::ScopedLock sl (agents.getLock());

    for (int i = agents.size(); --i >= 0;)
    {
        // The handler lets go of the pointer while the agent still exists; remove() then deletes
        // it. Going from the last index down keeps the remaining indices valid.
        handler.releaseAgent (agents.getUnchecked (i));
        agents.remove (i);
    }

    numAgents = 0;
    // These agents were released when they were retired, so they only need deleting.
    retired.clear();
}

bool ConnectionServer::start()
{
    // SvConnectionServer binds 127.0.0.1 only; port 0 lets the system pick a free port.
    listening = beginWaitingForSocket (0);
    return listening;
}

bool ConnectionServer::contains (const SvServerAgent* agent) const
{
    return agents.contains (agent);
}

void ConnectionServer::retireAgent (SvServerAgent* agent)
{
    JUCE_ASSERT_MESSAGE_THREAD

    {
        const juce::ScopedLock sl (agents.getLock());

        if (!agents.contains (agent))
            return;

        agents.removeObject (agent, false);
        numAgents = agents.size();
    }

    // Called after the lock is released, so the handler's work does not hold up the accept thread.
    handler.releaseAgent (agent);
    // The agent lives on until the posted message runs, and a timer tick in between would still
    // query the handler and send.
    agent->stopSendingState();

    // The loss is reported from inside the agent's own callback, so the agent is deleted once
    // that callback has returned.
    retired.add (agent);
    // The weak reference covers a server destroyed before the message arrives. When several agents
    // are lost close together, the first message may delete them all and later ones find an empty
    // list.
    juce::MessageManager::callAsync (
        [weakThis = juce::WeakReference<ConnectionServer> (this)]
        {
            if (weakThis != nullptr)
                weakThis->deleteRetiredAgents();
        });
}

void ConnectionServer::deleteRetiredAgents()
{
    retired.clear();
}

SvConnectionAgent* ConnectionServer::createConnectionObject()
{
    auto* agent = new SvServerAgent (handler, *this); // owned by the list from here on

    // The count is updated under the same lock as the list, so concurrent changes cannot store an
    // outdated size last.
    const juce::ScopedLock sl (agents.getLock());
    agents.add (agent);
    numAgents = agents.size();
    return agent;
}
