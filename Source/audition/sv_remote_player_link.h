#pragma once

#include "remote_preview_player_manager.h"
#include "z_remote_preview_player.h"

#include <foundation/sv_message_manager.h>

#include <memory>

//==============================================================================
/**
    The application's remote preview player together with the instance watcher it is offered,
    as the status bar's connect button reaches them, until the audition player owns the player.

    It does the audition player's part of the link: every change of the player's state
    (connected, lost, ready to play) is posted as bus message 44, which the connect button
    follows. Create and destroy it on the message thread; the bus, the manager and the render
    thread must outlive it and every services value taken from it.
*/
class RemotePlayerLink : private Player::Listener
{
public:
    /** Uses the given watcher, or makes one of its own on the per-user data folder's
        "plugin-ports" when given none.
    */
    RemotePlayerLink (SimpleMessageManager& bus, RemotePreviewPlayerManagerInterface* managerToUse,
                      EditorRenderThreadInterface& renderThreadToUse);

    ~RemotePlayerLink() override;

    /** The services for a connect button. */
    RemotePlayerServices getServices();

    RemotePreviewPlayer& getPlayer() noexcept { return player; }
    RemotePreviewPlayerManagerInterface& getManager() noexcept { return manager; }

private:
    void playPositionChanged (int) override {}
    void playerStateChanged() override;
    void playStateChanged (int) override {}

    SimpleMessageManager& messageBus;
    std::unique_ptr<RemotePreviewPlayerManager> ownManager;
    RemotePreviewPlayerManagerInterface& manager;
    EditorRenderThreadInterface& renderThread;
    RemotePreviewPlayer player;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemotePlayerLink)
};
