#include "sv_incoming_plugin_connection_server.h"

#include <daw_link/sv_daw_link_messages.h>

#include <cstdlib>

IncomingPluginConnectionAgent::IncomingPluginConnectionAgent (SimpleMessageManager& bus,
                                                              IncomingPluginConnectionServer& server)
    : messageBus (bus), owner (server)
{
}

IncomingPluginConnectionAgent::~IncomingPluginConnectionAgent()
{
    disconnect();
}

//==============================================================================
void IncomingPluginConnectionAgent::connectionLost()
{
    disconnect();
    owner.connectionEnded (this);
}

void IncomingPluginConnectionAgent::logMessage (int, const juce::String&) {}

void IncomingPluginConnectionAgent::audioReceived (std::unique_ptr<juce::AudioBuffer<float>>, double, int,
                                                   bool)
{
}

void IncomingPluginConnectionAgent::valueTreeReceived (const juce::ValueTree& tree)
{
    if (tree.hasType (dawlink::ids::pluginStarted))
        messageBus.post<IncomingPluginConnectionServer::PluginStartedMessage>();
}

//==============================================================================
IncomingPluginConnectionServer::IncomingPluginConnectionServer (SimpleMessageManager& bus) : messageBus (bus)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A port held elsewhere (normally by a second copy of the application) only costs this copy
    // the announcements: it still finds plug-ins through their port files.
    listening = beginWaitingForSocket (getAnnouncementPort());
}

IncomingPluginConnectionServer::~IncomingPluginConnectionServer()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The listening thread goes first, so that no agent is added while the list is emptied.
    stop();

    juce::OwnedArray<IncomingPluginConnectionAgent> remaining;

    {
        const juce::ScopedLock sl (agentsLock);
        remaining.swapWith (agents);
    }

    remaining.clear();
}

int IncomingPluginConnectionServer::getAnnouncementPort()
{
    if (const char* value = std::getenv (portVariableName))
    {
        const juce::String text (value);

        if (text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() <= 5)
        {
            const int port = text.getIntValue();

            if (port >= 1 && port <= 65535)
                return port;
        }
    }

    return dawlink::announcementPort;
}

int IncomingPluginConnectionServer::getNumConnections() const
{
    const juce::ScopedLock sl (agentsLock);
    return agents.size();
}

//==============================================================================
SvConnectionAgent* IncomingPluginConnectionServer::createConnectionObject()
{
    const juce::ScopedLock sl (agentsLock);

    if (agents.size() >= maxConnections)
        return nullptr;

    return agents.add (std::make_unique<IncomingPluginConnectionAgent> (messageBus, *this));
}

void IncomingPluginConnectionServer::connectionEnded (IncomingPluginConnectionAgent* agent)
{
    // The agent is inside its own callback: it is deleted after that has returned.
    deletions.callOnMessageThread (
        [this, agent]
        {
            std::unique_ptr<IncomingPluginConnectionAgent> finished;

            {
                const juce::ScopedLock sl (agentsLock);
                const int index = agents.indexOf (agent);

                if (index >= 0)
                    finished.reset (agents.removeAndReturn (index));
            }

            // Deleted outside the lock: its destructor waits for its reading thread.
        });
}
