/*
 * Links the audition player's state callbacks to the message bus, and settles at construction
 * whether the watcher is borrowed or its own.
 */
#include "sv_remote_player_link.h"

namespace
{
std::unique_ptr<RemotePreviewPlayerManager> makeManagerUnlessGiven (RemotePreviewPlayerManagerInterface* given)
{
    return given != nullptr ? nullptr : std::make_unique<RemotePreviewPlayerManager>();
}
} // namespace

// Exactly one source backs the manager reference: ownManager stays null when a watcher is given.
// It is declared before manager, so it exists when *ownManager is bound.
RemotePlayerLink::RemotePlayerLink (SimpleMessageManager& bus, RemotePreviewPlayerManagerInterface* managerToUse,
                                    EditorRenderThreadInterface& renderThreadToUse)
    : messageBus (bus), ownManager (makeManagerUnlessGiven (managerToUse)),
      manager (managerToUse != nullptr ? *managerToUse : *ownManager), renderThread (renderThreadToUse)
{
    player.addListener (this);
}

RemotePlayerLink::~RemotePlayerLink()
{
    player.removeListener (this);
}

RemotePlayerServices RemotePlayerLink::getServices()
{
    return {messageBus, player, manager, renderThread};
}

void RemotePlayerLink::playerStateChanged()
{
    messageBus.post<RemotePreviewPlayerInterface::ConnectionChangedMessage>();
}
